// DXF exchange files: reading temp.dxf into the source figures and writing
// the output lines as DXF R12.
//
// The reading benchmarks write their temp.dxf (10000 mixed entities) to
// $TMPDIR/lmx_dxf_bench/temp.dxf; bench/ezdxf_read.py times another reader on
// that same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/dxf_reader.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "main_program/program.h"
#include "platform/forms/prompter.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace {

using namespace lmx;

// Creates the scratch folder under the system temp directory on each call; create_directories
// leaves an existing folder as it is, so repeated calls are harmless.
std::filesystem::path bench_dir() {
    const auto dir = std::filesystem::temp_directory_path() / "lmx_dxf_bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// Appends one DXF group as two lines, the group code and then its value, each ended by CR LF.
void add(std::string& s, const char* code, const std::string& value) {
    s += code;
    s += "\r\n";
    s += value;
    s += "\r\n";
}

// Every number in the generated text is converted by vb::cstr.
std::string n(double v) { return vb::cstr(v); }

// 10000 entities laid out in a grid, as an AutoCAD export writes them
// (handles, subclass markers): 4000 lines, 2500 arcs, 1500 circles, 1000
// LWPOLYLINEs and 1000 POLYLINEs, the polylines with bulges.
std::string mixed_dxf() {
    // The header holds only $ACADVER; the ENTITIES section then follows.
    std::string s;
    add(s, "  0", "SECTION");
    add(s, "  2", "HEADER");
    add(s, "  9", "$ACADVER");
    add(s, "  1", "AC1015");
    add(s, "  0", "ENDSEC");
    add(s, "  0", "SECTION");
    add(s, "  2", "ENTITIES");
    // Each entity takes the next handle, written in upper-case hex, including every VERTEX and
    // SEQEND, so the first LINE gets 100 and the numbers climb past the 10000 loop count.
    int handle = 0x100;
    // Writes the prelude shared by every entity: type, handle, owner group 330, the AcDbEntity
    // marker, layer 0 and then the entity's own subclass marker.
    const auto common = [&](const char* type, const char* subclass) {
        add(s, "  0", type);
        char h[16];
        std::snprintf(h, sizeof h, "%X", handle++);
        add(s, "  5", h);
        add(s, "330", "1F");
        add(s, "100", "AcDbEntity");
        add(s, "  8", "0");
        add(s, "100", subclass);
    };
    // Entities sit on a 100 by 100 grid with a 50-unit pitch; for example i = 234 gives x = 34 *
    // 50 + 0.25 = 1700.25 and y = 2 * 50 + 0.5 = 100.5.
    for (int i = 0; i < 10000; ++i) {
        const double x = (i % 100) * 50.0 + 0.25;
        const double y = (i / 100) * 50.0 + 0.5;
        // i % 10 from 0 to 3 gives the 4000 lines.
        if (i % 10 < 4) {
            common("LINE", "AcDbLine");
            add(s, " 10", n(x));
            add(s, " 20", n(y));
            add(s, " 30", "0.0");
            add(s, " 11", n(x + 30));
            add(s, " 21", n(y + 20));
            add(s, " 31", "0.0");
        } else if (i % 10 < 6 || i % 20 == 6) {
            common("ARC", "AcDbCircle");
            add(s, " 10", n(x));
            add(s, " 20", n(y));
            add(s, " 30", "0.0");
            // Radius runs from 10 to 16, the start angle from 0 to 89 and the end angle from 90 to
            // 269.
            add(s, " 40", n(10 + i % 7));
            add(s, "100", "AcDbArc");
            add(s, " 50", n(i % 90));
            add(s, " 51", n(90 + i % 180));
        } else if (i % 10 < 8) {
            common("CIRCLE", "AcDbCircle");
            add(s, " 10", n(x));
            add(s, " 20", n(y));
            add(s, " 30", "0.0");
            add(s, " 40", n(5 + i % 11));
        } else if (i % 10 == 8) {
            common("LWPOLYLINE", "AcDbPolyline");
            // Group 90 is the vertex count of 4, and 70 = 1 marks the outline closed; a 42 bulge
            // is written only where it is nonzero, so only the second (0.4) and fourth (-0.2)
            // vertices carry one.
            add(s, " 90", "4");
            add(s, " 70", "     1");
            add(s, " 43", "0.0");
            const double pts[4][3] = {{0, 0, 0}, {20, 0, 0.4}, {20, 20, 0}, {0, 20, -0.2}};
            for (const auto& p : pts) {
                add(s, " 10", n(x + p[0]));
                add(s, " 20", n(y + p[1]));
                if (p[2] != 0) add(s, " 42", n(p[2]));
            }
        } else {
            common("POLYLINE", "AcDb2dPolyline");
            // Group 66 = 1 says VERTEX entities follow, each with its own prelude and handle, and
            // SEQEND ends the list; 70 = 0 leaves it open, and only the first vertex has a bulge
            // (0.3).
            add(s, " 66", "     1");
            add(s, " 10", "0.0");
            add(s, " 20", "0.0");
            add(s, " 30", "0.0");
            add(s, " 70", "     0");
            const double pts[3][3] = {{0, 0, 0.3}, {25, 5, 0}, {40, 30, 0}};
            for (const auto& p : pts) {
                common("VERTEX", "AcDbVertex");
                add(s, "100", "AcDb2dVertex");
                add(s, " 10", n(x + p[0]));
                add(s, " 20", n(y + p[1]));
                add(s, " 30", "0.0");
                if (p[2] != 0) add(s, " 42", n(p[2]));
            }
            common("SEQEND", "AcDbEntity");
        }
    }
    add(s, "  0", "ENDSEC");
    add(s, "  0", "EOF");
    return s;
}

// The text is built once, on the first call, and that call also writes it to temp.dxf in
// bench_dir; later calls return the same string without touching the file.
const std::string& mixed_text() {
    static const std::string text = [] {
        std::string t = mixed_dxf();
        text::write_bytes_atomic(bench_dir() / "temp.dxf", t);
        return t;
    }();
    return text;
}

// Sums x1 of every row so the reader's output is used; circle records are ignored.
class CountSink : public dxf::FigureSink {
public:
    void row(long, const dxf::FigureRow& r) override { sum += r.x1; }
    void circle(long, double, double, double) override {}
    double sum = 0;
};

// The reader core alone: groups, entities and chords, rows handed to a sink.
void BM_DxfReadCore(benchmark::State& state) {
    const std::string& text = mixed_text();
    dxf::ReadSettings s;
    s.center = dxf::CenterLines::skip;
    for (auto _ : state) {
        CountSink sink;
        const dxf::ReadResult r = dxf::read_figures(text, s, sink);
        benchmark::DoNotOptimize(r.rows);
        benchmark::DoNotOptimize(sink.sum);
    }
    // Throughput is reported per input byte: iterations times the length of the text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DxfReadCore)->Unit(benchmark::kMillisecond);

// The whole reading as the palette runs it: file, rows into fig_line (cap
// at 10000 with its message), end-point snap, fig_save.
void BM_Dxfin(benchmark::State& state) {
    // Called only for its side effect, so temp.dxf exists in the folder that work_dir points at
    // below.
    mixed_text();
    auto p = std::make_unique<Program>();
    p->link.work_dir = bench_dir().string() + "/";
    p->settings.center_add = 2;
    forms::ScriptedPrompter ui;
    // Every prompt, such as the message at the 10000-row cap, is answered OK, so no iteration
    // waits for input.
    ui.set_auto_ok(true);
    for (auto _ : state) {
        // Both counts go back to zero so that each pass reads into empty tables and not after the
        // rows of the previous pass.
        p->fig.sel_cnt = 0;
        p->fig.cir_cnt = 0;
        dxfin(*p, ui);
        benchmark::DoNotOptimize(p->fig.fig_save(9999, 1));
    }
    state.counters["rows"] = p->fig.sel_cnt;
}
BENCHMARK(BM_Dxfin)->Unit(benchmark::kMillisecond);

// The end-point snap over a full table of joined chords.
void BM_SnapFullTable(benchmark::State& state) {
    // A spiral of chords: chord i runs from radius i at angle 0.01 i to radius i + 1 at the next
    // angle. Its end is moved 0.0004 in x from the next chord's start, so every join is off by
    // 0.0004, inside the 0.001 tolerance.
    std::vector<dxf::SegEnds> base;
    for (int i = 0; i < 10000; ++i) {
        const double a = i * 0.01;
        base.push_back({std::cos(a) * i, std::sin(a) * i, std::cos(a + 0.01) * (i + 1) + 0.0004,
                        std::sin(a + 0.01) * (i + 1)});
    }
    for (auto _ : state) {
        // Copied on each pass so every run starts from the unsnapped table.
        std::vector<dxf::SegEnds> rows = base;
        dxf::snap_ends(rows, 0.001);
        benchmark::DoNotOptimize(rows.back().x1);
    }
}
BENCHMARK(BM_SnapFullTable)->Unit(benchmark::kMillisecond);

// 40000 fixed lines: 10000 squares, each a closed chain of four.
std::vector<dxf::OutLine> fixed_lines() {
    std::vector<dxf::OutLine> rows;
    for (int i = 0; i < 10000; ++i) {
        // A 100 by 100 grid of squares with side 12.125, a pitch of 30.5 by 30.25 and the corner
        // at -1500; the fifth field cycles through 0 to 15.
        const double x = (i % 100) * 30.5 - 1500, y = (i / 100) * 30.25 - 1500, d = 12.125;
        const double c = i % 16;
        // Each edge starts where the one before it ended, and the fourth returns to (x, y), so
        // each square is a closed chain.
        rows.push_back({x, y, x + d, y, c});
        rows.push_back({x + d, y, x + d, y + d, c});
        rows.push_back({x + d, y + d, x, y + d, c});
        rows.push_back({x, y + d, x, y, c});
    }
    return rows;
}

// Chain coding, the DXF text and the CP932 file written through a
// temporary name, as make_dxf and make_pline_dxf write it (no flush).
void BM_WriteR12(benchmark::State& state) {
    const bool all_polylines = state.range(0) != 0;
    const std::vector<dxf::OutLine> rows = fixed_lines();
    const auto file = bench_dir() / "tempout.dxf";
    // One code per row, filled by chain_codes on every pass.
    std::vector<int> codes(rows.size());
    for (auto _ : state) {
        dxf::chain_codes(rows, all_polylines, codes);
        const std::string text = dxf::r12_text(rows, codes, "0", all_polylines, 0.5f);
        text::write_text_file(file, text, nullptr, text::Sync::unsynced);
    }
    state.SetLabel(all_polylines ? "make_pline_dxf layout" : "make_dxf layout");
    // Items are the 40000 rows written on each pass.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_WriteR12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The DXF text alone, and the CP932 file of it alone (/1: flushed to the
// disk as settings and drawings are).
void BM_R12Text(benchmark::State& state) {
    const std::vector<dxf::OutLine> rows = fixed_lines();
    std::vector<int> codes(rows.size());
    // The codes are computed once, outside the loop, so only the text building is timed.
    dxf::chain_codes(rows, false, codes);
    for (auto _ : state) benchmark::DoNotOptimize(dxf::r12_text(rows, codes, "0", false, 0.5f));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_R12Text)->Unit(benchmark::kMillisecond);

void BM_R12File(benchmark::State& state) {
    const std::vector<dxf::OutLine> rows = fixed_lines();
    std::vector<int> codes(rows.size());
    dxf::chain_codes(rows, false, codes);
    const std::string text = dxf::r12_text(rows, codes, "0", false, 0.5f);
    const auto file = bench_dir() / "tempout.dxf";
    // Argument 1 writes durably, and argument 0 writes without a sync, as the exchange file is
    // written.
    const auto sync = state.range(0) != 0 ? text::Sync::durable : text::Sync::unsynced;
    for (auto _ : state) text::write_text_file(file, text, nullptr, sync);
    state.SetLabel(state.range(0) != 0 ? "flushed to the disk" : "as the exchange file");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_R12File)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
