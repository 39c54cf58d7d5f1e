/*
 * Turns the captured views' wire model into the drawing window's perspective picture. redraw_pers
 * runs pers_face_lines, which rebuilds the inactive faces from pers_wire only when
 * pers_other_dirty is 1. It then rebuilds the active face (act_plane) into pers_line with the
 * work-plane depth added and the view angles applied, projects it, and copies its projected lines
 * into tmp_dat as the display list. wplane_draw_P and draw_other_P draw from pers_proj and
 * tmp_dat, so they show what the last pers_face_lines left there. pers_cur_face is shared state
 * that several functions set as they go.
 */
#include "main_program/perspective/pers_redraw.h"

#include <algorithm>
#include <cmath>

#include "main_program/perspective/pers_transform.h"

namespace lmx {

namespace {

// An unbound checkbox callback counts as unticked.
bool ticked(const std::function<bool()>& box) { return box && box(); }

// Turns (a, b) about (a0, b0) by `ang`.
void turn(GeomRecords& geo, double& a, double& b, double a0, double b0, double ang) {
    // rot_pt_cen leaves its result in geo.rot_pt[1] and [2]; copying it back lets the next turn of
    // the same end start from the turned point.
    rot_pt_cen(geo, a, b, a0, b0, ang);
    a = geo.rot_pt[1];
    b = geo.rot_pt[2];
}

// One end of a face line: x, y, z in place.
using EndStep = void (*)(Drawing, double*);

// Copies face f of the wire model into pers_line with `depth` added to
// column `axis` (0 x, 1 y, 2 z), then runs `step` on each end while an angle
// is not 0.
void build_face(Drawing p, int f, int axis, double depth, EndStep rotate, EndStep shear) {
    PersState& s = p.pers;
    const FigTable& w = s.pers_wire[f];
    FigTable& l = s.pers_line[f];
    // n is cut to 0..rows of both tables, so a negative count or one larger than either table
    // never indexes past them.
    const int n = std::clamp<int>(s.pers_wire_cnt[f], 0, std::min(w.rows(), l.rows()));
    // With all three angles 0 no step runs and the face is only shifted; otherwise the checkbox
    // picks the shear step over the rotating one.
    const bool turned = p.proj.x_rot != 0.0 || p.proj.y_rot != 0.0 || p.proj.z_rot != 0.0;
    const EndStep step = !turned ? nullptr : ticked(s.proj_chk_P) ? shear : rotate;
    for (int i = 0; i < n; ++i) {
        for (int end = 0; end < 2; ++end) {
            double pt[3];
            // Columns 1..3 hold the first end and 4..6 the second, so end 1 reads columns 4, 5 and
            // 6.
            for (int k = 0; k < 3; ++k) pt[k] = w(i, 1 + 3 * end + k);
            pt[axis] += depth;
            if (step) step(p, pt);
            for (int k = 0; k < 3; ++k) l(i, 1 + 3 * end + k) = pt[k];
        }
    }
    s.pers_line_cnt[f] = static_cast<std::int16_t>(n);
}

// The face is offset by plane_depth only while the offset checkbox is ticked; otherwise the depth
// is 0.
double face_depth(Drawing p) { return ticked(p.pers.off_chk_P) ? p.proj.plane_depth : 0.0; }

}  // namespace

void redraw_pers(const Redraw& r) {
    GridState& g = r.st().grid;
    // The grid gets pers_seg for its own segments; a binding already made is kept.
    if (!g.pers_seg) g.pers_seg = pers_seg;
    pers_face_lines(r.p);
    draw_screen(r);
}

void pers_face_lines(Drawing p) {
    PersState& s = p.pers;
    const int face = p.mode.act_plane;
    s.pers_cur_face = static_cast<std::int16_t>(face);
    // pers_cur_face is set first because pers_face_xform projects whichever face it names.
    pers_other_lines(p);
    pers_face_xform(p);
    if (face < 1 || face > 3) return;
    const FigTable& proj = s.pers_proj[face];
    FigTable& tmp = p.fig.tmp_dat;
    // Only columns 1..4, the projected screen ends, are copied; rows are cut to both tables.
    const int n = std::clamp<int>(s.pers_line_cnt[face], 0, std::min(proj.rows(), tmp.rows()));
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= 4; ++c) tmp(i, c) = proj(i, c);
    // Both list counts come from pers_wire_cnt of the face, cut to tmp_dat's rows.
    const int cnt = std::clamp<int>(s.pers_wire_cnt[face], 0, tmp.rows());
    p.fig.tmp_cnt = static_cast<std::int16_t>(cnt);
    p.fig.wk_cnt = static_cast<std::int16_t>(cnt);
}

