/*
 * Turns the source figures into working lines and maps them onto the isometric screen for the
 * re-project chain. sel_fig_xform fills wk_dat from fig_line and keeps the mirrored but unturned
 * ends in mir_dat. Outside sphere mode it may reverse the rows, using ptid as scratch, and it ends
 * by calling sel_fig_range. culc_sel_range, create_pti and pti_copy then read wk_dat, so they rely
 * on sel_fig_xform having run first. create_pti can first pull the lines through cone_pull, whose
 * memo lets a repeat call start again from the unpulled points.
 */
#include "main_program/projection/reproject.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

// One end point turned about the base point by `ang`, counter-clockwise, in
// the polar form the figures have always been turned with.
void turn_end(double& x, double& y, double ang) {
    // For x > 0, atan gives the end's true angle: (1, 1) turned by pi/2 has r = sqrt 2 and a =
    // pi/4, so it becomes (-1, 1).
    if (x > 0) {
        const double r = std::sqrt(x * x + y * y);
        const double a = std::atan(y / x);
        x = r * std::cos(ang + a);
        y = r * std::sin(ang + a);
    } else if (x < 0) {
        // For x < 0, atan returns the angle of the opposite ray, so r is negated: (-1, 0) turned
        // by pi/2 gives a = 0 and becomes (0, -1).
        const double r = std::sqrt(x * x + y * y);
        const double a = std::atan(y / x);
        x = -r * std::cos(ang + a);
        y = -r * std::sin(ang + a);
    } else {
        // An end on the y axis skips atan(y / 0) and is turned directly.
        const double y0 = y;
        x = -y0 * std::sin(ang);
        y = y0 * std::cos(ang);
    }
}

}  // namespace

int wk_rows(const FigureTables& fig) {
    // A negative wk_cnt gives 0 rows, and one past the table gives rows().
    return std::clamp<int>(fig.wk_cnt, 0, fig.wk_dat.rows());
}

void sel_fig_xform(Drawing p) {
    FigureTables& f = p.fig;
    // wk_cnt is set first, so wk_rows in sel_fig_range and the later steps sees the new count.
    f.wk_cnt = static_cast<std::int16_t>(std::clamp<int>(f.proj_cnt, 0, f.wk_dat.rows()));
    const int n = f.wk_cnt;
    const double ang = p.proj.fig_ang;
    for (int i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            const int cx = 1 + 2 * e, cy = 2 + 2 * e;
            double x = f.fig_line(i, cx);
            double y = f.fig_line(i, cy);
            // The mirror comes before the turn, so mir_dat holds mirrored ends only.
            if (p.proj.fig_mirror == 1) x = -x;
            f.mir_dat(i, cx) = x;
            f.mir_dat(i, cy) = y;
            if (ang != 0.0) turn_end(x, y, ang);
            f.wk_dat(i, cx) = x;
            f.wk_dat(i, cy) = y;
        }
    }
    if (p.proj.globe_mode == 0) {
        if (n > 0 && inside_right_t5(EdgeTable(f.wk_dat), n)) {
            // Reversed: last line first, ends swapped; assembled in ptid.
            for (int i = 0; i < n; ++i) {
                const int o = n - 1 - i;
                // ptid takes the reversed rows because swapping in place would overwrite rows not
                // yet read; column 0 comes from the opposite source row.
                f.ptid(i, 0) = f.fig_line(o, 0);
                f.ptid(i, 1) = f.wk_dat(o, 3);
                f.ptid(i, 2) = f.wk_dat(o, 4);
                f.ptid(i, 3) = f.wk_dat(o, 1);
                f.ptid(i, 4) = f.wk_dat(o, 2);
            }
            for (int i = 0; i < n; ++i)
                for (int c = 0; c <= 4; ++c) f.wk_dat(i, c) = f.ptid(i, c);
        } else {
            for (int i = 0; i < n; ++i) f.wk_dat(i, 0) = f.fig_line(i, 0);
        }
    }
    sel_fig_range(p);
}

void sel_fig_range(Drawing p) {
    const FigTable& wk = p.fig.wk_dat;
    auto& rng = p.view.sel_rng;
    // The range is seeded from row 0, so with no rows sel_rng keeps row 0's values.
    rng[1] = rng[3] = wk(0, 1);
    rng[2] = rng[4] = wk(0, 2);
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i) {
        rng[1] = std::min(rng[1], wk(i, 1));
        rng[3] = std::max(rng[3], wk(i, 1));
        rng[2] = std::min(rng[2], wk(i, 2));
        rng[4] = std::max(rng[4], wk(i, 2));
    }
}

