// The launcher window's commands and the version, update, support and splash
// windows.
#include "launcher/launcher.h"

#include <csignal>
#include <fstream>
#include <memory>
#include <ostream>

#include "main_program/cad_exchange/link_requests.h"
#include "main_program/main_window/startup.h"
#include "main_program/program.h"
#include "platform/user_folders.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/support/link_runs.h"
#include "tests/support/lock_holder.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace lmx::launcher::test {
namespace {

class CommandsTest : public LauncherTest {
protected:
    CommandsTest() {
        write_lines(app_dir / "CADLINK.INI", kThreeCads);
        put_program(app_dir / "Lumarex6");
        put_program(app_dir / "Draxel");
    }
    std::string app_path() const { return app_dir.string() + "/"; }
};

TEST_F(CommandsTest, StartButtonsSaveSettingsAndStartFromTheirFolders) {
    Launcher& L = start();
    L.menu.moved_by_user(600, 750);
    L.menu.ComboCAD.set_list_index(2);
    L.menu.BtnCmd(0).click();
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, app_dir / "Lumarex6");
    EXPECT_EQ(sys.starts[0].dir, app_path());
    std::vector<std::string> ini = kThreeCads;
    ini[0] = "3";
    EXPECT_EQ(read_lines(app_dir / "CADLINK.INI"), ini);
    EXPECT_EQ(read_lines(app_dir / "LMX6.MNU"), (std::vector<std::string>{" 600", " 750", " 0", " 1", " 0"}));
    EXPECT_TRUE(L.menu.loaded());

    // The third row has no utility: said, a beep, and the window stays.
    script().expect("次の CAD には作図ユーティリティがありません：Other, CAD");
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(sys.beeps, 1);
    EXPECT_EQ(sys.starts.size(), 1u);
    // The Zuno CAD's utility is not installed.
    L.menu.ComboCAD.set_list_index(1);
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(sys.beeps, 2);

    L.menu.ComboCAD.set_list_index(0);
    L.menu.ChkEnd.set_value(1);
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(read_bytes(app_dir / "LMX_PARA.DAT"), "UTL\r\n 30\r\n 30\r\n");
    ASSERT_EQ(sys.starts.size(), 2u);
    EXPECT_EQ(sys.starts[1].exe, app_dir / "Draxel");
    EXPECT_EQ(sys.starts[1].dir, app_path());
    EXPECT_EQ(read_lines(app_dir / "CADLINK.INI").at(0), "1");
    EXPECT_TRUE(L.ended());
    EXPECT_FALSE(L.menu.loaded());
}

// The CAD chosen in the launcher is the one every later start of the
// drawing program takes. In the user's own folder a start takes the program
// folder's rows into the work copy and keeps the user's choice there; where
// the program folder is the work folder, the file stays as the launcher
// wrote it, its selection and rows read and written back unchanged.
TEST_F(CommandsTest, TheCadChosenStaysChosenAcrossStartsOfTheDrawingProgram) {
    std::vector<std::string> shipped = kThreeCads;
    shipped[0] = "1";  // AutoCAD
    std::vector<std::string> chosen = kThreeCads;  // the Zuno CAD, row 2
    for (const bool own_folder : {true, false}) {
        SCOPED_TRACE(own_folder ? "the user's folder" : "the program folder");
        write_lines(app_dir / "CADLINK.INI", shipped);
        fs::remove(user_dir / "CADLINK.INI");
        paths.force_user = own_folder;
        Launcher& L = start();
        const fs::path work = own_folder ? user_dir : app_dir;
        L.menu.ComboCAD.set_list_index(1);
        L.menu.BtnCmd(0).click();
        ASSERT_EQ(read_lines(work / "CADLINK.INI"), chosen);

        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            auto prog = std::make_unique<Program>();
            forms::ScriptedPrompter ui;
            proc::InstanceLock lock;
            const StartupPaths at{app_dir.string(), user_dir.string(), own_folder};
            ASSERT_EQ(cadlink_init(*prog, ui, at, lock), StartStatus::ok) << ::testing::PrintToString(ui.messages());
            EXPECT_EQ(prog->link.work_dir, work.string() + "/");
            EXPECT_EQ(prog->link.cad_name, "図脳2DCAD");
            EXPECT_EQ(prog->link.link_exe, "Quenby.exe");
            EXPECT_EQ(read_lines(work / "CADLINK.INI"), chosen);
        }
        // The program folder's own file is the shipped one where the work
        // is done elsewhere.
        if (own_folder) {
            EXPECT_EQ(read_lines(app_dir / "CADLINK.INI"), shipped);
        }
        launcher.reset();
        app.reset();
    }
}

