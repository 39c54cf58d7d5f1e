// Start-up: CADLINK.INI and the CAD record, the work folder rule with its
// work copy, the single-instance test and the command line.
#include <gtest/gtest.h>

#include <optional>

#include <sys/xattr.h>

#include "main_program/cad_exchange/link_params.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/lock_holder.h"
#include "tests/support/other_user.h"
#include "tests/support/big_file.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::read_lines;
using test::TempDir;
using test::write_lines;
using test_support::ScopedEnv;

const std::string kAcad = R"("AutoCAD","Orrick.exe","acad_out.bmp","Draxel.exe","draxel.bmp")";
const std::string kZuno = R"("図脳2DCAD","Quenby.exe","zw_out.bmp","Pallot.exe","zwCad_Pallot.bmp")";

struct StartupTest : ::testing::Test {
    void SetUp() override { test::private_runtime_dir(); }

    StartStatus init(bool force_user = false, std::string user_dir = {}) {
        StartupPaths paths;
        paths.app_dir = app.path().string();  // without the trailing separator
        paths.user_dir = user_dir.empty() ? (user / "LUMAREX6").string() : user_dir;
        paths.force_user = force_user;
        return cadlink_init(*prog, ui, paths, lock);
    }

    TempDir app{"app"};
    TempDir user{"user"};
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::ScriptedPrompter ui;
    proc::InstanceLock lock;
};

TEST_F(StartupTest, SelectedRowBecomesTheRecordAndTheProgramFolderIsTheWorkFolder) {
    write_lines(app / "CADLINK.INI", {" 2", kAcad, kZuno});
    ASSERT_EQ(init(), StartStatus::ok);
    const LinkState& l = prog->link;
    EXPECT_EQ(l.app_dir, app.str());
    EXPECT_EQ(l.work_dir, app.str());
    EXPECT_EQ(l.tmp_prefix, "LUMAREX_TMP_");
    EXPECT_EQ(l.cad_name, "図脳2DCAD");
    EXPECT_EQ(l.link_exe, "Quenby.exe");
    EXPECT_EQ(l.cad_out_bmp, "zw_out.bmp");
    EXPECT_EQ(l.utl_exe, "Pallot.exe");
    EXPECT_EQ(l.utl_bmp, "zwCad_Pallot.bmp");
    // Rewritten from the cache: the number as a write item, the rows unchanged.
    EXPECT_EQ(read_lines(app / "CADLINK.INI"), (std::vector<std::string>{"2", kAcad, kZuno}));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(StartupTest, MissingOrEmptyRecordEndsWithBothLinkMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> file;  // empty: no file
    };
    const Case cases[] = {
        {"no file", {}},
        {"selection 0", {"0", kAcad, kZuno}},
        {"empty link program", {"1", R"("AutoCAD","","a.bmp","Draxel.exe","d.bmp")"}},
        {"empty display name", {"1", R"("","Orrick.exe","a.bmp","Draxel.exe","d.bmp")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(app / "CADLINK.INI");
        if (!c.file.empty()) write_lines(app / "CADLINK.INI", c.file);
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{app.path().string(), (user / "LUMAREX6").string(), false};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::failed);
        ASSERT_EQ(fresh.log().size(), 2u);
        EXPECT_EQ(fresh.log()[0].message.text, kNoCadLinkMsg);
        EXPECT_EQ(fresh.log()[0].message.icon, forms::MsgIcon::None);
        EXPECT_EQ(fresh.log()[1].message.text, kStartAbortMsg);
        EXPECT_EQ(fresh.log()[1].message.icon, forms::MsgIcon::Critical);
        EXPECT_EQ(fresh.log()[1].message.title, "");  // the program's own title
    }
}

// A CADLINK.INI that is there but cannot be read (a byte that is no Shift-JIS,
// a named pipe) is named with the reason, left as it is, and the start ends.
TEST_F(StartupTest, UnreadableCadLinkIsNamedAndNeverRewritten) {
    const std::string bad = "1\r\n\"Auto\x81\x20" "CAD\",\"Orrick.exe\",\"a.bmp\",\"Draxel.exe\",\"d.bmp\"\r\n";
    const fs::path work = user / "LUMAREX6";
    fs::create_directories(work);
    struct Case {
        const char* name;
        fs::path file;     // the unreadable one
        bool force_user;
    };
    const Case cases[] = {
        {"program folder", app / "CADLINK.INI", false},
        {"work copy", work / "CADLINK.INI", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(app / "CADLINK.INI");
        fs::remove(work / "CADLINK.INI");
        write_lines(app / "CADLINK.INI", {"1", kAcad});
        ASSERT_TRUE(text::write_bytes_atomic(c.file, bad));
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{app.path().string(), work.string(), c.force_user};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::failed);
        ASSERT_EQ(fresh.log().size(), 2u);
        EXPECT_EQ(fresh.log()[0].message.text,
                  "設定ファイルを読み込めません：" + c.file.string() + "\r\nShift-JISのテキストとして正しくない文字があります。");
        EXPECT_EQ(fresh.log()[1].message.text, kStartAbortMsg);
        std::string now;
        EXPECT_TRUE(text::read_bytes(c.file, now));
        EXPECT_EQ(now, bad);
    }
}

// Settings files far larger than their formats are refused before they are
// read, named with the reason, and kept through the start and the end.
TEST(StartupSettings, HugeSettingsFilesAreRefusedUnreadNamedAndKept) {
    TempDir app{"app_huge"};
    test::put_cadlink(app);
    for (const char* name : {"Lumarex.ini", "LUMAREX6.MNU"})
        ASSERT_TRUE(test_support::make_sparse_file(app / name, test_support::kHugeFileSize, "[General]\r\n"));
    std::optional<test::Started> s;
    std::vector<std::string> said;
    const auto read = test_support::bytes_read_by([&] {
        s.emplace(app);
        EXPECT_EQ(s->palette.start_status(), StartStatus::ok);
        said = s->messages();
        s.reset();
    });
    EXPECT_TRUE(test_support::read_little(read, test_support::kHugeFileSize / 4)) << read.value_or(0);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "設定ファイルを読み込めません：" + (app / "Lumarex.ini").string() + "\r\nファイルが大きすぎます。",
                        "設定ファイルを読み込めません：" + (app / "LUMAREX6.MNU").string() + "\r\nファイルが大きすぎます。"}));
    for (const char* name : {"Lumarex.ini", "LUMAREX6.MNU"}) EXPECT_EQ(fs::file_size(app / name), test_support::kHugeFileSize);
}

