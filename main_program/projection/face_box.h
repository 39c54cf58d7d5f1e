// The three-view face box: the captured front, side and top (or bottom)
// views laid onto the three faces of the isometric box, the active face
// loaded as the source figures, the other faces drawn as outlines.
#pragma once

#include "main_program/projection/redraw.h"
#include "main_program/projection/drawing.h"

namespace lmx {

// Builds the box from the three views (layout, pending base shift, a bottom
// view mirrored once, centre marks), the face ranges, the faces' screen lines,
// then re-projects with proj_xyz_Click. A face whose lines and marks do not
// all fit into its rows keeps those that fit; the table reports the limit.
void p_box_ready(const Redraw& r);
// Extents of each face and the box sizes rng_x, rng_y, rng_z.
void pbox_range(Drawing p);
// The same from the perspective wire model.
void pbox_range_P(Drawing p);
// Loads the active face's box lines as source figures when the face changed
// or the box was rebuilt or a reload is asked for.
void Set_Active_pbox_plane(Drawing p);
// Face f's box lines into the working lines, reversed when their inside lies
// to the right (the reversal is written back into the box).
void pt_mr_Jr(Drawing p, int f);
// The working lines mapped onto face f into pti (columns 1-4). Returns 0.
int create_pti_Jr(Drawing p, int f);
// Draws the faces of the box (active face highlighted in the move tools).
void p_box_draw(const Redraw& r);

}  // namespace lmx