TEST_F(CommandsTest, UtilityStartsFromThePerUserFolder) {
    paths.force_user = true;
    Launcher& L = start();
    L.menu.ComboCAD.set_list_index(0);
    L.menu.BtnCmd(1).click();
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, user_dir / "Draxel");  // the copy
    EXPECT_EQ(sys.starts[0].dir, user_dir.string() + "/");
    EXPECT_TRUE(fs::exists(user_dir / "LMX_PARA.DAT"));
    EXPECT_TRUE(fs::exists(user_dir / "LMX6.MNU"));
    EXPECT_EQ(read_lines(user_dir / "CADLINK.INI").at(0), "1");
}

// While a copy of the link program or of the utility runs (started by hand,
// say), the utility's start writes no request over the link program's and
// starts nothing: the copy is named and may be ended, after which the
// utility starts.
TEST_F(CommandsTest, TheUtilityWritesNoRequestWhileALinkProgramOrUtilityRuns) {
    put_program(app_dir / "Orrick");
    const std::vector<std::string> request{"GET_ELEM"};
    for (const auto& [held, named] : {std::pair{"Orrick", "ORRICK.EXE"}, std::pair{"Draxel", "DRAXEL.EXE"}}) {
        SCOPED_TRACE(held);
        write_lines(app_dir / "LMX_PARA.DAT", request);
        const fs::path lock = proc::lock_folder() / proc::lock_file_name(held);
        test_support::ChildProcess copy = test_support::lock_holder(lock, root_ / held);
        const pid_t pid = test_support::pid_in(root_ / held);
        ASSERT_GT(pid, 0);
        Launcher& L = start();
        L.menu.ComboCAD.set_list_index(0);
        script().expect(link_running_copy_question(named, pid), forms::MsgResult::No);
        L.menu.BtnCmd(1).click();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(read_lines(app_dir / "LMX_PARA.DAT"), request);
        EXPECT_TRUE(sys.starts.empty());

        script().expect(link_running_copy_question(named, pid), forms::MsgResult::Yes);
        L.menu.BtnCmd(1).click();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_TRUE(copy.wait(30000));
        EXPECT_EQ(read_bytes(app_dir / "LMX_PARA.DAT"), "UTL\r\n 30\r\n 30\r\n");
        EXPECT_EQ(sys.starts.size(), 1u);
        sys.starts.clear();
        launcher.reset();
        app.reset();
    }
}

// Where the copy holding the lock runs: in another session (another
// runtime folder) or not, on the screen `display` (empty: the launcher's).
struct LockedCopy {
    const char* held;
    bool other_session;
    const char* display;
    const char* where;  // empty: here
};
void PrintTo(const LockedCopy& c, std::ostream* os) {
    *os << c.held << (c.other_session ? " in another session" : "") << " on "
        << (*c.display ? c.display : "the launcher's screen");
}

class ACopyFoundByItsLockAlone : public CommandsTest, public ::testing::WithParamInterface<LockedCopy> {};

