/*
 * Keeps a canvas's scale and pen state and turns each drawing call into a paint_ primitive
 * followed by update(), so the view repaints after every call. RecordingCanvas logs each primitive
 * and files it under the kept image or the transient marks by the pen's persistent flag, taken
 * from auto_redraw when drawn.
 */
#include "platform/forms/canvas.h"

namespace lmx::forms {

void Canvas::resize(int width_px, int height_px) {
  // An unchanged size does nothing, so no repaint follows.
  if (width_px == width_px_ && height_px == height_px_) return;
  width_px_ = width_px;
  height_px_ = height_px;
  paint_resize();
  update();
}

void Canvas::scale(double x1, double y1, double x2, double y2) {
  user_scale_ = true;
  left_ = x1;
  top_ = y1;
  sw_ = x2 - x1;
  sh_ = y2 - y1;
}

void Canvas::scale_twips() { user_scale_ = false; }

double Canvas::scale_left() const { return user_scale_ ? left_ : 0; }
double Canvas::scale_top() const { return user_scale_ ? top_ : 0; }
// Without a user scale the extent is the pixel size in twips: 100 px wide gives 100 *
// kTwipsPerPixel.
double Canvas::scale_width() const { return user_scale_ ? sw_ : width_px_ * double(kTwipsPerPixel); }
double Canvas::scale_height() const { return user_scale_ ? sh_ : height_px_ * double(kTwipsPerPixel); }

void Canvas::set_scale_width(double w) {
  // Setting one extent in twips mode first turns the present twips extents into a user scale at
  // origin 0,0, so the other extent keeps its value.
  if (!user_scale_) scale(0, 0, scale_width(), scale_height());
  sw_ = w;
}

void Canvas::set_scale_height(double h) {
  if (!user_scale_) scale(0, 0, scale_width(), scale_height());
  sh_ = h;
}

PointF Canvas::to_user(double px, double py) const {
  // A zero pixel size maps every pixel to the scale's origin instead of dividing by zero. E.g.
  // scale(0, 10, 100, 0) on a 200 px-high canvas: py 50 gives 10 + 50 * (-10) / 200 = 7.5.
  double x = width_px_ == 0 ? scale_left() : scale_left() + px * scale_width() / width_px_;
  double y = height_px_ == 0 ? scale_top() : scale_top() + py * scale_height() / height_px_;
  return {x, y};
}

double Canvas::x_pixels_per_unit() const {
  double sw = scale_width();
  return sw == 0 ? 0 : width_px_ / sw;
}

void Canvas::set_back_color(Color c) {
  back_ = c;
  paint_clear(true);
  update();
}

void Canvas::line(double x1, double y1, double x2, double y2) { line(x1, y1, x2, y2, fore_); }
void Canvas::line(double x1, double y1, double x2, double y2, Color c) {
  paint_line(x1, y1, x2, y2, pen(c));
  update();
}

void Canvas::lines(std::span<const Segment> segments) {
  paint_lines(segments, pen(fore_));
  update();
}

void Canvas::paint_lines(std::span<const Segment> segments, const Pen& pen) {
  Pen each = pen;
  for (const Segment& s : segments) {
    // Each segment keeps the pen's width, style and persistence but takes its own colour.
    each.color = s.color;
    paint_line(s.x1, s.y1, s.x2, s.y2, each);
  }
}

void Canvas::circle(double x, double y, double r) { circle(x, y, r, fore_); }
void Canvas::circle(double x, double y, double r, Color c) {
  paint_circle(x, y, r, pen(c));
  update();
}

void Canvas::point(double x, double y) { point(x, y, fore_); }
void Canvas::point(double x, double y, Color c) {
  paint_point(x, y, pen(c));
  update();
}

void Canvas::cls() {
  // auto_redraw decides whether the kept image is cleared too; the transient marks go either way.
  paint_clear(auto_redraw_);
  update();
}

void Canvas::refresh() {
  paint_refresh();
  update();
}

void Canvas::reset() {
  user_scale_ = false;
  auto_redraw_ = false;
  draw_width_ = 1;
  draw_style_ = DrawStyle::Solid;
  paint_clear(true);
  update();
}

void RecordingCanvas::add(const CanvasOp& op) {
  ops_.push_back(op);
  (op.pen.persistent ? persistent_ : transient_).push_back(op);
}

void RecordingCanvas::paint_line(double x1, double y1, double x2, double y2, const Pen& pen) {
  add(CanvasOp{CanvasOp::Line, x1, y1, x2, y2, 0, pen});
}

void RecordingCanvas::paint_circle(double x, double y, double r, const Pen& pen) {
  add(CanvasOp{CanvasOp::Circle, x, y, x, y, r, pen});
}

void RecordingCanvas::paint_point(double x, double y, const Pen& pen) {
  add(CanvasOp{CanvasOp::Point, x, y, x, y, 0, pen});
}

void RecordingCanvas::paint_clear(bool persistent) {
  CanvasOp op;
  op.kind = CanvasOp::Clear;
  op.pen.persistent = persistent;
  op.pen.color = back_color();
  ops_.push_back(op);
  if (persistent) persistent_.clear();
  transient_.clear();
}

void RecordingCanvas::paint_refresh() {
  CanvasOp op;
  op.kind = CanvasOp::Refresh;
  ops_.push_back(op);
  transient_.clear();
}

std::vector<CanvasOp> RecordingCanvas::shown() const {
  // The kept image comes first so the transient marks show on top of it.
  std::vector<CanvasOp> all = persistent_;
  all.insert(all.end(), transient_.begin(), transient_.end());
  return all;
}

}  // namespace lmx::forms
