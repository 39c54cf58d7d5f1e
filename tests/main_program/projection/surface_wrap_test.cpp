#include "main_program/projection/surface_wrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/turned_face.h"
#include "main_program/program.h"

namespace lmx {
namespace {

constexpr double kTol = 5e-6;

// Right face at 30/30: face point (u, v) on screen at pti_xz(u, v); points
// are lifted along the Y axis (150 degrees).
struct SurfaceWrap : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    SurfaceWrapState s;
    forms::RecordingCanvas canvas;
    std::vector<std::string> reports;

    void SetUp() override {
        p.mode.act_plane = 2;
        p.settings.dev_tyuu_num = 36;
        p.proj.cyl_rad = 50;
        p.solids.cen_axis[1] = 0;
        p.solids.cen_axis[2] = 0;
        p.solids.cen_axis[3] = 10;
        p.solids.cen_axis[4] = 0;
        p.set_limit_reporter([this](const FigTable& t, int) { reports.push_back(t.name()); });
    }

    // Working lines and their plane mapping (as create_pti leaves them).
    void set_lines(const std::vector<std::array<double, 4>>& lines) {
        p.fig.wk_cnt = 0;
        for (const auto& l : lines) {
            ASSERT_TRUE(p.fig.wk_dat.append_line(l[0], l[1], l[2], l[3]));
            const int i = p.fig.wk_cnt - 1;
            for (int e = 0; e < 2; ++e) {
                const ScreenPt q = pti_xz(p.axis, l[2 * e], l[2 * e + 1]);
                p.fig.pti(i, 1 + 2 * e) = q.x;
                p.fig.pti(i, 2 + 2 * e) = q.y;
            }
        }
    }

    // End `end` of piece `row` in pta is face point (u, v) lifted by h.
    void expect_lifted(int row, int end, double u, double v, double h) {
        SCOPED_TRACE(testing::Message() << "piece " << row << " end " << end);
        const ScreenPt q = pti_xz(p.axis, u, v);
        const double dir = p.axis.ang_y + kPi;
        EXPECT_NEAR(p.fig.pta(row, 1 + 2 * end), q.x + h * std::cos(dir), kTol);
        EXPECT_NEAR(p.fig.pta(row, 2 + 2 * end), q.y + h * std::sin(dir), kTol);
    }

    double piece_dir(int row, int end) {
        return rad2deg(vec_ang(s.piece_face(row, 1 + 2 * end), s.piece_face(row, 2 + 2 * end)));
    }
};

TEST_F(SurfaceWrap, CylinderCutsALineAcrossTheAxis) {
    set_lines({{5, -20, 5, 30}});
    pti_cyl(p, s);
    ASSERT_EQ(p.fig.wk_cnt, 4);
    const double v[] = {-20, -7.465295, 5.192541, 17.753687, 30};
    const double h[] = {4.174243, 0.560447, 0.270356, 3.258085, 10};
    for (int k = 0; k < 4; ++k) {
        expect_lifted(k, 0, 5, v[k], h[k]);
        expect_lifted(k, 1, 5, v[k + 1], h[k + 1]);
    }
    // Edge lines at distance R on either side of the axis.
    EXPECT_NEAR(p.solids.cen_axis[6], 50, 1e-12);
    EXPECT_NEAR(p.solids.cen_axis[10], -50, 1e-12);
}

TEST_F(SurfaceWrap, CylinderKeepsUncutLinesWhole) {
    set_lines({{0, 30, 10, 30},    // parallel inside: lifted by 10
               {0, -60, 10, -60},  // parallel beyond: by R
               {0, 0, 10, 0},      // on the axis: unchanged
               {0, 60, 10, 90}});  // both beyond the left edge: by R
    pti_cyl(p, s);
    ASSERT_EQ(p.fig.wk_cnt, 4);
    expect_lifted(0, 0, 0, 30, 10);
    expect_lifted(0, 1, 10, 30, 10);
    expect_lifted(1, 0, 0, -60, 50);
    expect_lifted(1, 1, 10, -60, 50);
    expect_lifted(2, 0, 0, 0, 0);
    expect_lifted(2, 1, 10, 0, 0);
    expect_lifted(3, 0, 0, 60, 50);
    expect_lifted(3, 1, 10, 90, 50);
}

TEST_F(SurfaceWrap, CylinderLineBeyondTheEdgeEndsStraightFromTheEdge) {
    set_lines({{5, 20, 5, 80}});
    pti_cyl(p, s);
    const int last = p.fig.wk_cnt - 1;
    ASSERT_GE(last, 1);
    expect_lifted(last, 0, 5, 50, 50);
    expect_lifted(last, 1, 5, 80, 50);
    expect_lifted(0, 0, 5, 20, 50 - std::sqrt(2500.0 - 400.0));
}

// A first end beyond the edge gives the piece from it to the edge and then
// the samples from the edge on; the edge point is not repeated, so no
// zero-length piece is made and the line cuts like its reverse.
TEST_F(SurfaceWrap, CylinderLineFromBeyondTheEdgeMakesNoZeroLengthPiece) {
    set_lines({{5, 20, 5, 80}});
    pti_cyl(p, s);
    const int forward = p.fig.wk_cnt;
    set_lines({{5, 80, 5, 20}});
    pti_cyl(p, s);
    ASSERT_EQ(p.fig.wk_cnt, forward);
    for (int k = 0; k < p.fig.wk_cnt; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(dist_2p(s.piece_face(k, 1), s.piece_face(k, 2), s.piece_face(k, 3), s.piece_face(k, 4)), 1e-6);
    }
    expect_lifted(0, 0, 5, 80, 50);
    expect_lifted(0, 1, 5, 50, 50);
    expect_lifted(1, 0, 5, 50, 50);
    expect_lifted(forward - 1, 1, 5, 20, 50 - std::sqrt(2500.0 - 400.0));
}

TEST_F(SurfaceWrap, CylinderOnATurnedFaceStartsFromTheTurnedLines) {
    p.proj.x_rot = deg2rad(60);
    set_lines({{0, 30, 10, 30}});
    pti_rot_xz(p, canvas);
    const double turned[] = {p.fig.pta(0, 1), p.fig.pta(0, 2), p.fig.pta(0, 3), p.fig.pta(0, 4)};
    pti_cyl(p, s);
    EXPECT_EQ(s.depth_dir, p.proj.ofs_ang);
    EXPECT_EQ(s.depth_ratio, p.proj.rot_n_ratio);
    EXPECT_EQ(p.proj.ofs_len, p.proj.rot_n_ratio);
    const double lift = 10 * p.proj.rot_n_ratio;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p.fig.pti(0, c + 1), turned[c]);
        const double d = c % 2 == 0 ? std::cos(p.proj.ofs_ang) : std::sin(p.proj.ofs_ang);
        EXPECT_NEAR(p.fig.pta(0, c + 1), turned[c] + lift * d, 1e-9);
    }
}