// A copy found by its lock alone, with no window on this window bus, is
// named for what it is and where it runs when that is not here: another
// session (another runtime folder, so another bus) or another screen, one
// reached over TCP through the local host too; the local socket spelled
// otherwise (a leading zero, "unix") is here.
// "いいえ" leaves it running and starts nothing.
TEST_P(ACopyFoundByItsLockAlone, IsNamedForWhatItIsAndWhereItRuns) {
    const LockedCopy& c = GetParam();
    put_program(app_dir / "Orrick");
    test_support::TempDir other("lmx-session-a");
    ::chmod(other.path().c_str(), 0700);
    test_support::ScopedEnv display("DISPLAY", ":380");
    std::vector<std::string> env;
    if (c.other_session) env.push_back("XDG_RUNTIME_DIR=" + other.path().string());
    if (*c.display) env.push_back(std::string("DISPLAY=") + c.display);
    write_lines(app_dir / "LMX_PARA.DAT", {"GET_ELEM"});
    const fs::path lock = proc::lock_folder() / proc::lock_file_name(c.held);
    test_support::ChildProcess copy = test_support::lock_holder(lock, root_ / c.held, false, env);
    const pid_t pid = test_support::pid_in(root_ / c.held);
    ASSERT_GT(pid, 0);
    const std::string named = c.held == std::string("Draxel") ? "DRAXEL.EXE" : "ORRICK.EXE";
    const std::string where = *c.where ? elsewhere_text(c.where, c.other_session) : "";
    const std::string question = where.empty()                        ? link_running_copy_question(named, pid)
                                 : c.held == std::string("Draxel") ? utl_where_question(named, pid, where)
                                                                   : link_running_copy_question(named, pid, where);
    Launcher& L = start();
    L.menu.ComboCAD.set_list_index(0);
    script().expect(question, forms::MsgResult::No);
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_FALSE(copy.wait(0));
    EXPECT_EQ(read_lines(app_dir / "LMX_PARA.DAT"), std::vector<std::string>{"GET_ELEM"});
    EXPECT_TRUE(sys.starts.empty());
    copy.stop();
}

INSTANTIATE_TEST_SUITE_P(Each, ACopyFoundByItsLockAlone,
                         ::testing::Values(LockedCopy{"Draxel", true, ":97", ":97.0"},
                                           LockedCopy{"Orrick", true, ":97", ":97.0"},
                                           LockedCopy{"Draxel", true, "", ":380.0"},
                                           LockedCopy{"Draxel", false, ":97.1", ":97.1"},
                                           LockedCopy{"Orrick", false, ":97.1", ":97.1"},
                                           LockedCopy{"Draxel", false, "localhost:0380", "localhost:380.0"},
                                           LockedCopy{"Draxel", false, ":0380", ""},
                                           LockedCopy{"Orrick", false, "unix:0380.0", ""}),
                         [](const ::testing::TestParamInfo<LockedCopy>& info) {
                             return info.param.held + std::to_string(info.index);
                         });

// The main program, played by the test, waiting for a pick: its request in
// the work folder and a copy of the link program that holds its lock.
struct PickWaited {
    PickWaited(const fs::path& app_dir, const fs::path& root) : copy(test_support::lock_holder(lock, root / "Orrick")) {
        write_lines(app_dir / "LMX_PARA.DAT", {"GET_ELEM_POINT"});
        [&] {
            ASSERT_TRUE(main_program.acquire(kMainProgramLock)) << main_program.error();
            pid = test_support::pid_in(root / "Orrick");
            ASSERT_GT(pid, 0);
        }();
    }
    proc::InstanceLock main_program;
    const fs::path lock = proc::lock_folder() / proc::lock_file_name("Orrick");
    test_support::ChildProcess copy;
    pid_t pid = -1;
};

