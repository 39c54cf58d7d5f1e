/*
 * Wraps the working lines onto a cylinder or a cone by moving each screen end along the face's
 * depth direction by a height that depends on where the end lies in the face. pti_cyl and pti_cone
 * first call depth_axis, which sets the lift direction and ratio and, on a turned face, copies pta
 * into pti. Next, start_projection resets the counters, each line is written into the state's
 * piece tables as one or more pieces, and pieces_to_pta copies the pieces' screen ends back into
 * pta. The cylinder lifts while it cuts, using a scratch point list; the cone lifts every piece
 * end after cutting.
 */
#include "main_program/projection/surface_wrap.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"
#include "main_program/projection/turned_face.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

struct Pt {
    double x = 0.0;
    double y = 0.0;
};

Pt to_pt(const GeoPt& g) { return {g.x, g.y}; }

// End 0 of line i is columns 1-2 of its row and end 1 is columns 3-4; pti_end reads the screen
// table with the same layout.
Pt wk_end(const FigureTables& fig, int i, int end) {
    return {fig.wk_dat(i, 1 + 2 * end), fig.wk_dat(i, 2 + 2 * end)};
}

Pt pti_end(const FigureTables& fig, int i, int end) {
    return {fig.pti(i, 1 + 2 * end), fig.pti(i, 2 + 2 * end)};
}

// Divisions of a full turn; at least one.
int turn_divisions(const MenuSettings& settings) { return std::max<int>(settings.dev_tyuu_num, 1); }

// A new piece row, or -1 when the piece tables are full (reported once per
// projection).
int add_piece(const TableLimitReporter& limit_reporter, SurfaceWrapState& s) {
    // piece_cnt is the next free row. When the table is full no row is given, and pieces_cut_short
    // blocks further reports until start_projection clears it.
    if (s.piece_cnt >= s.piece_scr.rows()) {
        if (!s.pieces_cut_short) {
            s.pieces_cut_short = true;
            if (limit_reporter) limit_reporter(s.piece_scr, s.piece_scr.rows());
        }
        return -1;
    }
    return s.piece_cnt++;
}

// Both tables take the first end in columns 1-2 and the second in 3-4, the layout of pta, so
// pieces_to_pta copies screen rows straight across.
void set_piece(SurfaceWrapState& s, int row, Pt f1, Pt f2, Pt s1, Pt s2) {
    s.piece_face(row, 1) = f1.x;
    s.piece_face(row, 2) = f1.y;
    s.piece_face(row, 3) = f2.x;
    s.piece_face(row, 4) = f2.y;
    s.piece_scr(row, 1) = s1.x;
    s.piece_scr(row, 2) = s1.y;
    s.piece_scr(row, 3) = s2.x;
    s.piece_scr(row, 4) = s2.y;
}

// Runs before each projection, so both tables refill from row 0 and each limit can be reported
// again.
void start_projection(SurfaceWrapState& s) {
    s.piece_cnt = 0;
    s.cut_cnt = 0;
    s.pieces_cut_short = false;
    s.points_cut_short = false;
}

// Direction and length of lift; on a turned face the cutting starts from the
// turned screen lines.
void depth_axis(Drawing p, SurfaceWrapState& s) {
    ProjState& pr = p.proj;
    // rot_n_ratio and ofs_ang are written by project_turned; ofs_len is refreshed from rot_n_ratio
    // even when the face is not turned.
    pr.ofs_len = pr.rot_n_ratio;
    if (!face_turned(p)) {
        // Unturned face: plane 1 lifts along the x axis, plane 2 against the y axis, and any other
        // plane at -90 degrees, each with that axis's length ratio.
        switch (p.mode.act_plane) {
        case 1:
            s.depth_dir = p.axis.ang_x;
            s.depth_ratio = p.axis.ratio_x;
            break;
        case 2:
            s.depth_dir = p.axis.ang_y + deg2rad(180);
            s.depth_ratio = p.axis.ratio_y;
            break;
        default:
            s.depth_dir = deg2rad(-90);
            s.depth_ratio = p.axis.ratio_z;
            break;
        }
        return;
    }
    s.depth_dir = pr.ofs_ang;
    s.depth_ratio = pr.ofs_len;
    // Columns 0-4 of every working row are copied, so every later step reads the turned screen
    // ends.
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 4; ++c) p.fig.pti(i, c) = p.fig.pta(i, c);
}

