// Projection of the working lines onto a cylinder and a cone.
//
// Every point is lifted off the face along the face's depth axis by a height
// that depends on where it lies in the face; a line whose height varies is
// first cut into pieces. The pieces replace the projected lines: pta rows
// 0 .. piece_cnt-1 (columns 1-4) hold them on screen and wk_cnt becomes their
// number. On a turned face pti is first overwritten with pta, so the cutting
// starts from the turned screen lines.
#pragma once

#include <cstdint>

#include "main_program/projection/drawing.h"

namespace lmx {

inline constexpr int kPieceRows = 10002;   // piece tables, rows 0..10001
inline constexpr int kCutPointRows = 501;  // a cylinder cut's point list, 0..500

// Working values of the two projections.
struct SurfaceWrapState {
    SurfaceWrapState();
    SurfaceWrapState(const SurfaceWrapState&) = delete;
    SurfaceWrapState& operator=(const SurfaceWrapState&) = delete;

    double depth_dir = 0.0;     // screen direction in which points are lifted, radians
    double depth_ratio = 0.0;   // screen length of one face unit of lift
    std::int16_t piece_cnt = 0;
    FigTable piece_face;        // face coordinates of the cone's pieces, cols 1-4
    FigTable piece_scr;         // screen coordinates of the pieces, cols 1-4

    // Point list of one cylinder cut: cols 1-2 face point, 3-4 screen point.
    std::int16_t cut_cnt = 0;
    FigTable cut_pts;

    // Limits hit during the last projection, reported once each.
    bool pieces_cut_short = false;
    bool points_cut_short = false;
};

// Cylinder about the axis cen_axis(1..4) with radius cyl_rad; writes the
// edge lines into cen_axis(5..12).
void pti_cyl(Drawing p, SurfaceWrapState& s);
// Cone about the base point with base radius cyl_rad and slope cone_ang.
// proj_chk: the figure is the cone's plan view (lines are cut at equal angle
// steps); otherwise it was measured along the slope and create_pti has
// already pulled its points radially.
void pti_cone(Drawing p, SurfaceWrapState& s, bool proj_chk);

// Steps of the two projections.
void pti_cyl_wrap(Drawing p, SurfaceWrapState& s, int i);
// Cut line i for the cylinder with the end measures of pti_cyl: distances
// d1, d2 from the axis and directions a1, a2 from the feet (radians).
void cyl_split_lr(Drawing p, SurfaceWrapState& s, int i, double d1, double a1, double d2,
                  double a2);
void cyl_split_rl(Drawing p, SurfaceWrapState& s, int i, double d1, double a1, double d2,
                  double a2);
void cone_split(Drawing p, SurfaceWrapState& s, bool proj_chk);

}  // namespace lmx
