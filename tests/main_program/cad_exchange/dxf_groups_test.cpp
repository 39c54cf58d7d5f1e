#include "main_program/cad_exchange/dxf_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vbfmt.h"

namespace lmx::dxf {
namespace {

std::vector<std::string> all_lines(std::string_view text) {
    LineReader r(text);
    std::vector<std::string> out;
    std::string_view l;
    while (r.next(l)) out.emplace_back(l);
    return out;
}

TEST(DxfLines, EndAtCrLfLfOrCrAndKeepBlanks) {
    EXPECT_EQ(all_lines("  0\r\nLINE\r\n"), (std::vector<std::string>{"  0", "LINE"}));
    EXPECT_EQ(all_lines("  0\nLINE\n 10"), (std::vector<std::string>{"  0", "LINE", " 10"}));
    EXPECT_EQ(all_lines("a\rb\r\n\r\nc "), (std::vector<std::string>{"a", "b", "", "c "}));
    EXPECT_TRUE(all_lines("").empty());
}

TEST(DxfGroups, PairsKeepCodeLinesAsWritten) {
    GroupReader g("  0\r\nSECTION\r\n10\r\n1.5\r\n 20\r\n");
    Group p;
    ASSERT_TRUE(g.next(p));
    EXPECT_TRUE(p.is("  0", "SECTION"));
    ASSERT_TRUE(g.next(p));
    EXPECT_EQ(p.code, "10");
    EXPECT_EQ(p.value, "1.5");
    EXPECT_EQ(g.line_number(), 4u);
    EXPECT_FALSE(g.next(p));  // a code line without its value
}

// Lines where a code line is due that are no code line are passed over one
// by one, so the pairs after them stay in step.
TEST(DxfGroups, LinesThatAreNoCodeArePassedOver) {
    GroupReader g("  0\r\nLINE\r\nstray\r\n 10\r\n1.5\r\n\r\n2.5\r\n  0\r\nEOF\r\n");
    std::vector<std::string> got;
    for (Group p; g.next(p);) got.push_back(std::string(p.code) + "|" + std::string(p.value));
    EXPECT_EQ(got, (std::vector<std::string>{"  0|LINE", " 10|1.5", "  0|EOF"}));
    EXPECT_EQ(g.line_number(), 9u);
    EXPECT_TRUE(has_eof("  0\r\nSECTION\r\nstray\r\n  0\r\nEOF\r\n"));
}

TEST(DxfGroups, CodeNumber) {
    EXPECT_EQ(code("  0"), 0);
    EXPECT_EQ(code(" 10"), 10);
    EXPECT_EQ(code("1001"), 1001);
    EXPECT_EQ(code("10 "), 10);
    EXPECT_EQ(code(""), std::nullopt);
    EXPECT_EQ(code("1O"), std::nullopt);
    EXPECT_EQ(code("12345"), std::nullopt);
}

// The value conversion takes what the program's numeric test takes.
TEST(DxfGroups, NumberConversionMatchesTheNumericTest) {
    for (const char* t : {"110.0", " -3 ", ".5", "5.", "+2", "1e3", "1E-05", "-0", "  7.25\t", "1e-400", "",
                          " ", "-", ".", "1e", "1e+", "abc", "12abc", "nan", "inf", "1e999", "0x10", "1,5",
                          "1.2.3", "--1"}) {
        double v = -42.0;
        const bool ok = to_number(t, v);
        EXPECT_EQ(ok, vb::is_numeric(t)) << '"' << t << '"';
        if (ok) EXPECT_EQ(v, vb::val(t)) << '"' << t << '"';
        else EXPECT_EQ(v, -42.0) << '"' << t << '"';
    }
}

TEST(DxfGroups, EndOfFileGroup) {
    EXPECT_TRUE(has_eof("  0\r\nSECTION\r\n  0\r\nEOF\r\n"));
    EXPECT_TRUE(has_eof("  0\nEOF"));
    EXPECT_FALSE(has_eof("  0\r\nSECTION\r\n  0\r\nEO"));
    EXPECT_FALSE(has_eof("  1\r\n  0\r\nEOF\r\n"));  // "EOF" as a value line of "  0" only
}

}  // namespace
}  // namespace lmx::dxf
