// The launcher's start-up: program folder or per-user work folder, the
// settings files, the early start of the drawing program and the update
// schedule.
#include "launcher/launcher.h"

#include "main_program/main_window/startup.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/other_user.h"
#include "tests/support/pid_namespace.h"
#include "tests/support/big_file.h"

namespace lmx::launcher::test {
namespace {

using forms::MsgResult;

TEST_F(LauncherTest, ProgramFolderStartReadsSettingsAndRewritesTheList) {
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    write_lines(app_dir / "LMX6.MNU", {" 1500", " 900"});
    write_lines(app_dir / "zwCad_Pallot.bmp", {"bmp"});

    Launcher& L = start();
    ASSERT_TRUE(L.menu.loaded());
    EXPECT_EQ(L.menu.left(), 1500);
    EXPECT_EQ(L.menu.top(), 900);
    EXPECT_EQ(L.menu.ChkEnd.value(), 0);
    EXPECT_EQ(L.menu.ChkIconMenu.value(), 0);
    EXPECT_EQ(L.st.ext_assoc_on, 1);
    EXPECT_EQ(L.menu.ComboCAD.items(), (std::vector<std::string>{"AutoCAD", "図脳2DCAD", "Other, CAD"}));
    EXPECT_EQ(L.menu.ComboCAD.list_index(), 1);
    EXPECT_EQ(L.menu.PicUtl.picture().file, (app_dir / "zwCad_Pallot.bmp").string());

    EXPECT_EQ(L.st.work_dir, app_dir.string() + "/");
    EXPECT_EQ(L.st.work_redirect, 0);
    EXPECT_EQ(L.st.vista_flag, 0);
    EXPECT_EQ(read_lines(app_dir / "CADLINK.INI"), kThreeCads);
    EXPECT_EQ(read_lines(app_dir / "version.txt").size(), 4u);
    EXPECT_FALSE(fs::exists(user_dir));
    EXPECT_TRUE(sys.starts.empty());
    EXPECT_EQ(Association(registry_file).get_ext_command("lx6"), app_dir.string() + "/lumarex6.exe");
}

// A choice past the rows of CADLINK.INI is told at the start; the utility
// button with no CAD chosen says so, and starts nothing.
TEST_F(LauncherTest, AChoiceBeyondTheCadListIsToldAndTheUtilityAsksForOne) {
    std::vector<std::string> ini = kThreeCads;
    ini[0] = "5";
    write_lines(app_dir / "CADLINK.INI", ini);
    put_program(app_dir / "Draxel");
    Launcher& L = make();
    expect_splash();
    script().expect("次のファイルで選ばれている 5 番目の CAD がありません：" + (app_dir / "CADLINK.INI").string() +
                    "\r\nCAD通信設定で CAD を選んでください。");
    L.menu.load();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(L.menu.ComboCAD.list_index(), -1);
    script().expect("CAD通信設定で CAD を選んでください。");
    L.menu.BtnCmd(1).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(sys.beeps, 1);
    EXPECT_TRUE(sys.starts.empty());
    EXPECT_TRUE(L.menu.loaded());

    L.menu.ComboCAD.set_list_index(0);
    L.menu.BtnCmd(1).click();
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, app_dir / "Draxel");
}

TEST_F(LauncherTest, AutoStartAndSelectionZero) {
    std::vector<std::string> ini = kThreeCads;
    ini[0] = "0";
    write_lines(app_dir / "CADLINK.INI", ini);
    write_lines(app_dir / "LMX6.MNU", {" 0", " 0", " 1", " 1", " 1"});
    write_lines(app_dir / "version.txt", {"kept"});
    put_program(app_dir / "Lumarex6");

    Launcher& L = start();
    EXPECT_EQ(L.menu.ComboCAD.list_index(), 0);  // 0 is taken as the first row
    EXPECT_EQ(read_lines(app_dir / "CADLINK.INI").at(0), "1");
    EXPECT_EQ(L.menu.ChkEnd.value(), 1);
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, app_dir / "Lumarex6");
    EXPECT_EQ(sys.starts[0].dir, app_dir.string() + "/");
    EXPECT_EQ(read_lines(app_dir / "version.txt"), std::vector<std::string>{"kept"});
}

