// The filing structures for many geometric tests over one list must decide
// as the plain tests over the whole list do: on random outlines and
// segments full of level and upright edges, shared ends, near misses and
// coordinates that are not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "main_program/projection/edge_bands.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/segment_grid.h"

namespace lmx {
namespace {

using Row = std::array<double, 5>;

// A value on a coarse grid, nudged by less than, about or more than the
// tolerance, now and then huge or not finite.
double coord(std::mt19937& rng) {
    static const double nudge[] = {0, 0, 0, 0, 1e-10, -1e-10, 1e-9, 3e-5, -3e-5, 0.37};
    const double v = double(static_cast<int>(rng() % 9) - 4) + nudge[rng() % 10];
    switch (rng() % 200) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return 1e12;
        default: return v;
    }
}

Row segment(std::mt19937& rng, const std::vector<Row>& earlier) {
    Row r{0, coord(rng), coord(rng), coord(rng), coord(rng)};
    switch (rng() % 5) {
        case 0: r[4] = r[2] + (rng() % 2 ? 0 : 1e-12); break;  // level
        case 1: r[3] = r[1] + (rng() % 2 ? 0 : 1e-12); break;  // upright
        case 2:  // from an end of an earlier one
            if (!earlier.empty()) {
                const Row& e = earlier[rng() % earlier.size()];
                r[1] = e[rng() % 2 ? 1 : 3] + (rng() % 3 ? 0 : 5e-10);
                r[2] = e[rng() % 2 ? 2 : 4];
            }
            break;
        case 3:  // a few times the tolerance long
            r[3] = r[1] + 2e-5;
            r[4] = r[2] + (rng() % 2 ? 0 : 1e-5);
            break;
        default: break;
    }
    return r;
}

TEST(EdgeBands, DecideAsTheWholeOutline) {
    std::mt19937 rng(17);
    using Check = bool (*)(const EdgeTable&, int, double, double);
    const Check checks[] = {out_chk_t1, in_chk_t4, out_chk_t4};
    int inside = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Row> edges;
        const int n = 1 + static_cast<int>(rng() % 14);
        for (int i = 0; i < n; ++i) edges.push_back(segment(rng, edges));
        const EdgeTable table(edges.data());
        const EdgeBands bands(table, n);
        for (int k = 0; k < 80; ++k) {
            double x = coord(rng), y = coord(rng);
            if (k % 3 == 0) {  // on or beside an edge
                const Row& e = edges[rng() % edges.size()];
                const double t = std::array{0.0, 1.0, 0.5, 0.25}[rng() % 4];
                x = e[1] + t * (e[3] - e[1]) + std::array{0.0, 1e-10, -2e-9}[rng() % 3];
                y = e[2] + t * (e[4] - e[2]);
            }
            for (Check check : checks) {
                const bool want = check(table, n, x, y);
                ASSERT_EQ(bands.test(check, x, y), want) << round << " " << k << " at " << x << ", " << y;
                inside += !want;
            }
        }
    }
    EXPECT_GT(inside, 1000);  // the points are not all outside
}

TEST(SegmentGrid, ListsEverySegmentACrossingIsFoundWith) {
    std::mt19937 rng(23);
    int crossings = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Row> segs;
        SegmentGrid grid;
        const int n = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) {
            segs.push_back(segment(rng, segs));
            grid.add(segs.back()[1], segs.back()[2], segs.back()[3], segs.back()[4]);
        }
        grid.build();
        for (int k = 0; k < 40; ++k) {
            Row q = segment(rng, segs);
            if (k % 4 == 0) {  // square across the line of one, just past its end
                const Row& s = segs[rng() % segs.size()];
                const double t = std::array{1.5, -0.5, 1.0 + 1e-6}[rng() % 3];
                const double x = s[1] + t * (s[3] - s[1]), y = s[2] + t * (s[4] - s[2]);
                const double dx = (s[3] - s[1]) * 1e3, dy = (s[4] - s[2]) * 1e3;
                q = {0, x - dy, y + dx, x + dy, y - dx};
            }
            const std::vector<int> near = grid.near(q[1], q[2], q[3], q[4]);
            ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
            for (int i = 0; i < n; ++i) {
                const Row& s = segs[i];
                const GeoPt as_first = seg_cross(s[1], s[2], s[3], s[4], q[1], q[2], q[3], q[4]);
                const GeoPt as_second = seg_cross(q[1], q[2], q[3], q[4], s[1], s[2], s[3], s[4]);
                if (!as_first.found() && !as_second.found()) continue;
                ++crossings;
                ASSERT_TRUE(std::binary_search(near.begin(), near.end(), i)) << round << " " << k << " " << i;
            }
        }
    }
    EXPECT_GT(crossings, 5000);
}

}  // namespace
}  // namespace lmx
