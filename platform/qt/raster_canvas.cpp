#include "platform/qt/raster_canvas.h"

#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace lmx::qtbind {

QColor to_qcolor(forms::Color c) { return QColor(c.r, c.g, c.b); }

namespace {

// Nearest whole number, halves away from zero (std::round without the
// library call; this runs for every end of every line).
inline double round_px(double v) {
  if (!(std::fabs(v) < 1e15)) return v;  // already whole, or not a number
  const long long t = static_cast<long long>(v);
  const double f = v - static_cast<double>(t);
  return static_cast<double>(t + (f >= 0.5) - (f <= -0.5));
}

// Device coordinates are whole pixels, as the old system drew them.
inline QPointF device(forms::PointF p) { return QPointF(round_px(p.x), round_px(p.y)); }

inline bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Near enough for fill_line's arithmetic to stay exact to well under a
// pixel; lines reaching farther are left to the painter, which clips them.
inline bool fillable(QPointF p) {
  constexpr double kReach = 1e7;
  return std::fabs(p.x()) < kReach && std::fabs(p.y()) < kReach;
}

// Qt's fills and painting may leave the upper halves of the wide vector
// registers in use, and until something clears them many processors run
// every SSE instruction that follows (all of this program's arithmetic)
// markedly slower: the redraw of the benchmark scene took 40 % longer. Where
// there is AVX, one instruction clears them. (Code built for AVX uses
// instructions that do not wait on them.)
void release_wide_registers() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__AVX__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) __asm__ volatile("vzeroupper");
#endif
}

bool same_pen(const forms::Pen& a, const forms::Pen& b) {
  return a.color == b.color && a.width == b.width && a.style == b.style;
}

// Lines up to two pixels wide end square: at that width a round end covers
// the same pixels, and square ends spare the painter stroking an outline.
// Wider lines keep round ends and joins.
QPen make_pen(const forms::Pen& pen) {
  QPen q(to_qcolor(pen.color));
  q.setWidth(pen.width);
  switch (pen.style) {
    case forms::DrawStyle::Dash: q.setStyle(Qt::DashLine); break;
    case forms::DrawStyle::Dot: q.setStyle(Qt::DotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
  }
  q.setCapStyle(pen.width > 2 ? Qt::RoundCap : Qt::SquareCap);
  q.setJoinStyle(Qt::RoundJoin);
  return q;
}

}  // namespace

namespace {

// floor(a / n) for n > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t n) {
  const std::int64_t q = a / n;
  return q - (q * n > a);
}

// floor((a + k step) / n) for k = 0, 1, 2, ... while k < 2^31 / n, n > 0:
// the quotient in units of 2^-32, which each step moves on by a fixed amount.
// The start is raised by 2^31 / n units, less than the 2^32 / n between
// quotients of another whole part and more than the at most one unit a step
// loses, so the whole part stays the quotient's.
struct Stepper {
  static constexpr std::int64_t kOne = std::int64_t{1} << 32;
  std::int64_t v, dv;
  Stepper(int a, int step, int n) : v(floor_div(a * kOne + kOne / 2, n)), dv(floor_div(step * kOne, n)) {}
  void next() { v += dv; }
};

// The whole part of a stepper's value.
int whole(std::int64_t v) { return static_cast<int>(v >> 32); }

// Sets columns xa..xb of a row, xa <= xb; the first four without a loop (a
// pixel written twice is still in the run), which is all a row of a line
// steeper than level needs.
inline void fill_run(QRgb* row, int xa, int xb, QRgb colour) {
  row[xa] = colour;
  row[std::min(xa + 1, xb)] = colour;
  row[std::min(xa + 2, xb)] = colour;
  row[std::min(xa + 3, xb)] = colour;
  for (int x = xa + 4; x <= xb; ++x) row[x] = colour;
}

}  // namespace

// Lines whose ends lie no farther apart than this along x and along y are
// filled in whole numbers.
constexpr int kExactReach = 512;
// A line within reach has fewer rows than its steppers can take.
static_assert(kExactReach + 2 < (std::int64_t{1} << 31) / (2 * kExactReach));

