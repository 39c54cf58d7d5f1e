/*
 * Redraws the working lines of a drawing face that is turned about one axis. find_turn picks the
 * turn from the face's two rotations, needing exactly one to be nonzero and in range. It builds
 * the screen images of the turned normal N and the turning axis W, plus a map from face
 * coordinates to screen. project_turned writes the mapped ends into pta and stores the normal's
 * direction and length for depth_axis. It then draws guides: a ring for a turned view, or a box
 * with depth lines for a projected one. face_turned tells whether the active plane has any
 * rotation.
 */
#include "main_program/projection/turned_face.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

forms::Color pal_color(Drawing p, int index) {
    // The palette entry holds red in bits 16-23, green in 8-15 and blue in 0-7.
    const std::uint32_t v = p.pal.pal_col[static_cast<std::size_t>(index)];
    return forms::Color::rgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// A guide segment; a segment that cannot be drawn is skipped.
void guide_line(forms::Canvas& c, const forms::Color& col, double x1, double y1, double x2,
                double y2) {
    // Any infinite or NaN coordinate skips the segment.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    c.line(x1, y1, x2, y2, col);
}

enum class Face { YZ, XZ, XY };

// One turn of a face: the turned normal N, the turning axis W with the
// reference of its direction, and where a face point lands.
struct Turn {
    // theta is the turn angle; n and w are the screen images of N and W. ofs_ang is the lift
    // direction handed to depth_axis, phi_ref is the direction W is measured from, and ring is the
    // word passed to wplane_ring.
    double theta = 0.0;
    ScreenPt n;
    double ofs_ang = 0.0;
    ScreenPt w;
    double phi_ref = 0.0;
    const char* ring = "";
    // Screen point of the face point (u, v) given phi and L of the turning axis.
    std::function<ScreenPt(AxisState&, double u, double v, double phi, double len)> point;
};

// The turn that applies to the face, or false. `projected` narrows the range.
bool find_turn(Drawing p, Face face, bool projected, Turn& t) {
    const ProjState& pr = p.proj;
    double theta_a, other_a, theta_b, other_b;
    switch (face) {
    case Face::YZ: theta_a = pr.y_rot; other_a = pr.z_rot; break;
    case Face::XZ: theta_a = pr.x_rot; other_a = pr.z_rot; break;
    default: theta_a = pr.y_rot; other_a = pr.x_rot; break;
    }
    theta_b = other_a;
    other_b = theta_a;

    auto in_range = [projected](double th) {
        // A projected view later divides by cos(theta), so it stays strictly inside ±89.9 degrees.
        // A turned view accepts ±90 inclusive.
        if (projected) return th > deg2rad(-89.9) && th < deg2rad(89.9);
        return th >= deg2rad(-90) && th <= deg2rad(90);
    };
    // Each candidate swaps the two rotations, so if the first applies the second has a zero angle
    // and fails. A face with both rotations set has no turn.
    auto applies = [&](double th, double other) { return th != 0.0 && other == 0.0 && in_range(th); };

    bool first;
    double th;
    if (applies(theta_a, other_a)) {
        first = true;
        th = theta_a;
    } else if (applies(theta_b, other_b)) {
        first = false;
        th = theta_b;
    } else {
        return false;
    }

    t.theta = th;
    AxisState& ax = p.axis;
    const double c = std::cos(th);
    const double s = std::sin(th);
    const double rx = ax.ratio_x, ry = ax.ratio_y, rz = ax.ratio_z;

    // N and W are the face's axis vectors scaled by cos and sin of theta and by the axis ratios.
    // point keeps one face coordinate on its own axis and lays the other along direction phi with
    // length len.
    switch (face) {
    case Face::YZ:
        if (first) {  // about Y
            t.n = pti_xz(ax, rx * c, -rz * s);
            t.ofs_ang = line_ang_from(t.n.x, t.n.y, deg2rad(-90));
            t.w = pti_xz(ax, rx * s, rz * c);
            t.phi_ref = ax.ang_x;
            t.ring = "xz-1";
            t.point = [ry](AxisState& a, double u, double v, double phi, double len) {
                return pti_2ax(a, ry * u, len * v, a.ang_y, phi);
            };
        } else {  // about Z
            t.n = pti_xy(ax, rx * c, ry * s);
            t.ofs_ang = line_ang_from(t.n.x, t.n.y, ax.ang_y);
            t.w = pti_xy(ax, rx * s, -ry * c);
            t.phi_ref = ax.ang_x - deg2rad(180);
            t.ring = "xy-1";
            t.point = [rz](AxisState& a, double u, double v, double phi, double len) {
                return pti_2ax(a, len * u, rz * v, phi, deg2rad(90));
            };
        }
        break;
    case Face::XZ:
        if (first) {  // about X
            t.n = pti_yz(ax, ry * c, rz * s);
            t.ofs_ang = line_ang_from(t.n.x, t.n.y, deg2rad(-90)) + deg2rad(180);
            t.w = pti_yz(ax, -ry * s, rz * c);
            t.phi_ref = ax.ang_y;
            t.ring = "yz-2";
            t.point = [rx](AxisState& a, double u, double v, double phi, double len) {
                return pti_2ax(a, rx * u, len * v, a.ang_x, phi);
            };
        } else {  // about Z
            t.n = pti_xy(ax, -rx * s, ry * c);
            t.ofs_ang = line_ang_from(t.n.x, t.n.y, ax.ang_x - deg2rad(180)) + deg2rad(180);
            t.w = pti_xy(ax, rx * c, ry * s);
            t.phi_ref = ax.ang_y;
            t.ring = "xy-2";
            t.point = [rz](AxisState& a, double u, double v, double phi, double len) {
                return pti_2ax(a, len * u, rz * v, phi, deg2rad(90));
            };
        }
        break;
    case Face::XY:
        if (first) {  // about Y
            t.n = pti_xz(ax, -rx * s, rz * c);
            t.ofs_ang = line_ang_from(t.n.x, t.n.y, ax.ang_x) + deg2rad(180);
            t.w = pti_xz(ax, rx * c, rz * s);
            t.phi_ref = deg2rad(-90);
            t.ring = "xz-3";
            t.point = [ry](AxisState& a, double u, double v, double phi, double len) {
                return pti_2ax(a, len * u, ry * v, phi, a.ang_y + deg2rad(180));
            };
        } else {  // about X
            t.n = pti_yz(ax, ry * s, rz * c);
            t.ofs_ang = line_ang_from(t.n.x, t.n.y, ax.ang_y) + deg2rad(180);
            t.w = pti_yz(ax, -ry * c, rz * s);
            t.phi_ref = deg2rad(90);
            t.ring = "yz-3";
            t.point = [rx](AxisState& a, double u, double v, double phi, double len) {
                return pti_2ax(a, rx * u, len * v, a.ang_x, phi);
            };
        }
        break;
    }
    return true;
}

void project_turned(Drawing p, forms::Canvas& c, Face face, bool projected) {
    Turn t;
    if (!find_turn(p, face, projected, t)) return;

    // depth_axis reads these two values as the lift direction and length for surface wrapping.
    p.proj.ofs_ang = t.ofs_ang;
    p.proj.rot_n_ratio = vec_len(t.n.x, t.n.y);
    const double phi = line_ang_from(t.w.x, t.w.y, t.phi_ref);
    double len = vec_len(t.w.x, t.w.y);
    // A projected view stretches W by 1/cos(theta), so 60 degrees (cos 0.5) doubles len.
    if (projected) len /= std::cos(t.theta);

    FigureTables& f = p.fig;
    // Rows are capped at wk_dat's size even when wk_cnt is larger.
    const int n = std::min<int>(f.wk_cnt, f.wk_dat.rows());
    for (int i = 0; i < n; ++i) {
        for (int end = 0; end < 2; ++end) {
            const int cu = 1 + 2 * end;
            const ScreenPt q = t.point(p.axis, f.wk_dat(i, cu), f.wk_dat(i, cu + 1), phi, len);
            f.pta(i, cu) = q.x;
            f.pta(i, cu + 1) = q.y;
        }
    }

    if (projected) {
        switch (face) {
        case Face::YZ: wplane_box(p, c, "yz"); break;
        case Face::XZ: wplane_box(p, c, "xz"); break;
        case Face::XY: wplane_box(p, c, "xy"); break;
        }
    } else {
        wplane_ring(p, c, t.ring);
    }
}

}  // namespace

