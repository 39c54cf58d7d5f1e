/*
 * Table-driven checks of the geometry helpers. They cover angles, distances and rotations,
 * perpendicular feet, line and segment crossings, point-on-segment and 3D point classes, and
 * point-in-outline tests that read end points from EdgeTable views of row arrays. Helpers that
 * write into GeomRecords fields are checked for the fields they write and the ones they leave
 * alone, and point-returning forms are checked with found(). kNoResult is the value expected where
 * a helper finds no answer.
 */
#include "main_program/projection/geometry.h"

#include "main_program/projection/figure_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace lmx {
namespace {

// Tolerance for results that are exact up to rounding.
constexpr double kEps = 1e-12;
// NaN and infinity inputs check that ang_norm returns NaN rather than looping.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---- Angles, distances, rotations ----

struct AngleCase {
    const char* what;
    double got;
    double want;
};

TEST(GeometryAngles, Table) {
    const double pi = kPi;
    // Some cases pin the conventions. A zero vector gives -π/2, and a dy of 1e-10 counts as level
    // while a dx of 1e-9 counts as upright. ang_2p answers in 0 to 2π (5π/4), while ang_2p_pm
    // gives -3π/4 for the same direction. ang_2p_rot subtracts the turn, 0 - π/2. pol_x(1, π, 2) =
    // 1 + 2·cos π = -1, and dist3d over (2, 3, 6) gives 7.
    const AngleCase cases[] = {
        {"vec_ang zero vector", vec_ang(0, 0), -pi / 2},
        {"vec_ang tiny dy right", vec_ang(5, 1e-10), 0},
        {"vec_ang tiny dy left", vec_ang(-5, 1e-10), pi},
        {"vec_ang lower left", vec_ang(-1, -1), -3 * pi / 4},
        {"vec_ang upper left", vec_ang(-1, 1), 3 * pi / 4},
        {"vec_ang dx at tolerance is vertical", vec_ang(1e-9, 3), pi / 2},
        {"vec_ang down", vec_ang(0, -2), -pi / 2},
        {"ang_2p lower left", ang_2p(0, 0, -1, -1), 5 * pi / 4},
        {"ang_2p same point", ang_2p(0, 0, 0, 0), 0},
        {"ang_2p almost vertical down", ang_2p(0, 0, 1e-10, -2), -pi / 2},
        {"ang_2p up", ang_2p(1, 1, 1, 5), pi / 2},
        {"ang_2p right", ang_2p(1, 1, 4, 1), 0},
        {"ang_2p_pm lower left", ang_2p_pm(0, 0, -1, -1), -3 * pi / 4},
        {"ang_2p_pm left", ang_2p_pm(0, 0, -1, 0), pi},
        {"ang_2p_pm upper left", ang_2p_pm(0, 0, -1, 1), 3 * pi / 4},
        {"ang_2p_rot by quarter turn", ang_2p_rot(0, 0, 1, 0, pi / 2), -pi / 2},
        {"ang_2p_rot by zero", ang_2p_rot(1, 1, 2, 2, 0), pi / 4},
        {"ang_norm negative quarter", ang_norm(-pi / 2), 3 * pi / 2},
        {"ang_norm full turn", ang_norm(2 * pi), 0},
        {"ang_norm two turns", ang_norm(4 * pi + 0.5), 0.5},
        {"ang_norm in range", ang_norm(1.0), 1.0},
        {"line_ang_from first quadrant", line_ang_from(1, 1, 0), pi / 4},
        {"line_ang_from half turn added", line_ang_from(-1, 1, 0), 3 * pi / 4},
        {"line_ang_from half turn taken", line_ang_from(1, 1, -pi), pi / 4 - pi},
        {"line_ang_from vertical up", line_ang_from(0, 2, 0), pi / 2},
        {"line_ang_from vertical down", line_ang_from(0, -2, -pi / 2), -pi / 2},
        {"arc_cos 0", arc_cos(0), pi / 2},
        {"arc_sin 0.5", arc_sin(0.5), pi / 6},
        {"arc_cos 0.5", arc_cos(0.5), pi / 3},
        {"ang_slope right", ang_slope(1, 1), pi / 4},
        {"ang_slope left", ang_slope(1, -1), pi / 4 + pi},
        {"deg2rad", deg2rad(180), pi},
        {"rad2deg", rad2deg(pi / 2), 90},
        {"dist_2p", dist_2p(1, 1, 4, 5), 5},
        {"dist2_2p", dist2_2p(1, 1, 4, 5), 25},
        {"dist3d", dist3d(0, 0, 0, 2, 3, 6), 7},
        {"vec_len", vec_len(3, 4), 5},
        {"pol_x", pol_x(1, pi, 2), -1},
        {"pol_y", pol_y(1, pi / 2, 2), 3},
    };
    // The label names the failing case, because the values themselves are computed in the array.
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-12) << c.what;
}

