#include "main_program/perspective/pers_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "main_program/projection/geometry.h"
#include "main_program/program.h"

namespace lmx {
namespace {

struct Pers : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    PersState& s = p.pers;

    // Turn and tilt in degrees; pers_rot_c as the settings dialog sets it.
    void eye(double rot, double tilt, double d = 100, double h = 100, double t = 100, double side = 0) {
        s.pers_rot = rot;
        s.pers_rot_r = deg2rad(rot);
        s.pers_rot_c = rot == 90 ? 0.0 : deg2rad(90) - s.pers_rot_r;
        s.pers_view_ang = tilt;
        s.pers_view_ang_r = deg2rad(tilt);
        s.pers_dist = d;
        s.pers_height = h;
        s.pers_target = t;
        s.pers_side = side;
    }
    void expect_pt(double x, double y, double z, double ix, double iy) {
        culc_pers_pt(p, x, y, z);
        EXPECT_NEAR(s.pers_pt_res[1], ix, 1e-4) << x << "," << y << "," << z;
        EXPECT_NEAR(s.pers_pt_res[2], iy, 1e-4) << x << "," << y << "," << z;
    }
};

TEST_F(Pers, VanishingPointsByTurnAndTilt) {
    struct Case {
        double rot, tilt;
        int code;
        double v1x, v1y, v2x, v2y, v3x, v3y;
    };
    const Case cases[] = {
        {45, 0, 12, -100, 0, 100, 0, 7, 7},
        {0, 0, 1, 0, 0, 7, 7, 7, 7},
        {90, 20, 13, 0, 36.3970, 7, 7, 0, -274.7477},
        {30, 20, 123, -61.4403, 36.3970, 184.3210, 36.3970, 0, -274.7477},
        {45, -20, 123, -106.4178, -36.3970, 106.4178, -36.3970, 0, 274.7477},
        // A sight angle whose third vanishing point lies past every number
        // (1 / tan overflows) is level.
        {45, 1e-310, 12, -100, 0, 100, 0, 7, 7},
        {90, 1e-310, 1, 0, 0, 7, 7, 7, 7},
        {30, -1e-310, 12, -57.7350, 0, 173.2051, 0, 7, 7},
    };
    for (const Case& c : cases) {
        eye(c.rot, c.tilt);
        s.vp1_x = s.vp1_y = s.vp2_x = s.vp2_y = s.vp3_x = s.vp3_y = 7;  // kept where not named
        Culc_VP(p.pers);
        SCOPED_TRACE(testing::Message() << c.rot << "/" << c.tilt);
        EXPECT_EQ(s.vp_code, c.code);
        EXPECT_NEAR(s.vp1_x, c.v1x, 1e-4);
        EXPECT_NEAR(s.vp1_y, c.v1y, 1e-4);
        EXPECT_NEAR(s.vp2_x, c.v2x, 1e-4);
        EXPECT_NEAR(s.vp2_y, c.v2y, 1e-4);
        EXPECT_NEAR(s.vp3_x, c.v3x, 1e-4);
        EXPECT_NEAR(s.vp3_y, c.v3y, 1e-4);
    }
    // Eye distance and height do not matter.
    eye(30, 20, 555, 7);
    Culc_VP(p.pers);
    EXPECT_NEAR(s.vp2_x, 184.3210, 1e-4);
}

// An eye distance below the normal doubles (one the settings dialog takes):
// a point at the eye, or a segment's cut at the near line just before it,
// would divide by almost nothing; every image is finite.
TEST_F(Pers, ADenormalEyeDistanceGivesFiniteImages) {
    for (const double d : {1e-310, -1e-310, 5e-324}) {
        for (const double rot : {0.0, 30.0, 90.0}) {
            eye(rot, 20, d);
            for (int x = -20; x <= 20; x += 10)
                for (int y = -20; y <= 20; y += 10)
                    for (int z = 0; z <= 30; z += 15) {
                        culc_pers_pt(p, x, y, z);
                        EXPECT_TRUE(std::isfinite(s.pers_pt_res[1]) && std::isfinite(s.pers_pt_res[2]))
                            << d << " " << rot << " " << x << "," << y << "," << z << " " << s.pers_pt_res[1]
                            << " " << s.pers_pt_res[2];
                        // A segment through the eye's plane is cut at the near line.
                        pers_seg(p, x, y, z, -x, -y, 30 - z);
                        for (int k = 1; k <= 4; ++k)
                            EXPECT_TRUE(std::isfinite(s.pers_seg_res[k]))
                                << d << " " << rot << " " << x << "," << y << "," << z << " " << s.pers_seg_res[k];
                    }
        }
    }
}

TEST_F(Pers, PointImages) {
    eye(0, 0);
    expect_pt(0, 0, 0, 0, -100);
    expect_pt(10, 0, 0, 10, -100);
    expect_pt(0, 0, 100, 0, 0);
    eye(45, 20);
    expect_pt(0, 0, 0, 0, -46.6308);
    expect_pt(10, 0, 0, 5.2450, -42.5386);
    expect_pt(0, 10, 0, -5.2450, -42.5386);
    expect_pt(0, 0, 50, 0, -11.5086);
    eye(45, 20, 100, 100, 100, 10);
    expect_pt(0, 0, 0, -7.8021, -46.6308);
    // A point at the eye's depth images to the target point.
    eye(0, 20);
    expect_pt(5, -100, 3, 0, 0);
}

TEST_F(Pers, PointImageAgreesWithCentralProjection) {
    eye(30, 25, 150, 80, 120, 15);
    const double pts[][3] = {{10, 20, 5}, {-40, 60, 30}, {100, 5, -20}};
    for (const auto& q : pts) {
        culc_pers_pt(p, q[0], q[1], q[2]);
        const double u = s.pers_frame_u, v = s.pers_frame_v, w = s.pers_frame_w, a = s.pers_view_ang_r;
        const double d = (v + 150) * std::cos(a) - (w - 80) * std::sin(a);
        const double e = (v + 150) * std::sin(a) + (w - 80) * std::cos(a);
        EXPECT_NEAR(s.pers_pt_res[1], 120 * u / d, 1e-9);
        EXPECT_NEAR(s.pers_pt_res[2], 120 * e / d, 1e-9);
    }
}

TEST_F(Pers, SegmentsCutAtTheNearLine) {
    auto& r = s.pers_seg_res;
    eye(0, 20);
    pers_seg(p, 0, 0, 0, 0, -200, 0);
    EXPECT_EQ(r[0], 2);
    EXPECT_NEAR(r[1], 0, 1e-4);
    EXPECT_NEAR(r[2], -46.6308, 1e-4);
    EXPECT_NEAR(r[4], -2228.5516, 1e-3);
    // The same segment the other way round cuts the first end.
    pers_seg(p, 0, -200, 0, 0, 0, 0);
    EXPECT_EQ(r[0], 1);
    EXPECT_NEAR(r[2], -2228.5516, 1e-3);
    EXPECT_NEAR(r[4], -46.6308, 1e-4);

    eye(0, 0);
    pers_seg(p, 0, 0, 0, 0, -150, 0);
    EXPECT_EQ(r[0], 2);
    EXPECT_NEAR(r[3], 0, 1e-9);
    EXPECT_NEAR(r[4], -2000, 1e-6);

    r = {9, 9, 9, 9, 9};
    pers_seg(p, 0, -300, 0, 0, -250, 0);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[4], 0);
    // At eye height straight behind the eye: outside.
    pers_seg(p, 0, -150, 100, 0, -120, 100);
    EXPECT_EQ(r[0], 3);

    pers_seg(p, 0, 0, 0, 10, 0, 0);
    EXPECT_EQ(r[0], 0);
    EXPECT_NEAR(r[3], 10, 1e-9);
    EXPECT_NEAR(r[4], -100, 1e-9);
}

}  // namespace
}  // namespace lmx
