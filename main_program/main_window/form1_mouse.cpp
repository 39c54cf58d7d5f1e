// Form1: the canvas mouse dispatch. The press, move and release of the
// canvas reach the current tool; every step of a handler is guarded, so a
// step that fails is passed over and the handler goes on.
#include <cmath>

#include "main_program/cad_exchange/fix_transform.h"
#include "main_program/editing/undo.h"
#include "main_program/main_window/form1.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

// Button codes are tested with ==, so a press or release that reports two buttons at once matches
// none of the branches keyed on them.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kMiddle = 4;
// The shift value is compared with == at the end of MouseDown, so only exactly 6 triggers the
// background swap; 6 plus any further key bit does not.
constexpr int kCtrlAlt = 6;

// Text put in hintbox on every pointer move while the zoom tool is active.
constexpr const char* kZoomHint = "ﾏｳｽ右ﾄﾞﾗｯｸﾞでﾘｱﾙﾀｲﾑｽﾞｰﾑ、ﾏｳｽ左ｸﾘｯｸで窓ｽﾞｰﾑができます．";
// Shown by MouseMove when no tool or the pan tool is active and at least one of the three rotation
// angles is non-zero.
constexpr const char* kAngleResetHint = "ﾏｳｽ右ｸﾘｯｸで角度をﾘｾｯﾄできます．";

// Outline colour of the rubber band drawn by window_rubber for both the selection window and the
// erase window.
const forms::Color kWindowColor = forms::Color::rgb(200, 200, 200);

using Window = std::array<std::array<double, 3>, 6>;

// Calls a tool hook only when it is set, so an unbound hook is a no-op rather than a failure; the
// arguments are taken by value.
template <class F, class... A>
void call(const F& tool, A... args) {
    if (tool) tool(args...);
}

// The three rotate-drag commands share one press branch, one move branch and one right-click exit.
bool is_rot_word(const std::string& w) { return w == "rot_x" || w == "rot_y" || w == "rot_z"; }

// Corners 1 and 5 of a selection window at the press point.
void window_first(Window& win, double x, double y) {
    // Corner 5 repeats corner 1 so that window_rubber's segments k to k+1 for k = 1..4 close the
    // outline; row 0 and column 0 are never used.
    win[1][1] = win[5][1] = x;
    win[1][2] = win[5][2] = y;
}

// Only the opposite corner is stored; release handlers call this with the release point before the
// window is fixed.
void window_last(Window& win, double x, double y) {
    win[3][1] = x;
    win[3][2] = y;
}

// The rubber band of a selection window with the cursor as corner 3.
void window_rubber(Window& win, forms::Canvas& c, double x, double y) {
    // Corners 2 and 4 are derived from 1 and 3. For example, a press at (10,20) and cursor at
    // (30,50) give 2 = (10,50) and 4 = (30,20), so the outline is 1→2→3→4→5.
    window_last(win, x, y);
    win[2][1] = win[1][1];
    win[2][2] = y;
    win[4][1] = x;
    win[4][2] = win[1][2];
    // The refresh wipes the previous band before the new one is drawn, so only one outline is ever
    // visible.
    c.refresh();
    for (int k = 1; k <= 4; ++k) c.line(win[k][1], win[k][2], win[k + 1][1], win[k + 1][2], kWindowColor);
}

// Keeps mm_busy set for one pointer move, whatever leaves the handler.
class MoveGuard {
public:
    // Sets the flag on entry and clears it in the destructor, so early returns and anything
    // leaving the handler all clear it.
    explicit MoveGuard(std::int16_t& busy) : busy_(busy) { busy_ = 1; }
    ~MoveGuard() { busy_ = 0; }
    MoveGuard(const MoveGuard&) = delete;
    MoveGuard& operator=(const MoveGuard&) = delete;

private:
    // Refers to the mode field itself, so the guard must not outlive prog.
    std::int16_t& busy_;
};

}  // namespace

// A false result stops the erase/trim click release before anything is stored (see MouseUp).
bool Form1::canvas_make_undo() { return lmx::make_undo(prog, edit_port_); }

// ---- Press ----

