// The canvas of a picture box as pixels: the kept image (persistent
// drawing) and an overlay of transient marks that a refresh wipes.
//
// Drawing goes through one painter per image that stays open across a run of
// primitives, and consecutive lines in the same pen are drawn as one batch;
// solid two-pixel lines are filled straight into the image. Every reader
// below flushes first, so what it sees is complete.
#pragma once

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <vector>

#include "platform/forms/canvas.h"

namespace lmx::qtbind {

class RasterCanvas : public forms::Canvas {
 public:
  ~RasterCanvas() override;

  const QImage& image() const;
  const QImage& overlay() const;
  // What the screen shows: the kept image with the marks over it.
  QImage composite() const;
  // Paints what is pending and closes the painters.
  void flush() const;

 protected:
  void paint_line(double x1, double y1, double x2, double y2, const forms::Pen& pen) override;
  void paint_lines(std::span<const forms::Segment> segments, const forms::Pen& pen) override;
  void paint_circle(double x, double y, double r, const forms::Pen& pen) override;
  void paint_point(double x, double y, const forms::Pen& pen) override;
  void paint_clear(bool persistent) override;
  void paint_refresh() override;
  void paint_resize() override;

 public:
  // An image's pixels for writing straight into (32 bits each).
  struct Pixels {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    int width = 0, height = 0;
  };
  // What a solid square-capped pen two pixels wide covers of a line whose
  // ends are whole pixels within reach of the image; the colour is opaque.
  static void fill_line(const Pixels& px, const QLineF& line, QRgb colour);
  // The same for any ends and width, in floating point: what fill_line does
  // for lines beyond its reach, and must agree with within it.
  static void fill_wide(const Pixels& px, const QLineF& line, double width, QRgb colour);

 private:
  // An image with its open painter, the pen the painter holds, the lines
  // waiting to be drawn in it and its pixels while they are written straight.
  // Closing drops the painter and the pixels, so the image may be shared.
  struct Layer {
    QImage image;
    QPainter painter;
    forms::Pen pen;
    bool pen_set = false;  // the painter holds `pen` as a line pen
    std::vector<QLineF> lines;
    Pixels px;

    QPainter& open();
    const Pixels& pixels();
    void set_pen(const forms::Pen& p);
    void draw_lines();
    void close();
  };

  Layer& layer(const forms::Pen& pen) {
    if (pen.persistent) {
      kept_blank_ = false;
      return kept_;
    }
    marks_blank_ = false;
    return marks_;
  }
  static void put_line(Layer& l, QPointF a, QPointF b, const forms::Pen& pen);
  // Wipes the marks, unless nothing was drawn on them since the last wipe.
  void clear_marks();

  mutable Layer kept_;
  mutable Layer marks_;
  bool marks_blank_ = false;
  // The kept image holds nothing but `blank_colour_`.
  bool kept_blank_ = false;
  QRgb blank_colour_ = 0;
};

QColor to_qcolor(forms::Color c);

}  // namespace lmx::qtbind
