// Program-wide values of the editing of fixed figures: the erase/trim (and
// CAD output) buffer, the undo/redo counters and the outline search values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "main_program/projection/figure_tables.h"

namespace lmx {

struct EditState {
    EditState() {
        ebuf.bind("ebuf", kFigRows, kRowCols, &ebuf_cnt);
        out_pt.bind("out_pt", 1001, 3, nullptr);
    }
    EditState(const EditState&) = delete;
    EditState& operator=(const EditState&) = delete;

    std::int16_t fix_exist = 0;      // 1 while some layer holds fixed figures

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

    // Outline search: per step (vertex) 0..1000 the far points of the
    // directions to try (out_cand, x and y of candidates 0..20), their count
    // and the one being tried; the lines hit at the step's nearest crossing
    // (int_hit, 0..20 a step) with the count of the last search.
    static constexpr int kOutSteps = 1001;
    static constexpr int kOutCands = 21;
    static constexpr int kOutHits = 21;
    struct OutCand {
        double x = 0.0;
        double y = 0.0;
    };
    std::vector<std::array<OutCand, kOutCands>> out_cand =
        std::vector<std::array<OutCand, kOutCands>>(kOutSteps);
    std::array<std::int16_t, kOutSteps> out_cand_cnt{};
    std::array<std::int16_t, kOutSteps> out_cand_idx{};
    std::vector<std::array<std::int16_t, kOutHits>> int_hit =
        std::vector<std::array<std::int16_t, kOutHits>>(kOutSteps);
    std::int16_t int_hit_cnt = 0;
    std::int16_t out_back = 0;     // 1 while the search backs up
    std::int16_t out_stop = 0;     // 1 ends the search at once
    std::int16_t out_result = 0;   // 0 none or cut off, 1 closed, 2 every way tried

    // Trace chain (rows of the display list), at most 501 lines, and the
    // lines joined to each chain position, at most 101 a position.
    static constexpr int kTraceMax = 501;
    static constexpr int kTraceCands = 101;
    std::array<std::int16_t, kTraceMax> trace_idx{};
    std::int16_t trace_cnt = 0;
    std::vector<std::array<std::int16_t, kTraceCands>> trace_cand =
        std::vector<std::array<std::int16_t, kTraceCands>>(kTraceMax);
    std::array<std::int16_t, kTraceMax> trace_cand_cnt{};
    double near_prev = -1.0;       // near_idx of the previous search (-1 none); 10000 after an erase click

    // Erase and trim hover and the trim state.
    std::int16_t near_hit = 0;     // 1 once a hover search has stored a nearest line
    std::int16_t trim_pick = 0;    // 1 from the split until the deletion has run
    // Trim walks: rows and entry ends (1 start, 2 end) of the pieces at
    // positions 0..cut_cnt, at most 1001 pieces; the *2 values a copy of
    // the first walk.
    static constexpr int kCutMax = 1001;
    std::array<std::int16_t, kCutMax> cut_idx{};
    std::array<std::int16_t, kCutMax> cut_end{};
    std::int16_t cut_cnt = 0;
    std::int16_t cut_found = 0;    // 1 when the walk ended on a crossing (int_x, int_y)
    std::array<std::int16_t, kCutMax> cut_idx2{};
    std::array<std::int16_t, kCutMax> cut_end2{};
    std::int16_t cut_cnt2 = 0;
    std::int16_t cut_found2 = 0;
    double cut2_x = 0.0;
    double cut2_y = 0.0;
    std::int16_t split_flag = 0;   // 1 when the picked line was split at the pick point
    std::int16_t split_end = 0;    // the end of the picked row at the pick point after the split
    std::int16_t trim_closed = 0;  // 1 when the first walk came back to its first piece
    std::int16_t trim_armed = 0;   // 1 when both walks are done and the deletion may run

    template <class F>
    void for_each_table(F&& f) {
        f(ebuf);
        f(out_pt);
    }
};

}  // namespace lmx
