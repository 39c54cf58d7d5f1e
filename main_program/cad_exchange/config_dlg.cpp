/*
 * Runs the settings dialog. Form_Load fills the controls from the menu settings, the axis angles
 * and the illustration-program list. The change handlers hold most edits in pend_ fields, and
 * ok_Click checks every box through boxes_taken before storing them, writing the list and calling
 * Wrt_MenuDefault. The two tolerances and the two check boxes go into the settings as soon as they
 * change; at_open_ keeps their values from load so cansel_Click can put them back. The list
 * helpers find LMX_Ill.ini in the work or program folder and read or write its position and
 * name/program pairs.
 */
#include "main_program/cad_exchange/config_dlg.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "main_program/projection/geometry.h"
#include "main_program/projection/value_ranges.h"
#include "platform/forms/application.h"
#include "platform/forms/value_box.h"
#include "platform/items.h"
#include "platform/proc.h"
#include "platform/text.h"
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
// Option index 5 is the user entry; indexes 0 to 4 take kPresets. Example: index 3, captioned
// 10-40, gives x 40 and y 10.
constexpr int kUserAngles = 5;

// A user's axis angle: above 0 and below 90.
constexpr ValueRange kAxisAngle{0, 90, true, true};
// The centre angle while the arc rule is off: any value a drawing holds.
constexpr ValueRange kAnyNumber{-kDrawingValueLimit, kDrawingValueLimit};

// Sets the option only when the index exists, so a stored number outside the array leaves every
// option as it was.
template <class T>
void select_index(forms::ControlArray<T>& options, int index) {
    if (options.contains(index)) options(index).set_value(true);
}

}  // namespace

fs::path find_file_nocase(const std::string& dir, const std::string& name) { return proc::file_in_folder(dir, name); }

// Without a separate work folder, the program folder is used. With one, writing always targets the
// work folder. Reading uses it unless its entry is reported not found, so a failed status lookup
// or a link that points nowhere still counts as present.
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
    // Rows fill from 1, which leaves row 0 for the dialog's own entry, and stop at kIllustRows - 1
    // or at the end of the file.
    while (!r->eof() && list.illust_cnt < kIllustRows - 1) {
        const int row = list.illust_cnt + 1;
        list.illust_names[row] = r->next_item().value_or("");
        list.illust_exes[row] = r->next_item().value_or("");
        list.illust_cnt = static_cast<std::int16_t>(row);
    }
    return list;
}

IllustList read_illust_settings(const LinkState& link, text::ReadFault* fault, fs::path* file) {
    const auto unread = [](text::ReadFault f) { return f != text::ReadFault::none && f != text::ReadFault::missing; };
    const fs::path own = illust_list_file(link);
    const fs::path installed = find_file_nocase(link.app_dir, "LMX_Ill.INI");
    text::ReadFault own_fault = text::ReadFault::none, installed_fault = text::ReadFault::none;
    // The installed list is read as the program folder's settings are: one
    // another user put in a program folder others can write is not.
    std::string refused;
    text::FileHold held;
    // A refusal, seen as an empty path, makes the installed read report denied and yield an empty
    // list.
    const bool judged = !proc::program_folder_file(link.app_dir, "LMX_Ill.INI", &refused, &held).empty();
    const auto read_installed = [&](text::ReadFault* f) {
        if (judged) return read_illust_list(installed, f);
        *f = text::ReadFault::denied;
        return IllustList{};
    };
    // When both paths are one file, it is read once and serves as both lists.
    const IllustList mine = own == installed ? read_installed(&own_fault) : read_illust_list(own, &own_fault);
    IllustList rows = own == installed ? mine : read_installed(&installed_fault);
    const bool own_told = unread(own_fault);
    // The fault reported is the user file's own when it is more than missing, else the installed
    // list's. The file named with it is the one whose fault is reported, or the user's file when
    // neither failed.
    if (fault) *fault = own_told ? own_fault : installed_fault;
    if (file) *file = own_told || !unread(installed_fault) ? own : installed;
    // The rows come from the installed list whenever it was read without any fault, missing
    // included; only the position comes from the user's file. Example: a user file with position 3
    // and an installed list of five rows give those five rows with position 3.
    if (own == installed || installed_fault != text::ReadFault::none) return mine;
    rows.position = mine.position;
    return rows;
}