Pt lift(const SurfaceWrapState& s, Pt scr, double h) {
    // A negative h moves the point against depth_dir.
    return {pol_x(scr.x, s.depth_dir, s.depth_ratio * h), pol_y(scr.y, s.depth_dir, s.depth_ratio * h)};
}

// Height of a face point on the cylinder about the axis cen_axis(1..4).
double cyl_height(Drawing p, Pt f) {
    const auto& ax = p.solids.cen_axis;
    const double r = p.proj.cyl_rad;
    const GeoPt foot = perp_foot_line(ax[1], ax[2], ax[3], ax[4], f.x, f.y);
    const double e = dist_2p(foot.x, foot.y, f.x, f.y);
    // The height is r - sqrt(r² - e²) at distance e from the axis. For example, r = 10 and e = 6
    // give 10 - 8 = 2. On the axis the height is 0, and at or beyond the radius it is r.
    const double k = r * r - e * e;
    return k >= 0.0 ? r - std::sqrt(k) : r;
}

// pti_cyl passes directions from ang_norm; [90, 270) degrees counts as the left side of the axis.
bool left_side(double a) { return a >= deg2rad(90) && a < deg2rad(270); }

// Screen point at the face point f of line i, by the length ratio of the
// screen line to the face line, measured from the screen start point.
struct LineScale {
    Pt p1;      // face start point
    Pt s1;      // screen start point
    double ratio = 0.0;  // Ls / Lf
    double dir = 0.0;    // screen direction

    LineScale(Drawing p, int i) : p1(wk_end(p.fig, i, 0)), s1(pti_end(p.fig, i, 0)) {
        const Pt p2 = wk_end(p.fig, i, 1);
        const Pt s2 = pti_end(p.fig, i, 1);
        const double lf = dist_2p(p1.x, p1.y, p2.x, p2.y);
        const double ls = dist_2p(s1.x, s1.y, s2.x, s2.y);
        // A face line of zero length gets ratio 0, so every point then maps to the screen start
        // point.
        ratio = lf > 0.0 ? ls / lf : 0.0;
        dir = ang_2p(s1.x, s1.y, s2.x, s2.y);
    }
    Pt screen(Pt f) const {
        // Only the distance from p1 is used, so f must lie on the face line on the side of p2.
        const double d = dist_2p(p1.x, p1.y, f.x, f.y) * ratio;
        return {pol_x(s1.x, dir, d), pol_y(s1.y, dir, d)};
    }
};

bool add_cut_point(const TableLimitReporter& limit_reporter, SurfaceWrapState& s, Pt face, Pt scr) {
    if (s.cut_cnt >= s.cut_pts.rows()) {
        if (!s.points_cut_short) {
            s.points_cut_short = true;
            if (limit_reporter) limit_reporter(s.cut_pts, s.cut_pts.rows());
        }
        return false;
    }
    const int r = s.cut_cnt++;
    s.cut_pts(r, 1) = face.x;
    s.cut_pts(r, 2) = face.y;
    s.cut_pts(r, 3) = scr.x;
    s.cut_pts(r, 4) = scr.y;
    return true;
}

