// The view fitted to the fixed figures, as the drawing window calls it after
// a drawing file was opened and whenever only fixed figures are shown.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

// Extents of every fixed line of the four layers (shown or not), the view
// centre and half size at the current zoom factor, and the canvas scale
// around the centre rounded to whole units. Without extent: the message
// "確定されたデータがありません！" and the scale stays.
void screen_after_open(const Redraw& r);

inline constexpr const char* kNoFixedDataMsg = "確定されたデータがありません！";

}  // namespace lmx
