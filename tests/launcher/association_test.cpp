// The .lx6 association in the key store and on the desktop: the procedures,
// the rule at start and the association dialog.
#include "launcher/association.h"

#include <signal.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "launcher/launcher_system.h"
#include "platform/proc.h"
#include "platform/registry.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"

namespace lmx::launcher::test {
namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT\\";

class AssociationTest : public LauncherTest {
protected:
    Association assoc{registry_file};

    std::string value(const std::string& key) {
        auto reg = registry::Registry::open(registry_file);
        std::string v = "<none>";
        if (reg) reg->query_string(kRoot + key, "", v);
        return v;
    }
    bool has(const std::string& key) {
        auto reg = registry::Registry::open(registry_file);
        return reg && reg->key_exists(kRoot + key);
    }
    std::string app() const { return app_dir.string() + "/"; }

    fs::path data_home() const { return root_ / "xdg_data"; }
    fs::path config_home() const { return root_ / "xdg_config"; }
    fs::path entry_file() const { return data_home() / "applications" / "lumarex6.desktop"; }
    fs::path mimeapps() const { return config_home() / "mimeapps.list"; }

    // A stand-in main program that writes how it was started, one argument
    // a line, to `record`.
    void put_recorder(const fs::path& program, const fs::path& record) {
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << record.string() << ".part'\n"
                               << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
        fs::permissions(program, fs::perms(0755));
    }

    // Runs a desktop tool in the temporary desktop folders, no session bus
    // and no display, with a UTF-8 character type as a desktop session has
    // (with none, the generic opener's `mimetype` takes no file whose path
    // holds other than ASCII, whoever's file it is); its output and exit
    // code. `display`: the DISPLAY it sees (the generic opener looks for one,
    // and only looks).
    std::pair<std::string, std::optional<int>> tool(const std::vector<std::string>& argv,
                                                    const std::string& display = "") {
        const fs::path out = root_ / "tool.out";
        fs::remove(out);
        test_support::ChildProcess child(argv.front(), {argv.begin() + 1, argv.end()}, root_,
                                         {"XDG_DATA_HOME=" + data_home().string(),
                                          "XDG_CONFIG_HOME=" + config_home().string(), "XDG_CURRENT_DESKTOP=",
                                          "DESKTOP_SESSION=", "DBUS_SESSION_BUS_ADDRESS=disabled:", "DISPLAY=" + display,
                                          "WAYLAND_DISPLAY=", "LC_ALL=", "LC_CTYPE=C.UTF-8"},
                                         out);
        const std::optional<int> code = child.wait(120000);
        return {read_bytes(out), code};
    }

