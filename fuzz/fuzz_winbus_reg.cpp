// Fuzzes the window bus's registration-file reader: what it takes, written
// again, reads back the same.
#include "fuzz_util.h"
#include "platform/winbus_table.h"

using namespace lmx::winbus::detail;

namespace {

// Compares handle, parent, order, pid and title of each entry in turn; screen is not compared.
bool same(const std::vector<WindowEntry>& a, const std::vector<WindowEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].handle != b[i].handle || a[i].parent != b[i].parent || a[i].order != b[i].order ||
            a[i].pid != b[i].pid || a[i].title != b[i].title)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte gives a pid from 1 to 200; the rest is the file.
    const long pid = 1 + data[0] % 200;
    const std::string text(fuzz::as_text(data + 1, size - 1));
    const auto entries = parse_registration(text, pid);
    // Every entry kept must carry the pid in its handle's upper 32 bits.
    for (const auto& e : entries) fuzz::check((e.handle >> 32) == static_cast<std::uint64_t>(pid), "only the process's own windows");
    // The first entry's screen is written for all; with no entries, an empty one.
    const std::string screen = entries.empty() ? std::string() : entries.front().screen;
    fuzz::check(same(parse_registration(registration_text(entries, screen), pid), entries), "registration round trip");
    return 0;
}
