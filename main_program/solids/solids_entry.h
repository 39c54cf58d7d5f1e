// Entry points of the solids that the re-project entry calls.
//
// To be completed with the extrusion and revolve previews: the depth offsets
// and visible-edge building of the extrusion, the rotation-angle check and
// the revolved body's visible lines. Until then both redraw what the tables
// already hold.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

// Extrude and hollow: working lines, projection, view update (or the one-shot
// skip_fit), draw mode 7, axes and canvas. Not yet: offsets and the edges in
// side_vis and pted, which are emptied.
void redraw_ext(const Redraw& r);
// Revolve: view update (or skip_fit), axes and canvas with rot_vis as it
// stands. Not yet: the angle check and rebuilding rot_vis from rot_sect.
void redraw_rot(const Redraw& r);

}  // namespace lmx