// A copy of the launcher that this start cannot see (it runs in another
// PID namespace: a container or a sandbox sharing the home) is not taken
// for another user's: the start is refused, says where that copy runs and
// how to end it, and ends with a failure status. The locks lie where no
// folder on the way is open to others, as a sandbox of the user's asks.
TEST_F(LauncherTest, ACopyTheStartCannotSeeIsToldOf) {
    const test_support::SandboxPlace homes;
    if (homes.path().empty()) GTEST_SKIP() << homes.why();
    const test_support::ScopedEnv scope("LMX_LOCK_SCOPE", homes.path().string());
    make();
    {
        proc::InstanceLock made;
        ASSERT_TRUE(made.acquire(launcher->instance_lock)) << made.error();
    }
    const test_support::LockHeldAs copy(proc::lock_folder() / proc::lock_file_name(launcher->instance_lock.name),
                                        ::getuid());
    ASSERT_TRUE(copy.held());
    script().set_auto_ok(true);
    const std::string got = test_support::in_own_pid_namespace([&] {
        launcher->menu.load();
        if (!launcher->lock.error().empty())
            return std::string(1, '\0') + "no lock can be made in the namespace made here:\n" + launcher->lock.error();
        if (script().log().size() != 1 || launcher->menu.loaded() || launcher->exit_status != 1)
            return std::string("not refused with one message");
        const forms::MessageRequest& m = script().log()[0].message;
        if (m.icon != forms::MsgIcon::Exclamation) return "told with another icon: " + m.text;
        return m.text == std::string(kMenuRunningMsg) + "\r\n" + launcher->lock.unseen_holder_message()
                   ? std::string("told")
                   : "told: " + m.text;
    });
    if (!got.empty() && got[0] == '\0') GTEST_SKIP() << got.substr(1);
    EXPECT_EQ(got, "told");
    EXPECT_TRUE(copy.held());
}

TEST_F(LauncherTest, SecondCopyNoLockAndRootFolderEnd) {
    make();
    {
        proc::InstanceLock other;
        ASSERT_TRUE(other.acquire(launcher->instance_lock));
        script().expect(kMenuRunningMsg);
        launcher->menu.load();  // no splash
        EXPECT_FALSE(launcher->menu.loaded());
        EXPECT_TRUE(launcher->ended());
        EXPECT_EQ(script().log().size(), 1u);
        EXPECT_EQ(launcher->exit_status, 1);
    }
    {
        // The lock cannot be made (the account's folder is open to others):
        // told, and the start ends with a failure status.
        test_support::UnusableLockFolder nowhere;
        launcher.reset();
        app.reset();
        make();
        script().set_auto_ok(true);
        launcher->menu.load();
        EXPECT_FALSE(launcher->menu.loaded());
        ASSERT_EQ(script().log().size(), 1u);
        EXPECT_EQ(script().log()[0].message.text, launcher->lock.failure_message());
        EXPECT_EQ(script().log()[0].message.icon, forms::MsgIcon::Critical);
        EXPECT_EQ(launcher->exit_status, 1);
    }

    launcher.reset();
    app.reset();
    paths.app_dir = "/";
    make();
    script().expect(kRootInstallMsg);
    launcher->menu.load();
    EXPECT_FALSE(launcher->menu.loaded());
    ASSERT_NE(script().last_message(), nullptr);
    EXPECT_EQ(script().last_message()->title, kRootInstallTitle);
    EXPECT_EQ(script().last_message()->icon, forms::MsgIcon::Critical);
    EXPECT_EQ(launcher->exit_status, 1);
}