void RasterCanvas::fill_line(const Pixels& px, const QLineF& line, QRgb colour) {
  const double dx = line.dx(), dy = line.dy();
  if (!(std::fabs(dx) <= kExactReach && std::fabs(dy) <= kExactReach)) {
    fill_wide(px, line, 2, colour);
    return;
  }
  const int x1 = static_cast<int>(line.x1()), y1 = static_cast<int>(line.y1());
  const int x2 = static_cast<int>(line.x2()), y2 = static_cast<int>(line.y2());
  const int ya = std::max(std::min(y1, y2) - 1, 0), yb = std::min(std::max(y1, y2), px.height - 1);
  if (ya > yb) return;
  const int ix = x2 - x1, iy = y2 - y1, right = px.width - 1;
  auto* row = reinterpret_cast<QRgb*>(px.bits + ya * px.stride);
  const auto next_row = [&] { row = reinterpret_cast<QRgb*>(reinterpret_cast<uchar*>(row) + px.stride); };
  if (ix == 0 || iy == 0) {
    // Level, upright or a point: the rectangle reaches a pixel past the
    // lesser ends and up to the greater ones.
    const int xa = std::max(std::min(x1, x2) - 1, 0), xb = std::min(std::max(x1, x2), right);
    if (xa > xb) return;
    for (int y = ya; y <= yb; ++y, next_row()) fill_run(row, xa, xb, colour);
    return;
  }
  // In doubled offsets from the first end, S = 2 (x - x1) + 1 and
  // T = 2 (y - y1) + 1 (both odd), pixel (x, y) is in when the centre's
  // distance along the line, S dx + T dy, lies in [-2 len, 2 len^2 + 2 len]
  // and the one across, S dy - T dx, in [-2 len, 2 len]. These sums are whole
  // and never equal to a bound (the bounds are irrational or of the other
  // parity), so 2 len may be taken as f = floor(sqrt(4 len^2)) and a row's
  // pixels run between four quotients that step by a fixed amount a row.
  const int d = 4 * (ix * ix + iy * iy), f = static_cast<int>(std::sqrt(static_cast<double>(d)));
  const int t0 = 2 * (ya - y1) + 1;
  // Along, made to have ax > 0: S ax + T ay in [lo, hi].
  const int ax = ix > 0 ? ix : -ix, ay = ix > 0 ? iy : -iy;
  const int a_lo = ix > 0 ? -f : -d / 2 - f, a_hi = ix > 0 ? d / 2 + f : f;
  // Across, made to have by > 0: S by - T bx in [-f, f].
  const int by = iy > 0 ? iy : -iy, bx = iy > 0 ? ix : -ix;
  // u = x - x1 with S = 2u + 1: u >= ceil((lo - T ay - ax) / 2ax) and
  // u <= floor((hi - T ay - ax) / 2ax), and likewise across.
  Stepper along_lo(a_lo - t0 * ay + ax - 1, -2 * ay, 2 * ax);
  Stepper along_hi(a_hi - t0 * ay - ax, -2 * ay, 2 * ax);
  Stepper across_lo(t0 * bx - f + by - 1, 2 * bx, 2 * by);
  Stepper across_hi(t0 * bx + f - by, 2 * bx, 2 * by);
  for (int y = ya; y <= yb; ++y, next_row()) {
    const int xa = std::max(whole(std::max(along_lo.v, across_lo.v)) + x1, 0);
    const int xb = std::min(whole(std::min(along_hi.v, across_hi.v)) + x1, right);
    if (xa <= xb) fill_run(row, xa, xb, colour);
    along_lo.next();
    along_hi.next();
    across_lo.next();
    across_hi.next();
  }
}

