// Joining near-coincident end points of source lines, removing repeated
// fixed lines and writing a circle as chords.
#include "main_program/projection/correction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "main_program/program.h"

namespace lmx {
namespace {

using Row = std::array<double, 4>;  // x1, y1, x2, y2

// Fixture that gives each test a new Program; rows() fills fig_save from end-point rows and row()
// reads columns 1 to 4 back, leaving out column 0.
struct CorrectionTest : ::testing::Test {
    // Rows of fig_save in face coordinates.
    void rows(const std::vector<Row>& rs) {
        FigTable& t = prog->fig.fig_save;
        // Zeroing sel_cnt before appending lets each case in a loop refill fig_save from row 0, so
        // row(i) reads exactly the rows just written.
        prog->fig.sel_cnt = 0;
        // Column 0 is written as 0; ASSERT_TRUE stops the case if the table refuses a row.
        for (const Row& r : rs) ASSERT_TRUE(t.append({0, r[0], r[1], r[2], r[3]}));
    }
    Row row(int i) const {
        const FigTable& t = prog->fig.fig_save;
        return {t(i, 1), t(i, 2), t(i, 3), t(i, 4)};
    }
    std::unique_ptr<Program> prog = std::make_unique<Program>();
};

TEST_F(CorrectionTest, EndsWithinTheSizeJoinTheEarlierRow) {
    struct Case {
        const char* what;
        std::vector<Row> in;
        std::vector<Row> out;
        double tol = 0.001;
    };
    // Each axis is compared on its own against the size. In "close end joins", (10.0004, 0.0003)
    // is 0.0004 and 0.0003 from (10, 0) and snaps onto it. A difference of exactly 2^-10 with a
    // size of 2^-10 does not join, so the comparison is strict. In "no chaining", 5.0012 is 0.0006
    // from the second row's old start but 0.0012 from the moved (5, 0), and it stays.
    const Case cases[] = {
        {"close end joins", {{0, 0, 10, 0}, {10.0004, 0.0003, 10, 5}}, {{0, 0, 10, 0}, {10, 0, 10, 5}}},
        {"too far in x", {{0, 0, 10, 0}, {10.002, 0, 10, 5}}, {{0, 0, 10, 0}, {10.002, 0, 10, 5}}},
        // A size and coordinates exact in binary: the difference equals the size.
        {"difference equal to the size", {{0, 0, 10, 0}, {10.0009765625, 0, 1, 1}},
         {{0, 0, 10, 0}, {10.0009765625, 0, 1, 1}}, 0.0009765625},
        {"just inside the same size", {{0, 0, 10, 0}, {10.0009765, 0, 1, 1}}, {{0, 0, 10, 0}, {10, 0, 1, 1}},
         0.0009765625},
        {"second end to first end, reversed row", {{0, 0, 10, 0}, {3, 3, 0.0005, -0.0005}},
         {{0, 0, 10, 0}, {3, 3, 0, 0}}},
        {"no chaining",
         {{0, 0, 5, 0}, {5.0006, 0, 5, 5}, {5.0012, 0, 9, 9}},
         {{0, 0, 5, 0}, {5, 0, 5, 5}, {5.0012, 0, 9, 9}}},
        {"a later row never moves an earlier one", {{10.0004, 0, 1, 1}, {10, 0, 2, 2}},
         {{10.0004, 0, 1, 1}, {10.0004, 0, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows(c.in);
        std::vector<int> passes;
        // The callback runs once per row of the count, which the size check below confirms; the
        // indices it receives are not checked.
        join_table_ends(prog->fig.fig_save, static_cast<int>(c.in.size()), c.tol,
                        [&](int i) { passes.push_back(i); });
        // Exact equality: a joined end must take the earlier row's coordinates unchanged.
        for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(row(static_cast<int>(i)), c.out[i]) << "row " << i;
        EXPECT_EQ(passes.size(), c.in.size());
    }
}

TEST_F(CorrectionTest, OnlyRowsBelowTheCountAreJoined) {
    rows({{0, 0, 10, 0}, {10.0004, 0, 10, 5}});
    // A count of 1 covers only row 0, so row 1 has no earlier row to join and keeps its end.
    join_table_ends(prog->fig.fig_save, 1, 0.001);
    EXPECT_EQ(row(1), (Row{10.0004, 0, 10, 5}));
    join_table_ends(prog->fig.fig_save, 99999, 0.001);  // clipped to the table
    EXPECT_EQ(row(1), (Row{10, 0, 10, 5}));
}

// A layer of fixed lines: kind, x1, y1, x2, y2, auxiliary, colour.
using Fixed = std::array<double, 7>;

// Zeroing fix_cnt first makes the appends start at row 0 of that layer; layer_rows later reads
// back exactly fix_cnt rows.
void put_layer(FigureTables& f, int layer, const std::vector<Fixed>& ls) {
    f.fix_cnt[static_cast<std::size_t>(layer)] = 0;
    for (const Fixed& l : ls) ASSERT_TRUE(f.fix_dat[static_cast<std::size_t>(layer)].append(l));
}

// Copies all seven columns of the first fix_cnt rows, so kind, auxiliary and colour are compared
// too.
std::vector<Fixed> layer_rows(const FigureTables& f, int layer) {
    std::vector<Fixed> out;
    const FigTable& t = f.fix_dat[static_cast<std::size_t>(layer)];
    for (int i = 0; i < f.fix_cnt[static_cast<std::size_t>(layer)]; ++i)
        out.push_back({t(i, 0), t(i, 1), t(i, 2), t(i, 3), t(i, 4), t(i, 5), t(i, 6)});
    return out;
}

TEST_F(CorrectionTest, CleanUpKeepsTheFirstOfEachRepeatWithItsWholeRow) {
    FigureTables& f = prog->fig;
    const Fixed a{3, 0, 0, 10, 0, 0.5, 12};
    const Fixed a_again{3, 0, 0, 10, 0, 0.5, 12};
    const Fixed b{1, 0, 0, 0, 10, 0.25, 9};
    // The ends of a, reversed and 1e-10 off, with other kind, auxiliary and colour values, still
    // count as a repeat of a and are removed.
    const Fixed a_reversed_green{0, 10, 0, 1e-10, 0, 0, 10};
    const Fixed c{5, 1, 1, 2, 2, 0.75, 14};
    put_layer(f, 0, {a, a_again, b, a_reversed_green, c});
    put_layer(f, 2, {b, b});
    put_layer(f, 3, {c, {5, 1, 1, 2, 2 + 2e-9, 0, 14}});  // 2e-9 apart: both stay

    // Three are removed: a_again and a_reversed_green from layer 0 and the second b from layer 2.
    // Layer 3 keeps both rows.
    EXPECT_EQ(clean_fixed(f), 3);
    // The kind (column 0) moves with its row: c keeps kind 5 in its new place.
    EXPECT_EQ(layer_rows(f, 0), (std::vector<Fixed>{a, b, c}));
    EXPECT_EQ(layer_rows(f, 2), (std::vector<Fixed>{b}));
    EXPECT_EQ(f.fix_cnt[3], 2);
    EXPECT_EQ(f.fix_cnt[1], 0);
    // The message carries the removed count, including zero.
    EXPECT_EQ(clean_hint(2), "重なった図形は、2 本削除されました。");
    EXPECT_EQ(clean_hint(0), "重なった図形は、0 本削除されました。");

    put_layer(f, 1, {a, a, b, a});
    // In a, a, b, a both later copies of a go, and a and b keep their order.
    EXPECT_EQ(clean_fixed(f), 2);
    EXPECT_EQ(layer_rows(f, 1), (std::vector<Fixed>{a, b}));
}

TEST_F(CorrectionTest, CircleBecomesChordsAndARecord) {
    FigureTables& f = prog->fig;
    // sel_cnt 3 places the chords in fig_line rows 3 to 6, and cir_cnt 1 places the record in
    // cir_tbl row 1.
    f.sel_cnt = 3;
    f.cir_cnt = 1;
    double step = 0.0;
    // Centre (0, 0), radius 1 and 4 parts: step comes back as 2π/4 = π/2.
    ASSERT_TRUE(circle_div(f, 0, 0, 1, 4, step));
    EXPECT_DOUBLE_EQ(step, std::acos(-1.0) / 2);
    // Chord c runs counter-clockwise from angle c·π/2 to (c+1)·π/2 on the unit circle, starting at
    // (1, 0).
    const double ends[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(f.fig_line(3 + c, 0), kKindChord);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.fig_line(3 + c, 1 + k), ends[c][k], 1e-12);
    }
    EXPECT_EQ(f.cir_tbl(1, 0), kKindCircleRec);
    EXPECT_EQ(f.cir_tbl(1, 5), 1.0);
    EXPECT_EQ(f.cir_cnt, 2);
    // Writing the chords leaves sel_cnt as it was and advances only cir_cnt.
    EXPECT_EQ(f.sel_cnt, 3);

    // Chords past the table or a full record table write nothing.
    f.sel_cnt = static_cast<std::int16_t>(f.fig_line.rows() - 2);
    // Two free rows cannot hold four chords, so the call fails and the last row keeps its zero.
    EXPECT_FALSE(circle_div(f, 5, 5, 1, 4, step));
    EXPECT_EQ(f.fig_line(f.fig_line.rows() - 1, 1), 0.0);
    f.sel_cnt = 0;
    f.cir_cnt = static_cast<std::int16_t>(f.cir_tbl.rows());
    EXPECT_FALSE(circle_div(f, 5, 5, 1, 4, step));
    // Zero parts also fails.
    EXPECT_FALSE(circle_div(f, 5, 5, 1, 0, step));
}

}  // namespace
}  // namespace lmx
