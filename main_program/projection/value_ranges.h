// The ranges of the values a user types and the settings files keep: the
// box that takes a value and every reader that reads it back use the same
// range, so whatever a box takes comes back at the next start.
#pragma once

#include "main_program/projection/figure_tables.h"
#include "platform/value_range.h"

namespace lmx::ranges {

// Settings dialog.
inline constexpr ValueRange kChords{4, 32767, false, false, true};          // cir_div, dev_tyuu_num
inline constexpr ValueRange kArcChords{1, 32767, false, false, true};       // arc_dev_num
inline constexpr ValueRange kArcAngle{0, 360, false, true};                 // lim_ang, while the rule is on
inline constexpr ValueRange kArcSize{0, kDrawingValueLimit};                // lim_rad, lim_len
inline constexpr ValueRange kTolerance{0, kDrawingValueLimit, true, false};  // snap_tol, isom_tol

// Output dialog.
inline constexpr ValueRange kOutScaleMul{0.001, 1000, true, true};
inline constexpr ValueRange kPolylineWidth{0, kDrawingValueLimit};

// The drawing window's value fields: offset depth, cylinder radius and the
// circle and grid sizes; the cone slope; the extrude and hollow depth; the
// face rotation angles.
inline constexpr ValueRange kFieldValue{-1000000, 1000000, true, true};
inline constexpr ValueRange kConeSlope{-89.9, 89.9};
inline constexpr ValueRange kExtrudeDepth{0, kDrawingValueLimit};
inline constexpr ValueRange kFaceAngle{-90, 90};

// The perspective: every value a drawing holds; the sight angle short of
// looking straight up or down, where the picture plane lies flat.
inline constexpr ValueRange kPersValue{-kDrawingValueLimit, kDrawingValueLimit};
inline constexpr ValueRange kPersTilt{-90, 90, true, true};

}  // namespace lmx::ranges
