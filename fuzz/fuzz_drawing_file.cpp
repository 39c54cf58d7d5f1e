// Fuzzes the drawing-file reader; what it accepts is written back and must
// read back to the same figures, bit for bit.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_util.h"
#include "main_program/cad_exchange/drawing_file.h"

using namespace lmx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const HeaderRule rule = (data[0] & 1) != 0 ? HeaderRule::skip_preamble : HeaderRule::first_line;
    const DrawingData d = parse_drawing(fuzz::as_text(data + 1, size - 1), rule);
    if (!d.ok()) return 0;

    std::array<int, kLayers> per_layer{};
    for (const auto& f : d.figures) {
        fuzz::check(f.layer >= 0 && f.layer < kLayers, "layer in 0..3");
        fuzz::check(++per_layer[f.layer] <= 10000, "at most 10000 figures a layer");
    }
    if (!comment_storable(d.comment)) return 0;

    static auto prog = std::make_unique<Program>();
    for (auto& t : prog->fig.fix_dat) t.clear();
    prog->fig.fix_cnt = {};
    fuzz::check(append_drawing(*prog, d) == 0, "every kept figure fits");

    const std::string again = format_drawing(prog->fig, kLx6Header, d.comment);
    const DrawingData back = parse_drawing(again, HeaderRule::first_line);
    fuzz::check(back.ok(), "what was written reads back");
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
            for (int c = 0; c < cols; ++c) {
                const double x = a[i]->v[c], y = b[i]->v[c];
                fuzz::check(std::memcmp(&x, &y, sizeof x) == 0 || (x == 0 && y == 0), "value kept bit for bit");
            }
    }
    return 0;
}
