// The work plane: a rectangle around the figures of the active face with a
// margin of 30 % of their size on every side, moved with the face's depth
// offset and drawn 10 pixels wide in palette colour 2.
#pragma once

#include "main_program/projection/drawing.h"
#include "platform/forms/canvas.h"

namespace lmx {

// Values of the drawing window that the work plane and the grid read.
struct PlaneOptions {
    bool off_chk = false;        // "基点ｵﾌｾｯﾄ"
    bool poff_chk = false;       // "垂直ｵﾌｾｯﾄ"
    bool WorkPlane_off = false;  // "作業平面表示しない"
    double scr_ofs_x = 0.0;      // screen offset added to the work plane and the grid
    double scr_ofs_y = 0.0;
};

// The depth vector of the active face itself: ofs_ang, ofs_len :=
// ang_x, ratio_x * plane_depth (face 1); ang_y + 180 deg, ratio_y * depth
// (face 2); -90 deg, ratio_z * depth (face 3).
void set_face_offset(Drawing p);

// Outside three-view mode: the active face's own extents. off_chk sets the
// face's depth vector; with only poff_chk ticked the vector the depth offsets
// left is used.
void wplane_draw(Drawing p, const PlaneOptions& o, forms::Canvas& c);
// Three-view mode: the face box's extents; either offset box sets the face's
// depth vector.
void wplane_draw_3v(Drawing p, const PlaneOptions& o, forms::Canvas& c);

}  // namespace lmx
