// Two users on one machine: the user runs as nobody, another user as an id nobody has,
// each through setpriv, with the real link programs and the stand-in CADs.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

fs::path bin_dir() {
    if (const char* env = std::getenv("LMX_BIN_DIR"); env && *env) return env;
    return LMX_BIN_DIR;
}

// Whether `uid` can run the file: every folder on its way lets him pass.
bool runs_as(uid_t uid, const fs::path& exe) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 &&
                        ::access(exe.c_str(), X_OK) == 0
                    ? 0
                    : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class BetweenUsers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* p : {"Quenby", "Orrick", "zuno_standin", "acad_standin"})
            if (!fs::exists(bin_dir() / p)) GTEST_SKIP() << p << " not built in " << bin_dir();
        if (!ts::can_switch_users()) GTEST_SKIP() << "needs root and setpriv";
        // A checkout in a folder closed to others (such as /root).
        for (const uid_t u : {ts::kNobody, ts::kOtherUser})
            if (!runs_as(u, bin_dir() / "Orrick")) GTEST_SKIP() << "user " << u << " cannot reach " << bin_dir();
        ASSERT_TRUE(ts::give_to(tmp_.path(), ::geteuid(), 0755));
        for (const fs::path& d : {others_, others_ / "run", bus_})
            ASSERT_TRUE(fs::create_directory(d) && ts::give_to(d, ts::kOtherUser, 0700));
        for (const fs::path& d : {mine_, mine_ / "run", work_})
            ASSERT_TRUE(fs::create_directory(d) && ts::give_to(d, ts::kNobody, 0700));
    }

    // One of the other user's CADs, with its log in his folder.
    void start_cad(const char* program, const std::string& scenario) {
        const fs::path file = others_ / (std::string(program) + ".txt");
        ts::write_file(file, scenario + "\nlog " + program + ".log\n");
        cads_.emplace_back(std::make_unique<ts::ChildProcess>(
            "setpriv", ts::as_user(ts::kOtherUser, bin_dir() / program, {file.string()}), others_,
            std::vector<std::string>{"LMX_WINBUS=" + bus_.string(), "XDG_RUNTIME_DIR=" + (others_ / "run").string(),
                                     "HOME=" + others_.string(), "DISPLAY=", "WAYLAND_DISPLAY="},
            tmp_.path() / (std::string(program) + ".out")));
        ASSERT_TRUE(ts::eventually([&] { return log(program).starts_with("ready"); }, 30000))
            << ts::read_file(tmp_.path() / (std::string(program) + ".out"));
    }
    std::string log(const char* program) const {
        return ts::read_file(others_ / (std::string(program) + ".log"));
    }

    // Runs the user's link program for the request, as the main program
    // does from the work folder, with LMX_WINBUS pointing at `bus`; the
    // answer it leaves.
    std::string link(const char* program, const std::string& request) {
        if (!fs::exists(work_ / program)) fs::create_symlink(bin_dir() / program, work_ / program);
        ts::write_file(work_ / "LMX_PARA.DAT", request);
        EXPECT_TRUE(ts::give_to(work_ / "LMX_PARA.DAT", ts::kNobody, 0600));
        ts::ChildProcess p("setpriv", ts::as_user(ts::kNobody, work_ / program), work_,
                           {"LMX_WINBUS=" + bus_.string(), "XDG_RUNTIME_DIR=" + (mine_ / "run").string(),
                            "HOME=" + mine_.string(), "DISPLAY=", "WAYLAND_DISPLAY="},
                           output(program));
        EXPECT_TRUE(p.wait(120000)) << program << " did not end";
        return ts::read_file(work_ / "LMX_PARA.DAT");
    }
    fs::path output(const char* program) const { return tmp_.path() / (std::string(program) + ".link.out"); }

    ts::TempDir tmp_{"lmx-users"};
    const fs::path others_ = tmp_.path() / "others", bus_ = tmp_.path() / "bus";
    const fs::path mine_ = tmp_.path() / "mine", work_ = mine_ / "work";
    std::vector<std::unique_ptr<ts::ChildProcess>> cads_;
};

