/*
 * Splits DXF text into lines and code/value pairs, and gives the checks the readers run before
 * walking a file. LineReader hands out views into the text, and GroupReader pairs a code line with
 * the line after it, passing over lines that are not code lines. code() and to_number() turn those
 * lines into numbers. find_entities moves a GroupReader to the entity section. has_entities,
 * has_readable_entities and has_eof each walk a new reader over the whole text, so they may be
 * called in any order.
 */
#include "main_program/cad_exchange/dxf_groups.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>
#include <cmath>
#include <system_error>

namespace lmx::dxf {

// The line is a view into the text and stays valid only while the text lives. One line end is used
// up after the line, and CR LF counts as a single end, so "a\r\nb" gives two lines while "a\n\nb"
// gives an empty middle line. Empty lines count toward line_no_ like any other.
bool LineReader::next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* begin = text_.data() + pos_;
    const std::size_t rest = text_.size() - pos_;
    // Scan for the first CR or LF.
    std::size_t len = 0;
    while (len < rest && begin[len] != '\n' && begin[len] != '\r') ++len;
    line = std::string_view(begin, len);
    pos_ += len;
    // A last line without a line end leaves pos_ at the size, so the next call returns false.
    if (pos_ < text_.size()) {
        if (text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else {
            ++pos_;
        }
    }
    ++line_no_;
    return true;
}

bool GroupReader::next(Group& group) {
    std::string_view c;
    std::string_view v;
    // A line that is no code line cannot start a group: it is passed over,
    // so one stray line does not shift every later pair.
    do {
        if (!lines_.next(c)) return false;
    } while (!code(c));
    // A code line that is the last line of the text gives no group, and the text is then used up,
    // so later calls also return false.
    if (!lines_.next(v)) return false;
    group.code = c;
    group.value = v;
    return true;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<int> code(std::string_view code_line) {
    const std::string_view s = trim(code_line);
    // At most four characters, all digits, keeps n below 10000 so it cannot overflow; a sign, as
    // in "-1", is refused.
    if (s.empty() || s.size() > 4) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool to_number(std::string_view value, double& out) {
    std::string_view s = trim(value);
    // The grammar: [sign] digits [. digits] [e|E [sign] digits], at least one
    // digit in the mantissa.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // from_chars reads from body, past the sign, and the sign is put back at the end: "-0.5" is
    // read as "0.5" and stored as -0.5. The hand check above also keeps out "inf", "nan" and hex
    // text.
    const std::size_t body = i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp_negative = s[j++] == '-';
        std::size_t exp_digits = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++exp_digits;
        if (exp_digits == 0) return false;
        i = j;
    }
    if (i != s.size()) return false;
    double v = 0.0;
    const char* last = s.data() + s.size();
    const auto res = std::from_chars(s.data() + body, last, v, std::chars_format::general);
    if (res.ptr != last) return false;
    // Out of range with a negative exponent is underflow, so "1e-400" gives 0. With no exponent or
    // a positive one, as in "1e999", the value is refused.
    if (res.ec == std::errc::result_out_of_range) {
        if (!exp_negative) return false;  // too large for a double
        v = 0.0;                          // too small: zero
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    out = negative ? -v : v;
    return true;
}

bool find_entities(GroupReader& groups) {
    Group g;
    // after_section is true only for the group just read, so ENTITIES is found only right after
    // SECTION. Whole lines are compared, so a 0 code padded any other way than "  0" does not
    // match.
    bool after_section = false;
    while (groups.next(g)) {
        if (after_section && g.is("  2", "ENTITIES")) return true;
        after_section = g.is("  0", "SECTION");
    }
    return false;
}

bool has_entities(std::string_view text) {
    GroupReader groups(text);
    return find_entities(groups);
}

bool is_number_code(int code) {
    // Each pair is an inclusive range of codes.
    constexpr std::pair<int, int> kRanges[] = {{10, 59},   {60, 79},   {90, 99},   {110, 149}, {160, 179},
                                               {210, 239}, {270, 289}, {370, 389}, {400, 409}, {420, 429},
                                               {440, 459}, {460, 469}, {1010, 1071}};
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [code](const std::pair<int, int>& r) { return code >= r.first && code <= r.second; });
}

bool has_readable_entities(std::string_view text) {
    GroupReader groups(text);
    if (!find_entities(groups)) return false;
    Group g;
    double v = 0.0;
    while (groups.next(g)) {
        const std::optional<int> c = code(g.code);
        // Checking stops at the first ENDSEC with code 0, so number groups after the section are
        // not checked. An entity section that never ends is checked to the end of the text and
        // then passes.
        if (c == 0 && g.value == "ENDSEC") return true;
        if (c && is_number_code(*c) && !to_number(g.value, v)) return false;
    }
    return true;
}

bool has_eof(std::string_view text) {
    GroupReader groups(text);
    Group g;
    // The EOF group counts wherever it stands, not only as the last group.
    while (groups.next(g))
        if (g.is("  0", "EOF")) return true;
    return false;
}

}  // namespace lmx::dxf