// The chosen row goes on both of the first two lines, which read_illust_list skips and reads. The
// pairs follow from row 1, so row 0 is never written.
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
    cansel.set_cancel(true);
    ArcDevChk.set_value(1);

    // Six options sit in two rows of three: k = 4 is in column 1 of row 1, at x 1560 and y 660.
    // Only the last option takes the user-entry caption.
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
    // Snapshot of the four values the handlers store at once, for cansel_Click.
    at_open_ = {s.snap_tol, s.isom_tol, s.hide_ext_off, s.file_io_std};

    fs::path ini;
    text::ReadFault fault = text::ReadFault::none;
    illust = read_illust_settings(prog_.link, &fault, &ini);
    if (fault != text::ReadFault::none && fault != text::ReadFault::missing)
        app().prompter().msg_box(text::unreadable_file_message(ini, fault), forms::MsgButtons::Ok,
                                 forms::MsgIcon::Exclamation);
    // Row 0 becomes the not-used entry with no program, so the combo index equals the list row. A
    // position past the last row shows no selection.
    illust.illust_names[0] = "使用しない";
    illust.illust_exes[0].clear();
    for (int row = 0; row <= illust.illust_cnt; ++row) combIllust.add_item(illust.illust_names[row]);
    combIllust.set_list_index(illust.position <= illust.illust_cnt ? illust.position : -1);

    select_index(Option1, s.cen_pt_size);
    select_index(orijinal_angle, s.org_ang_no);
    Text1.set_text(vb::cstr(s.snap_tol));
    x_org_ang.set_text(vb::cstr(prog_.axis.org_ang_x));
    y_org_ang.set_text(vb::cstr(prog_.axis.org_ang_y));
    // The angle boxes accept typing only while the stored option is the user entry.
    set_angle_inputs_enabled(s.org_ang_no == kUserAngles);

    dev.set_text(std::to_string(s.cir_div));
    dev_tyuu.set_text(std::to_string(s.dev_tyuu_num));
    pend_dev = s.cir_div;
    pend_dev_tyuu = s.dev_tyuu_num;

    // With the rule on, the boxes and the pending values both come from the settings.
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
    // A box that holds no number leaves the pending value unchanged; ranges are checked only at
    // OK.
    if (auto v = forms::box_number(dev)) pend_dev = *v;
}

void config_dlg::dev_tyuu_Change() {
    if (auto v = forms::box_number(dev_tyuu)) pend_dev_tyuu = *v;
}

void config_dlg::ArcDevTxt_Change() {
    std::int16_t n = 0;
    // The count must also convert to a 16-bit integer through vb::cint before it replaces the
    // pending value.
    if (auto v = forms::box_number(ArcDevTxt); v && vb::cint(*v, n)) pend_arc_num = n;
}

void config_dlg::LimAngTxt_Change() {
    if (auto v = forms::box_number(LimAngTxt)) pend_lim_ang = *v;
}

void config_dlg::LimRadTxt_Change() {
    if (auto v = forms::box_number(LimRadTxt)) pend_lim_rad = *v;
}

void config_dlg::LimLenTxt_Change() {
    if (auto v = forms::box_number(LimLenTxt)) pend_lim_len = *v;
}

void config_dlg::ArcDevChk_Click() {
    // Ticking re-reads the count and centre-angle boxes into their pending values; unticking only
    // disables the boxes.
    const bool on = ArcDevChk.value() == 1;
    set_arc_inputs_enabled(on);
    if (on) {
        ArcDevTxt_Change();
        LimAngTxt_Change();
    }
}

