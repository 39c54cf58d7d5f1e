// Erase of fixed lines and the edit buffer that erase and trim work on: a
// copy of the current layer (ebuf) that the tools change and the canvas
// release writes back after an undo snapshot.
#pragma once

#include <vector>

#include "main_program/editing/edit_window.h"
#include "main_program/projection/redraw.h"

namespace lmx {

// Copies the current layer into the buffer (all seven columns), forgets the
// hover and trim state, clears the canvas and draws the buffer.
void ebuf_load(const RedrawOf<Editing>& r);
// Writes the buffer back into the current layer, clears the canvas and
// draws the fixed figures.
void ebuf_store(const RedrawOf<Editing>& r);
// Draws the buffer lines in their standard colours, then persistent drawing.
void ebuf_draw(const RedrawOf<Editing>& r);

// Nearest buffer line to the cursor: near_idx, near_end, the clamped foot
// in foot_x/foot_y, near_hit := 1; marked transiently (erase: dotted; trim:
// a circle at the foot). Nothing while the buffer is empty or a trim pick
// is pending.
void erase_trim_hover(const RedrawOf<Editing>& r, double x, double y);
// The left press of erase or trim at (x, y) (button 1): erase removes the
// nearest line from the buffer, trim cuts it (trim.h).
void erase_trim_click(const RedrawOf<Editing>& r, EditWindow& w, int button, double x, double y);

// Window erase with corners 1 and 3 of win_del: the lines of the current
// layer with both ends in the closed rectangle are shown dotted, and after
// the question "削除" they are deleted (undo snapshot first).
void erase_window(const RedrawOf<Editing>& r, EditWindow& w);

// Removes rows `rows` (ascending, distinct) of a table holding `count` rows:
// later rows move down, all seven columns. Returns the new count.
int remove_rows(FigTable& t, int count, const std::vector<int>& rows);

}  // namespace lmx
