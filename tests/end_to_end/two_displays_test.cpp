// Two displays of one user, each a real X server: the real Orrick waits at
// its box on one ("no AutoCAD"), the doors run on the other.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_program/cad_exchange/link_requests.h"
#include "platform/forms/prompter.h"
#include "platform/proc.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "tests/end_to_end/end_to_end_util.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using test_support::bin_dir;
using test_support::ChildProcess;
using test_support::eventually;
using test_support::read_file;
using test_support::ScopedEnv;

// An X server of its own; display() is empty when it did not start.
class Xvfb {
public:
    explicit Xvfb(const fs::path& dir) {
        int fd = -1;
        const fs::path out = dir / ("xvfb" + std::to_string(++count_) + ".out");
        server_ = std::make_unique<ChildProcess>(
            "Xvfb", std::vector<std::string>{"-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, dir,
            std::vector<std::string>{}, out, &fd);
        if (fd < 0) return;
        std::string number;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n') number += c;
        ::close(fd);
        if (!number.empty()) display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    static inline int count_ = 0;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

// Lumarex6 was ended on :A while Orrick's box "起動しているAutoCADが見つかりません."
// still waited there; started again on :B, a door sees no box on its screen:
// it names Orrick and :A and offers to end it, as on a display that reaches
// :A's number over TCP. On :A, however its socket is spelled, the box is
// brought to the front instead.
TEST(TwoDisplays, ABoxOnTheOtherDisplayIsNamedWithItsDisplayAndMayBeEnded) {
    if (!fs::exists(bin_dir() / "Orrick")) GTEST_SKIP() << "Orrick not built in " << bin_dir();
    if (!proc::find_on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    test_support::TempDir tmp{"two_displays"};
    const fs::path dir = tmp.path();
    Xvfb a(dir), b(dir);
    ASSERT_FALSE(a.display().empty()) << read_file(dir / "xvfb1.out");
    ASSERT_FALSE(b.display().empty()) << read_file(dir / "xvfb2.out");

    fs::create_symlink(bin_dir() / "Orrick", dir / "Orrick");
    ASSERT_TRUE(text::write_bytes_atomic(dir / "LMX_PARA.DAT", "GET_ELEM_POINT\r\n"));
    ChildProcess orrick(dir / "Orrick", {}, dir, {"DISPLAY=" + a.display(), "QT_QPA_PLATFORM=xcb"},
                        dir / "orrick.out");
    // Its box, once it is on the bus.
    pid_t pid = 0;
    winbus::BusClient bus;
    ASSERT_TRUE(eventually(
        [&] {
            for (winbus::Handle w : bus.top_windows())
                if (bus.title(w) == "ORRICK") pid = static_cast<pid_t>(bus.process_id(w));
            return pid != 0;
        },
        60000))
        << read_file(dir / "orrick.out");
    EXPECT_EQ(test_support::runs_of(dir / "Orrick"), std::vector<pid_t>{pid});

    LinkState link;
    link.work_dir = dir.string() + "/";
    link.link_exe = "Orrick.exe";
    forms::ScriptedPrompter ui;
    {
        ScopedEnv here("DISPLAY", b.display());
        ui.expect(link_elsewhere_question("Orrick.exe", pid, "別の画面（" + winbus::normal_screen(a.display()) + "）"), forms::MsgResult::No);
        EXPECT_TRUE(link_busy(link, ui));
        EXPECT_EQ(ui.pending(), 0);
        EXPECT_FALSE(orrick.wait(0));
    }
    // :A however its socket is spelled: a leading zero, "unix", the screen.
    const std::string number = a.display().substr(1);
    for (const std::string& spelled : {a.display(), ":0" + number, "unix:" + number + ".0", "unix/:" + number}) {
        SCOPED_TRACE(spelled);
        ScopedEnv here("DISPLAY", spelled);
        const std::size_t told = ui.log().size();
        EXPECT_TRUE(link_busy(link, ui));
        EXPECT_EQ(ui.log().size(), told);
    }
    // Over TCP, even to the local host, the number may be another machine's
    // screen (ssh's X11 forwarding): the box is not seen from there.
    {
        ScopedEnv here("DISPLAY", "localhost:" + number);
        ui.expect(link_elsewhere_question("Orrick.exe", pid, "別の画面（" + winbus::normal_screen(a.display()) + "）"), forms::MsgResult::No);
        EXPECT_TRUE(link_busy(link, ui));
        EXPECT_EQ(ui.pending(), 0);
        EXPECT_FALSE(orrick.wait(0));
    }
    ScopedEnv here("DISPLAY", b.display());
    ui.expect(link_elsewhere_question("Orrick.exe", pid, "別の画面（" + winbus::normal_screen(a.display()) + "）"), forms::MsgResult::Yes);
    EXPECT_FALSE(link_busy(link, ui));
    EXPECT_EQ(ui.pending(), 0);
    EXPECT_TRUE(orrick.wait(30000));
}

}  // namespace
}  // namespace lmx
