// Snapping to line ends and crossings, the line drags that use the snap, the
// base-point move with its reset, and the face move.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "main_program/projection/face_box.h"
#include "main_program/projection/view_fit.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::CanvasOp;

struct Folder {
    test::TempDir dir{"snap"};
    Folder() { test::put_cadlink(dir); }
};

struct Line {
    double x1, y1, x2, y2;
};

struct SnapTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    SnapTest() {
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            f.edit_tools.fix_line_rec = [this] { ++fixes; };
            set_view(0, 0, 100);
        }();
    }
    // A width-limited view of half size `half` about (cx, cy).
    void set_view(double cx, double cy, double half) {
        ViewState& v = p.view;
        v.view_cx = cx, v.view_cy = cy;
        v.ext_w = half, v.ext_h = 0.0, v.zoom_fact = 1.0;
        v.bb_min = {0, cx - half / 2, cy, 0, 0};
        v.bb_max = {0, cx + half / 2, cy, 0, 0};
        v.pic_w = f.Picture1.width(), v.pic_h = f.Picture1.height();
        ASSERT_TRUE(set_view_scale(v, f.Picture1.canvas()));
        v.scale_set = 1;
    }
    void preview(const std::vector<Line>& lines) {
        p.fig.tmp_dat.clear();
        for (const Line& l : lines) p.fig.tmp_dat.append({0, l.x1, l.y1, l.x2, l.y2});
    }
    void fixed(int layer, const Line& l) { p.fig.fix_dat[layer].append({0, l.x1, l.y1, l.x2, l.y2, 0, 15}); }
    forms::RecordingCanvas& canvas() { return *f.Picture1.recording(); }
    void down(int b, float x, float y) { f.Picture1.mouse_down(b, 0, x, y); }
    void move(int b, float x, float y) { f.Picture1.mouse_move(b, 0, x, y); }
    void up(int b, float x, float y) { f.Picture1.mouse_up(b, 0, x, y); }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
    int fixes = 0;
};

TEST_F(SnapTest, NearestLineEndOrCrossing) {
    const Line h{0, 0, 10, 0}, h2{0, 2, 10, 2}, v4{4, -5, 4, 5};
    struct Case {
        const char* what;
        std::vector<Line> lines;
        float x, y;
        double sx, sy;
        int at_end;
        int near_idx;
    };
    const Case cases[] = {
        {"foot inside, nothing crossing: the nearer end", {h}, 3, 1, 0, 0, 1, 0},
        {"beyond the end: that end", {h, v4}, -0.5f, 0.2f, 0, 0, 1, 0},
        {"ends equally near: the end point", {h}, 5, 3, 10, 0, 1, 0},
        {"equally near lines: the lowest row", {h, h2}, 3, 1, 0, 0, 1, 0},
        {"equally near lines, other order", {h2, h}, 3, 1, 0, 2, 1, 0},
        {"crossing as near as the end: the crossing", {h, v4}, 2, 1, 4, 0, 0, 0},
        {"end strictly nearer than the crossing", {h, v4}, 1.875f, 1, 0, 0, 1, 0},
    };
    p.mode.cmd_word = "sline";
    f.Picture1.canvas().set_auto_redraw(false);  // as a pointer move has it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        preview(c.lines);
        f.snap_preview(c.x, c.y);
        EXPECT_EQ(f.snap_x, c.sx);
        EXPECT_EQ(f.snap_y, c.sy);
        EXPECT_EQ(f.snap_at_end, c.at_end);
        EXPECT_EQ(p.mode.near_idx, c.near_idx);
    }
    EXPECT_EQ(f.snap_cross_idx, 1);

    // The marker: a circle of 0.015 x view_half in colour 14, alone on the screen.
    const auto& marks = canvas().transient();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].kind, CanvasOp::Circle);
    EXPECT_DOUBLE_EQ(marks[0].r, 1.5);
    EXPECT_EQ(marks[0].pen.color, pal_color(p, kColMarker));
}

