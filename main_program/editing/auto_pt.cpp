/*
 * A dialog that shows the figure's work lines, lets the user delete the line under the cursor, and
 * starts an outline walk from it; a found outline can then be merged into projection lines. The
 * mouse-move handler finds the nearest line and stores it in the shared ModeState (near_idx,
 * near_end, near_x, near_y). A right click deletes that line; a left click runs outline_walk from
 * its nearer end. Deletions can be undone through undo3_line slots: slot 0 holds the figure as
 * loaded, and slot 1 the newest copy saved before a deletion. Both out_fix and c_back finish
 * through close_dialog, which calls back into the drawing window.
 */
#include "main_program/editing/auto_pt.h"

#include <algorithm>
#include <cmath>

#include "main_program/editing/edit_window.h"
#include "main_program/editing/outline_search.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/application.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

using edit_detail::guarded;
using forms::MouseEvent;

constexpr int kPicMin = 5655;      // smallest side of the picture, twips
constexpr int kBottomRoom = 1815;  // twips below and above the picture
constexpr int kSideRoom = 345;
// Palette indices passed to pal_color for the figure lines, the found outline and the
// nearest-point circle.
constexpr int kColLines = 15;
constexpr int kColOutline = 11;
constexpr int kColCircle = 12;

// wk_cnt is clamped to the table's rows, so a negative or oversized count never indexes past
// fig_line.
int list_rows(Editing p) { return std::clamp<int>(p.fig.wk_cnt, 0, p.fig.fig_line.rows()); }

