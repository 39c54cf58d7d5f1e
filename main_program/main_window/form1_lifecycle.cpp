// Form1's life: load, activation as the restore point of the settings and
// deactivation as the moment they are stored, resize layout, unload, the
// settings file, and the control states after loading source figures and for
// the projection method.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/editing/undo.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/main_window/startup.h"
#include "main_program/projection/axis_map.h"
#include "main_program/projection/face_box.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/value_ranges.h"
#include "main_program/projection/view_fit.h"
#include "platform/forms/value_box.h"
#include "platform/vbfmt.h"

namespace fs = std::filesystem;

namespace lmx {

namespace {

// The colour list: key, text and image index (colour index + 1), white first.
struct ColourItem {
    const char* key;
    const char* text;
    int image;
};
constexpr ColourItem kColourItems[16] = {
    {"Col16", "白", 16},        {"Col15", "黄", 15},         {"Col14", "マゼンタ", 14},   {"Col13", "赤", 13},
    {"Col12", "シアン", 12},     {"Col11", "緑", 11},         {"Col10", "青", 10},         {"Col9", "灰色", 9},
    {"Col8", "濃い白", 8},       {"Col7", "濃い黄", 7},       {"Col6", "濃いマゼンタ", 6}, {"Col5", "濃い赤", 5},
    {"Col4", "濃いシアン", 4},   {"Col3", "濃い緑", 3},       {"Col2", "濃い青", 2},       {"Col1", "黒", 1},
};

// The number a field holds, when it holds one as a whole within its range.
bool field_number(const forms::TextBox& field, const ValueRange& range, double& out) {
    // When the field holds no number within the range, out is left unchanged and false is
    // returned.
    const std::optional<double> v = forms::box_value(field, range);
    if (v) out = *v;
    return v.has_value();
}

}  // namespace

// ---- Load ----

void Form1::Form_Load() {
    Program& p = prog;

    BtnCadOut.set_tool_tip(p.link.cad_name + "に作図します");
    if (!p.link.cad_out_bmp.empty()) {
        const fs::path bmp = file_in_folder(p.link.work_dir, p.link.cad_out_bmp);
        std::error_code ec;
        // The error_code overload means a missing or unreadable bitmap only skips the picture and
        // never throws.
        if (fs::is_regular_file(bmp, ec)) BtnCadOut.set_picture(forms::Picture::from_file(bmp.string()));
    }

    install_wheel_proc();

    ImageCombo1.clear();
    for (const ColourItem& c : kColourItems) ImageCombo1.add_item(c.key, c.text, c.image);

    p.pers.pers_other_dirty = 1;
    // Reset to 0 so that the next activation fits the view once.
    activated_once = 0;

    // Height first, then width; each change runs Resize, which keeps the
    // window at least at its minimum size.
    if (!p.link.work_dir.empty()) {
        const fs::path ini = lumarex_ini_path(p);
        // An empty result leaves the window size as it is.
        if (const auto h = read_general_int16(ini, "Formheight", "600", 0)) set_height(*h);
        if (const auto w = read_general_int16(ini, "Formwidth", "800", 0)) set_width(*w);
    }

    GridState& g = redraw_state.grid;
    // A grid that was left on is reset to off at load, with both options enabled. Activate runs
    // grid_on only if grid_flag is 1 again by then.
    if (g.grid_flag == 1) {
        OptGon.set_enabled(true);
        OptGoff.set_enabled(true);
        OptGoff.set_value(true);
        g.grid_flag = 0;
    }

    p.pal.pal_inv = 1;
    swap_bg_color();

    // The figure tables outlive the window, and so do their undo history
    // and their not-yet-output mark; the first load clears what an earlier
    // run may have left.
    reset_modes();
    // An existing undo or redo history is kept across a reload. The history is cleared only when
    // both counts are zero.
    if (p.edit.undo_cnt == 0 && p.edit.redo_cnt == 0) lmx::clear_undo(p);
    undo_buttons_follow();
}

// ---- Activate ----

void Form1::Form_Activate() {
    Program& p = prog;

    // A drawing file named on the command line, read once.
    if (!p.link.start_dir.empty() && !p.link.start_file.empty()) {
        // The path is formed by joining the two strings, so start_dir must already end with a
        // separator.
        const fs::path file = fs::path(p.link.start_dir + p.link.start_file);
        // Both strings are cleared before opening, so a later activation never reopens the file,
        // even when this open fails.
        p.link.start_dir.clear();
        p.link.start_file.clear();
        open_start_file(rd(), port_, file);
    }

    PersFrame.set_visible(p.pers.pers_mode == 1);
    FrmTabStrip1.set_visible(p.pers.pers_mode != 1);

    double left = 0.0, top = 0.0;
    if (!p.link.work_dir.empty()) {
        // When the file cannot be read, left and top stay 0 and the window moves to the screen
        // corner.
        if (const std::optional<MenuLines> f = MenuLines::read(menu_defaults_path(p)))
            read_menu_defaults_at_activation(*f, left, top);
    }

    // From here on a failing step is passed over and the next one runs.
    const double max_left = app().screen_width() - 1000.0;
    const double max_top = app().screen_height() - 1000.0;
    if (left > max_left) left = max_left;
    if (top > max_top) top = max_top;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    try_step([&] {
        move({static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), width(), height()});
    });

