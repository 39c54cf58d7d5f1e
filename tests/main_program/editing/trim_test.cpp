/*
 * Drives the trim tool through erase_trim_click on lines put into layer 0 and then loaded into the
 * edit buffer, and checks which pieces remain. Each case sets the trim command word, loads, clicks
 * with button 1 and compares the buffer, and a click must leave the pick, hit, split and armed
 * flags at zero. Other tests run the split steps by hand, check a split piece's colour and the
 * store to the layer, and probe the bound on how far a walk along joined lines may go.
 */
#include <gtest/gtest.h>

#include "main_program/editing/erase.h"
#include "main_program/editing/trim.h"
#include "tests/main_program/editing/edit_test_util.h"

namespace lmx::test {
namespace {

class TrimTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        prog->mode.cmd_word = "trim";
    }
    // Clears every layer count first so lines of an earlier case don't stay behind, then copies
    // layer 0 into the edit buffer; the buffer, not the layer, is what a click cuts.
    void load(const std::vector<Line>& lines) {
        prog->fig.fix_cnt.fill(0);
        for (const Line& l : lines) fixed(0, {l});
        ebuf_load(r);
    }
    void click(double x, double y) { erase_trim_click(r, win, 1, x, y); }
};

TEST_F(TrimTest, CutsByCase) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        double x, y;
        std::vector<Line> left;
    };
    const Line cross{5, -5, 5, 5};
    // A click removes the piece under the cursor back to the nearest crossing on each side. Where
    // a side has no crossing, the cut follows lines joined end to end and stops at a branch or at
    // an end lying on another line. In "chain up to a crossing", a click on the base runs through
    // the joint at (10, 0) and up the vertical to where the third line crosses at (10, 5), leaving
    // (10, 5) to (10, 10).
    const Case cases[] = {
        {"crossing line, near side", {{0, 0, 10, 0}, cross}, 2, 0.1, {{5, 0, 10, 0}, cross}},
        {"crossing line, far side", {{0, 0, 10, 0}, cross}, 8, 0.1, {{0, 0, 5, 0}, cross}},
        {"cursor beyond an end", {{0, 0, 10, 0}, cross}, -2, 0.1, {{5, 0, 10, 0}, cross}},
        {"between two crossings", {{0, 0, 10, 0}, {3, -1, 3, 1}, {7, -1, 7, 1}}, 4, 0.1,
         {{0, 0, 3, 0}, {7, 0, 10, 0}, {3, -1, 3, 1}, {7, -1, 7, 1}}},
        {"pick on a crossing", {{0, 0, 10, 0}, {3, -1, 3, 1}, {5, -1, 5, 1}, {7, -1, 7, 1}}, 5, 0,
         {{0, 0, 3, 0}, {7, 0, 10, 0}, {3, -1, 3, 1}, {5, -1, 5, 1}, {7, -1, 7, 1}}},
        {"free line", {{0, 0, 10, 0}}, 4, 0.2, {}},
        {"square", {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}}, 4, 0.2, {}},
        {"several lines through one point",
         {{0, 0, 10, 0}, cross, {0, -5, 10, 5}, {2, -3, 8, 3}}, 8, 0.1,
         {{0, 0, 5, 0}, cross, {0, -5, 10, 5}, {2, -3, 8, 3}}},
        // Touching at a common end is no crossing, ending on the interior is.
        {"touch and T", {{0, 0, 10, 0}, {10, 0, 10, 5}, {4, 0, 4, 5}}, 7, 0.1, {{0, 0, 4, 0}, {4, 0, 4, 5}}},
        {"chain up to a crossing", {{0, 0, 10, 0}, {10, 0, 10, 10}, {5, 5, 15, 5}}, 3, 0.1,
         {{10, 5, 10, 10}, {5, 5, 15, 5}}},
        {"branch point stops", {{0, 0, 10, 0}, {10, 0, 15, 5}, {10, 0, 15, -5}}, 5, 0.1,
         {{10, 0, 15, 5}, {10, 0, 15, -5}}},
        {"end on another line stops", {{0, 0, 10, 0}, {10, 0, 10, 5}, {5, 5, 15, 5}}, 5, 0.1, {{5, 5, 15, 5}}},
        {"loop cut from both sides at one point",
         {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {5, 8, 5, 15}}, 5, 0.1,
         {{5, 8, 5, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.lines);
        click(c.x, c.y);
        EXPECT_EQ(normal(buffer_lines()), normal(c.left));
        const EditState& e = prog->edit;
        // Every click ends with these flags cleared, so the next case starts from rest.
        EXPECT_EQ(e.trim_pick, 0);
        EXPECT_EQ(e.near_hit, 0);
        EXPECT_EQ(e.split_flag, 0);
        EXPECT_EQ(e.trim_armed, 0);
    }
}