// At start-up a Lumarex.ini that is a named pipe neither hangs the start nor
// is replaced, and a LUMAREX6.MNU with a byte that is no Shift-JIS is named
// and kept through the start and the end of the program.
TEST(StartupSettings, UnreadableSettingsFilesAreNamedAndKept) {
    TempDir app{"app_settings"};
    test::put_cadlink(app);
    ASSERT_TRUE(test_support::make_fifo(app / "Lumarex.ini"));
    const std::string bad = "LUMAREX Ver6 Menu Default Data\r\n 0\r\n\x81\x20\r\n";
    ASSERT_TRUE(text::write_bytes_atomic(app / "LUMAREX6.MNU", bad));
    std::optional<test::Started> s;
    EXPECT_TRUE(test_support::ends_without_writer(app / "Lumarex.ini", [&] { s.emplace(app); }));
    ASSERT_EQ(s->palette.start_status(), StartStatus::ok);
    EXPECT_EQ(s->messages(),
              (std::vector<std::string>{
                  text::unreadable_file_message(app / "Lumarex.ini", text::ReadFault::not_regular),
                  text::unreadable_file_message(app / "LUMAREX6.MNU", text::ReadFault::not_cp932)}));
    EXPECT_EQ(s->prog->settings.search_max, 500);
    EXPECT_TRUE(test_support::ends_without_writer(app / "Lumarex.ini", [&] { s.reset(); }));
    std::string now;
    EXPECT_TRUE(text::read_bytes(app / "LUMAREX6.MNU", now));
    EXPECT_EQ(now, bad);
    EXPECT_EQ(fs::status(app / "Lumarex.ini").type(), fs::file_type::fifo);
}

// Settings that cannot be written when the program ends are lost; the user
// hears of it once.
TEST(StartupSettings, SettingsLostAtTheEndAreReportedOnce) {
    TempDir app{"app_lost"};
    test::put_cadlink(app);
    test::Started s(app);
    s.form1.show();
    ASSERT_TRUE(s.messages().empty());
    fs::remove_all(app.path());  // the work folder is gone: nothing can be written
    s.palette.unload();
    // The file, and the reason on a line of its own.
    const std::vector<std::string> said = s.messages();
    ASSERT_EQ(said.size(), 1u);
    const std::string head = text::unwritable_file_message(app / "Lumarex.ini") + "\r\n";
    EXPECT_TRUE(said[0].starts_with(head) && said[0].size() > head.size()) << said[0];
}

// Settings files the user made read-only keep the values frozen in them:
// they are left as they are through the run and its end, and the user is
// told once, at the start.
TEST(StartupSettings, ReadOnlySettingsFilesAreLeftAloneAndToldOnce) {
    TempDir app{"app_frozen"};
    test::put_cadlink(app);
    {
        test::Started first(app);
        first.form1.show();
        first.palette.unload();
        ASSERT_TRUE(first.messages().empty());
    }
    const fs::perms frozen = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::path files[] = {app / "Lumarex.ini", app / "LUMAREX6.MNU"};
    std::vector<std::string> before, told;
    for (const fs::path& f : files) {
        ASSERT_TRUE(text::read_bytes(f, before.emplace_back())) << f;
        fs::permissions(f, frozen);
        told.push_back(text::read_only_settings_message(f));
    }
    test::Started s(app);
    EXPECT_EQ(s.messages(), told);
    s.form1.show();
    s.form1.en_rad_size.set_text("77");
    s.form1.Wrt_MenuDefault();
    s.form1.move({300, 300, 12000, 9000});
    s.palette.unload();
    EXPECT_EQ(s.messages(), told);
    for (std::size_t i = 0; i < 2; ++i) {
        std::string now;
        ASSERT_TRUE(text::read_bytes(files[i], now));
        EXPECT_EQ(now, before[i]) << files[i];
        EXPECT_EQ(fs::status(files[i]).permissions(), frozen) << files[i];
    }
}

TEST_F(StartupTest, SelectionBeyondTheRowsTakesTheLastRow) {
    write_lines(app / "CADLINK.INI", {"5", kAcad, kZuno});
    ASSERT_EQ(init(), StartStatus::ok);
    EXPECT_EQ(prog->link.link_exe, "Quenby.exe");
}

TEST_F(StartupTest, RewriteKeepsEveryRowOfALongFile) {
    std::vector<std::string> lines = {"1"};
    for (int i = 1; i <= 150; ++i)
        lines.push_back("\"CAD" + std::to_string(i) + "\",\"Orrick.exe\",\"a.bmp\",\"Draxel.exe\",\"d.bmp\"");
    write_lines(app / "CADLINK.INI", lines);
    ASSERT_EQ(init(), StartStatus::ok);
    EXPECT_EQ(prog->link.cadlink_row_cnt, 100);
    EXPECT_EQ(read_lines(app / "CADLINK.INI"), lines);
}

