#include "testing/acad_standin/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "main_program/cad_exchange/dxf_groups.h"
#include "platform/vbfmt.h"

namespace lmx::standin {

int Drawing::add(Entity e) {
  // Numbers come from next_id_, which never goes back, so an erased object's number is not given
  // out again.
  e.id = next_id_++;
  // The layer joins the layer table before the object is stored, and add_layer keeps it free of
  // duplicates.
  add_layer(e.layer);
  // push_back may reallocate, so a pointer got from find before this call must not be used after
  // it.
  entities_.push_back(std::move(e));
  return entities_.back().id;
}

// A linear search by number; nullptr when no object has it.
Entity* Drawing::find(int id) {
  for (Entity& e : entities_)
    if (e.id == id) return &e;
  return nullptr;
}

std::vector<int> Drawing::all_ids() const {
  std::vector<int> ids;
  for (const Entity& e : entities_) ids.push_back(e.id);
  return ids;
}

void Drawing::place(const std::vector<int>& ids, const Placement& p) {
  // Numbers with no object are passed over.
  for (int id : ids)
    if (Entity* e = find(id)) place_entity(*e, p);
}

int Drawing::erase(const std::vector<int>& ids) {
  const auto before = entities_.size();
  // An object goes when its number is anywhere in ids, so a number given twice still removes one
  // object; the count is what actually left the vector.
  std::erase_if(entities_, [&](const Entity& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); });
  return static_cast<int>(before - entities_.size());
}

// When the newest object is erased, this falls back to the last one left: objects 1, 2, 3 with 3
// erased give 2.
int Drawing::last_id() const { return entities_.empty() ? 0 : entities_.back().id; }

bool Drawing::has_layer(std::string_view name) const {
  return std::find(layers_.begin(), layers_.end(), name) != layers_.end();
}

void Drawing::add_layer(const std::string& name) {
  if (!has_layer(name)) layers_.push_back(name);
}

// Scales about the origin, turns by p.angle, then shifts: with scale 2, angle 90 and dx 10, the
// vertex (1, 0) becomes (2, 0), then about (0, 2), then about (10, 2).
void place_entity(Entity& e, const Placement& p) {
  const double a = p.angle * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  for (Vertex& v : e.pts) {
    const double x = v.x * p.scale, y = v.y * p.scale;
    v.x = x * c - y * s + p.dx;
    v.y = x * s + y * c + p.dy;
  }
  // Radius and text height take the scale only; a text's z is left as it is.
  e.radius *= p.scale;
  // The ellipse's major axis is measured from the centre, so it is scaled and turned like a vertex
  // but not shifted.
  const double mx = e.major_x * p.scale, my = e.major_y * p.scale;
  e.major_x = mx * c - my * s;
  e.major_y = mx * s + my * c;
  e.height *= p.scale;
  // The normal and the baseline direction are turned about z only, not scaled, so their z part
  // stays as it was.
  for (double* v : {e.normal, e.direction}) {
    const double x = v[0], y = v[1];
    v[0] = x * c - y * s;
    v[1] = x * s + y * c;
  }
  // Only an arc keeps angles of its own; they turn with the placement.
  if (e.kind == Entity::Kind::arc) {
    e.start_angle += p.angle;
    e.end_angle += p.angle;
  }
}