// Sets the pixels whose centres lie in the rectangle `width` wide around the
// line that reaches width / 2 past each end: what the painter draws for a
// solid square-capped pen of that width, without setting up a pen for each
// colour. The pixels have 32 bits and the colour is opaque.
void RasterCanvas::fill_wide(const Pixels& px, const QLineF& line, double width, QRgb colour) {
  const double x1 = line.x1(), y1 = line.y1(), dx = line.dx(), dy = line.dy();
  const double len = std::sqrt(dx * dx + dy * dy), h = width / 2;
  // Rows whose centres the rectangle can reach.
  const double reach = len > 0 ? (std::fabs(dx) + std::fabs(dy)) * h / len : h;
  const double top = std::min(y1, y1 + dy) - reach, bottom = std::max(y1, y1 + dy) + reach;
  const double first = std::max(0.0, std::ceil(top - 0.5));
  const double last = std::min(px.height - 1.0, std::floor(bottom - 0.5));
  if (!(first <= last)) return;

  // With (ux, uy) the unit vector along the line, a centre at (x1 + s, y1 + t)
  // is inside when s ux + t uy lies in [-h, len + h] and s uy - t ux in
  // [-h, h]. For a row (fixed t) each gives a range of s that moves linearly
  // with t: [a_lo - t a_k, a_hi - t a_k] along and [t c_k - c_h, t c_k + c_h]
  // across. Upright and level lines have one of the two fixed by the rows;
  // a line of no length is a square, as if it ran along x.
  constexpr double kNoLimit = 1e300;
  double a_lo = -kNoLimit, a_hi = kNoLimit, a_k = 0, c_k = 0, c_h = kNoLimit;
  if (len == 0) {
    a_lo = -h;
    a_hi = h;
  } else if (dx != 0) {
    const double inv = 1 / dx, lo = -h * len * inv, hi = (len + h) * len * inv;
    a_lo = std::min(lo, hi);
    a_hi = std::max(lo, hi);
    a_k = dy * inv;
  }
  if (dy != 0) {
    const double inv = 1 / dy;
    c_k = dx * inv;
    c_h = std::fabs(h * len * inv);
  }
  // Pixel x has its centre at s = x + 0.5 - x1, so the row's pixels run from
  // ceil(lo + x1 - 0.5) to floor(hi + x1 - 0.5), within the image.
  const double shift = x1 - 0.5, max_x = px.width - 1.0;
  for (int y = static_cast<int>(first); y <= static_cast<int>(last); ++y) {
    const double t = y + 0.5 - y1;
    const double lo = std::max(a_lo - t * a_k, t * c_k - c_h) + shift;
    const double hi = std::min(a_hi - t * a_k, t * c_k + c_h) + shift;
    // Clamped to [-1, max_x + 1], where truncation toward zero is safe.
    const double from = std::min(std::max(lo, 0.0), max_x + 1);
    const double to = std::min(std::max(hi, -1.0), max_x);
    const int xa = static_cast<int>(from) + (static_cast<int>(from) < from);  // ceil, from >= 0
    const int xb = static_cast<int>(to + 1) - 1;                               // floor, to >= -1
    if (xa <= xb) fill_run(reinterpret_cast<QRgb*>(px.bits + y * px.stride), xa, xb, colour);
  }
}

QPainter& RasterCanvas::Layer::open() {
  if (!painter.isActive()) {
    painter.begin(&image);
    painter.setBrush(Qt::NoBrush);
    pen_set = false;
  }
  return painter;
}

void RasterCanvas::Layer::set_pen(const forms::Pen& p) {
  if (pen_set && same_pen(pen, p)) return;
  draw_lines();
  open().setPen(make_pen(p));
  pen = p;
  pen_set = true;
}

void RasterCanvas::Layer::draw_lines() {
  if (lines.empty()) return;
  open().drawLines(lines.data(), static_cast<int>(lines.size()));
  lines.clear();
  release_wide_registers();
}

const RasterCanvas::Pixels& RasterCanvas::Layer::pixels() {
  if (!px.bits) px = {image.bits(), image.bytesPerLine(), image.width(), image.height()};
  return px;
}

void RasterCanvas::Layer::close() {
  draw_lines();
  if (painter.isActive()) painter.end();
  pen_set = false;
  px = {};
}

// The painters end before their images go.
RasterCanvas::~RasterCanvas() {
  if (kept_.painter.isActive()) kept_.painter.end();
  if (marks_.painter.isActive()) marks_.painter.end();
}

void RasterCanvas::flush() const {
  kept_.close();
  marks_.close();
}

const QImage& RasterCanvas::image() const {
  flush();
  return kept_.image;
}

const QImage& RasterCanvas::overlay() const {
  flush();
  return marks_.image;
}

QImage RasterCanvas::composite() const {
  flush();
  QImage out = kept_.image.copy();
  if (!out.isNull()) {
    QPainter p(&out);
    p.drawImage(0, 0, marks_.image);
  }
  return out;
}

