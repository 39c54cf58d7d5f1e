// Form1: the command buttons, the grid options, the copy and centre-mark
// boxes and the menus. Every menu entry presses its control.
#include <algorithm>

#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/cad_exchange/fit_entry.h"
#include "main_program/cad_exchange/fix_transform.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/projection/correction.h"
#include "main_program/projection/face_box.h"
#include "main_program/projection/grid.h"

namespace lmx {

// ---- Dialogs kept for the whole run ----

struct Form1::Dialogs {
    // What the output dialog asks of this window.
    class OutputWindow : public DrawDlgWindow {
    public:
        explicit OutputWindow(Form1& w) : w_(w) {}
        // The layer counts as shown only when the form has a control at that index and its value
        // is 1; the contains check comes first, so an index with no control never reaches the
        // indexed lookup.
        bool dlayer(int layer) const override { return w_.dlayer.contains(layer) && w_.dlayer(layer).value() == 1; }
        void unload_drawing_window() override { w_.unload(); }
        void show_drawing_window() override { w_.show_at_remembered(); }
        LinkWindows* link_windows() override {
            MainPalette* m = w_.palette();
            // Without a palette the dialog gets a null pointer and must do without the linked
            // windows.
            return m ? &m->link_windows() : nullptr;
        }

    private:
        Form1& w_;
    };

    // Members are initialised in declaration order, so output_win is built before output is handed
    // a reference to it.
    explicit Dialogs(Form1& w) : output_win(w), output(w.app(), w.prog, output_win), settings(w.app(), w.prog, w.port_) {}

    OutputWindow output_win;
    draw_dlg output;
    config_dlg settings;
};

Form1::Dialogs& Form1::dialogs() {
    // Built on the first call only; later calls reuse the same dialogs, so their state carries
    // over from one opening to the next.
    if (!dialogs_) dialogs_ = std::make_shared<Dialogs>(*this);
    return *dialogs_;
}

namespace {

// An empty hook does nothing, so menu and key actions whose hook was never assigned pass silently.
void call(const std::function<void()>& hook) {
    if (hook) hook();
}

// In the erase and trim tools the edit buffer follows the fixed figures.
void reload_edit_buffer(Form1& w) {
    const std::string& word = w.prog.mode.cmd_word;
    // The reload happens only for those two words and only when a loader hook is set; any other
    // tool leaves the buffer as it is.
    if ((word == "erase" || word == "trim") && w.edit_tools.ebuf_load) w.edit_tools.ebuf_load();
}

}  // namespace

// ---- Buttons ----

void Form1::BtnNew_Click() {
    new_Click();
    focus_canvas();
}

void Form1::BtnOpen_Click() {
    open_fiX(rd(), port_);
    undo_buttons_follow();  // a failed open keeps its snapshot
    focus_canvas();
}

void Form1::open_handed_file(const std::string& path) {
    // A file handed in from outside first brings the window to its remembered place and resets the
    // menus, then opens with the preamble header skipped.
    show_at_remembered();
    Wrt_MenuDefault();
    open_chosen_file(rd(), port_, path, HeaderRule::skip_preamble);
    undo_buttons_follow();
    focus_canvas();
}

void Form1::BtnSave_Click() {
    save_fiX(rd(), port_);
    focus_canvas();
}

void Form1::BtnCadOut_Click() {
    cmd_cad_out();
    focus_canvas();
}

void Form1::BtnSetting_Click() {
    cmd_setting();
    focus_canvas();
}

void Form1::BtnGosa_Click() {
    gosa_hosei();
    focus_canvas();
}

void Form1::BtnClean_Click() {
    clean_fix();
    focus_canvas();
}

void Form1::ChkFmirror_Click() {
    cmd_fix_mirror();
    focus_canvas();
}

void Form1::BtnFrotate_Click() {
    cmd_fix_rotate();
    focus_canvas();
}

void Form1::BtnZoomA_Click() {
    // Kind 0 releases the drawing tools and the rotations but keeps zoom and pan pressed, so a
    // zoom or pan tool stays armed across a zoom-all.
    clr_tool_opt(0);
    zoom_all();
    focus_canvas();
}

void Form1::BtnUndo_Click() {
    call(menu_hooks.undo_fiX);
    reload_edit_buffer(*this);
    focus_canvas();
}

void Form1::BtnRedo_Click() {
    call(menu_hooks.redo_fiX);
    reload_edit_buffer(*this);
}

void Form1::BtnTeigi_Click() {
    clr_tool_opt(1);
    teigi_dlg();
    focus_canvas();
}

void Form1::BtnOutline_Click() {
    // The method option is read before any change. For a = 2, option 0 is pressed for the dialog
    // and option 2 is pressed again after it. For 4 or 5, option 0 stays pressed. For 3, neither
    // press happens.
    const int a = selected_method_option();
    clr_tool_opt(1);
    if (a != 3) OptTabStrip1(0).set_value(true);
    outline_dlg();
    if (a != 3 && a != 4 && a != 5) OptTabStrip1(a).set_value(true);
    focus_canvas();
}

void Form1::BtnBaseReset_Click() {
    // The opposite of every base-point move since the last reset.
    snap_x = base_ofs_x;
    snap_y = base_ofs_y;
    // The pick runs with the snap point set to the summed offsets. If it refuses, the offsets and
    // the enabled button are both kept, so the reset can be tried again.
    if (!base_move_pick(0.0f, 0.0f)) return;
    base_ofs_x = 0.0;
    base_ofs_y = 0.0;
    BtnBaseReset.set_enabled(false);
}

void Form1::BtnAutoIsomClr_Click() {
    Program& p = prog;
    ThreeViewTables& t = p.three;
    t.isom_on = 0;
    t.org3d_x = 0.0;
    t.org3d_y = 0.0;
    t.org3d_z = 0.0;
    tmeth_ctrl_set();
    // With no captured view data, only the isometric flag and the 3D origin are cleared; the
    // edges, controls and canvas stay as they were.
    if (t.v3_cnt_org[1] + t.v3_cnt_org[2] + t.v3_cnt_org[3] <= 0) return;

    // These are the same seven controls that reset_modes disables while 3D edges exist; here they
    // come back once the edges are dropped.
    t.edge3d_cnt = 0;
    BtnAutoIsomClr.set_enabled(false);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&BtnTeigi, &BtnOutline, &OptGon, &OptGoff,
                                                                   &WorkPlane_off, &OtherView_off, &CenterLCheck})
        c->set_enabled(true);
    enable_palette_requests();
    clear_canvas(rd());

    // The views as captured: lines 0..count (the row at the count too),
    // circles 1..count.
    for (std::size_t v = 1; v <= 3; ++v) {
        t.v3_cnt[v] = t.v3_cnt_org[v];
        // The copy is capped at the last row. A count of 5 in a 4-row table copies rows 0..3,
        // while a count of 2 copies rows 0..2.
        const int lines = std::min<int>(t.v3_cnt[v], t.v3_line[v].rows() - 1);
        for (int i = 0; i <= lines; ++i)
            for (int c = 0; c <= 6; ++c) t.v3_line[v](i, c) = t.v3_line_org[v](i, c);
        t.v3_cir_cnt[v] = t.v3_cir_cnt_org[v];
        const int circles = std::min<int>(t.v3_cir_cnt[v], t.v3_cir[v].rows() - 1);
        for (int i = 1; i <= circles; ++i)
            for (int c = 1; c <= 3; ++c) t.v3_cir[v](i, c) = t.v3_cir_org[v](i, c);
    }

    // The restored views are shown again as plane 1 of a three-view set, with the face box and
    // views flagged for reload before they are redrawn.
    p.mode.act_plane = 1;
    p.view.v3_changed = 1;
    t.view3_kind = 1;
    p.fig.pbox_reload = 1;
    p_box_ready(rd());
    Init_3ViewLoad();
    draw_axis_iso(rd());
    draw_screen(rd());
}

