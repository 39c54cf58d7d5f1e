/*
 * Reads and writes the launcher's files and settles its per-user work folder. The CAD list goes
 * through the drawing program's cache reader and writer. LMX6.MNU and UPDATE.INI go through the
 * item reader and writer, each value read over the caller's default and kept only when valid.
 * version.txt and LMX_PARA.DAT are written whole. Program files pass a trust check before they are
 * copied into the work folder, and the folder's path comes from the root, Vista and temp-path
 * rules.
 */
#include "launcher/launcher_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "main_program/main_window/startup.h"
#include "platform/forms/types.h"
#include "platform/items.h"
#include "platform/proc.h"
#include "platform/vbfmt.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    // Each char is cast to unsigned char because toupper on a negative char value is undefined.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// An input item as a 16-bit integer by its numeric value; nullopt at the
// end of the file or when the value does not fit.
std::optional<std::int16_t> next_int(items::ItemReader& r) {
    std::optional<std::string> item = r.next_item();
    if (!item) return std::nullopt;
    std::int16_t v = 0;
    if (!vb::cint(vb::val(*item), v)) return std::nullopt;
    return v;
}

}  // namespace

// ---- CADLINK.INI ----

bool read_cad_list(const fs::path& path, CadList& list, text::ReadFault* fault) {
    // Both parts are cleared first, so a failed read leaves an empty list.
    list.file = LinkState{};
    list.rows = {};
    if (!read_cadlink_cache(path, list.file, fault)) return false;
    // Rows are 1-based; rows[0] stays empty.
    for (int n = 1; n <= list.cad_cnt(); ++n) {
        const std::array<std::string, 5> f = cadlink_row_fields(cadlink_row(list.file, n));
        list.rows[static_cast<std::size_t>(n)] = CadRow{f[0], f[1], f[2], f[3], f[4]};
    }
    return true;
}

bool write_cad_list(const fs::path& path, const CadList& list, std::string* error) {
    // Only list.file is written; the rows array is a view derived from it, so edits must go into
    // `file`, as set_cad_sel does.
    return write_cadlink(path, list.file, error);
}

// ---- LMX6.MNU ----

bool read_menu_settings(const fs::path& path, MenuSettings& s, text::ReadFault* fault) {
    std::optional<items::ItemReader> r = items::ItemReader::open(path, nullptr, fault, text::kSettingsFileMax);
    if (!r) return false;
    // A place beyond the screen or a tick other than 0 or 1 is none the
    // window wrote: the value keeps its default.
    for (float* v : {&s.left, &s.top}) {
        std::optional<std::string> item = r->next_item();
        // At the end of the file the rest keep their defaults; a file of only two lines leaves
        // chk_end and the following values as they were.
        if (!item) return true;
        const float f = static_cast<float>(vb::val(*item));
        // A value like "1e40" becomes infinite as a float and is rejected by isfinite; a finite
        // value beyond the limit is rejected too.
        if (std::isfinite(f) && std::fabs(f) <= forms::kPlaceLimitTwips) *v = f;
    }
    for (int* v : {&s.chk_end, &s.ext_assoc_on, &s.chk_icon_menu}) {
        std::optional<std::string> item = r->next_item();
        if (!item) return true;
        // "2" converts but is neither 0 nor 1, so the default stays.
        if (std::int16_t n = 0; vb::cint(vb::val(*item), n) && (n == 0 || n == 1)) *v = n;
    }
    return true;
}

bool write_menu_settings(const fs::path& path, const MenuSettings& s, std::string* error, text::ReadFault* fault) {
    // Written in the same order the reader takes them: left, top, then the three ticks.
    items::ItemWriter w;
    w.print_single(s.left);
    w.print_single(s.top);
    w.print_int(s.chk_end);
    w.print_int(s.ext_assoc_on);
    w.print_int(s.chk_icon_menu);
    return w.save_settings(path, error, fault);
}

