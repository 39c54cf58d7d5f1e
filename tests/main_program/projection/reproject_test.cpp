/*
 * Tests the steps that turn the source figure into face coordinates. sel_fig_xform copies fig_line
 * into wk_dat, mirroring, turning and reversing clockwise outlines, and records start-point
 * extents. create_pti maps wk_dat onto the active face into pti; for kind 3 it first pulls wk_dat
 * toward the base point. culc_sel_range derives per-face ranges from the working lines, and
 * pti_copy copies them unmapped. Every test runs sel_fig_xform before the later steps, which read
 * what it leaves in wk_dat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/projection/reproject.h"

namespace lmx {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// Used for both coordinates of a 10-unit vector at ±30 or ±150 degrees.
constexpr double kC30 = 8.660254037844386;  // 10 cos 30

class ReprojectTest : public testing::Test {
protected:
    void source(std::initializer_list<std::array<double, 5>> rows) {
        prog->fig.fig_line.clear();
        for (const auto& r : rows) prog->fig.fig_line.append({r[0], r[1], r[2], r[3], r[4]});
    }
    // Closed square 0..10 x 0..10, counter-clockwise (inside to the left).
    void ccw_square() {
        source({{0, 0, 0, 10, 0}, {0, 10, 0, 10, 10}, {0, 10, 10, 0, 10}, {0, 0, 10, 0, 0}});
    }
    // Checks both ends of working row i to 1e-9; the kind column is not checked.
    void expect_wk(int i, double x1, double y1, double x2, double y2) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(prog->fig.wk_dat(i, 1), x1, 1e-9);
        EXPECT_NEAR(prog->fig.wk_dat(i, 2), y1, 1e-9);
        EXPECT_NEAR(prog->fig.wk_dat(i, 3), x2, 1e-9);
        EXPECT_NEAR(prog->fig.wk_dat(i, 4), y2, 1e-9);
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    Redraw r{*prog, canvas, win};
};

// Face mapping for the point (10, 0) and the point (0, 10). Face 1 sends u to -30 degrees and v
// straight up. Face 2 sends u to 30 degrees and v up. Face 3 sends u to 30 degrees and v to 150
// degrees. For example, on face 1, (10, 0) goes to (8.660254, -5).
TEST_F(ReprojectTest, SquareOnEachFaceLandsWhereTheMappingSays) {
    ccw_square();
    struct Case {
        int face;
        double x10_0[2];  // (10, 0)
        double x0_10[2];  // (0, 10)
    };
    const Case cases[] = {
        {1, {kC30, -5}, {0, 10}},
        {2, {kC30, 5}, {0, 10}},
        {3, {kC30, 5}, {-kC30, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        prog->mode.act_plane = static_cast<std::int16_t>(c.face);
        sel_fig_xform(*prog);
        create_pti(r);
        const FigTable& pti = prog->fig.pti;
        EXPECT_EQ(prog->fig.wk_cnt, 4);
        EXPECT_NEAR(pti(0, 1), 0, 1e-12);  // base point stays at the origin
        EXPECT_NEAR(pti(0, 2), 0, 1e-12);
        EXPECT_NEAR(pti(0, 3), c.x10_0[0], 1e-6);
        EXPECT_NEAR(pti(0, 4), c.x10_0[1], 1e-6);
        EXPECT_NEAR(pti(3, 1), c.x0_10[0], 1e-6);
        EXPECT_NEAR(pti(3, 2), c.x0_10[1], 1e-6);
        // The far corner is the sum of the two axis vectors.
        EXPECT_NEAR(pti(1, 3), c.x10_0[0] + c.x0_10[0], 1e-6);
        EXPECT_NEAR(pti(1, 4), c.x10_0[1] + c.x0_10[1], 1e-6);
    }
}

// Each face coordinate is scaled by its axis ratio before mapping. On face 1, u is y (×2 = 20
// along -30 degrees) and v is z (×3 = 30 up). On face 2, u is x (×0.5 = 5 along 30 degrees). On
// face 3, v is y (20 along 150 degrees).
TEST_F(ReprojectTest, RatiosScaleTheFaceCoordinates) {
    prog->axis.ratio_x = 0.5;
    prog->axis.ratio_y = 2.0;
    prog->axis.ratio_z = 3.0;
    source({{0, 10, 10, 10, 10}});
    struct Case {
        int face;
        double x, y;
    };
    // u scaled by the ratio of the axis it stands for, v likewise.
    const Case cases[] = {
        {1, 20 * std::cos(-30 * kDeg), 20 * std::sin(-30 * kDeg) + 30},
        {2, 5 * std::cos(30 * kDeg), 5 * std::sin(30 * kDeg) + 30},
        {3, 5 * std::cos(30 * kDeg) + 20 * std::cos(150 * kDeg),
         5 * std::sin(30 * kDeg) + 20 * std::sin(150 * kDeg)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        prog->mode.act_plane = static_cast<std::int16_t>(c.face);
        sel_fig_xform(*prog);
        create_pti(r);
        EXPECT_NEAR(prog->fig.pti(0, 1), c.x, 1e-9);
        EXPECT_NEAR(prog->fig.pti(0, 2), c.y, 1e-9);
    }
}

// Mirroring negates x, then fig_ang turns the end counter-clockwise about the origin. For example,
// (3, 1) mirrored is (-3, 1), and turning that by 90 degrees gives (-1, -3). The cases cover
// starts with x > 0, x < 0 and x = 0.
TEST_F(ReprojectTest, MirrorAndFigureAngleTurnEveryEnd) {
    struct Case {
        int mirror;
        double ang_deg;
        double x, y;    // source end
        double ex, ey;  // expected working end
    };
    const Case cases[] = {
        {1, 90, 3, 1, -1, -3},            // the mirrored end lies left of the axis
        {0, 90, 3, 1, -1, 3},             // x > 0
        {0, 90, -3, 1, -1, -3},           // x < 0
        {0, 90, 0, 2, -2, 0},             // x = 0
        {0, 180, 0, -2, 0, 2},            // x = 0, y < 0
        {1, 0, 3, 1, -3, 1},              // mirror alone
        {0, 0, 3, 1, 3, 1},               // unchanged
        {0, 270, 2, 2, 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mirror << " " << c.ang_deg << " (" << c.x << ", " << c.y << ")");
        prog->proj.fig_mirror = static_cast<std::int16_t>(c.mirror);
        prog->proj.fig_ang = c.ang_deg * kDeg;
        source({{0, c.x, c.y, c.x, c.y}});
        sel_fig_xform(*prog);
        expect_wk(0, c.ex, c.ey, c.ex, c.ey);
    }
}

// A clockwise outline is reversed: the last line comes first with its ends swapped, and each kind
// moves with its line. ptid is used to assemble the reversed rows. A counter-clockwise outline
// keeps its order and its kinds, such as kind 5 on row 2.
TEST_F(ReprojectTest, ClockwiseOutlineIsReversedCounterClockwiseKept) {
    // Clockwise square with kinds 7, 8, 9, 6 to follow the rows.
    source({{7, 0, 0, 0, 10}, {8, 0, 10, 10, 10}, {9, 10, 10, 10, 0}, {6, 10, 0, 0, 0}});
    sel_fig_xform(*prog);
    ASSERT_EQ(prog->fig.wk_cnt, 4);
    // Last line first, ends swapped, kinds follow their lines.
    expect_wk(0, 0, 0, 10, 0);
    expect_wk(1, 10, 0, 10, 10);
    expect_wk(2, 10, 10, 0, 10);
    expect_wk(3, 0, 10, 0, 0);
    EXPECT_EQ(prog->fig.wk_dat(0, 0), 6);
    EXPECT_EQ(prog->fig.wk_dat(3, 0), 7);
    // The reversed rows were assembled in ptid.
    EXPECT_EQ(prog->fig.ptid(1, 1), 10);
    EXPECT_EQ(prog->fig.ptid(1, 0), 9);

    ccw_square();
    prog->fig.fig_line(2, 0) = 5;
    sel_fig_xform(*prog);
    expect_wk(0, 0, 0, 10, 0);
    expect_wk(2, 10, 10, 0, 10);
    EXPECT_EQ(prog->fig.wk_dat(2, 0), 5);
}

// Globe mode leaves the clockwise order alone and does not write column 0, so the 42 placed there
// survives.
TEST_F(ReprojectTest, SphereModeSkipsOrientationAndKinds) {
    source({{2, 0, 0, 0, 10}, {2, 0, 10, 10, 10}, {2, 10, 10, 10, 0}, {2, 10, 0, 0, 0}});
    prog->fig.wk_dat(0, 0) = 42;
    prog->proj.globe_mode = 1;
    sel_fig_xform(*prog);
    expect_wk(0, 0, 0, 0, 10);  // clockwise, yet not reversed
    EXPECT_EQ(prog->fig.wk_dat(0, 0), 42);
}

// sel_rng[1..4] are min x, min y, max x and max y of start points only. The starts (1,2), (-3,5)
// and (7,-1) give -3, -1, 7, 5; ends such as (99, -99) are ignored.
TEST_F(ReprojectTest, StartPointExtentsIgnoreEndPoints) {
    source({{0, 1, 2, 50, 2}, {0, -3, 5, 4, 60}, {0, 7, -1, 99, -99}});
    sel_fig_xform(*prog);
    const auto& s = prog->view.sel_rng;
    EXPECT_EQ(s[1], -3);
    EXPECT_EQ(s[2], -1);
    EXPECT_EQ(s[3], 7);
    EXPECT_EQ(s[4], 5);
}

// Face 2 takes u as x and v as z over both ends. x runs from -2 to 8 (span 10) and z from -4 to 9
// (span 13). The unused y range is reset to 0, overwriting 77.
TEST_F(ReprojectTest, FaceRangesTakeBothEndsOnTheFaceAxes) {
    source({{0, -2, 1, 8, 5}, {0, 3, -4, 1, 9}});
    sel_fig_xform(*prog);
    ViewState& v = prog->view;
    prog->mode.act_plane = 2;  // u on x, v on z
    v.rng_min_y[2] = 77;
    culc_sel_range(*prog);
    EXPECT_EQ(v.rng_min_x[2], -2);
    EXPECT_EQ(v.rng_max_x[2], 8);
    EXPECT_EQ(v.rng_min_z[2], -4);
    EXPECT_EQ(v.rng_max_z[2], 9);
    EXPECT_EQ(v.rng_min_y[2], 0);
    EXPECT_EQ(v.rng_max_y[2], 0);
    EXPECT_EQ(v.rng_x, 10);
    EXPECT_EQ(v.rng_y, 0);
    EXPECT_EQ(v.rng_z, 13);

    prog->mode.act_plane = 1;  // u on y, v on z
    culc_sel_range(*prog);
    EXPECT_EQ(v.rng_min_y[1], -2);
    EXPECT_EQ(v.rng_max_y[1], 8);
    EXPECT_EQ(v.rng_x, 0);

    // No working lines: nothing changes.
    prog->fig.fig_line.clear();
    sel_fig_xform(*prog);
    prog->mode.act_plane = 3;
    v.rng_min_x[3] = 123;
    culc_sel_range(*prog);
    EXPECT_EQ(v.rng_min_x[3], 123);
}

// Radius 10 and slope 60 degrees. The end (12, 16) lies 20 from the base point, twice the radius.
class ConePullTest : public ReprojectTest {
protected:
    void SetUp() override {
        prog->mode.tmeth1_kind = 3;
        prog->mode.act_plane = 2;
        prog->proj.cyl_rad = 10;
        prog->proj.cone_ang = 60 * kDeg;
        // An end at twice the radius, one at the base point.
        source({{0, 12, 16, 0, 0}});
        sel_fig_xform(*prog);
    }
};

// The distance 20 becomes 15 along the same direction (0.6, 0.8), giving (9, 12). The base-point
// end stays at the origin.
TEST_F(ConePullTest, SixtyDegreesPullsTwiceTheRadiusToOneAndAHalf) {
    create_pti(r);
    expect_wk(0, 0.6 * 15, 0.8 * 15, 0, 0);
}

// No pull happens at slope 0, with win.proj set, or for kind 2; the end stays at (12, 16).
TEST_F(ConePullTest, NoPullAtZeroDegreesForProjectedDataOrOtherKinds) {
    prog->proj.cone_ang = 0;
    create_pti(r);
    expect_wk(0, 12, 16, 0, 0);

    prog->proj.cone_ang = 60 * kDeg;
    win.proj = true;
    create_pti(r);
    expect_wk(0, 12, 16, 0, 0);

    win.proj = false;
    prog->mode.tmeth1_kind = 2;
    create_pti(r);
    expect_wk(0, 12, 16, 0, 0);
}

// create_pti keeps the unpulled points. A second call gives the same (9, 12), not a further pull,
// and slope 0 brings back (12, 16). After sel_fig_xform loads new lines, they are pulled afresh:
// 30 becomes 20, so at 60 degrees the part beyond the radius is halved in both cases.
TEST_F(ConePullTest, SecondProjectionOfTheSameLinesIsNotPulledAgain) {
    create_pti(r);
    const double x = prog->fig.pti(0, 1), y = prog->fig.pti(0, 2);
    create_pti(r);
    expect_wk(0, 9, 12, 0, 0);
    EXPECT_DOUBLE_EQ(prog->fig.pti(0, 1), x);
    EXPECT_DOUBLE_EQ(prog->fig.pti(0, 2), y);

    // A changed slope pulls from the original points.
    prog->proj.cone_ang = 0;
    create_pti(r);
    expect_wk(0, 12, 16, 0, 0);

    // New working lines are pulled afresh.
    prog->proj.cone_ang = 60 * kDeg;
    source({{0, 0, 30, 0, 0}});
    sel_fig_xform(*prog);
    create_pti(r);
    expect_wk(0, 0, 20, 0, 0);
}

// pti_copy copies columns 0..4 of wk_dat into pti unchanged, kind included, with no face mapping.
TEST_F(ReprojectTest, PtiCopyKeepsFaceCoordinatesAndKinds) {
    source({{3, 1, 2, 3, 4}});
    sel_fig_xform(*prog);
    pti_copy(*prog);
    for (int c = 0; c <= 4; ++c) EXPECT_EQ(prog->fig.pti(0, c), prog->fig.wk_dat(0, c));
}

}  // namespace
}  // namespace lmx
