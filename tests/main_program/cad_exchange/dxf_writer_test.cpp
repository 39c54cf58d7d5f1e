/*
 * Tests the R12 DXF writer's pieces: chain_codes labels each OutLine row by how its ends meet its
 * neighbours, dxf_color_no and dxf_number format colour numbers and values, and r12_text builds
 * the file text from the rows, their codes, a layer name, a layout flag and a float. The codes are
 * always computed first and handed to r12_text and expected_entities together. Each produced text
 * is compared with a stored golden file, and when python3-ezdxf is present it is also written to a
 * per-test temporary directory and re-read by that independent reader.
 */
#include "main_program/cad_exchange/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dxf_check.h"
#include "dxf_test_util.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::dxf {
namespace {

using namespace testutil;

// The vector is sized and zeroed before chain_codes fills it, one code per row in the same order.
std::vector<int> codes_of(const std::vector<OutLine>& rows, bool mark_closed) {
    std::vector<int> codes(rows.size(), 0);
    chain_codes(rows, mark_closed, codes);
    return codes;
}

// Traced from the cases: a row joined to nothing is 1, a chain reads 2, 3..., 4, and with
// mark_closed a chain whose last end meets its first start becomes 5, 3..., 6. Only adjacent rows
// are compared, and 1e-9 apart still joins while 2e-9 does not.
TEST(DxfChains, NeighboursOnly) {
    struct Case {
        const char* name;
        std::vector<OutLine> rows;
        std::vector<int> plain, pline;
    } cases[] = {
        {"one line", {{0, 0, 1, 0}}, {1}, {1}},
        // Ends meet at the origin, where 1e-9 is exact.
        {"ends 1e-9 apart", {{-10, 0, 0, 0}, {1e-9, -1e-9, 0, 10}}, {2, 4}, {2, 4}},
        {"2e-9 apart in x", {{-10, 0, 0, 0}, {2e-9, 0, 0, 10}}, {1, 1}, {1, 1}},
        {"2e-9 apart in y", {{-10, 0, 0, 0}, {0, -2e-9, 0, 10}}, {1, 1}, {1, 1}},
        {"square",
         {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}},
         {2, 3, 3, 4},
         {5, 3, 3, 6}},
        {"back to the start", {{0, 0, 10, 0}, {10, 0, 0, 0}}, {2, 4}, {5, 6}},
        {"closure needs less than 1e-9", {{0, 0, 10, 0}, {10, 0, 1e-9, 0}}, {2, 4}, {2, 4}},
        {"not neighbours", {{0, 0, 10, 0}, {5, 5, 6, 6}, {10, 0, 10, 10}}, {1, 1, 1}, {1, 1, 1}},
        {"chain, lone, chain",
         {{0, 0, 1, 0}, {1, 0, 1, 1}, {5, 5, 6, 6}, {0, 0, 1, 0}, {1, 0, 0, 0}},
         {2, 4, 1, 2, 4},
         {2, 4, 1, 5, 6}},
        {"chain ends, next chain starts at once",
         {{0, 0, 1, 0}, {1, 0, 2, 0}, {7, 7, 8, 8}, {8, 8, 9, 9}},
         {2, 4, 2, 4},
         {2, 4, 2, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codes_of(c.rows, false), c.plain) << c.name;
        EXPECT_EQ(codes_of(c.rows, true), c.pline) << c.name;
    }
}

TEST(DxfColours, TableAndOutOfRange) {
    const char* want[16] = {"     7", "   174", "    94", "   134", "    14", "   214", "    44", "     7",
                            "     8", "     5", "     3", "     4", "     1", "     6", "     2", "     7"};
    // Each of the 16 indices has its own value, and every value outside 0..15, a fraction or NaN
    // gives "     7".
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dxf_color_no(i), want[i]) << i;
    for (double c : {-1.0, 16.0, 3.5, 1e9, static_cast<double>(NAN)}) EXPECT_EQ(dxf_color_no(c), "     7") << c;
}

TEST(DxfNumbers, Forms) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{-5, "-5"},      {100, "100"},      {0.5, "0.5"},   {-0.25, "-0.25"}, {0, "0"},
                 {-0.0, "0"},     {1e-5, "1E-05"},   {1e15, "1E+15"}, {81.6496580927726, "81.6496580927726"},
                 {1.0 / 3, "0.333333333333333"}};
    // Negative zero comes out as "0", small and large magnitudes take the E form with a signed
    // two-digit exponent, and at most 15 significant digits are kept, as 1/3 shows.
    for (const Case& c : cases) EXPECT_EQ(dxf_number(c.v), c.text) << c.v;
}

