// Form1: snapping and the base-point and face moves.
//
// Every handled pointer move of a drawing or move tool snaps the cursor to
// the nearest line's end or to a crossing on it and marks the point; the
// following click works on that point.
#include <algorithm>
#include <cmath>
#include <span>

#include "main_program/cad_exchange/fix_transform.h"
#include "main_program/main_window/form1.h"
#include "main_program/projection/face_box.h"
#include "main_program/projection/view_fit.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

// Rows 0..n-1 of a figure table offered to a search. `tag` names the table
// (layer or face), `offset` is added to a row's number to give its index in
// the whole list. Grid rows of a perspective line with nothing visible are
// passed over.
struct Part {
    const double* data = nullptr;
    int stride = 0;
    int n = 0;
    int tag = 0;
    int offset = 0;
    bool skip_hidden = false;

    const double* row(int i) const { return data + static_cast<std::ptrdiff_t>(i) * stride; }
    bool skipped(const double* r) const { return skip_hidden && r[0] == kGridHidden; }
};

Part part_of(const FigTable& t, int count, int tag = 0, int offset = 0, bool skip_hidden = false) {
    return Part{t.data(), t.stride(), std::clamp(count, 0, t.rows()), tag, offset, skip_hidden};
}

// The nearest line of a search.
struct Near {
    bool found = false;
    int tag = 0;
    int idx = 0;           // index in the whole list (row + the part's offset)
    bool clamped = false;  // the foot fell outside the line: its end is nearest
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// An axis-parallel box, for passing over lines that cannot come nearer than
// the best one so far.
struct Box {
    double x0, y0, x1, y1;

