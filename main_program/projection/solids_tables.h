// Program-wide tables and values of the solids: the revolve profile and its
// visible lines, the extrusion's visible edges, the revolve outline and
// section rings, the cylinder axis and the revolve section parameters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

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
        keep_line.bind("keep_line", kFigRows, 5, &keep_cnt);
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
    std::int16_t keep_cnt = 0;

    FigTable rot_sect;    // revolve profile, rows 0..1000 x cols 0..5
    FigTable rot_vis;     // revolved body's visible lines, rows 0..10001 x cols 0..5
    FigTable side_vis;    // extrusion: visible pieces, rows 0..10001 x cols 0..5
    FigTable pted;        // extrusion: visible edges, rows 0..10001 x cols 0..5
    FigTable far_line;    // extrusion: far lines (rows as ptid), cols 0..5, col 5 facing mark
    FigTable outl_line;   // revolved body's silhouette, rows 0..1000 x cols 0..4
    FigTable ring1_line;  // first section ring, rows 0..1000 x cols 0..4
    FigTable ring2_line;  // second section ring
    FigTable keep_line;   // scratch of the clip and the outline search, rows 0..10001 x cols 0..4

    std::array<double, 13> cen_axis{};  // cylinder axis: 1..4 x1, y1, x2, y2; 5..12 derived

    std::int16_t sect_mode = 0;   // 0 profile revolved, 1 picked section swept
    std::int16_t sect_warn = 0;
    double sect_turn = 1.0;
    std::int16_t sect_div = 12;
    std::int16_t axis_side = 1;   // 1 half above the axis, -1 below
    std::int16_t sect_saved = 0;  // 1 once the oriented outline went back into fig_line

    double hit_x = 0.0;           // nearest intersection of the extrusion searches
    double hit_y = 0.0;
    std::int16_t rot_ang_over = 0;  // 1: the active face is turned too far for a solid

    // Revolve ring parameters.
    double ring_rad = 0.0;        // radius |y| of a preview or fix circle
    double ring_ofs = 0.0;        // signed y: sideways offset of a section
    double ring_pos = 0.0;        // x: depth at which the ring is placed
    std::int16_t last_ring = 0;   // 1 while the ring at the end of the last profile line is built

    // Revolve fix, current segment and the previous one.
    std::array<std::array<double, 5>, 2> tan_line{};  // cols 1..4 of the two tangent lines
    std::int16_t tan_idx0 = 0, tan_idx1 = 0;
    std::int16_t prev_tan_idx0 = 0, prev_tan_idx1 = 0;
    std::int16_t rad_change = 0;
    std::int16_t rad0_start = 0, rad0_end = 0;
    std::int16_t ring1_inside = 0, ring2_inside = 0;
    std::int16_t prev_ring1_inside = 0, prev_ring2_inside = 0;
    std::int16_t seg_continues = 0;

    // What the solids ask of the drawing window beyond its redraw values.
    // Unset members fall back to the redraw window's plain message box and to
    // zeroing the turn angles directly.
    struct WindowHooks {
        std::function<void(const std::string&)> error_message;     // OK box, error icon
        std::function<std::string(int)> angle_field;               // 1 x_sl_ang, 2 y_sl_ang, 3 z_sl_ang
        std::function<void(int, const std::string&)> set_angle_field;  // its change handler runs
        std::function<void(bool)> busy_cursor;                     // true hourglass, false command cursor
        // ProgressBar1: visible, Max (Min 0) and Value.
        std::function<void(bool visible, int max, int value)> progress;
    };
    WindowHooks hooks;

    template <class F>
    void for_each_table(F&& f) {
        for (FigTable* t : {&rot_sect, &rot_vis, &side_vis, &pted, &far_line, &outl_line,
                            &ring1_line, &ring2_line, &keep_line})
            f(*t);
    }
};

}  // namespace lmx
