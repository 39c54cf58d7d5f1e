// Entry points of the solids that the re-project entry calls: the extrusion
// and hollow preview with visible edges, and the revolve preview.
#pragma once

#include "main_program/editing/editing.h"
#include "main_program/projection/redraw.h"

namespace lmx {

// Extrude and hollow: working lines, projection, view update (or the one-shot
// skip_fit), then the offsets, visible edges and canvas (redraw_ext_edge).
void redraw_ext(const RedrawOf<Editing>& r);
// Revolve: angle check, profile normalisation, preview rings into rot_vis,
// view update (or skip_fit), axes and canvas.
void redraw_rot(const RedrawOf<Editing>& r);

}  // namespace lmx
