#include "platform/vbfmt.h"

#include <locale.h>
#include <stdio.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/comma_locale.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace lmx;

TEST(VbFmt, NumberTexts) {
  struct Case {
    double v;
    const char* print;  // str
    const char* field;  // cstr
  };
  const Case cases[] = {
      {12.5, " 12.5", "12.5"},
      {-3, "-3", "-3"},
      {30.0, " 30", "30"},
      {0, " 0", "0"},
      {-0.0, " 0", "0"},
      {0.001, " .001", "0.001"},
      {0.0001, " .0001", "0.0001"},
      {-0.5, "-.5", "-0.5"},
      {1e-5, " 1E-05", "1E-05"},
      {-2.5e-7, "-2.5E-07", "-2.5E-07"},
      {1e15, " 1E+15", "1E+15"},
      {999999999999999, " 999999999999999", "999999999999999"},
      {9999999999999998.0, " 1E+16", "1E+16"},
      {123456789012345678.0, " 1.23456789012346E+17", "1.23456789012346E+17"},
      {1e100, " 1E+100", "1E+100"},
      {1.0 / 3, " .333333333333333", "0.333333333333333"},
      {0.1 + 0.2, " .3", "0.3"},
      {-1234.5678, "-1234.5678", "-1234.5678"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vb::str(c.v), c.print) << c.v;
    EXPECT_EQ(vb::cstr(c.v), c.field) << c.v;
    const std::string p = c.print;
    EXPECT_EQ(vb::plain(c.v), p[0] == ' ' ? p.substr(1) : p) << c.v;
    // Both forms read back to the value they were written from (15 digits).
    EXPECT_DOUBLE_EQ(vb::val(c.print), std::stod(c.field)) << c.v;
  }
  EXPECT_EQ(vb::str_single(0.1f), " .1");
  EXPECT_EQ(vb::str_single(-0.5f), "-.5");
  EXPECT_EQ(vb::str_single(3.14159265f), " 3.141593");
  EXPECT_EQ(vb::str_single(12345678.0f), " 1.234568E+07");
  EXPECT_EQ(vb::cstr_single(0.5f), "0.5");
}

// The forms of numbers in exchange files and command texts keep their point
// under a locale whose decimal point is a comma, as a Qt program takes it.
TEST(VbFmt, FixedAndGeneralFormsIgnoreTheLocale) {
  const test_support::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.active());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", 0.5);
  ASSERT_EQ(std::string(buf), "0,500");  // the locale is in force
  struct Case {
    double v;
    int places;
    const char* fixed;    // "%.<places>f"
    const char* general;  // "%.<places>g"
  };
  const Case cases[] = {
      {0.5, 3, "0.500", "0.5"},          {-1234.5678, 3, "-1234.568", "-1.23e+03"},
      {1e-7, 6, "0.000000", "1e-07"},    {-0.0004, 3, "-0.000", "-0.0004"},
      {100, 0, "100", "1e+02"},          {0.1, 17, "0.10000000000000001", "0.10000000000000001"},
      {12345.25, 15, "12345.250000000000000", "12345.25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vb::fixed(c.v, c.places), c.fixed) << c.v;
    EXPECT_EQ(vb::general(c.v, c.places), c.general) << c.v;
  }
  EXPECT_EQ(vb::str(0.5), " .5");
  EXPECT_EQ(vb::cstr(-2.25), "-2.25");
  EXPECT_EQ(vb::val("2.5"), 2.5);
}

TEST(VbFmt, LeadingNumberAndNumericAsAWhole) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double val;
    bool numeric;
  };
  const Case cases[] = {
      {"12abc", 12, false},   {"", 0, false},         {" 1.5e2x", 150, false}, {"1e3", 1000, true},
      {" 5 ", 5, true},       {"\t5\t", 5, true},     {"-.5", -0.5, true},     {"+3", 3, true},
      {"5.", 5, true},        {".5", 0.5, true},      {"1E+15", 1e15, true},   {"1E-05", 1e-5, true},
      {"-", 0, false},        {".", 0, false},        {"1e", 1, false},        {"1e+", 1, false},
      {"abc", 0, false},      {"3.5.6", 3.5, false},  {"1 2", 1, false},       {"- 5", 0, false},
      {"1,5", 1, false},      {"&H10", 0, false},     {"1e400", inf, false},   {"-1e400", -inf, false},
      {"1e-400", 0, true},    {"inf", 0, false},      {"nan", 0, false},       {"0x10", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vb::val(c.text), c.val) << '"' << c.text << '"';
    EXPECT_EQ(vb::is_numeric(c.text), c.numeric) << '"' << c.text << '"';
  }
}