void Form1::Picture1_MouseDown(int button, int shift, float x, float y) {
    Program& p = prog;
    ModeState& m = p.mode;
    ViewState& v = p.view;
    // Copied because a branch can clear m.cmd_word (the rotate right-click), and the later tests
    // must still see the word the press started with.
    const std::string w = m.cmd_word;

    // The whole dispatch is one guarded step; a failure skips the rest of this dispatch, but the
    // Ctrl+Alt swap below still runs.
    try_step([&] {
        if (button == kLeft) {
            if (w == "base_move") {
                if (p.pers.pers_mode == 1)
                    pers_base_pick();
                else
                    base_move_pick(x, y);
            } else if (w == "move") {
                face_move_pick();
            } else if (w == "line" || w == "srec" || (w == "sline" && m.win_sel_st != 2)) {
                // line_down marks a line drag in progress until the release fixes the line;
                // drag_moved restarts for the new drag.
                line_down = 1;
                m.drag_moved = 0;
            } else if (w == "trace") {
                // trace_down makes MouseMove add points through trace_add instead of hovering; it
                // is cleared on the left release.
                if (m.win_sel_st != 2) m.trace_down = 1;
            } else if (w == "circle") {
                call(edit_tools.fix_circle);
            } else if (w == "erase") {
                // While the erase window is open (state 2), a left press does not erase.
                if (m.win_del_st != 2) call(edit_tools.erase_trim_click, 1, double(x), double(y));
            } else if (w == "trim") {
                call(edit_tools.erase_trim_click, 1, double(x), double(y));
            } else if (w == "zoom") {
                // Window zoom runs 0 → first corner on left press → 2 while tracking → finished on
                // the next left press, then back to 0; a left press in state 1 (right drag) is
                // ignored.
                if (v.zoom_st == 0) {
                    zoom_win_first(x, y);
                } else if (v.zoom_st == 2) {
                    zoom_win_finish();
                    v.zoom_st = 0;
                }
            } else if (w == "pan") {
                // The press point is the pan origin; MouseMove pans only while pan_on is 1, and
                // the left release clears it.
                v.pan_on = 1;
                m.pan_x0 = x;
                m.pan_y0 = y;
            } else if (is_rot_word(w)) {
                // The press x and all three scroll values are stored; MouseMove adds the drag
                // offset to the start value of the one axis being dragged.
                rot_drag_x0 = x;
                rot_drag_start = {double(VScroll_x.value()), double(VScroll_y.value()), double(VScroll_z.value())};
            }
        } else if (button == kRight) {
            if (w == "zoom") {
                // A pending window zoom is finished in its own guarded step, so a failure there
                // still lets the drag zoom start.
                if (v.zoom_st == 2) try_step([&] { zoom_win_finish(); });
                drag_zoom_start(y);
            } else if (w == "trace" || w == "sline") {
                // The selection window goes 0 → 1 on right press, 1 → 2 on right release, and is
                // fixed by the next release while in state 2.
                if (m.win_sel_st == 0) {
                    m.win_sel_st = 1;
                    window_first(m.win_sel, x, y);
                }
            } else if (w == "erase" || w == "trim") {
                if (m.win_del_st == 0) {
                    m.win_del_st = 1;
                    window_first(m.win_del, x, y);
                    // Auto redraw stays off while the erase window is drawn and is turned back on
                    // by erase_del_window in MouseUp.
                    Picture1.canvas().set_auto_redraw(false);
                }
            } else if (is_rot_word(w)) {
                // A right click leaves the rotate tool: the command word is emptied and the
                // command mode is re-armed.
                m.cmd_word.clear();
                rearm_cmd_mode();
            } else {
                // Any other tool: the rotation goes back to 0.
                proj_xyz_Click(rd());
                // Each text is reset in its own guarded step, so one failure does not leave the
                // other axes unreset.
                try_step([&] { x_sl_ang.set_text("0"); });
                try_step([&] { y_sl_ang.set_text("0"); });
                try_step([&] { z_sl_ang.set_text("0"); });
            }
        } else if (button == kMiddle) {
            // The middle button pans with any tool; mid_pan makes MouseMove do nothing but pan
            // until the middle release.
            cursor_pan();
            m.mid_pan = 1;
            v.pan_on = 1;
            m.pan_x0 = x;
            m.pan_y0 = y;
            clear_canvas(rd());
            draw_fiX();
        }
    });
    // Outside the dispatch's guarded step, so it runs whatever button was pressed and even if the
    // dispatch failed.
    if (shift == kCtrlAlt) try_step([&] { swap_bg_color(); });
}

// ---- Move ----