// The other user opens the bus folder of his running CADs to everyone, and
// the user's LMX_WINBUS names it: the user's links take nothing from his
// CADs and send them nothing.
TEST_F(BetweenUsers, ASharedBusFolderLendsNoCadOfAnotherUser) {
    start_cad("zuno_standin", "line 666 666 999 999\nselect 1\npoint 0 0");
    start_cad("acad_standin", "line 666 666 999 999\nselect 1\npoint 0 0");
    ASSERT_EQ(::chmod(bus_.c_str(), 01777), 0);
    for (const auto& e : fs::directory_iterator(bus_)) ::chmod(e.path().c_str(), 0777);

    EXPECT_EQ(link("Quenby", "GET_ELEM\r\n"), "ERROR\r\n-9\r\n");
    EXPECT_FALSE(fs::exists(work_ / "temp.dxf"));
    EXPECT_EQ(log("zuno_standin").find("call"), std::string::npos) << log("zuno_standin");

    EXPECT_EQ(link("Orrick", "GET_POINT\r\n"), "ERROR\r\n-2\r\n");
    EXPECT_NE(ts::read_file(output("Orrick")).find("起動しているAutoCADが見つかりません."), std::string::npos);
    EXPECT_EQ(log("acad_standin").find("typed"), std::string::npos) << log("acad_standin");
}

// The user starts her link program by hand, by its full path, from a
// shared sticky folder where another user put a link of the program's name
// leading to it and a request: that folder is not the program's, so his
// request is not carried out in her AutoCAD and nothing of hers lands there.
TEST_F(BetweenUsers, AnotherUsersLinkToTheProgramNeverMakesHisFolderItsOwn) {
    const fs::path my_bus = mine_ / "bus", scenario = mine_ / "acad.txt";
    ASSERT_TRUE(fs::create_directory(my_bus) && ts::give_to(my_bus, ts::kNobody, 0700));
    ts::write_file(scenario, "line 0 0 10 0\nline 0 0 0 10\nselect 1 2\npoint 0 0\nlog acad.log\n");
    ASSERT_TRUE(ts::give_to(scenario, ts::kNobody, 0600));
    const std::vector<std::string> env{"LMX_WINBUS=" + my_bus.string(), "XDG_RUNTIME_DIR=" + (mine_ / "run").string(),
                                       "HOME=" + mine_.string(), "DISPLAY=", "WAYLAND_DISPLAY="};
    ts::ChildProcess acad("setpriv", ts::as_user(ts::kNobody, bin_dir() / "acad_standin", {scenario.string()}), mine_,
                          env, tmp_.path() / "acad.out");
    const auto acad_log = [&] { return ts::read_file(mine_ / "acad.log"); };
    ASSERT_TRUE(ts::eventually([&] { return acad_log().starts_with("ready"); }, 30000))
        << ts::read_file(tmp_.path() / "acad.out");

    const fs::path shared = tmp_.path() / "shared";
    ASSERT_TRUE(fs::create_directory(shared) && ts::give_to(shared, 0, 01777));
    fs::create_symlink(bin_dir() / "Orrick", shared / "Orrick");
    ASSERT_EQ(::lchown((shared / "Orrick").c_str(), ts::kOtherUser, ts::kOtherUser), 0);
    ts::write_file(shared / "LMX_PARA.DAT", "GET_ELEM\r\n");
    ASSERT_TRUE(ts::give_to(shared / "LMX_PARA.DAT", ts::kOtherUser, 0644));

    ts::ChildProcess orrick("setpriv", ts::as_user(ts::kNobody, bin_dir() / "Orrick"), shared, env, output("Orrick"));
    EXPECT_TRUE(orrick.wait(120000)) << "Orrick did not end";
    EXPECT_EQ(ts::read_file(shared / "LMX_PARA.DAT"), "GET_ELEM\r\n");
    EXPECT_FALSE(fs::exists(shared / "temp.dxf"));
    EXPECT_EQ(acad_log().find("typed"), std::string::npos) << acad_log();
}

}  // namespace
}  // namespace lmx
