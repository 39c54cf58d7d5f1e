// The rectangle preview of the srec tool and the circle preview of the
// circle tool, in parallel views and in perspective.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/view_fit.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::CanvasOp;

constexpr double kDeg = std::numbers::pi / 180.0;

// Each test's temporary folder, with the cadlink placed in it before the program starts; it is
// declared before `s` in the fixture so it already exists when `s` is built from `folder.dir`.
struct Folder {
    test::TempDir dir{"prev"};
    Folder() { test::put_cadlink(dir); }
};

struct PreviewTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    PreviewTest() {
        // The setup runs in a lambda so a failed ASSERT_TRUE returns from it and skips the
        // remaining steps; the test then fails with what the program said.
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            f.edit_tools.fix_line_rec = [this] { ++fixes; };
            ViewState& v = p.view;
            // A view centred on the origin with a width extent of 100 and no height limit, its
            // bounding box running from x = -50 to 50 on y = 0.
            v.view_cx = v.view_cy = 0.0;
            v.ext_w = 100, v.ext_h = 0, v.zoom_fact = 1.0;
            v.bb_min = {0, -50, 0, 0, 0};
            v.bb_max = {0, 50, 0, 0, 0};
            v.pic_w = f.Picture1.width(), v.pic_h = f.Picture1.height();
            // The scale is derived from the extents and picture size set above, so these must be
            // filled in first; `scale_set` marks the result as ready.
            set_view_scale(v, f.Picture1.canvas());
            v.scale_set = 1;
            // With auto redraw off, as during a pointer move, the previews drawn by `rub_rec` and
            // `rub_cir` show up in the canvas's transient operations.
            f.Picture1.canvas().set_auto_redraw(false);
        }();
    }
    forms::RecordingCanvas& canvas() { return *f.Picture1.recording(); }
    // Keeps only the line operations, so markers and other shapes do not affect the counts.
    std::vector<CanvasOp> lines() {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : canvas().transient())
            if (op.kind == CanvasOp::Line) out.push_back(op);
        return out;
    }
    // Direction of P -> Q in radians.
    static double dir(double px, double py, double qx, double qy) { return std::atan2(qy - py, qx - px); }
    // Comparing the sine of the difference treats directions that differ by pi as parallel, so a
    // side may run either way along the axis; failures print both angles in degrees.
    static void expect_parallel(double a, double b) {
        EXPECT_NEAR(std::sin(a - b), 0.0, 1e-9) << a / kDeg << " vs " << b / kDeg;
    }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
    int fixes = 0;
};

TEST_F(PreviewTest, RectangleOnTheSideFacesKeepsTheDragXs) {
    const double xs = 3.1, ys = 2.7, xe = 17.3, ye = -6.9;
    for (int face : {1, 2}) {
        SCOPED_TRACE(face);
        p.mode.act_plane = static_cast<std::int16_t>(face);
        // Clearing the canvas between faces leaves only this face's four lines for `lines()`.
        canvas().refresh();
        ASSERT_TRUE(f.rub_rec(xs, ys, xe, ye));
        const ModeState& m = p.mode;
        EXPECT_EQ(m.rect_c1_x, xs);  // exactly, not through a crossing
        EXPECT_EQ(m.rect_c2_x, xe);
        // On face 1 the sides run along the Y axis angle, on face 2 along the X axis angle; each
        // corner is reached from the opposite drag point along that direction.
        const double a = face == 1 ? p.axis.ang_y : p.axis.ang_x;
        expect_parallel(dir(m.rect_c1_x, m.rect_c1_y, xe, ye), a);
        expect_parallel(dir(m.rect_c2_x, m.rect_c2_y, xs, ys), a);
        const auto l = lines();
        ASSERT_EQ(l.size(), 4u);
        for (const CanvasOp& op : l) {
            EXPECT_EQ(op.pen.width, 3);
            EXPECT_EQ(op.pen.color, pal_color(p, kColRubber));
            EXPECT_FALSE(op.pen.persistent);
        }
        EXPECT_EQ(l[0].x1, xs);
        EXPECT_EQ(l[1].x2, xe);
    }
    // After the preview the pen is back to width 1.
    EXPECT_EQ(canvas().draw_width(), 1);
}

