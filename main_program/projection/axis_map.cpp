/*
 * Places face coordinates on the isometric screen from two axis angles, and derives each axis's
 * scale ratio from those angles. Each face mapping writes its point through put, so pti_x and
 * pti_y always hold the last mapped point. culc_axis_ratio must run before the mappings, since it
 * sets ang_x and ang_y from the degree settings.
 */
#include "main_program/projection/axis_map.h"

#include <cmath>

#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

ScreenPt put(AxisState& ax, double x, double y) {
    ax.pti_x = x;
    ax.pti_y = y;
    return {x, y};
}

}  // namespace

ScreenPt pti_yz(AxisState& ax, double u, double v) {
    // ang_y is stored negated, so a positive u here goes down the screen. Example: org_ang_y = 30
    // gives sin(-30 degrees) * u = -u / 2.
    return put(ax, u * std::cos(ax.ang_y), u * std::sin(ax.ang_y) + v);
}

ScreenPt pti_xz(AxisState& ax, double u, double v) {
    return put(ax, u * std::cos(ax.ang_x), u * std::sin(ax.ang_x) + v);
}

ScreenPt pti_xy(AxisState& ax, double u, double v) {
    // The top face's second axis points opposite the left face's axis.
    const double ay = ax.ang_y + deg2rad(180.0);
    return put(ax, u * std::cos(ax.ang_x) + v * std::cos(ay),
               u * std::sin(ax.ang_x) + v * std::sin(ay));
}

ScreenPt pti_2ax(AxisState& ax, double u, double v, double a1, double a2) {
    return put(ax, u * std::cos(a1) + v * std::cos(a2), u * std::sin(a1) + v * std::sin(a2));
}

bool axis_angles_valid(double org_ang_x, double org_ang_y) {
    return org_ang_x > 0.0 && org_ang_y > 0.0 && org_ang_x + org_ang_y < 90.0;
}

bool axono_ratio(AxisState& a, double ax, double ay) {
    if (!(ax > 0.0 && ay > 0.0 && ax + ay < deg2rad(90.0))) return false;
    const double tx = std::tan(ax);
    const double ty = std::tan(ay);
    const double sa = std::sqrt(ty / (ty + tx));
    const double sb = std::sqrt(1.0 - ty / (ty + tx));
    const double phi = std::atan(sb / sa);
    const double rx = std::cos(phi) / std::cos(ax);
    const double ry = std::cos(deg2rad(90.0) - phi) / std::cos(ay);
    const double rz = std::sin(arc_cos(tx / std::tan(phi)));
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rz)) return false;
    a.axis_ratio = {rx, ry, rz};
    return true;
}

bool culc_axis_ratio(AxisState& a) {
    if (!std::isfinite(a.org_ang_x) || !std::isfinite(a.org_ang_y)) return false;
    a.ang_x = deg2rad(a.org_ang_x);
    a.ang_y = -deg2rad(a.org_ang_y);
    // Exactly 30/30 gives ratios of 1 with no iso_scale division. Other angles are scaled down by
    // it.
    if (a.ang_y == deg2rad(-30.0) && a.ang_x == deg2rad(30.0)) {
        a.ratio_x = a.ratio_y = a.ratio_z = 1.0;
        return true;
    }
    if (!axis_angles_valid(a.org_ang_x, a.org_ang_y)) return false;
    // The negation of ang_y is undone, so axono_ratio gets two positive angles.
    if (!axono_ratio(a, a.ang_x, -a.ang_y)) return false;
    a.ratio_x = a.axis_ratio[0] / a.iso_scale;
    a.ratio_y = a.axis_ratio[1] / a.iso_scale;
    a.ratio_z = a.axis_ratio[2] / a.iso_scale;
    return true;
}

}  // namespace lmx
