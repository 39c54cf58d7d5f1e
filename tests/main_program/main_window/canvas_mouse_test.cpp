// The canvas mouse dispatch driven by synthetic events in canvas units: the
// unchanged-position test, the selection windows, the rotate drag, the right
// click, the middle-button pan and double click, and the Ctrl+Alt swap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_program/projection/view_fit.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::CanvasOp;

struct Folder {
    test::TempDir dir{"mouse"};
    Folder() { test::put_cadlink(dir); }
};

struct CanvasMouseTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    CanvasMouseTest() {
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            auto& t = f.edit_tools;
            t.fix_window = [this] { calls.push_back("fix_window"); };
            t.erase_window = [this] { calls.push_back("erase_window"); };
            t.fix_line_rec = [this] { calls.push_back("fix_line_rec"); };
            t.erase_trim_click = [this](int b, double, double) { calls.push_back("click " + std::to_string(b)); };
            t.erase_trim_hover = [this](double, double) { calls.push_back("hover"); };
            t.trace_hover = [this](double, double) { calls.push_back("trace_hover"); };
        }();
    }

    // A width-limited view of half size `half` about (cx, cy).
    void set_view(double cx, double cy, double half) {
        ViewState& v = p.view;
        v.view_cx = cx, v.view_cy = cy;
        v.ext_w = half, v.ext_h = 0.0, v.zoom_fact = 1.0;
        v.bb_min = {0, cx - half / 2, cy, 0, 0};
        v.bb_max = {0, cx + half / 2, cy, 0, 0};
        v.pic_w = f.Picture1.width(), v.pic_h = f.Picture1.height();
        ASSERT_TRUE(set_view_scale(v, f.Picture1.canvas()));
        v.scale_set = 1;
    }
    forms::RecordingCanvas& canvas() { return *f.Picture1.recording(); }
    void down(int b, float x, float y, int shift = 0) { f.Picture1.mouse_down(b, shift, x, y); }
    void move(int b, float x, float y) { f.Picture1.mouse_move(b, 0, x, y); }
    void up(int b, float x, float y) { f.Picture1.mouse_up(b, 0, x, y); }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
    std::vector<std::string> calls;
};

TEST_F(CanvasMouseTest, TheSamePositionTwiceIsHandledOnce) {
    set_view(0, 0, 100);
    p.fig.fix_dat[0].append({0, 0, 0, 40, 0, 0, 15});
    p.mode.cmd_word = "line";
    move(0, 10, 5);
    EXPECT_EQ(p.mode.near_x, 0.0);
    canvas().clear_log();
    move(0, 10, 5);
    EXPECT_TRUE(canvas().ops().empty());  // no marker drawn again

    // Nor does a pan step run twice for one pointer pixel (a pan shifts the
    // canvas units under it).
    down(4, 10, 5);
    f.Picture1.pixel_mouse_move(4, 0, 300, 200);
    const double cx = p.view.view_cx;
    f.Picture1.pixel_mouse_move(4, 0, 300, 200);
    EXPECT_EQ(p.view.view_cx, cx);
    EXPECT_EQ(p.mode.mm_busy, 0);
}

TEST_F(CanvasMouseTest, SelectionWindowGoesFromPressToArmedToDone) {
    set_view(0, 0, 100);
    p.fig.tmp_dat.append({0, -50, 0, 50, 0});
    p.mode.cmd_word = "trace";
    down(2, 10, 20);
    EXPECT_EQ(p.mode.win_sel_st, 1);
    EXPECT_EQ(p.mode.win_sel[1][1], 10.0);
    EXPECT_EQ(p.mode.win_sel[5][2], 20.0);
    up(2, 10, 20);
    EXPECT_EQ(p.mode.win_sel_st, 2);

    // The rubber band follows the cursor, above and left of the first corner.
    canvas().clear_log();
    move(0, -5, 4);
    const auto& w = p.mode.win_sel;
    EXPECT_EQ(w[2][1], 10.0);
    EXPECT_EQ(w[2][2], 4.0);
    EXPECT_EQ(w[3][1], -5.0);
    EXPECT_EQ(w[4][1], -5.0);
    EXPECT_EQ(w[4][2], 20.0);
    ASSERT_EQ(canvas().transient().size(), 4u);
    for (const CanvasOp& op : canvas().transient()) EXPECT_EQ(op.pen.color, forms::Color::rgb(200, 200, 200));
    EXPECT_TRUE(calls.empty());  // no hover while armed

    // The left press of trace does nothing while armed; its release is the
    // second corner.
    down(1, -5, 4);
    EXPECT_EQ(p.mode.trace_down, 0);
    up(1, -6, 3);
    EXPECT_EQ(p.mode.win_sel_st, 0);
    EXPECT_EQ(w[3][1], -6.0);
    EXPECT_EQ(w[3][2], 3.0);
    EXPECT_EQ(calls, std::vector<std::string>{"fix_window"});
}

TEST_F(CanvasMouseTest, AnArmedEraseWindowStopsTheEraseClickButNotTheTrimClick) {
    set_view(0, 0, 100);
    p.fig.fix_dat[1].append({0, 0, 0, 10, 10, 0, 15});
    for (const char* word : {"erase", "trim"}) {
        SCOPED_TRACE(word);
        calls.clear();
        p.mode.cmd_word = word;
        down(2, 0, 0);
        up(2, 0, 0);
        ASSERT_EQ(p.mode.win_del_st, 2);
        down(1, 5, 5);
        up(1, 6, 6);
        EXPECT_EQ(p.mode.win_del_st, 0);
        EXPECT_EQ(p.mode.win_del[3][1], 6.0);
        const std::vector<std::string> want =
            std::string(word) == "trim" ? std::vector<std::string>{"click 1", "erase_window"}
                                        : std::vector<std::string>{"erase_window"};
        EXPECT_EQ(calls, want);
    }
}

