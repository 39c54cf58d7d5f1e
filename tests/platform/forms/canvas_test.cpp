// The canvas: user scale mapping, persistent and transient drawing, and
// mouse events of a picture box in user units.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/forms/forms.h"

namespace lmx::forms {
namespace {

struct CanvasCase {
  const char* name;
  double x1, y1, x2, y2;  // Scale corners; all zero: the twips scale
  double ux, uy;          // a user point
  double px, py;          // where it lands on a 200 x 100 pixel canvas
};

TEST(Canvas, UserScaleMapsUserUnitsToPixelsAndBack) {
  const CanvasCase cases[] = {
      {"centre of a y-up scale", -10, 10, 10, -10, 0, 0, 100, 50},
      {"top-right corner", -10, 10, 10, -10, 10, 10, 200, 0},
      {"bottom-left corner", -10, 10, 10, -10, -10, -10, 0, 100},
      {"negative scale mirrors both axes", 10, -10, -10, 10, 10, -10, 0, 0},
      {"negative scale, mirrored point", 10, -10, -10, 10, 5, 5, 50, 75},
      {"twips without a scale", 0, 0, 0, 0, 1500, 750, 100, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCanvas canvas;
    canvas.resize(200, 100);
    // All-zero corners skip scale(), so the canvas keeps its default twips scale.
    if (c.x1 != 0 || c.x2 != 0) canvas.scale(c.x1, c.y1, c.x2, c.y2);
    // For the y-up scale, 20 units span 200 pixels, or 10 pixels per unit, so user (0,0) lands at
    // pixel (100,50) and y grows upward.
    PointF p = canvas.to_pixel(c.ux, c.uy);
    EXPECT_DOUBLE_EQ(p.x, c.px);
    EXPECT_DOUBLE_EQ(p.y, c.py);
    // Mapping the expected pixel back must give the user point exactly, so to_user inverts
    // to_pixel.
    PointF u = canvas.to_user(c.px, c.py);
    EXPECT_DOUBLE_EQ(u.x, c.ux);
    EXPECT_DOUBLE_EQ(u.y, c.uy);
  }
  RecordingCanvas canvas;
  canvas.resize(200, 100);
  canvas.scale(-10, 10, 10, -10);
  EXPECT_DOUBLE_EQ(canvas.scale_width(), 20);
  // Width and height are x2-x1 and y2-y1, so a y-up scale has a negative height.
  EXPECT_DOUBLE_EQ(canvas.scale_height(), -20);
  EXPECT_DOUBLE_EQ(canvas.x_pixels_per_unit(), 10);
  canvas.scale_twips();
  // 200 pixels at 15 twips per pixel give the twips width of 3000.
  EXPECT_DOUBLE_EQ(canvas.scale_width(), 3000);
}

TEST(Canvas, TransientMarksAreWipedByRefreshAndPersistentDrawingStays) {
  RecordingCanvas c;
  c.resize(100, 100);
  c.scale(0, 10, 10, 0);
  c.set_auto_redraw(true);
  c.set_draw_width(2);
  // With automatic redraw on, the line goes to the persistent list along with its pen.
  c.line(0, 0, 5, 5, Color::qb(10));
  c.set_auto_redraw(false);
  c.set_draw_width(3);
  c.set_draw_style(DrawStyle::Dot);
  // With automatic redraw off, the circle and the point are transient marks. They take the current
  // width and style, and the pen records persistent as false.
  c.circle(5, 5, 1, Color::qb(13));
  c.point(1, 1);

  ASSERT_EQ(c.persistent().size(), 1u);
  const CanvasOp& kept = c.persistent()[0];
  EXPECT_EQ(kept.kind, CanvasOp::Line);
  EXPECT_EQ(kept.pen.color, Color::rgb(0, 255, 0));
  EXPECT_EQ(kept.pen.width, 2);
  EXPECT_TRUE(kept.pen.persistent);
  ASSERT_EQ(c.transient().size(), 2u);
  EXPECT_EQ(c.transient()[0].kind, CanvasOp::Circle);
  EXPECT_DOUBLE_EQ(c.transient()[0].r, 1);
  EXPECT_EQ(c.transient()[0].pen.style, DrawStyle::Dot);
  EXPECT_EQ(c.transient()[0].pen.width, 3);
  EXPECT_FALSE(c.transient()[0].pen.persistent);
  // What is shown is the persistent ops plus the transient ones: 1 + 2.
  EXPECT_EQ(c.shown().size(), 3u);

  c.refresh();
  EXPECT_TRUE(c.transient().empty());
  EXPECT_EQ(c.shown().size(), 1u);

  // Clearing with automatic redraw off wipes only the marks; with it on, the
  // kept image too. A new background colour erases everything.
  c.line(0, 0, 1, 0);
  // This cls wipes only the new transient line; the earlier persistent line stays.
  c.cls();
  EXPECT_EQ(c.persistent().size(), 1u);
  EXPECT_TRUE(c.transient().empty());
  c.set_auto_redraw(true);
  c.cls();
  EXPECT_TRUE(c.persistent().empty());
  c.line(0, 0, 1, 0);
  // A new background colour empties what is shown and records a Clear op last.
  c.set_back_color(Color::qb(15));
  EXPECT_TRUE(c.shown().empty());
  EXPECT_EQ(c.ops().back().kind, CanvasOp::Clear);
}

class CanvasForm : public Form {
 public:
  explicit CanvasForm(Application& app) : Form(app, "CanvasForm", "キャンバス", {0, 0, 6000, 6000}) {}
  // At 15 twips per pixel, 3000 x 1500 twips make the 200 x 100 pixel box.
  PictureBox Picture1{*this, "Picture1", {120, 120, 3000, 1500}};  // 200 x 100 pixels
};

TEST(PictureBox, MouseEventsArriveInUserUnitsWithButtonAndShift) {
  ManualClock clock;
  Application app("LUMAREX6", &clock);
  CanvasForm f(app);
  f.show();
  Canvas& c = f.Picture1.canvas();
  EXPECT_EQ(c.pixel_width(), 200);
  EXPECT_EQ(c.pixel_height(), 100);
  // 20 units over 200 pixels and 10 units over 100 pixels give 10 pixels per unit on both axes,
  // with y up.
  c.scale(-10, 5, 10, -5);

  std::vector<MouseEvent> events;
  std::vector<WheelEvent> wheels;
  int dbl = 0;
  f.Picture1.on_mouse_down = [&](const MouseEvent& e) { events.push_back(e); };
  f.Picture1.on_mouse_move = [&](const MouseEvent& e) { events.push_back(e); };
  f.Picture1.on_mouse_up = [&](const MouseEvent& e) { events.push_back(e); };
  f.Picture1.on_dbl_click = [&] { ++dbl; };
  f.on_wheel = [&](const WheelEvent& e) { wheels.push_back(e); };

  // Pixel (150,25) maps to x = -10 + 150/10 = 5 and y = 5 - 25/10 = 2.5. The right button reads as
  // 2, and Shift with Ctrl reads as 3.
  f.Picture1.pixel_mouse_down(kRightButton, kShiftMask | kCtrlMask, 150, 25);
  // Left with middle reads as button 5, and the bottom-left pixel (0,100) maps to (-10,-5).
  f.Picture1.pixel_mouse_move(kLeftButton | kMiddleButton, 0, 0, 100);
  f.Picture1.pixel_mouse_up(kMiddleButton, kAltMask, 100, 50);
  f.Picture1.dbl_click();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].button, 2);
  EXPECT_EQ(events[0].shift, 3);
  EXPECT_FLOAT_EQ(events[0].x, 5);
  EXPECT_FLOAT_EQ(events[0].y, 2.5);
  EXPECT_EQ(events[1].button, 5);
  EXPECT_FLOAT_EQ(events[1].x, -10);
  EXPECT_FLOAT_EQ(events[1].y, -5);
  EXPECT_EQ(events[2].shift, 4);
  EXPECT_EQ(dbl, 1);

  // The wheel goes to the picture box's handler, else to the form's.
  f.Picture1.pixel_wheel(-120, 0, 100, 50);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].delta, -120);
  EXPECT_FLOAT_EQ(wheels[0].x, 0);
  f.Picture1.on_wheel = [&](const WheelEvent&) { wheels.clear(); };
  // The box's own handler now takes the wheel, and the form's is not run, so the list stays empty.
  f.Picture1.pixel_wheel(120, 0, 0, 0);
  EXPECT_TRUE(wheels.empty());

  // Resizing the box resizes the drawing area; the user scale stays.
  f.Picture1.set_width(1500);
  EXPECT_EQ(c.pixel_width(), 100);
  EXPECT_DOUBLE_EQ(c.scale_width(), 20);
}

}  // namespace
}  // namespace lmx::forms
