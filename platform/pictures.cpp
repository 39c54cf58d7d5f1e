#include "platform/pictures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/proc.h"
#include "platform/text.h"

namespace lmx::pictures {
namespace {

constexpr int kSize = 16;
constexpr int kCursorSize = 32;  // as desktop cursors are
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  std::uint8_t r, g, b;
};

// The colour letters of every picture ('.' transparent).
const std::map<char, Rgb>& colours() {
  static const std::map<char, Rgb> c = {{'k', {0x20, 0x20, 0x20}}, {'b', {0x1F, 0x4F, 0xBF}},
                                        {'r', {0xC0, 0x20, 0x20}}, {'g', {0x20, 0x80, 0x30}},
                                        {'o', {0x80, 0x80, 0x80}}, {'w', {0xFF, 0xFF, 0xFF}},
                                        {'y', {0xF0, 0xC0, 0x30}}};
  return c;
}

// What a bitmap shows where a drawing leaves the ground open: the button face.
constexpr Rgb kBitmapGround{0xF0, 0xF0, 0xF0};

// A picture of colour letters (16 x 16 unless told), with an optional hot spot.
class Glyph {
 public:
  explicit Glyph(int w = kSize, int h = kSize) : w_(w), h_(h), rows_(h, std::string(w, '.')) {}

