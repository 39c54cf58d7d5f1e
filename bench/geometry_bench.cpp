// Segment intersection and point-in-outline tests of the geometry library.
#include "main_program/projection/geometry.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Row = std::array<double, 6>;

// Endpoints are uniform in the square from -100 to 100; columns 0 and 5 stay zero. The fixed seed
// makes every run test the same segments.
std::vector<Row> random_segments(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-100.0, 100.0);
    std::vector<Row> rows(static_cast<std::size_t>(n));
    for (Row& r : rows) r = {0, d(gen), d(gen), d(gen), d(gen), 0};
    return rows;
}

// Closed star-shaped outline with `n` vertices, wavy so that a horizontal ray
// meets several edges.
std::vector<Row> star_outline(int n) {
    // The radius swings between 70 and 130 as 9 waves go round; the modulo joins the last vertex
    // back to vertex 0, closing the outline.
    std::vector<Row> rows;
    auto vertex = [n](int i) {
        const double a = 2.0 * lmx::kPi * i / n;
        const double r = 100.0 * (1.0 + 0.3 * std::sin(9.0 * a));
        return std::array<double, 2>{r * std::cos(a), r * std::sin(a)};
    };
    for (int i = 0; i < n; ++i) {
        const auto p = vertex(i);
        const auto q = vertex((i + 1) % n);
        rows.push_back({0, p[0], p[1], q[0], q[1], 0});
    }
    return rows;
}

// Tests each unordered pair once: 256 segments give 256 * 255 / 2 = 32640 calls per iteration.
void BM_SegCrossPairs(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Row> segs = random_segments(n, 7);
    lmx::GeomRecords rec;
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < n; ++i) {
            const Row& a = segs[static_cast<std::size_t>(i)];
            for (int j = i + 1; j < n; ++j) {
                const Row& b = segs[static_cast<std::size_t>(j)];
                lmx::seg_cross(rec, a[1], a[2], a[3], a[4], b[1], b[2], b[3], b[4]);
                // A pair counts as a hit when seg_cross leaves a crossing x other than kNoResult
                // in the records.
                hits += rec.crs_x != lmx::kNoResult;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (static_cast<int64_t>(n) * (n - 1) / 2));
}
BENCHMARK(BM_SegCrossPairs)->Arg(256)->Arg(1024);

// The test function is a template argument, so one body times the three tests registered below.
template <bool (*Test)(const lmx::EdgeTable&, int, double, double)>
void BM_PointInOutline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Row> outline = star_outline(n);
    const lmx::EdgeTable table(outline.data());
    std::mt19937 gen(11);
    // Probes reach 140, beyond the outline's largest radius of 130, so both inside and outside
    // points are tested. The 256 probes are used in turn.
    std::uniform_real_distribution<double> d(-140.0, 140.0);
    std::vector<std::array<double, 2>> probes(256);
    for (auto& p : probes) p = {d(gen), d(gen)};
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& p = probes[k++ % probes.size()];
        benchmark::DoNotOptimize(Test(table, n, p[0], p[1]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointInOutline<lmx::in_chk_t5>)->Name("BM_InChkT5_Outline")->Arg(1000);
BENCHMARK(BM_PointInOutline<lmx::out_chk_t1>)->Name("BM_OutChkT1_Outline")->Arg(1000);
BENCHMARK(BM_PointInOutline<lmx::out_chk_t4>)->Name("BM_OutChkT4_Outline")->Arg(1000);

}  // namespace
