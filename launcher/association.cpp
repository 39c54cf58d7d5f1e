/*
 * Keeps the ".lx6" association in two places: keys under HKEY_CLASSES_ROOT in a file-backed key
 * store, and the user's freedesktop files (a MIME package, a desktop entry, and the type's default
 * in mimeapps.list). Every key procedure opens the store afresh through open_store, so no store
 * stays open between calls. MimeApps splits mimeapps.list into lines and finds the default line of
 * a type, and with_default and without_default rebuild the text from it. apply ties both parts
 * together: it reads the stored command and resolves the main program, then writes or removes each
 * part only when it does or does not already lead there.
 */
#include "launcher/association.h"

#include <cstdlib>
#include <algorithm>
#include <optional>
#include <vector>

#include "launcher/launcher_files.h"
#include "main_program/main_window/startup.h"
#include "platform/proc.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

namespace {

// Every key name passed to the store is this prefix joined to a key, as root_key does.
constexpr const char* kRoot = "HKEY_CLASSES_ROOT\\";
constexpr const char* kProgramFile = "lumarex6.exe";
constexpr const char* kClassTitle = "LUMAREX6";

// For "lx6" the class key is "lumarex_lx6", the name the extension key points to.
std::string class_key(std::string_view ext) { return "lumarex_" + std::string(ext); }
std::string root_key(std::string_view key) { return kRoot + std::string(key); }

// The store file's folders are made before opening; a bare file name has no parent, and none is
// made.
std::optional<registry::Registry> open_store(const fs::path& file) {
    if (file.has_parent_path()) proc::make_folders(file.parent_path());
    return registry::Registry::open(file);
}

// The main program's file name when it is not in the program folder.
constexpr const char* kBuiltProgram = "Lumarex6";
// Matched against each line after trimmed(), so blanks around the heading and a trailing CR still
// match.
constexpr const char* kDefaultsGroup = "[Default Applications]";

fs::path mime_package(const DesktopDirs& d) { return d.data_home / "mime" / "packages" / "lumarex6.xml"; }
fs::path desktop_file(const DesktopDirs& d) { return d.data_home / "applications" / kDesktopEntry; }
fs::path mimeapps_file(const DesktopDirs& d) { return d.config_home / "mimeapps.list"; }

// desktop_assoc_current compares the file with this text byte for byte, so any change here makes
// an existing package count as out of date and be written again.
std::string mime_package_text() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           kLx6MimeType + "\">\n    <comment>" + kClassTitle +
           "</comment>\n    <glob pattern=\"*.lx6\"/>\n  </mime-type>\n</mime-info>\n";
}

// Also compared byte for byte with the file on disk; the Exec value comes from desktop_exec_line,
// so a different program path gives a different entry.
std::string desktop_entry_text(const fs::path& program) {
    return std::string("[Desktop Entry]\nType=Application\nName=") + kClassTitle + "\nExec=" +
           desktop_exec_line(program) + "\nMimeType=" + kLx6MimeType + ";\nNoDisplay=true\nTerminal=false\n";
}

// An unreadable or missing file reads as "", which MimeApps parses as no lines and the comparisons
// treat as not matching.
std::string read_or_empty(const fs::path& file) {
    std::string bytes;
    return text::read_bytes(file, bytes) ? bytes : std::string();
}

// The parent folders are made first, as the data and config homes may not have mime/,
// applications/ or the file's own folder yet.
bool write_file(const fs::path& file, std::string_view bytes) {
    proc::make_folders(file.parent_path());
    return text::write_bytes_atomic(file, bytes);
}

// How long a desktop tool may take to refresh its cache.
constexpr int kDesktopToolMs = 5000;

// A desktop tool that refreshes a cache of `folder`; a missing tool, or one
// that has not ended in time, is passed over, the files being in place
// without it.
void refresh(const char* tool, const fs::path& folder) {
    // The run's result is not looked at; the timeout only bounds how long the caller waits.
    if (const std::optional<fs::path> exe = proc::find_on_path(tool))
        proc::run_program(*exe, {folder.string()}, nullptr, kDesktopToolMs);
}

// Only the end loses a CR, so a CRLF line compares the same as an LF line.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// mimeapps.list as lines, with the place of the default line of a type.
struct MimeApps {
    // One entry per text line, without its newline; text() joins them back.
    std::vector<std::string> lines;
    std::size_t group = std::string::npos;  // the [Default Applications] line
    std::size_t group_end = 0;              // one past its last line
    std::size_t key = std::string::npos;    // the line of the type

