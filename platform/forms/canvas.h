// The drawing surface of a picture box: a user scale set from two corners
// (y may grow upward, either scale may be negative), lines, circles and
// points in a colour, line width and style, and two kinds of drawing:
// persistent drawing (automatic redraw on) goes into the kept image;
// transient drawing (automatic redraw off) shows on the screen only and is
// wiped by the next refresh. Without a user scale the units are twips.
//
// Subclasses do the painting: RecordingCanvas records the primitives for
// tests; the Qt binding paints a persistent image and an overlay.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/forms/types.h"

namespace lmx::forms {

enum class DrawStyle { Solid = 0, Dash = 1, Dot = 2 };

struct PointF {
  double x = 0;
  double y = 0;
};

// One line of a run drawn together, in user units, in its own colour.
struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Color color;
};

// The pen of one primitive.
struct Pen {
  Color color;
  int width = 1;  // pixels
  DrawStyle style = DrawStyle::Solid;
  bool persistent = false;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  virtual ~Canvas() = default;

  // Size of the drawing area in pixels (the picture box sets it).
  int pixel_width() const { return width_px_; }
  int pixel_height() const { return height_px_; }
  void resize(int width_px, int height_px);

  // User scale: (x1, y1) is the top-left corner, (x2, y2) the bottom-right.
  void scale(double x1, double y1, double x2, double y2);
  // Back to twips from the top-left corner.
  void scale_twips();
  bool user_scale() const { return user_scale_; }
  double scale_left() const;
  double scale_top() const;
  double scale_width() const;
  double scale_height() const;
  void set_scale_width(double w);
  void set_scale_height(double h);

  // The mapping from user units to pixels of the present scale, for
  // painters converting many points (pixel (0, 0) is the top-left).
  struct PixelMap {
    double left, top, width, height;  // the user scale
    int width_px, height_px;
    PointF operator()(double x, double y) const {
      return {width == 0 ? 0 : (x - left) * width_px / width, height == 0 ? 0 : (y - top) * height_px / height};
    }
  };
  PixelMap pixel_map() const {
    return {scale_left(), scale_top(), scale_width(), scale_height(), width_px_, height_px_};
  }
  // Mapping between user units and pixels.
  PointF to_pixel(double x, double y) const { return pixel_map()(x, y); }
  PointF to_user(double px, double py) const;
  // Pixels per user unit along x (negative when x runs right to left).
  double x_pixels_per_unit() const;

  // Drawing state.
  bool auto_redraw() const { return auto_redraw_; }
  void set_auto_redraw(bool v) { auto_redraw_ = v; }
  int draw_width() const { return draw_width_; }
  void set_draw_width(int w) { draw_width_ = w < 1 ? 1 : w; }
  DrawStyle draw_style() const { return draw_style_; }
  void set_draw_style(DrawStyle s) { draw_style_ = s; }
  Color fore_color() const { return fore_; }
  void set_fore_color(Color c) { fore_ = c; }
  Color back_color() const { return back_; }
  // A new background colour erases the drawing.
  void set_back_color(Color c);

  // Drawing in user units; without a colour the fore colour is used.
  void line(double x1, double y1, double x2, double y2);
  void line(double x1, double y1, double x2, double y2, Color c);
  // The lines in order, each in its colour: what line() does for each, in
  // one call.
  void lines(std::span<const Segment> segments);
  // Radius in units of the x axis.
  void circle(double x, double y, double r);
  void circle(double x, double y, double r, Color c);
  void point(double x, double y);
  void point(double x, double y, Color c);
  // Automatic redraw on: clears the kept image to the background colour and
  // wipes the transient marks. Off: wipes the transient marks only.
  void cls();
  // Shows the kept image again: every transient mark is wiped.
  void refresh();
  // A fresh canvas: cleared, twips scale, default pen (the form was unloaded).
  void reset();

  // The view repaints when told.
  std::function<void()> on_update;

 protected:
  virtual void paint_line(double x1, double y1, double x2, double y2, const Pen& pen) = 0;
  // Lines in `pen` but each in its own colour; paint_line for each unless
  // the painter does better.
  virtual void paint_lines(std::span<const Segment> segments, const Pen& pen);
  virtual void paint_circle(double x, double y, double r, const Pen& pen) = 0;
  virtual void paint_point(double x, double y, const Pen& pen) = 0;
  // persistent: clear the kept image to the background; always wipe the marks.
  virtual void paint_clear(bool persistent) = 0;
  virtual void paint_refresh() = 0;
  virtual void paint_resize() = 0;
  void update() {
    if (on_update) on_update();
  }

 private:
  Pen pen(Color c) const { return Pen{c, draw_width_, draw_style_, auto_redraw_}; }

  int width_px_ = 0, height_px_ = 0;
  bool user_scale_ = false;
  double left_ = 0, top_ = 0, sw_ = 0, sh_ = 0;  // user scale
  bool auto_redraw_ = false;
  int draw_width_ = 1;
  DrawStyle draw_style_ = DrawStyle::Solid;
  Color fore_ = Color::rgb(0, 0, 0);
  Color back_ = Color::rgb(255, 255, 255);
};

// One recorded primitive, in user units.
struct CanvasOp {
  enum Kind { Line, Circle, Point, Clear, Refresh };
  Kind kind = Line;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends; centre or point in x1, y1
  double r = 0;
  Pen pen;  // for a clear: persistent tells a kept-image clear from a wipe
};

// A canvas that records what is drawn: everything in order, what the kept
// image holds, and the transient marks now on the screen.
class RecordingCanvas : public Canvas {
 public:
  const std::vector<CanvasOp>& ops() const { return ops_; }
  // Drawn persistently since the kept image was last cleared.
  const std::vector<CanvasOp>& persistent() const { return persistent_; }
  // Drawn transiently since the last refresh or clear.
  const std::vector<CanvasOp>& transient() const { return transient_; }
  // What the screen shows: the kept image, then the transient marks.
  std::vector<CanvasOp> shown() const;
  void clear_log() { ops_.clear(); }

 protected:
  void paint_line(double x1, double y1, double x2, double y2, const Pen& pen) override;
  void paint_circle(double x, double y, double r, const Pen& pen) override;
  void paint_point(double x, double y, const Pen& pen) override;
  void paint_clear(bool persistent) override;
  void paint_refresh() override;
  void paint_resize() override {}

 private:
  void add(const CanvasOp& op);
  std::vector<CanvasOp> ops_, persistent_, transient_;
};

}  // namespace lmx::forms
