// Trace selection: a chain of preview lines of the display list (tmp_dat)
// picked by running the pointer along them. Hovering makes the nearest line
// a one-line chain; with the left button held the chain grows onto lines
// joined to its last line, backs up onto the line before, or switches to
// another branch of the position before.
#pragma once

#include "main_program/projection/redraw.h"
#include "main_program/editing/editing.h"

namespace lmx {

// Pointer move with no button held: the nearest display-list line marked
// transiently; a new nearest line becomes the chain.
void trace_hover(const RedrawOf<Editing>& r, double x, double y);
// Pointer move with the left button held: forward, back or branch among
// the chain's last line and its candidates.
void trace_add(const RedrawOf<Editing>& r, double x, double y);
// The lines joined end to end to the chain's last line (each end test that
// holds lists the line once more), at most 101.
void trace_chain_cand(Editing p);

}  // namespace lmx