// Dragging the vertical diagonal (0, 0) to (0, 10) gives a rhombus whose sides run along the X and
// Y axis angles, with four equal sides.
TEST_F(PreviewTest, RectangleOnTheTopFaceIsARhombusAlongTheAxes) {
    p.mode.act_plane = 3;
    ASSERT_TRUE(f.rub_rec(0, 0, 0, 10));
    const ModeState& m = p.mode;
    expect_parallel(dir(0, 0, m.rect_c1_x, m.rect_c1_y), p.axis.ang_x);
    expect_parallel(dir(m.rect_c1_x, m.rect_c1_y, 0, 10), p.axis.ang_y);
    expect_parallel(dir(0, 0, m.rect_c2_x, m.rect_c2_y), p.axis.ang_y);
    const double side = std::hypot(m.rect_c1_x, m.rect_c1_y);
    EXPECT_NEAR(std::hypot(m.rect_c1_x, m.rect_c1_y - 10), side, 1e-9);
    EXPECT_NEAR(std::hypot(m.rect_c2_x, m.rect_c2_y), side, 1e-9);
    EXPECT_NEAR(m.rect_c1_x, -m.rect_c2_x, 1e-9);

    // Without projection: the axis-parallel rectangle of the two corners.
    p.mode.tmeth1_kind = 4;
    ASSERT_TRUE(f.rub_rec(1, 2, 5, 8));
    // Without projection the corners are (xs, ye) and (xe, ys): here (1, 8) and (5, 2).
    EXPECT_EQ(m.rect_c1_x, 1);
    EXPECT_EQ(m.rect_c1_y, 8);
    EXPECT_EQ(m.rect_c2_x, 5);
    EXPECT_EQ(m.rect_c2_y, 2);
}

TEST_F(PreviewTest, RectangleWithParallelGuidesIsRefusedAndNotFixed) {
    // Guides: a horizontal line from (-20, 0) to (20, 0) and a vertical one from (0, -20) to (0,
    // 20), whose ends the drag snaps to.
    p.fig.tmp_dat.clear();
    p.fig.tmp_dat.append({0, -20, 0, 20, 0});
    p.fig.tmp_dat.append({0, 0, -20, 0, 20});
    p.mode.cmd_word = "srec";
    p.mode.act_plane = 3;
    f.Picture1.mouse_move(0, 0, -19, 0.5f);
    f.Picture1.mouse_down(1, 0, -19, 0.5f);
    f.Picture1.mouse_move(1, 0, 0.5f, 19);
    // The start near (-19, 0.5) snaps to the end (-20, 0), and the drag end near (0.5, 19) to (0,
    // 20).
    EXPECT_EQ(p.mode.drag_st_x, -20);
    EXPECT_EQ(p.mode.drag_ed_y, 20);
    EXPECT_EQ(p.mode.drag_moved, 1);

    // Both axes along one line: the corners have no crossing.
    const double c1x = p.mode.rect_c1_x, c1y = p.mode.rect_c1_y;
    // Turning Y by pi onto X's line leaves the two side directions with no crossing.
    p.axis.ang_y = p.axis.ang_x + std::numbers::pi;
    canvas().clear_log();
    f.Picture1.mouse_move(1, 0, 19, 0.5f);
    // The refused move clears `drag_moved`, keeps the previous corners and draws no line.
    EXPECT_EQ(p.mode.drag_moved, 0);
    EXPECT_EQ(p.mode.rect_c1_x, c1x);
    EXPECT_EQ(p.mode.rect_c1_y, c1y);
    for (const CanvasOp& op : canvas().transient()) EXPECT_NE(op.kind, CanvasOp::Line);
    EXPECT_FALSE(f.rub_rec(0, 0, 5, 5));
}

TEST_F(PreviewTest, PerspectiveRectangleFollowsTheVanishingPoints) {
    PersState& ps = p.pers;
    ps.pers_mode = 1;
    ps.vp1_x = -200, ps.vp1_y = 50;
    ps.vp2_x = 300, ps.vp2_y = 50;
    ps.vp3_x = 40, ps.vp3_y = -500;
    const double xs = 0, ys = 0, xe = 30, ye = 20;
    // The cross product of AB and AC, zero when C lies on line AB.
    const auto through = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);  // 0 when C is on line AB
    };
    // Turned, tilted, looking down: face 3 between vanishing points 1 and 2.
    ps.pers_rot_r = 0.5, ps.pers_rot_c = 0.3, ps.pers_view_ang_r = 0.2;
    p.mode.act_plane = 3;
    ASSERT_TRUE(f.rub_rec(xs, ys, xe, ye));
    const ModeState& m = p.mode;
    // The first corner lies on the line from S toward vanishing point 1 and on the line from E
    // toward vanishing point 2.
    EXPECT_NEAR(through(xs, ys, ps.vp1_x, ps.vp1_y, m.rect_c1_x, m.rect_c1_y), 0, 1e-6);
    EXPECT_NEAR(through(xe, ye, ps.vp2_x, ps.vp2_y, m.rect_c1_x, m.rect_c1_y), 0, 1e-6);
    // Face 1 with a level view: vertical sides that keep the drag's x.
    ps.pers_view_ang_r = 0.0;
    p.mode.act_plane = 1;
    ASSERT_TRUE(f.rub_rec(xs, ys, xe, ye));
    EXPECT_EQ(m.rect_c1_x, xs);
    EXPECT_EQ(m.rect_c2_x, xe);
    EXPECT_NEAR(through(xe, ye, ps.vp1_x, ps.vp1_y, m.rect_c1_x, m.rect_c1_y), 0, 1e-6);
    // Unturned and level: the axis-parallel rectangle.
    ps.pers_rot_r = ps.pers_rot_c = 0.0;
    ASSERT_TRUE(f.rub_rec(xs, ys, xe, ye));
    EXPECT_EQ(m.rect_c1_x, xs);
    EXPECT_EQ(m.rect_c1_y, ye);
    // S on the line E - vanishing point: no corner there.
    ps.pers_rot_r = 0.5, ps.pers_rot_c = 0.3, ps.pers_view_ang_r = 0.2;
    p.mode.act_plane = 3;
    // S (-100, 50), vp1, E (100, 50) and vp2 all lie on y = 50, so both lines are the same line
    // and meet in no single corner.
    EXPECT_FALSE(f.rub_rec(-100, 50, 100, 50));  // S to vp1 along E to vp2
}

// With 36 divisions each chord spans 10 degrees; the first point is at 10 degrees, radius 5 scaled
// by the axis ratios, projected by `pti_xy` and offset by the snap point (4, -2).
TEST_F(PreviewTest, CirclePreviewOnTheTopFace) {
    p.settings.cir_div = 36;
    p.mode.circle_dia = 10;
    p.mode.act_plane = 3;
    f.snap_x = 4, f.snap_y = -2;
    f.rub_cir();
    const FigTable& t = p.mode.cir_prev;
    const ScreenPt first = pti_xy(p.axis, 5 * std::sin(10 * kDeg) * p.axis.ratio_x,
                                  5 * std::cos(10 * kDeg) * p.axis.ratio_y);
    EXPECT_NEAR(t(1, 1), 4 + first.x, 1e-12);
    EXPECT_NEAR(t(1, 2), -2 + first.y, 1e-12);
    // Rows are numbered from 1 and hold a chord's start in columns 1 and 2 and its end in columns
    // 3 and 4; each chord starts where the one before ended.
    for (int k = 1; k < 36; ++k) {
        EXPECT_EQ(t(k, 3), t(k + 1, 1));
        EXPECT_EQ(t(k, 4), t(k + 1, 2));
    }
    EXPECT_EQ(t(36, 3), t(1, 1));  // closed
    EXPECT_EQ(t(36, 4), t(1, 2));
    const auto l = lines();
    ASSERT_EQ(l.size(), 36u);
    EXPECT_EQ(l[0].pen.width, 3);
    EXPECT_EQ(l[0].pen.color, pal_color(p, kColRubber));
    EXPECT_EQ(canvas().draw_width(), 1);
}

// The x coordinate uses the sine and y the cosine: at 2 pi the point is (1 + 0, 2 + 5) = (1, 7).
TEST_F(PreviewTest, CircleWithoutProjectionIsATrueCircleOfAnyDivision) {
    p.mode.tmeth1_kind = 4;
    p.mode.circle_dia = 10;
    f.snap_x = 1, f.snap_y = 2;
    for (int div : {36, 100, 150}) {
        SCOPED_TRACE(div);
        p.settings.cir_div = static_cast<std::int16_t>(div);
        canvas().refresh();
        f.rub_cir();
        ASSERT_EQ(static_cast<int>(lines().size()), div);
        const FigTable& t = p.mode.cir_prev;
        for (int k = 1; k <= div; ++k) EXPECT_NEAR(std::hypot(t(k, 1) - 1, t(k, 2) - 2), 5, 1e-12);
        EXPECT_NEAR(t(div, 1), 1, 1e-12);  // the last point at the angle 2 pi
        EXPECT_NEAR(t(div, 2), 7, 1e-12);
    }

    // No diameter: nothing drawn, the chords kept.
    const double kept = p.mode.cir_prev(1, 1);
    p.mode.circle_dia = 0;
    canvas().refresh();
    f.snap_x = 50;
    f.rub_cir();
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(p.mode.cir_prev(1, 1), kept);
}

TEST_F(PreviewTest, PerspectiveCircleIsCentredOnTheSnapped3DPoint) {
    p.pers.pers_mode = 1;
    p.mode.act_plane = 2;
    p.settings.cir_div = 4;
    p.mode.circle_dia = 2;
    // A plain picture: (x, y, z) -> (x + 0.5 y, z).
    f.culc_pers_pt = [](Program& pr, double x, double y, double z) {
        pr.pers.pers_pt_res[1] = x + 0.5 * y;
        pr.pers.pers_pt_res[2] = z;
    };
    FigTable& l = p.pers.pers_line[2];
    // Rows are {0, x1, y1, z1, x2, y2, z2}: (0, 3, 0) to (10, 3, 0), and (4, 3, -5) to (4, 3, 5),
    // which cross at (4, 3, 0).
    l.append({0, 0, 3, 0, 10, 3, 0});
    l.append({0, 4, 3, -5, 4, 3, 5});
    p.mode.near_idx = 0;
    f.snap_at_end = 1;
    f.snap_end_no = 1;  // the end (10, 3, 0)
    f.rub_cir();
    const FigTable& t = p.mode.cir_prev;
    // Four divisions put the points at pi/2, pi, 3 pi/2 and 2 pi; with r = 1, (10, 3, 1) maps to
    // (11.5, 1) and (11, 3, 0) to (12.5, 0).
    EXPECT_NEAR(t(4, 1), 10 + 1.5, 1e-12);  // angle 2 pi: (Qx, Qy, Qz + r)
    EXPECT_NEAR(t(4, 2), 1, 1e-12);
    EXPECT_NEAR(t(1, 1), 11 + 1.5, 1e-12);  // angle pi / 2: (Qx + r, Qy, Qz)
    EXPECT_NEAR(t(1, 2), 0, 1e-12);

    f.snap_at_end = 0;
    f.snap_cross_idx = 1;  // the crossing (4, 3, 0) of the two lines
    f.rub_cir();
    EXPECT_NEAR(t(4, 1), 4 + 1.5, 1e-12);
    EXPECT_NEAR(t(4, 2), 1, 1e-12);

    // Without the perspective picture nothing is drawn.
    f.culc_pers_pt = nullptr;
    canvas().refresh();
    f.rub_cir();
    EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace lmx
