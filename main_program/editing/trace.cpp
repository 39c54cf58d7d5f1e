/*
 * Finds the display-list line nearest the pointer and grows a chain of joined lines from it.
 * trace_hover scans every row of tmp_dat, while trace_add looks only at the chain's last line and
 * its candidates, so a held button can only move along joined lines. near_prev carries the
 * previous nearest line between calls, so the chain changes only when the nearest line changes.
 * trace_chain_cand refreshes trace_cand at the chain's new last position.
 */
#include "main_program/editing/trace.h"

#include <algorithm>

#include "main_program/editing/edit_window.h"

namespace lmx {
namespace {

using edit_detail::same_pt;

constexpr int kColEndMark = 12;
constexpr int kColTraced = 13;

// idx -1 means no line has been offered yet.
struct Nearest {
    int idx = -1;
    double d = 0.0;
};

// Offers display-list row i to the nearest-line search at (x, y): it
// replaces the best only when strictly nearer.
void offer(const FigTable& t, int i, double x, double y, Nearest& best) {
    // A row for which perp_foot_clamp finds no foot is skipped.
    const FootResult f = perp_foot_clamp(t(i, 1), t(i, 2), t(i, 3), t(i, 4), x, y);
    if (!f.pt.found()) return;
    const double d = dist2_2p(x, y, f.pt.x, f.pt.y);
    // Strictly nearer only: on a tie the row offered first stays. In trace_hover that is the lower
    // index; in trace_add it is the chain's last line.
    if (best.idx < 0 || d < best.d) best = {i, d};
}

// near_idx, near_end and the nearer end point (the start only when strictly
// nearer), with the end-point marker.
void take_nearest(const RedrawOf<Editing>& r, int i, double x, double y) {
    Editing p = r.p;
    const FigTable& t = p.fig.tmp_dat;
    ModeState& m = p.mode;
    m.near_idx = i;
    // On equal distances the end (columns 3 and 4) is taken, near_end 2.
    const bool start = dist2_2p(x, y, t(i, 1), t(i, 2)) < dist2_2p(x, y, t(i, 3), t(i, 4));
    m.near_end = start ? 1 : 2;
    m.near_x = start ? t(i, 1) : t(i, 3);
    m.near_y = start ? t(i, 2) : t(i, 4);
    r.canvas.circle(m.near_x, m.near_y, edit_detail::marker_radius(p), pal_color(p, kColEndMark));
}

void draw_traced(const RedrawOf<Editing>& r, int i) {
    const FigTable& t = r.p.fig.tmp_dat;
    r.canvas.set_draw_width(3);
    r.canvas.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), pal_color(r.p, kColTraced));
    r.canvas.set_draw_width(1);
}

// tmp_cnt is clamped to the table's rows, so a negative or oversized count never indexes past
// tmp_dat.
int list_rows(const FigureTables& fig) { return std::clamp<int>(fig.tmp_cnt, 0, fig.tmp_dat.rows()); }

}  // namespace

void trace_hover(const RedrawOf<Editing>& r, double x, double y) {
    // (0, 0) is treated as no pointer position and changes nothing.
    if (x == 0 && y == 0) return;
    Editing p = r.p;
    EditState& e = p.edit;
    const FigTable& t = p.fig.tmp_dat;
    Nearest best;
    for (int i = 0; i < list_rows(p.fig); ++i) offer(t, i, x, y, best);
    if (best.idx < 0) return;
    r.canvas.refresh();
    take_nearest(r, best.idx, x, y);
    draw_traced(r, best.idx);
    // Only a change of nearest line restarts the chain; staying on the same line keeps a chain
    // that trace_add has grown.
    if (p.mode.near_idx != e.near_prev) {
        e.trace_cnt = 1;
        e.trace_idx[0] = static_cast<std::int16_t>(best.idx);
        trace_chain_cand(p);
    }
    e.near_prev = p.mode.near_idx;
}