// The work copy's selection is the user's choice (the launcher's): it
// chooses the record and stays; the rows are the program folder's.
TEST_F(StartupTest, UserFolderWorkCopyChoosesTheRecordAndKeepsTheChoiceWithTheProgramFoldersRows) {
    struct Case {
        const char* what;
        std::string selection;
        const char* link_exe;
    };
    const Case cases[] = {
        {"the first row", "1", "Orrick.exe"},
        {"none: the program folder's", "0", "Quenby.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_lines(app / "CADLINK.INI", {"2", kAcad, kZuno});
        const fs::path work = user / "LUMAREX6";
        fs::create_directories(work);
        write_lines(work / "CADLINK.INI", {c.selection, kAcad});
        prog = std::make_unique<Program>();
        proc::InstanceLock own;
        StartupPaths paths{app.path().string(), work.string(), true};
        ASSERT_EQ(cadlink_init(*prog, ui, paths, own), StartStatus::ok);
        EXPECT_EQ(prog->link.work_dir, work.string() + "/");
        EXPECT_EQ(prog->link.link_exe, c.link_exe);
        EXPECT_EQ(read_lines(work / "CADLINK.INI"), (std::vector<std::string>{c.selection, kAcad, kZuno}));
        EXPECT_EQ(read_lines(app / "CADLINK.INI"), (std::vector<std::string>{"2", kAcad, kZuno}));
    }
}

// The choice is the CAD its row names in the work copy (a copy an earlier
// version wrote included), found again by its caption and link program
// among the program folder's rows: rows added, removed or reordered there
// never move the user to another CAD, and the start that merges takes the
// program folder's row. A CAD that is gone is said once, with the CAD used
// instead.
TEST_F(StartupTest, TheChosenCadIsKeptByWhatItNamesWhateverTheProgramFoldersRows) {
    const std::string other = R"("IntelliCAD","ORRICK.EXE","acad_out.bmp","Draxel.exe","draxel.bmp")";
    const std::string zuno_new = R"("図脳2DCAD","QUENBY","zw_out2.bmp","Pallot.exe","zwCad_Pallot2.bmp")";
    const std::string zuno_by_orrick = R"("図脳2DCAD","Orrick.exe","zw_out.bmp","Pallot.exe","zwCad_Pallot.bmp")";
    const std::string zuno_cased = R"("図脳2dCad","quenby.EXE","zw_out.bmp","Pallot.exe","zwCad_Pallot.bmp")";
    const fs::path work = user / "LUMAREX6";
    const std::string gone = "選ばれていたCAD「図脳2DCAD」（Quenby.exe）が次のファイルにありません：" +
                             (app / "CADLINK.INI").string() + "\r\n代わりに次のCADを使います：AutoCAD（Orrick.exe）";
    struct Case {
        const char* what;
        std::vector<std::string> list, copy;
        const char* cad;
        const char* utl_bmp;
        std::vector<std::string> copy_after;
        std::string told;
    };
    const Case cases[] = {
        {"a row added at the top", {"1", other, kAcad, kZuno}, {"2", kAcad, kZuno}, "図脳2DCAD", "zwCad_Pallot.bmp",
         {"3", other, kAcad, kZuno}, ""},
        {"the rows reordered", {"1", kZuno, kAcad}, {"1", kAcad, kZuno}, "AutoCAD", "draxel.bmp", {"2", kZuno, kAcad},
         ""},
        {"its row given new bitmaps", {"1", kAcad, zuno_new}, {"2", kAcad, kZuno}, "図脳2DCAD", "zwCad_Pallot2.bmp",
         {"2", kAcad, zuno_new}, ""},
        {"a number past the copy's rows: its last", {"1", kZuno, kAcad}, {"7", kAcad, kZuno}, "図脳2DCAD",
         "zwCad_Pallot.bmp", {"1", kZuno, kAcad}, ""},
        {"its row removed", {"1", kAcad, other}, {"2", kAcad, kZuno}, "AutoCAD", "draxel.bmp", {"1", kAcad, other},
         gone},
        {"its caption left with another link program", {"1", kAcad, zuno_by_orrick}, {"2", kAcad, kZuno}, "AutoCAD",
         "draxel.bmp", {"1", kAcad, zuno_by_orrick}, gone},
        {"named twice: the first", {"1", kAcad, kZuno, kZuno}, {"2", kAcad, kZuno}, "図脳2DCAD", "zwCad_Pallot.bmp",
         {"2", kAcad, kZuno, kZuno}, ""},
        {"its caption and program in another letter case", {"1", kAcad, zuno_cased}, {"2", kAcad, kZuno}, "図脳2dCad",
         "zwCad_Pallot.bmp", {"2", kAcad, zuno_cased}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_lines(app / "CADLINK.INI", c.list);
        fs::create_directories(work);
        write_lines(work / "CADLINK.INI", c.copy);
        for (const int start : {1, 2}) {
            SCOPED_TRACE("start " + std::to_string(start));
            prog = std::make_unique<Program>();
            forms::ScriptedPrompter fresh;
            if (start == 1 && !c.told.empty()) fresh.expect(c.told);
            StartupPaths paths{app.path().string(), work.string(), true};
            ASSERT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::ok);
            EXPECT_EQ(fresh.pending(), 0);
            EXPECT_EQ(prog->link.cad_name, c.cad);
            EXPECT_EQ(prog->link.utl_bmp, c.utl_bmp);
            EXPECT_EQ(read_lines(work / "CADLINK.INI"), c.copy_after);
            EXPECT_EQ(read_lines(app / "CADLINK.INI"), c.list);
        }
        if (!c.told.empty()) {
            EXPECT_EQ(prog->link.link_exe, "Orrick.exe");
        }
    }
}

TEST_F(StartupTest, UserFolderIsMadeWithItsCopy) {
    write_lines(app / "CADLINK.INI", {"1", kAcad, kZuno});
    const fs::path work = user / "deep" / "LUMAREX6";
    ASSERT_EQ(init(true, work.string()), StartStatus::ok);
    EXPECT_EQ(prog->link.work_dir, work.string() + "/");
    EXPECT_EQ(prog->link.link_exe, "Orrick.exe");
    EXPECT_EQ(read_lines(work / "CADLINK.INI"), (std::vector<std::string>{"1", kAcad, kZuno}));
}

TEST_F(StartupTest, UserFolderFailuresShowTheirMessagesAndTitles) {
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    {
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{app.path().string(), "relative/LUMAREX6", true};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::failed);
        ASSERT_EQ(fresh.log().size(), 1u);
        EXPECT_EQ(fresh.log()[0].message.text, kNoTempMsg);
        EXPECT_EQ(fresh.log()[0].message.title, kNoTempTitle);
        EXPECT_EQ(fresh.log()[0].message.icon, forms::MsgIcon::Exclamation);
    }
    {
        write_lines(user / "plain_file", {"x"});
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{app.path().string(), (user / "plain_file" / "LUMAREX6").string(), true};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::failed);
        ASSERT_EQ(fresh.log().size(), 1u);
        EXPECT_EQ(fresh.log()[0].message.text, kWorkDirMsg);
        EXPECT_EQ(fresh.log()[0].message.title, kWorkDirTitle);
    }
}

