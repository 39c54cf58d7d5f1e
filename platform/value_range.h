// The values a setting or a value box takes: a bound at either end, each
// closed or open, and whole numbers only when asked. One range serves the
// box that takes a value and every reader that reads it back.
#pragma once

#include <cmath>
#include <string>

namespace lmx {

struct ValueRange {
  double low = 0.0;
  double high = 0.0;
  bool low_open = false;   // the value must lie above `low`
  bool high_open = false;  // the value must lie below `high`
  bool whole = false;      // whole numbers only

  bool contains(double v) const {
    if (!(low_open ? v > low : v >= low)) return false;
    if (!(high_open ? v < high : v <= high)) return false;
    return !whole || v == std::floor(v);
  }

  // The range in words, as a message asks for it: "0.001 より大きく 1000 より
  // 小さい値", "0 以上 1E+15 以下の値", "4 以上 32767 以下の整数".
  std::string words() const;
};

}  // namespace lmx
