/*
 * Builds the grid's two families of lines on the active face and keeps them in GridState.
 * build_grid reads the spacings and makes one Family per face axis from the view's measured range
 * and the 3D base point. It turns each line into a canvas segment, or in perspective mode into a
 * 3D segment handed to pers_seg, and applies the depth offset. It then appends copies behind the
 * display list for the snap. make_grid runs the build and draws it, draw_grid redraws the stored
 * rows, and grid_off empties them; grid_cnt is the count all of them share.
 */
#include "main_program/projection/grid.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/redraw.h"
#include "main_program/projection/value_ranges.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

// One family of grid lines: positions lo + rem + k * step, k = 0 .. count,
// spanning lo .. hi on its own axis.
struct Family {
    double lo = 0.0;
    double hi = 0.0;
    // Distance from lo to the first line, at least 0 and below step, so that line number `below`
    // falls exactly on the origin.
    double rem = 0.0;
    double step = 0.0;
    double count = -1.0;  // -1: no line
    double at(int k) const { return lo + rem + k * step; }
};

// An axis whose size is negative (its range never measured) or not finite
// gets no line.
Family make_family(double min, double size, double origin, double step) {
    Family f;
    f.step = step;
    // The lines cover 30% of the range beyond each end: min 0 and size 100 give lo -30 and hi 130.
    f.lo = min - 0.3 * size;
    f.hi = f.lo + 1.6 * size;
    // Written as !(size >= 0.0) so that a NaN size, which compares false, also gives no line.
    if (!(size >= 0.0) || !std::isfinite(f.lo) || !std::isfinite(f.hi)) return f;
    // Worked case: lo -30, hi 130, origin 0, step 10 give below = 3 and count = 3 + 13 = 16, with
    // rem 0. That makes 17 lines at -30, -20, ..., 130, and the fourth passes through the origin.
    const double below = std::floor((origin - f.lo) / step);
    const double count = below + std::floor((f.hi - origin) / step);
    if (!std::isfinite(count)) return f;
    // A count under -1 is raised to -1, the no-line value, before it reaches the row arithmetic in
    // build_grid.
    f.count = std::max(count, -1.0);
    f.rem = (origin - f.lo) - below * step;
    return f;
}

// The spacing as its field takes it: the text at 15 digits, in the field's range.
bool spacing_from(const std::string& text, double& spacing) {
    const std::optional<double> v = vb::written_number(text);
    // On text that is not a number, or one outside the field's range, the old spacing is kept, so
    // the last good value stays in use.
    if (!v || !ranges::kFieldValue.contains(*v)) return false;
    spacing = std::fabs(*v);
    return true;
}

}  // namespace

// grid_lines has 5 columns (kind, then the two canvas end points) and takes grid_cnt as its count.
GridState::GridState() { grid_lines.bind("grid_lines", kGridRows, 5, &grid_cnt); }

void get_grid_size(GridState& g) {
    // The results are not checked here; build_grid tests the stored spacings for 0 afterwards.
    spacing_from(g.GridX, g.grid_x);
    spacing_from(g.GridY, g.grid_y);
}