void culc_sel_range(Drawing p) {
    const int n = wk_rows(p.fig);
    if (n == 0) return;
    const int f = p.mode.act_plane;
    if (f < 1 || f > 3) return;
    ViewState& v = p.view;
    // With these bounds, the first end read replaces both the minimum and the maximum.
    v.rng_min_x[f] = v.rng_min_y[f] = v.rng_min_z[f] = 9999999.0;
    v.rng_max_x[f] = v.rng_max_y[f] = v.rng_max_z[f] = -9999999.0;
    // The axes the face's u and v stand for.
    std::array<double, 4>* umin = f == 1 ? &v.rng_min_y : &v.rng_min_x;
    // Face 1 spans y and z, face 2 spans x and z, and face 3 spans x and y.
    std::array<double, 4>* umax = f == 1 ? &v.rng_max_y : &v.rng_max_x;
    std::array<double, 4>* vmin = f == 3 ? &v.rng_min_y : &v.rng_min_z;
    std::array<double, 4>* vmax = f == 3 ? &v.rng_max_y : &v.rng_max_z;
    const FigTable& wk = p.fig.wk_dat;
    for (int i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            const double u = wk(i, 1 + 2 * e), w = wk(i, 2 + 2 * e);
            if (u < (*umin)[f]) (*umin)[f] = u;
            if (u > (*umax)[f]) (*umax)[f] = u;
            if (w < (*vmin)[f]) (*vmin)[f] = w;
            if (w > (*vmax)[f]) (*vmax)[f] = w;
        }
    }
    // The axis the face does not span.
    if (f == 1) v.rng_min_x[f] = v.rng_max_x[f] = 0.0;
    if (f == 2) v.rng_min_y[f] = v.rng_max_y[f] = 0.0;
    if (f == 3) v.rng_min_z[f] = v.rng_max_z[f] = 0.0;
    v.rng_x = v.rng_max_x[f] - v.rng_min_x[f];
    v.rng_y = v.rng_max_y[f] - v.rng_min_y[f];
    v.rng_z = v.rng_max_z[f] - v.rng_min_z[f];
}

void cone_pull(Drawing p, ConePullMemo& memo) {
    FigTable& wk = p.fig.wk_dat;
    const int n = wk_rows(p.fig);
    const auto ends = [&](std::vector<double>& out) {
        out.resize(static_cast<std::size_t>(n) * 4);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) out[static_cast<std::size_t>(i) * 4 + c] = wk(i, 1 + c);
    };
    // The same working lines as the last pull left them: start from the
    // points before that pull.
    if (memo.count == n) {
        // The earlier unpulled points are restored only if every end equals what the last pull
        // left.
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            for (int c = 0; c < 4; ++c)
                if (wk(i, 1 + c) != memo.after[static_cast<std::size_t>(i) * 4 + c]) {
                    same = false;
                    break;
                }
        if (same)
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c) wk(i, 1 + c) = memo.before[static_cast<std::size_t>(i) * 4 + c];
    }
    // before is taken after any restore, so it always holds the points without a pull.
    ends(memo.before);
    const double rad = p.proj.cyl_rad;
    const double cs = std::cos(p.proj.cone_ang);
    for (int i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            double& x = wk(i, 1 + 2 * e);
            double& y = wk(i, 2 + 2 * e);
            const double d = std::sqrt(x * x + y * y);
            // Ends at the base point have no ray and would divide by zero, so they are skipped.
            if (std::fabs(d) > kGeoTol) {
                // Each end moves along its ray from the base point, scaled about the radius: with
                // rad 10, d 20 and cs 0.5, rr is 15; ends at d = rad stay put.
                const double rr = rad + (d - rad) * cs;
                x = rr * x / d;
                y = rr * y / d;
            }
        }
    }
    ends(memo.after);
    memo.count = n;
}

void create_pti(const Redraw& r) {
    Drawing p = r.p;
    // The pull runs before the face check, so wk_dat is changed even when the face is out of
    // range.
    if (p.mode.tmeth1_kind == 3 && !r.win.proj_chk()) cone_pull(p, r.st().cone);
    FigureTables& f = p.fig;
    AxisState& ax = p.axis;
    const int n = wk_rows(p.fig);
    const int face = p.mode.act_plane;
    if (face < 1 || face > 3) return;
    for (int i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            const double x = f.wk_dat(i, 1 + 2 * e), y = f.wk_dat(i, 2 + 2 * e);
            ScreenPt s;
            // The axis ratios scale both coordinates before the face's mapping places them on
            // screen.
            if (face == 1)
                s = pti_yz(ax, ax.ratio_y * x, ax.ratio_z * y);
            else if (face == 2)
                s = pti_xz(ax, ax.ratio_x * x, ax.ratio_z * y);
            else
                s = pti_xy(ax, ax.ratio_x * x, ax.ratio_y * y);
            f.pti(i, 1 + 2 * e) = s.x;
            f.pti(i, 2 + 2 * e) = s.y;
        }
    }
}

// Unlike create_pti, this copies column 0 as well as the coordinates.
void pti_copy(Drawing p) {
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 4; ++c) p.fig.pti(i, c) = p.fig.wk_dat(i, c);
}

}  // namespace lmx
