/*
 * Gives the toolbar its geometry, its number texts for typed command lines, its sketch reader and
 * its link-folder files. make_view turns the two axis angles into a View, and axis_snap, via
 * normalise_dir, uses the View's axis_ang to pull a direction onto the X, Z or Y paper direction.
 * Every number form runs through finite, so a value that is no finite number throws NotFinite
 * before any text is built; fmt_hash6 and fmt_zero6 share the rounding of fixed6. read_seg_dxf
 * clears the table, finds the ENTITIES line, then walks items with SketchReader and adds segments
 * through SegWriter.
 */
#include "toolbar/draxel_cmd.h"

#include <cmath>
#include <system_error>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/projection/figure_tables.h"
#include "platform/forms/types.h"
#include "platform/items.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::draxel {

// ---- geometry ---------------------------------------------------------------

double to_deg(double x) { return x * 180.0 / kPi; }
double to_rad(double x) { return x / 180.0 * kPi; }
double utl_asin(double x) { return std::atan(x / std::sqrt(1.0 - x * x)); }

// atan gives -90..90 degrees, and the two dx < 0 cases move it to the left half-plane: dx = -1, dy
// = 1 gives -45 + 180 = 135, while dx = -1, dy = -1 gives 45 - 180 = -135.
double ang_deg(double dx, double dy) {
  if (std::fabs(dx) < 1e-10) dx = 0;
  double a = 0;
  if (dx != 0) {
    a = std::atan(dy / dx);
    if (dx < 0 && dy >= 0) a += kPi;
    if (dx < 0 && dy < 0) a -= kPi;
  } else {
    if (dy == 0) return 0;
    a = dy > 0 ? kPi / 2 : -kPi / 2;
  }
  return a * 180.0 / kPi;
}

// Each line is written as y = slope * (x - x1) + y1, and the two are set equal: A (0,0)-(2,2) has
// e = 1 and B (0,2)-(2,0) has f = -1, so x = (0 - 0 + 0 - 2) / (-1 - 1) = 1 and y = 1, which lies
// in both x ranges and gives 2. Equal slopes, or two vertical lines, leave x and y untouched and
// give 0.
int utl_line_cross(double& x, double& y, double& ax1, double& ay1, double& ax2, double& ay2, double& bx1,
                   double& by1, double& bx2, double& by2) {
  for (double* v : {&ax1, &ay1, &ax2, &ay2, &bx1, &by1, &bx2, &by2})
    if (std::fabs(*v) < 1e-8) *v = 0;
  const bool a_vertical = std::fabs(ax1 - ax2) <= 1e-8;
  const bool b_vertical = std::fabs(bx1 - bx2) <= 1e-8;
  int result = 0;
  if (!a_vertical && !b_vertical) {
    const double e = (ay2 - ay1) / (ax2 - ax1);
    const double f = (by2 - by1) / (bx2 - bx1);
    if (e != f) {
      x = (f * bx1 - e * ax1 + ay1 - by1) / (f - e);
      y = e * x - e * ax1 + ay1;
      result = 1;
    }
  } else if (!a_vertical) {
    const double e = (ay2 - ay1) / (ax2 - ax1);
    x = bx1;
    y = e * bx1 - e * ax1 + ay1;
    result = 1;
  } else if (!b_vertical) {
    const double f = (by2 - by1) / (bx2 - bx1);
    x = ax1;
    y = f * ax1 - f * bx1 + by1;
    result = 1;
  }
  const auto within = [](double v, double p, double q) { return (v >= p && v <= q) || (v >= q && v <= p); };
  if (result == 1 && within(x, ax1, ax2) && within(x, bx1, bx2)) result = 2;
  return result;
}

bool angles_valid(double a, double b) { return a > 0 && b > 0 && a + b < 90; }

