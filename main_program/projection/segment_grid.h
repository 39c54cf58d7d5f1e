// Segments filed in a grid of cells for many crossing searches over one
// list. Each segment is filed by the box in which seg_cross can place a
// crossing with it, in either role: the crossing lies within the distance
// that its end tests allow from both ends, so within a disc about the
// segment's middle, widened for rounding. A query lists the segments whose
// boxes meet the query segment's: every segment that seg_cross can find
// crossing it, and a few more.
#pragma once

#include <cstdint>
#include <vector>

namespace lmx {

class SegmentGrid {
public:
    // Segments get the ids 0, 1, 2, ... in the order they are added.
    void add(double x1, double y1, double x2, double y2);
    // Files the segments; once, after the adds.
    void build();
    // Ids of the segments whose boxes meet that of (x1, y1)-(x2, y2), in
    // ascending order.
    const std::vector<int>& near(double x1, double y1, double x2, double y2);

private:
    struct Box {
        double x0, y0, x1, y1;
    };
    static Box box_of(double x1, double y1, double x2, double y2);
    static bool finite(const Box& b);
    // The cell along one axis of v, for the grid's origin and cells per unit there.
    int cell(double v, double origin, double per_unit) const;

    std::vector<Box> boxes_;
    std::vector<int> everywhere_;  // boxes that are not finite
    std::vector<std::vector<int>> cells_;
    int side_ = 0;  // cells along each axis
    double x0_ = 0, y0_ = 0, sx_ = 0, sy_ = 0;  // cells per unit
    std::vector<std::uint32_t> seen_;
    std::uint32_t query_ = 0;
    std::vector<int> found_;
};

}  // namespace lmx
