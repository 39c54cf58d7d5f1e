// The output's answer through the real windows (offscreen), the real link
// programs and the stand-in CADs: the drawing of the command line, "確・回",
// "CAD" and "CADに作図"; the mark of figures not yet output goes only when the
// CAD program has taken the drawing, a failure says what the link program
// answered, and "終了" then still asks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link_modules/acad_driver/acad_driver.h"
#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/link_requests.h"
#include "platform/qt/form_window.h"
#include "platform/text.h"
#include "tests/end_to_end/end_to_end_util.h"
#include "tests/main_program/main_window/on_screen_start.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using test_support::bin_dir;
using test_support::ChildProcess;
using test_support::eventually;
using test_support::in_program_loop;
using test_support::read_file;
using test_support::RunsGuard;
using test_support::ScopedEnv;

enum class Cad { acad, zuno };

struct Case {
    const char* what;
    Cad cad;
    const char* scenario;  // the stand-in's; none runs when null
    const char* answer;    // the link program's failure answer and what it met; null when the CAD takes the drawing
    long drawn = 0;        // figures the CAD drew before it stopped
    bool not_moved = false;  // the CAD has the drawing at the origin, its MOVE refused
};

// The program folder choosing `cad`, with both link programs beside it.
void put_links(const test::TempDir& dir, Cad cad) {
    std::string ini = read_file(test::fixture("CADLINK.INI"));
    ini[0] = cad == Cad::acad ? '1' : '2';
    ASSERT_TRUE(text::write_bytes_atomic(dir / "CADLINK.INI", ini));
    fs::create_symlink(bin_dir() / "Orrick", dir / "Orrick");
    fs::create_symlink(bin_dir() / "Quenby", dir / "Quenby");
}

// The link programs and the stand-in on a bus in the program folder, the
// test's own; without a display the link programs' boxes go to their output.
struct OwnBus {
    explicit OwnBus(const fs::path& app_dir) : env("LMX_WINBUS", made(app_dir / "bus")) {}
    static std::string made(const fs::path& bus) {
        fs::create_directories(bus);
        fs::permissions(bus, fs::perms::owner_all, fs::perm_options::replace);
        return bus.string();
    }
    ScopedEnv env, no_display{"DISPLAY", std::nullopt}, no_wayland{"WAYLAND_DISPLAY", std::nullopt};
};