View make_view(double a, double b) {
  View v;
  v.ang_a = a;
  v.ang_b = b;
  // D1 = (a + 90) / 2 halves the angle between the X and Z directions, and D2 = (90 + 180 - b) / 2
  // halves the angle between Z and Y; with a = b = 30 the table is {0, 60, 120, 30, 90, 150}.
  v.axis_ang = {0, 45 + 0.5 * a, 135 - 0.5 * b, a, 90, 180 - b};

  // With a = b = 30, k = 1/3 and s = 0.57735, so phi = 35.264 degrees. angles_valid keeps tan a *
  // tan b below 1, which keeps s inside the range utl_asin needs.
  const double k = std::tan(to_rad(a)) * std::tan(to_rad(b));
  const double s = k > 0 ? std::sqrt(k) : -std::sqrt(std::fabs(k));
  v.view_phi = to_deg(utl_asin(s));
  const double phi = to_rad(v.view_phi);
  // With a = 30 and phi as above, sin(phi) = tan(a) = 0.57735, so theta = 45 degrees.
  v.view_theta = ang_deg(std::sin(phi), std::tan(to_rad(a)));
  const double theta = to_rad(v.view_theta);

  // Points along direction t of the view plane, tilted by phi. U3 is at right angles to every such
  // point: its dot product with unit(t) is sin t sin phi cos phi - sin t cos phi sin phi = 0.
  const auto unit = [&](double t) {
    return fmt_zero6(std::cos(t)) + "," + fmt_zero6(std::sin(t) * std::sin(phi)) + "," +
           fmt_zero6(std::sin(t) * std::cos(phi));
  };
  v.ucs_pts[0] = "0,0,0";
  v.ucs_pts[1] = unit(theta);
  v.ucs_pts[2] = unit(theta + to_rad(90));
  v.ucs_pts[3] = fmt_zero6(0) + "," + fmt_zero6(std::cos(phi)) + "," + fmt_zero6(-std::sin(phi));
  v.ucs_pts[4] = unit(theta - to_rad(90));
  return v;
}

// Folds a direction so that a line and its reverse meet: -30 becomes 330 and then 150; 400 becomes
// 40.
double normalise_dir(double deg) {
  if (deg < 0) deg += 360;
  if (deg > 360) deg -= 360;
  if (deg > 180) deg -= 180;
  return deg;
}

// The three tests run in turn on the updated value. This works because D3 = a stays at or below D1
// and D4 = 90 stays at or below D2 for valid angles, so a snapped value is never snapped again.
// With a = b = 30, 45 gives 30, 100 gives 90 and 170 gives 150.
double axis_snap(double deg, const View& v) {
  double s = normalise_dir(deg);
  if (s <= v.axis_ang[1]) s = v.axis_ang[3];
  if (s > v.axis_ang[1] && s <= v.axis_ang[2]) s = v.axis_ang[4];
  if (s > v.axis_ang[2]) s = v.axis_ang[5];
  return s;
}

Vec dir(double deg) { return {std::cos(to_rad(deg)), std::sin(to_rad(deg))}; }

// ---- number texts ------------------------------------------------------------

namespace {

// v rounded to six decimals: sign, integer digits and decimals without
// trailing zeros. A value that rounds to 0 has no sign.
struct Fixed6 {
  bool negative = false;
  std::string whole, decimals;
};

double finite(double v) {
  if (!std::isfinite(v)) throw NotFinite();
  return v;
}

// Only the sign, the point and the trailing zeros are handled here. A text such as "3.250000"
// gives whole "3" and decimals "25", and "-0.000000" ends with decimals "" and no sign.
Fixed6 fixed6(double v) {
  std::string s = vb::fixed(finite(v), 6);
  Fixed6 f;
  if (!s.empty() && s[0] == '-') {
    f.negative = true;
    s.erase(0, 1);
  }
  const auto point = s.find('.');
  f.whole = s.substr(0, point);
  f.decimals = point == std::string::npos ? "" : s.substr(point + 1);
  while (!f.decimals.empty() && f.decimals.back() == '0') f.decimals.pop_back();
  if (f.whole == "0" && f.decimals.empty()) f.negative = false;
  return f;
}

}  // namespace

// A number whose text reads back subnormal is typed as 0: it is no number
// AutoCAD reads back.
std::string num(double v) {
  const std::string typed = vb::plain(finite(v));
  return std::fpclassify(vb::val(typed)) == FP_SUBNORMAL ? "0" : typed;
}

// Whole "0" is dropped but the point is always kept, so 0.25 gives ".25", 3 gives "3." and 0 gives
// ".".
std::string fmt_hash6(double v) {
  const Fixed6 f = fixed6(v);
  return (f.negative ? "-" : "") + (f.whole == "0" ? std::string() : f.whole) + "." + f.decimals;
}

// Empty decimals become "0", so a whole number keeps one decimal: 3 gives "3.0".
std::string fmt_zero6(double v) {
  const Fixed6 f = fixed6(v);
  return (f.negative ? "-" : "") + f.whole + "." + (f.decimals.empty() ? std::string("0") : f.decimals);
}

std::string pt(double x, double y) { return num(x) + "," + num(y); }
// A coordinate that rounds to zero is typed as "0": a lone point is no number
// to AutoCAD.
std::string pt_hash6(double x, double y) {
  const auto coordinate = [](double v) {
    const std::string s = fmt_hash6(v);
    return s == "." ? std::string("0") : s;
  };
  return coordinate(x) + "," + coordinate(y);
}

