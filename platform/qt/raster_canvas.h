// The canvas of a picture box as pixels: the kept image (persistent
// drawing) and an overlay of transient marks that a refresh wipes.
#pragma once

#include <QImage>

#include "platform/forms/canvas.h"

namespace lmx::qtbind {

class RasterCanvas : public forms::Canvas {
 public:
  const QImage& image() const { return image_; }
  const QImage& overlay() const { return overlay_; }
  // What the screen shows: the kept image with the marks over it.
  QImage composite() const;

 protected:
  void paint_line(double x1, double y1, double x2, double y2, const forms::Pen& pen) override;
  void paint_circle(double x, double y, double r, const forms::Pen& pen) override;
  void paint_point(double x, double y, const forms::Pen& pen) override;
  void paint_clear(bool persistent) override;
  void paint_refresh() override;
  void paint_resize() override;

 private:
  QImage& target(const forms::Pen& pen) { return pen.persistent ? image_ : overlay_; }
  QImage image_;
  QImage overlay_;
};

QColor to_qcolor(forms::Color c);

}  // namespace lmx::qtbind
