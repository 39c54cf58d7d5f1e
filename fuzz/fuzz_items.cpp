// Input-item reader over arbitrary bytes: decoded as CP932 when they are,
// taken as UTF-8 text otherwise; every read kind is mixed in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto decoded = lmx::items::ItemReader::from_bytes(bytes, &error);
  if (!decoded && error.empty()) __builtin_trap();  // a failure must say why
  lmx::items::ItemReader reader = decoded ? *decoded : lmx::items::ItemReader::from_text(bytes);

  // Every read takes at least one character, so the loop ends.
  for (std::size_t n = 0; !reader.eof(); ++n) {
    if (n > size) __builtin_trap();
    const int line = reader.line();
    bool ok = true;
    switch (n % 5) {
      case 0: ok = reader.next_item().has_value(); break;
      case 1: ok = reader.next_number().has_value(); break;
      case 2: ok = reader.next_int16().has_value(); break;
      case 3: ok = reader.next_line().has_value(); break;
      case 4: ok = reader.next_int32().has_value(); break;
    }
    if (!ok && reader.error().empty()) __builtin_trap();
    if (reader.line() < line) __builtin_trap();
  }
  if (reader.next_item() || reader.next_line()) __builtin_trap();
  return 0;
}
