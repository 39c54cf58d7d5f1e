/*
 * Rebuilds the main canvas from the program object's tables, choosing the route by mode.
 * proj_xyz_Click clears the canvas and, in perspective mode, hands everything to redraw_pers.
 * Otherwise it converts and draws the automatic isometric edges, then either shows the underlay,
 * axes and fixed figures alone or picks the rebuild by tmeth. draw_screen repaints without
 * re-projecting, through the perspective's own steps or through draw_projected.
 */
#include "main_program/program/redraw_chain.h"

#include <cmath>

#include "main_program/auto_isometric/auto_isom_entry.h"
#include "main_program/cad_exchange/fit_entry.h"
#include "main_program/editing/editing.h"
#include "main_program/perspective/pers_redraw.h"
#include "main_program/program.h"
#include "main_program/projection/face_box.h"
#include "main_program/projection/view_fit.h"
#include "main_program/solids/solids_entry.h"
#include "platform/vbfmt.h"

namespace lmx {

void ProgramRedrawChain::proj_xyz_Click(forms::Canvas& canvas, RedrawWindow& win) const {
    const RedrawOf<Editing> r{program_, canvas, win};
    Drawing p = r.p;
    clear_canvas(r);
    if (p.pers.pers_mode == 1) {
        redraw_pers(r);
        return;
    }
    if (p.three.view3_kind != 0) Set_Active_pbox_plane(p);
    if (p.three.edge3d_cnt > 0) {
        AutoIsom_Conv(r);
        // The fit after a view change happens once: the flag is cleared before fitting.
        if (p.view.v3_changed == 1) {
            p.view.v3_changed = 0;
            p.proj.draw_mode = kDrawPti;
            fit_view_all(r);
        }
        draw_axis_iso(r);
        draw_screen(canvas, win);
    }
    // With edges but no source figures, control still falls through to the tmeth switch.
    if (p.fig.proj_cnt <= 0 && p.three.edge3d_cnt <= 0) {
        // No source figures: the work plane and the axes all the same, and
        // the fixed figures shown, fitted to them.
        if (p.fig.has_shown_fig(r.win.shown_layers())) {
            // Opening and fitting may draw, so the canvas is cleared again before the underlay.
            screen_after_open(r);
            clear_canvas(r);
        }
        draw_underlay(r);
        draw_axis_iso(r);
        draw_fiX(r);
        return;
    }
    switch (p.mode.tmeth) {
        case 1:
            // A tmeth of 1 with a kind of 4 draws nothing through redraw_none.
            if (p.mode.tmeth1_kind == 4)
                redraw_none(r);
            else
                redraw_iso(r);
            break;
        case 2:
            redraw_ext(r);
            break;
        case 22:
            if (p.proj.op_depth < 0) {
                // The field's change handler stores the value and redraws.
                p.proj.op_depth = std::fabs(p.proj.op_depth);
                r.win.set_op_size_text(vb::cstr(p.proj.op_depth));
                return;
            }
            redraw_ext(r);
            break;
        case 3:
            redraw_rot(r);
            break;
        default:
            break;
    }
}

void ProgramRedrawChain::draw_screen(forms::Canvas& canvas, RedrawWindow& win) const {
    const Redraw r{program_, canvas, win};
    // Auto redraw is turned on before either route draws.
    canvas.set_auto_redraw(true);
    if (r.p.pers.pers_mode == 1) {
        wplane_draw_P(r);
        draw_grid(r.p, r.st().grid, canvas);
        draw_fiX(r);
        draw_other_P(r);
        return;
    }
    draw_projected(r);
}

}  // namespace lmx
