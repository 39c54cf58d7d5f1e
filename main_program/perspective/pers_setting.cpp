/*
 * Runs the perspective settings dialog. Each refresh reads the six boxes into the program's
 * perspective parameter set, rebuilds the wire model and rescales the pictures when pers_rebuild
 * is 1, and redraws the plan and side pictures; when the preview box is ticked it also projects
 * and draws faces 3, 1 and 2 in the preview picture. A text change refreshes only while every box
 * holds a number and the changed box is unlocked, so code that fills boxes itself raises the lock
 * flags first. OK takes the boxes, computes the vanishing points and hands over to the main
 * window; cancel returns to the view selection.
 */
#include "main_program/perspective/pers_setting.h"

#include <array>
#include <cmath>

#include "main_program/perspective/pers_log.h"
#include "main_program/perspective/pers_model.h"
#include "main_program/perspective/pers_transform.h"
#include "main_program/projection/geometry.h"
#include "platform/forms/application.h"
#include "platform/forms/value_box.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

using forms::Color;

// An unbound port entry is skipped.
void call(const std::function<void()>& f) {
    if (f) f();
}

// The boxes 1..6 by the names of their labels, and their values' places in
// the stored order.
const char* const kBoxNames[7] = {"", "回転角度", "距離", "高さ", "横の位置", "視線角度", "ターゲット距離"};
// Box 3 is the height and box 4 the side position, but the stored order puts side at 2 and height
// at 3, so box 3 maps to 3 and box 4 to 2; entry 0 is unused.
std::size_t stored_index(int box) {
    constexpr std::size_t kStored[7] = {0, 0, 1, 3, 2, 4, 5};
    return kStored[box];
}

}  // namespace

PersSetting::PersSetting(forms::Application& app, Exchange prog, PersSettingPort port)
    : Form(app, "PersSetting", "透視図設定", {0, 0, 11235, 6285}), prog_(prog), port_(std::move(port)) {
    set_border_style(forms::BorderStyle::FixedToolWindow);
    // The size holds a tool window's frame and part of its caption: the
    // window keeps as much room below its buttons as above its pictures.
    set_frame(90, 150);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::WindowsDefault);
    Option1.add(0, Frame3, forms::Rect{240, 300, 1095, 255}, "外観");
    Option1.add(1, Frame3, forms::Rect{1440, 300, 1095, 255}, "内観");
    // The first option is selected and the live preview is on at start.
    Option1(0).set_value(true);
    Check1.set_value(1);
    for (forms::PictureBox* pic : {&Picture3, &Picture4, &Picture2}) {
        pic->set_auto_redraw(true);
        pic->set_back_color(Color::qb(15));
        pic->set_fore_color(Color::qb(0));
    }

    on_load = [this] { Form_Load(); };
    on_activate = [this] { Form_Activate(); };
    for (int k = 1; k <= 6; ++k) {
        forms::TextBox& t = box(k);
        t.on_change = [this, k] { Text_Change(k); };
        // Focus selects the whole text, so typing replaces the value.
        t.on_got_focus = [&t] {
            t.set_sel_start(0);
            t.set_sel_length(static_cast<int>(t.text().size()));
        };
    }
    Option1.bind(&forms::OptionButton::on_click, [this](int k) { Option1_Click(k); });
    Command3.on_click = [this] { Command3_Click(); };
    Command5.on_click = [this] { Command5_Click(); };
    LogOpen.on_click = [this] { LogOpen_Click(); };
    LogSave.on_click = [this] { LogSave_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
    Command1.on_click = [this] { Command1_Click(); };
    Picture3.on_mouse_down = [this](const forms::MouseEvent& e) { Picture3_MouseDown(e.x, e.y); };
    Picture3.on_mouse_move = [this](const forms::MouseEvent& e) { Picture3_MouseMove(e.x, e.y); };
    Picture3.on_mouse_up = [this](const forms::MouseEvent&) { Picture3_MouseUp(); };
    Picture4.on_mouse_down = [this](const forms::MouseEvent& e) { Picture4_MouseDown(e.x, e.y); };
    Picture4.on_mouse_move = [this](const forms::MouseEvent& e) { Picture4_MouseMove(e.x, e.y); };
    Picture4.on_mouse_up = [this](const forms::MouseEvent&) { Picture4_MouseUp(); };
}

