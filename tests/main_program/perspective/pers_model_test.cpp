/*
 * Tests the wire model built from three orthographic views. In exterior mode pers_model_prepare
 * turns each view's outline into a wire table per face, Pers_make_dxf3D rebuilds those tables for
 * the interior, and Culc_Pers_for_Form1 projects one face's wires into pers_proj. The fixture
 * keeps the Program on the heap and binds references to its three-view tables and perspective
 * state, so each test edits the same objects the functions read.
 */
#include "main_program/perspective/pers_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "main_program/projection/geometry.h"
#include "main_program/program.h"

namespace lmx {
namespace {

struct Model : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    ThreeViewTables& t = p.three;
    PersState& s = p.pers;

    // Each call clears view v first, so redrawing a view replaces its outline instead of adding
    // four more edges.
    void rect(int v, double x0, double y0, double x1, double y1) {
        t.v3_line[v].clear();
        t.v3_line[v].append_line(x0, y0, x1, y0);
        t.v3_line[v].append_line(x1, y0, x1, y1);
        t.v3_line[v].append_line(x1, y1, x0, y1);
        t.v3_line[v].append_line(x0, y1, x0, y0);
    }
    // Front 40 wide x 30 high, right side 20 deep x 30 high, top 40 x 20.
    void three_views() {
        // The front spans x 100..140, so the front face's model coordinate comes out as 140 - x
        // and is zero at the right edge.
        rect(1, 100, 0, 140, 30);
        rect(2, 0, 0, 20, 30);
        rect(3, 100, 50, 140, 70);
        t.v3_front = t.v3_right = t.v3_top = 1;
    }
    // Turn and tilt are given in degrees. Distance, height and target are all 100 with no lateral
    // offset, and the projection expectations below depend on those values.
    void eye(double rot, double tilt) {
        s.pers_rot_r = deg2rad(rot);
        s.pers_view_ang_r = deg2rad(tilt);
        s.pers_dist = s.pers_height = s.pers_target = 100;
        s.pers_side = 0;
    }
};

TEST_F(Model, ExteriorAndInteriorBoxes) {
    three_views();
    s.pers_outside = 1;
    pers_model_prepare(p);
    // Each rectangle yields four wires, and the model size equals the 40-unit width of the front.
    EXPECT_EQ(s.pers_wire_cnt[1], 4);
    EXPECT_EQ(s.pers_model_size, 40);
    // Face 1: the front on X = 0, Y = 140 - x, Z = y.
    const FigTable& f1 = s.pers_wire[1];
    EXPECT_EQ(f1(0, 1), 0);
    EXPECT_EQ(f1(0, 2), 40);
    EXPECT_EQ(f1(0, 5), 0);
    // Face 3: the lid at the side view's height, X = y - 50, Y = 140 - x.
    const FigTable& f3 = s.pers_wire[3];
    EXPECT_EQ(f3(0, 1), 0);
    EXPECT_EQ(f3(0, 2), 40);
    EXPECT_EQ(f3(0, 3), 30);

    // Pers_make_dxf3D rewrites the same tables in place, so f1 and f3 already show the interior
    // values.
    s.pers_outside = 0;
    Pers_make_dxf3D(p);
    EXPECT_EQ(f1(0, 2), 0);    // 100 - 100
    EXPECT_EQ(f1(0, 5), -40);  // 100 - 140
    EXPECT_EQ(f3(0, 3), 0);    // the floor
    EXPECT_EQ(s.pers_wire[2](1, 1), 0);  // side: x - max_x
    EXPECT_EQ(s.pers_wire[2](0, 1), -20);
}

// Only the front and a flipped bottom are given, so preparation must build the side itself.
TEST_F(Model, MissingSideAndMirroredBottom) {
    rect(1, 100, 0, 140, 30);
    rect(3, 100, 50, 140, 70);
    t.v3_front = 1;
    t.v3_bottom = t.v3_bottom_flip = 1;
    s.pers_outside = 1;
    pers_model_prepare(p);
    // A four-line side is built and flagged present. The bottom's flip flag is cleared after its y
    // values are mirrored, so 50 becomes -50.
    EXPECT_EQ(t.v3_cnt[2], 4);
    EXPECT_EQ(t.v3_right, 1);
    EXPECT_EQ(t.v3_bottom_flip, 0);
    EXPECT_EQ(t.v3_line[3](0, 2), -50);
    // The substitute side: x over the mirrored bottom's y range, y over the front's.
    EXPECT_EQ(t.v3_min_x[2], -70);
    EXPECT_EQ(t.v3_max_x[2], -50);
    EXPECT_EQ(t.v3_max_y[2], 30);
    // A second preparation does not mirror back.
    pers_model_prepare(p);
    EXPECT_EQ(t.v3_line[3](0, 2), -50);
}

TEST_F(Model, CentreMarks) {
    three_views();
    // The circle's second value is its x; the pbox check below shows it mapped as 140 - 120.
    t.v3_cir[1].append({0, 120, 15, 10});
    s.pers_outside = 1;
    p.mode.cen_pt_show = 1;
    // Cross length follows cen_pt_size: arms of 3 at size 0 and 23 at size 2, measured on wires 4
    // and 5.
    for (int size : {0, 2}) {
        p.settings.cen_pt_size = static_cast<std::int16_t>(size);
        pers_model_prepare(p);
        // With marks shown, two wires are added after the four box edges, so indices 4 and 5
        // exist.
        ASSERT_EQ(s.pers_wire_cnt[1], 6);
        const FigTable& w = s.pers_wire[1];
        const double half = size == 0 ? 1.5 : 11.5;
        EXPECT_EQ(p.fig.pbox_cir[1](1, 2), 20);  // 140 - 120
        EXPECT_DOUBLE_EQ(w(4, 6) - w(4, 3), 2 * half);
        EXPECT_DOUBLE_EQ(w(5, 2) - w(5, 5), 2 * half);
    }
    // The rebuild with marks off drops the two extra wires.
    p.mode.cen_pt_show = 0;
    Pers_make_dxf3D(p);
    EXPECT_EQ(s.pers_wire_cnt[1], 4);
}

// Face 2 gets two wires written through 1-based columns. The second wire ends at y = -100, the
// eye's depth for distance 100.
TEST_F(Model, DialogProjection) {
    s.pers_wire_cnt[2] = 2;
    FigTable& w = s.pers_wire[2];
    const double rows[2][6] = {{0, 0, 0, 10, 0, 0}, {0, 50, 0, 0, -100, 0}};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 6; ++c) w(i, c + 1) = rows[i][c];
    // This preset value shows that an end with no image leaves its output cell untouched.
    s.pers_proj[2](1, 3) = 77;
    eye(0, 30);
    Culc_Pers_for_Form1(p);
    EXPECT_EQ(s.pers_cur_face, 2);
    const FigTable& o = s.pers_proj[2];
    EXPECT_NEAR(o(0, 2), -26.7949, 1e-4);
    EXPECT_NEAR(o(0, 3), 7.3205, 1e-4);
    EXPECT_NEAR(o(1, 2), -6.4493, 1e-4);
    EXPECT_EQ(o(1, 3), 77);  // an end at the eye's depth keeps its image
    // At zero tilt a depth of 100 over a target of 100 gives scale 1, so the x of 10 and the drop
    // of 100 pass through unchanged.
    eye(0, 0);
    Culc_Pers_for_Form1(p);
    EXPECT_NEAR(o(0, 2), -100, 1e-9);
    EXPECT_NEAR(o(0, 3), 10, 1e-9);
}

}  // namespace
}  // namespace lmx
