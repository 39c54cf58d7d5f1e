/*
 * Trims fixed lines of the edit buffer ebuf in one click. trim_click picks the nearest line and
 * trim_split divides it at the pick point. trim_cut_points then runs trim_next_cut once toward
 * each side, recording each walk as lists of rows and entry ends; walk 1 is copied into the cut_*2
 * fields because walk 2 reuses cut_idx, cut_end and int_x/int_y. trim_delete cuts back the pieces
 * that ended on crossings and removes the walked rows. The split-off row must stay the last buffer
 * row until trim_unsplit or trim_delete, since split_end and ebuf_cnt - 1 locate it.
 */
#include "main_program/editing/trim.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "main_program/editing/erase.h"

namespace lmx {
namespace {

using edit_detail::guarded;
using edit_detail::same_pt;

constexpr int kColCutMark = 11;  // cut marks
constexpr int kColCutPart = 12;  // the parts that will be removed

struct Pt {
    double x = 0.0;
    double y = 0.0;
};

// End `end` (1 start, 2 end) of buffer row i.
Pt row_end(const FigTable& b, int i, int end) {
    // Any end other than 1 reads columns 3 and 4.
    return end == 1 ? Pt{b(i, 1), b(i, 2)} : Pt{b(i, 3), b(i, 4)};
}

void set_row_end(FigTable& b, int i, int end, double x, double y) {
    const int c = end == 1 ? 1 : 3;
    b(i, c) = x;
    b(i, c + 1) = y;
}

int picked_row(Editing p) {
    const int i = static_cast<int>(p.mode.near_idx);
    // A near_idx outside ebuf_cnt throws out_of_range rather than indexing the buffer.
    if (i < 0 || i >= p.edit.ebuf_cnt) throw std::out_of_range("near_idx");
    return i;
}

int picked_end(const ModeState& mode) {
    const int e = mode.near_end;
    if (e != 1 && e != 2) throw std::out_of_range("near_end");
    return e;
}

// trim_closed and the walk lists are left as they are; trim_cut_points sets them before use.
void trim_reset(EditState& e) {
    e.cut_found = 0;
    e.cut_found2 = 0;
    e.cut_cnt = 0;
    e.cut_cnt2 = 0;
    e.trim_armed = 0;
    e.split_flag = 0;
    e.trim_pick = 0;
}

// A walk's pieces in palette colour 12: whole, the last one only from its
// entry end to the crossing when the walk ended on one.
template <class Idx>
void draw_walk(const RedrawOf<Editing>& r, const Idx& idx, const Idx& end, int last, bool found, double cx, double cy) {
    const FigTable& b = r.p.edit.ebuf;
    const forms::Color col = pal_color(r.p, kColCutPart);
    for (int k = 0; k <= last; ++k) {
        const int i = idx[static_cast<std::size_t>(k)];
        if (k == last && found) {
            const Pt s = row_end(b, i, end[static_cast<std::size_t>(k)]);
            r.canvas.line(s.x, s.y, cx, cy, col);
        } else {
            r.canvas.line(b(i, 1), b(i, 2), b(i, 3), b(i, 4), col);
        }
    }
}

// Joins a split line again, forgets the walks and shows the buffer.
void drop_trim(const RedrawOf<Editing>& r) {
    // The unsplit must come before trim_reset: once split_flag is cleared, trim_unsplit returns
    // early and the extra row stays in the buffer.
    guarded([&] { trim_unsplit(r.p); });
    trim_reset(r.p.edit);
    r.p.edit.near_hit = 0;
    guarded([&] {
        clear_canvas(r);
        ebuf_draw(r);
    });
}

}  // namespace

void trim_split(Editing p) {
    EditState& e = p.edit;
    FigTable& b = e.ebuf;
    const int l = picked_row(p);
    const int end = picked_end(p.mode);
    const double fx = p.geo.foot_x, fy = p.geo.foot_y;
    const Pt at = row_end(b, l, end);
    // A pick on the picked end itself needs no split; walk 1 then starts from that end.
    if (same_pt(fx, fy, at.x, at.y)) {
        e.split_flag = 0;
        return;
    }
    const int n = e.ebuf_cnt;
    // With no free row the split throws and the buffer is untouched.
    if (n >= b.rows()) throw std::out_of_range("ebuf full");
    // Example: L runs (0,0)-(10,0), end 1, F at (3,0). N becomes (3,0)-(10,0) with L's column 6,
    // and L shrinks to (0,0)-(3,0). near_end 2 makes walk 1 enter L at F and head back to (0,0).
    const int far = 3 - end;
    const Pt far_pt = row_end(b, l, far);
    b(n, 1) = fx;
    b(n, 2) = fy;
    b(n, 3) = far_pt.x;
    b(n, 4) = far_pt.y;
    b(n, 6) = b(l, 6);
    set_row_end(b, l, far, fx, fy);
    e.ebuf_cnt = static_cast<std::int16_t>(n + 1);
    e.split_flag = 1;
    e.split_end = static_cast<std::int16_t>(far);
    p.mode.near_end = static_cast<std::int16_t>(far);
}

void trim_unsplit(Editing p) {
    EditState& e = p.edit;
    if (e.split_flag != 1) return;
    e.split_flag = 0;
    FigTable& b = e.ebuf;
    const int l = picked_row(p);
    // N is still the last row, and its columns 3 and 4 hold L's old far end, so copying them back
    // and dropping the row restores L.
    const int last = e.ebuf_cnt - 1;
    set_row_end(b, l, e.split_end, b(last, 3), b(last, 4));
    e.ebuf_cnt = static_cast<std::int16_t>(last);
}

bool trim_next_cut(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    EditState& e = p.edit;
    const FigTable& b = e.ebuf;
    const int n = std::min<int>(e.ebuf_cnt, b.rows());
    const forms::Color mark = pal_color(p, kColCutMark);
    for (;;) {
        const int piece = e.cut_idx[static_cast<std::size_t>(e.cut_cnt)];
        const int entry = e.cut_end[static_cast<std::size_t>(e.cut_cnt)];
        const Pt s = row_end(b, piece, entry);
        const Pt t = row_end(b, piece, 3 - entry);
        // S, the end the walk entered by, is marked for each piece visited.
        r.canvas.circle(s.x, s.y, edit_detail::marker_radius(p), mark);

        // The crossing nearest to S, away from both ends of the piece.
        bool found = false;
        double best = 0.0;
        GeoPt cut;
        for (int i = 0; i < n; ++i) {
            const GeoPt c = seg_cross(s.x, s.y, t.x, t.y, b(i, 1), b(i, 2), b(i, 3), b(i, 4));
            if (!c.found()) continue;
            const double ds = dist_2p(c.x, c.y, s.x, s.y);
            // Crossings within kGeoTol of S or T are skipped, so the joints the walk passes
            // through do not count as cuts.
            if (!(ds > kGeoTol && dist_2p(c.x, c.y, t.x, t.y) > kGeoTol)) continue;
            if (!found || ds < best) {
                found = true;
                best = ds;
                cut = c;
            }
        }
        if (found) {
            e.cut_found = 1;
            e.int_x = cut.x;
            e.int_y = cut.y;
            return true;
        }

        // The continuation at E: exactly one other line end there.
        int matches = 0;
        int next = -1;
        int next_end = 0;
        for (int o = 0; o < n; ++o) {
            if (o == piece) continue;
            for (int end : {1, 2}) {
                const Pt q = row_end(b, o, end);
                if (!same_pt(q.x, q.y, t.x, t.y)) continue;
                ++matches;
                next = o;
                next_end = end;
            }
        }
        e.cut_found = 0;
        // Zero matches is a dead end and two or more a branch point. The walk stops with no
        // crossing, so its pieces are deleted whole.
        if (matches != 1) return true;  // dead end or branch point
        // Returning to the first piece means the lines form a closed loop.
        if (next == e.cut_idx[0]) {
            e.trim_closed = 1;
            return true;
        }
        for (int o = 0; o < n; ++o)
            if (o != piece && pt_in_seg(t.x, t.y, b(o, 1), b(o, 2), b(o, 3), b(o, 4))) return true;
        // cut_idx holds kCutMax entries. A walk that would need more fails, which leaves the trim
        // unarmed.
        if (e.cut_cnt + 1 >= EditState::kCutMax) return false;
        ++e.cut_cnt;
        e.cut_idx[static_cast<std::size_t>(e.cut_cnt)] = static_cast<std::int16_t>(next);
        // next_end is the end of the next row that touches T, so it becomes that row's S.
        e.cut_end[static_cast<std::size_t>(e.cut_cnt)] = static_cast<std::int16_t>(next_end);
    }
}

void trim_cut_points(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    EditState& e = p.edit;
    e.trim_armed = 0;
    e.trim_closed = 0;
    e.cut_cnt = 0;
    e.cut_found = 0;
    e.cut_idx[0] = static_cast<std::int16_t>(picked_row(p));
    e.cut_end[0] = static_cast<std::int16_t>(picked_end(p.mode));
    if (!trim_next_cut(r)) return;

    e.cut_found2 = e.cut_found;
    if (e.cut_found == 1) {
        e.cut2_x = e.int_x;
        e.cut2_y = e.int_y;
    }
    e.cut_cnt2 = e.cut_cnt;
    // The copy keeps walk 1, because walk 2 writes the same cut_idx, cut_end and int fields.
    std::copy_n(e.cut_idx.begin(), e.cut_cnt + 1, e.cut_idx2.begin());
    std::copy_n(e.cut_end.begin(), e.cut_cnt + 1, e.cut_end2.begin());
    draw_walk(r, e.cut_idx2, e.cut_end2, e.cut_cnt2, e.cut_found2 == 1, e.cut2_x, e.cut2_y);

    // Walk 2 needs a second side: N after a split, or L's other end when walk 1 went past L. A
    // closed loop was already walked whole by walk 1.
    if ((e.split_flag == 1 || e.cut_cnt > 0) && e.trim_closed == 0) {
        e.cut_cnt = 0;
        e.cut_found = 0;
        if (e.split_flag == 1) {
            // N enters at end 1, the pick point, and walks toward L's old far end.
            e.cut_idx[0] = static_cast<std::int16_t>(e.ebuf_cnt - 1);
            e.cut_end[0] = 1;
        } else {
            e.cut_idx[0] = static_cast<std::int16_t>(picked_row(p));
            e.cut_end[0] = static_cast<std::int16_t>(3 - picked_end(p.mode));
        }
        if (!trim_next_cut(r)) return;
        draw_walk(r, e.cut_idx, e.cut_end, e.cut_cnt, e.cut_found == 1, e.int_x, e.int_y);
    }
    e.trim_armed = 1;
}

void trim_delete(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    EditState& e = p.edit;
    if (p.mode.cmd_word != "trim" || e.trim_armed != 1) return;
    e.near_hit = 0;
    FigTable& b = e.ebuf;
    std::vector<int> rows;
    const auto take = [&rows](const auto& idx, int from, int count) {
        for (int k = from; k < count; ++k) rows.push_back(idx[static_cast<std::size_t>(k)]);
    };
    // In a closed loop walk 1 covered every row of the loop, so its copy alone is deleted.
    if (e.trim_closed == 0) {
        int cnt = e.cut_cnt + 1;
        int cnt2 = e.cut_cnt2 + 1;
        // A last piece that ends on a crossing keeps its part beyond it; one
        // cut back from both sides to the same point is gone altogether.
        std::vector<int> cut_back;
        // Moving the entry end S onto the crossing keeps the part from the crossing to T.
        if (e.cut_found == 1) {
            const int i = e.cut_idx[static_cast<std::size_t>(e.cut_cnt)];
            set_row_end(b, i, e.cut_end[static_cast<std::size_t>(e.cut_cnt)], e.int_x, e.int_y);
            cut_back.push_back(i);
            --cnt;
        }
        if (e.cut_found2 == 1) {
            const int i = e.cut_idx2[static_cast<std::size_t>(e.cut_cnt2)];
            set_row_end(b, i, e.cut_end2[static_cast<std::size_t>(e.cut_cnt2)], e.cut2_x, e.cut2_y);
            cut_back.push_back(i);
            --cnt2;
        }
        take(e.cut_idx, 0, cnt);
        // Without a split both walks begin with the picked line.
        take(e.cut_idx2, e.split_flag == 1 ? 0 : 1, cnt2);
        for (int i : cut_back)
            if (same_pt(b(i, 1), b(i, 2), b(i, 3), b(i, 4))) rows.push_back(i);
    } else {
        take(e.cut_idx2, 0, e.cut_cnt2 + 1);
    }
    // L and a cut-back row can appear twice, so the list is sorted and made unique. remove_rows
    // gets each row once, in ascending order, within ebuf_cnt.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int i) { return i < 0 || i >= e.ebuf_cnt; }), rows.end());
    e.ebuf_cnt = static_cast<std::int16_t>(remove_rows(b, e.ebuf_cnt, rows));
    trim_reset(e);
    clear_canvas(r);
    ebuf_draw(r);
}

void trim_click(const RedrawOf<Editing>& r, EditWindow& w, double x, double y) {
    Editing p = r.p;
    EditState& e = p.edit;
    if (e.ebuf_cnt <= 0) return;
    // With near_hit 0 no line is picked yet, so erase_trim_hover runs at the click point first.
    if (e.near_hit == 0) guarded([&] { erase_trim_hover(r, x, y); });
    guarded([&] {
        clear_canvas(r);
        ebuf_draw(r);
    });
    if (e.trim_pick == 1) {
        // A trim that stopped before its reset: the split line is joined
        // again and its lists are dropped.
        drop_trim(r);
    } else {
        const bool split = guarded([&] { trim_split(p); });
        w.busy_cursor(true);
        // trim_pick stays 1 until trim_reset, so a later click that finds it set drops the pending
        // trim.
        e.trim_pick = 1;
        // The walks run only when guarded returns true for the split.
        if (split) guarded([&] { trim_cut_points(r); });
        w.busy_cursor(false);
        if (e.trim_armed != 1) {
            // The walks could not finish: nothing is cut.
            drop_trim(r);
        }
    }
    // trim_delete acts only on an armed trim in trim mode. An armed trim left under another mode
    // word stays pending, and the next click drops it through trim_pick.
    guarded([&] { trim_delete(r); });
}

}  // namespace lmx