// The number writer against the general formatter it stands in for, on
// values of every size, short decimals, whole numbers, powers of ten and
// their neighbours, and values half way between two 15-digit numbers.
TEST(DxfNumbers, AsTheGeneralFormatWritesThem) {
    // Fixed seeds keep the values the same on every run; ASSERT stops at the first mismatch and
    // prints the value in hexfloat so its exact bits show.
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-7, 17);
    std::uniform_int_distribution<std::int64_t> whole(-99999999, 99999999);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        const double v = mantissa(gen) * std::pow(10.0, exponent(gen));
        values.push_back(i % 2 ? v : -v);
        values.push_back(static_cast<double>(whole(gen)) / 1000);
        values.push_back(static_cast<double>(whole(gen)));
        // 16 significant digits ending in 5: ties at the 15th digit, as far
        // as the double reaches them.
        values.push_back((static_cast<double>(whole(gen)) * 100000000 + 5) * std::pow(10.0, exponent(gen) - 16));
        // Exact ties: 16 significant digits ending in 5 that the double holds exactly.
        const double w = static_cast<double>(std::abs(whole(gen)));
        // These sums stay well below 2^53, so each is held exactly and sits on a true tie at the
        // 15th significant digit.
        for (double tie : {1e14 + w * 1e6 + 0.5, 1e12 + w * 1e4 + 0.125, 1e11 + w * 1e3 + 0.0625})
            values.push_back(i % 2 ? tie : -tie);
    }
    // Powers of ten from 1e-6 to 1e16 and the doubles next to them, where the fixed and E forms
    // and the digit counts change over.
    for (int e = -6; e <= 16; ++e) {
        const double p = std::pow(10.0, e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p * 0.99999999999999995,
                         p * 9.999999999999995, 0.5 * p})
            values.push_back(v);
    }
    for (double v : values) ASSERT_EQ(dxf_number(v), vb::cstr(v)) << std::hexfloat << v;
}

// The name is the stem of the golden file, with "_plain" or "_pline" added for the two layouts.
struct GoldenCase {
    const char* name;
    std::vector<OutLine> rows;
};

std::vector<GoldenCase> golden_cases() {
    return {
        {"one_line", {{0, 0, 100, 0, 12}}},
        {"join_1e-9", {{-10, 0, 0, 0, 15}, {1e-9, 0, 0, 10, 15}}},
        {"apart_2e-9", {{-10, 0, 0, 0, 15}, {2e-9, 0, 0, 10, 15}}},
        {"square", {{0, 0, 10, 0, 2}, {10, 0, 10, 10, 2}, {10, 10, 0, 10, 2}, {0, 10, 0, 0, 2}}},
        {"back_to_start", {{0, 0, 10, 0, 9}, {10, 0, 0, 0, 9}}},
        {"not_neighbours", {{0, 0, 10, 0, 15}, {5, 5, 6, 6, 15}, {10, 0, 10, 10, 15}}},
        // Layer 0's last line and layer 2's first meet: one polyline in the first row's colour.
        {"layer_boundary", {{0, 0, 1, 0, 1}, {1, 0, 2, 0, 1}, {2, 0, 3, 0, 4}, {7, 7, 8, 8, 4}}},
        {"numbers", {{-5, 100, 0.5, -0.0, 99}, {1e15, 1e-5, 123456.789, -0.25, 3.5}}},
    };
}

std::filesystem::path golden(const std::string& name) { return fixture("golden/" + name + ".dxf"); }

