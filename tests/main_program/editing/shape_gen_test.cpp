/*
 * Tests the shape builders that fill the preview table from ShapeValues, checking row counts,
 * placement and refusals. defaults() stands in for the dialog's values on a given tab. Each test
 * calls make_shape or a single builder on a fresh Program and then reads its pre_line rows, the
 * circle table and the values written back into ShapeValues. A refused build must leave the
 * earlier preview and the circle counter untouched.
 */
#include "main_program/editing/shape_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "main_program/projection/geometry.h"
#include "main_program/program.h"

namespace lmx {
namespace {

// The dialog's defaults, each tab having re-read its boxes.
ShapeValues defaults(int tab) {
    // The array fields get the same default on every tab; the switch then sets the shared fields
    // (base_len, dia, height) to what that tab's boxes give them.
    ShapeValues v;
    v.ary_base_len = 10, v.ary_height = 10, v.copies_x = 2, v.copies_y = 2, v.space_x = 20, v.space_y = 20;
    v.ary_dia = 10, v.ary_copies = 6, v.ary_rad = 20, v.teeth = 12, v.inc_ang = 90, v.radius = 10;
    switch (tab) {
        case 0: v.base_len = 50, v.height = 30; break;
        case 2: v.dia = 10; break;
        case 5: v.base_len = 20, v.dia = 10; break;
        case 6: v.dia = 20, v.height = 2.4; break;
        case 7: v.dia = 20, v.base_len = 4, v.height = 3; break;
        default: break;
    }
    return v;
}

class ShapeGenTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> p = std::make_unique<Program>();
    const FigTable& rows() const { return p->fig.pre_line; }

    // Every row ends where the next begins and the last where row 0 begins.
    void expect_closed() const {
        const int n = p->fig.pre_cnt;
        for (int i = 0; i < n; ++i) {
            // The modulo wraps the last row round to row 0, so a shape left open fails on its
            // final row.
            const int next = (i + 1) % n;
            EXPECT_DOUBLE_EQ(rows()(i, 3), rows()(next, 1)) << "row " << i;
            EXPECT_DOUBLE_EQ(rows()(i, 4), rows()(next, 2)) << "row " << i;
        }
    }
};

TEST_F(ShapeGenTest, DefaultShapesHaveTheirRowsAndRecords) {
    struct Case {
        int tab;
        int rows;
        int records;
    };
    // Records are circle-table entries, one per circle. Rows are chords at 36 per circle, so six
    // circles make 6 × 36 = 216.
    const Case cases[] = {{0, 4, 0}, {1, 16, 0}, {2, 36, 1}, {3, 216, 6},
                          {4, 10, 0}, {5, 38, 0}, {6, 48, 0}, {7, 37, 0}};
    // Starting the table at 3 shows that next_cir counts on from the table's current size.
    p->fig.cir_cnt = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ShapeValues v = defaults(c.tab);
        ASSERT_EQ(make_shape(*p, v, c.tab), ShapeResult::Built);
        EXPECT_EQ(p->fig.pre_cnt, c.rows);
        EXPECT_EQ(v.next_cir, 3 + c.records);
    }
    EXPECT_EQ(p->fig.cir_cnt, 3);  // records join the table only when added
}

TEST_F(ShapeGenTest, ShapesLieWhereTheirReferencePointSays) {
    ShapeValues v = defaults(0);
    v.base_len = -50;  // to the left of the reference point
    v.off_x = 5;
    make_rec(*p, v);
    // With off_x 5, the far corner lies at 5 + (-50) = -45.
    EXPECT_EQ(rows()(1, 1), -45);
    EXPECT_EQ(rows()(2, 2), 30);
    expect_closed();

    // Six circles on radius 20, the first centred at (20, 0).
    v = defaults(3);
    p->fig.cir_cnt = 0;
    make_cir_ary(*p, v);
    // The circle radius is half of ary_dia, 10 / 2 = 5, written back into v.
    EXPECT_EQ(v.radius, 5);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p->fig.cir_tbl(k, 0), 2);
        EXPECT_NEAR(p->fig.cir_tbl(k, 1), 20 * std::cos(k * kPi / 3), 1e-9);
        EXPECT_NEAR(p->fig.cir_tbl(k, 2), 20 * std::sin(k * kPi / 3), 1e-9);
        EXPECT_EQ(p->fig.cir_tbl(k, 5), 5);
    }
    EXPECT_NEAR(rows()(0, 1), 25, 1e-9);  // first chord starts on the +X side
    // Row 36 begins the second circle, whose centre lies at 60 degrees; its first chord starts at
    // that same angle on its rim.
    EXPECT_NEAR(rows()(36, 1), 10 + 5 * std::cos(kPi / 3), 1e-9);

    // Gear: tip radius 10 from -5 to +5 degrees, root 7.6.
    v = defaults(6);
    make_gia(*p, v);
    // The root radius is the tip radius less the tooth height: 10 - 2.4 = 7.6.
    EXPECT_NEAR(dist_2p(0, 0, rows()(0, 1), rows()(0, 2)), 7.6, 1e-9);
    EXPECT_NEAR(rad2deg(ang_2p(0, 0, rows()(1, 1), rows()(1, 2))), -5, 1e-9);
    EXPECT_NEAR(rad2deg(ang_2p(0, 0, rows()(2, 1), rows()(2, 2))), 5, 1e-9);
    expect_closed();

    // Keyed hole: the key points along +X, the arc angle written back.
    v = defaults(7);
    make_key(*p, v);
    // The key's half width 2 meets the radius-10 hole at x = sqrt(100 - 4) = sqrt(96); the key's
    // height 3 sets the next x.
    EXPECT_NEAR(rows()(0, 1), std::sqrt(96.0), 1e-9);
    EXPECT_NEAR(rows()(1, 1), std::sqrt(96.0) + 3, 1e-9);
    // In radians: the full turn less the span the key cuts out of the hole.
    EXPECT_NEAR(v.inc_ang, 2 * kPi - 2 * std::atan2(2, std::sqrt(96.0)), 1e-12);
    expect_closed();

    // A negative arc radius turns the arc by 180 degrees.
    v = defaults(4);
    v.radius = -10;
    make_arc(*p, v);
    // The first row then starts at x = -10.
    EXPECT_NEAR(rows()(0, 1), -10, 1e-9);
}

