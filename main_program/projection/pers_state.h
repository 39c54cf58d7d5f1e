// Program-wide perspective values: mode, parameter set, vanishing points,
// the wire model and perspective lines per face, and the result records.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "main_program/projection/figure_tables.h"
#include "main_program/projection/value_ranges.h"

namespace lmx {

// The six stored values' defaults, in their stored order: pers_rot,
// pers_dist, pers_side, pers_height, pers_view_ang, pers_target.
inline constexpr std::array<double, 6> kPersDefaults = {45.0, 100.0, 0.0, 100.0, 20.0, 100.0};
// The stored value k (in stored order) is one the settings dialog takes:
// one a drawing holds, the sight angle short of looking straight up or down.
inline constexpr std::size_t kPersTiltIndex = 4;
inline const ValueRange& pers_value_range(std::size_t k) {
    return k == kPersTiltIndex ? ranges::kPersTilt : ranges::kPersValue;
}
inline bool pers_value_ok(std::size_t k, double v) { return pers_value_range(k).contains(v); }

struct PersState {
    PersState() {
        for (int f = 0; f < 4; ++f) {
            const std::string n = "[" + std::to_string(f) + "]";
            pers_wire[f].bind("pers_wire" + n, kFigRows, 7, &pers_wire_cnt[f]);
            pers_proj[f].bind("pers_proj" + n, kFigRows, 5, &pers_wire_cnt[f]);
            pers_line[f].bind("pers_line" + n, kFigRows, 7, &pers_line_cnt[f]);
        }
    }
    PersState(const PersState&) = delete;
    PersState& operator=(const PersState&) = delete;

    std::int16_t pers_mode = 0;         // 1 while the perspective view is on
    std::int16_t pers_other_dirty = 0;  // 1: rebuild the other faces' lines first
    std::int16_t pers_outside = 0;      // 1 exterior view, 0 interior view

    // Parameter set (degrees and drawing units; lines 56..61 of LUMAREX6.MNU).
    double pers_rot = 45.0;
    double pers_dist = 100.0;
    double pers_side = 0.0;
    double pers_height = 100.0;
    double pers_view_ang = 20.0;
    double pers_target = 100.0;
    double pers_rot_r = 45.0 * std::atan(1.0) * 4.0 / 180.0;
    // The six stored values in their stored order.
    std::array<double*, 6> stored_values() {
        return {&pers_rot, &pers_dist, &pers_side, &pers_height, &pers_view_ang, &pers_target};
    }
    double pers_rot_c = 0.0;
    double pers_view_ang_r = 20.0 * std::atan(1.0) * 4.0 / 180.0;

    // Vanishing points; vp_code names the valid ones (1, 12, 13, 123).
    double vp1_x = 0.0, vp1_y = 0.0;
    double vp2_x = 0.0, vp2_y = 0.0;
    double vp3_x = 0.0, vp3_y = 0.0;
    std::int16_t vp_code = 0;

    // Per face 1..3 (index 0 unused).
    std::array<std::int16_t, 4> pers_wire_cnt{};  // also the filled rows of pers_proj
    std::array<std::int16_t, 4> pers_line_cnt{};
    std::array<FigTable, 4> pers_wire;  // cols 1..3 x1, y1, z1, 4..6 x2, y2, z2
    std::array<FigTable, 4> pers_proj;  // col 0 pers_seg code, 1..4 canvas line
    std::array<FigTable, 4> pers_line;  // 3D lines of the face drawing
    std::int16_t pers_cur_face = 0;

    // Result records.
    std::array<double, 5> pers_seg_res{};  // [0] code, [1..4] x1, y1, x2, y2
    std::array<double, 4> pers_pt_res{};   // [1] x, [2] y

    // The eye and the last projected point in the perspective frame.
    double pers_eye_x = 0.0, pers_eye_y = 0.0, pers_eye_z = 0.0;
    double pers_frame_u = 0.0, pers_frame_v = 0.0, pers_frame_w = 0.0;

    // The wire model's largest coordinate; 1 = rebuild the model at the next
    // preparation of the settings dialog.
    double pers_model_size = 0.0;
    std::int16_t pers_rebuild = 0;

    // The perspective frame's check boxes of the drawing window: "ｵﾌｾｯﾄ"
    // (off_chk_P) and "投影されたﾃﾞｰﾀ" (proj_chk_P). Unbound, both read unticked.
    std::function<bool()> off_chk_P;
    std::function<bool()> proj_chk_P;

    // Whether the turn leaves a horizontal axis of the model across the
    // sight line (`rot`: not turned by 0) and the other one (`rot_c`: not
    // turned by 90). A turn by a whole multiple of 90 degrees counts as the
    // one of 0 or 90 that it matches: its tangents are no numbers to divide by.
    struct Turn {
        bool rot;
        bool rot_c;
    };
    Turn turn() const {
        const double q = std::fmod(pers_rot, 180.0);
        if (q == 0.0) return {false, true};
        if (std::fabs(q) == 90.0) return {true, false};
        return {pers_rot_r != 0.0, pers_rot_c != 0.0};
    }

    template <class F>
    void for_each_table(F&& f) {
        for (int i = 0; i < 4; ++i) {
            f(pers_wire[i]);
            f(pers_proj[i]);
            f(pers_line[i]);
        }
    }
};

}  // namespace lmx
