#include "main_program/cad_exchange/config_dlg.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "main_program/projection/geometry.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgButtons;
using forms::MsgIcon;
using forms::Rect;

struct AnglePreset {
    const char* caption;
    double x, y;
};
// The caption names the Y angle first.
constexpr AnglePreset kPresets[5] = {
    {"30-30度", 30, 30}, {"10-10度", 10, 10}, {"40-40度", 40, 40},
    {"10-40度", 40, 10}, {"40-10度", 10, 40},
};
constexpr int kUserAngles = 5;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The number in a text box, when the whole text is one.
std::optional<double> number_in(const forms::TextBox& box) {
    if (!vb::is_numeric(box.text())) return std::nullopt;
    return vb::val(box.text());
}

template <class T>
void select_index(forms::ControlArray<T>& options, int index) {
    if (options.contains(index)) options(index).set_value(true);
}

}  // namespace

fs::path find_file_nocase(const std::string& dir, const std::string& name) {
    std::error_code ec;
    const std::string want = lower(name);
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (lower(it->path().filename().string()) == want) return it->path();
    }
    return fs::path(dir + name);
}

fs::path illust_list_file(const LinkState& link, bool for_writing) {
    // The writer's spelling; the readers take any letter case.
    const std::string name = for_writing ? "LMX_Ill.ini" : "LMX_Ill.INI";
    if (link.work_dir.empty() || link.work_dir == link.app_dir) return find_file_nocase(link.app_dir, name);
    const fs::path own = find_file_nocase(link.work_dir, name);
    std::error_code ec;
    if (for_writing || fs::symlink_status(own, ec).type() != fs::file_type::not_found) return own;
    return find_file_nocase(link.app_dir, name);
}

IllustList read_illust_list(const fs::path& path, text::ReadFault* fault) {
    IllustList list;
    std::optional<items::ItemReader> r = items::ItemReader::open(path, nullptr, fault, text::kSettingsFileMax);
    if (!r) return list;
    r->next_line();  // line 1: the same position again
    const std::optional<std::int16_t> pos = r->next_int16();
    list.position = pos.value_or(0);
    while (!r->eof() && list.illust_cnt < kIllustRows - 1) {
        const int row = list.illust_cnt + 1;
        list.illust_names[row] = r->next_item().value_or("");
        list.illust_exes[row] = r->next_item().value_or("");
        list.illust_cnt = static_cast<std::int16_t>(row);
    }
    return list;
}

bool write_illust_list(const fs::path& path, const IllustList& list, int chosen, std::string* error,
                       text::ReadFault* fault) {
    items::ItemWriter w;
    w.write_items({chosen});
    w.write_items({chosen});
    for (int row = 1; row <= list.illust_cnt; ++row)
        w.write_items({list.illust_names[row], list.illust_exes[row]});
    return w.save_settings(path, error, fault);
}

