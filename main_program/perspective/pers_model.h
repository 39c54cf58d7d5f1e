// The perspective wire model of the three captured views: the views laid on
// the faces of their bounding box (exterior or interior), circle centre
// marks, and the settings dialog's own projection of the model.
#pragma once

#include "main_program/projection/drawing.h"

namespace lmx {

// Builds pers_wire and pers_wire_cnt of faces 1..3 from the three views
// (and, with cen_pt_show = 1, the 3D circle centres in pbox_cir and the
// centre marks behind each face's lines).
void Pers_make_dxf3D(Drawing p);
// Projects face pers_cur_face of pers_wire into columns 1..4 of pers_proj;
// an end at the eye's depth keeps its previous image.
void culc_pers_view(Drawing p);
// Projects faces 3, 1 and 2 in this order (pers_cur_face ends at 2).
void Culc_Pers_for_Form1(Drawing p);
// The model preparation of the settings dialog: mirrors a bottom view once,
// takes the views' extents, makes a substitute rectangle for one missing
// view, builds the model and stores its largest coordinate in
// pers_model_size. Clears pers_rebuild and the pending base shifts.
void pers_model_prepare(Drawing p);

}  // namespace lmx
