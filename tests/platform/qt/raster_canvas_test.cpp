// The raster canvas: user scale to pixels, mirrored scales, and transient
// marks on the overlay that a refresh wipes.
#include <gtest/gtest.h>

#include <functional>

#include "platform/qt/raster_canvas.h"
#include "tests/platform/qt/demo_form.h"

namespace lmx::qtbind {
namespace {

using forms::Color;

struct PixelCase {
  const char* name;
  double x1, y1, x2, y2;  // Scale corners
  std::vector<QPoint> on, off;
};

TEST(RasterCanvas, ALineLandsOnThePixelsItsUserScalePutsItOn) {
  testing::qt_app();
  const QColor red(255, 0, 0);
  // A 200 x 200 canvas, a line from (0, 0) to (10, 10).
  const PixelCase cases[] = {
      {"y up", -10, 10, 10, -10, {{100, 100}, {150, 50}, {199, 1}}, {{50, 50}, {150, 150}, {100, 0}, {0, 200 - 1}}},
      {"mirrored x and y", 10, -10, -10, 10, {{100, 100}, {50, 150}, {1, 199}}, {{150, 50}, {50, 50}}},
      {"mirrored x only", 10, 10, -10, -10, {{100, 100}, {50, 50}, {1, 1}}, {{150, 50}, {150, 150}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RasterCanvas canvas;
    canvas.resize(200, 200);
    canvas.set_back_color(Color::qb(0));
    canvas.scale(c.x1, c.y1, c.x2, c.y2);
    canvas.set_auto_redraw(true);
    canvas.line(0, 0, 10, 10, Color::qb(12));
    const QImage& img = canvas.image();
    for (QPoint p : c.on) EXPECT_EQ(img.pixelColor(p), red) << p.x() << "," << p.y();
    for (QPoint p : c.off) EXPECT_EQ(img.pixelColor(p), QColor(0, 0, 0)) << p.x() << "," << p.y();
  }
}

TEST(RasterCanvas, TransientMarksShowOverTheKeptImageUntilARefresh) {
  testing::qt_app();
  RasterCanvas canvas;
  canvas.resize(200, 200);
  canvas.set_back_color(Color::qb(0));
  canvas.scale(-10, 10, 10, -10);
  canvas.set_auto_redraw(true);
  canvas.line(-10, 0, 10, 0, Color::qb(10));  // row 100, kept
  canvas.set_auto_redraw(false);
  canvas.set_draw_width(3);
  canvas.circle(0, 0, 5, Color::qb(13));  // radius 50 px, transient
  canvas.set_draw_width(1);
  canvas.line(0, -10, 0, 10, Color::rgb(200, 200, 200));  // column 100, transient

  const QColor green(0, 255, 0), magenta(255, 0, 255), grey(200, 200, 200), black(0, 0, 0);
  QImage shown = canvas.composite();
  EXPECT_EQ(shown.pixelColor(150, 100), magenta);  // the circle over the kept line
  EXPECT_EQ(shown.pixelColor(149, 100), magenta);  // width 3
  EXPECT_EQ(shown.pixelColor(100, 20), grey);
  EXPECT_EQ(shown.pixelColor(20, 100), green);
  EXPECT_EQ(canvas.image().pixelColor(150, 100), green);  // the kept image holds no mark

  canvas.refresh();
  shown = canvas.composite();
  EXPECT_EQ(shown.pixelColor(150, 100), green);
  EXPECT_EQ(shown.pixelColor(100, 20), black);
  EXPECT_EQ(shown.pixelColor(20, 100), green);

  // Clearing with automatic redraw on empties the kept image too.
  canvas.set_auto_redraw(true);
  canvas.cls();
  EXPECT_EQ(canvas.composite().pixelColor(20, 100), black);

  // A dotted line leaves gaps.
  canvas.set_draw_style(forms::DrawStyle::Dot);
  canvas.line(-10, 5, 10, 5, Color::qb(15));
  int lit = 0;
  for (int x = 0; x < 200; ++x) lit += canvas.image().pixelColor(x, 50) != black;
  EXPECT_GT(lit, 40);
  EXPECT_LT(lit, 160);
}

// A clear of a kept image that is already blank is skipped: whatever was
// drawn since, in any primitive, and a new background colour still show.
TEST(RasterCanvas, AClearAfterAClearStillWipesWhatCameBetween) {
  testing::qt_app();
  RasterCanvas canvas;
  canvas.resize(200, 200);
  canvas.scale(0, 0, 200, 200);
  canvas.set_back_color(Color::qb(0));
  canvas.set_auto_redraw(true);
  const QColor black(0, 0, 0), blue(0, 0, 255);
  const std::vector<std::function<void()>> draws = {
      [&] { canvas.line(10, 100, 190, 100, Color::qb(12)); },
      [&] { canvas.set_draw_width(2); canvas.line(10, 100, 190, 100, Color::qb(12)); },
      [&] { canvas.circle(100, 100, 0.5, Color::qb(12)); },
      [&] { canvas.point(100, 100, Color::qb(12)); },
  };
  for (const auto& draw : draws) {
    canvas.cls();
    canvas.cls();
    draw();
    EXPECT_NE(canvas.image().pixelColor(100, 100), black);
    canvas.cls();
    EXPECT_EQ(canvas.image().pixelColor(100, 100), black);
    canvas.set_draw_width(1);
  }
  canvas.set_back_color(Color::qb(9));
  EXPECT_EQ(canvas.image().pixelColor(100, 100), blue);
  canvas.cls();
  EXPECT_EQ(canvas.image().pixelColor(100, 100), blue);
}

}  // namespace
}  // namespace lmx::qtbind
