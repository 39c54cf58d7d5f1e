// The raster canvas draws through painters kept open across primitives and
// fills solid two-pixel lines itself: what it shows must be what one painter
// drawing every primitive in turn shows, and readers must see all of it.
#include <gtest/gtest.h>

#include <QPainter>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/qt/raster_canvas.h"
#include "tests/platform/qt/demo_form.h"

namespace lmx::qtbind {
namespace {

using forms::Color;
using forms::DrawStyle;

constexpr int kSize = 200;

// The pen the canvas stands for: square ends up to two pixels, round above.
QPen reference_pen(Color c, int width, DrawStyle style = DrawStyle::Solid) {
  QPen p(to_qcolor(c));
  p.setWidth(width);
  p.setStyle(style == DrawStyle::Dot ? Qt::DotLine : style == DrawStyle::Dash ? Qt::DashLine : Qt::SolidLine);
  p.setCapStyle(width > 2 ? Qt::RoundCap : Qt::SquareCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

QImage blank(bool kept) {
  QImage img(kSize, kSize, kept ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  img.fill(kept ? QColor(Qt::white) : QColor(Qt::transparent));
  return img;
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// A white canvas in pixel units, x right and y down.
struct PixelCanvas {
  RasterCanvas canvas;
  PixelCanvas() {
    testing::qt_app();
    canvas.resize(kSize, kSize);
    canvas.set_back_color(Color::rgb(255, 255, 255));
    canvas.scale(0, 0, kSize, kSize);
  }
};

struct Seg {
  const char* name;
  double x1, y1, x2, y2;
  int slack;  // pixels allowed to differ from the painter's
};

// Long and clipped lines: the painter's fixed-point arithmetic can put a
// centre lying within a hundredth of a pixel of the outline on either side.
const Seg kSegs[] = {
    {"level", 20, 30, 120, 30, 0},
    {"upright", 40, 10, 40, 90, 0},
    {"falling", 50, 50, 80, 80, 0},
    {"rising", 50, 150, 90, 110, 0},
    {"steep", 150, 10, 163, 140, 0},
    {"backwards", 190, 190, 100, 160, 0},
    {"one point", 70, 70, 70, 70, 0},
    {"short diagonal", 5, 5, 6, 6, 0},
    {"off the left", -30, 60, 15, 66, 0},
    {"wholly outside", -50, -50, -10, -20, 0},
    {"shallow", 10, 100, 130, 117, 2},
    {"across the corner", 170, -20, 220, 25, 3},
    {"edge to edge", -100, 40, 300, 179, 8},
    {"far off", 120, 120, 4e6, 1.3e6, 0},
    {"farther off", 30, 190, -3e9, -1e9, 0},
};

TEST(RasterCanvasBatch, TwoPixelLinesCoverWhatThePainterCovers) {
  for (const Seg& s : kSegs) {
    SCOPED_TRACE(s.name);
    PixelCanvas pc;
    pc.canvas.set_auto_redraw(true);
    pc.canvas.set_draw_width(2);
    pc.canvas.line(s.x1, s.y1, s.x2, s.y2, Color::qb(0));
    QImage want = blank(true);
    QPainter p(&want);
    p.setPen(reference_pen(Color::qb(0), 2));
    p.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
    p.end();
    EXPECT_LE(differing(pc.canvas.image(), want), s.slack);
  }
  // All of them over one another in turn, kept and transient.
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "transient");
    PixelCanvas pc;
    pc.canvas.set_auto_redraw(kept);
    pc.canvas.set_draw_width(2);
    QImage want = blank(kept);
    QPainter p(&want);
    int slack = 0, i = 0;
    for (const Seg& s : kSegs) {
      const Color c = Color::qb(1 + i++ % 14);
      pc.canvas.line(s.x1, s.y1, s.x2, s.y2, c);
      p.setPen(reference_pen(c, 2));
      p.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
      slack += s.slack;
    }
    p.end();
    EXPECT_LE(differing(kept ? pc.canvas.image() : pc.canvas.overlay(), want), slack);
  }
}

// Primitives of every kind, crossing one another, so that any change of
// order between the batched lines, the filled lines and the painter's own
// shapes shows where they cross.
TEST(RasterCanvasBatch, MixedPrimitivesLandInTheOrderTheyWereDrawn) {
  struct Step {
    int width;
    DrawStyle style;
    Color colour;
    std::function<void(forms::Canvas&)> draw;
    std::function<void(QPainter&)> paint;
  };
  const Color red = Color::qb(12), blue = Color::qb(9), green = Color::qb(10), black = Color::qb(0),
              yellow = Color::qb(14);
  const std::vector<Step> steps = {
      {1, DrawStyle::Solid, red, [](auto& c) { c.line(10, 100, 190, 100); }, [](auto& p) { p.drawLine(10, 100, 190, 100); }},
      {1, DrawStyle::Solid, red, [](auto& c) { c.line(100, 10, 100, 190); }, [](auto& p) { p.drawLine(100, 10, 100, 190); }},
      {2, DrawStyle::Solid, blue, [](auto& c) { c.line(20, 20, 180, 180); }, [](auto& p) { p.drawLine(20, 20, 180, 180); }},
      {1, DrawStyle::Solid, green, [](auto& c) { c.line(20, 180, 180, 20); }, [](auto& p) { p.drawLine(20, 180, 180, 20); }},
      {3, DrawStyle::Solid, black, [](auto& c) { c.circle(100, 100, 40); }, [](auto& p) { p.drawEllipse(QPointF(100, 100), 40, 40); }},
      {2, DrawStyle::Solid, red, [](auto& c) { c.line(60, 60, 140, 60); }, [](auto& p) { p.drawLine(60, 60, 140, 60); }},
      {1, DrawStyle::Dot, blue, [](auto& c) { c.line(10, 140, 190, 140); }, [](auto& p) { p.drawLine(10, 140, 190, 140); }},
      {2, DrawStyle::Dot, green, [](auto& c) { c.line(140, 10, 140, 190); }, [](auto& p) { p.drawLine(140, 10, 140, 190); }},
      {10, DrawStyle::Solid, blue, [](auto& c) { c.line(30, 160, 170, 160); }, [](auto& p) { p.drawLine(30, 160, 170, 160); }},
      {2, DrawStyle::Solid, black, [](auto& c) { c.line(100, 150, 100, 175); }, [](auto& p) { p.drawLine(100, 150, 100, 175); }},
      {1, DrawStyle::Solid, yellow, [](auto& c) { c.point(100, 100); }, [](auto& p) { p.drawPoint(100, 100); }},
  };
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "transient");
    PixelCanvas pc;
    pc.canvas.set_auto_redraw(kept);
    QImage want = blank(kept);
    QPainter p(&want);
    for (const Step& s : steps) {
      pc.canvas.set_draw_width(s.width);
      pc.canvas.set_draw_style(s.style);
      pc.canvas.set_fore_color(s.colour);
      s.draw(pc.canvas);
      p.setPen(reference_pen(s.colour, s.width, s.style));
      s.paint(p);
    }
    p.end();
    EXPECT_EQ(differing(kept ? pc.canvas.image() : pc.canvas.overlay(), want), 0);
  }
}

// Lines handed over in runs land as the same lines drawn one by one do, to
// the byte: under scales that put ends on half pixels, flip y or shrink, in
// every pen, with ends far off, huge or not numbers.
TEST(RasterCanvasBatch, RunsOfLinesSetWhatSingleLinesSet) {
  std::mt19937 gen(29);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Scale {
    double x1, y1, x2, y2;
  };
  const Scale scales[] = {{0, 0, 200, 200}, {-7.25, 93.5, 49.75, -20}, {0, 0, 600, 600}, {1e-3, 2e-3, 1.3e-3, 1.7e-3},
                          {-1e9, 1e9, 1e9, -1e9}};
  for (const Scale& sc : scales) {
    const double w = sc.x2 - sc.x1, h = sc.y2 - sc.y1;
    // User values on whole and half pixels, anywhere, and odd ones.
    auto at = [&](double from, double span) {
      switch (gen() % 8) {
        case 0: return from + span * std::floor(gen() % 400 / 2.0) / 200;
        case 1: return from + span * (gen() % 200 + 0.5) / 200;
        case 2: return gen() % 2 ? nan : -inf;
        case 3: return from + span * 1e7 * (gen() % 3 - 1.0);
        default: return from + span * std::uniform_real_distribution<double>(-0.2, 1.2)(gen);
      }
    };
    for (bool kept : {true, false}) {
      PixelCanvas single, runs;
      for (PixelCanvas* pc : {&single, &runs}) {
        pc->canvas.scale(sc.x1, sc.y1, sc.x2, sc.y2);
        pc->canvas.set_auto_redraw(kept);
      }
      std::vector<forms::Segment> run;
      for (int i = 0; i < 600; ++i) {
        run.push_back({at(sc.x1, w), at(sc.y1, h), at(sc.x1, w), at(sc.y1, h), Color::qb(static_cast<int>(gen() % 16))});
        if (gen() % 40 != 0 && i + 1 < 600) continue;
        // A pen for the run: mostly the filled two-pixel one.
        const int width = std::array{2, 2, 2, 1, 3}[gen() % 5];
        const DrawStyle style = gen() % 6 ? DrawStyle::Solid : DrawStyle::Dot;
        for (PixelCanvas* pc : {&single, &runs}) {
          pc->canvas.set_draw_width(width);
          pc->canvas.set_draw_style(style);
        }
        for (const forms::Segment& l : run) single.canvas.line(l.x1, l.y1, l.x2, l.y2, l.color);
        runs.canvas.lines(run);
        run.clear();
      }
      SCOPED_TRACE(::testing::Message() << sc.x1 << " " << sc.y1 << (kept ? " kept" : " transient"));
      const QImage a = kept ? single.canvas.image() : single.canvas.overlay();
      const QImage b = kept ? runs.canvas.image() : runs.canvas.overlay();
      EXPECT_EQ(a, b);
      EXPECT_NE(a, blank(kept));
    }
  }
}

// Whatever is read (the kept image, the marks, the screen) holds everything
// drawn so far; a copy taken earlier keeps what it had; a clear or a resize
// with lines still waiting neither loses nor brings back what it should not.
TEST(RasterCanvasBatch, ReadersSeeAllDrawnAndCopiesStayAsTheyWere) {
  const QColor white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255);
  PixelCanvas pc;
  RasterCanvas& c = pc.canvas;
  c.set_auto_redraw(true);
  c.line(10, 50, 190, 50, Color::qb(12));  // width 1: waits in a batch
  EXPECT_EQ(c.image().pixelColor(100, 50), red);
  c.set_draw_width(2);
  c.line(10, 60, 190, 60, Color::qb(12));  // filled straight in
  EXPECT_EQ(c.image().pixelColor(100, 60), red);

