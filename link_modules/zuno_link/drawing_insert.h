// The drawing insertion ("DXFIN"): the figures of tempout.dxf are added to
// the CAD at a point the user gives, each on the layer its layer text names
// by number.
#pragma once

#include <cstdint>
#include <string_view>

#include "link_modules/zuno_link/quenby.h"

namespace lmx::quenby {

inline constexpr const char* kPlacePrompt = "配置点を指定してください。";
inline constexpr const char* kPlaceTitle = "配置点";

// Reads the figure tables from link_dir + "tempout.dxf"; -10 when the file
// is missing or not a DXF text to its end, the tables then left empty.
void read_tempout_dxf(Link& link, std::int16_t& result);

// The ENTITIES section of a DXF text in group pairs: LINE, CIRCLE, ARC,
// POLYLINE (its VERTEX points) and LWPOLYLINE; polylines become one line row
// per segment in vertex order, closed ones (flag exactly 1) with the closing
// segment. Other entities and codes are passed over. False when there is no
// ENTITIES section, it does not end with ENDSEC, a code line is no number, a
// value used is no number or a layer number is out of range.
bool read_tempout_text(std::string_view dxf, FigTables& tables);

// The layer number of a layer text: its leading number rounded to the
// nearest whole number, halves to even ("3" 3, "12A" 12, "A12" 0, "2.5" 2,
// "3.5" 4); false when it lies outside the 16-bit range.
bool layer_number(std::string_view text, std::int16_t& layer);

// Reads tempout.dxf, asks for the placement point and adds the figures moved
// by it: lines, then circles, then arcs, switching the CAD's layer whenever
// a figure's positive layer number differs from the current one. 0; -10
// (tempout.dxf), -1 (no point given) or -11 (a failure while adding or
// answering; link.drawn says how many figures the CAD had added by then).
void zuno_dxfin(Link& link, std::int16_t& result);

}  // namespace lmx::quenby