    // Files under the desktop folders that name the association.
    std::vector<std::string> traces() {
        std::vector<std::string> found;
        for (const fs::path& top : {data_home(), config_home()}) {
            if (!fs::exists(top)) continue;
            for (const auto& e : fs::recursive_directory_iterator(top)) {
                // Named below the desktop folder: the folder's own path may hold anything.
                const std::string name = e.path().string();
                if (e.path().lexically_relative(top).string().find("lumarex") != std::string::npos ||
                    (e.is_regular_file() && read_bytes(e.path()).find("lumarex") != std::string::npos))
                    found.push_back(name);
            }
        }
        return found;
    }
};

TEST_F(AssociationTest, WritesTheSixEntriesAndReadsTheCommandBack) {
    EXPECT_EQ(assoc.get_ext_command("lx6"), "");  // read creates the empty chain
    EXPECT_TRUE(has("lumarex_lx6\\shell\\open\\command"));
    EXPECT_FALSE(has(".lx6"));

    assoc.apply(1, app());
    const std::string p = app() + "lumarex6.exe";
    EXPECT_EQ(value(".lx6"), "lumarex_lx6");
    EXPECT_EQ(value("lumarex_lx6"), "LUMAREX6");
    EXPECT_EQ(value("lumarex_lx6\\DefaultIcon"), p + ",0");
    EXPECT_EQ(value("lumarex_lx6\\shell\\open\\command"), p + " %1");
    EXPECT_EQ(value("lumarex_lx6\\shell"), "<none>");
    EXPECT_TRUE(has("lumarex_lx6\\shell\\open"));
    EXPECT_EQ(assoc.get_ext_command("lx6"), p);  // " %1" cut off after "exe"

    std::string v;
    EXPECT_EQ(assoc.reg_get_root("", v), 1010);
    EXPECT_EQ(assoc.reg_set_root("", "x"), 1010);
    EXPECT_EQ(assoc.reg_del_root(""), 1010);
    EXPECT_EQ(assoc.reg_del_root("no\\such\\key"), registry::not_found);
    EXPECT_EQ(assoc.del_ext_assoc("zz"), registry::not_found);  // stops at the first missing key

    // A store that cannot be written: the command cannot be read, writing fails quietly.
    Association locked(app_dir / "UPDATE.INI" / "registry.reg");
    EXPECT_EQ(locked.get_ext_command("lx6"), "ERR");
    EXPECT_NE(locked.set_ext_assoc("lx6", p, "LUMAREX6"), 0);
    locked.apply(1, app());
}

TEST_F(AssociationTest, RuleRepairsRemovesOrLeavesAlone) {
    const std::string p = app() + "lumarex6.exe";
    struct Case {
        const char* what;
        std::string stored;  // "" none
        int flag;
        std::string command_after;  // "<none>" when removed
    } cases[] = {
        {"moved launcher", "/old/place/lumarex6.exe %1", 1, p + " %1"},
        {"case differs", app() + "LUMAREX6.EXE %1", 1, p + " %1"},
        {"ours, kept", p + " %1", 1, p + " %1"},
        {"another program, flag 0", "/other/prog.exe %1", 0, "/other/prog.exe %1"},
        {"ours, flag 0", p + " %1", 0, "<none>"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(registry_file, ec);
        if (!c.stored.empty()) {
            ASSERT_EQ(assoc.set_ext_assoc("lx6", c.stored.substr(0, c.stored.size() - 3), "X"), 0);
        }
        assoc.apply(c.flag, app());
        EXPECT_EQ(value("lumarex_lx6\\shell\\open\\command"), c.command_after) << c.what;
        if (c.command_after == "<none>") {
            EXPECT_FALSE(has(".lx6")) << c.what;
            EXPECT_FALSE(has("lumarex_lx6")) << c.what;
        } else {
            EXPECT_EQ(value(".lx6"), "lumarex_lx6") << c.what;
        }
    }

    // Flag 0 without an association: only the empty key chain of the read stays.
    fs::remove(registry_file);
    assoc.apply(0, app());
    EXPECT_FALSE(has(".lx6"));
    EXPECT_TRUE(has("lumarex_lx6\\shell\\open\\command"));
    EXPECT_EQ(value("lumarex_lx6"), "<none>");
}

TEST_F(AssociationTest, StartUpAndDialogFollowTheFlag) {
    write_lines(app_dir / "LMX6.MNU", {" 0", " 0", " 0", " 0", " 0"});  // association off
    assoc.apply(1, app());
    Launcher& L = start();
    EXPECT_EQ(L.st.ext_assoc_on, 0);
    EXPECT_FALSE(has(".lx6"));  // ours was removed at start

    script().run_form("ExtConnect", [&](forms::Form&) {
        EXPECT_EQ(L.ext_connect.ChkExtConnect.value(), 0);
        L.ext_connect.ChkExtConnect.set_value(1);
        L.ext_connect.BtnKanren.click();
    });
    L.version.load();
    L.version.BtnExtConnect.click();
    EXPECT_FALSE(L.ext_connect.loaded());
    EXPECT_EQ(L.st.ext_assoc_on, 1);
    EXPECT_EQ(assoc.get_ext_command("lx6"), app() + "lumarex6.exe");

    // The flag reaches LMX6.MNU when the window saves it.
    L.menu.BtnCancel.click();
    EXPECT_EQ(read_lines(app_dir / "LMX6.MNU").at(3), " 1");
}

// With the per-user work folder the start applies the choice kept in the
// user's copy of LMX6.MNU, not the default of a program folder without one.
TEST_F(AssociationTest, StartAppliesTheChoiceOfTheUsersCopy) {
    paths.force_user = true;
    fs::create_directories(user_dir);
    write_lines(user_dir / "LMX6.MNU", {" 0", " 0", " 0", " 0", " 0"});  // association off
    assoc.apply(1, app());
    Launcher& L = start();
    EXPECT_EQ(L.st.work_dir, user_dir.string() + "/");
    EXPECT_FALSE(fs::exists(app_dir / "LMX6.MNU"));
    EXPECT_EQ(L.st.ext_assoc_on, 0);
    EXPECT_FALSE(has(".lx6"));
    EXPECT_EQ(assoc.get_ext_command("lx6"), "");
}

// The association as the user left it holds however the launcher ends: the
// dialog's choice is kept at once, and the start applies it before the update
// check, whose "アップデート" ends the launcher.
TEST_F(AssociationTest, TheChoiceHoldsHoweverTheLauncherEnds) {
    Launcher* L = &start();
    EXPECT_TRUE(has(".lx6"));
    script().run_form("ExtConnect", [&](forms::Form&) {
        L->ext_connect.ChkExtConnect.set_value(0);
        L->ext_connect.BtnKanren.click();
    });
    L->ext_connect.show_modal();
    EXPECT_FALSE(has(".lx6"));
    L->menu.unload();  // the close box
    EXPECT_EQ(read_lines(app_dir / "LMX6.MNU").at(3), " 0");

    launcher.reset();
    LauncherTest::app.reset();
    L = &start();
    EXPECT_EQ(L->st.ext_assoc_on, 0);
    EXPECT_FALSE(has(".lx6"));
    L->menu.unload();

    // The file's flag back on; the scheduled update dialog ends the start.
    write_lines(app_dir / "LMX6.MNU", {" 0", " 0", " 0", " 1", " 0"});
    write_lines(app_dir / "UPDATE.INI", {" 1", " 0", "2024/01/01"});
    put_program(app_dir / "Tovey");
    launcher.reset();
    LauncherTest::app.reset();
    make();
    expect_splash();
    script().run_form("update", [this](forms::Form&) { launcher->update.BtnUpDate.click(); });
    launcher->menu.load();
    EXPECT_TRUE(launcher->ended());
    EXPECT_EQ(assoc.get_ext_command("lx6"), app() + "lumarex6.exe");
}

// Without a desktop environment the generic opener reads the entry's
// program as its first word: a plain path stands unquoted.
TEST_F(AssociationTest, TheGenericOpenerStartsTheProgram) {
    for (const char* t : {"xdg-open", "xdg-mime", "mimetype", "update-mime-database"})
        if (!proc::find_on_path(t)) GTEST_SKIP() << t << " is not installed";
    const fs::path program = app_dir / "Lumarex6";
    const fs::path record = root_ / "record";
    put_recorder(program, record);
    assoc.apply(1, app());
    const fs::path drawing = root_ / "drawing.lx6";
    std::ofstream(drawing) << "LUMAREX Ver6.0\r\n";
    const auto opened = tool({"xdg-open", drawing.string()}, ":0");
    ASSERT_EQ(opened.second, 0) << opened.first;
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(record); }, 120000)) << opened.first;
    EXPECT_EQ(read_bytes(record), program.string() + "\n" + drawing.string() + "\n");
}

