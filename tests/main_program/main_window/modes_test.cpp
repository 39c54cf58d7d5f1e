// The command word and the tool options: preconditions and silent refusals,
// re-arming, the end of a tool whose precondition lapsed, the release button,
// the keys, the cursors and the three-view mode methods.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "main_program/projection/redraw.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::CanvasOp;
using forms::MousePointer;
using forms::OptionButton;

struct Folder {
    test::TempDir dir{"modes"};
    Folder() { test::put_cadlink(dir); }
};

struct ModesTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    ModesTest() {
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            f.edit_tools.ebuf_load = [this] { calls.push_back("ebuf_load"); };
        }();
    }
    // A 10 x 10 square of source figures, projected into preview lines.
    void preview_square() {
        for (const auto& l : {std::array<double, 5>{0, 0, 0, 10, 0}, {0, 10, 0, 10, 10}, {0, 10, 10, 0, 10},
                              {0, 0, 10, 0, 0}}) {
            p.fig.fig_line.append({l[0], l[1], l[2], l[3], l[4]});
            p.fig.fig_save.append({l[0], l[1], l[2], l[3], l[4]});
        }
        proj_xyz_Click(f.rd());
        ASSERT_GT(p.fig.tmp_cnt, 0);
    }
    void fixed_line(int layer) { p.fig.fix_dat[layer].append({0, 0, 0, 50, 0, 0, 15}); }
    std::vector<OptionButton*> pressed_tools() {
        std::vector<OptionButton*> on;
        for (OptionButton* o : {&f.OptBaseMove, &f.OptMove, &f.OptTrace, &f.OptSline, &f.OptSrec, &f.OptScircle,
                                &f.OptLine, &f.OptErase, &f.OptTrim, &f.OptZoom, &f.OptPan, &f.OptRotX, &f.OptRotY,
                                &f.OptRotZ})
            if (o->value()) on.push_back(o);
        return on;
    }
    forms::RecordingCanvas& canvas() { return *f.Picture1.recording(); }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
    std::vector<std::string> calls;
};

struct ToolCase {
    OptionButton Form1::*option;
    const char* word;
    bool fixed_shown, preview, grid, arms;
};
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.word << (c.fixed_shown ? " with fixed figures" : "") << (c.preview ? " with preview lines" : "")
        << (c.grid ? " with the grid" : "") << (c.arms ? ": arms" : ": refused");
}

struct ToolPreconditionTest : ModesTest, ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolPreconditionTest, ArmsOnlyWhenItHolds) {
    const ToolCase& c = GetParam();
    // Fixed figures that only an unticked layer holds do not count.
    fixed_line(2);
    if (!c.fixed_shown) f.dlayer(2).set_value(0);
    if (c.preview) preview_square();
    f.redraw_state.grid.grid_flag = c.grid ? 1 : 0;
    f.OptZoom.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "zoom");

    (f.*c.option).set_value(true);
    if (c.arms) {
        EXPECT_EQ(p.mode.cmd_word, c.word);
        EXPECT_TRUE((f.*c.option).value());
        EXPECT_FALSE(f.OptZoom.value());
    } else {
        // Silent: the option pops up and the previous tool is armed again.
        EXPECT_EQ(p.mode.cmd_word, "zoom");
        EXPECT_FALSE((f.*c.option).value());
        EXPECT_TRUE(f.OptZoom.value());
        EXPECT_TRUE(s.messages().empty());
    }
    // The circle box shows even for a refused circle tool.
    if (c.option == &Form1::OptScircle) {
        EXPECT_TRUE(f.Picture_Circle.visible());
    }
}

