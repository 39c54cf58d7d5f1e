#include "platform/qt/raster_canvas.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace lmx::qtbind {

QColor to_qcolor(forms::Color c) { return QColor(c.r, c.g, c.b); }

namespace {

// Device coordinates are whole pixels, as the old system drew them.
QPoint device(forms::PointF p) {
  return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

QPen make_pen(const forms::Pen& pen) {
  QPen q(to_qcolor(pen.color));
  q.setWidth(pen.width);
  switch (pen.style) {
    case forms::DrawStyle::Dash: q.setStyle(Qt::DashLine); break;
    case forms::DrawStyle::Dot: q.setStyle(Qt::DotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
  }
  q.setCapStyle(pen.width > 1 ? Qt::RoundCap : Qt::SquareCap);
  q.setJoinStyle(Qt::RoundJoin);
  return q;
}

}  // namespace

QImage RasterCanvas::composite() const {
  QImage out = image_.copy();
  if (!out.isNull()) {
    QPainter p(&out);
    p.drawImage(0, 0, overlay_);
  }
  return out;
}

void RasterCanvas::paint_line(double x1, double y1, double x2, double y2, const forms::Pen& pen) {
  QImage& img = target(pen);
  if (img.isNull()) return;
  QPainter p(&img);
  p.setPen(make_pen(pen));
  p.drawLine(device(to_pixel(x1, y1)), device(to_pixel(x2, y2)));
}

void RasterCanvas::paint_circle(double x, double y, double r, const forms::Pen& pen) {
  QImage& img = target(pen);
  if (img.isNull()) return;
  QPainter p(&img);
  p.setPen(make_pen(pen));
  p.setBrush(Qt::NoBrush);
  double radius = std::fabs(r * x_pixels_per_unit());
  p.drawEllipse(QPointF(device(to_pixel(x, y))), radius, radius);
}

void RasterCanvas::paint_point(double x, double y, const forms::Pen& pen) {
  QImage& img = target(pen);
  if (img.isNull()) return;
  QPainter p(&img);
  QPen q = make_pen(pen);
  q.setStyle(Qt::SolidLine);
  q.setCapStyle(Qt::RoundCap);
  p.setPen(q);
  p.drawPoint(device(to_pixel(x, y)));
}

void RasterCanvas::paint_clear(bool persistent) {
  if (persistent && !image_.isNull()) image_.fill(to_qcolor(back_color()));
  if (!overlay_.isNull()) overlay_.fill(Qt::transparent);
}

void RasterCanvas::paint_refresh() {
  if (!overlay_.isNull()) overlay_.fill(Qt::transparent);
}

void RasterCanvas::paint_resize() {
  int w = pixel_width(), h = pixel_height();
  if (w <= 0 || h <= 0) {
    image_ = QImage();
    overlay_ = QImage();
    return;
  }
  QImage next(w, h, QImage::Format_RGB32);
  next.fill(to_qcolor(back_color()));
  if (!image_.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  image_ = next;
  overlay_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  overlay_.fill(Qt::transparent);
}

}  // namespace lmx::qtbind
