/*
 * Draws the work plane rectangle of the active face and sets that face's depth vector. draw_plane
 * reads the face's extents in its two in-plane axes and widens them by 30 % of the range fields.
 * It projects the four corners with the axis ratios, adds the screen offset and, when an offset
 * box is ticked, moves the corners along ofs_ang and ofs_len. set_face_offset supplies that
 * vector. wplane_draw and wplane_draw_3v differ only in whether the vector is recomputed before
 * the move.
 */
#include "main_program/projection/work_plane.h"

#include <cmath>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

// Each palette entry is packed as 0xRRGGBB. For example, 0xFF8000 gives red 255, green 128 and
// blue 0.
forms::Color pal_color(Drawing p, int index) {
    const std::uint32_t v = p.pal.pal_col[static_cast<std::size_t>(index)];
    return forms::Color::rgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// The rectangle around the active face's figures with 30 % margins, on screen.
// `face_vector`: whether the face's own depth vector is set before the move.
void draw_plane(Drawing p, const PlaneOptions& o, forms::Canvas& c, bool face_vector) {
    if (o.WorkPlane_off) return;
    const ViewState& v = p.view;
    const int f = p.mode.act_plane;
    // An act_plane outside 1..3 indexes the face-3 ranges, matching the default branch of both
    // switches.
    const std::size_t fi = (f >= 1 && f <= 3) ? static_cast<std::size_t>(f) : 3;

    double min_u, max_u, min_v, max_v, size_u, size_v;
    switch (f) {
    case 1:
        min_u = v.rng_min_y[fi], max_u = v.rng_max_y[fi], size_u = v.rng_y;
        min_v = v.rng_min_z[fi], max_v = v.rng_max_z[fi], size_v = v.rng_z;
        break;
    case 2:
        min_u = v.rng_min_x[fi], max_u = v.rng_max_x[fi], size_u = v.rng_x;
        min_v = v.rng_min_z[fi], max_v = v.rng_max_z[fi], size_v = v.rng_z;
        break;
    default:
        min_u = v.rng_min_x[fi], max_u = v.rng_max_x[fi], size_u = v.rng_x;
        min_v = v.rng_min_y[fi], max_v = v.rng_max_y[fi], size_v = v.rng_y;
        break;
    }
    // The margin comes from the range field rng_*, not from max - min. Example: x from 10 to 50
    // with rng_x 40 gives a margin of 12, so the corners lie at -2 and 62.
    const double mu = 0.3 * size_u;
    const double mv = 0.3 * size_v;
    const double corners[4][2] = {{min_u - mu, min_v - mv},
                                  {max_u + mu, min_v - mv},
                                  {max_u + mu, max_v + mv},
                                  {min_u - mu, max_v + mv}};

    AxisState& ax = p.axis;
    ScreenPt pts[4];
    for (int k = 0; k < 4; ++k) {
        const double u = corners[k][0], w = corners[k][1];
        switch (f) {
        // In-plane values are scaled by the axis ratios before projection, as the figures
        // themselves are.
        case 1: pts[k] = pti_yz(ax, ax.ratio_y * u, ax.ratio_z * w); break;
        case 2: pts[k] = pti_xz(ax, ax.ratio_x * u, ax.ratio_z * w); break;
        default: pts[k] = pti_xy(ax, ax.ratio_x * u, ax.ratio_y * w); break;
        }
        pts[k].x += o.scr_ofs_x;
        pts[k].y += o.scr_ofs_y;
    }

    // Without face_vector, the corners move by whatever ofs_ang and ofs_len were last stored, for
    // instance by the depth offsets.
    if (o.off_chk || o.poff_chk) {
        if (face_vector) set_face_offset(p);
        const double a = p.proj.ofs_ang, len = p.proj.ofs_len;
        for (ScreenPt& q : pts) {
            q.x = pol_x(q.x, a, len);
            q.y = pol_y(q.y, a, len);
        }
    }

    const forms::Color col = pal_color(p, kColWorkPlane);
    // The width is set back to 1 afterwards, so later drawing on the same canvas stays thin.
    c.set_draw_width(10);
    for (int k = 0; k < 4; ++k) {
        const ScreenPt& s = pts[k];
        const ScreenPt& e = pts[(k + 1) % 4];
        // A corner that cannot be drawn is skipped.
        if (std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(e.x) && std::isfinite(e.y))
            c.line(s.x, s.y, e.x, e.y, col);
    }
    c.set_draw_width(1);
}

}  // namespace

// Example: face 3 with plane_depth 20 and ratio_z 0.5 gives a vector pointing -90 degrees with
// length 10. Any act_plane other than 1 or 2 takes the face-3 branch.
void set_face_offset(Drawing p) {
    ProjState& pr = p.proj;
    const AxisState& ax = p.axis;
    switch (p.mode.act_plane) {
    case 1:
        pr.ofs_ang = ax.ang_x;
        pr.ofs_len = ax.ratio_x * pr.plane_depth;
        break;
    case 2:
        pr.ofs_ang = ax.ang_y + deg2rad(180);
        pr.ofs_len = ax.ratio_y * pr.plane_depth;
        break;
    default:
        pr.ofs_ang = -deg2rad(90);
        pr.ofs_len = ax.ratio_z * pr.plane_depth;
        break;
    }
}

void wplane_draw(Drawing p, const PlaneOptions& o, forms::Canvas& c) {
    // The depth vector is recomputed only when off_chk is ticked.
    draw_plane(p, o, c, o.off_chk);
}

void wplane_draw_3v(Drawing p, const PlaneOptions& o, forms::Canvas& c) {
    draw_plane(p, o, c, true);
}

}  // namespace lmx