    // The face and figure-angle options of the stored values. An option that
    // is selected already is left alone, so an activation keeps the view and
    // the base point of the face.
    const auto select = [](forms::OptionButton& o) {
        // Setting an option that is already selected is avoided, so its click handler does not run
        // again.
        if (!o.value()) o.set_value(true);
    };
    try_step([&] {
        switch (p.mode.act_plane) {
        case 1: select(OptProj_yz); break;
        case 2: select(OptProj_xz); break;
        case 3: select(OptProj_xy); break;
        default: break;
        }
    });
    try_step([&] {
        switch (p.proj.fig_ang_no) {
        case 1: select(OptAng_0); break;
        case 2: select(OptAng_90); break;
        case 3: select(OptAng_180); break;
        case 4: select(OptAng_270); break;
        default: break;
        }
    });

    p.proj.pi_val = 4.0 * std::atan(1.0);

    // Only the first activation after a load resets the zoom to 1 and fits the view.
    if (activated_once == 0) {
        p.view.zoom_fact = 1.0;
        try_step([&] { fit_view_all(rd()); });
    }
    activated_once = 1;

    try_step([&] {
        Picture1.set_auto_redraw(true);
        Picture1.canvas().cls();
    });

    // When culc_axis_ratio returns false, all three ratios fall back to 1.
    if (!culc_axis_ratio(p.axis)) {
        p.axis.ratio_x = 1.0;
        p.axis.ratio_y = 1.0;
        p.axis.ratio_z = 1.0;
    }

    double v = 0.0;
    // A field that fails its range check leaves the earlier value in place.
    if (field_number(en_rad_size, ranges::kFieldValue, v)) p.proj.cyl_rad = v;
    if (field_number(sui_ang_size, ranges::kConeSlope, v)) p.proj.cone_ang = deg2rad(v);
    if (field_number(op_size, ranges::kExtrudeDepth, v)) p.proj.op_depth = v;

    // plane_depth starts at 0 and takes the depth field only when an offset box is ticked and the
    // field is valid. Perspective mode reads the _P controls instead.
    if (p.pers.pers_mode == 1) {
        p.proj.plane_depth = 0.0;
        if (off_chk_P.value() == 1 && field_number(depth_b_P, ranges::kFieldValue, v)) p.proj.plane_depth = v;
    } else {
        p.proj.plane_depth = 0.0;
        if ((off_chk.value() == 1 || poff_chk.value() == 1) && field_number(depth_b, ranges::kFieldValue, v))
            p.proj.plane_depth = v;
    }

