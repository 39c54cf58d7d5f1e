// Fuzzes the undo snapshot reader; a snapshot it accepts, written again and
// read back, settles after one round.
#include <memory>

#include "fuzz_util.h"
#include "main_program/editing/undo.h"
#include "main_program/program.h"

using namespace lmx;

namespace {

// Each row's six values go to columns 1 to 6 of fix_dat, and fix_cnt takes the row count; rows
// past it keep what an earlier input left.
void load(FigureTables& fig, const FixSnapshot& s) {
    for (int layer = 0; layer < kLayers; ++layer) {
        const auto& rows = s.layers[static_cast<std::size_t>(layer)];
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int c = 1; c <= 6; ++c) fig.fix_dat[layer](static_cast<int>(i), c) = rows[i][c - 1];
        // The caller has checked at most 10000 rows, which fits in int16_t.
        fig.fix_cnt[layer] = static_cast<std::int16_t>(rows.size());
    }
}

std::optional<FixSnapshot> round(FigureTables& fig, const FixSnapshot& s) {
    load(fig, s);
    const auto path = fuzz::scratch() / "again.lx$";
    fuzz::check(write_snapshot(path, fig, 'U'), "snapshot written");
    return read_snapshot(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto snap = read_snapshot(fuzz::as_file(fuzz::as_text(data, size), "in.lx$"));
    if (!snap) return 0;
    for (const auto& rows : snap->layers) fuzz::check(rows.size() <= 10000, "at most 10000 lines a layer");

    // Made once and reused for every input, so load only overwrites the rows it copies.
    static auto prog = std::make_unique<Program>();
    const auto once = round(prog->fig, *snap);
    fuzz::check(once.has_value(), "a written snapshot reads back");
    // The second round starts from the first one's result, so equal layers mean a snapshot stops
    // changing after one write.
    const auto twice = round(prog->fig, *once);
    fuzz::check(twice.has_value() && twice->layers == once->layers, "a snapshot settles after one round");
    return 0;
}