// A work folder that others can write, or that is another user's, is not
// used: the user is told which folder and why, and the private default
// serves; when that is not the user's alone either, the start ends.
TEST_F(StartupTest, WorkFolderNotTheUsersAloneGivesWayToThePrivateDefault) {
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    ScopedEnv data("XDG_DATA_HOME", (user / "data").string());
    const fs::path own = user / "data" / kUserFolderName;
    struct Case {
        const char* name;
        fs::perms mode;
        uid_t owner;
        gid_t group;
        proc::Distrust why;
        std::string writers;
    };
    const bool root = test_support::can_switch_users();
    const uid_t other = test_support::kOtherUser;
    const Case cases[] = {
        {"open to all, sticky", fs::perms::all | fs::perms::sticky_bit, ::getuid(), ::getgid(),
         proc::Distrust::open_to_others, "すべてのユーザー"},
        {"writable by another user's group", fs::perms(02770), ::getuid(), root ? other : ::getgid(),
         root ? proc::Distrust::open_to_others : proc::Distrust::none, "グループ " + std::to_string(other)},
        {"another user's", fs::perms(0755), root ? other : ::getuid(), root ? other : ::getgid(),
         root ? proc::Distrust::foreign_owner : proc::Distrust::none, ""},
    };
    for (const Case& c : cases) {
        if (c.why == proc::Distrust::none) continue;
        SCOPED_TRACE(c.name);
        const fs::path shared = user / c.name;
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.owner, c.group), 0);
        fs::permissions(shared, c.mode, fs::perm_options::replace);
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{app.path().string(), shared.string(), true};
        ASSERT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::ok);
        EXPECT_EQ(prog->link.work_dir, own.string() + "/");
        EXPECT_TRUE(fs::exists(own / "CADLINK.INI"));
        EXPECT_TRUE(fs::is_empty(shared));
        ASSERT_EQ(fresh.log().size(), 1u);
        proc::Verdict why(c.why);
        why.writers = c.writers;
        EXPECT_EQ(fresh.log()[0].message.text, kWorkDirRefusedMsg + shared.string() + "\r\n" +
                                                   proc::distrust_text(why) + "\r\n" + kWorkDirInsteadMsg +
                                                   own.string());
        EXPECT_EQ(fresh.log()[0].message.title, kWorkDirTitle);
    }

    // The private default open to others by the user's own mask is closed
    // to everybody else.
    fs::permissions(own, fs::perms(0777), fs::perm_options::replace);
    prog = std::make_unique<Program>();
    ASSERT_EQ(init(true, own.string()), StartStatus::ok);
    EXPECT_EQ(prog->link.work_dir, own.string() + "/");
    EXPECT_EQ(fs::status(own).permissions(), fs::perms(0700));
    EXPECT_TRUE(ui.log().empty());

    // A default access list it inherited, letting another user write what is
    // made in it, is removed.
    {
        const std::uint32_t entries[] = {2,          0x70001u, 0xffffffffu, 0x70002u, test_support::kOtherUser,
                                         0x50004u,   0xffffffffu, 0x70010u, 0xffffffffu, 0x50020u, 0xffffffffu};
        if (::setxattr(own.c_str(), "system.posix_acl_default", entries, sizeof entries, 0) == 0) {
            prog = std::make_unique<Program>();
            ASSERT_EQ(init(true, own.string()), StartStatus::ok);
            EXPECT_EQ(prog->link.work_dir, own.string() + "/");
            EXPECT_LT(::getxattr(own.c_str(), "system.posix_acl_default", nullptr, 0), 0);
            EXPECT_TRUE(ui.log().empty());
        }
    }

    // Writable by the user's private group (umask 002): his own, used without
    // a word, closed to everybody else as the private default always is.
    if (root) {
        fs::permissions(own, fs::perms(0775), fs::perm_options::replace);
        prog = std::make_unique<Program>();
        ASSERT_EQ(init(true, own.string()), StartStatus::ok);
        EXPECT_EQ(prog->link.work_dir, own.string() + "/");
        EXPECT_EQ(fs::status(own).permissions(), fs::perms(0700));
        EXPECT_TRUE(ui.log().empty());
        fs::permissions(own, fs::perms(0755), fs::perm_options::replace);
    }

    if (!root) return;
    // The private default is another user's: nothing serves.
    ASSERT_EQ(::chown(own.c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
    prog = std::make_unique<Program>();
    forms::ScriptedPrompter fresh;
    fresh.set_auto_ok(true);
    StartupPaths paths{app.path().string(), (user / "open to all, sticky").string(), true};
    EXPECT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::failed);
    const std::vector<std::string> told = fresh.messages();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[1], kWorkDirRefusedMsg + own.string() + "\r\n" +
                           proc::distrust_text(proc::Distrust::foreign_owner));
    EXPECT_EQ(told[2], kWorkDirMsg);
}

// A work folder that is no folder, or that the system cannot name (41 links
// on its way, a path past the system's bound), gives way to the private
// default with the reason said.
TEST_F(StartupTest, AWorkFolderThatCannotServeGivesWayWithItsReason) {
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    ScopedEnv data("XDG_DATA_HOME", (user / "data").string());
    const fs::path own = user / "data" / kUserFolderName;
    ASSERT_EQ(::mkfifo((user / "fifo").c_str(), 0600), 0);
    write_lines(user / "file", {"x"});
    // One link more than the system follows.
    fs::create_directory(user / "end");
    fs::path chain = user / "end";
    for (int i = 0; i < 41; ++i) {
        const fs::path link = user / ("link" + std::to_string(i));
        fs::create_directory_symlink(chain, link);
        chain = link;
    }
    // A folder past the bound, made one folder at a time (and so removed).
    const std::string part(200, 'd');
    std::vector<int> down{::open(user.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    fs::path deep = user.path();
    while (deep.native().size() <= 4096) {
        ASSERT_EQ(::mkdirat(down.back(), part.c_str(), 0755), 0);
        down.push_back(::openat(down.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        deep /= part;
    }
    struct Case {
        fs::path folder;
        proc::Distrust why;
    };
    const Case cases[] = {
        {user / "fifo", proc::Distrust::not_folder},
        {user / "file", proc::Distrust::not_folder},
        {chain, proc::Distrust::too_many_links},
        {deep, proc::Distrust::too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string().substr(0, 200));
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{app.path().string(), c.folder.string(), true};
        ASSERT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::ok);
        EXPECT_EQ(prog->link.work_dir, own.string() + "/");
        ASSERT_EQ(fresh.log().size(), 1u);
        EXPECT_EQ(fresh.log()[0].message.text, kWorkDirRefusedMsg + c.folder.string() + "\r\n" +
                                                   proc::distrust_text(c.why) + "\r\n" + kWorkDirInsteadMsg +
                                                   own.string());
    }
    while (down.size() > 1) {
        ::close(down.back());
        down.pop_back();
        ::unlinkat(down.back(), part.c_str(), AT_REMOVEDIR);
    }
    ::close(down.back());
}

// A forced work folder reached through another user's link in the middle
// of its path is refused, the link named; his re-pointing it later cannot
// bring the program's files into his folder.
TEST_F(StartupTest, AWorkFolderReachedThroughAnotherUsersLinkIsRefused) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "handing a link to another user needs root";
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    ScopedEnv data("XDG_DATA_HOME", (user / "data").string());
    const fs::path own = user / "data" / kUserFolderName;
    const fs::path mine = user / "mine", sticky = user / "sticky";
    fs::create_directories(mine / "LUMAREX6");
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms(01777), fs::perm_options::replace);
    fs::create_directory_symlink(mine, sticky / "link");
    ASSERT_EQ(::lchown((sticky / "link").c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
    const fs::path forced = sticky / "link" / "LUMAREX6";

    ui.set_auto_ok(true);
    ASSERT_EQ(init(true, forced.string()), StartStatus::ok);
    EXPECT_EQ(prog->link.work_dir, own.string() + "/");
    EXPECT_TRUE(fs::is_empty(mine / "LUMAREX6"));
    ASSERT_EQ(ui.log().size(), 1u);
    EXPECT_EQ(ui.log()[0].message.text, kWorkDirRefusedMsg + forced.string() +
                                            "\r\n途中に他のユーザーが作ったリンクがあります。（" +
                                            (sticky / "link").string() + "）\r\n" + kWorkDirInsteadMsg +
                                            own.string());
}

// In a program folder others can add to (sticky, open to all), the CAD list
// is the user's CADLINK.INI under its exact name, or the user's under
// another case; a list another user added under another case is never read
// nor written back.
TEST_F(StartupTest, ACadListAnotherUserAddedIsNeitherReadNorWritten) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "files of another user need root";
    const std::string his = R"("Other","Other.exe","o.bmp","Draxel.exe","d.bmp")";
    struct Case {
        const char* name;
        const char* users;  // nullptr: none
        bool taken;
    };
    for (const Case c : {Case{"the user's exact name", "CADLINK.INI", true},
                         Case{"the user's in another case", "cadlink.ini", true}, Case{"none of the user's", nullptr, false}}) {
        SCOPED_TRACE(c.name);
        TempDir shared{"shared_app"};
        fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
        for (const char* name : {"CAdlInk.InI", "Cadlink.Ini", "CADLINK.ini"}) {
            write_lines(shared / name, {"1", his});
            ASSERT_TRUE(test_support::give_to(shared / name, test_support::kOtherUser, 0644));
        }
        if (c.users) write_lines(shared / c.users, {"1", kAcad});
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        proc::InstanceLock own;
        StartupPaths paths{shared.path().string(), (user / "LUMAREX6").string(), false};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, own), c.taken ? StartStatus::ok : StartStatus::failed);
        if (c.taken) {
            EXPECT_EQ(prog->link.cad_name, "AutoCAD");
            EXPECT_EQ(read_lines(shared / c.users), (std::vector<std::string>{"1", kAcad}));
        } else {
            ASSERT_FALSE(fresh.log().empty());
            EXPECT_EQ(fresh.log()[0].message.text, kNoCadLinkMsg);
        }
        for (const char* name : {"CAdlInk.InI", "Cadlink.Ini", "CADLINK.ini"})
            EXPECT_EQ(read_lines(shared / name), (std::vector<std::string>{"1", his}));
        fs::remove_all(user / "LUMAREX6");
    }
}

