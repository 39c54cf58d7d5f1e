// The round trip that scripts/start.sh offers: the stand-in AutoCAD started
// by the script start.sh starts it with, holding the sample part, and the
// program in a work folder of its own. "１面", the right face, "確定", "CAD"
// and "CADに作図"; the stand-in's drawing, dumped when it stops, then holds
// the part and after it the part's isometric drawing, figure for figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "tests/end_to_end/end_to_end_util.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgResult;
using test_support::bin_dir;
using test_support::ChildProcess;
using test_support::DxfObject;
using test_support::eventually;
using test_support::read_file;
using test_support::runs_of;
using test_support::RunsGuard;
using test_support::ScopedEnv;

const fs::path kRoundTrip = fs::path(LMX_SOURCE_DIR) / "testing/acad_standin/round_trip";
constexpr double kDestinationX = 200;  // where the stand-in's user places what is inserted

// The objects of a DXF file (CP932, or UTF-8 when it is not).
std::vector<DxfObject> objects_of(const fs::path& dxf_file) {
    const std::string bytes = read_file(dxf_file);
    return test_support::dxf_objects(text::cp932_to_utf8(bytes).value_or(bytes));
}

// The folders of a round trip: the program folder chooses the other CAD,
// the work folder chooses AutoCAD for the run, as start.sh has it. The
// stand-in runs as start.sh starts it, on the test's own bus and runtime
// folder, both private, and so do the programs, without a display.
struct TripFolders {
    TripFolders() {
        test::put_cadlink(dir);
        fs::create_directories(bus);
        fs::create_directories(work);
        fs::permissions(bus, fs::perms::owner_all, fs::perm_options::replace);
        test::private_runtime_dir();
    }
    test::TempDir dir{"trip"};
    const fs::path bus = dir / "bus", work = dir / "work";
    ScopedEnv bus_env{"LMX_WINBUS", bus.string()};
    ScopedEnv no_display{"DISPLAY", std::nullopt}, no_wayland{"WAYLAND_DISPLAY", std::nullopt};
};

