// Entry points of the perspective view that the drawing window's redraw calls.
//
// To be completed with the perspective redraw: the rebuild of the faces'
// perspective lines, the perspective work plane and the axes to the
// vanishing points. Until then these do only the parts stated below.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

// The perspective redraw: the active face's perspective lines (columns 1-4
// of pers_proj) become the display list, tmp_cnt and wk_cnt their number;
// ends with draw_screen. Not yet: rebuilding the lines for the current eye.
void redraw_pers(const Redraw& r);
// Perspective work plane and axes. Not yet: draws nothing.
void wplane_draw_P(const Redraw& r);
// The other faces' perspective lines in colour 6 (unless "他のビューを表示しない"
// is ticked while the face move is off), then the display list in colour 10.
void draw_other_P(const Redraw& r);

}  // namespace lmx