// A line between device points, in `pen` of layer `l` (whose image is not
// null).
inline void RasterCanvas::put_line(Layer& l, QPointF a, QPointF b, const forms::Pen& pen) {
  if (!finite(a) || !finite(b)) return;
  if (pen.width == 2 && pen.style == forms::DrawStyle::Solid && fillable(a) && fillable(b)) {
    l.draw_lines();  // what came before stays under it
    fill_line(l.pixels(), QLineF(a, b), qRgb(pen.color.r, pen.color.g, pen.color.b));
    return;
  }
  l.set_pen(pen);
  l.lines.emplace_back(a, b);
}

void RasterCanvas::paint_line(double x1, double y1, double x2, double y2, const forms::Pen& pen) {
  Layer& l = layer(pen);
  if (l.image.isNull()) return;
  put_line(l, device(to_pixel(x1, y1)), device(to_pixel(x2, y2)), pen);
}

void RasterCanvas::paint_lines(std::span<const forms::Segment> segments, const forms::Pen& pen) {
  if (segments.empty()) return;
  Layer& l = layer(pen);
  if (l.image.isNull()) return;
  const PixelMap map = pixel_map();
  forms::Pen each = pen;
  // The ends of a part of the run are all converted before its lines are
  // drawn, so that the conversions of many lines overlap.
  constexpr std::size_t kPart = 128;
  std::array<QPointF, 2 * kPart> ends;
  for (std::size_t from = 0; from < segments.size(); from += kPart) {
    const std::span<const forms::Segment> part = segments.subspan(from, std::min(kPart, segments.size() - from));
    for (std::size_t i = 0; i < part.size(); ++i) {
      ends[2 * i] = device(map(part[i].x1, part[i].y1));
      ends[2 * i + 1] = device(map(part[i].x2, part[i].y2));
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
      each.color = part[i].color;
      put_line(l, ends[2 * i], ends[2 * i + 1], each);
    }
  }
}

void RasterCanvas::paint_circle(double x, double y, double r, const forms::Pen& pen) {
  Layer& l = layer(pen);
  const QPointF c = device(to_pixel(x, y));
  const double radius = std::fabs(r * x_pixels_per_unit());
  if (l.image.isNull() || !finite(c) || !std::isfinite(radius)) return;
  l.set_pen(pen);
  l.draw_lines();
  l.painter.drawEllipse(c, radius, radius);
  release_wide_registers();
}

void RasterCanvas::paint_point(double x, double y, const forms::Pen& pen) {
  Layer& l = layer(pen);
  const QPointF c = device(to_pixel(x, y));
  if (l.image.isNull() || !finite(c)) return;
  l.draw_lines();
  QPen q = make_pen(pen);
  q.setStyle(Qt::SolidLine);
  q.setCapStyle(Qt::RoundCap);
  l.open().setPen(q);
  l.pen_set = false;
  l.painter.drawPoint(c);
  release_wide_registers();
}

void RasterCanvas::clear_marks() {
  marks_.close();
  if (!marks_blank_ && !marks_.image.isNull()) marks_.image.fill(Qt::transparent);
  marks_blank_ = true;
  release_wide_registers();  // after the fills of a clear
}

void RasterCanvas::paint_clear(bool persistent) {
  if (persistent) {
    // Lines still waiting would be wiped, and a blank image needs no wipe.
    kept_.lines.clear();
    const QRgb colour = to_qcolor(back_color()).rgb();
    if (!kept_blank_ || blank_colour_ != colour) {
      kept_.close();
      if (!kept_.image.isNull()) kept_.image.fill(to_qcolor(back_color()));
      kept_blank_ = true;
      blank_colour_ = colour;
    }
  }
  clear_marks();
}

void RasterCanvas::paint_refresh() { clear_marks(); }

void RasterCanvas::paint_resize() {
  flush();
  kept_blank_ = false;
  int w = pixel_width(), h = pixel_height();
  if (w <= 0 || h <= 0) {
    kept_.image = QImage();
    marks_.image = QImage();
    return;
  }
  QImage next(w, h, QImage::Format_RGB32);
  next.fill(to_qcolor(back_color()));
  if (!kept_.image.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, kept_.image);
  }
  kept_.image = next;
  marks_.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  marks_.image.fill(Qt::transparent);
  marks_blank_ = true;
  release_wide_registers();
}

}  // namespace lmx::qtbind