  void dot(int x, int y, char c) {
    if (x >= 0 && x < w_ && y >= 0 && y < h_) rows_[y][x] = c;
  }
  // The width of the strokes that follow, dots.
  void pen(int width) { pen_ = std::max(1, width); }
  // A stroke from (x0, y0) to (x1, y1) in the pen's width; `dash` > 0 leaves
  // every dash-th dot out.
  void line(double x0, double y0, double x1, double y1, char c, int dash = 0) {
    const int n = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
    for (int i = 0; i <= n; ++i) {
      if (dash > 0 && i % dash == dash - 1) continue;
      const double t = n ? static_cast<double>(i) / n : 0;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)) - (pen_ - 1) / 2;
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t)) - (pen_ - 1) / 2;
      fill(x, y, x + pen_ - 1, y + pen_ - 1, c);
    }
  }
  void path(std::initializer_list<std::pair<double, double>> pts, char c, bool closed = false) {
    const auto* prev = pts.begin();
    for (const auto* p = pts.begin() + 1; p != pts.end(); prev = p++) line(prev->first, prev->second, p->first, p->second, c);
    if (closed) line(prev->first, prev->second, pts.begin()->first, pts.begin()->second, c);
  }
  void ellipse(double cx, double cy, double rx, double ry, char c) { arc(cx, cy, rx, 0, 0, ry, 0, 360, c); }
  // The part t0..t1 (degrees) of the ellipse c + cos t * (ux, uy) + sin t * (vx, vy);
  // returns the end point and the direction of travel there.
  std::pair<double, double> arc(double cx, double cy, double ux, double uy, double vx, double vy, double t0, double t1,
                                char c) {
    const int n = std::max(8, static_cast<int>(std::fabs(t1 - t0) / 5));
    auto at = [&](double t) {
      const double a = t * kPi / 180;
      return std::pair{cx + std::cos(a) * ux + std::sin(a) * vx, cy + std::cos(a) * uy + std::sin(a) * vy};
    };
    for (int i = 0; i < n; ++i) {
      const auto [x0, y0] = at(t0 + (t1 - t0) * i / n);
      const auto [x1, y1] = at(t0 + (t1 - t0) * (i + 1) / n);
      line(x0, y0, x1, y1, c);
    }
    return at(t1);
  }
  // An arrow head at (x, y) pointing along (dx, dy).
  void head(double x, double y, double dx, double dy, char c, double len = 3.5) {
    const double n = std::hypot(dx, dy);
    if (n == 0) return;
    dx /= n;
    dy /= n;
    for (double s : {-1.0, 1.0}) {
      const double a = s * 0.6;
      const double bx = dx * std::cos(a) - dy * std::sin(a), by = dx * std::sin(a) + dy * std::cos(a);
      line(x, y, x - bx * len, y - by * len, c);
    }
  }
  void fill(int x0, int y0, int x1, int y1, char c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) dot(x, y, c);
  }
  // The inside of the polygon `pts` and its edges.
  void fill_poly(std::initializer_list<std::pair<double, double>> pts, char c) {
    const std::vector<std::pair<double, double>> v(pts);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        bool in = false;
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
          const auto [xi, yi] = v[i];
          const auto [xj, yj] = v[j];
          if ((yi > y) != (yj > y) && x < xj + (xi - xj) * (y - yj) / (yi - yj)) in = !in;
        }
        if (in) dot(x, y, c);
      }
    const int keep = pen_;
    pen_ = 1;
    path(pts, c, true);
    pen_ = keep;
  }
  // Every open dot beside a drawn one takes `c`: cursors stay visible on a
  // light canvas and on a dark one.
  void outline(char c) {
    auto out = rows_;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        if (rows_[y][x] != '.') continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < w_ && ny >= 0 && ny < h_ && rows_[ny][nx] != '.' && rows_[ny][nx] != c)
              out[y][x] = c;
          }
      }
    rows_ = std::move(out);
  }
  void hot(int x, int y) { hot_ = std::pair{x, y}; }

  std::string xpm(std::string_view name) const {
    std::string out = "/* XPM */\nstatic char * ";
    for (char ch : name) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    out += "[] = {\n\"" + std::to_string(w_) + " " + std::to_string(h_) + " " + std::to_string(colours().size() + 1) + " 1";
    if (hot_) out += " " + std::to_string(hot_->first) + " " + std::to_string(hot_->second);
    out += "\",\n\". c None\",\n";
    for (const auto& [letter, rgb] : colours()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
      out += std::string("\"") + letter + " c " + hex + "\",\n";
    }
    for (int y = 0; y < h_; ++y) out += "\"" + rows_[y] + (y + 1 < h_ ? "\",\n" : "\"};\n");
    return out;
  }

  // A 24-bit Windows bitmap, rows bottom up, each padded to whole words.
  std::string bmp() const {
    const std::uint32_t row = (static_cast<std::uint32_t>(w_) * 3 + 3) / 4 * 4, pixels = row * h_, offset = 14 + 40;
    std::string out;
    auto u16 = [&](std::uint32_t v) {
      out += static_cast<char>(v & 0xff);
      out += static_cast<char>((v >> 8) & 0xff);
    };
    auto u32 = [&](std::uint32_t v) {
      u16(v & 0xffff);
      u16(v >> 16);
    };
    out += "BM";
    u32(offset + pixels);
    u32(0);
    u32(offset);
    u32(40);  // the info header
    u32(w_);
    u32(h_);
    u16(1);   // planes
    u16(24);  // bits per pixel
    u32(0);   // no compression
    u32(pixels);
    u32(2835);  // 72 dots per inch
    u32(2835);
    u32(0);
    u32(0);
    for (int y = h_ - 1; y >= 0; --y) {
      for (int x = 0; x < w_; ++x) {
        const auto it = colours().find(rows_[y][x]);
        const Rgb c = it == colours().end() ? kBitmapGround : it->second;
        out += static_cast<char>(c.b);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.r);
      }
      out.append(row - static_cast<std::uint32_t>(w_) * 3, '\0');
    }
    return out;
  }

 private:
  int w_, h_;
  int pen_ = 1;
  std::vector<std::string> rows_;
  std::optional<std::pair<int, int>> hot_;
};

// ---- Shared parts ----

// The top face of the isometric box.
void top_face(Glyph& g, char c = 'o') { g.path({{8, 3}, {15, 7}, {8, 11}, {1, 7}}, c, true); }

