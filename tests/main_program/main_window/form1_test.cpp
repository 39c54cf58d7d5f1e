// The program started without a window system: the palette's start-up, the
// drawing window's load, activation, resize and unload, the command-line
// drawing file, the settings round trip and the palette's layout and quit.
#include <gtest/gtest.h>

#include "main_program/main_window/menu_defaults.h"
#include "platform/profile.h"
#include "platform/pictures.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::read_lines;
using test::Started;
using test::TempDir;
using test::write_lines;

struct StartedTest : ::testing::Test {
    // The cadlink setup is put in the program folder before any test body starts a program there.
    StartedTest() { test::put_cadlink(app_dir); }
    // The lines come back 0-based, while set_mnu_line counts from 1: set_mnu_line(38, …) changes
    // mnu()[37].
    std::vector<std::string> mnu() const { return read_lines(app_dir / "LUMAREX6.MNU"); }
    // Replaces line `n` (1-based) of LUMAREX6.MNU.
    void set_mnu_line(int n, const std::string& text) {
        std::vector<std::string> l = mnu();
        // If the file is shorter than n lines, the helper fails and stops before writing.
        ASSERT_GE(static_cast<int>(l.size()), n);
        l[static_cast<std::size_t>(n - 1)] = text;
        write_lines(app_dir / "LUMAREX6.MNU", l);
    }
    TempDir app_dir{"prog"};
};

// Adds up the fixed-line counts of all four layers.
int total_fixed(const Program& p) {
    int n = 0;
    for (std::int16_t c : p.fig.fix_cnt) n += c;
    return n;
}

TEST_F(StartedTest, FirstStartWritesTheDefaultsAndLoadsTheDrawingWindowHidden) {
    // The program folder holds no LUMAREX6.MNU yet, so this start writes the defaults.
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    ASSERT_EQ(s.palette.start_status(), StartStatus::ok);
    EXPECT_TRUE(s.messages().empty());
    EXPECT_TRUE(s.palette.visible());
    EXPECT_TRUE(s.palette.topmost());
    EXPECT_TRUE(s.palette.Frame1.visible());
    EXPECT_EQ(s.palette.width(), 2940);
    EXPECT_EQ(s.palette.height(), 720);
    EXPECT_TRUE(s.form1.loaded());
    EXPECT_FALSE(s.form1.visible());
    EXPECT_EQ(s.form1.left(), 0);
    // Form1's top, 720, is the palette's height checked above.
    EXPECT_EQ(s.form1.top(), 720);
    // The stored size (defaults 800 x 600) is below the minimum.
    EXPECT_EQ(s.form1.width(), kForm1MinWidth);
    EXPECT_EQ(s.form1.height(), kForm1MinHeight);
    // The combo is indexed from 1 to 16.
    EXPECT_EQ(s.form1.ImageCombo1.item_count(), 16);
    EXPECT_EQ(s.form1.ImageCombo1.item(1).text, "白");
    EXPECT_EQ(s.form1.ImageCombo1.item(16).key, "Col1");
    EXPECT_EQ(s.prog->pal.pal_inv, 0);  // black canvas
    EXPECT_EQ(s.prog->solids.sect_div, 12);
    EXPECT_EQ(s.form1.BtnCadOut.tool_tip(), "図脳2DCADに作図します");

    const std::vector<std::string> l = mnu();
    // The defaults file has 61 lines. Indices 21, 46 and 50 hold out_layer, act_plane and
    // cur_color. The numbers are written with a leading space, and out_layer is written as text.
    ASSERT_EQ(l.size(), 61u);
    EXPECT_EQ(l[21], "0");
    EXPECT_EQ(l[46], " 1");
    EXPECT_EQ(l[50], " 15");
    EXPECT_EQ(l[3], " 2940");  // the palette as its layout rule left it
}

TEST_F(StartedTest, ASecondCopyEndsWithoutAWord) {
    // `first` stays alive, so `second` finds another copy running. It stops before loading the
    // drawing window or reading its command-line file.
    Started first(app_dir);
    Started second(app_dir, test::fixture("ver6.lx6").string());
    EXPECT_EQ(second.palette.start_status(), StartStatus::another_instance);
    EXPECT_TRUE(second.messages().empty());
    EXPECT_FALSE(second.form1.loaded());
    EXPECT_EQ(total_fixed(*second.prog), 0);
}

