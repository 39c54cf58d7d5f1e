// The two-pixel line fill steps in whole numbers; it must set exactly the
// pixels the floating-point fill sets, which stays as the reference (and for
// lines beyond the whole-number reach).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/qt/raster_canvas.h"

namespace lmx::qtbind {
namespace {

using Pixels = RasterCanvas::Pixels;

// Two blank images of one size; each line is filled into both and compared.
struct Pair {
  int width, height;
  std::vector<QRgb> want, got;
  int checked = 0, lit = 0;
  Pair(int w, int h) : width(w), height(h), want(std::size_t(w) * h), got(std::size_t(w) * h) {}
  Pixels pixels(std::vector<QRgb>& v) {
    return {reinterpret_cast<uchar*>(v.data()), qsizetype(width) * 4, width, height};
  }
  // True when both fills set the same pixels.
  bool same(double x1, double y1, double x2, double y2) {
    const QLineF line(x1, y1, x2, y2);
    RasterCanvas::fill_wide(pixels(want), line, 2, 1);
    RasterCanvas::fill_line(pixels(got), line, 1);
    const bool ok = want == got;
    lit += static_cast<int>(std::count(want.begin(), want.end(), 1u));
    ++checked;
    std::fill(want.begin(), want.end(), 0);
    std::fill(got.begin(), got.end(), 0);
    return ok;
  }
};

// Every line up to 40 pixels each way from starts inside, at the edges and
// outside a small image: the slopes whose length is whole (3-4-5 and the like,
// level, upright, a point) put pixel centres as near the outline as any.
TEST(RasterCanvasFill, EveryShortLineSetsWhatTheReferenceSets) {
  Pair p(120, 90);
  const int starts[][2] = {{60, 45}, {0, 0}, {1, 88}, {119, 3}, {-6, 40}, {70, -12}, {125, 95}};
  int differ = 0;
  for (const auto& s : starts)
    for (int dy = -40; dy <= 40; ++dy)
      for (int dx = -40; dx <= 40; ++dx)
        if (!p.same(s[0], s[1], s[0] + dx, s[1] + dy) && ++differ <= 5)
          ADD_FAILURE() << "(" << s[0] << ", " << s[1] << ") + (" << dx << ", " << dy << ")";
  EXPECT_EQ(differ, 0);
  EXPECT_GT(p.lit, p.checked);  // the lines did land
}

// Long lines up to the whole-number reach and past it, through a window far
// from their ends, and a few whole: Pythagorean lengths and near-level ones
// by name, then random ones.
TEST(RasterCanvasFill, LongAndClippedLinesSetWhatTheReferenceSets) {
  Pair window(128, 96);
  Pair whole(1100, 1100);
  const int named[][2] = {{119, 120}, {-48, 55}, {300, -400}, {511, 1}, {1, -512}, {512, 512},
                          {-512, 0}, {0, 511}, {480, 360}, {513, 7}, {-7, 600}};
  for (const auto& d : named) {
    SCOPED_TRACE(testing::Message() << d[0] << ", " << d[1]);
    EXPECT_TRUE(whole.same(550 - d[0] / 2, 550 - d[1] / 2, 550 - d[0] / 2 + d[0], 550 - d[1] / 2 + d[1]));
    EXPECT_TRUE(window.same(-200, -150, -200 + d[0], -150 + d[1]));
    EXPECT_TRUE(window.same(64 + d[0] / 3, 48 - d[1] / 2, 64 + d[0] / 3 - d[0], 48 - d[1] / 2 + d[1]));
  }
  std::mt19937 gen(18);
  std::uniform_int_distribution<int> at(-600, 700), step(-512, 512), far(-9000000, 9000000);
  int differ = 0;
  for (int i = 0; i < 60000; ++i) {
    const int x = at(gen), y = at(gen), dx = step(gen), dy = i % 4 == 0 ? step(gen) / 64 : step(gen);
    if (!window.same(x, y, x + dx, y + dy) && ++differ <= 5)
      ADD_FAILURE() << "(" << x << ", " << y << ") + (" << dx << ", " << dy << ")";
  }
  // Short lines whose ends lie far off the image in one direction.
  for (int i = 0; i < 2000; ++i) {
    const int x = i % 2 ? far(gen) : at(gen) / 10, y = i % 2 ? at(gen) / 10 : far(gen);
    const int dx = step(gen) / 8, dy = step(gen) / 8;
    if (!window.same(x, y, x + dx, y + dy) && ++differ <= 5)
      ADD_FAILURE() << "(" << x << ", " << y << ") + (" << dx << ", " << dy << ")";
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(window.lit, 100000);
}

}  // namespace
}  // namespace lmx::qtbind
