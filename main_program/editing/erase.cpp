/*
 * Holds a working copy of the current layer's fixed lines (ebuf) that erase and trim change, and
 * erases lines directly from the layer with a window. ebuf_load copies the layer in and resets the
 * hover and trim flags, and ebuf_store writes the copy back. Between the two, erase_trim_hover
 * finds the nearest buffer line and stores near_idx, near_end and the foot point. A click then
 * trims at that line or erases it through erase_click. Window erase asks first, takes an undo
 * snapshot, and reloads the buffer afterwards so it matches the layer again.
 */
#include "main_program/editing/erase.h"

#include <algorithm>
#include <string>
#include <vector>

#include "main_program/editing/trim.h"
#include "main_program/editing/undo.h"

namespace lmx {
namespace {

using edit_detail::std_color;

// Throws out_of_range for a layer outside 0..kLayers-1, so fix_dat and fix_cnt are never indexed
// past their ends.
int current_layer(Editing p) {
    const int layer = p.fig.cur_layer;
    if (layer < 0 || layer >= kLayers) throw std::out_of_range("cur_layer");
    return layer;
}

// A row with any non-finite coordinate is skipped rather than drawn.
void draw_row(forms::Canvas& c, const FigTable& t, int i, forms::Color col) {
    if (edit_detail::drawable(t(i, 1), t(i, 2), t(i, 3), t(i, 4))) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), col);
}

// Rows whose column 6 is not a standard colour index 0..15 are not drawn at all.
void draw_row_std(forms::Canvas& c, const FigTable& t, int i) {
    forms::Color col;
    if (std_color(t(i, 6), col)) draw_row(c, t, i, col);
}

// Both end points of row i lie in the closed rectangle [x0, x1] x [y0, y1].
bool inside(const FigTable& t, int i, double x0, double x1, double y0, double y1) {
    const auto in = [&](double x, double y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; };
    return in(t(i, 1), t(i, 2)) && in(t(i, 3), t(i, 4));
}

// Removes buffer row near_idx after the erase click has drawn it over.
void erase_click(const RedrawOf<Editing>& r, double x, double y) {
    Editing p = r.p;
    EditState& e = p.edit;
    if (e.ebuf_cnt <= 0) return;
    // When no hover search has stored a nearest line yet, it runs one at the click point so
    // near_idx is set.
    if (e.near_hit == 0) erase_trim_hover(r, x, y);
    const int i = static_cast<int>(p.mode.near_idx);
    // A stale or out-of-range near_idx leaves the buffer unchanged.
    if (i < 0 || i >= e.ebuf_cnt) return;
    // Paints the line in the background colour first, because ebuf_draw only draws the remaining
    // rows and does not clear the canvas.
    draw_row(r.canvas, e.ebuf, i, pal_color(p, kColBackground));
    e.ebuf_cnt = static_cast<std::int16_t>(remove_rows(e.ebuf, e.ebuf_cnt, {i}));
    e.near_prev = 10000;
    ebuf_draw(r);
}

}  // namespace

// Makes one pass with a cursor k into rows, so rows must be ascending and distinct; an entry not
// below count is never reached. Example: count 5 and rows {1, 3} move rows 2 and 4 to 1 and 2 and
// return 3. Rows past the new count keep their old values.
int remove_rows(FigTable& t, int count, const std::vector<int>& rows) {
    int out = 0;
    std::size_t k = 0;
    for (int i = 0; i < count; ++i) {
        if (k < rows.size() && rows[k] == i) {
            ++k;
            continue;
        }
        if (out != i)
            for (int c = 0; c < t.cols(); ++c) t(out, c) = t(i, c);
        ++out;
    }
    return out;
}

void ebuf_load(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    EditState& e = p.edit;
    const int layer = current_layer(p);
    const FigTable& src = p.fig.fix_dat[static_cast<std::size_t>(layer)];
    // Clamping keeps a negative or oversized count from reading outside the table.
    const int n = std::clamp<int>(p.fig.fix_cnt[static_cast<std::size_t>(layer)], 0, src.rows());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < kRowCols; ++c) e.ebuf(i, c) = src(i, c);
    e.ebuf_cnt = static_cast<std::int16_t>(n);
    // The stored near_idx and the trim flags refer to the old buffer rows, so they are cleared.
    e.near_hit = 0;
    e.trim_pick = 0;
    e.split_flag = 0;
    e.trim_armed = 0;
    clear_canvas(r);
    ebuf_draw(r);
}

void ebuf_store(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    EditState& e = p.edit;
    const int layer = current_layer(p);
    FigTable& dst = p.fig.fix_dat[static_cast<std::size_t>(layer)];
    const int n = std::clamp<int>(e.ebuf_cnt, 0, dst.rows());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < kRowCols; ++c) dst(i, c) = e.ebuf(i, c);
    p.fig.fix_cnt[static_cast<std::size_t>(layer)] = static_cast<std::int16_t>(n);
    clear_canvas(r);
    draw_fiX(r);
}

