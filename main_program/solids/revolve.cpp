/*
 * Builds the revolve preview as a series of rings. rot_sect_norm rewrites the saved profile, rows
 * n..2n-1 of rot_sect, into rows 0..n-1, starting from its outermost line. rot_preview_rings walks
 * the profile and calls ring_at at each ring position. ring_at sets the ring's radius, offset and
 * position, then calls rot_ring_preview. That makes the section in wk_dat by sect_mode, projects
 * it through create_pti and ring_place, and appends the far copy ptid to rot_vis. proj.loop_i and
 * last_ring are shared: the walk sets them and turned_outline and fix_ring_make read them.
 */
#include "main_program/solids/revolve.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/depth_offset.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"
#include "main_program/projection/turned_face.h"

namespace lmx {

namespace {

// Tolerance for comparing coordinates, directions and radii in this file.
constexpr double kSeg = 1e-9;

// Rows of kind kKindChord are treated as arc pieces; arc rows in a row share rings.
bool is_arc(const FigTable& t, int row) { return t(row, 0) == kKindChord; }

// Writes line `dst` of the profile from saved row `src`, x negated when
// mirrored, ends swapped when reversed.
void put_line(FigTable& t, int dst, int src, bool mirror, bool reverse) {
    // Example: row (1,2)-(3,4), mirrored and reversed, is written as (-3,4)-(-1,2). The kind
    // column is copied unchanged.
    const double sx = mirror ? -1.0 : 1.0;
    double x1 = t(src, 1), y1 = t(src, 2), x2 = t(src, 3), y2 = t(src, 4);
    if (reverse) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    t(dst, 0) = t(src, 0);
    t(dst, 1) = sx * x1;
    t(dst, 2) = y1;
    t(dst, 3) = sx * x2;
    t(dst, 4) = y2;
}

void set_wk_line(Drawing p, int i, double kind, double x1, double y1, double x2, double y2) {
    FigTable& wk = p.fig.wk_dat;
    wk(i, 0) = kind;
    wk(i, 1) = x1;
    wk(i, 2) = y1;
    wk(i, 3) = x2;
    wk(i, 4) = y2;
}

// The confirmed outline into wk_dat, and a copy of its lines in ptid.
int outline_into_work(Drawing p) {
    // ptid keeps the untouched outline, which offset_outline and turned_outline read while they
    // rewrite wk_dat.
    sel_fig_xform(p);
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= 4; ++c) p.fig.ptid(i, c) = p.fig.wk_dat(i, c);
    return n;
}

// Kind 1: the outline offset sideways by ring_ofs, corners on their bisectors.
void offset_outline(Drawing p) {
    const int n = outline_into_work(p);
    FigTable& wk = p.fig.wk_dat;
    const FigTable& org = p.fig.ptid;
    const double ofs = p.solids.ring_ofs;
    const double r90 = deg2rad(90.0);
    // Line k's end and line k1's start move to where the bisector through their shared corner
    // meets line k shifted by ofs to the right of its direction. The point 100 units along b only
    // fixes the bisector line.
    auto corner = [&](int k, int k1) {
        const double a1 = ang_2p(org(k, 1), org(k, 2), org(k, 3), org(k, 4));
        const double a2 = ang_2p(org(k1, 3), org(k1, 4), org(k1, 1), org(k1, 2));
        const double b = (a1 + a2) / 2;
        const double cx = org(k, 3), cy = org(k, 4);
        const double ox = std::cos(a1 - r90) * ofs, oy = std::sin(a1 - r90) * ofs;
        const GeoPt q = line_cross(cx, cy, pol_x(cx, b, 100), pol_y(cy, b, 100),
                                   org(k, 1) + ox, org(k, 2) + oy, org(k, 3) + ox, org(k, 4) + oy);
        wk(k, 3) = q.x;
        wk(k, 4) = q.y;
        wk(k1, 1) = q.x;
        wk(k1, 2) = q.y;
    };
    for (int k = 0; k + 1 < n; ++k) corner(k, k + 1);
    if (n > 0) corner(n - 1, 0);

    // Lines the offset turned round are mended from their own ends.
    auto dir_of = [](const FigTable& t, int i) { return ang_2p(t(i, 1), t(i, 2), t(i, 3), t(i, 4)); };
    auto turned = [&](int i) { return std::fabs(dir_of(wk, i) - dir_of(org, i)) > kSeg; };
    int toggle = 0;
    if (n > 1 && turned(0) && !turned(1)) toggle = 1;
    for (int i = 0; i < n; ++i) {
        if (!turned(i)) continue;
        p.solids.sect_warn = 1;
        const double d = dir_of(org, i) - r90;
        if (toggle == 0) {
            toggle = 1;
            wk(i, 3) = pol_x(org(i, 3), d, ofs);
            wk(i, 4) = pol_y(org(i, 4), d, ofs);
        } else {
            toggle = 0;
            wk(i, 1) = pol_x(org(i, 1), d, ofs);
            wk(i, 2) = pol_y(org(i, 2), d, ofs);
        }
    }
}

// Any other kind: the outline turned about the base point by the angle of loop_i.
void turned_outline(Drawing p) {
    const int n = outline_into_work(p);
    const SolidsTables& s = p.solids;
    double a = 0.0;
    // The last ring keeps the outline unturned. Example: sect_turn 0, sect_div 4, loop_i 1 gives a
    // = 2pi/4 = pi/2; with sect_turn 1 it gives 2pi - pi/2 = 3pi/2.
    if (s.last_ring != 1) {
        const double turn = s.sect_turn;
        const double step = 2.0 * p.proj.loop_i * kPi / s.sect_div;
        a = turn > 0 ? turn * 2.0 * kPi - step : step + 2.0 * kPi * turn;
    }
    auto turn_pt = [a](double& x, double& y) {
        // atan(y/x) is undefined at x = 0, so a point on the y axis is turned directly.
        if (x == 0.0) {
            const double nx = -y * std::sin(a), ny = y * std::cos(a);
            x = nx;
            y = ny;
            return;
        }
        const double r = std::hypot(x, y);
        const double t = std::atan(y / x) + a;
        // atan only covers ±90°, so sg restores the left half-plane. Example: (-1,0) by pi/2 gives
        // r = 1, t = pi/2, sg = -1, so (0,-1).
        const double sg = x < 0 ? -1.0 : 1.0;
        x = sg * r * std::cos(t);
        y = sg * r * std::sin(t);
    };
    FigTable& wk = p.fig.wk_dat;
    const FigTable& org = p.fig.ptid;
    for (int i = 0; i < n; ++i) {
        double x1 = org(i, 1), y1 = org(i, 2), x2 = org(i, 3), y2 = org(i, 4);
        if (a != 0.0) {
            turn_pt(x1, y1);
            turn_pt(x2, y2);
        }
        wk(i, 1) = x1;
        wk(i, 2) = y1;
        wk(i, 3) = x2;
        wk(i, 4) = y2;
    }
}

void ring_at(const Redraw& r, double pos, double y) {
    SolidsTables& s = r.p.solids;
    // The radius is unsigned, while ring_ofs keeps the side of the axis for offset_outline.
    s.ring_rad = std::fabs(y);
    s.ring_ofs = y;
    s.ring_pos = pos;
    rot_ring_preview(r);
}

}  // namespace

