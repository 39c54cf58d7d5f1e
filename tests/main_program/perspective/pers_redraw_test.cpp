/*
 * Tests the redraw step of the perspective window. pers_face_lines copies each face's wires into
 * pers_line, applies the plane-depth offset and the turn or shear, and fills the display list from
 * the active face. wplane_draw_P, draw_other_P and proj_xyz_Click draw onto a recording canvas,
 * and the tests count the operations it logs. The off and projected members feed the state's
 * callbacks, so a test switches modes by plain assignment.
 */
#include "main_program/perspective/pers_redraw.h"

#include <gtest/gtest.h>

#include <memory>

#include "main_program/perspective/pers_transform.h"
#include "main_program/program.h"
#include "main_program/projection/geometry.h"

namespace lmx {
namespace {

struct Redraws : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    PersState& s = p.pers;
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    // Redraw sees later changes to win, because tests set window flags after constructing it and
    // expect them to act.
    Redraw r{p, canvas, win};
    bool off = false, projected = false;

    void SetUp() override {
        // The lambdas capture this and read off and projected at each call, not when they are
        // installed.
        s.off_chk_P = [this] { return off; };
        s.proj_chk_P = [this] { return projected; };
        s.pers_rot_r = 0;
        s.pers_view_ang_r = deg2rad(20);
        // Face f gets one wire whose six coordinates are 1..6 plus 10 * f; face 2, for example, is
        // (21, 22, 23, 24, 25, 26). Every value therefore identifies its face.
        for (int f = 1; f <= 3; ++f) {
            s.pers_wire_cnt[f] = 1;
            const double row[6] = {1, 2, 3, 4, 5, 6};
            for (int c = 0; c < 6; ++c) s.pers_wire[f](0, c + 1) = row[c] + 10 * f;
        }
    }
    // Reads column c of the first rebuilt line of face f.
    double line(int f, int c) const { return s.pers_line[f](0, c); }
};

TEST_F(Redraws, OffsetAppliesAlongEachFaceNormal) {
    p.proj.plane_depth = 10;
    for (bool with_offset : {false, true}) {
        off = with_offset;
        const double d = with_offset ? 10 : 0;
        for (int f = 1; f <= 3; ++f) {
            p.mode.act_plane = static_cast<std::int16_t>(f);
            pers_face_lines(p);
            // Face 1 shifts along x (columns 1 and 4), face 2 along y and face 3 along z with a
            // negative sign. For example, face 3's z of 33 becomes 23 when the offset is on.
            const int axis = f == 1 ? 1 : f == 2 ? 2 : 3;
            const double sign = f == 3 ? -1 : 1;
            for (int c = 1; c <= 6; ++c) {
                const double want = s.pers_wire[f](0, c) + (c == axis || c == axis + 3 ? sign * d : 0);
                EXPECT_DOUBLE_EQ(line(f, c), want) << f << "/" << c;
            }
            // The display list is the active face's perspective lines.
            EXPECT_EQ(p.fig.tmp_cnt, 1);
            // Column 3 of the display list must equal the projected wire of the face just made
            // active.
            EXPECT_EQ(p.fig.tmp_dat(0, 3), s.pers_proj[f](0, 3));
        }
    }
}

TEST_F(Redraws, TurnsAndShears) {
    p.mode.act_plane = 1;
    // This turn is used in both modes below; 11 + 13 tan 30 is about 18.5056.
    p.proj.y_rot = deg2rad(30);
    projected = true;
    pers_face_lines(p);
    // Projected data: x grows by (z - org3d_z) tan 30; y and z stay.
    EXPECT_NEAR(line(1, 1), 11 + 13 * std::tan(deg2rad(30)), 1e-12);
    EXPECT_DOUBLE_EQ(line(1, 2), 12);
    EXPECT_DOUBLE_EQ(line(1, 3), 13);
    // Rotation mode: (x, z) turned by -30 degrees about the base point.
    projected = false;
    pers_face_lines(p);
    // Only x and z are turned, about the origin; y keeps 12.
    const GeoPt q = rot_pt_cen(11, 13, 0, 0, -deg2rad(30));
    EXPECT_NEAR(line(1, 1), q.x, 1e-12);
    EXPECT_NEAR(line(1, 3), q.y, 1e-12);
    // Nothing accumulates between redraws.
    pers_face_lines(p);
    EXPECT_NEAR(line(1, 1), q.x, 1e-12);
}

TEST_F(Redraws, OtherFacesRebuiltOnlyWhenFlagged) {
    p.mode.act_plane = 3;
    // The dirty flag asks for faces 1 and 2 to be rebuilt, and the rebuild clears it.
    s.pers_other_dirty = 1;
    pers_face_lines(p);
    EXPECT_EQ(s.pers_other_dirty, 0);
    EXPECT_EQ(s.pers_line_cnt[1], 1);
    EXPECT_DOUBLE_EQ(line(2, 4), 24);
    // With the flag cleared, edits to another face's wires do not reach pers_line until the face
    // is flagged again.
    s.pers_wire[2](0, 4) = 99;
    pers_face_lines(p);
    EXPECT_DOUBLE_EQ(line(2, 4), 24);
}

TEST_F(Redraws, WorkPlaneAndAxes) {
    p.mode.act_plane = 3;
    s.pers_rot_r = s.pers_view_ang_r = s.pers_rot_c = 0;
    // Zero turn and tilt give a single vanishing point.
    Culc_VP(p.pers);  // vp_code 1
    p.view.rng_max_x[3] = p.view.rng_max_y[3] = 10;
    p.view.rng_x = p.view.rng_y = p.view.rng_z = 10;
    wplane_draw_P(r);
    const auto& ops = canvas.ops();
    // Four work-plane edges at pen width 10 are drawn, then one axis at width 1.
    ASSERT_EQ(ops.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ops[k].pen.width, 10);
    EXPECT_EQ(ops[4].pen.width, 1);
    EXPECT_EQ(ops[4].x2, 0);  // one axis, to the single vanishing point
    EXPECT_EQ(ops[4].y2, 0);
    // Exterior: the top face's plane lies at rng_z - depth.
    s.pers_outside = 1;
    p.proj.plane_depth = 4;
    // The segment lies at z = 6, which is rng_z 10 minus depth 4. Its projected y is the expected
    // y of the first edge.
    pers_seg(p, -3, -3, 6, 13, -3, 6);
    const double want = s.pers_seg_res[2];
    canvas.clear_log();
    wplane_draw_P(r);
    EXPECT_DOUBLE_EQ(canvas.ops()[0].y1, want);

    // With the plane hidden, only one operation remains.
    win.work_plane_off = true;
    canvas.clear_log();
    wplane_draw_P(r);
    EXPECT_EQ(canvas.ops().size(), 1u);
}

TEST_F(Redraws, OtherViewsHiddenUnlessMoving) {
    p.mode.act_plane = 2;
    s.pers_other_dirty = 1;
    pers_face_lines(p);
    canvas.clear_log();
    // With face 2 active, the other views account for three operations. Hiding them leaves one,
    // and a move in progress (opt_move) brings all three back.
    draw_other_P(r);
    EXPECT_EQ(canvas.ops().size(), 3u);
    win.other_view_off = true;
    canvas.clear_log();
    draw_other_P(r);
    EXPECT_EQ(canvas.ops().size(), 1u);
    win.opt_move = true;
    canvas.clear_log();
    draw_other_P(r);
    EXPECT_EQ(canvas.ops().size(), 3u);
}

TEST_F(Redraws, ReprojectInPerspectiveMode) {
    s.pers_mode = 1;
    p.mode.act_plane = 2;
    s.pers_view_ang_r = 0;
    // With zero tilt and this column turn, vp_code is 1. The wire from (10, 0, 0) to the origin
    // then images at depth -100.
    s.pers_rot_c = deg2rad(90);
    Culc_VP(p.pers);  // vp_code 1
    s.pers_wire[2](0, 1) = 10;  // (10, 0, 0) to (0, 0, 0): images (10, -100) and (0, -100)
    s.pers_wire[2](0, 2) = s.pers_wire[2](0, 3) = 0;
    for (int c = 4; c <= 6; ++c) s.pers_wire[2](0, c) = 0;
    s.pers_other_dirty = 1;
    win.work_plane_off = true;
    proj_xyz_Click(r);
    ASSERT_EQ(p.fig.tmp_cnt, 1);
    EXPECT_EQ(p.fig.wk_cnt, 1);
    EXPECT_NEAR(p.fig.tmp_dat(0, 1), 10, 1e-9);
    EXPECT_NEAR(p.fig.tmp_dat(0, 2), -100, 1e-9);
    // Counts line operations in the persistent log that were drawn with the pen colour of the
    // given palette entry.
    auto count = [&](int colour) {
        int n = 0;
        for (const auto& op : canvas.persistent())
            if (op.kind == forms::CanvasOp::Line && op.pen.color == pal_color(p, colour)) ++n;
        return n;
    };
    EXPECT_EQ(count(kColAxes), 1);       // the base point to the single vanishing point
    EXPECT_EQ(count(kColReference), 2);  // faces 1 and 3, one line each
    EXPECT_EQ(count(kColPreview), 1);
}

}  // namespace
}  // namespace lmx