// The link program of a request the running main program waits for (a pick
// the user takes her time over) is not the launcher's to end: the utility's
// start only says it is busy, and offers to end it only once it has run past
// the bound the main program's own doors keep.
TEST_F(CommandsTest, TheUtilityLeavesALiveRequestOfTheMainProgramAloneUntilItsBound) {
    put_program(app_dir / "Orrick");
    ScopedClock time(clock);
    PickWaited pick(app_dir, root_);
    if (HasFatalFailure()) return;
    const fs::path& lock = pick.lock;
    test_support::ChildProcess& copy = pick.copy;
    const pid_t pid = pick.pid;
    ASSERT_TRUE(test_support::plant_link_run(proc::program_lock_name("Orrick"), pid, 0, clock.now()));
    clock.advance(31000);

    Launcher& L = start();
    L.menu.ComboCAD.set_list_index(0);
    script().expect(link_busy_message("ORRICK.EXE"));
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_FALSE(copy.wait(0));
    EXPECT_EQ(read_lines(app_dir / "LMX_PARA.DAT"), std::vector<std::string>{"GET_ELEM_POINT"});
    EXPECT_TRUE(sys.starts.empty());

    clock.advance(kLinkStuckMs);
    script().expect(link_stuck_question("ORRICK.EXE", pid), forms::MsgResult::No);
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_FALSE(copy.wait(0));
    EXPECT_TRUE(sys.starts.empty());
    copy.stop();

    // The request carried on by a copy the link program forked, after the
    // program itself ended at once, is that request all the same.
    const fs::path forking = root_ / "forking";
    ASSERT_TRUE(text::write_bytes_atomic(forking,
                                         "#!/usr/bin/env python3\n"
                                         "import fcntl, os, sys, time\n"
                                         "f = open(sys.argv[1], 'a')\n"
                                         "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                         "if os.fork() == 0:\n"
                                         "    open(sys.argv[2] + '.tmp', 'w').write(str(os.getpid()) + '\\n')\n"
                                         "    os.rename(sys.argv[2] + '.tmp', sys.argv[2])\n"
                                         "    time.sleep(100000)\n"));
    ::chmod(forking.c_str(), 0755);
    // Recorded as the main program records it, before it runs: once ended
    // it may be reaped at once, and then there is nothing to record.
    const proc::BeforeRun record = [&](const proc::Started& s, std::string* why) {
        return test_support::plant_link_run(proc::program_lock_name("Orrick"), s.pid(), s.session(), clock.now(),
                                            why);
    };
    proc::Started started;
    std::string error;
    ASSERT_TRUE(proc::start_program(forking, {lock.string(), (root_ / "child").string()}, root_, &error, &started,
                                    record))
        << error;
    const pid_t child = test_support::pid_in(root_ / "child");
    ASSERT_GT(child, 0);
    const test_support::KillAtEnd kill_child(child);
    ASSERT_TRUE(started.wait_ended(30000));
    script().expect(link_busy_message("ORRICK.EXE"));
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(::kill(child, 0), 0);
    EXPECT_TRUE(sys.starts.empty());
}

// A live request of the main program is found from every session of the
// user, whatever its runtime folder (su, ssh, a second display): the
// utility's start in another session says where the request waits and
// offers to end nothing before the bound.
TEST_F(CommandsTest, ALiveRequestOfAnotherSessionIsBusyAndSaysWhere) {
    put_program(app_dir / "Orrick");
    ScopedClock time(clock);
    PickWaited pick(app_dir, root_);
    if (HasFatalFailure()) return;
    test_support::ChildProcess& copy = pick.copy;
    const pid_t pid = pick.pid;
    {
        test_support::TempDir runtime("lmx-session-a");
        ::chmod(runtime.path().c_str(), 0700);
        test_support::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
        test_support::ScopedEnv display("DISPLAY", ":342");
        ASSERT_TRUE(test_support::plant_link_run(proc::program_lock_name("Orrick"), pid, 0, clock.now()));
    }
    clock.advance(31000);
    for (const bool runtime_set : {true, false}) {
        SCOPED_TRACE(runtime_set ? "another runtime folder" : "none set");
        test_support::TempDir runtime("lmx-session-b");
        ::chmod(runtime.path().c_str(), 0700);
        test_support::ScopedEnv xdg("XDG_RUNTIME_DIR",
                                    runtime_set ? std::optional<std::string>(runtime.path().string()) : std::nullopt);
        // With none set the programs make theirs in the temporary folder.
        test_support::ScopedEnv tmp("TMPDIR", runtime.path().string());
        test_support::ScopedEnv display("DISPLAY", ":343");
        Launcher& L = start();
        L.menu.ComboCAD.set_list_index(0);
        script().expect(link_busy_where_message("ORRICK.EXE", "別のセッション（画面 :342.0）"));
        L.menu.BtnCmd(1).click();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_FALSE(copy.wait(0));
        EXPECT_EQ(read_lines(app_dir / "LMX_PARA.DAT"), std::vector<std::string>{"GET_ELEM_POINT"});
        EXPECT_TRUE(sys.starts.empty());
        if (!runtime_set) {
            // Past its bound it may be ended; the question says where it waits.
            clock.advance(kLinkStuckMs);
            script().expect(link_stuck_question("ORRICK.EXE", pid, elsewhere_text(":342.0", true)),
                            forms::MsgResult::No);
            L.menu.BtnCmd(1).click();
            EXPECT_EQ(script().pending(), 0);
            EXPECT_FALSE(copy.wait(0));
        }
        launcher.reset();
        app.reset();
    }
}

