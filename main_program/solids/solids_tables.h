// Program-wide tables and values of the solids: the revolve profile and its
// visible lines, the extrusion's visible edges, the revolve outline and
// section rings, the cylinder axis and the revolve section parameters.
#pragma once

#include <array>
#include <cstdint>

#include "main_program/projection/figure_tables.h"

namespace lmx {

struct SolidsTables {
    SolidsTables() {
        rot_sect.bind("rot_sect", 1001, 6, &rot_sect_cnt);
        rot_vis.bind("rot_vis", kFigRows, 6, &rot_vis_cnt);
        side_vis.bind("side_vis", kFigRows, 6, &side_vis_cnt);
        pted.bind("pted", kFigRows, 6, &pted_cnt);
        far_line.bind("far_line", kFigRows, 6, nullptr);
        outl_line.bind("outl_line", 1001, 5, &outl_cnt);
        ring1_line.bind("ring1_line", 1001, 5, &ring1_cnt);
        ring2_line.bind("ring2_line", 1001, 5, &ring2_cnt);
    }
    SolidsTables(const SolidsTables&) = delete;
    SolidsTables& operator=(const SolidsTables&) = delete;

    std::int16_t rot_sect_cnt = 0;
    std::int16_t rot_vis_cnt = 0;
    std::int16_t side_vis_cnt = 0;
    std::int16_t pted_cnt = 0;
    std::int16_t outl_cnt = 0;
    std::int16_t ring1_cnt = 0;
    std::int16_t ring2_cnt = 0;

    FigTable rot_sect;    // revolve profile, rows 0..1000 x cols 0..5
    FigTable rot_vis;     // revolved body's visible lines, rows 0..10001 x cols 0..5
    FigTable side_vis;    // extrusion: visible pieces, rows 0..10001 x cols 0..5
    FigTable pted;        // extrusion: visible edges, rows 0..10001 x cols 0..5
    FigTable far_line;    // extrusion: far lines (rows as ptid), cols 0..5, col 5 facing mark
    FigTable outl_line;   // revolved body's silhouette, rows 0..1000 x cols 0..4
    FigTable ring1_line;  // first section ring, rows 0..1000 x cols 0..4
    FigTable ring2_line;  // second section ring

    std::array<double, 13> cen_axis{};  // cylinder axis: 1..4 x1, y1, x2, y2; 5..12 derived

    std::int16_t sect_mode = 0;   // 0 profile revolved, 1 picked section swept
    std::int16_t sect_warn = 0;
    double sect_turn = 1.0;
    std::int16_t sect_div = 12;
    std::int16_t axis_side = 1;   // 1 half above the axis, -1 below

    double hit_x = 0.0;           // nearest intersection of the extrusion searches
    double hit_y = 0.0;

    template <class F>
    void for_each_table(F&& f) {
        for (FigTable* t : {&rot_sect, &rot_vis, &side_vis, &pted, &far_line, &outl_line,
                            &ring1_line, &ring2_line})
            f(*t);
    }
};

}  // namespace lmx
