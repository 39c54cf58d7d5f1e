/*
 * A dialog that picks the revolve axis first and the section line second, all on the profile in
 * rot_sect. On load the profile is taken in and fitted. In the axis phase (sect_mode 0), hovering
 * marks the nearest line in near_idx, and a click, the default-axis button or a two-point pick
 * runs axis_apply. axis_apply transforms the profile, asks for the half when it crosses the axis,
 * keeps that half, closes the dialog and calls proj_xyz_Click. A section pick goes out as a link
 * request; sel_b_Click_T reads the reply with dxfin_sect, switches sect_mode to 1 and enables the
 * turn, mirror, reverse and OK buttons.
 */
#include "main_program/solids/cen_line_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/redraw.h"
#include "main_program/solids/cen_line.h"
#include "platform/forms/application.h"

namespace lmx {

namespace {

// Palette indices for the axis line, the profile, the depth guide and the hovered line.
constexpr double kSeg = 1e-9;
constexpr int kDlgAxis = 3;
constexpr int kDlgProfile = 10;
constexpr int kDlgDepthRef = 11;
constexpr int kDlgHover = 14;

void run(const std::function<void()>& f) {
    // A callback left empty is skipped.
    if (f) f();
}

std::string profile_limit_message(const char* what, const char* outcome) {
    // The limit sits between the subject text and the outcome text, with a CR before the outcome.
    return std::string(what) + "が最大値 " + std::to_string(kProfileMaxLines) + " を超えました\r" + outcome;
}

// The profile rows and count as they were, for a pick that yields nothing.
class ProfileKeep {
public:
    // The snapshot covers every row and the full stride of the table, not just the profile rows.
    explicit ProfileKeep(const SolidsTables& s)
        : rows_(s.rot_sect.data(), s.rot_sect.data() + std::size_t(s.rot_sect.rows()) * s.rot_sect.stride()),
          cnt_(s.rot_sect_cnt) {}
    void restore(SolidsTables& s) const {
        FigTable& t = s.rot_sect;
        for (int r = 0; r < t.rows(); ++r) {
            const auto src = rows_.begin() + std::ptrdiff_t(r) * t.stride();
            std::copy(src, src + t.stride(), t.row(r).begin());
        }
        s.rot_sect_cnt = cnt_;
    }

private:
    std::vector<double> rows_;
    std::int16_t cnt_;
};

}  // namespace

CenLine_dlg::CenLine_dlg(forms::Application& app, Exchange prog, CenLineCalls calls)
    : Form(app, "CenLine_dlg", "回転する中心線を選択", {0, 0, 6705, 4935}),
      prog_(prog),
      calls_(std::move(calls)) {
    set_border_style(forms::BorderStyle::FixedToolWindow);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    Picture1.set_auto_redraw(true);
    Picture1.set_back_color(forms::Color::rgb(0, 0, 0));
    on_load = [this] { Form_Load(); };
    Picture1.on_mouse_move = [this](const forms::MouseEvent& e) { Picture1_MouseMove(e.button, e.shift, e.x, e.y); };
    Picture1.on_mouse_down = [this](const forms::MouseEvent& e) { Picture1_MouseDown(e.button, e.shift, e.x, e.y); };
    Command1.on_click = [this] { Command1_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
    Command3.on_click = [this] { Command3_Click(); };
    sel_b.on_click = [this] { sel_b_Click(); };
    rot_b.on_click = [this] { rot_b_Click(); };
    mir_b.on_click = [this] { mir_b_Click(); };
    chg_b.on_click = [this] { chg_b_Click(); };
    ok_b.on_click = [this] { ok_b_Click(); };
}

void CenLine_dlg::Form_Load() {
    // On failure the dialog closes at once, before any fitting or button setup.
    if (!cen_load_profile(prog_)) {
        app().msg_box(profile_limit_message("輪郭線", "回転できません。"), forms::MsgButtons::Ok,
                      forms::MsgIcon::Exclamation);
        unload();
        return;
    }
    fit_cen_view();
    // The section buttons stay off until a section has been picked.
    for (forms::CommandButton* b : {&rot_b, &chg_b, &mir_b, &ok_b}) b->set_enabled(false);
}

// ---- Drawing ----

void CenLine_dlg::draw_profile() {
    forms::Canvas& c = Picture1.canvas();
    const FigTable& t = prog_.solids.rot_sect;
    c.set_draw_style(forms::DrawStyle::Dash);
    // After the axis transform the axis lies on y = 0, so a dashed line wide enough to cross any
    // view marks it.
    c.line(-100000, 0, 100000, 0, pal_color(prog_, kDlgAxis));
    c.set_draw_style(forms::DrawStyle::Solid);
    for (int i = 0; i < prog_.solids.rot_sect_cnt; ++i)
        c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), pal_color(prog_, kDlgProfile));
}

