// Small value types of the window system: places in twips, colours,
// pictures, pointers, shortcuts and the mouse and key arguments of events.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace lmx::forms {

// Window places and sizes are in twips; 15 twips are one pixel.
constexpr int kTwipsPerPixel = 15;
inline int twips_to_px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline int px_to_twips(double px) { return static_cast<int>(std::lround(px * kTwipsPerPixel)); }
// The largest place or size a window can take, twips: a 16-bit pixel
// coordinate. Stored places beyond it are no places the programs wrote.
constexpr double kPlaceLimitTwips = 32767.0 * kTwipsPerPixel;

// A control's place in its container, in twips.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;

  static constexpr Color rgb(int r, int g, int b) {
    return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  }
  // The 16 standard display colours (0 black .. 7 light grey, 8 grey .. 15 white).
  static Color qb(int index);
  // A colour number as the old system stores it: red + 256 * green + 65536 * blue.
  static constexpr Color from_number(std::uint32_t n) { return rgb(n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff); }
  constexpr std::uint32_t number() const { return r | (g << 8) | (static_cast<std::uint32_t>(b) << 16); }
};

// A picture of a control: an image file, or a plain colour swatch (the
// colour list's images).
struct Picture {
  std::string file;
  std::optional<Color> fill;
  int width = 16, height = 16;  // pixels, for a swatch

  bool empty() const { return file.empty() && !fill; }
  bool operator==(const Picture&) const = default;
  static Picture from_file(std::string path) { return Picture{std::move(path), std::nullopt}; }
  static Picture swatch(Color c, int w = 16, int h = 16) { return Picture{{}, c, w, h}; }
};

// The font of a control or form. An empty name or a size of 0 keeps the
// name or size the control would have (its form's, else the system's).
struct Font {
  std::string name;
  double size = 0;  // points
  bool bold = false;
  bool underline = false;

  bool operator==(const Font&) const = default;
};

// Mouse pointer of a control or form; Custom shows the control's mouse icon.
enum class MousePointer {
  Default = 0,
  Arrow = 1,
  Cross = 2,
  IBeam = 3,
  SizeAll = 5,
  SizeNESW = 6,
  SizeNS = 7,
  SizeNWSE = 8,
  SizeWE = 9,
  UpArrow = 10,
  Hourglass = 11,
  NoDrop = 12,
  ArrowHourglass = 13,
  ArrowQuestion = 14,
  Hand = 15,
  Custom = 99,
};

enum class Alignment { Left, Right, Center };

// Mouse buttons and shift states as the events deliver them.
enum MouseButton { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftState { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };

// A mouse event: button (a single button for press and release, the set of
// held buttons for a move), shift state and position in the control's units
// (user scale units for a picture box, twips for other controls).
struct MouseEvent {
  int button = 0;
  int shift = 0;
  float x = 0;
  float y = 0;
};

// A wheel turn: delta > 0 away from the user (120 per notch).
struct WheelEvent {
  int delta = 0;
  int shift = 0;
  float x = 0;
  float y = 0;
};

// Key codes of KeyDown (the virtual-key numbers: letters 'A'..'Z', digits
// '0'..'9' as their characters).
enum KeyCode {
  kKeyBack = 8,
  kKeyTab = 9,
  kKeyReturn = 13,
  kKeyShift = 16,
  kKeyControl = 17,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyDelete = 46,
  kKeyF1 = 112,
};

// A menu shortcut: key code plus shift state.
struct Shortcut {
  int key = 0;
  int shift = 0;
  bool empty() const { return key == 0; }
  bool operator==(const Shortcut&) const = default;
  static constexpr Shortcut ctrl(char letter) { return Shortcut{letter, kCtrlMask}; }
  // The shortcut's text, e.g. "Ctrl+Z" (the Qt binding parses it).
  std::string text() const;
};

}  // namespace lmx::forms