config_dlg::config_dlg(forms::Application& app, Exchange prog, DrawingWindowPort& win)
    : Form(app, "config_dlg", "設定",
           {0, 0, 9480, 6360}),
      prog_(prog),
      win_(win) {
    set_border_style(forms::BorderStyle::FixedDialog);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    ok.set_default(true);
    ArcDevChk.set_value(1);

    for (int k = 0; k < 6; ++k) {
        const Rect place{120 + (k % 3) * 1440, 300 + (k / 3) * 360, 1380, 285};
        orijinal_angle.add(k, FrmAng, place, k < kUserAngles ? kPresets[k].caption : "ﾕｰｻﾞｰ入力");
    }
    const char* const sizes[3] = {"3（作図単位）", "半径に等しい", "半径＋3（作図単位）"};
    const char* const centre[3] = {"毎回問い合わせ", "追加する", "追加しない"};
    for (int k = 0; k < 3; ++k) {
        Option1.add(k, FrmCen, Rect{240, 300 + k * 330, 4080, 285}, sizes[k]);
        OptCenterAdd.add(k, FrmCenterAdd, Rect{240, 300 + k * 330, 4080, 285}, centre[k]);
    }

    on_load = [this] { Form_Load(); };
    dev.on_change = [this] { dev_Change(); };
    dev_tyuu.on_change = [this] { dev_tyuu_Change(); };
    ArcDevTxt.on_change = [this] { ArcDevTxt_Change(); };
    LimAngTxt.on_change = [this] { LimAngTxt_Change(); };
    LimRadTxt.on_change = [this] { LimRadTxt_Change(); };
    LimLenTxt.on_change = [this] { LimLenTxt_Change(); };
    ArcDevChk.on_click = [this] { ArcDevChk_Click(); };
    orijinal_angle.bind(&forms::OptionButton::on_click, [this](int k) { orijinal_angle_Click(k); });
    x_org_ang.on_change = [this] { x_org_ang_Change(); };
    y_org_ang.on_change = [this] { y_org_ang_Change(); };
    Option1.bind(&forms::OptionButton::on_click, [this](int k) { Option1_Click(k); });
    Text1.on_change = [this] { Text1_Change(); };
    TxtIsomGosa.on_change = [this] { TxtIsomGosa_Change(); };
    ChkHideExt.on_click = [this] { ChkHideExt_Click(); };
    ChkFileIO.on_click = [this] { ChkFileIO_Click(); };
    ok.on_click = [this] { ok_Click(); };
    cansel.on_click = [this] { cansel_Click(); };
}

void config_dlg::set_angle_inputs_enabled(bool on) {
    for (forms::Control* c : std::initializer_list<forms::Control*>{&Label2, &Label3, &x_org_ang, &y_org_ang})
        c->set_enabled(on);
}

void config_dlg::set_arc_inputs_enabled(bool on) {
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &ArcDevTxt, &LimAngTxt, &LimRadTxt, &LimLenTxt, &LimLbl, &LimLbl2, &LimLbl3})
        c->set_enabled(on);
}

void config_dlg::Form_Load() {
    MenuSettings& s = prog_.settings;
    at_open_ = {s.snap_tol, s.isom_tol, s.hide_ext_off, s.file_io_std};

    const fs::path ini = illust_list_file(prog_.link);
    text::ReadFault fault = text::ReadFault::none;
    illust = read_illust_list(ini, &fault);
    if (fault != text::ReadFault::none && fault != text::ReadFault::missing)
        app().prompter().msg_box(text::unreadable_file_message(ini, fault), forms::MsgButtons::Ok,
                                 forms::MsgIcon::Exclamation);
    illust.illust_names[0] = "使用しない";
    illust.illust_exes[0].clear();
    for (int row = 0; row <= illust.illust_cnt; ++row) combIllust.add_item(illust.illust_names[row]);
    combIllust.set_list_index(illust.position <= illust.illust_cnt ? illust.position : -1);

    select_index(Option1, s.cen_pt_size);
    select_index(orijinal_angle, s.org_ang_no);
    Text1.set_text(vb::cstr(s.snap_tol));
    x_org_ang.set_text(vb::cstr(prog_.axis.org_ang_x));
    y_org_ang.set_text(vb::cstr(prog_.axis.org_ang_y));
    set_angle_inputs_enabled(s.org_ang_no == kUserAngles);

    dev.set_text(std::to_string(s.cir_div));
    dev_tyuu.set_text(std::to_string(s.dev_tyuu_num));
    pend_dev = s.cir_div;
    pend_dev_tyuu = s.dev_tyuu_num;

    if (s.arc_dev_on == 1) {
        ArcDevChk.set_value(1);
        ArcDevTxt.set_text(std::to_string(s.arc_dev_num));
        LimAngTxt.set_text(vb::cstr(s.lim_ang));
        LimRadTxt.set_text(vb::cstr(s.lim_rad));
        LimLenTxt.set_text(vb::cstr(s.lim_len));
        pend_arc_num = s.arc_dev_num;
        pend_lim_ang = s.lim_ang;
        pend_lim_rad = s.lim_rad;
        pend_lim_len = s.lim_len;
    } else {
        ArcDevChk.set_value(0);
        // The boxes keep their designed texts; the pending values follow
        // them, so a tick and OK store what the boxes show.
        ArcDevTxt_Change();
        LimAngTxt_Change();
        LimRadTxt_Change();
        LimLenTxt_Change();
    }

    TxtIsomGosa.set_text(vb::cstr(s.isom_tol));
    ChkHideExt.set_value(s.hide_ext_off == 1 ? 1 : 0);
    ChkFileIO.set_value(s.file_io_std == 1 ? 1 : 0);
    select_index(OptCenterAdd, s.center_add);
}