// A turn arrow about an axis whose picture runs along (dx, dy): the axis in
// red through three quarters of a circle in blue that ends in its head.
void turn_about(Glyph& g, double dx, double dy) {
  const double n = std::hypot(dx, dy);
  dx /= n;
  dy /= n;
  constexpr double r = 5, t0 = 60, t1 = 330;
  g.arc(7.5, 7.5, r, 0, 0, r, t0, t1, 'b');
  g.line(7.5 - dx * 7.5, 7.5 - dy * 7.5, 7.5 + dx * 7.5, 7.5 + dy * 7.5, 'r');
  const double a = t1 * kPi / 180;
  g.head(7.5 + r * std::cos(a), 7.5 + r * std::sin(a), -std::sin(a), std::cos(a), 'b', 3.5);
}

// A thin cross on the hot spot (x, y), the point a cursor acts on.
void pick_cross(Glyph& g, int x, int y, int r = 5) {
  g.pen(1);
  g.line(x - r, y, x + r, y, 'w');
  g.line(x, y - r, x, y + r, 'w');
  g.hot(x, y);
}

// Letters of a few strokes in the 5 x 7 box at (x, y).
void letter(Glyph& g, char l, double x, double y, char c) {
  switch (l) {
    case 'A': g.path({{x, y + 7}, {x + 2.5, y}, {x + 5, y + 7}}, c); g.line(x + 1, y + 4, x + 4, y + 4, c); break;
    case 'Z': g.path({{x, y}, {x + 5, y}, {x, y + 7}, {x + 5, y + 7}}, c); break;
    default: break;
  }
}

// A sheet of paper with its corner turned.
void sheet(Glyph& g, double x, double y, double w, double h, char c) {
  g.path({{x, y}, {x + w - 3, y}, {x + w, y + 3}, {x + w, y + h}, {x, y + h}}, c, true);
  g.path({{x + w - 3, y}, {x + w - 3, y + 3}, {x + w, y + 3}}, c);
}

// The isometric wire cube of the drawing program.
void cube(Glyph& g, char c) {
  g.path({{8, 1}, {14, 4}, {14, 11}, {8, 14}, {2, 11}, {2, 4}}, c, true);
  g.path({{2, 4}, {8, 7}, {14, 4}}, c);
  g.line(8, 7, 8, 14, c);
}

// The CAD output of the CAD program with the mark `l`: a face drawn out onto
// a sheet.
void cad_output(Glyph& g, char l, char c) {
  sheet(g, 6, 0, 10, 13, 'k');
  letter(g, l, 8.5, 3, c);
  g.line(0, 14, 6, 14, 'b');
  g.head(7, 14, 1, 0, 'b', 2.5);
  g.path({{0, 6}, {3, 4.5}, {5, 6}, {2, 7.5}}, 'b', true);
}

// The drawing utility of the CAD program with the mark `l`: a set square.
void utility(Glyph& g, char l, char c) {
  g.path({{1, 12}, {10, 12}, {1, 3}}, 'b', true);
  g.path({{3, 10}, {6, 10}, {3, 7}}, 'b', true);
  letter(g, l, 10, 1, c);
}

// The title's letters as strokes on a 4 x 6 grid (y downward).
const std::map<char, std::vector<std::vector<std::pair<double, double>>>>& stroke_font() {
  static const std::map<char, std::vector<std::vector<std::pair<double, double>>>> f = {
      {'L', {{{0, 0}, {0, 6}, {4, 6}}}},
      {'U', {{{0, 0}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 0}}}},
      {'M', {{{0, 6}, {0, 0}, {2, 3}, {4, 0}, {4, 6}}}},
      {'A', {{{0, 6}, {2, 0}, {4, 6}}, {{1, 4}, {3, 4}}}},
      {'R', {{{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}}, {{2, 3}, {4, 6}}}},
      {'E', {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3, 3}}}},
      {'X', {{{0, 0}, {4, 6}}, {{4, 0}, {0, 6}}}},
      {'6', {{{4, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 4}, {3, 3}, {0, 3}}}},
  };
  return f;
}

