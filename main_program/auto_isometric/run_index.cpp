/*
 * Builds look-up structures that cut down the candidate rows before the exact tests run.
 * NearValues keeps (value, id) pairs sorted and binary-searches a slightly widened window.
 * NearPoints hashes points into cubic cells and visits every cell the widened window touches.
 * EdgeGrid buckets edge3d rows into at most 32 cells per axis, over the views' box plus the edges'
 * own ends. EdgeAdder checks each new edge against the grid before it appends a row, then inserts
 * that row, so the grid and the table stay in step.
 */
#include "main_program/auto_isometric/run_index.h"

#include <algorithm>
#include <cmath>

#include "main_program/auto_isometric/wireframe.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

// A search window a little wider than the tolerance, so that rounding in
// x - tol never drops a value that the exact test would take.
double widened(double x, double tol) { return tol * 1.001 + 1e-12 * (1.0 + std::fabs(x)); }

// Clamping to ±1e15 keeps the cast to int64 in range for huge quotients; for example, x = 1e300
// with size 1 gives cell 1e15.
std::int64_t floor_cell(double x, double size) {
    const double q = std::floor(x / size);
    return static_cast<std::int64_t>(std::clamp(q, -1e15, 1e15));
}

}  // namespace

// Must run after the last add and before any find, because find's lower_bound relies on ascending
// value order.
void NearValues::sort() {
    std::sort(items_.begin(), items_.end(),
              [](const Item& x, const Item& y) { return x.value < y.value; });
}

void NearValues::find(double x, double tol, std::vector<int>& out) const {
    const double w = widened(x, tol);
    // Takes the first item at or above x - w, and the loop stops past x + w. Example: x = 5 and
    // tol = 0.1 give w ≈ 0.1001, so every value in about [4.8999, 5.1001] is returned, which is a
    // superset of |v - 5| < 0.1.
    auto it = std::lower_bound(items_.begin(), items_.end(), x - w,
                               [](const Item& i, double v) { return i.value < v; });
    for (; it != items_.end() && it->value <= x + w; ++it) out.push_back(it->id);
}

// Cells are four tolerances wide; a tolerance of zero or less falls back to size 1 so the division
// in floor_cell stays defined.
NearPoints::NearPoints(double tol) : tol_(tol), size_(tol > 0 ? 4 * tol : 1.0) {}

std::int64_t NearPoints::cell(double x) const { return floor_cell(x, size_); }

double NearPoints::slack(double x) const { return widened(x, tol_); }

std::uint64_t NearPoints::key(std::int64_t cu, std::int64_t cw, std::int64_t cz) {
    // Different cells may share a key: that only adds candidates.
    const std::uint64_t k = static_cast<std::uint64_t>(cu) * 0x9E3779B97F4A7C15ull ^
                            static_cast<std::uint64_t>(cw);
    return k * 0xC2B2AE3D27D4EB4Full ^ static_cast<std::uint64_t>(cz);
}

void NearPoints::add(double u, double w, double z, int id) {
    cells_[key(cell(u), cell(w), cell(z))].push_back(id);
}

// Columns 1–2 and 3–4 of a view row are its two end points. View 1 gives b as -x and c as y, view
// 2 gives a as x and c as y, and view 3 gives a as y and b as -x.
Box3 views_box(const ThreeViewTables& t) {
    Box3 box;
    for (int v = 1; v <= 3; ++v)
        for (int r = 0; r < t.v3_cnt[v]; ++r)
            for (int c : {1, 3}) {
                const double x = t.v3_line[v](r, c), y = t.v3_line[v](r, c + 1);
                if (v == 1) box.widen(1, -x), box.widen(2, y);
                if (v == 2) box.widen(0, x), box.widen(2, y);
                if (v == 3) box.widen(0, y), box.widen(1, -x);
            }
    return box;
}