TEST_F(TrimTest, TheSplitPieceKeepsTheColourAndTheReleaseStoresTheBuffer) {
    prog->fig.fix_cnt.fill(0);
    // Column 6 holds the colour: 5 for the base, 6 for the two cutters.
    ASSERT_TRUE(prog->fig.fix_dat[0].append({0, 0, 0, 10, 0, 0, 5}));
    ASSERT_TRUE(prog->fig.fix_dat[0].append({0, 3, -1, 3, 1, 0, 6}));
    ASSERT_TRUE(prog->fig.fix_dat[0].append({0, 7, -1, 7, 1, 0, 6}));
    ebuf_load(r);
    // Clicking at x 5, between the cutters at 3 and 7, leaves the base as 0..3 and 7..10; the
    // fourth row is the added piece and carries the base's 5.
    click(5, 0.1);
    ASSERT_EQ(prog->edit.ebuf_cnt, 4);
    EXPECT_EQ(prog->edit.ebuf(3, 6), 5);
    // The layer still has its three rows here; only ebuf_store copies the cut result back.
    EXPECT_EQ(prog->fig.fix_cnt[0], 3);  // the layer changes on the release
    ebuf_store(r);
    EXPECT_EQ(normal(layer_lines(0)), normal({{0, 0, 3, 0}, {7, 0, 10, 0}, {3, -1, 3, 1}, {7, -1, 7, 1}}));
}

TEST_F(TrimTest, ATrimLeftUnfinishedIsJoinedAgainAndCutsNothing) {
    const std::vector<Line> lines{{0, 0, 10, 0}, {5, -5, 5, 5}};
    load(lines);
    erase_trim_hover(r, 2, 0.1);
    trim_split(p());
    trim_cut_points(r);
    // The split and cut points are made by hand and a deletion is marked pending, so the click has
    // to rejoin the split pieces and clear the flag instead of cutting.
    prog->edit.trim_pick = 1;  // the deletion never ran
    click(2, 0.1);
    EXPECT_EQ(normal(buffer_lines()), normal(lines));
    EXPECT_EQ(prog->edit.trim_pick, 0);
    click(2, 0.1);  // the next click trims again
    EXPECT_EQ(normal(buffer_lines()), normal({{5, 0, 10, 0}, {5, -5, 5, 5}}));
}

TEST_F(TrimTest, AWalkPastItsBoundCutsNothing) {
    // A zigzag of 1500 lines joined end to end, without crossings.
    const auto y = [](int i) { return i % 2 ? 0.5 : 0.0; };
    std::vector<Line> chain;
    for (int i = 0; i < 1500; ++i) chain.push_back({double(i), y(i), double(i + 1), y(i + 1)});
    load(chain);
    // The point (10.5, 0.25) is the midpoint of the eleventh line, from (10, 0) to (11, 0.5). With
    // 1500 lines the walk passes its bound, so nothing is removed, and the cursor log shows one
    // change on and one back off.
    click(10.5, 0.25);
    EXPECT_EQ(prog->edit.ebuf_cnt, 1500);
    EXPECT_EQ(normal(buffer_lines()), normal(chain));
    EXPECT_EQ(win.cursor, (std::vector<bool>{true, false}));

    // Within the bound the same kind of chain goes whole.
    chain.resize(900);
    // 900 lines stay within the bound, so the walk reaches both free ends and the whole zigzag is
    // removed.
    load(chain);
    click(10.5, 0.25);
    EXPECT_EQ(prog->edit.ebuf_cnt, 0);
}

TEST_F(TrimTest, NothingHappensOutsideTrimWithAnEmptyBuffer) {
    load({});
    click(1, 1);
    EXPECT_EQ(prog->edit.ebuf_cnt, 0);
    // An empty buffer gives no cursor change at all.
    EXPECT_TRUE(win.cursor.empty());
}

}  // namespace
}  // namespace lmx::test
