// Form1: face, projection-method and figure-orientation options.
#include <array>

#include "main_program/main_window/form1.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/grid.h"
#include "main_program/projection/view_fit.h"

namespace lmx {

namespace {

// Shown by TabStrip1_Click when tab 4 is chosen in three-view mode (view3_kind != 0).
constexpr const char* kThreeViewRefusal = "３面図モードでは、この機能は使用できません";
// Shown by rot_dlg_open when the outline has not been fixed (out_fixed != 1).
constexpr const char* kNoOutlineMsg = "[輪郭線作成]で輪郭線を作成してください";

}  // namespace

// Gives the index of the last option found set, or 0 when none is set.
int Form1::selected_method_option() const {
    int a = 0;
    OptTabStrip1.for_each([&](int i, const forms::OptionButton& o) {
        if (o.value()) a = i;
    });
    return a;
}

// Forces option 0 during the step unless option 3 is set, then restores the earlier option unless
// it was 3, 4 or 5. For example, a = 2 gives 0 then 2, and a = 4 stays at 0.
void Form1::keep_method(const std::function<void()>& step) {
    const int a = selected_method_option();
    if (a != 3) OptTabStrip1(0).set_value(true);
    step();
    if (a != 3 && a != 4 && a != 5) OptTabStrip1(a).set_value(true);
}

// ---- Faces ----

void Form1::OptProj_yz_Click() { keep_method([this] { sel_face_yz(); }); }
void Form1::OptProj_xz_Click() { keep_method([this] { sel_face_xz(); }); }
void Form1::OptProj_xy_Click() { keep_method([this] { sel_face_xy(); }); }
void Form1::sel_face_yz() { sel_face(1); }
void Form1::sel_face_xz() { sel_face(2); }
void Form1::sel_face_xy() { sel_face(3); }

// Face 1 is yz, face 2 is xz and face 3 is xy; v3_cnt is indexed by face, and the option array by
// face - 1.
void Form1::sel_face(int face) {
    Program& p = prog;
    clear_canvas(rd());
    // The 3D origin is reset only outside the perspective mode.
    if (p.pers.pers_mode != 1) {
        p.three.org3d_x = 0.0;
        p.three.org3d_y = 0.0;
        p.three.org3d_z = 0.0;
    }
    x_sl_ang.set_text("0");
    y_sl_ang.set_text("0");
    z_sl_ang.set_text("0");
    forms::OptionButton* const options[] = {&OptProj_yz, &OptProj_xz, &OptProj_xy};
    // In three-view mode, a face with no view count is refused: its option is unchecked and the
    // active face is left as it was.
    if (p.three.view3_kind != 0 && p.three.v3_cnt[static_cast<std::size_t>(face)] <= 0) {
        options[face - 1]->set_value(false);
    } else {
        chg_act_face(face);
        p.mode.act_plane = static_cast<std::int16_t>(face);
        proj_xyz_Click(rd());
    }
    // Re-runs the move option's handler so the move tool follows the new face.
    if (OptMove.value()) OptMove_Click();
    if (redraw_state.grid.grid_flag == 1) {
        OptGoff.set_value(true);
        OptGon.set_value(true);
    }
}

// ---- Figure angle and mirror ----

void Form1::OptAng_0_Click() { keep_method([this] { sel_ang0(); }); }
void Form1::OptAng_90_Click() { keep_method([this] { sel_ang90(); }); }
void Form1::OptAng_180_Click() { keep_method([this] { sel_ang180(); }); }
void Form1::OptAng_270_Click() { keep_method([this] { sel_ang270(); }); }
void Form1::sel_ang0() { sel_ang(1); }
void Form1::sel_ang90() { sel_ang(2); }
void Form1::sel_ang180() { sel_ang(3); }
void Form1::sel_ang270() { sel_ang(4); }

// Changes only with temporary figures and outside three-view mode; refit_view runs in every case.
void Form1::sel_ang(int no) {
    Program& p = prog;
    if (p.fig.tmp_cnt > 0) {
        forms::OptionButton* const options[] = {&OptAng_0, &OptAng_90, &OptAng_180, &OptAng_270};
        if (p.three.view3_kind != 0) {
            options[no - 1]->set_value(false);
        } else {
            p.proj.fig_ang_no = static_cast<std::int16_t>(no);
            ang_cansel();
            // no = 3 gives deg2rad(180) = π, and no = 1 gives exactly 0 without conversion.
            p.proj.fig_ang = no == 1 ? 0.0 : deg2rad(90.0 * (no - 1));
            reproject_with_grid();
        }
    }
    refit_view();
}

// When the grid is shown, the grid is rebuilt after the first projection and the view projected
// again, so the grid matches the new figures.
void Form1::reproject_with_grid() {
    proj_xyz_Click(rd());
    if (redraw_state.grid.grid_flag == 1) {
        make_grid(rd());
        proj_xyz_Click(rd());
    }
}

// The zoom factor and drag ratio go back to 1 before the fit; the fit is guarded, so projection
// and focus still happen if it fails.
void Form1::refit_view() {
    prog.view.zoom_fact = 1.0;
    zoom_drag_ratio = 1.0;
    try_step([&] { fit_view_all(rd()); });
    proj_xyz_Click(rd());
    focus_canvas();
}

void Form1::ChkTmirror_Click() {
    keep_method([this] { sel_mirror(); });
    focus_canvas();
}

// Allowed with the tmeth 3 method or with temporary figures; refused in three-view mode. Any
// mirror value other than 1 becomes 1.
void Form1::sel_mirror() {
    Program& p = prog;
    if (p.mode.tmeth == 3 || p.fig.tmp_cnt > 0) {
        if (p.three.view3_kind != 0) {
            ChkTmirror.set_value(0);
        } else {
            p.proj.fig_mirror = p.proj.fig_mirror == 1 ? 0 : 1;
            reproject_with_grid();
        }
    }
    refit_view();
}

void Form1::ang_cansel() {
    // Zeroes the scroll bar of the active face's normal axis; any other act_plane value leaves all
    // three bars alone.
    switch (prog.mode.act_plane) {
    case 1: VScroll_x.set_value(0); break;
    case 2: VScroll_y.set_value(0); break;
    case 3: VScroll_z.set_value(0); break;
    default: break;
    }
}

// ---- Method column ----

void Form1::OptTabStrip1_Click(int index) {
    focus_canvas();
    // Maps the option index to a tab. For example, index 5 selects tab 1 and then runs
    // proj_ensui_sel; indices 4 to 6 all select tab 1.
    static constexpr std::array<int, 7> kTab = {1, 2, 3, 4, 1, 1, 1};
    try_step([&] { TabStrip1.set_selected(kTab[static_cast<std::size_t>(index)]); });
    try_step([&] { TabStrip1_Click(); });
    switch (index) {
    case 0: try_step([&] { proj_plane_sel(); }); break;
    case 4: try_step([&] { proj_entyuu_sel(); }); break;
    case 5: try_step([&] { proj_ensui_sel(); }); break;
    case 6: try_step([&] { proj_non_sel(); }); break;
    default: break;
    }
}

// Returns to tab 1 and option 0 without re-projecting; each is set only if it is not already set.
void Form1::back_to_plane_tab() {
    if (TabStrip1.selected() != 1) TabStrip1.set_selected(1);
    if (!OptTabStrip1(0).value()) OptTabStrip1(0).set_value(true);
}

void Form1::TabStrip1_Click() {
    Program& p = prog;
    // Without work figures or projected figures, no method can be chosen, and the tab is forced
    // back.
    if (p.fig.wk_cnt <= 0 || p.fig.proj_cnt <= 0) {
        back_to_plane_tab();
        return;
    }
    Change_CMD_mode();
    switch (TabStrip1.selected()) {
    case 1:
        tmeth1_select();
        proj_xyz_Click(rd());
        break;
    case 2: solid_method(2, "押出し高さ"); break;
    case 3: solid_method(22, "くり貫深さ"); break;
    case 4:
        // The tmeth 3 method is refused in three-view mode; otherwise its dialog is opened later
        // by Timer1_Timer, not from this click.
        if (p.three.view3_kind != 0) {
            app().msg_box(kThreeViewRefusal);
            OptTabStrip1(0).set_value(true);
        } else {
            Change_CMD_mode_rotate();
            p.mode.tmeth = 3;
            Timer1.set_enabled(true);
        }
        break;
    default: break;
    }
}

void Form1::solid_method(int tmeth, const char* size_caption) {
    prog.mode.tmeth = static_cast<std::int16_t>(tmeth);
    tmeth_ctrl_set();
    op_size_l.set_caption(size_caption);
    proj_xyz_Click(rd());
}

void Form1::Timer1_Timer() {
    // One shot: stopped before the dialog, which may stay open for long.
    Timer1.set_enabled(false);
    // The dialog opens only if tmeth is still 3 when the timer fires.
    if (prog.mode.tmeth == 3) rot_dlg_open();
}

void Form1::rot_dlg_open() {
    // The dialog needs a fixed outline; without one, the message is shown and the plane tab is
    // restored.
    if (prog.edit.out_fixed == 1) {
        tmeth_ctrl_set();
        Wrt_MenuDefault();
        // The dialog re-projects on its OK.
        if (solid_dialogs.CenLine_dlg) solid_dialogs.CenLine_dlg();
        return;
    }
    app().msg_box(kNoOutlineMsg, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    back_to_plane_tab();
}

// ---- Plane kinds ----

void Form1::Toolbar3_ButtonClick(const forms::ToolbarButton& button) {
    if (button.key == "plane_proj")
        proj_plane_sel();
    else if (button.key == "entyuu_proj")
        proj_entyuu_sel();
    else if (button.key == "ensui_proj")
        proj_ensui_sel();
    else if (button.key == "non_plane")
        proj_non_sel();
}

bool Form1::press_plane_kind(const char* key) {
    // Returns false with no figures; it also returns false with any method other than tmeth 1,
    // after releasing the kind's button.
    if (prog.fig.wk_cnt <= 0 || prog.fig.proj_cnt <= 0) return false;
    Change_CMD_mode();
    const bool plane_method = prog.mode.tmeth == 1;
    Toolbar3.set_button_value(key, plane_method ? 1 : 0);
    return plane_method;
}

void Form1::proj_plane_sel() {
    if (!press_plane_kind("plane_proj")) return;
    prog.mode.tmeth1_kind = 1;
    tmeth_ctrl_set();
    proj_xyz_Click(rd());
}

void Form1::proj_entyuu_sel() {
    if (!press_plane_kind("entyuu_proj")) return;
    en_rad_size_l.set_caption("円柱半径");
    prog.mode.tmeth1_kind = 2;
    tmeth_ctrl_set();
    Wrt_MenuDefault();
    // The dialog re-projects on its OK; nothing is redrawn here.
    if (solid_dialogs.sel_cen_l2) solid_dialogs.sel_cen_l2();
}

void Form1::proj_ensui_sel() {
    if (!press_plane_kind("ensui_proj")) return;
    prog.mode.tmeth1_kind = 3;
    en_rad_size_l.set_caption("円錐半径");
    tmeth_ctrl_set();
    proj_xyz_Click(rd());
}

void Form1::proj_non_sel() {
    if (!press_plane_kind("non_plane")) return;
    prog.mode.tmeth1_kind = 4;
    tmeth_ctrl_set();
    proj_xyz_Click(rd());
}

// Shows every kind button and enables every kind menu before choosing the plane method. For
// example, tmeth1_kind 2 presses kKinds[1].
void Form1::tmeth1_select() {
    if (TabStrip1.selected() != 1) TabStrip1.set_selected(1);
    static constexpr const char* kKinds[] = {"plane_proj", "entyuu_proj", "ensui_proj", "non_plane"};
    for (const char* key : kKinds) Toolbar3.set_button_visible(key, true);
    for (forms::MenuItem* m : {&mnuPlaneProj, &mnuEntyuu, &mnuEnsui, &mnuNonProj}) m->set_enabled(true);
    prog.mode.tmeth = 1;
    tmeth_ctrl_set();
    // The kind's button pressed (the group releases the others); "none" presses none.
    const int kind = prog.mode.tmeth1_kind;
    if (kind >= 1 && kind <= 3) Toolbar3.set_button_value(kKinds[kind - 1], 1);
}

// Puts the rotation bars and angles to 0, the active face to 1, the method to plane, and clears
// the three boxes.
void Form1::reset_rot_opt() {
    Program& p = prog;
    VScroll_y.set_value(0);
    VScroll_x.set_value(0);
    VScroll_z.set_value(0);
    p.proj.x_rot = 0.0;
    p.proj.y_rot = 0.0;
    p.proj.z_rot = 0.0;
    p.mode.act_plane = 1;
    p.mode.tmeth = 1;
    off_chk.set_value(0);
    poff_chk.set_value(0);
    proj_chk.set_value(0);
}

// ---- Offset and display boxes ----

void Form1::off_chk_Click() { offset_box_click(off_chk, poff_chk); }
void Form1::poff_chk_Click() { offset_box_click(poff_chk, off_chk); }

// The two offset boxes exclude each other. Checking one enables the depth controls, and copy_chk
// only under tmeth 1. Unchecking disables them only if the other box is not checked, and any other
// value changes nothing.
void Form1::offset_box_click(forms::CheckBox& box, forms::CheckBox& other) {
    switch (box.value()) {
    case 1:
        other.set_value(0);
        if (prog.mode.tmeth == 1) copy_chk.set_enabled(true);
        depth_b.set_enabled(true);
        depth_bp.set_enabled(true);
        break;
    case 0:
        if (other.value() != 1) {
            copy_chk.set_enabled(false);
            depth_b.set_enabled(false);
            depth_bp.set_enabled(false);
        }
        break;
    default: break;
    }
    // Runs for every value, including the one that changed nothing above.
    depth_b_Change();
}

void Form1::off_chk_P_Click() {
    depth_b_P.set_enabled(off_chk_P.value() == 1);
    depth_b_P_Change();
}

void Form1::proj_chk_Click() {
    // With the tmeth 1 kinds 2 or 4, this box does not re-project.
    if (prog.mode.tmeth == 1 && (prog.mode.tmeth1_kind == 2 || prog.mode.tmeth1_kind == 4)) return;
    proj_xyz_Click(rd());
}

void Form1::proj_chk_P_Click() { proj_xyz_Click(rd()); }

void Form1::globe_Click() {
    try_step([&] {
        FigureTables& f = prog.fig;
        prog.proj.globe_mode = static_cast<std::int16_t>(globe.value());
        // Spheres on copies cir_cnt rows of cir_tbl; off copies sel_cnt rows of fig_save. Columns
        // 0 to 5 of each row are copied.
        const bool spheres = prog.proj.globe_mode == 1;
        const FigTable& from = spheres ? f.cir_tbl : f.fig_save;
        const int n = spheres ? f.cir_cnt : f.sel_cnt;
        // proj_cnt is set to 0 before the rows are appended.
        f.proj_cnt = 0;
        for (int r = 0; r < n; ++r) {
            std::span<double> row = f.fig_line.append_row();
            // An empty row ends the copy; the rows copied so far are still drawn.
            if (row.empty()) break;
            for (int c = 0; c <= 5; ++c) row[static_cast<std::size_t>(c)] = from(r, c);
        }
        redraw_iso(rd());
    });
}

void Form1::WorkPlane_off_Click() { proj_xyz_Click(rd()); }
void Form1::OtherView_off_Click() { proj_xyz_Click(rd()); }

}  // namespace lmx
