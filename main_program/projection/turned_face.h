// Projection of the working lines onto the active face turned out of its
// plane about one of its two in-plane axes.
//
// True-size members (pti_rot_*) draw the guide ring; projected-data members
// (pti_prj_*, figures drawn already foreshortened) stretch the turning axis
// back by 1 / cos(angle) and draw the box of the unturned face instead.
// Each member writes pta rows 0 .. wk_cnt-1 (columns 1-4), ofs_ang (screen
// direction of the turned normal) and rot_n_ratio (screen length of one depth
// unit along it). When no turn applies the member does nothing at all.
// Guides go straight onto the canvas in palette colour 13.
#pragma once

#include <string_view>

#include "main_program/projection/drawing.h"
#include "platform/forms/canvas.h"

namespace lmx {

// The active face counts as turned when an angle about one of its in-plane
// axes is not 0 (face 1: y_rot or z_rot; face 2: x_rot or z_rot; face 3:
// x_rot or y_rot). A turn about the face's own normal does not count.
bool face_turned(Drawing p);

// Left face (YZ): turns about Y or Z.
void pti_rot_yz(Drawing p, forms::Canvas& c);
// Right face (XZ): turns about X or Z.
void pti_rot_xz(Drawing p, forms::Canvas& c);
// Top face (XY): turns about Y or X.
void pti_rot_xy(Drawing p, forms::Canvas& c);

void pti_prj_yz(Drawing p, forms::Canvas& c);
void pti_prj_xz(Drawing p, forms::Canvas& c);
void pti_prj_xy(Drawing p, forms::Canvas& c);

// Guide ring "xy-1", "xy-2", "xz-1", "xz-3", "yz-2" or "yz-3": the circle that
// the farthest start point sweeps when the face turns. Other words draw nothing.
void wplane_ring(Drawing p, forms::Canvas& c, std::string_view word);
// Box of the unturned face "xy", "xz" or "yz" with its depth lines. Other
// words draw nothing.
void wplane_box(Drawing p, forms::Canvas& c, std::string_view word);

}  // namespace lmx