// ---- UPDATE.INI ----

int update_interval_days(int index) {
    // Traced: index 0 gives 0, then 1; index 1 gives 5; index 4 gives 20; index 5 gives 25, then
    // 30; index -3 clamps to 0, giving 1; index 9 clamps to 5, giving 30.
    const int days = std::clamp(index, 0, kUpdateIntervalMax) * 5;
    if (days == 0) return 1;
    return days > 20 ? 30 : days;
}

std::string short_date(std::chrono::sys_days d) {
    const std::chrono::year_month_day ymd(d);
    char buf[32];
    // The year is padded to four digits and month and day to two, so year 987, January 2 gives
    // "0987/01/02".
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

std::optional<std::chrono::sys_days> parse_short_date(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    int part[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // Each separator is checked on its own, so "2024-03.05" is accepted.
            if (p == end || (*p != '/' && *p != '-' && *p != '.')) return std::nullopt;
            ++p;
        }
        auto [next, ec] = std::from_chars(p, end, part[i]);
        if (ec != std::errc() || next == p) return std::nullopt;
        p = next;
    }
    // Trailing text rejects the whole date, as in "2024/3/5x".
    if (p != end) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(part[0]), std::chrono::month(static_cast<unsigned>(part[1])),
                                          std::chrono::day(static_cast<unsigned>(part[2]))};
    // Zero or negative month and day are rejected outright before their unsigned casts are
    // trusted; ok() then rejects dates such as 2023/02/29 or month 13.
    if (part[1] < 1 || part[2] < 1 || !ymd.ok()) return std::nullopt;
    return std::chrono::sys_days(ymd);
}

bool read_update_settings(const fs::path& path, UpdateSettings& s, text::ReadFault* fault) {
    std::optional<items::ItemReader> r = items::ItemReader::open(path, nullptr, fault, text::kSettingsFileMax);
    if (!r) return false;
    // Only 0 or 1 replaces the flag.
    if (std::optional<std::int16_t> v = next_int(*r); v && (*v == 0 || *v == 1)) s.auto_update_on = *v;
    // An index beyond the choices is the nearest one, for the check as for the dialog.
    if (std::optional<std::int16_t> v = next_int(*r))
        s.update_interval_no = static_cast<std::int16_t>(std::clamp<int>(*v, 0, kUpdateIntervalMax));
    // The date is taken as a whole line. A line that does not parse keeps the previous
    // update_last.
    if (std::optional<std::string> line = r->next_line()) {
        if (std::optional<std::chrono::sys_days> d = parse_short_date(*line)) s.update_last = *d;
    }
    return true;
}

bool write_update_settings(const fs::path& path, const UpdateSettings& s, std::string* error) {
    items::ItemWriter w;
    w.print_int(s.auto_update_on);
    w.print_int(s.update_interval_no);
    w.print_text(short_date(s.update_last));
    // Unlike the menu settings, no fault is passed on here.
    return w.save_settings(path, error);
}

// ---- version.txt, LMX_PARA.DAT ----

bool write_version_file(const fs::path& path, std::string* error) {
    items::ItemWriter w;
    w.print_text("Lumarex6");
    w.print_text("6.0.0");
    w.print_text(kProductUrl);
    w.print_text(kUpdateInfoUrl);
    // Written with plain save rather than save_settings.
    return w.save(path, error);
}

bool write_utl_request(const fs::path& path, std::string* error) {
    items::ItemWriter w;
    w.print_text("UTL");
    w.print_num(30);
    w.print_num(30);
    return w.save(path, error);
}

// ---- Per-user work folder ----