class DxfWriterFiles : public ::testing::Test {
protected:
    // The directory name carries the process id and the test name, so parallel runs and different
    // tests never share one; TearDown removes it with its contents.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lmx_dxf_writer_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// Every case in both layouts: the text equals its golden file, has no "-0",
// and the independent reader loads it as written.
TEST_F(DxfWriterFiles, GoldenFilesAndIndependentReader) {
    // With LMX_UPDATE_GOLDEN set, the golden files are rewritten from the current output before
    // the comparison, so that comparison then passes by construction.
    const bool update = std::getenv("LMX_UPDATE_GOLDEN") != nullptr;
    std::vector<WrittenFile> written;
    for (const GoldenCase& c : golden_cases()) {
        for (bool all : {false, true}) {
            const std::string name = std::string(c.name) + (all ? "_pline" : "_plain");
            SCOPED_TRACE(name);
            const std::vector<int> codes = codes_of(c.rows, all);
            const std::string text = r12_text(c.rows, codes, "0", all, 0.5f);
            EXPECT_TRUE(no_negative_zero(text));
            if (update) {
                ASSERT_TRUE(text::write_bytes_atomic(golden(name), text));
            }
            std::string want;
            ASSERT_TRUE(text::read_bytes(golden(name), want));
            EXPECT_TRUE(same_as_golden(text, want));
            // The golden comparison runs either way; only writing the files and recording what
            // ezdxf should find depends on ezdxf being present.
            if (ezdxf_available()) {
                const auto file = dir_ / (name + ".dxf");
                ASSERT_TRUE(text::write_text_file(file, text));
                written.push_back({file, expected_entities(c.rows, codes, "0", all, 0.5f)});
            }
        }
    }
    // The skip comes after the loop, so any golden failures already reported still count.
    if (!ezdxf_available()) GTEST_SKIP() << "python3-ezdxf missing: files not re-read";
    EXPECT_TRUE(ezdxf_reads(written));
}

// A full buffer is written whole; a Japanese layer name travels as CP932.
TEST_F(DxfWriterFiles, FullBufferAndJapaneseLayer) {
    std::vector<OutLine> rows;
    // 10002 rows form 3334 chains of three: x = (i / 3) * 10 + i % 3 lets each chain run from 10k
    // to 10k + 3, and the next begins 7 further on; colours cycle through all 16 values within
    // chains.
    for (int i = 0; i < 10002; ++i) {
        // Chains of three lines along x, each chain apart from the next.
        const double x = (i / 3) * 10.0 + (i % 3);
        rows.push_back({x, -0.5, x + 1, -0.5, static_cast<double>(i % 16)});
    }
    std::vector<WrittenFile> written;
    for (bool all : {false, true}) {
        const std::vector<int> codes = codes_of(rows, all);
        const std::string text = r12_text(rows, codes, "外形", all, 0.25f);
        const auto lines = text_lines(text);
        std::size_t vertices = 0, entities = 0;
        // Lines are taken as code/value pairs from the first line on, so a "  0" in value position
        // is never counted as a record start.
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
            if (lines[i] == "  0") {
                if (lines[i + 1] == "VERTEX") ++vertices;
                else if (lines[i + 1] == "LINE" || lines[i + 1] == "POLYLINE") ++entities;
            }
        std::size_t want_vertices = 0, want_entities = 0;
        // The expected counts come from the codes: each chain start opens one entity with one
        // vertex, inner rows add one, a chain end adds two, and a lone row is one entity with two
        // vertices only in the polyline layout.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            switch (codes[i]) {
            case kChainLone: ++want_entities; want_vertices += all ? 2 : 0; break;
            case kChainFirst: case kChainClosedFirst: ++want_entities; ++want_vertices; break;
            case kChainInner: case kChainClosedLast: ++want_vertices; break;
            case kChainLast: want_vertices += 2; break;
            }
        }
        EXPECT_EQ(entities, want_entities);
        EXPECT_EQ(vertices, want_vertices);
        EXPECT_EQ(lines[lines.size() - 1], "EOF");
        if (ezdxf_available()) {
            const auto file = dir_ / (all ? "full_pline.dxf" : "full_plain.dxf");
            ASSERT_TRUE(text::write_text_file(file, text));
            std::string bytes;
            ASSERT_TRUE(text::read_bytes(file, bytes));
            // The check runs on the bytes read back from disk, so it covers the encoding done by
            // write_text_file and not only the text r12_text returned.
            EXPECT_NE(bytes.find("\x8a\x4f\x8c\x60"), std::string::npos);  // 外形 in CP932
            written.push_back({file, expected_entities(rows, codes, "外形", all, 0.25f)});
        }
    }
    if (!ezdxf_available()) GTEST_SKIP() << "python3-ezdxf missing: files not re-read";
    EXPECT_TRUE(ezdxf_reads(written));
}

}  // namespace
}  // namespace lmx::dxf