namespace {

using dxf::Group;

// A value that does not parse as a number reads as 0.
double number(std::string_view value) {
  double v = 0;
  return dxf::to_number(value, v) ? v : 0.0;
}

// Grows the point list as needed, so an 11 group seen before any 10 still lands in the second
// point and the first stays at 0, 0.
Vertex& point_at(Entity& e, std::size_t i) {
  if (e.pts.size() <= i) e.pts.resize(i + 1);
  return e.pts[i];
}

class Reader {
 public:
  // Each 0 group first ends the object before it, so groups are always collected into the object
  // most recently started.
  std::vector<Entity> read(std::string_view text) {
    dxf::GroupReader groups(text);
    Group g;
    bool section_start = false;
    while (groups.next(g)) {
      const auto code = dxf::code(g.code);
      if (!code) continue;
      if (*code == 0) {
        finish();
        // Only the 2 group right after SECTION names the section.
        section_start = g.value == "SECTION";
        // ENDSEC clears in_entities_ before type_ is set, so it is never taken as an object type.
        if (g.value == "ENDSEC") in_entities_ = false;
        // Outside ENTITIES type_ stays cleared, so finish and start do nothing there.
        if (in_entities_) type_ = std::string(g.value);
        // VERTEX and SEQEND become type_ without calling start, so cur_ keeps the POLYLINE header
        // while its vertices are read.
        if (type_ == "LINE" || type_ == "CIRCLE" || type_ == "ARC" || type_ == "LWPOLYLINE" || type_ == "POLYLINE")
          start();
        continue;
      }
      if (section_start && *code == 2) {
        in_entities_ = g.value == "ENTITIES";
        section_start = false;
        continue;
      }
      if (in_entities_) group(*code, g.value);
    }
    // Ends an object still open when the text stops without a further 0 group.
    finish();
    return std::move(out_);
  }

 private:
  void start() {
    cur_ = Entity{};
    collecting_ = true;
    if (type_ == "LINE") cur_.kind = Entity::Kind::line;
    if (type_ == "CIRCLE") cur_.kind = Entity::Kind::circle;
    if (type_ == "ARC") cur_.kind = Entity::Kind::arc;
    if (type_ == "LWPOLYLINE" || type_ == "POLYLINE") cur_.kind = Entity::Kind::polyline;
    // poly_open_ stays set until SEQEND, so every VERTEX before it is gathered into this polyline.
    if (type_ == "POLYLINE") poly_open_ = true;
  }

  // A finished LINE, CIRCLE, ARC or LWPOLYLINE goes out at once. A POLYLINE header is copied to
  // poly_ at its first following 0 group, each VERTEX is appended, and only SEQEND sends it out,
  // so a polyline without SEQEND is never output.
  void finish() {
    if (type_ == "LINE" || type_ == "CIRCLE" || type_ == "ARC" || type_ == "LWPOLYLINE") {
      out_.push_back(cur_);
    } else if (type_ == "VERTEX" && poly_open_) {
      poly_.pts.push_back(vertex_);
    } else if (type_ == "POLYLINE") {
      poly_ = cur_;
      vertex_ = {};
    } else if (type_ == "SEQEND" && poly_open_) {
      out_.push_back(poly_);
      poly_open_ = false;
    }
    vertex_ = {};
    type_.clear();
    collecting_ = false;
  }

  void group(int code, std::string_view value) {
    // Vertex groups are read whatever collecting_ says, because a VERTEX never calls start.
    if (type_ == "VERTEX") {
      if (code == 10) vertex_.x = number(value);
      if (code == 20) vertex_.y = number(value);
      if (code == 42) vertex_.bulge = number(value);
      return;
    }
    if (!collecting_) return;
    // An empty layer name becomes layer 0.
    if (code == 8) cur_.layer = value.empty() ? "0" : std::string(value);
    if (code == 62) cur_.color = static_cast<int>(number(value));
    if (type_ == "LWPOLYLINE") {
      // Each 10 group starts a new vertex and the following 20 and 42 fill it; a 20 or 42 before
      // any 10 is dropped.
      if (code == 10) cur_.pts.push_back({number(value), 0, 0});
      if (code == 20 && !cur_.pts.empty()) cur_.pts.back().y = number(value);
      if (code == 42 && !cur_.pts.empty()) cur_.pts.back().bulge = number(value);
      // Only the lowest bit of the flags is read, and it sets closed.
      if (code == 70) cur_.closed = (static_cast<int>(number(value)) & 1) != 0;
      return;
    }
    if (type_ == "POLYLINE") {
      // The header's own point groups are ignored; the geometry comes from the VERTEX objects.
      if (code == 70) cur_.closed = (static_cast<int>(number(value)) & 1) != 0;
      return;
    }
    switch (code) {
      // LINE, CIRCLE and ARC share these cases: 10/20 fill the first point and 11/21 the second; z
      // groups are not read.
      case 10: point_at(cur_, 0).x = number(value); break;
      case 20: point_at(cur_, 0).y = number(value); break;
      case 11: point_at(cur_, 1).x = number(value); break;
      case 21: point_at(cur_, 1).y = number(value); break;
      case 40: cur_.radius = number(value); break;
      case 50: cur_.start_angle = number(value); break;
      case 51: cur_.end_angle = number(value); break;
      default: break;
    }
  }

