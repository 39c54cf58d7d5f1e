// Zoom and pan of the canvas: wheel steps, the zoom window with its 16-bit
// corners, the drag zoom, the pan tool and the redraw of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main_program/projection/view_fit.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::CanvasOp;

struct Folder {
    test::TempDir dir{"zoom"};
    Folder() { test::put_cadlink(dir); }
};

struct ZoomPanTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    ZoomPanTest() {
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            p.fig.fix_dat[0].append({0, -50, -5, 50, 5, 0, 15});
            set_view(0, 0, 100);
        }();
    }
    // A width-limited view of half size `half` about (cx, cy), factor 1.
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
    void down(int b, float x, float y) { f.Picture1.mouse_down(b, 0, x, y); }
    void move(int b, float x, float y) { f.Picture1.mouse_move(b, 0, x, y); }
    void up(int b, float x, float y) { f.Picture1.mouse_up(b, 0, x, y); }
    // One wheel notch over the canvas: > 0 away from the user.
    void wheel(int delta) { f.Picture1.pixel_wheel(delta, 0, 100, 100); }
    bool cleared() const {
        for (const CanvasOp& op : const_cast<ZoomPanTest*>(this)->canvas().ops())
            if (op.kind == CanvasOp::Clear && op.pen.persistent) return true;
        return false;
    }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
};

TEST_F(ZoomPanTest, WheelStepsScaleTheFactorAndKeepTheCentre) {
    set_view(7, -3, 100);
    for (int i = 0; i < 3; ++i) wheel(120);  // away from the user: smaller factor
    EXPECT_NEAR(p.view.zoom_fact, 0.512, 1e-12);
    EXPECT_NEAR(p.view.view_half, 51.2, 1e-9);
    EXPECT_EQ(p.view.view_cx, 7);
    EXPECT_EQ(p.view.zoom_st, 0);
    EXPECT_EQ(p.view.wheel_zoom, 0);

    p.view.zoom_fact = 1.0;
    for (int i = 0; i < 3; ++i) wheel(-120);
    EXPECT_NEAR(p.view.zoom_fact, 1.728, 1e-12);

    // The bound is tested before the step.
    p.view.zoom_fact = 9.5e5;
    wheel(-120);
    EXPECT_NEAR(p.view.zoom_fact, 1.14e6, 1e-3);
    wheel(-120);
    EXPECT_NEAR(p.view.zoom_fact, 1.14e6, 1e-3);
}

TEST_F(ZoomPanTest, ZoomWindowTakesTheLargerSideAndRoundedCorners) {
    p.mode.cmd_word = "zoom";
    down(1, 10.4f, 19.6f);
    EXPECT_EQ(p.view.zoom_st, 2);
    move(0, -30, 40);
    EXPECT_EQ(f.hintbox.text(), "ﾏｳｽ右ﾄﾞﾗｯｸﾞでﾘｱﾙﾀｲﾑｽﾞｰﾑ、ﾏｳｽ左ｸﾘｯｸで窓ｽﾞｰﾑができます．");
    ASSERT_EQ(canvas().transient().size(), 4u);
    EXPECT_EQ(canvas().transient()[0].pen.color, forms::Color::rgb(200, 200, 200));
    down(1, 99, 99);  // the second corner is the last move's, not the click's
    EXPECT_EQ(p.view.zoom_st, 0);
    EXPECT_EQ(p.view.scale_set, 1);
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 0.2);  // 40 x 20 of a view half 100
    EXPECT_EQ(p.view.view_cx, -10);
    EXPECT_EQ(p.view.view_cy, 30);
    EXPECT_DOUBLE_EQ(p.view.view_half, 20);

    // Halves go to the even neighbour.
    set_view(0, 0, 100);
    down(1, 10.5f, 0);
    move(0, 11.5f, 20);
    EXPECT_EQ(f.zwin_x[1], 10);
    EXPECT_EQ(f.zwin_x[2], 12);
    down(1, 0, 0);
    EXPECT_EQ(p.view.view_cx, 11);
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 0.1);
}

TEST_F(ZoomPanTest, ZoomWindowWithoutSizeOrBeyondSixteenBits) {
    p.mode.cmd_word = "zoom";
    // Coincident corners: no zoom to nothing.
    down(1, 5, 5);
    move(0, 5.2f, 4.9f);
    down(1, 0, 0);
    EXPECT_EQ(p.view.zoom_st, 0);
    EXPECT_EQ(p.view.zoom_fact, 1.0);
    EXPECT_EQ(p.view.view_cx, 0);
    EXPECT_TRUE(canvas().transient().empty());

    // A corner beyond the 16-bit range keeps its old value; a sum beyond it
    // keeps the centre coordinate.
    down(1, 20000, 10);
    move(0, 40000, 30);
    EXPECT_EQ(f.zwin_x[2], 5);  // from the window before
    EXPECT_EQ(f.zwin_y[2], 30);
    move(0, 20000, 50);
    down(1, 0, 0);
    EXPECT_EQ(p.view.view_cx, 0);   // 20000 + 20000 overflows
    EXPECT_EQ(p.view.view_cy, 30);  // (10 + 50) / 2
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 0.2);
}

