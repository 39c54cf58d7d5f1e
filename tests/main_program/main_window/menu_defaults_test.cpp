// The settings files: LUMAREX6.MNU written and read line by line, texts that
// would not read back, damaged lines, and Lumarex.ini.
#include <gtest/gtest.h>

#include <limits>

#include "main_program/main_window/menu_defaults.h"
#include "platform/profile.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::TempDir;

std::vector<std::string> lines_of(const std::string& text) { return text::split_lines(text); }

struct MenuFileTest : ::testing::Test {
    MenuFileTest() { set_menu_default_values(*prog); }
    std::unique_ptr<Program> prog = std::make_unique<Program>();
};

TEST_F(MenuFileTest, DefaultsAreWrittenInTheFileForms) {
    const std::vector<std::string> l = lines_of(format_menu_defaults(*prog, {}, MenuControls{}));
    ASSERT_EQ(l.size(), 61u);
    EXPECT_EQ(l[0], kMenuHeader);
    EXPECT_EQ(l[1], " 0");     // palette left
    EXPECT_EQ(l[10], " .001"); // line 11 snap_tol
    EXPECT_EQ(l[21], "0");     // line 22 out_layer, a raw text
    EXPECT_EQ(l[24], " .5");   // line 25 pl_width_val
    EXPECT_EQ(l[26], " 720");  // line 27 form1_top
    EXPECT_EQ(l[28], "");      // line 29 dlg_dir
    EXPECT_EQ(l[34], "50");    // line 35 depth_b
    EXPECT_EQ(l[39], " 1");    // line 40 dlayer(0) ticked
    EXPECT_EQ(l[46], " 1");    // line 47 act_plane
    EXPECT_EQ(l[50], " 15");   // line 51 cur_color
    EXPECT_EQ(l[55], " 45");   // line 56 pers_rot
    EXPECT_EQ(l[60], " 100");  // line 61 pers_target
}

TEST_F(MenuFileTest, TextsWithACommaOrALeadingQuoteDoNotShiftLaterLines) {
    prog->settings.out_layer = "外形,寸法";
    prog->xchg.dlg_dir = "/data/a,b/";
    MenuControls c;
    c.depth_b = "\"12";  // a field's text may begin with a quote
    c.x_sl_ang = "1,5";
    prog->settings.out_scale_no = 3;
    const std::string text = format_menu_defaults(*prog, {}, c);
    const std::vector<std::string> l = lines_of(text);
    EXPECT_EQ(l[21], "\"外形,寸法\"");
    EXPECT_EQ(l[28], "\"/data/a,b/\"");

    auto restarted = std::make_unique<Program>();
    set_menu_default_values(*restarted);
    restarted->settings.out_scale_no = -7;
    const MenuLines f = MenuLines::from_text(text);
    PalettePlace place;
    read_menu_defaults_at_start(*restarted, f, place);
    EXPECT_EQ(restarted->settings.out_layer, "外形,寸法");
    EXPECT_EQ(restarted->xchg.dlg_dir, "/data/a,b/");
    EXPECT_EQ(restarted->settings.out_scale_no, 3);  // the line after stays in its place
    EXPECT_EQ(f.text(46), "1,5");
    EXPECT_EQ(f.text(35), "\"12");
    EXPECT_EQ(f.number(36), 50.0);
}