TEST_F(AssociationTest, DesktopOpensAnLx6FileWithTheProgramUntilRemoved) {
    for (const char* t : {"desktop-file-validate", "xdg-mime", "gio", "update-mime-database"})
        ASSERT_TRUE(proc::find_on_path(t)) << t << " is not installed (scripts/setup.sh installs it)";
    // The program folder holds blanks and the characters the entry must quote.
    const fs::path folder = root_ / "my app \"q\" $HOME `x` \\ 100%";
    const fs::path program = folder / "Lumarex6";
    const fs::path record = root_ / "record";
    put_recorder(program, record);
    const std::string users_list =
        "[Default Applications]\ntext/plain=editor.desktop;\n\n[Added Associations]\nimage/png=viewer.desktop;\n";
    fs::create_directories(config_home());
    std::ofstream(mimeapps()) << users_list;

    assoc.apply(1, folder.string() + "/");
    EXPECT_EQ(tool({"desktop-file-validate", entry_file().string()}), std::make_pair(std::string(), std::optional(0)));
    EXPECT_EQ(tool({"xdg-mime", "query", "default", "application/x-lumarex6"}).first, "lumarex6.desktop\n");
    EXPECT_EQ(read_bytes(mimeapps()),
              "[Default Applications]\ntext/plain=editor.desktop;\napplication/x-lumarex6=lumarex6.desktop;\n\n"
              "[Added Associations]\nimage/png=viewer.desktop;\n");

    const fs::path drawing = root_ / "a drawing.lx6";
    std::ofstream(drawing) << "0\n";
    const auto opened = tool({"gio", "open", drawing.string()});
    ASSERT_EQ(opened.second, 0) << opened.first;
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(record); }, 120000)) << opened.first;
    EXPECT_EQ(read_bytes(record), program.string() + "\n" + drawing.string() + "\n");

    // Started again from the same folder: all in place, nothing rewritten.
    const auto written = fs::last_write_time(entry_file());
    assoc.apply(1, folder.string() + "/");
    EXPECT_EQ(fs::last_write_time(entry_file()), written);

    assoc.apply(0, folder.string() + "/");
    EXPECT_EQ(traces(), std::vector<std::string>{});
    EXPECT_EQ(read_bytes(mimeapps()), users_list);
    EXPECT_EQ(tool({"xdg-mime", "query", "default", "application/x-lumarex6"}).first, "");
}

