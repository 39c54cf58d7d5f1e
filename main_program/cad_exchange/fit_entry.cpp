/*
 * Fits the canvas to the fixed figures. Both end points of every counted line in every layer go
 * into the bounding box. From that box and the zoom factor come the view centre and half size. The
 * canvas is then scaled so that the larger relative extent fills the picture box, with y growing
 * upwards.
 */
#include "main_program/cad_exchange/fit_entry.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/drawing.h"

namespace lmx {

void screen_after_open(const Redraw& r) {
    Drawing p = r.p;
    ViewState& v = p.view;
    // Extents from the first line of the first layer that holds lines.
    bool started = false;
    for (int l = 0; l < kLayers; ++l) {
        const FigTable& t = p.fig.fix_dat[l];
        // Counts larger than the table's rows are clipped to the rows.
        const int n = std::min<int>(p.fig.fix_cnt[l], t.rows());
        for (int i = 0; i < n; ++i) {
            if (!started) {
                v.bb_min[1] = v.bb_max[1] = t(i, 1);
                v.bb_min[2] = v.bb_max[2] = t(i, 2);
                started = true;
            }
            for (int e = 0; e < 2; ++e) {
                const double x = t(i, 1 + 2 * e), y = t(i, 2 + 2 * e);
                v.bb_min[1] = std::min(v.bb_min[1], x);
                v.bb_max[1] = std::max(v.bb_max[1], x);
                v.bb_min[2] = std::min(v.bb_min[2], y);
                v.bb_max[2] = std::max(v.bb_max[2], y);
            }
        }
    }
    const double w = v.bb_max[1] - v.bb_min[1];
    const double h = v.bb_max[2] - v.bb_min[2];
    v.ext_w = w;
    v.ext_h = h;
    v.view_half = std::max(w, h) * v.zoom_fact;
    v.view_cx = (v.bb_max[1] + v.bb_min[1]) / 2.0;
    v.view_cy = (v.bb_max[2] + v.bb_min[2]) / 2.0;
    const double cx = std::nearbyint(v.view_cx);
    const double cy = std::nearbyint(v.view_cy);
    v.pic_h = r.win.picture_height();
    v.pic_w = r.win.picture_width();
    if (v.view_half == 0.0) {
        r.win.message(kNoFixedDataMsg);
        return;
    }
    // A picture box with no size leaves the scale as it was; that also keeps the ratio below from
    // dividing by zero.
    if (v.pic_w == 0.0 || v.pic_h == 0.0) return;
    const double k = v.pic_h / v.pic_w;
    const double vh = v.view_half;
    // When k*w > h the width governs. For example, with w 100, h 50, zoom 1 and a 400 by 300
    // picture: k is 0.75 and 75 > 50, so x spans cx±100 and y spans cy±75.
    if (k * w > h)
        r.canvas.scale(cx - vh, cy + k * vh, cx + vh, cy - k * vh);
    else
        r.canvas.scale(cx - vh / k, cy + vh, cx + vh / k, cy - vh);
}

}  // namespace lmx
