// Entry point of the automatic isometric that the drawing window's redraw calls.
//
// To be completed with the wireframe projection: iso3d_seg is recomputed
// from edge3d and cyl3d there. Until then AutoIsom_Conv keeps iso3d_seg as
// the automatic-isometric run left it.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

// Projects the automatic-isometric wireframe into iso3d_seg, leaves
// three-view mode (view3_kind := 0) and enables BtnAutoIsomClr. Draws nothing.
void AutoIsom_Conv(const Redraw& r);

}  // namespace lmx
