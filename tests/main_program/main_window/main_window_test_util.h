// Helpers of the main-window tests: temporary folders, fixtures, CP932 files
// and a started program (palette and drawing window) without a window system.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/main_window/startup.h"
#include "main_program/main_window/window_services.h"
#include "main_program/program.h"
#include "platform/clock.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/text.h"

namespace lmx::test {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) {
    return fs::path(LMX_SOURCE_DIR) / "tests/main_program/main_window/fixtures" / name;
}

// A fresh folder under the test temp folder, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& tag) {
        static int counter = 0;
        path_ = fs::path(::testing::TempDir()) /
                ("lmx_mw_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // A program a test started as another user may still be ending and
    // writing into the folder: the removal is tried until nothing is left.
    ~TempDir() {
        for (int tries = 0; tries < 100; ++tries) {
            std::error_code ec;
            fs::remove_all(path_, ec);
            if (!fs::exists(path_, ec)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string() + "/"; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Writes UTF-8 lines as a CP932 file with CR LF line ends.
inline void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    ASSERT_TRUE(text::write_text_file(path, text));
}

// The lines of a CP932 file (UTF-8).
inline std::vector<std::string> read_lines(const fs::path& path) {
    std::string utf8;
    if (!text::read_text_file(path, utf8)) return {};
    return text::split_lines(utf8);
}

// The lock of the single-instance test lives in a folder of this test
// program, away from a program that may run on the machine; the folder goes
// when the test program ends.
inline void private_runtime_dir() {
    static const TempDir dir("rt");
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
}

// The program started as the palette's load starts it, in a temporary
// program folder holding the fixture CADLINK.INI (row 2 selected), without a
// window system: message boxes are answered OK and logged.
struct Started {
    explicit Started(const TempDir& app_dir, std::string command_line = {}, bool show = true)
        : Started(StartupPaths{app_dir.str(), (app_dir / "user").string()}, std::move(command_line), show) {}
    // With the folders given, as the environment gives them.
    explicit Started(const StartupPaths& paths, std::string command_line = {}, bool show = true) {
        private_runtime_dir();
        app.script().set_auto_ok(true);
        install_limit_messages(*prog, app);
        palette.set_startup(paths, std::move(command_line));
        palette.load();
        if (show && palette.start_status() == StartStatus::ok) palette.show();
    }
    ~Started() {
        for (forms::Form* f : app.forms()) f->unload();
    }
    std::vector<std::string> messages() const { return const_cast<Started*>(this)->app.script().messages(); }

    ManualClock clock;
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"LUMAREX6", &clock};
    Form1 form1{app, *prog};
    MainPalette palette{app, *prog, form1};
};

// Whether the program started; when not, what it said. A fixture checks it
// first in its constructor, in a lambda that ASSERTs: the test then fails
// with that message and its body never runs on a program that is not there
// (a start can fail under load).
inline ::testing::AssertionResult started(const Started& s) {
    if (s.palette.start_status() == StartStatus::ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program did not start; it said: " << ::testing::PrintToString(s.messages());
}

// The working directory moved to `dir` for a scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

// Opens `target` in a folder list as the user does: the nearest folder shown
// on the way to it, again and again, until it is the list's folder.
inline void open_folder(forms::DirListBox& dirs, const fs::path& target) {
    const std::string want = target.lexically_normal().string();
    const auto on_the_way = [&](const std::string& p) {
        return p == want || want.rfind(p == "/" ? p : p + "/", 0) == 0;
    };
    for (int step = 0; dirs.path() != want; ++step) {
        ASSERT_LT(step, 64) << "no way to " << want << " from " << dirs.path();
        int best = -1;
        const auto& e = dirs.entries();
        for (int i = 0; i < static_cast<int>(e.size()); ++i)
            if (!e[i].current && on_the_way(e[i].path) &&
                (best < 0 || e[i].path.size() > e[static_cast<std::size_t>(best)].path.size()))
                best = i;
        ASSERT_GE(best, 0) << "no way to " << want << " from " << dirs.path();
        ASSERT_TRUE(dirs.user_open(best));
    }
}

// The user's click on the file `name` of a file list.
inline void click_file(forms::FileListBox& files, const std::string& name) {
    const auto& items = files.items();
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name << " is not listed in " << files.path();
    files.set_list_index(static_cast<int>(it - items.begin()));
}

// Four source lines of a square as an import leaves them, projected.
inline void load_square(Form1& f) {
    FigureTables& t = f.prog.fig;
    const double sq[4][4] = {{0, 0, 40, 0}, {40, 0, 40, 40}, {40, 40, 0, 40}, {0, 40, 0, 0}};
    for (const auto& l : sq) {
        ASSERT_TRUE(t.fig_save.append({0, l[0], l[1], l[2], l[3]}));
        ASSERT_TRUE(t.fig_line.append({0, l[0], l[1], l[2], l[3]}));
    }
    f.Init_non3ViewLoad();
    proj_xyz_Click(f.rd());
}

// The revolve method with a two-step profile and its saved copy, projected.
inline void load_revolve_profile(Form1& f) {
    Program& p = f.prog;
    p.mode.tmeth = 3;
    const double rows[2][5] = {{0, 40, 5, 20, 5}, {0, 20, 10, 0, 10}};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 5; ++c) p.solids.rot_sect(i, c) = p.solids.rot_sect(2 + i, c) = rows[i][c];
    p.solids.rot_sect_cnt = 2;
    proj_xyz_Click(f.rd());
}

// A program folder with the fixture CADLINK.INI.
inline void put_cadlink(const TempDir& dir) {
    fs::copy_file(fixture("CADLINK.INI"), dir / "CADLINK.INI", fs::copy_options::overwrite_existing);
}

}  // namespace lmx::test
