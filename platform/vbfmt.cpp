/*
 * Turns doubles into text and text back into doubles. The writers share basic_general, which
 * formats with a set count of significant digits and an upper-case exponent; str and plain then
 * drop the zero before the point, and str adds a blank where a minus would stand. The readers
 * first fold full-width digits and signs to ASCII through NumberText, then measure the leading
 * number with number_span and parse it with strtod_l in the C locale, so the point is always '.'.
 * cint and clng round half to even before their range check.
 */
#include "platform/vbfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include <locale.h>

namespace lmx::vb {
namespace {

// General format with the given significant digits, exponent as "E+15".
std::string basic_general(double v, int digits) {
  if (std::isnan(v)) return "1.#QNAN";
  if (std::isinf(v)) return v > 0 ? "1.#INF" : "-1.#INF";
  // Negative zero compares equal to zero, so this turns -0.0 into +0.0 before formatting.
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  // With 15 digits, 1e15 comes out as "1e+15" and then "1E+15", while 0.1 stays "0.1".
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// Drops the zero in front of the point: "0.5" -> ".5", "-0.5" -> "-.5".
std::string without_leading_zero(std::string s) {
  const std::size_t at = (!s.empty() && s[0] == '-') ? 1 : 0;
  // "-0.25" has the zero at 1 and the point at 2, so it becomes "-.25"; a lone "0" is kept, since
  // a point must follow.
  if (s.size() > at + 1 && s[at] == '0' && s[at + 1] == '.') s.erase(at, 1);
  return s;
}

std::string with_sign_blank(std::string s) {
  // Non-negative numbers get a leading blank so that they line up with negative ones: "5" becomes
  // " 5", and "-5" stays.
  if (s.empty() || s[0] != '-') s.insert(s.begin(), ' ');
  return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of s (sign, digits, point,
// exponent); 0 when s does not start with one.
std::size_t number_span(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  // A sign or a point with no digit on either side is no number, so "+", "-." and "." measure 0.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t exp_digits = 0;
    while (j < s.size() && is_digit(s[j])) ++j, ++exp_digits;
    // An 'E' without exponent digits stays out of the span: "12E" and "12E+" both measure 2.
    if (exp_digits > 0) i = j;
  }
  return i;
}

double parse_span(std::string_view span) {
  // Made once for the process, so the parse reads '.' as the point whatever locale the program has
  // set.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // strtod_l needs a terminated string, and the span is a view into a longer text.
  const std::string copy(span);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// The decimal number a numeric text writes: its significant digits and
// the power of ten of the first; zero has no digits.
struct Decimal {
  bool negative = false;
  // Leading and trailing zeros are stripped, so the value is 0.<digits> times ten to `exponent`.
  std::string digits;
  long long exponent = 0;
  bool operator==(const Decimal&) const = default;
};

Decimal decimal_of(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  long long point = 0;  // digits before the point
  for (; i < s.size() && is_digit(s[i]); ++i, ++point) d.digits += s[i];
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && is_digit(s[i]); ++i) d.digits += s[i];
  long long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    bool minus = false;
    if (++i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    // The cap keeps a very long exponent from overflowing.
    for (; i < s.size() && is_digit(s[i]); ++i) exp = std::min(exp * 10 + (s[i] - '0'), 1'000'000'000LL);
    if (minus) exp = -exp;
  }
  // For digits that are all zeros, find_first_not_of gives npos, and the min turns that into the
  // whole length.
  const std::size_t lead = std::min(d.digits.find_first_not_of('0'), d.digits.size());
  d.digits.erase(0, lead);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  if (d.digits.empty()) return {};
  // "1.20" has point 1 and digits "12", so its exponent is 1; "12e-1" has point 2 and exp -1,
  // which also gives 1.
  d.exponent = point - static_cast<long long>(lead) + exp;
  return d;
}

// The half-width character a full-width one of a number stands for; 0 for
// any other.
char half_width_of(char32_t c) {
  if (c >= U'\uFF10' && c <= U'\uFF19') return static_cast<char>('0' + (c - U'\uFF10'));
  switch (c) {
  case U'\uFF0B': return '+';
  case U'\uFF0D':
  case U'\u2212': return '-';
  case U'\uFF0E': return '.';
  case U'\uFF45': return 'e';
  case U'\uFF25': return 'E';
  case U'\u3000': return ' ';
  default: return 0;
  }
}

double round_half_even(double v) {
  const double fl = std::floor(v);
  const double diff = v - fl;
  if (diff > 0.5) return fl + 1;
  if (diff < 0.5) return fl;
  // At exactly half the even neighbour wins: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd)
  // gives -2.
  return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

}  // namespace

std::string str(double v) { return with_sign_blank(without_leading_zero(basic_general(v, 15))); }

std::string str_single(float v) { return with_sign_blank(without_leading_zero(basic_general(v, 7))); }

std::string plain(double v) { return without_leading_zero(basic_general(v, 15)); }

std::string cstr(double v) { return basic_general(v, 15); }

std::string cstr_single(float v) { return basic_general(v, 7); }

// When the text does not fit the buffer (very many decimals), the result is empty.
std::string fixed(double v, int decimals) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

// Unlike cstr, the exponent stays lower-case and NaN, infinity and -0 come out as to_chars writes
// them.
std::string general(double v, int digits) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

std::string half_width_number(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The characters mapped are all three bytes long in UTF-8.
    if (b >= 0xE0 && b < 0xF0 && i + 2 < text.size()) {
      // Decodes a three-byte UTF-8 sequence: EF BC 91 gives U+FF11, which maps to '1'.
      const char32_t c = (char32_t{b} & 0x0Fu) << 12 | (char32_t(static_cast<unsigned char>(text[i + 1])) & 0x3Fu) << 6 |
                         (char32_t(static_cast<unsigned char>(text[i + 2])) & 0x3Fu);
      // Both trailing bytes must be continuation bytes; otherwise the lead byte is copied as it
      // is.
      if (const char h = half_width_of(c); h != 0 && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
                                           (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
        out += h;
        i += 3;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

namespace {

// The text as the conversions read it: as it is when it is all ASCII.
struct NumberText {
  explicit NumberText(std::string_view text)
      : folded(std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })
                   ? half_width_number(text)
                   : std::string()),
        view(folded.empty() ? text : std::string_view(folded)) {}
  std::string folded;
  // Declared after `folded`, so that `folded` is filled first; for ASCII text the view points into
  // the caller's text, which must outlive this object.
  std::string_view view;
};

}  // namespace

// Reads the number the text starts with and ignores what follows: "  12abc" gives 12, and "abc"
// gives 0.
double val(std::string_view typed) {
  const NumberText t(typed);
  std::string_view text = t.view;
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  text.remove_prefix(i);
  const std::size_t len = number_span(text);
  return len ? parse_span(text.substr(0, len)) : 0.0;
}

// Rounds to the double that the 15-digit text stands for: 0.1+0.2 writes "0.3" and reads back as
// 0.3.
double as_written(double v) { return std::isfinite(v) ? val(cstr(v)) : v; }

bool is_numeric(std::string_view typed) {
  const NumberText t(typed);
  std::string_view text = t.view;
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  const std::size_t len = number_span(text);
  // The whole trimmed text must be one number, and "1E999" is refused because it parses to
  // infinity.
  if (len == 0 || len != text.size()) return false;
  return std::isfinite(parse_span(text));
}

std::optional<double> written_number(std::string_view text) {
  if (!is_numeric(text)) return std::nullopt;
  const double v = as_written(val(text));
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool same_number(std::string_view a, std::string_view b) {
  // Compares the written decimals, not doubles, so "1.20" and "12e-1" match; text with no digits
  // reads as zero here.
  return decimal_of(NumberText(a).view) == decimal_of(NumberText(b).view);
}

bool cint(double v, std::int16_t& out) {
  if (!std::isfinite(v)) return false;
  // 32767.5 rounds to 32768 and fails the check, and `out` is only written on success.
  const double r = round_half_even(v);
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<std::int16_t>(r);
  return true;
}

bool clng(double v, std::int32_t& out) {
  if (!std::isfinite(v)) return false;
  const double r = round_half_even(v);
  if (r < -2147483648.0 || r > 2147483647.0) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

double int_floor(double v) { return std::floor(v); }

// Rounds toward zero, so -2.5 gives -2, while int_floor gives -3.
double fix_trunc(double v) { return std::trunc(v); }

}  // namespace lmx::vb