    if (p.three.edge3d_cnt == 0) {
        WorkPlane_off.set_enabled(true);
        OtherView_off.set_enabled(p.three.view3_kind != 0);
        CenterLCheck.set_enabled(p.three.view3_kind != 0);
    }

    if (redraw_state.grid.grid_flag == 1) try_step([&] { grid_on(); });
    try_step([&] { proj_xyz_Click(rd()); });
    app().do_events();
}

void Form1::read_menu_defaults_at_activation(const MenuLines& f, double& left, double& top) {
    Program& p = prog;
    const auto tick = [&](forms::CheckBox& box, int line) {
        if (const auto v = f.tick(line)) box.set_value(*v);
    };
    // A field's line that is no number within the field's range leaves the
    // field as it is, as typing it would.
    const auto text = [&](forms::TextBox& field, int line, const ValueRange& range) {
        if (const auto t = f.field(line, range)) field.set_text(*t);
    };
    for (int line = 6; line <= 55; ++line) {
        if (apply_setting_line(p, f, line)) {
            if (line == 39) Combo1.set_list_index(p.fig.cur_layer);
            if (line == 51) ImageCombo1.set_selected(16 - p.fig.cur_color);
            continue;
        }
        switch (line) {
        case 27:
            if (const auto v = f.place(27)) top = *v;
            break;
        case 28:
            if (const auto v = f.place(28)) left = *v;
            break;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34: {
            static forms::CheckBox Form1::*const kBoxes[] = {&Form1::off_chk, &Form1::poff_chk, &Form1::copy_chk,
                                                             &Form1::proj_chk, &Form1::globe};
            const auto v = f.tick(line);
            if (v && p.fig.wk_cnt > 0) (this->*kBoxes[line - 30]).set_value(*v);
            break;
        }
        case 35: text(depth_b, line, ranges::kFieldValue); break;
        case 36: text(en_rad_size, line, ranges::kFieldValue); break;
        case 37: text(sui_ang_size, line, ranges::kConeSlope); break;
        case 38:
            if (const auto v = f.in_range(38, ranges::kExtrudeDepth)) {
                p.proj.op_depth = *v;
                op_size.set_text(vb::cstr(*v));
            }
            break;
        case 40:
        case 41:
        case 42:
        case 43: tick(dlayer(line - 40), line); break;
        case 44: text(y_sl_ang, line, ranges::kFaceAngle); break;
        case 45: text(z_sl_ang, line, ranges::kFaceAngle); break;
        case 46: text(x_sl_ang, line, ranges::kFaceAngle); break;
        case 52: tick(WorkPlane_off, line); break;
        case 53: tick(OtherView_off, line); break;
        default: break;
        }
    }
}

// ---- Deactivate ----

void Form1::Form_Deactivate() { Wrt_MenuDefault(); }

// ---- Resize ----

void Form1::Form_Resize() {
    // A minimized window gets no layout at all.
    if (window_state() == forms::WindowState::Minimized) return;
    const int min_h = prog.link.frame_add_h + kForm1MinHeight;
    const int min_w = prog.link.frame_add_w + kForm1MinWidth;
    const int h = height();
    const int w = width();
    // The minimum size is enforced only in the Normal state, so a maximized window lays out at
    // whatever size it has.
    if (window_state() == forms::WindowState::Normal && (h < min_h || w < min_w)) {
        move({left(), top(), min_w, min_h});  // runs this rule again
        return;
    }
    // At exactly the minimum width, w - min_w is 0 and FrmBtn1 sits at 12840, then moves
    // one-for-one with any extra width. The other offsets below work the same way against height
    // or width.
    FrmBtn1.set_left(w - min_w + 12840);
    Picture1.set_height(h - min_h + 8055);
    Picture1.set_width(w - min_w + 11775);
    hintbox.set_top(h - min_h + 9240);
    hintbox.set_width(Picture1.width());
    // These lefts are measured from the full width w, not from w - min_w.
    ImgCorner.set_left(w - 315);
    ImgCorner.set_top(h - min_h + 10080);
    FrmBtn2.set_top(h - min_h + 9600);
    FrmBtn2.set_left(w - 14910);
    FrmModBtn2.set_left(w - 4605);
    PersFrame.set_left(w - min_w + 12840);
    FrmTabStrip1.set_left(w - min_w + 12840);
    FrmCheck1.set_left(w - min_w + 12840);
}

