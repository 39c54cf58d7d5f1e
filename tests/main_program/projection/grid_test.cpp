#include "main_program/projection/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "main_program/program.h"
#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/redraw.h"

namespace lmx {
namespace {

// Figures of size 100 x 100 from 0 on the active face; spacing 10.
struct Grid : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    Redraw r{p, canvas, win};
    GridState& g = win.redraw_state.grid;
    std::vector<std::string> reports;

    void SetUp() override {
        p.set_limit_reporter([this](const FigTable& t, int) { reports.push_back(t.name()); });
        g.grid_flag = 1;
        face(1, 100, 100);
    }

    // The active face with its two in-plane sizes, minimum 0.
    void face(int f, double size_u, double size_v) {
        p.mode.act_plane = static_cast<std::int16_t>(f);
        p.view.rng_min_x[f] = p.view.rng_min_y[f] = p.view.rng_min_z[f] = 0;
        p.view.rng_x = p.view.rng_y = p.view.rng_z = 0;
        double* u = f == 1 ? &p.view.rng_y : &p.view.rng_x;
        double* v = f == 3 ? &p.view.rng_y : &p.view.rng_z;
        *u = size_u;
        *v = size_v;
    }

    // Face coordinates (u, v) of grid row `row`'s ends (unmapped, left face).
    ScreenPt left(double u, double v) { return pti_yz(p.axis, u, v); }

