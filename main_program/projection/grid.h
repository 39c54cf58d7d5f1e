// The grid: two families of construction lines on the active face, spaced by
// the fields GridX and GridY, covering the face's figures with a margin and
// aligned so that one line of each family passes through the 3D base point.
// The lines are drawn in palette colour 5 and are offered to the snap as rows
// after the display list (and, in perspective mode, after the face's 3D lines).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "main_program/projection/drawing.h"
#include "main_program/projection/work_plane.h"
#include "platform/forms/canvas.h"

namespace lmx {

template <class Bundle>
struct RedrawOf;
using Redraw = RedrawOf<Drawing>;

inline constexpr int kGridRows = 10002;     // grid_lines rows 0..10001
inline constexpr int kGridMaxCount = 999;   // highest line index of a family

// Kind of a grid row (column 0).
inline constexpr int kGridDrawn = 0;        // 1, 2: perspective line cut back, drawn
inline constexpr int kGridHidden = 3;       // perspective line with nothing visible

inline constexpr const char* kGridSizeMsg = "グリッドのサイズを指定してください。";

struct GridState {
    GridState();
    GridState(const GridState&) = delete;
    GridState& operator=(const GridState&) = delete;

    std::int16_t grid_cnt = 0;   // rows of grid_lines in use; 0 = no grid
    FigTable grid_lines;         // col 0 kind, cols 1-4 canvas line
    double grid_x = 0.0;         // spacings, always >= 0
    double grid_y = 0.0;
    std::int16_t grid_flag = 0;  // 1 = grid shown

    // Texts of the spacing fields.
    std::string GridX = "10.0";
    std::string GridY = "10.0";

    // The perspective view's pers_seg: projects the 3D segment
    // (x1, y1, z1)-(x2, y2, z2) into pers_seg_res. Unset, a perspective grid
    // line shows nothing (kind 3).
    std::function<void(Drawing, double, double, double, double, double, double)> pers_seg;
};

// Takes the spacings from GridX and GridY: a text numeric as a whole with
// -1000000 < v < 1000000 gives |v|; anything else keeps the spacing.
void get_grid_size(GridState& g);
// Builds the grid lines of the active face (whether or not the grid is
// shown), copies them behind the display list, draws them and the axes. Zero
// spacing: the message and nothing else.
void make_grid(const Redraw& r);
// Draws the stored lines while the grid is on and no automatic-isometric
// result is shown.
void draw_grid(Drawing p, const GridState& g, forms::Canvas& c);
// Forgets the grid lines and redraws the canvas.
void grid_off(const Redraw& r);

// The build of make_grid: spacings, lines, depth offset, grid_cnt and the
// rows behind the display list (and behind the face's 3D lines in perspective
// mode). False, with nothing changed but the spacings, when a spacing is 0.
bool build_grid(Drawing p, GridState& g, const PlaneOptions& o);

}  // namespace lmx