TEST_F(StartedTest, CommandLineFilesOfEveryVersionAreOpenedAtTheFirstActivation) {
    struct Case {
        const char* file;
        std::array<int, 4> counts;
        int layer;  // a layer to look at
        std::array<double, 7> row0;
    };
    const Case cases[] = {
        {"ver6.lx6", {4, 0, 2, 0}, 2, {0, -70, 0, 70, 0, 0, 12}},
        {"ver4.lmx", {2, 0, 0, 0}, 0, {0, 0, 0, 100, 0, 0, 15}},
        {"layers.lx6", {1, 0, 1, 0}, 2, {0, 1, 2, 3, 4, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The path is passed in quotes; each file must still open without a message.
        Started s(app_dir, "\"" + test::fixture(c.file).string() + "\"");
        ASSERT_TRUE(test::started(s));
        EXPECT_TRUE(s.messages().empty());
        EXPECT_TRUE(s.form1.visible());
        EXPECT_EQ(s.app.active_form(), &s.form1);
        for (int layer = 0; layer < 4; ++layer) {
            EXPECT_EQ(s.prog->fig.fix_cnt[static_cast<std::size_t>(layer)], c.counts[static_cast<std::size_t>(layer)]);
            // Every layer that received figures must be ticked.
            if (c.counts[static_cast<std::size_t>(layer)] > 0) {
                EXPECT_EQ(s.form1.dlayer(layer).value(), 1);
            }
        }
        for (int col = 0; col < 7; ++col) EXPECT_DOUBLE_EQ(s.prog->fig.fix_dat[c.layer](0, col), c.row0[col]);
        EXPECT_EQ(s.prog->edit.fix_exist, 1);
        // After reading, start_file is emptied, and dlg_file keeps only the file name.
        EXPECT_TRUE(s.prog->link.start_file.empty());
        EXPECT_EQ(s.prog->xchg.dlg_file, fs::path(c.file).string());

        // Later activations do not read it again.
        s.form1.hide();
        s.form1.show_at_remembered();
        EXPECT_EQ(s.prog->fig.fix_cnt[static_cast<std::size_t>(c.layer)],
                  c.counts[static_cast<std::size_t>(c.layer)]);
    }
}

TEST_F(StartedTest, DamagedCommandLineFilesAddNothingAndSaySo) {
    // A bad number, a bad layer, an unknown header and a missing file each give one critical
    // message, add nothing and still show the window.
    const char* files[] = {"bad_number.lx6", "bad_layer.lx6", "unknown_header.lx6", "no_such_file.lx6"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        Started s(app_dir, test::fixture(name).string());
        ASSERT_TRUE(test::started(s));
        ASSERT_EQ(s.messages().size(), 1u);
        EXPECT_EQ(s.app.script().log()[0].message.icon, forms::MsgIcon::Critical);
        EXPECT_EQ(total_fixed(*s.prog), 0);
        EXPECT_TRUE(s.form1.visible());
    }
}

TEST_F(StartedTest, ALayerStopsAtTenThousandLinesWithTheLimitMessage) {
    std::vector<std::string> lines = {"LUMAREX Ver6.0", "big", "M=0"};
    // Each row is seven lines in row0's column order. 10001 rows go one past the limit.
    for (int i = 0; i < 10001; ++i)
        for (const char* v : {"0", "1", "2", "3", "4", "0", "7"}) lines.push_back(v);
    write_lines(app_dir / "big.lx6", lines);
    Started s(app_dir, (app_dir / "big.lx6").string());
    ASSERT_TRUE(test::started(s));
    EXPECT_EQ(s.prog->fig.fix_cnt[0], 10000);
    EXPECT_EQ(s.messages(), (std::vector<std::string>{
                                "確定図形が最大値 10000 を超えました\r幾つかの図形は無視されました。"}));
}

TEST_F(StartedTest, OnlyTheLinesTheWindowDoesNotResetSurviveARestart) {
    {
        Started s(app_dir);
        ASSERT_TRUE(test::started(s));
        Program& p = *s.prog;
        p.settings.out_layer = "A";
        p.settings.out_layer_no = 3;
        p.settings.out_scale_mul = 2.5;
        p.mode.act_plane = 3;
        p.proj.fig_ang_no = 2;
        p.settings.cir_div = 48;
        p.settings.lim_ang = 30;
        p.pers.pers_rot = 60;
        p.fig.cur_color = 12;
        p.xchg.dlg_dir = "/drawings/";
        s.form1.depth_b.set_text("75");
        s.form1.dlayer(2).set_value(0);
        // Writes the settings file while the first program still runs; the check on mnu()[21]
        // shows the write happened.
        s.form1.Wrt_MenuDefault();
        EXPECT_EQ(mnu()[21], "A");
    }
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    const std::vector<std::string> l = mnu();
    // Some lines the window sets back on start: out_layer_no, out_layer, out_scale_mul, act_plane,
    // fig_ang_no, depth_b and the layer box. The rest survive.
    EXPECT_EQ(l[20], " 0");   // out_layer_no
    EXPECT_EQ(l[21], "0");    // out_layer
    EXPECT_EQ(l[23], " 1");   // out_scale_mul
    EXPECT_EQ(l[46], " 1");   // act_plane
    EXPECT_EQ(l[47], " 1");   // fig_ang_no
    EXPECT_EQ(l[34], "50");   // depth_b
    EXPECT_EQ(l[41], " 1");   // dlayer(2) ticked again
    EXPECT_EQ(l[8], " 48");   // cir_div kept
    EXPECT_EQ(l[13], " 30");  // lim_ang kept
    EXPECT_EQ(l[55], " 60");  // pers_rot kept
    EXPECT_EQ(l[50], " 12");  // cur_color kept
    EXPECT_EQ(l[28], "/drawings/");
    EXPECT_EQ(s.prog->settings.cir_div, 48);
    // pers_rot, stored in degrees, is restored together with its radian form.
    EXPECT_DOUBLE_EQ(s.prog->pers.pers_rot_r, deg2rad(60));
}

TEST_F(StartedTest, ActivationRestoresTheStoredFieldsAndValues) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    // The lines are changed while the program runs and are read at the next activation.
    set_mnu_line(38, " 120");
    set_mnu_line(36, "33");
    set_mnu_line(30, " 1");   // off_chk ticked, but no working figures
    set_mnu_line(41, " 0");   // dlayer(1)
    set_mnu_line(39, " 2");   // cur_layer
    set_mnu_line(51, " 12");  // cur_color
    set_mnu_line(9, " 24");   // cir_div
    set_mnu_line(52, " 1");   // WorkPlane_off
    s.form1.en_rad_size.set_text("80");  // typed after the last write
    s.form1.show_at_remembered();
    Program& p = *s.prog;
    EXPECT_DOUBLE_EQ(p.proj.op_depth, 120.0);
    EXPECT_EQ(s.form1.op_size.text(), "120");
    EXPECT_EQ(s.form1.en_rad_size.text(), "33");
    EXPECT_DOUBLE_EQ(p.proj.cyl_rad, 33.0);
    EXPECT_EQ(s.form1.off_chk.value(), 0);
    EXPECT_EQ(s.form1.dlayer(1).value(), 0);
    EXPECT_EQ(p.fig.cur_layer, 2);
    EXPECT_EQ(s.form1.Combo1.list_index(), 2);
    EXPECT_EQ(p.fig.cur_color, 12);
    EXPECT_EQ(s.form1.ImageCombo1.selected_item()->text, "赤");
    EXPECT_EQ(p.settings.cir_div, 24);
    EXPECT_EQ(s.form1.WorkPlane_off.value(), 1);
    // pi_val equals 4·atan(1) after activation.
    EXPECT_DOUBLE_EQ(p.proj.pi_val, 4.0 * std::atan(1.0));
}

// Lines of the drawing window's fields changed while the program runs are
// taken at activation only when they hold a number within the field's
// range, as typing would take them: nothing outside it reaches the program,
// no range message pops up, the field keeps its text.
TEST_F(StartedTest, ActivationTakesTheFieldLinesWithinTheFieldRanges) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    Program& p = *s.prog;
    s.form1.show_at_remembered();
    // The starting values are kept, so each case can show that nothing reached the program.
    const double cyl = p.proj.cyl_rad, cone = p.proj.cone_ang, depth = p.proj.op_depth;
    struct Case {
        int line;
        const char* text;
    };
    // set_mnu_line does not restore a line, so each later case runs with the earlier bad lines
    // still in the file.
    const Case cases[] = {
        {36, "1e300"}, {36, " 1E+06"}, {36, "abc"},  // cylinder radius: |v| < 1E+06
        {37, "1000"},  {37, "90"},     {37, "abc"},  // cone slope: -89.9 .. 89.9
        {35, "-1e7"},  {38, " 1E+20"},               // offset and extrude depth
        {44, "abc"},   {45, "abc"},    {46, "91"},   {45, "1e400"},  // face angles: -90 .. 90
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + c.text);
        s.form1.hide();
        set_mnu_line(c.line, c.text);
        s.form1.show_at_remembered();
        EXPECT_TRUE(s.messages().empty());
        EXPECT_EQ(p.proj.cyl_rad, cyl);
        EXPECT_EQ(p.proj.cone_ang, cone);
        EXPECT_EQ(p.proj.op_depth, depth);
        EXPECT_EQ(s.form1.depth_b.text(), "50");
        EXPECT_EQ(s.form1.en_rad_size.text(), "50");
        EXPECT_EQ(s.form1.sui_ang_size.text(), "50");
        EXPECT_EQ(s.form1.op_size.text(), "50");
        for (const forms::TextBox* f : {&s.form1.y_sl_ang, &s.form1.z_sl_ang, &s.form1.x_sl_ang})
            EXPECT_EQ(f->text(), "0");
    }
    // Within the ranges they are taken.
    s.form1.hide();
    // 999999.5 is just under 1E+06, -89.9 is the cone's lower bound, and -90 is the face angle's
    // lower bound; all three are taken. The cone angle is stored in radians.
    set_mnu_line(36, "999999.5");
    set_mnu_line(37, "-89.9");
    set_mnu_line(45, "-90");
    s.form1.show_at_remembered();
    EXPECT_TRUE(s.messages().empty());
    EXPECT_EQ(p.proj.cyl_rad, 999999.5);
    EXPECT_DOUBLE_EQ(p.proj.cone_ang, deg2rad(-89.9));
    EXPECT_EQ(s.form1.z_sl_ang.text(), "-90");
}

