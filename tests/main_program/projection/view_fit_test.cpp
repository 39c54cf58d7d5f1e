/*
 * Checks the view fitting. fit_view_all collects the bounding box of the lines that currently
 * count, derives ext_w, ext_h, the centre and view_half, and scales the canvas so the box fits a
 * picture whose aspect is r = pic_height / pic_width. Which tables count depends on the layers
 * shown, three-view mode, perspective mode and the revolve method. zoom_fit decides whether an
 * ordinary redraw, a wheel step or a pan rescales. screen_after_open fits fixed figures and
 * reports when there is nothing to fit. Redraw ties the Program, the recording canvas and a plain
 * window together.
 */
#include <gtest/gtest.h>

#include <memory>

#include "main_program/cad_exchange/fit_entry.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/projection/view_fit.h"

namespace lmx {
namespace {

struct Scale {
    double left, top, right, bottom;
};

class ViewFitTest : public testing::Test {
protected:
    void SetUp() override {
        // The picture is 2000 by 1000, so r = 0.5. In the width branch view_half = ext_w, with the
        // x extent ±view_half and the y extent ±r·view_half around the centre.
        canvas.resize(785, 537);
        win.pic_width = 2000;  // wider than high: r = 0.5
        win.pic_height = 1000;
    }
    // Right and bottom are left + width and top + height, so a negative width or height shows up
    // as a reversed pair.
    Scale scale() const {
        return {canvas.scale_left(), canvas.scale_top(), canvas.scale_left() + canvas.scale_width(),
                canvas.scale_top() + canvas.scale_height()};
    }
    void expect_scale(double l, double t, double rt, double b) {
        const Scale s = scale();
        EXPECT_NEAR(s.left, l, 1e-9);
        EXPECT_NEAR(s.top, t, 1e-9);
        EXPECT_NEAR(s.right, rt, 1e-9);
        EXPECT_NEAR(s.bottom, b, 1e-9);
    }
    void pti_line(double x1, double y1, double x2, double y2) {
        FigureTables& f = prog->fig;
        const int i = f.wk_cnt++;
        f.pti(i, 1) = x1;
        f.pti(i, 2) = y1;
        f.pti(i, 3) = x2;
        f.pti(i, 4) = y2;
    }
    // Appends a fixed line to the given layer. In the row, column 0 is 0, the four coordinates
    // follow, and the last two values are 0 and 15.
    void fixed(int layer, double x1, double y1, double x2, double y2) {
        prog->fig.fix_dat[layer].append({0, x1, y1, x2, y2, 0, 15});
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    Redraw r{*prog, canvas, win};
};

// The bounding box keeps its starting values (min 99999, max −99999), so both extents come out as
// −199998. r·ext_w = −99999 is greater than ext_h, so the width branch is taken with a negative
// view_half.
TEST_F(ViewFitTest, NothingDisplayedGivesAMirroredViewAndNoScaleSet) {
    canvas.scale(1, 2, 3, 4);
    fit_view_all(r);
    const ViewState& v = prog->view;
    EXPECT_EQ(v.ext_w, -2 * 99999.0);
    EXPECT_EQ(v.ext_h, -2 * 99999.0);
    EXPECT_EQ(v.view_cx, 0);
    EXPECT_EQ(v.view_cy, 0);
    EXPECT_EQ(v.view_half, -2 * 99999.0);
    EXPECT_EQ(v.scale_set, 0);
    // Wider than high: first branch, running right to left and top to bottom.
    expect_scale(199998, -99999, -199998, 99999);

    // With r = 2, r·ext_w = −399996 is not greater than −199998, so the height branch is taken: y
    // spans ±view_half and x spans ±view_half / r.
    win.pic_width = 1000;
    win.pic_height = 2000;
    fit_view_all(r);
    expect_scale(99999, -199998, -99999, 199998);
}

// A zero extent clears scale_set and leaves the earlier canvas scale (1, 2, 3, 4) as it was.
TEST_F(ViewFitTest, ZeroExtentKeepsTheScale) {
    canvas.scale(1, 2, 3, 4);
    prog->view.scale_set = 1;
    pti_line(5, 5, 5, 5);
    fit_view_all(r);
    EXPECT_EQ(prog->view.view_half, 0);
    EXPECT_EQ(prog->view.scale_set, 0);
    expect_scale(1, 2, 3, 4);
}

TEST_F(ViewFitTest, AspectBranches) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        double half;
        Scale s;
    };
    // r = 0.5: r * ext_w > ext_h takes the width.
    const Case cases[] = {
        {"horizontal", 0, 0, 100, 0, 100, {-50, 50, 150, -50}},
        {"vertical", 0, 0, 0, 100, 100, {-200, 150, 200, -50}},
        {"equal: second branch", 0, 0, 100, 50, 50, {-50, 75, 150, -25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prog->fig.wk_cnt = 0;
        pti_line(c.x1, c.y1, c.x2, c.y2);
        fit_view_all(r);
        EXPECT_EQ(prog->view.view_half, c.half);
        EXPECT_EQ(prog->view.scale_set, 1);
        expect_scale(c.s.left, c.s.top, c.s.right, c.s.bottom);
    }
    EXPECT_EQ(prog->view.pic_w, 2000);
    EXPECT_EQ(prog->view.pic_h, 1000);

    // zoom_fact multiplies view_half: 2 × 50 = 100, so y spans 25 ± 100 and x spans 50 ± 200.
    prog->view.zoom_fact = 2;
    fit_view_all(r);
    EXPECT_EQ(prog->view.view_half, 100);
    expect_scale(-150, 125, 250, -75);
}

TEST_F(ViewFitTest, SizeLimitAt99999) {
    // An extent of exactly 99999 is kept, with its real centre at 1000 + 49999.5.
    pti_line(1000, 0, 1000 + 99999, 0);
    fit_view_all(r);
    EXPECT_EQ(prog->view.ext_w, 99999);
    EXPECT_EQ(prog->view.view_cx, 1000 + 99999 / 2.0);

    prog->fig.wk_cnt = 0;
    // Just over the limit, the fit falls back to a 99999 square centred on the origin.
    pti_line(1000, 0, 1000 + 99999.5, 0);
    fit_view_all(r);
    EXPECT_EQ(prog->view.ext_w, 99999);
    EXPECT_EQ(prog->view.ext_h, 99999);
    EXPECT_EQ(prog->view.view_cx, 0);
    EXPECT_EQ(prog->view.view_cy, 0);
    EXPECT_EQ(prog->view.view_half, 99999);
}

TEST_F(ViewFitTest, WhichLinesCount) {
    // Layer 0 shown with a line, layer 2 hidden far away: both count.
    fixed(0, 0, 0, 10, 10);
    fixed(2, 500, 500, 600, 600);
    win.layers[2] = false;
    fit_view_all(r);
    EXPECT_EQ(prog->view.bb_max[1], 600);

    // Shown layers empty: no fixed line counts.
    win.layers = {false, true, false, true};
    // Only layers 1 and 3 are shown, and they hold no lines, so nothing is left to fit.
    fit_view_all(r);
    EXPECT_EQ(prog->view.scale_set, 0);

    // Grid rows behind the display list and cylinder silhouettes behind the
    // edges do not count; pti counts outside three-view mode.
    FigureTables& f = prog->fig;
    f.tmp_dat.append({0, -1, -1, 1, 1});
    f.tmp_dat(1, 1) = -900;  // a grid row
    ThreeViewTables& t = prog->three;
    t.edge3d_cnt = 1;
    t.cir3d_cnt = 1;
    for (int c = 1; c <= 4; ++c) t.iso3d_seg(0, c) = 2;
    t.iso3d_seg(1, 1) = 900;  // a silhouette
    pti_line(0, 0, 3, 0);
    fit_view_all(r);
    // The −1 comes from tmp_dat row 0, and the 3 comes from the pti line. Neither the −900 grid
    // row nor the 900 silhouette moves the box.
    EXPECT_EQ(prog->view.bb_min[1], -1);
    EXPECT_EQ(prog->view.bb_max[1], 3);

    // Three-view mode: the face box instead of pti.
    t.view3_kind = 1;
    f.pbox_pti[2].append({0, 0, 0, 0, 40});
    fit_view_all(r);
    // The 2 now comes from iso3d_seg row 0 because the pti line (x up to 3) is ignored in this
    // mode.
    EXPECT_EQ(prog->view.bb_max[1], 2);
    EXPECT_EQ(prog->view.bb_max[2], 40);

    // Perspective: only lines with visibility code 0.
    prog->pers.pers_mode = 1;
    // Column 0 holds the visibility code, so only the row with 0 (reaching y 70) counts.
    prog->pers.pers_proj[1].append({0, 0, 0, 0, 70});
    prog->pers.pers_proj[1].append({1, 0, 0, 0, 80});
    fit_view_all(r);
    EXPECT_EQ(prog->view.bb_max[2], 70);

    // Revolve: its visible lines.
    prog->mode.tmeth = 3;
    prog->solids.rot_vis.append({0, 0, 0, 0, 90});
    fit_view_all(r);
    EXPECT_EQ(prog->view.bb_max[2], 90);
}

TEST_F(ViewFitTest, OrdinaryRedrawKeepsTheViewZoomRescalesOnce) {
    pti_line(0, 0, 100, 0);
    // scale_set is still 0, so this redraw performs a full fit.
    zoom_fit(r);  // not yet fitted: fits all
    EXPECT_EQ(prog->view.scale_set, 1);
    expect_scale(-50, 50, 150, -50);

    pti_line(0, 0, 1000, 1000);
    prog->view.view_cx = 7;
    // Once fitted, a plain redraw ignores both the new line and the moved centre.
    zoom_fit(r);
    expect_scale(-50, 50, 150, -50);

    // A wheel step: rescaled once around the current centre.
    prog->view.zoom_st = 1;
    prog->view.wheel_zoom = 1;
    prog->view.zoom_fact = 0.5;
    zoom_fit(r);
    EXPECT_EQ(prog->view.view_half, 50);
    // view_half becomes 100 × 0.5 = 50 around the centre (7, 0), giving x from −43 to 57 and y
    // ±0.5·50. Both one-shot flags are cleared afterwards.
    expect_scale(-43, 25, 57, -25);
    EXPECT_EQ(prog->view.zoom_st, 0);
    EXPECT_EQ(prog->view.wheel_zoom, 0);

    // A pan keeps rescaling while it lasts.
    prog->view.pan_on = 1;
    prog->view.view_cx = 17;
    zoom_fit(r);
    expect_scale(-33, 25, 67, -25);
}

TEST_F(ViewFitTest, FixedFiguresOnly) {
    // 0..100 x 0..50 on a canvas of 11775 x 8055 twips.
    win.pic_width = 11775;
    win.pic_height = 8055;
    fixed(1, 0, 0, 100, 50);
    screen_after_open(r);
    // k is this picture's r. r·100 ≈ 68.4 exceeds 50, so the width branch is taken with view_half
    // 100.
    const double k = 8055.0 / 11775.0;
    EXPECT_EQ(prog->view.view_half, 100);
    EXPECT_EQ(prog->view.view_cx, 50);
    EXPECT_EQ(prog->view.view_cy, 25);
    expect_scale(-50, 25 + k * 100, 150, 25 - k * 100);

    // A point-sized line: the message, the scale stays.
    prog->fig.fix_dat[1].clear();
    fixed(3, 4, 4, 4, 4);
    screen_after_open(r);
    ASSERT_EQ(win.messages.size(), 1u);
    // Exactly one message is posted, and the canvas scale from the earlier fit is left unchanged.
    EXPECT_EQ(win.messages[0], "確定されたデータがありません！");
    expect_scale(-50, 25 + k * 100, 150, 25 - k * 100);
}

}  // namespace
}  // namespace lmx