// ---- Unload ----

void Form1::Form_QueryUnload(bool& cancel) {
    // Without a palette the unload goes ahead. With one, this event always cancels it, and
    // end_program runs only after the quit is confirmed.
    if (!palette_) return;
    cancel = true;
    if (palette_->quit_confirmed()) palette_->end_program();
}

void Form1::Form_Unload() {
    remove_wheel_proc();
    // Settings that cannot be written at the end are lost: the user hears of it once.
    std::optional<fs::path> lost;
    std::string why;
    // If the size write fails, the ini path is kept as the lost file, and why holds the reason.
    if (!prog.link.work_dir.empty() && !write_form_size(prog, width(), height(), &why)) lost = lumarex_ini_path(prog);
    if (visible() && window_state() != forms::WindowState::Minimized) {
        prog.link.form1_left = static_cast<float>(left());
        prog.link.form1_top = static_cast<float>(top());
        // After a first failure the second write gets nullptr, so why keeps the first reason and
        // only one file is reported.
        if (!Wrt_MenuDefault(lost ? nullptr : &why) && !lost) lost = menu_defaults_path(prog);
    }
    if (lost)
        app().prompter().msg_box(text::unwritable_file_message(*lost, why), forms::MsgButtons::Ok,
                                 forms::MsgIcon::Exclamation);
}

// ---- Settings file ----

MenuControls Form1::menu_controls() {
    MenuControls c;
    c.off_chk = off_chk.value();
    c.poff_chk = poff_chk.value();
    c.copy_chk = copy_chk.value();
    c.proj_chk = proj_chk.value();
    c.globe = globe.value();
    // The text fields are stored with text_in_force, while the checkboxes store their value().
    c.depth_b = text_in_force(depth_b);
    c.en_rad_size = text_in_force(en_rad_size);
    c.sui_ang_size = text_in_force(sui_ang_size);
    c.op_size = text_in_force(op_size);
    for (int i = 0; i < 4; ++i) c.dlayer[static_cast<std::size_t>(i)] = dlayer(i).value();
    c.y_sl_ang = text_in_force(y_sl_ang);
    c.z_sl_ang = text_in_force(z_sl_ang);
    c.x_sl_ang = text_in_force(x_sl_ang);
    c.WorkPlane_off = WorkPlane_off.value();
    c.OtherView_off = OtherView_off.value();
    return c;
}

bool Form1::Wrt_MenuDefault(std::string* error) {
    // The position is stored only while the window is visible and not minimized, so a minimized
    // window keeps its last place.
    if (visible() && window_state() != forms::WindowState::Minimized) {
        prog.link.form1_left = static_cast<float>(left());
        prog.link.form1_top = static_cast<float>(top());
    }
    // With no work folder nothing is written, and the call counts as success.
    if (prog.link.work_dir.empty()) return true;
    // Without a palette a default PalettePlace is written.
    const PalettePlace place = palette_ ? palette_->place() : PalettePlace{};
    return write_menu_defaults(menu_defaults_path(prog), prog, place, menu_controls(), error);
}

void Form1::show_at_remembered() {
    load();
    // The window is loaded, moved and then shown, so it first appears at the stored place.
    move({static_cast<int>(std::lround(prog.link.form1_left)), static_cast<int>(std::lround(prog.link.form1_top)),
          width(), height()});
    show();
}

void Form1::clear_undo() {
    lmx::clear_undo(prog);
    undo_buttons_follow();
}

void Form1::undo_buttons_follow() { undo_btn_state(prog.edit, edit_port_); }

// ---- Control states after loading source figures ----