    bool empty() const { return x0 > x1 || y0 > y1; }
    Box operator&(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    // Squared distance from P, 0 inside. Never more than the squared
    // distance that dist2_2p gives from P to a point in the box.
    double dist2(double px, double py) const {
        const double dx = px < x0 ? x0 - px : px > x1 ? px - x1 : 0.0;
        const double dy = py < y0 ? y0 - py : py > y1 ? py - y1 : 0.0;
        return dx * dx + dy * dy;
    }
};

double magnitude(const double* r) { return std::fabs(r[1]) + std::fabs(r[2]) + std::fabs(r[3]) + std::fabs(r[4]); }

// Where the clamped perpendicular foot of a line can lie: the line's extent,
// widened by the end-point tolerance of the foot test.
Box foot_box(const double* r) {
    const double e = 1e-8 + 1e-12 * magnitude(r);
    return {std::min(r[1], r[3]) - e, std::min(r[2], r[4]) - e, std::max(r[1], r[3]) + e,
            std::max(r[2], r[4]) + e};
}

// Where a crossing that seg_cross accepts on a line can lie: within
// sqrt(length^2 + tolerance) of both ends.
Box cross_box(const double* r) {
    const double ax = std::fabs(r[3] - r[1]), ay = std::fabs(r[4] - r[2]);
    const double e = 1e-4 + 1e-7 * magnitude(r);
    return {std::min(r[1], r[3]) - ay - e, std::min(r[2], r[4]) - ax - e, std::max(r[1], r[3]) + ay + e,
            std::max(r[2], r[4]) + ax + e};
}

// The line whose clamped perpendicular foot is nearest to P (squared
// distance, strictly smaller, so the first of equal lines wins).
Near nearest_line(std::span<const Part> parts, double px, double py) {
    Near best;
    double best_d = kNoResult;
    for (const Part& part : parts) {
        for (int i = 0; i < part.n; ++i) {
            const double* r = part.row(i);
            if (part.skipped(r) || foot_box(r).dist2(px, py) >= best_d) continue;
            const FootResult f = perp_foot_clamp(r[1], r[2], r[3], r[4], px, py);
            const double d = dist2_2p(px, py, f.pt.x, f.pt.y);
            if (d < best_d) {
                best_d = d;
                best = Near{true, part.tag, part.offset + i, f.clamped, r[1], r[2], r[3], r[4]};
            }
        }
    }
    return best;
}

// Where the snap of a nearest line lands.
struct Snap {
    double x = 0, y = 0;
    bool at_end = false;      // an end of the nearest line, not a crossing
    bool end_is_start = false;  // the nearer end is the line's start
    int cross_idx = 0;        // list index of the line whose crossing it is
};

bool start_nearer(const Near& n, double px, double py) {
    return dist2_2p(px, py, n.x1, n.y1) < dist2_2p(px, py, n.x2, n.y2);
}

// The nearer end when the foot fell outside the line; otherwise the crossing
// with a line of `cross` nearest to P, unless the nearer end is strictly
// nearer still (a crossing as near as the end wins). With `skip_self` the
// nearest line itself is no candidate.
Snap snap_point(const Near& n, std::span<const Part> cross, bool skip_self, double px, double py) {
    Snap s;
    s.end_is_start = start_nearer(n, px, py);
    const double ex = s.end_is_start ? n.x1 : n.x2;
    const double ey = s.end_is_start ? n.y1 : n.y2;
    if (n.clamped) {
        s.x = ex, s.y = ey, s.at_end = true;
        return s;
    }
    double best = kNoResult;
    bool crossed = false;
    const double own[5] = {0, n.x1, n.y1, n.x2, n.y2};
    const Box own_box = cross_box(own);
    for (const Part& part : cross) {
        for (int j = 0; j < part.n; ++j) {
            if (skip_self && part.tag == n.tag && part.offset + j == n.idx) continue;
            const double* r = part.row(j);
            if (part.skipped(r)) continue;
            const Box both = cross_box(r) & own_box;
            if (both.empty() || both.dist2(px, py) >= best) continue;
            const GeoPt c = seg_cross(r[1], r[2], r[3], r[4], n.x1, n.y1, n.x2, n.y2);
            const double d = dist2_2p(px, py, c.x, c.y);
            if (d < best) {
                best = d;
                s.x = c.x, s.y = c.y;
                s.cross_idx = part.offset + j;
                crossed = true;
            }
        }
    }
    if (!crossed || dist2_2p(px, py, ex, ey) < best) s.x = ex, s.y = ey, s.at_end = true;
    return s;
}

}  // namespace

void Form1::snap_marker(double x, double y, int colour) {
    forms::Canvas& c = Picture1.canvas();
    c.refresh();
    const double r = 0.015 * prog.view.view_half;
    if (r > 0.0 && std::isfinite(x) && std::isfinite(y)) c.circle(x, y, r, pal_color(prog, colour));
}

// ---- The snaps ----

void Form1::snap_line_end(float x, float y) {
    Program& p = prog;
    ModeState& m = p.mode;
    const double px = x, py = y;
    double best = 0.0;
    bool found = false;
    int layer = 0, idx = 0;
    const std::array<bool, kLayers> shown = shown_layers();
    for (int l = 0; l < kLayers; ++l) {
        if (!shown[l]) continue;
        const Part part = part_of(p.fig.fix_dat[l], p.fig.fix_cnt[l]);
        for (int i = 0; i < part.n; ++i) {
            const double* r = part.row(i);
            const GeoPt e = nearer_pt(r[1], r[2], r[3], r[4], x, y);
            const double d = dist_2p(px, py, e.x, e.y);
            if (!found || d < best) {
                best = d, found = true, layer = l, idx = i;
            }
        }
    }
    if (!found) return;
    const FigTable& t = p.fig.fix_dat[layer];
    const double x1 = t(idx, 1), y1 = t(idx, 2), x2 = t(idx, 3), y2 = t(idx, 4);
    const bool start = dist2_2p(px, py, x1, y1) < dist2_2p(px, py, x2, y2);
    m.near_idx = idx;
    near_tbl = static_cast<std::int16_t>(layer);
    m.near_end = start ? 1 : 2;
    m.near_x = start ? x1 : x2;
    m.near_y = start ? y1 : y2;
    snap_marker(m.near_x, m.near_y, kColSnap);

    if (line_down == 0) {
        m.drag_st_x = m.near_x;
        m.drag_st_y = m.near_y;
        return;
    }
    m.drag_moved = 1;
    m.drag_ed_x = m.near_x;
    m.drag_ed_y = m.near_y;
    forms::Canvas& c = Picture1.canvas();
    c.set_draw_width(3);
    c.line(m.drag_st_x, m.drag_st_y, m.drag_ed_x, m.drag_ed_y, pal_color(p, kColRubber));
    c.set_draw_width(1);
}

void Form1::snap_preview(float x, float y) {
    Program& p = prog;
    ModeState& m = p.mode;
    const GridState& g = redraw_state.grid;
    const double px = x, py = y;
    Part parts[2] = {part_of(p.fig.tmp_dat, p.fig.tmp_cnt)};
    int n_parts = 1;
    if (g.grid_flag == 1) parts[n_parts++] = part_of(g.grid_lines, g.grid_cnt, 0, p.fig.tmp_cnt, true);
    const std::span<const Part> list(parts, static_cast<std::size_t>(n_parts));

    const Near n = nearest_line(list, px, py);
    if (!n.found) return;
    const Snap s = snap_point(n, list, false, px, py);
    m.near_idx = n.idx;
    snap_x = s.x, snap_y = s.y;
    snap_at_end = s.at_end ? 1 : 0;
    snap_end_no = s.end_is_start ? 0 : 1;
    if (!s.at_end) snap_cross_idx = static_cast<std::int16_t>(s.cross_idx);
    snap_marker(snap_x, snap_y, kColMarker);

    const std::string& w = m.cmd_word;
    if (w == "circle") {
        rub_cir();
        return;
    }
    if (line_down == 0) {
        m.drag_st_x = snap_x;
        m.drag_st_y = snap_y;
        return;
    }
    m.drag_moved = 1;
    m.drag_ed_x = snap_x;
    m.drag_ed_y = snap_y;
    if (w == "srec") {
        // A rectangle that cannot be built is not fixed either.
        if (!rub_rec(m.drag_st_x, m.drag_st_y, m.drag_ed_x, m.drag_ed_y)) m.drag_moved = 0;
        return;
    }
    forms::Canvas& c = Picture1.canvas();
    c.set_draw_width(3);
    c.line(m.drag_st_x, m.drag_st_y, m.drag_ed_x, m.drag_ed_y, pal_color(p, kColRubber));
    c.set_draw_width(1);
}

void Form1::snap_base(float x, float y) {
    Program& p = prog;
    const double px = x, py = y;
    if (p.three.view3_kind != 0) {
        const int face = p.mode.act_plane;
        if (face < 1 || face > 3) return;
        const Part part = part_of(p.fig.pbox_pti[face], p.fig.pbox_pti_cnt[face], face);
        const std::span<const Part> list(&part, 1);
        const Near n = nearest_line(list, px, py);
        if (!n.found) return;
        const Snap s = snap_point(n, list, true, px, py);
        p.mode.near_idx = n.idx;
        near_tbl = static_cast<std::int16_t>(face);
        snap_x = s.x, snap_y = s.y;
        snap_at_end = s.at_end ? 1 : 0;
        snap_tbl = static_cast<std::int16_t>(face);
        snap_idx = static_cast<std::int16_t>(n.idx);
        snap_not_start = std::fabs(s.x - n.x1) > kGeoTol || std::fabs(s.y - n.y1) > kGeoTol ? 1 : 0;
        if (!s.at_end) snap_cross_idx = static_cast<std::int16_t>(s.cross_idx);
        snap_marker(snap_x, snap_y, kColMarker);
        return;
    }
    Part parts[kLayers];
    int n_parts = 0;
    const std::array<bool, kLayers> shown = shown_layers();
    for (int l = 0; l < kLayers; ++l)
        if (shown[l]) parts[n_parts++] = part_of(p.fig.fix_dat[l], p.fig.fix_cnt[l], l);
    const std::span<const Part> list(parts, static_cast<std::size_t>(n_parts));
    const Near n = nearest_line(list, px, py);
    if (!n.found) return;
    const Snap s = snap_point(n, list, true, px, py);
    p.mode.near_idx = n.idx;
    near_tbl = static_cast<std::int16_t>(n.tag);
    snap_x = s.x, snap_y = s.y;
    snap_at_end = s.at_end ? 1 : 0;
    snap_marker(snap_x, snap_y, kColMarker);
}

void Form1::snap_pers_base(float x, float y) {
    Program& p = prog;
    const double px = x, py = y;
    const Part part = part_of(p.fig.tmp_dat, p.fig.tmp_cnt);
    const std::span<const Part> list(&part, 1);
    const Near n = nearest_line(list, px, py);
    if (!n.found) return;
    const Snap s = snap_point(n, list, false, px, py);
    p.mode.near_idx = n.idx;
    snap_x = s.x, snap_y = s.y;
    snap_at_end = s.at_end ? 1 : 0;
    snap_end_no = s.end_is_start ? 0 : 1;
    if (!s.at_end) snap_cross_idx = static_cast<std::int16_t>(s.cross_idx);
    snap_marker(snap_x, snap_y, kColMarker);
}

void Form1::snap_face_move(float x, float y) {
    Program& p = prog;
    const double px = x, py = y;
    Part parts[3];
    int n_parts = 0;
    for (int f = 1; f <= 3; ++f)
        if (f != p.mode.act_plane) parts[n_parts++] = part_of(p.fig.pbox_pti[f], p.fig.pbox_pti_cnt[f], f);
    const Near n = nearest_line(std::span<const Part>(parts, static_cast<std::size_t>(n_parts)), px, py);
    if (!n.found) return;
    const Part own = part_of(p.fig.pbox_pti[n.tag], p.fig.pbox_pti_cnt[n.tag], n.tag);
    const Snap s = snap_point(n, std::span<const Part>(&own, 1), false, px, py);
    p.mode.near_idx = n.idx;
    near_tbl = static_cast<std::int16_t>(n.tag);
    snap_x = s.x, snap_y = s.y;
    snap_at_end = s.at_end ? 1 : 0;
    snap_tbl = static_cast<std::int16_t>(n.tag);
    snap_idx = static_cast<std::int16_t>(n.idx);
    snap_not_start = s.x != n.x1 || s.y != n.y1 ? 1 : 0;
    if (!s.at_end) snap_cross_idx = static_cast<std::int16_t>(s.cross_idx);
    snap_marker(snap_x, snap_y, kColMarker);
}

// ---- The picks ----

namespace {

// The base move of a point of the fixed figures: by (-dx, -dy).
EndMap shift_by(double dx, double dy) {
    return [dx, dy](double& x, double& y) {
        x -= dx;
        y -= dy;
    };
}

// The picked box line's point in face coordinates: the crossing of the two
// lines of the snap record, or the snapped end of the line.
struct FacePoint {
    double u = 0, v = 0;
    bool found = false;
};

FacePoint box_line_end(const FigTable& box, int idx, bool not_start) {
    return not_start ? FacePoint{box(idx, 3), box(idx, 4), true} : FacePoint{box(idx, 1), box(idx, 2), true};
}

FacePoint box_cross(const FigTable& box, int a, int b) {
    const GeoPt c = seg_cross(box(a, 1), box(a, 2), box(a, 3), box(a, 4), box(b, 1), box(b, 2), box(b, 3), box(b, 4));
    if (c.x > 999999997.0 || c.y > 999999998.0 || !std::isfinite(c.x) || !std::isfinite(c.y)) return {};
    return {c.x, c.y, true};
}

}  // namespace

bool Form1::base_move_pick(float, float) {
    Program& p = prog;
    FigureTables& f = p.fig;
    ViewState& v = p.view;
    const EndMap shift = shift_by(snap_x, snap_y);
    // The view keeps its size around the moved centre.
    const auto redraw_about_centre = [&] {
        clear_canvas(rd());
        const std::int16_t pan = v.pan_on;
        v.pan_on = 1;
        zoom_fit(rd());
        v.pan_on = pan;
    };

    if (p.three.view3_kind == 0) {
        if (!f.has_shown_fig(shown_layers())) return true;
        if (!fixed_change_fits(f, shift, app().prompter())) return false;
        map_fixed_ends(f, shift);
        v.view_cx -= snap_x;
        v.view_cy -= snap_y;
        redraw_about_centre();
        proj_xyz_Click(rd());
        base_ofs_x -= snap_x;
        base_ofs_y -= snap_y;
        BtnBaseReset.set_enabled(true);
        return true;
    }

    const int face = snap_tbl;
    if (face < 1 || face > 3) return true;
    if (!fixed_change_fits(f, shift, app().prompter())) return false;
    FigTable& box = f.pbox_line[face];
    FacePoint pt;
    if (snap_at_end != 1) pt = box_cross(box, snap_idx, snap_cross_idx);
    if (!pt.found) pt = box_line_end(box, snap_idx, snap_not_start != 0);

    const int n = std::clamp<int>(f.pbox_cnt[face], 0, box.rows());
    for (int i = 0; i < n; ++i) {
        box(i, 1) -= pt.u, box(i, 3) -= pt.u;
        box(i, 2) -= pt.v, box(i, 4) -= pt.v;
    }
    f.base_shift_x += snap_x;
    f.base_shift_y += snap_y;
    pt_mr_Jr(p, face);
    create_pti_Jr(p, face);
    FigTable& out = f.pbox_pti[face];
    const int rows = std::min(std::clamp<int>(f.wk_cnt, 0, f.pti.rows()), out.rows());
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k <= 4; ++k) out(i, k) = f.pti(i, k);
    f.pbox_pti_cnt[face] = static_cast<std::int16_t>(rows);
    for (int other = 1; other <= 3; ++other) {
        if (other == face) continue;
        FigTable& t = f.pbox_pti[other];
        const int m = std::clamp<int>(f.pbox_pti_cnt[other], 0, t.rows());
        for (int i = 0; i < m; ++i) {
            t(i, 1) -= snap_x, t(i, 3) -= snap_x;
            t(i, 2) -= snap_y, t(i, 4) -= snap_y;
        }
    }
    map_fixed_ends(f, shift);
    PlaneOptions& plane = redraw_state.plane;
    plane.scr_ofs_x -= snap_x;
    plane.scr_ofs_y -= snap_y;
    ThreeViewTables& t3 = p.three;
    switch (p.mode.act_plane) {
        case 1: t3.org3d_x = 0.0, t3.org3d_y += pt.u, t3.org3d_z += pt.v; break;
        case 2: t3.org3d_y = 0.0, t3.org3d_x += pt.u, t3.org3d_z += pt.v; break;
        case 3: t3.org3d_z = 0.0, t3.org3d_x += pt.u, t3.org3d_y += pt.v; break;
        default: break;
    }
    v.view_cx -= snap_x;
    v.view_cy -= snap_y;
    redraw_about_centre();
    make_grid(rd());
    f.pbox_reload = 1;
    proj_xyz_Click(rd());
    return true;
}