// `text` in strokes two dots wide, `unit` dots a grid step, from (x, y).
void strokes(Glyph& g, std::string_view text, double x, double y, double unit, char c) {
  for (char ch : text) {
    const auto it = stroke_font().find(ch);
    if (it != stroke_font().end())
      for (const auto& stroke : it->second)
        for (std::size_t i = 1; i < stroke.size(); ++i)
          for (auto [ox, oy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
            g.line(x + stroke[i - 1].first * unit + ox, y + stroke[i - 1].second * unit + oy,
                   x + stroke[i].first * unit + ox, y + stroke[i].second * unit + oy, c);
    x += 6 * unit;
  }
}

// ---- The pictures ----

using Draw = std::function<void(Glyph&)>;

struct Entry {
  std::string name;
  Draw draw;
  int w = kSize, h = kSize;
};

const std::vector<Entry>& catalog() {
  static const std::vector<Entry> c = {
      // The toolbar's buttons.
      {"filedia1.xpm",
       [](Glyph& g) {
         sheet(g, 3, 1, 10, 13, 'k');
         g.path({{6, 6}, {8, 4}, {8, 12}}, 'r');
         g.line(6, 12, 10, 12, 'r');
       }},
      {"draftline.xpm",
       [](Glyph& g) {
         g.line(1, 11, 15, 4, 'b', 3);
         g.line(1, 4, 15, 11, 'g', 3);
         g.line(8, 0, 8, 15, 'r', 3);
       }},
      {"line1.xpm",
       [](Glyph& g) {
         g.line(1, 12, 14, 5, 'b');
         g.line(2, 13, 15, 6, 'b');
       }},
      {"line2.xpm",
       [](Glyph& g) {
         g.path({{1, 14}, {9, 10}, {9, 1}}, 'b');
         g.path({{2, 15}, {10, 11}, {10, 2}}, 'b');
       }},
      {"line3.xpm",
       [](Glyph& g) {
         g.path({{0, 9}, {6, 6}, {6, 13}, {14, 9}}, 'b');
         g.path({{0, 10}, {7, 6}, {7, 13}, {15, 9}}, 'b');
       }},
      {"line4.xpm",
       [](Glyph& g) {
         g.line(1, 12, 15, 5, 'b');
         g.line(1, 5, 15, 12, 'b');
       }},
      {"zukei1.xpm", [](Glyph& g) { top_face(g, 'b'); }},
      {"zukei2.xpm", [](Glyph& g) { g.path({{6, 14}, {15, 9}, {10, 6}, {1, 11}}, 'b', true); }},
      {"zukei3.xpm", [](Glyph& g) { g.ellipse(8, 8, 7, 4, 'b'); }},
      {"get_elli.xpm",
       [](Glyph& g) {
         g.ellipse(8, 8, 7, 4, 'o');
         g.line(0, 8, 15, 8, 'r');
         g.line(8, 3, 8, 13, 'r');
       }},
      {"dim1.xpm",
       [](Glyph& g) {
         g.path({{2, 13}, {2, 6}}, 'o');
         g.path({{14, 7}, {14, 0}}, 'o');
         g.line(2, 9, 14, 3, 'b');
         g.path({{5, 9}, {2, 9}, {4, 7}}, 'b');
         g.path({{11, 3}, {14, 3}, {12, 5}}, 'b');
       }},
      {"balloon.xpm",  // a numbered balloon and its leader to the part
       [](Glyph& g) {
         g.fill_poly({{10, 0}, {14, 2}, {15, 6}, {14, 10}, {10, 12}, {6, 10}, {5, 6}, {6, 2}}, 'w');
         g.ellipse(10, 6, 5, 5.5, 'b');
         g.path({{9, 3}, {10, 2}, {10, 9}}, 'k');  // the number 1
         g.line(9, 9, 11, 9, 'k');
         g.line(6, 10, 1, 15, 'k');
         g.head(1, 15, -1, 1, 'k', 3);
       }},
      {"text_xz.xpm",
       [](Glyph& g) {
         g.path({{1, 14}, {10, 9}, {10, 1}, {1, 6}}, 'o', true);
         g.line(3, 9, 8, 6, 'r');
         g.line(3, 10, 8, 7, 'r');
       }},
      {"text_yz.xpm",
       [](Glyph& g) {
         g.path({{14, 14}, {5, 9}, {5, 1}, {14, 6}}, 'o', true);
         g.line(7, 6, 12, 9, 'r');
         g.line(7, 7, 12, 10, 'r');
       }},
      {"text_xy.xpm",
       [](Glyph& g) {
         top_face(g);
         g.line(5, 8, 11, 5, 'r');
         g.line(5, 9, 11, 6, 'r');
       }},
      {"text_yx.xpm",
       [](Glyph& g) {
         top_face(g);
         g.line(5, 5, 11, 8, 'r');
         g.line(5, 6, 11, 9, 'r');
       }},
      {"utl_end.xpm",
       [](Glyph& g) {
         g.line(3, 3, 12, 12, 'r');
         g.line(4, 3, 13, 12, 'r');
         g.line(12, 3, 3, 12, 'r');
         g.line(13, 3, 4, 12, 'r');
       }},

      // The drawing window's angle tools: a turn about the Y, Z and X axis
      // (Y runs up to the left in the picture, X up to the right, Z upward).
      {"rot_y.xpm", [](Glyph& g) { turn_about(g, -0.87, -0.5); }},
      {"rot_z.xpm", [](Glyph& g) { turn_about(g, 0, -1); }},
      {"rot_x.xpm", [](Glyph& g) { turn_about(g, 0.87, -0.5); }},

      // The canvas cursors (32 x 32), white with a dark rim so that they show
      // on a black canvas and on a white one; the hot spot is where the tool
      // acts.
      {"cur_draw.xpm",  // a pencil writing at its tip
       [](Glyph& g) {
         g.fill_poly({{2, 28}, {10, 25}, {28.5, 6.5}, {23.5, 1.5}, {5, 20}}, 'w');
         g.line(5, 20, 10, 25, 'k');
         g.fill_poly({{20.5, 4.5}, {23.5, 1.5}, {28.5, 6.5}, {25.5, 9.5}}, 'r');  // the eraser end
         g.fill_poly({{2, 28}, {5, 26}, {4, 25}}, 'k');  // the lead
         g.hot(2, 28);
       },
       kCursorSize, kCursorSize},
      {"cur_erase.xpm",  // a pick cross and an eraser in its sleeve
       [](Glyph& g) {
         pick_cross(g, 6, 6);
         g.fill_poly({{28.5, 15.5}, {22.5, 9.5}, {9.5, 22.5}, {15.5, 28.5}}, 'w');
         g.fill_poly({{28.5, 15.5}, {22.5, 9.5}, {16.5, 15.5}, {22.5, 21.5}}, 'b');
       },
       kCursorSize, kCursorSize},
      {"cur_trim.xpm",  // a pick cross and open scissors cutting toward it
       [](Glyph& g) {
         pick_cross(g, 6, 6);
         g.fill_poly({{9.5, 13.5}, {19, 16.5}, {18, 19}}, 'w');  // the blades
         g.fill_poly({{13.5, 9.5}, {16.5, 19}, {19, 18}}, 'w');
         g.pen(2);
         g.line(18, 18, 23, 20, 'w');  // and their handles
         g.line(18, 18, 20, 23, 'w');
         g.pen(1);
         g.ellipse(26, 21, 3.5, 3.5, 'w');
         g.ellipse(21, 26, 3.5, 3.5, 'w');
       },
       kCursorSize, kCursorSize},
      {"cur_pan.xpm",  // four arrows from the centre
       [](Glyph& g) {
         g.pen(2);
         g.line(6, 15, 25, 15, 'w');
         g.line(15, 6, 15, 25, 'w');
         g.fill_poly({{1, 15.5}, {7, 10}, {7, 21}}, 'w');
         g.fill_poly({{30, 15.5}, {24, 10}, {24, 21}}, 'w');
         g.fill_poly({{15.5, 1}, {10, 7}, {21, 7}}, 'w');
         g.fill_poly({{15.5, 30}, {10, 24}, {21, 24}}, 'w');
         g.hot(15, 15);
       },
       kCursorSize, kCursorSize},
      {"cur_zoom.xpm",  // a magnifier with a plus in its lens
       [](Glyph& g) {
         g.pen(2);
         g.ellipse(12, 12, 8.5, 8.5, 'w');
         g.line(8, 12, 16, 12, 'w');
         g.line(12, 8, 12, 16, 'w');
         g.pen(4);
         g.line(19, 19, 27, 27, 'w');
         g.hot(12, 12);
       },
       kCursorSize, kCursorSize},
      {"cur_zoom_window.xpm",  // a corner cross with the window it spans
       [](Glyph& g) {
         pick_cross(g, 6, 6);
         g.pen(2);
         g.path({{12, 12}, {28, 12}, {28, 28}, {12, 28}}, 'w', true);
       },
       kCursorSize, kCursorSize},
      {"cur_base.xpm",  // a cross with the base point ring
       [](Glyph& g) {
         pick_cross(g, 15, 15, 14);
         g.pen(2);
         g.ellipse(15.5, 15.5, 6, 6, 'w');
       },
       kCursorSize, kCursorSize},
      {"cur_pick.xpm",  // a pick box with its centre dot
       [](Glyph& g) {
         g.pen(2);
         g.path({{9, 9}, {21, 9}, {21, 21}, {9, 21}}, 'w', true);
         g.pen(1);
         g.dot(15, 15, 'w');
         for (auto [x0, y0, x1, y1] : {std::array{15, 1, 15, 5}, {15, 25, 15, 29}, {1, 15, 5, 15}, {25, 15, 29, 15}})
           g.line(x0, y0, x1, y1, 'w');
         g.hot(15, 15);
       },
       kCursorSize, kCursorSize},
      // Face move, one per face: the left face (YZ), the right face (XZ), the top face (XY).
      {"cur_move_yz.xpm",
       [](Glyph& g) {
         pick_cross(g, 6, 6);
         g.fill_poly({{12, 14}, {22, 20}, {22, 30}, {12, 24}}, 'b');
         g.pen(2);
         g.path({{12, 14}, {22, 20}, {22, 30}, {12, 24}}, 'w', true);
       },
       kCursorSize, kCursorSize},
      {"cur_move_xz.xpm",
       [](Glyph& g) {
         pick_cross(g, 6, 6);
         g.fill_poly({{18, 20}, {28, 14}, {28, 24}, {18, 30}}, 'b');
         g.pen(2);
         g.path({{18, 20}, {28, 14}, {28, 24}, {18, 30}}, 'w', true);
       },
       kCursorSize, kCursorSize},
      {"cur_move_xy.xpm",
       [](Glyph& g) {
         pick_cross(g, 6, 6);
         g.fill_poly({{20, 14}, {29, 20}, {20, 26}, {11, 20}}, 'b');
         g.pen(2);
         g.path({{20, 14}, {29, 20}, {20, 26}, {11, 20}}, 'w', true);
       },
       kCursorSize, kCursorSize},

      // The figure dialogs' view buttons.
      {"zoom_window.xpm",
       [](Glyph& g) {
         g.path({{1, 1}, {9, 1}, {9, 7}, {1, 7}}, 'o', true);
         g.ellipse(9, 9, 3.5, 3.5, 'k');
         g.line(11.5, 11.5, 15, 15, 'k');
       }},
      {"zoom_all.xpm",
       [](Glyph& g) {
         g.path({{4, 4}, {11, 4}, {11, 11}, {4, 11}}, 'b', true);
         for (auto [x, y, dx, dy] : {std::array{1, 1, -1, -1}, {14, 1, 1, -1}, {1, 14, -1, 1}, {14, 14, 1, 1}}) {
           g.line(x - dx * 2, y - dy * 2, x, y, 'k');
           g.head(x, y, dx, dy, 'k', 2);
         }
       }},

      {"outline.xpm",  // a closed outline round a figure's lines
       [](Glyph& g) {
         g.line(3, 12, 12, 3, 'o');
         g.line(3, 3, 12, 12, 'o');
         g.path({{1, 4}, {5, 1}, {14, 3}, {14, 11}, {9, 14}, {2, 12}}, 'r', true);
       }},

      // The palette's buttons.
      {"pal_three.xpm",  // three views of a figure
       [](Glyph& g) {
         g.path({{1, 1}, {6, 1}, {6, 6}, {1, 6}}, 'b', true);
         g.path({{9, 1}, {14, 1}, {14, 6}, {9, 6}}, 'b', true);
         g.path({{1, 9}, {6, 9}, {6, 14}, {1, 14}}, 'b', true);
         g.path({{9, 12}, {11.5, 9}, {14, 12}, {11.5, 15}}, 'r', true);
       }},
      {"pal_one.xpm",  // one view of a figure
       [](Glyph& g) {
         g.path({{2, 2}, {13, 2}, {13, 13}, {2, 13}}, 'b', true);
         g.ellipse(7.5, 7.5, 3, 3, 'b');
       }},
      {"pal_add.xpm",  // a figure and a plus
       [](Glyph& g) {
         g.path({{1, 5}, {10, 5}, {10, 14}, {1, 14}}, 'b', true);
         g.line(9, 3, 15, 3, 'g');
         g.line(12, 0, 12, 6, 'g');
       }},
      {"pal_base.xpm",  // a figure's corner with the base point
       [](Glyph& g) {
         g.path({{3, 2}, {3, 12}, {14, 12}}, 'b');
         g.ellipse(3, 12, 2.5, 2.5, 'r');
         g.line(0, 12, 6, 12, 'r');
         g.line(3, 9, 3, 15, 'r');
       }},
      {"pal_lmx.xpm", [](Glyph& g) { cube(g, 'b'); }},
      {"pal_end.xpm",  // a door with an arrow out
       [](Glyph& g) {
         g.path({{2, 1}, {9, 1}, {9, 14}, {2, 14}}, 'k', true);
         g.line(6, 8, 7, 8, 'k');
         g.line(8, 7.5, 15, 7.5, 'r');
         g.head(15, 7.5, 1, 0, 'r', 3);
       }},

      // The launcher's file association button: a file joined to the cube.
      {"kanren.xpm",
       [](Glyph& g) {
         sheet(g, 0, 2, 7, 9, 'k');
         g.line(7, 12, 10, 12, 'r');
         g.head(10, 12, 1, 0, 'r', 2);
         g.path({{12, 7}, {15, 9}, {15, 14}, {12, 15}, {9, 14}, {9, 9}}, 'b', true);
         g.path({{9, 9}, {12, 10}, {15, 9}}, 'b');
         g.line(12, 10, 12, 15, 'b');
       }},

      {"tutorial.xpm",  // an open book
       [](Glyph& g) {
         g.path({{1, 3}, {7, 4}, {7, 14}, {1, 13}}, 'b', true);
         g.path({{14, 3}, {8, 4}, {8, 14}, {14, 13}}, 'b', true);
         g.line(2, 6, 6, 7, 'o');
         g.line(2, 9, 6, 10, 'o');
         g.line(9, 7, 13, 6, 'o');
         g.line(9, 10, 13, 9, 'o');
       }},
      {"version.xpm",  // the information mark
       [](Glyph& g) {
         g.ellipse(7.5, 7.5, 6.5, 6.5, 'b');
         g.dot(7, 4, 'b');
         g.dot(8, 4, 'b');
         g.line(7, 7, 7, 11, 'b');
         g.line(8, 7, 8, 11, 'b');
       }},

      // The launcher's title: the wire cube and the program's name.
      {"title.xpm",
       [](Glyph& g) {
         const double x = 4, y = 4, u = 8;  // the cube's corner and edge steps
         g.path({{x + 3 * u / 2, y}, {x + 3 * u, y + u}, {x + 3 * u, y + 3 * u}, {x + 3 * u / 2, y + 4 * u},
                 {x, y + 3 * u}, {x, y + u}},
                'b', true);
         g.path({{x, y + u}, {x + 3 * u / 2, y + 2 * u}, {x + 3 * u, y + u}}, 'b');
         g.line(x + 3 * u / 2, y + 2 * u, x + 3 * u / 2, y + 4 * u, 'b');
         strokes(g, "LUMAREX6", 44, 10, 4, 'b');
         g.line(44, 42, 226, 42, 'r');
       },
       232, 56},

      // The bitmaps the link settings name: the CAD output and the drawing
      // utility of each CAD program, and the translation tool.
      {"acad.bmp", [](Glyph& g) { cad_output(g, 'A', 'r'); }},
      {"zwCad.bmp", [](Glyph& g) { cad_output(g, 'Z', 'g'); }},
      {"draxel.bmp", [](Glyph& g) { utility(g, 'A', 'r'); }},
      {"zwCad_Pallot.bmp", [](Glyph& g) { utility(g, 'Z', 'g'); }},
      {"rudwick.bmp",  // two sheets with arrows between them
       [](Glyph& g) {
         sheet(g, 0, 0, 7, 9, 'k');
         sheet(g, 9, 6, 7, 9, 'k');
         g.line(3, 12, 7, 12, 'b');
         g.head(7, 12, 1, 0, 'b', 2);
         g.line(13, 3, 9, 3, 'r');
         g.head(9, 3, -1, 0, 'r', 2);
       }},
  };
  return c;
}

bool is_bitmap(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".bmp"; }

}  // namespace

std::string contents(std::string_view name) {
  for (const Entry& e : catalog())
    if (e.name == name) {
      const std::string& n = e.name;
      Glyph g(e.w, e.h);
      e.draw(g);
      if (n.rfind("cur_", 0) == 0) g.outline('k');
      const std::string stem = n.substr(0, n.size() - 4);
      return is_bitmap(n) ? g.bmp() : g.xpm(stem);
    }
  return {};
}

const std::vector<std::string>& names() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (const Entry& e : catalog()) v.push_back(e.name);
    return v;
  }();
  return all;
}