TEST_F(ShapeGenTest, CountsFollowCopiesAndChords) {
    ShapeValues v = defaults(1);
    v.copies_y = 1;
    for (double copies : {2.5, 3.5}) {
        v.copies_x = copies;
        make_rec_ary(*p, v);
        EXPECT_EQ(p->fig.pre_cnt, 12) << copies;  // three columns either way
    }
    v.copies_x = v.copies_y = 10;
    make_rec_ary(*p, v);
    // 10 × 10 rectangles of 4 rows each.
    EXPECT_EQ(p->fig.pre_cnt, 400);

    p->settings.cir_div = 35;
    v = defaults(5);
    make_obl(*p, v);
    // The two straight sides add two rows: 2 × 17 + 2 = 36.
    EXPECT_EQ(p->fig.pre_cnt, 36);  // 17 chords each half
    expect_closed();

    p->settings.cir_div = 36;
    v = defaults(4);
    v.inc_ang = 0.001;
    make_arc(*p, v);
    // Even a tiny angle yields one chord, not zero rows.
    EXPECT_EQ(p->fig.pre_cnt, 1);

    v = defaults(3);
    v.ary_copies = 1;
    make_cir_ary(*p, v);
    // One copy still gives a full circle and one record, centred at (20, 0).
    EXPECT_EQ(p->fig.pre_cnt, 36);
    EXPECT_EQ(v.next_cir, 1);
    EXPECT_EQ(p->fig.cir_tbl(0, 1), 20);
}

TEST_F(ShapeGenTest, RefusalsLeaveThePreviewAsItWas) {
    ShapeValues v = defaults(0);
    make_rec(*p, v);
    struct Case {
        const char* name;
        int tab;
        std::function<void(Program&, ShapeValues&)> set;
        ShapeResult result;
    };
    // 600 divisions × 20 circles asks for 12000 rows. Either 146 records plus 6 new or 151 plus 1
    // is refused for the circle table.
    const Case cases[] = {
        {"key not wider than its key", 7, [](Program&, ShapeValues& s) { s.base_len = 20; }, ShapeResult::Unchanged},
        // A negative width shared from another tab: no real chord.
        {"key wider than the hole", 7, [](Program&, ShapeValues& s) { s.base_len = -50; }, ShapeResult::KeyTooWide},
        {"preview rows", 3, [](Program& q, ShapeValues& s) { q.settings.cir_div = 600, s.ary_copies = 20; },
         ShapeResult::TooManyRows},
        {"circle records", 3, [](Program& q, ShapeValues&) { q.fig.cir_cnt = 146; }, ShapeResult::TooManyCircles},
        {"circle record", 2, [](Program& q, ShapeValues&) { q.fig.cir_cnt = 151; }, ShapeResult::TooManyCircles},
        {"array radius", 3, [](Program&, ShapeValues& s) { s.ary_rad = 1e300; }, ShapeResult::ArrayTooWide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change the program, so the division and circle count are reset before each
        // one.
        p->settings.cir_div = 36;
        p->fig.cir_cnt = 0;
        ShapeValues s = defaults(c.tab);
        c.set(*p, s);
        EXPECT_EQ(make_shape(*p, s, c.tab), c.result);
        // The rectangle built before the loop stays as the preview, and next_cir stays at 0.
        EXPECT_EQ(p->fig.pre_cnt, 4);
        EXPECT_EQ(rows()(1, 1), 50);
        EXPECT_EQ(s.next_cir, 0);
        // Only an unchanged result has no message to show.
        EXPECT_EQ(shape_message(c.result).empty(), c.result == ShapeResult::Unchanged);
    }
}

}  // namespace
}  // namespace lmx
