/*
 * Implements the bounded row tables behind the figure model. FigTable::bind fixes a table's shape,
 * its first usable row, its append limit and the external count it shares. append_row writes at
 * first_row plus count and advances that count. Past the limit it refuses and notifies the
 * reporter once per run of refusals. FigureTables binds wk_dat, pti, ptid, pta and mir_dat all to
 * wk_cnt, so they always report the same row count.
 */
#include "main_program/projection/figure_tables.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lmx {

void FigTable::bind(std::string name, int rows, int cols, std::int16_t* count,
                    int first_row, int limit) {
    // Throws invalid_argument on a bad shape, before any member changes.
    if (rows <= 0 || cols <= 0 || first_row < 0 || first_row >= rows)
        throw std::invalid_argument("bad table shape: " + name);
    name_ = std::move(name);
    rows_ = rows;
    cols_ = cols;
    first_row_ = first_row;
    const int room = rows - first_row;
    // A negative limit, or one past the room, means the room. Example: 1001 rows with first_row 1
    // give room 1000.
    limit_ = (limit < 0 || limit > room) ? room : limit;
    count_ = count;
    refused_ = 0;
    // Rebinding replaces all data with zeros.
    data_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
}

void FigTable::out_of_range(int row, int col) const {
    throw std::out_of_range(name_ + "(" + std::to_string(row) + ", " + std::to_string(col) + ") out of range");
}

std::span<double> FigTable::row(int row) {
    return std::span<double>(&data_[index(row, 0)], static_cast<std::size_t>(cols_));
}

std::span<const double> FigTable::row(int row) const {
    return std::span<const double>(&data_[index(row, 0)], static_cast<std::size_t>(cols_));
}

// A table bound without a count reports 0.
int FigTable::count() const { return count_ ? *count_ : 0; }

void FigTable::clear() {
    if (count_) *count_ = 0;
    // Resetting refused_ lets the next refusal be reported again.
    refused_ = 0;
}

std::span<double> FigTable::append_row() {
    if (!count_) throw std::logic_error(name_ + " has no count to append to");
    return append_row(*count_, limit_);
}

std::span<double> FigTable::append_row(std::int16_t& count, int limit) {
    // A caller-given limit is clamped to the room below first_row_.
    limit = std::clamp(limit, 0, rows_ - first_row_);
    if (count < 0 || count >= limit) {
        // Only the first refused call reports; a later success resets refused_.
        if (++refused_ == 1 && reporter_ && *reporter_) (*reporter_)(*this, limit);
        return {};
    }
    refused_ = 0;
    // Example: with first_row 1 and count 0 the row written is row 1.
    std::span<double> r = row(first_row_ + count);
    ++count;
    return r;
}

bool FigTable::append(std::span<const double> cols) {
    // Extra columns throw; fewer columns leave the rest of the row as they were.
    if (static_cast<int>(cols.size()) > cols_)
        throw std::out_of_range(name_ + ": too many columns");
    std::span<double> r = append_row();
    if (r.empty()) return false;
    std::copy(cols.begin(), cols.end(), r.begin());
    return true;
}

bool FigTable::append_line(double x1, double y1, double x2, double y2) {
    // Column 0 is not written.
    if (cols_ < 5) throw std::out_of_range(name_ + ": no line columns");
    std::span<double> r = append_row();
    if (r.empty()) return false;
    r[1] = x1;
    r[2] = y1;
    r[3] = x2;
    r[4] = y2;
    return true;
}

FigureTables::FigureTables() {
    fig_line.bind("fig_line", kFigRows, 7, &proj_cnt);
    fig_save.bind("fig_save", kFigRows, 6, &sel_cnt);
    cir_tbl.bind("cir_tbl", kCirRows, 6, &cir_cnt);
    wk_dat.bind("wk_dat", kFigRows, 6, &wk_cnt);
    // These tables share wk_cnt, so an append to any one of them advances the count for all.
    pti.bind("pti", kFigRows, 6, &wk_cnt);
    ptid.bind("ptid", kFigRows, 6, &wk_cnt);
    pta.bind("pta", kFigRows, 6, &wk_cnt);
    mir_dat.bind("mir_dat", kFigRows, 6, &wk_cnt);
    tmp_dat.bind("tmp_dat", kFigRows, 6, &tmp_cnt);
    // fix_dat appends stop at kFixMaxLines, clamped to the table's room.
    for (int i = 0; i < kLayers; ++i)
        fix_dat[i].bind("fix_dat[" + std::to_string(i) + "]", kFixRows, 7, &fix_cnt[i], 0,
                        kFixMaxLines);
    pre_line.bind("pre_line", kFigRows, 6, &pre_cnt);
    for (int f = 0; f < 4; ++f) {
        const std::string n = "[" + std::to_string(f) + "]";
        pbox_line[f].bind("pbox_line" + n, 10001, 6, &pbox_cnt[f]);
        // pbox_cir starts at row 1, which matches the 1-based circle loops in the face box.
        pbox_cir[f].bind("pbox_cir" + n, 1001, 5, &pbox_cir_cnt[f], 1);
        pbox_pti[f].bind("pbox_pti" + n, 10001, 6, &pbox_pti_cnt[f]);
    }
}

bool FigureTables::has_shown_fig(const std::array<bool, kLayers>& layer_shown) const {
    for (int i = 0; i < kLayers; ++i)
        if (layer_shown[i] && fix_cnt[i] > 0) return true;
    return false;
}

}  // namespace lmx