TEST_F(StartedTest, ActivationPlacesTheWindowOnTheScreen) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    s.app.set_screen_size(19200, 14400);
    set_mnu_line(28, " 30000");
    set_mnu_line(27, "-500");
    s.form1.show_at_remembered();
    EXPECT_EQ(s.form1.left(), 18200);
    EXPECT_EQ(s.form1.top(), 0);
    const int w = s.form1.width();
    // Without the settings file, the window goes to 0, 0 and keeps its width.
    fs::remove(app_dir / "LUMAREX6.MNU");
    s.form1.hide();
    s.form1.show_at_remembered();
    EXPECT_EQ(s.form1.left(), 0);
    EXPECT_EQ(s.form1.top(), 0);
    EXPECT_EQ(s.form1.width(), w);
}

TEST_F(StartedTest, FirstActivationFitsTheViewLaterOnesKeepTheZoom) {
    Started s(app_dir, test::fixture("ver6.lx6").string());
    ASSERT_TRUE(test::started(s));
    Program& p = *s.prog;
    // The first activation fits the view, which gives zoom 1.0 for this file.
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 1.0);
    p.view.zoom_fact = 0.512;
    s.form1.hide();
    s.form1.show_at_remembered();
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 0.512);
    s.form1.unload();
    // After an unload, the next show loads the window again and fits again.
    s.form1.show_at_remembered();  // a reload fits again
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 1.0);
}

