/*
 * Files an outline's edges into horizontal bands so that a point test scans only the edges that
 * could matter at the point's y. The constructor widens each edge's y range and left x by a
 * tolerance. It puts edges with non-finite reach into everywhere_ and spreads the rest over up to
 * 4096 equal bands between y0_ and y1_. test hands the caller's check function the point's band
 * instead of the whole table.
 */
#include "main_program/projection/edge_bands.h"

#include <algorithm>
#include <cmath>

namespace lmx {

EdgeBands::EdgeBands(const EdgeTable& t, int count) : table_(t), count_(count) {
    const int n = t.end(count);
    struct Reach {
        Edge e;
        double lo, hi, left;
        bool finite;
    };
    std::vector<Reach> filed;
    filed.reserve(static_cast<std::size_t>(std::max(n, 0)));
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const Edge e{0, t.x1(i), t.y1(i), t.x2(i), t.y2(i)};
        const double lo = std::min(e[2], e[4]), hi = std::max(e[2], e[4]);
        // Ends within the tolerance of a point, and (a level edge) the
        // cross product of the on-edge test below it.
        double widen = 4 * kGeoTol + 1e-12 * (std::fabs(lo) + std::fabs(hi));
        // A zero-length edge divides by zero here, and the infinite widening marks it non-finite,
        // so it goes into every band.
        if (e[2] == e[4]) widen += 4 * kGeoTol / std::fabs(e[3] - e[1]);
        // Likewise in x: an upright edge holds points beside it within the
        // tolerance over its height.
        const double x_lo = std::min(e[1], e[3]);
        double widen_x = 4 * kGeoTol + 1e-12 * (std::fabs(e[1]) + std::fabs(e[3]));
        if (e[1] == e[3]) widen_x += 4 * kGeoTol / std::fabs(e[4] - e[2]);
        const bool finite = std::isfinite(e[1]) && std::isfinite(e[3]) && std::isfinite(lo - widen) &&
                            std::isfinite(hi + widen) && std::isfinite(x_lo - widen_x);
        filed.push_back({e, lo - widen, hi + widen, x_lo - widen_x, finite});
        if (!finite) {
            everywhere_.push_back(e);
            continue;
        }
        // The first finite edge seeds y0_ and y1_; later edges only stretch them.
        y0_ = any ? std::min(y0_, lo - widen) : lo - widen;
        y1_ = any ? std::max(y1_, hi + widen) : hi + widen;
        any = true;
    }
    if (!any) return;
    // One band per edge, at least 1 and at most 4096.
    const int count_bands = std::clamp(n, 1, 4096);
    // When every reach has the same y, scale_ is 0 and every y maps to band 0.
    scale_ = y1_ > y0_ ? count_bands / (y1_ - y0_) : 0.0;
    if (!std::isfinite(scale_)) scale_ = 0.0;
    bands_.assign(static_cast<std::size_t>(count_bands), {});
    // 1e300 marks an empty band, so any x falls left of it and the check sees no edges.
    left_.assign(static_cast<std::size_t>(count_bands), 1e300);
    for (const Reach& r : filed) {
        // A non-finite edge spans all bands and pulls left_ to -1e300, so no band holding it is
        // skipped by x.
        const int from = r.finite ? band(r.lo) : 0;
        const int to = r.finite ? band(r.hi) : count_bands - 1;
        for (int b = from; b <= to; ++b) {
            bands_[static_cast<std::size_t>(b)].push_back(r.e);
            left_[static_cast<std::size_t>(b)] =
                r.finite ? std::min(left_[static_cast<std::size_t>(b)], r.left) : -1e300;
        }
    }
}

// Monotone in y, so an edge whose reach holds y is filed in y's band.
int EdgeBands::band(double y) const {
    const double k = (y - y0_) * scale_;
    const int last = static_cast<int>(bands_.size()) - 1;
    // Clamps to 0 below and to the last band above. Example: y0_ 0, y1_ 10 and 4 bands give scale_
    // 0.4, so y 10 gives k 4, which maps to band 3.
    return k >= last ? last : std::max(static_cast<int>(k), 0);
}

bool EdgeBands::test(Check check, double x, double y) const {
    // A non-finite point is checked against the whole table.
    if (!std::isfinite(x) || !std::isfinite(y)) return check(table_, count_, x, y);
    if (bands_.empty() || y < y0_ || y > y1_)
        return check(EdgeTable(everywhere_.data()), static_cast<int>(everywhere_.size()), x, y);
    const auto b = static_cast<std::size_t>(band(y));
    // The point is left of every edge in its band, so check runs over zero edges.
    if (x < left_[b]) return check(EdgeTable(nullptr, 5), 0, x, y);
    return check(EdgeTable(bands_[b].data()), static_cast<int>(bands_[b].size()), x, y);
}

}  // namespace lmx