// A record outlives nothing it names: a copy of the link program started by
// hand that the system gave the id of a recorded program that has ended is
// another copy that runs, not the main program's live request (forced where
// root may choose the next id).
TEST_F(CommandsTest, ARecordNamesNoProcessGivenTheIdOfTheRecordedOne) {
    put_program(app_dir / "Orrick");
    ScopedClock time(clock);
    write_lines(app_dir / "LMX_PARA.DAT", {"GET_ELEM_POINT"});
    proc::InstanceLock main_program;
    ASSERT_TRUE(main_program.acquire(kMainProgramLock)) << main_program.error();
    const fs::path lock = proc::lock_folder() / proc::lock_file_name("Orrick");
    pid_t id = 0;
    {
        test_support::ChildProcess recorded = test_support::lock_holder(lock, root_ / "recorded");
        id = test_support::pid_in(root_ / "recorded");
        ASSERT_GT(id, 0);
        ASSERT_TRUE(test_support::plant_link_run(proc::program_lock_name("Orrick"), id, 0, clock.now()));
        recorded.stop();
    }
    std::unique_ptr<test_support::ChildProcess> copy;
    pid_t pid = 0;
    for (int tries = 0; tries < 200 && pid != id; ++tries) {
        copy.reset();
        fs::remove(root_ / "copy");
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        if (!(last << id - 1 << std::flush)) break;
        last.close();
        copy.reset(new test_support::ChildProcess(test_support::lock_holder(lock, root_ / "copy")));
        // Given another id (on a busy machine another process may get it
        // first): tried again at once, not once the copy holds the lock.
        pid = copy->pid() == id ? test_support::pid_in(root_ / "copy") : copy->pid();
    }
    if (pid != id) GTEST_SKIP() << "the system gave the new copy another id: pid reuse not forced";
    Launcher& L = start();
    L.menu.ComboCAD.set_list_index(0);
    script().expect(link_running_copy_question("ORRICK.EXE", pid), forms::MsgResult::No);
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_FALSE(copy->wait(0));
}

TEST_F(CommandsTest, EndButtonSavesTheCloseBoxDoesNot) {
    Launcher& L = start();
    L.menu.ChkIconMenu.set_value(1);
    L.menu.unload();  // the close box
    EXPECT_FALSE(fs::exists(app_dir / "LMX6.MNU"));

    launcher.reset();
    app.reset();
    Launcher& again = start();
    again.menu.ChkIconMenu.set_value(1);
    again.menu.show();
    again.menu.press_key(forms::kKeyEscape);  // the cancel button
    EXPECT_TRUE(again.ended());
    EXPECT_EQ(read_lines(app_dir / "LMX6.MNU").at(4), " 1");
}

TEST_F(CommandsTest, TutorialOpensOnlyWhenPresent) {
    Launcher& L = start();
    L.menu.BtnTutori.click();
    EXPECT_TRUE(sys.opened.empty());
    fs::create_directories(app_dir / "tut_html");
    write_lines(app_dir / "tut_html" / "tut_top.htm", {"<html>"});
    L.menu.BtnTutori.click();
    EXPECT_EQ(sys.opened, std::vector<std::string>{(app_dir / "tut_html" / "tut_top.htm").string()});
}

