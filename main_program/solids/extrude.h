// Extrusion and hollow with their visible edges: the near outline pti is
// copied along the depth axis into ptid, and the canvas shows pti whole, the
// visible pieces of the far outline (side_vis) and the visible side edges
// (pted). The edge builders also serve the revolve fixes, which run them per
// segment with the depth direction taken line by line (method 3).
#pragma once

#include <cstdint>
#include <string>

#include "main_program/editing/editing.h"
#include "main_program/projection/redraw.h"

namespace lmx {

// Projection, offsets, visible edges and canvas of the current working lines.
void redraw_ext_edge(const RedrawOf<Editing>& r);

// rot_ang_over := 1 when the active face, turned about one in-plane axis, is
// turned past the point where a solid can be drawn.
void rot_ang_check(Editing p);
// The angle-too-large answer shared with the revolve preview: the message and
// every non-zero angle field (X, Y, Z in that order) set to "0".
void rot_ang_refuse(const RedrawOf<Editing>& r);

// far_line := ptid with its facing marks.
void mark_face_dir(Editing p);
// pti marks (column 5) and the side edges pted.
void mark_vis_edge(Editing p);
// side_vis := the visible pieces of the far lines.
void cut_edge_pted(Editing p);

// pti column 5 of row i := mark; row 0 also sets the closing row wk_cnt.
void pti5_mark(Editing p, int i, int mark);
// Nearest crossing of (x1, y1)-(x2, y2) with a pti line away from its start,
// into hit_x, hit_y.
bool near_int_pti(Editing p, double x1, double y1, double x2, double y2);
// The same over the pti lines and then the pted lines.
bool near_int_pti_pted(Editing p, int line, double x1, double y1, double x2, double y2);

}  // namespace lmx