// The search as plainly written: every line tried, no line passed over.
struct PlainSnap {
    double x = 0, y = 0;
    int idx = -1, at_end = 0;
};
PlainSnap plain_snap(const FigTable& t, int n, double px, double py) {
    PlainSnap s;
    double best = kNoResult;
    bool clamped = false;
    for (int i = 0; i < n; ++i) {
        const FootResult f = perp_foot_clamp(t(i, 1), t(i, 2), t(i, 3), t(i, 4), px, py);
        const double d = dist2_2p(px, py, f.pt.x, f.pt.y);
        if (d < best) best = d, s.idx = i, clamped = f.clamped;
    }
    const int k = s.idx;
    const bool start = dist2_2p(px, py, t(k, 1), t(k, 2)) < dist2_2p(px, py, t(k, 3), t(k, 4));
    const double ex = start ? t(k, 1) : t(k, 3), ey = start ? t(k, 2) : t(k, 4);
    s.x = ex, s.y = ey, s.at_end = 1;
    if (clamped) return s;
    best = kNoResult;
    for (int j = 0; j < n; ++j) {
        const GeoPt c = seg_cross(t(j, 1), t(j, 2), t(j, 3), t(j, 4), t(k, 1), t(k, 2), t(k, 3), t(k, 4));
        const double d = dist2_2p(px, py, c.x, c.y);
        if (d < best) best = d, s.x = c.x, s.y = c.y, s.at_end = 0;
    }
    if (dist2_2p(px, py, ex, ey) < best) s.x = ex, s.y = ey, s.at_end = 1;
    return s;
}

TEST_F(SnapTest, TheSearchAgreesWithTryingEveryLine) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> at(-60.0, 60.0), step(-15.0, 15.0);
    std::vector<Line> lines;
    for (int i = 0; i < 3000; ++i) {
        const double x = at(gen), y = at(gen);
        // Some lines share an end with the one before, some are axis-parallel.
        if (i % 7 == 0 && !lines.empty())
            lines.push_back({lines.back().x2, lines.back().y2, x, y});
        else if (i % 5 == 0)
            lines.push_back({x, y, x, y + step(gen)});
        else
            lines.push_back({x, y, x + step(gen), y + step(gen)});
    }
    preview(lines);
    p.mode.cmd_word = "sline";
    int crossings = 0;
    for (int k = 0; k < 300; ++k) {
        const float x = static_cast<float>(at(gen)), y = static_cast<float>(at(gen));
        const PlainSnap want = plain_snap(p.fig.tmp_dat, p.fig.tmp_cnt, x, y);
        f.snap_preview(x, y);
        ASSERT_EQ(p.mode.near_idx, want.idx) << k;
        ASSERT_EQ(f.snap_x, want.x) << k;
        ASSERT_EQ(f.snap_y, want.y) << k;
        ASSERT_EQ(f.snap_at_end, want.at_end) << k;
        crossings += want.at_end == 0;
    }
    EXPECT_GT(crossings, 30);
}

TEST_F(SnapTest, FixedLinesTieToTheLowestLayerThenRow) {
    p.three.view3_kind = 0;
    fixed(2, {0, 2, 10, 2});
    for (int i = 0; i < 3; ++i) fixed(1, {50, 50.0 + i, 60, 50.0 + i});
    fixed(1, {0, 0, 10, 0});
    f.snap_base(3, 1);
    EXPECT_EQ(f.near_tbl, 1);
    EXPECT_EQ(p.mode.near_idx, 3);
    EXPECT_EQ(f.snap_x, 0);

    // The line tool takes the end nearer to the cursor among the ticked layers.
    f.dlayer(1).set_value(0);
    f.Picture1.canvas().set_auto_redraw(false);
    f.snap_line_end(8, 3);
    EXPECT_EQ(f.near_tbl, 2);
    EXPECT_EQ(p.mode.near_end, 2);
    EXPECT_EQ(p.mode.near_x, 10.0);
    EXPECT_EQ(p.mode.near_y, 2.0);
    EXPECT_EQ(canvas().transient().back().pen.color, pal_color(p, kColSnap));
}