TEST_F(LauncherTest, PerUserFolderCopiesFilesAndItsSettingsWin) {
    paths.force_user = true;
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    write_lines(app_dir / "LMX6.MNU", {" 1500", " 900", " 0", " 1", " 0"});
    put_program(app_dir / "Draxel");
    put_program(app_dir / "Orrick");
    fs::create_directories(user_dir);
    const std::vector<std::string> own = {"0", kThreeCads[2], kThreeCads[1]};
    write_lines(user_dir / "CADLINK.INI", own);
    write_lines(user_dir / "LMX6.MNU", {" 300", " 450", " 1"});

    Launcher& L = start();
    ASSERT_TRUE(L.menu.loaded());
    EXPECT_EQ(L.st.work_dir, user_dir.string() + "/");
    EXPECT_EQ(L.st.work_redirect, -1);
    EXPECT_EQ(L.menu.ComboCAD.items(), (std::vector<std::string>{"図脳2DCAD", "AutoCAD"}));
    EXPECT_EQ(L.menu.ComboCAD.list_index(), 0);
    EXPECT_EQ(read_lines(user_dir / "CADLINK.INI"), own);  // the 0 stays
    EXPECT_EQ(L.menu.left(), 300);
    EXPECT_EQ(L.menu.top(), 450);
    EXPECT_EQ(L.menu.ChkEnd.value(), 1);
    EXPECT_TRUE(fs::exists(user_dir / "Draxel"));
    EXPECT_TRUE(fs::exists(user_dir / "Orrick"));
    EXPECT_FALSE(fs::exists(app_dir / "version.txt"));  // no version file, no update schedule here
}

// Another user added programs to a program folder that lets everybody add
// files (sticky), and the chosen work folder is open to others: the work
// folder gives way to the private default with a message, only the
// installed programs are copied, started and associated, and an added file
// a start would have taken is named with why.
TEST_F(LauncherTest, WhatAnotherUserAddedIsNeitherCopiedStartedNorAssociated) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
    paths.force_user = true;
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    put_program(app_dir / "Lumarex6");
    put_program(app_dir / "Orrick");
    for (const char* added : {"LUMAREX6.EXE", "ORRICK.EXE", "Quenby.exe"}) {
        write_lines(app_dir / added, {"#!/bin/sh", "added"});
        ASSERT_TRUE(test_support::give_to(app_dir / added, test_support::kOtherUser, 0755));
    }
    fs::permissions(app_dir, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const fs::path shared = root_ / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    sys.own_user_dir = shared.string();
    make();
    script().set_auto_ok(true);

    Launcher& L = start();
    ASSERT_TRUE(L.menu.loaded());
    const fs::path own = root_ / "xdg_data" / "LUMAREX6";
    EXPECT_EQ(L.st.work_dir, own.string() + "/");
    EXPECT_TRUE(fs::is_empty(shared));
    EXPECT_EQ(read_bytes(own / "Orrick"), "#!/bin/sh\r\n");
    EXPECT_FALSE(fs::exists(own / "ORRICK.EXE"));
    EXPECT_FALSE(fs::exists(own / "Quenby.exe"));
    const std::vector<std::string> told = script().messages();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind(kWorkDirRefusedMsg + shared.string() + "/\r\n", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(own.string()), std::string::npos) << told[0];
    EXPECT_EQ(told[1], kNotCopiedMsg + proc::distrust_message(app_dir / "Quenby.exe", proc::Distrust::foreign_owner));
    std::string entry;
    text::read_bytes(root_ / "xdg_data" / "applications" / kDesktopEntry, entry);
    EXPECT_NE(entry.find(desktop_exec_line(app_dir / "Lumarex6")), std::string::npos) << entry;

    L.menu.BtnCmd(0).click();
    ASSERT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(sys.starts[0].exe, app_dir / "Lumarex6");
    fs::remove(app_dir / "Lumarex6");
    L.menu.BtnCmd(0).click();
    EXPECT_EQ(sys.starts.size(), 1u);
    EXPECT_EQ(script().messages().back(),
              kNotStartedMsg + proc::distrust_message(app_dir / "LUMAREX6.EXE", proc::Distrust::foreign_owner));
}

TEST_F(LauncherTest, UnwritableProgramFolderMovesToTheUserFolder) {
    fs::create_directories(app_dir / "CADLINK.INI");  // cannot be rewritten
    make();
    expect_splash();
    script().expect(text::unreadable_file_message(app_dir / "CADLINK.INI", text::ReadFault::not_regular));
    launcher->menu.load();
    Launcher& L = *launcher;
    EXPECT_EQ(L.st.work_dir, user_dir.string() + "/");
    EXPECT_FALSE(fs::exists(user_dir / "CADLINK.INI"));  // not made from a list that was not read
}