bool build_grid(Drawing p, GridState& g, const PlaneOptions& o) {
    get_grid_size(g);
    // A zero spacing would be a divisor in make_family, so the build stops before any table is
    // touched.
    if (g.grid_x == 0.0 || g.grid_y == 0.0) return false;

    const int face = p.mode.act_plane;
    // fi indexes the per-face range and perspective tables; a face outside 1..3 is handled as the
    // top face both here and in the switch below.
    const std::size_t fi = (face >= 1 && face <= 3) ? static_cast<std::size_t>(face) : 3;
    const ViewState& v = p.view;
    const ThreeViewTables& tv = p.three;
    Family first, second;
    switch (face) {
    case 1:
        // Left face: the first family stands at fixed y, spaced by grid_x, and the second at fixed
        // z, spaced by grid_y.
        first = make_family(v.rng_min_y[fi], v.rng_y, tv.org3d_y, g.grid_x);
        second = make_family(v.rng_min_z[fi], v.rng_z, tv.org3d_z, g.grid_y);
        break;
    case 2:
        first = make_family(v.rng_min_x[fi], v.rng_x, tv.org3d_x, g.grid_x);
        second = make_family(v.rng_min_z[fi], v.rng_z, tv.org3d_z, g.grid_y);
        break;
    default:
        first = make_family(v.rng_min_x[fi], v.rng_x, tv.org3d_x, g.grid_x);
        second = make_family(v.rng_min_y[fi], v.rng_y, tv.org3d_y, g.grid_y);
        break;
    }

    // Line counts: at most 999 + 1 lines a family; a lone family of one line
    // on the right or top face gets a second line one spacing beyond.
    double a = first.count, b = second.count;
    // If either family is over the cap, both are clipped to 999 and the one-line widening below is
    // skipped; a count of -1 passes through min unchanged.
    if (a > kGridMaxCount || b > kGridMaxCount) {
        a = std::min<double>(a, kGridMaxCount);
        b = std::min<double>(b, kGridMaxCount);
    } else if (face == 2) {
        if (a == 0) a = 1;
    } else if (face != 1) {
        if (a == 0) a = 1;
        else if (b == 0) b = 1;
    }
    // A count of -1 gives no rows; each family has at most 1000 rows, well inside kGridRows.
    const int rows_a = a >= 0 ? static_cast<int>(a) + 1 : 0;
    const int rows_b = b >= 0 ? static_cast<int>(b) + 1 : 0;

    // End points in face coordinates, first point at the high end.
    struct Seg {
        double u1, v1, u2, v2;
    };
    auto seg = [&](int row) {
        if (row < rows_a) {
            const double q = first.at(row);
            return Seg{q, second.hi, q, second.lo};
        }
        const double q = second.at(row - rows_a);
        return Seg{first.hi, q, first.lo, q};
    };
    auto to_3d = [&](double u, double w, double& x, double& y, double& z) {
        switch (face) {
        case 1: x = tv.org3d_x, y = u, z = w; break;
        case 2: x = u, y = tv.org3d_y, z = w; break;
        default: x = u, y = w, z = tv.org3d_z; break;
        }
    };
    AxisState& ax = p.axis;
    auto to_screen = [&](double u, double w) {
        ScreenPt s;
        switch (face) {
        case 1: s = pti_yz(ax, ax.ratio_y * u, ax.ratio_z * w); break;
        case 2: s = pti_xz(ax, ax.ratio_x * u, ax.ratio_z * w); break;
        default: s = pti_xy(ax, ax.ratio_x * u, ax.ratio_y * w); break;
        }
        return ScreenPt{s.x + o.scr_ofs_x, s.y + o.scr_ofs_y};
    };

    // In perspective mode each segment stays in 3D and is not projected with the axis ratios.
    const bool pers = p.pers.pers_mode == 1;
    FigTable* pers_line = pers ? &p.pers.pers_line[fi] : nullptr;
    std::int16_t pers_next = pers ? p.pers.pers_line_cnt[fi] : 0;
    bool pers_room = true;

    const int rows = rows_a + rows_b;
    for (int r = 0; r < rows; ++r) {
        const Seg sg = seg(r);
        if (!pers) {
            const ScreenPt s1 = to_screen(sg.u1, sg.v1);
            const ScreenPt s2 = to_screen(sg.u2, sg.v2);
            g.grid_lines(r, 0) = kGridDrawn;
            g.grid_lines(r, 1) = s1.x;
            g.grid_lines(r, 2) = s1.y;
            g.grid_lines(r, 3) = s2.x;
            g.grid_lines(r, 4) = s2.y;
            continue;
        }
        double x1, y1, z1, x2, y2, z2;
        to_3d(sg.u1, sg.v1, x1, y1, z1);
        to_3d(sg.u2, sg.v2, x2, y2, z2);
        if (pers_room) {
            // Rows after the face's own 3D lines; the count stays.
            const std::span<double> row = pers_line->append_row(pers_next, pers_line->rows());
            // Once the table refuses a row, pers_room stays false and no later row is tried.
            pers_room = !row.empty();
            if (pers_room) {
                row[1] = x1, row[2] = y1, row[3] = z1;
                row[4] = x2, row[5] = y2, row[6] = z2;
            }
        }
        auto& res = p.pers.pers_seg_res;
        if (g.pers_seg) {
            // The hook is expected to leave its result in pers_seg_res, which is copied into the
            // grid row below.
            g.pers_seg(p, x1, y1, z1, x2, y2, z2);
        } else {
            res = {kGridHidden, 0.0, 0.0, 0.0, 0.0};
        }
        for (int k = 0; k <= 4; ++k) g.grid_lines(r, k) = res[static_cast<std::size_t>(k)];
    }

    // Both end points move by the same polar offset, ofs_ang and ofs_len, that set_face_offset
    // leaves; perspective lines are not shifted.
    if (!pers && (o.off_chk || o.poff_chk)) {
        set_face_offset(p);
        const double ang = p.proj.ofs_ang, len = p.proj.ofs_len;
        for (int r = 0; r < rows; ++r) {
            for (int k = 1; k <= 3; k += 2) {
                g.grid_lines(r, k) = pol_x(g.grid_lines(r, k), ang, len);
                g.grid_lines(r, k + 1) = pol_y(g.grid_lines(r, k + 1), ang, len);
            }
        }
    }
    g.grid_cnt = static_cast<std::int16_t>(rows);

    // Rows after the display list for the snap; its count stays.
    std::int16_t next = p.fig.tmp_cnt;
    for (int r = 0; r < rows; ++r) {
        const std::span<double> row = p.fig.tmp_dat.append_row(next, p.fig.tmp_dat.rows());
        // Stops at the first refused row; grid_lines still holds every row.
        if (row.empty()) break;
        for (int k = 1; k <= 4; ++k) row[static_cast<std::size_t>(k)] = g.grid_lines(r, k);
    }
    return true;
}

void make_grid(const Redraw& r) {
    GridState& g = r.st().grid;
    if (!build_grid(r.p, g, r.plane())) {
        r.win.message(kGridSizeMsg);
        return;
    }
    draw_grid(r.p, g, r.canvas);
    draw_axis_iso(r);
}

void draw_grid(Drawing p, const GridState& g, forms::Canvas& c) {
    // While the grid is off, or an automatic-isometric result exists, nothing is drawn, but the
    // rows are kept for the next call.
    if (g.grid_flag != 1 || p.three.edge3d_cnt != 0) return;
    const forms::Color col = pal_color(p, kColGrid);
    // The min keeps a count larger than the table from reading past its last row.
    const int n = std::min<int>(g.grid_cnt, g.grid_lines.rows());
    for (int r = 0; r < n; ++r) {
        if (g.grid_lines(r, 0) == kGridHidden) continue;
        c.line(g.grid_lines(r, 1), g.grid_lines(r, 2), g.grid_lines(r, 3), g.grid_lines(r, 4), col);
    }
}

void grid_off(const Redraw& r) {
    // grid_flag is left as it is; with the count at 0, the redraw that follows draws no grid line.
    r.st().grid.grid_cnt = 0;
    clear_canvas(r);
    draw_axis_iso(r);
    draw_screen(r);
}

}  // namespace lmx
