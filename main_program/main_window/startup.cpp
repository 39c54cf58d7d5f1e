/*
 * Runs the program's start-up as far as files and folders go, all through the shared `p.link` (and
 * `p.xchg` for the command line). `cadlink_init` takes the single-instance lock first, then reads
 * CADLINK.INI from the program folder twice: once as a list of raw rows with the selection number
 * (`read_cadlink_cache`), and once as the record of the chosen CAD (`read_cadlink_record`). The
 * work folder is then either the program folder, if the CAD can use it and the record can be
 * written back there, or the user's folder. The user's folder is settled by `settle_work_folder`
 * and `work_folder_for_cad`, and its own CADLINK.INI copy re-chooses the CAD via
 * `take_chosen_cad`. The command-line helpers turn the start's arguments into the drawing file to
 * open.
 */
#include "main_program/main_window/startup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_runs.h"
#include "platform/items.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace lmx {

namespace {

// An unset variable and an empty one both come back as an empty string, and
// `startup_paths_from_env` treats both as not given.
std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Both messages of a missing or empty CAD record.
void no_link_messages(forms::Prompter& ui) {
    ui.msg_box(kNoCadLinkMsg, forms::MsgButtons::Ok, forms::MsgIcon::None);
    ui.msg_box(kStartAbortMsg, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
}

// A CADLINK.INI that is there but cannot be read: named with the reason,
// and the start ends (the file is left as it is).
StartStatus unreadable_cadlink(forms::Prompter& ui, const fs::path& path, text::ReadFault fault) {
    ui.msg_box(text::unreadable_file_message(path, fault), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    ui.msg_box(kStartAbortMsg, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    return StartStatus::failed;
}

// Shared by both ways the work folder can fail: it cannot be settled, or its CADLINK.INI copy
// cannot be written.
StartStatus work_dir_failed(forms::Prompter& ui) {
    ui.msg_box(kWorkDirMsg, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, kWorkDirTitle);
    return StartStatus::failed;
}

// The user's own work folder: made when missing; its work copy of
// CADLINK.INI chooses this run's CAD among the program folder's rows
// (`list`), and then takes those rows with the choice's row number.
StartStatus use_user_folder(Program& p, forms::Prompter& ui, const StartupPaths& paths, const fs::path& list) {
    // An empty or relative user folder is refused before anything is made on disk.
    const fs::path dir(paths.user_dir);
    if (dir.empty() || dir.is_relative()) {
        ui.msg_box(kNoTempMsg, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, kNoTempTitle);
        return StartStatus::failed;
    }
    // `settle_work_folder` yields the wanted folder, the fallback or empty, and
    // `work_folder_for_cad` may swap it for the fallback. An empty result passes through both and
    // means failure here.
    const std::string settled = work_folder_for_cad(settle_work_folder(paths.user_dir, ui), ui);
    if (settled.empty()) return work_dir_failed(ui);
    // With a trailing separator, so later file names can be appended to the work folder directly.
    p.link.work_dir = with_separator(settled);

    const fs::path copy = file_in_folder(p.link.work_dir, kCadLinkIni);
    text::ReadFault fault = text::ReadFault::none;
    LinkState own;
    // A readable copy re-chooses the CAD among the program folder's rows. A missing copy is not an
    // error: it is simply written below. Any other read fault ends the start.
    if (read_cadlink_cache(copy, own, &fault))
        take_chosen_cad(p.link, own, list, ui);
    else if (fault != text::ReadFault::missing)
        return unreadable_cadlink(ui, copy, fault);
    // The copy is rewritten with the record now in `p.link`, which also tests that the folder
    // takes writes.
    if (!write_cadlink(copy, p.link)) return work_dir_failed(ui);
    return StartStatus::ok;
}

// The field order is the item order of a CADLINK.INI row, as `cadlink_row_fields` and
// `read_cadlink_record` return it.
void set_record(LinkState& link, const std::array<std::string, 5>& f) {
    link.cad_name = f[0];
    link.link_exe = f[1];
    link.cad_out_bmp = f[2];
    link.utl_exe = f[3];
    link.utl_bmp = f[4];
}

// A name with its letters A-Z as a-z, for comparing without letter case.
std::string folded(std::string s) {
    // Only ASCII capitals are folded; every other byte, multibyte text included, is compared
    // exactly.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The same CAD caption, without regard to letter case.
bool same_caption(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

// The same link program: names compared without regard to case, ".exe"
// or not.
bool same_program(std::string a, std::string b) {
    // For example, "Link.EXE" and "link" are equal: the suffix goes first when
    // `proc::ends_with_exe` reports one, then both are folded.
    for (std::string* s : {&a, &b})
        if (proc::ends_with_exe(*s)) s->resize(s->size() - 4);
    return folded(a) == folded(b);
}

// Made when missing (closed to everybody else, its missing parents to
// writing by others, whatever the user's mask: a folder on its way that
// others could write would make it refused), and held from now on when it
// is taken. The private default is closed to everybody else also when it
// was there already: made so by an earlier version, open to others by the
// user's own mask, or by a default access list it inherited.
proc::Verdict work_folder_made(const fs::path& dir, const fs::path& private_default) {
    std::error_code ec;
    // Only a path reported as not found is made, and `symlink_status` does not follow a link
    // standing at that path.
    if (fs::symlink_status(dir, ec).type() == fs::file_type::not_found) proc::make_folders(dir, 0700);
    // On any error `equivalent` gives false, so the closing step runs only for a folder that
    // exists and is the private default. The verdict of `open_walked` is not used;
    // `hold_work_folder` gives the answer.
    if (fs::equivalent(dir, private_default, ec)) {
        proc::Verdict closed;
        const int fd = proc::open_walked(dir, proc::Want::closed_folder, closed);
        if (fd >= 0) ::close(fd);
    }
    return proc::hold_work_folder(dir);
}

}  // namespace

// Trace of the outcomes: an accepted wanted folder is returned as is; one that cannot be made
// gives empty; otherwise the fallback is judged. An accepted fallback is returned, after a message
// unless it was the wanted folder itself; a refused fallback gives empty.
std::string settle_work_folder(const std::string& wanted, forms::Prompter& ui) {
    const fs::path dir(wanted);
    const fs::path fallback = proc::user_data_dir(kUserFolderName);
    const proc::Verdict d = work_folder_made(dir, fallback);
    if (d == proc::Distrust::none) return wanted;
    // A folder that cannot be made is a failure of its own.
    if (d == proc::Distrust::missing) return {};

    // The fallback is judged again even when it is the wanted folder, and if that second judgement
    // passes it is kept without a message.
    const proc::Verdict f = work_folder_made(fallback, fallback);
    std::error_code ec;
    const bool is_fallback = fs::equivalent(dir, fallback, ec);
    if (f == proc::Distrust::none && is_fallback) return wanted;

    // The message adds the "instead" part only when the fallback passed and is about to be used.
    std::string msg = kWorkDirRefusedMsg + wanted + "\r\n" + proc::distrust_text(d);
    if (f == proc::Distrust::none) msg += std::string("\r\n") + kWorkDirInsteadMsg + fallback.string();
    ui.msg_box(msg, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, kWorkDirTitle);
    if (f == proc::Distrust::none) return fallback.string();
    // When the wanted folder is the fallback, the first message already gave its reason, so no
    // second message is shown.
    if (!is_fallback)
        ui.msg_box(kWorkDirRefusedMsg + fallback.string() + "\r\n" + proc::distrust_text(f), forms::MsgButtons::Ok,
                   forms::MsgIcon::Exclamation, kWorkDirTitle);
    return {};
}

namespace {

// One message holding the refused folder, the reason and the folder used instead.
void tell_not_for_cad(const std::string& folder, const std::string& why, const std::string& instead,
                      forms::Prompter& ui) {
    ui.msg_box(kWorkDirRefusedMsg + folder + "\r\n" + why + "\r\n" + kWorkDirInsteadMsg + instead,
               forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, kWorkDirTitle);
}

}  // namespace

// A folder with a fault that `cad_path_fault` reports is refused with a message naming `instead`.
// A false result sends `cadlink_init` on to the user folder.
bool program_folder_for_cad(const std::string& folder, const std::string& instead, forms::Prompter& ui) {
    const std::string why = cad_path_fault(folder);
    if (why.empty()) return true;
    tell_not_for_cad(folder, why, instead, ui);
    return false;
}

std::string work_folder_for_cad(const std::string& settled, forms::Prompter& ui) {
    const std::string why = cad_path_fault(settled);
    // An empty folder is returned as is, before its fault is looked at.
    if (settled.empty() || why.empty()) return settled;
    const fs::path fallback = proc::user_data_dir(kUserFolderName);
    std::error_code ec;
    // The fallback is kept even when the CAD cannot use it, with a warning. This ends the
    // recursion: the next call meets either the fallback or an empty result.
    if (fs::equivalent(settled, fallback, ec)) {
        ui.msg_box(kWorkDirNoCadMsg + settled + "\r\n" + why, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation,
                   kWorkDirTitle);
        return settled;
    }
    tell_not_for_cad(settled, why, fallback.string(), ui);
    return work_folder_for_cad(settle_work_folder(fallback.string(), ui), ui);
}

std::string running_elsewhere_msg(std::string_view where) {
    return "起動中のLUMAREXは" + std::string(where) + "に表示されています。";
}

// For example, "/opt/lmx" becomes "/opt/lmx/", "C:\x\" is unchanged, and an empty string becomes
// "/".
std::string with_separator(std::string dir) {
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    return dir;
}

fs::path file_in_folder(const std::string& folder, std::string_view name) {
    return proc::file_in_folder(folder, name);
}

fs::path program_folder_file(const std::string& folder, std::string_view name, std::string* refused,
                             text::FileHold* held) {
    return proc::program_folder_file(folder, name, refused, held);
}

// LUMAREX_APP_DIR overrides the program's own folder. LUMAREX_WORK_DIR always forces that folder
// as the work folder.
StartupPaths startup_paths_from_env() {
    StartupPaths paths;
    const std::string app = env_value("LUMAREX_APP_DIR");
    paths.app_dir = app.empty() ? proc::program_dir().string() : app;
    const std::string work = env_value("LUMAREX_WORK_DIR");
    if (!work.empty()) {
        paths.user_dir = work;
        paths.force_user = true;
    } else {
        paths.user_dir = proc::user_data_dir(kUserFolderName).string();
        // Nor is one reached through another user's link or folder.
        paths.force_user = !proc::is_own_folder(paths.app_dir) || !proc::program_folder_trust(paths.app_dir).ok();
    }
    return paths;
}

// ---- CADLINK.INI ----

bool read_cadlink_cache(const fs::path& path, LinkState& link, text::ReadFault* fault) {
    // The first item is the selection number, 0 when unreadable; each following line is one row.
    // The first `kCadLinkCacheRows` rows go to `cadlink_rows` from index 1, with slot 0 unused,
    // and the rest go to `cadlink_rows_beyond`, so `write_cadlink` can write every row back.
    std::optional<items::ItemReader> r = items::ItemReader::open(path, nullptr, fault, text::kSettingsFileMax);
    if (!r) return false;
    link.cadlink_sel = r->next_int16().value_or(0);
    link.cadlink_row_cnt = 0;
    link.cadlink_rows_beyond.clear();
    while (!r->eof()) {
        std::optional<std::string> row = r->next_line();
        if (!row) break;
        if (link.cadlink_row_cnt < kCadLinkCacheRows) {
            ++link.cadlink_row_cnt;
            link.cadlink_rows[static_cast<std::size_t>(link.cadlink_row_cnt)] = *row;
        } else {
            link.cadlink_rows_beyond.push_back(*row);
        }
    }
    return true;
}

// Always five fields; items missing from a short row become empty strings.
std::array<std::string, 5> cadlink_row_fields(const std::string& row) {
    items::ItemReader r = items::ItemReader::from_text(row);
    std::array<std::string, 5> f;
    for (std::string& field : f) field = r.next_item().value_or("");
    return f;
}

// `n` counts from 1 across both stores. For example, with 10 cached rows and 3 beyond, `n` = 12
// gives `beyond[1]`. An `n` of 0 or below, or past the end, gives an empty row.
std::string cadlink_row(const LinkState& link, int n) {
    if (n >= 1 && n <= link.cadlink_row_cnt) return link.cadlink_rows[static_cast<std::size_t>(n)];
    const std::size_t beyond = static_cast<std::size_t>(n - link.cadlink_row_cnt - 1);
    return n > link.cadlink_row_cnt && beyond < link.cadlink_rows_beyond.size() ? link.cadlink_rows_beyond[beyond]
                                                                                  : std::string();
}

std::string chosen_cad_gone_message(const std::array<std::string, 5>& chosen, const fs::path& list,
                                    const LinkState& instead) {
    return "選ばれていたCAD「" + chosen[0] + "」（" + chosen[1] + "）が次のファイルにありません：" + list.string() +
           "\r\n代わりに次のCADを使います：" + instead.cad_name + "（" + instead.link_exe + "）";
}

// A selection of 0 or below is taken over unchanged. Otherwise, the copy's row, clamped to its
// last row (selection 3 with 2 rows takes row 2), must have a caption and a program. It is then
// searched for among the program folder's rows by caption and program. When it is not found,
// `link` keeps the record read from the program folder, and the message names that CAD.
void take_chosen_cad(LinkState& link, const LinkState& copy, const fs::path& list, forms::Prompter& ui) {
    if (copy.cadlink_sel <= 0) {
        link.cadlink_sel = copy.cadlink_sel;
        return;
    }
    // The row its number names among its own rows; past them its last, as
    // the record's reader takes it.
    const int rows = copy.cadlink_row_cnt + static_cast<int>(copy.cadlink_rows_beyond.size());
    if (rows == 0) return;
    const std::array<std::string, 5> chosen = cadlink_row_fields(cadlink_row(copy, std::min<int>(copy.cadlink_sel, rows)));
    if (chosen[0].empty() || chosen[1].empty()) return;
    const int listed = link.cadlink_row_cnt + static_cast<int>(link.cadlink_rows_beyond.size());
    // The row number must fit the 16-bit selection it is stored into.
    for (int n = 1; n <= listed && n <= INT16_MAX; ++n) {
        const std::array<std::string, 5> f = cadlink_row_fields(cadlink_row(link, n));
        if (same_caption(f[0], chosen[0]) && same_program(f[1], chosen[1])) {
            link.cadlink_sel = static_cast<std::int16_t>(n);
            set_record(link, f);
            return;
        }
    }
    ui.msg_box(chosen_cad_gone_message(chosen, list, link), forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
}

// Each of the first `n` rows overwrites the record, so the record ends as row `n`, or as the last
// whole row before a break. With `n` of 0 or below, nothing is read and the record stays as the
// caller left it.
bool read_cadlink_record(const fs::path& path, LinkState& link, text::ReadFault* fault, std::int16_t* selection) {
    std::optional<items::ItemReader> r = items::ItemReader::open(path, nullptr, fault, text::kSettingsFileMax);
    if (!r) return false;
    const std::int16_t n = r->next_int16().value_or(0);
    if (selection) *selection = n;
    for (int i = 0; i < n && !r->eof(); ++i) {
        std::array<std::string, 5> f;
        bool whole = true;
        for (std::string& field : f) {
            std::optional<std::string> item = r->next_item();
            if (!item) {
                whole = false;
                break;
            }
            field = *item;
        }
        if (!whole) break;  // a damaged row ends the reading; the last whole row stays
        set_record(link, f);
    }
    return true;
}

// Writes the selection number, then every row in the order `read_cadlink_cache` kept them, cached
// rows first.
bool write_cadlink(const fs::path& path, const LinkState& link, std::string* error) {
    items::ItemWriter w;
    w.write_items({static_cast<int>(link.cadlink_sel)});
    for (int i = 1; i <= link.cadlink_row_cnt; ++i) w.print_text(link.cadlink_rows[static_cast<std::size_t>(i)]);
    for (const std::string& row : link.cadlink_rows_beyond) w.print_text(row);
    text::ReadFault kept = text::ReadFault::none;
    if (w.save_settings(path, error, &kept)) return true;
    // The record is rewritten whatever its mode: rewriting it is how a start
    // tests that the folder serves.
    return kept == text::ReadFault::read_only && text::write_text_file(path, w.text(), error);
}

StartStatus cadlink_init(Program& p, forms::Prompter& ui, const StartupPaths& paths, proc::InstanceLock& lock) {
    // The lock is taken before any file is touched. A plain `another_instance` result, with no
    // error, lets the caller hand its file to the running copy.
    if (!lock.acquire(main_program_lock())) {
        // A copy this start cannot see takes no file: the user is told where it runs.
        if (lock.holder_unseen()) {
            ui.msg_box(std::string(kAlreadyRunningMsg) + "\r\n" + lock.unseen_holder_message(), forms::MsgButtons::Ok,
                       forms::MsgIcon::Exclamation);
            return StartStatus::failed;
        }
        if (lock.error().empty()) return StartStatus::another_instance;
        ui.msg_box(lock.failure_message(), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
        return StartStatus::failed;
    }

    LinkState& link = p.link;
    link.app_dir = with_separator(paths.app_dir);
    link.tmp_prefix = "LUMAREX_TMP_";

    std::string refused;
    text::FileHold held;
    // A refused file gives an empty path, so `have_ini` is false and the start ends with the
    // missing-record messages below.
    const fs::path ini = program_folder_file(link.app_dir, kCadLinkIni, &refused, &held);
    if (ini.empty()) ui.msg_box(kProgramFileRefusedMsg + refused, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
    text::ReadFault fault = text::ReadFault::none;
    const bool have_ini = !ini.empty() && read_cadlink_cache(ini, link, &fault);
    if (!have_ini && !ini.empty() && fault != text::ReadFault::missing) return unreadable_cadlink(ui, ini, fault);

    // Cleared so that only a record actually read from the file can let the start go on.
    link.cad_name.clear();
    link.link_exe.clear();
    if (have_ini) read_cadlink_record(ini, link);
    // The hold keeps the file as it was judged while it is read; releasing it here lets the later
    // rewrite go by name.
    held = text::FileHold();  // read as judged: from here on the name counts
    if (link.cad_name.empty() || link.link_exe.empty()) {
        no_link_messages(ui);
        return StartStatus::failed;
    }

    link.work_dir = link.app_dir;
    // The program folder stays the work folder only when the user folder is not forced, the CAD
    // can use the folder and the record can be rewritten there. Any failure falls to the user
    // folder.
    if (!paths.force_user && program_folder_for_cad(link.app_dir, paths.user_dir, ui) && write_cadlink(ini, link))
        return StartStatus::ok;
    // `ini` is the list the copy's choice is matched against and named in its message.
    return use_user_folder(p, ui, paths, ini);
}

// ---- Command line ----

std::string join_command_line(int argc, char** argv) {
    // Arguments are joined by single spaces without quoting. For example, argv {prog, "a",
    // "b.lmx"} gives "a b.lmx".
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

// One leading and one trailing quote are stripped. A path starting with "/", "\" or a drive letter
// such as "C:" is absolute. Otherwise, "draw.lmx" with start folder "/home/u" gives
// "/home/u/draw.lmx".
std::string command_line_file(std::string_view command_line, const std::string& start_folder) {
    std::string text(command_line);
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (text.empty()) return text;
    const bool absolute = text.front() == '/' || text.front() == '\\' ||
                          (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])));
    if (absolute || start_folder.empty()) return text;
    return with_separator(start_folder) + text;
}

void take_command_line(Program& p, std::string_view command_line) {
    std::string text(command_line);
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();

    ExchangeState& x = p.xchg;
    // An empty command line leaves the earlier `dlg_file` and `dlg_dir` as they are. A path ending
    // in a separator leaves `dlg_file` empty and `dlg_dir` unchanged.
    if (!text.empty()) {
        x.dlg_file.clear();
        const std::size_t sep = text.find_last_of("\\/");
        const std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
        x.dlg_file = name;
        if (!name.empty()) x.dlg_dir = sep == std::string::npos ? std::string() : text.substr(0, sep + 1);
    }
    p.link.start_dir.clear();
    p.link.start_file.clear();
    // The start file is taken from `p.xchg`, so a name already there is used even when the command
    // line was empty.
    if (!x.dlg_file.empty()) {
        p.link.start_dir = x.dlg_dir;
        p.link.start_file = x.dlg_file;
    }
}

}  // namespace lmx
