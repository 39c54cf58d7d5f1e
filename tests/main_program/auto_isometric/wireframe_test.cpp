/*
 * These tests check the wireframe stage: add_edge3d's filtering of new edges, its mode 1 rule that
 * both ends meet existing edge ends, and the failure on a full table. They also check the
 * isometric projection of axis edges and of a rotated edge, and the cylinder silhouettes drawn
 * through the AutoIsom_Conv redraw entry. Each test builds a fresh Program and fills its
 * three-view tables directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "main_program/auto_isometric/auto_isom_entry.h"
#include "main_program/auto_isometric/wireframe.h"
#include "main_program/program.h"
#include "platform/forms/canvas.h"

namespace lmx {
namespace {

TEST(Wireframe, AddEdgeRefusesRepeatsAndPiecesButTakesContainers) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    add_edge3d(t, 0, 0, 0, 10, 0, 0, 0.001, 0);
    add_edge3d(t, 0, 0, 0, 10, 0, 0, 0.001, 0);   // same
    add_edge3d(t, 10, 0, 0, 0, 0, 0, 0.001, 0);   // swapped
    // A piece lying inside an existing edge is refused, while at 500 an edge that contains the
    // first is kept as a new row 2 and the first row stays.
    add_edge3d(t, 2, 0, 0, 5, 0, 0, 0.001, 0);    // piece
    EXPECT_EQ(t.edge3d_cnt, 1);
    add_edge3d(t, -5, 0, 0, 20, 0, 0, 0.001, 0);  // contains the first
    EXPECT_EQ(t.edge3d_cnt, 2);
    EXPECT_EQ(t.edge3d(2, 1), -5);
    EXPECT_EQ(t.edge3d(2, 4), 20);
}

TEST(Wireframe, ModeOneNeedsBothEndsToMeetEdgeEnds) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    add_edge3d(t, 0, 0, 0, 10, 0, 0, 0.001, 1);
    EXPECT_EQ(t.edge3d_cnt, 0);  // empty table: nothing connects
    add_edge3d(t, 0, 0, 0, 10, 0, 0, 0.001, 0);
    add_edge3d(t, 0, 5, 0, 0, 5, 10, 0.001, 0);
    // With tol 0.5, (10,0,0) meets the end of edge 1 and (0,5,0.25) lies within 0.5 of (0,5,0),
    // the end of edge 2.
    add_edge3d(t, 10, 0, 0, 0, 5, 0.25, 0.5, 1);  // meets two different edges
    EXPECT_EQ(t.edge3d_cnt, 3);
    // (0,5,10.5) differs from (0,5,10) by exactly 0.5, and the meet test is strict.
    add_edge3d(t, 10, 0, 0, 0, 5, 10.5, 0.5, 1);  // difference == tol: no meet
    EXPECT_EQ(t.edge3d_cnt, 3);
}

TEST(Wireframe, FullTableIsReported) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    t.edge3d_cnt = kMaxEdges;
    EXPECT_FALSE(push_edge3d(t, 0, 0, 0, 1, 1, 1));
    EXPECT_FALSE(add_edge3d(t, 100, 0, 0, 101, 0, 0, 0.001, 0));
    EXPECT_EQ(t.edge3d_cnt, kMaxEdges);
}

struct ConvCase {
    double a, b, c, x, y;
};

TEST(Wireframe, ProjectsAxesAtThirtyThirty) {
    // At thirty degrees a length of 10 along a projects to (10 cos 30, 10 sin 30) = (8.660254, 5),
    // along b to the mirror (-8.660254, 5), and along c straight up.
    const ConvCase cases[] = {{10, 0, 0, 8.660254, 5}, {0, 10, 0, -8.660254, 5}, {0, 0, 10, 0, 10}};
    for (const auto& k : cases) {
        auto p = std::make_unique<Program>();
        push_edge3d(p->three, 0, 0, 0, k.a, k.b, k.c);
        project_wireframe(*p);
        // The first edge lands in iso3d_seg row 0, and its start at the origin projects to 0.
        EXPECT_NEAR(p->three.iso3d_seg(0, 1), 0, 1e-9);
        EXPECT_NEAR(p->three.iso3d_seg(0, 3), k.x, 1e-5);
        EXPECT_NEAR(p->three.iso3d_seg(0, 4), k.y, 1e-5);
    }
}

TEST(Wireframe, RotationsTurnBeforeProjection) {
    auto p = std::make_unique<Program>();
    p->proj.x_rot = deg2rad(30);
    push_edge3d(p->three, 0, 0, 0, 0, 1, 0);
    project_wireframe(*p);
    // (0, 0.866, -0.5) projected: x = -b cos45, y = b sin45 sin e + c cos e, then / iso_scale.
    const double e = std::asin(std::sqrt(1.0 / 3.0));
    const double b = std::cos(deg2rad(30)), c = -0.5;
    EXPECT_NEAR(p->three.iso3d_seg(0, 3), -b * std::cos(kPi / 4) / p->axis.iso_scale, 1e-9);
    EXPECT_NEAR(p->three.iso3d_seg(0, 4),
                (b * std::sin(kPi / 4) * std::sin(e) + c * std::cos(e)) / p->axis.iso_scale, 1e-9);
}

TEST(Wireframe, CylinderSilhouettesAndRedrawEntry) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    push_edge3d(t, 0, 0, 0, 1, 0, 0);
    t.cyl3d_cnt = 2;
    const double cyl[2][8] = {{0, 0, 0, 0, 0, 0, 20, 10}, {0, 0, 0, 0, 0, 0, 0, 10}};
    // Only columns 1 to 7 are copied, matching the tables' 1-based columns, and entry 0 of each
    // row is skipped.
    for (int k = 0; k < 2; ++k)
        for (int c = 1; c <= 7; ++c) t.cyl3d(k + 1, c) = cyl[k][c];
    // The conversion resets view3_kind to 0 and enables the clear control on the window.
    t.view3_kind = 2;
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    AutoIsom_Conv(Redraw{*p, canvas, win});
    EXPECT_EQ(t.view3_kind, 0);
    EXPECT_EQ(win.autoisom_clr_enabled, 1);
    const double want[4][4] = {{-12.186, 0, -12.186, 20},
                               {12.186, 0, 12.186, 20},
                               {-12.186, 0, -12.186, 0},  // end-on: zero length
                               {12.186, 0, 12.186, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(t.iso3d_seg(1 + r, c + 1), want[r][c], 1e-3);
}

}  // namespace
}  // namespace lmx