bool face_turned(Drawing p) {
    const ProjState& pr = p.proj;
    switch (p.mode.act_plane) {
    // Each plane checks the same two rotations as its Face case, but any nonzero rotation counts
    // here, a looser test than find_turn.
    case 1: return pr.y_rot != 0.0 || pr.z_rot != 0.0;
    case 2: return pr.x_rot != 0.0 || pr.z_rot != 0.0;
    case 3: return pr.x_rot != 0.0 || pr.y_rot != 0.0;
    default: return false;
    }
}

void pti_rot_yz(Drawing p, forms::Canvas& c) { project_turned(p, c, Face::YZ, false); }
void pti_rot_xz(Drawing p, forms::Canvas& c) { project_turned(p, c, Face::XZ, false); }
void pti_rot_xy(Drawing p, forms::Canvas& c) { project_turned(p, c, Face::XY, false); }
void pti_prj_yz(Drawing p, forms::Canvas& c) { project_turned(p, c, Face::YZ, true); }
void pti_prj_xz(Drawing p, forms::Canvas& c) { project_turned(p, c, Face::XZ, true); }
void pti_prj_xy(Drawing p, forms::Canvas& c) { project_turned(p, c, Face::XY, true); }

void wplane_ring(Drawing p, forms::Canvas& c, std::string_view word) {
    AxisState& ax = p.axis;
    const auto& rng = p.view.sel_rng;
    // r1 is the larger of |rng[1]| and |rng[3]|, and r2 the larger of |rng[2]| and |rng[4]|. Each
    // ring word picks a radius and the plane to draw in.
    const double r1 = std::max(std::fabs(rng[1]), std::fabs(rng[3]));
    const double r2 = std::max(std::fabs(rng[2]), std::fabs(rng[4]));
    const double rx = ax.ratio_x, ry = ax.ratio_y, rz = ax.ratio_z;

    std::function<ScreenPt(double)> at;
    if (word == "xy-1" || word == "xy-2")
        at = [&](double t) { return pti_xy(ax, rx * r1 * std::cos(t), ry * r1 * std::sin(t)); };
    else if (word == "xz-1")
        at = [&](double t) { return pti_xz(ax, rx * r2 * std::cos(t), rz * r2 * std::sin(t)); };
    else if (word == "xz-3")
        at = [&](double t) { return pti_xz(ax, rx * r1 * std::cos(t), rz * r1 * std::sin(t)); };
    else if (word == "yz-2" || word == "yz-3")
        at = [&](double t) { return pti_yz(ax, ry * r2 * std::cos(t), rz * r2 * std::sin(t)); };
    else
        return;

    const forms::Color col = pal_color(p, kColRubber);
    ScreenPt prev = at(0.0);
    // Thirty-six 10-degree chords close the ring from 0 back to 360 degrees; an unknown word
    // returns before drawing.
    for (int k = 1; k <= 36; ++k) {
        const ScreenPt next = at(k * deg2rad(10));
        guide_line(c, col, prev.x, prev.y, next.x, next.y);
        prev = next;
    }
}

