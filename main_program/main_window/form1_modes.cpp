// Form1: the command word and the tool modes.
#include <algorithm>

#include "main_program/main_window/form1.h"
#include "main_program/projection/face_box.h"
#include "main_program/projection/reproject.h"
#include "main_program/projection/view_fit.h"

namespace lmx {

namespace {

// The same hint is shown for all three rotation options.
constexpr const char* kRotHint = "画面上でマウス左ボタンを押しながら左右に動かすと角度を変えられます。";

}  // namespace

// ---- Tool option clicks ----

void Form1::OptBaseMove_Click() {
    // Kind 1 releases the rotations and zoom/pan but keeps the drawing options, so the one just
    // pressed stays down.
    clr_tool_opt(1);
    mode_base_move();
}
void Form1::OptMove_Click() {
    clr_tool_opt(1);
    mode_move();
}
void Form1::OptTrace_Click() {
    clr_tool_opt(1);
    mode_trace();
}
void Form1::OptSline_Click() {
    clr_tool_opt(1);
    mode_sline();
}
void Form1::OptSrec_Click() {
    clr_tool_opt(1);
    mode_srec();
}
void Form1::OptScircle_Click() {
    clr_tool_opt(1);
    mode_circle();
}
void Form1::OptLine_Click() {
    clr_tool_opt(1);
    mode_line();
}
void Form1::OptErase_Click() {
    clr_tool_opt(1);
    mode_erase();
}
void Form1::OptTrim_Click() {
    clr_tool_opt(1);
    mode_trim();
}
void Form1::OptZoom_Click() {
    // Zoom and pan use kind 0, which releases the drawing and rotation options and leaves the
    // zoom/pan pair alone.
    clr_tool_opt(0);
    mode_zoom();
}
void Form1::OptPan_Click() {
    clr_tool_opt(0);
    mode_pan();
}
void Form1::OptRotX_Click() {
    // Kind 2 releases the drawing options and zoom/pan. Rotation words are set with no
    // precondition and no redraw.
    clr_tool_opt(2);
    prog.mode.cmd_word = "rot_x";
    hintbox.set_text(kRotHint);
}
void Form1::OptRotY_Click() {
    clr_tool_opt(2);
    prog.mode.cmd_word = "rot_y";
    hintbox.set_text(kRotHint);
}
void Form1::OptRotZ_Click() {
    clr_tool_opt(2);
    prog.mode.cmd_word = "rot_z";
    hintbox.set_text(kRotHint);
}

// ---- Setters ----

namespace {

// A refused tool: its option pops up and the tool of the current word is
// armed again. A word whose own tool refuses (its precondition has lapsed
// since it was armed) is emptied first, so the re-arming ends released
// instead of pressing the same refusing option again and again.
void refuse_tool(Form1& f, forms::OptionButton& option, const char* word) {
    // If "move" refuses while the word is "move", the word is emptied. rearm_cmd_mode then finds
    // no option, releases every tool (kind 3) and clears the hint.
    option.set_value(false);
    if (f.prog.mode.cmd_word == word) f.prog.mode.cmd_word.clear();
    f.rearm_cmd_mode();
}

// The redraw of an armed tool: persistent drawing, canvas cleared, the
// tool's cursor, then the picture over it.
void redraw_with(Form1& f, void (Form1::*cursor)()) {
    clear_canvas(f.rd());
    // A null cursor skips the cursor step and only clears and redraws.
    if (cursor) (f.*cursor)();
    draw_screen(f.rd());
}

// Both the working count and the projected count must be positive.
bool has_working_figures(const Program& p) { return p.fig.wk_cnt > 0 && p.fig.proj_cnt > 0; }

// Preview lines, or the grid to draw on.
bool can_draw_on_preview(const Form1& f) {
    return f.prog.fig.has_fig_cnt() || f.redraw_state.grid.grid_flag == 1;
}

bool has_shown_fig(const Form1& f) { return f.prog.fig.has_shown_fig(f.shown_layers()); }

void call(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

void Form1::mode_base_move() {
    Program& p = prog;
    // In perspective the figures are reprojected and the three angle fields are zeroed before the
    // base tool is armed.
    if (p.pers.pers_mode == 1) {
        proj_xyz_Click(rd());
        x_sl_ang.set_text("0");
        y_sl_ang.set_text("0");
        z_sl_ang.set_text("0");
    }
    cursor_base();
    // The word is set in both branches; the redraw, and the face box in three-view mode, happen
    // only when there are working figures.
    if (has_working_figures(p)) {
        redraw_with(*this, nullptr);
        p.mode.cmd_word = "base_move";
        if (p.three.view3_kind != 0) p_box_draw(rd());
    } else {
        p.mode.cmd_word = "base_move";
    }
}

void Form1::mode_move() {
    Program& p = prog;
    // Without working figures, the word is emptied whatever tool it named.
    if (!has_working_figures(p)) {
        p.mode.cmd_word.clear();
        OptMove.set_value(false);
        return;
    }
    if (p.three.view3_kind == 0) {
        // Face move belongs to three-view mode: a "move" word left from it
        // is released with its option.
        OptMove.set_value(false);
        if (p.mode.cmd_word == "move") p.mode.cmd_word.clear();
        return;
    }
    if (p.pers.pers_mode == 1) {
        // The other faces shown as their perspective lines.
        for (int face = 1; face <= 3; ++face) {
            if (face == p.mode.act_plane) continue;
            const auto f = static_cast<std::size_t>(face);
            FigTable& box = p.fig.pbox_pti[f];
            const FigTable& pers = p.pers.pers_proj[f];
            const int n = std::clamp<int>(p.pers.pers_wire_cnt[f], 0, std::min(box.rows(), pers.rows()));
            p.fig.pbox_pti_cnt[f] = static_cast<std::int16_t>(n);
            for (int r = 0; r < n; ++r)
                for (int c = 1; c <= 4; ++c) box(r, c) = pers(r, c);
        }
    }
    if (p.fig.has_fig_cnt()) {
        redraw_with(*this, &Form1::cursor_pmove);
        p.mode.cmd_word = "move";
    } else {
        refuse_tool(*this, OptMove, "move");
    }
    // The face box is drawn whether the move tool was armed or refused.
    p_box_draw(rd());
}

void Form1::mode_line() {
    if (!has_shown_fig(*this)) {
        refuse_tool(*this, OptLine, "line");
        return;
    }
    // The line tool redraws through draw_fiX and sets its cursor directly, instead of going
    // through redraw_with.
    clear_canvas(rd());
    cursor_draw();
    draw_fiX();
    prog.mode.cmd_word = "line";
}

void Form1::mode_trace() {
    Program& p = prog;
    // The selection-window state is reset only when there are working figures, before the figure
    // check.
    if (has_working_figures(p)) p.mode.win_sel_st = 0;
    if (!p.fig.has_fig_cnt()) {
        refuse_tool(*this, OptTrace, "trace");
        return;
    }
    redraw_with(*this, &Form1::cursor_draw);
    p.mode.cmd_word = "trace";
}

void Form1::mode_sline() {
    // Unlike trace, the selection-window state is reset every time, before the check can refuse.
    prog.mode.win_sel_st = 0;
    if (!can_draw_on_preview(*this)) {
        refuse_tool(*this, OptSline, "sline");
        return;
    }
    redraw_with(*this, &Form1::cursor_draw);
    prog.mode.cmd_word = "sline";
}

void Form1::mode_srec() {
    if (!can_draw_on_preview(*this)) {
        refuse_tool(*this, OptSrec, "srec");
        return;
    }
    redraw_with(*this, &Form1::cursor_draw);
    prog.mode.cmd_word = "srec";
}

void Form1::mode_circle() {
    // The circle box is shown even when the tool is then refused.
    show_cir_box();
    if (!can_draw_on_preview(*this)) {
        refuse_tool(*this, OptScircle, "circle");
        return;
    }
    redraw_with(*this, &Form1::cursor_draw);
    prog.mode.cmd_word = "circle";
}

void Form1::mode_erase() {
    if (!has_shown_fig(*this)) {
        refuse_tool(*this, OptErase, "erase");
        return;
    }
    // The erase window state is reset and the word set before the cursor change and the
    // edit-buffer load.
    prog.mode.win_del_st = 0;
    prog.mode.cmd_word = "erase";
    cursor_erase();
    call(edit_tools.ebuf_load);
}

void Form1::mode_trim() {
    if (!has_shown_fig(*this)) {
        refuse_tool(*this, OptTrim, "trim");
        return;
    }
    prog.mode.win_del_st = 0;
    prog.mode.cmd_word = "trim";
    cursor_trim();
    call(edit_tools.ebuf_load);
}

void Form1::mode_zoom() {
    redraw_with(*this, &Form1::cursor_zoom);
    prog.mode.cmd_word = "zoom";
}

void Form1::mode_pan() {
    redraw_with(*this, nullptr);
    // The pan cursor is set after the redraw, while zoom sets its cursor between the clear and the
    // draw.
    cursor_pan();
    prog.mode.cmd_word = "pan";
}

void Form1::zoom_all() {
    // The zoom factor and drag ratio go back to 1 before the fit, and the current tool's option is
    // pressed again afterwards.
    prog.view.zoom_fact = 1.0;
    zoom_drag_ratio = 1.0;
    fit_view_all(rd());
    clear_canvas(rd());
    draw_screen(rd());
    rearm_cmd_mode();
}

// The word picks the option to press again. Words with no entry here, such as sline, srec, circle
// or the rotations, leave the options as they are; an empty word releases every tool and clears
// the hint. The cursor and reprojection follow in every case.
void Form1::rearm_cmd_mode() {
    const std::string& w = prog.mode.cmd_word;
    forms::OptionButton* option = nullptr;
    if (w == "base_move")
        option = &OptBaseMove;
    else if (w == "move")
        option = &OptMove;
    else if (w == "line")
        option = &OptLine;
    else if (w == "trace")
        option = &OptTrace;
    else if (w == "erase")
        option = &OptErase;
    else if (w == "trim")
        option = &OptTrim;
    else if (w == "zoom")
        option = &OptZoom;
    else if (w == "pan")
        option = &OptPan;
    if (option) {
        option->set_value(true);
    } else if (w.empty()) {
        clr_tool_opt(3);
        hintbox.set_text("");
    }
    set_cmd_cursor();
    proj_xyz_Click(rd());
}

// Kind 0 releases drawing and rotation options, 1 releases rotation and zoom/pan, 2 releases
// drawing and zoom/pan, and 3 releases all three groups. Only options that are pressed get
// set_value(false).
void Form1::clr_tool_opt(int kind) {
    const auto release = [](std::initializer_list<forms::OptionButton*> options) {
        for (forms::OptionButton* o : options)
            if (o->value()) o->set_value(false);
    };
    if (kind == 0 || kind == 2 || kind == 3)
        release({&OptBaseMove, &OptMove, &OptTrace, &OptSline, &OptSrec, &OptScircle, &OptLine, &OptErase, &OptTrim});
    if (kind == 0 || kind == 1 || kind == 3) release({&OptRotX, &OptRotY, &OptRotZ});
    if (kind == 1 || kind == 2 || kind == 3) release({&OptZoom, &OptPan});
    focus_canvas();
}

// ---- Public mode methods ----

void Form1::Change_CMD_mode() {
    Program& p = prog;
    // Only in three-view mode, and only when trace is not already pressed, is trace pressed. The
    // word is emptied without working figures, set to trace when there are preview figures, and
    // otherwise trace is released and the old tool is armed again.
    if (p.three.view3_kind != 0 && !OptTrace.value()) {
        OptTrace.set_value(true);
        if (p.fig.wk_cnt <= 0 || p.fig.proj_cnt <= 0) {
            p.mode.cmd_word.clear();
        } else if (p.fig.has_fig_cnt()) {
            clear_canvas(rd());
            draw_screen(rd());
            p.mode.cmd_word = "trace";
        } else {
            OptTrace.set_value(false);
            rearm_cmd_mode();
        }
    }
    set_cmd_cursor();
}

void Form1::Change_CMD_mode_rotate() {
    // Outside three-view mode, trace is released and every tool is cleared through the empty word.
    if (prog.three.view3_kind == 0) {
        OptTrace.set_value(false);
        prog.mode.cmd_word.clear();
        rearm_cmd_mode();
    }
    set_cmd_cursor();
}

void Form1::Change_View_mode() {
    Program& p = prog;
    // Three-view mode forces tab 1 and option 0. When the plane_proj button was off, it is
    // switched on; if tmeth is not 1, it is switched back off and nothing is reprojected.
    if (p.three.view3_kind != 0) {
        if (TabStrip1.selected() != 1) TabStrip1.set_selected(1);
        if (!OptTabStrip1(0).value()) OptTabStrip1(0).set_value(true);
        if (Toolbar3.button("plane_proj").value != 1) {
            Toolbar3.set_button_value("plane_proj", 1);
            if (p.mode.tmeth == 1) {
                p.mode.tmeth1_kind = 1;
                tmeth_ctrl_set();
                proj_xyz_Click(rd());
            } else {
                Toolbar3.set_button_value("plane_proj", 0);
            }
        }
    }
    set_cmd_cursor();
}

void Form1::chg_act_face(int face) {
    Program& p = prog;
    // Outside three-view mode only the selection range is recomputed; choosing the already active
    // face does nothing.
    if (p.three.view3_kind == 0) {
        culc_sel_range(p);
        return;
    }
    if (face == p.mode.act_plane) return;
    Change_View_mode();
    p_box_ready(rd());
    // Perspective mode resets its own offset box and depth field; otherwise the plain offset, copy
    // and depth controls are reset.
    if (p.pers.pers_mode == 1) {
        off_chk_P.set_value(0);
        depth_b_P.set_text("0");
    } else {
        off_chk.set_value(0);
        copy_chk.set_value(0);
        depth_b.set_text("0");
    }
}

void Form1::reset_cmd() {
    reset_modes();
    clear_undo();
}

void Form1::reset_modes() {
    Program& p = prog;
    // Method, figure angle, zoom and output layer go back to their defaults before the controls
    // follow.
    p.mode.tmeth = 1;
    p.mode.tmeth1_kind = 1;
    tmeth_ctrl_set();
    p.proj.fig_ang = 0.0;
    p.proj.fig_ang_no = 1;
    p.view.zoom_fact = 1.0;
    p.settings.out_layer_no = 0;
    p.settings.out_layer = "0";
    p.settings.out_scale_mul = 1.0;
    reset_rot_opt();
    // These controls are disabled while 3D edges exist or the isometric view is on.
    // BtnAutoIsomClr_Click enables seven of them again.
    if (p.three.edge3d_cnt > 0 || p.three.isom_on == 1) {
        for (forms::Control* c : std::initializer_list<forms::Control*>{
                 &BtnTeigi, &BtnOutline, &OptGon, &OptGoff, &WorkPlane_off, &OtherView_off, &CenterLCheck, &OptAng_0,
                 &OptAng_90, &OptAng_180, &OptAng_270, &ChkTmirror})
            c->set_enabled(false);
    } else {
        BtnAutoIsomClr.set_enabled(false);
        WorkPlane_off.set_enabled(true);
        OtherView_off.set_enabled(p.three.view3_kind != 0);
        CenterLCheck.set_enabled(p.three.view3_kind != 0);
    }
    rearm_cmd_mode();
}

// ---- Cursors ----

namespace {

void picture_cursor(forms::PictureBox& canvas, const forms::Image& picture, std::int16_t mouse_icon,
                    forms::MousePointer system) {
    // A mouse_icon setting of 0 selects the tool's picture; any other value selects the given
    // system pointer.
    if (mouse_icon == 0) {
        canvas.set_mouse_icon(picture.picture());
        canvas.set_mouse_pointer(forms::MousePointer::Custom);
    } else {
        canvas.set_mouse_pointer(system);
    }
}

}  // namespace

void Form1::set_cmd_cursor() {
    set_mouse_pointer(forms::MousePointer::Default);
    const std::int16_t icon = prog.settings.mouse_icon;
    // A nonzero icon setting gives the canvas a cross for every word.
    if (icon != 0) {
        Picture1.set_mouse_pointer(forms::MousePointer::Cross);
        return;
    }
    const std::string& w = prog.mode.cmd_word;
    const forms::Image* picture = nullptr;
    if (w == "trim")
        picture = &Image3;
    else if (w == "trace" || w == "line" || w == "sline" || w == "srec")
        picture = &Image1;
    else if (w == "erase")
        picture = &Image2;
    else if (w == "zoom")
        picture = &Image5;
    else if (w == "pan")
        picture = &Image4;
    else if (w == "base_move")
        picture = &Image6;
    else if (w == "move")
        picture = &Image7(std::clamp<int>(prog.mode.act_plane, 1, 3) - 1);
    if (picture) {
        Picture1.set_mouse_icon(picture->picture());
        Picture1.set_mouse_pointer(forms::MousePointer::Custom);
    } else if (w.empty()) {
        Picture1.set_mouse_icon({});
        Picture1.set_mouse_pointer(forms::MousePointer::Cross);
    }
}

void Form1::cursor_draw() {
    picture_cursor(Picture1, Image1, prog.settings.mouse_icon, forms::MousePointer::Arrow);
    // Each of these cursor helpers releases the move option; cursor_pmove and cursor_base do not.
    OptMove.set_value(false);
}
void Form1::cursor_erase() {
    picture_cursor(Picture1, Image2, prog.settings.mouse_icon, forms::MousePointer::Cross);
    OptMove.set_value(false);
}
void Form1::cursor_trim() {
    picture_cursor(Picture1, Image3, prog.settings.mouse_icon, forms::MousePointer::Cross);
    OptMove.set_value(false);
}
void Form1::cursor_zoom() {
    picture_cursor(Picture1, Image5, prog.settings.mouse_icon, forms::MousePointer::Cross);
    OptMove.set_value(false);
}
void Form1::cursor_pan() {
    picture_cursor(Picture1, Image4, prog.settings.mouse_icon, forms::MousePointer::Cross);
    OptMove.set_value(false);
}
void Form1::cursor_pmove() {
    picture_cursor(Picture1, Image7(std::clamp<int>(prog.mode.act_plane, 1, 3) - 1), prog.settings.mouse_icon,
                   forms::MousePointer::Cross);
}
void Form1::cursor_base() { picture_cursor(Picture1, Image6, prog.settings.mouse_icon, forms::MousePointer::Cross); }

// ---- Release and keys ----

void Form1::BtnKaijo_MouseDown(int, int, float, float) {
    // Pressing the release button clears the canvas and redraws the figures; the tool itself is
    // released only on MouseUp.
    clear_canvas(rd());
    draw_fiX();
}

void Form1::BtnKaijo_MouseUp(int, int, float, float) {
    prog.mode.cmd_word.clear();
    rearm_cmd_mode();
}

void Form1::Form_KeyPress(int& key_ascii) {
    // A key that acts is an act like a click: a field that refuses its text
    // says so once and the act is dropped. Esc acts always: it ends a tool,
    // or sets the drawing mode afresh and gives the canvas the keys.
    const bool acts = key_ascii == 26 || key_ascii == 25 || key_ascii == 27;
    // An unchecked edit field swallows the key, so no act follows.
    if (acts && !app().check_edits()) {
        key_ascii = 0;
        return;
    }
    switch (key_ascii) {
    case 26:  // Ctrl+Z, when no menu entry took the keystroke
        call(undo_keys.undo_fiX);
        key_ascii = 0;
        break;
    case 25:  // Ctrl+Y
        call(undo_keys.redo_fiX);
        key_ascii = 0;
        break;
    case 27:  // Esc
        // The Esc key is not zeroed, so it is passed on after the tool is cleared.
        prog.mode.cmd_word.clear();
        rearm_cmd_mode();
        break;
    default: break;
    }
}

}  // namespace lmx