void Form1::Picture1_MouseMove(int button, int, float x, float y) {
    Program& p = prog;
    ModeState& m = p.mode;
    // A move that arrives while a previous move is still being handled returns at once; the guard
    // below sets and clears the flag.
    if (m.mm_busy != 0) return;
    MoveGuard guard(m.mm_busy);
    forms::Canvas& c = Picture1.canvas();
    // The pointer's pixel tells a new position; canvas units shift with
    // every pan step.
    const forms::PointF px = c.to_pixel(x, y);
    // Rounding to whole pixels means, for example, 100.6 and 101.4 both give 101, so the second
    // move is skipped without any redraw.
    const float pxx = static_cast<float>(std::round(px.x));
    const float pxy = static_cast<float>(std::round(px.y));
    if (pxx == mm_prev_x && pxy == mm_prev_y) return;
    mm_prev_x = pxx;
    mm_prev_y = pxy;
    // Previews drawn during a move are not kept on the canvas; the next refresh removes them.
    c.set_auto_redraw(false);

    // A middle-button pan overrides every tool and also skips the hint update at the end.
    if (m.mid_pan == 1) {
        try_step([&] { pan_move(x, y); });
        return;
    }

    const std::string w = m.cmd_word;
    try_step([&] {
        if (w == "base_move") {
            if (p.pers.pers_mode == 1)
                snap_pers_base(x, y);
            else
                snap_base(x, y);
        } else if (w == "move") {
            cursor_pmove();
            snap_face_move(x, y);
        } else if (w == "line") {
            snap_line_end(x, y);
        } else if (w == "sline") {
            // With the selection window open (state 2), the cursor drags its rubber band;
            // otherwise the snap preview follows the cursor.
            if (m.win_sel_st == 2)
                win_sel_rubber(x, y);
            else
                snap_preview(x, y);
        } else if (w == "srec" || w == "circle") {
            snap_preview(x, y);
        } else if (w == "trace") {
            cursor_draw();
            if (m.win_sel_st == 2) {
                win_sel_rubber(x, y);
            } else if (p.fig.tmp_cnt > 0) {
                if (m.trace_down == 1)
                    call(edit_tools.trace_add, double(x), double(y));
                else
                    call(edit_tools.trace_hover, double(x), double(y));
            }
        } else if (w == "erase" || w == "trim") {
            // Erase and trim track the cursor only when some figure is shown on the visible
            // layers.
            if (p.fig.has_shown_fig(shown_layers())) {
                if (m.win_del_st == 2)
                    win_del_rubber(x, y);
                else
                    call(edit_tools.erase_trim_hover, double(x), double(y));
            }
        } else if (w == "zoom") {
            hintbox.set_text(kZoomHint);
            // State 1 is the right-button drag zoom, and state 2 is the window zoom tracking its
            // second corner; each state has its own cursor icon.
            if (p.view.zoom_st == 1) {
                drag_zoom(y);
                Picture1.set_mouse_icon(Image5.picture());
                Picture1.set_mouse_pointer(forms::MousePointer::Custom);
            } else if (p.view.zoom_st == 2) {
                Picture1.set_mouse_icon(Image8.picture());
                Picture1.set_mouse_pointer(forms::MousePointer::Custom);
                zoom_win_track(x, y);
            }
        } else if (w == "pan") {
            if (p.view.pan_on == 1) pan_move(x, y);
        } else if (is_rot_word(w)) {
            // This return leaves only the guarded step; the rotate drag follows the left button
            // alone.
            if (button != kLeft) return;
            const int axis = w == "rot_x" ? 0 : w == "rot_y" ? 1 : 2;
            forms::VScrollBar& bar = axis == 0 ? VScroll_x : axis == 1 ? VScroll_y : VScroll_z;
            std::int16_t value = 0;
            // A value that is no whole number in range leaves the bar as it is.
            if (vb::cint((x - rot_drag_x0) / c.scale_width() * 120.0 + rot_drag_start[axis], value))
                bar.set_value(value);
        }
    });

    // Only with no tool or the pan tool, the hint offers the angle reset when any rotation is
    // non-zero, and is emptied otherwise.
    if (w.empty() || w == "pan") {
        try_step([&] {
            const bool turned = p.proj.x_rot != 0.0 || p.proj.y_rot != 0.0 || p.proj.z_rot != 0.0;
            hintbox.set_text(turned ? kAngleResetHint : "");
        });
    }
}

