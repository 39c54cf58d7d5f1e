/*
 * Measures the screen extents of every displayed figure table into the view's bounding box and
 * derives the canvas scale from it. Extents grows bb_min and bb_max (index 1 is x, 2 is y) from
 * both endpoints of each row, so fit_view_all must reset the box to ±kBbStart before any scan.
 * set_view_scale chooses the limiting side by the picture's aspect ratio. zoom_fit keeps the
 * stored centre and half size and refits everything only while scale_set is 0.
 */
#include "main_program/projection/view_fit.h"

#include <algorithm>

namespace lmx {

namespace {

// Columns 1-2 and 3-4 of a row are its two endpoints; each one widens the box held by reference in
// the view.
struct Extents {
    ViewState& v;

    void take(double x, double y) {
        if (x < v.bb_min[1]) v.bb_min[1] = x;
        if (x > v.bb_max[1]) v.bb_max[1] = x;
        if (y < v.bb_min[2]) v.bb_min[2] = y;
        if (y > v.bb_max[2]) v.bb_max[2] = y;
    }
    // The row range is clamped to the table, so an oversized count cannot read past it. A negative
    // `first` starts at 0. With code_col set, rows whose code is not 0 are skipped.
    void rows(const FigTable& t, int count, int first = 0, int code_col = -1) {
        const int end = std::min(count, t.rows());
        for (int i = std::max(first, 0); i < end; ++i) {
            if (code_col >= 0 && t(i, code_col) != 0.0) continue;
            take(t(i, 1), t(i, 2));
            take(t(i, 3), t(i, 4));
        }
    }
};

}  // namespace

// After a scan that met no row, all four values are still at their start, so this returns false
// and scale_set stays 0.
bool bb_is_set(const ViewState& v) {
    return v.bb_min[1] != kBbStart || v.bb_min[2] != kBbStart || v.bb_max[1] != -kBbStart ||
           v.bb_max[2] != -kBbStart;
}

bool set_view_scale(ViewState& v, forms::Canvas& canvas) {
    if (v.pic_w == 0.0) return false;
    // Example: a picture 300 high and 600 wide gives k = 0.5. With ext_w 10 and ext_h 4, 0.5 * 10
    // = 5 > 4, so the width limits: view_half = 10 * zoom_fact and the vertical half is 5 *
    // zoom_fact. The top edge gets the larger y, so y grows upward.
    const double k = v.pic_h / v.pic_w;
    if (k * v.ext_w > v.ext_h) {
        v.view_half = v.zoom_fact * v.ext_w;
        canvas.scale(v.view_cx - v.view_half, v.view_cy + k * v.view_half,
                     v.view_cx + v.view_half, v.view_cy - k * v.view_half);
    } else {
        v.view_half = v.zoom_fact * v.ext_h;
        // view_half has already been overwritten when this returns false.
        if (k == 0.0) return false;
        canvas.scale(v.view_cx - v.view_half / k, v.view_cy + v.view_half,
                     v.view_cx + v.view_half / k, v.view_cy - v.view_half);
    }
    return true;
}

void fit_view_all(const Redraw& r) {
    Drawing p = r.p;
    ViewState& v = p.view;
    // The reset must come first, because Extents only ever widens the box.
    v.bb_min[1] = v.bb_min[2] = kBbStart;
    v.bb_max[1] = v.bb_max[2] = -kBbStart;
    Extents ext{v};

    // 1. Revolved body.
    if (p.mode.tmeth == 3) ext.rows(p.solids.rot_vis, p.solids.rot_vis_cnt);
    // 2. Fixed figures: all four layers once a displayed layer holds some.
    bool shown_fixed = false;
    // Once any displayed layer holds figures, all four layers are measured, hidden ones included.
    for (int l = 0; l < kLayers; ++l)
        if (r.win.dlayer(l) && p.fig.fix_cnt[l] > 0) shown_fixed = true;
    if (shown_fixed)
        for (int l = 0; l < kLayers; ++l) ext.rows(p.fig.fix_dat[l], p.fig.fix_cnt[l]);
    // 3. Display list (grid rows stored after the count do not count).
    if (p.fig.tmp_cnt > 0) ext.rows(p.fig.tmp_dat, p.fig.tmp_cnt);
    // 4. Perspective lines, face box or projected working lines.
    if (p.pers.pers_mode == 1) {
        // Column 0 is passed as code_col, so only perspective rows whose code is 0 count.
        if (p.pers.pers_wire_cnt[1] > 0 || p.pers.pers_wire_cnt[2] > 0 || p.pers.pers_wire_cnt[3] > 0)
            for (int f = 1; f <= 3; ++f) ext.rows(p.pers.pers_proj[f], p.pers.pers_wire_cnt[f], 0, 0);
    } else if (p.three.view3_kind != 0) {
        if (p.fig.pbox_pti_cnt[1] > 0 || p.fig.pbox_pti_cnt[2] > 0 || p.fig.pbox_pti_cnt[3] > 0)
            for (int f = 1; f <= 3; ++f) ext.rows(p.fig.pbox_pti[f], p.fig.pbox_pti_cnt[f]);
    } else {
        ext.rows(p.fig.pti, p.fig.wk_cnt);
    }
    // 5. Automatic-isometric edges (not the cylinder silhouettes behind them).
    ext.rows(p.three.iso3d_seg, p.three.edge3d_cnt);

    v.ext_w = v.bb_max[1] - v.bb_min[1];
    v.ext_h = v.bb_max[2] - v.bb_min[2];
    v.view_cx = (v.bb_max[1] + v.bb_min[1]) / 2.0;
    v.view_cy = (v.bb_max[2] + v.bb_min[2]) / 2.0;
    // This is provisional; set_view_scale replaces it by the aspect rule.
    v.view_half = std::max(v.ext_w, v.ext_h) * v.zoom_fact;
    // Example: an extent of 150000 falls back to a 99999 box centred on the origin. bb_min and
    // bb_max keep the measured values, so bb_is_set is still true.
    if (v.ext_w > kBbStart || v.ext_h > kBbStart) {
        v.ext_w = v.ext_h = kBbStart;
        v.view_half = kBbStart * v.zoom_fact;
        v.view_cx = v.view_cy = 0.0;
    }
    v.pic_h = r.win.picture_height();
    v.pic_w = r.win.picture_width();
    // A zero half size comes from a single point or a zero zoom_fact. The canvas scale is then
    // left as it was.
    if (v.view_half == 0.0) {
        v.scale_set = 0;
        return;
    }
    set_view_scale(v, r.canvas);
    // scale_set follows the measured box, not the return value of set_view_scale.
    v.scale_set = bb_is_set(v) ? 1 : 0;
}

void zoom_fit(const Redraw& r) {
    ViewState& v = r.p.view;
    if (v.scale_set == 0) {
        fit_view_all(r);
        return;
    }
    // Only a zoom or pan in progress re-reads the picture size. Outside them, a resized window
    // keeps its old scale.
    if (v.zoom_st >= 1 || v.pan_on == 1) {
        v.pic_h = r.win.picture_height();
        v.pic_w = r.win.picture_width();
        if (v.view_half == 0.0) {
            v.scale_set = 0;
        } else {
            set_view_scale(v, r.canvas);
            v.scale_set = bb_is_set(v) ? 1 : 0;
        }
        // A wheel zoom lasts one rescale: both flags are cleared after it.
        if (v.wheel_zoom == 1) {
            v.wheel_zoom = 0;
            v.zoom_st = 0;
        }
    }
}

}  // namespace lmx