void Form1::ini_3view() {
    Program& p = prog;
    reset_cmd();
    // The first view with lines, checked in the order 1, 2, 3, sets act_plane. If every view is
    // empty, act_plane is unchanged.
    for (int v = 1; v <= 3; ++v) {
        if (p.three.v3_cnt[static_cast<std::size_t>(v)] > 0) {
            p.mode.act_plane = static_cast<std::int16_t>(v);
            break;
        }
    }
    p.fig.pbox_reload = 1;
    p_box_ready(rd());
    Init_3ViewLoad();
}

void Form1::Init_3ViewLoad() {
    Program& p = prog;
    // Returns at once when no three-view is loaded, so a plain load leaves these controls alone.
    if (p.three.view3_kind == 0) return;
    const auto& cnt = p.three.v3_cnt;
    // The option follows the same first-non-empty-view order as ini_3view.
    if (cnt[1] > 0)
        OptProj_yz.set_value(true);
    else if (cnt[2] > 0)
        OptProj_xz.set_value(true);
    else if (cnt[3] > 0)
        OptProj_xy.set_value(true);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&OptAng_0, &OptAng_90, &OptAng_180, &OptAng_270,
                                                                   &ChkTmirror, &globe})
        c->set_enabled(false);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&BtnTeigi, &BtnOutline, &OptGon, &OptGoff,
                                                                   &WorkPlane_off, &OtherView_off, &CenterLCheck})
        c->set_enabled(true);
    OptGoff.set_value(true);
    Change_View_mode();
    OptTabStrip1(3).set_enabled(false);
    BtnBaseReset.set_enabled(false);
    clear_undo();
}

void Form1::Init_non3ViewLoad() {
    Program& p = prog;
    // The mirror of Init_3ViewLoad: it runs only when no three-view is loaded, resets the offsets
    // and re-enables the angle options and tab 3.
    if (p.three.view3_kind != 0) return;
    redraw_state.plane.scr_ofs_x = 0.0;
    redraw_state.plane.scr_ofs_y = 0.0;
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &OptAng_0, &OptAng_90, &OptAng_180, &OptAng_270, &ChkTmirror, &globe, &BtnTeigi, &BtnOutline, &OptGon,
             &OptGoff, &WorkPlane_off})
        c->set_enabled(true);
    OtherView_off.set_enabled(false);
    CenterLCheck.set_enabled(false);
    OptGoff.set_value(true);
    OptTabStrip1(0).set_value(true);
    OptTabStrip1(3).set_enabled(true);
    base_ofs_x = 0.0;
    base_ofs_y = 0.0;
    BtnBaseReset.set_enabled(false);
    clear_undo();
}

// ---- Method control states ----

namespace {

constexpr const char* kPlaneKinds[] = {"plane_proj", "entyuu_proj", "ensui_proj", "non_plane"};

}  // namespace

// Everything is enabled here, and tmeth_ctrl_set then turns off what the current method does not
// use.
void Form1::tmeth_ctrl_on() {
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &op_size, &op_sizep, &op_size_l, &en_rad_size, &en_rad_sizep, &en_rad_size_l, &sui_ang_size,
             &sui_ang_sizep, &sui_ang_size_l, &proj_chk, &globe, &off_chk, &poff_chk, &copy_chk})
        c->set_enabled(true);
    for (const char* key : kPlaneKinds) Toolbar3.set_button_enabled(key, true);
    if (prog.pers.pers_mode == 1) {
        for (forms::MenuItem* m : {&mnuOutline, &mnuPlaneProj, &mnuEntyuu, &mnuEnsui, &mnuNonProj, &mnuExt, &mnuSub,
                                   &mnuRot})
            m->set_enabled(false);
    } else {
        for (forms::MenuItem* m : {&mnuAng0, &mnuAng90, &mnuAng180, &mnuAng270, &mnuMirror, &mnuPlaneProj,
                                   &mnuEntyuu, &mnuEnsui, &mnuNonProj})
            m->set_enabled(true);
    }
    copy_chk.set_enabled(true);
}