// A program folder whose path the CAD program cannot be told is refused as
// the work folder, named with why: the user's folder is used, as by the
// drawing program.
TEST_F(LauncherTest, AProgramFolderTheCadCannotBeToldMovesToTheUserFolder) {
    const fs::path cafe = root_ / "café";
    fs::create_directories(cafe);
    write_lines(cafe / "UPDATE.INI", {" 0", " 0", "2024/03/01"});
    paths.app_dir = cafe.string();
    make();
    expect_splash();
    script().expect(kWorkDirRefusedMsg + cafe.string() + "/\r\nCADプログラムに渡せない文字が含まれています：é\r\n" +
                    kWorkDirInsteadMsg + user_dir.string());
    launcher->menu.load();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(launcher->st.work_dir, user_dir.string() + "/");
    EXPECT_EQ(launcher->st.work_redirect, -1);
}

// The program folder's list cannot be read at one start: the user's copy is
// not made from the empty list, not even by a start button. Once an
// administrator has mended the list, it fills the user's copy, and a copy
// left without CAD rows is filled from it again.
TEST_F(LauncherTest, AListThatCannotBeReadNeverSeedsTheUsersCopy) {
    paths.force_user = true;  // a program folder the user cannot write
    const std::string bad = "1\r\n\"Auto\x81\x20\"\r\n";
    ASSERT_TRUE(text::write_bytes_atomic(app_dir / "CADLINK.INI", bad));
    make();
    expect_splash();
    script().expect(text::unreadable_file_message(app_dir / "CADLINK.INI", text::ReadFault::not_cp932));
    launcher->menu.load();
    ASSERT_TRUE(launcher->menu.loaded());
    launcher->menu.BtnCmd(0).click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_FALSE(fs::exists(user_dir / "CADLINK.INI"));

    for (const std::vector<std::string>& before : {std::vector<std::string>{}, std::vector<std::string>{"1"}}) {
        launcher.reset();
        app.reset();
        write_lines(app_dir / "CADLINK.INI", kThreeCads);
        if (!before.empty()) write_lines(user_dir / "CADLINK.INI", before);
        Launcher& L = start();
        EXPECT_EQ(L.menu.ComboCAD.items(), (std::vector<std::string>{"AutoCAD", "図脳2DCAD", "Other, CAD"}));
        EXPECT_EQ(read_lines(user_dir / "CADLINK.INI"), kThreeCads);
    }
}

// Settings files that are there but cannot be read (a byte that is no
// Shift-JIS, a named pipe) are named with the reason and never rewritten;
// the launcher goes on with its defaults.
TEST_F(LauncherTest, UnreadableSettingsFilesAreNamedAndKept) {
    const std::string bad = "1\r\n\"Auto\x81\x20\"\r\n";
    ASSERT_TRUE(text::write_bytes_atomic(app_dir / "CADLINK.INI", bad));
    ASSERT_TRUE(test_support::make_fifo(app_dir / "LMX6.MNU"));
    make();
    expect_splash();
    script().expect(text::unreadable_file_message(app_dir / "LMX6.MNU", text::ReadFault::not_regular));
    script().expect(text::unreadable_file_message(app_dir / "CADLINK.INI", text::ReadFault::not_cp932));
    EXPECT_TRUE(test_support::ends_without_writer(app_dir / "LMX6.MNU", [&] { launcher->menu.load(); }));
    EXPECT_EQ(script().pending(), 0);
    ASSERT_TRUE(launcher->menu.loaded());
    EXPECT_TRUE(launcher->menu.ComboCAD.items().empty());
    // The list cannot be rewritten: the per-user folder, without a list.
    EXPECT_EQ(launcher->st.work_dir, user_dir.string() + "/");
    EXPECT_FALSE(fs::exists(user_dir / "CADLINK.INI"));
    launcher->menu.BtnCancel.click();
    EXPECT_EQ(read_bytes(app_dir / "CADLINK.INI"), bad);
    EXPECT_EQ(fs::status(app_dir / "LMX6.MNU").type(), fs::file_type::fifo);
    EXPECT_EQ(script().log().size(), 3u);

    // An unreadable UPDATE.INI: named, the schedule stays off, the file kept.
    launcher.reset();
    app.reset();
    fs::remove(app_dir / "LMX6.MNU");
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    ASSERT_TRUE(text::write_bytes_atomic(app_dir / "UPDATE.INI", bad));
    make();
    expect_splash();
    script().expect(text::unreadable_file_message(app_dir / "UPDATE.INI", text::ReadFault::not_cp932));
    launcher->menu.load();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(launcher->st.work_dir, app_dir.string() + "/");
    EXPECT_EQ(launcher->st.auto_update_on, 0);
    EXPECT_EQ(read_bytes(app_dir / "UPDATE.INI"), bad);
}