    int drawn_lines() const {
        int n = 0;
        for (const auto& op : canvas.ops())
            if (op.kind == forms::CanvasOp::Line && op.pen.color == forms::Color::rgb(0x80, 0, 0x80)) ++n;
        return n;
    }
};

TEST_F(Grid, AlignedFamiliesOfSeventeenLines) {
    make_grid(r);
    ASSERT_EQ(g.grid_cnt, 34);
    EXPECT_EQ(drawn_lines(), 34);
    // First family along y from -30 to 130, each line from z = 130 down to -30.
    for (int k = 0; k <= 16; ++k) {
        const ScreenPt a = left(-30 + 10 * k, 130), b = left(-30 + 10 * k, -30);
        EXPECT_NEAR(g.grid_lines(k, 1), a.x, 1e-9);
        EXPECT_NEAR(g.grid_lines(k, 2), a.y, 1e-9);
        EXPECT_NEAR(g.grid_lines(k, 3), b.x, 1e-9);
        EXPECT_NEAR(g.grid_lines(k, 4), b.y, 1e-9);
    }
    // Row 3 passes through the base point; the second family follows.
    EXPECT_NEAR(g.grid_lines(3, 1), 0, 1e-9);
    const ScreenPt c = left(130, -30);
    EXPECT_NEAR(g.grid_lines(17, 1), c.x, 1e-9);
    EXPECT_NEAR(g.grid_lines(17, 2), c.y, 1e-9);
    // The axes follow the grid.
    EXPECT_EQ(canvas.ops().size(), 34u + 3u);
}

TEST_F(Grid, UnalignedBasePointGivesSixteenLines) {
    p.three.org3d_y = 5;
    p.three.org3d_z = 5;
    make_grid(r);
    ASSERT_EQ(g.grid_cnt, 32);
    EXPECT_NEAR(g.grid_lines(0, 1), left(-25, 130).x, 1e-9);
    EXPECT_NEAR(g.grid_lines(3, 1), left(5, 130).x, 1e-9);  // through the base point
}

// Every row built is counted, drawn and offered to the snap, also when a
// count was raised or capped.
TEST_F(Grid, CountIsTheNumberOfRowsBuilt) {
    struct Case {
        const char* what;
        int face;
        std::string spacing;
        int rows;
    };
    const Case cases[] = {
        {"left, spacing beyond the range", 1, "200", 2},
        {"right, spacing beyond the range", 2, "200", 3},
        {"top, spacing beyond the range", 3, "200", 3},
        {"capped at 999", 2, "0.01", 2000},
        {"tiny spacing", 3, "1e-9", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.clear_log();
        p.fig.tmp_cnt = 5;
        face(c.face, 100, 100);
        g.GridX = g.GridY = c.spacing;
        p.proj.plane_depth = 10;
        win.off = true;
        make_grid(r);
        ASSERT_EQ(g.grid_cnt, c.rows);
        EXPECT_EQ(drawn_lines(), c.rows);
        EXPECT_EQ(p.fig.tmp_cnt, 5);
        const int last = c.rows - 1;
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(p.fig.tmp_dat(5 + last, k), g.grid_lines(last, k));
    }
    // The raised line of the right face lies one spacing beyond the base point,
    // and the lone second-family line is offset like the others.
    face(2, 100, 100);
    g.GridX = g.GridY = "200";
    make_grid(r);
    ASSERT_EQ(g.grid_cnt, 3);
    const ScreenPt ofs{8.660254037844386 * -1, 5};  // 10 along ang_y + 180
    EXPECT_NEAR(g.grid_lines(1, 1) - g.grid_lines(0, 1), 200 * std::cos(p.axis.ang_x), 1e-9);
    const ScreenPt second = pti_xz(p.axis, 130, 0);
    EXPECT_NEAR(g.grid_lines(2, 1), second.x + ofs.x, 1e-9);
    EXPECT_NEAR(g.grid_lines(2, 2), second.y + ofs.y, 1e-9);
}

TEST_F(Grid, ZeroSpacingAsksForASize) {
    make_grid(r);
    ASSERT_EQ(g.grid_cnt, 34);
    canvas.clear_log();
    g.GridX = "0";
    make_grid(r);
    EXPECT_EQ(win.messages, std::vector<std::string>{"グリッドのサイズを指定してください。"});
    EXPECT_EQ(g.grid_cnt, 34);
    EXPECT_TRUE(canvas.ops().empty());
}

TEST_F(Grid, SpacingFieldsAcceptNumbersInRange) {
    struct Case {
        const char* text;
        double spacing;
    };
    const Case cases[] = {{"12.5", 12.5}, {"-4", 4}, {" 7 ", 7}, {"abc", 3}, {"", 3},
                          {"1000000", 3}, {"999999", 999999}, {"1e2", 100},
                          // As the field judges it: at the 15 digits it is kept with.
                          {"999999.9999999999", 3}, {"-999999.9999999999", 3}, {"2.0000000000000004", 2},
                          {"-0", 0}, {"1e309", 3},
                          // Full-width, as an input method types it.
                          {"１２", 12}, {"－１２．５", 12.5}, {"１２ｍｍ", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g.grid_x = 3;
        g.GridX = c.text;
        get_grid_size(g);
        EXPECT_EQ(g.grid_x, c.spacing);
    }
}

TEST_F(Grid, UnmeasuredFaceBuildsNoLine) {
    p.view.rng_y = -19999998;
    p.view.rng_z = -19999998;
    make_grid(r);
    EXPECT_EQ(g.grid_cnt, 0);
    EXPECT_EQ(drawn_lines(), 0);
}

TEST_F(Grid, RowsBehindTheDisplayListStopAtItsEnd) {
    p.fig.tmp_cnt = kFigRows - 2;
    make_grid(r);
    EXPECT_EQ(g.grid_cnt, 34);
    EXPECT_EQ(p.fig.tmp_cnt, kFigRows - 2);
    EXPECT_EQ(p.fig.tmp_dat(kFigRows - 1, 1), g.grid_lines(1, 1));
    EXPECT_EQ(reports, std::vector<std::string>{"tmp_dat"});
}

TEST_F(Grid, DrawnOnlyWhileOnAndWithoutAnAutomaticResult) {
    make_grid(r);
    canvas.clear_log();
    g.grid_flag = 0;
    draw_grid(p, g, canvas);
    EXPECT_EQ(drawn_lines(), 0);
    g.grid_flag = 1;
    p.three.edge3d_cnt = 1;
    draw_grid(p, g, canvas);
    EXPECT_EQ(drawn_lines(), 0);
    p.three.edge3d_cnt = 0;
    draw_grid(p, g, canvas);
    EXPECT_EQ(drawn_lines(), 34);

    grid_off(r);
    EXPECT_EQ(g.grid_cnt, 0);
}

TEST_F(Grid, PerspectiveRowsComeFromTheSegmentProjection) {
    p.pers.pers_mode = 1;
    p.pers.pers_line_cnt[1] = 4;
    p.three.org3d_x = 7;
    int calls = 0;
    g.pers_seg = [&calls](Drawing q, double x1, double y1, double, double, double, double) {
        ++calls;
        if (y1 < 0) {
            q.pers.pers_seg_res = {3, 0, 0, 0, 0};
        } else {
            q.pers.pers_seg_res = {0, x1, y1, x1 + 1, y1 + 1};
        }
    };
    win.off = true;  // no offset in perspective mode
    p.proj.plane_depth = 50;
    make_grid(r);
    ASSERT_EQ(g.grid_cnt, 34);
    EXPECT_EQ(calls, 34);
    EXPECT_EQ(g.grid_lines(0, 0), 3);  // y = -30: nothing visible
    EXPECT_EQ(g.grid_lines(3, 0), 0);
    EXPECT_EQ(g.grid_lines(3, 1), 7);  // x1 = org3d_x, untouched by the offset
    EXPECT_EQ(drawn_lines(), 34 - 3);
    // The 3D ends behind the face's own lines; the count stays.
    EXPECT_EQ(p.pers.pers_line_cnt[1], 4);
    const FigTable& pl = p.pers.pers_line[1];
    EXPECT_EQ(pl(4 + 3, 1), 7);
    EXPECT_EQ(pl(4 + 3, 2), 0);
    EXPECT_EQ(pl(4 + 3, 3), 130);
    EXPECT_EQ(pl(4 + 3, 6), -30);
}

}  // namespace
}  // namespace lmx