TEST_F(SnapTest, GridLinesAreSnappedToWhileTheGridIsOn) {
    GridState& g = f.redraw_state.grid;
    g.grid_lines.clear();
    for (int k = -2; k <= 2; ++k) g.grid_lines.append({0, 10.0 * k, -30, 10.0 * k, 30});
    preview({{-25, 3, 25, 3}});
    p.mode.cmd_word = "sline";

    g.grid_flag = 0;
    f.snap_preview(9, 4);
    EXPECT_EQ(f.snap_x, 25);  // only the preview line
    g.grid_flag = 1;
    f.snap_preview(9, 4);  // the preview line crossing the grid line x = 10
    EXPECT_EQ(f.snap_x, 10);
    EXPECT_EQ(f.snap_y, 3);
    EXPECT_EQ(f.snap_cross_idx, 4);  // grid rows follow the display list
    f.snap_preview(10.5f, -10);  // on a grid line: its crossing with the preview line
    EXPECT_EQ(p.mode.near_idx, 4);
    EXPECT_EQ(f.snap_x, 10);
    EXPECT_EQ(f.snap_y, 3);
}

TEST_F(SnapTest, LineDragRunsFromTheStartSnapToTheEndSnap) {
    fixed(0, {0, 0, 20, 0});
    fixed(0, {20, 0, 20, 30});
    p.mode.cmd_word = "line";
    move(0, 1, 1);
    EXPECT_EQ(p.mode.drag_st_x, 0);
    down(1, 1, 1);
    move(1, 2, 1);  // the start is frozen, the end follows
    EXPECT_EQ(p.mode.drag_st_x, 0);
    EXPECT_EQ(p.mode.drag_moved, 1);
    canvas().clear_log();
    move(1, 19, 28);
    EXPECT_EQ(p.mode.drag_ed_x, 20);
    EXPECT_EQ(p.mode.drag_ed_y, 30);
    const auto& shown = canvas().transient();
    ASSERT_EQ(shown.size(), 2u);  // marker, rubber line
    EXPECT_EQ(shown[1].kind, CanvasOp::Line);
    EXPECT_EQ(shown[1].pen.width, 3);
    EXPECT_EQ(shown[1].pen.color, pal_color(p, kColRubber));
    EXPECT_EQ(shown[1].x2, 20);
    up(1, 19, 28);
    EXPECT_EQ(fixes, 1);
    EXPECT_EQ(f.line_down, 0);
    EXPECT_EQ(canvas().draw_width(), 1);

    // sline takes its points from the preview list the same way.
    preview({{0, 0, 10, 0}, {10, 0, 10, 10}});
    p.mode.cmd_word = "sline";
    move(0, 1, 0.5f);
    down(1, 1, 0.5f);
    move(1, 9, 9.5f);
    EXPECT_EQ(p.mode.drag_st_x, 0);
    EXPECT_EQ(p.mode.drag_ed_x, 10);
    EXPECT_EQ(p.mode.drag_ed_y, 10);
}

