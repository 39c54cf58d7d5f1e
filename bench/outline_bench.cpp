// The closed-outline search (auto_outline) over lines where every way dies:
// a zigzag of `lines` lines, each crossing the next just before its end and
// drawn `copies` times (as the side edges of a section's doubled points
// are), searched from the first line's open end. A walk that goes down
// every copy of every way needs about copies^lines crossing searches.
// Beside it a star of `lines` points with every edge drawn twice, searched
// from a point.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "main_program/editing/outline_search.h"
#include "main_program/program.h"
#include "platform/forms/prompter.h"

namespace {

using namespace lmx;
using Seg = std::array<double, 4>;

std::vector<Seg> doubled_chain(int m, int copies) {
    std::vector<Seg> out;
    for (int i = 0; i < m; ++i) {
        const double y1 = i % 2 == 0 ? -0.1 : 1.1, y2 = i % 2 == 0 ? 1.1 : -0.1;
        for (int c = 0; c < copies; ++c) out.push_back({i - 0.1, y1, i + 1.1, y2});
    }
    return out;
}

std::vector<Seg> doubled_star(int points) {
    std::vector<Seg> out;
    const auto vertex = [points](int i) {
        const double a = std::numbers::pi * i / points;
        const double r = i % 2 == 0 ? 20.0 : 5.0;
        return std::array<double, 2>{r * std::cos(a), r * std::sin(a)};
    };
    for (int i = 0; i < 2 * points; ++i) {
        const auto a = vertex(i), b = vertex(i + 1);
        out.push_back({a[0], a[1], b[0], b[1]});
        out.push_back({a[0], a[1], b[0], b[1]});
    }
    return out;
}

void run_search(benchmark::State& state, const std::vector<Seg>& lines) {
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i);
        p.fig.fig_line(row, 0) = 0;
        for (int c = 0; c < 4; ++c) p.fig.fig_line(row, c + 1) = lines[i][static_cast<std::size_t>(c)];
    }
    p.fig.wk_cnt = static_cast<std::int16_t>(lines.size());
    forms::ScriptedPrompter prompter;
    prompter.set_auto_ok(true);
    EditState& e = p.edit;
    for (auto _ : state) {
        e.out_st_x = lines[0][0];
        e.out_st_y = lines[0][1];
        e.out_cand[0][0] = {lines[0][2], lines[0][3]};
        e.out_pt(0, 0) = 0;
        e.out_pt(0, 1) = e.out_st_x;
        e.out_pt(0, 2) = e.out_st_y;
        auto_outline(p, prompter);
    }
    state.counters["result"] = e.out_result;
    state.counters["cnt"] = e.out_cnt;
}

void BM_OutlineSearchDoubledChain(benchmark::State& state) {
    run_search(state, doubled_chain(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_OutlineSearchDoubledChain)
    ->ArgNames({"lines", "copies"})
    ->Args({12, 2})
    ->Args({16, 2})
    ->Args({20, 2})
    ->Args({24, 2})
    ->Args({12, 3})
    ->Args({14, 3})
    ->Unit(benchmark::kMillisecond);

void BM_OutlineSearchDoubledStar(benchmark::State& state) {
    run_search(state, doubled_star(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OutlineSearchDoubledStar)->ArgNames({"points"})->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace
