/*
 * Checks the work-plane rectangle. wplane_draw encloses the active face's figure range with a 30
 * percent margin on each side, shifts it by the screen offsets and, when a box is ticked, by
 * plane_depth along the face's own direction. It then records the offset vector in ofs_ang and
 * ofs_len. wplane_draw_3v sets the face's own vector before the perpendicular offset. The fixture
 * puts left-face figures in y 0..100 and z 0..50.
 */
#include "main_program/projection/work_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"
#include "main_program/program.h"

namespace lmx {
namespace {

// Left face figures spanning y 0..100 and z 0..50.
struct WorkPlane : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    PlaneOptions o;
    forms::RecordingCanvas canvas;

    void SetUp() override {
        p.mode.act_plane = 1;
        p.view.rng_min_y[1] = 0;
        p.view.rng_max_y[1] = 100;
        p.view.rng_min_z[1] = 0;
        p.view.rng_max_z[1] = 50;
        p.view.rng_x = 0;
        p.view.rng_y = 100;
        p.view.rng_z = 50;
    }

    // The drawn corners A, B, C, D against the face corners shifted by (dx, dy).
    void expect_rectangle(double dx, double dy) {
        const auto& ops = canvas.ops();
        ASSERT_EQ(ops.size(), 4u);
        // The corners come from the 30 percent margins: 30 on y (−30..130) and 15 on z (−15..65),
        // listed in drawing order A, B, C, D.
        const double c[4][2] = {{-30, -15}, {130, -15}, {130, 65}, {-30, 65}};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const ScreenPt s = pti_yz(p.axis, c[k][0], c[k][1]);
            const ScreenPt e = pti_yz(p.axis, c[(k + 1) % 4][0], c[(k + 1) % 4][1]);
            EXPECT_NEAR(ops[k].x1, s.x + dx, 1e-9);
            EXPECT_NEAR(ops[k].y1, s.y + dy, 1e-9);
            EXPECT_NEAR(ops[k].x2, e.x + dx, 1e-9);
            EXPECT_NEAR(ops[k].y2, e.y + dy, 1e-9);
            // Each edge is drawn with a width-10 green pen, and the canvas draw width is back at 1
            // afterwards.
            EXPECT_EQ(ops[k].pen.width, 10);
            EXPECT_EQ(ops[k].pen.color, forms::Color::rgb(0, 0x80, 0));  // palette 2
        }
        EXPECT_EQ(canvas.draw_width(), 1);
    }
};

TEST_F(WorkPlane, EnclosesTheFiguresWithThirtyPercentMargins) {
    o.scr_ofs_x = 3;
    o.scr_ofs_y = -2;
    p.proj.plane_depth = 10;  // no offset box ticked: not moved
    wplane_draw(p, o, canvas);
    expect_rectangle(3, -2);
}

TEST_F(WorkPlane, BaseOffsetMovesAlongTheFaceAxis) {
    p.proj.plane_depth = 10;
    o.off_chk = true;
    wplane_draw(p, o, canvas);
    // plane_depth 10 along ang_x (30 degrees) moves the box by 10·cos 30° = 8.660254 and 10·sin
    // 30° = 5.
    expect_rectangle(8.660254037844386, 5);
    EXPECT_DOUBLE_EQ(p.proj.ofs_ang, p.axis.ang_x);
    EXPECT_DOUBLE_EQ(p.proj.ofs_len, 10);
}

TEST_F(WorkPlane, PerpendicularOffsetAloneUsesTheVectorInEffect) {
    p.proj.plane_depth = 10;
    // With only the perpendicular box ticked, the vector already in effect is used: 4 along 90
    // degrees gives (0, 4).
    p.proj.ofs_ang = deg2rad(90);
    p.proj.ofs_len = 4;
    o.poff_chk = true;
    wplane_draw(p, o, canvas);
    expect_rectangle(0, 4);

    // The three-view variant sets the face's own vector.
    canvas.clear_log();
    wplane_draw_3v(p, o, canvas);
    expect_rectangle(8.660254037844386, 5);
}

TEST_F(WorkPlane, FacesMapTheirOwnAxes) {
    p.mode.act_plane = 3;
    p.view.rng_min_x[3] = 0;
    p.view.rng_max_x[3] = 10;
    p.view.rng_min_y[3] = 0;
    p.view.rng_max_y[3] = 0;  // figures on one line: no margin across it
    p.view.rng_x = 10;
    p.view.rng_y = 0;
    p.proj.plane_depth = 2;
    o.off_chk = true;
    wplane_draw(p, o, canvas);
    const auto& ops = canvas.ops();
    ASSERT_EQ(ops.size(), 4u);
    // A = (−3, 0): the x range 0..10 gets a margin of 3, and the empty y range gets none.
    const ScreenPt a = pti_xy(p.axis, -3, 0);
    EXPECT_NEAR(ops[0].x1, a.x, 1e-9);
    EXPECT_NEAR(ops[0].y1, a.y - 2, 1e-9);  // top face moves straight down
    EXPECT_NEAR(ops[1].y1, ops[1].y2, 1e-9);  // collapsed edge B-C
}

TEST_F(WorkPlane, SwitchedOffDrawsNothingAndKeepsTheOffset) {
    // WorkPlane_off stops both variants before any drawing or offset update, so the preset offset
    // survives.
    o.WorkPlane_off = true;
    o.off_chk = true;
    p.proj.ofs_ang = 0.5;
    p.proj.ofs_len = 7;
    wplane_draw(p, o, canvas);
    wplane_draw_3v(p, o, canvas);
    EXPECT_TRUE(canvas.ops().empty());
    EXPECT_EQ(p.proj.ofs_ang, 0.5);
    EXPECT_EQ(p.proj.ofs_len, 7);
}

}  // namespace
}  // namespace lmx