// Files far larger than their formats are refused before they are read,
// named with the reason and kept.
TEST_F(LauncherTest, HugeSettingsFilesAreRefusedUnreadNamedAndKept) {
    using test_support::kHugeFileSize;
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    fs::create_directories(registry_file.parent_path());
    for (const fs::path& f : {app_dir / "LMX6.MNU", app_dir / "UPDATE.INI", registry_file})
        ASSERT_TRUE(test_support::make_sparse_file(f, kHugeFileSize, " 1\r\n"));
    make();
    expect_splash();
    const std::string big = "\r\nファイルが大きすぎます。";
    script().expect("設定ファイルを読み込めません：" + (app_dir / "LMX6.MNU").string() + big);
    script().expect("設定ファイルを読み込めません：" + registry_file.string() + big);
    script().expect("設定ファイルを読み込めません：" + (app_dir / "UPDATE.INI").string() + big);
    const auto read = test_support::bytes_read_by([&] {
        launcher->menu.load();
        launcher->menu.BtnCancel.click();
    });
    EXPECT_TRUE(test_support::read_little(read, kHugeFileSize / 4)) << read.value_or(0);
    EXPECT_EQ(script().pending(), 0);
    for (const fs::path& f : {app_dir / "LMX6.MNU", app_dir / "UPDATE.INI", registry_file})
        EXPECT_EQ(fs::file_size(f), kHugeFileSize) << f;
}

// A key store that cannot be read is named and kept; the association rule
// changes nothing.
TEST_F(LauncherTest, UnreadableKeyStoreIsNamedAndKept) {
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    fs::create_directories(registry_file.parent_path());
    ASSERT_TRUE(text::write_bytes_atomic(registry_file, "garbage\n"));
    make();
    expect_splash();
    script().expect(text::unreadable_file_message(registry_file, text::ReadFault::bad_content));
    launcher->menu.load();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_TRUE(launcher->menu.loaded());
    EXPECT_EQ(read_bytes(registry_file), "garbage\n");
}

// Settings that cannot be written at quit are lost, and the user hears of it once.
TEST_F(LauncherTest, SettingsThatCannotBeWrittenAtQuitAreReported) {
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    Launcher& L = start();
    fs::remove_all(app_dir);  // the folder is gone: nothing can be written
    script().answer(forms::MsgResult::Ok);
    L.menu.BtnCancel.click();
    EXPECT_EQ(script().pending(), 0);
    // The file, and the reason on a line of its own.
    const std::string said = script().last_message()->text;
    const std::string head = text::unwritable_file_message(app_dir / "LMX6.MNU") + "\r\n";
    EXPECT_TRUE(said.starts_with(head) && said.size() > head.size()) << said;
    EXPECT_TRUE(L.ended());
}

// An LMX6.MNU or UPDATE.INI the user made read-only is kept: each store
// says so with the reason.
TEST_F(LauncherTest, ReadOnlySettingsFilesAreKeptAndSaid) {
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    Launcher& L = start();
    const fs::perms frozen = fs::perms::owner_read | fs::perms::group_read;
    for (const char* name : {"LMX6.MNU", "UPDATE.INI"}) {
        if (!fs::exists(app_dir / name)) write_lines(app_dir / name, {" 0", " 0", "2024/03/01"});
        fs::permissions(app_dir / name, frozen);
    }
    const auto said = [&](const char* name) {
        const fs::path p = app_dir / name;
        return text::unwritable_file_message(p, p.string() + ": 読み取り専用のファイルです。");
    };
    const std::string before = read_bytes(app_dir / "UPDATE.INI");
    L.st.work_redirect = 0;
    L.version.load();
    L.version.ComboDate.set_list_index(3);
    script().expect(said("UPDATE.INI"));
    L.version.BtnOK.click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(read_bytes(app_dir / "UPDATE.INI"), before);

    const std::string menu_before = read_bytes(app_dir / "LMX6.MNU");
    script().expect(said("LMX6.MNU"));
    L.menu.BtnCancel.click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(read_bytes(app_dir / "LMX6.MNU"), menu_before);
    EXPECT_TRUE(L.ended());
}