void Form1::pers_base_pick() {
    Program& p = prog;
    const int face = p.mode.act_plane;
    if (face < 1 || face > 3) return;
    const FigTable& l = p.pers.pers_line[face];
    const int i = static_cast<int>(p.mode.near_idx);
    ThreeViewTables& t3 = p.three;
    if (snap_at_end == 1) {
        const int c = snap_end_no == 0 ? 1 : 4;
        t3.org3d_x = l(i, c), t3.org3d_y = l(i, c + 1), t3.org3d_z = l(i, c + 2);
    } else {
        // The two in-plane columns of the face (x 1, y 2, z 3).
        const int a = face == 1 ? 2 : 1;
        const int b = face == 3 ? 2 : 3;
        const int j = snap_cross_idx;
        const GeoPt c = seg_cross(l(i, a), l(i, b), l(i, a + 3), l(i, b + 3), l(j, a), l(j, b), l(j, a + 3), l(j, b + 3));
        if (!c.found()) return;
        switch (face) {
            case 1: t3.org3d_x = l(i, 1), t3.org3d_y = c.x, t3.org3d_z = c.y; break;
            case 2: t3.org3d_x = c.x, t3.org3d_y = l(i, 2), t3.org3d_z = c.y; break;
            default: t3.org3d_x = c.x, t3.org3d_y = c.y, t3.org3d_z = l(i, 3); break;
        }
    }
    clear_canvas(rd());
    make_grid(rd());
    draw_screen(rd());
}

