// Axis angles and the mapping of face coordinates to the isometric screen.
//
// The face mappings apply no ratio: the caller scales u and v first
// (left face ratio_y, ratio_z; right face ratio_x, ratio_z; top face
// ratio_x, ratio_y). Each writes its point into pti_x, pti_y and returns it.
#pragma once

#include "main_program/projection/drawing_state.h"

namespace lmx {

struct ScreenPt {
    double x = 0.0;
    double y = 0.0;
};

// Left face (YZ): u along ang_y, v up.
ScreenPt pti_yz(AxisState& ax, double u, double v);
// Right face (XZ): u along ang_x, v up.
ScreenPt pti_xz(AxisState& ax, double u, double v);
// Top face (XY): u along ang_x, v along ang_y + 180 degrees.
ScreenPt pti_xy(AxisState& ax, double u, double v);
// Two free axis directions a1, a2 (radians).
ScreenPt pti_2ax(AxisState& ax, double u, double v, double a1, double a2);

// The axis angles the ratios can be computed for: 0 < x, 0 < y, x + y < 90 (degrees).
bool axis_angles_valid(double org_ang_x, double org_ang_y);

// Raw axonometric ratios for the axis directions ax, ay (radians, both
// positive, ax + ay < 90 degrees) into axis_ratio. Returns false and leaves
// axis_ratio alone when the angles are outside that range or a ratio would
// not be finite.
bool axono_ratio(AxisState& a, double ax, double ay);

// ang_x, ang_y from org_ang_x, org_ang_y, then the ratios: exactly 1.0 at
// 30/30 degrees, else axis_ratio / iso_scale. Angles outside the valid range
// leave the ratios (and axis_ratio) as they were and return false; angles
// that are not finite change nothing.
bool culc_axis_ratio(AxisState& a);

}  // namespace lmx
