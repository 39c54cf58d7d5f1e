/*
 * Fills in the launcher's system side on a desktop with POSIX calls. Programs start through proc,
 * documents and links are handed to xdg-open found on the search path, today is the local calendar
 * date, and the temp path ends in "/".
 */
#include "launcher/launcher_system.h"

#include <ctime>

#include "platform/proc.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

bool HostSystem::start_program(const fs::path& exe, const fs::path& working_dir) {
    return proc::start_program(exe, {}, working_dir);
}

bool HostSystem::open_document(const std::string& target) {
    const std::optional<fs::path> opener = proc::find_on_path("xdg-open");
    // False when xdg-open is not on the path; the opener is started without waiting.
    return opener && proc::start_program(*opener, {target}, {});
}

std::chrono::sys_days HostSystem::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a caller-owned tm. tm_year counts from 1900 and tm_mon from 0, hence the
    // +1900 and +1.
    localtime_r(&now, &local);
    return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                 std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                 std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

// The trailing "/" means windows_user_folders sees a separator already in place.
std::string HostSystem::temp_path() { return proc::temp_dir().string() + "/"; }

}  // namespace lmx::launcher
