/*
 * Maps model points and segments into the perspective picture, and derives the vanishing points
 * from the same eye values. to_frame turns a plan point by pers_rot_r and shifts it sideways by
 * pers_side, giving frame coordinates. pers_pt_view then meets the ray from the eye with the
 * picture plane and writes the image into pers_pt_res. Every call overwrites pers_pt_res, so
 * pers_seg copies it out after each end. pers_seg first cuts segments that reach too far from the
 * sight line, and pers_face_proj runs pers_seg over a face's line table.
 */
#include "main_program/perspective/pers_transform.h"

#include <algorithm>
#include <cmath>

namespace lmx {

namespace {

// The model point turned in plan and taken into the perspective frame.
void to_frame(Drawing p, double x, double y, double z, double& u, double& v, double& w) {
    // rot_pt_org leaves the turned plan point in geo.rot_pt[1], [2]. u is its x less the sideways
    // shift, v its y (the depth) and w the unchanged height.
    rot_pt_org(p.geo, x, y, p.pers.pers_rot_r);
    u = p.geo.rot_pt[1] - p.pers.pers_side;
    v = p.geo.rot_pt[2];
    w = z;
}

// The eye sits on the depth axis at -pers_dist and pers_height high, with u = 0. pers_pt_view and
// pers_seg both measure from these values.
void set_eye(PersState& s) {
    s.pers_eye_x = 0.0;
    s.pers_eye_y = -s.pers_dist;
    s.pers_eye_z = s.pers_height;
}

// Elevation of (v, w) seen from the eye in the side view.
double elevation(double dv, double dw) {
    // Works like atan2 with two exceptions: (0, 0) and a point straight behind (dv < 0, dw = 0)
    // both give pi. A point at the eye therefore lands outside pers_seg's limit. Example: dv = -1,
    // dw = 1 gives atan(-1) + pi = 3pi/4.
    if (dv == 0.0) return dw == 0.0 ? kPi : (dw > 0.0 ? kPi / 2.0 : -kPi / 2.0);
    if (dv > 0.0) return dw == 0.0 ? 0.0 : std::atan(dw / dv);
    if (dw == 0.0) return kPi;
    return dw > 0.0 ? std::atan(dw / dv) + kPi : std::atan(dw / dv) - kPi;
}

}  // namespace

void Culc_VP(PersState& pers) {
    PersState& s = pers;
    const double a = s.pers_view_ang_r;
    const double t = s.pers_target;
    const double r = s.pers_rot_r;
    const double rc = s.pers_rot_c;
    double h = 0.0, n = 0.0, e = 0.0;
    // A sight angle whose third vanishing point lies past every number (1 /
    // tan overflows) is level, as the eye distance's images are guarded.
    bool level = a == 0.0;
    if (!level) {
        // The sign factors make n = -t / tan(a), h = t * tan(a) and e = t / |cos a| for either
        // sign of a. Example: a = 45 degrees and t = 100 give h = 100, n = -100, e = 141.4.
        n = t * std::fabs(1.0 / std::tan(a)) * (a > 0.0 ? -1.0 : 1.0);
        level = !std::isfinite(n);
    }
    if (!level) {
        h = t * std::fabs(std::tan(a)) * (a > 0.0 ? 1.0 : -1.0);
        e = std::fabs(t / std::cos(a));
    }
    const PersState::Turn turn = s.turn();
    // Both turns non-zero give two side vanishing points (12, or 123 when tilted). Otherwise there
    // is the one central point (1, or 13 when tilted).
    if (turn.rot && turn.rot_c) {
        if (level) {
            s.vp_code = 12;
            // Level sight uses the target distance t where the tilted case uses the slant distance
            // e, so the points sit on the horizon line y = 0.
            s.vp1_x = -t * std::tan(r);
            s.vp1_y = 0.0;
            s.vp2_x = t * std::tan(rc);
            s.vp2_y = 0.0;
        } else {
            s.vp_code = 123;
            s.vp1_x = -e * std::tan(r);
            s.vp1_y = h;
            s.vp2_x = e * std::tan(rc);
            s.vp2_y = h;
            s.vp3_x = 0.0;
            s.vp3_y = n;
        }
    } else if (level) {
        s.vp_code = 1;
        s.vp1_x = 0.0;
        s.vp1_y = 0.0;
    } else {
        s.vp_code = 13;
        s.vp1_x = 0.0;
        s.vp1_y = h;
        s.vp3_x = 0.0;
        s.vp3_y = n;
    }
}

void pers_pt_view(Drawing p, double u, double v, double w) {
    PersState& s = p.pers;
    set_eye(s);
    const double d = s.pers_dist, h = s.pers_height, t = s.pers_target, a = s.pers_view_ang_r;
    double vt = 0.0, wt = h, v2 = 0.0, w2 = 0.0;
    if (a == 0.0) {
        vt = t - d;
        v2 = vt;
        // When level, the picture plane is vertical at depth t - d. The second point is simply 100
        // higher on it.
        w2 = h + 100.0;
    } else {
        // The target point lies t along the sight, which goes down for a positive tilt. (v2, w2)
        // is one unit from it along (sin a, cos a), across the sight, so both points lie on the
        // picture plane.
        vt = -d + t * std::cos(a);
        wt = h - t * std::sin(a);
        v2 = vt + std::cos(kPi / 2.0 - a);
        w2 = wt + std::sin(kPi / 2.0 - a);
    }
    // A point at the eye's depth would divide by zero in x below and give a vertical ray.
    if (v == -d) {
        s.pers_pt_res[1] = 0.0;
        s.pers_pt_res[2] = 0.0;
        return;
    }
    // The cross point is where the eye-to-point ray meets the picture plane.
    line_cross_xy(p.geo, vt, wt, v2, w2, -d, h, v, w);
    const double cv = p.geo.cross_pt[1], cw = p.geo.cross_pt[2];
    if (cv == kNoResult && cw == kNoResult) {
        // The ray runs parallel to the picture plane: no image.
        s.pers_pt_res[1] = 0.0;
        s.pers_pt_res[2] = 0.0;
        return;
    }
    // Similar triangles: u shrinks by the ratio of the plane's depth from the eye to the point's
    // depth. Example: d = 100, h = 50, t = 100, a = 0 and the point (10, 100, 150) cross at (0,
    // 100), so x = 100 * 10 / 200 = 5 and y = 100 - 50 = 50.
    const double x = (cv + d) * u / (v + d);
    // When tilted, y is the distance along the plane from the target point: (cw - wt) / cos a.
    const double y = a == 0.0 ? cw - h : cw / std::sin(kPi / 2.0 - a) - wt / std::sin(kPi / 2.0 - a);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        // A point all but at the eye (an eye distance below the normal
        // doubles): no image, as for a point in the eye's plane.
        s.pers_pt_res[1] = 0.0;
        s.pers_pt_res[2] = 0.0;
        return;
    }
    s.pers_pt_res[1] = x;
    s.pers_pt_res[2] = y;
}