// The cylinder cut of line i. Each end takes the side it lies on; an end on or
// beyond the edge of its side is cut back to that edge and kept as an outer
// point.
void cyl_split(Drawing p, SurfaceWrapState& s, int i, double d1, double a1, double d2, double a2) {
    const double r = p.proj.cyl_rad;
    const auto& ax = p.solids.cen_axis;
    const LineScale scale(p, i);
    const Pt p1 = wk_end(p.fig, i, 0);
    const Pt p2 = wk_end(p.fig, i, 1);

    struct End {
        double phi = 0.0;
        Pt q, s;
        bool outer = false;
    };
    auto measure = [&](Pt pt, Pt scr, double d, double a) {
        End e;
        const bool left = left_side(a);
        // An end on the axis has angle 0 and keeps its own points.
        if (d <= kGeoTol) {
            e.q = pt;
            e.s = scr;
        } else if (r * r - d * d >= kGeoTol) {
            // phi = atan(height / d), so r = 10 and d = 6 give atan(2/6), about 18.4 degrees. Left
            // ends take the negative sign, so angles run from -90 on the left edge to +90 on the
            // right.
            const double phi = std::atan((r - std::sqrt(r * r - d * d)) / d);
            e.phi = left ? -phi : phi;
            e.q = pt;
            e.s = scr;
        } else {
            // An end within tolerance of the surface or beyond it is placed at the edge. Its face
            // point moves to the line's crossing with that side's edge line, or stays if they do
            // not cross, and its screen point follows by length ratio.
            e.phi = left ? deg2rad(-90) : deg2rad(90);
            const int k = left ? 5 : 9;  // edge line of that side
            const GeoPt q = line_cross(p1.x, p1.y, p2.x, p2.y, ax[k], ax[k + 1], ax[k + 2], ax[k + 3]);
            e.q = q.found() ? to_pt(q) : pt;
            e.s = scale.screen(e.q);
            e.outer = true;
        }
        return e;
    };
    const End e1 = measure(p1, pti_end(p.fig, i, 0), d1, a1);
    const End e2 = measure(p2, pti_end(p.fig, i, 1), d2, a2);

    // Steps are taken at turn_divisions per full turn, where 8·atan(1) is 2π. For example, 36
    // divisions over phi from -18.4 to 30 degrees give 48.4 × 36 / 360 = 4.84, which floors to 4,
    // so n = 5.
    const int n = std::max(
        1, static_cast<int>(vb::int_floor(std::fabs(e2.phi - e1.phi) * turn_divisions(p.settings) /
                                          (8.0 * std::atan(1.0)))) + 1);

    // The scratch list is reused for each line. An outer first end is listed before its edge
    // point, so the stretch beyond the edge becomes a piece of its own.
    s.cut_cnt = 0;
    bool room = true;
    if (e1.outer) room = add_cut_point(p.limit_reporter, s, p1, pti_end(p.fig, i, 0));
    const double sin1 = std::sin(e1.phi);
    const double dsin = std::sin(e2.phi) - sin1;
    for (int k = 0; k <= n && room; ++k) {
        const double phik = e1.phi + k * (e2.phi - e1.phi) / n;
        // Angles step evenly, but the position along the line follows the sine, with t running
        // from 0 at e1 to 1 at e2. When both sines are equal, t falls back to k/n. A full list
        // stops the loop and drops the rest.
        const double t = dsin != 0.0 ? (std::sin(phik) - sin1) / dsin : static_cast<double>(k) / n;
        const Pt f{e1.q.x + t * (e2.q.x - e1.q.x), e1.q.y + t * (e2.q.y - e1.q.y)};
        const Pt sc{e1.s.x + t * (e2.s.x - e1.s.x), e1.s.y + t * (e2.s.y - e1.s.y)};
        room = add_cut_point(p.limit_reporter, s, f, sc);
    }
    if (e2.outer && room) add_cut_point(p.limit_reporter, s, p2, pti_end(p.fig, i, 1));

    auto lifted = [&](int j) {
        const Pt f{s.cut_pts(j, 1), s.cut_pts(j, 2)};
        // Each listed point is lifted by the cylinder height of its face point, so an outer end
        // gets the full radius.
        return lift(s, Pt{s.cut_pts(j, 3), s.cut_pts(j, 4)}, cyl_height(p, f));
    };
    // Consecutive points form the pieces, so m points give m - 1 pieces. A full piece table ends
    // the line early.
    for (int j = 1; j < s.cut_cnt; ++j) {
        const int row = add_piece(p.limit_reporter, s);
        if (row < 0) return;
        set_piece(s, row, Pt{s.cut_pts(j - 1, 1), s.cut_pts(j - 1, 2)}, Pt{s.cut_pts(j, 1), s.cut_pts(j, 2)},
                  lifted(j - 1), lifted(j));
    }
}