TEST_F(StartedTest, ResizeKeepsTheMinimumAndLaysOutTheFrames) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    Form1& f = s.form1;
    // Height 9000 is below the minimum, so both sides return to their minimums, even though the
    // width is large enough.
    f.move({0, 0, 20000, 9000});  // too low: both back to the minimum
    EXPECT_EQ(f.width(), kForm1MinWidth);
    EXPECT_EQ(f.height(), kForm1MinHeight);
    EXPECT_EQ(f.Picture1.width(), 11775);

    f.move({0, 0, 20000, 12000});
    // Whatever the window gains over its minimum goes to Picture1: 20000 wide gives 20000 −
    // kForm1MinWidth + 11775. Frames on the right keep a fixed distance from the right edge.
    EXPECT_EQ(f.Picture1.width(), 20000 - kForm1MinWidth + 11775);
    EXPECT_EQ(f.Picture1.height(), 12000 - kForm1MinHeight + 8055);
    EXPECT_EQ(f.hintbox.width(), f.Picture1.width());
    EXPECT_EQ(f.hintbox.top(), 12000 - kForm1MinHeight + 9240);
    EXPECT_EQ(f.FrmBtn1.left(), 20000 - kForm1MinWidth + 12840);
    EXPECT_EQ(f.FrmModBtn2.left(), 20000 - 4605);
    EXPECT_EQ(f.FrmBtn2.left(), 20000 - 14910);
    EXPECT_EQ(f.FrmBtn2.top(), 12000 - kForm1MinHeight + 9600);
    EXPECT_EQ(f.ImgCorner.left(), 20000 - 315);
    EXPECT_EQ(f.PersFrame.left(), f.FrmTabStrip1.left());

    f.set_window_state(forms::WindowState::Maximized);
    // A maximized window skips the minimum check but is still laid out.
    f.move({0, 0, 14000, 9000});  // laid out without the minimum test
    EXPECT_EQ(f.width(), 14000);
    EXPECT_EQ(f.Picture1.width(), 14000 - kForm1MinWidth + 11775);

    f.set_window_state(forms::WindowState::Minimized);
    const int before = f.Picture1.width();
    // A minimized window is not laid out, so Picture1 keeps its width.
    f.move({0, 0, 30000, 20000});
    EXPECT_EQ(f.Picture1.width(), before);
}