// A CAD list another user put under the exact name, and a program folder
// reached through another user's link, are neither read nor copied: the
// start names the file or folder with why and ends as without a list.
TEST_F(StartupTest, AProgramFolderOrListOfAnotherUsersIsNotRead) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "files of another user need root";
    const std::string his = R"("Other","Other.exe","o.bmp","Draxel.exe","d.bmp")";
    TempDir shared{"shared_app"};
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    fs::create_directory(shared / "his list");
    write_lines(shared / "his list" / "CADLINK.INI", {"1", his});
    ASSERT_TRUE(test_support::give_to(shared / "his list" / "CADLINK.INI", test_support::kOtherUser, 0644));
    fs::permissions(shared / "his list", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    write_lines(app / "CADLINK.INI", {"1", his});
    fs::create_directory_symlink(app.path(), shared / "his link");
    ASSERT_EQ(::lchown((shared / "his link").c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
    struct Case {
        fs::path folder;
        std::string named;  // what the message names
        std::string why;
    };
    const Case cases[] = {
        {shared / "his list", (shared / "his list" / "CADLINK.INI").string(), "他のユーザーのものです。"},
        {shared / "his link", (shared / "his link" / "CADLINK.INI").string(),
         "途中に他のユーザーが作ったリンクがあります。（" + (shared / "his link").string() + "）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        proc::InstanceLock own;
        StartupPaths paths{c.folder.string(), (user / "LUMAREX6").string(), false};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, own), StartStatus::failed);
        EXPECT_NE(prog->link.cad_name, "Other");
        ASSERT_FALSE(fresh.log().empty());
        EXPECT_EQ(fresh.log()[0].message.text, kProgramFileRefusedMsg + c.named + "\r\n" + c.why);
        EXPECT_FALSE(fs::exists(user / "LUMAREX6" / "CADLINK.INI"));
        EXPECT_EQ(read_lines(app / "CADLINK.INI"), (std::vector<std::string>{"1", his}));
    }
    // A program folder that is his, with his list in it, is read as before.
    fs::create_directory(shared / "his app");
    write_lines(shared / "his app" / "CADLINK.INI", {"1", kAcad});
    ASSERT_TRUE(test_support::give_to(shared / "his app" / "CADLINK.INI", test_support::kOtherUser, 0644));
    ASSERT_TRUE(test_support::give_to(shared / "his app", test_support::kOtherUser, 0755));
    std::string refused;
    EXPECT_FALSE(program_folder_file((shared / "his app").string(), kCadLinkIni, &refused).empty()) << refused;
    // Nor is a program folder reached through his link ever the work folder.
    ScopedEnv app_env("LUMAREX_APP_DIR", (shared / "his link").string());
    ScopedEnv work_env("LUMAREX_WORK_DIR", std::nullopt);
    EXPECT_TRUE(startup_paths_from_env().force_user);
}

// A list in the program folder that another user can write, by its mode
// or by an access list, is neither read nor copied: named with who can.
TEST_F(StartupTest, AProgramFolderListOthersCanWriteIsNotRead) {
    const std::string his = R"("Other","Other.exe","o.bmp","Draxel.exe","d.bmp")";
    // Owner and the named user read and write, group and others read.
    const std::uint32_t acl[] = {2,        0x60001u, 0xffffffffu, 0x60002u, test_support::kOtherUser, 0x40004u,
                                 0xffffffffu, 0x60010u, 0xffffffffu, 0x40020u, 0xffffffffu};
    struct Case {
        mode_t mode;
        bool named_user;
        std::string writers;
    };
    const Case cases[] = {
        {0666, false, "すべてのユーザー"},
        {0644, true, "ユーザー " + std::to_string(test_support::kOtherUser)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writers);
        const fs::path list = app / "CADLINK.INI";
        write_lines(list, {"1", his});
        fs::permissions(list, fs::perms(c.mode), fs::perm_options::replace);
        if (c.named_user && ::setxattr(list.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0)
            GTEST_SKIP() << "no access lists on this file system";
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        proc::InstanceLock own;
        StartupPaths paths{app.path().string(), (user / "LUMAREX6").string(), false};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, own), StartStatus::failed);
        EXPECT_NE(prog->link.cad_name, "Other");
        ASSERT_FALSE(fresh.log().empty());
        EXPECT_EQ(fresh.log()[0].message.text,
                  kProgramFileRefusedMsg + list.string() + "\r\n他のユーザーも書き込めます。（" + c.writers + "）");
        EXPECT_FALSE(fs::exists(user / "LUMAREX6" / "CADLINK.INI"));
        fs::remove(list);
        fs::remove_all(user / "LUMAREX6");
    }
}

