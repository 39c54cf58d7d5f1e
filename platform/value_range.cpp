/*
 * Puts a ValueRange into Japanese words for messages, each bound written by cstr with 15
 * significant digits.
 */
#include "platform/value_range.h"

#include "platform/vbfmt.h"

namespace lmx {

std::string ValueRange::words() const {
  std::string s = vb::cstr(low) + (low_open ? " より大きく " : " 以上 ");
  s += vb::cstr(high) + (high_open ? " より小さい" : " 以下の");
  return s + (whole ? "整数" : "値");
}

}  // namespace lmx