TEST_F(StartedTest, UnloadStoresTheSizeAndPlaceOfAShownWindow) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    s.form1.show_at_remembered();
    s.form1.move({1500, 2250, 16005, 11505});
    s.form1.unload();
    const fs::path ini = app_dir / "Lumarex.ini";
    EXPECT_EQ(profile::get_string(ini, "General", "Formwidth", ""), "16005");
    EXPECT_EQ(profile::get_string(ini, "General", "Formheight", ""), "11505");
    EXPECT_EQ(mnu()[27], " 1500");
    EXPECT_EQ(mnu()[26], " 2250");
    // Loaded again: the stored size comes back.
    s.form1.show_at_remembered();
    EXPECT_EQ(s.form1.width(), 16005);
    EXPECT_EQ(s.form1.height(), 11505);

    // Hidden when unloaded: the settings file stays as it was.
    s.form1.move({3000, 3000, 16005, 11505});
    s.form1.hide();
    s.prog->link.form1_left = 1500;
    s.form1.unload();
    EXPECT_EQ(mnu()[27], " 1500");
}

TEST_F(StartedTest, MethodControlStates) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    Form1& f = s.form1;
    Program& p = *s.prog;
    const auto enabled = [](const forms::Control& c) { return c.enabled(); };

    // Method 1 with kind 1 ties copy_chk to off_chk: it is enabled only while off_chk is ticked.
    p.mode.tmeth = 1;
    p.mode.tmeth1_kind = 1;
    f.off_chk.set_value(1);
    f.tmeth_ctrl_set();
    EXPECT_TRUE(enabled(f.copy_chk));
    EXPECT_FALSE(enabled(f.op_size));
    EXPECT_FALSE(enabled(f.en_rad_size));
    EXPECT_TRUE(enabled(f.proj_chk));
    f.off_chk.set_value(0);
    f.tmeth_ctrl_set();
    EXPECT_FALSE(enabled(f.copy_chk));

    // Kind 2 unticks proj_chk and disables it, and enables only the radius field.
    p.mode.tmeth1_kind = 2;  // cylinder
    f.proj_chk.set_value(1);
    f.tmeth_ctrl_set();
    EXPECT_TRUE(enabled(f.en_rad_size));
    EXPECT_FALSE(enabled(f.sui_ang_size));
    EXPECT_EQ(f.proj_chk.value(), 0);
    EXPECT_FALSE(enabled(f.proj_chk));

    // Kind 4 disables all five check boxes.
    p.mode.tmeth1_kind = 4;  // no projection
    f.tmeth_ctrl_set();
    for (const forms::CheckBox* c : {&f.proj_chk, &f.globe, &f.off_chk, &f.poff_chk, &f.copy_chk})
        EXPECT_FALSE(enabled(*c));

    p.mode.tmeth = 2;  // extrude
    f.tmeth_ctrl_set();
    EXPECT_TRUE(enabled(f.op_size));
    EXPECT_EQ(p.mode.tmeth1_kind, 1);
    EXPECT_FALSE(f.Toolbar3.button("plane_proj").visible);
    EXPECT_FALSE(f.mnuEntyuu.enabled());
    // tmeth1_select returns to method 1 and shows the plane-projection button and menu item again.
    f.tmeth1_select();
    EXPECT_TRUE(f.Toolbar3.button("plane_proj").visible);
    EXPECT_TRUE(f.mnuEntyuu.enabled());
    EXPECT_EQ(p.mode.tmeth, 1);

    p.mode.tmeth = 3;  // revolve
    f.tmeth_ctrl_set();
    EXPECT_FALSE(enabled(f.off_chk));
    EXPECT_TRUE(enabled(f.poff_chk));
    EXPECT_FALSE(enabled(f.copy_chk));

    // With isom_on, revolve also disables poff_chk, mnuAng90 and the cone-projection button.
    p.three.isom_on = 1;
    f.tmeth_ctrl_set();
    EXPECT_FALSE(enabled(f.poff_chk));
    EXPECT_FALSE(f.mnuAng90.enabled());
    EXPECT_FALSE(f.Toolbar3.button("ensui_proj").enabled);
}