void trace_add(const RedrawOf<Editing>& r, double x, double y) {
    Editing p = r.p;
    EditState& e = p.edit;
    if (e.trace_cnt < 1) return;
    const int s = e.trace_cnt - 1;
    const int cands = e.trace_cand_cnt[static_cast<std::size_t>(s)];
    // Without candidates the last line has no joined line, so nothing can be traced onward.
    if (cands == 0 || (x == 0 && y == 0)) return;
    const FigTable& t = p.fig.tmp_dat;
    const int rows = list_rows(p.fig);
    const auto valid = [rows](int i) { return i >= 0 && i < rows; };

    Nearest best;
    const int last = e.trace_idx[static_cast<std::size_t>(s)];
    // The last line is offered first, so it wins ties and the chain stays put while the pointer is
    // still nearest to it.
    if (valid(last)) offer(t, last, x, y, best);
    for (int k = 0; k < cands; ++k) {
        const int c = e.trace_cand[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)];
        if (valid(c)) offer(t, c, x, y, best);
    }
    if (best.idx < 0) return;
    take_nearest(r, best.idx, x, y);

    if (p.mode.near_idx != e.near_prev) {
        const int near = best.idx;
        int move = 0;  // 0 forward, 1 back, 2 branch
        if (e.trace_cnt > 1) {
            const auto& before = e.trace_cand[static_cast<std::size_t>(s - 1)];
            const auto before_end = before.begin() + e.trace_cand_cnt[static_cast<std::size_t>(s - 1)];
            if (near == e.trace_idx[static_cast<std::size_t>(s - 1)])
                move = 1;
            else if (std::find(before.begin(), before_end, near) != before_end)
                move = 2;
        }
        if (move == 0) {
            draw_traced(r, near);
            if (e.trace_cnt < EditState::kTraceMax) {
                e.trace_idx[static_cast<std::size_t>(e.trace_cnt)] = static_cast<std::int16_t>(near);
                ++e.trace_cnt;
            }
        } else {
            if (move == 1)
                --e.trace_cnt;
            else
                e.trace_idx[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(near);
            // Back and branch take a drawn line away, so the screen is redrawn and the whole chain
            // repainted.
            clear_canvas(r);
            draw_screen(r);
            for (int k = 0; k < e.trace_cnt; ++k) {
                const int i = e.trace_idx[static_cast<std::size_t>(k)];
                if (valid(i)) draw_traced(r, i);
            }
        }
    }
    trace_chain_cand(p);
    e.near_prev = p.mode.near_idx;
}

void trace_chain_cand(Editing p) {
    EditState& e = p.edit;
    if (e.trace_cnt < 1) return;
    const int s = e.trace_cnt - 1;
    auto& cand = e.trace_cand[static_cast<std::size_t>(s)];
    std::int16_t& cnt = e.trace_cand_cnt[static_cast<std::size_t>(s)];
    // The count is reset first, so a last index outside the table leaves no candidates.
    cnt = 0;
    const FigTable& t = p.fig.tmp_dat;
    const int l = e.trace_idx[static_cast<std::size_t>(s)];
    const int rows = list_rows(p.fig);
    if (l < 0 || l >= t.rows()) return;
    const double sx = t(l, 1), sy = t(l, 2), ex = t(l, 3), ey = t(l, 4);
    for (int i = 0; i < rows; ++i) {
        if (i == l) continue;
        // The tests are start-start, start-end, end-start and end-end. Each test that holds lists
        // i, so a line sharing both ends with l is listed twice, and entries past kTraceCands are
        // dropped.
        const bool tests[4] = {same_pt(sx, sy, t(i, 1), t(i, 2)), same_pt(sx, sy, t(i, 3), t(i, 4)),
                               same_pt(ex, ey, t(i, 1), t(i, 2)), same_pt(ex, ey, t(i, 3), t(i, 4))};
        for (bool hit : tests)
            if (hit && cnt < EditState::kTraceCands) cand[static_cast<std::size_t>(cnt++)] = static_cast<std::int16_t>(i);
    }
}

}  // namespace lmx
