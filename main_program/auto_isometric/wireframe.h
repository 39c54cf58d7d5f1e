// The automatic-isometric wireframe: appending 3D edges and projecting the
// edges and cylinders to the isometric screen (iso3d_seg).
#pragma once

#include <cstdint>
#include <vector>

#include "main_program/projection/drawing.h"

namespace lmx {

inline constexpr double kUnknown3d = 999999.0;  // coordinate not yet known
inline constexpr int kMaxEdges = 10001;         // edge3d rows 1..10001
inline constexpr int kMaxDisplayRows = 10002;   // iso3d_seg rows 0..10001

// Appends an edge unless it lies on an existing one; mode 1 also needs both
// ends to meet end points of existing edges. Returns false only when the
// table is full (a refused duplicate is not a failure).
bool add_edge3d(ThreeViewTables& t, double a1, double b1, double c1, double a2, double b2,
                double c2, double tol, int mode);

// Appends an edge without any test; false when the table is full.
bool push_edge3d(ThreeViewTables& t, double a1, double b1, double c1, double a2, double b2,
                 double c2);

// Deletes the edge rows r (1-based) with gone[r] set; the others move down
// in their order.
void delete_edges3d(ThreeViewTables& t, const std::vector<char>& gone);

// Recomputes iso3d_seg from edge3d and cyl3d with the axis and rotation
// values of the program.
void project_wireframe(Drawing p);

}  // namespace lmx