void config_dlg::orijinal_angle_Click(int index) {
    // A preset index fills the pending angles from kPresets. The user index keeps the pending
    // pair. Either way, the boxes show the pair.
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
    if (auto v = forms::box_number(x_org_ang)) pend_ang_x = *v;
}

void config_dlg::y_org_ang_Change() {
    if (auto v = forms::box_number(y_org_ang)) pend_ang_y = *v;
}

void config_dlg::Option1_Click(int index) { pend_cen_size = static_cast<std::int16_t>(index); }

void config_dlg::Text1_Change() {
    // Stored in the settings as soon as a value inside kTolerance is typed. cansel_Click restores
    // it.
    if (auto v = forms::box_value(Text1, ranges::kTolerance)) prog_.settings.snap_tol = *v;
}

void config_dlg::TxtIsomGosa_Change() {
    if (auto v = forms::box_value(TxtIsomGosa, ranges::kTolerance)) prog_.settings.isom_tol = *v;
}

void config_dlg::ChkHideExt_Click() {
    // Stored at once as 1 or 0; cansel_Click restores it.
    prog_.settings.hide_ext_off = static_cast<std::int16_t>(ChkHideExt.value() == 1 ? 1 : 0);
}

void config_dlg::ChkFileIO_Click() {
    prog_.settings.file_io_std = static_cast<std::int16_t>(ChkFileIO.value() == 1 ? 1 : 0);
}

void config_dlg::advise(const std::string& text) {
    app().prompter().msg_box(text, MsgButtons::Ok, MsgIcon::Information);
}

// Checks the boxes in order and returns false at the first refusal, before any pending value
// reaches the settings. With the user option, both angles must be numbers strictly between 0 and
// 90 whose sum is below 90, so 40 and 50 are refused on the sum.
bool config_dlg::boxes_taken() {
    const bool user_angles = pend_ang_no == kUserAngles;
    const auto refuse_box = [](forms::TextBox& box, const char* text) {
        forms::refuse(box, {text});
        return false;
    };
    if (user_angles) {
        for (forms::TextBox* box : {&x_org_ang, &y_org_ang})
            if (!forms::box_number(*box)) return refuse_box(*box, "基準角度を入れてください。");
        const forms::Refusal outside{"基準角度 XY は、０より大きく９０未満の値を入力してください。"};
        const auto x = forms::take_value(x_org_ang, "", kAxisAngle, outside);
        if (!x) return false;
        const auto y = forms::take_value(y_org_ang, "", kAxisAngle, outside);
        if (!y) return false;
        // As taken, so the pair the file keeps is the pair checked here.
        pend_ang_x = *x;
        pend_ang_y = *y;
        if (pend_ang_x + pend_ang_y >= 90.0)
            return refuse_box(x_org_ang, "基準角度 XY の和が９０度を超えてはいけません。");
    }
    // A count past what a 16-bit setting holds is refused with its limit.
    const auto count = [](const forms::TextBox& box) {
        // The message follows the text: a number above the 16-bit high limit gets the upper-limit
        // message, and anything else, text included, gets the lower one.
        const std::optional<double> v = forms::box_number(box);
        if (v && *v > ranges::kChords.high) return forms::Refusal{"直線補完の分割数には、３２７６７以下の整数を入力してください"};
        return forms::Refusal{"直線補完の分割数には、４以上の整数を入力してください"};
    };
    // Both counts are taken before either pending value changes.
    const auto chords = forms::take_value(dev, "", ranges::kChords, count(dev));
    if (!chords) return false;
    const auto chords_tyuu = forms::take_value(dev_tyuu, "", ranges::kChords, count(dev_tyuu));
    if (!chords_tyuu) return false;
    pend_dev = *chords;
    pend_dev_tyuu = *chords_tyuu;

    // While the rule is off its boxes are disabled: one that holds no value
    // of its range leaves its setting as it is, and the centre angle needs
    // only to be a number.
    const bool arc_rule = ArcDevChk.value() == 1;
    MenuSettings& s = prog_.settings;
    const auto arc_box = [&](forms::TextBox& box, const char* name, const ValueRange& range, double held,
                             const forms::Refusal& how = {}) -> std::optional<double> {
        // With the rule off, no box is refused: a value inside the range is taken, and anything
        // else falls back to the held setting.
        if (!arc_rule) return forms::box_value(box, range).value_or(held);
        return forms::take_value(box, name, range, how);
    };
    const auto arc_num = arc_box(ArcDevTxt, "円弧の分割数", ranges::kArcChords, s.arc_dev_num);
    if (!arc_num) return false;
    const auto lim_ang = arc_box(LimAngTxt, "", arc_rule ? ranges::kArcAngle : kAnyNumber, s.lim_ang,
                                 {"直線補完の円弧の中心角は、０以上３６０未満の角度を入力"});
    if (!lim_ang) return false;
    const auto lim_rad = arc_box(LimRadTxt, "円弧の半径", ranges::kArcSize, s.lim_rad);
    if (!lim_rad) return false;
    const auto lim_len = arc_box(LimLenTxt, "円弧長", ranges::kArcSize, s.lim_len);
    if (!lim_len) return false;
    pend_arc_num = static_cast<std::int16_t>(*arc_num);
    pend_lim_ang = *lim_ang;
    pend_lim_rad = *lim_rad;
    pend_lim_len = *lim_len;

    // Stored at once while typed; taken again as the boxes stand.
    const auto snap = forms::take_value(Text1, "強制補正する最小サイズ", ranges::kTolerance);
    if (!snap) return false;
    const auto isom = forms::take_value(TxtIsomGosa, "三面図間で同一とする座標誤差範囲", ranges::kTolerance);
    if (!isom) return false;
    s.snap_tol = *snap;
    s.isom_tol = *isom;
    return true;
}

