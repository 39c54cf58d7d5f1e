// Source-figure correction and fixed-figure clean-up: joining end points of
// source lines that lie within the correction size of each other ("補正"),
// removing repeated fixed lines ("ｸﾘｰﾝ"), and writing a circle into the
// source figures as chords.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "main_program/projection/figure_tables.h"

namespace lmx {

// End points of row j that lie within `tol` of an end point of row i take
// that end point. "Within" is a square box with strict comparisons
// (|dx| < tol and |dy| < tol). Four tests in this order, each on the values
// the earlier ones left: P1j~P1i, P2j~P1i, P1j~P2i, P2j~P2i. Row i is not
// changed: the earlier row wins.
void join_ends(FigTable& t, int i, int j, double tol);

// join_ends for every pair i < j of rows 0..n-1 (n is clipped to the
// table). `progress(i)` runs before the pass of row i.
void join_table_ends(FigTable& t, int n, double tol, const std::function<void(int)>& progress = {});

// Two fixed lines are the same when their end points agree within 1e-9
// (strict), in the same order or swapped. Kind, auxiliary value and colour
// are not compared.
bool same_fixed_line(const FigTable& t, int j, int k);

// Removes every row of rows 0..count-1 that repeats an earlier remaining
// row; the remaining rows keep their order and move up whole (all seven
// columns, kind included). Returns the number removed; `count` drops by it.
int clean_layer(FigTable& t, std::int16_t& count);
// clean_layer over the four layers of fixed figures; the total removed.
int clean_fixed(FigureTables& fig);
// The hint after a clean-up: "重なった図形は、<n> 本削除されました。".
std::string clean_hint(int removed);

// A circle (centre cx, cy, radius r, face coordinates) written as
// `cir_div` chords of kind 1 into fig_line rows sel_cnt .. sel_cnt +
// cir_div - 1, and as a circle record (kind 2, centre, radius in column 5)
// into cir_tbl row cir_cnt, cir_cnt raised by one. sel_cnt and proj_cnt are
// not changed. `step_ang` receives the chord angle. False, with nothing
// written, when cir_div is below 1 or the chords or the record do not fit.
bool circle_div(FigureTables& fig, double cx, double cy, double r, int cir_div, double& step_ang);

}  // namespace lmx
