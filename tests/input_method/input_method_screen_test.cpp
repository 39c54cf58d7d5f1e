// The input method's screen and its message bus: a desktop service asked for
// by name is not started (the document portal would mount a file system in
// the screen's runtime folder), and once the screen ends none of its
// processes, no mount and nothing in its folder stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wm_screen.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::read_file;

// The mount points at or under `root`, as /proc/self/mountinfo writes them
// (blanks, tabs, new lines and backslashes octal).
std::vector<std::string> mounts_under(const fs::path& root) {
    std::string at;
    for (const char c : root.string()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const char octal[] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7)), 0};
            at += octal;
        } else {
            at += c;
        }
    }
    std::vector<std::string> found;
    std::istringstream lines(read_file("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, source, point;
        fields >> id >> parent >> device >> source >> point;
        if (point == at || point.rfind(at + "/", 0) == 0) found.push_back(point);
    }
    return found;
}

// What the bus answers `method` of org.freedesktop.DBus with `args`.
std::string ask_bus(const test_support::InputMethodScreen& screen, const fs::path& folder, const std::string& method,
                    const std::vector<std::string>& args = {}) {
    std::vector<std::string> call{"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus." + method};
    call.insert(call.end(), args.begin(), args.end());
    const fs::path out = folder / (method + ".out");
    ChildProcess ask("dbus-send", call, folder, screen.env(), out);
    return ask.wait(60000) ? read_file(out) : "no answer to " + method;
}

TEST(InputMethodScreen, StartsNoServiceOnDemandAndLeavesNothing) {
    if (!test_support::on_path("dbus-send")) GTEST_SKIP() << "dbus-send is missing";
    test_support::TempDir root("lmx_ime_screen");
    const fs::path screen_root = root.path() / "screen";
    fs::create_directories(screen_root);
    {
        test_support::InputMethodScreen screen(screen_root);
        if (!screen.ready()) GTEST_SKIP() << screen.why_not();
        // As a desktop toolkit on the bus asks for it.
        const std::string started =
            ask_bus(screen, root.path(), "StartServiceByName", {"string:org.freedesktop.portal.Documents", "uint32:0"});
        EXPECT_NE(started.find("ServiceUnknown"), std::string::npos) << started;
        const std::string names = ask_bus(screen, root.path(), "ListActivatableNames");
        EXPECT_NE(names.find("string \"org.freedesktop.DBus\""), std::string::npos) << names;
        EXPECT_EQ(names.find("string \"", names.find("org.freedesktop.DBus\"")), std::string::npos) << names;
    }
    EXPECT_EQ(mounts_under(root.path()), std::vector<std::string>{});
    EXPECT_EQ(test_support::InputMethodScreen::running(screen_root), 0);
    std::error_code removed;
    fs::remove_all(screen_root, removed);
    EXPECT_FALSE(removed) << removed.message();
}

}  // namespace
}  // namespace lmx