void Form1::tmeth_ctrl_set() {
    Program& p = prog;
    tmeth_ctrl_on();

    const auto depth = [&](bool on) {
        for (forms::Control* c : std::initializer_list<forms::Control*>{&op_size, &op_sizep, &op_size_l})
            c->set_enabled(on);
    };
    const auto radius = [&](bool on) {
        for (forms::Control* c : std::initializer_list<forms::Control*>{&en_rad_size, &en_rad_sizep, &en_rad_size_l})
            c->set_enabled(on);
    };
    const auto slope = [&](bool on) {
        for (forms::Control* c :
             std::initializer_list<forms::Control*>{&sui_ang_size, &sui_ang_sizep, &sui_ang_size_l})
            c->set_enabled(on);
    };
    // Unticked (its click runs when that changes it) and disabled.
    const auto off_unticked = [](forms::CheckBox& box) {
        // The value is cleared before disabling, so the box's click runs while it can still react.
        box.set_value(0);
        box.set_enabled(false);
    };
    // copy_chk only with an offset ticked.
    const auto copy_rule = [&] {
        // copy_chk stays enabled only when off_chk or poff_chk is ticked.
        if (off_chk.value() != 1 && poff_chk.value() != 1) copy_chk.set_enabled(false);
    };
    // Resets the kind to 1 and hides the four plane toolbar buttons. Their menu items are disabled
    // as well.
    const auto plane_family_reset = [&] {
        p.mode.tmeth1_kind = 1;
        for (const char* key : kPlaneKinds) Toolbar3.set_button_visible(key, false);
        for (forms::MenuItem* m : {&mnuPlaneProj, &mnuEntyuu, &mnuEnsui, &mnuNonProj}) m->set_enabled(false);
    };

    // With isometric on, every method control is disabled and the method switch below is skipped.
    if (p.three.isom_on == 1) {
        depth(false);
        radius(false);
        slope(false);
        for (forms::CheckBox* c : {&proj_chk, &globe, &off_chk, &poff_chk, &copy_chk}) c->set_enabled(false);
        for (const char* key : kPlaneKinds) Toolbar3.set_button_enabled(key, false);
        for (forms::MenuItem* m : {&mnuAng0, &mnuAng90, &mnuAng180, &mnuAng270, &mnuMirror, &mnuPlaneProj,
                                   &mnuEntyuu, &mnuEnsui, &mnuNonProj})
            m->set_enabled(false);
        return;
    }

    // Methods 2 and 22 get the same states. A method not listed keeps everything tmeth_ctrl_on
    // enabled.
    switch (p.mode.tmeth) {
    case 1:
        switch (p.mode.tmeth1_kind) {
        case 1:
            depth(false);
            radius(false);
            slope(false);
            // Under kind 1, globe is unticked only when a three-view is loaded.
            if (p.three.view3_kind != 0) off_unticked(globe);
            copy_rule();
            break;
        case 2:
            depth(false);
            slope(false);
            off_unticked(proj_chk);
            off_unticked(globe);
            copy_rule();
            break;
        case 3:
            depth(false);
            off_unticked(globe);
            copy_rule();
            break;
        case 4:
            depth(false);
            radius(false);
            slope(false);
            // Kind 4 unticks and disables all five boxes, so copy_rule has nothing to decide.
            for (forms::CheckBox* c : {&proj_chk, &globe, &off_chk, &poff_chk, &copy_chk}) off_unticked(*c);
            break;
        default: break;
        }
        break;
    case 2:
    case 22:
        plane_family_reset();
        radius(false);
        slope(false);
        off_unticked(globe);
        copy_chk.set_enabled(false);
        break;
    case 3:
        plane_family_reset();
        depth(false);
        radius(false);
        slope(false);
        off_unticked(proj_chk);
        off_unticked(globe);
        off_chk.set_enabled(false);
        copy_chk.set_enabled(false);
        break;
    default: break;
    }
}

}  // namespace lmx
