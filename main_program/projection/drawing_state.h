// Drawing state of the figure model: projection and view values, the one-shot
// marks of the redraw, the canvas palette and the axis values.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace lmx {

// draw_mode: which projected tables the canvas redraw shows.
inline constexpr int kDrawPti = 0;          // pti
inline constexpr int kDrawPtid = 1;         // ptid
inline constexpr int kDrawPtiPtid = 2;      // pti and ptid
inline constexpr int kDrawPta = 3;          // pta
inline constexpr int kDrawPtaOfs = 4;       // ptid (turned face, cylinder or cone)
inline constexpr int kDrawPtaPtid = 5;      // pta and ptid
inline constexpr int kDrawExtrude = 7;      // pti plus the extrusion's side edges and outline pieces

// Projection state.
struct ProjState {
    std::int16_t globe_mode = 0;   // 1: circles are spheres; fig_line holds circle records
    std::int16_t fig_mirror = 0;   // 1: x of the selected figures negated
    double fig_ang = 0.0;          // radians
    std::int16_t fig_ang_no = 1;   // 1..4 = 0, 90, 180, 270 degrees
    double x_rot = 0.0;            // radians
    double y_rot = 0.0;
    double z_rot = 0.0;
    double plane_depth = 0.0;      // depth of the active face along its normal
    double op_depth = 50.0;        // extrude height or hollow depth
    double cyl_rad = 0.0;          // base radius of the cylinder and cone projections
    double cone_ang = 0.0;         // cone slope, radians
    std::int16_t draw_mode = kDrawPti;
    double ofs_d = 0.0;            // depth offset in progress
    double ofs_ang = 0.0;          // its screen direction, radians
    double ofs_len = 0.0;          // its screen length
    double rot_n_ratio = 0.0;      // screen length of one depth unit along a turned face's normal
    std::int16_t loop_i = 0;       // program-wide loop index read by called procedures
    double pi_val = 0.0;           // 4 * atan(1), set at activation
};

// View state of the main canvas.
struct ViewState {
    double view_cx = 0.0;
    double view_cy = 0.0;
    double view_half = 0.0;
    double zoom_fact = 1.0;
    double ext_w = 0.0;
    double ext_h = 0.0;
    double pic_w = 0.0;            // twips
    double pic_h = 0.0;
    std::array<double, 5> bb_min{};  // x at [1], y at [2]
    std::array<double, 5> bb_max{};
    std::int16_t scale_set = 0;
    std::int16_t zoom_st = 0;      // 0 idle, 1 real-time zoom, 2 first zoom-window corner taken
    std::int16_t pan_on = 0;

    // One-shot marks, cleared by the first redraw or view update that reads them.
    std::int16_t wheel_zoom = 0;
    std::int16_t skip_fit = 0;
    std::int16_t v3_changed = 0;

    // Face ranges, per face 1..3, and the box sizes.
    std::array<double, 4> rng_min_x{}, rng_min_y{}, rng_min_z{};
    std::array<double, 4> rng_max_x{}, rng_max_y{}, rng_max_z{};
    double rng_x = 0.0;
    double rng_y = 0.0;
    double rng_z = 0.0;
    std::array<double, 5> sel_rng{};  // extents of the working lines' start points
};

// Colour roles: the pal_col index each drawing routine uses.
inline constexpr int kColBackground = 0;
inline constexpr int kColWorkPlane = 2;    // work plane, face box outline
inline constexpr int kColRevolveAxis = 3;
inline constexpr int kColGrid = 5;
inline constexpr int kColReference = 6;    // other faces in perspective, pti under a sphere-mode copy
inline constexpr int kColAxes = 7;
inline constexpr int kColPreview = 10;     // preview lines, active face's lines
inline constexpr int kColHighlight = 11;   // active face in the box, erase/trim/outline highlight
inline constexpr int kColSnap = 12;        // snap marker, traced-line highlight
inline constexpr int kColRubber = 13;      // rubber lines, previews, guide box and rings
inline constexpr int kColMarker = 14;      // markers, extrusion edges and outline pieces
inline constexpr int kColContrast = 15;    // a fixed line in the background colour

// The 16 standard display colours as 0xRRGGBB, index 0 black .. 15 bright white.
inline constexpr std::array<std::uint32_t, 16> kStdColors = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Canvas palette (0xRRGGBB values); pal_inv 1 = white background.
struct Palette {
    std::array<std::uint32_t, 16> pal_col = kStdColors;
    std::int16_t pal_inv = 0;
};

// Axis angles, foreshortening ratios and the result point of the face mappings.
struct AxisState {
    double org_ang_x = 30.0;       // degrees
    double org_ang_y = 30.0;
    double ang_x = 30.0 * std::atan(1.0) * 4.0 / 180.0;    // screen direction of X, radians
    double ang_y = -(30.0 * std::atan(1.0) * 4.0 / 180.0); // stored negated
    double ratio_x = 1.0;
    double ratio_y = 1.0;
    double ratio_z = 1.0;
    double iso_scale = std::sqrt(0.5) / std::cos(30.0 * std::atan(1.0) * 4.0 / 180.0);
    std::array<double, 3> axis_ratio{};  // raw axonometric ratios x, y, z
    double pti_x = 0.0;
    double pti_y = 0.0;
};

}  // namespace lmx