TEST(GeometryAngles, AngNormNeverLoopsAndStaysInRange) {
    EXPECT_TRUE(std::isnan(ang_norm(kNaN)));
    EXPECT_TRUE(std::isnan(ang_norm(kInf)));
    EXPECT_TRUE(std::isnan(ang_norm(-kInf)));
    // Huge and tiny inputs, of either sign, still land in [0, 2π).
    for (double a : {1e300, -1e300, 1e18, -7.5e15, 1e6 * kPi + 0.25, -1e-300, -1e-20}) {
        const double r = ang_norm(a);
        EXPECT_GE(r, 0.0) << a;
        EXPECT_LT(r, 2 * kPi) << a;
    }
    // A thousand whole turns plus 0.5 reduce to 0.5 within 1e-9, and the negative case to 2π -
    // 0.5.
    EXPECT_NEAR(ang_norm(1000 * 2 * kPi + 0.5), 0.5, 1e-9);
    EXPECT_NEAR(ang_norm(-1000 * 2 * kPi - 0.5), 2 * kPi - 0.5, 1e-9);
}

TEST(GeometryAngles, ArcFunctionsAtAndBeyondDomainEdgeGiveLimits) {
    EXPECT_DOUBLE_EQ(arc_sin(1.0), kPi / 2);
    EXPECT_DOUBLE_EQ(arc_sin(-1.0), -kPi / 2);
    // Arguments past ±1, by rounding or by far, clamp to the limits instead of giving NaN.
    EXPECT_DOUBLE_EQ(arc_sin(1.0 + 1e-15), kPi / 2);
    EXPECT_DOUBLE_EQ(arc_sin(-3.0), -kPi / 2);
    EXPECT_DOUBLE_EQ(arc_cos(1.0), 0.0);
    EXPECT_DOUBLE_EQ(arc_cos(-1.0), kPi);
    EXPECT_DOUBLE_EQ(arc_cos(2.0), 0.0);
    EXPECT_DOUBLE_EQ(arc_cos(-1.0 - 1e-15), kPi);
    // Continuous towards the edge.
    EXPECT_NEAR(arc_sin(1.0 - 1e-12), kPi / 2, 2e-6);
    EXPECT_NEAR(arc_cos(-1.0 + 1e-12), kPi, 2e-6);
}

TEST(GeometryRotation, WritesRotPtAndLeavesElementZero) {
    GeomRecords rec;
    // rot_pt[0] is preset to 42 to show that only elements 1 and 2 are written.
    rec.rot_pt[0] = 42;
    // Turning (2, 1) a quarter turn counter-clockwise about (1, 1) moves the offset (1, 0) to (0,
    // 1), giving (1, 2).
    rot_pt_cen(rec, 2, 1, 1, 1, kPi / 2);
    EXPECT_NEAR(rec.rot_pt[1], 1, kEps);
    EXPECT_NEAR(rec.rot_pt[2], 2, kEps);
    // (0, -3) turned a quarter about the origin gives (3, 0).
    rot_pt_org(rec, 0, -3, kPi / 2);
    EXPECT_NEAR(rec.rot_pt[1], 3, kEps);
    EXPECT_NEAR(rec.rot_pt[2], 0, kEps);
    rot_pt_org(rec, 0, 0, 1.234);
    EXPECT_EQ(rec.rot_pt[1], 0);
    EXPECT_EQ(rec.rot_pt[2], 0);
    rot_pt_cen(rec, 5, 7, 5, 7, 2.0);  // point on the centre gives the centre
    EXPECT_EQ(rec.rot_pt[1], 5);
    EXPECT_EQ(rec.rot_pt[2], 7);
    rot_pt_org(rec, -2, 0, kPi / 2);  // x < 0 branch
    EXPECT_NEAR(rec.rot_pt[1], 0, kEps);
    EXPECT_NEAR(rec.rot_pt[2], -2, kEps);
    EXPECT_EQ(rec.rot_pt[0], 42);
}

