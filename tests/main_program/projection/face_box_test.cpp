/*
 * Checks the face-box build, which turns the three views in three.v3_line and v3_cir into per-face
 * line tables pbox_line, moved so a chosen corner sits at the origin. The build projects those
 * lines into pbox_pti and sets view ranges from the faces. It then loads the active face into
 * fig_line and fig_save. The tests also cover drawing of the faces by command word, reloading of
 * the active face, overflow reporting and the perspective path. The fixture records canvas
 * operations and the names of tables reported as full, and it marks the views changed so the first
 * p_box_ready rebuilds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "main_program/projection/face_box.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"

namespace lmx {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

class FaceBoxTest : public testing::Test {
protected:
    // view3_kind and v3_changed mark the views ready and changed; the build clears v3_changed, as
    // RightViewLayout shows.
    void SetUp() override {
        canvas.resize(785, 537);
        win.work_plane_off = true;
        // Collects the name of each table the program reports as full, so a test can check which
        // table overflowed and how often.
        prog->set_limit_reporter([this](const FigTable& t, int) { reports.push_back(t.name()); });
        prog->three.view3_kind = 1;
        prog->view.v3_changed = 1;
    }
    // A counter-clockwise rectangle as view v.
    void view_rect(int v, double x0, double y0, double x1, double y1, int kind = 0) {
        // Appends four edges going counter-clockwise from (x0, y0); the kind goes only on the
        // first row.
        FigTable& t = prog->three.v3_line[v];
        t.append({double(kind), x0, y0, x1, y0});
        t.append({0, x1, y0, x1, y1});
        t.append({0, x1, y1, x0, y1});
        t.append({0, x0, y1, x0, y0});
    }
    void three_views() {
        // Front view 40 × 20 with kind 5 on its first edge, side view 35 × 20, top view 40 × 30.
        view_rect(1, 0, 0, 40, 20, 5);  // front
        view_rect(2, 50, 0, 85, 20);    // side
        view_rect(3, 0, 30, 40, 60);    // top
    }
    void circle(int v, double cx, double cy, double rad) {
        // A circle row holds the centre and radius in columns 1 to 3.
        prog->three.v3_cir[v].append({0, cx, cy, rad});
    }
    void expect_row(int face, int i, double x1, double y1, double x2, double y2) {
        SCOPED_TRACE(testing::Message() << "face " << face << " row " << i);
        const FigTable& t = prog->fig.pbox_line[face];
        EXPECT_DOUBLE_EQ(t(i, 1), x1);
        EXPECT_DOUBLE_EQ(t(i, 2), y1);
        EXPECT_DOUBLE_EQ(t(i, 3), x2);
        EXPECT_DOUBLE_EQ(t(i, 4), y2);
    }
    // Keeps only line operations, so other canvas calls do not change the counts.
    std::vector<forms::CanvasOp> lines() const {
        std::vector<forms::CanvasOp> out;
        for (const auto& op : canvas.ops())
            if (op.kind == forms::CanvasOp::Line) out.push_back(op);
        return out;
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    // Redraw is built from the members above it, and members are built in declaration order, so
    // prog, canvas and win must stay declared before r.
    Redraw r{*prog, canvas, win};
    std::vector<std::string> reports;
};

TEST_F(FaceBoxTest, RightViewLayout) {
    three_views();
    prog->three.v3_right = 1;
    p_box_ready(r);
    const FigureTables& f = prog->fig;
    EXPECT_EQ(prog->three.v3_line[1](0, 0), 1);  // circle chord counts as a chord
    // Face 1: front view with its top right corner at the origin.
    expect_row(1, 0, -40, -20, 0, -20);
    EXPECT_EQ(f.pbox_line[1](0, 0), 1);
    // Face 2: side view with its top left corner at the origin.
    expect_row(2, 0, 0, -20, 35, -20);
    // Face 3: top view turned, (y - min y, max x - x).
    expect_row(3, 0, 0, 40, 0, 0);
    expect_row(3, 1, 0, 0, 30, 0);
    for (int face = 1; face <= 3; ++face) EXPECT_EQ(f.pbox_cnt[face], 4);

    // Screen lines of every face by its own mapping.
    EXPECT_NEAR(f.pbox_pti[1](0, 1), -40 * std::cos(-30 * kDeg), 1e-9);
    EXPECT_NEAR(f.pbox_pti[1](0, 2), -40 * std::sin(-30 * kDeg) - 20, 1e-9);
    EXPECT_NEAR(f.pbox_pti[2](0, 3), 35 * std::cos(30 * kDeg), 1e-9);
    EXPECT_NEAR(f.pbox_pti[3](0, 1), 40 * std::cos(150 * kDeg), 1e-9);
    EXPECT_EQ(f.pbox_pti_cnt[3], 4);

    // Ranges: the larger face of each axis.
    const ViewState& v = prog->view;
    // Face 1 spans -40 to 0 across its width, and face 2 tops out at 0.
    EXPECT_EQ(v.rng_min_y[1], -40);
    EXPECT_EQ(v.rng_max_z[2], 0);
    EXPECT_EQ(v.rng_x, 35);  // face 2 (35) over face 3 (30)
    EXPECT_EQ(v.rng_y, 40);  // tie of faces 3 and 1
    EXPECT_EQ(v.rng_z, 20);

    // The re-projection loaded the active face as the source figures.
    EXPECT_EQ(f.pbox_rebuilt, 0);
    EXPECT_EQ(f.pbox_face, 1);
    EXPECT_EQ(f.proj_cnt, 4);
    EXPECT_EQ(f.sel_cnt, 4);
    EXPECT_EQ(f.fig_line(0, 1), -40);
    EXPECT_EQ(f.fig_save(3, 2), 0);
    // The build clears the change flag, so later calls skip the rebuild unless something sets it
    // again.
    EXPECT_EQ(prog->view.v3_changed, 0);
}

// With v3_left set, view 2 becomes face 1, face 2 stays empty because view 1 is empty, and the top
// view is laid out without the turn.
TEST_F(FaceBoxTest, LeftViewLayoutWithoutFrontView) {
    view_rect(2, 50, 0, 85, 20);  // the left view
    view_rect(3, 0, 30, 40, 60);
    prog->three.v3_left = 1;
    p_box_ready(r);
    const FigureTables& f = prog->fig;
    expect_row(1, 0, -35, -20, 0, -20);  // left view, top right corner at the origin
    EXPECT_EQ(f.pbox_cnt[2], 0);         // the missing front view
    expect_row(3, 0, 0, 0, 40, 0);       // top view, not turned
    EXPECT_EQ(f.pbox_pti_cnt[2], 0);
}

TEST_F(FaceBoxTest, ClockwiseFaceIsReversedInTheBox) {
    // Edges run up, right, down, then left: a clockwise outline.
    FigTable& t = prog->three.v3_line[2];
    t.append({0, 0, 0, 0, 10});
    t.append({0, 0, 10, 10, 10});
    t.append({0, 10, 10, 10, 0});
    t.append({0, 10, 0, 0, 0});
    prog->three.v3_right = 1;
    p_box_ready(r);
    // Shifted by (0, -10), then last line first with its ends swapped.
    expect_row(2, 0, 0, -10, 10, -10);
    expect_row(2, 3, 0, 0, 0, -10);
}

// Mirroring negates y: the top view's 30 and 60 become -30 and -60, and the circle's centre y of
// 40 becomes -40. Clearing v3_bottom_flip keeps a second build from mirroring back.
TEST_F(FaceBoxTest, BottomViewIsMirroredOnce) {
    three_views();
    circle(3, 5, 40, 2);
    ThreeViewTables& t = prog->three;
    t.v3_bottom = t.v3_bottom_flip = 1;
    p_box_ready(r);
    EXPECT_EQ(t.v3_bottom_flip, 0);
    EXPECT_EQ(t.v3_line[3](0, 2), -30);
    EXPECT_EQ(t.v3_line[3](1, 4), -60);
    EXPECT_EQ(t.v3_cir[3](1, 2), -40);
    EXPECT_EQ(t.v3_min_y[3], -60);

    prog->view.v3_changed = 1;
    p_box_ready(r);
    EXPECT_EQ(t.v3_line[3](0, 2), -30);
    EXPECT_EQ(t.v3_cir[3](1, 2), -40);
}

TEST_F(FaceBoxTest, CentreMarkSizes) {
    three_views();
    // In face 1 the centre (10, 10) moves by (-40, -20) to (-30, -10).
    circle(1, 10, 10, 4);  // face 1 centre (-30, -10)
    prog->three.v3_right = 1;
    prog->mode.cen_pt_show = 1;
    // Mark sizes 0, 1 and 2 give half-lengths of 1.5, 4 and 5.5. The vertical stroke goes in row 4
    // and the horizontal in row 5, after the four view lines. Only face 1 gains rows.
    for (auto [size, m] : {std::pair{0, 1.5}, {1, 4.0}, {2, 5.5}}) {
        SCOPED_TRACE(size);
        prog->settings.cen_pt_size = static_cast<std::int16_t>(size);
        p_box_ready(r);
        ASSERT_EQ(prog->fig.pbox_cnt[1], 6);
        expect_row(1, 4, -30, -10 - m, -30, -10 + m);
        expect_row(1, 5, -30 - m, -10, -30 + m, -10);
        EXPECT_EQ(prog->fig.pbox_cnt[2], 4);
        EXPECT_EQ(prog->fig.pbox_cir_cnt[1], 1);
    }
    // Unticked: the faces hold the view lines only again.
    prog->mode.cen_pt_show = 0;
    p_box_ready(r);
    EXPECT_EQ(prog->fig.pbox_cnt[1], 4);
}

TEST_F(FaceBoxTest, PendingBaseShiftMovesTheFixedFigures) {
    three_views();
    // Columns 1 to 4 hold (1, 2) to (3, 4), and the pending shift (10, -1) moves both ends.
    prog->fig.fix_dat[2].append({0, 1, 2, 3, 4, 0, 15});
    prog->fig.base_shift_x = 10;
    prog->fig.base_shift_y = -1;
    win.redraw_state.plane.scr_ofs_x = 5;
    p_box_ready(r);
    const FigTable& t = prog->fig.fix_dat[2];
    EXPECT_EQ(t(0, 1), 11);
    EXPECT_EQ(t(0, 2), 1);
    EXPECT_EQ(t(0, 3), 13);
    EXPECT_EQ(t(0, 4), 3);
    // Applying the shift clears it and the screen offset, so the next build does not shift again.
    EXPECT_EQ(prog->fig.base_shift_x, 0);
    EXPECT_EQ(win.redraw_state.plane.scr_ofs_x, 0);
}

TEST_F(FaceBoxTest, ActiveFaceIsLoadedOnlyWhenAsked) {
    three_views();
    p_box_ready(r);
    FigureTables& f = prog->fig;
    // A marker in fig_line shows whether the next call reloads the face.
    f.fig_line(0, 1) = 999;
    Set_Active_pbox_plane(*prog);  // same face, no rebuild
    EXPECT_EQ(f.fig_line(0, 1), 999);
    f.pbox_reload = 1;
    Set_Active_pbox_plane(*prog);
    // Setting pbox_reload forces a reload of the same face and is cleared by it.
    EXPECT_EQ(f.fig_line(0, 1), -40);
    EXPECT_EQ(f.pbox_reload, 0);
    prog->mode.act_plane = 2;
    Set_Active_pbox_plane(*prog);
    // Face 2 is the side view moved to (0, -20)–(35, -20), so row 0 ends at x = 35.
    EXPECT_EQ(f.fig_line(0, 3), 35);
    EXPECT_EQ(f.pbox_face, 2);
}

TEST_F(FaceBoxTest, FacesDrawnByCommandWord) {
    FigureTables& f = prog->fig;
    // Each face gets one screen line whose x1 is its face number, so the order of drawing can be
    // read from the log.
    for (int face = 1; face <= 3; ++face) f.pbox_pti[face].append({0, double(face), 0, 0, 0});
    prog->mode.act_plane = 2;
    struct Case {
        const char* word;
        std::vector<std::pair<int, int>> drawn;  // face, colour
    };
    // With active face 2, "move" draws the active face first in colour 2 and the others in 11.
    // "base_move" draws the others in 2 and the active face last in 11. "line" draws all three in
    // face order in colour 2. Every pen is solid and 1 wide.
    const Case cases[] = {
        {"move", {{2, 2}, {1, 11}, {3, 11}}},
        {"base_move", {{1, 2}, {3, 2}, {2, 11}}},
        {"line", {{1, 2}, {2, 2}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        prog->mode.cmd_word = c.word;
        canvas.clear_log();
        p_box_draw(r);
        const auto l = lines();
        ASSERT_EQ(l.size(), c.drawn.size());
        for (std::size_t k = 0; k < l.size(); ++k) {
            EXPECT_EQ(l[k].x1, c.drawn[k].first);
            EXPECT_EQ(l[k].pen.color, pal_color(*prog, c.drawn[k].second));
            EXPECT_EQ(l[k].pen.width, 1);
            EXPECT_EQ(l[k].pen.style, forms::DrawStyle::Solid);
        }
    }
    win.other_view_off = true;
    canvas.clear_log();
    p_box_draw(r);
    EXPECT_TRUE(lines().empty());
    // The log was left cleared after the empty call, so these three lines come from this call,
    // with cmd_word still "line".
    win.opt_move = true;
    p_box_draw(r);
    EXPECT_EQ(lines().size(), 3u);
    prog->pers.pers_mode = 1;
    canvas.clear_log();
    p_box_draw(r);
    EXPECT_TRUE(lines().empty());
}

TEST_F(FaceBoxTest, FaceKeepsWhatFitsAndReportsOnce) {
    FigTable& t = prog->three.v3_line[1];
    // 9995 lines plus centre marks for five circles, two rows each, would exceed the 10001 rows
    // face 1 can hold.
    for (int i = 0; i < 9995; ++i) t.append({0, double(i), 0, double(i), 1});
    for (int k = 0; k < 5; ++k) circle(1, 100.0 * k, 50, 3);
    prog->three.v3_right = 1;
    prog->mode.cen_pt_show = 1;
    prog->proj.globe_mode = 1;  // no orientation test on the big face
    p_box_ready(r);
    const FigureTables& f = prog->fig;
    // The table fills to 10001, 9995 lines plus three marks, and is reported once rather than once
    // per refused row.
    EXPECT_EQ(f.pbox_cnt[1], 10001);
    EXPECT_EQ(reports, std::vector<std::string>{"pbox_line[1]"});
    // Three circles' marks fit behind the lines.
    expect_row(1, 10000, 200 - 9994 - 1.5, 50 - 1, 200 - 9994 + 1.5, 50 - 1);
    EXPECT_EQ(f.pbox_pti_cnt[1], 10001);
}

TEST_F(FaceBoxTest, PerspectiveModeTakesTheWireModelAndStops) {
    three_views();
    PersState& ps = prog->pers;
    ps.pers_mode = 1;
    // Each wire row holds two 3D points in columns 1 to 6; face 1's y values 1 and 5 and z values
    // 2 and 9 give its ranges.
    ps.pers_wire[1].append({0, 0, 1, 2, 0, 5, 9});  // face 1: y and z
    ps.pers_wire[2].append({0, 4, 0, 1, 7, 0, 3});  // face 2: x and z
    ps.pers_wire[3].append({0, 1, 2, 0, 6, 3, 0});  // face 3: x and y
    p_box_ready(r);
    const ViewState& v = prog->view;
    EXPECT_EQ(v.rng_min_y[1], 1);
    EXPECT_EQ(v.rng_max_z[1], 9);
    EXPECT_EQ(v.rng_max_x[2], 7);
    EXPECT_EQ(v.rng_x, 5);  // face 3 (5) over face 2 (3)
    EXPECT_EQ(v.rng_y, 4);  // face 1 (4) over face 3 (1)
    // Face 1 spans 7 in z (2 to 9) and face 2 spans 2 (1 to 3).
    EXPECT_EQ(v.rng_z, 7);
    EXPECT_EQ(prog->fig.pbox_rebuilt, 1);  // no re-projection
    EXPECT_EQ(prog->fig.pbox_pti_cnt[1], 0);
    // In perspective mode the build draws nothing.
    EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace lmx
