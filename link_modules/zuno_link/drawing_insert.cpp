/*
 * Reads the entity section of the kTempOutDxf exchange file into line, circle and arc tables and
 * draws them into the ZunoDoc at a point the user snaps. read_tempout_text finds the ENTITIES
 * section and passes each group to Reader. Reader collects one entity at a time and turns it into
 * table rows when the next entity starts or the section ends. Polylines of both kinds become line
 * rows. zuno_dxfin then offsets every row by the picked point and changes the layer as the rows'
 * layers change.
 */
#include "link_modules/zuno_link/drawing_insert.h"

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "main_program/cad_exchange/dxf_groups.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::quenby {
namespace {

struct Point {
  double x = 0.0, y = 0.0;
};

// The entity being read.
struct Entity {
  // none holds only before the first entity; other stands for any name not listed, and its groups
  // are ignored.
  enum Type { none, line, circle, arc, polyline, vertex, lwpolyline, other };
  Type type = none;
  std::int16_t layer = 0;
  std::int16_t flag = 0;      // polylines: group 70
  double v[6] = {};           // 10 20 11/40 21/50 51 ...
  std::vector<Point> points;  // LWPOLYLINE
};

Entity::Type type_of(std::string_view name) {
  if (name == "LINE") return Entity::line;
  if (name == "CIRCLE") return Entity::circle;
  if (name == "ARC") return Entity::arc;
  if (name == "POLYLINE") return Entity::polyline;
  if (name == "VERTEX") return Entity::vertex;
  if (name == "LWPOLYLINE") return Entity::lwpolyline;
  return Entity::other;
}

// Line rows of a polyline's points.
void add_polyline(FigTables& t, const std::vector<Point>& p, std::int16_t flag, std::int16_t layer) {
  // With fewer than two points there is no segment, so no rows are added.
  if (p.size() < 2) return;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) t.lines.push_back({p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, layer});
  // Only a flag of exactly 1 adds the closing row: 3 points with flag 1 give 3 rows, and with flag
  // 0 they give 2.
  if (flag == 1) t.lines.push_back({p.back().x, p.back().y, p.front().x, p.front().y, layer});
}

class Reader {
 public:
  explicit Reader(FigTables& t) : t_(t) {}

  // One group of the entity section.
  void group(int code, std::string_view value) {
    if (code == 0) {
      // The previous entity is finished before e_ is reset. The new type is passed so end_entity
      // can tell whether a POLYLINE's vertices go on.
      end_entity(type_of(value));
      e_ = Entity{};
      e_.type = type_of(value);
      return;
    }
    switch (e_.type) {
      case Entity::line:
        if (code == 8) e_.layer = layer(value);
        if (code == 10) e_.v[0] = number(value);
        if (code == 20) e_.v[1] = number(value);
        if (code == 11) e_.v[2] = number(value);
        if (code == 21) e_.v[3] = number(value);
        break;
      case Entity::circle:
      case Entity::arc:
        if (code == 8) e_.layer = layer(value);
        if (code == 10) e_.v[0] = number(value);
        if (code == 20) e_.v[1] = number(value);
        if (code == 40) e_.v[2] = number(value);
        if (code == 50 && e_.type == Entity::arc) e_.v[3] = number(value);
        if (code == 51 && e_.type == Entity::arc) e_.v[4] = number(value);
        break;
      case Entity::polyline:
        // The header's point (10, 20, 30) is a dummy; widths are not used.
        if (code == 8) e_.layer = layer(value);
        if (code == 70) e_.flag = flag(value);
        break;
      case Entity::vertex:
        if (code == 10) e_.v[0] = number(value);
        if (code == 20) e_.v[1] = number(value);
        break;
      case Entity::lwpolyline:
        if (code == 8) e_.layer = layer(value);
        if (code == 70) e_.flag = flag(value);
        // Each group 10 starts a new point and the following 20 sets its y; a 20 before any 10 is
        // dropped.
        if (code == 10) e_.points.push_back({number(value), 0.0});
        if (code == 20 && !e_.points.empty()) e_.points.back().y = number(value);
        break;
      default:
        break;
    }
  }

  // The section has ended.
  void finish() { end_entity(Entity::none); }

 private:
  // The entity read so far is complete; `next` is the type that follows.
  void end_entity(Entity::Type next) {
    switch (e_.type) {
      case Entity::line:
        t_.lines.push_back({e_.v[0], e_.v[1], e_.v[2], e_.v[3], e_.layer});
        break;
      case Entity::circle:
        t_.circles.push_back({e_.v[0], e_.v[1], e_.v[2], e_.layer});
        break;
      case Entity::arc:
        t_.arcs.push_back({e_.v[0], e_.v[1], e_.v[2], e_.v[3], e_.v[4], e_.layer});
        break;
      case Entity::polyline:
        // The header only records layer and flag; its rows are added once its vertices end.
        poly_ = PolylineHead{e_.layer, e_.flag, {}};
        break;
      case Entity::vertex:
        // A VERTEX with no POLYLINE before it adds nothing.
        if (poly_) poly_->points.push_back({e_.v[0], e_.v[1]});
        break;
      case Entity::lwpolyline:
        add_polyline(t_, e_.points, e_.flag, e_.layer);
        break;
      default:
        break;
    }
    // A POLYLINE's vertices end at its SEQEND (or at any other entity).
    if (poly_ && next != Entity::vertex && e_.type != Entity::polyline) {
      // After POLYLINE, VERTEX…, SEQEND, this runs when SEQEND itself ends. A header without
      // vertices adds no rows because add_polyline needs two points.
      add_polyline(t_, poly_->points, poly_->flag, poly_->layer);
      poly_.reset();
    }
  }