TEST(GeometryHline, Table) {
    struct Case {
        double x1, y1, x2, y2, y, want;
    };
    // hline_x gives the x where the level line at y meets the segment, or kNoResult. A level
    // segment lying on the line gives its first end's x.
    const Case cases[] = {
        {0, 0, 4, 2, 1, 2},             // through the middle
        {0, 0, 4, 2, 2.5, kNoResult},   // above the segment
        {0, 0, 4, 2, -0.1, kNoResult},  // below
        {3, 0, 3, 5, 2, 3},             // vertical segment
        {1, 2, 6, 2, 2, 1},             // horizontal segment on the line: first end
        {0, 0, 4, 2, 2, 4},             // through the upper end
        {4, 2, 0, 0, 0, 0},             // through the lower end, reversed
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(hline_x(c.x1, c.y1, c.x2, c.y2, c.y), c.want, kEps)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " y=" << c.y;
    }
}

// ---- Feet ----

TEST(GeometryFeet, Table) {
    // Seg gives kNoResult when the foot lies beyond the segment, Clamp moves it to the nearer end
    // and sets foot_clamped, and Line uses the whole line.
    enum Kind { Seg, Clamp, Line };
    struct Case {
        Kind kind;
        double x1, y1, x2, y2, px, py;
        double fx, fy;
        int clamped;
    };
    const Case cases[] = {
        {Seg, 0, 0, 10, 0, 5, 5, 5, 0, 0},
        {Seg, 0, 0, 10, 0, 12, 5, kNoResult, kNoResult, 0},
        {Clamp, 0, 0, 10, 0, 12, 5, 10, 0, 1},
        {Clamp, 0, 0, 10, 0, -3, 2, 0, 0, 1},
        {Clamp, 0, 0, 10, 0, 4, -2, 4, 0, 0},
        {Line, 0, 0, 10, 0, 12, 5, 12, 0, 0},
        {Seg, 2, 0, 2, 10, 3, 7, 2, 7, 0},
        {Seg, 2, 0, 2, 5, 3, 7, kNoResult, kNoResult, 0},
        {Seg, 0, 0, 4, 4, 0, 4, 2, 2, 0},      // slanted
        {Line, 0, 0, 4, 4, 10, 0, 5, 5, 0},    // slanted, beyond the segment
        {Clamp, 0, 0, 4, 4, 10, 0, 4, 4, 1},
    };
    for (const auto& c : cases) {
        GeomRecords rec;
        // 7 is a marker: only the clamping foot overwrites foot_clamped.
        rec.foot_clamped = 7;
        switch (c.kind) {
            case Seg: perp_foot_seg(rec, c.x1, c.y1, c.x2, c.y2, c.px, c.py); break;
            case Clamp: perp_foot_clamp(rec, c.x1, c.y1, c.x2, c.y2, c.px, c.py); break;
            case Line: perp_foot_line(rec, c.x1, c.y1, c.x2, c.y2, c.px, c.py); break;
        }
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " P(" << c.px << "," << c.py << ")");
        EXPECT_NEAR(rec.foot_x, c.fx, 1e-9);
        EXPECT_NEAR(rec.foot_y, c.fy, 1e-9);
        if (c.kind == Clamp) EXPECT_EQ(rec.foot_clamped, c.clamped);
        else EXPECT_EQ(rec.foot_clamped, 7);  // only the clamping foot writes it
    }
}

TEST(GeometryFeet, NearerEndTieGivesSecond) {
    GeomRecords rec;
    // (5, 3) is equally far from both ends, and the tie goes to the second end.
    nearer_pt(rec, 0, 0, 10, 0, 5.0f, 3.0f);
    EXPECT_EQ(rec.foot_x, 10);
    EXPECT_EQ(rec.foot_y, 0);
    nearer_pt(rec, 0, 0, 10, 0, 4.9f, 0.0f);
    EXPECT_EQ(rec.foot_x, 0);
    EXPECT_EQ(rec.foot_y, 0);
}

