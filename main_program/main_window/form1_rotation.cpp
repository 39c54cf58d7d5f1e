// Form1: the rotation-angle inputs of the angle bar. Each axis has a text
// field in degrees and a scroll bar; typing, scrolling and the reset all end
// in the axis's apply step. The two echo marks keep a text and its scroll bar
// from applying the same angle twice when one writes the other.
#include <cstdint>

#include "main_program/main_window/form1.h"
#include "main_program/projection/geometry.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

constexpr const char* kAngleRangeMsg = "回転角度が大きすぎます。-90ﾟ～90ﾟの範囲で設定してください。";

// One axis: its text and scroll bar, its apply step and the face whose
// normal it is.
struct Axis {
    forms::TextBox& text;
    forms::VScrollBar& scroll;
    void (Form1::*apply)();
};

Axis axis_x(Form1& f) { return {f.x_sl_ang, f.VScroll_x, &Form1::x_ang_apply}; }
Axis axis_y(Form1& f) { return {f.y_sl_ang, f.VScroll_y, &Form1::y_ang_apply}; }
Axis axis_z(Form1& f) { return {f.z_sl_ang, f.VScroll_z, &Form1::z_ang_apply}; }

// The number a text leads with, at the 15 digits the settings file keeps.
double angle_number(const std::string& t) { return vb::as_written(vb::val(t)); }

void text_change(Form1& f, const Axis& a) {
    const std::string t = a.text.text();
    const double v = angle_number(t);
    if (v < -90.0 || v > 90.0) {
        f.app().msg_box(kAngleRangeMsg, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
        a.text.set_text(v < -90.0 ? "-90" : "90");
        return;
    }
    if (t.empty()) {
        a.text.set_text("0");
        return;
    }
    if (!vb::is_numeric(t)) return;  // "-" or "." while typing
    if (v != 0.0 && f.prog.mode.cmd_word == "base_move" && f.prog.pers.pers_mode == 1) {
        // The perspective base-point move keeps every angle at 0.
        a.text.set_text("0");
        return;
    }
    if (f.ang_scroll_echo == 1) {
        // Written by the scroll bar's handler, which applies the angle.
        f.ang_text_echo = 0;
        f.ang_scroll_echo = 0;
        return;
    }
    f.ang_text_echo = 1;
    std::int16_t step = 0;
    if (vb::cint(v, step)) a.scroll.set_value(step);
    (f.*a.apply)();
}

void scroll_change(Form1& f, const Axis& a) {
    f.prog.view.skip_fit = 1;
    if (f.ang_text_echo == 1) {
        // Written by the text's handler, which applies the angle.
        f.ang_text_echo = 0;
        f.ang_scroll_echo = 0;
        return;
    }
    f.ang_scroll_echo = 1;
    a.text.set_text(vb::cstr(a.scroll.value()));
    // Cleared by the text's handler; also when the text did not change.
    f.ang_scroll_echo = 0;
    (f.*a.apply)();
}

// The angle of a text in degrees: just inside the ends for exactly "90" and
// "-90" (a typed 90.0 gives 90).
double text_angle(const std::string& t) {
    if (t == "90") return 89.999999;
    if (t == "-90") return -89.999999;
    return angle_number(t);
}

// The rest of an apply step once the angle is stored: the other in-plane
// axis of the active face reset (when `tilted`), the figures turned within
// the face when this axis is its normal, and the re-projection.
void apply_rest(Form1& f, bool tilted, forms::TextBox* other_in_plane, bool is_normal, double angle_rad) {
    Program& p = f.prog;
    if (tilted && other_in_plane) other_in_plane->set_text("0");
    if (is_normal) p.proj.fig_ang = deg2rad(p.proj.fig_ang_no * 90.0 - 90.0) + angle_rad;
    proj_xyz_Click(f.rd());
}

}  // namespace

void Form1::x_sl_ang_Change() { text_change(*this, axis_x(*this)); }
void Form1::y_sl_ang_Change() { text_change(*this, axis_y(*this)); }
void Form1::z_sl_ang_Change() { text_change(*this, axis_z(*this)); }
void Form1::VScroll_x_Change() { scroll_change(*this, axis_x(*this)); }
void Form1::VScroll_y_Change() { scroll_change(*this, axis_y(*this)); }
void Form1::VScroll_z_Change() { scroll_change(*this, axis_z(*this)); }

// X is the normal of face 1; on face 2 it tilts against Z, on face 3 against Y.
void Form1::x_ang_apply() {
    ang_text_echo = 0;
    const double deg = text_angle(x_sl_ang.text());
    prog.proj.x_rot = deg2rad(deg);
    const int face = prog.mode.act_plane;
    apply_rest(*this, deg != 0.0, face == 2 ? &z_sl_ang : face == 3 ? &y_sl_ang : nullptr, face == 1, prog.proj.x_rot);
}

// Y is the normal of face 2; on face 1 it tilts against Z, on face 3 against X.
void Form1::y_ang_apply() {
    ang_text_echo = 0;
    const double deg = text_angle(y_sl_ang.text());
    prog.proj.y_rot = deg2rad(deg);
    const int face = prog.mode.act_plane;
    apply_rest(*this, deg != 0.0, face == 1 ? &z_sl_ang : face == 3 ? &x_sl_ang : nullptr, face == 2, prog.proj.y_rot);
}

// Z is the normal of face 3; on face 1 it tilts against Y, on face 2 against
// X. Any text but exactly "0" counts as tilted here.
void Form1::z_ang_apply() {
    ang_text_echo = 0;
    const double deg = text_angle(z_sl_ang.text());
    prog.proj.z_rot = deg2rad(deg);
    const int face = prog.mode.act_plane;
    apply_rest(*this, z_sl_ang.text() != "0", face == 1 ? &y_sl_ang : face == 2 ? &x_sl_ang : nullptr, face == 3,
               prog.proj.z_rot);
}

void Form1::BtnAngReset_Click() {
    x_sl_ang.set_text("0");
    y_sl_ang.set_text("0");
    z_sl_ang.set_text("0");
    clr_tool_opt(3);
}

}  // namespace lmx
