// Closed-outline search over a list of straight lines: from a start point it
// walks along the lines, turning at every crossing into one of the ways that
// leave it (sharpest right-hand turn first), backs up when a way leads
// nowhere and stops when it arrives back at the start.
//
// The line list is fig_line rows 0..wk_cnt-1; the result is out_pt rows
// 0..out_cnt with out_result (EditState). Used by the outline dialog and by
// the hidden-line pass of the revolve fix.
#pragma once

#include "main_program/editing/editing.h"
#include "main_program/projection/segment_grid.h"
#include "platform/forms/prompter.h"

namespace lmx {

// The message shown when the walk reaches the step limit (search_max).
extern const char* const kOutlineLimitMessage;

// Runs the search. Before the call the caller sets the line list, the start
// out_st_x/out_st_y, the first far point out_cand[0][0] and row 0 of out_pt
// (x, y = the start; column 0 the kind of the start line). Leaves out_result
// (0 none or cut off, 1 closed, 2 every way tried), out_cnt and out_pt; a
// closed outline ends on the start again, a spur at the start removed. The
// step-limit message goes to `prompter` (OK button, no icon, the program's
// title). Returns the number of crossing searches the walk made.
long long auto_outline(Editing p, forms::Prompter& prompter);
// The same without the spur removal (the outline dialog draws the walked
// path first).
long long outline_walk(Editing p, forms::Prompter& prompter);

// Nearest crossing of the segment P->Q with the line list, ignoring crossings
// at P and lines through P. True when one was found: int_x/int_y hold it and
// int_hit[out_cnt][0..int_hit_cnt-1] the lines hit there (ties within 1e-9).
// Only the lines of `grid` that can cross P->Q are looked at, in row order.
bool near_int_pdxf(Editing p, SegmentGrid& grid, double px, double py, double qx, double qy);

// Stores vertex k (the crossing just found, int_hit[k - 1] the lines hit
// there) and the directions to try from it in out_cand[k], sorted by their
// angle counter-clockwise from the way back to vertex k - 1; sets out_stop
// at a dead end along a line drawn twice.
void sort_dir_pdxf(Editing p, int k);

// Removes the dangling piece at the start of a closed outline: when rows 1
// and out_cnt-1 are the same point, the rows move up one and out_cnt drops
// by 2.
void drop_close_pt(Editing p);

}  // namespace lmx