TEST_F(AssociationTest, DesktopRuleRepairsRemovesOrLeavesAlone) {
    // Without the desktop's tools the files are still written.
    const fs::path no_tools = root_ / "no_tools";
    fs::create_directories(no_tools);
    test_support::ScopedEnv path("PATH", no_tools.string());
    const fs::path ours = app_dir / "Lumarex6";
    const fs::path other = root_ / "other" / "Lumarex6";
    put_program(ours);
    const auto user_default = [&] { return read_bytes(mimeapps()); };

    // Fresh, then a folder the program was moved from.
    assoc.apply(1, app());
    EXPECT_TRUE(assoc.desktop_assoc_current(ours));
    EXPECT_EQ(user_default(), "[Default Applications]\napplication/x-lumarex6=lumarex6.desktop;\n");
    ASSERT_TRUE(assoc.set_desktop_assoc(other));
    assoc.apply(1, app());
    EXPECT_TRUE(assoc.desktop_assoc_current(ours));

    // The user chose another default: with the flag on ours comes first again.
    std::ofstream(mimeapps()) << "[Default Applications]\napplication/x-lumarex6=viewer.desktop;\n";
    assoc.apply(1, app());
    EXPECT_EQ(user_default(), "[Default Applications]\napplication/x-lumarex6=lumarex6.desktop;viewer.desktop;\n");

    // Flag 0 and the entry leading to another copy: left alone.
    ASSERT_TRUE(assoc.set_desktop_assoc(other));
    assoc.apply(0, app());
    EXPECT_TRUE(assoc.desktop_assoc_current(other));

    // Flag 0 and ours: removed, the user's own default kept.
    assoc.apply(1, app());
    assoc.apply(0, app());
    EXPECT_FALSE(assoc.desktop_assoc_leads_to(ours));
    EXPECT_EQ(user_default(), "[Default Applications]\napplication/x-lumarex6=viewer.desktop;\n");
    EXPECT_FALSE(fs::exists(entry_file()));
    EXPECT_FALSE(fs::exists(data_home() / "mime" / "packages" / "lumarex6.xml"));
}

