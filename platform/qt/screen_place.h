// Where a top-level window may stand: its title bar and most of it on a
// screen. Rectangles are the window's outer place in pixels; screens are
// their available areas.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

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

// Where a window that would stand at `wanted` opens: there (moved onto
// `screen`), else the place on the screen nearest it clear of every window
// in `shown`, else the place beside one of them that covers them least.
QRect place_clear_of(const QRect& wanted, const QRect& screen, const QList<QRect>& shown);

// The window system's frame round a top-level window as the window system
// tells it now (none while unknown).
QMargins frame_margins(const QWidget& w);
// Whether the window system's frame round the window is known.
bool framed(const QWidget& w);
// The window's outer place, frame included.
QRect frame_rect(const QWidget& w);

// Puts the window's frame, as the window system draws it, at `at`: the
// client area goes inside the frame, the one known or else `expected` (the
// frame of the program's other windows); with neither the window system is
// asked to put the frame there when it frames the window.
void place_frame(QWidget& w, const QPoint& at, const QMargins& expected);

// The available areas of the screens, the primary screen first. At a
// fractional scale only the whole pixels of the program's units that lie on
// the screen's own pixels count: a window reaching the edge of the area
// Qt rounds up would stand a pixel past the screen.
QList<QRect> screen_areas();

// Where the buttons of a framed window's title bar (minimise, maximise,
// close) are: the right end of its title bar, as wide as four buttons, each
// as wide as the title bar is high. Empty for a window with no title bar
// known.
QRect title_buttons(const QRect& frame, const QMargins& margins);

// The top right of `screen` for a window of outer `size`, moved left along
// the screen's top edge until it is clear of every rectangle of `keep_free`;
// the top right itself when no place along the edge is clear.
QPoint top_right_clear_of(const QSize& size, const QRect& screen, const QList<QRect>& keep_free);

}  // namespace lmx::qtbind