void ebuf_draw(const RedrawOf<Editing>& r) {
    const EditState& e = r.p.edit;
    const int n = std::min<int>(e.ebuf_cnt, e.ebuf.rows());
    for (int i = 0; i < n; ++i) draw_row_std(r.canvas, e.ebuf, i);
    r.canvas.set_auto_redraw(true);
}

void erase_trim_hover(const RedrawOf<Editing>& r, double x, double y) {
    Editing p = r.p;
    EditState& e = p.edit;
    // No search runs while a trim pick is pending, so the picked line stays fixed.
    if (e.ebuf_cnt <= 0 || e.trim_pick != 0) return;
    const FigTable& b = e.ebuf;
    const int n = std::min<int>(e.ebuf_cnt, b.rows());
    int best = -1;
    double best_d = 0.0;
    GeoPt foot;
    for (int i = 0; i < n; ++i) {
        const FootResult f = perp_foot_clamp(b(i, 1), b(i, 2), b(i, 3), b(i, 4), x, y);
        if (!f.pt.found()) continue;
        const double d = dist2_2p(x, y, f.pt.x, f.pt.y);
        // The squared distance is enough for the comparison, and the strict < keeps the earliest
        // row on a tie.
        if (best < 0 || d < best_d) {
            best = i;
            best_d = d;
            foot = f.pt;
        }
    }
    if (best < 0) return;
    ModeState& m = p.mode;
    m.near_idx = best;
    // Gives 1 when the start point is nearer and 2 otherwise, including a tie.
    m.near_end = dist2_2p(x, y, b(best, 1), b(best, 2)) < dist2_2p(x, y, b(best, 3), b(best, 4)) ? 1 : 2;
    p.geo.foot_x = foot.x;
    p.geo.foot_y = foot.y;

    forms::Canvas& c = r.canvas;
    c.refresh();
    if (m.cmd_word == "trim") {
        c.circle(foot.x, foot.y, edit_detail::marker_radius(p), pal_color(p, kColHighlight));
    } else {
        // For erase, the line is overdrawn in the background colour and then redrawn dotted in its
        // own colour, so it shows dotted.
        draw_row(c, b, best, pal_color(p, kColBackground));
        c.set_draw_style(forms::DrawStyle::Dot);
        draw_row_std(c, b, best);
        c.set_draw_style(forms::DrawStyle::Solid);
    }
    e.near_prev = m.near_idx;
    e.near_hit = 1;
}

void erase_trim_click(const RedrawOf<Editing>& r, EditWindow& w, int button, double x, double y) {
    if (button != 1) return;
    if (r.p.mode.cmd_word == "trim")
        trim_click(r, w, x, y);
    else
        erase_click(r, x, y);
}

void erase_window(const RedrawOf<Editing>& r, EditWindow& w) {
    Editing p = r.p;
    const ModeState& m = p.mode;
    const double ax = m.win_del[1][1], ay = m.win_del[1][2];
    const double bx = m.win_del[3][1], by = m.win_del[3][2];
    // A window of no width or height returns before any drawing or question.
    if (ax == bx || ay == by) return;
    const int layer = current_layer(p);
    FigTable& t = p.fig.fix_dat[static_cast<std::size_t>(layer)];
    const int n = std::clamp<int>(p.fig.fix_cnt[static_cast<std::size_t>(layer)], 0, t.rows());
    const double x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    const double y0 = std::min(ay, by), y1 = std::max(ay, by);
    std::vector<int> in_rows, out_rows;
    // Both lists come out in ascending order, which meets the precondition of remove_rows.
    for (int i = 0; i < n; ++i) (inside(t, i, x0, x1, y0, y1) ? in_rows : out_rows).push_back(i);

    forms::Canvas& c = r.canvas;
    clear_canvas(r);
    w.tick_dlayer(layer);
    c.set_draw_width(1);
    for (int i : out_rows) draw_row_std(c, t, i);
    c.set_draw_style(forms::DrawStyle::Dot);
    for (int i : in_rows) draw_row_std(c, t, i);
    c.set_draw_style(forms::DrawStyle::Solid);
    c.set_draw_width(1);

    const std::string text = " " + std::to_string(in_rows.size()) + "本の線分を削除します。よろしいですか？";
    // The layer changes only after OK and a successful undo snapshot. Otherwise the redraw below
    // still runs and leaves the lines as they were.
    if (w.prompter().msg_box(text, forms::MsgButtons::OkCancel, forms::MsgIcon::None, "削除") == forms::MsgResult::Ok &&
        make_undo(p, w))
        p.fig.fix_cnt[static_cast<std::size_t>(layer)] = static_cast<std::int16_t>(remove_rows(t, n, in_rows));

    clear_canvas(r);
    w.tick_dlayer(layer);
    draw_fiX(r);
    // Reloads the buffer so that it matches the layer after the deletion.
    ebuf_load(r);
}

}  // namespace lmx