// Fixed figures in a ticked layer for line, erase and trim; preview lines for
// trace; preview lines or the grid for sline, srec and circle.
INSTANTIATE_TEST_SUITE_P(Tools, ToolPreconditionTest,
                         ::testing::Values(ToolCase{&Form1::OptLine, "line", false, true, true, false},
                                           ToolCase{&Form1::OptErase, "erase", false, true, true, false},
                                           ToolCase{&Form1::OptTrim, "trim", false, true, true, false},
                                           ToolCase{&Form1::OptLine, "line", true, false, false, true},
                                           ToolCase{&Form1::OptErase, "erase", true, false, false, true},
                                           ToolCase{&Form1::OptTrim, "trim", true, false, false, true},
                                           ToolCase{&Form1::OptTrace, "trace", false, false, true, false},
                                           ToolCase{&Form1::OptTrace, "trace", false, true, false, true},
                                           ToolCase{&Form1::OptSline, "sline", false, false, false, false},
                                           ToolCase{&Form1::OptSline, "sline", false, false, true, true},
                                           ToolCase{&Form1::OptSrec, "srec", false, false, true, true},
                                           ToolCase{&Form1::OptSrec, "srec", false, true, false, true},
                                           ToolCase{&Form1::OptScircle, "circle", false, false, false, false},
                                           ToolCase{&Form1::OptScircle, "circle", false, false, true, true}));

// The circle-diameter box stands in the window from its start, with its
// designed text.
TEST_F(ModesTest, TheCircleDiameterBoxShowsFromTheStart) {
    EXPECT_TRUE(f.Picture_Circle.visible());
    EXPECT_TRUE(f.CircleDia.visible());
    EXPECT_EQ(f.Label_cir.caption(), "円の直径");
    EXPECT_EQ(f.CircleDia.text(), "10.0");
}

TEST_F(ModesTest, AToolWhosePreconditionLapsedEndsReleased) {
    fixed_line(0);
    f.OptErase.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "erase");
    EXPECT_EQ(calls, std::vector<std::string>{"ebuf_load"});

    // Every shown fixed line gone: re-arming by 全図 must not press the
    // refusing option forever.
    p.fig.fix_cnt[0] = 0;
    f.BtnZoomA.click();
    EXPECT_EQ(p.mode.cmd_word, "");
    EXPECT_TRUE(pressed_tools().empty());
    EXPECT_EQ(f.Picture1.mouse_pointer(), MousePointer::Cross);

    // A refused click of another tool re-arms a lapsed trace the same way.
    preview_square();
    f.OptTrace.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "trace");
    p.fig.tmp_cnt = 0;
    p.fig.proj_cnt = 0;
    f.OptLine.set_value(true);
    EXPECT_EQ(p.mode.cmd_word, "");
    EXPECT_TRUE(pressed_tools().empty());
}

TEST_F(ModesTest, ShowAllReleasesTheOptionsOfUnknownWordsButKeepsTheWord) {
    f.redraw_state.grid.grid_flag = 1;
    f.OptSrec.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "srec");
    f.BtnZoomA.click();
    EXPECT_EQ(p.mode.cmd_word, "srec");
    EXPECT_FALSE(f.OptSrec.value());

    // The angle tools: a word, a hint, no setter; 角度ﾘｾｯﾄ releases the
    // option and the word stays.
    f.OptRotY.set_value(true);
    EXPECT_EQ(p.mode.cmd_word, "rot_y");
    EXPECT_EQ(f.hintbox.text(), "画面上でマウス左ボタンを押しながら左右に動かすと角度を変えられます。");
    f.BtnAngReset.click();
    EXPECT_FALSE(f.OptRotY.value());
    EXPECT_EQ(p.mode.cmd_word, "rot_y");
}

TEST_F(ModesTest, ReleaseButtonShowsOnlyFixedFiguresWhileHeld) {
    preview_square();
    fixed_line(1);
    f.OptTrace.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "trace");

    f.BtnKaijo.mouse_down(1, 0, 0, 0);
    std::vector<CanvasOp> lines;
    for (const CanvasOp& op : canvas().persistent())
        if (op.kind == CanvasOp::Line) lines.push_back(op);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].x2, 50.0);

    f.BtnKaijo.mouse_up(1, 0, 0, 0);
    EXPECT_EQ(p.mode.cmd_word, "");
    EXPECT_TRUE(pressed_tools().empty());
    EXPECT_EQ(f.hintbox.text(), "");
    EXPECT_GT(canvas().persistent().size(), 2u);  // the whole picture again
}