void config_dlg::dev_Change() {
    if (auto v = number_in(dev)) pend_dev = *v;
}

void config_dlg::dev_tyuu_Change() {
    if (auto v = number_in(dev_tyuu)) pend_dev_tyuu = *v;
}

void config_dlg::ArcDevTxt_Change() {
    std::int16_t n = 0;
    if (auto v = number_in(ArcDevTxt); v && vb::cint(*v, n)) pend_arc_num = n;
}

void config_dlg::LimAngTxt_Change() {
    if (auto v = number_in(LimAngTxt)) pend_lim_ang = *v;
}

void config_dlg::LimRadTxt_Change() {
    if (auto v = number_in(LimRadTxt)) pend_lim_rad = *v;
}

void config_dlg::LimLenTxt_Change() {
    if (auto v = number_in(LimLenTxt)) pend_lim_len = *v;
}

void config_dlg::ArcDevChk_Click() {
    const bool on = ArcDevChk.value() == 1;
    set_arc_inputs_enabled(on);
    if (on) {
        ArcDevTxt_Change();
        LimAngTxt_Change();
    }
}

void config_dlg::orijinal_angle_Click(int index) {
    pend_ang_no = static_cast<std::int16_t>(index);
    set_angle_inputs_enabled(index == kUserAngles);
    if (index < kUserAngles) {
        pend_ang_x = kPresets[index].x;
        pend_ang_y = kPresets[index].y;
    }
    x_org_ang.set_text(vb::cstr(pend_ang_x));
    y_org_ang.set_text(vb::cstr(pend_ang_y));
}

void config_dlg::x_org_ang_Change() {
    if (auto v = number_in(x_org_ang)) pend_ang_x = *v;
}

void config_dlg::y_org_ang_Change() {
    if (auto v = number_in(y_org_ang)) pend_ang_y = *v;
}

void config_dlg::Option1_Click(int index) { pend_cen_size = static_cast<std::int16_t>(index); }

void config_dlg::Text1_Change() {
    if (auto v = number_in(Text1); v && *v > 0) prog_.settings.snap_tol = *v;
}

void config_dlg::TxtIsomGosa_Change() {
    if (auto v = number_in(TxtIsomGosa); v && *v > 0) prog_.settings.isom_tol = *v;
}

void config_dlg::ChkHideExt_Click() {
    prog_.settings.hide_ext_off = static_cast<std::int16_t>(ChkHideExt.value() == 1 ? 1 : 0);
}

void config_dlg::ChkFileIO_Click() {
    prog_.settings.file_io_std = static_cast<std::int16_t>(ChkFileIO.value() == 1 ? 1 : 0);
}

bool config_dlg::refuse(const std::string& text) {
    app().prompter().msg_box(text, MsgButtons::Ok, MsgIcon::Critical);
    return false;
}

void config_dlg::advise(const std::string& text) {
    app().prompter().msg_box(text, MsgButtons::Ok, MsgIcon::Information);
}