void Form1::BtnAutoIsomCancel_Click() {
    // Only the flags change here; no redraw or control update follows.
    prog.three.isom_cancel = 1;
    prog.three.isom_on = 0;
}

void Form1::Command5_Click() {
    Wrt_MenuDefault();
    call(menu_hooks.PlanView);
}

void Form1::OptGon_Click() {
    grid_on();
    focus_canvas();
}

void Form1::OptGoff_Click() {
    cmd_grid_off();
    focus_canvas();
}

void Form1::copy_chk_Click() { redraw_pti_ofs(rd()); }

void Form1::CenterLCheck_Click() {
    Program& p = prog;
    // The face box reads the box's tick from cen_pt_show, so it follows the
    // box outside perspective mode as well.
    p.mode.cen_pt_show = CenterLCheck.value() == 1 ? 1 : 0;
    // In perspective the other faces are rebuilt through the perspective hooks and a reprojection;
    // otherwise only the face box is rebuilt.
    if (p.pers.pers_mode == 1) {
        p.pers.pers_other_dirty = 1;
        call(menu_hooks.Pers_make_dxf3D);
        call(menu_hooks.Culc_Pers_for_Form1);
        proj_xyz_Click(rd());
    } else {
        p.fig.pbox_rebuilt = 1;
        p_box_ready(rd());
    }
}

// ---- Commands ----