  static double number(std::string_view value) {
    double v = 0;
    // Any unreadable value throws; read_tempout_text catches it and rejects the whole section.
    if (!dxf::to_number(value, v)) throw std::invalid_argument("not a number");
    return v;
  }
  static std::int16_t flag(std::string_view value) {
    std::int16_t f = 0;
    if (!vb::cint(number(value), f)) throw std::out_of_range("flag out of range");
    return f;
  }
  static std::int16_t layer(std::string_view value) {
    std::int16_t l = 0;
    if (!layer_number(value, l)) throw std::out_of_range("layer number out of range");
    return l;
  }

  struct PolylineHead {
    std::int16_t layer = 0;
    std::int16_t flag = 0;
    std::vector<Point> points;
  };
  FigTables& t_;
  Entity e_;
  std::optional<PolylineHead> poly_;
};

}  // namespace

// The text as vb::val reads it, put into a 16-bit layer by vb::cint; false when vb::cint refuses
// it.
bool layer_number(std::string_view text, std::int16_t& layer) {
  return vb::cint(vb::val(text), layer);
}

bool read_tempout_text(std::string_view dxf_text, FigTables& tables) {
  // Rows collect in a local table and reach `tables` only at ENDSEC, so on any failure the
  // caller's tables stay as they were.
  FigTables t;
  dxf::GroupReader groups(dxf_text);
  dxf::Group g;
  // The section: "  0" SECTION, "  2" ENTITIES.
  bool after_section = false;
  bool found = false;
  // after_section tells whether the previous group was 0 SECTION, so ENTITIES counts only as a
  // section's name. For example, 0 SECTION followed by 2 HEADER is passed over, while 0 SECTION
  // followed by 2 ENTITIES stops the scan.
  while (!found && groups.next(g)) {
    const std::optional<int> code = dxf::code(g.code);
    found = after_section && code == 2 && g.value == "ENTITIES";
    after_section = code == 0 && g.value == "SECTION";
  }
  if (!found) return false;
  Reader reader(t);
  try {
    while (groups.next(g)) {
      const std::optional<int> code = dxf::code(g.code);
      // A group code that cannot be read rejects the section.
      if (!code) return false;
      if (*code == 0 && g.value == "ENDSEC") {
        reader.finish();
        tables = std::move(t);
        return true;
      }
      reader.group(*code, g.value);
    }
  } catch (const std::exception&) {
    return false;
  }
  return false;  // the section does not end
}

void read_tempout_dxf(Link& link, std::int16_t& result) {
  // Cleared first, so a failed read leaves the table empty; on success, result keeps the value the
  // caller passed.
  link.fig_tbl.clear();
  std::string bytes;
  if (!text::read_bytes(exchange_file(link.link_dir, kTempOutDxf), bytes, nullptr, nullptr, kTempOutDxfMax) ||
      !read_tempout_text(bytes, link.fig_tbl))
    result = kTempOutFailed;
}

void zuno_dxfin(Link& link, std::int16_t& result) {
  read_tempout_dxf(link, result);
  try {
    if (result == kDone) {
      // Marked cancelled before the prompt, so the result stays kCancelled with that cause when no
      // point is given.
      link.not_done(result, kCauseCancelled);
      link.prompt(kPlacePrompt, kPlaceTitle);
      link.pause();
      double px = 0, py = 0;
      // A nonzero return means a point was picked; px and py are then added to every coordinate
      // drawn.
      const bool given = link.doc().GetSnapPoint(px, py) != 0;
      link.pause();
      if (given) {
        ZunoDoc& doc = link.doc();
        std::int32_t current = 0;
        const auto layer = [&](std::int16_t l) {
          // The modal layer changes only when a row's layer differs from the current one and is
          // positive. Rows on layer 0 or below go on whatever layer is current. Because current
          // starts at 0, the first positive layer is always set.
          if (l != current && l > 0) {
            current = l;
            doc.SetModalLayer(current);
          }
        };
        for (const LineRow& r : link.fig_tbl.lines) {
          layer(r.layer);
          doc.AddLine(r.x1 + px, r.y1 + py, r.x2 + px, r.y2 + py);
          // link.drawn counts every entity added, across all three tables.
          ++link.drawn;
        }
        for (const CircleRow& r : link.fig_tbl.circles) {
          layer(r.layer);
          doc.AddCircle(r.cx + px, r.cy + py, r.r);
          ++link.drawn;
        }
        for (const ArcRow& r : link.fig_tbl.arcs) {
          layer(r.layer);
          doc.AddArc(r.cx + px, r.cy + py, r.r, r.start, r.end);
          ++link.drawn;
        }
        // Thrown so the catch turns it into kInsertFailed, like any failure while drawing;
        // link.drawn keeps the count already added.
        if (!write_complete_answer(link.link_dir)) throw std::runtime_error("answer not written");
        result = kDone;
      }
    }
    link.pause();
  } catch (const std::exception&) {
    result = kInsertFailed;
  }
}

}  // namespace lmx::quenby
