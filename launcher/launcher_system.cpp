#include "launcher/launcher_system.h"

#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/proc.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

namespace {

// The program `name` in one of the folders of PATH.
std::optional<fs::path> find_in_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            if (std::optional<fs::path> exe = proc::resolve_program(std::string(dir), name)) return exe;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace

bool HostSystem::start_program(const fs::path& exe, const fs::path& working_dir) {
    return proc::start_program(exe, {}, working_dir);
}

bool HostSystem::open_document(const std::string& target) {
    const std::optional<fs::path> opener = find_in_path("xdg-open");
    return opener && proc::start_program(*opener, {target}, {});
}

std::chrono::sys_days HostSystem::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                 std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                 std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

std::string HostSystem::temp_path() { return proc::temp_dir().string() + "/"; }

}  // namespace lmx::launcher
