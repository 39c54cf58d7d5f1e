// CP932 decoding of arbitrary bytes; a decoded text encodes again and decodes
// to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto utf8 = lmx::text::cp932_to_utf8(bytes, &error);
  if (!utf8) {
    if (error.find("offset") == std::string::npos) __builtin_trap();
    // Arbitrary bytes as UTF-8 go the other way: refused with a reason or
    // encoded without loss.
    auto cp932 = lmx::text::utf8_to_cp932(bytes, &error);
    if (!cp932 && error.empty()) __builtin_trap();
    if (cp932 && !lmx::text::cp932_to_utf8(*cp932)) __builtin_trap();
    return 0;
  }
  auto again = lmx::text::utf8_to_cp932(*utf8, &error);
  if (!again) __builtin_trap();
  auto back = lmx::text::cp932_to_utf8(*again);
  if (!back || *back != *utf8) __builtin_trap();
  (void)lmx::text::u8_length(*utf8);
  (void)lmx::text::u8_last(*utf8, size % 7);
  (void)lmx::text::split_lines(*utf8);
  return 0;
}
