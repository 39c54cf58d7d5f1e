// The whole road of a one-view drawing: the palette's "１面" starts the real
// Orrick, which picks figures and a base point in the stand-in AutoCAD; the
// drawing window shows them, the right face is chosen and fixed, the output
// dialog writes tempout.dxf and Orrick inserts it; the stand-in's drawing,
// dumped when it stops, then holds the isometric lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link_modules/acad_driver/acad_driver.h"
#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "tests/end_to_end/end_to_end_util.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/comma_locale.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgResult;
using test_support::bin_dir;
using test_support::ChildProcess;
using test_support::runs_of;
using test_support::RunsGuard;
using test_support::eventually;
using test_support::read_file;

// Environment values set for the test and put back afterwards; the child
// programs inherit them.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value) {
        keep(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        keep(name);
        ::unsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    void keep(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One segment of the stand-in's drawing with its object's type and layer.
struct Segment {
    std::string type, layer;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The objects of a dumped drawing as segments: a LINE gives one, a POLYLINE
// one for each pair of neighbouring vertices (and the closing one), a CIRCLE
// one with its centre as both ends.
std::vector<Segment> segments_of(const std::string& dxf_text) {
    std::vector<Segment> out;
    for (const test_support::DxfObject& o : test_support::dxf_objects(dxf_text)) {
        if (o.type == "LINE" || o.type == "POLYLINE") {
            for (const auto& [x1, y1, x2, y2] : o.segments()) out.push_back({o.type, o.layer, x1, y1, x2, y2});
        } else {
            out.push_back({o.type, o.layer, o.number(10), o.number(20), o.number(10), o.number(20)});
        }
    }
    return out;
}

// The program folder: the AutoCAD record chosen in CADLINK.INI and Orrick
// beside it, as the installer leaves them.
void put_acad_link(const test::TempDir& dir, const fs::path& orrick) {
    test::write_lines(dir / "CADLINK.INI",
                      {"1", R"("AutoCAD","Orrick.exe","acad_out.bmp","Draxel.exe","draxel.bmp")"});
    fs::create_symlink(orrick, dir / "Orrick");
}

constexpr double kBaseX = 10, kBaseY = 20;        // the base point picked
constexpr double kInsertX = 200, kInsertY = 300;  // where the output is placed
constexpr int kCircleChords = 36;

// The road with the AutoCAD of `version`. With `comma_locale` the main
// program (this test) and Orrick run in a locale whose decimal point is a
// comma, Orrick with its windows (offscreen), as a Qt program then takes it.
void whole_road(const std::string& version, bool comma_locale) {
    const fs::path orrick = bin_dir() / "Orrick", standin = bin_dir() / "acad_standin";
    if (!fs::exists(orrick) || !fs::exists(standin)) GTEST_SKIP() << "Orrick or acad_standin not built in " << bin_dir();

    test::TempDir dir{"road"};
    put_acad_link(dir, orrick);
    const fs::path bus = dir / "bus";
    fs::create_directories(bus);

    // The program starts in a runtime folder of this test program, which
    // Orrick and the stand-in inherit with the test's own bus; no display,
    // so a message of Orrick goes to its output, not to a window nobody closes.
    test::Started s{dir};
    ASSERT_EQ(s.palette.start_status(), StartStatus::ok) << ::testing::PrintToString(s.messages());
    Program& p = *s.prog;
    Form1& f = s.form1;
    forms::ScriptedPrompter& script = s.app.script();
    ScopedEnv env;
    env.set("LMX_WINBUS", bus.string());
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    std::optional<test_support::ScopedCommaLocale> locale;
    if (comma_locale) {
        std::string error;
        const auto locales = test_support::comma_locale_dir(&error);
        ASSERT_TRUE(locales) << error;
        for (const std::string& e : test_support::comma_locale_env(*locales)) {
            const auto eq = e.find('=');
            env.set(e.substr(0, eq).c_str(), e.substr(eq + 1));
        }
        env.set("DISPLAY", ":lmx-offscreen");
        env.set("QT_QPA_PLATFORM", "offscreen");
        locale.emplace();
        ASSERT_TRUE(locale->active());
    }
    RunsGuard orricks{dir / "Orrick"};

    // AutoCAD with three lines and a circle; its user selects them all, picks
    // the base point, and later the point that places the output.
    const fs::path scenario = dir / "scenario.txt";
    ASSERT_TRUE(text::write_bytes_atomic(
        scenario, "version " + version + "\n" + (version == "R14" ? "unknown -LAYER\n" : "") +
                      "line 0 0 100 0\nline 100 0 100 50\nline 100 50 0 50\ncircle 50 25 10\n"
                      "pause 200\nunread_pause 60000\nlog standin.log\ndump dump.dxf\n"
                      "select 1 2 3 4\npoint 10 20\npoint 200 300\n"));
    const auto log = [&] { return read_file(dir / "standin.log"); };
    const auto logged = [&](const std::string& what, int timeout_ms) {
        return eventually([&] { return log().find(what) != std::string::npos; }, timeout_ms);
    };
    // The stand-in dumps its drawing when it is stopped.
    ChildProcess acad(standin, {scenario.string()}, dir.path(), {}, dir / "standin.out");
    ASSERT_TRUE(logged("ready", 15000)) << read_file(dir / "standin.out");

    // "１面": the drawing window goes, Orrick runs the pick; the palette's poll
    // (every 100 ms) brings the window back with the figures.
    script.expect(std::string(kMsgCenterLines), MsgResult::No);
    s.palette.BtnSelect_new[0].click();
    EXPECT_FALSE(f.visible());
    ASSERT_TRUE(eventually([&] { return f.visible(); }, 20000, [&] { s.app.timers().advance(kLinkPollMs); }))
        << "no answer; LMX_PARA.DAT: " << read_file(dir / "LMX_PARA.DAT") << "\nstand-in log:\n" << log();
    EXPECT_FALSE(s.palette.Timer1.enabled());
    EXPECT_EQ(p.fig.base_pt[0], kBaseX);
    EXPECT_EQ(p.fig.base_pt[1], kBaseY);
    ASSERT_EQ(p.fig.sel_cnt, 3 + kCircleChords);
    EXPECT_EQ(p.fig.proj_cnt, p.fig.sel_cnt);
    EXPECT_EQ(p.fig.cir_cnt, 1);
    // Relative to the base point.
    EXPECT_NEAR(p.fig.fig_line(0, 1), -10, 1e-9);
    EXPECT_NEAR(p.fig.fig_line(0, 2), -20, 1e-9);
    EXPECT_NEAR(p.fig.fig_line(2, 3), -10, 1e-9);
    EXPECT_NEAR(p.fig.fig_line(2, 4), 30, 1e-9);

    // The right face, then 確定.
    f.OptProj_xz.set_value(true);
    EXPECT_EQ(p.mode.act_plane, 2);
    f.fix_bt.click();
    const int layer = p.fig.cur_layer;
    const int fixed = p.fig.fix_cnt[static_cast<std::size_t>(layer)];
    ASSERT_EQ(fixed, 3 + kCircleChords);
    std::vector<std::array<double, 4>> fix_rows;
    for (int i = 0; i < fixed; ++i)
        fix_rows.push_back({p.fig.fix_dat[layer](i, 1), p.fig.fix_dat[layer](i, 2), p.fig.fix_dat[layer](i, 3),
                            p.fig.fix_dat[layer](i, 4)});
    // The first line along X at 30 degrees on the right face.
    const double c30 = std::cos(std::acos(-1.0) / 6), s30 = 0.5;
    EXPECT_NEAR(fix_rows[0][0], -10 * c30, 1e-9);
    EXPECT_NEAR(fix_rows[0][1], -20 - 10 * s30, 1e-9);
    EXPECT_NEAR(fix_rows[0][2], 90 * c30, 1e-9);
    EXPECT_NEAR(fix_rows[0][3], -20 + 90 * s30, 1e-9);

    // The first Orrick has ended before the output starts the next one (a
    // second one running at the same time would end at once).
    ASSERT_TRUE(eventually([&] { return runs_of(dir / "Orrick").empty(); }, 10000));

    // CAD: the output dialog on layer "ISO" at the scale 0.816...
    double factor = 0;
    script.run_form("draw_dlg", [&](forms::Form& form) {
        auto& dlg = dynamic_cast<draw_dlg&>(form);
        dlg.Option1(8).set_value(true);
        dlg.l_name.set_text("ISO");
        dlg.scale_op(1).set_value(true);
        factor = p.axis.iso_scale;
        dlg.Command1.click();
    });
    f.BtnCadOut.click();
    EXPECT_EQ(script.pending(), 0);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(p.settings.out_layer, "ISO");
    EXPECT_EQ(p.xchg.fix_unout, -1);  // until AutoCAD has taken the drawing
    EXPECT_TRUE(s.palette.Timer1.enabled());

    // Orrick inserts tempout.dxf and answers; AutoCAD then waits for the
    // point that places it, which its user picks once someone has seen the
    // prompt.
    ASSERT_TRUE(eventually([&] { return read_file(dir / "LMX_PARA.DAT") == "COMPLETE\r\n"; }, 20000))
        << read_file(dir / "LMX_PARA.DAT") << "\nstand-in log:\n" << log();
    s.app.timers().advance(kLinkPollMs);
    EXPECT_FALSE(s.palette.Timer1.enabled());
    EXPECT_EQ(p.xchg.fix_unout, 0);
    winbus::BusClient windows(bus);
    acad::AcadDriver driver(windows);
    ASSERT_TRUE(eventually([&] { return log().find("moved ") != std::string::npos; }, 15000,
                           [&] { driver.acad_scan(); }))
        << log();

    acad.stop();
    EXPECT_TRUE(acad.ended());
    std::string bytes = read_file(dir / "dump.dxf");
    const std::vector<Segment> drawing = segments_of(text::cp932_to_utf8(bytes).value_or(bytes));

    // The drawing it had, untouched, then the output rows in their order.
    ASSERT_EQ(drawing.size(), 4u + fix_rows.size()) << log();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(drawing[k].layer, "0");
        EXPECT_EQ(drawing[k].type, k < 3 ? "LINE" : "CIRCLE");
    }
    EXPECT_DOUBLE_EQ(drawing[1].x1, 100);
    EXPECT_DOUBLE_EQ(drawing[3].x1, 50);
    for (std::size_t i = 0; i < fix_rows.size(); ++i) {
        const Segment& d = drawing[4 + i];
        SCOPED_TRACE("output row " + std::to_string(i) + " (" + d.type + ")");
        EXPECT_EQ(d.layer, "ISO");
        EXPECT_NEAR(d.x1, fix_rows[i][0] * factor + kInsertX, 1e-6);
        EXPECT_NEAR(d.y1, fix_rows[i][1] * factor + kInsertY, 1e-6);
        EXPECT_NEAR(d.x2, fix_rows[i][2] * factor + kInsertX, 1e-6);
        EXPECT_NEAR(d.y2, fix_rows[i][3] * factor + kInsertY, 1e-6);
    }
    // Nothing went wrong on the way that a message box said.
    EXPECT_EQ(script.messages(), std::vector<std::string>{std::string(kMsgCenterLines)});
}

class WholeRoad : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeRoad, OneViewPickedFixedAndDrawnBackIntoAutoCad) { whole_road(GetParam(), false); }

TEST(WholeRoadCommaLocale, NumbersKeepTheirPointOnTheWholeRoad) { whole_road("2000", true); }

INSTANTIATE_TEST_SUITE_P(AutoCad, WholeRoad, ::testing::Values("2000", "2007", "R14", "LT"),
                         [](const auto& info) { return std::string("V") + info.param; });

}  // namespace
}  // namespace lmx
