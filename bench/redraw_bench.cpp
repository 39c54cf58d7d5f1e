// The re-project and redraw of the drawing window with full source tables:
// proj_xyz_Click (which ends in draw_screen) for each method, into a
// recording canvas and into the raster canvas the window shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "main_program/projection/face_box.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "platform/qt/raster_canvas.h"

namespace {

using namespace lmx;

constexpr int kSourceLines = 10002;

// A closed wavy outline of kSourceLines edges around the base point.
void fill_source(Program& p) {
    FigTable& t = p.fig.fig_line;
    t.clear();
    auto vertex = [](int i) {
        const double a = 2.0 * std::numbers::pi * i / kSourceLines;
        const double r = 100.0 * (1.0 + 0.2 * std::sin(17.0 * a));
        return std::array<double, 2>{r * std::cos(a), r * std::sin(a)};
    };
    for (int i = 0; i < kSourceLines; ++i) {
        const auto a = vertex(i), b = vertex(i + 1);
        t.append({0, a[0], a[1], b[0], b[1]});
    }
    p.fig.sel_cnt = p.fig.proj_cnt;
}

// 10000 short fixed lines in each layer (up to 10 units, as in a dense
// drawing), all displayed.
void fill_fixed(Program& p) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> at(-150.0, 150.0), step(-7.0, 7.0);
    for (int l = 0; l < kLayers; ++l)
        for (int i = 0; i < 10000; ++i) {
            const double x = at(gen), y = at(gen);
            p.fig.fix_dat[l].append(
                {0, x, y, x + step(gen), y + step(gen), 0, double(1 + (i + l) % 15)});
        }
}

enum Method { kPlane, kPlaneOffsetCopy, kNone, kCone, kSphere, kThreeView };

struct Scene {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    PlainRedrawWindow win;

    explicit Scene(Method m) {
        Program& p = *prog;
        win.pic_width = 1600 * 15;
        win.pic_height = 1000 * 15;
        p.mode.act_plane = 2;
        p.proj.plane_depth = 20;
        switch (m) {
            case kPlane: fill_source(p); break;
            case kPlaneOffsetCopy:
                fill_source(p);
                win.off = win.copy = true;
                break;
            case kNone:
                fill_source(p);
                p.mode.tmeth1_kind = 4;
                break;
            case kCone:
                fill_source(p);
                p.mode.tmeth1_kind = 3;
                p.proj.cyl_rad = 50;
                p.proj.cone_ang = std::numbers::pi / 6;
                break;
            case kSphere:
                // Circle records: 277 spheres of 36 chords fill the display list.
                for (int i = 0; i < 277; ++i)
                    p.fig.fig_line.append({2, 3.0 * i, 0, 0, 0, 5});
                p.proj.globe_mode = 1;
                break;
            case kThreeView: {
                ThreeViewTables& t = p.three;
                for (int v = 1; v <= 3; ++v)
                    for (int i = 0; i < kSourceLines / 3; ++i)
                        t.v3_line[v].append({0, i * 0.01, 0, i * 0.01 + 5, 10});
                t.view3_kind = 1;
                t.v3_right = 1;
                p.view.v3_changed = 1;
                break;
            }
        }
    }
};

void run(benchmark::State& state, Method m, forms::Canvas& canvas, forms::RecordingCanvas* log) {
    Scene s(m);
    Redraw r{*s.prog, canvas, s.win};
    if (m == kThreeView) p_box_ready(r);
    for (auto _ : state) {
        proj_xyz_Click(r);
        if (log) log->clear_log();
        benchmark::DoNotOptimize(s.prog->fig.tmp_cnt);
    }
    state.counters["lines"] = s.prog->fig.tmp_cnt;
}

void BM_RedrawRecording(benchmark::State& state) {
    forms::RecordingCanvas canvas;
    canvas.resize(1600, 1000);
    run(state, static_cast<Method>(state.range(0)), canvas, &canvas);
}
BENCHMARK(BM_RedrawRecording)
    ->ArgName("method")
    ->DenseRange(kPlane, kThreeView)
    ->Unit(benchmark::kMillisecond);

// The window's raster canvas, 1600 x 1000 pixels, with four full layers of
// fixed figures displayed besides the 10002 projected lines.
void BM_RedrawRaster(benchmark::State& state) {
    qtbind::RasterCanvas canvas;
    canvas.resize(1600, 1000);
    Scene s(static_cast<Method>(state.range(0)));
    fill_fixed(*s.prog);
    Redraw r{*s.prog, canvas, s.win};
    for (auto _ : state) {
        proj_xyz_Click(r);
        benchmark::DoNotOptimize(s.prog->fig.tmp_cnt);
    }
    state.counters["lines"] = s.prog->fig.tmp_cnt;
}
BENCHMARK(BM_RedrawRaster)
    ->ArgName("method")
    ->Arg(kPlane)
    ->Arg(kPlaneOffsetCopy)
    ->Unit(benchmark::kMillisecond);

}  // namespace