// ---- Intersections ----

struct CrossCase {
    const char* what;
    double x1, y1, x2, y2, x3, y3, x4, y4;
    double cx, cy;
};

TEST(GeometryCross, SegCrossRules) {
    // The rules check shared ends before the general crossing. Matching first ends give that end,
    // and a first end meeting the second's end gives that point. Collinear segments sharing an end
    // give the shared end, and matching second ends give that end. Collinear overlap without a
    // shared end, or the same segment in either direction, gives no point. Ends 1e-12 apart count
    // as shared.
    const CrossCase cases[] = {
        {"plain crossing", 0, 0, 10, 0, 5, -5, 5, 5, 5, 0},
        {"misses beyond the end", 0, 0, 10, 0, 11, -5, 11, 5, kNoResult, kNoResult},
        {"shared first ends (rule 1)", 0, 0, 10, 10, 0, 0, 10, 0, 0, 0},
        {"first meets second's end (rule 2)", 0, 0, 10, 10, 10, 0, 0, 0, 0, 0},
        {"collinear overlap, no shared end", 0, 0, 10, 0, 5, 0, 20, 0, kNoResult, kNoResult},
        {"collinear, shared end (rule 3)", 0, 0, 10, 0, 10, 0, 20, 0, 10, 0},
        {"shared second ends (rule 4)", 0, 0, 10, 0, 5, 5, 10, 0, 10, 0},
        {"T-junction", 0, 0, 10, 0, 5, 0, 5, 5, 5, 0},
        {"same segment twice", 0, 0, 10, 0, 0, 0, 10, 0, kNoResult, kNoResult},
        {"same segment reversed", 0, 0, 10, 5, 10, 5, 0, 0, kNoResult, kNoResult},
        {"both vertical", 1, 0, 1, 5, 1, 2, 1, 8, kNoResult, kNoResult},
        {"parallel slanted", 0, 0, 4, 4, 0, 1, 4, 5, kNoResult, kNoResult},
        {"collinear slanted overlap", 0, 0, 4, 4, 2, 2, 6, 6, kNoResult, kNoResult},
        {"general crossing", 0, 0, 4, 4, 0, 4, 4, 0, 2, 2},
        {"general, beyond one segment", 0, 0, 1, 1, 0, 4, 4, 0, kNoResult, kNoResult},
        {"vertical first, slanted second", 2, -5, 2, 5, 0, 0, 4, 4, 2, 2},
        {"horizontal first, slanted second", 0, 3, 10, 3, 0, 0, 4, 4, 3, 3},
        {"slanted first, horizontal second", 0, 0, 4, 4, 0, 3, 10, 3, 3, 3},
        {"ends 1e-12 apart are the same (rule 1)", 0, 0, 1, 1, 1e-12, 0, 2, 2, 0, 0},
    };
    for (const auto& c : cases) {
        GeomRecords rec;
        seg_cross(rec, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4);
        EXPECT_NEAR(rec.crs_x, c.cx, 1e-9) << c.what;
        EXPECT_NEAR(rec.crs_y, c.cy, 1e-9) << c.what;
    }
}

TEST(GeometryCross, LineCross) {
    // line_cross meets the whole lines. y = x and y = -x + 5 meet at (2.5, 2.5), and x = 3 meets y
    // = 2x at (3, 6). Unlike seg_cross, ends 1e-12 apart are not taken as shared.
    const CrossCase cases[] = {
        {"infinite lines meet outside both", 0, 0, 1, 1, 5, 0, 6, -1, 2.5, 2.5},
        {"shared end taken directly", 0, 0, 1, 1, 1, 1, 3, 0, 1, 1},
        {"ends 1e-12 apart are different", 0, 0, 1, 1, 1e-12, 0, 2, 2, kNoResult, kNoResult},
        {"parallel", 0, 0, 1, 1, 0, 1, 1, 2, kNoResult, kNoResult},
        {"both vertical", 1, 0, 1, 1, 2, 0, 2, 1, kNoResult, kNoResult},
        {"vertical and slanted", 3, 0, 3, 1, 0, 0, 1, 2, 3, 6},
    };
    for (const auto& c : cases) {
        GeomRecords rec;
        line_cross(rec, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4);
        EXPECT_NEAR(rec.crs_x, c.cx, 1e-9) << c.what;
        EXPECT_NEAR(rec.crs_y, c.cy, 1e-9) << c.what;
    }
    // Ends 1e-12 apart: the lines are crossed, not the first end taken.
    const GeoPt p = line_cross(0, 0, 1, 1, 1e-12, 0, 2, -2);
    EXPECT_TRUE(p.found());
    EXPECT_NE(p.x, 0.0);
}

