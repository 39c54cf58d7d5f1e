/*
 * Tests axonometric axis setup. culc_axis_ratio reads two axis angles in degrees from org_ang_x
 * and org_ang_y, stores them in radians as ang_x and a negated ang_y, and sets the three axis
 * ratios. For angles outside its range it returns false and leaves the ratios as they were.
 * axono_ratio computes the raw axis_ratio values. The pti_ mappings turn face coordinates into
 * screen points and also store the result in pti_x and pti_y.
 */
#include "main_program/projection/axis_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "main_program/projection/geometry.h"

namespace lmx {
namespace {

// At 30/30 all ratios are set to exactly 1 and axis_ratio is left alone, so the values 7, 8 and 9
// survive. This keeps the standard isometric free of the formula's rounding.
TEST(AxisRatio, StandardIsometricIsExact) {
    AxisState a;
    a.org_ang_x = 30;
    a.org_ang_y = 30;
    a.ratio_x = a.ratio_y = a.ratio_z = 0.5;
    a.axis_ratio = {7, 8, 9};
    ASSERT_TRUE(culc_axis_ratio(a));
    EXPECT_EQ(a.ratio_x, 1.0);
    EXPECT_EQ(a.ratio_y, 1.0);
    EXPECT_EQ(a.ratio_z, 1.0);
    EXPECT_EQ(a.ang_x, deg2rad(30));
    EXPECT_EQ(a.ang_y, -deg2rad(30));
    EXPECT_EQ(a.axis_ratio[0], 7);  // not computed at 30/30
    EXPECT_EQ(a.axis_ratio[2], 9);
}

// A default state already holds the isometric directions, with iso_scale equal to sqrt(2/3).
TEST(AxisRatio, FreshStateHoldsStandardValues) {
    AxisState a;
    EXPECT_EQ(a.ang_x, deg2rad(30));
    EXPECT_EQ(a.ang_y, deg2rad(-30));
    EXPECT_NEAR(a.iso_scale, 0.816496580927726, 1e-15);
    EXPECT_EQ(a.ratio_z, 1.0);
}

struct PresetCase {
    double x, y;      // axis angles, degrees
    double rx, ry, rz;
};

// Swapping the two angles permutes the ratios: 10/40 gives x = z = 1.130516, and 40/10 gives y = z
// = 1.130516.
TEST(AxisRatio, PresetsToSixDecimals) {
    const PresetCase cases[] = {
        {10, 10, 0.879385, 0.879385, 1.205555},
        {40, 40, 1.130516, 1.130516, 0.666234},
        {10, 40, 1.130516, 0.666234, 1.130516},
        {40, 10, 0.666234, 1.130516, 1.130516},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "/" << c.y);
        AxisState a;
        a.org_ang_x = c.x;
        a.org_ang_y = c.y;
        ASSERT_TRUE(culc_axis_ratio(a));
        EXPECT_NEAR(a.ratio_x, c.rx, 5e-7);
        EXPECT_NEAR(a.ratio_y, c.ry, 5e-7);
        EXPECT_NEAR(a.ratio_z, c.rz, 5e-7);
        // Each ratio is the raw axis ratio normalised by the isometric scale.
        EXPECT_DOUBLE_EQ(a.ratio_x, a.axis_ratio[0] / a.iso_scale);
        EXPECT_DOUBLE_EQ(a.ang_y, -deg2rad(c.y));
    }
}

TEST(AxisRatio, EqualAnglesGiveEqualXY) {
    for (double d : {5.0, 20.0, 35.0, 44.0}) {
        AxisState a;
        a.org_ang_x = a.org_ang_y = d;
        ASSERT_TRUE(culc_axis_ratio(a));
        EXPECT_NEAR(a.ratio_x, a.ratio_y, 1e-12) << d;
    }
}

// Computed directly, the z ratio at 30/30 is only within 1e-12 of 1, which is why culc_axis_ratio
// sets the exact value.
TEST(AxisRatio, FormulaAtThirtyIsOnlyNearlyOne) {
    AxisState a;
    ASSERT_TRUE(axono_ratio(a, deg2rad(30), deg2rad(30)));
    EXPECT_NEAR(a.axis_ratio[2] / a.iso_scale, 1.0, 1e-12);
}

// Each bad pair follows a valid 10/10 setup. The bad pairs include 45/45, zero, negative,
// beyond-90, NaN and infinite angles, and each must fail without disturbing the earlier ratios or
// leaving non-finite axis_ratio values.
TEST(AxisRatio, OutOfRangeAnglesKeepRatiosFinite) {
    const double bad[][2] = {{45, 45}, {60, 40}, {0, 30}, {30, 0}, {-10, 20},
                             {90, 10}, {120, 30}, {-30, -30}, {NAN, 30}, {30, INFINITY}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << "/" << b[1]);
        AxisState a;
        a.org_ang_x = 10;
        a.org_ang_y = 10;
        ASSERT_TRUE(culc_axis_ratio(a));
        const double rx = a.ratio_x, ry = a.ratio_y, rz = a.ratio_z;
        a.org_ang_x = b[0];
        a.org_ang_y = b[1];
        EXPECT_FALSE(culc_axis_ratio(a));
        EXPECT_EQ(a.ratio_x, rx);
        EXPECT_EQ(a.ratio_y, ry);
        EXPECT_EQ(a.ratio_z, rz);
        EXPECT_TRUE(std::isfinite(a.axis_ratio[0]) && std::isfinite(a.axis_ratio[1]) &&
                    std::isfinite(a.axis_ratio[2]));
    }
}

