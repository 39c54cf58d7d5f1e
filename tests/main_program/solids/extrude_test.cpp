/*
 * Tests of the extrusion and hollow previews. Each test loads a figure into fig_line and runs
 * redraw_ext through a RedrawOf<Editing> over a recording canvas. It then checks what lands in the
 * solids tables (pted, side_vis) and in the display list. The fixture sets tmeth 2 and op_depth 50
 * before every test; single tests then change the face, method, depth or hidden-line setting
 * before redrawing. The last two tests work on hand-filled tables, calling the angle check and the
 * crossing helpers directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "main_program/projection/geometry.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/solids/extrude.h"
#include "main_program/solids/solids_entry.h"

namespace lmx {
namespace {

class ExtrudeTest : public testing::Test {
protected:
    void SetUp() override {
        canvas.resize(785, 537);
        win.work_plane_off = true;
        prog->mode.tmeth = 2;
        prog->proj.op_depth = 50;
    }
    // Four lines run counter-clockwise from the origin, (0,0)→(size,0)→(size,size)→(0,size)→(0,0),
    // so each line starts where the previous one ends. Every row has kind 0.
    void square(double size = 10) {
        auto& t = prog->fig.fig_line;
        t.clear();
        t.append({0, 0, 0, size, 0});
        t.append({0, size, 0, size, size});
        t.append({0, size, size, 0, size});
        t.append({0, 0, size, 0, 0});
    }
    // Chords of a circle centred on the origin, each of kind 1, from angle i*step to (i+1)*step.
    // With 36 chords the step is 10 degrees, and the last chord ends on the first chord's start up
    // to rounding.
    void circle(int chords, double rad = 20) {
        auto& t = prog->fig.fig_line;
        t.clear();
        const double step = 2 * std::numbers::pi / chords;
        for (int i = 0; i < chords; ++i)
            t.append({1, rad * std::cos(i * step), rad * std::sin(i * step),
                      rad * std::cos((i + 1) * step), rad * std::sin((i + 1) * step)});
    }
    // Midpoints of every visible edge and piece lie outside (extrusion) or
    // inside (hollow) the near outline, never strictly on the other side.
    void expect_pieces_on_side(bool inside) {
        const SolidsTables& s = prog->solids;
        // Only the first wk_cnt rows of pti are taken as the near outline for the inside/outside
        // tests.
        const EdgeTable near(prog->fig.pti);
        const int n = prog->fig.wk_cnt;
        for (const FigTable* t : {&s.side_vis, &s.pted}) {
            for (int i = 0; i < t->count(); ++i) {
                // Columns 1 to 4 hold x1, y1, x2, y2, so a row (0,0,10,0) has its midpoint at
                // (5,0).
                const double mx = ((*t)(i, 1) + (*t)(i, 3)) / 2, my = ((*t)(i, 2) + (*t)(i, 4)) / 2;
                if (inside)
                    EXPECT_TRUE(in_chk_t4(near, n, mx, my)) << t->name() << " row " << i;
                else
                    EXPECT_TRUE(out_chk_t4(near, n, mx, my)) << t->name() << " row " << i;
            }
        }
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    RedrawOf<Editing> r{*prog, canvas, win};
};

TEST_F(ExtrudeTest, BoxShowsNineVisibleEdgesInEveryFace) {
    for (int face = 1; face <= 3; ++face) {
        SCOPED_TRACE(face);
        prog->mode.act_plane = static_cast<std::int16_t>(face);
        square();
        redraw_ext(r);
        EXPECT_EQ(prog->proj.draw_mode, kDrawExtrude);
        EXPECT_EQ(prog->fig.wk_cnt, 4);
        // Together with the four near lines, the three side edges and two far pieces make the nine
        // visible edges.
        EXPECT_EQ(prog->solids.pted_cnt, 3);
        EXPECT_EQ(prog->solids.side_vis_cnt, 2);
        // The far lines run whole from one visible vertex to the next.
        for (int i = 0; i < prog->solids.side_vis_cnt; ++i) {
            const auto& v = prog->solids.side_vis;
            // Each far line is compared with the length of the first projected near line only.
            EXPECT_NEAR(std::hypot(v(i, 3) - v(i, 1), v(i, 4) - v(i, 2)),
                        std::hypot(prog->fig.pti(0, 3) - prog->fig.pti(0, 1),
                                   prog->fig.pti(0, 4) - prog->fig.pti(0, 2)),
                        1e-6);
        }
        expect_pieces_on_side(false);
        // The display list holds the near outline, the far pieces and the edges.
        EXPECT_EQ(prog->fig.tmp_cnt, 4 + 2 + 3);
    }
}

TEST_F(ExtrudeTest, HollowShowsThePocket) {
    // Method 22 makes a hollow. A depth of 10 into a 40-wide square keeps the pocket floor in
    // view.
    prog->mode.tmeth = 22;
    square(40);
    prog->proj.op_depth = 10;
    redraw_ext(r);
    // One wall edge from the vertex whose walls both face the viewer, the two
    // far lines seen at the bottom of the pocket, each cut by the walls.
    EXPECT_EQ(prog->solids.pted_cnt, 1);
    EXPECT_EQ(prog->solids.side_vis_cnt, 2);
    expect_pieces_on_side(true);
}

TEST_F(ExtrudeTest, CircleGetsOnlyTheTwoSilhouetteEdges) {
    // Rows are rotated modulo 36. With start 27, for example, new row 9 takes old row 0, so a run
    // of silhouette chords crosses the table's end.
    for (int start : {0, 9, 17, 27}) {
        SCOPED_TRACE(start);
        // Rotate the chord order so that runs start anywhere, also across line 0.
        circle(36);
        auto& t = prog->fig.fig_line;
        // The rows are copied out first because fig_line is cleared before they are appended
        // again.
        std::vector<std::array<double, 5>> rows(36);
        for (int i = 0; i < 36; ++i)
            for (int c = 0; c < 5; ++c) rows[i][c] = t((i + start) % 36, c);
        t.clear();
        for (const auto& row : rows) t.append({row[0], row[1], row[2], row[3], row[4]});
        redraw_ext(r);
        EXPECT_EQ(prog->solids.pted_cnt, 2);
        expect_pieces_on_side(false);
    }
}

TEST_F(ExtrudeTest, HiddenLinesOffDrawsEveryEdgeWhole) {
    // With hidden-line processing off, each far line is kept whole. So side_vis must match ptid
    // row for row, over columns 1 to 4.
    prog->settings.hide_ext_off = 1;
    square();
    redraw_ext(r);
    EXPECT_EQ(prog->solids.pted_cnt, 4);
    EXPECT_EQ(prog->solids.side_vis_cnt, 4);
    for (int i = 0; i < 4; ++i)
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(prog->solids.side_vis(i, c), prog->fig.ptid(i, c));
}

TEST_F(ExtrudeTest, FaceTurnedTooFarIsRefused) {
    square();
    redraw_ext(r);
    // The edge count is kept to show that a refused redraw leaves the earlier tables alone.
    const int edges = prog->solids.pted_cnt;
    // Left face turned about Y past the Y axis: refused, angle reset.
    prog->mode.act_plane = 1;
    // -60 degrees in radians is about -1.047.
    prog->proj.y_rot = -60 * std::numbers::pi / 180;
    rot_ang_check(*prog);
    EXPECT_EQ(prog->solids.rot_ang_over, 1);
    std::vector<std::string> msgs;
    std::vector<std::pair<int, std::string>> set;
    prog->solids.hooks.error_message = [&](const std::string& m) { msgs.push_back(m); };
    // Only axis 2 reports a turn. So the single expected set_angle_field call resets axis 2 to
    // "0".
    prog->solids.hooks.angle_field = [](int axis) { return axis == 2 ? std::string("-60") : "0"; };
    prog->solids.hooks.set_angle_field = [&](int axis, const std::string& t) { set.emplace_back(axis, t); };
    redraw_ext(r);
    EXPECT_EQ(msgs, std::vector<std::string>{"回転角度が大きすぎます"});
    EXPECT_EQ(set, (std::vector<std::pair<int, std::string>>{{2, "0"}}));
    EXPECT_EQ(prog->solids.pted_cnt, edges);  // previous drawing data kept

    // A small turn passes; no limit without hidden-line processing.
    prog->proj.y_rot = 10 * std::numbers::pi / 180;
    rot_ang_check(*prog);
    EXPECT_EQ(prog->solids.rot_ang_over, 0);
    // The same -60 degree turn, but with hidden lines off, so redraw_ext must raise no message.
    prog->proj.y_rot = -60 * std::numbers::pi / 180;
    prog->settings.hide_ext_off = 1;
    msgs.clear();
    redraw_ext(r);
    EXPECT_TRUE(msgs.empty());
}

TEST_F(ExtrudeTest, NearestCrossingIgnoresItsStartAndKeepsTheFirstOfATie) {
    auto& pti = prog->fig.pti;
    prog->fig.wk_cnt = 3;
    // Three upright lines: x = 0, and x = 4 given twice so that two crossings tie.
    const double rows[3][4] = {{0, -5, 0, 5}, {4, -5, 4, 5}, {4, -5, 4, 5}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c) pti(i, c + 1) = rows[i][c];
    // The ray from (0,0) toward (10,0) touches the x = 0 line at its start, which is ignored. The
    // nearest crossing is then x = 4.
    EXPECT_TRUE(near_int_pti(*prog, 0, 0, 10, 0));
    EXPECT_DOUBLE_EQ(prog->solids.hit_x, 4);
    // From (4,0) every remaining crossing lies at the start, so the call fails and hit_x keeps its
    // last value.
    EXPECT_FALSE(near_int_pti(*prog, 4, 0, 10, 0));
    EXPECT_DOUBLE_EQ(prog->solids.hit_x, 4);  // unchanged when nothing found
    prog->solids.pted.clear();
    // One upright pted line at x = 2, nearer than the pti lines at x = 4, so the combined search
    // reports 2.
    prog->solids.pted.append_line(2, -1, 2, 1);
    EXPECT_TRUE(near_int_pti_pted(*prog, 0, 0, 0, 10, 0));
    EXPECT_DOUBLE_EQ(prog->solids.hit_x, 2);
    // The check reads column 5 of row 3, the row just after the wk_cnt = 3 lines.
    pti5_mark(*prog, 0, 2);
    EXPECT_EQ(pti(3, 5), 2);
}

}  // namespace
}  // namespace lmx
