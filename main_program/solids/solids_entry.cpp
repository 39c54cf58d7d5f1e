/*
 * Redraws the solids previews: the extrusion path transforms and projects the figure before
 * drawing its edges; the revolve path stops at a refused angle, then builds rings, fits and draws.
 */
#include "main_program/solids/solids_entry.h"

#include "main_program/projection/reproject.h"
#include "main_program/projection/view_fit.h"
#include "main_program/solids/extrude.h"
#include "main_program/solids/revolve.h"

namespace lmx {

namespace {

void fit_unless_skipped(const RedrawOf<Editing>& r) {
    // A skip_fit of 1 suppresses just this zoom_fit and is reset, so the next redraw fits again.
    if (r.p.view.skip_fit == 1)
        r.p.view.skip_fit = 0;
    else
        zoom_fit(r);
}

}  // namespace

void redraw_ext(const RedrawOf<Editing>& r) {
    sel_fig_xform(r.p);
    create_pti(r);
    fit_unless_skipped(r);
    redraw_ext_edge(r);
}

void redraw_rot(const RedrawOf<Editing>& r) {
    rot_ang_check(r.p);
    if (r.p.solids.rot_ang_over != 0) {
        rot_ang_refuse(r);
        return;
    }
    if (r.p.solids.sect_mode == 0) rot_sect_norm(r.p);
    rot_preview_rings(r);
    fit_unless_skipped(r);
    draw_axis_iso(r);
    draw_screen(r);
}

}  // namespace lmx