TEST_F(StartedTest, ThreeViewStartTakesTheFirstViewWithLines) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    Program& p = *s.prog;
    for (int v : {2, 3}) {
        // Views 2 and 3 get two lines each, and view 1 stays empty.
        p.three.v3_line[v].append({0, 0, 0, 10, 0, 0, 0});
        p.three.v3_line[v].append({0, 10, 0, 10, 10, 0, 0});
    }
    p.three.view3_kind = 3;
    p.view.v3_changed = 1;
    s.form1.ini_3view();
    // With view3_kind 3 and v3_changed set, ini_3view takes act_plane 2, the first of the two
    // views with lines.
    EXPECT_EQ(p.mode.act_plane, 2);
    EXPECT_TRUE(s.form1.OptProj_xz.value());
    EXPECT_FALSE(s.form1.OptAng_90.enabled());
    EXPECT_FALSE(s.form1.OptTabStrip1(3).enabled());
    EXPECT_TRUE(s.form1.OtherView_off.enabled());
}

TEST_F(StartedTest, PaletteSnapsToItsLayouts) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    MainPalette& m = s.palette;
    struct Case {
        int w, h;
        int layout, out_w, out_h;
    };
    // Each requested size snaps to one of five layouts with a fixed size. 0x0 and 3000x2000 both
    // fall back to layout 1 at 2940x720.
    const Case cases[] = {
        {4700, 700, 3, 4620, 1080}, {700, 6000, 4, 735, 5715},  {0, 0, 1, 2940, 720},
        {400, 2000, 5, 480, 3120},  {800, 2000, 2, 855, 1845},  {3000, 2000, 1, 2940, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        m.move({m.left(), m.top(), c.w, c.h});
        EXPECT_EQ(m.width(), c.out_w);
        EXPECT_EQ(m.height(), c.out_h);
        // Only the chosen layout's frame is visible.
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(m.frame(i).visible(), i == c.layout);
    }
}