const std::vector<std::string>& bitmaps() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (const std::string& n : names())
      if (is_bitmap(n)) v.push_back(n);
    return v;
  }();
  return all;
}

std::optional<std::filesystem::path> write(const std::filesystem::path& folder, std::string_view name) {
  const std::string bytes = contents(name);
  if (bytes.empty() || folder.empty()) return std::nullopt;
  proc::make_folders(folder, 0700);
  const auto file = folder / std::string(name);
  // Only a file of this user's own is taken as the picture; anything else
  // under its name (a link above all, which the writer would follow) goes.
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) {
    std::string old;
    if (S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
      if (text::read_bytes(file, old, nullptr, nullptr, bytes.size()) && old == bytes) return file;
    } else if (::unlink(file.c_str()) != 0) {
      return std::nullopt;
    }
  }
  if (!text::write_bytes_atomic(file, bytes)) return std::nullopt;
  return file;
}

std::filesystem::path folder() { return proc::runtime_subdir("lmx-pictures"); }

std::string file(std::string_view name) {
  const auto written = write(folder(), name);
  return written ? written->string() : std::string();
}

std::optional<std::pair<int, int>> xpm_hot_spot(std::string_view xpm) {
  // The values line is the first quoted string.
  const auto open = xpm.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const auto close = xpm.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string values(xpm.substr(open + 1, close - open - 1));
  int w, h, n, chars, x, y;
  char rest;
  if (std::sscanf(values.c_str(), "%d %d %d %d %d %d %c", &w, &h, &n, &chars, &x, &y, &rest) != 6) return std::nullopt;
  if (x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
  return std::pair{x, y};
}

}  // namespace lmx::pictures
