// Users sharing one machine: what another user put into a shared runtime or
// program folder never reaches the user's start of the real program, and a
// runtime folder that cannot be written still keeps one program a user. The
// tests run as root and start the programs as other users through setpriv.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/pictures.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::TempDir;
using test_support::ChildProcess;
using test_support::eventually;
using test_support::read_file;

const uid_t kUser = test_support::kOtherUser;       // the user whose program is watched
const uid_t kOther = test_support::kOtherUser + 1;  // the user sharing the machine
constexpr int kWaitMs = 60000;

uid_t owner(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// A folder (made when missing) with exactly `mode`, owned by `uid`.
void own_dir(const fs::path& p, fs::perms mode, uid_t uid) {
    fs::create_directories(p);
    ASSERT_EQ(::chown(p.c_str(), uid, uid), 0);
    fs::permissions(p, mode, fs::perm_options::replace);
}

constexpr fs::perms kOpenToAll = fs::perms::all | fs::perms::sticky_bit;

struct OtherUsers : ::testing::Test {
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "starting programs as other users needs root";
        if (!fs::exists(bin / "Lumarex6") || !fs::exists(bin / "Lmx6_Menu")) GTEST_SKIP() << "programs not built";
        own_dir(root / "tmp", kOpenToAll, 0);
        own_dir(root / "app", fs::perms(0755), 0);
        fs::copy_file(test::fixture("CADLINK.INI"), root / "app" / "CADLINK.INI");
    }

    // The user's home, owned by the user.
    fs::path home(uid_t uid) {
        const fs::path h = root / ("home" + std::to_string(uid));
        if (!fs::exists(h)) own_dir(h, fs::perms::owner_all, uid);
        return h;
    }
    // The user's own work folder (the XDG data folder's LUMAREX6).
    fs::path work(uid_t uid) { return home(uid) / "data" / kUserFolderName; }
    fs::path output(uid_t uid, const std::string& tag) { return root / (tag + std::to_string(uid) + ".out"); }

    // `program` started as `uid` with a home of its own and no display, so a
    // message goes to its output; `env` comes before the defaults.
    std::unique_ptr<ChildProcess> start(uid_t uid, const std::string& program, std::vector<std::string> env,
                                        const std::string& tag = "run", std::vector<std::string> args = {}) {
        const fs::path h = home(uid);
        for (const std::string& e : std::initializer_list<std::string>{
                 "HOME=" + h.string(), "XDG_DATA_HOME=" + (h / "data").string(), "XDG_CONFIG_HOME=" + (h / "config").string(),
              "XDG_CACHE_HOME=" + (h / "cache").string(), "TMPDIR=" + (root / "tmp").string(), "XDG_RUNTIME_DIR=",
              "LMX_WINBUS=", "LUMAREX_APP_DIR=" + (root / "app").string(), "LUMAREX_WORK_DIR=",
              "LUMAREX_REGISTRY=" + (h / "registry").string(), "QT_QPA_PLATFORM=offscreen", "DISPLAY=",
              "WAYLAND_DISPLAY="})
            env.push_back(e);  // the first of a name counts
        const std::string id = std::to_string(uid);
        std::vector<std::string> argv = {"--reuid=" + id, "--regid=" + id, "--clear-groups", (bin / program).string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>("setpriv", argv, h, env, output(uid, tag));
    }

    // Waits until `file` is there (the program came up) or the program ended.
    bool came_up(ChildProcess& p, const fs::path& file) {
        eventually([&] { return fs::exists(file) || p.wait(0).has_value(); }, kWaitMs);
        return fs::exists(file);
    }

    const fs::path bin = LMX_BIN_DIR;
    TempDir root{"users"};
};

// The other user's runtime folder, open to everybody, holds links named like
// the program's pictures that point at a file of the user, or a lock the
// other user holds. The user's program passes the folder over: it comes up
// with pictures of its own, and the file stays as it was.
TEST_F(OtherUsers, AnotherUsersRuntimeFolderIsPassedOver) {
    struct Case {
        const char* name;
        bool links;
    };
    for (const Case c : {Case{"links named like the pictures", true}, Case{"a lock held", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path shared = root / (c.links ? "shared_links" : "shared_lock");
        own_dir(shared, kOpenToAll, kOther);
        const fs::path precious = home(kUser) / "precious.txt";
        {
            std::ofstream(precious) << "mine\n";
        }
        ASSERT_EQ(::chown(precious.c_str(), kUser, kUser), 0);
        int lock_fd = -1;
        if (c.links) {
            own_dir(shared / "lmx-pictures", fs::perms(0755), kOther);
            for (const std::string& name : pictures::names()) fs::create_symlink(precious, shared / "lmx-pictures" / name);
        } else {
            const fs::path lock = shared / proc::lock_file_name(kMainProgramLock);
            lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            ASSERT_GE(lock_fd, 0);
            ASSERT_EQ(::fchmod(lock_fd, 0666), 0);
            ASSERT_EQ(::fchown(lock_fd, kOther, kOther), 0);
            ASSERT_EQ(::flock(lock_fd, LOCK_EX | LOCK_NB), 0);
        }

        auto p = start(kUser, "Lumarex6", {"XDG_RUNTIME_DIR=" + shared.string()}, shared.filename().string());
        EXPECT_TRUE(came_up(*p, work(kUser) / "LUMAREX6.MNU")) << read_file(output(kUser, shared.filename()));
        EXPECT_EQ(read_file(precious), "mine\n");
        const fs::path own_picture = root / "tmp" / ("lmx-" + std::to_string(kUser)) / "lmx-pictures" / "pal_lmx.xpm";
        EXPECT_EQ(owner(own_picture), kUser);
        EXPECT_EQ(read_file(own_picture), pictures::contents("pal_lmx.xpm"));
        p->stop();
        if (lock_fd >= 0) ::close(lock_fd);
        fs::remove_all(work(kUser));
    }
}

// The user's runtime folder cannot be written: the lock is held in the
// fallback folder all the same, so a second start is told and ends while
// the first runs on, with its pictures.
TEST_F(OtherUsers, UnwritableRuntimeFolderStillKeepsOneProgram) {
    const fs::path run = home(kUser) / "run";
    own_dir(run, fs::perms::owner_read | fs::perms::owner_exec, kUser);
    const std::string env = "XDG_RUNTIME_DIR=" + run.string();
    auto first = start(kUser, "Lumarex6", {env}, "first");
    ASSERT_TRUE(came_up(*first, work(kUser) / "LUMAREX6.MNU")) << read_file(output(kUser, "first"));

    auto second = start(kUser, "Lumarex6", {env}, "second");
    const std::optional<int> ended = second->wait(kWaitMs);
    ASSERT_TRUE(ended.has_value()) << "the second start runs beside the first";
    EXPECT_EQ(*ended, 1);
    EXPECT_NE(read_file(output(kUser, "second")).find(kAlreadyRunningMsg), std::string::npos)
        << read_file(output(kUser, "second"));
    EXPECT_FALSE(first->wait(0).has_value());
    const fs::path own_picture = root / "tmp" / ("lmx-" + std::to_string(kUser)) / "lmx-pictures" / "pal_lmx.xpm";
    EXPECT_EQ(owner(own_picture), kUser);
}

// No runtime folder of the user's own (none set, the fallback folders made
// by another user in a temporary folder the user cannot make one in): the
// program comes up and says why its pictures and the hand-over are missing,
// and a second start with a drawing says why it cannot hand it over.
TEST_F(OtherUsers, NoRuntimeFolderOfTheUsersOwnIsSaid) {
    const std::string mine = "lmx-" + std::to_string(kUser);
    const fs::path tmp = root / "closed tmp";
    for (int i = 0; i < 16; ++i)
        own_dir(tmp / (i == 0 ? mine : mine + "-" + std::to_string(i)), fs::perms::owner_all, kOther);
    own_dir(tmp, fs::perms(0755), 0);
    // Boxes without a display are told on one line each, line breaks as blanks.
    const std::string why = "実行時フォルダがないため、ボタンの絵とプログラムどうしの連絡が使えません。 "
                            "XDG_RUNTIME_DIR が設定されていません。 " +
                            (tmp / mine).string() + " 他のユーザーのものです。";
    const std::vector<std::string> env{"TMPDIR=" + tmp.string()};
    auto first = start(kUser, "Lumarex6", env, "first");
    ASSERT_TRUE(came_up(*first, work(kUser) / "LUMAREX6.MNU")) << read_file(output(kUser, "first"));
    EXPECT_TRUE(eventually([&] { return read_file(output(kUser, "first")).find(why) != std::string::npos; }, kWaitMs))
        << read_file(output(kUser, "first"));

    const fs::path drawing = home(kUser) / "drawing.lx6";
    fs::copy_file(test::fixture("ver6.lx6"), drawing);
    ASSERT_EQ(::chown(drawing.c_str(), kUser, kUser), 0);
    auto second = start(kUser, "Lumarex6", env, "second", {drawing.string()});
    EXPECT_EQ(second->wait(kWaitMs), std::optional<int>(1));
    const std::string said = read_file(output(kUser, "second"));
    EXPECT_NE(said.find(std::string(kHandOverFailedMsg) + drawing.string() + " " + why), std::string::npos) << said;
    EXPECT_FALSE(first->wait(0).has_value());
    // The launcher, which loses its logo and pictures, says so too.
    auto menu = start(kUser, "Lmx6_Menu", env, "menu");
    EXPECT_TRUE(eventually([&] { return read_file(output(kUser, "menu")).find(why) != std::string::npos; }, kWaitMs))
        << read_file(output(kUser, "menu"));
    menu->stop();
    first->stop();
    fs::remove_all(work(kUser));
}

// Another user took the fallback folders' names (lmx-<uid>, -1 to -15) in
// the shared temporary folder beforehand: the user's programs still have a
// runtime folder, one only she could make, and find each other through it:
// the drawing program shows its own pictures, and a second start hands its
// drawing over to the first.
TEST_F(OtherUsers, NamesTakenBeforehandNeverCostTheUserHerRuntimeFolder) {
    const std::string mine = "lmx-" + std::to_string(kUser);
    for (int i = 0; i < 16; ++i)
        own_dir(root / "tmp" / (i == 0 ? mine : mine + "-" + std::to_string(i)), fs::perms::owner_all, kOther);
    auto first = start(kUser, "Lumarex6", {}, "first");
    ASSERT_TRUE(came_up(*first, work(kUser) / "LUMAREX6.MNU")) << read_file(output(kUser, "first"));
    fs::path made;
    for (const auto& e : fs::directory_iterator(root / "tmp"))
        if (owner(e.path()) == kUser && e.path().filename().string().starts_with(mine + "-")) made = e.path();
    ASSERT_FALSE(made.empty());
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(read_file(made / "lmx-pictures" / "pal_lmx.xpm"), pictures::contents("pal_lmx.xpm"));

    const fs::path drawing = home(kUser) / "drawing.lx6";
    fs::copy_file(test::fixture("ver6.lx6"), drawing);
    ASSERT_EQ(::chown(drawing.c_str(), kUser, kUser), 0);
    auto second = start(kUser, "Lumarex6", {}, "second", {drawing.string()});
    EXPECT_EQ(second->wait(kWaitMs), std::optional<int>(0)) << read_file(output(kUser, "second"));
    EXPECT_FALSE(first->wait(0).has_value());
    first->stop();
    fs::remove_all(work(kUser));
}

// With a umask that takes nothing away (000), neither the drawing program
// nor the launcher makes anything others can write or look into: the
// private work folder is 0700, and what is made in it has no write for the
// group or others.
TEST_F(OtherUsers, AUmaskThatTakesNothingAwayMakesNothingOpenToOthers) {
    struct Case {
        const char* program;
        const char* written_at_start;  // in the work folder
    };
    for (const Case c : {Case{"Lumarex6", "LUMAREX6.MNU"}, Case{"Lmx6_Menu", "CADLINK.INI"}}) {
        SCOPED_TRACE(c.program);
        const mode_t mask = ::umask(0);
        auto p = start(kUser, c.program, {}, c.program);
        ::umask(mask);
        EXPECT_TRUE(came_up(*p, work(kUser) / c.written_at_start)) << read_file(output(kUser, c.program));
        p->stop();
        struct stat st {};
        ASSERT_EQ(::lstat(work(kUser).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        for (const auto& e : fs::recursive_directory_iterator(work(kUser).parent_path())) {
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            if (!S_ISLNK(st.st_mode)) {
                EXPECT_EQ(st.st_mode & 022, 0u) << e.path() << " " << std::oct << st.st_mode;
            }
        }
        fs::remove_all(work(kUser));
    }
}

// Two users start a program from one program folder that everybody can
// write: each works in a folder of its own, and the program folder's
// CADLINK.INI stays the one that was put there.
TEST_F(OtherUsers, SharedProgramFolderGivesEachUserAWorkFolderOfItsOwn) {
    const std::string list = read_file(root / "app" / "CADLINK.INI");
    fs::permissions(root / "app", fs::perms::all, fs::perm_options::replace);
    struct Case {
        const char* program;
        const char* written_at_start;  // in the work folder
    };
    for (const Case c : {Case{"Lumarex6", "LUMAREX6.MNU"}, Case{"Lmx6_Menu", "CADLINK.INI"}}) {
        SCOPED_TRACE(c.program);
        auto user = start(kUser, c.program, {}, c.program);
        auto other = start(kOther, c.program, {}, c.program);
        for (auto [uid, p] : {std::pair{kUser, user.get()}, std::pair{kOther, other.get()}}) {
            eventually([&, uid = uid, p = p] {
                return fs::exists(work(uid) / c.written_at_start) || owner(root / "app" / "CADLINK.INI") != 0 ||
                       p->wait(0).has_value();
            },
                       kWaitMs);
            EXPECT_TRUE(fs::exists(work(uid) / c.written_at_start)) << read_file(output(uid, c.program));
            EXPECT_EQ(owner(work(uid) / "CADLINK.INI"), uid);
        }
        EXPECT_EQ(owner(root / "app" / "CADLINK.INI"), 0u);
        EXPECT_EQ(read_file(root / "app" / "CADLINK.INI"), list);
        EXPECT_FALSE(fs::exists(root / "app" / "LUMAREX6.MNU"));
        user->stop();
        other->stop();
        fs::remove_all(work(kUser));
        fs::remove_all(work(kOther));
    }
}

// The lock cannot be made (the account's folder is open to others): Draxel
// and Orrick say so and end instead of running unchecked.
TEST_F(OtherUsers, ALockThatCannotBeMadeStopsTheToolbarAndTheLinkWithAMessage) {
    for (const char* program : {"Draxel", "Orrick"}) {
        SCOPED_TRACE(program);
        if (!fs::exists(bin / program)) GTEST_SKIP() << program << " not built";
        const test_support::UnusableLockFolder nowhere;
        auto p = start(kUser, program, {nowhere.env()}, program);
        EXPECT_EQ(p->wait(kWaitMs), std::optional<int>(1));
        EXPECT_NE(read_file(output(kUser, program)).find("二重起動を確認できませんでしたので終了します．"), std::string::npos)
            << read_file(output(kUser, program));
    }
}

}  // namespace
}  // namespace lmx
