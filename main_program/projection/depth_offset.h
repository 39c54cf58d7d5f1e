// Depth offset copies: a projected line table translated by one screen
// vector, the direction ofs_ang and the length ofs_len, into another table.
//
// The face axis is the active face's own depth axis: left face ang_x with
// ratio_x, right face ang_y + 180 degrees with ratio_y, top face -90 degrees
// with ratio_z. The other rule takes ofs_ang as the turned-face projection
// left it and ofs_len (set to rot_n_ratio by the caller) times ofs_d.
#pragma once

#include "main_program/projection/drawing.h"

namespace lmx {

// pti -> ptid along the face axis.
void ofs_pti_ptid(Drawing p);
// pti -> ptid along the given ofs_ang, ofs_len := ofs_len * ofs_d.
void ofs_pti_ptid2(Drawing p);
// pti -> pti (in place) along the face axis.
void ofs_pti_self(Drawing p);
// pta -> ptid along the given direction; the face axis when "基点ｵﾌｾｯﾄ" is ticked.
void ofs_pta_ptid(Drawing p, bool off_chk);
// As ofs_pta_ptid; the face axis also when the face is not turned.
void ofs_pta_ptid_cc(Drawing p, bool off_chk);
// pta -> pti as ofs_pta_ptid; ofs_ang is kept as it was on entry.
void ofs_pta_pti(Drawing p, bool off_chk);

}  // namespace lmx