// Line i as one piece, face points from wk_dat, screen points from pti.
void whole_piece(Drawing p, SurfaceWrapState& s, int i) {
    const int row = add_piece(p.limit_reporter, s);
    if (row < 0) return;
    // No lift is applied here; pti_cone lifts every piece afterwards.
    set_piece(s, row, wk_end(p.fig, i, 0), wk_end(p.fig, i, 1), pti_end(p.fig, i, 0), pti_end(p.fig, i, 1));
}

// Line i cut at the rays from the centre at a1 + k * step, k = 1 .. n.
void cone_cut(Drawing p, SurfaceWrapState& s, int i, double a1, double step, int n) {
    const LineScale scale(p, i);
    const Pt p1 = wk_end(p.fig, i, 0);
    const Pt p2 = wk_end(p.fig, i, 1);
    Pt prev = p1;
    for (int k = 1; k <= n; ++k) {
        const double ak = a1 + k * step;
        // The ray runs from the face origin, the cone centre, through a point 1000 units out at
        // angle ak.
        const GeoPt c = line_cross(p1.x, p1.y, p2.x, p2.y, 0.0, 0.0, 1000.0 * std::cos(ak),
                                   1000.0 * std::sin(ak));
        // A ray along the line (no crossing) ends the cut at the end point.
        const Pt next = c.found() ? to_pt(c) : p2;
        const int row = add_piece(p.limit_reporter, s);
        if (row < 0) return;
        // Screen ends follow from the face points by the line's length ratio.
        set_piece(s, row, prev, next, scale.screen(prev), scale.screen(next));
        if (!c.found()) return;
        prev = next;
    }
}

bool at_centre(Pt q) { return std::fabs(q.x) <= kGeoTol && std::fabs(q.y) <= kGeoTol; }

void cone_split_short(Drawing p, SurfaceWrapState& s, int i, double a1, double a2, bool proj_chk) {
    // Example with 36 divisions and a 25-degree span: 2.5 truncates to 2, so n = 3. The step (a2 -
    // a1)/3 puts the last ray on a2. A single step, or a figure that is not a plan view, keeps the
    // line whole.
    const double delta = a1 - a2;
    const int n = static_cast<int>(vb::fix_trunc(std::fabs(delta) * turn_divisions(p.settings) /
                                                 (8.0 * std::atan(1.0)))) + 1;
    if (n <= 1 || !proj_chk) {
        whole_piece(p, s, i);
        return;
    }
    cone_cut(p, s, i, a1, -delta / n, n);
}

void cone_split_seam(Drawing p, SurfaceWrapState& s, int i, double a1, double a2, bool proj_chk) {
    // The line crosses the 0/360 seam of vec_ang, so the span swept is 360 - |delta|. With a1 =
    // 350 and a2 = 10, delta = 340, and the step +20/n runs past 360 to 370. With a1 = 10 and a2 =
    // 350, the step is -20/n.
    const double delta = a1 - a2;
    const double full = deg2rad(360);
    const int n = static_cast<int>(vb::fix_trunc((full - std::fabs(delta)) * turn_divisions(p.settings) /
                                                 (8.0 * std::atan(1.0)))) + 1;
    if (n <= 1 || !proj_chk) {
        whole_piece(p, s, i);
        return;
    }
    const double step = delta > 0.0 ? (full - delta) / n : -(delta + full) / n;
    cone_cut(p, s, i, a1, step, n);
}