forms::TextBox& PersSetting::box(int k) {
    switch (k) {
        case 1: return Text1;
        case 2: return Text2;
        case 3: return Text3;
        case 4: return Text4;
        case 5: return Text5;
        // Any k outside 1..5 yields Text6; callers pass 1..6, and lock below maps the same way.
        default: return Text6;
    }
}

std::int16_t& PersSetting::lock(int k) {
    switch (k) {
        case 1: return lock_rot;
        case 2: return lock_dist;
        case 3: return lock_height;
        case 4: return lock_side;
        case 5: return lock_tilt;
        default: return lock_target;
    }
}

void PersSetting::set_all_locks(std::int16_t v) {
    for (int k = 1; k <= 6; ++k) lock(k) = v;
}

void PersSetting::fill_boxes() {
    PersState& s = prog_.pers;
    Text1.set_text(vb::cstr(s.pers_rot));
    Text2.set_text(vb::cstr(s.pers_dist));
    Text3.set_text(vb::cstr(s.pers_height));
    Text4.set_text(vb::cstr(s.pers_side));
    Text5.set_text(vb::cstr(s.pers_view_ang));
    Text6.set_text(vb::cstr(s.pers_target));
    // pers_rot_c is taken from pers_rot_r as it stands; pers_rot is not converted here.
    s.pers_rot_c = deg2rad(90.0) - s.pers_rot_r;
}

void PersSetting::set_locked_text(int k, const std::string& text) {
    const std::int16_t was = lock(k);
    // The lock keeps the text change from refreshing; the previous flag, not 0, is restored so an
    // outer lock stays in force.
    lock(k) = 1;
    box(k).set_text(text);
    lock(k) = was;
}

void PersSetting::Form_Load() {
    // Locks keep the box fills from refreshing before the pictures have scales.
    set_all_locks(1);
    fill_boxes();
    // These fixed scales hold until pers_prepare rescales from the model size.
    Picture3.canvas().scale(-210, 210, 210, -210);
    Picture4.canvas().scale(-110, 250, 210, -70);
    Picture2.canvas().scale(-120, 120, 120, -120);
    set_all_locks(0);
    Picture3.set_mouse_pointer(forms::MousePointer::Cross);
    Picture4.set_mouse_pointer(forms::MousePointer::Cross);
    // The first refresh always rebuilds the model.
    prog_.pers.pers_rebuild = 1;
    prog_.pers.pers_outside = Option1(0).value() ? 1 : 0;
    pers_refresh();
}

void PersSetting::Form_Activate() {
    if (!log_opening_) pers_refresh();
}

bool PersSetting::check_text_text() const {
    // One empty or non-numeric box stops every text-driven refresh.
    for (const forms::TextBox* t : {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6})
        if (t->text().empty() || !vb::is_numeric(t->text())) return false;
    return true;
}

void PersSetting::Text_Change(int k) {
    if (check_text_text() && lock(k) == 0) pers_refresh();
}

void PersSetting::pers_refresh() {
    // The count rises on every call, whether or not the preview is drawn.
    ++refreshes;
    pers_prepare();
    if (Check1.value() == 1) pers_draw_views();
}

void PersSetting::read_boxes() {
    PersState& s = prog_.pers;
    // A box that holds no number of its value's range keeps its parameter's
    // last value.
    const std::array<double*, 6> values = s.stored_values();
    for (int k = 1; k <= 6; ++k) {
        const std::size_t at = stored_index(k);
        // box_value gives a value only for a number inside that parameter's range; values[at]
        // points into the parameter set.
        if (const auto v = forms::box_value(box(k), pers_value_range(at))) *values[at] = *v;
    }
    // The angles are kept in degrees and radians; pers_rot_c is 90° less the rotation, in radians.
    s.pers_rot_r = deg2rad(s.pers_rot);
    s.pers_rot_c = deg2rad(90.0) - s.pers_rot_r;
    s.pers_view_ang_r = deg2rad(s.pers_view_ang);
}

