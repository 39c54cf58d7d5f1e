// Trim of fixed lines in the edit buffer: the picked line is split at the
// pick point, two walks run from there along lines joined end to end up to
// the nearest crossing, a branch point, a dead end or a junction on another
// line, and the pieces walked are deleted (the last piece of a walk that
// ended on a crossing is only cut back to it).
#pragma once

#include "main_program/editing/edit_window.h"
#include "main_program/projection/redraw.h"
#include "main_program/editing/editing.h"

namespace lmx {

// The trim click at (x, y): the nearest line (near_idx, near_end, foot_x,
// foot_y) is cut at once in the buffer; the canvas release stores it.
void trim_click(const RedrawOf<Editing>& r, EditWindow& w, double x, double y);

// Splits the picked row L at the pick point F into L (end e .. F) and a new
// last row N (F .. the far end), unless F is L's end e.
void trim_split(Editing p);
// Joins a split row again.
void trim_unsplit(Editing p);
// One walk from piece cut_idx(cut_cnt); false when it would pass 1001 pieces.
bool trim_next_cut(const RedrawOf<Editing>& r);
// Walk 1 from L at F, its copy, walk 2 from N (or L's other end); arms the
// deletion when both walks ended within their bound.
void trim_cut_points(const RedrawOf<Editing>& r);
// Cuts the last pieces back to their crossings, deletes the walked rows and
// resets the trim state.
void trim_delete(const RedrawOf<Editing>& r);

}  // namespace lmx