void rot_sect_norm(Drawing p) {
    FigTable& t = p.solids.rot_sect;
    // n is at most half the rows, because the saved copy sits in rows n..2n-1 and rows 0..n-1
    // receive the result without overlap.
    const int n = std::clamp<int>(p.solids.rot_sect_cnt, 0, t.rows() / 2);
    const bool mirror = p.proj.fig_mirror == 1;
    const bool upper = p.solids.axis_side == 1;
    const bool reverse = mirror == upper;  // norm_mir_rev, norm_rev
    // The first line: smallest saved x (mirrored) or largest, of x1 (as saved) or x2 (reversed).
    const int col = reverse ? 3 : 1;
    int found = 0;
    double best = mirror ? 999999.0 : -999999.0;
    for (int i = 0; i < n; ++i) {
        const double v = t(n + i, col);
        if (mirror ? v < best : v > best) {
            best = v;
            found = i;
        }
    }
    for (int k = 0; k < n; ++k) {
        // Example: n = 4, found = 2, reversed: sources 2, 1, 0, 3, each written with its ends
        // swapped.
        const int src = reverse ? (found - k + n) % n : (found + k) % n;
        put_line(t, k, n + src, mirror, reverse);
    }
}

void sect_ring_make(Drawing p) {
    switch (p.solids.sect_mode) {
        case 0: {
            const double rad = p.solids.ring_rad;
            const double step = deg2rad(30.0);
            // Twelve 30° chords of a circle of radius ring_rad, for 12 working lines.
            for (int i = 0; i < 12; ++i)
                set_wk_line(p, i, kKindChord, rad * std::cos(step * i), rad * std::sin(step * i),
                            rad * std::cos(step * (i + 1)), rad * std::sin(step * (i + 1)));
            p.fig.wk_cnt = 12;
            break;
        }
        case 1:
            offset_outline(p);
            break;
        default:
            turned_outline(p);
            break;
    }
}