TEST_F(CanvasMouseTest, RotateDragFollowsTheLeftButtonOnly) {
    set_view(0, 0, 100);
    p.mode.cmd_word = "rot_y";
    const double half = f.Picture1.canvas().scale_width() / 2.0;
    down(1, -30, 0);
    move(1, static_cast<float>(-30 + half), 0);
    EXPECT_EQ(f.VScroll_y.value(), 60);
    move(2, static_cast<float>(-30 + 0.25 * half), 0);
    move(4, static_cast<float>(-30 + 0.5 * half), 0);
    EXPECT_EQ(f.VScroll_y.value(), 60);
    // A whole canvas width gives 120, beyond the bar's range: left as it is.
    move(1, static_cast<float>(-30 + 2 * half), 0);
    EXPECT_EQ(f.VScroll_y.value(), 60);
    // A drag to the left of the press lowers the value.
    move(1, static_cast<float>(-30 - half / 2), 0);
    EXPECT_EQ(f.VScroll_y.value(), -30);
    EXPECT_EQ(f.VScroll_x.value(), 0);
}

TEST_F(CanvasMouseTest, RightClickResetsTheRotationOrLeavesTheRotateTool) {
    set_view(0, 0, 100);
    for (const char* word : {"", "line", "pan", "circle"}) {
        SCOPED_TRACE(word);
        p.mode.cmd_word = word;
        f.x_sl_ang.set_text("12");
        f.z_sl_ang.set_text("-7");
        down(2, 1, 1);
        EXPECT_EQ(f.x_sl_ang.text(), "0");
        EXPECT_EQ(f.z_sl_ang.text(), "0");
        up(2, 1, 1);
    }
    p.mode.cmd_word = "rot_z";
    f.z_sl_ang.set_text("-7");
    down(2, 1, 1);
    EXPECT_EQ(p.mode.cmd_word, "");
    EXPECT_EQ(f.z_sl_ang.text(), "-7");

    // With no tool, a turned face is hinted at.
    up(2, 1, 1);
    p.proj.x_rot = 0.1;
    move(0, 3, 3);
    EXPECT_EQ(f.hintbox.text(), "ﾏｳｽ右ｸﾘｯｸで角度をﾘｾｯﾄできます．");
    p.proj.x_rot = p.proj.y_rot = p.proj.z_rot = 0.0;
    move(0, 4, 3);
    EXPECT_EQ(f.hintbox.text(), "");
}

TEST_F(CanvasMouseTest, MiddleButtonPansInAnyToolAndItsDoubleClickShowsAll) {
    set_view(0, 0, 100);
    p.fig.fix_dat[0].append({0, -20, -10, 20, 10, 0, 15});
    p.mode.cmd_word = "line";
    p.view.zoom_fact = 1.0;

    down(4, 5, 5);
    EXPECT_EQ(p.mode.mid_pan, 1);
    EXPECT_EQ(p.view.pan_on, 1);
    // Only the fixed figures are shown until the first step.
    ASSERT_EQ(canvas().persistent().size(), 1u);
    EXPECT_EQ(canvas().persistent()[0].x1, -20.0);

    move(4, 15, 1);
    EXPECT_DOUBLE_EQ(p.view.view_cx, -10.0);
    EXPECT_DOUBLE_EQ(p.view.view_cy, 4.0);
    EXPECT_EQ(f.line_down, 0);  // the line tool's drag is untouched
    up(4, 15, 1);
    EXPECT_EQ(p.mode.mid_pan, 0);
    EXPECT_EQ(p.view.pan_on, 0);

    p.view.zoom_fact = 3.0;
    f.Picture1.dbl_click();  // last release: middle
    EXPECT_EQ(p.view.zoom_fact, 1.0);
    EXPECT_DOUBLE_EQ(p.view.view_cx, 0.0);  // fitted to the fixed line

    // A double click after a left release does nothing.
    p.mode.cmd_word = "";
    down(1, 0, 0);
    up(1, 0, 0);
    p.view.zoom_fact = 3.0;
    f.Picture1.dbl_click();
    EXPECT_EQ(p.view.zoom_fact, 3.0);
}

TEST_F(CanvasMouseTest, CtrlAltPressStartsTheLineAndSwapsTheBackground) {
    set_view(0, 0, 100);
    p.fig.fix_dat[0].append({0, 0, 0, 40, 0, 0, 15});
    p.mode.cmd_word = "line";
    const std::int16_t inv = p.pal.pal_inv;
    down(1, 1, 1, 6);
    EXPECT_EQ(f.line_down, 1);
    EXPECT_EQ(p.mode.drag_moved, 0);
    EXPECT_NE(p.pal.pal_inv, inv);
    up(1, 1, 1);
    EXPECT_EQ(f.line_down, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"fix_line_rec"});
    down(1, 1, 1, 2);  // Ctrl alone swaps nothing
    EXPECT_NE(p.pal.pal_inv, inv);
}

}  // namespace
}  // namespace lmx
