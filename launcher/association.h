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
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lmx::launcher {

// The key store file: $LUMAREX_REGISTRY when set, else registry.reg in the
// user's LUMAREX6 data folder.
std::filesystem::path registry_file_from_env();

class Association {
public:
    explicit Association(std::filesystem::path store) : store_(std::move(store)) {}
    const std::filesystem::path& store() const { return store_; }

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
    void apply(int on, const std::string& app_dir);

private:
    std::filesystem::path store_;
};

}  // namespace lmx::launcher
