// Fuzzes the profile reader and writer: after a write that reports success
// the key reads back as written, and another key keeps its value.
#include "fuzz_util.h"
#include "platform/profile.h"

using namespace lmx;

namespace {

// A length-prefixed piece of the input.
std::string_view take(std::string_view& in) {
    if (in.empty()) return {};
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(in[0]) % 16, in.size() - 1);
    const std::string_view piece = in.substr(1, n);
    in.remove_prefix(1 + n);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in = fuzz::as_text(data, size);
    const std::string section(take(in)), key(take(in)), other(take(in));
    const auto path = fuzz::as_file(in, "in.ini");

    (void)profile::get_int(path, section, key, 7);
    const std::string before = profile::get_string(path, section, other, "<none>");
    if (!profile::write_string(path, section, key, "42")) return 0;
    fuzz::check(profile::get_string(path, section, key, "<none>") == "42", "a written key reads back");
    // Names are matched without regard to case and blanks around them.
    const auto name = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        std::string n(s);
        for (char& c : n) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        return n;
    };
    if (name(other) != name(key))
        fuzz::check(profile::get_string(path, section, other, "<none>") == before, "another key keeps its value");
    return 0;
}
