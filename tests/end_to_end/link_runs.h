// What the end-to-end tests share: the folder of the built programs and the
// link program runs the main program starts.
#pragma once

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lmx::test_support {

inline std::filesystem::path bin_dir() {
    if (const char* env = std::getenv("LMX_BIN_DIR"); env && *env) return env;
    return LMX_BIN_DIR;
}

// The runs of `program` the main program started: proc starts them
// detached, so they are found by the program path in their command line.
inline std::vector<pid_t> runs_of(const std::filesystem::path& program) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = read_file(it->path() / "cmdline");
        if (cmdline.c_str() == program.string()) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// Kills what is left of the runs when the test ends.
struct RunsGuard {
    std::filesystem::path program;
    ~RunsGuard() {
        for (pid_t pid : runs_of(program)) ::kill(pid, SIGKILL);
    }
};

}  // namespace lmx::test_support