// A list in the program folder that is the user's own link is judged by
// the file it leads to: another user's file is not read, named as his; one
// of the user's own is read.
TEST_F(StartupTest, AProgramFolderListThatIsALinkIsJudgedByWhatItLeadsTo) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
    const std::string his = R"("Other","Other.exe","o.bmp","Draxel.exe","d.bmp")";
    const fs::path elsewhere = user / "elsewhere";
    fs::create_directories(elsewhere);
    write_lines(elsewhere / "his.ini", {"1", his});
    ASSERT_TRUE(test_support::give_to(elsewhere / "his.ini", test_support::kOtherUser, 0644));
    write_lines(elsewhere / "mine.ini", {"1", kAcad});
    struct Case {
        const char* target;
        bool read;
    };
    for (const Case& c : {Case{"his.ini", false}, Case{"mine.ini", true}}) {
        SCOPED_TRACE(c.target);
        const fs::path list = app / "CADLINK.INI";
        fs::remove(list);
        fs::create_symlink(elsewhere / c.target, list);
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        proc::InstanceLock own;
        StartupPaths paths{app.path().string(), (user / "LUMAREX6").string(), true};
        EXPECT_EQ(cadlink_init(*prog, fresh, paths, own), c.read ? StartStatus::ok : StartStatus::failed);
        EXPECT_EQ(prog->link.cad_name, c.read ? "AutoCAD" : "");
        if (!c.read) {
            ASSERT_FALSE(fresh.log().empty());
            EXPECT_EQ(fresh.log()[0].message.text,
                      kProgramFileRefusedMsg + list.string() + "\r\n" + proc::distrust_text(proc::Distrust::foreign_owner));
        }
        fs::remove_all(user / "LUMAREX6");
    }
}

// The umask as it was when the object was made comes back when it goes.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

// Whatever the umask (000 here), the start makes nothing others can write
// or read in: the private default work folder is made 0700 (and one an
// earlier version left 0755 is closed), the files in it are made without
// write for the group or others. A work folder the user named keeps the
// mode she gave it.
TEST_F(StartupTest, NothingMadeIsOpenToOthersWhateverTheUmask) {
    ScopedEnv data("XDG_DATA_HOME", user.str());
    const fs::path own = user / kUserFolderName;
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    const ScopedUmask open(0);
    for (const char* how : {"made", "left 0755"}) {
        SCOPED_TRACE(how);
        if (fs::exists(own)) ::chmod(own.c_str(), 0755);
        {
            test::Started s(StartupPaths{app.path().string(), own.string(), true});
            ASSERT_EQ(s.palette.start_status(), StartStatus::ok) << testing::PrintToString(s.messages());
        }
        EXPECT_EQ(mode(own), 0700u);
        EXPECT_TRUE(fs::exists(own / "CADLINK.INI"));
        EXPECT_TRUE(fs::exists(own / "LUMAREX6.MNU"));
        for (const auto& e : fs::directory_iterator(own))
            EXPECT_EQ(mode(e.path()) & 022, 0u) << e.path() << " " << std::oct << mode(e.path());
    }
    const fs::path named = user / "named";
    ASSERT_EQ(::mkdir(named.c_str(), 0755), 0);
    test::Started s(StartupPaths{app.path().string(), named.string(), true});
    ASSERT_EQ(s.palette.start_status(), StartStatus::ok) << testing::PrintToString(s.messages());
    EXPECT_EQ(mode(named), 0755u);
}

// A work folder whose path the CAD program cannot be told (a character the
// exchange's code page lacks, a double quote) gives way to the private
// default, named with why; the private default itself is kept and the user
// told that the CAD program cannot be reached through it.
TEST_F(StartupTest, WorkFolderTheCadCannotBeToldGivesWayToThePrivateDefault) {
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    std::optional<ScopedEnv> data(std::in_place, "XDG_DATA_HOME", (user / "data").string());
    const fs::path own = user / "data" / kUserFolderName;
    const fs::path program_folder = user / "prog é";
    fs::create_directories(program_folder);
    write_lines(program_folder / "CADLINK.INI", {"1", kAcad});
    struct Case {
        fs::path folder;
        bool forced;
        std::string why;
    };
    const Case cases[] = {
        {user / "café", true, "CADプログラムに渡せない文字が含まれています：é"},
        {user / "say \"hi\"", true, "CADプログラムに渡せない文字が含まれています：\""},
        {user / "a\tb", true, "CADプログラムに渡せない制御文字が含まれています。"},
        {program_folder, false, "CADプログラムに渡せない文字が含まれています：é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        prog = std::make_unique<Program>();
        forms::ScriptedPrompter fresh;
        fresh.set_auto_ok(true);
        StartupPaths paths{c.forced ? app.path().string() : c.folder.string(),
                           c.forced ? c.folder.string() : own.string(), c.forced};
        ASSERT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::ok);
        EXPECT_EQ(prog->link.work_dir, own.string() + "/");
        const std::string named = c.forced ? c.folder.string() : c.folder.string() + "/";
        EXPECT_EQ(fresh.messages(), std::vector<std::string>{kWorkDirRefusedMsg + named + "\r\n" + c.why + "\r\n" +
                                                             kWorkDirInsteadMsg + own.string()});
        EXPECT_EQ(cad_path_fault(prog->link.work_dir), "");
    }

    // The private default itself: kept, and said.
    data.reset();
    data.emplace("XDG_DATA_HOME", (user / "dätä").string());
    const fs::path own_too = user / "dätä" / kUserFolderName;
    prog = std::make_unique<Program>();
    forms::ScriptedPrompter fresh;
    fresh.set_auto_ok(true);
    StartupPaths paths{app.path().string(), own_too.string(), true};
    ASSERT_EQ(cadlink_init(*prog, fresh, paths, lock), StartStatus::ok);
    EXPECT_EQ(prog->link.work_dir, own_too.string() + "/");
    EXPECT_EQ(fresh.messages(), std::vector<std::string>{kWorkDirNoCadMsg + own_too.string() + "\r\n" +
                                                         "CADプログラムに渡せない文字が含まれています：ä"});
}

// Another copy of the user's runs: the start-up stops at once and leaves the
// hand-over to the program's start.
TEST_F(StartupTest, SecondCopyStopsTheStartUpWithoutAMessage) {
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    proc::InstanceLock first;
    ASSERT_TRUE(first.acquire(kMainProgramLock));
    EXPECT_EQ(init(), StartStatus::another_instance);
    EXPECT_TRUE(ui.log().empty());
    EXPECT_TRUE(prog->link.work_dir.empty());
}