TEST(GeometryCross, LineCrossXy) {
    // Two upright lines give the first line's first point, (1, 5), while other parallel or
    // identical lines give no point.
    const CrossCase cases[] = {
        {"vertical and y = 2x", 3, -1, 3, 1, 0, 0, 1, 2, 3, 6},
        {"y = 2x and vertical", 0, 0, 1, 2, 3, -1, 3, 1, 3, 6},
        {"two verticals: first point", 1, 5, 1, 6, 2, 0, 2, 1, 1, 5},
        {"general", 0, 0, 4, 4, 0, 4, 4, 0, 2, 2},
        {"parallel non-vertical: none", 0, 0, 1, 1, 0, 1, 1, 2, kNoResult, kNoResult},
        {"same line: none", 0, 0, 1, 1, 2, 2, 3, 3, kNoResult, kNoResult},
        {"parallel horizontal: none", 0, 0, 1, 0, 0, 1, 5, 1, kNoResult, kNoResult},
    };
    for (const auto& c : cases) {
        GeomRecords rec;
        // -5 marks element 0, which line_cross_xy must leave alone.
        rec.cross_pt[0] = -5;
        line_cross_xy(rec, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4);
        EXPECT_NEAR(rec.cross_pt[1], c.cx, 1e-9) << c.what;
        EXPECT_NEAR(rec.cross_pt[2], c.cy, 1e-9) << c.what;
        EXPECT_EQ(rec.cross_pt[0], -5) << c.what;
    }
}

// ---- Point against segment ----