  std::vector<Entity> out_;
  bool in_entities_ = false;
  std::string type_;
  Entity cur_, poly_;
  Vertex vertex_;
  bool poly_open_ = false;
  bool collecting_ = false;  // the groups belong to an object being read
};

// The object coordinate system of a plane, by DXF's arbitrary axis rule.
class Ocs {
 public:
  // n is the unit normal. The x axis is world Y crossed with n when n lies within 1/64 of the z
  // axis in both x and y, else world Z crossed with n; y is n crossed with x. For (0, 0, 1) this
  // gives x (1, 0, 0) and y (0, 1, 0).
  explicit Ocs(const double normal[3]) {
    const double len = std::sqrt(dot(normal, normal));
    for (int i = 0; i < 3; ++i) n_[i] = normal[i] / len;
    const bool near_z = std::fabs(n_[0]) < 1.0 / 64 && std::fabs(n_[1]) < 1.0 / 64;
    const double w[3] = {0, near_z ? 1.0 : 0.0, near_z ? 0.0 : 1.0};
    cross(w, n_, ax_);
    const double ax_len = std::sqrt(dot(ax_, ax_));
    for (double& v : ax_) v /= ax_len;
    cross(n_, ax_, ay_);
  }
  // A world point's plane coordinates are its dot products with the three unit axes.
  double x(const double p[3]) const { return dot(p, ax_); }
  double y(const double p[3]) const { return dot(p, ay_); }
  double z(const double p[3]) const { return dot(p, n_); }
  // The direction's angle in the plane, degrees.
  double angle(const double d[3]) const { return std::atan2(dot(d, ay_), dot(d, ax_)) * 180 / std::numbers::pi; }

 private:
  static double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  static void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  }
  double n_[3], ax_[3], ay_[3];
};