TEST_F(ModesTest, OneUndoOrRedoPerKeystrokeAndEscReleases) {
    int key_undo = 0, key_redo = 0, menu_undo = 0, menu_redo = 0;
    f.undo_keys.undo_fiX = [&] { ++key_undo; };
    f.undo_keys.redo_fiX = [&] { ++key_redo; };
    f.BtnUndo.on_click = [&] { ++menu_undo; };
    f.BtnRedo.on_click = [&] { ++menu_redo; };

    // The menu shortcut takes the keystroke whole.
    f.press_key('Z', forms::kCtrlMask);
    f.press_key('Y', forms::kCtrlMask);
    EXPECT_EQ(menu_undo + key_undo, 1);
    EXPECT_EQ(menu_redo + key_redo, 1);
    EXPECT_EQ(key_undo, 0);

    // Without the menu entries the character codes 26 and 25 do it, swallowed.
    f.mnuUndo.set_enabled(false);
    f.mnuRndo.set_enabled(false);
    f.press_key('Z', forms::kCtrlMask);
    f.press_key('Y', forms::kCtrlMask);
    EXPECT_EQ(menu_undo + key_undo, 2);
    EXPECT_EQ(menu_redo + key_redo, 2);
    int code = 26;
    f.Form_KeyPress(code);
    EXPECT_EQ(code, 0);

    // Esc releases the tool and passes on.
    f.OptZoom.set_value(true);
    code = 27;
    f.Form_KeyPress(code);
    EXPECT_EQ(code, 27);
    EXPECT_EQ(p.mode.cmd_word, "");
    EXPECT_FALSE(f.OptZoom.value());
}

TEST_F(ModesTest, CursorsFollowTheWordOrTheSystemCrossWithMouseIcon) {
    int shade = 0;
    for (forms::Image* img : {&f.Image1, &f.Image2, &f.Image3, &f.Image4, &f.Image5, &f.Image6})
        img->set_picture(forms::Picture::swatch(forms::Color::qb(++shade)));
    fixed_line(0);
    preview_square();
    f.OptErase.set_value(true);
    EXPECT_EQ(f.Picture1.mouse_pointer(), MousePointer::Custom);
    EXPECT_EQ(f.Picture1.mouse_icon(), f.Image2.picture());
    f.OptPan.set_value(true);
    EXPECT_EQ(f.Picture1.mouse_icon(), f.Image4.picture());

    p.settings.mouse_icon = 1;
    f.OptTrace.set_value(true);  // cursor_draw: the arrow
    EXPECT_EQ(f.Picture1.mouse_pointer(), MousePointer::Arrow);
    for (OptionButton* o : {&f.OptErase, &f.OptZoom, &f.OptBaseMove}) {
        o->set_value(true);
        f.set_cmd_cursor();
        EXPECT_EQ(f.Picture1.mouse_pointer(), MousePointer::Cross);
    }
}

