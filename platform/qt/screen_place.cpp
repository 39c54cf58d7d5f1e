#include "platform/qt/screen_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>

namespace lmx::qtbind {

namespace {

qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

bool well_placed_on(const QRect& window, const QRect& screen) {
  const QRect strip(window.left(), window.top(), window.width(), std::min(kTitleStrip, window.height()));
  const QRect strip_on = strip & screen;
  if (strip_on.height() != strip.height()) return false;
  if (2 * strip_on.width() < std::min(strip.width(), screen.width())) return false;
  const qint64 can_show = qint64(std::min(window.width(), screen.width())) * std::min(window.height(), screen.height());
  return 2 * area(window & screen) >= can_show;
}

}  // namespace

bool well_placed(const QRect& window, const QList<QRect>& screens) {
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return well_placed_on(window, s); });
}

QRect screen_of(const QRect& window, const QList<QRect>& screens) {
  if (screens.isEmpty()) return {};
  QRect best = screens.front();
  for (const QRect& s : screens)
    if (area(window & s) > area(window & best)) best = s;
  return best;
}

QRect fit_on(const QRect& window, const QRect& screen) {
  QRect r = window;
  r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() + 1 - r.width())));
  r.moveTop(std::max(screen.top(), std::min(r.top(), screen.bottom() + 1 - r.height())));
  return r;
}

QRect place_clear_of(const QSize& size, const QRect& screen, const QList<QRect>& shown) {
  QRect mid(QPoint(0, 0), size);
  mid.moveCenter(screen.center());
  mid = fit_on(mid, screen);
  const auto clear = [&](const QRect& r) {
    return std::none_of(shown.begin(), shown.end(), [&](const QRect& s) { return r.intersects(s); });
  };
  if (clear(mid)) return mid;
  QRect best = mid;
  int best_off = INT_MAX;
  for (const QRect& s : shown) {
    QRect below = mid, above = mid, right = mid, left = mid;
    below.moveTop(s.bottom() + 1);
    above.moveBottom(s.top() - 1);
    right.moveLeft(s.right() + 1);
    left.moveRight(s.left() - 1);
    for (QRect r : {below, above, right, left}) {
      r = fit_on(r, screen);
      const int off = (r.center() - mid.center()).manhattanLength();
      if (off < best_off && clear(r)) {
        best = r;
        best_off = off;
      }
    }
  }
  return best;
}

QList<QRect> screen_areas() {
  QList<QRect> out;
  if (QScreen* primary = QGuiApplication::primaryScreen()) out << primary->availableGeometry();
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) out << s->availableGeometry();
  return out;
}

}  // namespace lmx::qtbind