void Form1::face_move_pick() {
    Program& p = prog;
    const int picked = snap_tbl;
    const int act = p.mode.act_plane;
    if (picked < 1 || picked > 3 || act < 1 || act > 3 || picked == act) return;
    const FigTable& box = p.fig.pbox_line[picked];
    const FacePoint pt = snap_at_end == 1 ? box_line_end(box, snap_idx, snap_not_start != 0)
                                          : box_cross(box, snap_idx, snap_cross_idx);
    if (!pt.found) return;

    // The coordinate the picked face shares with the active face's normal.
    double d = 0.0;
    if (act == 1)
        d = pt.u;
    else if (act == 2)
        d = picked == 1 ? -pt.u : pt.v;
    else
        d = -pt.v;

    if (p.pers.pers_mode == 1) {
        if (p.pers.pers_outside == 0) d -= act == 1 ? p.view.rng_x : act == 2 ? p.view.rng_y : p.view.rng_z;
        off_chk_P.set_value(1);
        depth_b_P.set_text(vb::cstr(d));
        return;
    }
    off_chk.set_value(1);
    copy_chk.set_value(0);
    depth_b.set_text(vb::cstr(d));
    if (redraw_state.grid.grid_flag == 1) {
        clear_canvas(rd());
        make_grid(rd());
        draw_screen(rd());
    }
}

}  // namespace lmx
