/*
 * Checks the turned-face projections. For the active face (act_plane 1 is YZ, 2 is XZ, anything
 * else is XY), the fixture loads 2D lines into wk_dat and runs either the true-size member
 * (pti_rot_*) or the projected member (pti_prj_*). It then reads the mapped ends from pta, the
 * depth direction from ofs_ang and the normal ratio from rot_n_ratio, and looks at the lines
 * recorded on a RecordingCanvas. The tests cover worked 60-degree turns, the zero-turn limit that
 * must match the plain plane mapping, the ring and box that get drawn, and the inputs that must
 * leave everything untouched.
 */
#include "main_program/projection/turned_face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"
#include "main_program/program.h"

namespace lmx {
namespace {

// Tolerance for expected values that are quoted to six decimals.
constexpr double kTol = 5e-7;  // six decimals

struct TurnedFace : testing::Test {
    // The fixture owns the Program, and p is only a shorter name for it.
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    forms::RecordingCanvas canvas;

    void set_lines(std::initializer_list<std::array<double, 4>> lines) {
        // Resetting wk_cnt first makes each call replace the earlier lines instead of adding to
        // them. A failed append ends the helper with a fatal failure.
        p.fig.wk_cnt = 0;
        for (const auto& l : lines) ASSERT_TRUE(p.fig.wk_dat.append_line(l[0], l[1], l[2], l[3]));
    }
    // Runs the true-size or projected member of the active face.
    void project(bool projected) {
        // The switch uses the same face numbering as the projection code, so face 3 and any
        // unknown value fall to the XY pair.
        switch (p.mode.act_plane) {
        case 1: projected ? pti_prj_yz(p, canvas) : pti_rot_yz(p, canvas); break;
        case 2: projected ? pti_prj_xz(p, canvas) : pti_rot_xz(p, canvas); break;
        default: projected ? pti_prj_xy(p, canvas) : pti_rot_xy(p, canvas); break;
        }
    }
};

// Worked case. In the pta values below, u runs along ang_x (30 degrees, giving 8.660254 and 5 for
// u = 10), and each unit of v adds 1.197085 along 128.794 degrees.
TEST_F(TurnedFace, RightFaceAboutXBySixtyDegrees) {
    p.mode.act_plane = 2;
    p.proj.x_rot = deg2rad(60);
    set_lines({{10, 10, 0, 0}, {10, 0, 0, 10}});
    project(false);

    EXPECT_NEAR(rad2deg(p.proj.ofs_ang), 234.896, 5e-4);
    EXPECT_NEAR(p.proj.rot_n_ratio, 0.752986, kTol);
    EXPECT_NEAR(p.fig.pta(0, 1), 1.160254, kTol);
    EXPECT_NEAR(p.fig.pta(0, 2), 14.330127, kTol);
    // The axis that stays: (u, 0) lands at u along ang_x whatever the turn.
    EXPECT_NEAR(p.fig.pta(1, 1), 10 * std::cos(deg2rad(30)), 1e-12);
    EXPECT_NEAR(p.fig.pta(1, 2), 5, 1e-12);
    // The turning axis: L = 1.197085 along phi = 128.794 degrees.
    EXPECT_NEAR(std::hypot(p.fig.pta(1, 3), p.fig.pta(1, 4)), 11.97085, 5e-6);
    EXPECT_NEAR(rad2deg(std::atan2(p.fig.pta(1, 4), p.fig.pta(1, 3))), 128.794, 5e-4);
}

// Mirror of the right-face case. The depth direction −54.896 is 180 − 234.896, and the
// turning-axis part of v = 10 comes out as (+7.5, +9.330127).
TEST_F(TurnedFace, LeftFaceAboutYBySixtyDegrees) {
    p.mode.act_plane = 1;
    p.proj.y_rot = deg2rad(60);
    set_lines({{10, 10, 10, 0}});
    project(false);

    EXPECT_NEAR(rad2deg(p.proj.ofs_ang), -54.896, 5e-4);
    EXPECT_NEAR(p.proj.rot_n_ratio, 0.752986, kTol);
    // The start (10, 10) is 8.660254 + 7.5 = 16.160254 across and −5 + 9.330127 = 4.330127 up.
    EXPECT_NEAR(p.fig.pta(0, 1), 16.160254, kTol);
    EXPECT_NEAR(p.fig.pta(0, 2), 4.330127, kTol);
    // The end (10, 0) lies on the u axis, which on this face runs along −30 degrees.
    EXPECT_NEAR(p.fig.pta(0, 3), 10 * std::cos(deg2rad(-30)), 1e-12);
    EXPECT_NEAR(p.fig.pta(0, 4), -5, 1e-12);
}

// A turn of (practically) zero gives the plane mapping of every face, the
// face's own depth direction and the ratio of its normal axis. Unequal ratios
// catch an axis taking another axis's ratio.
TEST_F(TurnedFace, ZeroTurnReproducesThePlaneMapping) {
    // Origin angles of 25 and 50 degrees give three clearly different axis ratios, which the
    // assertions below confirm before relying on them.
    p.axis.org_ang_x = 25;
    p.axis.org_ang_y = 50;
    ASSERT_TRUE(culc_axis_ratio(p.axis));
    AxisState& a = p.axis;
    ASSERT_GT(std::fabs(a.ratio_x - a.ratio_y), 0.05);
    ASSERT_GT(std::fabs(a.ratio_y - a.ratio_z), 0.05);
    ASSERT_GT(std::fabs(a.ratio_x - a.ratio_z), 0.05);

    // A turn of 1e-13 is nonzero, so the face still counts as turned and the projection actually
    // runs, yet its effect stays far below the 1e-9 tolerance.
    const double tiny = 1e-13;
    struct Case {
        int face;
        // A pointer to member chooses which of the three turn angles a case sets.
        double ProjState::*angle;
    };
    // Each face is paired twice, once with each angle that lies in its plane. The face's own
    // normal angle is left out.
    const Case cases[] = {{1, &ProjState::y_rot}, {1, &ProjState::z_rot}, {2, &ProjState::x_rot},
                          {2, &ProjState::z_rot}, {3, &ProjState::y_rot}, {3, &ProjState::x_rot}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face);
        p.proj.x_rot = p.proj.y_rot = p.proj.z_rot = 0;
        p.proj.*c.angle = tiny;
        p.mode.act_plane = static_cast<std::int16_t>(c.face);
        set_lines({{7, 3, -4, 11}});
        for (bool projected : {false, true}) {
            project(projected);
            for (int end = 0; end < 2; ++end) {
                // wk_dat columns 1 and 2 hold a line's start, and columns 3 and 4 hold its end.
                // The value of end picks the pair.
                const double u = p.fig.wk_dat(0, 1 + 2 * end), v = p.fig.wk_dat(0, 2 + 2 * end);
                ScreenPt want;
                switch (c.face) {
                // The expected point is the face's plain mapping, with each coordinate first
                // scaled by its own axis ratio.
                case 1: want = pti_yz(a, a.ratio_y * u, a.ratio_z * v); break;
                case 2: want = pti_xz(a, a.ratio_x * u, a.ratio_z * v); break;
                default: want = pti_xy(a, a.ratio_x * u, a.ratio_y * v); break;
                }
                EXPECT_NEAR(p.fig.pta(0, 1 + 2 * end), want.x, 1e-9);
                EXPECT_NEAR(p.fig.pta(0, 2 + 2 * end), want.y, 1e-9);
            }
            // Index 0 is padding, so dir and ratio can be indexed by the face number directly.
            // Angles are compared after ang_norm, so a full-turn difference does not count.
            const double dir[] = {0, a.ang_x, a.ang_y + kPi, 1.5 * kPi};
            const double ratio[] = {0, a.ratio_x, a.ratio_y, a.ratio_z};
            EXPECT_NEAR(ang_norm(p.proj.ofs_ang), ang_norm(dir[c.face]), 1e-9);
            EXPECT_NEAR(p.proj.rot_n_ratio, ratio[c.face], 1e-9);
        }
    }
}

// With the line (0, 10)-(0, 0), only the turning axis contributes, so the true length is 11.97085.
TEST_F(TurnedFace, ProjectedDataStretchesTheTurningAxisAndDrawsTheBox) {
    p.mode.act_plane = 2;
    p.proj.x_rot = deg2rad(60);
    set_lines({{0, 10, 0, 0}});
    project(false);
    const double true_len = std::hypot(p.fig.pta(0, 1), p.fig.pta(0, 2));
    // In true-size mode, the ring drawn as 36 segments is the only canvas output for this one
    // line.
    EXPECT_EQ(canvas.ops().size(), 36u);  // the ring

    canvas.clear_log();
    project(true);
    // At 60 degrees the projected length along the turning axis is exactly twice the true-size
    // length.
    EXPECT_NEAR(std::hypot(p.fig.pta(0, 1), p.fig.pta(0, 2)), 2 * true_len, 1e-9);
    EXPECT_EQ(canvas.ops().size(), 8u);  // four edges, four depth lines
}

TEST_F(TurnedFace, NothingHappensWhenNoTurnApplies) {
    struct Case {
        const char* what;
        int face;
        double x, y, z;
        bool projected;
    };
    // Each case must be refused. This covers a zero turn, a turn about the face's own normal, two
    // in-plane angles at once, a true-size turn past 90 degrees, and projected turns of 89.9 and
    // −90 degrees.
    const Case cases[] = {
        {"no angle", 1, 0, 0, 0, false},
        {"only the own normal", 1, deg2rad(30), 0, 0, false},
        {"both in-plane angles", 1, 0, deg2rad(20), deg2rad(20), false},
        {"beyond a right angle", 3, deg2rad(90.5), 0, 0, false},
        {"projected at 89.9", 2, deg2rad(89.9), 0, 0, true},
        {"projected at -90", 3, 0, deg2rad(-90), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.mode.act_plane = static_cast<std::int16_t>(c.face);
        p.proj.x_rot = c.x;
        p.proj.y_rot = c.y;
        p.proj.z_rot = c.z;
        // Sentinel values in ofs_ang, rot_n_ratio and pta reveal any write made by a refused
        // projection.
        p.proj.ofs_ang = 1.25;
        p.proj.rot_n_ratio = 0.5;
        set_lines({{1, 2, 3, 4}});
        p.fig.pta(0, 1) = 99;
        canvas.clear_log();
        project(c.projected);
        EXPECT_EQ(p.fig.pta(0, 1), 99);
        EXPECT_EQ(p.proj.ofs_ang, 1.25);
        EXPECT_EQ(p.proj.rot_n_ratio, 0.5);
        EXPECT_TRUE(canvas.ops().empty());
    }
}

// True-size mode accepts exactly 90 degrees, which is refused in projected mode. The start (0, 10)
// then lands 10 along 30 degrees, giving 8.660254 and 5.
TEST_F(TurnedFace, TrueSizeAcceptsARightAngle) {
    p.mode.act_plane = 1;
    p.proj.y_rot = deg2rad(90);
    set_lines({{0, 10, 0, 0}});
    project(false);
    // The v axis then lies along ang_x with length rx.
    EXPECT_NEAR(p.fig.pta(0, 1), 10 * std::cos(deg2rad(30)), 1e-9);
    EXPECT_NEAR(p.fig.pta(0, 2), 5, 1e-9);
}

// Even with no lines, the ring radius comes from sel_rng, and the ring is drawn in the XZ mapping
// while the left face is active.
TEST_F(TurnedFace, RingFollowsTheFarthestStartPoint) {
    p.mode.act_plane = 1;
    p.proj.y_rot = deg2rad(45);
    p.fig.wk_cnt = 0;  // no lines: the normal and the ring are still made
    p.view.sel_rng = {0, -3, -20, 5, 12};  // r2 = max(|-20|, |12|) = 20
    project(false);
    EXPECT_GT(p.proj.rot_n_ratio, 0);
    const auto& ops = canvas.ops();
    ASSERT_EQ(ops.size(), 36u);
    // The ring begins at (20, 0) and its last segment returns to that point.
    const ScreenPt start = pti_xz(p.axis, 20, 0);
    EXPECT_NEAR(ops.front().x1, start.x, 1e-9);
    EXPECT_NEAR(ops.front().y1, start.y, 1e-9);
    EXPECT_NEAR(ops.back().x2, start.x, 1e-9);  // closed
    for (const auto& op : ops) {
        EXPECT_EQ(op.pen.color, forms::Color::rgb(0xFF, 0x00, 0xFF));  // palette 13
        // Every point lies on the circle of radius 20 in the XZ plane.
        const double u = op.x1 / std::cos(p.axis.ang_x);
        const double v = op.y1 - u * std::sin(p.axis.ang_x);
        EXPECT_NEAR(std::hypot(u, v), 20, 1e-9);
    }
}

// Projected top face. The box runs one unit beyond sel_rng, so u0 = −1 and v1 = 5 + 1 = 6. Its
// depth lines end at twice view_half.
TEST_F(TurnedFace, BoxOfTheTopFaceReachesUpToTwiceTheViewHalf) {
    p.mode.act_plane = 3;
    p.proj.x_rot = deg2rad(30);
    p.view.view_half = 40;
    p.view.sel_rng = {0, 0, 0, 10, 5};
    set_lines({{0, 0, 10, 5}});
    project(true);
    const auto& ops = canvas.ops();
    ASSERT_EQ(ops.size(), 8u);
    // First edge (u0, v0)-(u0, v1) of the unturned face, then its depth line.
    const ScreenPt a = pti_xy(p.axis, -1, -1), b = pti_xy(p.axis, -1, 6);
    EXPECT_NEAR(ops[0].x1, a.x, 1e-9);
    EXPECT_NEAR(ops[0].y1, a.y, 1e-9);
    EXPECT_NEAR(ops[0].x2, b.x, 1e-9);
    EXPECT_NEAR(ops[0].y2, b.y, 1e-9);
    EXPECT_NEAR(ops[1].x2, a.x, 1e-9);
    // Twice the view_half of 40.
    EXPECT_EQ(ops[1].y2, 80);
}

TEST_F(TurnedFace, TurnedMeansAnInPlaneAngle) {
    p.mode.act_plane = 1;
    p.proj.x_rot = 1;  // the left face's own normal
    // x is the left face's normal, so a turn about x alone does not count as turned.
    EXPECT_FALSE(face_turned(p));
    p.proj.z_rot = 1;
    EXPECT_TRUE(face_turned(p));
    p.mode.act_plane = 3;
    p.proj.x_rot = 0;
    EXPECT_FALSE(face_turned(p));  // z is the top face's normal
    p.proj.x_rot = 1;
    EXPECT_TRUE(face_turned(p));
}

}  // namespace
}  // namespace lmx