// Desktop tools that hang are given up after a few seconds and taken as
// missing: the association is in place all the same.
TEST_F(AssociationTest, HungDesktopToolsAreGivenUp) {
    const fs::path tools = root_ / "hung_tools", ran = root_ / "ran";
    fs::create_directories(tools);
    for (const char* t : {"update-mime-database", "update-desktop-database"}) {
        std::ofstream(tools / t) << "#!/bin/sh\necho $$ >> '" << ran.string() << "'\nexec sleep 100000\n";
        fs::permissions(tools / t, fs::perms(0755));
    }
    test_support::ScopedEnv path("PATH", tools.string() + ":/usr/bin:/bin");
    put_program(app_dir / "Lumarex6");
    ManualClock clock;
    ScopedClock use(clock);

    std::atomic<bool> done{false};
    std::thread launcher([&] {
        assoc.apply(1, app());
        done = true;
    });
    // A launcher that waits for ever is let go by ending the tools, each
    // once and only while it still sleeps.
    const bool bounded = test_support::eventually([&] { return done.load(); }, 60000);
    const auto sleeping = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        return std::string(std::istreambuf_iterator<char>(in), {}) == std::string("sleep") + '\0' + "100000" + '\0';
    };
    std::set<pid_t> ended;
    while (!done) {
        std::istringstream pids(read_bytes(ran));
        for (pid_t pid; pids >> pid;)
            if (sleeping(pid) && ended.insert(pid).second) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(20ms);
    }
    launcher.join();
    EXPECT_TRUE(bounded);
    EXPECT_TRUE(assoc.desktop_assoc_current(app_dir / "Lumarex6"));
}

// The programs run by name from PATH (the desktop tools, the opener) are
// taken only where nobody else could change them: one in a folder others
// can write, or another user's, is passed over and the next one on PATH
// runs, the user's own.
TEST_F(AssociationTest, ProgramsRunByNameOthersCouldChangeAreNeverRun) {
    const fs::path ran = root_ / "ran";
    const auto tools = [&](const char* name, mode_t mode, uid_t owner) {
        const fs::path folder = root_ / name;
        // The user's own group need not carry his number.
        const gid_t group = owner == ::getuid() ? ::getgid() : owner;
        fs::create_directories(folder);
        for (const char* t : {"update-mime-database", "update-desktop-database", "xdg-open"}) {
            std::ofstream(folder / t) << "#!/bin/sh\necho " << name << " " << t << " >> '" << ran.string() << "'\n";
            fs::permissions(folder / t, fs::perms(0755));
            EXPECT_EQ(::chown((folder / t).c_str(), owner, group), 0);
        }
        ::chmod(folder.c_str(), mode);
        EXPECT_EQ(::chown(folder.c_str(), owner, group), 0);
        return folder.string();
    };
    std::string path = tools("open", 0777, ::getuid());
    if (test_support::can_switch_users()) path += ":" + tools("his", 0755, test_support::kOtherUser);
    path += ":" + tools("mine", 0755, ::getuid());
    test_support::ScopedEnv env("PATH", path);
    put_program(app_dir / "Lumarex6");
    assoc.apply(1, app());
    EXPECT_EQ(read_bytes(ran), "mine update-mime-database\nmine update-desktop-database\n");
    HostSystem host(user_dir.string());
    ASSERT_TRUE(host.open_document("https://example.invalid/"));
    EXPECT_TRUE(test_support::eventually([&] { return read_bytes(ran).ends_with("mine xdg-open\n"); }, 60000));
    EXPECT_EQ(read_bytes(ran), "mine update-mime-database\nmine update-desktop-database\nmine xdg-open\n");
}

TEST(DesktopExecLine, QuotesThePathByTheEntryRules) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/lx/Lumarex6", R"(/opt/lx/Lumarex6 %f)"},
        {"/opt/ルマ-x_1.0+/Lumarex6", R"(/opt/ルマ-x_1.0+/Lumarex6 %f)"},
        {"/a b/Lumarex6", R"("/a b/Lumarex6" %f)"},
        {"/a\"b/$x/`c`/Lumarex6", R"("/a\\"b/\\$x/\\`c\\`/Lumarex6" %f)"},
        {"/100%/Lumarex6", R"(env /100%%/Lumarex6 %f)"},
        {"/a;b/Lumarex6", R"("/a;b/Lumarex6" %f)"},
        {"/back\\slash/Lumarex6", R"("/back\\\\slash/Lumarex6" %f)"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop_exec_line(c.path), c.exec) << c.path;
}

}  // namespace
}  // namespace lmx::launcher::test
