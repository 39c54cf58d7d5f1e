#include "platform/qt/screen_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>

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

QRect place_clear_of(const QRect& wanted, const QRect& screen, const QList<QRect>& shown) {
  const QRect mid = fit_on(wanted, screen);
  const auto clear = [&](const QRect& r) {
    return std::none_of(shown.begin(), shown.end(), [&](const QRect& s) { return r.intersects(s); });
  };
  if (clear(mid)) return mid;
  const auto covered = [&](const QRect& r) {
    qint64 sum = 0;
    for (const QRect& s : shown) sum += area(r & s);
    return sum;
  };
  // The nearest clear place; with none, the one that covers them least.
  QRect best = mid;
  qint64 best_covered = covered(mid);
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
      const qint64 c = covered(r);
      if (c < best_covered || (c == best_covered && off < best_off)) {
        best = r;
        best_covered = c;
        best_off = off;
      }
    }
  }
  return best;
}

QMargins frame_margins(const QWidget& w) {
  // The window's own answer: a widget's frame is only updated with its
  // moves and may lag behind.
  const QWindow* handle = w.testAttribute(Qt::WA_WState_Created) ? w.windowHandle() : nullptr;
  return handle ? handle->frameMargins() : QMargins();
}

bool framed(const QWidget& w) { return !frame_margins(w).isNull(); }

QRect frame_rect(const QWidget& w) { return w.geometry().marginsAdded(frame_margins(w)); }

void place_frame(QWidget& w, const QPoint& at, const QMargins& expected) {
  QMargins m = frame_margins(w);
  if (m.isNull()) m = expected;
  if (m.isNull() && !w.testAttribute(Qt::WA_WState_Created)) {
    // A window not yet made is moved by its frame: the window system is
    // asked to put the frame there (the way is fixed when it is made).
    w.move(at);
    return;
  }
  w.setGeometry(QRect(at + QPoint(m.left(), m.top()), w.size()));
  // Placed by the client area a frame would stand up and left of the place.
  if (QWindow* handle = w.windowHandle(); handle && m.isNull()) handle->setFramePosition(at);
}

namespace {

// The length in the program's units (rounded by Qt from the screen's own
// pixels) of the whole units that lie on the screen's pixels.
int whole_units(int rounded, double ratio) {
  if (ratio <= 0 || ratio == std::floor(ratio)) return rounded;
  // The fewest own pixels Qt rounds to `rounded` units.
  const double own = std::ceil((rounded - 0.5) * ratio - 1e-9);
  return static_cast<int>(std::floor(own / ratio + 1e-9));
}

QRect whole_area(const QScreen& s) {
  QRect a = s.availableGeometry();
  a.setWidth(whole_units(a.width(), s.devicePixelRatio()));
  a.setHeight(whole_units(a.height(), s.devicePixelRatio()));
  return a;
}

}  // namespace

QList<QRect> screen_areas() {
  QList<QRect> out;
  if (QScreen* primary = QGuiApplication::primaryScreen()) out << whole_area(*primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) out << whole_area(*s);
  return out;
}

QRect title_buttons(const QRect& frame, const QMargins& margins) {
  const int title = margins.top();
  if (title <= 0) return {};
  const int width = std::min(4 * title, frame.width());
  return QRect(frame.right() + 1 - width, frame.top(), width, title);
}

QPoint top_right_clear_of(const QSize& size, const QRect& screen, const QList<QRect>& keep_free) {
  const QPoint corner(screen.right() + 1 - size.width(), screen.top());
  QRect r(corner, size);
  for (int moves = 0; moves <= keep_free.size(); ++moves) {
    const auto in_way = std::find_if(keep_free.begin(), keep_free.end(), [&](const QRect& k) { return k.intersects(r); });
    if (in_way == keep_free.end()) return r.topLeft();
    r.moveRight(in_way->left() - 1);
    if (r.left() < screen.left()) break;
  }
  return corner;
}

}  // namespace lmx::qtbind