// The lock cannot be made (the account's folder is open to others): the
// start is refused with a message naming the folder instead of running
// unchecked.
TEST_F(StartupTest, LockThatCannotBeMadeEndsWithAMessage) {
    write_lines(app / "CADLINK.INI", {"1", kAcad});
    test_support::UnusableLockFolder nowhere;
    ui.set_auto_ok(true);
    EXPECT_EQ(init(), StartStatus::failed);
    ASSERT_EQ(ui.log().size(), 1u);
    EXPECT_EQ(ui.log()[0].message.text, "二重起動を確認できませんでしたので終了します．\n次のフォルダはロックの置き場所に使えません：" +
                                            nowhere.path().string() + "\r\n他のユーザーも書き込めます。（すべてのユーザー）");
    EXPECT_EQ(ui.log()[0].message.icon, forms::MsgIcon::Critical);
    EXPECT_TRUE(prog->link.work_dir.empty());
}

// A second start hands its drawing file to the running program's palette
// window, waiting for it while that program is still starting; the program
// opens the file as "開く" does, on its own thread. Without a file, or when
// no window takes it, the user is told.
TEST(SecondStart, HandsItsFileToTheRunningProgramOrTellsTheUser) {
    TempDir app_dir{"hand"};
    test::put_cadlink(app_dir);
    test::Started running(app_dir);
    ASSERT_EQ(running.palette.start_status(), StartStatus::ok);
    winbus::MemoryWindowSystem windows;
    const std::string file = test::fixture("ver6.lx6").string();
    ManualClock clock;
    ScopedClock scoped(clock);
    forms::ScriptedPrompter ui;
    ui.set_auto_ok(true);

    EXPECT_FALSE(hand_to_running_program(windows, ui, file));  // no program takes it
    EXPECT_GE(clock.now(), kHandOverWaitMs);
    EXPECT_FALSE(hand_to_running_program(windows, ui, ""));
    EXPECT_EQ(ui.messages(), (std::vector<std::string>{kHandOverFailedMsg + file, kAlreadyRunningMsg}));

    // The running program registers its palette while the second start waits.
    clock.on_sleep([&](std::int64_t) {
        if (windows.top_windows().empty()) windows.create_window(4242, kPaletteCaption, 0, running.palette.handed_files());
    });
    EXPECT_TRUE(hand_to_running_program(windows, ui, file));
    EXPECT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(running.prog->fig.fix_cnt[0], 0);
    running.app.do_events();
    EXPECT_EQ(running.prog->fig.fix_cnt[0], 4);
    EXPECT_TRUE(running.form1.visible());
    EXPECT_TRUE(running.messages().empty()) << ::testing::PrintToString(running.messages());
}

// A running program shown on another screen of the user is not handed the
// drawing, which would open where the user does not see it: the second
// start says where it runs.
TEST(SecondStart, AProgramOnAnotherScreenIsNamedNotHandedTheFile) {
    TempDir app_dir{"hand_elsewhere"};
    test::put_cadlink(app_dir);
    test::Started running(app_dir);
    ASSERT_EQ(running.palette.start_status(), StartStatus::ok);
    winbus::MemoryWindowSystem windows;
    const winbus::Handle palette = windows.create_window(4242, kPaletteCaption, 0, running.palette.handed_files());
    ASSERT_TRUE(windows.set_screen(palette, ":97.0"));
    const std::string file = test::fixture("ver6.lx6").string();
    forms::ScriptedPrompter ui;
    ui.set_auto_ok(true);
    EXPECT_FALSE(hand_to_running_program(windows, ui, file));
    EXPECT_FALSE(hand_to_running_program(windows, ui, ""));
    const std::string where = "\r\n" + running_elsewhere_msg("別の画面（:97.0）");
    EXPECT_EQ(ui.messages(), (std::vector<std::string>{kHandOverFailedMsg + file + where, kAlreadyRunningMsg + where}));
    running.app.do_events();
    EXPECT_EQ(running.prog->fig.fix_cnt[0], 0);
}

// The local socket's screen is not a screen reached over TCP, even through
// the local host: under ssh's X11 forwarding "localhost:97" is another
// machine's. A palette shown there is named, not handed the drawing.
TEST(SecondStart, AProgramOnATcpScreenOfTheSameNumberIsNamed) {
    TempDir app_dir{"hand_tcp"};
    test::put_cadlink(app_dir);
    test::Started running(app_dir);
    ASSERT_EQ(running.palette.start_status(), StartStatus::ok);
    ScopedEnv display("DISPLAY", ":97");
    winbus::MemoryWindowSystem windows;
    const winbus::Handle palette = windows.create_window(4242, kPaletteCaption, 0, running.palette.handed_files());
    const std::string there = winbus::normal_screen("localhost:97");
    ASSERT_TRUE(windows.set_screen(palette, there));
    const std::string file = test::fixture("ver6.lx6").string();
    forms::ScriptedPrompter ui;
    ui.set_auto_ok(true);
    EXPECT_FALSE(hand_to_running_program(windows, ui, file));
    const std::string where = "\r\n" + running_elsewhere_msg("別の画面（localhost:97.0）");
    EXPECT_EQ(ui.messages(), std::vector<std::string>{kHandOverFailedMsg + file + where});
    running.app.do_events();
    EXPECT_EQ(running.prog->fig.fix_cnt[0], 0);
}

