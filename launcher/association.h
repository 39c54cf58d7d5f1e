// The drawing-file association: ".lx6" opens with the drawing program. Kept
// as keys under HKEY_CLASSES_ROOT of the key store:
//
//   .lx6                                  = lumarex_lx6
//   lumarex_lx6                           = LUMAREX6
//   lumarex_lx6\shell                     (key only)
//   lumarex_lx6\DefaultIcon               = <program folder>lumarex6.exe,0
//   lumarex_lx6\shell\open                (key only)
//   lumarex_lx6\shell\open\command        = <program folder>lumarex6.exe %1
//
// The procedures return the key store's result codes (0 = success).
//
// The desktop takes the association from the freedesktop files of the user,
// written and removed together with the keys:
//
//   <data home>/mime/packages/lumarex6.xml     application/x-lumarex6, *.lx6
//   <data home>/applications/lumarex6.desktop  Exec=<main program> %f
//   <config home>/mimeapps.list                the default for the type
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lmx::launcher {

// The key store file: $LUMAREX_REGISTRY when set, else registry.reg in the
// user's LUMAREX6 data folder.
std::filesystem::path registry_file_from_env();

// The user's freedesktop folders the association is written to.
struct DesktopDirs {
    std::filesystem::path data_home;    // mime/ and applications/
    std::filesystem::path config_home;  // mimeapps.list
};

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or their usual places.
DesktopDirs desktop_dirs_from_env();

inline constexpr const char* kLx6MimeType = "application/x-lumarex6";
inline constexpr const char* kDesktopEntry = "lumarex6.desktop";

class Association {
public:
    explicit Association(std::filesystem::path store, DesktopDirs desktop = desktop_dirs_from_env())
        : store_(std::move(store)), desktop_(std::move(desktop)) {}
    const std::filesystem::path& store() const { return store_; }
    const DesktopDirs& desktop() const { return desktop_; }

    // Creates HKEY_CLASSES_ROOT\key and, unless value is empty, sets its
    // default value.
    long reg_set_root(std::string_view key, std::string_view value);
    // Deletes HKEY_CLASSES_ROOT\key.
    long reg_del_root(std::string_view key);
    // Opens HKEY_CLASSES_ROOT\key, creating it when missing, and reads its
    // default value (cut before a NUL; "" when it has none).
    long reg_get_root(std::string_view key, std::string& value);

    // The stored command of the extension cut after its first "exe"; "ERR"
    // when the key cannot be opened.
    std::string get_ext_command(std::string_view ext);
    // Writes the six entries in order; stops at the first failure.
    long set_ext_assoc(std::string_view ext, std::string_view program, std::string_view title);
    // Deletes the extension key, then the class keys from the deepest up;
    // stops at the first failure.
    long del_ext_assoc(std::string_view ext);

    // The association rule: with `on` = 1 an association that does not lead
    // to app_dir's program is written; otherwise one that leads to it is
    // removed. Result codes are not reported.
    // The desktop's part of it follows the same rule for the main program
    // found in app_dir. A main program there that proc::file_trust refuses
    // gets no desktop association: the result names it with why (empty
    // when there is none).
    std::string apply(int on, const std::string& app_dir);

    // Whether the desktop files are all in place for `program` (the type,
    // the entry starting it, the entry as the type's default).
    bool desktop_assoc_current(const std::filesystem::path& program) const;
    // Whether the desktop entry starts `program`.
    bool desktop_assoc_leads_to(const std::filesystem::path& program) const;
    // Writes the desktop files for `program` and refreshes the desktop's
    // caches when their tools are installed; false when a file cannot be
    // written.
    bool set_desktop_assoc(const std::filesystem::path& program);
    // Removes what set_desktop_assoc wrote, keeping the user's other
    // defaults; false when a file cannot be rewritten.
    bool del_desktop_assoc();

private:
    std::filesystem::path store_;
    DesktopDirs desktop_;
};

// The Exec value of a desktop entry that starts `program` with one file:
// the path quoted by the desktop-entry rules, then %f.
std::string desktop_exec_line(const std::filesystem::path& program);

}  // namespace lmx::launcher