void CenLine_dlg::fit_cen_view() {
    const FigTable& t = prog_.solids.rot_sect;
    const int n = prog_.solids.rot_sect_cnt;
    // The bounds start from row 0 even when the count is 0. The view is square: for a profile 10
    // wide and 4 high, the half size is 8.2. A profile of zero size closes the dialog.
    double x0 = t(0, 1), y0 = t(0, 2), x1 = x0, y1 = y0;
    for (int i = 0; i < n; ++i) {
        for (int k : {1, 3}) {
            x0 = std::min(x0, t(i, k));
            x1 = std::max(x1, t(i, k));
            y0 = std::min(y0, t(i, k + 1));
            y1 = std::max(y1, t(i, k + 1));
        }
    }
    dlg_cx = (x0 + x1) / 2;
    dlg_cy = (y0 + y1) / 2;
    dlg_half = 0.82 * std::max(x1 - x0, y1 - y0);
    if (dlg_half <= kSeg) {
        unload();
        return;
    }
    forms::Canvas& c = Picture1.canvas();
    c.scale(dlg_cx - dlg_half, dlg_cy + dlg_half, dlg_cx + dlg_half, dlg_cy - dlg_half);
    c.cls();
    draw_profile();
}

void CenLine_dlg::fit_sect_view() {
    const FigTable& t = prog_.solids.rot_sect;
    const int n = prog_.solids.rot_sect_cnt;
    double x0 = t(0, 1), y0 = t(0, 2), x1 = x0, y1 = y0;
    for (int i = 0; i < n; ++i) {
        for (int k : {1, 3}) {
            x0 = std::min(x0, t(i, k));
            x1 = std::max(x1, t(i, k));
            y0 = std::min(y0, t(i, k + 1));
            y1 = std::max(y1, t(i, k + 1));
        }
    }
    // The view is centred on the origin, which is the end of the last line. Every point therefore
    // lies within one extent of it, so 1.2 times the larger extent keeps the whole section in
    // view.
    dlg_cx = 0;
    dlg_cy = 0;
    dlg_half = 1.2 * std::max(x1 - x0, y1 - y0);
    if (dlg_half > kSeg)
        sect_show();
    else
        unload();
}

void CenLine_dlg::sect_show() {
    forms::Canvas& c = Picture1.canvas();
    const FigTable& t = prog_.solids.rot_sect;
    c.cls();
    c.scale(dlg_cx - dlg_half, dlg_cy + dlg_half, dlg_cx + dlg_half, dlg_cy - dlg_half);
    c.set_draw_style(forms::DrawStyle::Dot);
    // Dotted depth guides drop to y = -1000 from the origin and from the end of each line whose
    // kind is not kKindChord.
    c.line(0, 0, 0, -1000, pal_color(prog_, kDlgDepthRef));
    for (int i = 0; i < prog_.solids.rot_sect_cnt; ++i)
        if (t(i, 0) != kKindChord) c.line(t(i, 3), t(i, 4), t(i, 3), -1000, pal_color(prog_, kDlgAxis));
    c.set_draw_style(forms::DrawStyle::Solid);
    for (int i = 0; i < prog_.solids.rot_sect_cnt; ++i)
        c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), pal_color(prog_, kDlgProfile));
}

// ---- Axis ----