    // Splitting on '\n': "a\nb" and "a\nb\n" both give two lines and "" gives none, so a final
    // newline is not kept as an empty line.
    MimeApps(std::string_view text, std::string_view type) {
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t to = text.find('\n', from);
            if (to == std::string_view::npos) to = text.size();
            lines.emplace_back(text.substr(from, to - from));
            from = to + 1;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view t = trimmed(lines[i]);
            // Lines before the first heading are passed over; a second heading of the same name
            // later on is not looked for.
            if (group == std::string::npos) {
                if (t == kDefaultsGroup) group = i;
                continue;
            }
            // The group ends at the next line that starts with '[' after trimming; blank and other
            // lines up to it count as the group's, so group_end sits after trailing blank lines.
            if (!t.empty() && t.front() == '[') break;
            group_end = i + 1;
            const std::size_t eq = t.find('=');
            // Only the first line with the type's name is taken; the name is compared after
            // trimming, the value not at all here.
            if (key == std::string::npos && eq != std::string_view::npos && trimmed(t.substr(0, eq)) == type) key = i;
        }
        // A heading with no lines after it still gets group_end one past it, so an insert lands
        // right below the heading.
        if (group != std::string::npos && group_end < group + 1) group_end = group + 1;
    }

    // For "application/x-lumarex6= a.desktop;;b.desktop" the items are "a.desktop" and
    // "b.desktop": each piece is trimmed and empty pieces dropped.
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        if (key == std::string::npos) return out;
        const std::string_view t = trimmed(lines[key]);
        // key is only set on a line holding '=', so find cannot give npos here.
        std::string_view v = t.substr(t.find('=') + 1);
        while (!v.empty()) {
            const std::size_t semi = std::min(v.find(';'), v.size());
            const std::string_view item = trimmed(v.substr(0, semi));
            if (!item.empty()) out.emplace_back(item);
            // When no ';' is left, semi is the rest's length and the whole rest is consumed,
            // ending the loop.
            v.remove_prefix(std::min(semi + 1, v.size()));
        }
        return out;
    }

    // Every line gets a '\n', so the result always ends in one even when the read text did not.
    std::string text() const {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }
};

// Each item is followed by ';': type "t" with items a and b gives "t=a;b;".
std::string default_line(std::string_view type, const std::vector<std::string>& items) {
    std::string line = std::string(type) + "=";
    for (const std::string& i : items) line += i + ";";
    return line;
}

// The text with `entry` as the first default of `type`, the other
// defaults kept after it.
std::string with_default(std::string_view text, std::string_view type, const std::string& entry) {
    MimeApps m(text, type);
    std::vector<std::string> items = m.items();
    // std::erase drops every copy of the entry, so after the insert it appears once and first;
    // items {b, a, b} with entry a become {a, b, b}.
    std::erase(items, entry);
    items.insert(items.begin(), entry);
    // An existing line is rewritten in place; the other lines and their order stay.
    if (m.key != std::string::npos) {
        m.lines[m.key] = default_line(type, items);
    } else if (m.group != std::string::npos) {
        // The loop below steps back over blank lines at the group's end, so the new line follows
        // the last filled one and a blank line before the next group stays.
        std::size_t at = m.group_end;
        while (at > m.group + 1 && trimmed(m.lines[at - 1]).empty()) --at;
        m.lines.insert(m.lines.begin() + static_cast<std::ptrdiff_t>(at), default_line(type, items));
    } else {
        // No group at all: the heading and the line go at the end of the text.
        m.lines.push_back(kDefaultsGroup);
        m.lines.push_back(default_line(type, items));
    }
    return m.text();
}

// The text without `entry` among the defaults of `type`; a group left empty
// goes too.
std::string without_default(std::string_view text, std::string_view type, const std::string& entry) {
    MimeApps m(text, type);
    // Without the type's line the text comes back as given, not rejoined, so its bytes are
    // unchanged and del_desktop_assoc sees no change.
    if (m.key == std::string::npos) return std::string(text);
    std::vector<std::string> items = m.items();
    std::erase(items, entry);
    const auto at = [&](std::size_t i) { return m.lines.begin() + static_cast<std::ptrdiff_t>(i); };
    if (!items.empty()) {
        m.lines[m.key] = default_line(type, items);
        return m.text();
    }
    // The key line lies inside the group, so removing it shortens the group by one.
    m.lines.erase(at(m.key));
    --m.group_end;
    bool empty = true;
    // A group left holding only blank lines is removed with its heading and those blanks; a group
    // with other lines keeps its heading.
    for (std::size_t i = m.group + 1; i < m.group_end; ++i) empty = empty && trimmed(m.lines[i]).empty();
    if (empty) m.lines.erase(at(m.group), at(m.group_end));
    return m.text();
}

// The main program of app_dir; `refused` names one there that is not trusted.
fs::path main_program(const std::string& app_dir, std::string* refused) {
    // resolve_program may set refused; when it finds nothing the program is taken to be
    // kBuiltProgram in app_dir. The path is made absolute and normalised so setting and checking
    // build the same Exec line.
    const std::optional<fs::path> found = proc::resolve_program(app_dir, kMainProgram, refused);
    std::error_code ec;
    return fs::absolute(found ? *found : fs::path(app_dir) / kBuiltProgram, ec).lexically_normal();
}

}  // namespace

// For /opt/my app/Lumarex6 the space calls for quotes, giving "/opt/my app/Lumarex6" %f with the
// quotes included. For /opt/x%y nothing is reserved, so it stays bare with the % doubled and env
// in front: env /opt/x%%y %f.
std::string desktop_exec_line(const fs::path& program) {
    // A path holding a reserved character goes in double quotes, where ",
    // `, $ and \ take a backslash; others stand bare, as the generic openers
    // read them. A literal % is doubled; then the value's own escapes.
    const std::string path = program.string();
    const bool quote = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string quoted = quote ? "\"" : "";
    for (const char c : path) {
        // The four characters given a backslash are all in the reserved set, so the backslash only
        // ever goes inside quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += quote ? "\" %f" : " %f";
    // Some desktops look for the program before they undo "%%": such a
    // path is handed to env as its argument.
    if (program.string().find('%') != std::string::npos) quoted = "env " + quoted;
    std::string value;
    // The value escapes run last, so a backslash added by quoting is doubled again: a path a\b
    // becomes a\\b inside quotes and a\\\\b in the value.
    for (const char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

DesktopDirs desktop_dirs_from_env() { return {proc::data_home(), proc::config_home()}; }

fs::path registry_file_from_env() {
    // An empty variable counts as unset.
    if (const char* v = std::getenv("LUMAREX_REGISTRY"); v && *v) return v;
    return proc::user_data_dir(kUserFolderName) / "registry.reg";
}

// The key is created even when no value is set; an empty value leaves any default value already
// there as it was.
long Association::reg_set_root(std::string_view key, std::string_view value) {
    if (key.empty()) return registry::bad_key;
    std::optional<registry::Registry> reg = open_store(store_);
    if (!reg) return registry::io_failed;
    if (long code = reg->create_key(root_key(key)); code != registry::ok) return code;
    if (value.empty()) return registry::ok;
    return reg->set_string(root_key(key), "", value);
}

long Association::reg_del_root(std::string_view key) {
    if (key.empty()) return registry::bad_key;
    std::optional<registry::Registry> reg = open_store(store_);
    if (!reg) return registry::io_failed;
    return reg->delete_key(root_key(key));
}

// value is cleared first, so every failure leaves it empty. The key is created when missing, so a
// read can add an empty key to the store.
long Association::reg_get_root(std::string_view key, std::string& value) {
    value.clear();
    if (key.empty()) return registry::bad_key;
    std::optional<registry::Registry> reg = open_store(store_);
    if (!reg) return registry::io_failed;
    if (long code = reg->create_key(root_key(key)); code != registry::ok) return code;
    std::string v;
    const long code = reg->query_string(root_key(key), "", v);
    if (code == registry::not_found) return registry::ok;  // a key without value reads as ""
    if (code != registry::ok) return code;
    // Cut at the first NUL; without one the whole string is kept.
    value = v.substr(0, v.find('\0'));
    return registry::ok;
}

// "/opt/lmx/lumarex6.exe %1" gives "/opt/lmx/lumarex6.exe", which apply compares with app_dir plus
// the program file name; "ERR" can never equal that.
std::string Association::get_ext_command(std::string_view ext) {
    std::string command;
    if (reg_get_root(class_key(ext) + "\\shell\\open\\command", command) != registry::ok) return "ERR";
    const std::size_t at = command.find("exe");
    return at == std::string::npos ? command : command.substr(0, at + 3);
}

long Association::set_ext_assoc(std::string_view ext, std::string_view program, std::string_view title) {
    const std::string cls = class_key(ext);
    const std::string prog(program);
    // Written in this order; reg_set_root creates each key, and the rows with "" create the key
    // without setting a value.
    const std::pair<std::string, std::string> rows[] = {
        {"." + std::string(ext), cls},
        {cls, std::string(title)},
        {cls + "\\shell", ""},
        {cls + "\\DefaultIcon", prog + ",0"},
        {cls + "\\shell\\open", ""},
        {cls + "\\shell\\open\\command", prog + " %1"},
    };
    for (const auto& [key, value] : rows)
        if (long code = reg_set_root(key, value); code != registry::ok) return code;
    return registry::ok;
}

long Association::del_ext_assoc(std::string_view ext) {
    const std::string cls = class_key(ext);
    // The extension key first, then the class keys from the deepest up to the class itself; the
    // first key that cannot be deleted stops the rest.
    const std::string keys[] = {
        "." + std::string(ext),   cls + "\\shell\\open\\command", cls + "\\shell\\open", cls + "\\DefaultIcon",
        cls + "\\shell", cls,
    };
    for (const std::string& key : keys)
        if (long code = reg_del_root(key); code != registry::ok) return code;
    return registry::ok;
}

bool Association::desktop_assoc_current(const fs::path& program) const {
    // The files are read and compared in turn; the first mismatch returns false without reading
    // the rest.
    if (read_or_empty(desktop_file(desktop_)) != desktop_entry_text(program)) return false;
    if (read_or_empty(mime_package(desktop_)) != mime_package_text()) return false;
    const std::vector<std::string> items = MimeApps(read_or_empty(mimeapps_file(desktop_)), kLx6MimeType).items();
    // Only our entry as the first default counts; being further down the list is not enough.
    return !items.empty() && items.front() == kDesktopEntry;
}

bool Association::desktop_assoc_leads_to(const fs::path& program) const {
    const std::string entry = read_or_empty(desktop_file(desktop_));
    // The Exec line is looked for framed by newlines, as desktop_entry_text writes it after the
    // Name line.
    return entry.find("\nExec=" + desktop_exec_line(program) + "\n") != std::string::npos;
}

bool Association::set_desktop_assoc(const fs::path& program) {
    // The package goes first, then the entry, then the default; a failed write returns at once,
    // leaving the later files as they were. Each cache is refreshed right after its file is
    // written.
    if (!write_file(mime_package(desktop_), mime_package_text())) return false;
    refresh("update-mime-database", desktop_.data_home / "mime");
    if (!write_file(desktop_file(desktop_), desktop_entry_text(program))) return false;
    refresh("update-desktop-database", desktop_.data_home / "applications");
    const fs::path list = mimeapps_file(desktop_);
    // The list is rebuilt from what it holds now, so other types' defaults and the user's other
    // lines stay.
    return write_file(list, with_default(read_or_empty(list), kLx6MimeType, kDesktopEntry));
}

bool Association::del_desktop_assoc() {
    const fs::path list = mimeapps_file(desktop_);
    const std::string before = read_or_empty(list);
    const std::string after = without_default(before, kLx6MimeType, kDesktopEntry);
    std::error_code ec;
    // Nothing is written when our default was not in the list.
    if (after != before) {
        // A list that held nothing but our default goes with it.
        const bool ok = after.find_first_not_of(" \t\r\n") == std::string::npos ? fs::remove(list, ec)
                                                                                : text::write_bytes_atomic(list, after);
        // A failed remove or rewrite returns before the desktop entry and package are touched.
        if (!ok) return false;
    }
    bool ok = true;
    const std::pair<fs::path, std::pair<const char*, fs::path>> files[] = {
        {desktop_file(desktop_), {"update-desktop-database", desktop_.data_home / "applications"}},
        {mime_package(desktop_), {"update-mime-database", desktop_.data_home / "mime"}},
    };
    // fs::remove gives false without an error when the file is absent, so a missing file is no
    // failure and its cache is not refreshed; an error marks failure but the other file is still
    // tried.
    for (const auto& [file, cache] : files) {
        if (fs::remove(file, ec)) refresh(cache.first, cache.second);
        ok = ok && !ec;
    }
    return ok;
}

// app_dir is joined to the file name with nothing between, so it is expected to end in a
// separator; the stored command is compared with that exact text.
std::string Association::apply(int on, const std::string& app_dir) {
    const std::string c = get_ext_command("lx6");
    const std::string p = app_dir + kProgramFile;
    std::string refused;
    const fs::path program = main_program(app_dir, &refused);
    if (on == 1) {
        // The registry part and the desktop part are decided apart: either may be written while
        // the other is already current.
        if (c != p) set_ext_assoc("lx6", p, kClassTitle);
        // A refused program gets no desktop files, but the registry keys are still written.
        if (refused.empty() && !desktop_assoc_current(program)) set_desktop_assoc(program);
    } else {
        // Each part is removed only when it leads to this program, so an association made for
        // another install stays.
        if (c == p) del_ext_assoc("lx6");
        if (desktop_assoc_leads_to(program)) del_desktop_assoc();
    }
    // A refusal is reported only when switching on; switching off never returns one.
    return on == 1 ? refused : std::string();
}

}  // namespace lmx::launcher