// Calls an optional callback and skips an empty one.
void run(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

// Rewrites fig_line from the outline points in out_pt, joining neighbouring edges whose directions
// agree within kGeoTol into one line, and returns the count written. Point n wraps to point 0.
// E.g. points (0,0),(1,0),(2,0),(2,2),(0,2) give 4 lines: (0,0)-(2,0), (2,0)-(2,2), (2,2)-(0,2)
// and the closing line (0,2)-(0,0).
int merge_outline(Editing p) {
    const EditState& e = p.edit;
    FigTable& out = p.fig.fig_line;
    const int n = e.out_cnt;
    if (n < 1) return 0;
    const auto px = [&](int i) { return e.out_pt(i == n ? 0 : i, 1); };
    const auto py = [&](int i) { return e.out_pt(i == n ? 0 : i, 2); };
    const auto kind = [&](int i) { return e.out_pt(i, 0); };
    const auto dir = [&](int i, int j) { return ang_2p(px(i), py(i), px(j), py(j)); };

    int m = 0;
    bool run_open = false;
    double rx = 0.0, ry = 0.0;
    const auto write = [&](double k, double x1, double y1, double x2, double y2) {
        out(m, 0) = k;
        out(m, 1) = x1;
        out(m, 2) = y1;
        out(m, 3) = x2;
        out(m, 4) = y2;
        ++m;
    };
    // Edge i runs from point i to i+1. When edges i and i+1 keep the same direction, a run opens
    // and rx, ry hold its start; otherwise a line is written that ends at point i+1.
    for (int i = 0; i <= n - 2; ++i) {
        if (std::fabs(dir(i, i + 1) - dir(i + 1, i + 2)) < kGeoTol) {
            if (!run_open) {
                run_open = true;
                rx = px(i);
                ry = py(i);
            }
        } else {
            write(kind(i), run_open ? rx : px(i), run_open ? ry : py(i), px(i + 1), py(i + 1));
            run_open = false;
        }
    }
    // The closing edge starts at point n-1, or at the start of a still-open run, and ends at point
    // 0.
    const double sx = run_open ? rx : px(n - 1);
    const double sy = run_open ? ry : py(n - 1);
    // It is written as its own line unless it goes on in the direction of the first edge. When no
    // line was written yet (all points collinear), it is always written.
    if (m == 0 || std::fabs(dir(n - 1, 0) - dir(0, 1)) >= kGeoTol) {
        write(run_open ? kind(0) : kind(n - 1), sx, sy, px(0), py(0));
    } else {
        // The closing edge goes on along the first line.
        out(0, 1) = sx;
        out(0, 2) = sy;
    }
    return m;
}

// Sets up the controls and wires each event to its handler; the figure is not read until
// Form_Load.
auto_pt::auto_pt(forms::Application& app, Editing prog, DrawingWindowCalls calls)
    : Form(app, "auto_pt", "輪郭線 作成", {0, 0, 5865, 7425}), prog_(prog), calls_(std::move(calls)) {
    set_border_style(forms::BorderStyle::SizableToolWindow);
    set_frame(forms::kDesignedFrameWidth, forms::kDesignedFrameHeight);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    Text1.set_locked(true);
    Frame1.set_border(false);
    Frame2.set_border(false);
    ChkZoom.set_style(forms::ButtonStyle::Graphical);
    ChkZoom.set_tool_tip("窓ズーム");
    BtnZClr.set_style(forms::ButtonStyle::Graphical);
    BtnZClr.set_tool_tip("全体表示");
    ChkZoom.set_picture(forms::drawn("zoom_window.xpm"));
    BtnZClr.set_picture(forms::drawn("zoom_all.xpm"));
    Picture3.set_picture(forms::drawn("outline.xpm"));
    UndoBtn.set_tool_tip("最大１０回まで削除をやり直します。");
    BtnReset.set_tool_tip("最初の形状にリセットします。");
    Picture1.set_auto_redraw(true);
    Picture1.set_mouse_pointer(forms::MousePointer::Cross);
    Image1.set_visible(false);

    on_load = [this] { Form_Load(); };
    on_resize = [this] { Form_Resize(); };
    on_unload = [this] { Form_Unload(); };
    Picture1.on_mouse_move = [this](const MouseEvent& e) { Picture1_MouseMove(e.button, e.shift, e.x, e.y); };
    Picture1.on_mouse_down = [this](const MouseEvent& e) { Picture1_MouseDown(e.button, e.shift, e.x, e.y); };
    Picture1.on_dbl_click = [this] { Picture1_DblClick(); };
    ChkZoom.on_click = [this] { ChkZoom_Click(); };
    BtnZClr.on_click = [this] { BtnZClr_Click(); };
    UndoBtn.on_click = [this] { UndoBtn_Click(); };
    BtnReset.on_click = [this] { BtnReset_Click(); };
    out_fix.on_click = [this] { out_fix_Click(); };
    c_back.on_click = [this] { c_back_Click(); };
}

void auto_pt::Form_Load() {
    ModeState& m = prog_.mode;
    // Registers this dialog's wheel zoom in hook slot 2 and makes it the wheel target; Form_Unload
    // clears both.
    m.wheel_hooks[2] = {[this] { vbWheelzoomup3(); }, [this] { vbWheelzoomdown3(); }};
    const auto wheel = [this](const forms::WheelEvent& e) { wheel_wnd_proc(prog_.mode, e); };
    Picture1.on_wheel = wheel;
    on_wheel = wheel;
    m.wheel_target = 2;

    const MenuSettings& s = prog_.settings;
    // A saved size is applied with sizing_ set, so Form_Resize ignores it.
    if (s.autopt_h > 0) {
        sizing_ = true;
        set_height(s.autopt_h);
        set_width(s.autopt_w);
        sizing_ = false;
    }
    Picture1.set_back_color(pal_color(prog_, kColBackground));
    out_found = 0;
    out_fix.set_enabled(false);
    UndoBtn.set_enabled(false);
    BtnReset.set_enabled(false);
    undo3_lvl = 0;

    // Extents of both ends of every line, from the start of row 0.
    const FigTable& f = prog_.fig.fig_line;
    ViewState& v = prog_.view;
    const int n = list_rows(prog_);
    // Extents start from row 0 even when there are no rows. With n zero, dlg_half is zero and the
    // test below closes the dialog.
    double minx = f(0, 1), maxx = minx, miny = f(0, 2), maxy = miny;
    for (int i = 0; i < n; ++i) {
        for (int end = 0; end < 2; ++end) {
            const double x = f(i, 1 + 2 * end), y = f(i, 2 + 2 * end);
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
            maxy = std::max(maxy, y);
        }
    }
    v.bb_min[1] = minx;
    v.bb_min[2] = miny;
    v.bb_max[1] = maxx;
    v.bb_max[2] = maxy;
    v.ext_w = maxx - minx;
    v.ext_h = maxy - miny;
    dlg_cx = (minx + maxx) / 2.0;
    dlg_cy = (miny + maxy) / 2.0;
    // The half side of the square view is 52% of the larger extent, leaving a small margin; e.g.
    // extents of 100 by 40 give a dlg_half of 52.
    dlg_half = n > 0 ? 0.52 * std::max(v.ext_w, v.ext_h) : 0.0;
    // A figure with no size, or a NaN half side, closes the dialog before any view is set.
    if (!(dlg_half > kGeoTol)) {
        unload();
        return;
    }
    full_view();
    // The undo store holds kUndoSlots slots of kFigRows rows by four coordinates and is allocated
    // once. Slot 0 saves the figure as loaded, for BtnReset.
    if (undo3_line.empty()) undo3_line.assign(static_cast<std::size_t>(kUndoSlots) * kFigRows * 4, 0.0);
    save_slot(0);
}

void auto_pt::Form_Resize() {
    // Ignored while the form changes its own size, and before it has loaded.
    if (sizing_ || !loaded()) return;
    const LinkState& l = prog_.link;
    // The picture is kept square, with side d equal to the smaller room left after the frame and
    // fixed margins, and at least kPicMin. E.g. with zero frame additions, 7425 by 5865 gives
    // min(5610, 5520) = 5520, which is raised to 5655. The form is then resized to fit d exactly.
    int d = std::min(height() - (l.frame_add_h + kBottomRoom), width() - (l.frame_add_w + kSideRoom));
    d = std::max(d, kPicMin);
    sizing_ = true;
    Picture1.move({Picture1.left(), Picture1.top(), d, d});
    set_height(l.frame_add_h + kBottomRoom + d);
    set_width(l.frame_add_w + kSideRoom + d);
    Frame1.set_top(d + 585);
    Frame2.move({d - 2775, d + 945, Frame2.width(), Frame2.height()});
    UndoBtn.set_top(d + 945);
    BtnReset.set_top(d + 945);
    ChkZoom.set_left(d - 600);
    BtnZClr.set_left(d - 240);
    sizing_ = false;
    // Every resize returns to the full view, so any zoom is lost.
    Picture1.canvas().cls();
    full_view();
    redraw_lines();
}

void auto_pt::Form_Unload() {
    // Releases the wheel hooks set in Form_Load and saves the size for the next load.
    Picture1.on_wheel = nullptr;
    on_wheel = nullptr;
    prog_.mode.wheel_hooks[2] = {};
    prog_.mode.wheel_target = 0;
    prog_.settings.autopt_h = height();
    prog_.settings.autopt_w = width();
    run(calls_.Wrt_MenuDefault);
}

void auto_pt::full_view() {
    // The scale has y pointing up: the top edge is cy + half and the bottom cy - half, so the
    // square of the figure fills the square picture.
    Picture1.canvas().scale(dlg_cx - dlg_half, dlg_cy + dlg_half, dlg_cx + dlg_half, dlg_cy - dlg_half);
}

void auto_pt::redraw_lines() {
    forms::Canvas& c = Picture1.canvas();
    const FigTable& f = prog_.fig.fig_line;
    const forms::Color lines = pal_color(prog_, kColLines);
    for (int i = 0; i < list_rows(prog_); ++i) {
        const double x1 = f(i, 1), y1 = f(i, 2), x2 = f(i, 3), y2 = f(i, 4);
        // Each line is drawn from its larger-x end, so a line is drawn the same way whichever
        // order its ends are stored in.
        if (x1 >= x2)
            c.line(x1, y1, x2, y2, lines);
        else
            c.line(x2, y2, x1, y1, lines);
    }
    // The outline is drawn only after a successful search. The loop stops one row short of
    // out_pt's rows, so i + 1 stays in range.
    if (out_found != 1) return;
    const EditState& e = prog_.edit;
    const forms::Color outline = pal_color(prog_, kColOutline);
    for (int i = 0; i < std::min<int>(e.out_cnt, e.out_pt.rows() - 1); ++i)
        c.line(e.out_pt(i, 1), e.out_pt(i, 2), e.out_pt(i + 1, 1), e.out_pt(i + 1, 2), outline);
}

void auto_pt::Picture1_MouseMove(int /*button*/, int shift, float x, float y) {
    forms::Canvas& c = Picture1.canvas();
    // In zoom mode, once the first corner is set, a move draws a grey rubber box from that corner
    // to the cursor over the refreshed picture and keeps the cursor as the second corner.
    if (ChkZoom.value() == 1) {
        if (!zoom_first) return;
        c.refresh();
        const forms::Color rubber = forms::Color::rgb(200, 200, 200);
        c.line(zoom_x1, zoom_y1, x, zoom_y1, rubber);
        c.line(x, zoom_y1, x, y, rubber);
        c.line(x, y, zoom_x1, y, rubber);
        c.line(zoom_x1, y, zoom_x1, zoom_y1, rubber);
        zoom_x2 = x;
        zoom_y2 = y;
        return;
    }
    // mm_busy makes a move event that arrives while this one runs return at once.
    if (mm_busy) return;
    mm_busy = true;
    guarded([&] {
        text2.set_text(vb::cstr_single(x));
        text3.set_text(vb::cstr_single(y));
    });
    const int n = list_rows(prog_);
    // The picture is redrawn and the nearest line searched only when x has changed. A purely
    // vertical move only updates the shown coordinates.
    if (x != last_move_x && n > 0) {
        last_move_x = x;
        guarded([&] {
            c.cls();
            redraw_lines();
        });
        // The nearest line is searched and marked only when no shift key is held.
        if ((shift & forms::kShiftMask) == 0) {
            guarded([&] {
                const FigTable& f = prog_.fig.fig_line;
                ModeState& m = prog_.mode;
                // Distance to the foot on the line, or to either end.
                const GeoPt foot0 = perp_foot_seg(f(0, 1), f(0, 2), f(0, 3), f(0, 4), x, y);
                double best = dist_2p(x, y, foot0.x, foot0.y);
                int near = 0;
                for (int i = 0; i < n; ++i) {
                    const double x1 = f(i, 1), y1 = f(i, 2), x2 = f(i, 3), y2 = f(i, 4);
                    const GeoPt foot = perp_foot_seg(x1, y1, x2, y2, x, y);
                    // A row's distance is to its nearer end, or to the foot of the perpendicular
                    // when one is found. Only a strictly smaller distance replaces the best, so
                    // ties keep the earlier row.
                    double d = std::min(dist_2p(x, y, x1, y1), dist_2p(x, y, x2, y2));
                    if (foot.found()) d = std::min(d, dist_2p(x, y, foot.x, foot.y));
                    if (d < best) {
                        best = d;
                        near = i;
                    }
                }
                m.near_idx = near;
                const double x1 = f(near, 1), y1 = f(near, 2), x2 = f(near, 3), y2 = f(near, 4);
                // The nearer end is stored as near_end 1 (start) or 2 (end), together with its
                // point; search_outline starts the walk there.
                const bool start = dist_2p(x, y, x1, y1) < dist_2p(x, y, x2, y2);
                m.near_end = start ? 1 : 2;
                m.near_x = start ? x1 : x2;
                m.near_y = start ? y1 : y2;
                // The circle sits at the foot clamped to the segment, with a radius of 1% of the
                // canvas scale width.
                perp_foot_clamp(prog_.geo, x1, y1, x2, y2, x, y);
                c.circle(prog_.geo.foot_x, prog_.geo.foot_y, 0.01 * c.scale_width(), pal_color(prog_, kColCircle));
            });
        }
    }
    mm_busy = false;
}

void auto_pt::Picture1_MouseDown(int button, int shift, float x, float y) {
    forms::Canvas& c = Picture1.canvas();
    if (ChkZoom.value() == 1) {
        // Zoom takes two clicks. The first clears and redraws, turns auto redraw off while the
        // rubber box is drawn, and stores the first corner.
        if (!zoom_first) {
            c.cls();
            redraw_lines();
            Picture1.set_auto_redraw(false);
            zoom_x1 = x;
            zoom_y1 = y;
            zoom_x2 = x;
            zoom_y2 = y;
            zoom_first = true;
            return;
        }
        zoom_x2 = x;
        zoom_y2 = y;
        // Two clicks on the same point leave the scale as it was; either way zoom mode ends.
        if (zoom_x1 != zoom_x2 || zoom_y1 != zoom_y2) {
            // A square view around the middle of the corners; the full view stays.
            const double cx = (zoom_x1 + zoom_x2) / 2.0;
            const double cy = (zoom_y1 + zoom_y2) / 2.0;
            const double h =
                std::max(std::fabs(zoom_x1 - zoom_x2) / 2.0, std::fabs(zoom_y1 - zoom_y2) / 2.0);
            c.scale(cx - h, cy + h, cx + h, cy - h);
        }
        Picture1.set_auto_redraw(true);
        c.cls();
        redraw_lines();
        ChkZoom.set_value(0);
        Picture1.set_mouse_pointer(forms::MousePointer::Cross);
        return;
    }
    // Clicks with a shift key do nothing. A right click deletes the nearest line, and a left click
    // searches an outline from it.
    if (shift != 0) return;
    if (button == forms::kRightButton) {
        guarded([&] { delete_line(); });
    } else if (button == forms::kLeftButton) {
        guarded([&] { search_outline(); });
    }
}

// Saves an undo slot, paints the line in the background colour, shifts the later rows up over
// columns 1 to 4 and lowers wk_cnt. Column 0 is not shifted.
void auto_pt::delete_line() {
    FigTable& f = prog_.fig.fig_line;
    const int n = list_rows(prog_);
    const int k = static_cast<int>(prog_.mode.near_idx);
    if (k < 0 || k >= n) return;  // no line under the red circle
    make_undo3();
    Picture1.canvas().line(f(k, 1), f(k, 2), f(k, 3), f(k, 4), pal_color(prog_, kColBackground));
    for (int i = k; i < n - 1; ++i)
        for (int col = 1; col <= 4; ++col) f(i, col) = f(i + 1, col);
    prog_.fig.wk_cnt = static_cast<std::int16_t>(n - 1);
    // Any found outline is dropped, since it may use the deleted line.
    out_found = 0;
    redraw_lines();
    out_fix.set_enabled(false);
    // Deleting the last line closes the dialog as not fixed.
    if (prog_.fig.wk_cnt == 0) c_back_Click();
}

// Seeds the walk: the start is the nearer end of the nearest line, the first candidate is its
// other end, and out_pt row 0 takes the line's kind and the start point. outline_walk then fills
// out_pt, out_cnt and out_result.
void auto_pt::search_outline() {
    const FigTable& f = prog_.fig.fig_line;
    const ModeState& m = prog_.mode;
    const int k = static_cast<int>(m.near_idx);
    if (k < 0 || k >= list_rows(prog_)) return;
    EditState& e = prog_.edit;
    Picture1.set_mouse_pointer(forms::MousePointer::Hourglass);
    e.out_st_x = m.near_x;
    e.out_st_y = m.near_y;
    e.out_cand[0][0] = m.near_end == 1 ? EditState::OutCand{f(k, 3), f(k, 4)} : EditState::OutCand{f(k, 1), f(k, 2)};
    e.out_pt(0, 0) = f(k, 0);
    e.out_pt(0, 1) = m.near_x;
    e.out_pt(0, 2) = m.near_y;
    outline_walk(prog_, app().prompter());

    // The walked path is shown before the spur removal.
    forms::Canvas& c = Picture1.canvas();
    out_found = 0;
    c.cls();
    redraw_lines();
    const forms::Color outline = pal_color(prog_, kColOutline);
    for (int i = 0; i < std::min<int>(e.out_cnt, e.out_pt.rows() - 1); ++i)
        c.line(e.out_pt(i, 1), e.out_pt(i, 2), e.out_pt(i + 1, 1), e.out_pt(i + 1, 2), outline);
    // Only a result of 1 counts as a found outline; in that case out_fix is enabled and
    // drop_close_pt is run.
    if (e.out_result == 1) {
        out_found = 1;
        out_fix.set_enabled(true);
        drop_close_pt(prog_);
    } else {
        out_fix.set_enabled(false);
    }
    Picture1.set_mouse_pointer(forms::MousePointer::Cross);
}

// A double click leaves zoom mode and returns to the full view.
void auto_pt::Picture1_DblClick() {
    ChkZoom.set_value(0);
    full_view();
    Picture1.set_auto_redraw(true);
    Picture1.canvas().cls();
    redraw_lines();
}

void auto_pt::ChkZoom_Click() {
    zoom_first = false;
    if (ChkZoom.value() == 1) {
        Picture1.set_mouse_icon(Image1.picture());
        Picture1.set_mouse_pointer(forms::MousePointer::Custom);
    } else {
        Picture1.set_auto_redraw(true);
        Picture1.set_mouse_pointer(forms::MousePointer::Cross);
    }
}

void auto_pt::BtnZClr_Click() {
    // After the full view, focus moves to c_back.
    Picture1_DblClick();
    c_back.set_focus();
}

// Copies columns 1 to 4 of the current rows into a slot and stores the row count; column 0 is not
// saved.
void auto_pt::save_slot(int slot) {
    const FigTable& f = prog_.fig.fig_line;
    const int n = list_rows(prog_);
    double* dst = &undo3_line[static_cast<std::size_t>(slot) * kFigRows * 4];
    for (int i = 0; i < n; ++i)
        for (int col = 1; col <= 4; ++col) dst[i * 4 + col - 1] = f(i, col);
    undo3_cnt[slot] = static_cast<std::int16_t>(n);
}

// Restores a slot into fig_line and wk_cnt, with the count clamped to the table.
void auto_pt::load_slot(int slot) {
    FigTable& f = prog_.fig.fig_line;
    const int n = std::clamp<int>(undo3_cnt[slot], 0, f.rows());
    const double* src = &undo3_line[static_cast<std::size_t>(slot) * kFigRows * 4];
    for (int i = 0; i < n; ++i)
        for (int col = 1; col <= 4; ++col) f(i, col) = src[i * 4 + col - 1];
    prog_.fig.wk_cnt = static_cast<std::int16_t>(n);
}

// Pushes the current figure into slot 1 after moving slots 1 to lvl-1 one place down. The level
// stops at kUndoSlots - 1, so past that the oldest copy is overwritten. E.g. lvl 2 becomes 3: slot
// 2 moves to 3, slot 1 to 2, then slot 1 is saved.
void auto_pt::make_undo3() {
    UndoBtn.set_enabled(true);
    undo3_lvl = static_cast<std::int16_t>(std::min(undo3_lvl + 1, kUndoSlots - 1));
    const std::size_t slot_size = static_cast<std::size_t>(kFigRows) * 4;
    for (int s = undo3_lvl - 1; s >= 1; --s) {
        std::copy_n(&undo3_line[s * slot_size], slot_size, &undo3_line[(s + 1) * slot_size]);
        undo3_cnt[s + 1] = undo3_cnt[s];
    }
    save_slot(1);
    BtnReset.set_enabled(true);
}

// Restores slot 1, the newest copy, then moves slots 2 to lvl+1 up one place, so slot 1 again
// holds the newest remaining copy.
void auto_pt::UndoBtn_Click() {
    if (undo3_lvl < 1) return;
    load_slot(1);
    --undo3_lvl;
    if (undo3_lvl == 0) {
        UndoBtn.set_enabled(false);
    } else {
        const std::size_t slot_size = static_cast<std::size_t>(kFigRows) * 4;
        for (int s = 2; s <= undo3_lvl + 1; ++s) {
            std::copy_n(&undo3_line[s * slot_size], slot_size, &undo3_line[(s - 1) * slot_size]);
            undo3_cnt[s - 1] = undo3_cnt[s];
        }
    }
    redraw_lines();
}

// Restores the figure as loaded from slot 0 and discards every undo level.
void auto_pt::BtnReset_Click() {
    load_slot(0);
    Picture1.set_auto_redraw(true);
    Picture1.canvas().cls();
    redraw_lines();
    BtnReset.set_enabled(false);
    undo3_lvl = 0;
    UndoBtn.set_enabled(false);
}

void auto_pt::out_fix_Click() {
    // Needs a found outline. fig_line is overwritten with the merged outline, and proj_cnt takes
    // its line count.
    if (out_found != 1) return;
    prog_.fig.proj_cnt = static_cast<std::int16_t>(merge_outline(prog_));
    close_dialog(1);
}

void auto_pt::c_back_Click() {
    // The work lines stay as they are, and proj_cnt takes their count.
    prog_.fig.proj_cnt = prog_.fig.wk_cnt;
    close_dialog(0);
}

// Runs the drawing-window callbacks in order, each through guarded. It then records whether the
// outline was fixed (1) or not (0) and saves the size before unloading.
void auto_pt::close_dialog(std::int16_t fixed) {
    guarded([&] { run(calls_.Change_View_mode); });
    guarded([&] { run(calls_.clear_canvas); });
    guarded([&] { run(calls_.proj_xyz_Click); });
    prog_.edit.out_fixed = fixed;
    prog_.settings.autopt_h = height();
    prog_.settings.autopt_w = width();
    guarded([&] { run(calls_.Wrt_MenuDefault); });
    unload();
}

}  // namespace lmx