// In a program folder others can write, a page another user put there in
// place of the tutorial is not opened: the user is told which and why. So
// in a tutorial folder others can write, and in one he made in her program
// folder open to all (sticky, as /tmp).
TEST_F(CommandsTest, TutorialAnotherUserPutThereIsNotOpened) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
    const struct {
        const char* what;
        mode_t app_mode, tut_mode;
        uid_t tut_owner;
    } cases[] = {
        {"a tutorial folder open to all", 0755, 0777, ::getuid()},
        {"his tutorial folder in a program folder open to all", 01777, 0755, test_support::kOtherUser},
    };
    Launcher& L = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(app_dir / "tut_html");
        write_lines(app_dir / "tut_html" / "tut_top.htm", {"<html>"});
        ASSERT_TRUE(test_support::give_to(app_dir / "tut_html" / "tut_top.htm", test_support::kOtherUser, 0644));
        ASSERT_TRUE(test_support::give_to(app_dir / "tut_html", c.tut_owner, c.tut_mode));
        ASSERT_EQ(::chmod(app_dir.c_str(), c.app_mode), 0);
        script().answer(forms::MsgResult::Ok);
        L.menu.BtnTutori.click();
        EXPECT_TRUE(sys.opened.empty());
        EXPECT_EQ(script().pending(), 0);
        ASSERT_EQ(::chmod(app_dir.c_str(), 0755), 0);
        fs::remove_all(app_dir / "tut_html");
    }
}

// The page goes to the opener by its name, read later: in a folder others
// can write (not sticky) another user could put his page under that name
// meanwhile, so even the user's own page there is not opened, and the user
// is told why. The utility buttons' picture, shown by its name, likewise.
TEST_F(CommandsTest, NothingHandedOnByNameComesFromAFolderOthersCanWrite) {
    write_lines(app_dir / "zwCad_Pallot.bmp", {"bmp"});
    Launcher& L = start();
    fs::create_directories(app_dir / "tut_html");
    ::chmod((app_dir / "tut_html").c_str(), 0777);
    write_lines(app_dir / "tut_html" / "tut_top.htm", {"<html>"});
    script().answer(forms::MsgResult::Ok);
    L.menu.BtnTutori.click();
    EXPECT_TRUE(sys.opened.empty());
    EXPECT_EQ(script().pending(), 0);

    ASSERT_FALSE(L.menu.PicUtl.picture().empty());
    ::chmod(app_dir.c_str(), 0777);
    L.menu.ComboCAD_Click();
    EXPECT_TRUE(L.menu.PicUtl.picture().empty());
    ::chmod(app_dir.c_str(), 0755);
}

// A start button whose settings cannot be stored starts nothing and says why.
TEST_F(CommandsTest, AStartButtonWhoseSettingsCannotBeStoredSaysWhy) {
    Launcher& L = start();
    fs::remove_all(app_dir);  // the folder is gone: nothing can be written
    script().answer(forms::MsgResult::Ok);
    L.menu.BtnCmd(0).click();
    EXPECT_EQ(script().pending(), 0);
    ASSERT_NE(script().last_message(), nullptr);
    const std::string said = script().last_message()->text;
    const std::string head = text::unwritable_file_message(app_dir / "LMX6.MNU") + "\r\n";
    EXPECT_TRUE(said.starts_with(head) && said.size() > head.size()) << said;
    EXPECT_EQ(sys.beeps, 1);
    EXPECT_TRUE(sys.starts.empty());
}

