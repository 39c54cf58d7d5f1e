// Fix of the solid of revolution with hidden-line removal: the profile is
// walked line by line; each segment (the body between the rings at the two
// ends of a profile line) clips what was collected before it against its
// silhouette and then adds its own visible lines. The result goes from
// rot_vis (column 0 the position tag) into the display list.
#pragma once

#include <functional>

#include "main_program/projection/drawing.h"
#include "main_program/projection/redraw.h"

namespace lmx {

// Kind 0 (the profile revolved about the axis).
void rot_hidden_fiX(const Redraw& r);

// The frame shared by the fixes: progress, rot_vis from scratch, one call of
// `segment` per profile line (loop_i set), hand-over to tmp_dat.
void rot_fix_frame(const Redraw& r, const std::function<void(int)>& segment);

// Containment of the two rings, tangent indices, trimming of ring 1 and
// seg_continues, for profile line s.
void rot_tangent(Drawing p, int s);
void tan_line_set(SolidsTables& solids);
// Silhouette polygon of a frustum into outl_line.
void rot_outl_build(Drawing p);
// Trims ring 1 where two arc chords of the profile meet.
void rot_joint_trim(Drawing p, int s);
void joint_trim(Drawing p);
void joint_trim_shifted(SolidsTables& solids);
void ring1_keep_arc(SolidsTables& solids);
void ring1_keep_outer(SolidsTables& solids);
void del_st_2to1(SolidsTables& solids);
void outl_add_arc(Drawing p);
void outl_add_outer(Drawing p);
void outl_add_inner(Drawing p);
// Removes from rot_vis what the silhouette hides; lines tagged more than
// 1e-9 before x are kept.
void rot_vis_clip(SolidsTables& solids, double x);

}  // namespace lmx