void CenLine_dlg::Picture1_MouseMove(int, int, float x, float y) {
    // Once a section is picked, hovering does nothing.
    if (prog_.solids.sect_mode != 0) return;
    Picture1.canvas().cls();
    draw_profile();
    const FigTable& t = prog_.solids.rot_sect;
    const int n = prog_.solids.rot_sect_cnt;
    int best = -1;
    double best_d = 0;
    for (int i = 0; i < n; ++i) {
        const FootResult f = perp_foot_clamp(t(i, 1), t(i, 2), t(i, 3), t(i, 4), x, y);
        const double d = dist_2p(x, y, f.pt.x, f.pt.y);
        // The distance is measured to the clamped perpendicular foot. On a tie the earlier line
        // wins; with no lines, near_idx keeps its old value.
        if (best < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    if (best < 0) return;
    prog_.mode.near_idx = best;
    Picture1.canvas().line(t(best, 1), t(best, 2), t(best, 3), t(best, 4), pal_color(prog_, kDlgHover));
}

// The click position is ignored; the axis is the line last marked by hovering.
void CenLine_dlg::Picture1_MouseDown(int, int, float, float) { axis_apply(); }

void CenLine_dlg::axis_apply() {
    SolidsTables& s = prog_.solids;
    if (s.sect_mode != 0) return;
    // near_idx may also be row n, written by set_axis_row.
    cen_axis_transform(prog_, static_cast<int>(prog_.mode.near_idx));
    fit_cen_view();
    if (cen_side_test(prog_)) {
        Picture1.canvas().cls();
        draw_profile();
        const forms::MsgResult a = app().msg_box("中心線を跨ります。上半分を有効にしますか",
                                                 forms::MsgButtons::YesNo, forms::MsgIcon::Question);
        // Yes keeps the upper half (1) and No keeps the lower (-1). Without a crossing, the side
        // found by the test stands.
        s.axis_side = a == forms::MsgResult::Yes ? 1 : -1;
    }
    cen_keep_half(prog_);
    // The dialog closes before the caller's projection runs.
    unload();
    run(calls_.proj_xyz_Click);
}

void CenLine_dlg::set_axis_row(double x1, double y1, double x2, double y2) {
    SolidsTables& s = prog_.solids;
    // Clamping to half the rows keeps the axis row inside the profile-plus-copy layout: with 1001
    // rows, n is at most 500.
    const int n = std::clamp<int>(s.rot_sect_cnt, 0, s.rot_sect.rows() / 2);
    s.rot_sect(n, 1) = x1;
    s.rot_sect(n, 2) = y1;
    s.rot_sect(n, 3) = x2;
    s.rot_sect(n, 4) = y2;
    prog_.mode.near_idx = n;
}

void CenLine_dlg::Command2_Click() {
    // The profile's own x axis: the transform only shifts it by (0,0) and does not turn it.
    set_axis_row(0, 0, 10, 0);
    axis_apply();
}

void CenLine_dlg::request_failed(bool show_drawing_window) {
    // Without a link there is nothing to bring forward.
    if (!calls_.link) return;
    calls_.link->set_windows_Top();
    if (show_drawing_window) calls_.link->show_form1();
}

void CenLine_dlg::Command1_Click() {
    // Request 16 asks for the first point of the axis; no link or a failed send brings the windows
    // back.
    if (!calls_.link || !send_link_request(prog_, *calls_.link, 16, link_get_point)) request_failed(true);
}

void CenLine_dlg::Command1_Click_T1() {
    // The first reply is saved before request 17 reuses pick_str for the second point.
    prog_.link.pick_str1 = prog_.link.pick_str;
    if (!calls_.link || !send_link_request(prog_, *calls_.link, 17, link_get_point)) request_failed(true);
}

void CenLine_dlg::Command1_Click_T2() {
    double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    split_xyz(prog_.link.pick_str1, x1, y1, z1);
    split_xyz(prog_.link.pick_str, x2, y2, z2);
    const auto& b = prog_.fig.base_pt;
    // The drawing's base point is subtracted and z is dropped, so the axis lies in the profile's
    // xy plane.
    set_axis_row(x1 - b[0], y1 - b[1], x2 - b[0], y2 - b[1]);
    run(calls_.activate_program);
    axis_apply();
}

// ---- Section ----

void CenLine_dlg::sel_b_Click() {
    if (!calls_.link || !send_link_request(prog_, *calls_.link, 10, link_get_elem_si)) request_failed(false);
}

void CenLine_dlg::sel_b_Click_T() {
    SolidsTables& s = prog_.solids;
    // Only the first section pick copies the oriented outline back into fig_line.
    if (s.sect_saved == 0) {
        s.sect_saved = 1;
        sect_outline_back(prog_);
    }
    // A pick that yields nothing usable leaves the profile, the section and
    // the buttons as they were.
    const ProfileKeep kept(s);
    // The count is zeroed so that only what dxfin_sect reads decides; a count of 0 or less means
    // nothing usable was picked.
    s.rot_sect_cnt = 0;
    dxfin_sect(prog_, app().prompter());
    if (s.rot_sect_cnt <= 0) {
        kept.restore(s);
        app().msg_box("サポートされていない図形です。\r線分 か 円弧、ポリラインを選択してください",
                      forms::MsgButtons::Ok, forms::MsgIcon::Information);
        return;
    }
    if (s.rot_sect_cnt > kProfileMaxLines) {
        kept.restore(s);
        app().msg_box(profile_limit_message("断面線", "選択は無視されました。"), forms::MsgButtons::Ok,
                      forms::MsgIcon::Exclamation);
        return;
    }
    sect_to_origin(prog_);
    // sect_mode 1 ends the axis phase: mouse handlers and axis_apply now return at once, and both
    // axis buttons are disabled.
    s.sect_mode = 1;
    for (forms::CommandButton* b : {&rot_b, &chg_b, &mir_b, &ok_b}) b->set_enabled(true);
    Command1.set_enabled(false);
    Command2.set_enabled(false);
    run(calls_.set_topmost);
    fit_sect_view();
}

void CenLine_dlg::rot_b_Click() {
    // Each click turns the section by 90 degrees, so four clicks bring it back.
    sect_rotate(prog_);
    sect_show();
}

void CenLine_dlg::mir_b_Click() {
    sect_mirror(prog_);
    sect_show();
}

void CenLine_dlg::chg_b_Click() {
    sect_reverse(prog_);
    sect_show();
}

void CenLine_dlg::ok_b_Click() {
    // The section is filtered before the dialog closes and the projection is rebuilt.
    sect_accept(prog_);
    unload();
    run(calls_.proj_xyz_Click);
}

}  // namespace lmx
