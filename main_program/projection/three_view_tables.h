// Program-wide three-view tables and the automatic-isometric values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "main_program/projection/figure_tables.h"

namespace lmx {

inline constexpr int kViewRows = 10001;   // v3_line rows 0..10000
inline constexpr int kViewCirRows = 1001; // v3_cir rows 0..1000 (records in rows 1..n)

struct ThreeViewTables {
    ThreeViewTables() {
        for (int v = 0; v < 4; ++v) {
            const std::string n = "[" + std::to_string(v) + "]";
            v3_line[v].bind("v3_line" + n, kViewRows, 7, &v3_cnt[v]);
            v3_line_org[v].bind("v3_line_org" + n, kViewRows, 7, &v3_cnt_org[v]);
            v3_cir[v].bind("v3_cir" + n, kViewCirRows, 4, &v3_cir_cnt[v], 1);
            v3_cir_org[v].bind("v3_cir_org" + n, kViewCirRows, 4, &v3_cir_cnt_org[v], 1);
            v3_arc[v].bind("v3_arc" + n, kViewRows, 7, &v3_arc_cnt[v], 1);
        }
        edge3d.bind("edge3d", kFigRows, 7, &edge3d_cnt, 1);
        cyl3d.bind("cyl3d", kFigRows, 8, &cyl3d_cnt, 1);
        cir3d_a.bind("cir3d_a", kFigRows, 3, &cir3d_cnt, 1);
        cir3d_b.bind("cir3d_b", kFigRows, 3, &cir3d_cnt, 1);
        cir3d_c.bind("cir3d_c", kFigRows, 3, &cir3d_cnt, 1);
        iso3d_seg.bind("iso3d_seg", kFigRows, 5, nullptr);
    }
    ThreeViewTables(const ThreeViewTables&) = delete;
    ThreeViewTables& operator=(const ThreeViewTables&) = delete;

    std::int16_t view3_kind = 0;  // 0 single view; 1..3 three-view mode, the view picked last

    // Views 1 front, 2 side, 3 top or bottom (index 0 unused).
    std::array<std::int16_t, 4> v3_cnt{};
    std::array<std::int16_t, 4> v3_cnt_org{};
    std::array<std::int16_t, 4> v3_cir_cnt{};
    std::array<std::int16_t, 4> v3_cir_cnt_org{};
    std::array<std::int16_t, 4> v3_arc_cnt{};
    std::array<FigTable, 4> v3_line;      // rows 0..10000 x cols 0..6
    std::array<FigTable, 4> v3_line_org;  // as captured
    std::array<FigTable, 4> v3_cir;       // rows 1..n: col 1 cx, 2 cy, 3 r
    std::array<FigTable, 4> v3_cir_org;
    std::array<FigTable, 4> v3_arc;       // arc-run chords, rows 1..n
    std::array<double, 4> v3_min_x{}, v3_min_y{}, v3_max_x{}, v3_max_y{};

    // View flags of the three-view dialog.
    std::int16_t v3_front = 0, v3_left = 0, v3_right = 0, v3_top = 0, v3_bottom = 0;
    std::int16_t v3_bottom_flip = 0;
    std::int16_t v3_req_front = 0, v3_req_left = 0, v3_req_right = 0, v3_req_top = 0,
                 v3_req_bottom = 0;
    std::int16_t v3_pick_done = 0;
    std::int16_t v3_has_front = 0, v3_has_side = 0, v3_has_tb = 0;

    // Automatic isometric run.
    std::int16_t isom_on = 0;
    std::int16_t isom_cancel = 0;

    // 3D wireframe (a depth, b negated lateral, c height; 999999 = unknown).
    std::int16_t edge3d_cnt = 0;
    std::int16_t cir3d_cnt = 0;
    std::int16_t cyl3d_cnt = 0;
    FigTable edge3d;      // rows 1..edge3d_cnt x cols 0..6
    FigTable cyl3d;       // rows 1..cyl3d_cnt x cols 0..7
    FigTable cir3d_a;     // rows 1..cir3d_cnt x ends 0..2
    FigTable cir3d_b;
    FigTable cir3d_c;
    std::vector<double> cir3d_r = std::vector<double>(kFigRows);
    std::vector<std::int16_t> cir3d_dir = std::vector<std::int16_t>(kFigRows);  // 1 a, 2 b, 3 c

    // Display segments: rows 0 .. edge3d_cnt + 2 * cir3d_cnt - 1, cols 0..4.
    FigTable iso3d_seg;

    // Arc centres recorded by the arc steps of a run (rows 1..arc_cen_cnt).
    std::int16_t arc_cen_cnt = 0;
    std::vector<double> arc_cen_a = std::vector<double>(10001);
    std::vector<double> arc_cen_b = std::vector<double>(10001);
    std::vector<double> arc_cen_c = std::vector<double>(10001);

    // 1 while an automatic run is going (its yields must not start another).
    std::int16_t isom_running = 0;

    double org3d_x = 0.0;  // 3D base point
    double org3d_y = 0.0;
    double org3d_z = 0.0;

    template <class F>
    void for_each_table(F&& f) {
        for (int v = 0; v < 4; ++v) {
            f(v3_line[v]);
            f(v3_line_org[v]);
            f(v3_cir[v]);
            f(v3_cir_org[v]);
            f(v3_arc[v]);
        }
        for (FigTable* t : {&edge3d, &cyl3d, &cir3d_a, &cir3d_b, &cir3d_c, &iso3d_seg}) f(*t);
    }
};

}  // namespace lmx
