/*
 * Adds fixed lines to the current layer from the canvas tools: one drag line, four rectangle
 * edges, circle chords, a traced chain or the lines inside a selection window. Each tool first
 * takes an undo snapshot with make_undo and stops if that fails. It then gathers (x1, y1, x2, y2)
 * lines and passes them to append_fixed, which writes columns 1..4 and the current colour, and
 * finally redraws the layer.
 */
#include "main_program/editing/fix_tools.h"

#include <algorithm>
#include <stdexcept>

#include "main_program/editing/undo.h"

namespace lmx {
namespace {

using Lines = std::vector<std::array<double, 4>>;

int current_layer(Editing p) {
    const int layer = p.fig.cur_layer;
    if (layer < 0 || layer >= kLayers) throw std::out_of_range("cur_layer");
    return layer;
}

// Takes columns 1..4 of row i as x1, y1, x2, y2.
std::array<double, 4> table_line(const FigTable& t, int i) { return {t(i, 1), t(i, 2), t(i, 3), t(i, 4)}; }

// The canvas after the circle, trace and window fixes.
void show_fixed_screen(const RedrawOf<Editing>& r, EditWindow& w) {
    clear_canvas(r);
    w.tick_dlayer(current_layer(r.p));
    draw_axis_iso(r);
    draw_screen(r);
}

}  // namespace

int append_fixed(Editing p, const Lines& lines) {
    const int layer = current_layer(p);
    FigTable& t = p.fig.fix_dat[static_cast<std::size_t>(layer)];
    // Every fix that runs past the limit is told once.
    t.reset_refused();
    int added = 0;
    for (const auto& l : lines) {
        // An empty span means the table is full. The loop stops there, so the returned count can
        // be smaller than the number of lines.
        const std::span<double> row = t.append_row();
        if (row.empty()) break;
        std::copy(l.begin(), l.end(), row.begin() + 1);
        row[6] = p.fig.cur_color;
        ++added;
    }
    return added;
}

void fix_line_rec(const RedrawOf<Editing>& r, EditWindow& w) {
    Editing p = r.p;
    const ModeState& m = p.mode;
    // Without a real drag, nothing happens and no undo snapshot is taken.
    if ((m.drag_st_x == m.drag_ed_x && m.drag_st_y == m.drag_ed_y) || m.drag_moved != 1) return;
    if (!make_undo(p, w)) return;
    const double sx = m.drag_st_x, sy = m.drag_st_y, ex = m.drag_ed_x, ey = m.drag_ed_y;
    // Any other cmd_word takes the snapshot but appends nothing, and the canvas is still redrawn.
    if (m.cmd_word == "line" || m.cmd_word == "sline") {
        append_fixed(p, {{sx, sy, ex, ey}});
    } else if (m.cmd_word == "srec") {
        append_fixed(p, {{sx, sy, m.rect_c1_x, m.rect_c1_y},
                         {m.rect_c1_x, m.rect_c1_y, ex, ey},
                         {ex, ey, m.rect_c2_x, m.rect_c2_y},
                         {m.rect_c2_x, m.rect_c2_y, sx, sy}});
    }
    clear_canvas(r);
    w.tick_dlayer(current_layer(p));
    draw_fiX(r);
}

void fix_circle(const RedrawOf<Editing>& r, EditWindow& w) {
    Editing p = r.p;
    if (!make_undo(p, w)) return;
    // The preview holds every chord of the circle, cir_div rows from row 1.
    const FigTable& c = p.mode.cir_prev;
    // Chords start at row 1, so n is clamped to rows - 1.
    const int n = std::min<int>(p.settings.cir_div, c.rows() - 1);
    Lines chords;
    for (int k = 1; k <= n; ++k) chords.push_back(table_line(c, k));
    append_fixed(p, chords);
    // fix_exist is only set here and never cleared.
    if (std::any_of(p.fig.fix_cnt.begin(), p.fig.fix_cnt.end(), [](std::int16_t k) { return k > 0; }))
        p.edit.fix_exist = 1;
    w.clear_hintbox();
    show_fixed_screen(r, w);
}

void fix_trace(const RedrawOf<Editing>& r, EditWindow& w) {
    Editing p = r.p;
    if (!make_undo(p, w)) return;
    const EditState& e = p.edit;
    Lines traced;
    // Chain entries outside tmp_cnt or the table's rows are skipped, and the rest keep chain
    // order.
    for (int k = 0; k < std::min<int>(e.trace_cnt, EditState::kTraceMax); ++k) {
        const int i = e.trace_idx[static_cast<std::size_t>(k)];
        if (i >= 0 && i < p.fig.tmp_cnt && i < p.fig.tmp_dat.rows()) traced.push_back(table_line(p.fig.tmp_dat, i));
    }
    append_fixed(p, traced);
    show_fixed_screen(r, w);
}

void fix_window(const RedrawOf<Editing>& r, EditWindow& w) {
    Editing p = r.p;
    // Taken also for a window of no size.
    if (!make_undo(p, w)) return;
    const auto& win = p.mode.win_sel;
    const double ax = win[1][1], ay = win[1][2], bx = win[3][1], by = win[3][2];
    // A window of no size returns after the snapshot without redrawing.
    if (ax == bx || ay == by) return;
    const double x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    const double y0 = std::min(ay, by), y1 = std::max(ay, by);
    const auto in = [&](double x, double y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; };
    const FigTable& t = p.fig.tmp_dat;
    Lines inside;
    // Only lines with both ends inside the closed rectangle are taken, the same test as the erase
    // window uses.
    for (int i = 0; i < std::clamp<int>(p.fig.tmp_cnt, 0, t.rows()); ++i)
        if (in(t(i, 1), t(i, 2)) && in(t(i, 3), t(i, 4))) inside.push_back(table_line(t, i));
    append_fixed(p, inside);
    show_fixed_screen(r, w);
}

}  // namespace lmx