void fix_ring_make(Drawing p) {
    SolidsTables& s = p.solids;
    const int line = p.proj.loop_i;
    if (line >= 0 && line < s.rot_sect.rows()) {
        // Flags whether the current profile line starts or ends on the axis (y near 0).
        s.rad0_start = std::fabs(s.rot_sect(line, 2)) < kSeg ? 1 : 0;
        s.rad0_end = std::fabs(s.rot_sect(line, 4)) < kSeg ? 1 : 0;
    }
    // div is limited to rows - 1, so the zero-length row 0 and div chords fit. Example: div 6
    // gives 60° chords and wk_cnt 7.
    const int div = std::clamp<int>(p.settings.dev_tyuu_num, 1, s.ring1_line.rows() - 1);
    const double rad = s.ring_rad;
    set_wk_line(p, 0, kKindLine, 0, 0, 0, 0);
    for (int f = 0; f < div; ++f) {
        const double a1 = deg2rad(f * 360.0 / div), a2 = deg2rad((f + 1) * 360.0 / div);
        set_wk_line(p, f + 1, kKindChord, rad * std::cos(a1), rad * std::sin(a1),
                    rad * std::cos(a2), rad * std::sin(a2));
    }
    p.fig.wk_cnt = static_cast<std::int16_t>(div + 1);
}

void ring_place(const Redraw& r) {
    Drawing p = r.p;
    ProjState& s = p.proj;
    clear_canvas(r);
    switch (p.mode.act_plane) {
        case 1: pti_rot_yz(p, r.canvas); break;
        case 2: pti_rot_xz(p, r.canvas); break;
        case 3: pti_rot_xy(p, r.canvas); break;
        default: break;
    }
    s.ofs_len = s.rot_n_ratio;
    const bool tilted = face_turned(p);
    if (r.win.poff_chk()) {
        // The ring sits ring_pos along the depth axis, after plane_depth when the plane offset is
        // on; a turned face is drawn from pta.
        s.ofs_d = s.plane_depth + p.solids.ring_pos;
        s.draw_mode = tilted ? kDrawPtaOfs : kDrawPtid;
    } else {
        s.ofs_d = p.solids.ring_pos;
        s.draw_mode = tilted ? kDrawPta : kDrawPti;
    }
    if (tilted)
        ofs_pta_ptid(p, r.win.off_chk());
    else
        ofs_pti_ptid(p);
}

void rot_ring_preview(const Redraw& r) {
    Drawing p = r.p;
    sect_ring_make(p);
    create_pti(r);
    ring_place(r);
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i) {
        const FigTable& d = p.fig.ptid;
        // Stops once rot_vis refuses a line.
        if (!p.solids.rot_vis.append_line(d(i, 1), d(i, 2), d(i, 3), d(i, 4))) break;
    }
}

void rot_preview_rings(const Redraw& r) {
    Drawing p = r.p;
    SolidsTables& s = p.solids;
    const FigTable& t = s.rot_sect;
    const int n = std::clamp<int>(s.rot_sect_cnt, 0, t.rows());
    // Resets the output and flags before the walk; ring_at appends to rot_vis.
    s.rot_vis.clear();
    s.sect_warn = 0;
    s.last_ring = 0;
    for (int b = 0; b < n; ++b) {
        // Set before ring_at because turned_outline reads loop_i.
        p.proj.loop_i = static_cast<std::int16_t>(b);
        // A ring at each line's start, except inside an arc run, where the previous arc piece
        // already ended at this point.
        if (b == 0 || !is_arc(t, b) || !is_arc(t, b - 1)) ring_at(r, t(b, 1), t(b, 2));
        // The last line also gets a ring at its end, drawn unturned via last_ring. Any other line
        // gets one only when the next line does not start where it ends.
        if (b == n - 1) {
            s.last_ring = 1;
            ring_at(r, t(b, 3), t(b, 4));
        } else if (std::fabs(t(b, 3) - t(b + 1, 1)) > kSeg || std::fabs(t(b, 4) - t(b + 1, 2)) > kSeg) {
            ring_at(r, t(b, 3), t(b, 4));
        }
    }
    // After the walk loop_i is left at the line count.
    p.proj.loop_i = static_cast<std::int16_t>(n);
}

}  // namespace lmx
