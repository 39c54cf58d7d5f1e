// Fuzzes the figure reader over arbitrary temp.dxf bytes: reading, the
// end-point snap and the writer over what was read. The first byte picks the
// reading's mode.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main_program/cad_exchange/dxf_reader.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "main_program/projection/figure_tables.h"

namespace {

class Sink : public lmx::dxf::FigureSink {
public:
    void row(long index, const lmx::dxf::FigureRow& r) override {
        if (index != static_cast<long>(rows.size())) __builtin_trap();
        rows.push_back(r);
    }
    void circle(long index, double, double, double) override {
        if (index < 0 || index > 150) __builtin_trap();
        ++circles;
    }
    bool ask_center_lines() override { return ++asked == 1; }

    std::vector<lmx::dxf::FigureRow> rows;
    int circles = 0;
    int asked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    lmx::dxf::ReadSettings s;
    s.three_view = (mode & 1) != 0;
    s.section = (mode & 2) != 0;
    s.center = (mode & 4) != 0 ? lmx::dxf::CenterLines::ask : lmx::dxf::CenterLines::add;
    s.rule.arc_dev_on = (mode & 8) != 0 ? 1 : 0;
    s.rule.arc_dev_num = (mode & 16) != 0 ? -3 : 12;
    s.base_x = 100;
    s.base_y = 200;
    s.last_row = s.section ? 1000 : 10001;

    Sink sink;
    const lmx::dxf::ReadResult r = lmx::dxf::read_figures(text, s, sink);
    if (sink.asked > 1) __builtin_trap();  // the question comes once a reading
    if (static_cast<long>(sink.rows.size()) > s.last_row + 1) __builtin_trap();
    if (r.rows < static_cast<long>(sink.rows.size()) && r.status == lmx::dxf::ReadStatus::ok) __builtin_trap();
    // A reading stopped at the drawing limit keeps nothing and names its line;
    // one that ends well gives only rows within the limit.
    using lmx::dxf::ReadStatus;
    if ((r.status == ReadStatus::out_of_range || r.status == ReadStatus::figure_out_of_range) &&
        (r.rows != s.first_row || r.circles != s.first_circle || r.line <= 0))
        __builtin_trap();
    if (r.status == lmx::dxf::ReadStatus::ok)
        for (const auto& row : sink.rows)
            for (double v : {row.x1, row.y1, row.x2, row.y2, row.cx, row.cy})
                if (!lmx::drawing_value_ok(v)) __builtin_trap();

    std::vector<lmx::dxf::SegEnds> ends;
    std::vector<lmx::dxf::OutLine> out;
    for (const auto& row : sink.rows) {
        ends.push_back({row.x1, row.y1, row.x2, row.y2});
        out.push_back({row.x1, row.y1, row.x2, row.y2, static_cast<double>(row.kind)});
    }
    lmx::dxf::snap_ends(ends, 0.001);

    std::vector<int> codes(out.size(), 0);
    lmx::dxf::chain_codes(out, (mode & 32) != 0, codes);
    const std::string written = lmx::dxf::r12_text(out, codes, "0", (mode & 32) != 0, 0.5f);
    Sink again;
    lmx::dxf::read_figures(written, lmx::dxf::ReadSettings{}, again);
    return 0;
}