TEST_F(SnapTest, BaseMoveAndResetRestoreTheDrawingExactly) {
    fixed(0, {1.5, 2.25, 7.75, -3.5});  // unticked layer: moved as well
    fixed(2, {10, 10, 30, 10});
    fixed(2, {20, 0, 20, 20});
    f.dlayer(0).set_value(0);
    p.fig.fig_line.append({0, 0, 0, 5, 5});  // a source figure: redraws keep the view
    const std::vector<double> before(p.fig.fix_dat[0].row(0).begin(), p.fig.fix_dat[0].row(0).end());
    const std::vector<double> before2(p.fig.fix_dat[2].row(1).begin(), p.fig.fix_dat[2].row(1).end());
    set_view(3.25, -1.5, 100);

    p.mode.cmd_word = "base_move";
    move(0, 19, 9);  // equally near both lines: the crossing of the first
    EXPECT_EQ(f.snap_x, 20);
    EXPECT_EQ(f.snap_y, 10);
    down(1, 19, 9);
    EXPECT_EQ(p.fig.fix_dat[0](0, 1), 1.5 - 20);
    EXPECT_EQ(p.fig.fix_dat[0](0, 4), -3.5 - 10);
    EXPECT_EQ(p.view.view_cx, 3.25 - 20);
    EXPECT_EQ(f.base_ofs_x, -20);
    EXPECT_EQ(f.base_ofs_y, -10);
    EXPECT_TRUE(f.BtnBaseReset.enabled());

    move(0, -10.25f, 0.125f);  // beyond the start of the moved line
    EXPECT_EQ(f.snap_x, -10);
    down(1, -10.25f, 0.125f);
    EXPECT_EQ(f.base_ofs_x, -10);
    EXPECT_EQ(f.base_ofs_y, -10);

    f.BtnBaseReset.click();
    EXPECT_EQ(std::vector<double>(p.fig.fix_dat[0].row(0).begin(), p.fig.fix_dat[0].row(0).end()), before);
    EXPECT_EQ(std::vector<double>(p.fig.fix_dat[2].row(1).begin(), p.fig.fix_dat[2].row(1).end()), before2);
    EXPECT_EQ(p.view.view_cx, 3.25);
    EXPECT_EQ(p.view.view_cy, -1.5);
    EXPECT_EQ(f.base_ofs_x, 0);
    EXPECT_EQ(f.base_ofs_y, 0);
    EXPECT_FALSE(f.BtnBaseReset.enabled());

    // With no ticked layer holding a line there is nothing to snap or move.
    f.dlayer(2).set_value(0);
    f.snap_x = 5;
    canvas().clear_log();
    move(0, 20, 11);
    EXPECT_EQ(f.snap_x, 5);
    EXPECT_TRUE(canvas().ops().empty());
    down(1, 20, 11);
    EXPECT_EQ(p.fig.fix_dat[2](1, 1), 20);
}

// A base move that would carry a fixed line past the drawing limit says so
// and changes nothing; the reset button stays as it was.
TEST_F(SnapTest, ABaseMovePastTheDrawingLimitChangesNothing) {
    fixed(2, {-9e14, 0, 9e14, 0});
    f.dlayer(2).set_value(1);
    const std::vector<double> before(p.fig.fix_dat[2].row(0).begin(), p.fig.fix_dat[2].row(0).end());
    set_view(0, 0, 1e15);
    const ViewState view = p.view;
    p.mode.cmd_word = "base_move";
    f.snap_x = 9e14;  // the far end: the other end would go to -1.8E+15
    f.snap_y = 0;
    f.base_move_pick(0, 0);
    ASSERT_FALSE(s.messages().empty());
    EXPECT_EQ(s.messages().back(), "この操作では確定図形の値が扱える範囲を超えます。\r\n図形は変更されませんでした。");
    EXPECT_EQ(std::vector<double>(p.fig.fix_dat[2].row(0).begin(), p.fig.fix_dat[2].row(0).end()), before);
    EXPECT_EQ(p.view.view_cx, view.view_cx);
    EXPECT_EQ(f.base_ofs_x, 0);
    EXPECT_FALSE(f.BtnBaseReset.enabled());

    // A reset that cannot be carried out keeps its offset for a later try.
    f.snap_x = 1e14;
    f.base_move_pick(0, 0);
    EXPECT_EQ(f.base_ofs_x, -1e14);
    p.fig.fix_dat[2](0, 1) = 1e15 - 1e13;  // the drawing changed meanwhile
    f.BtnBaseReset.click();
    EXPECT_EQ(s.messages().back(), "この操作では確定図形の値が扱える範囲を超えます。\r\n図形は変更されませんでした。");
    EXPECT_EQ(f.base_ofs_x, -1e14);
    EXPECT_TRUE(f.BtnBaseReset.enabled());
}