// Folder names as a Linux user makes them: a text the code page cannot hold
// or that holds a line break is left out, a double quote with a comma reads
// back whole; the file is written with its 61 lines either way.
TEST_F(MenuFileTest, EveryFolderNameLeavesTheFileWrittenAndItsLinesInPlace) {
    TempDir dir{"mnu_texts"};
    const fs::path file = dir / kMenuDefaultsFile;
    struct Case {
        std::string folder, read_back;
    };
    const Case cases[] = {
        {"/home/u/Résumé/", ""},
        {"/home/u/café 😀/", ""},
        {"/home/u/a\nb/", ""},
        {"/home/u/a\rb/", ""},
        {"/home/u/say \"hi\", Bob/", "/home/u/say \"hi\", Bob/"},
        {"\"quoted\"", "\"quoted\""},
        {" edge ", " edge "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        prog->xchg.dlg_dir = c.folder;
        prog->settings.out_layer = c.folder;
        prog->fig.cur_color = 9;
        prog->settings.cir_div = 24;
        ASSERT_TRUE(write_menu_defaults(file, *prog, {}, MenuControls{}));
        std::string utf8;
        ASSERT_TRUE(text::read_text_file(file, utf8));
        EXPECT_EQ(lines_of(utf8).size(), 61u);

        auto back = std::make_unique<Program>();
        set_menu_default_values(*back);
        back->xchg.dlg_dir = "old";
        PalettePlace place;
        const std::optional<MenuLines> f = MenuLines::read(file);
        ASSERT_TRUE(f);
        read_menu_defaults_at_start(*back, *f, place);
        EXPECT_EQ(back->xchg.dlg_dir, c.read_back);
        EXPECT_EQ(back->settings.out_layer, c.read_back.empty() ? "0" : c.read_back);  // no empty layer name
        EXPECT_EQ(back->fig.cur_color, 9);
        EXPECT_EQ(back->settings.cir_div, 24);
    }
}

// A folder the file cannot hold is written as an empty line 29, which the
// activation's re-reading leaves alone: the folder stays for the run. A line
// holding a NUL names no folder.
TEST_F(MenuFileTest, Line29KeepsTheRunsFolderAndRefusesANul) {
    prog->xchg.dlg_dir = "/home/u/café/";
    const MenuLines written = MenuLines::from_text(format_menu_defaults(*prog, {}, MenuControls{}));
    EXPECT_EQ(written.text(29), "");
    apply_setting_line(*prog, written, 29);  // the drawing window's activation
    EXPECT_EQ(prog->xchg.dlg_dir, "/home/u/café/");

    prog->xchg.dlg_dir = "/data/";
    apply_setting_line(*prog, written, 29);  // a folder the file could hold follows it
    EXPECT_EQ(prog->xchg.dlg_dir, "");

    std::vector<std::string> l = lines_of(format_menu_defaults(*prog, {}, MenuControls{}));
    l[28] = std::string("/tmp/a\0b/", 9);
    std::string text;
    for (const std::string& line : l) text += line + "\r\n";
    auto back = std::make_unique<Program>();
    set_menu_default_values(*back);
    PalettePlace place;
    read_menu_defaults_at_start(*back, MenuLines::from_text(text), place);
    EXPECT_EQ(back->xchg.dlg_dir, "");
    back->xchg.dlg_dir = "/data/";
    apply_setting_line(*back, MenuLines::from_text(text), 29);
    EXPECT_EQ(back->xchg.dlg_dir, "/data/");
}

TEST_F(MenuFileTest, DamagedAndMissingLinesKeepTheirValues) {
    std::vector<std::string> l = lines_of(format_menu_defaults(*prog, {10, 20, 3000, 800}, MenuControls{}));
    l[8] = "abc";     // line 9 cir_div
    l[9] = " 40";     // line 10 dev_tyuu_num
    l[10] = "";       // line 11 snap_tol: empty
    l[38] = " 7";     // line 39 cur_layer out of range
    l[46] = " 3";     // line 47 act_plane
    l[50] = " 99";    // line 51 cur_color out of range
    l[37] = " 120";   // line 38 op_size
    l.resize(56);     // lines 57..61 missing
    std::string text;
    for (const std::string& s : l) text += s + "\n";

    auto p = std::make_unique<Program>();
    set_menu_default_values(*p);
    p->pers.pers_dist = 333;
    PalettePlace place;
    read_menu_defaults_at_start(*p, MenuLines::from_text(text), place);
    EXPECT_EQ(p->settings.cir_div, 36);
    EXPECT_EQ(p->settings.dev_tyuu_num, 40);
    EXPECT_DOUBLE_EQ(p->settings.snap_tol, 0.001);
    EXPECT_EQ(p->fig.cur_layer, 0);
    EXPECT_EQ(p->mode.act_plane, 3);
    EXPECT_EQ(p->fig.cur_color, 15);
    EXPECT_DOUBLE_EQ(p->proj.op_depth, 120.0);
    EXPECT_DOUBLE_EQ(p->pers.pers_rot, 45.0);   // line 56 still there
    EXPECT_DOUBLE_EQ(p->pers.pers_dist, 333.0); // line 57 missing
    EXPECT_FLOAT_EQ(place.left, 10);
    EXPECT_FLOAT_EQ(place.width, 3000);
}

// Every value is held to the range its dialog allows; a value outside it
// counts as a missing line and keeps its default.
TEST_F(MenuFileTest, ValuesOutsideTheirRangeKeepTheirDefaults) {
    TempDir dir{"mnu_ranges"};
    const fs::path file = dir / kMenuDefaultsFile;
    const std::string written = format_menu_defaults(*prog, {}, MenuControls{});
    struct Case {
        int line;
        const char* text;
    };
    const Case cases[] = {
        {2, " 1E+30"}, {4, "-20"},                       // palette place and size
        {6, " 9"},                                        // preset 0..5
        {7, " 60"}, {8, " 1E+308"}, {8, " 90"}, {8, "-5"}, // axis angles: each and their sum below 90
        {9, " 0"}, {9, "-0"}, {9, " 2"}, {9, "-36"},      // chords 4 or more
        {10, " 3"}, {11, " 0"}, {11, "-1"}, {12, " 2"},
        {14, " 360"}, {14, "-1"},                         // centre angle while the rule is on
        {17, " 0"}, {18, " 3"}, {19, " 2"}, {20, "-1"}, {21, " 9"}, {23, " 4"},
        {24, " 1000"}, {24, " .001"}, {24, " 1E+20"},      // multiplier strictly inside
        {25, "-1"}, {26, " 5"}, {27, " 3E+38"}, {28, "-1E+10"},
        {38, "-5"}, {38, " 1E+20"},                       // extrude depth
        {49, "-1"}, {50, " 99999999"}, {54, " 3"}, {55, "-1"},
        {56, " 1E+300"}, {61, "-1E+16"},                  // perspective values
        {60, " 90"}, {60, "-90"}, {60, " 180"},            // sight angle strictly between -90 and 90
        // Judged at the 15 digits the file keeps: by an open bound, past it.
        {60, " 89.99999999999999"}, {24, " 999.9999999999999"}, {24, " 1.0000000000000001E-03"},
        {9, " 4.5"}, {11, " 1E+40"}, {17, " 1E+16"},       // what the settings dialog refuses
        {13, " 0"}, {13, "-3"}, {15, "-5"}, {16, " 1E+20"},
    };
    auto p = std::make_unique<Program>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + c.text);
        std::vector<std::string> l = lines_of(written);
        l[static_cast<std::size_t>(c.line - 1)] = c.text;
        std::string text;
        for (const std::string& s : l) text += s + "\n";
        ASSERT_TRUE(text::write_text_file(file, text, nullptr, text::Sync::unsynced));

        set_menu_default_values(*p);
        PalettePlace place;
        const std::optional<MenuLines> f = MenuLines::read(file);
        ASSERT_TRUE(f);
        read_menu_defaults_at_start(*p, *f, place);
        // Everything read is what the defaults wrote.
        EXPECT_EQ(format_menu_defaults(*p, {}, MenuControls{}), written);
        EXPECT_FLOAT_EQ(place.left, 0);
        EXPECT_FLOAT_EQ(place.width, 0);
        EXPECT_DOUBLE_EQ(p->proj.op_depth, 50.0);
    }

    // The rule off: the dialog stores any centre angle, and it reads back.
    std::vector<std::string> l = lines_of(written);
    l[11] = " 0";
    l[13] = " 400";
    l[6] = " 20";  // X 20 with Y 30: a pair the dialog takes
    std::string text;
    for (const std::string& s : l) text += s + "\n";
    set_menu_default_values(*p);
    PalettePlace place;
    read_menu_defaults_at_start(*p, MenuLines::from_text(text), place);
    EXPECT_EQ(p->settings.lim_ang, 400);
    EXPECT_EQ(p->axis.org_ang_x, 20);

    // A number a double holds that the file's 15 digits do not: no value.
    for (const char* huge : {" 1.7976931348623157E+308", "-1.7976931348623157E+308"}) {
        SCOPED_TRACE(huge);
        l[13] = huge;
        text.clear();
        for (const std::string& s : l) text += s + "\n";
        set_menu_default_values(*p);
        const double kept = p->settings.lim_ang;
        read_menu_defaults_at_start(*p, MenuLines::from_text(text), place);
        EXPECT_EQ(p->settings.lim_ang, kept);
        EXPECT_EQ(lines_of(format_menu_defaults(*p, {}, MenuControls{}))[13], lines_of(written)[13]);
    }
}