TEST_F(LauncherTest, WindowsRuleBuildsTheFolderFromTheTemporaryPath) {
    paths.force_user = true;
    sys.own_user_dir.reset();
    fs::create_directories(root_ / "Temp");
    sys.temp = (root_ / "Temp").string() + std::string(1, '\0') + "garbage";
    Launcher& L = start();
    ASSERT_TRUE(L.menu.loaded());
    EXPECT_EQ(L.st.work_dir, (root_ / "Application Data" / "LUMAREX6").string() + "/");
    EXPECT_TRUE(fs::is_directory(L.st.work_dir));

    launcher.reset();
    app.reset();
    sys.temp = (root_ / "no_temp").string();
    make();
    expect_splash();
    script().expect(kNoTempMsg);
    launcher->menu.load();
    EXPECT_FALSE(launcher->menu.loaded());
    EXPECT_EQ(script().last_message()->title, kWorkDirTitle);
    EXPECT_EQ(launcher->exit_status, 1);
}

TEST_F(LauncherTest, UserFolderFailureEnds) {
    paths.force_user = true;
    sys.own_user_dir = (app_dir / "UPDATE.INI" / "LUMAREX6").string();  // below a file
    make();
    expect_splash();
    script().expect(kWorkDirMsg);
    launcher->menu.load();
    EXPECT_FALSE(launcher->menu.loaded());
    EXPECT_TRUE(launcher->ended());
    EXPECT_EQ(script().last_message()->icon, forms::MsgIcon::Exclamation);
    EXPECT_EQ(launcher->exit_status, 1);
}

TEST_F(LauncherTest, UpdateSchedule) {
    struct Case {
        int auto_on, index, days_ago;
        bool shown;
        int index_taken = -1;           // the index the dialog shows; -1: the file's
        const char* date = nullptr;     // the date line; none: days_ago before today
    } cases[] = {
        {1, 1, 5, true}, {1, 1, 4, false}, {1, 0, 1, true}, {1, 0, 0, false}, {0, 0, 100, false}, {1, 5, 30, true},
        {1, 5, 29, false},
        // An index out of 0..5 is the nearest choice, for the check as for the dialog.
        {1, -1, 0, false, 0}, {1, -1, 1, true, 0}, {1, 9, 1, false, 5}, {1, 9, 30, true, 5},
        // A date the launcher cannot read, or one after today, makes the check due.
        {1, 1, 0, true, -1, "someday"}, {1, 1, 0, true, -1, "2024/3/32"}, {1, 1, 0, true, -1, "2999/01/01"},
        {0, 1, 0, false, -1, "someday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date ? c.date : std::to_string(c.days_ago) + " days, index " + std::to_string(c.index));
        launcher.reset();
        app.reset();
        const std::vector<std::string> file = {" " + std::to_string(c.auto_on), " " + std::to_string(c.index),
                                               c.date ? c.date : short_date(sys.day - std::chrono::days(c.days_ago))};
        write_lines(app_dir / "UPDATE.INI", file);
        make();
        expect_splash();
        if (c.shown) script().run_form("update", [this](forms::Form&) { launcher->update.BtnCancel.click(); });
        launcher->menu.load();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(script().log().size(), c.shown ? 2u : 1u);
        EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), file);  // a cancel changes nothing
        EXPECT_EQ(launcher->st.auto_update_on, c.auto_on);
        EXPECT_EQ(launcher->st.update_interval_no, c.index_taken < 0 ? c.index : c.index_taken);
    }

    // Without UPDATE.INI the dialog is shown once and the file made.
    launcher.reset();
    app.reset();
    fs::remove(app_dir / "UPDATE.INI");
    make();
    expect_splash();
    script().run_form("update", [this](forms::Form&) { launcher->update.BtnCancel.click(); });
    launcher->menu.load();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), (std::vector<std::string>{" 0", " 0", "2024/03/10"}));
}

}  // namespace
}  // namespace lmx::launcher::test