TEST_F(SnapTest, ThreeViewBaseMoveMakesThePickedCornerTheFaceOrigin) {
    ThreeViewTables& t = p.three;
    const auto rect = [&](int v, double x0, double y0, double x1, double y1) {
        t.v3_line[v].append({0, x0, y0, x1, y0});
        t.v3_line[v].append({0, x1, y0, x1, y1});
        t.v3_line[v].append({0, x1, y1, x0, y1});
        t.v3_line[v].append({0, x0, y1, x0, y0});
    };
    rect(1, 0, 0, 40, 20);
    rect(2, 50, 0, 85, 20);
    rect(3, 0, 30, 40, 60);
    t.view3_kind = 1;
    t.v3_right = 1;
    p.mode.act_plane = 1;
    fixed(0, {0, 0, 1, 1});
    p_box_ready(f.rd());
    set_view(0, 0, 100);

    // The start of face 1's second box line, its corner on the screen, and a
    // cursor a little inside the face.
    const FigTable& box = p.fig.pbox_line[1];
    const FigTable& scr = p.fig.pbox_pti[1];
    const int n = p.fig.pbox_cnt[1];
    const double u0 = box(1, 1), v0 = box(1, 2);
    const double cx = scr(1, 1), cy = scr(1, 2);
    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i) mx += scr(i, 1) / n, my += scr(i, 2) / n;
    const auto extents = [&] {
        std::array<double, 4> e{1e9, 1e9, -1e9, -1e9};
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= 3; c += 2) {
                e[0] = std::min(e[0], box(i, c)), e[1] = std::min(e[1], box(i, c + 1));
                e[2] = std::max(e[2], box(i, c)), e[3] = std::max(e[3], box(i, c + 1));
            }
        return e;
    };
    const std::array<double, 4> before = extents();
    f.snap_base(static_cast<float>(cx + 0.05 * (mx - cx)), static_cast<float>(cy + 0.05 * (my - cy)));
    EXPECT_NEAR(f.snap_x, cx, 1e-9);
    EXPECT_NEAR(f.snap_y, cy, 1e-9);
    EXPECT_EQ(f.snap_tbl, 1);
    const double sx = f.snap_x, sy = f.snap_y;
    const double oy = t.org3d_y, oz = t.org3d_z;
    f.base_move_pick(0, 0);

    const std::array<double, 4> after = extents();
    EXPECT_NEAR(after[0], before[0] - u0, 1e-9);
    EXPECT_NEAR(after[1], before[1] - v0, 1e-9);
    EXPECT_NEAR(after[2], before[2] - u0, 1e-9);
    EXPECT_NEAR(after[3], before[3] - v0, 1e-9);
    EXPECT_EQ(t.org3d_x, 0);
    EXPECT_NEAR(t.org3d_y, oy + u0, 1e-9);
    EXPECT_NEAR(t.org3d_z, oz + v0, 1e-9);
    EXPECT_NEAR(p.fig.fix_dat[0](0, 3), 1 - sx, 1e-9);
    EXPECT_NEAR(p.fig.fix_dat[0](0, 4), 1 - sy, 1e-9);
    EXPECT_NEAR(p.fig.base_shift_x, sx, 1e-9);
}

TEST_F(SnapTest, FaceMoveTakesTheDepthFromThePickedFace) {
    // A point P = (3, 7) of the picked face, the start of its box line, whose
    // screen line starts at (50, 50).
    struct Case {
        int active, picked;
        const char* depth;
    };
    const Case cases[] = {{1, 2, "3"}, {1, 3, "3"}, {2, 1, "-3"}, {2, 3, "7"}, {3, 1, "-7"}, {3, 2, "-7"}};
    p.mode.cmd_word = "move";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " picked " << c.picked);
        for (int face = 1; face <= 3; ++face) {
            p.fig.pbox_line[face].clear();
            p.fig.pbox_pti[face].clear();
        }
        p.fig.pbox_line[c.picked].append({0, 3, 7, 13, 7});
        p.fig.pbox_pti[c.picked].append({0, 50, 50, 60, 55});
        p.fig.pbox_pti_cnt[c.picked] = 1;
        // The active face's own lines are no candidates.
        p.fig.pbox_pti[c.active].append({0, 49, 49, 51, 51});
        p.fig.pbox_pti_cnt[c.active] = 1;
        p.mode.act_plane = static_cast<std::int16_t>(c.active);
        f.copy_chk.set_value(1);
        f.depth_b.set_text("1");
        f.snap_face_move(49.5f, 49);
        EXPECT_EQ(f.snap_tbl, c.picked);
        EXPECT_EQ(f.snap_not_start, 0);
        f.face_move_pick();
        EXPECT_EQ(f.depth_b.text(), c.depth);
        EXPECT_EQ(f.off_chk.value(), 1);
        EXPECT_EQ(f.copy_chk.value(), 0);
    }
}

}  // namespace
}  // namespace lmx