TEST(RoundTrip, SamplePartPickedAndDrawnBackIsometric) {
    const fs::path orrick = bin_dir() / "Orrick", standin = bin_dir() / "acad_standin";
    if (!fs::exists(orrick) || !fs::exists(standin)) GTEST_SKIP() << "Orrick or acad_standin not built in " << bin_dir();

    TripFolders trip;
    const test::TempDir& dir = trip.dir;
    const fs::path& work = trip.work;
    RunsGuard orricks{work / "Orrick"};
    const auto log = [&] { return read_file(work / "standin.log"); };
    const auto logged = [&](const std::string& what, int timeout_ms) {
        return eventually([&] { return log().find(what) != std::string::npos; }, timeout_ms);
    };
    ChildProcess acad(kRoundTrip / "start_standin.sh", {bin_dir().string(), work.string()}, work, {},
                      dir / "standin.out");
    ASSERT_TRUE(logged("ready", 30000)) << read_file(dir / "standin.out");

    // Then the program, with the work folder forced as start.sh forces it.
    test::Started s{StartupPaths{dir.str(), work.string(), true}};
    ASSERT_EQ(s.palette.start_status(), StartStatus::ok) << ::testing::PrintToString(s.messages());
    Program& p = *s.prog;
    Form1& f = s.form1;
    forms::ScriptedPrompter& script = s.app.script();
    EXPECT_EQ(p.link.cad_name, "AutoCAD");

    // "１面" (the part has its centre lines), then the right face and 確定.
    script.expect(std::string(kMsgCenterLines), MsgResult::No);
    s.palette.BtnSelect_new[0].click();
    ASSERT_TRUE(eventually([&] { return f.visible(); }, 30000, [&] { s.app.timers().advance(kLinkPollMs); }))
        << "no answer; LMX_PARA.DAT: " << read_file(work / "LMX_PARA.DAT") << "\nstand-in log:\n" << log();
    EXPECT_EQ(p.fig.base_pt[0], 0);
    EXPECT_EQ(p.fig.base_pt[1], 0);
    f.OptProj_xz.set_value(true);
    f.fix_bt.click();
    const int layer = p.fig.cur_layer;
    std::vector<std::array<double, 4>> fixed;
    for (int i = 0; i < p.fig.fix_cnt[static_cast<std::size_t>(layer)]; ++i)
        fixed.push_back({p.fig.fix_dat[layer](i, 1), p.fig.fix_dat[layer](i, 2), p.fig.fix_dat[layer](i, 3),
                         p.fig.fix_dat[layer](i, 4)});
    // The part's bottom edge, from the base point along the face's X axis.
    const double c30 = std::cos(std::acos(-1.0) / 6);
    EXPECT_NE(std::find_if(fixed.begin(), fixed.end(), [&](const std::array<double, 4>& r) {
                  return r[0] == 0 && r[1] == 0 && std::abs(r[2] - 110 * c30) < 1e-9 && std::abs(r[3] - 55) < 1e-9;
              }), fixed.end());
    ASSERT_TRUE(eventually([&] { return runs_of(work / "Orrick").empty(); }, 20000));

    // "CAD", and "CADに作図" as the dialog stands.
    script.run_form("draw_dlg", [&](forms::Form& form) { dynamic_cast<draw_dlg&>(form).Command1.click(); });
    f.BtnCadOut.click();
    EXPECT_EQ(script.pending(), 0);
    ASSERT_TRUE(eventually([&] { return read_file(work / "LMX_PARA.DAT") == "COMPLETE\r\n"; }, 30000))
        << read_file(work / "LMX_PARA.DAT") << "\nstand-in log:\n" << log();
    // The stand-in's user places the inserted drawing.
    ASSERT_TRUE(logged("moved ", 30000)) << log();

    // The next round is answered the same way: the part again, without the
    // drawing just inserted.
    const int picked = p.fig.sel_cnt;
    ASSERT_TRUE(eventually([&] { return runs_of(work / "Orrick").empty(); }, 20000));
    script.expect(std::string(kMsgCenterLines), MsgResult::No);
    s.palette.BtnSelect_new[0].click();
    ASSERT_TRUE(eventually([&] { return f.visible(); }, 30000, [&] { s.app.timers().advance(kLinkPollMs); }))
        << log();
    EXPECT_EQ(p.fig.sel_cnt, picked);
    acad.stop();
    ASSERT_TRUE(acad.ended());

    // The part untouched, then its isometric drawing on the output layer,
    // placed where the stand-in's user put it: each figure fixed in the
    // drawing window once, in either direction, at the dialog's scale 1.
    const std::vector<DxfObject> sample = objects_of(kRoundTrip / "sample_part.dxf");
    const std::vector<DxfObject> drawing = objects_of(work / "acad_drawing.dxf");
    ASSERT_GE(sample.size(), 8u);
    ASSERT_GT(drawing.size(), sample.size()) << log();
    EXPECT_EQ(std::vector<DxfObject>(drawing.begin(), drawing.begin() + static_cast<long>(sample.size())), sample);
    const std::vector<DxfObject> inserted(drawing.begin() + static_cast<long>(sample.size()), drawing.end());
    for (const DxfObject& o : inserted) EXPECT_EQ(o.layer, p.settings.out_layer) << o.type;
    std::vector<std::array<double, 4>> segments;
    for (const DxfObject& o : inserted)
        for (const auto& g : o.segments()) segments.push_back(g);
    ASSERT_EQ(segments.size(), fixed.size());
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    for (const auto& [x1, y1, x2, y2] : fixed) {
        const double a = x1 + kDestinationX, b = x2 + kDestinationX;
        const auto match = std::find_if(segments.begin(), segments.end(), [&](const std::array<double, 4>& g) {
            return (near(g[0], a) && near(g[1], y1) && near(g[2], b) && near(g[3], y2)) ||
                   (near(g[0], b) && near(g[1], y2) && near(g[2], a) && near(g[3], y1));
        });
        ASSERT_NE(match, segments.end()) << "fixed " << x1 << "," << y1 << " " << x2 << "," << y2;
        segments.erase(match);
    }
    EXPECT_EQ(script.messages(), std::vector<std::string>(2, std::string(kMsgCenterLines)));
}

// "UTL" in the round trip starts the toolbar from the work folder, as the
// stand-in's link settings name it, on the round trip's bus beside the
// stand-in AutoCAD.
TEST(RoundTrip, UtlStartsTheToolbarBesideTheStandIn) {
    const fs::path draxel = bin_dir() / "Draxel", standin = bin_dir() / "acad_standin";
    if (!fs::exists(draxel) || !fs::exists(standin)) GTEST_SKIP() << "Draxel or acad_standin not built in " << bin_dir();
    TripFolders trip;
    const test::TempDir& dir = trip.dir;
    const fs::path& work = trip.work;
    RunsGuard toolbars{work / "Draxel"};
    ChildProcess acad(kRoundTrip / "start_standin.sh", {bin_dir().string(), work.string()}, work, {},
                      dir / "standin.out");
    ASSERT_TRUE(eventually([&] { return read_file(work / "standin.log").find("ready") != std::string::npos; }, 30000))
        << read_file(dir / "standin.out");
    test::Started s{StartupPaths{dir.str(), work.string(), true}};
    ASSERT_EQ(s.palette.start_status(), StartStatus::ok) << ::testing::PrintToString(s.messages());

    s.palette.BtnUtl[0].click();
    EXPECT_EQ(s.messages(), std::vector<std::string>{});
    winbus::BusClient windows;
    const auto toolbar_shown = [&] {
        for (const winbus::Handle w : windows.top_windows())
            if (windows.title(w).starts_with("作図ﾕｰﾃｨﾘﾃｨ")) return true;
        return false;
    };
    EXPECT_TRUE(eventually(toolbar_shown, 30000)) << "Draxel runs: " << runs_of(work / "Draxel").size();
    acad.stop();
}

}  // namespace
}  // namespace lmx