EdgeGrid::EdgeGrid(const ThreeViewTables& t, Box3 box, double tol)
    : t_(t), edges_(t.edge3d.data()), stride_(t.edge3d.stride()) {
    // A point on an edge (class 1 of pt_seg3d_class) lies within tol of the
    // edge's extent along it and within sqrt(max(tol, tol^2)) across it, give
    // or take the rounding of the squared distances (the scale terms).
    const FigTable& e = t.edge3d;
    // Each edge's two ends (columns 1–3 and 4–6) also widen the box, so edges lying beyond the
    // views still fall inside the grid.
    for (int r = 1; r <= t.edge3d_cnt; ++r)
        for (int col : {1, 4})
            for (int d = 0; d < 3; ++d) box.widen(d, e(r, col + d));
    double scale = 1, ext = 0;
    for (int d = 0; d < 3; ++d) {
        // An axis that nothing widened collapses to the single value 0.
        if (box.lo[d] > box.hi[d]) box.lo[d] = box.hi[d] = 0;
        scale = std::max({scale, std::fabs(box.lo[d]), std::fabs(box.hi[d])});
        ext = std::max(ext, box.hi[d] - box.lo[d]);
    }
    const double t1 = std::max(tol, 0.0);
    // Example: with tol = 0.5, reach is 1 + 2·sqrt(0.5) ≈ 2.414, plus the small scale terms.
    reach_ = 2 * t1 + 2 * std::sqrt(std::max(t1, t1 * t1) + 1e-13 * scale * scale) + 1e-9 * scale;
    // Example: with an extent of 320 and reach 2.4, the size is 10, giving 33 cells, which the
    // clamp below cuts to 32.
    size_ = std::max({ext / 32, reach_, 1e-9});
    lo_ = box.lo;
    for (int d = 0; d < 3; ++d)
        n_[d] = std::clamp(static_cast<int>((box.hi[d] - box.lo[d]) / size_) + 1, 1, 32);
    cells_.assign(static_cast<std::size_t>(n_[0] * n_[1] * n_[2]), {});
    for (int r = 1; r <= t.edge3d_cnt; ++r) insert(r);
}

// Coordinates outside the box clamp to the border cells, so far-off edges and points still meet
// there.
int EdgeGrid::index(int d, double x) const {
    const double q = std::floor((x - lo_[d]) / size_);
    return static_cast<int>(std::clamp(q, 0.0, double(n_[d] - 1)));
}

int EdgeGrid::cell_of(double a, double b, double c) const {
    return (index(0, a) * n_[1] + index(1, b)) * n_[2] + index(2, c);
}

void EdgeGrid::insert(int row) {
    const FigTable& e = t_.edge3d;
    std::array<int, 3> from{}, to{};
    long cells = 1;
    for (int d = 0; d < 3; ++d) {
        const double p = e(row, 1 + d), q = e(row, 4 + d);
        from[d] = index(d, std::min(p, q) - reach_);
        to[d] = index(d, std::max(p, q) + reach_);
        cells *= to[d] - from[d] + 1;
    }
    // Example: a span of 9×8×8 cells is 576, which exceeds 512, so the row goes to everywhere_.
    if (cells > 512) {  // a long slanted edge: looked at for every point
        everywhere_.push_back(row);
        return;
    }
    for (int i = from[0]; i <= to[0]; ++i)
        for (int j = from[1]; j <= to[1]; ++j)
            for (int k = from[2]; k <= to[2]; ++k)
                cells_[static_cast<std::size_t>((i * n_[1] + j) * n_[2] + k)].push_back(row);
}

EdgeAdder::EdgeAdder(ThreeViewTables& t, double tol)
    : t_(t), tol_(tol), grid_(t, views_box(t), tol) {}

// Point p has already passed holds in any_near, so only q's box test is repeated before the two
// exact on-segment tests.
bool EdgeGrid::lies_on(int r, const double* p, const double* q, double tol) const {
    const double* e = edges_ + r * stride_;
    return holds(r, q[0], q[1], q[2]) &&
           pt_seg3d_class(e[1], e[2], e[3], e[4], e[5], e[6], p[0], p[1], p[2], tol) == 1 &&
           pt_seg3d_class(e[1], e[2], e[3], e[4], e[5], e[6], q[0], q[1], q[2], tol) == 1;
}

bool EdgeAdder::covered(double a1, double b1, double c1, double a2, double b2, double c2) const {
    const double p[3] = {a1, b1, c1}, q[3] = {a2, b2, c2};
    return grid_.any_near(a1, b1, c1, [&](int i) { return grid_.lies_on(i, p, q, tol_); });
}

// A point meets an end when each coordinate is strictly within tol of that end.
bool EdgeAdder::meets_end(double a, double b, double c) const {
    const double* e = t_.edge3d.data();
    const int w = t_.edge3d.stride();
    return grid_.any_near(a, b, c, [&](int i) {
        for (const double* q : {e + i * w + 1, e + i * w + 4})
            if (std::fabs(a - q[0]) < tol_ && std::fabs(b - q[1]) < tol_ && std::fabs(c - q[2]) < tol_)
                return true;
        return false;
    });
}

// Returns true both when the edge is skipped and when it is added; it returns false only when
// push_edge3d fails. In mode 1, an edge is skipped unless both of its ends meet existing edge
// ends.
bool EdgeAdder::add(double a1, double b1, double c1, double a2, double b2, double c2, int mode) {
    if (covered(a1, b1, c1, a2, b2, c2)) return true;
    if (mode == 1 && (!meets_end(a1, b1, c1) || !meets_end(a2, b2, c2))) return true;
    if (!push_edge3d(t_, a1, b1, c1, a2, b2, c2)) return false;
    // Inserts the row numbered by the current edge3d_cnt, so later adds can find it.
    grid_.insert(t_.edge3d_cnt);
    return true;
}

}  // namespace lmx