void culc_pers_pt(Drawing p, double x, double y, double z) {
    PersState& s = p.pers;
    to_frame(p, x, y, z, s.pers_frame_u, s.pers_frame_v, s.pers_frame_w);
    pers_pt_view(p, s.pers_frame_u, s.pers_frame_v, s.pers_frame_w);
}

void pers_seg(Drawing p, double x1, double y1, double z1, double x2, double y2, double z2) {
    PersState& s = p.pers;
    p.proj.pi_val = 4.0 * std::atan(1.0);
    set_eye(s);
    const double d = s.pers_dist, h = s.pers_height, a = s.pers_view_ang_r;
    double ua, va, wa, ub, vb, wb;
    to_frame(p, x1, y1, z1, ua, va, wa);
    to_frame(p, x2, y2, z2, ub, vb, wb);

    // An end is out when its ray is 81 degrees or more from the sight line, on either side or
    // behind.
    const double lim = 0.9 * (kPi / 2.0);
    // The sight direction has elevation -a, so a plus the end's elevation is the end's angle off
    // the sight line.
    const double fa = a + elevation(va + d, wa - h);
    const double fb = a + elevation(vb + d, wb - h);
    const bool out_a = fa <= -lim || fa >= lim;
    const bool out_b = fb <= -lim || fb >= lim;

    int code = 0;
    double cu = 0.0, cv = 0.0, cw = 0.0;
    if (out_a && out_b) {
        code = 3;
    } else if (out_a || out_b) {
        code = out_a ? 1 : 2;
        // The near line runs parallel to the picture plane, 5 % of the eye distance ahead of the
        // eye. A crossing ray there therefore stays well inside the 81 degrees.
        const double nv = -d + 0.05 * std::fabs(d), nw = h;
        line_cross_xy(p.geo, nv, nw, nv + std::cos(kPi / 2.0 - a), nw + std::sin(kPi / 2.0 - a),
                      va, wa, vb, wb);
        cv = p.geo.cross_pt[1];
        cw = p.geo.cross_pt[2];
        double ratio = 0.0;
        if (cv == kNoResult && cw == kNoResult) {
            code = 3;  // the segment runs parallel to the near line
        } else if (va != vb) {
            // ratio is the share of the segment from the kept end to the cut. The depth v is used
            // unless both ends share it; then the height w is used. Example: va = 0, vb = 100, cv
            // = 20 and code 2 give ratio 0.2, so cu = ua + 0.2 * (ub - ua).
            ratio = code == 1 ? (cv - vb) / (va - vb) : (va - cv) / (va - vb);
        } else if (wa != wb) {
            ratio = code == 1 ? (cw - wb) / (wa - wb) : (wa - cw) / (wa - wb);
        } else {
            code = 3;
        }
        // This is also computed for code 3, but that case never reads it.
        cu = code == 1 ? ub + (ua - ub) * ratio : ua - (ua - ub) * ratio;
    }

    auto& res = s.pers_seg_res;
    res[0] = code;
    // pers_pt_view overwrites pers_pt_res, so each end's image is copied into res before the next
    // call.
    auto image = [&](double u, double v, double w, int at) {
        pers_pt_view(p, u, v, w);
        res[at] = s.pers_pt_res[1];
        res[at + 1] = s.pers_pt_res[2];
    };
    switch (code) {
        case 0: image(ua, va, wa, 1); image(ub, vb, wb, 3); break;
        case 1: image(cu, cv, cw, 1); image(ub, vb, wb, 3); break;
        case 2: image(ua, va, wa, 1); image(cu, cv, cw, 3); break;
        default: std::fill(res.begin() + 1, res.end(), 0.0); break;
    }
}

void pers_face_proj(Drawing p, int face) {
    if (face < 1 || face > 3) return;
    PersState& s = p.pers;
    const FigTable& l = s.pers_line[face];
    FigTable& out = s.pers_proj[face];
    // The count is clipped to both tables, so neither a negative nor an oversized pers_line_cnt
    // reads or writes past a table.
    const int n = std::clamp<int>(s.pers_line_cnt[face], 0, std::min(l.rows(), out.rows()));
    for (int i = 0; i < n; ++i) {
        pers_seg(p, l(i, 1), l(i, 2), l(i, 3), l(i, 4), l(i, 5), l(i, 6));
        for (int c = 0; c <= 4; ++c) out(i, c) = s.pers_seg_res[c];
    }
}

}  // namespace lmx