void pieces_to_pta(FigureTables& fig, SurfaceWrapState& s) {
    // Only screen columns are copied. wk_cnt then counts pieces, while wk_dat itself is left as it
    // is.
    for (int k = 0; k < s.piece_cnt; ++k)
        for (int c = 1; c <= 4; ++c) fig.pta(k, c) = s.piece_scr(k, c);
    fig.wk_cnt = s.piece_cnt;
}

}  // namespace

SurfaceWrapState::SurfaceWrapState() {
    // Both piece tables count rows with piece_cnt, so their rows stay paired.
    piece_face.bind("piece_face", kPieceRows, 5, &piece_cnt);
    piece_scr.bind("piece_scr", kPieceRows, 5, &piece_cnt);
    cut_pts.bind("cut_pts", kCutPointRows, 5, &cut_cnt);
}

void pti_cyl_wrap(Drawing p, SurfaceWrapState& s, int i) {
    // pti_cyl uses this when both ends share one height: the same distance and side from the axis,
    // or both at or beyond the surface.
    const int row = add_piece(p.limit_reporter, s);
    if (row < 0) return;
    const Pt f1 = wk_end(p.fig, i, 0);
    const Pt f2 = wk_end(p.fig, i, 1);
    set_piece(s, row, f1, f2, lift(s, pti_end(p.fig, i, 0), cyl_height(p, f1)),
              lift(s, pti_end(p.fig, i, 1), cyl_height(p, f2)));
}

void cyl_split_lr(Drawing p, SurfaceWrapState& s, int i, double d1, double a1, double d2, double a2) {
    cyl_split(p, s, i, d1, a1, d2, a2);
}

void cyl_split_rl(Drawing p, SurfaceWrapState& s, int i, double d1, double a1, double d2, double a2) {
    cyl_split(p, s, i, d1, a1, d2, a2);
}

void pti_cyl(Drawing p, SurfaceWrapState& s) {
    auto& ax = p.solids.cen_axis;
    const double r = p.proj.cyl_rad;

    // The axis direction is folded into [0, 180) so that left (+90) and right (-90) do not depend
    // on which way the axis was drawn. The edge lines are the axis shifted by r to each side.
    double ta = ang_norm(ang_2p(ax[1], ax[2], ax[3], ax[4]));
    if (ta >= deg2rad(180)) ta -= deg2rad(180);
    const double left = ta + deg2rad(90);
    const double right = ta - deg2rad(90);
    ax[5] = pol_x(ax[1], left, r);
    ax[6] = pol_y(ax[2], left, r);
    ax[7] = pol_x(ax[3], left, r);
    ax[8] = pol_y(ax[4], left, r);
    ax[9] = pol_x(ax[1], right, r);
    ax[10] = pol_y(ax[2], right, r);
    ax[11] = pol_x(ax[3], right, r);
    ax[12] = pol_y(ax[4], right, r);

    // Must precede every read of pti, since on a turned face it overwrites pti.
    depth_axis(p, s);
    start_projection(s);

    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i) {
        double d[2], a[2];
        for (int e = 0; e < 2; ++e) {
            const Pt q = wk_end(p.fig, i, e);
            // d is the end's distance from the axis; a is its direction from its foot on the axis
            // and gives its side.
            const GeoPt foot = perp_foot_line(ax[1], ax[2], ax[3], ax[4], q.x, q.y);
            d[e] = dist_2p(foot.x, foot.y, q.x, q.y);
            a[e] = ang_norm(ang_2p(foot.x, foot.y, q.x, q.y));
        }
        const bool same_side = std::fabs(a[0] - a[1]) < kGeoTol;
        // Ends at one distance on one side make a line parallel to the axis with a single height.
        // A line on the axis is copied unlifted, since its height is 0.
        if (std::fabs(d[0] - d[1]) < kGeoTol && same_side) {
            if (d[0] < kGeoTol) {
                const int row = add_piece(p.limit_reporter, s);
                if (row >= 0)
                    set_piece(s, row, wk_end(p.fig, i, 0), wk_end(p.fig, i, 1), pti_end(p.fig, i, 0),
                              pti_end(p.fig, i, 1));
            } else {
                pti_cyl_wrap(p, s, i);
            }
        } else if (r - d[0] <= kGeoTol && r - d[1] <= kGeoTol && same_side) {
            pti_cyl_wrap(p, s, i);
        } else {
            // Both branches run the same cut.
            const bool lr = d[0] >= d[1] ? left_side(a[0]) : !left_side(a[1]);
            if (lr) cyl_split_lr(p, s, i, d[0], a[0], d[1], a[1]);
            else cyl_split_rl(p, s, i, d[0], a[0], d[1], a[1]);
        }
    }
    pieces_to_pta(p.fig, s);
}