// A number as the files write it and read it back: what a box, the drawing
// and the readers judge.
TEST(VbFmt, NumbersAsWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v, written;
  } cases[] = {{89.99999999999999, 90},        {999.9999999999999, 1000}, {1000000000000000.1, 1e15},
               {89.90000000000002, 89.9},      {0.30000000000000004, 0.3}, {-12.5, -12.5},
               {2.2250738585072014e-308, 2.2250738585072e-308},         {inf, inf}, {-inf, -inf}};
  for (const auto& c : cases) {
    EXPECT_EQ(vb::as_written(c.v), c.written) << c.v;
    EXPECT_EQ(vb::as_written(c.written), c.written) << c.v;
  }
  EXPECT_TRUE(std::isnan(vb::as_written(std::numeric_limits<double>::quiet_NaN())));
}

// A whole text as one number at 15 digits: a number a double holds but the
// 15 digits do not is none.
TEST(VbFmt, WrittenNumbers) {
  const struct {
    const char* text;
    std::optional<double> v;
  } cases[] = {{"89.99999999999999", 90},          {" -0 ", 0},
               {"1.7976931348623E+308", 1.7976931348623E+308},
               {"1.7976931348623157E+308", std::nullopt}, {"-1.7976931348623157e308", std::nullopt},
               {"1e309", std::nullopt},            {"", std::nullopt},
               {"12a", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(vb::written_number(c.text), c.v) << '"' << c.text << '"';
}

// A value typed through an input method, in full-width characters, is the
// number its half-width digits make; a character that is no part of a
// number stays what it is.
TEST(VbFmt, FullWidthTypedNumbersAreTakenAsTheirDigits) {
  struct Case {
    const char* text;
    double val;
    bool numeric;
  };
  const Case cases[] = {
      {"８０", 80, true},
      {"１２", 12, true},
      {"１２．５", 12.5, true},
      {"－３", -3, true},
      {"−３", -3, true},  // the minus sign
      {"＋３", 3, true},
      {"１Ｅ３", 1000, true},
      {"２ｅ－２", 0.02, true},
      {"\u3000８０\u3000", 80, true},  // ideographic blanks around it
      {"８0", 80, true},
      {"．５", 0.5, true},
      {"８０ｍｍ", 80, false},
      {"１，０００", 1, false},
      {"ー３", 0, false},  // the long vowel mark is no minus
      {"８\xef\xbc", 8, false},  // cut short
      {"\xef\xbc\x91\xef\xbc", 1, false},
      {"４５°", 45, false},
      {"①", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vb::val(c.text), c.val) << '"' << c.text << '"';
    EXPECT_EQ(vb::is_numeric(c.text), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(vb::written_number(c.text).has_value(), c.numeric) << '"' << c.text << '"';
  }
  EXPECT_EQ(vb::half_width_number("－１２．５ｍｍ"), "-12.5ｍｍ");
  EXPECT_TRUE(vb::same_number("８０", "80"));
  EXPECT_TRUE(vb::same_number("１．５０", "1.5"));
  EXPECT_FALSE(vb::same_number("８", "80"));
}

// Two texts write one number digit for digit, whatever a double makes of
// them.
TEST(VbFmt, SameNumbersAsWritten) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  const Case cases[] = {{"1.50", "1.5", true},          {"-0", "0", true},           {" 0.0e5 ", "0", true},
                        {"1E+15", "1000000000000000", true}, {".001", "1E-03", true}, {"+12", "12", true},
                        {"1e-400", "0", false},         {"-999999.99999999995", "-1000000", false},
                        {"89.99999999999999", "90", false}, {"1", "-1", false},    {"10", "1", false}};
  for (const Case& c : cases) EXPECT_EQ(vb::same_number(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(VbFmt, IntegerConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    bool ok16;
    int out16;
    bool ok32;
    long out32;
  };
  const Case cases[] = {
      {2.5, true, 2, true, 2},
      {3.5, true, 4, true, 4},
      {-2.5, true, -2, true, -2},
      {-3.5, true, -4, true, -4},
      {0.4999, true, 0, true, 0},
      {-0.5, true, 0, true, 0},
      {32767.4, true, 32767, true, 32767},
      {32767.5, false, 0, true, 32768},
      {-32768.5, true, -32768, true, -32768},
      {-32768.6, false, 0, true, -32769},
      {2147483647.4, false, 0, true, 2147483647},
      {2147483647.5, false, 0, false, 0},
      {-2147483648.5, false, 0, true, -2147483648L},
      {nan, false, 0, false, 0},
      {inf, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    std::int16_t i16 = 77;
    std::int32_t i32 = 77;
    EXPECT_EQ(vb::cint(c.v, i16), c.ok16) << c.v;
    EXPECT_EQ(i16, c.ok16 ? c.out16 : 77) << c.v;
    EXPECT_EQ(vb::clng(c.v, i32), c.ok32) << c.v;
    EXPECT_EQ(i32, c.ok32 ? c.out32 : 77) << c.v;
  }
  EXPECT_EQ(vb::int_floor(-2.5), -3);
  EXPECT_EQ(vb::int_floor(2.7), 2);
  EXPECT_EQ(vb::fix_trunc(-2.5), -2);
  EXPECT_EQ(vb::fix_trunc(2.7), 2);
}

// The made locale is found, by this program and by the programs it starts,
// whatever the path of its folder holds: LOCPATH is a list split at colons.
TEST(CommaLocale, FoundWhateverItsFolderPathHolds) {
  std::string error;
  const auto made = test_support::comma_locale_dir(&error);
  ASSERT_TRUE(made) << error;
  const test_support::TempDir tmp("lmx_locales");
  const std::filesystem::path root = tmp.path() / "plans, 2026: \u56f3\u9762" / "at 10:30";
  std::filesystem::create_directories(root);
  std::filesystem::copy(*made, root / test_support::kCommaLocale, std::filesystem::copy_options::recursive);
  const auto dir = test_support::made_locale_dir_in(root, test_support::kCommaLocale, &error);
  ASSERT_TRUE(dir) << error;
  const std::vector<std::string> entries = test_support::comma_locale_env(*dir);
  std::vector<std::string> names;
  names.reserve(entries.size());  // the scopes keep pointers into them
  std::vector<std::unique_ptr<test_support::ScopedEnv>> env;
  for (const std::string& e : entries) {
    names.push_back(e.substr(0, e.find('=')));
    env.push_back(std::make_unique<test_support::ScopedEnv>(names.back().c_str(), e.substr(e.find('=') + 1)));
  }
  const bool found = ::setlocale(LC_ALL, test_support::kCommaLocale) != nullptr;
  ::setlocale(LC_ALL, "C");
  EXPECT_TRUE(found) << "LOCPATH=" << dir->string();
  std::string out;
  if (FILE* child = ::popen("/usr/bin/printf %.1f 0.5 2>&1", "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, child)) out += buf;
    ::pclose(child);
  }
  EXPECT_EQ(out, "0,5");
}

// A locale is made in a folder whose path holds what a shell would read
// (a checkout's may).
TEST(CommaLocale, MadeWhateverItsFolderPathHolds) {
  const test_support::TempDir tmp("lmx_locales");
  const std::filesystem::path root = tmp.path() / "O'Brien $NAME $(echo hi) `x` \\ \"q\"";
  std::filesystem::create_directories(root);
  std::string error;
  const auto dir = test_support::made_locale_dir_in(root, test_support::kCommaLocale, &error);
  ASSERT_TRUE(dir) << error;
  EXPECT_TRUE(std::filesystem::exists(*dir / test_support::kCommaLocale / "LC_NUMERIC")) << dir->string();
}

}  // namespace
