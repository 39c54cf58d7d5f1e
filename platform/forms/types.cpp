/*
 * Derives display forms for the small value types: the RGB value of a standard colour number, and
 * the text of a menu shortcut.
 */
#include "platform/forms/types.h"

namespace lmx::forms {

Color Color::qb(int index) {
  static constexpr Color table[16] = {
      rgb(0, 0, 0),       rgb(0, 0, 128),     rgb(0, 128, 0),     rgb(0, 128, 128),
      rgb(128, 0, 0),     rgb(128, 0, 128),   rgb(128, 128, 0),   rgb(192, 192, 192),
      rgb(128, 128, 128), rgb(0, 0, 255),     rgb(0, 255, 0),     rgb(0, 255, 255),
      rgb(255, 0, 0),     rgb(255, 0, 255),   rgb(255, 255, 0),   rgb(255, 255, 255),
  };
  // Masking with 15 keeps every index inside the table: 17 gives entry 1, and -1 gives entry 15.
  return table[index & 15];
}

std::string Shortcut::text() const {
  if (key == 0) return {};
  std::string s;
  if (shift & kCtrlMask) s += "Ctrl+";
  if (shift & kShiftMask) s += "Shift+";
  if (shift & kAltMask) s += "Alt+";
  // There are twelve function keys from kKeyF1, so key 114 gives "F3". Any other key is written as
  // its character code, so 'Z' stays "Z".
  if (key >= kKeyF1 && key < kKeyF1 + 12) {
    s += "F" + std::to_string(key - kKeyF1 + 1);
  } else if (key == kKeyDelete) {
    s += "Del";
  } else {
    s += static_cast<char>(key);
  }
  return s;
}

}  // namespace lmx::forms
