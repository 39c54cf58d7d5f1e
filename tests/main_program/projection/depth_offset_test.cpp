/*
 * Checks the depth-offset routines, which copy the working lines from pti or pta into ptid, or
 * shift pti in place, moving both ends of each row by one vector. The routines store that vector's
 * angle and length in proj.ofs_ang and proj.ofs_len. The direction comes from the active face's
 * own axis, or, for a turned face, from the caller's normal angle, with ofs_len as a ratio. SetUp
 * fills two rows of each source with distinct values, so a result from the wrong source or with a
 * wrong shift shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/depth_offset.h"
#include "main_program/program.h"

namespace lmx {
namespace {

// Degrees to radians, for the turn angles.
constexpr double kDeg = std::numbers::pi / 180.0;

class DepthOffsetTest : public testing::Test {
protected:
    // With wk_cnt 2, pti rows hold 10·i + c, for example pti(1, 3) = 13, and pta rows the same
    // plus 100. The -7 and -8 in ptid columns 0 and 5 are there to show they survive.
    void SetUp() override {
        FigureTables& f = prog->fig;
        f.wk_cnt = 2;
        for (FigTable* t : {&f.pti, &f.pta}) {
            const double base = t == &f.pti ? 0.0 : 100.0;
            for (int i = 0; i < 2; ++i)
                for (int c = 1; c <= 4; ++c) (*t)(i, c) = base + 10 * i + c;
        }
        // Columns 0 and 5 of the target keep what they hold.
        f.ptid(0, 0) = -7;
        f.ptid(0, 5) = -8;
    }
    // Every end of `to` is `from` moved by (dx, dy).
    void expect_moved(const FigTable& from, const FigTable& to, double dx, double dy) {
        // Checks both end points of both rows: columns 1 and 2, then columns 3 and 4.
        for (int i = 0; i < 2; ++i)
            for (int e = 0; e < 2; ++e) {
                SCOPED_TRACE(testing::Message() << "row " << i << " end " << e);
                EXPECT_NEAR(to(i, 1 + 2 * e), from(i, 1 + 2 * e) + dx, 1e-9);
                EXPECT_NEAR(to(i, 2 + 2 * e), from(i, 2 + 2 * e) + dy, 1e-9);
            }
    }
    std::unique_ptr<Program> prog = std::make_unique<Program>();
};

// With a depth of 10, face 1 moves by (10·cos 30°, 10·sin 30°) = (8.660…, 5), face 2 by its mirror
// image (-8.660…, 5), and face 3 straight down by 10.
TEST_F(DepthOffsetTest, FaceAxisOfEachFace) {
    prog->proj.ofs_d = 10;
    struct Case {
        int face;
        double dx, dy;
    };
    const Case cases[] = {
        {1, 8.660254037844386, 5},    // along +X behind the left face
        {2, -8.660254037844386, 5},   // along +Y behind the right face
        {3, 0, -10},                  // down behind the top face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        prog->mode.act_plane = static_cast<std::int16_t>(c.face);
        ofs_pti_ptid(*prog);
        expect_moved(prog->fig.pti, prog->fig.ptid, c.dx, c.dy);
        EXPECT_DOUBLE_EQ(prog->proj.ofs_len, 10);
    }
    // Only columns 1 to 4 are written: the markers in columns 0 and 5 are unchanged after all
    // three faces.
    EXPECT_EQ(prog->fig.ptid(0, 0), -7);
    EXPECT_EQ(prog->fig.ptid(0, 5), -8);
}

TEST_F(DepthOffsetTest, FaceRatioScalesTheDepth) {
    prog->axis.org_ang_x = prog->axis.org_ang_y = 40;
    // With both axis angles at 40°, culc_axis_ratio succeeds and sets ratio_z to about 0.666234,
    // so face 3's depth of 10 becomes about 6.66 downwards.
    ASSERT_TRUE(culc_axis_ratio(prog->axis));
    prog->mode.act_plane = 3;
    prog->proj.ofs_d = 10;
    ofs_pti_ptid(*prog);
    expect_moved(prog->fig.pti, prog->fig.ptid, 0, -10 * prog->axis.ratio_z);
    EXPECT_NEAR(prog->axis.ratio_z, 0.666234, 1e-6);
}

// A depth of 0 must give bit-for-bit copies, hence EXPECT_EQ rather than a tolerance.
TEST_F(DepthOffsetTest, ZeroDepthCopiesExactly) {
    prog->mode.act_plane = 1;
    prog->proj.ofs_d = 0;
    ofs_pti_ptid(*prog);
    for (int i = 0; i < 2; ++i)
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(prog->fig.ptid(i, c), prog->fig.pti(i, c));
}

TEST_F(DepthOffsetTest, TurnedNormalOrFaceAxis) {
    ProjState& s = prog->proj;
    prog->mode.act_plane = 2;
    s.x_rot = 60 * kDeg;  // face 2 turned about X
    // Every call overwrites ofs_len with the length it used, so along_normal resets the angle,
    // ratio and depth before each call.
    const double normal = 234.896 * kDeg, ratio = 0.752986;
    const auto along_normal = [&] {
        s.ofs_ang = normal;
        s.ofs_len = ratio;  // rot_n_ratio, as the callers set it
        s.ofs_d = 10;
    };

    along_normal();
    // Along the normal, the length is the depth times the ratio, 10 · 0.752986 = 7.52986, and the
    // angle is left as given.
    ofs_pta_ptid(*prog, false);
    EXPECT_NEAR(s.ofs_len, 7.52986, 1e-9);
    EXPECT_EQ(s.ofs_ang, normal);
    expect_moved(prog->fig.pta, prog->fig.ptid, 7.52986 * std::cos(normal), 7.52986 * std::sin(normal));

    along_normal();
    ofs_pta_ptid(*prog, true);  // "基点ｵﾌｾｯﾄ": the face's own axis
    expect_moved(prog->fig.pta, prog->fig.ptid, -8.660254037844386, 5);

    along_normal();
    // With x_rot set, the face counts as turned and the _cc variant also goes along the normal.
    ofs_pta_ptid_cc(*prog, false);  // turned: the normal
    EXPECT_NEAR(s.ofs_len, 7.52986, 1e-9);

    s.x_rot = 0;
    // A turn of face 2 about y counts as not turned, so the face's own axis (-8.66, 5) is used.
    s.y_rot = 30 * kDeg;  // about its own normal: not turned
    along_normal();
    ofs_pta_ptid_cc(*prog, false);
    expect_moved(prog->fig.pta, prog->fig.ptid, -8.660254037844386, 5);

    along_normal();
    // Same normal vector as above, but taken from pti instead of pta.
    ofs_pti_ptid2(*prog);
    expect_moved(prog->fig.pti, prog->fig.ptid, 7.52986 * std::cos(normal), 7.52986 * std::sin(normal));
}

TEST_F(DepthOffsetTest, InPlaceAndIntoPtiKeepTheirSources) {
    prog->mode.act_plane = 1;
    prog->proj.ofs_d = 10;
    const double before = prog->fig.pti(1, 3);
    // pti(1, 3) starts at 13 and gains face 1's x shift of 8.660….
    ofs_pti_self(*prog);
    EXPECT_NEAR(prog->fig.pti(1, 3), before + 8.660254037844386, 1e-9);

    // ofs_pta_pti leaves the direction as it found it, the length it used.
    prog->proj.ofs_ang = 1.25;
    prog->proj.ofs_len = 2;
    // The result overwrites the shifted pti from pta, so the comparison is pta to pti with face
    // 1's axis vector.
    ofs_pta_pti(*prog, true);
    EXPECT_EQ(prog->proj.ofs_ang, 1.25);
    EXPECT_DOUBLE_EQ(prog->proj.ofs_len, 10);
    expect_moved(prog->fig.pta, prog->fig.pti, 8.660254037844386, 5);
}

TEST_F(DepthOffsetTest, NoWorkingLinesWritesOnlyTheVector) {
    // With no working lines, ptid is untouched, but the vector for face 3 is still stored: angle
    // -π/2 and length 4.
    prog->fig.wk_cnt = 0;
    prog->mode.act_plane = 3;
    prog->proj.ofs_d = 4;
    const double before = prog->fig.ptid(0, 1);
    ofs_pti_ptid(*prog);
    EXPECT_EQ(prog->fig.ptid(0, 1), before);
    EXPECT_DOUBLE_EQ(prog->proj.ofs_ang, -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(prog->proj.ofs_len, 4);
}

}  // namespace
}  // namespace lmx
