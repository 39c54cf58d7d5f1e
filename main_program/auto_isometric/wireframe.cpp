/*
 * Keeps the 3D edge table edge3d, whose rows start at 1 with two 3D ends each, and projects it
 * together with the cylinder table cyl3d into flat segments in iso3d_seg, whose rows start at 0.
 * add_edge3d tests an edge against those present before push_edge3d appends it; delete_edges3d
 * packs the table after rows are marked. project_wireframe rotates each point, projects it and
 * divides it by iso_scale, writing the edges first and then two outline rows per cylinder.
 */
#include "main_program/auto_isometric/wireframe.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/geometry.h"

namespace lmx {

bool push_edge3d(ThreeViewTables& t, double a1, double b1, double c1, double a2, double b2,
                 double c2) {
    if (t.edge3d_cnt >= kMaxEdges) return false;
    const int r = ++t.edge3d_cnt;
    t.edge3d(r, 1) = a1;
    t.edge3d(r, 2) = b1;
    t.edge3d(r, 3) = c1;
    t.edge3d(r, 4) = a2;
    t.edge3d(r, 5) = b2;
    t.edge3d(r, 6) = c2;
    return true;
}

bool add_edge3d(ThreeViewTables& t, double a1, double b1, double c1, double a2, double b2,
                double c2, double tol, int mode) {
    const FigTable& e = t.edge3d;
    // When both ends class as 1 against one existing edge, nothing is appended, and the answer is
    // still true.
    for (int i = 1; i <= t.edge3d_cnt; ++i) {
        const int k1 = pt_seg3d_class(e(i, 1), e(i, 2), e(i, 3), e(i, 4), e(i, 5), e(i, 6), a1,
                                      b1, c1, tol);
        const int k2 = pt_seg3d_class(e(i, 1), e(i, 2), e(i, 3), e(i, 4), e(i, 5), e(i, 6), a2,
                                      b2, c2, tol);
        if (k1 == 1 && k2 == 1) return true;
    }
    // Mode 1 also drops an edge, returning true, unless each end lies within tol on all three axes
    // of an existing end.
    if (mode == 1) {
        auto meets = [&](double a, double b, double c) {
            for (int i = 1; i <= t.edge3d_cnt; ++i)
                for (int col : {1, 4})
                    if (std::fabs(a - e(i, col)) < tol && std::fabs(b - e(i, col + 1)) < tol &&
                        std::fabs(c - e(i, col + 2)) < tol)
                        return true;
            return false;
        };
        if (!meets(a1, b1, c1) || !meets(a2, b2, c2)) return true;
    }
    return push_edge3d(t, a1, b1, c1, a2, b2, c2);
}

// gone is indexed by 1-based row, so it needs more than edge3d_cnt entries.
void delete_edges3d(ThreeViewTables& t, const std::vector<char>& gone) {
    int kept = 0;
    for (int r = 1; r <= t.edge3d_cnt; ++r) {
        if (gone[static_cast<std::size_t>(r)]) continue;
        if (++kept != r)
            for (int c = 0; c <= 6; ++c) t.edge3d(kept, c) = t.edge3d(r, c);
    }
    t.edge3d_cnt = static_cast<std::int16_t>(kept);
}

namespace {

struct Axono {
    double sin_e, cos_e, sin_f, cos_f;
};

void turn(double& u, double& v, double delta) {
    const double r = std::sqrt(u * u + v * v);
    const double th = vec_ang(u, v) + delta;
    u = r * std::cos(th);
    v = r * std::sin(th);
}

// Turns (a, b, c) by the rotation angles and projects it (before the scale).
void project_pt(const Axono& k, const ProjState& ps, double a, double b, double c, double& x,
                double& y) {
    // Turns about the a axis, then b, then c. The values are copies, so the caller's are
    // untouched.
    turn(b, c, -ps.x_rot);
    turn(a, c, -ps.y_rot);
    turn(a, b, ps.z_rot);
    x = a * k.cos_f - b * k.sin_f;
    y = (a * k.sin_f + b * k.cos_f) * k.sin_e + c * k.cos_e;
}

}  // namespace

void project_wireframe(Drawing p) {
    ThreeViewTables& t = p.three;
    const double al = p.axis.ang_x;
    const double be = -p.axis.ang_y;
    // Example: 30 degrees on both axes (ang_y is held negated) give w = 1/3, s = 0.577, e = 35.26
    // degrees and f = 45 degrees.
    const double w = std::tan(al) * std::tan(be);
    const double s = w > 0 ? std::sqrt(w) : -std::sqrt(std::fabs(w));
    const double e = arc_sin(s);
    const double f = vec_ang(std::sin(e), std::tan(al));
    const Axono k{std::sin(e), std::cos(e), std::sin(f), std::cos(f)};
    const double sc = p.axis.iso_scale;
    FigTable& seg = t.iso3d_seg;
    const int edges = std::min<int>(t.edge3d_cnt, kMaxDisplayRows);
    for (int i = 1; i <= edges; ++i) {
        double x1, y1, x2, y2;
        project_pt(k, p.proj, t.edge3d(i, 1), t.edge3d(i, 2), t.edge3d(i, 3), x1, y1);
        project_pt(k, p.proj, t.edge3d(i, 4), t.edge3d(i, 5), t.edge3d(i, 6), x2, y2);
        seg(i - 1, 0) = 0;
        seg(i - 1, 1) = x1 / sc;
        seg(i - 1, 2) = y1 / sc;
        seg(i - 1, 3) = x2 / sc;
        seg(i - 1, 4) = y2 / sc;
    }
    for (int c = 1; c <= t.cyl3d_cnt; ++c) {
        // Cylinder c takes rows edge3d_cnt + 2c - 2 and the next one, just after the edge rows.
        const int r0 = t.edge3d_cnt + 2 * c - 2;
        if (r0 + 1 >= kMaxDisplayRows) break;
        double x1, y1, x2, y2;
        project_pt(k, p.proj, t.cyl3d(c, 1), t.cyl3d(c, 2), t.cyl3d(c, 3), x1, y1);
        project_pt(k, p.proj, t.cyl3d(c, 4), t.cyl3d(c, 5), t.cyl3d(c, 6), x2, y2);
        // psi is square to the projected axis; the two rows are that axis moved by 0.995 times
        // column 7 to either side.
        const double psi = vec_ang(x1 - x2, y1 - y2) - deg2rad(90.0);
        const double d = 0.995 * t.cyl3d(c, 7);
        const double dx = d * std::cos(psi), dy = d * std::sin(psi);
        const double rows[2][4] = {{x1 + dx, y1 + dy, x2 + dx, y2 + dy},
                                   {x1 - dx, y1 - dy, x2 - dx, y2 - dy}};
        for (int j = 0; j < 2; ++j) {
            seg(r0 + j, 0) = 0;
            for (int col = 0; col < 4; ++col) seg(r0 + j, col + 1) = rows[j][col] / sc;
        }
    }
}

}  // namespace lmx
