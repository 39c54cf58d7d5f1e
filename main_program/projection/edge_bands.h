// The edges of an outline filed in horizontal bands, for many point tests
// against one outline (out_chk_t1, in_chk_t4, out_chk_t4). Each edge is
// filed in the bands that the y range in which it can hold a point or cross
// a point's ray reaches (its own range, widened by what the on-edge test
// tolerates); a point is tested against the edges of its band only, in
// their order, which decide as the whole outline does, since no other edge
// can hold the point or cross its ray. Edges that may hold a point anywhere
// (a coordinate not finite) are in every band. A point left of the x reach
// of every edge of its band meets none of them: the ray runs away from them.
#pragma once

#include <array>
#include <vector>

#include "main_program/projection/geometry.h"

namespace lmx {

class EdgeBands {
public:
    // Rows 0..count-1 of `t`, which must outlive the bands.
    EdgeBands(const EdgeTable& t, int count);
    using Check = bool (*)(const EdgeTable&, int, double, double);
    // check(t, count, x, y), faster.
    bool test(Check check, double x, double y) const;

private:
    using Edge = std::array<double, 5>;  // columns 0..4 of an outline row
    int band(double y) const;

    EdgeTable table_;
    int count_;
    std::vector<Edge> everywhere_;
    std::vector<std::vector<Edge>> bands_;
    std::vector<double> left_;  // per band, the least x an edge of it reaches
    double y0_ = 0, y1_ = 0, scale_ = 0;
};

}  // namespace lmx
