// One pointer move over the drawing window's canvas with full tables: the
// snap of the tool (nearest line, crossings, marker) and its rubber band or
// preview, drawn into the raster canvas the window shows. The display list
// holds 10002 preview lines and the four layers 40000 fixed lines.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "main_program/main_window/form1.h"
#include "main_program/program.h"
#include "main_program/projection/view_fit.h"
#include "platform/forms/application.h"
#include "platform/qt/raster_canvas.h"

namespace {

using namespace lmx;

constexpr int kPreviewLines = 10002;

std::array<double, 2> outline_vertex(int i) {
    const double a = 2.0 * std::numbers::pi * i / kPreviewLines;
    const double r = 100.0 * (1.0 + 0.2 * std::sin(17.0 * a));
    return {r * std::cos(a), r * std::sin(a)};
}

struct Scene {
    forms::Application app{"LUMAREX6"};
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Form1 form{app, *prog};
    qtbind::RasterCanvas* canvas = nullptr;

    Scene() {
        Program& p = *prog;
        // Undo snapshots go to a scratch folder, not where the benchmark runs.
        const auto dir = std::filesystem::temp_directory_path() / "lmx_canvas_bench";
        std::filesystem::create_directories(dir);
        p.link.work_dir = dir.string() + "/";
        // A closed wavy outline of 10002 lines in the display list.
        for (int i = 0; i < kPreviewLines; ++i) {
            const auto a = outline_vertex(i), b = outline_vertex(i + 1);
            p.fig.tmp_dat.append({0, a[0], a[1], b[0], b[1]});
        }
        // 10000 short fixed lines in each layer, all displayed.
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> at(-150.0, 150.0), step(-7.0, 7.0);
        for (int l = 0; l < kLayers; ++l)
            for (int i = 0; i < 10000; ++i) {
                const double x = at(gen), y = at(gen);
                p.fig.fix_dat[l].append({0, x, y, x + step(gen), y + step(gen), 0, double(1 + (i + l) % 15)});
            }
        // A 1600 x 1000 pixel canvas fitted to everything.
        form.Picture1.move({120, 1200, 1600 * 15, 1000 * 15});
        auto c = std::make_unique<qtbind::RasterCanvas>();
        canvas = c.get();
        form.Picture1.set_canvas(std::move(c));
        fit_view_all(form.rd());
        draw_fiX(form.rd());
        canvas->flush();
    }
};

// Two cursor positions on the outline, alternately, so that no move is
// passed over as unchanged; the foot of each falls inside its line, so the
// crossing pass runs as well.
std::array<float, 2> cursor(int k) {
    const int i = k % 2 == 0 ? 1234 : 7777;
    const auto a = outline_vertex(i), b = outline_vertex(i + 1);
    return {static_cast<float>((a[0] + b[0]) / 2), static_cast<float>((a[1] + b[1]) / 2)};
}

void run_moves(benchmark::State& state, Scene& s, int buttons) {
    int k = 0;
    for (auto _ : state) {
        const auto c = cursor(k++);
        s.form.Picture1.mouse_move(buttons, 0, c[0], c[1]);
        s.canvas->flush();
    }
    benchmark::DoNotOptimize(s.form.snap_x);
}

// The tools that snap to the preview list: sline (rubber line), srec
// (rectangle) and circle (36-chord preview), during a drag.
void BM_PointerMovePreviewSnap(benchmark::State& state) {
    static const char* const kTools[] = {"sline", "srec", "circle"};
    Scene s;
    s.prog->mode.cmd_word = kTools[state.range(0)];
    s.prog->mode.act_plane = 3;
    const auto start = cursor(1);
    s.form.Picture1.mouse_move(0, 0, start[0], start[1]);
    s.form.Picture1.mouse_down(1, 0, start[0], start[1]);
    run_moves(state, s, 1);
    state.SetLabel(kTools[state.range(0)]);
}
BENCHMARK(BM_PointerMovePreviewSnap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same with the grid on: its lines join the candidates.
void BM_PointerMovePreviewSnapGrid(benchmark::State& state) {
    Scene s;
    GridState& g = s.form.redraw_state.grid;
    for (int k = -100; k <= 100; ++k) {
        g.grid_lines.append({0, 1.5 * k, -150, 1.5 * k, 150});
        g.grid_lines.append({0, -150, 1.5 * k, 150, 1.5 * k});
    }
    g.grid_flag = 1;
    s.prog->mode.cmd_word = "sline";
    run_moves(state, s, 0);
    state.counters["grid_lines"] = g.grid_cnt;
}
BENCHMARK(BM_PointerMovePreviewSnapGrid)->Unit(benchmark::kMillisecond);

// The line tool: the nearest end among the 40000 fixed lines.
void BM_PointerMoveLineEnd(benchmark::State& state) {
    Scene s;
    s.prog->mode.cmd_word = "line";
    run_moves(state, s, 0);
}
BENCHMARK(BM_PointerMoveLineEnd)->Unit(benchmark::kMillisecond);

// The base-point move: nearest of the 40000 fixed lines and the crossing
// pass over them.
void BM_PointerMoveBaseSnap(benchmark::State& state) {
    Scene s;
    s.prog->mode.cmd_word = "base_move";
    run_moves(state, s, 0);
}
BENCHMARK(BM_PointerMoveBaseSnap)->Unit(benchmark::kMillisecond);

}  // namespace
