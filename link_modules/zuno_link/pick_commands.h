// The pick commands: the user selects figures in the CAD (several, or one by
// touching it); lines, circles, arcs, straight polylines (as their
// segments) and the members of groups go into the figure tables and from
// there into temp.dxf for the main program.
#pragma once

#include <cstdint>
#include <string>

#include "link_modules/zuno_link/quenby.h"
#include "platform/items.h"

namespace lmx::quenby {

inline constexpr const char* kPickManyPrompt = "取り込む図形を選択してください。";
inline constexpr const char* kPickOnePrompt = "取り込む図形を一つ選択してください。";
inline constexpr const char* kPickTitle = "要素選択";

// "GET_ELEM", "GET_ELEM_SI", "GET_ELEM_POINT": pick, write temp.dxf, answer
// "COMPLETE" (GET_ELEM_POINT: the point step answers).
void zuno_get_elem(Link& link, std::int16_t& result);
void zuno_get_elem_si(Link& link, std::int16_t& result);
void zuno_get_elem_point(Link& link, std::int16_t& result);

// Empty and fill the figure tables: 0 when some figure was stored, -1 when
// none was (or nothing was picked), -2 / -3 on a failure.
void zuno_pick_many(Link& link, std::int16_t& result);
void zuno_pick_one(Link& link, std::int16_t& result);

// Stores the figure at a position; result 0 once something was stored.
// Groups are opened one level deep.
void zuno_take_figure(Link& link, Position pos, std::int16_t& result, bool pause_after_kind = false);

// Writes temp.dxf from the figure tables; -6 when it cannot be written.
void write_temp_dxf(Link& link, std::int16_t& result);
// The text of temp.dxf: LINEs, then ARCs, then CIRCLEs.
void temp_dxf_items(const FigTables& tables, items::ItemWriter& file);
void dxf_put_line(items::ItemWriter& file, double x1, double y1, double x2, double y2);
void dxf_put_arc(items::ItemWriter& file, double cx, double cy, double r, double start, double end);
void dxf_put_circle(items::ItemWriter& file, double cx, double cy, double r);
// A number as temp.dxf holds it: three decimals, rounded ("-12.346", "0.500").
std::string dxf_fixed3(double v);

}  // namespace lmx::quenby
