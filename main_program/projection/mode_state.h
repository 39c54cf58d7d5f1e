// Program-wide modes and settings: the command mode and canvas interaction of
// the drawing window, the menu-defaults settings and the start-up / CAD-link
// values. The projection reads the modes and settings, the editing the work folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main_program/projection/figure_tables.h"
#include "platform/forms/types.h"

namespace lmx {

// Command word and tool state.
struct ModeState {
    ModeState() { cir_prev.bind("cir_prev", 101, 5, nullptr, 1); }
    ModeState(const ModeState&) = delete;
    ModeState& operator=(const ModeState&) = delete;

    std::string cmd_word;            // "", "base_move", "move", "line", "trace", "sline", ...
    std::int16_t act_plane = 1;      // 1 left face YZ, 2 right face XZ, 3 top face XY
    std::int16_t tmeth = 1;          // 1 plane family, 2 extrude, 22 hollow, 3 revolve
    std::int16_t tmeth1_kind = 1;    // 1 plane, 2 cylinder, 3 cone, 4 none

    // Last nearest-line search (snap, trace, erase, trim, dialogs' hover).
    double near_idx = 0.0;
    std::int16_t near_end = 0;       // 1 start point, 2 end point
    double near_x = 0.0;
    double near_y = 0.0;

    std::int16_t trace_down = 0;     // 1 while the left button is held in the trace tool

    // Line, sline and srec drags.
    double drag_st_x = 0.0, drag_st_y = 0.0;
    double drag_ed_x = 0.0, drag_ed_y = 0.0;
    std::int16_t drag_moved = 0;
    double rect_c1_x = 0.0, rect_c1_y = 0.0;
    double rect_c2_x = 0.0, rect_c2_y = 0.0;

    // Selection and erase windows: corners 1..5 x coordinate 1 = x, 2 = y.
    std::array<std::array<double, 3>, 6> win_sel{};
    std::int16_t win_sel_st = 0;     // 0 none, 1 first corner set, 2 armed
    std::array<std::array<double, 3>, 6> win_del{};
    std::int16_t win_del_st = 0;

    // Canvas pan and pointer-move guard.
    std::int16_t mid_pan = 0;
    double pan_x0 = 0.0;
    double pan_y0 = 0.0;
    std::int16_t mm_busy = 0;

    // Circle tool preview: rows 1..cir_div (at most 100) x cols 1..4; its
    // row count is cir_div, so the table has no count of its own.
    double circle_dia = 10.0;
    FigTable cir_prev;               // rows 0..100 x cols 0..4

    std::int16_t cen_pt_show = 0;    // check box "中心点の表示" ticked

    std::int16_t wheel_target = 0;   // 0 drawing window, 1 PlanView, 2 auto_pt
    std::int16_t wheel_busy = 0;     // -1 while a wheel step runs
    // Zoom hooks of the windows the wheel drives, by wheel_target; each
    // window sets its pair in its Load and clears it in its Unload.
    struct WheelHooks {
        std::function<void()> up;    // wheel turned towards the user
        std::function<void()> down;  // wheel turned away from the user
    };
    std::array<WheelHooks, 3> wheel_hooks{};

    template <class F>
    void for_each_table(F&& f) { f(cir_prev); }
};

// Settings kept in LUMAREX6.MNU and Lumarex.ini (start-up defaults).
// The axis angles live in AxisState, the layer and colour in FigureTables,
// op_depth and fig_ang_no in ProjState, the perspective values in PersState.
struct MenuSettings {
    std::int16_t org_ang_no = 0;     // axis-angle preset of the settings dialog
    std::int16_t cir_div = 36;       // chords of a full circle
    std::int16_t dev_tyuu_num = 36;  // divisions of projected cylinder and cone circles
    double snap_tol = 0.001;
    std::int16_t arc_dev_on = 1;
    std::int16_t arc_dev_num = 12;
    double lim_ang = 45.0;
    double lim_rad = 100.0;
    double lim_len = 10.0;
    double isom_tol = 0.001;
    std::int16_t isom_mode_run = 0;  // 0 strict, 1 loose, 2 looser
    std::int16_t isom_mode = 0;
    std::int16_t hide_ext_off = 0;
    std::int16_t file_io_std = 0;
    std::int16_t out_layer_no = 0;
    std::string out_layer = "0";
    std::int16_t out_scale_no = 0;
    double out_scale_mul = 1.0;
    float pl_width_val = 0.5f;
    std::int16_t pline_all = 0;
    std::int32_t autopt_h = 0;       // twips, 0 = design size
    std::int32_t autopt_w = 0;
    std::int16_t cen_pt_size = 0;
    std::int16_t center_add = 0;     // 0 ask, 1 add, 2 do not add

    // Lumarex.ini [General]
    std::int16_t search_max = 500;
    std::int16_t mouse_icon = 0;
};

// Start-up, work folder and CAD-link values.
struct LinkState {
    std::string app_dir;             // folders keep their trailing separator
    std::string work_dir;
    std::string tmp_prefix = "LUMAREX_TMP_";

    // CADLINK.INI cache (rows 1..100) and the selected CAD record.
    std::int16_t cadlink_sel = 0;
    std::array<std::string, 101> cadlink_rows{};
    std::int16_t cadlink_row_cnt = 0;
    std::vector<std::string> cadlink_rows_beyond;  // rows after the 100th, kept for the rewrite
    std::string cad_name;
    std::string link_exe;
    std::string cad_out_bmp;
    std::string utl_exe;
    std::string utl_bmp;

    std::int16_t link_step = 0;      // code of the pending request
    std::string pick_str;            // answer's value text
    std::string pick_str1;           // first point of a two-point request

    std::string start_dir;           // drawing-data file named on the command line
    std::string start_file;

    float form1_left = 0.0f;         // remembered place of the drawing window, twips
    float form1_top = 720.0f;
    std::int32_t frame_add_h = 0;    // twips
    std::int32_t frame_add_w = 0;
};

// The wheel handling every window that zooms with the wheel installs: a turn
// towards the user (delta < 0) runs the up hook, any other turn the down hook,
// of the window named by wheel_target (1 PlanView, 2 auto_pt, else the
// drawing window), whichever window the wheel was turned over. A turn while a
// hook still runs is passed over.
void wheel_wnd_proc(ModeState& m, const forms::WheelEvent& e);

}  // namespace lmx