// ---- Release ----

void Form1::Picture1_MouseUp(int button, int, float x, float y) {
    Program& p = prog;
    ModeState& m = p.mode;
    ViewState& v = p.view;
    // Copied so the tests below see the tool of this release even if a step changes the command
    // word.
    const std::string w = m.cmd_word;
    forms::Canvas& c = Picture1.canvas();

    // The selection window of trace and sline done at (x, y).
    const auto fix_sel_window = [&] {
        // The state is reset before fix_window runs, so a failing fix still leaves the selection
        // window closed.
        m.win_sel_st = 0;
        window_last(m.win_sel, x, y);
        call(edit_tools.fix_window);
    };
    // The erase window of erase and trim done at (x, y).
    const auto erase_del_window = [&] {
        m.win_del_st = 0;
        window_last(m.win_del, x, y);
        // The refresh wipes the rubber band, and auto redraw is restored after being turned off at
        // the right press.
        c.refresh();
        c.set_auto_redraw(true);
        call(edit_tools.erase_window);
    };
    const auto fix_line = [&] {
        // The line is fixed in its own guarded step, so line_down is cleared and pfix_check runs
        // even if fixing fails.
        try_step([&] { call(edit_tools.fix_line_rec); });
        line_down = 0;
        try_step([&] { pfix_check(p); });
    };

    if (button == kLeft) {
        // A left or right release clears mid_click, so a double click zooms all only straight
        // after a middle release.
        if (mid_click == 1) mid_click = 0;
        try_step([&] {
            if (w == "line") {
                fix_line();
            } else if (w == "sline") {
                if (m.win_sel_st == 2)
                    try_step(fix_sel_window);
                else
                    fix_line();
                proj_xyz_Click(rd());
            } else if (w == "srec") {
                fix_line();
                proj_xyz_Click(rd());
            } else if (w == "trace") {
                if (m.win_sel_st == 2) {
                    fix_sel_window();
                } else {
                    m.trace_down = 0;
                    // Guarded separately so pfix_check still runs if fixing the trace fails.
                    try_step([&] { call(edit_tools.fix_trace); });
                    pfix_check(p);
                }
            } else if (w == "erase" || w == "trim") {
                if (m.win_del_st == 2) {
                    erase_del_window();
                } else {
                    // Without an undo snapshot, the click's result is neither stored nor reloaded;
                    // the return leaves only this guarded step, so the cursor is still reset.
                    if (!canvas_make_undo()) return;
                    call(edit_tools.ebuf_store);
                    call(edit_tools.ebuf_load);
                    pfix_check(p);
                }
            } else if (w == "pan") {
                // Ends the left-button pan; scale_set is raised as it is when the drag zoom ends.
                v.pan_on = 0;
                v.scale_set = 1;
            }
        });
    }
    if (button == kRight) {
        if (mid_click == 1) mid_click = 0;
        try_step([&] {
            if (w == "zoom") {
                // The right release ends the drag zoom started at the right press.
                v.zoom_st = 0;
                v.scale_set = 1;
            } else if (w == "trace" || w == "sline") {
                if (m.win_sel_st == 1)
                    m.win_sel_st = 2;
                else if (m.win_sel_st == 2)
                    fix_sel_window();
            } else if (w == "erase" || w == "trim") {
                if (m.win_del_st == 1)
                    m.win_del_st = 2;
                else if (m.win_del_st == 2)
                    erase_del_window();
            }
        });
    }
    if (button == kMiddle) {
        // Ends the middle pan, redraws the view, and arms mid_click for Picture1_DblClick.
        m.mid_pan = 0;
        v.pan_on = 0;
        try_step([&] { redraw_view(); });
        mid_click = 1;
    }
    // The tool cursor is reset after every release, whichever button was used.
    try_step([&] { set_cmd_cursor(); });
}

void Form1::Picture1_DblClick() {
    // Acts only while mid_click is still 1, that is, after a middle release with no left or right
    // release since.
    if (mid_click == 1) try_step([&] { zoom_all(); });
}

// ---- Selection windows ----

void Form1::win_sel_rubber(double x, double y) { window_rubber(prog.mode.win_sel, Picture1.canvas(), x, y); }

void Form1::win_del_rubber(double x, double y) { window_rubber(prog.mode.win_del, Picture1.canvas(), x, y); }

}  // namespace lmx
