// View fitting of the main canvas: fit_view_all measures everything the
// canvas shows and sets the canvas scale around it; zoom_fit is the view
// update of every redraw.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

inline constexpr double kBbStart = 99999.0;  // bb_min start value; bb_max starts at -99999

// Extents of everything displayed into bb_min, bb_max; view centre, half size
// and the canvas scale by the aspect rule; scale_set. Draws nothing.
void fit_view_all(const Redraw& r);
// The view update: fits all while scale_set is 0; rescales around the
// current centre only while a zoom or pan is in progress; otherwise the view
// stays as it is.
void zoom_fit(const Redraw& r);

// The aspect rule with r = pic_h / pic_w: view_half := ext_w or ext_h times
// zoom_fact, whichever limits, and the canvas scale around (view_cx, view_cy).
// False (scale untouched) when the canvas has no size to divide by.
bool set_view_scale(ViewState& v, forms::Canvas& canvas);
// Some extent differs from its start value.
bool bb_is_set(const ViewState& v);

}  // namespace lmx
