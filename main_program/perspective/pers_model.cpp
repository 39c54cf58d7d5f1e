/*
 * Builds the perspective wire model from the three orthographic views and projects it.
 * pers_model_prepare unflips a bottom view, measures each view's bounds, draws a rectangle for a
 * missing view and calls Pers_make_dxf3D. That function folds each view's lines, and circle-centre
 * marks when shown, onto a box face in pers_wire. culc_pers_view projects one face's wire ends
 * into pers_proj with the eye values of PersState; Culc_Pers_for_Form1 does all three faces.
 */
#include "main_program/perspective/pers_model.h"

#include <algorithm>
#include <cmath>

namespace lmx {

namespace {

struct Pt3 {
    double x, y, z;
};

// Where a view point (x, y) lands on a face of the box; `src` is the source
// view, `side` the side view (for the lid's height).
Pt3 face_point(const ThreeViewTables& t, bool left_layout, bool outside, int face, double x,
               double y) {
    // Face 3 comes from view 3; faces 1 and 2 come from views 2 and 1 in the left layout and from
    // 1 and 2 otherwise, as src[] does in Pers_make_dxf3D.
    const int src = face == 3 ? 3 : (face == 1) == left_layout ? 2 : 1;
    if (face == 1)
        return {0.0, (outside ? t.v3_max_x[src] : t.v3_min_x[src]) - x, y - t.v3_min_y[src]};
    if (face == 2)
        return {x - (outside ? t.v3_min_x[src] : t.v3_max_x[src]), 0.0, y - t.v3_min_y[src]};
    // Outside, the lid sits at view 2's height: with that view's y running from 10 to 60, the lid
    // is at z 50.
    const double lid = outside ? t.v3_max_y[2] - t.v3_min_y[2] : 0.0;
    if (left_layout)
        return outside ? Pt3{x - t.v3_min_x[3], y - t.v3_min_y[3], lid}
                       : Pt3{x - t.v3_max_x[3], y - t.v3_max_y[3], lid};
    return outside ? Pt3{y - t.v3_min_y[3], t.v3_max_x[3] - x, lid}
                   : Pt3{y - t.v3_max_y[3], t.v3_min_x[3] - x, lid};
}

void set_rect(ThreeViewTables& t, int view, double a, double b, double c, double d) {
    FigTable& l = t.v3_line[view];
    // The rectangle's four edges as x1, y1, x2, y2 rows: a=0, b=10, c=0, d=5 gives (0,0)-(0,5),
    // (0,5)-(10,5), (10,5)-(10,0), (10,0)-(0,0).
    const double rows[4][4] = {{a, c, a, d}, {a, d, b, d}, {b, d, b, c}, {b, c, a, c}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) l(i, k + 1) = rows[i][k];
    t.v3_cnt[view] = 4;
    t.v3_min_x[view] = std::min(a, b);
    t.v3_max_x[view] = std::max(a, b);
    t.v3_min_y[view] = std::min(c, d);
    t.v3_max_y[view] = std::max(c, d);
}

// Image of one end into pers_proj(face, row, col), col+1; false when the end
// lies at the eye's depth or its ray runs parallel to the picture plane.
void project_end(Drawing p, double x, double y, double z, FigTable& out, int row, int col) {
    const PersState& s = p.pers;
    const double d = s.pers_dist, h = s.pers_height, t = s.pers_target, th = s.pers_view_ang_r;
    rot_pt_org(p.geo, x, y, s.pers_rot_r);
    const double u = p.geo.rot_pt[1] - s.pers_side, v = p.geo.rot_pt[2];
    const double qv = -d + t * std::cos(th), qw = h - t * std::sin(th);
    // At a level sight the picture plane is the vertical line through (t - d, h), the same line
    // the other branch gives at angle 0.
    if (th == 0.0)
        line_cross_xy(p.geo, t - d, h, t - d, h + 100.0, -d, h, v, z);
    else
        line_cross_xy(p.geo, qv, qw, qv + std::sin(th), qw + std::cos(th), -d, h, v, z);
    // A point at the eye's depth would divide by zero below; such ends, and ends with no crossing,
    // leave their cells unchanged.
    if (v == -d) return;
    const double cd = p.geo.cross_pt[1], cz = p.geo.cross_pt[2];
    if (cd == kNoResult && cz == kNoResult) return;
    // Similar triangles scale the offset by the plane's distance over the point's: d=100, a
    // crossing at depth 0, v=100 and u=20 give 100*20/200 = 10.
    out(row, col) = (cd + d) * u / (v + d);
    out(row, col + 1) = th == 0.0 ? cz - h : (cz - qw) / std::cos(th);
}

}  // namespace

void Pers_make_dxf3D(Drawing p) {
    ThreeViewTables& t = p.three;
    PersState& s = p.pers;
    // The drawing window's inactive faces show the new model at its next redraw.
    s.pers_other_dirty = 1;
    const bool left_layout = t.v3_left == 1 && t.v3_right == 0;
    const bool outside = s.pers_outside == 1;
    const int src[4] = {0, left_layout ? 2 : 1, left_layout ? 1 : 2, 3};
    // Face 2 is always built; face 1 only with the front view on, and face 3 with the top or
    // bottom view on. A face gated off keeps its earlier rows while its count is still set.
    const bool gate[4] = {false, t.v3_front == 1, true, t.v3_top == 1 || t.v3_bottom == 1};

    for (int f = 1; f <= 3; ++f) {
        const FigTable& l = t.v3_line[src[f]];
        FigTable& w = s.pers_wire[f];
        const int n = std::clamp<int>(t.v3_cnt[src[f]], 0, std::min(l.rows(), w.rows()));
        if (gate[f]) {
            for (int i = 0; i < n; ++i) {
                const Pt3 a = face_point(t, left_layout, outside, f, l(i, 1), l(i, 2));
                const Pt3 b = face_point(t, left_layout, outside, f, l(i, 3), l(i, 4));
                w(i, 1) = a.x; w(i, 2) = a.y; w(i, 3) = a.z;
                w(i, 4) = b.x; w(i, 5) = b.y; w(i, 6) = b.z;
            }
        }
        s.pers_wire_cnt[f] = static_cast<std::int16_t>(n);
    }
    if (p.mode.cen_pt_show != 1) return;

    for (int f = 1; f <= 3; ++f) {
        const FigTable& c = t.v3_cir[src[f]];
        FigTable& pc = p.fig.pbox_cir[f];
        FigTable& w = s.pers_wire[f];
        // Circle tables count from row 1, hence one row fewer than the line tables' 0-based rows.
        const int ncir = std::clamp<int>(t.v3_cir_cnt[src[f]], 0,
                                         std::min(c.rows(), pc.rows()) - 1);
        p.fig.pbox_cir_cnt[f] = static_cast<std::int16_t>(ncir);
        const int base = s.pers_wire_cnt[f];
        int added = 0;
        for (int k = 1; k <= ncir; ++k) {
            const double r = c(k, 3);
            if (gate[f]) {
                const Pt3 q = face_point(t, left_layout, outside, f, c(k, 1), c(k, 2));
                pc(k, 1) = q.x; pc(k, 2) = q.y; pc(k, 3) = q.z; pc(k, 4) = r;
            }
            // Half-length of a centre mark by setting: 0 gives 1.5, 1 the radius, 2 the radius
            // plus 1.5, and any other value 0.
            const double e = p.settings.cen_pt_size == 0 ? 1.5
                              : p.settings.cen_pt_size == 1 ? r
                              : p.settings.cen_pt_size == 2 ? r + 1.5 : 0.0;
            const double x = pc(k, 1), y = pc(k, 2), z = pc(k, 3);
            // Each circle adds two crossing lines after the face's edges: with 12 edges, the third
            // circle takes rows 16 and 17.
            const int row = base + 2 * (k - 1);
            if (row + 1 >= w.rows()) break;  // the face is full: further marks are dropped
            const double m1[2][6] = {{x, y, z - e, x, y, z + e}, {x, y + e, z, x, y - e, z}};
            const double m2[2][6] = {{x, y, z - e, x, y, z + e}, {x - e, y, z, x + e, y, z}};
            const double m3[2][6] = {{x, y - e, z, x, y + e, z}, {x - e, y, z, x + e, y, z}};
            const auto& m = f == 1 ? m1 : f == 2 ? m2 : m3;
            for (int j = 0; j < 2; ++j)
                for (int col = 0; col < 6; ++col) w(row + j, col + 1) = m[j][col];
            added += 2;
        }
        s.pers_wire_cnt[f] = static_cast<std::int16_t>(base + added);
    }
}

void culc_pers_view(Drawing p) {
    PersState& s = p.pers;
    const int f = s.pers_cur_face;
    if (f < 1 || f > 3) return;
    const FigTable& w = s.pers_wire[f];
    FigTable& out = s.pers_proj[f];
    const int n = std::clamp<int>(s.pers_wire_cnt[f], 0, std::min(w.rows(), out.rows()));
    for (int i = 0; i < n; ++i) {
        project_end(p, w(i, 1), w(i, 2), w(i, 3), out, i, 1);
        project_end(p, w(i, 4), w(i, 5), w(i, 6), out, i, 3);
    }
}

void Culc_Pers_for_Form1(Drawing p) {
    // Faces are done in the order 3, 1, 2, which leaves pers_cur_face at 2 for later callers.
    for (int f : {3, 1, 2}) {
        p.pers.pers_cur_face = static_cast<std::int16_t>(f);
        culc_pers_view(p);
    }
}

void pers_model_prepare(Drawing p) {
    ThreeViewTables& t = p.three;
    p.pers.pers_rebuild = 0;
    p.fig.base_shift_x = 0.0;
    p.fig.base_shift_y = 0.0;

    // The bottom view's y values are negated once and the flag cleared, so a second call does not
    // flip them back.
    if (t.v3_bottom == 1 && t.v3_bottom_flip == 1) {
        t.v3_bottom_flip = 0;
        FigTable& l = t.v3_line[3];
        for (int i = 0; i < std::min<int>(t.v3_cnt[3], l.rows()); ++i) {
            l(i, 2) = -l(i, 2);
            l(i, 4) = -l(i, 4);
        }
        FigTable& c = t.v3_cir[3];
        for (int k = 1; k <= std::min<int>(t.v3_cir_cnt[3], c.rows() - 1); ++k) c(k, 2) = -c(k, 2);
    }

    for (int v = 1; v <= 3; ++v) {
        const FigTable& l = t.v3_line[v];
        // Bounds start from row 0 even when the view has no lines, so an empty view's bounds are
        // that row's first point.
        t.v3_min_x[v] = t.v3_max_x[v] = l(0, 1);
        t.v3_min_y[v] = t.v3_max_y[v] = l(0, 2);
        for (int i = 0; i < std::min<int>(t.v3_cnt[v], l.rows()); ++i) {
            for (int c : {1, 3}) {
                t.v3_min_x[v] = std::min(t.v3_min_x[v], l(i, c));
                t.v3_max_x[v] = std::max(t.v3_max_x[v], l(i, c));
                t.v3_min_y[v] = std::min(t.v3_min_y[v], l(i, c + 1));
                t.v3_max_y[v] = std::max(t.v3_max_y[v], l(i, c + 1));
            }
        }
    }

    // Only one view is filled in: a missing side view from the top's y range and the front's
    // heights; otherwise a missing top from the front's and side's x ranges; otherwise a missing
    // front from the top's x and the side's heights.
    if (t.v3_cnt[1] > 0 && t.v3_cnt[2] <= 0) {
        set_rect(t, 2, t.v3_min_y[3], t.v3_max_y[3], t.v3_min_y[1], t.v3_max_y[1]);
        t.v3_right = 1;
    } else if (t.v3_cnt[1] > 0 && t.v3_cnt[2] > 0 && t.v3_cnt[3] <= 0) {
        set_rect(t, 3, t.v3_min_x[1], t.v3_max_x[1], t.v3_min_x[2], t.v3_max_x[2]);
        t.v3_top = 1;
    } else if (t.v3_cnt[1] <= 0) {
        set_rect(t, 1, t.v3_min_x[3], t.v3_max_x[3], t.v3_min_y[2], t.v3_max_y[2]);
        t.v3_front = 1;
    }

    Pers_make_dxf3D(p);

    bool any = false;
    double b = 0.0;
    for (int f = 1; f <= 3; ++f) {
        const FigTable& w = p.pers.pers_wire[f];
        for (int i = 0; i < std::min<int>(p.pers.pers_wire_cnt[f], w.rows()); ++i)
            for (int c = 1; c <= 6; ++c) {
                b = any ? std::max(b, w(i, c)) : w(i, c);
                any = true;
            }
    }
    // The dialog's pictures need a positive size; an empty or degenerate
    // model keeps a size of 100.
    p.pers.pers_model_size = any && b > 0.0 ? b : 100.0;
}

}  // namespace lmx
