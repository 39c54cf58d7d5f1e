// Point-in-outline tests: a horizontal ray from the point towards smaller x,
// decided by the parity of its crossings with the outline's edges.
#include "main_program/projection/geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lmx {

namespace {

enum class Side {
    LeftOfTol,    // X < x - tol
    UpToTol,      // X <= x + tol
    StrictLeft,   // X < x
};

bool counted(Side side, double cx, double x) {
    switch (side) {
        case Side::LeftOfTol: return cx < x - kGeoTol;
        case Side::UpToTol: return cx <= x + kGeoTol;
        case Side::StrictLeft: return cx < x;
    }
    return false;
}

bool on_some_edge(const EdgeTable& t, int first, int count, double x, double y) {
    const int end = t.end(count);
    for (int i = first; i < end; ++i) {
        if (pt_on_seg(t.x1(i), t.y1(i), t.x2(i), t.y2(i), x, y)) return true;
    }
    return false;
}

// Vertex-corrected count: horizontal edges are skipped; a crossing at an end
// of its edge is noted by the side its other end lies on, and the smaller
// number of notes is taken off, so a vertex the outline passes through counts
// once and one where it turns back counts twice.
int count_vertex_corrected(const EdgeTable& t, int first, int count, double x, double y, Side side) {
    const int end = t.end(count);
    int n = 0;
    int ups = 0;
    int downs = 0;
    for (int i = first; i < end; ++i) {
        const double x1 = t.x1(i), y1 = t.y1(i), x2 = t.x2(i), y2 = t.y2(i);
        if (std::fabs(y1 - y2) <= kGeoTol) continue;
        const double cx = hline_x(x1, y1, x2, y2, y);
        if (cx == kNoResult || !counted(side, cx, x)) continue;
        ++n;
        double other_y;
        if (std::fabs(cx - x1) < kGeoTol && std::fabs(y - y1) < kGeoTol) other_y = y2;
        else if (std::fabs(cx - x2) < kGeoTol && std::fabs(y - y2) < kGeoTol) other_y = y1;
        else continue;
        if (y < other_y) ++ups;
        else if (y > other_y) ++downs;
    }
    if (ups > 0 && downs > 0) n -= std::min(ups, downs);
    return n;
}

// Distinct crossings: a crossing within tol of an earlier one is dropped (with
// as many entries as it matches), so edges meeting at a vertex on the ray
// count once. The list grows as needed, so any number of crossings is exact.
int count_distinct(const EdgeTable& t, int first, int count, double x, double y, Side side) {
    const int end = t.end(count);
    std::vector<double> list;
    for (int i = first; i < end; ++i) {
        const double cx = hline_x(t.x1(i), t.y1(i), t.x2(i), t.y2(i), y);
        if (cx == kNoResult || !counted(side, cx, x)) continue;
        const std::size_t dups = static_cast<std::size_t>(std::count_if(
            list.begin(), list.end(), [cx](double e) { return std::fabs(e - cx) < kGeoTol; }));
        list.push_back(cx);
        list.resize(list.size() - std::min(dups, list.size()));
    }
    return static_cast<int>(list.size());
}

bool odd(int n) { return n % 2 != 0; }

// Probe point just right of the first line, walking from its first end.
bool probe_right_inside(const EdgeTable& t, int cnt,
                        bool (*inside)(const EdgeTable&, int, double, double)) {
    if (t.end(cnt) <= 0) return false;  // no outline: nothing is inside
    const double x1 = t.x1(0), y1 = t.y1(0), x2 = t.x2(0), y2 = t.y2(0);
    const double mx = (x1 + x2) / 2.0;
    const double my = (y1 + y2) / 2.0;
    const double phi = ang_2p(x1, y1, x2, y2) - kPi / 2.0;
    return inside(t, cnt, pol_x(mx, phi, 0.00001), pol_y(my, phi, 0.00001));
}

}  // namespace

bool out_chk_t1(const EdgeTable& outl_line, int outl_cnt, double x, double y) {
    if (on_some_edge(outl_line, 0, outl_cnt, x, y)) return true;
    return !odd(count_vertex_corrected(outl_line, 0, outl_cnt, x, y, Side::LeftOfTol));
}

bool in_chk_t2(const EdgeTable& ring1_line, int ring1_cnt, double x, double y) {
    if (on_some_edge(ring1_line, 1, ring1_cnt, x, y)) return true;
    return odd(count_distinct(ring1_line, 1, ring1_cnt, x, y, Side::UpToTol));
}

bool in_chk_t3(const EdgeTable& ring2_line, int ring2_cnt, double x, double y) {
    if (on_some_edge(ring2_line, 1, ring2_cnt, x, y)) return true;
    return odd(count_distinct(ring2_line, 1, ring2_cnt, x, y, Side::UpToTol));
}

bool in_chk_t4(const EdgeTable& pti, int wk_cnt, double x, double y) {
    if (on_some_edge(pti, 0, wk_cnt, x, y)) return true;
    return odd(count_vertex_corrected(pti, 0, wk_cnt, x, y, Side::UpToTol));
}

bool out_chk_t4(const EdgeTable& pti, int wk_cnt, double x, double y) {
    if (on_some_edge(pti, 0, wk_cnt, x, y)) return true;
    return !odd(count_distinct(pti, 0, wk_cnt, x, y, Side::UpToTol));
}

bool in_chk_t5(const EdgeTable& wk_dat, int wk_cnt, double x, double y) {
    return odd(count_distinct(wk_dat, 0, wk_cnt, x, y, Side::StrictLeft));
}

bool in_chk_t6(const EdgeTable& fig_line, int proj_cnt, double x, double y) {
    return odd(count_distinct(fig_line, 0, proj_cnt, x, y, Side::StrictLeft));
}

bool inside_right_t5(const EdgeTable& wk_dat, int wk_cnt) {
    return probe_right_inside(wk_dat, wk_cnt, in_chk_t5);
}

bool inside_right_t6(const EdgeTable& fig_line, int proj_cnt) {
    return probe_right_inside(fig_line, proj_cnt, in_chk_t6);
}

}  // namespace lmx
