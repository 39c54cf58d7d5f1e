#include "main_program/perspective/pers_log.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/projection/geometry.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

namespace fs = std::filesystem;
using forms::MsgButtons;
using forms::MsgIcon;
using forms::MsgResult;

bool is_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool is_lumarex(const std::string& item) { return item.find("LUMAREX") != std::string::npos; }

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

bool pers_log_write_file(const std::string& path, const PersState& s, const std::string& comment) {
    items::ItemWriter w;
    w.print_text(kPersLogHeader);
    w.print_text(comment);
    for (double v : {s.pers_rot, s.pers_dist, s.pers_side, s.pers_height, s.pers_view_ang, s.pers_target})
        w.print_num(v);
    return w.save(path);
}

PersLogRead pers_log_read_file(const std::string& path, PersState& s) {
    std::optional<items::ItemReader> r = items::ItemReader::open(path);
    if (!r) return PersLogRead::unreadable;
    double* const values[6] = {&s.pers_rot,    &s.pers_dist,     &s.pers_side,
                               &s.pers_height, &s.pers_view_ang, &s.pers_target};
    while (!r->eof()) {
        if (r->next_line().value_or("") != kPersLogHeader) return PersLogRead::not_log;
        if (!r->next_line()) return PersLogRead::short_record;
        for (double* v : values) {
            const std::optional<double> n = r->next_number();
            if (!n) return PersLogRead::short_record;
            *v = *n;
            if (v == &s.pers_rot) s.pers_rot_r = deg2rad(s.pers_rot);
            if (v == &s.pers_view_ang) s.pers_view_ang_r = deg2rad(s.pers_view_ang);
        }
    }
    return PersLogRead::ok;
}

std::string pers_log_summary(const PersState& s) {
    const std::string b = "\r\n\r\n";
    return "回転角度 = " + vb::str(s.pers_rot) + " 度" + b + "距離     = " + vb::str(s.pers_dist) + b +
           "横の位置 = " + vb::str(s.pers_side) + b + "高さ     = " + vb::str(s.pers_height) + b +
           "視線角度 = " + vb::str(s.pers_view_ang) + " 度" + b + "ターゲット距離=" +
           vb::str(s.pers_target);
}

FilePers::FilePers(forms::Application& app, Program& prog)
    : Form(app, "FilePers", "", {0, 0, 10815, 3510}), prog_(prog) {
    set_border_style(forms::BorderStyle::FixedDialog);
    set_control_box(false);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    File1.set_pattern("*.lxg");
    BtnOK.set_default(true);
    btnCancel.set_cancel(true);
    on_load = [this] { Form_Load(); };
    Drive1.on_change = [this] { Drive1_Change(); };
    Dir1.on_change = [this] { Dir1_Change(); };
    File1.on_click = [this] { File1_Click(); };
    TxtFile.on_change = [this] { TxtFile_Change(); };
    BtnOK.on_click = [this] { BtnOK_Click(); };
    btnCancel.on_click = [this] { btnCancel_Click(); };
}