void Form1::cmd_cad_out() {
    bool shown = false;
    // Layers are scanned from the top down. Once a visible layer holding fixed figures is found,
    // shown stays true and the rest are skipped.
    for (int layer = kLayers - 1; layer >= 0; --layer)
        shown = shown || (dlayer(layer).value() == 1 && prog.fig.fix_cnt[static_cast<std::size_t>(layer)] > 0);
    if (!shown) {
        app().msg_box(kNoFixedDataMsg, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
        return;
    }
    // The command word is emptied before the output dialog opens, so no tool is armed while it is
    // up.
    prog.mode.cmd_word.clear();
    Wrt_MenuDefault();
    dialogs().output.show_modal();
}

void Form1::cmd_setting() {
    Wrt_MenuDefault();
    dialogs().settings.show_modal();
}

namespace {

// Columns 0..4 of the first `n` saved source figures back into fig_line.
void restore_selection(FigureTables& f, int n) {
    // The count is clamped into both tables. For n = 10 with 8 saved rows and 12 line rows, 8 rows
    // are copied; a negative n copies none.
    n = std::clamp(n, 0, std::min(f.fig_save.rows(), f.fig_line.rows()));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 4; ++c) f.fig_line(i, c) = f.fig_save(i, c);
}

}  // namespace

void Form1::outline_dlg() {
    Program& p = prog;
    // Perspective mode only shows a message and leaves the selection untouched.
    if (p.pers.pers_mode == 1) {
        try_step([&] { app().msg_box("透視図（パース）モードでは使用できません。"); });
        return;
    }
    // Fewer than two selected figures ends the command with no message.
    if (p.fig.sel_cnt < 2) return;
    try_step([&] {
        if (p.mode.tmeth != 1) tmeth1_select();
    });
    try_step([&] { call(menu_hooks.auto_pt_unload); });
    // The working count takes the selection count before the saved figures are copied back over
    // fig_line.
    p.fig.wk_cnt = p.fig.sel_cnt;
    restore_selection(p.fig, p.fig.sel_cnt);
    try_step([&] { Wrt_MenuDefault(); });
    try_step([&] { call(menu_hooks.auto_pt); });
}

void Form1::teigi_dlg() {
    Program& p = prog;
    // Unlike outline_dlg, there is no perspective check or minimum selection here; the globe box
    // is cleared and out_fixed is reset before the hook runs.
    if (p.mode.tmeth != 1) tmeth1_select();
    globe.set_value(0);
    restore_selection(p.fig, p.fig.sel_cnt);
    p.edit.out_fixed = 0;
    Wrt_MenuDefault();
    call(menu_hooks.pre_defind);
}

void Form1::cmd_fix_mirror() {
    // Without fixed figures the mirror box is unticked again, so it does not show a mirror that
    // was never applied.
    if (prog.edit.fix_exist == 1)
        fix_mirror(rd(), app().prompter());
    else
        ChkFmirror.set_value(0);
    undo_buttons_follow();
}

void Form1::cmd_fix_rotate() {
    if (prog.edit.fix_exist == 1) fix_rotate30(rd(), app().prompter());
    undo_buttons_follow();
}

void Form1::grid_on() {
    GridState& g = redraw_state.grid;
    // While 3D edges exist the grid is refused and the off option is pressed instead.
    if (prog.three.edge3d_cnt <= 0) {
        g.grid_flag = 1;
        make_grid(rd());
        draw_screen(rd());
    } else {
        OptGoff.set_value(true);
    }
}

void Form1::cmd_grid_off() {
    redraw_state.grid.grid_flag = 0;
    grid_off(rd());
}

void Form1::gosa_hosei() {
    Program& p = prog;
    FigureTables& f = p.fig;
    const double tol = p.settings.snap_tol;
    const auto progress_start = [&](int max) {
        ProgressBar1.set_visible(true);
        ProgressBar1.set_range(0, max);
        ProgressBar1.set_value(0);
    };
    const auto progress_end = [&] {
        ProgressBar1.set_visible(false);
        ProgressBar1.set_value(ProgressBar1.min());
    };

    if (p.three.view3_kind != 0) {
        // A three-view set with no projected figures is left uncorrected.
        if (f.proj_cnt < 1) return;
        ThreeViewTables& t = p.three;
        // The bar spans all three views: for counts 10, 5 and 7 the range is 22, and view 2
        // reports 10 + i. A negative count adds nothing to the offset.
        progress_start(t.v3_cnt[1] + t.v3_cnt[2] + t.v3_cnt[3]);
        int done = 0;
        for (std::size_t v = 1; v <= 3; ++v) {
            join_table_ends(t.v3_line[v], t.v3_cnt[v], tol, [&](int i) { ProgressBar1.set_value(done + i); });
            done += std::max<int>(t.v3_cnt[v], 0);
        }
        progress_end();
        p.view.v3_changed = 1;
        ini_3view();
        return;
    }

    // In sphere mode fig_line holds the circle records and proj_cnt counts
    // them: the saved lines are corrected over their own count and the
    // records stay; the lines come back when the spheres are switched off.
    const bool spheres = p.proj.globe_mode == 1;
    const int n = spheres ? f.sel_cnt : f.proj_cnt;
    if (n < 1) return;
    progress_start(n);
    join_table_ends(f.fig_save, n, tol, [&](int i) { ProgressBar1.set_value(i); });
    // Outside sphere mode the corrected saved lines are copied back into fig_line.
    if (!spheres) restore_selection(f, n);
    progress_end();
    proj_xyz_Click(rd());
}