// A running program of another session (another runtime folder, so a
// window bus of its own) is found by its lock alone: the second start says
// where it runs, at once, instead of waiting for a palette that cannot come
// on this bus; one on this bus, however its screen or bus folder is
// spelled, is waited for as before.
TEST(SecondStart, AProgramOfAnotherSessionIsNamedWithWhereItRuns) {
    TempDir dir{"hand_session"};
    TempDir other{"hand_session_other"};
    TempDir here{"hand_session_here"};
    ::chmod(other.path().c_str(), 0700);
    ::chmod(here.path().c_str(), 0700);
    ScopedEnv display("DISPLAY", ":380");
    ScopedEnv runtime("XDG_RUNTIME_DIR", here.path().string());
    ScopedEnv winbus("LMX_WINBUS", std::nullopt);
    const std::filesystem::path lock = proc::lock_folder() / proc::lock_file_name(kMainProgramLock);
    const std::string file = test::fixture("ver6.lx6").string();
    struct Case {
        std::vector<std::string> env;
        std::string where;  // empty: on this bus, waited for
    };
    const Case cases[] = {
        {{"XDG_RUNTIME_DIR=" + other.path().string(), "DISPLAY=:97"}, running_elsewhere_msg("別のセッション（画面 :97.0）")},
        {{"XDG_RUNTIME_DIR=" + other.path().string()}, running_elsewhere_msg("別のセッション（画面 :380.0）")},
        {{"DISPLAY=unix:0380"}, ""},
        // Its own runtime folder spelled otherwise: this bus.
        {{"XDG_RUNTIME_DIR=" + here.path().string() + "//"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.front());
        std::filesystem::remove(dir.path() / "holder");
        test_support::ChildProcess running = test_support::lock_holder(lock, dir.path() / "holder", false, c.env);
        ASSERT_GT(test_support::pid_in(dir.path() / "holder"), 0);
        winbus::MemoryWindowSystem windows;
        ManualClock clock;
        ScopedClock scoped(clock);
        forms::ScriptedPrompter ui;
        ui.set_auto_ok(true);
        EXPECT_FALSE(hand_to_running_program(windows, ui, file));
        EXPECT_FALSE(hand_to_running_program(windows, ui, ""));
        const std::string where = c.where.empty() ? "" : "\r\n" + c.where;
        EXPECT_EQ(ui.messages(), (std::vector<std::string>{kHandOverFailedMsg + file + where, kAlreadyRunningMsg + where}));
        EXPECT_EQ(clock.now() >= kHandOverWaitMs, c.where.empty());
        running.stop();
    }
}

// A handed-over drawing is read as one named at start: lines before its
// header are passed over. One the running program cannot read is refused at
// once, and the second start names the file and why.
TEST(SecondStart, AHandedOverFileFollowsTheStartsRules) {
    TempDir app_dir{"hand_rules"};
    test::put_cadlink(app_dir);
    test::Started running(app_dir);
    ASSERT_EQ(running.palette.start_status(), StartStatus::ok);
    const winbus::WindowCallbacks calls = running.palette.handed_files();
    const fs::path preamble =
        fs::path(LMX_SOURCE_DIR) / "tests/main_program/cad_exchange/fixtures/drawing/preamble.lx6";
    EXPECT_EQ(calls.copy_data(kHandFileCode, preamble.string()), 1);
    running.app.do_events();
    EXPECT_TRUE(running.messages().empty()) << ::testing::PrintToString(running.messages());
    EXPECT_EQ(running.prog->fig.fix_cnt[0], 1);

    const fs::path missing = app_dir / "gone.lx6";
    const fs::path other = app_dir / "notes.txt";
    ASSERT_TRUE(text::write_text_file(other, "no drawing\n"));
    struct Case {
        fs::path file;
        std::string why;
    };
    const Case cases[] = {
        {missing, "ファイルが見つかりません：" + missing.string()},
        {other, "LUMAREXのデータファイルではありません：" + other.string()},
    };
    winbus::MemoryWindowSystem windows;
    windows.create_window(4242, kPaletteCaption, 0, calls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(calls.copy_data(kHandFileCode, c.file.string()), kHandFileRefused);
        forms::ScriptedPrompter ui;
        ui.set_auto_ok(true);
        EXPECT_FALSE(hand_to_running_program(windows, ui, c.file.string()));
        EXPECT_EQ(ui.messages(), std::vector<std::string>{kHandOverRefusedMsg + c.file.string() + "\r\n" + c.why});
        running.app.do_events();
        EXPECT_TRUE(running.messages().empty()) << ::testing::PrintToString(running.messages());
        EXPECT_EQ(running.prog->fig.fix_cnt[0], 1);
    }
}

TEST(CommandLine, SplitsIntoFolderAndFile) {
    struct Case {
        const char* line;
        const char* dlg_dir_before;
        const char* dlg_dir;
        const char* dlg_file;
        const char* start_dir;
        const char* start_file;
    };
    const Case cases[] = {
        {R"(C:\data\part.lx6)", "/old/", R"(C:\data\)", "part.lx6", R"(C:\data\)", "part.lx6"},
        {R"("C:\data\part.lx6")", "/old/", R"(C:\data\)", "part.lx6", R"(C:\data\)", "part.lx6"},
        {R"(C:\part.lx6 old\part.lx6)", "", R"(C:\part.lx6 old\)", "part.lx6", R"(C:\part.lx6 old\)", "part.lx6"},
        {"/home/u/my drawings/part.lx6", "", "/home/u/my drawings/", "part.lx6", "/home/u/my drawings/", "part.lx6"},
        {"part.lx6", "/old/", "", "part.lx6", "", "part.lx6"},  // no folder: nothing pending
        {R"(C:\data\)", "/old/", "/old/", "", "", ""},
        {"", "/old/", "/old/", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto prog = std::make_unique<Program>();
        prog->xchg.dlg_dir = c.dlg_dir_before;
        take_command_line(*prog, c.line);
        EXPECT_EQ(prog->xchg.dlg_dir, c.dlg_dir);
        EXPECT_EQ(prog->xchg.dlg_file, c.dlg_file);
        EXPECT_EQ(prog->link.start_dir, c.start_dir);
        EXPECT_EQ(prog->link.start_file, c.start_file);
    }
}

// A bare or relative name is taken in the folder the program was started
// from, as the program's main passes it on; the start then opens it, or
// says that it does not exist.
TEST(CommandLine, RelativeNamesAreTakenInTheStartFolder) {
    struct Case {
        const char* line;
        const char* file;
    };
    const Case cases[] = {
        {"drawing.lx6", "/home/u/drawing.lx6"},
        {"\"sub dir/drawing.lx6\"", "/home/u/sub dir/drawing.lx6"},
        {"/abs/drawing.lx6", "/abs/drawing.lx6"},
        {R"(C:\data\part.lx6)", R"(C:\data\part.lx6)"},
        {R"(\\server\part.lx6)", R"(\\server\part.lx6)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(command_line_file(c.line, "/home/u"), c.file) << c.line;

    TempDir app{"app_cmd"};
    test::put_cadlink(app);
    ASSERT_TRUE(text::write_text_file(app / "plan.lx6", "LUMAREX Ver6.0\nc\nM=0\n 0\n 1\n 1\n 2\n 2\n 0\n 15\n"));
    {
        test::Started s(app, command_line_file("plan.lx6", app.path().string()));
        s.palette.Form_Resize();  // the first layout opens the pending file
        EXPECT_EQ(s.prog->fig.fix_cnt[0], 1);
        EXPECT_TRUE(s.messages().empty());
    }
    {
        test::Started s(app, command_line_file("none.lx6", app.path().string()));
        s.palette.Form_Resize();
        EXPECT_EQ(s.messages(), std::vector<std::string>{"ファイルが見つかりません：" + (app / "none.lx6").string()});
    }
}

TEST(CommandLine, ArgumentsJoinIntoOneLine) {
    char a0[] = "Lumarex6", a1[] = "/home/u/my", a2[] = "drawing.lx6";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(join_command_line(3, argv), "/home/u/my drawing.lx6");
    EXPECT_EQ(join_command_line(1, argv), "");
}

}  // namespace
}  // namespace lmx