// Every button shows a picture; only the two large layouts add captions. The
// utility buttons show the link settings' bitmap from the program folder, the
// drawing window's CAD-output button the output bitmap from the work folder.
TEST_F(StartedTest, PaletteButtonsAndTheCadOutputButtonShowTheirPictures) {
    // The fixture's link settings choose the Zuno CAD.
    for (const char* bmp : {"zwCad.bmp", "zwCad_Pallot.bmp"}) ASSERT_TRUE(pictures::write(app_dir.path(), bmp));
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    MainPalette& m = s.palette;
    for (auto* array : {&m.BtnSelect_new3, &m.BtnSelect_new, &m.BtnSelect_add, &m.BtnSelect_base, &m.BtnLmx,
                        &m.BtnUtl, &m.BtnEnd})
        array->for_each([](int i, forms::CommandButton& b) {
            SCOPED_TRACE(b.name() + "(" + std::to_string(i) + ")");
            EXPECT_TRUE(fs::is_regular_file(b.picture().file));
            EXPECT_EQ(b.caption().empty(), i != 2 && i != 3);
        });
    EXPECT_EQ(m.BtnUtl(0).picture().file, (app_dir / "zwCad_Pallot.bmp").string());
    // The BtnLmx and BtnEnd buttons at index 0 show different pictures.
    EXPECT_NE(m.BtnLmx(0).picture(), m.BtnEnd(0).picture());
    EXPECT_EQ(s.form1.BtnCadOut.picture().file, (app_dir / "zwCad.bmp").string());
}

TEST_F(StartedTest, QuitAsksBeforeLosingFigures) {
    {
        Started s(app_dir);
        ASSERT_TRUE(test::started(s));
        s.prog->fig.fix_dat[0].append({0, 0, 0, 1, 1, 0, 15});
        s.prog->xchg.fix_unout = -1;
        // Unoutput fixed figures bring the quit question. No keeps both windows.
        s.app.script().expect(kQuitUnoutMsg, forms::MsgResult::No);
        s.palette.BtnEnd(0).click();
        EXPECT_TRUE(s.palette.loaded());
        EXPECT_TRUE(s.form1.visible());
        EXPECT_EQ(s.app.script().log().back().message.title, kQuitTitle);
    }
    {
        Started s(app_dir);
        ASSERT_TRUE(test::started(s));
        s.prog->fig.fix_dat[0].append({0, 0, 0, 1, 1, 0, 15});
        s.prog->xchg.fix_unout = 0;  // already output
        s.prog->fig.sel_cnt = 3;
        // Output figures plus a selection bring the other question. Yes unloads both windows.
        s.app.script().expect(kQuitImportedMsg, forms::MsgResult::Yes);
        // The quit is reached from a different BtnEnd index in each block.
        s.palette.BtnEnd(2).click();
        EXPECT_FALSE(s.palette.loaded());
        EXPECT_FALSE(s.form1.loaded());
    }
    {
        Started s(app_dir);
        ASSERT_TRUE(test::started(s));
        // With nothing to lose, the program quits at once without a prompt.
        s.palette.BtnEnd(4).click();  // nothing to lose: no question
        EXPECT_TRUE(s.app.script().log().empty());
        EXPECT_FALSE(s.palette.loaded());
    }
}

TEST_F(StartedTest, TheCloseBoxesAskTheQuitQuestion) {
    struct Case {
        const char* what;
        bool drawing_window;  // else the palette's close box
        forms::MsgResult answer;
        bool quits;
    };
    const Case cases[] = {
        {"palette, いいえ", false, forms::MsgResult::No, false},
        {"palette, はい", false, forms::MsgResult::Yes, true},
        {"drawing window, いいえ", true, forms::MsgResult::No, false},
        {"drawing window, はい", true, forms::MsgResult::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started s(app_dir);
        ASSERT_TRUE(test::started(s));
        s.form1.show();
        s.prog->fig.fix_dat[0].append({0, 0, 0, 1, 1, 0, 15});
        s.prog->xchg.fix_unout = -1;
        s.app.script().expect(kQuitUnoutMsg, c.answer);
        forms::Form& closed = c.drawing_window ? static_cast<forms::Form&>(s.form1) : s.palette;
        // close_by_user returns whether the program quit. The palette and the drawing window close
        // together, and a No leaves the drawing window shown.
        EXPECT_EQ(closed.close_by_user(), c.quits);
        EXPECT_EQ(s.app.script().pending(), 0);
        EXPECT_EQ(s.palette.loaded(), !c.quits);
        EXPECT_EQ(s.form1.loaded(), !c.quits);
        if (!c.quits) {
            EXPECT_TRUE(s.form1.visible());
        }
    }
    // Nothing to lose: the close box quits at once.
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    s.form1.show();
    EXPECT_TRUE(s.form1.close_by_user());
    EXPECT_TRUE(s.app.script().log().empty());
    EXPECT_FALSE(s.palette.loaded());
}

TEST_F(StartedTest, LmxButtonShowsTheDrawingWindowAtTheStoredPlace) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    set_mnu_line(28, " 3000");
    set_mnu_line(27, " 1500");
    s.palette.BtnLmx(1).click();
    EXPECT_TRUE(s.form1.visible());
    EXPECT_EQ(s.app.active_form(), &s.form1);
    EXPECT_EQ(s.form1.left(), 3000);
    EXPECT_EQ(s.form1.top(), 1500);
}