TEST_F(SurfaceWrap, ConeLiftsByDistanceFromTheBaseCircle) {
    p.proj.cone_ang = deg2rad(30);
    set_lines({{100, 0, 50, 0},     // radial: one piece
               {-100, 0, 100, 0}}); // through the centre: two pieces
    pti_cone(p, s, false);
    ASSERT_EQ(p.fig.wk_cnt, 3);
    expect_lifted(0, 0, 100, 0, 28.867513);
    expect_lifted(0, 1, 50, 0, 0);
    expect_lifted(1, 0, -100, 0, 28.867513);
    expect_lifted(1, 1, 0, 0, -28.867513);
    expect_lifted(2, 0, 0, 0, -28.867513);
    expect_lifted(2, 1, 100, 0, 28.867513);

    p.proj.cone_ang = 0;
    set_lines({{100, 0, 50, 0}});
    pti_cone(p, s, false);
    expect_lifted(0, 0, 100, 0, 0);
}

TEST_F(SurfaceWrap, ProjectedConeCutsAtEqualAngleSteps) {
    set_lines({{100, 0, 50, 100}});
    pti_cone(p, s, false);  // measured along the slope: never cut
    EXPECT_EQ(p.fig.wk_cnt, 1);

    set_lines({{100, 0, 50, 100}});
    pti_cone(p, s, true);
    ASSERT_EQ(p.fig.wk_cnt, 7);
    EXPECT_NEAR(piece_dir(0, 1), 9.062136, 1e-6);
    EXPECT_NEAR(piece_dir(1, 1), 18.124271, 1e-6);
    EXPECT_NEAR(piece_dir(6, 1), 63.434949, 1e-6);
    for (int k = 1; k < 7; ++k) EXPECT_EQ(s.piece_face(k, 1), s.piece_face(k - 1, 3));
}

TEST_F(SurfaceWrap, ProjectedConeSweepsAcrossTheSeam) {
    const double a1 = deg2rad(-175), a2 = deg2rad(170);
    set_lines({{100 * std::cos(a1), 100 * std::sin(a1), 100 * std::cos(a2), 100 * std::sin(a2)}});
    pti_cone(p, s, true);
    ASSERT_EQ(p.fig.wk_cnt, 2);
    EXPECT_NEAR(piece_dir(0, 1), 177.5, 1e-6);
    EXPECT_NEAR(piece_dir(1, 1), 170, 1e-6);
}

TEST_F(SurfaceWrap, ConeLineFromTheCentreStaysOneRadialPiece) {
    p.proj.cone_ang = deg2rad(30);
    set_lines({{0, 0, 100, 50}});
    pti_cone(p, s, true);
    ASSERT_EQ(p.fig.wk_cnt, 1);
    const double tan30 = std::tan(deg2rad(30));
    expect_lifted(0, 0, 0, 0, -50 * tan30);
    expect_lifted(0, 1, 100, 50, (std::hypot(100.0, 50.0) - 50) * tan30);
}

TEST_F(SurfaceWrap, PiecesStopAtTheTableAndReportOnce) {
    p.settings.dev_tyuu_num = 3600;  // about 900 pieces a quarter turn
    std::vector<std::array<double, 4>> lines(12, {100, 0, 0, 100});
    set_lines(lines);
    pti_cone(p, s, true);
    EXPECT_EQ(p.fig.wk_cnt, kPieceRows);
    EXPECT_EQ(reports, std::vector<std::string>{"piece_scr"});
    EXPECT_NEAR(p.fig.pta(kPieceRows - 1, 1), p.fig.pta(kPieceRows - 2, 3), 1e-9);
}

TEST_F(SurfaceWrap, CylinderCutPointsStopAtTheListAndReportOnce) {
    p.settings.dev_tyuu_num = 4000;  // about 2000 samples edge to edge
    set_lines({{5, -80, 5, 80}, {6, -80, 6, 80}, {7, -80, 7, 80}});
    pti_cyl(p, s);
    EXPECT_EQ(reports, std::vector<std::string>{"cut_pts"});
    EXPECT_EQ(p.fig.wk_cnt, 3 * (kCutPointRows - 1));
    // Each line starts at its own end, lifted by R.
    expect_lifted(0, 0, 5, -80, 50);
    expect_lifted(kCutPointRows - 1, 0, 6, -80, 50);
}

}  // namespace
}  // namespace lmx
