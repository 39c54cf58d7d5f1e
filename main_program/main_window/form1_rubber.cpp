// Form1: the rectangle and circle previews of the srec and circle tools, on
// the active face of the isometric (or perspective) box. The fixing of the
// tools appends exactly what was previewed: the rectangle through the two
// corners kept here, the circle from the chords of cir_prev.
#include <cmath>
#include <vector>

#include "main_program/main_window/form1.h"
#include "main_program/projection/axis_map.h"

namespace lmx {

namespace {

// A construction line of the rectangle: through P vertically (V),
// horizontally (H), in a direction (A) or towards a vanishing point (L).
struct Guide {
    enum Kind { V, H, A, L } kind = V;
    double px = 0, py = 0;  // P
    double qx = 0, qy = 0;  // a second point of the line
};

Guide vertical(double px, double py) { return {Guide::V, px, py, px, py + 10.0}; }
Guide horizontal(double px, double py) { return {Guide::H, px, py, px + 10.0, py}; }
Guide along(double px, double py, double a) { return {Guide::A, px, py, pol_x(px, a, 10.0), pol_y(py, a, 10.0)}; }
Guide to_point(double px, double py, double vx, double vy) { return {Guide::L, px, py, vx, vy}; }

struct Corner {
    double x = 0, y = 0;
    bool ok = false;
};

// The crossing of two guides; a corner on V(P) keeps P's x exactly and one on
// H(P) keeps P's y. Parallel guides give no corner.
Corner cross(const Guide& a, const Guide& b) {
    const GeoPt c = line_cross(a.px, a.py, a.qx, a.qy, b.px, b.py, b.qx, b.qy);
    if (!c.found() || !std::isfinite(c.x) || !std::isfinite(c.y)) return {};
    Corner k{c.x, c.y, true};
    if (a.kind == Guide::V) k.x = a.px;
    if (a.kind == Guide::H) k.y = a.py;
    return k;
}

}  // namespace

bool Form1::rub_rec(double xs, double ys, double xe, double ye) {
    Program& p = prog;
    const int face = p.mode.act_plane;
    Corner c1{xs, ye, true}, c2{xe, ys, true};  // an axis-parallel rectangle

    if (p.pers.pers_mode != 1) {
        const double ax = p.axis.ang_x, ay = p.axis.ang_y;
        if (p.mode.tmeth1_kind == 4) {
            // kept
        } else if (face == 1 || face == 2) {
            const double a = face == 1 ? ay : ax;
            c1 = cross(vertical(xs, ys), along(xe, ye, a));
            c2 = cross(vertical(xe, ye), along(xs, ys, a));
        } else if (face == 3) {
            c1 = cross(along(xs, ys, ax), along(xe, ye, ay));
            c2 = cross(along(xs, ys, ay), along(xe, ye, ax));
        }
    } else {
        const PersState& ps = p.pers;
        const double vx[4] = {0, ps.vp1_x, ps.vp2_x, ps.vp3_x};
        const double vy[4] = {0, ps.vp1_y, ps.vp2_y, ps.vp3_y};
        const auto LS = [&](int k) { return to_point(xs, ys, vx[k], vy[k]); };
        const auto LE = [&](int k) { return to_point(xe, ye, vx[k], vy[k]); };
        const Guide VS = vertical(xs, ys), VE = vertical(xe, ye);
        const Guide HS = horizontal(xs, ys), HE = horizontal(xe, ye);
        const PersState::Turn turn = ps.turn();
        const bool rot = turn.rot, rot_c = turn.rot_c, view = ps.pers_view_ang_r != 0.0;
        // The two vanishing points of the face's sides.
        const auto both_l = [&](int i, int j) {
            c1 = cross(LS(i), LE(j));
            c2 = cross(LS(j), LE(i));
        };
        const auto v_l = [&] {
            c1 = cross(VS, LE(1));
            c2 = cross(VE, LS(1));
        };
        const auto h_l = [&](int k) {
            c1 = cross(HE, LS(k));
            c2 = cross(HS, LE(k));
        };
        if (rot && rot_c && view) {
            if (face == 1) both_l(1, 3);
            else if (face == 2) both_l(2, 3);
            else both_l(1, 2);
        } else if (rot && rot_c) {
            if (face == 1 || face == 2) {
                const int k = face;
                c1 = cross(VS, LE(k));
                c2 = cross(VE, LS(k));
            } else {
                both_l(1, 2);
            }
        } else if (!rot && view) {
            if (face == 1) both_l(1, 3);
            else if (face == 2) h_l(3);
            else h_l(1);
        } else if (rot && view) {  // rot_c = 0
            if (face == 1) h_l(3);
            else if (face == 2) both_l(1, 3);
            else h_l(1);
        } else {  // view = 0, not both turned
            if (face == 1) {
                if (rot_c) v_l();
            } else if (face == 2) {
                if (rot) v_l();
            } else {
                h_l(1);
            }
        }
    }
    if (!c1.ok || !c2.ok) return false;

    forms::Canvas& c = Picture1.canvas();
    const forms::Color col = pal_color(p, kColRubber);
    c.set_draw_width(3);
    c.line(xs, ys, c1.x, c1.y, col);
    c.line(c1.x, c1.y, xe, ye, col);
    c.line(xe, ye, c2.x, c2.y, col);
    c.line(c2.x, c2.y, xs, ys, col);
    c.set_draw_width(1);
    ModeState& m = p.mode;
    m.rect_c1_x = c1.x, m.rect_c1_y = c1.y;
    m.rect_c2_x = c2.x, m.rect_c2_y = c2.y;
    return true;
}

void Form1::rub_cir() {
    Program& p = prog;
    ModeState& m = p.mode;
    const int n = p.settings.cir_div;
    if (!(m.circle_dia > 0.0) || n <= 0) return;
    const double r = m.circle_dia / 2.0;
    const double step = 2.0 * kPi / n;
    const int face = p.mode.act_plane;
    AxisState& ax = p.axis;

    std::vector<double> px(static_cast<std::size_t>(n) + 1), py(px.size());
    if (p.pers.pers_mode == 1) {
        // The 3D centre from the snap on the active face's 3D lines.
        if (!culc_pers_pt || face < 1 || face > 3) return;
        const FigTable& l = p.pers.pers_line[face];
        const int i = static_cast<int>(m.near_idx);
        double qx = 0, qy = 0, qz = 0;
        if (snap_at_end == 1) {
            const int c = snap_end_no == 0 ? 1 : 4;
            qx = l(i, c), qy = l(i, c + 1), qz = l(i, c + 2);
        } else {
            const int a = face == 1 ? 2 : 1;
            const int b = face == 3 ? 2 : 3;
            const int j = snap_cross_idx;
            const GeoPt k = seg_cross(l(i, a), l(i, b), l(i, a + 3), l(i, b + 3), l(j, a), l(j, b), l(j, a + 3), l(j, b + 3));
            if (!k.found()) return;
            qx = l(i, 1), qy = l(i, 2), qz = l(i, 3);
            if (face == 1) qy = k.x, qz = k.y;
            else if (face == 2) qx = k.x, qz = k.y;
            else qx = k.x, qy = k.y;
        }
        for (int k = 1; k <= n; ++k) {
            const double s = r * std::sin(k * step), co = r * std::cos(k * step);
            if (face == 1) culc_pers_pt(p, qx, qy + s, qz + co);
            else if (face == 2) culc_pers_pt(p, qx + s, qy, qz + co);
            else culc_pers_pt(p, qx + s, qy + co, qz);
            px[k] = p.pers.pers_pt_res[1];
            py[k] = p.pers.pers_pt_res[2];
        }
    } else {
        for (int k = 1; k <= n; ++k) {
            const double u = r * std::sin(k * step), v = r * std::cos(k * step);
            ScreenPt s{u, v};
            if (p.mode.tmeth1_kind != 4) {
                if (face == 1)
                    s = pti_yz(ax, u * ax.ratio_y, v * ax.ratio_z);
                else if (face == 2)
                    s = pti_xz(ax, u * ax.ratio_x, v * ax.ratio_z);
                else
                    s = pti_xy(ax, u * ax.ratio_x, v * ax.ratio_y);
            }
            px[k] = snap_x + s.x;
            py[k] = snap_y + s.y;
        }
    }

    // The chord list holds every chord of the circle.
    FigTable& t = m.cir_prev;
    if (t.rows() < n + 1) t.bind("cir_prev", n + 1, 5, nullptr, 1);
    for (int k = 1; k <= n; ++k) {
        const int e = k < n ? k + 1 : 1;
        t(k, 1) = px[k], t(k, 2) = py[k];
        t(k, 3) = px[e], t(k, 4) = py[e];
    }

    forms::Canvas& c = Picture1.canvas();
    c.set_auto_redraw(false);
    const forms::Color col = pal_color(p, kColRubber);
    c.set_draw_width(3);
    for (int k = 1; k <= n; ++k) c.line(t(k, 1), t(k, 2), t(k, 3), t(k, 4), col);
    c.set_draw_width(1);
}

}  // namespace lmx
