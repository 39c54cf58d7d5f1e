#include "main_program/editing/outline_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "main_program/projection/geometry.h"
#include "main_program/projection/segment_grid.h"

namespace lmx {

const char* const kOutlineLimitMessage =
    "閉図形が見つからないか、２重の線で\r描かれている可能性があります。\r"
    "複雑な形状の場合、LUMAREX.INIの\rSearchMaxの値を増やしてください。";

namespace {

constexpr int kLastStep = EditState::kOutSteps - 1;  // out_pt rows 0..1000

bool same_pt(double x1, double y1, double x2, double y2) {
    return std::fabs(x1 - x2) < kGeoTol && std::fabs(y1 - y2) < kGeoTol;
}

bool is_start(const EditState& e, double x, double y) { return same_pt(x, y, e.out_st_x, e.out_st_y); }

int line_count(Editing p) { return std::clamp<int>(p.fig.wk_cnt, 0, p.fig.fig_line.rows()); }

// The line list filed for the crossing searches.
SegmentGrid file_lines(Editing p) {
    const FigTable& lines = p.fig.fig_line;
    SegmentGrid grid;
    for (int i = 0; i < line_count(p); ++i) grid.add(lines(i, 1), lines(i, 2), lines(i, 3), lines(i, 4));
    grid.build();
    return grid;
}

}  // namespace

bool near_int_pdxf(Editing p, SegmentGrid& grid, double px, double py, double qx, double qy) {
    EditState& e = p.edit;
    const FigTable& lines = p.fig.fig_line;
    const int k = std::clamp<int>(e.out_cnt, 0, kLastStep);
    e.int_sx = px;
    e.int_sy = py;
    e.int_found = 0;
    e.int_hit_cnt = 0;
    double best = 0.0;
    for (int i : grid.near(px, py, qx, qy)) {
        const double x1 = lines(i, 1), y1 = lines(i, 2), x2 = lines(i, 3), y2 = lines(i, 4);
        const GeoPt c = seg_cross(x1, y1, x2, y2, px, py, qx, qy);
        const double cx = c.x, cy = c.y;
        if (!(cx < kNoResult && cy < kNoResult)) continue;
        const double d = dist_2p(cx, cy, px, py);
        if (!(d > kGeoTol)) continue;
        if (pt_on_seg(x1, y1, x2, y2, px, py)) continue;
        if (e.int_found == 0 || d < best - kGeoTol) {
            best = d;
            e.int_hit[k][0] = static_cast<std::int16_t>(i);
            e.int_x = cx;
            e.int_y = cy;
            e.int_hit_cnt = 1;
            e.int_found = 1;
        } else if (std::fabs(best - d) < kGeoTol && e.int_hit_cnt < EditState::kOutHits) {
            e.int_hit[k][e.int_hit_cnt] = static_cast<std::int16_t>(i);
            ++e.int_hit_cnt;
        }
    }
    return e.int_found == 1;
}

namespace {

// The kind code a new vertex takes: that of the line hit at it in the place
// of the candidate being tried, or of the first line hit there.
double vertex_kind(Editing p, int k) {
    const EditState& e = p.edit;
    if (e.int_hit_cnt <= 0) return 0.0;
    const int c = e.out_cand_idx[k - 1];
    const int h = (c >= 0 && c < e.int_hit_cnt) ? c : 0;
    const int line = e.int_hit[k - 1][h];
    return (line >= 0 && line < line_count(p)) ? p.fig.fig_line(line, 0) : 0.0;
}

}  // namespace

void sort_dir_pdxf(Editing p, int k) {
    EditState& e = p.edit;
    const FigTable& lines = p.fig.fig_line;
    const double vx = e.int_x;
    const double vy = e.int_y;
    e.out_pt(k, 0) = vertex_kind(p, k);
    e.out_pt(k, 1) = vx;
    e.out_pt(k, 2) = vy;

    const int prev_c = std::clamp<int>(e.out_cand_idx[k - 1], 0, EditState::kOutCands - 1);
    const EditState::OutCand heading = e.out_cand[k - 1][prev_c];
    const double back = ang_2p(vx, vy, e.out_pt(k - 1, 1), e.out_pt(k - 1, 2));

    struct Entry {
        double x, y, a;
    };
    std::vector<Entry> entries;
    const int n_lines = line_count(p);
    for (int h = 0; h < e.int_hit_cnt; ++h) {
        const int j = e.int_hit[k - 1][h];
        if (j < 0 || j >= n_lines) continue;
        for (int end = 0; end < 2; ++end) {
            const double ex = lines(j, 1 + 2 * end);
            const double ey = lines(j, 2 + 2 * end);
            if (std::fabs(ex - vx) <= kGeoTol && std::fabs(ey - vy) <= kGeoTol) continue;
            const double a = ang_norm(ang_2p(vx, vy, ex, ey) - back);
            if (!(a > kGeoTol)) continue;  // straight back (or no angle)
            entries.push_back({ex, ey, a});
        }
    }
    if (vx != heading.x || vy != heading.y) {
        const double a = ang_norm(ang_2p(vx, vy, heading.x, heading.y) - back);
        if (!std::isnan(a)) entries.push_back({heading.x, heading.y, a});
    }
    // Ascending angle; among equal angles the entry collected first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return l.a < r.a; });
    const int n = std::min<int>(static_cast<int>(entries.size()), EditState::kOutCands);
    for (int i = 0; i < n; ++i) e.out_cand[k][i] = {entries[i].x, entries[i].y};
    e.out_cand_cnt[k] = static_cast<std::int16_t>(n);
    // A dead end along a line drawn twice.
    if (n == 0 && e.int_hit_cnt == 1) e.out_stop = 1;
}

namespace {

// A forward step is fixed by the vertex it leaves and the far point it heads
// for: the crossing it finds, the vertex made there and the directions tried
// from it follow from these four values alone, whatever the path before.
// The walk remembers each step whose whole subtree it backed out of, with
// the height of that subtree (how many steps below it the deepest crossing
// was found). Met again at step k, such a step fails again unless k + height
// reaches the step limit, where the walk goes down it and meets the limit as
// before. So no subtree is walked twice.
struct StepKey {
    std::uint64_t px, py, qx, qy;
    bool operator==(const StepKey&) const = default;
};

struct StepKeyHash {
    std::size_t operator()(const StepKey& k) const {
        std::uint64_t h = k.px;
        for (std::uint64_t v : {k.py, k.qx, k.qy}) h = (h ^ v) * 0x9E3779B97F4A7C15ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

struct Walk {
    SegmentGrid lines;
    int search_max = 0;
    std::unordered_map<StepKey, int, StepKeyHash> failed;  // step -> height
    std::vector<StepKey> made_by;  // per vertex: the step that made it
    std::vector<int> height;       // per vertex: the height of its step so far
    long long searches = 0;        // crossing searches made

    bool find(Editing p, double px, double py, double qx, double qy) {
        ++searches;
        return near_int_pdxf(p, lines, px, py, qx, qy);
    }
    // Vertex k, made by `step`, gets its directions.
    void enter(Editing p, int k, const StepKey& step) {
        const auto at = static_cast<std::size_t>(k);
        if (at >= made_by.size()) {
            made_by.resize(at + 1);
            height.resize(at + 1);
        }
        made_by[at] = step;
        height[at] = 0;
        sort_dir_pdxf(p, k);
    }
    // The height of a step whose subtree failed, else -1.
    int known_height(const StepKey& step) const {
        if (failed.empty()) return -1;
        const auto known = failed.find(step);
        return known == failed.end() ? -1 : known->second;
    }
    // A step from vertex k failed with subtree height h.
    void failed_below(int k, int h) {
        int& mine = height[static_cast<std::size_t>(k)];
        mine = std::max(mine, h + 1);
    }
    // Every way from vertex k (k >= 1) failed: back to the vertex before.
    void leave(EditState& e, int k) {
        const int h = height[static_cast<std::size_t>(k)];
        failed.insert_or_assign(made_by[static_cast<std::size_t>(k)], h);
        failed_below(k - 1, h);
        e.out_cnt = static_cast<std::int16_t>(k - 1);
        ++e.out_cand_idx[k - 1];
    }
};

StepKey step_key(double px, double py, double qx, double qy) {
    return {std::bit_cast<std::uint64_t>(px), std::bit_cast<std::uint64_t>(py), std::bit_cast<std::uint64_t>(qx),
            std::bit_cast<std::uint64_t>(qy)};
}

// The walk cannot go on from step k with candidate c: the next candidate of
// the step, else back to the step before. False when the search is over.
bool dead_end(Walk& w, EditState& e, int k, int c) {
    if (c + 1 < e.out_cand_cnt[k]) {
        e.out_cand_idx[k] = static_cast<std::int16_t>(c + 1);
        return true;
    }
    if (k == 0) {
        e.out_result = 2;
        return false;
    }
    e.out_back = 1;
    w.leave(e, k);
    return true;
}

void limit_reached(forms::Prompter& prompter) {
    prompter.msg_box(kOutlineLimitMessage, forms::MsgButtons::Ok, forms::MsgIcon::None);
}

// One transition of the walk; false when the search ends.
bool trace_outline(Editing p, Walk& w, forms::Prompter& prompter) {
    EditState& e = p.edit;
    const int k = e.out_cnt;
    const int c = e.out_cand_idx[k];
    if (e.out_stop == 1) return false;

    if (e.out_back == 1) {
        if (c < e.out_cand_cnt[k]) {
            e.out_back = 0;
            return true;
        }
        if (k == 0) {
            e.out_result = 2;
            return false;
        }
        w.leave(e, k);
        return true;
    }

    // A step without a candidate left (several lines hit, no way on) is a
    // dead end like a way that meets nothing.
    if (c < 0 || c >= e.out_cand_cnt[k]) return dead_end(w, e, k, c);

    const EditState::OutCand q = e.out_cand[k][c];
    const double px = e.out_pt(k, 1), py = e.out_pt(k, 2);
    const StepKey step = step_key(px, py, q.x, q.y);
    if (const int h = w.known_height(step); h >= 0 && k + h < w.search_max) {
        w.failed_below(k, h);
        return dead_end(w, e, k, c);
    }
    const bool hit = w.find(p, px, py, q.x, q.y);
    if (!hit) {
        if (!is_start(e, q.x, q.y)) return dead_end(w, e, k, c);
        if (k + 1 > kLastStep) {
            limit_reached(prompter);
            return false;
        }
        e.out_cnt = static_cast<std::int16_t>(k + 1);
        e.out_pt(k + 1, 1) = e.out_st_x;
        e.out_pt(k + 1, 2) = e.out_st_y;
        e.out_result = 1;
        return false;
    }
    const bool closing = is_start(e, e.int_x, e.int_y);
    if ((!closing && k >= w.search_max) || k + 1 > kLastStep) {
        limit_reached(prompter);
        return false;
    }
    e.out_cnt = static_cast<std::int16_t>(k + 1);
    if (closing) {
        e.out_result = 1;
        sort_dir_pdxf(p, k + 1);
        return false;
    }
    e.out_cand_idx[k + 1] = 0;
    w.enter(p, k + 1, step);
    return true;
}

}  // namespace

void drop_close_pt(Editing p) {
    EditState& e = p.edit;
    const int n = e.out_cnt;
    // Rows 1 and n - 1 are distinct rows only from three edges on.
    if (n < 3 || n > kLastStep) return;
    if (!same_pt(e.out_pt(1, 1), e.out_pt(1, 2), e.out_pt(n - 1, 1), e.out_pt(n - 1, 2))) return;
    for (int i = 1; i <= n - 1; ++i)
        for (int col = 0; col < 3; ++col) e.out_pt(i - 1, col) = e.out_pt(i, col);
    e.out_cnt = static_cast<std::int16_t>(n - 2);
}

long long auto_outline(Editing p, forms::Prompter& prompter) {
    const long long searches = outline_walk(p, prompter);
    if (p.edit.out_result == 1) drop_close_pt(p);
    return searches;
}

long long outline_walk(Editing p, forms::Prompter& prompter) {
    EditState& e = p.edit;
    e.out_cnt = 0;
    e.out_result = 0;
    e.out_back = 0;
    e.out_stop = 0;
    e.out_cand_idx[0] = 0;
    e.out_cand_cnt[0] = 0;

    Walk w;
    w.lines = file_lines(p);
    w.search_max = std::min<int>(p.settings.search_max, kLastStep);
    if (!w.find(p, e.out_st_x, e.out_st_y, e.out_cand[0][0].x, e.out_cand[0][0].y)) return w.searches;
    e.out_cnt = 1;
    e.out_cand_idx[1] = 0;
    w.enter(p, 1, step_key(e.out_st_x, e.out_st_y, e.out_cand[0][0].x, e.out_cand[0][0].y));
    while (trace_outline(p, w, prompter)) {
    }
    return w.searches;
}

}  // namespace lmx