// The designed cursor pictures: each tool arms its own drawn cursor, and the
// angle tools show their pictures without a caption.
TEST_F(ModesTest, EachToolShowsItsOwnDrawnCursor) {
    fixed_line(0);
    preview_square();
    const struct {
        OptionButton* tool;
        const char* picture;
    } cases[] = {
        {&f.OptTrace, "cur_draw.xpm"},  {&f.OptSline, "cur_draw.xpm"}, {&f.OptSrec, "cur_draw.xpm"},
        {&f.OptLine, "cur_draw.xpm"},   {&f.OptErase, "cur_erase.xpm"}, {&f.OptTrim, "cur_trim.xpm"},
        {&f.OptPan, "cur_pan.xpm"},     {&f.OptZoom, "cur_zoom.xpm"},   {&f.OptBaseMove, "cur_base.xpm"},
    };
    for (const auto& c : cases) {
        c.tool->set_value(true);
        const forms::Picture& icon = f.Picture1.mouse_icon();
        EXPECT_EQ(f.Picture1.mouse_pointer(), MousePointer::Custom) << c.picture;
        EXPECT_EQ(std::filesystem::path(icon.file).filename(), c.picture);
        EXPECT_TRUE(std::filesystem::is_regular_file(icon.file)) << icon.file;
        // The set cursor of the word is the same picture.
        f.set_cmd_cursor();
        EXPECT_EQ(f.Picture1.mouse_icon(), icon) << c.picture;
    }
    // Face move: one picture per face, by the active face.
    p.mode.cmd_word = "move";
    const char* faces[] = {"cur_move_yz.xpm", "cur_move_xz.xpm", "cur_move_xy.xpm"};
    for (int face = 1; face <= 3; ++face) {
        p.mode.act_plane = static_cast<std::int16_t>(face);
        f.set_cmd_cursor();
        EXPECT_EQ(f.Picture1.mouse_pointer(), MousePointer::Custom);
        EXPECT_EQ(std::filesystem::path(f.Picture1.mouse_icon().file).filename(), faces[face - 1]);
    }
    // The window zoom's cursor.
    EXPECT_EQ(std::filesystem::path(f.Image8.picture().file).filename(), "cur_zoom_window.xpm");

    const std::pair<OptionButton*, const char*> angles[] = {
        {&f.OptRotY, "rot_y.xpm"}, {&f.OptRotZ, "rot_z.xpm"}, {&f.OptRotX, "rot_x.xpm"}};
    for (const auto& [o, picture] : angles) {
        EXPECT_EQ(o->caption(), "");
        EXPECT_EQ(std::filesystem::path(o->picture().file).filename(), picture);
        EXPECT_TRUE(std::filesystem::is_regular_file(o->picture().file)) << picture;
    }
}

// Three views: a box 40 x 20 x 30 seen from the front, the right and the top.
struct ThreeViewModesTest : ModesTest {
    ThreeViewModesTest() {
        if (!test::started(s)) return;  // failed in ModesTest()
        ThreeViewTables& t = p.three;
        const auto rect = [&](int v, double x0, double y0, double x1, double y1) {
            t.v3_line[v].append({0, x0, y0, x1, y0});
            t.v3_line[v].append({0, x1, y0, x1, y1});
            t.v3_line[v].append({0, x1, y1, x0, y1});
            t.v3_line[v].append({0, x0, y1, x0, y0});
        };
        rect(1, 0, 0, 40, 20);
        rect(2, 50, 0, 80, 20);
        rect(3, 0, 30, 40, 60);
        t.v3_front = t.v3_right = t.v3_top = 1;
        t.view3_kind = 1;
        f.ini_3view();
        proj_xyz_Click(f.rd());
    }
};

TEST_F(ThreeViewModesTest, MethodChangeArmsTraceAndFaceMoveArms) {
    ASSERT_GT(p.fig.tmp_cnt, 0);
    ASSERT_GT(p.fig.wk_cnt, 0);
    f.OptZoom.set_value(true);
    f.OptTabStrip1(1).set_value(true);  // extrude
    EXPECT_EQ(p.mode.cmd_word, "trace");
    EXPECT_TRUE(f.OptTrace.value());
    EXPECT_EQ(p.mode.tmeth, 2);

    // Change_View_mode brings the plane method back.
    f.Toolbar3.set_button_value("plane_proj", 0);
    f.Change_View_mode();
    EXPECT_EQ(p.mode.tmeth, 1);
    EXPECT_TRUE(f.OptTabStrip1(0).value());

    f.OptMove.set_value(true);
    EXPECT_EQ(p.mode.cmd_word, "move");
    EXPECT_EQ(f.Picture1.mouse_icon(), f.Image7(0).picture());

    // Outside three-view mode the option pops up again, and a "move" word
    // left from three-view mode goes with it.
    p.three.view3_kind = 0;
    f.OptMove.set_value(true);
    EXPECT_FALSE(f.OptMove.value());
    EXPECT_EQ(p.mode.cmd_word, "");
}

}  // namespace
}  // namespace lmx