TEST_F(ZoomPanTest, DragZoomFollowsTheCursorHeight) {
    // Width-limited view: c0 is its bottom edge and k its height.
    const double h = f.Picture1.height(), w = f.Picture1.width();
    const double k = 2 * 100 * h / w, c0 = -k / 2;
    set_view(0, 0, 100);
    p.view.zoom_fact = 1.5;
    p.view.view_half = 100;
    p.mode.cmd_word = "zoom";
    down(2, 0, 0);  // middle height: start fraction -0.5
    EXPECT_EQ(p.view.zoom_st, 1);
    EXPECT_DOUBLE_EQ(p.mode.pan_y0, -0.5);
    move(2, 0, static_cast<float>(c0 + 0.75 * k));
    EXPECT_NEAR(f.zoom_drag_ratio, 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(p.view.zoom_fact, 1.0, 1e-6);  // 2/3 of the start factor 1.5

    // On the line y = c0 the step is passed over: no change, no redraw. The
    // centre is put where that line is y = 0.
    const double before = p.view.zoom_fact;
    p.view.view_cy = h * p.view.view_half / w;
    canvas().clear_log();
    move(2, 1, 0);
    EXPECT_EQ(p.view.zoom_fact, before);
    EXPECT_FALSE(cleared());

    // Beyond 100 the factor stays while the canvas is still redrawn.
    canvas().clear_log();
    move(2, 2, 0.01f);
    EXPECT_EQ(p.view.zoom_fact, before);
    EXPECT_TRUE(cleared());

    up(2, 0, 0);
    EXPECT_EQ(p.view.zoom_st, 0);
    EXPECT_EQ(p.view.scale_set, 1);
}

TEST_F(ZoomPanTest, ARightPressFinishesAnOpenZoomWindowFirst) {
    p.mode.cmd_word = "zoom";
    down(1, -20, -10);
    move(0, 20, 10);
    down(2, 0, 0);
    EXPECT_DOUBLE_EQ(p.view.zoom_fact, 0.2);
    EXPECT_EQ(p.view.zoom_st, 1);
    up(2, 0, 0);

    // A wheel step drops a window whose first corner was taken.
    down(1, 3, 3);
    ASSERT_EQ(p.view.zoom_st, 2);
    wheel(120);
    EXPECT_EQ(p.view.zoom_st, 0);
}

TEST_F(ZoomPanTest, PanToolMovesTheViewWithTheGrabbedPoint) {
    p.mode.cmd_word = "pan";
    down(1, 10, 10);
    move(1, 15, 12);
    EXPECT_EQ(p.view.view_cx, -5);
    EXPECT_EQ(p.view.view_cy, -2);
    move(1, 12, 20);  // the grab point stays: 2 and 10 further
    EXPECT_EQ(p.view.view_cx, -7);
    EXPECT_EQ(p.view.view_cy, -12);
    up(1, 12, 20);
    EXPECT_EQ(p.view.pan_on, 0);
    EXPECT_EQ(p.view.scale_set, 1);
    move(0, 30, 30);  // no drag, no pan
    EXPECT_EQ(p.view.view_cx, -7);
}

// Each pan step moves the figures with the pointer: a pointer position is
// told from the last one by its pixels, not by the canvas units, which shift
// with every step.
TEST_F(ZoomPanTest, PanStepsFollowThePointerPixelByPixel) {
    struct Case {
        const char* tool;
        int button;
    };
    for (const Case& c : {Case{"line", 4}, Case{"pan", 1}}) {  // middle button in any tool; the pan tool
        SCOPED_TRACE(c.tool);
        set_view(0, 0, 100);
        p.mode.cmd_word = c.tool;
        forms::Canvas& cv = f.Picture1.canvas();
        const double per_pixel = cv.scale_width() / cv.pixel_width();
        const double cx = p.view.view_cx;
        f.Picture1.pixel_mouse_down(c.button, 0, 100, 100);
        f.Picture1.pixel_mouse_move(c.button, 0, 150, 100);
        EXPECT_NEAR(p.view.view_cx, cx - 50 * per_pixel, 1e-3 * std::fabs(per_pixel));
        f.Picture1.pixel_mouse_move(c.button, 0, 200, 100);
        EXPECT_NEAR(p.view.view_cx, cx - 100 * per_pixel, 1e-3 * std::fabs(per_pixel));
        f.Picture1.pixel_mouse_move(c.button, 0, 200, 100);  // the same pixel again: no step
        EXPECT_NEAR(p.view.view_cx, cx - 100 * per_pixel, 1e-3 * std::fabs(per_pixel));
        f.Picture1.pixel_mouse_up(c.button, 0, 200, 100);
    }
}

TEST_F(ZoomPanTest, RedrawOfTheViewShowsTheEditBufferInEraseAndTrim) {
    int buffer_draws = 0;
    f.edit_tools.ebuf_draw = [&] { ++buffer_draws; };
    p.fig.tmp_dat.clear();
    p.fig.wk_cnt = 0;
    p.mode.cmd_word = "erase";
    f.redraw_view();
    EXPECT_EQ(buffer_draws, 1);
    EXPECT_TRUE(canvas().persistent().empty());  // no axes, no fixed figures

    p.mode.cmd_word = "line";
    f.redraw_view();
    EXPECT_EQ(buffer_draws, 1);
    EXPECT_FALSE(canvas().persistent().empty());
}

}  // namespace
}  // namespace lmx
