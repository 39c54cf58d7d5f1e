// The perspective redraw of the drawing window: the faces' 3D lines with the
// active face offset and turned, their perspective lines, the work plane and
// the axes towards the vanishing points.
#pragma once

#include "main_program/projection/redraw.h"
#include "main_program/projection/drawing.h"

namespace lmx {

// pers_face_lines, then draw_screen. Also binds the grid's pers_seg when it
// is still unbound.
void redraw_pers(const Redraw& r);
// Builds the other faces when flagged, the active face, and makes the active
// face's perspective lines the display list (tmp_cnt and wk_cnt their number).
void pers_face_lines(Drawing p);
// Rebuilds the inactive faces from the wire model when pers_other_dirty is 1.
void pers_other_lines(Drawing p);
// The active face's 3D lines (pers_xform_yz/xz/xy by act_plane) and their
// perspective lines.
void pers_face_xform(Drawing p);
void pers_xform_yz(Drawing p);
void pers_xform_xz(Drawing p);
void pers_xform_xy(Drawing p);
// Work plane (width 10, colour 2) unless "作業平面表示しない" is ticked, then
// the axes from the projected base point towards the vanishing points.
void wplane_draw_P(const Redraw& r);
// The other faces' perspective lines in colour 6 (unless "他のビューを表示しない"
// is ticked while the face move is off), then the display list in colour 10.
void draw_other_P(const Redraw& r);

}  // namespace lmx