// ---- the sketch file -----------------------------------------------------------

namespace {

// Whole lines up to the section marker, then input items, as the file is
// walked. Any end of the text ends the reading.
class SketchReader {
 public:
  explicit SketchReader(std::string utf8) : items_(items::ItemReader::from_text(std::move(utf8))) {}

  // Compares whole lines, so only a line that is exactly ENTITIES matches. Item reading starts on
  // the line after it.
  bool find_entities() {
    while (auto line = items_.next_line())
      if (*line == "ENTITIES") return true;
    return false;
  }

  // The next item; false at the end of the text.
  bool next(std::string& item) {
    // A read that yields no item before the end is passed over, so false means the end of the text
    // only.
    while (!items_.eof()) {
      if (auto v = items_.next_item()) {
        item = *v;
        return true;
      }
    }
    return false;
  }

  // Items up to one of the words; the word found, or "" at the end.
  template <class... W>
  std::string until(W... words) {
    std::string item;
    // The fold tests the item against each word in turn. Every item read is used up, the matching
    // one too, so the next call starts after it.
    while (next(item))
      if (((item == words) || ...)) return item;
    return {};
  }

  // A number item (its leading number; 0 when it has none).
  bool number(double& v) {
    std::string item;
    if (!next(item)) return false;
    v = vb::val(item);
    return true;
  }

  // x, the item between (the 20 or 21 code), y.
  bool point(double& x, double& y) {
    std::string skip;
    return number(x) && next(skip) && number(y);
  }

 private:
  items::ItemReader items_;
};

class SegWriter {
 public:
  explicit SegWriter(SegTable& seg) : seg_(seg) {}
  // Adds a segment; past the table's end it is passed over.
  void add(double x1, double y1, double x2, double y2) {
    // Entries run 1..kSegMax, and index 0 is never written. With count at 999 the segment goes
    // into entry 1000; at 1000 it is dropped.
    if (seg_.count >= kSegMax) return;
    const int i = ++seg_.count;
    seg_.x1[i] = x1, seg_.y1[i] = y1, seg_.x2[i] = x2, seg_.y2[i] = y2;
  }

 private:
  SegTable& seg_;
};

// Any end of the text or a missing code ends the walk, and the segments already added stay in the
// table.
void read_objects(SketchReader& r, SegTable& seg) {
  SegWriter out(seg);
  for (;;) {
    const std::string kind = r.until("LINE", "POLYLINE", "LWPOLYLINE", "ENDSEC");
    if (kind.empty() || kind == "ENDSEC") return;

    if (kind == "LINE") {
      if (r.until("8", "ENDSEC") != "8") return;
      std::string layer;
      if (!r.next(layer)) return;
      double x1, y1, x2, y2;
      if (r.until("10").empty() || !r.point(x1, y1)) return;
      if (r.until("11").empty() || !r.point(x2, y2)) return;
      out.add(x1, y1, x2, y2);
      continue;
    }

    // LWPOLYLINE vertices sit inside the object and end at the next "0" item. POLYLINE vertices
    // come as VERTEX objects up to SEQEND.
    const bool light = kind == "LWPOLYLINE";
    if (r.until("8", "ENDSEC") != "8") return;
    // A POLYLINE without a 70 code reaches VERTEX first and keeps flag 0.
    const std::string mark = r.until("70", "VERTEX");
    if (mark.empty()) return;
    int flag = 0;
    if (mark == "70") {
      double f = 0;
      if (!r.number(f)) return;
      flag = static_cast<int>(std::lround(f));
    }
    if (r.until("10", "ENDSEC") != "10") return;
    double first_x, first_y, x2, y2;
    if (!r.point(first_x, first_y)) return;
    if (r.until("10").empty() || !r.point(x2, y2)) return;
    // The first two vertices make the first segment. Each later "10" joins the previous vertex to
    // the new one.
    out.add(first_x, first_y, x2, y2);
    for (;;) {
      const std::string stop = light ? r.until("0", "10", "ENDSEC") : r.until("SEQEND", "10", "ENDSEC");
      if (stop != "10") break;
      const double x1 = x2, y1 = y2;
      if (!r.point(x2, y2)) return;
      out.add(x1, y1, x2, y2);
    }
    // Only a 70 value of exactly 1 adds the segment from the last vertex back to the first.
    if (flag == 1) out.add(x2, y2, first_x, first_y);
  }
}

}  // namespace

