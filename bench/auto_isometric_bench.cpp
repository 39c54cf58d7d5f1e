// One automatic isometric run over a medium three-view drawing: a block cut
// into n x n x n cells (every view a grid of full-length lines) with a row of
// cylinders along the depth, in the strict and the loose mode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/projection/geometry.h"
#include "bench/three_view_drawing.h"

namespace {

using lmx::Program;

void grid_view(Program& p, int v, double w, double h, int n) {
    lmx::ThreeViewTables& t = p.three;
    int r = 0;
    auto line = [&](double x1, double y1, double x2, double y2, int kind = 0) {
        const double row[7] = {double(kind), x1, y1, x2, y2, 0, 0};
        for (int c = 0; c < 7; ++c) t.v3_line_org[v](r, c) = row[c];
        ++r;
    };
    for (int i = 0; i <= n; ++i) {
        line(0, h * i / n, w, h * i / n);
        line(w * i / n, 0, w * i / n, h);
    }
    if (v == 1) {  // cylinder ends, as circles with their chords
        for (int k = 0; k < n; ++k) {
            const double cx = w * (k + 0.5) / n, cy = h / (2.0 * n), rad = w / (5.0 * n);
            for (int j = 0; j < 36; ++j) {
                const double a0 = j * lmx::kPi / 18, a1 = (j + 1) * lmx::kPi / 18;
                line(cx + rad * std::cos(a0), cy + rad * std::sin(a0), cx + rad * std::cos(a1),
                     cy + rad * std::sin(a1), lmx::kKindCircleChord);
            }
            const int c = ++t.v3_cir_cnt_org[1];
            t.v3_cir_org[1](c, 1) = cx;
            t.v3_cir_org[1](c, 2) = cy;
            t.v3_cir_org[1](c, 3) = rad;
        }
    }
    if (v == 3) {  // cylinder silhouettes along the depth
        for (int k = 0; k < n; ++k) {
            const double cx = w * (k + 0.5) / n, rad = w / (5.0 * n);
            line(cx - rad, 0, cx - rad, h);
            line(cx + rad, 0, cx + rad, h);
        }
    }
    t.v3_cnt_org[v] = static_cast<std::int16_t>(r);
}

void BM_AutoIsomRun(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto p = std::make_unique<Program>();
    grid_view(*p, 1, 60, 40, n);  // front: lateral 60, height 40
    grid_view(*p, 2, 50, 40, n);  // side: depth 50, height 40
    grid_view(*p, 3, 60, 50, n);  // top: lateral 60, depth 50
    p->settings.isom_mode = static_cast<std::int16_t>(state.range(1));
    lmx::PlainAutoIsomHost host;
    for (auto _ : state) {
        host.progress.clear();
        benchmark::DoNotOptimize(lmx::AutoIsom_Init(*p, host));
    }
    state.counters["edges"] = p->three.edge3d_cnt;
}
BENCHMARK(BM_AutoIsomRun)->Args({6, 0})->Args({6, 1})->Unit(benchmark::kMillisecond);

}  // namespace

// The realistic drawing at three sizes (144, 269 and 639 straight view
// lines) in the three modes. `gap_ms` is the longest time between two
// yields to the window system, the responsiveness the user sees.
namespace {

class GapHost : public lmx::PlainAutoIsomHost {
public:
    void do_events() override {
        const auto now = std::chrono::steady_clock::now();
        if (seen_) gap = std::max(gap, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
        seen_ = true;
    }
    void reset() { seen_ = false; }
    double gap = 0;

private:
    std::chrono::steady_clock::time_point last_;
    bool seen_ = false;
};

void run_drawing(benchmark::State& state, const lmx::benchdata::ThreeViewDrawing& drawing, int mode) {
    auto p = std::make_unique<Program>();
    drawing.put(*p);
    p->settings.isom_mode = static_cast<std::int16_t>(mode);
    GapHost host;
    for (auto _ : state) {
        host.progress.clear();
        host.reset();
        if (lmx::AutoIsom_Init(*p, host) != lmx::AutoIsomEnd::Shown) {
            state.SkipWithError("no wireframe shown");
            break;
        }
    }
    state.counters["lines"] = drawing.straight_lines();
    state.counters["edges"] = p->three.edge3d_cnt;
    state.counters["gap_ms"] = host.gap;
}

void BM_AutoIsomDrawing(benchmark::State& state) {
    const lmx::benchdata::ThreeViewDrawing drawing(static_cast<int>(state.range(0)),
                                                   static_cast<int>(state.range(1)));
    run_drawing(state, drawing, static_cast<int>(state.range(2)));
}
BENCHMARK(BM_AutoIsomDrawing)
    ->ArgsProduct({{4}, {4}, {0, 1, 2}})
    ->ArgsProduct({{8}, {4}, {0, 1, 2}})
    ->ArgsProduct({{16}, {5}, {0, 1, 2}})
    ->ArgNames({"rows", "boxes", "mode"})
    ->Unit(benchmark::kMillisecond);

// The aligned drawing (towers and boxes on a plate, in rows and columns at
// common coordinates) at three sizes, in the three modes.
void BM_AutoIsomAligned(benchmark::State& state) {
    const auto drawing = lmx::benchdata::ThreeViewDrawing::aligned(static_cast<int>(state.range(0)),
                                                                  static_cast<int>(state.range(1)));
    run_drawing(state, drawing, static_cast<int>(state.range(2)));
}
BENCHMARK(BM_AutoIsomAligned)
    ->ArgsProduct({{3}, {4}, {0, 1, 2}})
    ->ArgsProduct({{5}, {6}, {0, 1, 2}})
    ->ArgsProduct({{8}, {8}, {0, 1, 2}})
    ->ArgNames({"rows", "cols", "mode"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
