// Another user swapping names in a tight loop while the program checks a
// work folder or a program and then uses it: what was checked is what is
// used, and a way another user can change is not taken at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "main_program/main_window/startup.h"
#include "platform/forms/prompter.h"
#include "platform/proc.h"
#include "platform/text.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::TempDir;
using test_support::kOtherUser;

constexpr int kTries = 200;

// A process of another user that exchanges two names without pause until
// the object goes.
class Swapper {
public:
    Swapper(const fs::path& a, const fs::path& b) {
        const std::string first = a.string(), second = b.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                ::_exit(1);
            for (;;) ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
        }
    }
    ~Swapper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

private:
    pid_t pid_ = -1;
};

// A folder holding a pretend link program that writes `who` into the file
// named by its argument.
void put_program_folder(const fs::path& folder, const std::string& who, uid_t owner) {
    fs::create_directories(folder / "work");
    const fs::path program = folder / "Orrick";
    std::ofstream(program) << "#!/bin/sh\necho " << who << " > \"$1\"\n";
    ASSERT_TRUE(test_support::give_to(program, owner, 0755));
    ASSERT_TRUE(test_support::give_to(folder / "work", owner, 0755));
    ASSERT_TRUE(test_support::give_to(folder, owner, 0755));
}

struct Counts {
    int mine = 0, his = 0, refused = 0;
};

