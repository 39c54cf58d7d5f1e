#include "main_program/projection/segment_grid.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/geometry.h"

namespace lmx {

// A crossing passes the end tests of a segment P-Q of length L when it lies
// within sqrt(L^2 + tol) of P and of Q, so (by the parallelogram law) within
// sqrt(0.75 L^2 + tol) of the middle; a crossing taken at a shared end lies
// within tol of an end. The box of that disc is widened by sqrt(tol) and by
// a little for the rounding of the tests.
SegmentGrid::Box SegmentGrid::box_of(double x1, double y1, double x2, double y2) {
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    const double l2 = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    const double r = std::sqrt(0.75 * l2 + kGeoTol) * (1 + 1e-9) + std::sqrt(kGeoTol) +
                     1e-9 * (1 + std::fabs(mx) + std::fabs(my));
    return {mx - r, my - r, mx + r, my + r};
}

bool SegmentGrid::finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

void SegmentGrid::add(double x1, double y1, double x2, double y2) { boxes_.push_back(box_of(x1, y1, x2, y2)); }

int SegmentGrid::cell(double v, double origin, double per_unit) const {
    const double k = (v - origin) * per_unit;
    return k >= side_ - 1 ? side_ - 1 : std::max(static_cast<int>(k), 0);
}

void SegmentGrid::build() {
    const int n = static_cast<int>(boxes_.size());
    seen_.assign(boxes_.size(), 0);
    double x1 = 0, y1 = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const Box& b = boxes_[i];
        if (!finite(b)) {
            everywhere_.push_back(i);
            continue;
        }
        x0_ = any ? std::min(x0_, b.x0) : b.x0;
        y0_ = any ? std::min(y0_, b.y0) : b.y0;
        x1 = any ? std::max(x1, b.x1) : b.x1;
        y1 = any ? std::max(y1, b.y1) : b.y1;
        any = true;
    }
    side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))) + 1, 1, 256);
    sx_ = x1 > x0_ ? side_ / (x1 - x0_) : 0.0;
    sy_ = y1 > y0_ ? side_ / (y1 - y0_) : 0.0;
    if (!std::isfinite(sx_)) sx_ = 0;
    if (!std::isfinite(sy_)) sy_ = 0;
    cells_.assign(static_cast<std::size_t>(side_) * side_, {});
    for (int i = 0; i < n; ++i) {
        const Box& b = boxes_[i];
        if (!finite(b)) continue;
        for (int r = cell(b.y0, y0_, sy_); r <= cell(b.y1, y0_, sy_); ++r)
            for (int c = cell(b.x0, x0_, sx_); c <= cell(b.x1, x0_, sx_); ++c)
                cells_[static_cast<std::size_t>(r) * side_ + c].push_back(i);
    }
}

const std::vector<int>& SegmentGrid::near(double x1, double y1, double x2, double y2) {
    found_.clear();
    const Box q = box_of(x1, y1, x2, y2);
    if (!finite(q) || cells_.empty()) {
        for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) found_.push_back(i);
        return found_;
    }
    ++query_;
    for (int r = cell(q.y0, y0_, sy_); r <= cell(q.y1, y0_, sy_); ++r)
        for (int c = cell(q.x0, x0_, sx_); c <= cell(q.x1, x0_, sx_); ++c)
            for (int i : cells_[static_cast<std::size_t>(r) * side_ + c]) {
                const Box& b = boxes_[i];
                if (seen_[i] == query_ || b.x0 > q.x1 || q.x0 > b.x1 || b.y0 > q.y1 || q.y0 > b.y1) continue;
                seen_[i] = query_;
                found_.push_back(i);
            }
    found_.insert(found_.end(), everywhere_.begin(), everywhere_.end());
    std::sort(found_.begin(), found_.end());
    return found_;
}

}  // namespace lmx