void wplane_box(Drawing p, forms::Canvas& c, std::string_view word) {
    AxisState& ax = p.axis;
    std::function<ScreenPt(double, double)> map;
    std::function<ScreenPt(ScreenPt)> depth_end;
    const double reach = 2.0 * p.view.view_half;
    if (word == "xy") {
        map = [&](double u, double v) { return pti_xy(ax, ax.ratio_x * u, ax.ratio_y * v); };
        // For xy the depth line keeps the screen x and runs to y = reach, twice view_half. The
        // other planes run along their depth axis by reach.
        depth_end = [reach](ScreenPt s) { return ScreenPt{s.x, reach}; };
    } else if (word == "xz") {
        map = [&](double u, double v) { return pti_xz(ax, ax.ratio_x * u, ax.ratio_z * v); };
        depth_end = [&ax, reach](ScreenPt s) {
            const double a = ax.ang_y + deg2rad(180);
            return ScreenPt{pol_x(s.x, a, reach), pol_y(s.y, a, reach)};
        };
    } else if (word == "yz") {
        map = [&](double u, double v) { return pti_yz(ax, ax.ratio_y * u, ax.ratio_z * v); };
        depth_end = [&ax, reach](ScreenPt s) {
            return ScreenPt{pol_x(s.x, ax.ang_x, reach), pol_y(s.y, ax.ang_x, reach)};
        };
    } else {
        return;
    }

    const auto& rng = p.view.sel_rng;
    // The box is the selection range widened by one unit on every side.
    const double u0 = rng[1] - 1, v0 = rng[2] - 1, u1 = rng[3] + 1, v1 = rng[4] + 1;
    const double edges[4][4] = {{u0, v0, u0, v1}, {u0, v1, u1, v1}, {u1, v1, u1, v0}, {u1, v0, u0, v0}};
    const forms::Color col = pal_color(p, kColRubber);
    // The edges start at the four different corners, so each corner gets one depth line.
    for (const auto& e : edges) {
        const ScreenPt s = map(e[0], e[1]);
        const ScreenPt t = map(e[2], e[3]);
        guide_line(c, col, s.x, s.y, t.x, t.y);
        const ScreenPt d = depth_end(s);
        guide_line(c, col, s.x, s.y, d.x, d.y);
    }
}

}  // namespace lmx