void config_dlg::ok_Click() {
    // Nothing is stored unless every box passes.
    if (!boxes_taken()) return;
    const bool arc_rule = ArcDevChk.value() == 1;

    // Advice only, never a refusal. A count of 100 or more wins over a difference in the two
    // counts' integer parts, so 120 and 8 get only the first message.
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
    // The label shows the floored angles, Y first. ang_y is stored negated, and project_wireframe
    // negates it again.
    win_.set_Label3("基準軸の角度 Y=" + vb::cstr(vb::int_floor(ax.org_ang_y)) +
                    " X=" + vb::cstr(vb::int_floor(ax.org_ang_x)));
    ax.ang_x = deg2rad(ax.org_ang_x);
    ax.ang_y = -deg2rad(ax.org_ang_y);
    // The counts are floored to integers: 7.9 becomes 7.
    s.cir_div = static_cast<std::int16_t>(vb::int_floor(pend_dev));
    s.dev_tyuu_num = static_cast<std::int16_t>(vb::int_floor(pend_dev_tyuu));
    s.cen_pt_size = pend_cen_size;

    // Index 0, the not-used row, and -1, no selection, both clear the chosen program.
    const int chosen = combIllust.list_index();
    illust_name = chosen >= 1 ? illust.illust_names[chosen] : std::string();
    illust_exe = chosen >= 1 ? illust.illust_exes[chosen] : std::string();
    // A file left unreadable was named at load; any other failure, a file
    // the user made read-only too, is told.
    const fs::path ini = illust_list_file(prog_.link, true);
    std::string why;
    text::ReadFault kept = text::ReadFault::none;
    if (!write_illust_list(ini, illust, chosen, &why, &kept) &&
        (kept == text::ReadFault::none || kept == text::ReadFault::read_only))
        app().prompter().msg_box(text::unwritable_file_message(ini, why) + "\r\n" + kIllustNotKeptMsg,
                                 forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);

    // The last set option in the array wins; with none set, center_add keeps its value.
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
