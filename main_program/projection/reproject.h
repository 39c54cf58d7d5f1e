// The steps of the re-project chain: the source figures turned into working
// lines (mirror, figure angle, orientation), their extents, and the working
// lines mapped onto the active face of the isometric screen.
#pragma once

#include "main_program/projection/drawing.h"
#include "main_program/projection/redraw.h"

namespace lmx {

// fig_line (proj_cnt rows) -> wk_dat: mirror, turn by fig_ang about the base
// point, and (outside sphere mode) a closed outline reversed so that its
// inside lies to the left of each line; then sel_fig_range.
void sel_fig_xform(Drawing p);
// sel_rng(1..4) := min x, min y, max x, max y of the working lines' start points.
void sel_fig_range(Drawing p);
// Extents of the active face's working lines into rng_min_* / rng_max_* of
// that face and rng_x, rng_y, rng_z.
void culc_sel_range(Drawing p);
// wk_dat -> pti (columns 1-4) by the active face's mapping; for the cone kind
// (without "投影されたﾃﾞｰﾀ") the working lines are first pulled along their
// rays from the base point. Pulling the same working lines again starts from
// the points as they were before the last pull.
void create_pti(const Redraw& r);
// The cone pull of create_pti on its own.
void cone_pull(Drawing p, ConePullMemo& memo);
// wk_dat -> pti, columns 0-4 unchanged.
void pti_copy(Drawing p);

// Rows of the working tables in use: wk_cnt kept inside the tables' rows.
int wk_rows(const FigureTables& fig);

}  // namespace lmx