void config_dlg::ok_Click() {
    const bool user_angles = pend_ang_no == kUserAngles;
    const bool arc_rule = ArcDevChk.value() == 1;
    if (user_angles && (!number_in(x_org_ang) || !number_in(y_org_ang))) {
        refuse("基準角度を入れてください。");
        return;
    }
    const auto outside = [](double a) { return !(a > 0.0) || !(a < 90.0); };
    if (user_angles && (outside(pend_ang_x) || outside(pend_ang_y))) {
        refuse("基準角度 XY は、０より大きく９０未満の値を入力してください。");
        return;
    }
    if (user_angles && pend_ang_x + pend_ang_y >= 90.0) {
        refuse("基準角度 XY の和が９０度を超えてはいけません。");
        return;
    }
    // Counts that a 16-bit setting cannot hold are refused like those below 4.
    const auto bad_count = [](double n) { return n < 4.0 || n >= 32768.0; };
    if (bad_count(pend_dev) || bad_count(pend_dev_tyuu)) {
        refuse("直線補完の分割数には、４以上の整数を入力してください");
        return;
    }
    if (arc_rule && (pend_lim_ang < 0.0 || pend_lim_ang >= 360.0)) {
        refuse("直線補完の円弧の中心角は、０以上３６０未満の角度を入力");
        return;
    }

    if (pend_dev >= 100.0 || pend_dev_tyuu >= 100.0)
        advise("一般的には、直線補完で１００以上の値はお勧めできません。ご注意下さい。");
    else if (vb::int_floor(pend_dev) != vb::int_floor(pend_dev_tyuu))
        advise("一般的には、直線補完での２つの分割数が異なることはお勧めできません。ご注意下さい。");
    if (arc_rule && pend_arc_num >= 100)
        advise("円弧の直線補完で１００以上の値はお勧めできません。ご注意下さい。");

    MenuSettings& s = prog_.settings;
    AxisState& ax = prog_.axis;
    s.arc_dev_on = arc_rule ? 1 : 0;
    s.arc_dev_num = pend_arc_num;
    s.lim_ang = pend_lim_ang;
    s.lim_rad = pend_lim_rad;
    s.lim_len = pend_lim_len;
    s.org_ang_no = pend_ang_no;
    ax.org_ang_x = pend_ang_x;
    ax.org_ang_y = pend_ang_y;
    win_.set_Label3("基準軸の角度 Y=" + vb::cstr(vb::int_floor(ax.org_ang_y)) +
                    " X=" + vb::cstr(vb::int_floor(ax.org_ang_x)));
    ax.ang_x = deg2rad(ax.org_ang_x);
    ax.ang_y = -deg2rad(ax.org_ang_y);
    s.cir_div = static_cast<std::int16_t>(vb::int_floor(pend_dev));
    s.dev_tyuu_num = static_cast<std::int16_t>(vb::int_floor(pend_dev_tyuu));
    s.cen_pt_size = pend_cen_size;

    const int chosen = combIllust.list_index();
    illust_name = chosen >= 1 ? illust.illust_names[chosen] : std::string();
    illust_exe = chosen >= 1 ? illust.illust_exes[chosen] : std::string();
    // A file left unreadable was named at load; any other failure is told.
    const fs::path ini = illust_list_file(prog_.link, true);
    std::string why;
    text::ReadFault kept = text::ReadFault::none;
    if (!write_illust_list(ini, illust, chosen, &why, &kept) && kept == text::ReadFault::none)
        app().prompter().msg_box(text::unwritable_file_message(ini, why) + "\r\n" + kIllustNotKeptMsg,
                                 forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);

    OptCenterAdd.for_each([&s](int k, forms::OptionButton& o) {
        if (o.value()) s.center_add = static_cast<std::int16_t>(k);
    });
    win_.Wrt_MenuDefault();
    unload();
}

void config_dlg::cansel_Click() {
    // The drawing window reloads its settings when it becomes active again;
    // the values stored at once go back here too, so nothing depends on it.
    MenuSettings& s = prog_.settings;
    s.snap_tol = at_open_.snap_tol;
    s.isom_tol = at_open_.isom_tol;
    s.hide_ext_off = at_open_.hide_ext_off;
    s.file_io_std = at_open_.file_io_std;
    unload();
}

}  // namespace lmx
