/*
 * Draws the toolbar's button pictures as 16 x 16 grids of colour letters and turns them into XPM
 * text. draw chooses the strokes for a key on a blank Glyph, built from line, path and ellipse,
 * which all end in dot. xpm then adds the colour table to the rows. write_button_picture writes
 * the text to "<key>.xpm" and leaves a file alone when it already holds the same text.
 */
#include "toolbar/icons.h"

#include <cmath>
#include <map>
#include <vector>
#include <system_error>

#include "platform/text.h"

namespace lmx::draxel {
namespace {

constexpr int kSize = 16;

// A 16 x 16 picture of colour letters ('.' transparent).
class Glyph {
 public:
  Glyph() : rows_(kSize, std::string(kSize, '.')) {}

  // A dot off the grid is dropped, so strokes may run past the edges.
  void dot(int x, int y, char c) {
    if (x >= 0 && x < kSize && y >= 0 && y < kSize) rows_[y][x] = c;
  }
  // A stroke from (x0, y0) to (x1, y1); `dash` > 0 leaves every dash-th dot out.
  void line(double x0, double y0, double x1, double y1, char c, int dash = 0) {
    // The step count is the larger span rounded up, so each step moves one pixel at most. (1,11)
    // to (15,4) takes n = 14, which gives 15 dots. With dash 3, the dots at i = 2, 5, 8, 11 and 14
    // are left out.
    const int n = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
    for (int i = 0; i <= n; ++i) {
      if (dash > 0 && i % dash == dash - 1) continue;
      // With n = 0 both ends are the same point: t stays 0 and one dot is set, with no division by
      // zero.
      const double t = n ? static_cast<double>(i) / n : 0;
      dot(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)), c);
    }
  }
  // Joins each point to the next one. closed also joins the last point back to the first.
  void path(std::initializer_list<std::pair<double, double>> pts, char c, bool closed = false) {
    const auto* prev = pts.begin();
    for (const auto* p = pts.begin() + 1; p != pts.end(); prev = p++) line(prev->first, prev->second, p->first, p->second, c);
    if (closed) line(prev->first, prev->second, pts.begin()->first, pts.begin()->second, c);
  }
  void ellipse(double cx, double cy, double rx, double ry, char c) {
    // 64 short chords stand in for the curve, which at this size covers every pixel of it.
    for (int i = 0; i < 64; ++i) {
      const double a0 = i * 2 * 3.14159265358979 / 64, a1 = (i + 1) * 2 * 3.14159265358979 / 64;
      line(cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1), cy + ry * std::sin(a1), c);
    }
  }

  std::string xpm(const std::string& name) const {
    static const std::map<char, const char*> colours = {{'k', "#202020"}, {'b', "#1F4FBF"}, {'r', "#C02020"},
                                                        {'g', "#208030"}, {'o', "#808080"}};
    // The colour count is the five letters plus '.' for transparent, so the header reads "16 16 6
    // 1". The map lists the letters in sorted order.
    std::string out = "/* XPM */\nstatic char * " + name + "[] = {\n\"16 16 " + std::to_string(colours.size() + 1) +
                      " 1\",\n\". c None\",\n";
    for (const auto& [letter, rgb] : colours) out += std::string("\"") + letter + " c " + rgb + "\",\n";
    // Every row ends with a comma except the last one, which closes the array.
    for (int y = 0; y < kSize; ++y) out += "\"" + rows_[y] + (y + 1 < kSize ? "\",\n" : "\"};\n");
    return out;
  }

 private:
  std::vector<std::string> rows_;
};

// The top face of the isometric box and its two side faces.
void top_face(Glyph& g) { g.path({{8, 3}, {15, 7}, {8, 11}, {1, 7}}, 'o', true); }

