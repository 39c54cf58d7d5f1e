/*
 * Fills the figure tables from what the user picks in the CAD and writes them out as the DXF text
 * of temp.dxf. zuno_pick_many and zuno_pick_one prompt the user, wait for the selection or touch,
 * clear the tables and pass each position to zuno_take_figure. That function opens groups and
 * hands plain figures to take_plain. The command entry points chain a pick with write_temp_dxf and
 * the answer, each later step running only while result is still kDone.
 */
#include "link_modules/zuno_link/pick_commands.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "link_modules/zuno_link/point_commands.h"
#include "platform/vbfmt.h"

namespace lmx::quenby {
namespace {

// A figure that is not a group, by its kind; other kinds are passed over.
void take_plain(Link& link, Position pos, std::int32_t kind, std::int16_t& result) {
  ZunoDoc& doc = link.doc();
  FigTables& t = link.fig_tbl;
  switch (kind) {
    case kKindLine: {
      // Each case appends a row and lets the CAD fill it through the reference arguments; result
      // becomes kDone only after the read has returned.
      LineRow& r = t.lines.emplace_back();
      doc.GetLine(pos, r.x1, r.y1, r.x2, r.y2);
      result = kDone;
      break;
    }
    case kKindCircle: {
      CircleRow& r = t.circles.emplace_back();
      doc.GetCircle(pos, r.cx, r.cy, r.r);
      result = kDone;
      break;
    }
    case kKindArc: {
      ArcRow& r = t.arcs.emplace_back();
      doc.GetArc(pos, r.cx, r.cy, r.r, r.start, r.end);
      result = kDone;
      break;
    }
    case kKindPolyline: {
      std::int16_t type = 0;
      doc.GetPolyLineType(pos, type);
      // Only type 0, the straight polyline, is taken; other types leave the tables and result
      // unchanged.
      if (type != 0) break;
      std::int32_t n = 0;
      doc.GetPolyLineCount(pos, n);
      // The point index is a 16-bit number.
      const std::int64_t last = std::int64_t{n} - 1;
      if (last > INT16_MAX || last < INT16_MIN) throw std::overflow_error("polyline point count out of range");
      // Segment i joins points i-1 and i, so 4 points give 3 rows (0-1, 1-2, 2-3); a count of 0 or
      // 1 gives no row and leaves result as it was.
      for (int i = 1; i <= last; ++i) {
        LineRow& r = t.lines.emplace_back();
        doc.GetPolyLinepoint(pos, static_cast<std::int16_t>(i - 1), r.x1, r.y1);
        doc.GetPolyLinepoint(pos, static_cast<std::int16_t>(i), r.x2, r.y2);
        result = kDone;
      }
      // No closing segment.
      break;
    }
    default:
      break;
  }
}

// The walk from the head position to the last one.
template <typename Next, typename Take>
void walk(Position head, Position last, Next next, Take take) {
  // head is taken even when it equals last, and the walk stops right after taking last, so a
  // single figure gives one take and no next call.
  Position pos = head;
  for (;;) {
    take(pos);
    if (pos == last) return;
    pos = next(pos);
  }
}

void pick_command(Link& link, std::int16_t& result, void (*pick)(Link&, std::int16_t&)) {
  // A pick that stored nothing (-1) or failed writes neither temp.dxf nor the COMPLETE answer.
  try {
    pick(link, result);
    if (result == kDone) write_temp_dxf(link, result);
    if (result == kDone && !write_complete_answer(link.link_dir)) result = kCommandFailed;
  } catch (const std::exception&) {
    result = kCommandFailed;
  }
}

}  // namespace

void zuno_take_figure(Link& link, Position pos, std::int16_t& result, bool pause_after_kind) {
  ZunoDoc& doc = link.doc();
  const std::int32_t kind = doc.GetKind(pos);
  // With pause_after_kind set, as the touch pick does, the link pumps messages and sleeps 100 ms
  // between reading the kind and reading the figure.
  if (pause_after_kind) link.pause();
  if (kind != kKindGroup) {
    take_plain(link, pos, kind, result);
    return;
  }
  // One level deep: a group among the members is passed over.
  doc.GetGroupCount(pos);
  const Position head = doc.GetGroupHeadPosition(pos);
  const Position last = doc.GetGroupTailPosition(pos);
  walk(
      head, last,
      [&](Position member) { return doc.GetGroupNextPosition(pos, member); },
      [&](Position member) {
        const std::int32_t k = doc.GetKind(member);
        if (k != kKindGroup) take_plain(link, member, k, result);
      });
}

void zuno_pick_many(Link& link, std::int16_t& result) {
  // result stays -1 unless a figure gets stored; once a selection with figures is finished the
  // cause becomes kCauseNothingTaken, which covers a selection of skipped kinds only.
  link.not_done(result, kCauseNothingSelected);
  try {
    link.prompt(kPickManyPrompt, kPickTitle);
    link.pump();
    link.foreground();
    link.pause();
    ZunoDoc& doc = link.doc();
    doc.SelectStart();
    link.pause();
    std::int32_t status = -1;
    // -1 means the user is still selecting; each poll is followed by a 100 ms pause.
    do {
      status = doc.GetSelectStatus();
      link.pause();
    } while (status == -1);
    if (status > 0) {
      link.cause = kCauseNothingTaken;
      link.fig_tbl.clear();
      const Position head = doc.GetSelectHeadPosition();
      const Position last = doc.GetSelectTailPosition();
      walk(
          head, last,
          [&](Position pos) { return doc.GetSelectNextPosition(pos); },
          [&](Position pos) { zuno_take_figure(link, pos, result); });
    }
    link.pause();
    doc.SelectEnd();
    link.pause();
  } catch (const std::exception&) {
    result = kPickManyFailed;
  }
}

void zuno_pick_one(Link& link, std::int16_t& result) {
  link.not_done(result, kCauseNothingSelected);
  try {
    link.prompt(kPickOnePrompt, kPickTitle);
    link.pause();
    link.foreground();
    link.pause();
    const Position pos = link.doc().GetTouchPrimitive();
    link.pause();
    // 0 means nothing was touched: result stays -1 with kCauseNothingSelected and the tables keep
    // their old rows.
    if (pos == 0) return;
    link.cause = kCauseNothingTaken;
    link.fig_tbl.clear();
    link.pause();
    zuno_take_figure(link, pos, result, true);
  } catch (const std::exception&) {
    result = kPickOneFailed;
  }
}

void zuno_get_elem(Link& link, std::int16_t& result) { pick_command(link, result, zuno_pick_many); }

void zuno_get_elem_si(Link& link, std::int16_t& result) { pick_command(link, result, zuno_pick_one); }

void zuno_get_elem_point(Link& link, std::int16_t& result) {
  try {
    // No COMPLETE answer is written here; zuno_get_point writes the point answer as the last step
    // and first resets result to -1.
    zuno_pick_many(link, result);
    if (result == kDone) write_temp_dxf(link, result);
    if (result == kDone) zuno_get_point(link, result);
  } catch (const std::exception&) {
    result = kCommandFailed;
  }
}

std::string dxf_fixed3(double v) {
  std::string s = vb::fixed(v, 3);
  // A value whose rounding gives "-0.000" is written without the sign.
  if (s == "-0.000") s = "0.000";
  return s;
}

void dxf_put_line(items::ItemWriter& file, double x1, double y1, double x2, double y2) {
  // Group codes are right-aligned to three characters and every figure goes on layer "0"; 10/20
  // hold the start and 11/21 the end.
  for (const std::string& s : {std::string("  0"), std::string("LINE"), std::string("  8"), std::string("0"),
                               std::string(" 10"), dxf_fixed3(x1), std::string(" 20"), dxf_fixed3(y1),
                               std::string(" 11"), dxf_fixed3(x2), std::string(" 21"), dxf_fixed3(y2)})
    file.print_text(s);
}

void dxf_put_arc(items::ItemWriter& file, double cx, double cy, double r, double start, double end) {
  for (const std::string& s : {std::string("  0"), std::string("ARC"), std::string("  8"), std::string("0"),
                               std::string(" 10"), dxf_fixed3(cx), std::string(" 20"), dxf_fixed3(cy),
                               std::string(" 40"), dxf_fixed3(r), std::string(" 50"), dxf_fixed3(start),
                               std::string(" 51"), dxf_fixed3(end)})
    file.print_text(s);
}

void dxf_put_circle(items::ItemWriter& file, double cx, double cy, double r) {
  for (const std::string& s : {std::string("  0"), std::string("CIRCLE"), std::string("  8"), std::string("0"),
                               std::string(" 10"), dxf_fixed3(cx), std::string(" 20"), dxf_fixed3(cy),
                               std::string(" 40"), dxf_fixed3(r)})
    file.print_text(s);
}

void temp_dxf_items(const FigTables& t, items::ItemWriter& file) {
  for (const char* s : {"  0", "SECTION", "  2", "ENTITIES"}) file.print_text(s);
  // Lines shorter than 0.0001 and circles with a radius below 0.0001 are left out, but arcs never
  // are: a line from (0,0) to (0.00005,0.00005) is about 0.0000707 long and is dropped.
  for (const LineRow& r : t.lines)
    if (std::hypot(r.x2 - r.x1, r.y2 - r.y1) >= 0.0001) dxf_put_line(file, r.x1, r.y1, r.x2, r.y2);
  for (const ArcRow& r : t.arcs) dxf_put_arc(file, r.cx, r.cy, r.r, r.start, r.end);
  for (const CircleRow& r : t.circles)
    if (r.r >= 0.0001) dxf_put_circle(file, r.cx, r.cy, r.r);
  for (const char* s : {"  0", "ENDSEC", "  0", "EOF"}) file.print_text(s);
}

void write_temp_dxf(Link& link, std::int16_t& result) {
  try {
    items::ItemWriter file;
    temp_dxf_items(link.fig_tbl, file);
    // result is changed only on a failure, so a kDone from the pick carries through.
    if (!file.save(exchange_file(link.link_dir, kTempDxf))) result = kTempDxfFailed;
  } catch (const std::exception&) {
    result = kTempDxfFailed;
  }
}

}  // namespace lmx::quenby