TEST_F(CommandsTest, VersionDialogEnablingAndStoredSettings) {
    Launcher& L = start();
    struct Case {
        std::int16_t redirect, vista;
        bool update_button, auto_settings;
    } cases[] = {{0, 0, true, true}, {-1, 0, false, false}, {-1, -1, true, false}};
    for (const Case& c : cases) {
        L.st.work_redirect = c.redirect;
        L.st.vista_flag = c.vista;
        L.version.load();
        EXPECT_EQ(L.version.BtnUpDate.enabled(), c.update_button) << c.redirect << c.vista;
        EXPECT_EQ(L.version.ChkAutoUpdate.enabled(), c.auto_settings) << c.redirect << c.vista;
        EXPECT_EQ(L.version.ComboDate.enabled(), c.auto_settings) << c.redirect << c.vista;
        L.version.unload();
    }
    EXPECT_EQ(L.version.LblVersion.caption(), "");  // back to its designed value

    // Per-user folder: the settings are not stored.
    const std::vector<std::string> before = read_lines(app_dir / "UPDATE.INI");
    L.st.work_redirect = -1;
    L.st.vista_flag = 0;
    L.version.load();
    L.version.BtnOK.click();
    EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), before);

    L.st.work_redirect = 0;
    L.st.update_last = sys.day - std::chrono::days(3);
    L.version.load();
    EXPECT_EQ(L.version.LblVersion.caption(), "LUMAREX ﾊﾞｰｼﾞｮﾝ 6.0.3");
    EXPECT_EQ(L.st.version_text, "6.0.3");
    EXPECT_EQ(L.version.ComboDate.text(), "  1");
    L.version.ChkAutoUpdate.set_value(1);
    L.version.ComboDate.set_list_index(4);
    L.version.BtnOK.click();
    EXPECT_FALSE(L.version.loaded());
    EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), (std::vector<std::string>{" 1", " 4", "2024/03/07"}));
}

TEST_F(CommandsTest, LiveUpdateNeedsTheUpdateProgram) {
    Launcher& L = start();
    L.version.load();
    L.version.ChkAutoUpdate.set_value(1);
    L.version.ComboDate.set_list_index(2);
    const std::vector<std::string> before = read_lines(app_dir / "UPDATE.INI");

    script().run_form("update", [&](forms::Form&) {
        L.update.BtnUpDate.click();  // no Tovey: nothing happens
        EXPECT_TRUE(L.update.visible());
        L.update.BtnCancel.click();
    });
    L.version.BtnUpDate.click();
    EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), before);
    EXPECT_TRUE(sys.starts.empty());

    put_program(app_dir / "Tovey");
    script().run_form("update", [&](forms::Form&) { L.update.BtnUpDate.click(); });
    L.version.BtnUpDate.click();
    EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), (std::vector<std::string>{" 1", " 2", "2024/03/10"}));
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, app_dir / "Tovey");
    EXPECT_EQ(sys.starts[0].dir, app_path());
    EXPECT_TRUE(L.ended());
    for (forms::Form* f : app->forms()) EXPECT_FALSE(f->loaded()) << f->name();
}

TEST_F(CommandsTest, ScheduledUpdateCanEndTheStartUp) {
    write_lines(app_dir / "UPDATE.INI", {" 1", " 0", "2024/01/01"});
    put_program(app_dir / "Tovey");
    make();
    expect_splash();
    script().run_form("update", [this](forms::Form&) { launcher->update.BtnUpDate.click(); });
    launcher->menu.load();
    EXPECT_FALSE(launcher->menu.loaded());
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, app_dir / "Tovey");
}

TEST_F(CommandsTest, SupportLinksAndSplash) {
    Launcher& L = start();
    L.version.load();  // sets the version text
    L.support.load();
    L.support.LblURL(0).mouse_up(forms::kLeftButton, 0, 0, 0);
    L.support.LblURL(1).on_click();
    L.support.LblMailto.mouse_up(forms::kLeftButton, 0, 0, 0);
    EXPECT_EQ(sys.opened, (std::vector<std::string>{kProductUrl, kSiteUrl,
                                                    std::string("mailto:") + kSupportMail +
                                                        "?subject=LUMAREX6.0.3<件名を入れてください>"}));
    L.support.BtnOK.click();
    EXPECT_FALSE(L.support.loaded());

    // The splash closes at a key before its time.
    L.splash.show();
    app->timers().advance(1000);
    EXPECT_TRUE(L.splash.loaded());
    L.splash.press_key('A');
    EXPECT_FALSE(L.splash.loaded());
}

}  // namespace
}  // namespace lmx::launcher::test
