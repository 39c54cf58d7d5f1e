/*
 * Tests the erase tool on layer 1: loading the layer into the edit buffer, erasing the nearest
 * line with a click, the hover mark, window erase with its question, and compacting buffer rows.
 * The click helper replays a button release in its order: erase, snapshot, store the buffer to the
 * layer, reload it.
 */
#include <gtest/gtest.h>

#include "main_program/editing/erase.h"
#include "main_program/editing/undo.h"
#include "tests/main_program/editing/edit_test_util.h"

namespace lmx::test {
namespace {

class EraseTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        prog->mode.cmd_word = "erase";
        prog->fig.cur_layer = 1;
    }
    // Fills the edit buffer from the current layer and draws it, as entering the tool does.
    void enter() { ebuf_load(r); }
    // Press and release of the left button (the canvas handler's release).
    void click(double x, double y) {
        erase_trim_click(r, win, 1, x, y);
        make_undo(p(), win);
        ebuf_store(r);
        // Storing writes the buffer back to the layer that layer_lines reads; reloading refills
        // the buffer so the next click works on the stored layer.
        ebuf_load(r);
    }
    void window(double x1, double y1, double x3, double y3) {
        auto& w = prog->mode.win_del;
        // Only corners 1 and 3 are set; they are opposite corners, given in either order by the
        // cases below.
        w[1] = {0, x1, y1};
        w[3] = {0, x3, y3};
    }
};

TEST_F(EraseTest, BufferCopiesTheCurrentLayerWhole) {
    ASSERT_TRUE(prog->fig.fix_dat[1].append({3, 1, 2, 3, 4, 5, 9}));
    fixed(0, {{7, 7, 8, 8}});
    enter();
    EXPECT_EQ(prog->edit.ebuf_cnt, 1);
    // Every column is copied as is: the appended row {3, 1, 2, 3, 4, 5, 9} gives 3 in column 0, 9
    // in column 6 and c in the others.
    for (int c = 0; c < kRowCols; ++c) EXPECT_EQ(prog->edit.ebuf(0, c), c == 0 ? 3 : c == 6 ? 9 : c) << c;
    // Only the current layer is drawn, in the standard colour of its index.
    ASSERT_EQ(canvas.persistent().size(), 1u);
    EXPECT_EQ(canvas.persistent()[0].pen.color, rgb_color(kStdColors[9]));
    EXPECT_TRUE(canvas.auto_redraw());
}

TEST_F(EraseTest, ClicksEraseTheNearestLineLowestRowOnATie) {
    fixed(1, {{0, 1, 10, 1}, {0, -1, 10, -1}, {0, 3, 10, 3}});
    enter();
    click(5, 0);  // rows 0 and 1 are equally near: row 0 goes
    EXPECT_EQ(layer_lines(1), (std::vector<Line>{{0, -1, 10, -1}, {0, 3, 10, 3}}));
    click(5, 0);  // the same point again: the next nearest
    EXPECT_EQ(layer_lines(1), (std::vector<Line>{{0, 3, 10, 3}}));
    EXPECT_EQ(prog->edit.undo_cnt, 2);
    EXPECT_EQ(prog->edit.near_prev, 10000);
}

TEST_F(EraseTest, HoverMarksTheLineDottedAndAnEmptyBufferStillSnapshots) {
    fixed(1, {{0, 0, 10, 0}});
    enter();
    canvas.set_auto_redraw(false);
    erase_trim_hover(r, 3, 1);
    ASSERT_EQ(canvas.transient().size(), 2u);
    EXPECT_EQ(canvas.transient()[0].pen.color, pal_color(*prog, 0));
    EXPECT_EQ(canvas.transient()[1].pen.style, forms::DrawStyle::Dot);
    EXPECT_EQ(prog->mode.near_end, 1);
    EXPECT_EQ(prog->edit.near_hit, 1);

    click(3, 1);
    EXPECT_TRUE(layer_lines(1).empty());
    click(3, 1);  // nothing left to erase: the release still takes a snapshot
    EXPECT_EQ(prog->edit.undo_cnt, 2);
}

TEST_F(EraseTest, WindowEraseAsksAndDeletesTheLinesInside) {
    struct Case {
        const char* name;
        std::array<double, 4> win;
        forms::MsgResult answer;
        const char* question;  // nullptr: no question
        std::vector<Line> left;
        int snapshots;
    };
    const std::vector<Line> all{{0, 0, 5, 5}, {5, 5, 10, 0}, {2, 2, 20, 2}, {10, 10, 3, 3}};
    // Lines wholly in the window, borders included, go: in (0,0)-(10,10) that is every line except
    // {2, 2, 20, 2}, which reaches x = 20. Cancel keeps all with no snapshot; an empty window
    // still asks and snapshots; x1 = x3 neither asks nor snapshots.
    const Case cases[] = {
        {"border counts", {10, 10, 0, 0}, forms::MsgResult::Ok, " 3本の線分を削除します。よろしいですか？",
         {{2, 2, 20, 2}}, 1},
        {"cancel", {0, 0, 10, 10}, forms::MsgResult::Cancel, " 3本の線分を削除します。よろしいですか？", all, 0},
        {"nothing inside", {30, 30, 40, 40}, forms::MsgResult::Ok, " 0本の線分を削除します。よろしいですか？", all, 1},
        {"no width", {0, 0, 0, 10}, forms::MsgResult::Ok, nullptr, all, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_undo(p());
        // Zeroing the counts empties every layer, so each case refills layer 1 from the same four
        // lines.
        prog->fig.fix_cnt.fill(0);
        for (const Line& l : all) fixed(1, {l});
        enter();
        window(c.win[0], c.win[1], c.win[2], c.win[3]);
        // Messages so far, to check that exactly one question, or none, is added.
        const std::size_t asked = messages().size();
        if (c.question) script.expect(c.question, c.answer);
        erase_window(r, win);
        ASSERT_EQ(messages().size(), asked + (c.question ? 1 : 0));
        if (c.question) {
            EXPECT_EQ(script.last_message()->title, "削除");
            EXPECT_EQ(script.last_message()->buttons, forms::MsgButtons::OkCancel);
            EXPECT_EQ(script.last_message()->icon, forms::MsgIcon::None);
            EXPECT_EQ(prog->edit.ebuf_cnt, static_cast<int>(c.left.size()));  // reloaded
        }
        EXPECT_EQ(layer_lines(1), c.left);
        EXPECT_EQ(prog->edit.undo_cnt, c.snapshots);
    }
}

TEST_F(EraseTest, RemoveRowsKeepsTheOrderOfTheOthers) {
    FigTable& t = prog->edit.ebuf;
    for (int i = 0; i < 6; ++i) t(i, 1) = i, t(i, 6) = 10 + i;
    // Removing rows 0, 2 and 5 of 6 leaves rows 1, 3 and 4, moved up in that order, and returns
    // the new count 3.
    EXPECT_EQ(remove_rows(t, 6, {0, 2, 5}), 3);
    // Column 6 was set to 10 plus column 1, so this checks that each row moved whole.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t(i, 6) - 10, t(i, 1));
    EXPECT_EQ(t(0, 1), 1);
    EXPECT_EQ(t(1, 1), 3);
    EXPECT_EQ(t(2, 1), 4);
}

}  // namespace
}  // namespace lmx::test