void PersSetting::pers_prepare() {
    PersState& s = prog_.pers;
    read_boxes();
    if (s.pers_rebuild == 1) {
        pers_model_prepare(prog_);
        const double b = s.pers_model_size;
        // pers_model_prepare has set b and cleared pers_rebuild. With b = 100 the plan and preview
        // span -175..175 both ways, and the side picture spans x -150..400 with y 400 at the top
        // and -150 at the bottom.
        Picture3.canvas().scale(-1.75 * b, 1.75 * b, 1.75 * b, -1.75 * b);
        Picture4.canvas().scale(-1.5 * b, 4 * b, 4 * b, -1.5 * b);
        Picture2.canvas().scale(-1.75 * b, 1.75 * b, 1.75 * b, -1.75 * b);
    }
    draw_pers_all();
}

void PersSetting::pers_draw_views() {
    // Faces go one at a time because culc_pers_view and draw_pers_view both work on pers_cur_face,
    // which ends at 2.
    for (int f : {3, 1, 2}) {
        prog_.pers.pers_cur_face = static_cast<std::int16_t>(f);
        culc_pers_view(prog_);
        draw_pers_view();
    }
}

void PersSetting::guide_circles() {
    const double t = prog_.pers.pers_target;
    forms::Canvas& c = Picture2.canvas();
    // Radii are t·tan 30° and t·tan 60°: t = 100 gives about 57.7 and 173.2.
    c.circle(0, 0, t * std::tan(deg2rad(30)), Color::qb(3));
    c.circle(0, 0, t * std::tan(deg2rad(60)), Color::qb(3));
}

void PersSetting::draw_pers_view() {
    const PersState& s = prog_.pers;
    const int f = s.pers_cur_face;
    if (f < 1 || f > 3) return;
    guide_circles();
    forms::Canvas& c = Picture2.canvas();
    const FigTable& t = s.pers_proj[f];
    const int n = std::min<int>(s.pers_wire_cnt[f], t.rows());
    for (int i = 0; i < n; ++i) {
        const double x1 = t(i, 1), y1 = t(i, 2), x2 = t(i, 3), y2 = t(i, 4);
        // A line with any non-finite end is dropped; drawn lines get qb colours 9, 10 and 11 for
        // faces 1, 2 and 3.
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
            c.line(x1, y1, x2, y2, Color::qb(f + 8));
    }
}

void PersSetting::draw_plan_body(bool hot) {
    const PersState& s = prog_.pers;
    forms::Canvas& c = Picture3.canvas();
    const FigTable& w = s.pers_wire[3];
    const int n = std::min<int>(s.pers_wire_cnt[3], w.rows());
    if (hot) c.set_draw_width(2);
    for (int i = 0; i < n; ++i) {
        // Face 3's ends are turned about the origin by pers_rot_r and slid left by pers_side,
        // placing the model relative to the eye drawn at (0, -d).
        const GeoPt a = rot_pt_org(w(i, 1), w(i, 2), s.pers_rot_r);
        const GeoPt b = rot_pt_org(w(i, 4), w(i, 5), s.pers_rot_r);
        c.line(a.x - s.pers_side, a.y, b.x - s.pers_side, b.y, Color::qb(hot ? 13 : 1));
    }
    // Width goes back to 1 whether or not hot set it to 2.
    c.set_draw_width(1);
}

