// The launcher's files and rules without its windows: the per-user folder
// rule, the update interval and dates, LMX6.MNU and the CAD list.
#include "launcher/launcher_files.h"

#include <thread>

#include "main_program/main_window/startup.h"
#include "tests/launcher/launcher_test_util.h"

namespace lmx::launcher::test {
namespace {

// The user folder comes from the temporary folder: a last part named Temp or tmp, in any case and
// with or without a closing separator, is dropped. Any other path keeps its last part. LUMAREX6
// then goes below the result, or below an added Application Data folder when the Vista rule is
// off. Separators stay as given.
TEST(WorkFolderRule, WindowsTemporaryPaths) {
    struct Case {
        std::string temp;
        bool vista;
        std::vector<std::string> folders;
    } cases[] = {
        {R"(C:\Users\u\AppData\Local\Temp\)", true, {R"(C:\Users\u\AppData\Local\LUMAREX6\)"}},
        {R"(C:\Users\u\AppData\Local\Temp\)", false,
         {R"(C:\Users\u\AppData\Local\Application Data\)", R"(C:\Users\u\AppData\Local\Application Data\LUMAREX6\)"}},
        {R"(C:\DOCUME~1\u\LOCALS~1\tmp)", true, {R"(C:\DOCUME~1\u\LOCALS~1\LUMAREX6\)"}},  // lower case, no "\"
        {R"(D:\Work\)", true, {R"(D:\Work\LUMAREX6\)"}},
        {"/tmp/x/Temp/", false, {"/tmp/x/Application Data/", "/tmp/x/Application Data/LUMAREX6/"}},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_user_folders(c.temp, c.vista), c.folders) << c.temp;

    // The first argument is a version number: only 6 with a program folder on drive C (either
    // case) turns the rule on; 5 and 0 do not.
    EXPECT_TRUE(vista_rule(6, R"(c:\Program Files\LMX\)"));
    EXPECT_FALSE(vista_rule(6, R"(D:\Tools\X\)"));  // only drive C: counts
    EXPECT_FALSE(vista_rule(5, R"(C:\Program Files\LMX\)"));
    EXPECT_FALSE(vista_rule(0, "/opt/lmx/"));

    // A bare drive or separator counts as a root, with either slash, even a doubled one.
    for (const char* root : {"/", R"(C:\)", "D:/", "//"}) EXPECT_TRUE(is_root_folder(root)) << root;
    for (const char* sub : {"/opt/", R"(C:\X\)", "/a"}) EXPECT_FALSE(is_root_folder(sub)) << sub;
}

TEST(UpdateSettings, IntervalDaysAndDates) {
    const int days[] = {1, 5, 10, 15, 20, 30};
    // Choice numbers 0 to 5 give these days; numbers outside that range clamp to the nearest end,
    // so 9 gives 30 and -1 gives 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(update_interval_days(i), days[i]) << i;
    EXPECT_EQ(update_interval_days(9), 30);
    EXPECT_EQ(update_interval_days(-1), 1);  // the nearest choice

    using std::chrono::sys_days;
    // A leap day is used so that the same day in 2023 can be shown to fail.
    const sys_days d = sys_days(2024y / std::chrono::February / 29);
    EXPECT_EQ(short_date(d), "2024/02/29");
    EXPECT_EQ(parse_short_date("2024/02/29"), d);
    // Surrounding spaces are trimmed, and dashes and an unpadded month are accepted.
    EXPECT_EQ(parse_short_date(" 2024-2-29 "), d);
    // Empty text, an impossible day, month 13, a missing day, words and trailing characters all
    // yield no date.
    for (const char* bad : {"", "2023/02/29", "2024/13/01", "2024/1", "yesterday", "2024/01/01x"})
        EXPECT_EQ(parse_short_date(bad), std::nullopt) << bad;
}

TEST_F(LauncherTest, UpdateFileRoundTripAndDamagedValues) {
    UpdateSettings u{1, 3, sys.day};
    ASSERT_TRUE(write_update_settings(app_dir / "UPDATE.INI", u));
    // Numbers are written with a leading space and the date as year/month/day; the fixture's day
    // is 2024/03/10.
    EXPECT_EQ(read_lines(app_dir / "UPDATE.INI"), (std::vector<std::string>{" 1", " 3", "2024/03/10"}));
    UpdateSettings back;
    ASSERT_TRUE(read_update_settings(app_dir / "UPDATE.INI", back));
    EXPECT_EQ(back.auto_update_on, 1);
    EXPECT_EQ(back.update_interval_no, 3);
    EXPECT_EQ(back.update_last, sys.day);

    // A date that is none keeps the value given (today at start-up).
    write_lines(app_dir / "UPDATE.INI", {"1", "2", "someday"});
    // The read still succeeds with a bad date; the date field simply keeps what the caller put
    // there.
    UpdateSettings kept{0, 0, sys.day};
    ASSERT_TRUE(read_update_settings(app_dir / "UPDATE.INI", kept));
    EXPECT_EQ(kept.auto_update_on, 1);
    EXPECT_EQ(kept.update_last, sys.day);
}

TEST_F(LauncherTest, MenuSettingsStopAtTheEndOfTheFile) {
    const fs::path mnu = app_dir / "LMX6.MNU";
    ASSERT_TRUE(write_menu_settings(mnu, MenuSettings{12.5f, -30, 1, 0, 1}));
    // Lines end in CR LF, and only non-negative numbers get the leading space.
    EXPECT_EQ(read_bytes(mnu), " 12.5\r\n-30\r\n 1\r\n 0\r\n 1\r\n");

    struct Case {
        std::vector<std::string> lines;
        MenuSettings read;  // over the defaults
    };
    // A default MenuSettings reads 0, 0, 0, 1, 0 in the order checked below.
    const Case cases[] = {
        {{" 1500", " 900"}, {1500, 900, 0, 1, 0}},             // missing lines keep the defaults
        {{"100", "200", ".5", "0", "1.5"}, {100, 200, 0, 0, 0}},  // halves to even; 2 is no tick
        // A place off every screen or a tick other than 0 or 1 keeps its default.
        {{"1E+30", "-1E+7", "3", "-1", "7"}, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Each case is labelled by its first line so a failure shows which file was read.
        SCOPED_TRACE(c.lines.front());
        write_lines(mnu, c.lines);
        MenuSettings m;
        ASSERT_TRUE(read_menu_settings(mnu, m));
        EXPECT_EQ(m.left, c.read.left);
        EXPECT_EQ(m.top, c.read.top);
        EXPECT_EQ(m.chk_end, c.read.chk_end);
        EXPECT_EQ(m.ext_assoc_on, c.read.ext_assoc_on);
        EXPECT_EQ(m.chk_icon_menu, c.read.chk_icon_menu);
    }
}

TEST_F(LauncherTest, CadListKeepsRowsAndQuotedCommas) {
    std::vector<std::string> lines = kThreeCads;
    // These 98 rows after the three in kThreeCads make 101, one more than the list counts.
    for (int i = 4; i <= 101; ++i) lines.push_back("\"CAD" + std::to_string(i) + "\",\"L.exe\",\"\",\"\",\"\"");
    const fs::path ini = app_dir / "CADLINK.INI";
    write_lines(ini, lines);

    CadList list;
    ASSERT_TRUE(read_cad_list(ini, list));
    EXPECT_EQ(list.cad_sel(), 2);
    EXPECT_EQ(list.cad_cnt(), 100);  // the 101st row is kept for the rewrite only
    // Rows are numbered from 1, and quoted fields keep their commas.
    EXPECT_EQ(list.row(2).name, "図脳2DCAD");
    EXPECT_EQ(list.row(2).utl_bmp, "zwCad_Pallot.bmp");
    EXPECT_EQ(list.row(3).name, "Other, CAD");
    EXPECT_EQ(list.row(3).link_exe, "KELBINE.exe");
    EXPECT_EQ(list.row(3).utl_exe, "");

    // Changing the selection and writing back alters only the first line; every row, the 101st
    // included, comes back unchanged.
    list.set_cad_sel(3);
    ASSERT_TRUE(write_cad_list(ini, list));
    lines[0] = "3";
    EXPECT_EQ(read_lines(ini), lines);

    // The drawing program reads the same file: row 3 is its CAD.
    LinkState link;
    // read_cadlink_record picks the row named by the selection line.
    ASSERT_TRUE(read_cadlink_record(ini, link));
    EXPECT_EQ(link.cad_name, "Other, CAD");

    // A failed read leaves the list empty, even after an earlier load.
    EXPECT_FALSE(read_cad_list(app_dir / "missing.ini", list));
    EXPECT_EQ(list.cad_cnt(), 0);
}

TEST_F(LauncherTest, CopyTableTakesWhatTheProgramFolderHas) {
    put_program(app_dir / "Draxel");     // "DRAXEL.EXE"
    put_program(app_dir / "Quenby");     // "Quenby.exe"
    write_lines(app_dir / "ACAD.BMP", {"bmp"});
    write_lines(app_dir / "RUDWICK.INI", {"[a]"});
    write_lines(app_dir / "notes.txt", {"not in the table"});
    fs::create_directories(user_dir);
    write_lines(user_dir / "Draxel", {"old copy"});

    // Only files in the copy table are copied; an older copy in the user folder is replaced.
    ASSERT_TRUE(copy_program_files(app_dir.string() + "/", user_dir.string() + "/"));
    for (const char* name : {"Draxel", "Quenby", "ACAD.BMP", "RUDWICK.INI"})
        EXPECT_EQ(read_bytes(user_dir / name), read_bytes(app_dir / name)) << name;
    EXPECT_FALSE(fs::exists(user_dir / "notes.txt"));
    // The program's execute bit is carried over.
    EXPECT_NE(fs::status(user_dir / "Draxel").permissions() & fs::perms::owner_exec, fs::perms::none);
    // Exactly the four copied files are there, so no temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(user_dir), fs::directory_iterator()), 4);  // no leftovers

    // The copy fails when the target folder does not exist.
    EXPECT_FALSE(copy_program_files(app_dir.string() + "/", (root_ / "nowhere").string() + "/"));
}

// Launchers started together (two logins of one user) copy into one work
// folder at the same time: every copy succeeds, and the folder holds whole
// copies and nothing else.
TEST_F(LauncherTest, CopiesIntoOneWorkFolderMayRace) {
    // Large files widen the time in which the copies overlap; the appended name makes each file's
    // contents differ.
    const std::string program(256 * 1024, 'p');
    for (const char* name : {"Draxel", "Orrick", "Quenby"}) {
        ASSERT_TRUE(text::write_bytes_atomic(app_dir / name, program + name));
        fs::permissions(app_dir / name, fs::perms(0755));
    }
    write_lines(app_dir / "acad.bmp", {"bmp"});
    fs::create_directories(user_dir);

    // Each of the eight threads writes only its own error string, and the five rounds repeat the
    // race.
    std::vector<std::string> errors(8);
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> launchers;
        for (std::string& error : errors)
            launchers.emplace_back(
                [&] { copy_program_files(app_dir.string() + "/", user_dir.string() + "/", &error); });
        for (std::thread& t : launchers) t.join();
        // An empty error string means that thread's copy succeeded.
        for (const std::string& error : errors) ASSERT_EQ(error, "") << "round " << round;
    }
    for (const char* name : {"Draxel", "Orrick", "Quenby", "acad.bmp"})
        EXPECT_EQ(read_bytes(user_dir / name), read_bytes(app_dir / name)) << name;
    // Mode 0755 survives the racing copies exactly.
    EXPECT_EQ(fs::status(user_dir / "Orrick").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(std::distance(fs::directory_iterator(user_dir), fs::directory_iterator()), 4);
}

TEST_F(LauncherTest, UtlRequestAndVersionFile) {
    ASSERT_TRUE(write_utl_request(app_dir / "LMX_PARA.DAT"));
    // The request is fixed text: UTL and two numbers, each on a CR LF line.
    EXPECT_EQ(read_bytes(app_dir / "LMX_PARA.DAT"), "UTL\r\n 30\r\n 30\r\n");
    ASSERT_TRUE(write_version_file(app_dir / "version.txt"));
    const std::vector<std::string> v = read_lines(app_dir / "version.txt");
    // Only the first two of the four lines are checked here.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], "Lumarex6");
    EXPECT_EQ(v[1], "6.0.0");
}

}  // namespace
}  // namespace lmx::launcher::test