void read_seg_dxf(const fs::path& file, SegTable& seg) {
  // Reset first, so an unreadable file or one without ENTITIES leaves 0 segments.
  seg.count = 0;
  std::string bytes;
  if (!text::read_bytes(file, bytes)) return;
  // AutoCAD writes CP932; a file that is not (a UTF-8 export) is taken as it is.
  SketchReader r(text::cp932_to_utf8(bytes).value_or(bytes));
  if (!r.find_entities()) return;
  read_objects(r, seg);
}

// ---- the link folder -------------------------------------------------------------

namespace {

// The first input item of the line ("" for an empty line).
std::string first_item(const std::string& line) {
  auto r = items::ItemReader::from_text(line);
  return r.next_item().value_or("");
}

}  // namespace

std::optional<std::string> para_first_item(const std::string& dir) {
  const fs::path file = link_para_file(dir);
  std::error_code ec;
  // A missing file gives nullopt and a file that cannot be opened gives "", so callers can tell
  // the two apart.
  if (!fs::exists(file, ec)) return std::nullopt;
  auto r = items::ItemReader::open(file, nullptr, nullptr, kLinkParaMax);
  if (!r) return std::string();
  return r->next_item().value_or("");
}

std::optional<std::pair<double, double>> read_utl_angles(const std::string& dir) {
  auto r = items::ItemReader::open(link_para_file(dir), nullptr, nullptr, kLinkParaMax);
  // The file must start with UTL and then hold two numbers. angles_valid admits only angles that
  // make_view can take.
  if (!r || r->next_item().value_or("") != "UTL") return std::nullopt;
  const auto a = r->next_number();
  const auto b = r->next_number();
  if (!a || !b || !angles_valid(*a, *b)) return std::nullopt;
  return std::pair{*a, *b};
}

bool read_balloon_mnu(const std::string& dir, BalloonSettings& s, text::ReadFault* fault) {
  std::string utf8;
  if (!text::read_text_file(exchange_file(dir, kBalloonFile), utf8, nullptr, fault, text::kSettingsFileMax))
    return false;
  const auto lines = text::split_lines(utf8);
  // Lines are counted from 1. A line past the end of the file gives nullopt, so a three-line file
  // replaces only left, top and text.
  const auto item = [&](std::size_t n) -> std::optional<std::string> {
    if (n > lines.size()) return std::nullopt;
    return first_item(lines[n - 1]);
  };
  // A value the window could not have held (a place off every screen, a size
  // beyond what a drawing holds) keeps its default, as a missing line does.
  const auto number = [&](std::size_t n, double& out) {
    if (auto v = item(n); v && vb::is_numeric(*v) && std::fabs(vb::val(*v)) <= forms::kPlaceLimitTwips)
      out = vb::val(*v);
  };
  // The number the box took from the text: at 15 digits, bound checked after.
  const auto number_text = [&](std::size_t n, std::string& out) {
    const std::optional<std::string> t = item(n);
    // The stored text is rebuilt from the number read, not copied from the line.
    if (const std::optional<double> v = t ? vb::written_number(*t) : std::nullopt; v && drawing_value_ok(*v))
      out = vb::cstr(*v);
  };
  const auto check = [&](std::size_t n, int& out) {
    std::int16_t i = 0;
    // The value must fit cint's 16-bit integer and lie in 0..2; any other value keeps the default.
    if (auto v = item(n); v && vb::is_numeric(*v) && vb::cint(vb::val(*v), i) && i >= 0 && i <= 2) out = i;
  };
  number(1, s.left);
  number(2, s.top);
  // The balloon text is the whole third line, so spaces and commas in it are kept.
  if (lines.size() >= 3) s.text = lines[2];
  number_text(4, s.height);
  number_text(5, s.diameter);
  number_text(6, s.arrow_len);
  number_text(7, s.arrow_ang);
  number_text(8, s.scale);
  check(9, s.inc);
  check(10, s.no_arrow);
  check(11, s.no_circle);
  number_text(12, s.draft_len);
  check(13, s.draft_true);
  return true;
}

// Lines are written in the same order the reader expects them, 1 to 13. left and top are written
// as single-precision numbers.
bool write_balloon_mnu(const std::string& dir, const BalloonSettings& s, std::string* error, text::ReadFault* fault) {
  items::ItemWriter w;
  w.print_single(static_cast<float>(s.left));
  w.print_single(static_cast<float>(s.top));
  w.print_line(s.text);
  for (const std::string* t : {&s.height, &s.diameter, &s.arrow_len, &s.arrow_ang, &s.scale}) w.print_line(*t);
  w.print_int(s.inc);
  w.print_int(s.no_arrow);
  w.print_int(s.no_circle);
  w.print_line(s.draft_len);
  w.print_int(s.draft_true);
  return w.save_settings(exchange_file(dir, kBalloonFile), error, fault);
}

}  // namespace lmx::draxel