  const QImage before = c.image();
  c.line(10, 80, 190, 80, Color::qb(9));
  c.set_draw_width(1);
  c.line(50, 10, 50, 190, Color::qb(9));
  EXPECT_EQ(before.pixelColor(100, 80), white);
  EXPECT_EQ(before.pixelColor(50, 100), white);
  EXPECT_EQ(c.image().pixelColor(100, 80), blue);
  EXPECT_EQ(c.image().pixelColor(50, 100), blue);

  c.set_auto_redraw(false);
  c.set_draw_width(2);
  c.line(10, 120, 190, 120, Color::qb(12));
  EXPECT_EQ(c.composite().pixelColor(100, 120), red);
  EXPECT_EQ(c.image().pixelColor(100, 120), white);

  // Waiting lines are drawn before a clear wipes them, never after.
  c.set_draw_width(1);
  c.line(10, 130, 190, 130, Color::qb(12));
  c.refresh();
  EXPECT_EQ(c.composite().pixelColor(100, 130), white);
  c.set_auto_redraw(true);
  c.line(10, 140, 190, 140, Color::qb(12));
  c.cls();
  EXPECT_EQ(c.image().pixelColor(100, 140), white);
  EXPECT_EQ(c.image().pixelColor(100, 50), white);

  // A resize keeps the kept drawing, lines still waiting included.
  c.line(10, 150, 190, 150, Color::qb(9));
  c.resize(kSize + 40, kSize + 40);
  EXPECT_EQ(c.image().pixelColor(100, 150), blue);
  EXPECT_EQ(c.image().pixelColor(kSize + 20, kSize + 20), white);
}

}  // namespace
}  // namespace lmx::qtbind