// Even on failure ang_x and ang_y follow the new angles, so later mappings use them.
TEST(AxisRatio, OutOfRangeStillSetsTheAxisDirections) {
    AxisState a;
    a.org_ang_x = 50;
    a.org_ang_y = 45;
    EXPECT_FALSE(culc_axis_ratio(a));
    EXPECT_EQ(a.ang_x, deg2rad(50));
    EXPECT_EQ(a.ang_y, -deg2rad(45));
}

TEST(FaceMapping, StandardAnglesMapKnownPoints) {
    struct Case {
        const char* face;
        ScreenPt (*map)(AxisState&, double, double);
        double u, v, x, y;
    };
    // This is 10 cos 30. A u of 10 on the right face goes 8.66 right and 5 up, on the left face
    // 8.66 right and 5 down, and on the top face a v of 10 goes 8.66 left and 5 up.
    const double c30 = 8.660254037844386;
    const Case cases[] = {
        {"right", pti_xz, 10, 0, c30, 5},
        {"left", pti_yz, 10, 0, c30, -5},
        {"top", pti_xy, 0, 10, -c30, 5},
        {"top u", pti_xy, 10, 0, c30, 5},
        {"right v", pti_xz, 0, 7, 0, 7},
        {"left v", pti_yz, 0, 7, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        AxisState a;
        const ScreenPt p = c.map(a, c.u, c.v);
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
        // Each mapping also stores its result in pti_x and pti_y, and these must equal the
        // returned point.
        EXPECT_EQ(a.pti_x, p.x);
        EXPECT_EQ(a.pti_y, p.y);
    }
}

TEST(FaceMapping, TwoAxisFormMatchesRightFace) {
    AxisState a;
    a.org_ang_x = 20;
    a.org_ang_y = 35;
    culc_axis_ratio(a);
    // The right face is the two-axis form with u along ang_x and v straight up at 90 degrees.
    const ScreenPt q = pti_2ax(a, 3.5, -2.25, a.ang_x, deg2rad(90));
    const ScreenPt p = pti_xz(a, 3.5, -2.25);
    EXPECT_NEAR(q.x, p.x, 1e-12);
    EXPECT_NEAR(q.y, p.y, 1e-12);
}

TEST(FaceMapping, FollowsChangedAngles) {
    AxisState a;
    a.org_ang_x = 10;
    a.org_ang_y = 40;
    culc_axis_ratio(a);
    // At 10/40 a unit x step goes right and up at 10 degrees, while a unit y step on the left face
    // goes right and down at 40 degrees.
    const ScreenPt r = pti_xz(a, 1, 0);
    EXPECT_NEAR(r.x, std::cos(deg2rad(10)), 1e-12);
    EXPECT_NEAR(r.y, std::sin(deg2rad(10)), 1e-12);
    const ScreenPt l = pti_yz(a, 1, 0);
    EXPECT_NEAR(l.x, std::cos(deg2rad(40)), 1e-12);
    EXPECT_NEAR(l.y, -std::sin(deg2rad(40)), 1e-12);
    const ScreenPt t = pti_xy(a, 0, 1);  // Y axis: up and to the left
    EXPECT_NEAR(t.x, -std::cos(deg2rad(40)), 1e-12);
    EXPECT_NEAR(t.y, std::sin(deg2rad(40)), 1e-12);
}

}  // namespace
}  // namespace lmx