void Form1::clean_fix() {
    set_mouse_pointer(forms::MousePointer::Hourglass);
    // The number of removed figures is turned into the hint text, and the cursor of the current
    // word replaces the hourglass.
    const int removed = clean_fixed(prog.fig);
    hintbox.set_text(clean_hint(removed));
    set_cmd_cursor();
}

// ---- Menus ----

namespace {

// Any value other than 1 becomes 1, and 1 becomes 0.
void toggle(forms::CheckBox& box) { box.set_value(box.value() == 1 ? 0 : 1); }

}  // namespace

// Buttons are reached through click(), options through set_value(true), and the two mirror boxes
// are toggled; mnuFix calls its handler directly.
void Form1::mnuNew_Click() { BtnNew.click(); }
void Form1::mnuOpen_Click() { BtnOpen.click(); }
void Form1::mnuSave_Click() { BtnSave.click(); }
void Form1::mnuTransfer_Click() { BtnCadOut.click(); }
void Form1::mnuZoom_Click() { OptZoom.set_value(true); }
void Form1::mnuPan_Click() { OptPan.set_value(true); }
void Form1::mnuZoomA_Click() { BtnZoomA.click(); }
void Form1::mnuProjYZ_Click() { OptProj_yz.set_value(true); }
void Form1::mnuProjXZ_Click() { OptProj_xz.set_value(true); }
void Form1::mnuProjXY_Click() { OptProj_xy.set_value(true); }
void Form1::mnuGon_Click() { OptGon.set_value(true); }
void Form1::mnuGoff_Click() { OptGoff.set_value(true); }
void Form1::mnuGosa_Click() { BtnGosa.click(); }
void Form1::mnuClean_Click() { BtnClean.click(); }
void Form1::mnuTeigi_Click() { BtnTeigi.click(); }
void Form1::mnuOutline_Click() { BtnOutline.click(); }
void Form1::mnuAng0_Click() { OptAng_0.set_value(true); }
void Form1::mnuAng90_Click() { OptAng_90.set_value(true); }
void Form1::mnuAng180_Click() { OptAng_180.set_value(true); }
void Form1::mnuAng270_Click() { OptAng_270.set_value(true); }
void Form1::mnuMirror_Click() { toggle(ChkTmirror); }
void Form1::mnuSetting_Click() { BtnSetting.click(); }
void Form1::mnuFmirror_Click() { toggle(ChkFmirror); }
void Form1::mnuFrotate_Click() { BtnFrotate.click(); }
// The OptTabStrip1 indices run 0 plane, 1 ext, 2 sub, 3 rot, 4 entyuu, 5 ensui, 6 non-proj, which
// is not the order of the menu entries.
void Form1::mnuPlaneProj_Click() { OptTabStrip1(0).set_value(true); }
void Form1::mnuEntyuu_Click() { OptTabStrip1(4).set_value(true); }
void Form1::mnuEnsui_Click() { OptTabStrip1(5).set_value(true); }
void Form1::mnuNonProj_Click() { OptTabStrip1(6).set_value(true); }
void Form1::mnuExt_Click() { OptTabStrip1(1).set_value(true); }
void Form1::mnuSub_Click() { OptTabStrip1(2).set_value(true); }
void Form1::mnuRot_Click() { OptTabStrip1(3).set_value(true); }
void Form1::mnuFix_Click() { fix_bt_Click(); }
void Form1::mnuUndo_Click() { BtnUndo.click(); }
void Form1::mnuRndo_Click() { BtnRedo.click(); }
void Form1::mnuBaseMove_Click() { OptBaseMove.set_value(true); }
void Form1::mnuMove_Click() { OptMove.set_value(true); }
void Form1::mnuTrace_Click() { OptTrace.set_value(true); }
void Form1::mnuSline_Click() { OptSline.set_value(true); }
void Form1::mnuSrec_Click() { OptSrec.set_value(true); }
void Form1::mnuCircle_Click() { OptScircle.set_value(true); }
void Form1::mnuLine_Click() { OptLine.set_value(true); }
void Form1::mnuErase_Click() { OptErase.set_value(true); }
void Form1::mnuTrim_Click() { OptTrim.set_value(true); }

}  // namespace lmx
