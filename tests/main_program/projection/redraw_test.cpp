/*
 * Tests the redraw path on a recording canvas. proj_xyz_Click picks a draw mode from the window's
 * offset, copy and turn settings, fills the working tables and redraws. draw_screen draws the
 * tables for the current mode and rebuilds the display list tmp_dat. The axis, fixed-figure,
 * fitting and limit-reporting helpers are also checked. Each test owns a fresh Program, a 785 x
 * 537 canvas and a PlainRedrawWindow joined in one Redraw. Results are read back from the canvas
 * log, from the Program's tables and from the names the limit reporter collects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "main_program/auto_isometric/wireframe.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/projection/reproject.h"

namespace lmx {
namespace {

// Degrees to radians, e.g. 30 * kDeg is pi / 6.
constexpr double kDeg = std::numbers::pi / 180.0;

// Members are built in declaration order, so r is constructed after prog, canvas and win, which it
// is made from.
class RedrawTest : public testing::Test {
protected:
    void SetUp() override {
        canvas.resize(785, 537);
        // With the work plane off, the log holds only figure and axis lines. Tests that need the
        // plane set this back to false.
        win.work_plane_off = true;
        // Collects the name of each table that hits its row limit. The overflow test expects one
        // "tmp_dat" per redraw.
        prog->set_limit_reporter([this](const FigTable& t, int) { reports.push_back(t.name()); });
    }

    // The pen colour the drawing code should use for palette index `index`, for comparing pen
    // colours.
    forms::Color col(int index) const { return pal_color(*prog, index); }
    // Lines recorded since the log was cleared, in one colour (any when omitted).
    std::vector<forms::CanvasOp> lines(std::optional<forms::Color> c = {}) const {
        std::vector<forms::CanvasOp> out;
        for (const auto& op : canvas.ops())
            if (op.kind == forms::CanvasOp::Line && (!c || op.pen.color == *c)) out.push_back(op);
        return out;
    }
    // Rows 0..n-1 of `t` hold distinct lines starting at `base`.
    static void fill(FigTable& t, int n, double base) {
        // Column 0 is left untouched. For example, fill(t, 3, 100) gives row 2 the values 121,
        // 122, 123, 124. The bases 100, 200, 300 keep each table's lines apart by x1.
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= 4; ++c) t(i, c) = base + 10 * i + c;
    }
    // Compares only the two ends, columns 1..4, and ignores the kind in column 0.
    static bool same_line(const FigTable& a, int i, const FigTable& b, int j) {
        for (int c = 1; c <= 4; ++c)
            if (a(i, c) != b(j, c)) return false;
        return true;
    }
    // Replaces the source figure with rows of kind, x1, y1, x2, y2.
    void source(std::initializer_list<std::array<double, 5>> rows) {
        prog->fig.fig_line.clear();
        for (const auto& r : rows) prog->fig.fig_line.append({r[0], r[1], r[2], r[3], r[4]});
    }
    // A closed 10 x 10 square run counter-clockwise: (0,0), (10,0), (10,10), (0,10).
    void square() { source({{0, 0, 0, 10, 0}, {0, 10, 0, 10, 10}, {0, 10, 10, 0, 10}, {0, 0, 10, 0, 0}}); }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    Redraw r{*prog, canvas, win};
    std::vector<std::string> reports;
};

// The mode is 0 without offsets and 1 with off or poff. It becomes 2 when copy is added to an
// offset, and 3 more again when face 2 is turned. For example, off and copy with x_rot 60 give
// mode 5 and list 8 rows (4 offset, 4 original). Copy alone stays mode 0, and y_rot 30 changes
// nothing.
TEST_F(RedrawTest, DrawModeFollowsOffsetsCopyAndTurn) {
    struct Case {
        bool off, poff, copy;
        double x_rot, y_rot;  // face 2: X turns it, Y is its own normal
        int mode;
        int listed;           // display-list rows for 4 working lines
    };
    const Case cases[] = {
        {false, false, false, 0, 0, 0, 4},  {true, false, false, 0, 0, 1, 4},
        {true, false, true, 0, 0, 2, 8},    {false, true, false, 0, 0, 1, 4},
        {false, true, true, 0, 0, 2, 8},    {false, false, true, 0, 0, 0, 4},
        {false, false, false, 0, 30, 0, 4}, {true, false, true, 0, 30, 2, 8},
        {false, false, false, 60, 0, 3, 4}, {true, false, false, 60, 0, 4, 4},
        {false, true, true, 60, 0, 5, 8},
    };
    square();
    prog->mode.act_plane = 2;
    // ofs_d must follow this depth in every case, checked below as 10.
    prog->proj.plane_depth = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.off << c.poff << c.copy << " x " << c.x_rot << " y " << c.y_rot);
        win.off = c.off;
        win.poff = c.poff;
        win.copy = c.copy;
        prog->proj.x_rot = c.x_rot * kDeg;
        prog->proj.y_rot = c.y_rot * kDeg;
        proj_xyz_Click(r);
        EXPECT_EQ(prog->proj.draw_mode, c.mode);
        EXPECT_EQ(prog->fig.tmp_cnt, c.listed);
        EXPECT_EQ(prog->proj.ofs_d, 10);
    }
    // Four lines never fill any table, so nothing is reported.
    EXPECT_TRUE(reports.empty());
}

// With tmeth1_kind 3 the modes are the turned-face ones, 3, 4 and 5, although x_rot and y_rot are
// both zero.
TEST_F(RedrawTest, ConeKindTakesTheTurnedFaceModes) {
    prog->mode.tmeth1_kind = 3;
    prog->proj.cyl_rad = 10;
    prog->proj.cone_ang = 30 * kDeg;
    source({{0, 20, 0, 30, 0}});
    prog->mode.act_plane = 3;
    for (auto [off, copy, mode] : {std::tuple{false, false, 3}, {true, false, 4}, {true, true, 5}}) {
        win.off = off;
        win.copy = copy;
        proj_xyz_Click(r);
        EXPECT_EQ(prog->proj.draw_mode, mode);
    }
}

// Shows which tables each mode draws and lists, and in what order. Mode 2 draws ptid before pti
// but lists pti first. Mode 7 adds side_vis and pted in colour 14. Mode 6 draws and lists nothing.
TEST_F(RedrawTest, DisplayListAndDrawingForEachDrawMode) {
    FigureTables& f = prog->fig;
    const int n = 3;
    f.wk_cnt = n;
    fill(f.pti, n, 100);
    fill(f.ptid, n, 200);
    fill(f.pta, n, 300);
    // side_vis and pted carry their own counts, set here apart from the row fill.
    fill(prog->solids.side_vis, 1, 400);
    prog->solids.side_vis_cnt = 1;
    fill(prog->solids.pted, 2, 500);
    prog->solids.pted_cnt = 2;

    struct Pass {
        const FigTable* t;
        int rows;
        int colour;
    };
    const FigTable* side = &prog->solids.side_vis;
    const FigTable* pted = &prog->solids.pted;
    struct Case {
        int mode;
        std::vector<Pass> drawn;   // in drawing order
        std::vector<Pass> listed;  // display list in order (colour unused)
    };
    const std::vector<Case> cases = {
        {0, {{&f.pti, n, 10}}, {{&f.pti, n, 0}}},
        {1, {{&f.ptid, n, 10}}, {{&f.ptid, n, 0}}},
        {2, {{&f.ptid, n, 10}, {&f.pti, n, 10}}, {{&f.pti, n, 0}, {&f.ptid, n, 0}}},
        {3, {{&f.pta, n, 10}}, {{&f.pta, n, 0}}},
        {4, {{&f.ptid, n, 10}}, {{&f.ptid, n, 0}}},
        {5, {{&f.pta, n, 10}, {&f.ptid, n, 10}}, {{&f.pta, n, 0}, {&f.ptid, n, 0}}},
        {7, {{&f.pti, n, 10}, {side, 1, 14}, {pted, 2, 14}}, {{&f.pti, n, 0}, {side, 1, 0}, {pted, 2, 0}}},
        {6, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        prog->proj.draw_mode = static_cast<std::int16_t>(c.mode);
        // Clears earlier modes' lines so that only this mode's lines are matched.
        canvas.clear_log();
        draw_screen(r);
        const auto drawn = lines();
        std::size_t k = 0;
        for (const Pass& p : c.drawn)
            for (int i = 0; i < p.rows; ++i, ++k) {
                ASSERT_LT(k, drawn.size());
                // x1 and y2 are enough to pick out the row, because every filled value is
                // distinct.
                EXPECT_EQ(drawn[k].x1, (*p.t)(i, 1));
                EXPECT_EQ(drawn[k].y2, (*p.t)(i, 4));
                EXPECT_EQ(drawn[k].pen.color, col(p.colour));
                EXPECT_EQ(drawn[k].pen.width, 1);
                EXPECT_TRUE(drawn[k].pen.persistent);
            }
        // No line beyond those expected may be drawn.
        EXPECT_EQ(k, drawn.size());
        int row = 0;
        for (const Pass& p : c.listed)
            for (int i = 0; i < p.rows; ++i, ++row) EXPECT_TRUE(same_line(f.tmp_dat, row, *p.t, i)) << row;
        EXPECT_EQ(f.tmp_cnt, row);
    }
}

// Face 1 with plane depth 10, offset and copy together, gives mode 2. tmp_dat holds the three pti
// lines, then the three ptid lines.
TEST_F(RedrawTest, ModeTwoWithThreeLines) {
    source({{0, 0, 0, 10, 0}, {0, 10, 0, 10, 10}, {0, 10, 10, 20, 20}});
    prog->mode.act_plane = 1;
    prog->proj.plane_depth = 10;
    win.off = win.copy = true;
    proj_xyz_Click(r);
    const FigureTables& f = prog->fig;
    ASSERT_EQ(prog->proj.draw_mode, 2);
    ASSERT_EQ(f.tmp_cnt, 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same_line(f.tmp_dat, i, f.pti, i));
        EXPECT_TRUE(same_line(f.tmp_dat, 3 + i, f.ptid, i));
        // Left face depth 10: 10 units along 30 degrees.
        EXPECT_NEAR(f.ptid(i, 1) - f.pti(i, 1), 8.660254, 1e-6);
        // The offset is 10 along 30 degrees: 10 cos 30 = 8.660254 across and 10 sin 30 = 5 up.
        EXPECT_NEAR(f.ptid(i, 2) - f.pti(i, 2), 5, 1e-9);
    }
    EXPECT_EQ(lines(col(10)).size(), 6u);
}

// In globe mode, rows 0 and 2 are circle records and row 1 is a plain line. pti, ptid and pta are
// filled so that the table supplying the centres can be told apart.
class SphereTest : public RedrawTest {
protected:
    void SetUp() override {
        RedrawTest::SetUp();
        FigureTables& f = prog->fig;
        prog->proj.globe_mode = 1;
        // Rows 0 and 2 circle records (radius in column 5), row 1 a line.
        f.fig_line.append({2, 0, 0, 0, 0, 5});
        f.fig_line.append({0, 1, 1, 2, 2});
        f.fig_line.append({2, 0, 0, 0, 0, 8});
        f.wk_cnt = 3;
        fill(f.pti, 3, 100);
        fill(f.ptid, 3, 200);
        fill(f.pta, 3, 300);
    }
};

// Each circle becomes 36 chords around its centre, taken from pti. The list is 36 + 1 + 36 = 73
// rows, in record order. Every chord end lies at the record's radius times 1.224744871391589 from
// the centre, e.g. 5 → 6.123724.
TEST_F(SphereTest, OutlinesAreChordCirclesOfTheScaledRadius) {
    prog->proj.draw_mode = 0;
    draw_screen(r);
    const FigureTables& f = prog->fig;
    ASSERT_EQ(f.tmp_cnt, 73);
    // In row order: 36 chords, the line, 36 chords.
    EXPECT_TRUE(same_line(f.tmp_dat, 36, f.pti, 1));
    int chords = 0;
    for (int row = 0; row < 73; ++row) {
        if (row == 36) continue;
        EXPECT_EQ(f.tmp_dat(row, 0), 2);
        const int rec = row < 36 ? 0 : 2;
        const double cx = f.pti(rec, 1), cy = f.pti(rec, 2);
        const double radius = (rec == 0 ? 5 : 8) * 1.224744871391589;
        EXPECT_NEAR(std::hypot(f.tmp_dat(row, 1) - cx, f.tmp_dat(row, 2) - cy), radius, 1e-9);
        EXPECT_NEAR(std::hypot(f.tmp_dat(row, 3) - cx, f.tmp_dat(row, 4) - cy), radius, 1e-9);
        ++chords;
    }
    EXPECT_EQ(chords, 72);
    // globe_set names the table the centres were read from.
    EXPECT_EQ(r.st().globe_set, "pti");
    EXPECT_EQ(lines(col(10)).size(), 73u);
}

// In globe mode, modes 1 and 4 take centres from ptid and mode 3 from pta. cir_cx and cir_cy are
// left at row 2's centre, the last circle. Row 1's line is drawn once per colour listed, after the
// first circle's 36 chords. Modes 2 and 5 draw and list nothing.
TEST_F(SphereTest, TableOfDrawModes) {
    struct Case {
        int mode;
        const char* globe;
        std::vector<int> line_colours;  // row 1, in drawing order
        const FigTable* listed;         // row 1, and the spheres' centres
    };
    const FigureTables& f = prog->fig;
    const Case cases[] = {
        {1, "ptid", {10, 6}, &f.ptid},
        {3, "pta", {10, 6}, &f.pta},
        {4, "ptid", {6, 6, 10}, &f.ptid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        prog->proj.draw_mode = static_cast<std::int16_t>(c.mode);
        canvas.clear_log();
        draw_screen(r);
        EXPECT_EQ(r.st().globe_set, c.globe);
        EXPECT_EQ(f.tmp_cnt, 73);
        EXPECT_TRUE(same_line(f.tmp_dat, 36, *c.listed, 1));
        EXPECT_EQ(r.st().cir_cx, (*c.listed)(2, 1));
        EXPECT_EQ(r.st().cir_cy, (*c.listed)(2, 2));
        const auto all = lines();
        // 72 chords plus one stroke of row 1 for each expected colour. The strokes start at index
        // 36.
        ASSERT_EQ(all.size(), 72 + c.line_colours.size());
        for (std::size_t k = 0; k < c.line_colours.size(); ++k)
            EXPECT_EQ(all[36 + k].pen.color, col(c.line_colours[k]));
    }
    for (int mode : {2, 5}) {
        prog->proj.draw_mode = static_cast<std::int16_t>(mode);
        canvas.clear_log();
        draw_screen(r);
        EXPECT_EQ(f.tmp_cnt, 0);
        EXPECT_TRUE(lines().empty());
    }
}

// Method 3 draws the four rot_vis lines in colour 10 but lists nothing, even with two working
// lines present.
TEST_F(RedrawTest, RevolveShowsItsLinesWithAnEmptyList) {
    prog->mode.tmeth = 3;
    fill(prog->solids.rot_vis, 4, 10);
    prog->solids.rot_vis_cnt = 4;
    prog->fig.wk_cnt = 2;
    draw_screen(r);
    EXPECT_EQ(lines(col(10)).size(), 4u);
    EXPECT_EQ(prog->fig.tmp_cnt, 0);
}

// With edge3d_cnt 2 and cir3d_cnt 1, four of the five filled iso3d_seg rows are used. They are
// drawn before the pti line but listed after it, so list row 4 is segment row 3.
TEST_F(RedrawTest, AutomaticIsometricSegmentsAreDrawnAndListedLast) {
    ThreeViewTables& t = prog->three;
    t.edge3d_cnt = 2;
    t.cir3d_cnt = 1;
    fill(t.iso3d_seg, 5, 700);
    prog->fig.wk_cnt = 1;
    fill(prog->fig.pti, 1, 100);
    draw_screen(r);
    const auto drawn = lines(col(10));
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].x1, 701);  // the segments come first on the canvas
    ASSERT_EQ(prog->fig.tmp_cnt, 5);
    EXPECT_TRUE(same_line(prog->fig.tmp_dat, 0, prog->fig.pti, 0));
    EXPECT_TRUE(same_line(prog->fig.tmp_dat, 4, t.iso3d_seg, 3));
}

// The 2-D cross has arms of view_half rounded to an integer, halves to even. So 12.5 gives 12,
// 13.5 gives 14 and -7.2 gives -7, while 0 falls back to 100. The horizontal arm is drawn first,
// then the vertical one.
TEST_F(RedrawTest, AxisCrosses) {
    struct Case {
        double half, arm;
    };
    for (const Case& c : {Case{12.5, 12}, Case{13.5, 14}, Case{0, 100}, Case{-7.2, -7}}) {
        SCOPED_TRACE(c.half);
        prog->view.view_half = c.half;
        canvas.clear_log();
        draw_axis_2d(r);
        const auto l = lines(col(7));
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[0].x1, -c.arm);
        EXPECT_EQ(l[0].x2, c.arm);
        EXPECT_EQ(l[1].y2, c.arm);
    }

    // With view_half 0, the three iso axes run 100 from the origin at 150, 30 and 90 degrees. For
    // example, 100 cos 150 = -86.60254 and 100 sin 150 = 50.
    prog->view.view_half = 0;
    canvas.clear_log();
    draw_axis_iso(r);
    const auto l = lines(col(7));
    ASSERT_EQ(l.size(), 3u);
    const double ends[3][2] = {{-86.60254, 50}, {86.60254, 50}, {0, 100}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(l[k].x1, 0);
        EXPECT_EQ(l[k].y1, 0);
        EXPECT_NEAR(l[k].x2, ends[k][0], 1e-5);
        EXPECT_NEAR(l[k].y2, ends[k][1], 1e-9);
    }

    // In perspective mode, draw_axis_iso draws no axes.
    prog->pers.pers_mode = 1;
    canvas.clear_log();
    draw_axis_iso(r);
    EXPECT_TRUE(lines().empty());
}

// Fixed figures are drawn from layer 3 down to layer 0, skipping hidden layers, with a width-2
// pen. Column 6 holds the palette index, rounded half to even (14.5 gives 14). An index that is
// not in the palette takes the line before's colour; with no line before, it takes black. A colour
// equal to the background is swapped for a contrast colour.
TEST_F(RedrawTest, FixedFiguresInTheirColours) {
    FigureTables& f = prog->fig;
    f.fix_dat[0].append({0, 0, 0, 1, 1, 0, 12});  // red
    f.fix_dat[0].append({0, 0, 0, 2, 2, 0, 0});   // black on black: contrast colour
    f.fix_dat[0].append({0, 0, 0, 3, 3, 0, 99});  // no such colour: the one before
    f.fix_dat[1].append({0, 5, 5, 6, 6, 0, 9});   // hidden layer
    f.fix_dat[3].append({0, 7, 7, 8, 8, 0, 99});  // first line drawn, bad index: black
    f.fix_dat[3].append({0, 9, 9, 8, 8, 0, 14.5});  // rounds half to even: 14
    win.layers[1] = false;
    draw_fiX(r);
    const auto l = lines();
    ASSERT_EQ(l.size(), 5u);
    const forms::Color white = forms::Color::rgb(255, 255, 255);
    EXPECT_EQ(l[0].x1, 7);  // layer 3 first, layer 0 on top
    EXPECT_EQ(l[0].pen.color, white);
    EXPECT_EQ(l[1].pen.color, forms::Color::rgb(255, 255, 0));
    EXPECT_EQ(l[2].pen.color, forms::Color::rgb(255, 0, 0));
    EXPECT_EQ(l[3].pen.color, white);
    EXPECT_EQ(l[4].pen.color, white);
    for (const auto& op : l) EXPECT_EQ(op.pen.width, 2);
    // The canvas draw width is back to 1 after the fixed figures.
    EXPECT_EQ(canvas.draw_width(), 1);

    // White background: white lines turn black.
    prog->pal.pal_col[0] = 0xFFFFFF;
    prog->pal.pal_col[15] = 0x000000;
    canvas.clear_log();
    draw_fiX(r);
    EXPECT_EQ(lines()[1].pen.color, forms::Color::rgb(255, 255, 0));
    EXPECT_EQ(lines()[3].pen.color, forms::Color::rgb(0, 0, 0));
}

// The picture never goes black: without any figure to show the work plane
// and the axes are drawn, in the view as it was.
TEST_F(RedrawTest, NothingToShowLeavesTheWorkPlaneTheAxesAndTheView) {
    // Work plane on, with a scale and view_half set beforehand. With nothing to show, the click
    // clears the canvas and draws 4 work-plane lines in colour 2 and 3 axis lines in colour 7. It
    // leaves the scale and view_half as they were.
    win.work_plane_off = false;
    canvas.scale(1, 2, 3, 4);
    prog->view.view_half = 33;
    proj_xyz_Click(r);
    ASSERT_FALSE(canvas.ops().empty());
    EXPECT_EQ(canvas.ops().front().kind, forms::CanvasOp::Clear);
    EXPECT_EQ(lines(col(2)).size(), 4u);
    EXPECT_EQ(lines(col(7)).size(), 3u);
    EXPECT_EQ(lines().size(), 7u);
    EXPECT_EQ(canvas.scale_left(), 1);
    EXPECT_EQ(prog->view.view_half, 33);

    // Fixed figures in a hidden layer only: the same.
    prog->fig.fix_dat[2].append({0, 0, 0, 5, 5, 0, 15});
    win.layers[2] = false;
    canvas.clear_log();
    proj_xyz_Click(r);
    EXPECT_EQ(lines().size(), 7u);
}

// Hidden layers count for fitting. The extent x 0..200 gives view_cx 100 and view_half 200. Only
// the visible figure is drawn, with the 3 axes, and all 4 lines are kept as persistent.
TEST_F(RedrawTest, FixedFiguresOnlyAreFittedAndDrawn) {
    prog->fig.fix_dat[0].append({0, 0, 0, 100, 50, 0, 15});
    prog->fig.fix_dat[3].append({0, 0, 0, 200, 0, 0, 12});  // hidden, still fitted
    win.layers[3] = false;
    proj_xyz_Click(r);
    EXPECT_EQ(prog->view.view_half, 200);
    EXPECT_EQ(prog->view.view_cx, 100);
    EXPECT_EQ(lines(col(7)).size(), 3u);
    EXPECT_EQ(lines().size(), 4u);
    EXPECT_EQ(canvas.persistent().size(), 4u);
}

TEST_F(RedrawTest, OrdinaryRedrawKeepsTheViewSkipFitIsUsedOnce) {
    square();
    prog->mode.act_plane = 2;
    proj_xyz_Click(r);
    // The first click fits and sets scale_set. The later click must keep the scale although the
    // new line is far larger.
    ASSERT_EQ(prog->view.scale_set, 1);
    const double left = canvas.scale_left(), width = canvas.scale_width();
    source({{0, 0, 0, 500, 0}});
    proj_xyz_Click(r);
    EXPECT_EQ(canvas.scale_left(), left);
    EXPECT_EQ(canvas.scale_width(), width);

    // skip_fit spares one fit and is cleared by it. The next click, with scale_set still 0,
    // refits.
    prog->view.scale_set = 0;
    prog->view.skip_fit = 1;
    proj_xyz_Click(r);
    EXPECT_EQ(prog->view.skip_fit, 0);
    EXPECT_EQ(canvas.scale_width(), width);
    proj_xyz_Click(r);
    EXPECT_NE(canvas.scale_width(), width);
}

// Method 22 with a negative hollow depth stores the positive value and shows it as text "12.5". It
// then stops before drawing anything.
TEST_F(RedrawTest, NegativeHollowDepthIsWrittenBackAndStops) {
    square();
    prog->mode.tmeth = 22;
    prog->proj.op_depth = -12.5;
    proj_xyz_Click(r);
    EXPECT_EQ(prog->proj.op_depth, 12.5);
    EXPECT_EQ(win.op_size, "12.5");
    EXPECT_TRUE(lines().empty());
}

// Method kind 4 forces mode 0 and lists the source rows themselves, so list row 1 equals fig_line
// row 1. It draws two colour-7 lines instead of the three iso axes.
TEST_F(RedrawTest, FlatMethodDrawsFaceCoordinates) {
    square();
    prog->mode.tmeth1_kind = 4;
    prog->proj.draw_mode = 5;
    proj_xyz_Click(r);
    EXPECT_EQ(prog->proj.draw_mode, 0);
    ASSERT_EQ(prog->fig.tmp_cnt, 4);
    EXPECT_TRUE(same_line(prog->fig.tmp_dat, 1, prog->fig.fig_line, 1));
    EXPECT_EQ(lines(col(7)).size(), 2u);
}

// A pending three-view result (view3_kind 2, v3_changed 1) is taken as the picture. view3_kind
// drops to 0, clearing is enabled, the change flag is cleared and the view is fitted once.
TEST_F(RedrawTest, AutomaticIsometricResultIsFittedOnceAndLeavesThreeViewMode) {
    ThreeViewTables& t = prog->three;
    ASSERT_TRUE(push_edge3d(t, 0, 0, 0, 20, 0, 0));
    t.view3_kind = 2;
    prog->view.v3_changed = 1;
    prog->proj.draw_mode = 4;
    proj_xyz_Click(r);
    EXPECT_EQ(t.view3_kind, 0);
    EXPECT_EQ(win.autoisom_clr_enabled, 1);
    EXPECT_EQ(prog->view.v3_changed, 0);
    EXPECT_EQ(prog->view.scale_set, 1);
    // The view is fitted about the projected edge.
    EXPECT_DOUBLE_EQ(prog->view.view_cx, (t.iso3d_seg(0, 1) + t.iso3d_seg(0, 3)) / 2);
    EXPECT_NE(t.iso3d_seg(0, 1), t.iso3d_seg(0, 3));
    EXPECT_EQ(prog->fig.tmp_cnt, 1);
}

// With view3_kind 0, no width-10 line appears. With view3_kind 1, face 3's box row is drawn last
// among the colour-2 lines, with width 1.
TEST_F(RedrawTest, WorkPlaneAndFaceBoxByMode) {
    win.work_plane_off = false;
    prog->three.isom_on = 1;
    draw_screen(r);
    for (const auto& op : lines()) EXPECT_NE(op.pen.width, 10);

    prog->three.view3_kind = 1;
    prog->fig.pbox_pti[3].append({0, 1, 2, 3, 4});
    canvas.clear_log();
    draw_screen(r);
    const auto box = lines(col(2));
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.back().x1, 1);
    EXPECT_EQ(box.back().pen.width, 1);
}

// The display list stops at 10002 rows. Mode 2 with 6000 lines lists all of pti, then ptid rows
// 0..4001 (10002 - 6000 = 4002 rows), while all 12000 lines are still drawn.
TEST_F(RedrawTest, OverfullDisplayListKeepsWhatFitsAndReportsOnce) {
    FigureTables& f = prog->fig;
    f.wk_cnt = 6000;
    fill(f.pti, 6000, 0);
    fill(f.ptid, 6000, 1e6);
    prog->proj.draw_mode = 2;
    draw_screen(r);
    EXPECT_EQ(f.tmp_cnt, 10002);
    EXPECT_TRUE(same_line(f.tmp_dat, 10001, f.ptid, 10001 - 6000));
    EXPECT_EQ(lines(col(10)).size(), 12000u);
    EXPECT_EQ(reports, std::vector<std::string>{"tmp_dat"});

    // Each redraw starts a new list and reports again.
    draw_screen(r);
    EXPECT_EQ(reports.size(), 2u);

    // Sphere chords: 300 outlines of 36 chords.
    reports.clear();
    prog->proj.globe_mode = 1;
    prog->proj.draw_mode = 0;
    f.wk_cnt = 300;
    for (int i = 0; i < 300; ++i) {
        f.fig_line(i, 0) = 2;
        f.fig_line(i, 5) = 1;
    }
    draw_screen(r);
    EXPECT_EQ(f.tmp_cnt, 10002);
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace lmx
