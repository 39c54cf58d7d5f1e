/*
 * Dialog that sets the centre axis in cen_axis. OK turns a typed angle of 0 to 360 degrees into an
 * axis from the origin with length 10. The pick button sends link request 14, Command2_Click_T1
 * stores that pick and sends request 15, and Command2_Click_T2 reads both picks relative to
 * base_pt. Both routes finish by calling proj_xyz_Click when it is set.
 */
#include "main_program/solids/sel_cen_l2.h"

#include "main_program/cad_exchange/link_params.h"
#include "main_program/projection/geometry.h"
#include "platform/forms/application.h"
#include "platform/forms/value_box.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

constexpr ValueRange kCentreAngle{0, 360};

}  // namespace

sel_cen_l2::sel_cen_l2(forms::Application& app, Exchange prog, SelCenCalls calls)
    : Form(app, "sel_cen_l2", "中心線の指定", {0, 0, 4680, 1530}), prog_(prog), calls_(std::move(calls)) {
    set_border_style(forms::BorderStyle::FixedToolWindow);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    Command1.set_default(true);
    on_load = [this] { Form_Load(); };
    angle.on_change = [this] { angle_Change(); };
    angle.on_got_focus = [this] { angle_GotFocus(); };
    Command1.on_click = [this] { Command1_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
}

void sel_cen_l2::Form_Load() {
    // Picking on the model is offered only while view3_kind is 0.
    Command2.set_enabled(prog_.three.view3_kind == 0);
    cen_ang = 0.0;
}

void sel_cen_l2::angle_Change() {
    // The number OK takes.
    const std::optional<double> v = forms::box_number(angle);
    if (!v) return;
    if (kCentreAngle.contains(*v)) {
        cen_ang = deg2rad(*v);
    } else {
        // An out-of-range entry leaves cen_ang at -1; OK reads the box again instead of using
        // cen_ang.
        cen_ang = -1;
        app().msg_box("０以上３６０度以下を指定してください" + forms::judged_value_note(angle), forms::MsgButtons::Ok,
                      forms::MsgIcon::Critical);
    }
}

void sel_cen_l2::angle_GotFocus() {
    angle.set_sel_start(0);
    angle.set_sel_length(static_cast<int>(angle.text().size()));
}

void sel_cen_l2::Command1_Click() {
    // The angle the box shows; any other text asks for an angle.
    const std::optional<double> v = forms::take_value(angle, "", kCentreAngle, {"角度を指定してください"});
    if (!v) return;
    cen_ang = deg2rad(*v);
    auto& a = prog_.solids.cen_axis;
    a[1] = 0;
    a[2] = 0;
    // The axis runs from the origin in the chosen direction, with length 10.
    a[3] = pol_x(0, cen_ang, 10);
    a[4] = pol_y(0, cen_ang, 10);
    if (calls_.proj_xyz_Click) calls_.proj_xyz_Click();
    unload();
}

void sel_cen_l2::request_failed() {
    if (!calls_.link) return;
    calls_.link->set_windows_Top();
    calls_.link->show_form1();
}

void sel_cen_l2::Command2_Click() {
    // The dialog closes before the request; a failed request brings form1 back and puts it on top.
    unload();
    if (calls_.link) calls_.link->hide_form1();
    if (!calls_.link || !send_link_request(prog_, *calls_.link, 14, link_get_point)) request_failed();
}

void sel_cen_l2::Command2_Click_T1() {
    // The first pick is kept because the second request replaces pick_str.
    prog_.link.pick_str1 = prog_.link.pick_str;
    if (!calls_.link || !send_link_request(prog_, *calls_.link, 15, link_get_point)) request_failed();
}

void sel_cen_l2::Command2_Click_T2() {
    double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    split_xyz(prog_.link.pick_str1, x1, y1, z1);
    split_xyz(prog_.link.pick_str, x2, y2, z2);
    const auto& b = prog_.fig.base_pt;
    auto& a = prog_.solids.cen_axis;
    // The axis ends are taken relative to base_pt in x and y.
    a[1] = x1 - b[0];
    a[2] = y1 - b[1];
    a[3] = x2 - b[0];
    a[4] = y2 - b[1];
    if (calls_.proj_xyz_Click) calls_.proj_xyz_Click();
    if (calls_.link) calls_.link->show_form1();
}

}  // namespace lmx
