// Number texts and conversions as the settings files, drawing files and value
// fields expect them. All forms use "." as the decimal point, whatever the
// locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lmx::vb {

// Print form of a double: up to 15 significant digits, a blank in front of a
// non-negative value, no zero before the point (" 12.5", "-3", " .001",
// "-.5", " 30"), exponent form below 1E-04 and from 1E+15 on (" 1E-05",
// " 1E+15", "-1.5E+20").
std::string str(double v);

// Print form of a single-precision value: up to 7 significant digits.
std::string str_single(float v);

// Print form without the leading blank (".5", "-3", "1E-05"): the form of a
// number in a Write line and of plain numbers in typed command lines.
std::string plain(double v);

// Field form: up to 15 significant digits, no leading blank, a zero before
// the point ("0.5", "-0.5", "30", "1E-05").
std::string cstr(double v);

// Field form of a single-precision value (7 significant digits).
std::string cstr_single(float v);

// printf's "%.<decimals>f" and "%.<digits>g" (C forms: "0.500", "1e-07"),
// with "." as the decimal point whatever the locale: for numbers written
// into exchange files and command texts in those forms.
std::string fixed(double v, int decimals);
std::string general(double v, int digits);

// A number as an input method types it, read as the half-width text it
// stands for: full-width digits, signs, point and exponent letters ("８０",
// "－１２．５", "１Ｅ３"), the minus sign U+2212 and the ideographic blank
// become their ASCII characters; every other character stays. Each
// conversion of a text to a number below reads the text through it, so a
// typed value is taken as its digits in every box of every program.
std::string half_width_number(std::string_view text);

// Leading-number conversion: leading blanks skipped, then sign, digits, point
// and exponent as far as they form a number; no number gives 0
// ("12abc" -> 12, "" -> 0, " 1.5e2x" -> 150). A value too large for a double
// gives +-infinity.
double val(std::string_view text);

// The number as the files write it and read it back: v at the 15
// significant digits str and cstr print; infinities and NaN as they are.
double as_written(double v);

// True when the whole text, blanks around it aside, is one decimal number
// ("1e3", " 5 ", "-.5", "+3"); "", "-", ".", "1e", "abc" and values too large
// for a double are refused.
bool is_numeric(std::string_view text);

// The number a whole text is, as the files write it and read it back
// (as_written of it): nullopt when the text is no number (is_numeric) or the
// number at 15 digits is none a double holds ("1.797693134862316e308").
std::optional<double> written_number(std::string_view text);

// True when two numeric texts (is_numeric) write one decimal number, digit
// for digit ("1.50" and "1.5", "-0" and "0"; not "1e-400" and "0").
bool same_number(std::string_view a, std::string_view b);

// Conversion to 16-bit and 32-bit integers: nearest, halves to even. False
// (out untouched) when the value is NaN or outside the type's range.
bool cint(double v, std::int16_t& out);
bool clng(double v, std::int32_t& out);

// Largest whole number not above v (Int) and v with its fraction cut off (Fix).
double int_floor(double v);
double fix_trunc(double v);

}  // namespace lmx::vb
