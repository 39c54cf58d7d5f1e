// Fuzzes the drawing-file reader and writer.
//
// Reading: what the reader accepts is written back and must read back to the
// same figures, bit for bit.
// Writing: the input's bytes become a comment and fixed figures of any
// values the program can hold (every bit pattern of a double); what the
// writer writes the reader must read back, value for value, and the writer
// must refuse exactly what the reader would refuse.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_util.h"
#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/program.h"
#include "platform/text.h"

using namespace lmx;

namespace {

// The layers emptied. Rows keep what they held (a 5-value figure leaves
// column 5 as its row held it), so each part has a program of its own.
Program& emptied(std::unique_ptr<Program>& prog) {
    if (!prog) prog = std::make_unique<Program>();
    for (auto& t : prog->fig.fix_dat) t.clear();
    return *prog;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

void read_then_write(const std::uint8_t* data, std::size_t size) {
    const HeaderRule rule = (data[0] & 1) != 0 ? HeaderRule::skip_preamble : HeaderRule::first_line;
    const DrawingData d = parse_drawing(fuzz::as_text(data + 1, size - 1), rule);
    if (!d.ok()) return;

    std::array<int, kLayers> per_layer{};
    for (const auto& f : d.figures) {
        fuzz::check(f.layer >= 0 && f.layer < kLayers, "layer in 0..3");
        fuzz::check(++per_layer[f.layer] <= 10000, "at most 10000 figures a layer");
    }
    if (!comment_storable(d.comment)) return;

    static std::unique_ptr<Program> read_prog;
    Program& prog = emptied(read_prog);
    fuzz::check(append_drawing(prog.fig, d) == 0, "every kept figure fits");

    const std::string again = format_drawing(prog.fig, kLx6Header, d.comment);
    const DrawingData back = parse_drawing(again, HeaderRule::first_line);
    fuzz::check(back.ok(), "what was written reads back");
    fuzz::check(back.ends_early == 0, "what was written ends after its last figure");
    fuzz::check(back.comment == d.comment, "comment kept");
    fuzz::check(back.figures.size() == d.figures.size(), "figure count kept");
    // The file keeps the figures of each layer in order; layers are written 0..3.
    const int cols = d.values == 5 ? 5 : kRowCols;
    for (int layer = 0; layer < kLayers; ++layer) {
        std::vector<const DrawingFigure*> a, b;
        for (const auto& f : d.figures)
            if (f.layer == layer) a.push_back(&f);
        for (const auto& f : back.figures)
            if (f.layer == layer) b.push_back(&f);
        fuzz::check(a.size() == b.size(), "figures of a layer kept");
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int c = 0; c < cols; ++c)
                fuzz::check(same_bits(a[i]->v[c], b[i]->v[c]), "value kept bit for bit");
    }
}

// Input: a comment length n, n comment bytes, then 8 bytes a value, seven
// values a figure, the figures dealt to the layers in turn.
void write_then_read(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min<std::size_t>(data[0], size - 1);
    const std::string comment(reinterpret_cast<const char*>(data + 1), n);
    static std::unique_ptr<Program> write_prog;
    Program& prog = emptied(write_prog);
    std::size_t figures = 0;
    for (std::size_t at = 1 + n; at + 8 * kRowCols <= size; at += 8 * kRowCols, ++figures) {
        const std::span<double> row = prog.fig.fix_dat[figures % kLayers].append_row();
        std::memcpy(row.data(), data + at, 8 * kRowCols);
    }

    const bool storable = comment_storable(comment);
    const bool beyond = first_value_beyond_limit(prog.fig).has_value();
    const std::filesystem::path file = fuzz::scratch() / "values.lx6";
    const bool written = write_drawing_file(file, prog.fig, comment);
    fuzz::check(written == (storable && !beyond), "the writer refuses exactly what the reader would refuse");
    if (!written) {
        if (beyond)
            fuzz::check(!parse_drawing(format_drawing(prog.fig, kLx6Header, ""), HeaderRule::first_line).ok(),
                        "a value the writer refuses is one the reader refuses");
        return;
    }

    const DrawingData d = read_drawing_file(file, HeaderRule::first_line);
    fuzz::check(d.ok(), "what the writer wrote reads back");
    fuzz::check(d.ends_early == 0, "what the writer wrote ends after its last figure");
    fuzz::check(d.comment == text::cp932_to_utf8(text::utf8_to_cp932(comment).value()).value(),
                "comment kept as the file's code page holds it");
    fuzz::check(d.figures.size() == figures, "figure count kept");
    std::array<int, kLayers> next{};
    for (const DrawingFigure& f : d.figures) {
        const FigTable& t = prog.fig.fix_dat[f.layer];
        const int row = next[f.layer]++;
        fuzz::check(row < prog.fig.fix_cnt[f.layer], "figures of a layer kept");
        for (int c = 0; c < kRowCols; ++c) fuzz::check(same_bits(f.v[c], t(row, c)), "value kept bit for bit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    read_then_write(data, size);
    write_then_read(data, size);
    return 0;
}
