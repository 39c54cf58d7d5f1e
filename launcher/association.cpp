#include "launcher/association.h"

#include <cstdlib>
#include <optional>

#include "main_program/main_window/startup.h"
#include "platform/proc.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

namespace {

constexpr const char* kRoot = "HKEY_CLASSES_ROOT\\";
constexpr const char* kProgramFile = "lumarex6.exe";
constexpr const char* kClassTitle = "LUMAREX6";

std::string class_key(std::string_view ext) { return "lumarex_" + std::string(ext); }
std::string root_key(std::string_view key) { return kRoot + std::string(key); }

std::optional<registry::Registry> open_store(const fs::path& file) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    return registry::Registry::open(file);
}

}  // namespace

fs::path registry_file_from_env() {
    if (const char* v = std::getenv("LUMAREX_REGISTRY"); v && *v) return v;
    return proc::user_data_dir(kUserFolderName) / "registry.reg";
}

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
    value = v.substr(0, v.find('\0'));
    return registry::ok;
}

std::string Association::get_ext_command(std::string_view ext) {
    std::string command;
    if (reg_get_root(class_key(ext) + "\\shell\\open\\command", command) != registry::ok) return "ERR";
    const std::size_t at = command.find("exe");
    return at == std::string::npos ? command : command.substr(0, at + 3);
}

long Association::set_ext_assoc(std::string_view ext, std::string_view program, std::string_view title) {
    const std::string cls = class_key(ext);
    const std::string prog(program);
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
    const std::string keys[] = {
        "." + std::string(ext),   cls + "\\shell\\open\\command", cls + "\\shell\\open", cls + "\\DefaultIcon",
        cls + "\\shell", cls,
    };
    for (const std::string& key : keys)
        if (long code = reg_del_root(key); code != registry::ok) return code;
    return registry::ok;
}

void Association::apply(int on, const std::string& app_dir) {
    const std::string c = get_ext_command("lx6");
    const std::string p = app_dir + kProgramFile;
    if (on == 1 && c != p)
        set_ext_assoc("lx6", p, kClassTitle);
    else if (on != 1 && c == p)
        del_ext_assoc("lx6");
}

}  // namespace lmx::launcher
