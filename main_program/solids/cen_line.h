// The profile work of the revolve axis and section dialog: the confirmed
// outline taken into rot_sect with its inside on the left, brought into the
// frame of the chosen axis and cut down to one half, and the picked section
// line turned, mirrored, reversed and filtered.
#pragma once

#include <functional>

#include "main_program/projection/drawing.h"

namespace lmx {

// Lines a profile may hold: the profile, the axis row after it and the saved
// copy behind it share the 1001 rows of rot_sect.
inline constexpr int kProfileMaxLines = 500;

// Load: sect_mode, sect_saved := 0; rot_sect := the outline of fig_line
// (proj_cnt lines), reversed when its inside lies to the right. False, with
// nothing changed, for an outline of more than kProfileMaxLines lines.
bool cen_load_profile(Drawing p);
// Axis = profile row `axis_row` (row n for an axis given by a button): the
// profile moved and turned so that the axis runs along +x from the origin.
void cen_axis_transform(Drawing p, int axis_row);
// Side test of the transformed profile: axis_side from the points, and
// whether the profile crosses the axis.
bool cen_side_test(Drawing p);
// Keeps the half of axis_side (lines cut at the axis), sets rot_sect_cnt and
// the saved copy behind the profile.
void cen_keep_half(Drawing p);
// Line i clipped to the upper (lower) half, written at `kept`, which grows.
void pt_r_up_Culc(SolidsTables& solids, int i, int& kept);
void pt_r_down_culc(SolidsTables& solids, int i, int& kept);

// Section line: all points moved so that the end of the last line is the origin.
void sect_to_origin(Drawing p);
void sect_rotate(Drawing p);   // +90 degrees about the origin
void sect_mirror(Drawing p);   // y negated
void sect_reverse(Drawing p);  // to origin, then the lines in reverse order, ends swapped
// OK: reversed when it starts left of its end; lines toward -x and downward
// verticals kept; saved copy behind.
void sect_accept(Drawing p);
// First section pick: the oriented outline (profile rows) back into fig_line.
void sect_outline_back(Drawing p);

// A point turned by -t about the origin as the dialog does.
void cen_turn_pt(double& x, double& y, double t);

}  // namespace lmx
