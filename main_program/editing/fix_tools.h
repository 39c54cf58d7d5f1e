// Fixing with the canvas tools: the line tools add one line, the rectangle
// tool four, the circle tool the chords of the previewed circle, the trace
// tool the traced chain and the selection window every preview line inside
// it. Each takes an undo snapshot first and appends to the current layer in
// the current colour; a layer stops at 10000 lines (the table's limit
// message tells of the lines left out).
#pragma once

#include <array>
#include <vector>

#include "main_program/editing/edit_window.h"
#include "main_program/projection/redraw.h"
#include "main_program/editing/editing.h"

namespace lmx {

// The line, sline and srec tools after a drag (nothing without a real drag).
void fix_line_rec(const RedrawOf<Editing>& r, EditWindow& w);
// The circle tool: chords 1..cir_div of cir_prev.
void fix_circle(const RedrawOf<Editing>& r, EditWindow& w);
// The trace tool: the display-list rows of the chain, in chain order.
void fix_trace(const RedrawOf<Editing>& r, EditWindow& w);
// The selection window of trace and sline (corners 1 and 3 of win_sel): the
// display-list lines with both ends in the closed rectangle.
void fix_window(const RedrawOf<Editing>& r, EditWindow& w);

// Appends lines (x1, y1, x2, y2) to the current layer with cur_color in
// column 6 (columns 0 and 5 keep what the rows held). Returns how many fit.
int append_fixed(Editing p, const std::vector<std::array<double, 4>>& lines);

}  // namespace lmx