// Each output's ending, one case a test.
const Case kMarkCases[] = {
    {"no AutoCAD runs", Cad::acad, nullptr, "ERROR -2"},
    {"AutoCAD refuses the layer command", Cad::acad, "version 2000\nunknown -LAYER\n",
     "ERROR -1\r\nAutoCADに、入力したコマンドがありませんでした。"},
    {"no Zuno CAD runs", Cad::zuno, nullptr, "ERROR -9"},
    {"the placement is cancelled in the Zuno CAD", Cad::zuno, "nopoint\n",
     "ERROR -1\r\n図脳2DCADで操作が取り消されました。"},
    {"AutoCAD knows no -INSERT", Cad::acad, "version 2000\nunknown -INSERT\n",
     "ERROR -1\r\nAutoCADに、入力したコマンドがありませんでした。"},
    {"AutoCAD R14 knows no DXFIN", Cad::acad, "version R14\nunknown -LAYER\nunknown DXFIN\n",
     "ERROR -1\r\nAutoCADに、入力したコマンドがありませんでした。"},
    {"AutoCAD ends at the MOVE", Cad::acad, "version 2000\nend MOVE\n", "ERROR -2"},
    {"the Zuno CAD stops after the first figure", Cad::zuno, "point 200 300\nfail AddLine 2\n", "ERROR -11", 1},
    {"AutoCAD refuses the MOVE", Cad::acad, "version 2000\nunknown MOVE\n",
     "ERROR -14\r\nAutoCADに、入力したコマンドがありませんでした。", 0, true},
    {"AutoCAD takes it", Cad::acad, "version 2000\nunread_pause 100\npoint 200 300\n", nullptr},
    // What the user typed at the command line before changes nothing.
    {"AutoCAD takes it after a typo of the user's", Cad::acad,
     "version 2000\ntyped LINEE\nunread_pause 100\npoint 200 300\n", nullptr},
    // Busy reading the drawing for longer than the wait of earlier builds.
    {"AutoCAD takes it busy for 20 s", Cad::acad,
     "version 2000\nbusy -INSERT 20000\nunread_pause 100\npoint 200 300\n", nullptr},
    {"the Zuno CAD takes it", Cad::zuno, "point 200 300\n", nullptr},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class OutputMark : public testing::TestWithParam<Case> {};

TEST_P(OutputMark, TheMarkGoesOnlyWhenTheCadTookTheDrawing) {
    for (const char* p : {"Orrick", "Quenby", "acad_standin", "zuno_standin"})
        if (!fs::exists(bin_dir() / p)) GTEST_SKIP() << p << " not built in " << bin_dir();
    const Case& c = GetParam();
    test::ProgramFolder app_dir{"answer"};
    put_links(app_dir, c.cad);
    const OwnBus bus(app_dir.path());
    RunsGuard orricks{app_dir / "Orrick"}, quenbys{app_dir / "Quenby"};
    const fs::path log = app_dir / "standin.log";
    std::optional<ChildProcess> cad;
    if (c.scenario) {
        const fs::path scenario = app_dir / "scenario.txt";
        ASSERT_TRUE(text::write_bytes_atomic(scenario, std::string(c.scenario) + "log standin.log\n"));
        cad.emplace(bin_dir() / (c.cad == Cad::acad ? "acad_standin" : "zuno_standin"),
                    std::vector<std::string>{scenario.string()}, app_dir.path(), std::vector<std::string>{},
                    app_dir / "standin.out");
        ASSERT_TRUE(eventually([&] { return read_file(log).find("ready") != std::string::npos; }, 30000))
            << read_file(app_dir / "standin.out");
    }

    test::OnScreenStart start(app_dir);
    Program& p = *start.prog;
    ASSERT_EQ(p.fig.fix_cnt[0], 4);
    p.xchg.fix_unout = 0;
    start.form1.BtnFrotate.click();  // "確・回"
    ASSERT_EQ(p.xchg.fix_unout, -1);

    // The user: "CADに作図" in the output dialog, OK for every message,
    // "いいえ" for the quit question.
    std::vector<std::string> said;
    QTimer user;
    answer_the_output(user, start, said);
    user.start(0);
    in_program_loop([&] { start.form1.BtnCadOut.user_click(); });
    // The link program has answered and the palette's poll, if it
    // waited, has taken the answer.
    const bool answered = eventually(
        [&] {
            const std::string para = read_file(app_dir / "LMX_PARA.DAT");
            return (para.starts_with("ERROR") || para.starts_with("COMPLETE")) &&
                   !start.palette.Timer1.enabled() && !QApplication::activeModalWidget();
        },
        60000, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
    ASSERT_TRUE(answered) << "LMX_PARA.DAT: " << read_file(app_dir / "LMX_PARA.DAT") << "\nstand-in log:\n"
                          << read_file(log);
    if (c.answer) {
        const std::string failed = c.drawn > 0  ? dxfin_stopped_message(p.link, c.drawn)
                                   : c.not_moved ? dxfin_not_moved_message(p.link, kCauseUnknownCommand)
                                                 : dxfin_failed_message(p.link);
        EXPECT_EQ(said, std::vector<std::string>{failed + "\r\n連携プログラム " + p.link.link_exe + " の応答：" +
                                                 c.answer});
        EXPECT_EQ(p.xchg.fix_unout, -1);
    } else {
        EXPECT_TRUE(said.empty()) << said.front();
        EXPECT_EQ(p.xchg.fix_unout, 0);
    }

    // "終了": asked while the figures did not reach the CAD.
    said.clear();
    in_program_loop([&] { start.palette.BtnEnd(0).user_click(); });
    user.stop();
    if (c.answer) {
        EXPECT_EQ(said, std::vector<std::string>{kQuitUnoutMsg});
        EXPECT_TRUE(start.palette.loaded());
    } else {
        EXPECT_EQ(std::count(said.begin(), said.end(), std::string(kQuitUnoutMsg)), 0);
    }
    if (cad) cad->stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputMark, testing::ValuesIn(kMarkCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });


// A pick through the real windows, the real link programs and the stand-in
// CADs: the palette's "１面" hides the drawing window; when the link program
// answers ERROR the request is given up and the drawing window comes back.
// The user is told what failed and why, unless she cancelled the pick
// herself in the CAD program.
TEST(OutputAnswer, APickTheCadCannotGiveIsSaidAndACancelIsNot) {
    for (const char* p : {"Orrick", "Quenby", "acad_standin", "zuno_standin"})
        if (!fs::exists(bin_dir() / p)) GTEST_SKIP() << p << " not built in " << bin_dir();
    const std::string acad = "AutoCADから図形を取り込めませんでした。\r\n連携プログラム Orrick.exe の応答：";
    const std::string zuno = "図脳2DCADから図形を取り込めませんでした。\r\n連携プログラム Quenby.exe の応答：";
    struct PickCase {
        const char* what;
        Cad cad;
        const char* scenario;  // the stand-in's; none runs when null
        bool stopped;          // the stand-in is stopped once ready
        std::string said;      // empty: nothing
    };
    const PickCase cases[] = {
        {"no AutoCAD", Cad::acad, nullptr, false, acad + "ERROR -2"},
        // Its windows are there: it does not answer, it has not gone.
        {"AutoCAD stopped", Cad::acad, "version 2000\n", true,
         acad + "ERROR -3\r\nAutoCADが応答しないまま、待てる時間を過ぎました。"},
        {"AutoCAD knows no DXFOUT", Cad::acad, "version 2000\nline 0 0 100 0\nunknown DXFOUT\n", false,
         acad + "ERROR -1\r\nAutoCADに、入力したコマンドがありませんでした。"},
        {"nothing selected in AutoCAD", Cad::acad, "version 2000\nline 0 0 100 0\nselect\n", false,
         acad + "ERROR -1\r\nAutoCADで図形が選択されませんでした。"},
        {"the selection cancelled in AutoCAD", Cad::acad, "version 2000\nline 0 0 100 0\ncancel\n", false, ""},
        {"nothing selected in the Zuno CAD", Cad::zuno, "line 0 0 100 0\nselect\n", false,
         zuno + "ERROR -1\r\n図脳2DCADで図形が選択されませんでした。"},
        {"no Zuno CAD window", Cad::zuno, "window off\nline 0 0 100 0\nselect 1\n", false,
         zuno + "ERROR -1\r\n図脳2DCADのウィンドウが見つかりませんでした。"},
        {"the base point cancelled in the Zuno CAD", Cad::zuno, "line 0 0 100 0\nselect 1\nnopoint\n", false, ""},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::ProgramFolder app_dir{"pick_fails"};
        put_links(app_dir, c.cad);
        const OwnBus bus(app_dir.path());
        // A stopped AutoCAD is given up after a bound of silence that Orrick
        // lets its environment shorten; the others keep Orrick's own.
        ScopedEnv silence("LMX_ACAD_SILENCE_MS", c.stopped ? "3000" : "");
        // The stand-in by a path of this test's own, so that its runs are
        // this test's.
        const fs::path standin = app_dir / "standin";
        fs::create_symlink(bin_dir() / (c.cad == Cad::acad ? "acad_standin" : "zuno_standin"), standin);
        RunsGuard orricks{app_dir / "Orrick"}, quenbys{app_dir / "Quenby"}, standins{standin};
        std::optional<ChildProcess> cad;
        if (c.scenario) {
            const fs::path scenario = app_dir / "scenario.txt";
            ASSERT_TRUE(text::write_bytes_atomic(scenario, std::string(c.scenario) + "log standin.log\n"));
            cad.emplace(standin, std::vector<std::string>{scenario.string()}, app_dir.path(), std::vector<std::string>{},
                        app_dir / "standin.out");
            ASSERT_TRUE(eventually([&] { return read_file(app_dir / "standin.log").find("ready") != std::string::npos; },
                                   30000))
                << read_file(app_dir / "standin.out");
            if (c.stopped)
                for (pid_t pid : test_support::runs_of(standin)) ::kill(pid, SIGSTOP);
        }

        test::OnScreenStart start(app_dir);
        Program& p = *start.prog;
        in_program_loop([&] { start.palette.BtnLmx(0).user_click(); });
        ASSERT_TRUE(start.form1.visible());
        std::vector<std::string> said;
        QTimer user;
        test::answer_the_output(user, start, said);
        user.start(0);
        in_program_loop([&] { start.palette.BtnSelect_new(0).user_click(); });
        EXPECT_FALSE(start.form1.visible());
        // The request is given up; a box that told it has been answered.
        const bool given_up = eventually(
            [&] {
                return p.link.link_step == 0 && !start.palette.Timer1.enabled() && !QApplication::activeModalWidget();
            },
            acad::kSilenceMs + 120000, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
        user.stop();
        ASSERT_TRUE(given_up) << "LMX_PARA.DAT: " << read_file(app_dir / "LMX_PARA.DAT") << "\nsaid: "
                              << ::testing::PrintToString(said) << "\nstand-in log:\n"
                              << read_file(app_dir / "standin.log");
        EXPECT_EQ(said, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        EXPECT_TRUE(start.form1.visible());
        EXPECT_EQ(p.xchg.one_view_taken, 0);
        for (pid_t pid : test_support::runs_of(standin)) ::kill(pid, SIGCONT);
        if (cad) cad->stop();
    }
}

}  // namespace
}  // namespace lmx
