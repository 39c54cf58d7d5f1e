/*
 * Reads, writes and summarizes perspective-settings logs, and runs the dialog that picks them.
 * Writing emits the header, a comment line and six numbers. Reading walks header-led records,
 * checks each value with pers_value_ok, and copies a record into the PersState only once all six
 * items have passed. FilePers builds a fresh FileChooser over its controls for each event,
 * previews a log's values while a name is typed in open mode, and on OK either loads the log or
 * saves the current settings under a name that ends in .lxg.
 */
#include "main_program/perspective/pers_log.h"

#include <array>
#include <optional>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/projection/geometry.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

std::string upper_ascii(std::string s) {
    // Only ASCII letters are raised, which is enough for the case-blind ".LXG" test in
    // BtnOK_Click.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

bool pers_log_write_file(const std::string& path, const PersState& s, const std::string& comment, std::string* error) {
    items::ItemWriter w;
    w.print_text(kPersLogHeader);
    w.print_line(comment);
    // The reader stores the items by position through stored_values(), so this order must stay the
    // order of that array.
    for (double v : {s.pers_rot, s.pers_dist, s.pers_side, s.pers_height, s.pers_view_ang, s.pers_target})
        w.print_num(v);
    return w.save(path, error);
}

PersLogRead pers_log_read_file(const std::string& path, PersState& s, std::string* why) {
    const auto unreadable = [&](PersLogRead result, std::string reason) {
        if (why) *why = std::move(reason);
        return result;
    };
    text::ReadFault fault = text::ReadFault::none;
    std::optional<items::ItemReader> r = items::ItemReader::open(path, nullptr, &fault, text::kSettingsFileMax);
    if (!r)
        return unreadable(PersLogRead::unreadable, cannot_read_text(path, fault));
    const std::array<double*, 6> values = s.stored_values();
    std::string defaults_taken;  // of the record taken last
    // An empty file leaves the loop at once and returns ok, with nothing changed and an empty why.
    while (!r->eof()) {
        // Returns without touching why; records taken before this one stay in s.
        if (r->next_line().value_or("") != kPersLogHeader) return PersLogRead::not_log;
        // A record is taken whole or not at all.
        std::array<double, 6> record{};
        std::string notes;
        // A record without a comment line counts as cut off: every item is then treated as
        // missing.
        const bool has_comment = r->next_line().has_value();
        for (int k = 0; k < 6; ++k) {
            // The line is noted before the item is read, so messages name the line the item came
            // from.
            const int line = r->line();
            const std::optional<std::string> item = has_comment ? r->next_item() : std::nullopt;
            if (!item)
                return unreadable(PersLogRead::short_record,
                                  "ファイルが途中で終わっています：" + file_line_place(path, line));
            if (!vb::is_numeric(*item))
                return unreadable(PersLogRead::short_record,
                                  file_line_place(path, line) + "が数値ではありません：" + text::excerpt(*item));
            // A value the dialog does not take is none it wrote: it is taken
            // as its default, and said.
            const double v = vb::as_written(vb::val(*item));
            const auto at = static_cast<std::size_t>(k);
            record[at] = pers_value_ok(at, v) ? v : kPersDefaults[at];
            if (!pers_value_ok(at, v))
                notes += (notes.empty() ? "" : "\r\n") + value_beyond_limit_text(path, line, *item) + "\r\n既定値 " +
                         vb::cstr(kPersDefaults[at]) + " を使います。";
        }
        // Only here, after all six items have passed, do the values reach s.
        for (std::size_t k = 0; k < 6; ++k) *values[k] = record[k];
        // Notes of earlier records are dropped, so why reports the defaults of the last record
        // only.
        defaults_taken = std::move(notes);
        // The radian copies follow each record, so they match the degrees just taken.
        s.pers_rot_r = deg2rad(s.pers_rot);
        s.pers_view_ang_r = deg2rad(s.pers_view_ang);
    }
    if (why) *why = std::move(defaults_taken);
    return PersLogRead::ok;
}

std::string pers_log_summary(const PersState& s) {
    const std::string b = "\r\n\r\n";
    return "回転角度 = " + vb::str(s.pers_rot) + " 度" + b + "距離     = " + vb::str(s.pers_dist) + b +
           "横の位置 = " + vb::str(s.pers_side) + b + "高さ     = " + vb::str(s.pers_height) + b +
           "視線角度 = " + vb::str(s.pers_view_ang) + " 度" + b + "ターゲット距離=" +
           vb::str(s.pers_target);
}

FilePers::FilePers(forms::Application& app, Exchange prog)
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

void FilePers::Form_Load() {
    // dlg_mode 1 means save; any other value opens.
    if (save_mode()) {
        set_caption("設定ログをファイルに保存する");
        BtnOK.set_caption("保存(&S)");
    } else {
        set_caption("設定ログファイルを開く");
        BtnOK.set_caption("開く(&O)");
    }
    chooser().load();
}

void FilePers::Drive1_Change() { chooser().drive_change(); }
void FilePers::Dir1_Change() { chooser().dir_change(); }
void FilePers::File1_Click() { chooser().file_click(); }

void FilePers::TxtFile_Change() {
    std::array<std::string, 2> head;
    // The preview runs only when the chooser's name_change returns true, and only in open mode.
    if (chooser().name_change(head) && !save_mode()) pers_log_preview();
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

bool FilePers::pers_log_read() {
    std::string why;
    switch (pers_log_read_file(prog_.xchg.dlg_dir + prog_.xchg.dlg_file, prog_.pers, &why)) {
    case PersLogRead::ok:
        // Values taken as their defaults are named with why.
        if (!why.empty())
            app().prompter().msg_box(why, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, caption());
        return true;
    // A file that is not a log is reported, yet true is returned, so BtnOK_Click still closes the
    // dialog.
    case PersLogRead::not_log: app().prompter().msg_box(kPersLogNotLog); return true;
    default:
        app().prompter().msg_box(why, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, caption());
        return false;
    }
}

bool FilePers::pers_log_write(std::string* error) {
    return pers_log_write_file(prog_.xchg.dlg_dir + prog_.xchg.dlg_file, prog_.pers, prog_.xchg.dlg_comment, error);
}

void FilePers::BtnOK_Click() {
    FileChooser c = chooser();
    if (!c.accept_name()) return;
    if (!save_mode()) {
        if (!c.accept_open()) return;
        // A log that cannot be read, or is there no more, is named with the
        // reason; the dialog stays.
        if (!pers_log_read()) return;
        c.close_chosen();
        return;
    }
    if (!c.accept_comment()) return;
    auto& x = prog_.xchg;
    const std::string name = x.dlg_file;
    // Adds .lxg unless the name already ends in it, letter case aside: "plan" becomes "plan.lxg",
    // "PLAN.LXG" stays, and "a.lx" becomes "a.lx.lxg".
    if (name.size() < 4 || upper_ascii(name.substr(name.size() - 4)) != ".LXG") x.dlg_file += ".lxg";
    // The overwrite check comes after the extension is added, so it asks about the file actually
    // written.
    if (!c.confirm_overwrite()) return;
    std::string error;
    if (!pers_log_write(&error)) {
        app().prompter().msg_box(std::string(kPersLogNotSaved) + "\r\n" +
                                     text::write_failure_detail(x.dlg_dir + x.dlg_file, error),
                                 forms::MsgButtons::Ok, forms::MsgIcon::Critical, caption());
        // On a failed write the dialog stays open for another name.
        return;
    }
    c.close_chosen();
}

void FilePers::btnCancel_Click() {
    // dlg_file is cleared so that no file stays chosen after Cancel.
    prog_.xchg.dlg_file.clear();
    unload();
}

}  // namespace lmx