TEST(GeometryPointSeg, OnAndInSegment) {
    struct Case {
        double x1, y1, x2, y2, px, py;
        bool on, in;
    };
    // pt_on_seg includes the ends and pt_in_seg excludes them; pt_in_seg takes the point first. A
    // point 1e-6 off the segment fails both.
    const Case cases[] = {
        {0, 0, 10, 0, 10, 1e-12, true, false},  // end point within tolerance
        {0, 0, 10, 0, 10.5, 0, false, false},   // outside the box
        {0, 0, 10, 0, 5, 5e-11, true, true},    // twice the area 5e-10 < 1e-9
        {0, 0, 10, 0, 0, 0, true, false},       // end point
        {0, 0, 10, 0, 5, 0, true, true},
        {0, 0, 10, 0, 5, 1e-6, false, false},
        {3, 0, 3, 8, 3, 4, true, true},         // vertical
        {3, 0, 3, 8, 3, 9, false, false},
        {0, 0, 4, 4, 2, 2, true, true},         // slanted
        {4, 4, 0, 0, 1, 1.1, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pt_on_seg(c.x1, c.y1, c.x2, c.y2, c.px, c.py), c.on) << c.px << "," << c.py;
        EXPECT_EQ(pt_in_seg(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.in) << c.px << "," << c.py;
    }
}

TEST(GeometryPointSeg, Seg3dClass) {
    struct Case {
        double px, py, pz;
        int want;
    };
    // Class 1 is on the segment, 2 is beyond the second end, 3 is before the first end and 0 is
    // off the line. With a tolerance of 0.001, 10.0005 still counts as on.
    const Case cases[] = {
        {5, 0, 0, 1}, {15, 0, 0, 2}, {-5, 0, 0, 3}, {5, 1, 0, 0},
        {0, 0, 0, 1}, {10, 0, 0, 1}, {10.0005, 0, 0, 1},  // ends, extended by tol
        {5, 0.0001, 0, 1},                                // squared distance below tol
    };
    for (const auto& c : cases) {
        std::int16_t cls = 99;
        pt_seg3d_class(cls, 0, 0, 0, 10, 0, 0, c.px, c.py, c.pz, 0.001);
        EXPECT_EQ(cls, c.want) << c.px << "," << c.py << "," << c.pz;
    }
    std::int16_t cls = 99;
    // A segment of zero length gives class -1.
    pt_seg3d_class(cls, 1, 2, 3, 1, 2, 3, 5, 0, 0, 0.001);
    EXPECT_EQ(cls, -1);
    // The returning form gives the class directly: (0, 0, 5) lies on the segment along z.
    EXPECT_EQ(pt_seg3d_class(0, 0, 0, 0, 0, 10, 0, 0, 5, 0.001), 1);
}

// ---- Point-in-outline tests ----

using Row6 = std::array<double, 6>;
using Row7 = std::array<double, 7>;

struct Edge {
    double x1, y1, x2, y2;
};

// Builds rows with the ends in columns 1 to 4 and zeros after them; Row6 or Row7 sets the row
// width the EdgeTable is read with.
template <class Row>
std::vector<Row> table_of(const std::vector<Edge>& edges) {
    std::vector<Row> t;
    for (const Edge& e : edges) {
        Row r{};
        r[0] = 9;  // kind column, never read
        r[1] = e.x1;
        r[2] = e.y1;
        r[3] = e.x2;
        r[4] = e.y2;
        t.push_back(r);
    }
    return t;
}

// The unit square runs counter-clockwise, and the diamond's corners sit at the middles of the
// square's sides.
const std::vector<Edge> kUnitSquare = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
const std::vector<Edge> kDiamond = {
    {0, 0.5, 0.5, 0}, {0.5, 0, 1, 0.5}, {1, 0.5, 0.5, 1}, {0.5, 1, 0, 0.5}};

// out_chk_t1 is true for points outside the outline or on it, and false only strictly inside.
TEST(GeometryOutline, OutChkT1OnUnitSquare) {
    const auto t = table_of<Row7>(kUnitSquare);
    const EdgeTable outl(t.data());
    struct Case {
        double x, y;
        bool outside_or_on;
    };
    const Case cases[] = {
        {0.5, 0.5, false},  // inside
        {2, 0.5, true},     // outside right
        {-1, 0.5, true},    // outside left
        {0.5, 0, true},     // on an edge
        {2, 1, true},       // ray along the top edge: two down notes, n = 2
        {2, 0, true},       // ray along the bottom edge: two up notes, n = 2
        {0.5, 2, true},     // above
    };
    for (const auto& c : cases) {
        EXPECT_EQ(out_chk_t1(outl, 4, c.x, c.y), c.outside_or_on) << c.x << "," << c.y;
    }
    EXPECT_TRUE(out_chk_t1(outl, 0, 0.5, 0.5));  // no outline: outside
}

// The crossing ray runs towards -x. From (2, 1) it meets only the vertex, once, so the point is
// inside; from (4, 1) it also meets the right edge, two crossings, so the point is outside.
TEST(GeometryOutline, VertexThePathPassesThroughCountsOnce) {
    // Triangle with a vertex at (0, 1) on the ray through (2, 1).
    const auto t = table_of<Row6>({{0, 1, 3, 0}, {3, 0, 3, 3}, {3, 3, 0, 1}});
    const EdgeTable tri(t.data());
    EXPECT_FALSE(out_chk_t1(tri, 3, 2, 1));  // inside
    EXPECT_TRUE(in_chk_t4(tri, 3, 2, 1));
    EXPECT_FALSE(out_chk_t4(tri, 3, 2, 1));
    EXPECT_TRUE(in_chk_t5(tri, 3, 2, 1));
    EXPECT_TRUE(out_chk_t1(tri, 3, 4, 1));  // outside right: vertex + right edge
    EXPECT_FALSE(in_chk_t4(tri, 3, 4, 1));
    EXPECT_TRUE(out_chk_t4(tri, 3, 4, 1));
    EXPECT_FALSE(in_chk_t5(tri, 3, 4, 1));
}

// From (0.6, 0.5) the ray passes the left corner (0, 0.5) once, so the point is inside. From (1.2,
// 0.5) it passes both side corners, so the point is outside.
TEST(GeometryOutline, DiamondVertexOnRayCountedOnce) {
    const auto wk = table_of<Row6>(kDiamond);
    const auto fig = table_of<Row7>(kDiamond);
    EXPECT_TRUE(in_chk_t5(EdgeTable(wk.data()), 4, 0.6, 0.5));
    EXPECT_TRUE(in_chk_t6(EdgeTable(fig.data()), 4, 0.6, 0.5));
    EXPECT_FALSE(in_chk_t5(EdgeTable(wk.data()), 4, 1.2, 0.5));
    EXPECT_FALSE(in_chk_t5(EdgeTable(wk.data()), 4, 0.5, 0.0));  // vertex, strict side
}

TEST(GeometryOutline, RingTestsSkipRowZeroAndIncludeEdges) {
    // Row 0 is the ring's centre row; an edge placed there must not count.
    std::vector<Edge> ring = {{-5, 0.5, -4, 0.6}};
    ring.insert(ring.end(), kUnitSquare.begin(), kUnitSquare.end());
    const auto t = table_of<Row6>(ring);
    const EdgeTable r(t.data());
    const int cnt = static_cast<int>(ring.size());
    for (auto* test : {&in_chk_t2, &in_chk_t3}) {
        EXPECT_TRUE(test(r, cnt, 0.5, 0.5));    // inside
        EXPECT_FALSE(test(r, cnt, 2, 0.5));     // outside
        EXPECT_TRUE(test(r, cnt, 1, 0.5));      // on an edge
        EXPECT_FALSE(test(r, cnt, -4.5, 0.55));  // on the row-0 edge: not an edge of the ring
        EXPECT_FALSE(test(r, 1, 0.5, 0.5));     // only the centre row: empty ring
    }
}

// A point on an edge makes both in_chk_t4 and out_chk_t4 true, because the edge answer comes
// before the crossing count.
TEST(GeometryOutline, OnEdgeAnswersFirstForPtiTests) {
    const auto t = table_of<Row6>(kUnitSquare);
    const EdgeTable pti(t.data());
    EXPECT_TRUE(in_chk_t4(pti, 4, 0.5, 0));
    EXPECT_TRUE(out_chk_t4(pti, 4, 0.5, 0));
    EXPECT_TRUE(in_chk_t4(pti, 4, 0.5, 0.5));
    EXPECT_FALSE(out_chk_t4(pti, 4, 0.5, 0.5));
}

// A comb with `teeth` teeth of width 1 at x = 2k .. 2k+1 (height 2), gaps at
// height 1. A ray at y = 1.5 crosses every vertical side.
std::vector<Edge> comb(int teeth) {
    std::vector<Edge> e;
    double x = 0, y = 0;
    // Appends an edge from the current point to (nx, ny) and moves there, so the edges form one
    // closed chain.
    auto to = [&](double nx, double ny) {
        e.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    };
    // The outline goes up the left side, then along the tops of the teeth and the bottoms of the
    // gaps, down the right side at x = 2·teeth - 1, and back along y = 0: 4·teeth + 1 edges.
    to(0, 2);
    for (int k = 0; k < teeth; ++k) {
        to(2 * k + 1, 2);
        to(2 * k + 1, 1);
        if (k + 1 < teeth) {
            to(2 * k + 2, 1);
            to(2 * k + 2, 2);
        }
    }
    to(2 * teeth - 1, 0);
    to(0, 0);
    return e;
}

TEST(GeometryOutline, ManyCrossingsStillGiveTheRightAnswer) {
    // More distinct crossings than 101 (t4..t6) and 1001 (ring tests) on the
    // counted side.
    for (int teeth : {60, 600}) {
        std::vector<Edge> edges = comb(teeth);
        const auto t = table_of<Row6>(edges);
        const int cnt = static_cast<int>(edges.size());
        const EdgeTable tab(t.data());
        // The last tooth spans 2·teeth - 2 to 2·teeth - 1. Leftward from in_x at y = 1.5, the ray
        // crosses that tooth's left side, two sides of each earlier gap and the outline's left
        // side: 2·teeth - 1 crossings, 119 for 60 teeth, odd, so inside.
        const double in_x = 2 * teeth - 1.5;   // inside the last tooth
        const double gap_x = 2 * teeth - 2.5;  // in the last gap
        SCOPED_TRACE(teeth);
        EXPECT_TRUE(in_chk_t5(tab, cnt, in_x, 1.5));
        EXPECT_FALSE(in_chk_t5(tab, cnt, gap_x, 1.5));
        EXPECT_TRUE(in_chk_t6(tab, cnt, in_x, 1.5));
        EXPECT_FALSE(out_chk_t4(tab, cnt, in_x, 1.5));
        EXPECT_TRUE(out_chk_t4(tab, cnt, gap_x, 1.5));
        EXPECT_TRUE(in_chk_t4(tab, cnt, in_x, 1.5));
        EXPECT_FALSE(out_chk_t1(tab, cnt, in_x, 1.5));
        // Ring tests skip row 0, so put a dummy row in front.
        std::vector<Edge> ring = {{0, 0, 0, 0}};
        ring.insert(ring.end(), edges.begin(), edges.end());
        const auto rt = table_of<Row6>(ring);
        EXPECT_TRUE(in_chk_t2(EdgeTable(rt.data()), cnt + 1, in_x, 1.5));
        EXPECT_FALSE(in_chk_t3(EdgeTable(rt.data()), cnt + 1, gap_x, 1.5));
    }
}

TEST(GeometryOutline, InsideRightBothOrientations) {
    const std::vector<Edge> clockwise = {{0, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    const std::vector<Edge> anticlockwise = {{1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}};
    const auto cw6 = table_of<Row6>(clockwise);
    const auto acw6 = table_of<Row6>(anticlockwise);
    const auto cw7 = table_of<Row7>(clockwise);
    const auto acw7 = table_of<Row7>(anticlockwise);
    // A clockwise outline gives true and a counter-clockwise one false; a count of 0 gives false.
    EXPECT_TRUE(inside_right_t5(EdgeTable(cw6.data()), 4));
    EXPECT_FALSE(inside_right_t5(EdgeTable(acw6.data()), 4));
    EXPECT_TRUE(inside_right_t6(EdgeTable(cw7.data()), 4));
    EXPECT_FALSE(inside_right_t6(EdgeTable(acw7.data()), 4));
    EXPECT_FALSE(inside_right_t5(EdgeTable(cw6.data()), 0));
}

TEST(GeometryOutline, EdgeTableReadsPlainArraysWithStride) {
    static const double rows[][6] = {
        {0, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 1, 0}, {0, 1, 1, 0, 1, 0}, {0, 0, 1, 0, 0, 0}};
    const EdgeTable t(rows);
    EXPECT_FALSE(out_chk_t1(t, 4, 0.5, 0.5));
    EXPECT_TRUE(out_chk_t1(t, 4, 1.5, 0.5));
    // The raw form takes a stride of 6, so x2(2) reads rows[2][3] and y1(1) reads rows[1][2], both
    // 0.
    const EdgeTable raw(&rows[0][0], 6);
    EXPECT_EQ(raw.x2(2), 0);
    EXPECT_EQ(raw.y1(1), 0);
}

// The program's figure tables pass straight into the tests.
static_assert(std::is_convertible_v<const FigTable&, EdgeTable>);

TEST(GeometryOutline, CountBeyondTheTableReadsNoMoreRows) {
    // A minimal table type with only data, stride and rows shows the tests accept any such type.
    struct Table {
        std::vector<double> v;
        const double* data() const { return v.data(); }
        int stride() const { return 6; }
        int rows() const { return 4; }
    };
    Table t;
    for (const Edge& e : kUnitSquare) t.v.insert(t.v.end(), {0, e.x1, e.y1, e.x2, e.y2, 0});
    // A count of 30000 over a 4-row table still gives the unit-square answers, so the tests read
    // no more rows than rows() reports.
    EXPECT_FALSE(out_chk_t1(t, 30000, 0.5, 0.5));
    EXPECT_TRUE(in_chk_t5(t, 30000, 0.5, 0.5));
    EXPECT_FALSE(inside_right_t5(t, 0));
}

}  // namespace
}  // namespace lmx