std::string FilePers::folder() const {
    std::string dir = File1.path();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

MsgResult FilePers::ask(const std::string& text, MsgButtons buttons, MsgIcon icon) {
    return app().prompter().msg_box(text, buttons, icon, caption());
}

void FilePers::Form_Load() {
    if (save_mode()) {
        set_caption("設定ログをファイルに保存する");
        BtnOK.set_caption("保存(&S)");
    } else {
        set_caption("設定ログファイルを開く");
        BtnOK.set_caption("開く(&O)");
        TxtFile.set_enabled(false);
        TxtCom.set_enabled(false);
    }
    const std::string& dir = prog_.xchg.dlg_dir;
    Drive1.set_drive(dir);
    Dir1.set_path(dir);
    File1.set_path(dir);
}

void FilePers::Drive1_Change() {
    if (Dir1.set_path(Drive1.drive())) return;
    app().prompter().msg_box("ドライブの準備ができていません．", MsgButtons::Ok, MsgIcon::Critical,
                             "ドライブ選択");
    Drive1.set_drive(prog_.link.app_dir);
}

void FilePers::Dir1_Change() { File1.set_path(Dir1.path()); }

void FilePers::File1_Click() {
    prog_.xchg.dlg_dir = folder();
    TxtFile.set_text(File1.file_name());
}

void FilePers::TxtFile_Change() {
    if (TxtFile.text().empty()) return;
    prog_.xchg.dlg_file = TxtFile.text();
    prog_.xchg.dlg_dir = folder();
    if (!plain_file_name(prog_.xchg.dlg_file)) return;
    const std::string path = prog_.xchg.dlg_dir + prog_.xchg.dlg_file;
    if (!is_file(path)) return;
    const std::array<std::string, 2> head = head_items_of(path).value_or(std::array<std::string, 2>{});
    if (!is_lumarex(head[0])) {
        TxtCom.set_text("");
        return;
    }
    TxtCom.set_text(head[1] == "M=0" ? "コメント無し" : head[1]);
    if (!save_mode()) pers_log_preview();
}

void FilePers::pers_log_preview() {
    if (save_mode()) return;
    const PersLogRead res = pers_log_read_file(prog_.xchg.dlg_dir + prog_.xchg.dlg_file, prog_.pers);
    if (res == PersLogRead::not_log) {
        app().prompter().msg_box(kPersLogNotLog);
        return;
    }
    if (res != PersLogRead::ok) return;  // an unreadable or cut-off log shows nothing
    Label3.set_caption(pers_log_summary(prog_.pers));
}

void FilePers::pers_log_read() {
    if (pers_log_read_file(prog_.xchg.dlg_dir + prog_.xchg.dlg_file, prog_.pers) == PersLogRead::not_log)
        app().prompter().msg_box(kPersLogNotLog);
}

void FilePers::pers_log_write() {
    pers_log_write_file(prog_.xchg.dlg_dir + prog_.xchg.dlg_file, prog_.pers, prog_.xchg.dlg_comment);
}

void FilePers::BtnOK_Click() {
    auto& x = prog_.xchg;
    x.dlg_file = TxtFile.text();
    x.dlg_comment = TxtCom.text();
    if (x.dlg_file.empty()) {
        ask("ファイル名がありません．", MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    if (!plain_file_name(x.dlg_file)) {
        ask("ファイル名に使用できない文字（/ \\ .. など）が含まれています．", MsgButtons::Ok,
            MsgIcon::Exclamation);
        return;
    }
    x.dlg_dir = folder();
    if (!save_mode()) {
        const std::string path = x.dlg_dir + x.dlg_file;
        if (is_file(path)) {
            const auto head = head_items_of(path);
            if (!head || !is_lumarex((*head)[0])) {
                ask("選択したファイルはLUMAREXのデータファイルではありません．", MsgButtons::Ok,
                    MsgIcon::Exclamation);
                return;
            }
            pers_log_read();
        }
        unload();
        return;
    }
    if (!comment_storable(x.dlg_comment)) {
        ask("コメントに改行や保存できない文字が含まれています．", MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    const std::string name = x.dlg_file;
    if (name.size() < 4 || upper_ascii(name.substr(name.size() - 4)) != ".LXG") x.dlg_file += ".lxg";
    const std::string path = x.dlg_dir + x.dlg_file;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (ask("同名のファイルがあります．上書きしてもよろしいですか？", MsgButtons::OkCancel,
                MsgIcon::Exclamation) != MsgResult::Ok)
            return;
        const auto head = head_items_of(path);
        if ((!head || !is_lumarex((*head)[0])) &&
            ask("元のファイルはLUMAREXのデータファイルではありません．\r\n本当に上書きしてもよろしいですか？",
                MsgButtons::OkCancel, MsgIcon::Critical) != MsgResult::Ok)
            return;
    }
    pers_log_write();
    unload();
}

void FilePers::btnCancel_Click() {
    prog_.xchg.dlg_file.clear();
    unload();
}

}  // namespace lmx