void pers_other_lines(Drawing p) {
    PersState& s = p.pers;
    if (s.pers_other_dirty != 1) return;
    // The flag is cleared before the rebuild, so one raising of the flag causes one rebuild
    // however many redraws follow.
    s.pers_other_dirty = 0;
    for (int f = 1; f <= 3; ++f) {
        // The active face is left to pers_face_xform, which adds the depth and the angles.
        if (f == p.mode.act_plane) continue;
        const FigTable& w = s.pers_wire[f];
        FigTable& l = s.pers_line[f];
        const int n = std::clamp<int>(s.pers_wire_cnt[f], 0, std::min(w.rows(), l.rows()));
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= 6; ++c) l(i, c) = w(i, c);
        s.pers_line_cnt[f] = static_cast<std::int16_t>(n);
        pers_face_proj(p, f);
    }
}

void pers_face_xform(Drawing p) {
    switch (p.mode.act_plane) {
        case 1: pers_xform_yz(p); break;
        case 2: pers_xform_xz(p); break;
        // Any act_plane other than 1 or 2 builds face 3.
        default: pers_xform_xy(p); break;
    }
    pers_face_proj(p, p.pers.pers_cur_face);
}

// Each end is (x, y, z) = pt[0..2]; the base point is org3d.

void pers_xform_yz(Drawing p) {
    // Face 1 lies across x, so the depth moves x. Turns run x, then y with its sign reversed, then
    // z, each about org3d; the shear step keeps the x turn but slides x by the tangents of the
    // other two angles. Example: y_rot = π/4 and an end 10 above org3d_z moves x by 10·tan(π/4) =
    // 10.
    build_face(
        p, 1, 0, face_depth(p),
        [](Drawing q, double* e) {
            const ThreeViewTables& o = q.three;
            if (q.proj.x_rot != 0.0) turn(q.geo, e[2], e[1], o.org3d_z, o.org3d_y, q.proj.x_rot);
            if (q.proj.y_rot != 0.0) turn(q.geo, e[0], e[2], o.org3d_x, o.org3d_z, -q.proj.y_rot);
            if (q.proj.z_rot != 0.0) turn(q.geo, e[0], e[1], o.org3d_x, o.org3d_y, q.proj.z_rot);
        },
        [](Drawing q, double* e) {
            const ThreeViewTables& o = q.three;
            if (q.proj.x_rot != 0.0) turn(q.geo, e[2], e[1], o.org3d_z, o.org3d_y, q.proj.x_rot);
            if (q.proj.y_rot != 0.0) e[0] += (e[2] - o.org3d_z) * std::tan(q.proj.y_rot);
            if (q.proj.z_rot != 0.0) e[0] += (e[1] - o.org3d_y) * std::tan(-q.proj.z_rot);
        });
}

void pers_xform_xz(Drawing p) {
    // Face 2 lies across y, so the depth moves y; turns run y, then x reversed, then z, and the
    // shear step slides y by the tangents of x_rot and z_rot.
    build_face(
        p, 2, 1, face_depth(p),
        [](Drawing q, double* e) {
            const ThreeViewTables& o = q.three;
            if (q.proj.y_rot != 0.0) turn(q.geo, e[0], e[2], o.org3d_x, o.org3d_z, q.proj.y_rot);
            if (q.proj.x_rot != 0.0) turn(q.geo, e[1], e[2], o.org3d_y, o.org3d_z, -q.proj.x_rot);
            if (q.proj.z_rot != 0.0) turn(q.geo, e[0], e[1], o.org3d_x, o.org3d_y, q.proj.z_rot);
        },
        [](Drawing q, double* e) {
            const ThreeViewTables& o = q.three;
            if (q.proj.y_rot != 0.0) turn(q.geo, e[0], e[2], o.org3d_x, o.org3d_z, q.proj.y_rot);
            if (q.proj.x_rot != 0.0) e[1] += (e[2] - o.org3d_z) * std::tan(q.proj.x_rot);
            if (q.proj.z_rot != 0.0) e[1] += (e[0] - o.org3d_x) * std::tan(q.proj.z_rot);
        });
}

void pers_xform_xy(Drawing p) {
    // Face 3 lies across z and has the depth subtracted, not added; turns run z, then x reversed,
    // then y, and the shear step slides z.
    build_face(
        p, 3, 2, -face_depth(p),
        [](Drawing q, double* e) {
            const ThreeViewTables& o = q.three;
            if (q.proj.z_rot != 0.0) turn(q.geo, e[0], e[1], o.org3d_x, o.org3d_y, q.proj.z_rot);
            if (q.proj.x_rot != 0.0) turn(q.geo, e[2], e[1], o.org3d_z, o.org3d_y, -q.proj.x_rot);
            if (q.proj.y_rot != 0.0) turn(q.geo, e[0], e[2], o.org3d_x, o.org3d_z, q.proj.y_rot);
        },
        [](Drawing q, double* e) {
            const ThreeViewTables& o = q.three;
            if (q.proj.z_rot != 0.0) turn(q.geo, e[0], e[1], o.org3d_x, o.org3d_y, q.proj.z_rot);
            if (q.proj.x_rot != 0.0) e[2] += (e[1] - o.org3d_y) * std::tan(q.proj.x_rot);
            if (q.proj.y_rot != 0.0) e[2] += (e[0] - o.org3d_x) * std::tan(q.proj.y_rot);
        });
}