void cone_split(Drawing p, SurfaceWrapState& s, bool proj_chk) {
    start_projection(s);
    const double full = deg2rad(360);
    const double half = deg2rad(180);
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i) {
        const Pt p1 = wk_end(p.fig, i, 0);
        const Pt p2 = wk_end(p.fig, i, 1);
        // A line with an end at the centre is radial: one piece.
        if (at_centre(p1) || at_centre(p2)) {
            whole_piece(p, s, i);
            continue;
        }
        const double a1 = vec_ang(p1.x, p1.y);
        const double a2 = vec_ang(p2.x, p2.y);
        const double delta = a1 - a2;
        // Equal angles, or angles a full turn apart, mean the line lies along one ray, so it is
        // not cut.
        if (std::fabs(delta) < kGeoTol || std::fabs(delta - full) < kGeoTol ||
            std::fabs(delta + full) < kGeoTol) {
            whole_piece(p, s, i);
        } else if (std::fabs(delta - half) < kGeoTol || std::fabs(delta + half) < kGeoTol) {
            const int r1 = add_piece(p.limit_reporter, s);
            if (r1 < 0) continue;
            set_piece(s, r1, p1, Pt{}, pti_end(p.fig, i, 0), Pt{});
            const int r2 = add_piece(p.limit_reporter, s);
            if (r2 < 0) continue;
            set_piece(s, r2, Pt{}, p2, Pt{}, pti_end(p.fig, i, 1));
        } else if (std::fabs(delta) >= half) {
            cone_split_seam(p, s, i, a1, a2, proj_chk);
        } else {
            cone_split_short(p, s, i, a1, a2, proj_chk);
        }
    }
}

void pti_cone(Drawing p, SurfaceWrapState& s, bool proj_chk) {
    auto& ax = p.solids.cen_axis;
    // Places the centre at the face origin, where cone_split measures angles and cone_cut casts
    // rays.
    ax[1] = 0.0;
    ax[2] = 0.0;
    // cone_split does not call depth_axis, so it must run here first.
    depth_axis(p, s);
    cone_split(p, s, proj_chk);

    const double r = p.proj.cyl_rad;
    const double slope = std::tan(p.proj.cone_ang);
    for (int k = 0; k < s.piece_cnt; ++k) {
        for (int e = 0; e < 2; ++e) {
            const int c = 1 + 2 * e;
            const double d = dist_2p(ax[1], ax[2], s.piece_face(k, c), s.piece_face(k, c + 1));
            // Each end is lifted by (d - r)·tan(cone_ang), and ends on the base circle stay. With
            // r = 10 and 45 degrees, d = 15 lifts by +5, while d = 4 gives -6, against the depth
            // direction.
            if (std::fabs(d - r) <= kGeoTol) continue;
            const Pt up = lift(s, Pt{s.piece_scr(k, c), s.piece_scr(k, c + 1)}, (d - r) * slope);
            s.piece_scr(k, c) = up.x;
            s.piece_scr(k, c + 1) = up.y;
        }
    }
    pieces_to_pta(p.fig, s);
}

}  // namespace lmx
