// Program-wide values of the editing of fixed figures: the erase/trim (and
// CAD output) buffer, the undo/redo counters and the outline search values.
#pragma once

#include <cstdint>

#include "main_program/projection/figure_tables.h"

namespace lmx {

struct EditState {
    EditState() {
        ebuf.bind("ebuf", kFigRows, kRowCols, &ebuf_cnt);
        out_pt.bind("out_pt", 1001, 3, nullptr);
    }
    EditState(const EditState&) = delete;
    EditState& operator=(const EditState&) = delete;

    std::int16_t ebuf_cnt = 0;
    FigTable ebuf;                   // rows 0..10001 x cols 0..6, laid out like fix_dat

    std::int16_t undo_cnt = 0;
    std::int16_t redo_cnt = 0;

    std::int16_t out_fixed = 0;      // 1 once the outline dialog confirmed a closed outline

    // Outline search: out_pt rows 0..out_cnt (out_cnt is the last valid row,
    // not a count), column 0 kind, 1 x, 2 y.
    FigTable out_pt;                 // rows 0..1000 x cols 0..2
    std::int16_t out_cnt = 0;
    double out_st_x = 0.0;
    double out_st_y = 0.0;

    // Nearest-intersection searches.
    double int_x = 0.0;
    double int_y = 0.0;
    double int_sx = 0.0;
    double int_sy = 0.0;
    std::int16_t int_found = 0;

    template <class F>
    void for_each_table(F&& f) {
        f(ebuf);
        f(out_pt);
    }
};

}  // namespace lmx