TEST_F(MenuFileTest, StartReaderCopiesTheStrictnessAndDerivesRadians) {
    prog->settings.isom_mode_run = 2;
    prog->pers.pers_rot = 30;
    prog->pers.pers_view_ang = 10;
    prog->link.form1_left = 1500;
    prog->link.form1_top = -45;
    const std::string text = format_menu_defaults(*prog, {}, MenuControls{});
    auto p = std::make_unique<Program>();
    set_menu_default_values(*p);
    PalettePlace place;
    read_menu_defaults_at_start(*p, MenuLines::from_text(text), place);
    EXPECT_EQ(p->settings.isom_mode, 2);
    EXPECT_DOUBLE_EQ(p->pers.pers_rot_r, deg2rad(30));
    EXPECT_DOUBLE_EQ(p->pers.pers_view_ang_r, deg2rad(10));
    EXPECT_FLOAT_EQ(p->link.form1_left, 1500);
    EXPECT_FLOAT_EQ(p->link.form1_top, -45);
}

TEST(LumarexIni, GeneralKeysWithTheirDefaultsAndLimits) {
    TempDir dir{"ini"};
    auto p = std::make_unique<Program>();
    p->link.work_dir = dir.str();

    read_ini_general(*p);  // no file
    EXPECT_EQ(p->settings.search_max, 500);
    EXPECT_EQ(p->settings.mouse_icon, 0);

    const fs::path ini = dir / "Lumarex.ini";
    ASSERT_TRUE(profile::write_string(ini, "General", "SearchMax", "5000"));
    ASSERT_TRUE(profile::write_string(ini, "General", "MouseICON", "1"));
    read_ini_general(*p);
    EXPECT_EQ(p->settings.search_max, 1000);
    EXPECT_EQ(p->settings.mouse_icon, 1);

    ASSERT_TRUE(profile::write_string(ini, "General", "SearchMax", ""));
    p->settings.search_max = 321;
    read_ini_general(*p);
    EXPECT_EQ(p->settings.search_max, 321);  // an empty key keeps the old value

    ASSERT_TRUE(profile::write_string(ini, "General", "SearchMax", "abc"));
    read_ini_general(*p);
    EXPECT_EQ(p->settings.search_max, 321);

    ASSERT_TRUE(profile::write_string(ini, "General", "SearchMax", "-5"));
    read_ini_general(*p);
    EXPECT_EQ(p->settings.search_max, 500);  // below 0: the default

    ASSERT_TRUE(write_form_size(*p, 16000, 11000));
    EXPECT_EQ(read_general_int16(ini, "Formwidth", "800"), 16000);
    EXPECT_EQ(read_general_int16(ini, "Formheight", "600"), 11000);
    ASSERT_TRUE(profile::write_string(ini, "General", "Formwidth", "40000"));
    EXPECT_EQ(read_general_int16(ini, "Formwidth", "800"), std::nullopt);  // beyond 16 bits
}

// A value that is not finite (an angle turned NaN) is never written as
// "1.#QNAN": the file is refused and the one on disk kept.
TEST_F(MenuFileTest, AValueThatIsNotFiniteKeepsTheFileOnDisk) {
    TempDir dir("mnu_nan");
    const fs::path file = dir.path() / kMenuDefaultsFile;
    ASSERT_TRUE(write_menu_defaults(file, *prog, {}, MenuControls{}));
    const std::string before = format_menu_defaults(*prog, {}, MenuControls{});
    prog->axis.org_ang_y = std::numeric_limits<double>::quiet_NaN();
    std::string error;
    EXPECT_FALSE(write_menu_defaults(file, *prog, {}, MenuControls{}, &error));
    EXPECT_NE(error.find("line 8"), std::string::npos) << error;
    std::string now;
    ASSERT_TRUE(text::read_text_file(file, now));
    EXPECT_EQ(text::split_lines(now), text::split_lines(before));
}

}  // namespace
}  // namespace lmx
