// Where a top-level window may stand: its title bar and most of it on a
// screen. Rectangles are the window's outer place in pixels; screens are
// their available areas.
#pragma once

#include <QList>
#include <QRect>

namespace lmx::qtbind {

// Height of the strip along a window's top that holds its title bar.
inline constexpr int kTitleStrip = 24;

// The least a window is scaled to fit its screen.
inline constexpr double kSmallestScale = 0.25;

// True when, on one of the screens, the window's title strip lies wholly
// within the screen's height over at least half of its width, and at least
// half of what that screen can show of the window is on it.
bool well_placed(const QRect& window, const QList<QRect>& screens);

// The screen holding the largest part of the window; the first screen when
// none holds any of it.
QRect screen_of(const QRect& window, const QList<QRect>& screens);

// The window moved (never resized) onto the screen: its top-left stays on
// the screen when the window is larger than the screen.
QRect fit_on(const QRect& window, const QRect& screen);

// Where a window of `size` opens with no owner shown: the middle of
// `screen`, else the place on it nearest the middle clear of every window
// in `shown`, else the middle.
QRect place_clear_of(const QSize& size, const QRect& screen, const QList<QRect>& shown);

// The available areas of the screens, the primary screen first.
QList<QRect> screen_areas();

}  // namespace lmx::qtbind