const std::array<const char*, 23> kCopyFiles = {
    "Garrow.Exe",   "Hembry.Exe", "Jastel.Exe",  "ORRICK.EXE",  "DRAXEL.EXE",       "Fennick0.exe",
    "Fennick10.exe", "Fennick11.exe", "KELBINE.exe", "Morvil.exe", "Nesbar.exe",   "Quenby.exe",
    "Pallot.exe",   "RUDWICK.exe", "acad.bmp",   "draxel.bmp", "rudwick.bmp",      "zwCad.bmp",
    "zwCad_Pallot.bmp", "SALLOW.EXE", "_@.clb",  "RUDWICK.INI", "RUDWICK_LAYCOL.CSV",
};

bool copy_program_files(const std::string& app_dir, const std::string& work_dir, std::string* error,
                        std::vector<std::string>* refused) {
    // Files are copied in table order; the first failed copy stops the rest.
    for (const char* name : kCopyFiles) {
        std::optional<fs::path> from;
        std::string why;
        if (proc::ends_with_exe(name)) {
            // Programs are found and checked by resolve_program, which also fills `why` when it
            // refuses one.
            from = proc::resolve_program(app_dir, name, &why);
        } else {
            const fs::path f = file_in_folder(app_dir, name);
            std::error_code ec;
            // A file that is neither a symlink nor a regular file counts as missing without a
            // trust check.
            const proc::Verdict d = fs::is_symlink(f, ec) || fs::is_regular_file(f, ec) ? proc::file_trust(f, false)
                                                                                        : proc::Distrust::missing;
            if (d == proc::Distrust::none)
                from = f;
            else if (d != proc::Distrust::missing)
                why = proc::distrust_message(f, d);
        }
        // A missing file leaves `why` empty, so it is skipped silently; only refusals with a
        // reason are listed, and only when the caller asked for them.
        if (!from && !why.empty() && refused) refused->push_back(why);
        if (!from) continue;
        // Renamed over the old copy, so a copy whose program is running is
        // replaced too; launchers copying at the same time never meet. Made
        // anew at every start, so not flushed to the disk.
        if (!text::copy_file_atomic(*from, fs::path(work_dir) / from->filename(), error, text::Sync::unsynced))
            return false;
    }
    return true;
}

bool is_root_folder(std::string_view app_dir) {
    while (!app_dir.empty() && is_separator(app_dir.back())) app_dir.remove_suffix(1);
    // Trailing separators are stripped first, so "/" becomes empty and "C:\" becomes "C:", and
    // both count as roots; "C:\Prog" does not.
    if (app_dir.empty()) return true;  // "/"
    return app_dir.size() == 2 && app_dir[1] == ':' && std::isalpha(static_cast<unsigned char>(app_dir[0]));
}

bool vista_rule(int major_version, std::string_view work_dir) {
    // substr copes with strings shorter than three; upper lets "c:\" match, but "C:/" does not.
    return major_version == 6 && upper(work_dir.substr(0, 3)) == "C:\\";
}

std::vector<std::string> windows_user_folders(std::string temp_path, bool vista) {
    // The separator follows the path: "/tmp" gives '/', and any backslash gives '\'.
    const char sep = temp_path.find('\\') != std::string::npos ? '\\' : '/';
    // A trailing separator is added so the tail test below always sees one.
    if (temp_path.empty() || !is_separator(temp_path.back())) temp_path += sep;
    const std::string up = upper(temp_path);
    auto ends_with = [&](std::string_view tail) {
        return up.size() >= tail.size() + 1 && up.compare(up.size() - tail.size() - 1, tail.size(), tail) == 0 &&
               is_separator(up.back());
    };
    if (ends_with("TEMP"))
        temp_path.resize(temp_path.size() - 5);
    else if (ends_with("TMP"))
        temp_path.resize(temp_path.size() - 4);

    std::vector<std::string> folders;
    // Folders are returned parent first, so they can be made in order; with `vista` set,
    // "Application Data" is left out and only one folder is returned.
    if (!vista) {
        temp_path += std::string("Application Data") + sep;
        folders.push_back(temp_path);
    }
    temp_path += std::string("LUMAREX6") + sep;
    folders.push_back(temp_path);
    return folders;
}

}  // namespace lmx::launcher