void PersSetting::draw_pers_all() {
    const PersState& s = prog_.pers;
    const double d = s.pers_dist, h = s.pers_height, t = s.pers_target, th = s.pers_view_ang_r;
    const double b = s.pers_model_size;
    for (forms::PictureBox* pic : {&Picture3, &Picture4, &Picture2}) {
        forms::Canvas& c = pic->canvas();
        c.cls();
        c.line(-1000, 0, 1000, 0, Color::qb(12));
        c.line(0, -1000, 0, 1000, Color::qb(12));
    }
    forms::Canvas& pv = Picture2.canvas();
    // The preview's scale, 1.75 times the model size, can pass the ±1000 lines, so it gets longer
    // axes.
    pv.line(-100000, 0, 100000, 0, Color::qb(12));
    pv.line(0, -100000, 0, 100000, Color::qb(12));

    Picture3.canvas().circle(0, -d, 0.08 * b);
    draw_plan_body(false);

    forms::Canvas& sc = Picture4.canvas();
    sc.circle(d, h, 0.08 * b);
    const FigTable& w = s.pers_wire[1];
    const int n = std::min<int>(s.pers_wire_cnt[1], w.rows());
    // Face 1's wire is drawn with y mirrored and z as height, beside the eye at (d, h).
    for (int i = 0; i < n; ++i) sc.line(-w(i, 2), w(i, 3), -w(i, 5), w(i, 6), Color::qb(1));
    // The line of sight runs length t from the eye at angle th: th = 0 ends at (d - t, h), and a
    // positive th points it down.
    sc.line(d, h, d - t * std::cos(th), h - t * std::sin(th), Color::qb(1));

    guide_circles();
}

// Setting the text fires Text_Change, which refreshes when all boxes are valid.
void PersSetting::Command3_Click() { Text5.set_text("0"); }

void PersSetting::Command5_Click() {
    Text5.set_text("0");
    // Each of the two changes may refresh on its own.
    Text1.set_text("0");
}

void PersSetting::Option1_Click(int) {
    // The exterior or interior choice changes the model, so it is rebuilt; the clicked index is
    // ignored and the first option's state is read.
    prog_.pers.pers_rebuild = 1;
    prog_.pers.pers_outside = Option1(0).value() ? 1 : 0;
    pers_refresh();
}

bool PersSetting::run_log_dialog(std::int16_t mode) {
    // Mode 0 opens a log and 1 saves one, as the two callers use it.
    prog_.xchg.dlg_mode = mode;
    FilePers dlg(app(), prog_);
    dlg.show_modal();
    return chooser_took_file(prog_, app().prompter(), dlg.ok_dir, port_.Wrt_MenuDefault);
}

void PersSetting::LogOpen_Click() {
    log_opening_ = true;
    const bool taken = run_log_dialog(0);
    // The flag is cleared only after the modal dialog returns, which covers the activation at its
    // close.
    log_opening_ = false;
    if (taken) {
        // The loaded values reach the boxes under lock, so one refresh follows rather than one per
        // box.
        set_all_locks(1);
        fill_boxes();
        set_all_locks(0);
    }
    // The refresh runs whether or not a file was taken.
    pers_refresh();
}

void PersSetting::LogSave_Click() { run_log_dialog(1); }

bool PersSetting::boxes_taken() {
    // Stops at the first refused box; the parameter set changes only after all six pass.
    for (int k = 1; k <= 6; ++k)
        if (!forms::take_value(box(k), kBoxNames[k], pers_value_range(stored_index(k)))) return false;
    read_boxes();
    return true;
}

void PersSetting::Command2_Click() {
    // The parameter set holds the values of the last refresh; a box that
    // shows another value is refused, the boxes as they stand are taken.
    if (!boxes_taken()) return;
    // pers_mode is 1 here and 0 on cancel.
    prog_.pers.pers_mode = 1;
    prog_.view.v3_changed = 1;
    unload();
    if (port_.set_palette_topmost) {
        // The palette's topmost flag is set to 0 and then to -1, in that order, when the port
        // binds it.
        port_.set_palette_topmost(0);
        port_.set_palette_topmost(-1);
    }
    // The vanishing points of these values before the window is shown and
    // drawn with them.
    Culc_VP(prog_.pers);
    call(port_.show_form1);
    call(port_.ini_3view);
}

void PersSetting::Command1_Click() {
    prog_.pers.pers_mode = 0;
    unload();
    // Cancel sets pers_mode 0 before handing over to the view selection.
    call(port_.show_select_3v);
}

}  // namespace lmx