// A key not listed here gives a picture that is fully transparent.
Glyph draw(const std::string& key) {
  Glyph g;
  if (key == "filedia1") {
    g.path({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}, 'k', true);
    g.path({{10, 1}, {10, 4}, {13, 4}}, 'k');
    g.path({{6, 6}, {8, 4}, {8, 12}}, 'r');
    g.line(6, 12, 10, 12, 'r');
  } else if (key == "draftline") {
    g.line(1, 11, 15, 4, 'b', 3);
    g.line(1, 4, 15, 11, 'g', 3);
    g.line(8, 0, 8, 15, 'r', 3);
  } else if (key == "line1") {
    g.line(1, 12, 14, 5, 'b');
    g.line(2, 13, 15, 6, 'b');
  } else if (key == "line2") {
    g.path({{1, 14}, {9, 10}, {9, 1}}, 'b');
    g.path({{2, 15}, {10, 11}, {10, 2}}, 'b');
  } else if (key == "line3") {
    g.path({{0, 9}, {6, 6}, {6, 13}, {14, 9}}, 'b');
    g.path({{0, 10}, {7, 6}, {7, 13}, {15, 9}}, 'b');
  } else if (key == "line4") {
    g.line(1, 12, 15, 5, 'b');
    g.line(1, 5, 15, 12, 'b');
  } else if (key == "zukei1") {
    g.path({{8, 3}, {15, 7}, {8, 11}, {1, 7}}, 'b', true);
  } else if (key == "zukei2") {
    g.path({{6, 14}, {15, 9}, {10, 6}, {1, 11}}, 'b', true);
  } else if (key == "zukei3") {
    g.ellipse(8, 8, 7, 4, 'b');
  } else if (key == "get_elli") {
    g.ellipse(8, 8, 7, 4, 'o');
    g.line(0, 8, 15, 8, 'r');
    g.line(8, 3, 8, 13, 'r');
  } else if (key == "dim1") {
    g.path({{2, 13}, {2, 6}}, 'o');
    g.path({{14, 7}, {14, 0}}, 'o');
    g.line(2, 9, 14, 3, 'b');
    g.path({{5, 9}, {2, 9}, {4, 7}}, 'b');
    g.path({{11, 3}, {14, 3}, {12, 5}}, 'b');
  } else if (key == "balloon") {
    g.ellipse(10.5, 5, 4.5, 4.5, 'k');
    g.line(2, 14, 7, 8, 'k');
    g.path({{1, 15}, {2, 15}, {2, 14}, {1, 14}}, 'r', true);
  } else if (key == "text_xz") {
    g.path({{1, 14}, {10, 9}, {10, 1}, {1, 6}}, 'o', true);
    g.line(3, 9, 8, 6, 'r');
    g.line(3, 10, 8, 7, 'r');
  } else if (key == "text_yz") {
    g.path({{14, 14}, {5, 9}, {5, 1}, {14, 6}}, 'o', true);
    g.line(7, 6, 12, 9, 'r');
    g.line(7, 7, 12, 10, 'r');
  } else if (key == "text_xy") {
    top_face(g);
    g.line(5, 8, 11, 5, 'r');
    g.line(5, 9, 11, 6, 'r');
  } else if (key == "text_yx") {
    top_face(g);
    g.line(5, 5, 11, 8, 'r');
    g.line(5, 6, 11, 9, 'r');
  } else if (key == "utl_end") {
    g.line(3, 3, 12, 12, 'r');
    g.line(4, 3, 13, 12, 'r');
    g.line(12, 3, 3, 12, 'r');
    g.line(13, 3, 4, 12, 'r');
  }
  return g;
}

}  // namespace

std::string button_xpm(const std::string& key) { return draw(key).xpm(key); }

std::optional<std::filesystem::path> write_button_picture(const std::filesystem::path& folder, const std::string& key) {
  std::error_code ec;
  // A failure to make the folder is not reported here. The write that follows then fails and gives
  // nullopt.
  std::filesystem::create_directories(folder, ec);
  const std::string xpm = button_xpm(key);
  const auto file = folder / (key + ".xpm");
  std::string old;
  // A file that cannot be read counts as different and is written again.
  if (text::read_bytes(file, old) && old == xpm) return file;
  if (!text::write_bytes_atomic(file, xpm)) return std::nullopt;
  return file;
}

}  // namespace lmx::draxel
