// The perspective picture: vanishing points of the eye values, and the
// images of model points and segments (with the cut near the eye).
#pragma once

#include "main_program/projection/drawing.h"

namespace lmx {

// Vanishing points vp1..vp3 and vp_code from the turn, tilt and target
// distance (vp_code 1, 12, 13 or 123; points it does not name are kept). A
// turn by a whole multiple of 90 degrees has the one central vanishing
// point of a turn by 0 or 90 (PersState::turn); the tilt lies strictly
// between -90 and 90, as every reader and the settings dialog keep it.
void Culc_VP(PersState& pers);

// Image of the frame point (u, v, w) into pers_pt_res[1], [2]. A point at
// the eye's depth (v = -pers_dist) images to (0, 0), and so does a point
// whose ray runs parallel to the picture plane.
void pers_pt_view(Drawing p, double u, double v, double w);
// Image of the model point (x, y, z): its frame point into pers_frame_u/v/w,
// its image into pers_pt_res[1], [2].
void culc_pers_pt(Drawing p, double x, double y, double z);
// Image of the model segment into pers_seg_res: [0] the visibility code
// (0 both ends shown, 1/2 first/second end cut at the near line, 3 nothing),
// [1..4] x1, y1, x2, y2.
void pers_seg(Drawing p, double x1, double y1, double z1, double x2, double y2, double z2);
// pers_seg on rows 0 .. pers_line_cnt(face) - 1 of pers_line into columns
// 0..4 of the same rows of pers_proj.
void pers_face_proj(Drawing p, int face);

}  // namespace lmx
