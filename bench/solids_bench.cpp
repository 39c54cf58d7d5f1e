// The section sweep fix as the fix button "確    定" runs it: the sweep with
// its hidden-line removal and outline searches, the undo snapshot and the
// fixed lines appended to the layer and drawn. A circle of `outline` chords
// is swept 60 units along the depth axis by a profile of `segments` chords
// that widens the section by 10 units on the way (the preview shows the
// rings at the two ends). The star sections have deep notches (the sweep
// asks whether to go on, and the answer is yes) and a few points drawn
// twice (zero-length edges).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "main_program/main_window/form1.h"
#include "main_program/program.h"
#include "main_program/solids/sect_fix.h"
#include "main_program/solids/solids_entry.h"
#include "platform/forms/application.h"

namespace {

using namespace lmx;

struct SweepScene {
    forms::Application app{"LUMAREX6"};
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Form1 form{app, *prog};

    using Pt = std::array<double, 2>;

    // A circle of `outline` chords.
    static std::vector<Pt> circle(int outline) {
        std::vector<Pt> v;
        for (int i = 0; i < outline; ++i) {
            const double a = 2.0 * std::numbers::pi * i / outline;
            v.push_back({20.0 * std::cos(a), 20.0 * std::sin(a)});
        }
        return v;
    }
    // A star of `points` points (outer radius 20, inner 5, every point turned
    // a little from the regular star), every seventh point drawn twice.
    static std::vector<Pt> star(int points) {
        std::vector<Pt> v;
        for (int i = 0; i < 2 * points; ++i) {
            const double a = std::numbers::pi * (i + 0.2 * std::sin(3.0 * i)) / points;
            const double r = i % 2 == 0 ? 20.0 : 5.0;
            v.push_back({r * std::cos(a), r * std::sin(a)});
            if (i % 7 == 3) v.push_back(v.back());
        }
        return v;
    }

    SweepScene(const std::vector<Pt>& section, int segments) {
        Program& p = *prog;
        app.script().set_auto_ok(true);
        const auto dir = std::filesystem::temp_directory_path() / "lmx_solids_bench";
        std::filesystem::create_directories(dir);
        p.link.work_dir = dir.string() + "/";
        form.Picture1.move({120, 1200, 1600 * 15, 1000 * 15});
        form.fix_hooks.rot_sect_fiX = [this] { rot_sect_fiX(form.rd(), app.prompter()); };
        const std::size_t n = section.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Pt& a = section[i];
            const Pt& b = section[(i + 1) % n];
            p.fig.fig_line.append({0, a[0], a[1], b[0], b[1]});
        }
        p.mode.tmeth = 3;
        p.mode.act_plane = 2;
        SolidsTables& s = p.solids;
        s.sect_mode = 1;
        FigTable& t = s.rot_sect;
        for (int k = 0; k < segments; ++k) {
            const double x1 = 60.0 - 60.0 * k / segments, x2 = 60.0 - 60.0 * (k + 1) / segments;
            const double y1 = 10.0 * k / segments, y2 = 10.0 * (k + 1) / segments;
            for (int row : {k, segments + k}) {
                t(row, 0) = kKindChord;
                t(row, 1) = x1;
                t(row, 2) = y1;
                t(row, 3) = x2;
                t(row, 4) = y2;
            }
        }
        s.rot_sect_cnt = static_cast<std::int16_t>(segments);
        redraw_rot(form.rd());
    }
};

void run_fix(benchmark::State& state, SweepScene& s) {
    FigureTables& f = s.prog->fig;
    const std::int16_t preview = f.tmp_cnt;
    const bool warn = s.prog->solids.sect_warn == 1;
    for (auto _ : state) {
        state.PauseTiming();
        f.tmp_cnt = preview;
        f.fix_cnt.fill(0);
        if (warn) s.app.script().expect("この図形に対しては、断面の変化が大きすぎます\r隠線処理が行えませんが実行しますか",
                                        forms::MsgResult::Yes);
        state.ResumeTiming();
        s.form.fix_bt_Click();
    }
    state.counters["fixed"] = f.fix_cnt[0];
    state.counters["swept"] = s.prog->solids.rot_vis_cnt;
    state.counters["warned"] = warn;
}

void BM_SectSweepFix(benchmark::State& state) {
    SweepScene s(SweepScene::circle(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)));
    run_fix(state, s);
}
BENCHMARK(BM_SectSweepFix)
    ->ArgNames({"outline", "segments"})
    ->Args({200, 50})
    ->Args({100, 100})
    ->Args({200, 100})
    ->Unit(benchmark::kMillisecond);

void BM_StarSweepFix(benchmark::State& state) {
    SweepScene s(SweepScene::star(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)));
    run_fix(state, s);
}
BENCHMARK(BM_StarSweepFix)
    ->ArgNames({"points", "segments"})
    ->Args({8, 4})
    ->Args({16, 4})
    ->Args({24, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
