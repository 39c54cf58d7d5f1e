// Entry point of the automatic isometric that the drawing window's redraw calls.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

// Projects the automatic-isometric wireframe into iso3d_seg, leaves
// three-view mode (view3_kind := 0) and enables BtnAutoIsomClr. Draws nothing.
void AutoIsom_Conv(const Redraw& r);

}  // namespace lmx