TEST_F(StartedTest, TwoSwapsRestoreTheBlackBackground) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    Program& p = *s.prog;
    const auto before = p.pal.pal_col;
    s.form1.swap_bg_color();
    EXPECT_EQ(p.pal.pal_inv, 1);
    // After one swap, colour 0 is white, colour 15 is black, and entries 6 and 14 take each
    // other's standard colours. A second swap restores the whole palette and the black canvas.
    EXPECT_EQ(p.pal.pal_col[0], 0xFFFFFFu);
    EXPECT_EQ(p.pal.pal_col[15], 0x000000u);
    EXPECT_EQ(p.pal.pal_col[6], kStdColors[14]);
    EXPECT_EQ(p.pal.pal_col[14], kStdColors[6]);
    EXPECT_EQ(s.form1.Picture1.back_color(), forms::Color::rgb(255, 255, 255));
    s.form1.swap_bg_color();
    EXPECT_EQ(p.pal.pal_col, before);
    EXPECT_EQ(s.form1.Picture1.back_color(), forms::Color::rgb(0, 0, 0));
}

}  // namespace
}  // namespace lmx

namespace lmx {
namespace {

TEST_F(StartedTest, PaletteRequestsGoThroughTheParameterFileAndThePoll) {
    // The selected CAD's link program, played by nothing: it is only started.
    write_lines(app_dir / "Quenby.exe", {"#!/bin/sh"});
    fs::permissions(app_dir / "Quenby.exe", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> started;
    // Replaces program starting for this scope and records only the file names, so nothing is
    // really run.
    ScopedProgramStarter starter([&](const fs::path& exe, const std::vector<std::string>&, const fs::path&,
                                     std::string*) {
        started.push_back(exe.filename().string());
        return true;
    });
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    s.form1.show_at_remembered();
    // The request starts the link program once, writes GET_ELEM_POINT to LMX_PARA.DAT, sets
    // link_step to 1, starts the poll timer and hides the drawing window.
    s.palette.BtnSelect_new(3).click();
    EXPECT_EQ(started, (std::vector<std::string>{"Quenby.exe"}));
    EXPECT_EQ(read_lines(app_dir / "LMX_PARA.DAT"), (std::vector<std::string>{"GET_ELEM_POINT"}));
    EXPECT_EQ(s.prog->link.link_step, 1);
    EXPECT_TRUE(s.palette.Timer1.timer_enabled());
    EXPECT_FALSE(s.form1.visible());

    // "ERROR" stops the poll, is said and brings the drawing window back
    // (a pick the user cancelled, -1, is not said).
    write_lines(app_dir / "LMX_PARA.DAT", {"ERROR", "-9"});
    // Advancing the fake timers 100 lets the poll read the answer file.
    s.app.timers().advance(100);
    EXPECT_FALSE(s.palette.Timer1.timer_enabled());
    ASSERT_FALSE(s.messages().empty());
    // The message joins the failed-request text and the link program's answer with \r\n.
    EXPECT_EQ(s.messages().back(), link_failed_message(s.prog->link, kReqElemPoint) + "\r\n" +
                                       link_answer_message("Quenby.exe", "ERROR -9"));
    EXPECT_TRUE(s.form1.visible());
}

}  // namespace
}  // namespace lmx
