// Helpers of the launcher tests: a recording system, temporary program and
// user folders, CP932 files, and a launcher started without a window system.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/clock.h"
#include "platform/forms/application.h"
#include "platform/text.h"
#include "tests/support/scoped_env.h"

namespace lmx::launcher::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FakeSystem : public LauncherSystem {
public:
    struct Start {
        fs::path exe;
        fs::path dir;
    };
    std::vector<Start> starts;
    std::vector<std::string> opened;
    int beeps = 0;
    std::chrono::sys_days day = std::chrono::sys_days(2024y / std::chrono::March / 10);
    int major = 0;
    std::optional<std::string> own_user_dir;
    std::string temp;

    bool start_program(const fs::path& exe, const fs::path& working_dir) override {
        starts.push_back({exe, working_dir});
        return true;
    }
    bool open_document(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    void beep() override { ++beeps; }
    std::chrono::sys_days today() override { return day; }
    int major_version() override { return major; }
    std::optional<std::string> user_work_dir() override { return own_user_dir; }
    std::string temp_path() override { return temp; }
};

// Writes UTF-8 lines as a CP932 file with CR LF line ends.
inline void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    ASSERT_TRUE(text::write_text_file(path, text));
}

inline std::vector<std::string> read_lines(const fs::path& path) {
    std::string utf8;
    if (!text::read_text_file(path, utf8)) return {};
    return text::split_lines(utf8);
}

inline std::string read_bytes(const fs::path& path) {
    std::string bytes;
    text::read_bytes(path, bytes);
    return bytes;
}

// An executable file standing for a program.
inline void put_program(const fs::path& path) {
    write_lines(path, {"#!/bin/sh"});
    ::chmod(path.c_str(), 0755);
}

inline const std::vector<std::string> kThreeCads = {
    "2",
    R"("AutoCAD","ORRICK.EXE","acad.bmp","DRAXEL.EXE","draxel.bmp")",
    R"("図脳2DCAD","Quenby.exe","zwCad.bmp","Pallot.exe","zwCad_Pallot.bmp")",
    R"("Other, CAD","KELBINE.exe","x.bmp","","")",
};

// A program folder, a per-user folder, a key store and the desktop's
// per-user folders in a fresh temporary folder; the launcher started over
// them with a manual clock.
class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() {
        static int counter = 0;
        root_ = fs::path(::testing::TempDir()) /
                ("lmx_la_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(root_);
        app_dir = root_ / "app";
        user_dir = root_ / "user";
        fs::create_directories(app_dir);
        registry_file = root_ / "registry.reg";
        xdg_data.emplace("XDG_DATA_HOME", (root_ / "xdg_data").string());
        xdg_config.emplace("XDG_CONFIG_HOME", (root_ / "xdg_config").string());
        sys.own_user_dir = user_dir.string();
        paths.app_dir = app_dir.string();
        paths.user_dir = user_dir.string();
        // Automatic update off: no update dialog unless a test asks for one.
        write_lines(app_dir / "UPDATE.INI", {" 0", " 0", "2024/03/01"});
    }
    ~LauncherTest() override {
        launcher.reset();
        app.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Makes the launcher, and the application unless a test made its own.
    Launcher& make() {
        if (!app) app = std::make_unique<forms::Application>("Lmx6_Menu", &clock);
        launcher = std::make_unique<Launcher>(*app, sys, paths, registry_file);
        launcher->instance_lock = proc::LockName("lmx_la_test_" + std::to_string(::getpid()));
        return *launcher;
    }

    forms::ScriptedPrompter& script() { return app->script(); }

    // The splash closes by its timer.
    void expect_splash() {
        script().run_form("LmxSplash", [this](forms::Form&) { app->timers().advance(2000); });
    }

    // Makes the launcher (unless made) and runs its start-up with the splash.
    Launcher& start() {
        if (!launcher) make();
        expect_splash();
        launcher->menu.load();
        EXPECT_EQ(script().pending(), 0);
        return *launcher;
    }

    fs::path root_;
    fs::path app_dir;
    fs::path user_dir;
    fs::path registry_file;
    std::optional<test_support::ScopedEnv> xdg_data, xdg_config;
    StartupPaths paths;
    FakeSystem sys;
    ManualClock clock;
    std::unique_ptr<forms::Application> app;
    std::unique_ptr<Launcher> launcher;
};

}  // namespace lmx::launcher::test