void wplane_draw_P(const Redraw& r) {
    Drawing p = r.p;
    PersState& s = p.pers;
    forms::Canvas& c = r.canvas;
    const int f = p.mode.act_plane;
    // The plane needs a valid face and the window not hiding it; the axes below are drawn in
    // either case.
    if (!r.win.WorkPlane_off() && f >= 1 && f <= 3) {
        const ViewState& v = p.view;
        // Each side of the face's range is widened by 0.3 of the model range: x from 0 to 100 with
        // rng_x 100 gives -30 to 130.
        const double xl = v.rng_min_x[f] - 0.3 * v.rng_x, xh = v.rng_max_x[f] + 0.3 * v.rng_x;
        const double yl = v.rng_min_y[f] - 0.3 * v.rng_y, yh = v.rng_max_y[f] + 0.3 * v.rng_y;
        const double zl = v.rng_min_z[f] - 0.3 * v.rng_z, zh = v.rng_max_z[f] + 0.3 * v.rng_z;
        const double d = p.proj.plane_depth;
        double corner[4][3];
        if (f == 1) {
            const double q[4][2] = {{yl, zl}, {yh, zl}, {yh, zh}, {yl, zh}};
            for (int k = 0; k < 4; ++k) corner[k][0] = d, corner[k][1] = q[k][0], corner[k][2] = q[k][1];
        } else if (f == 2) {
            const double q[4][2] = {{xl, zl}, {xh, zl}, {xh, zh}, {xl, zh}};
            for (int k = 0; k < 4; ++k) corner[k][0] = q[k][0], corner[k][1] = d, corner[k][2] = q[k][1];
        } else {
            // With pers_outside 1 the face-3 plane sits at rng_z less the depth: rng_z 50 and
            // depth 10 give z = 40.
            const double z = s.pers_outside == 1 ? v.rng_z - d : d;
            const double q[4][2] = {{xl, yl}, {xh, yl}, {xh, yh}, {xl, yh}};
            for (int k = 0; k < 4; ++k) corner[k][0] = q[k][0], corner[k][1] = q[k][1], corner[k][2] = z;
        }
        double seg[4][5];
        for (int k = 0; k < 4; ++k) {
            const double* a = corner[k];
            const double* b = corner[(k + 1) % 4];
            // pers_seg leaves each projected edge in pers_seg_res, entries 1..4 being the screen
            // ends, so each result is copied before the next call overwrites it.
            pers_seg(p, a[0], a[1], a[2], b[0], b[1], b[2]);
            std::copy(s.pers_seg_res.begin(), s.pers_seg_res.end(), seg[k]);
        }
        c.set_draw_width(10);
        const forms::Color col = pal_color(p, kColWorkPlane);
        for (const auto& l : seg) c.line(l[1], l[2], l[3], l[4], col);
        // Width goes back to 1 so later lines draw thin.
        c.set_draw_width(1);
    }
    // culc_pers_pt leaves the base point's screen position in pers_pt_res[1] and [2].
    culc_pers_pt(p, p.three.org3d_x, p.three.org3d_y, p.three.org3d_z);
    const double bx = s.pers_pt_res[1], by = s.pers_pt_res[2];
    const forms::Color axis = pal_color(p, kColAxes);
    c.line(bx, by, s.vp1_x, s.vp1_y, axis);
    // The first vanishing point always gets an axis; the second with vp_code 12 or 123, the third
    // with 13 or 123.
    if (s.vp_code == 12 || s.vp_code == 123) c.line(bx, by, s.vp2_x, s.vp2_y, axis);
    if (s.vp_code == 13 || s.vp_code == 123) c.line(bx, by, s.vp3_x, s.vp3_y, axis);
}

void draw_other_P(const Redraw& r) {
    Drawing p = r.p;
    PersState& s = p.pers;
    forms::Canvas& c = r.canvas;
    const int act = p.mode.act_plane;
    // The other faces are hidden only when the window hides them and OptMove is off.
    if (!(r.win.OtherView_off() && !r.win.OptMove())) {
        const forms::Color other = pal_color(p, kColReference);
        // Row act lists the faces other than act: act 1 draws 3 then 2, act 2 draws 3 then 1, act
        // 3 draws 1 then 2; row 0 serves an act outside 1..3.
        const int order[4][2] = {{1, 2}, {3, 2}, {3, 1}, {1, 2}};
        for (int f : order[act >= 1 && act <= 3 ? act : 0]) {
            // pers_cur_face is left at the last face drawn.
            s.pers_cur_face = static_cast<std::int16_t>(f);
            const FigTable& t = s.pers_proj[f];
            const int n = std::clamp<int>(s.pers_line_cnt[f], 0, t.rows());
            for (int i = 0; i < n; ++i) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), other);
        }
    }
    if (act < 1 || act > 3) return;
    const forms::Color preview = pal_color(p, kColPreview);
    const FigTable& t = p.fig.tmp_dat;
    // The display list is counted by pers_line_cnt of the active face, cut to tmp_dat's rows.
    const int n = std::clamp<int>(s.pers_line_cnt[act], 0, t.rows());
    for (int i = 0; i < n; ++i) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), preview);
}

}  // namespace lmx
