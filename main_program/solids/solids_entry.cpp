#include "main_program/solids/solids_entry.h"

#include "main_program/projection/reproject.h"
#include "main_program/projection/view_fit.h"

namespace lmx {

namespace {

void fit_unless_skipped(const Redraw& r) {
    if (r.p.view.skip_fit == 1)
        r.p.view.skip_fit = 0;
    else
        zoom_fit(r);
}

}  // namespace

void redraw_ext(const Redraw& r) {
    sel_fig_xform(r.p);
    create_pti(r);
    fit_unless_skipped(r);
    r.p.solids.side_vis.clear();
    r.p.solids.pted.clear();
    r.p.proj.draw_mode = kDrawExtrude;
    draw_axis_iso(r);
    draw_screen(r);
}

void redraw_rot(const Redraw& r) {
    fit_unless_skipped(r);
    draw_axis_iso(r);
    draw_screen(r);
}

}  // namespace lmx