// Settles `wanted` as the work folder and writes the link parameters into
// whatever it settled on, `kTries` times; counted by where the file landed.
Counts use_work_folder(const fs::path& wanted, const fs::path& mine, const fs::path& his) {
    const int mine_fd = ::open(mine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int his_fd = ::open(his.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Counts n;
    for (int i = 0; i < kTries; ++i) {
        forms::ScriptedPrompter ui;
        ui.set_auto_ok(true);
        const std::string settled = settle_work_folder(wanted.string(), ui);
        if (!settled.empty()) text::write_bytes_atomic(fs::path(with_separator(settled)) / "LMX_PARA.DAT", "1\r\n");
        struct stat st {};
        if (::fstatat(his_fd, "LMX_PARA.DAT", &st, 0) == 0) {
            ++n.his;
            ::unlinkat(his_fd, "LMX_PARA.DAT", 0);
        } else if (::fstatat(mine_fd, "LMX_PARA.DAT", &st, 0) == 0) {
            ++n.mine;
            ::unlinkat(mine_fd, "LMX_PARA.DAT", 0);
        } else {
            ++n.refused;
        }
    }
    ::close(mine_fd);
    ::close(his_fd);
    return n;
}

// Finds the link program in `folder` and starts it, `kTries` times; counted
// by which program ran.
Counts use_program(const fs::path& folder, const fs::path& marks) {
    Counts n;
    for (int i = 0; i < kTries; ++i) {
        const fs::path mark = marks / std::to_string(i);
        const std::optional<fs::path> exe = proc::resolve_program(folder, "Orrick.exe");
        proc::Started running;
        if (!exe || !proc::start_program(*exe, {mark.string()}, {}, nullptr, &running)) {
            ++n.refused;
            continue;
        }
        // The program writes its mark and ends.
        while (running.watching() ? !running.ended() : !fs::exists(mark))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string who;
        std::ifstream(mark) >> who;
        (who.starts_with("his") ? n.his : who.starts_with("mine") ? n.mine : n.refused)++;
    }
    return n;
}

void tell(const char* what, const Counts& n) {
    std::cout << what << ": his " << n.his << ", mine " << n.mine << ", refused " << n.refused << " of " << kTries
              << "\n";
}

// Three ways another user can change between the check and the use: the
// user's work folder and programs in a setgid team folder his group can
// write; a way through a link of his that he re-points; and the user's own
// link leading to such a link of his. His folder or program is never used.
TEST(TrustRace, NamesSwappedByAnotherUserNeverLeadToHisFolderOrProgram) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "swapping names as another user needs root";
    TempDir base{"race"};
    // He must reach the folders he swaps.
    fs::permissions(base.path(), fs::perms(0755), fs::perm_options::replace);
    test_support::ScopedEnv data("XDG_DATA_HOME", (base / "data").string());
    fs::create_directories(base / "marks");

    // The team folder: root's, his group's to write, setgid, not sticky.
    const fs::path team = base / "team";
    put_program_folder(team / "mine", "mine", ::getuid());
    put_program_folder(team / "his", "his", kOtherUser);
    ASSERT_EQ(::chown(team.c_str(), 0, kOtherUser), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);

    // His links in a sticky folder: "link" to the user's folder, "alt" to his.
    const fs::path mine = base / "mine", his = base / "his", sticky = base / "sticky";
    put_program_folder(mine, "mine", ::getuid());
    put_program_folder(his, "his", kOtherUser);
    fs::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    fs::create_directory_symlink(mine, sticky / "link");
    fs::create_directory_symlink(his, sticky / "alt");
    ASSERT_EQ(::lchown((sticky / "link").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::lchown((sticky / "alt").c_str(), kOtherUser, kOtherUser), 0);
    // The user's own link to his.
    fs::create_directory_symlink(sticky / "link", base / "own");

    struct Case {
        const char* name;
        fs::path a, b;  // what he exchanges
        fs::path way;   // the folder the user names
        fs::path mine, his;
    };
    const Case cases[] = {
        {"team folder", team / "mine", team / "his", team / "mine", team / "mine", team / "his"},
        {"his link on the way", sticky / "link", sticky / "alt", sticky / "link", mine, his},
        {"the user's link to his", sticky / "link", sticky / "alt", base / "own", mine, his},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry is opened once by its place: the names move.
        Counts folders, programs;
        {
            Swapper swapping(c.a, c.b);
            folders = use_work_folder(c.way / "work", c.mine / "work", c.his / "work");
            programs = use_program(c.way, base / "marks");
        }
        tell((std::string(c.name) + ", work folder").c_str(), folders);
        tell((std::string(c.name) + ", program").c_str(), programs);
        EXPECT_EQ(folders.his, 0);
        EXPECT_EQ(programs.his, 0);
        // Left as it was for the next case.
        struct stat st {};
        if (::lstat((c.a / "Orrick").c_str(), &st) == 0 && st.st_uid != ::getuid()) {
            std::error_code ec;
            fs::rename(c.a, base / "swap", ec);
            fs::rename(c.b, c.a, ec);
            fs::rename(base / "swap", c.b, ec);
        }
    }
}

// The program folder open to others (as a shared one may be), its list the
// user's, while another user exchanges it with a list of his own without
// pause: what the start reads is always the list it judged, the user's, or
// nothing at all.
TEST(TrustRace, AProgramFolderListIsReadAsItWasJudged) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "swapping names as another user needs root";
    TempDir base{"list-race"};
    fs::permissions(base.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path app = base / "app";
    fs::create_directories(app);
    test::write_lines(app / "CADLINK.INI", {"1", R"("Mine","Orrick.exe","a.bmp","Draxel.exe","d.bmp")"});
    test::write_lines(app / "his", {"1", R"("His","Orrick.exe","a.bmp","Draxel.exe","d.bmp")"});
    ASSERT_TRUE(test_support::give_to(app / "his", kOtherUser, 0644));
    ASSERT_EQ(::chmod(app.c_str(), 0777), 0);
    Counts n;
    proc::InstanceLock lock;
    // One program's tables for all the starts: making them anew each time
    // costs more than the start itself.
    auto p = std::make_unique<Program>();
    {
        Swapper swapping(app / "CADLINK.INI", app / "his");
        for (int i = 0; i < 5 * kTries; ++i) {
            p->link = LinkState{};
            forms::ScriptedPrompter ui;
            ui.set_auto_ok(true);
            const StartupPaths paths{app.string(), (base / "work").string(), true};
            cadlink_init(*p, ui, paths, lock);
            (p->link.cad_name == "His" ? n.his : p->link.cad_name == "Mine" ? n.mine : n.refused)++;
            fs::remove_all(base / "work");
        }
    }
    std::cout << "list: his " << n.his << ", mine " << n.mine << ", refused " << n.refused << " of " << 5 * kTries
              << "\n";
    EXPECT_EQ(n.his, 0);
    EXPECT_GT(n.mine, 0);
}

}  // namespace
}  // namespace lmx