class Writer {
 public:
  // The code is right-aligned in three places, e.g. 8 as "  8", and both the code line and the
  // value line end with CR LF.
  void group(int code, std::string_view value) {
    char c[16];
    std::snprintf(c, sizeof c, "%3d", code);
    out_ += c;
    out_ += "\r\n";
    out_ += value;
    out_ += "\r\n";
  }
  void num(int code, double v) { group(code, vb::cstr(v)); }
  void head(std::string_view type, const Entity& e) {
    group(0, type);
    group(8, e.layer);
    // Group 62 is written only when a colour is set.
    if (e.color) group(62, std::to_string(*e.color));
  }
  void entity(const Entity& e) {
    switch (e.kind) {
      case Entity::Kind::line:
        head("LINE", e);
        // at throws std::out_of_range when a line has fewer than two points; z is written as 0 for
        // both ends.
        num(10, e.pts.at(0).x), num(20, e.pts.at(0).y), num(30, 0);
        num(11, e.pts.at(1).x), num(21, e.pts.at(1).y), num(31, 0);
        break;
      case Entity::Kind::circle:
      case Entity::Kind::arc:
        head(e.kind == Entity::Kind::circle ? "CIRCLE" : "ARC", e);
        num(10, e.pts.at(0).x), num(20, e.pts.at(0).y), num(30, 0);
        num(40, e.radius);
        if (e.kind == Entity::Kind::arc) num(50, e.start_angle), num(51, e.end_angle);
        break;
      case Entity::Kind::ellipse:
        head("ELLIPSE", e);
        num(10, e.pts.at(0).x), num(20, e.pts.at(0).y), num(30, 0);
        num(11, e.major_x), num(21, e.major_y), num(31, 0);
        // The ellipse is written as a whole one, with parameters from 0 to 2π.
        num(40, e.ratio), num(41, 0), num(42, 2 * std::numbers::pi);
        break;
      case Entity::Kind::text: {
        head("TEXT", e);
        // Points and the rotation of a text are given in its plane's own
        // (object) coordinates.
        const Ocs o(e.normal);
        // The world z joins x and y before the point is projected into the text's plane.
        const double p[3] = {e.pts.at(0).x, e.pts.at(0).y, e.z};
        num(10, o.x(p)), num(20, o.y(p)), num(30, o.z(p));
        num(40, e.height);
        group(1, e.words);
        const double rot = o.angle(e.direction);
        // A rotation of 0 is left out.
        if (rot != 0) num(50, rot);
        if (e.middle) {
          group(72, "     4");
          // With middle set, the same point is written a second time in groups 11/21/31 after
          // group 72.
          num(11, o.x(p)), num(21, o.y(p)), num(31, o.z(p));
        }
        // The normal is written only when it differs from (0, 0, 1).
        if (e.normal[0] != 0 || e.normal[1] != 0 || e.normal[2] != 1)
          num(210, e.normal[0]), num(220, e.normal[1]), num(230, e.normal[2]);
        break;
      }
      case Entity::Kind::dimension: {
        head("DIMENSION", e);
        const Vertex &line = e.pts.at(0), &p1 = e.pts.at(1), &p2 = e.pts.at(2);
        num(10, line.x), num(20, line.y), num(30, 0);
        group(70, "     1");
        if (!e.words.empty()) group(1, e.words);
        num(13, p1.x), num(23, p1.y), num(33, 0);
        num(14, p2.x), num(24, p2.y), num(34, 0);
        // The measured length is the straight distance between the two points: (0, 0) and (3, 4)
        // give 5.
        num(42, std::hypot(p2.x - p1.x, p2.y - p1.y));
        // An oblique angle of 0 is left out.
        if (e.oblique != 0) num(52, e.oblique);
        break;
      }
      case Entity::Kind::polyline:
        head("POLYLINE", e);
        group(66, "     1");
        // The header's own point is 0, 0, 0; the vertices that follow hold the geometry.
        num(10, 0), num(20, 0), num(30, 0);
        if (e.closed) group(70, "     1");
        for (const Vertex& v : e.pts) {
          group(0, "VERTEX");
          // Each vertex repeats the polyline's layer.
          group(8, e.layer);
          num(10, v.x), num(20, v.y), num(30, 0);
          // A zero bulge is left out.
          if (v.bulge != 0) num(42, v.bulge);
        }
        group(0, "SEQEND");
        break;
    }
  }
  std::string out_;
};

}  // namespace

std::vector<Entity> read_dxf(std::string_view text) { return Reader().read(text); }

std::string write_dxf(const std::vector<const Entity*>& objects, std::string_view acadver) {
  Writer w;
  w.group(0, "SECTION");
  w.group(2, "HEADER");
  w.group(9, "$ACADVER");
  w.group(1, acadver);
  // The code page of a Japanese AutoCAD's drawings, written by every version.
  w.group(9, "$DWGCODEPAGE");
  w.group(3, "ANSI_932");
  w.group(0, "ENDSEC");
  w.group(0, "SECTION");
  w.group(2, "ENTITIES");
  // Objects are written in the order given, and every pointer must point to an object.
  for (const Entity* e : objects) w.entity(*e);
  w.group(0, "ENDSEC");
  w.group(0, "EOF");
  return std::move(w.out_);
}

}  // namespace lmx::standin
