/*
 * Tests the tools that fix lines into layer 2 in colour 4: line and rectangle drags, window fix,
 * circle and trace. The helpers only set mode state (drag ends, window corners) before a tool
 * call. The checks cover the rows appended, their order and colour, undo snapshots, ticked layers,
 * the 10000-line layer limit and a snapshot file that cannot be written.
 */
#include <gtest/gtest.h>

#include "main_program/editing/fix_tools.h"
#include "main_program/editing/undo.h"
#include "tests/main_program/editing/edit_test_util.h"

namespace lmx::test {
namespace {

class FixToolsTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // All four layers start off, so the layers a tool turns on show in rw.layers.
        rw.layers = {false, false, false, false};
        prog->fig.cur_layer = 2;
        prog->fig.cur_color = 4;
    }
    void drag(const char* word, double sx, double sy, double ex, double ey, int moved = 1) {
        ModeState& m = prog->mode;
        m.cmd_word = word;
        m.drag_st_x = sx, m.drag_st_y = sy, m.drag_ed_x = ex, m.drag_ed_y = ey;
        m.drag_moved = static_cast<std::int16_t>(moved);
    }
    void window(double x1, double y1, double x3, double y3) {
        auto& w = prog->mode.win_sel;
        w[1] = {0, x1, y1};
        w[3] = {0, x3, y3};
    }
};

TEST_F(FixToolsTest, LineToolsNeedARealDrag) {
    struct Case {
        const char* word;
        double ex, ey;
        int moved;
    };
    // Three cases: a zero-length line, a drag with real ends but drag_moved 0, and a rectangle
    // with neither. None fixes a line, takes a snapshot or draws.
    const Case cases[] = {{"line", 0, 0, 1}, {"sline", 5, 5, 0}, {"srec", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        drag(c.word, 0, 0, c.ex, c.ey, c.moved);
        fix_line_rec(r, win);
        EXPECT_EQ(prog->edit.undo_cnt, 0);
        EXPECT_EQ(prog->fig.fix_cnt[2], 0);
        EXPECT_TRUE(canvas.ops().empty());
    }
}

TEST_F(FixToolsTest, LineAndRectangleAppendInOrderWithTheCurrentColour) {
    ASSERT_TRUE(prog->fig.fix_dat[2].append({0, 1, 1, 2, 2, 0, 11}));
    drag("line", 0, 0, 10, 0);
    fix_line_rec(r, win);
    // With these corners the rectangle runs start, corner 1, end, corner 2 and back: (0,0),
    // (10,0), (10,10), (0,10), (0,0).
    prog->mode.rect_c1_x = 10, prog->mode.rect_c1_y = 0;
    prog->mode.rect_c2_x = 0, prog->mode.rect_c2_y = 10;
    drag("srec", 0, 0, 10, 10);
    fix_line_rec(r, win);
    EXPECT_EQ(layer_lines(2), (std::vector<Line>{{1, 1, 2, 2},
                                                 {0, 0, 10, 0},
                                                 {0, 0, 10, 0},
                                                 {10, 0, 10, 10},
                                                 {10, 10, 0, 10},
                                                 {0, 10, 0, 0}}));
    const FigTable& t = prog->fig.fix_dat[2];
    // The earlier row keeps its colour 11; only the appended rows take the current colour 4.
    EXPECT_EQ(t(0, 6), 11);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(t(i, 6), 4) << i;
    EXPECT_EQ(prog->edit.undo_cnt, 2);
    EXPECT_TRUE(win.undo_on);
    EXPECT_EQ(win.ticked, (std::vector<int>{2, 2}));
    EXPECT_EQ(canvas.persistent().size(), 6u);  // cleared, then the fixed figures
}

TEST_F(FixToolsTest, ALayerStopsAt10000LinesWithOneMessage) {
    // With 9998 rows, only two of the rectangle's four lines fit, at rows 9998 and 9999.
    prog->fig.fix_cnt[2] = 9998;
    prog->mode.rect_c1_x = 10, prog->mode.rect_c1_y = 0;
    prog->mode.rect_c2_x = 0, prog->mode.rect_c2_y = 10;
    drag("srec", 0, 0, 10, 10);
    script.answer(forms::MsgResult::Ok);
    fix_line_rec(r, win);
    EXPECT_EQ(prog->fig.fix_cnt[2], 10000);
    const FigTable& t = prog->fig.fix_dat[2];
    EXPECT_EQ(t(9998, 3), 10);  // start -> corner 1
    EXPECT_EQ(t(9999, 4), 10);  // corner 1 -> end
    EXPECT_EQ(messages(), (std::vector<std::string>{"limit fix_dat[2] 10000"}));
    // A full layer tells again at the next fix.
    script.answer(forms::MsgResult::Ok);
    fix_line_rec(r, win);
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(FixToolsTest, WindowFixTakesTheLinesWhollyInside) {
    preview({{0, 0, 5, 5}, {5, 5, 10, 10}, {5, 5, 11, 5}, {-1, 2, 3, 2}});
    window(10, 0, 0, 10);  // corners in any order, borders included
    fix_window(r, win);
    // {5, 5, 11, 5} reaches x = 11 and {-1, 2, 3, 2} starts at x = -1, so only the first two lines
    // are inside (0,0)-(10,10).
    EXPECT_EQ(layer_lines(2), (std::vector<Line>{{0, 0, 5, 5}, {5, 5, 10, 10}}));
    EXPECT_EQ(win.ticked, std::vector<int>{2});

    // A window of no size takes a snapshot and adds nothing.
    for (const auto& w : {std::array<double, 4>{0, 0, 0, 10}, std::array<double, 4>{0, 3, 10, 3}}) {
        window(w[0], w[1], w[2], w[3]);
        const int before = prog->edit.undo_cnt;
        fix_window(r, win);
        EXPECT_EQ(prog->edit.undo_cnt, before + 1);
        EXPECT_EQ(prog->fig.fix_cnt[2], 2);
    }
}

TEST_F(FixToolsTest, CircleTakesEveryPreviewChord) {
    for (int div : {36, 120}) {
        SCOPED_TRACE(div);
        prog->fig.fix_cnt[2] = 0;
        prog->settings.cir_div = static_cast<std::int16_t>(div);
        FigTable& c = prog->mode.cir_prev;
        // Chords sit in rows 1 to div, so the table needs div + 1 rows; it is rebound only when
        // too small, so the 120 round grows it after the 36 round.
        if (c.rows() < div + 1) c.bind("cir_prev", div + 1, 5, nullptr, 1);  // as the preview sizes it
        for (int k = 1; k <= div; ++k) {
            c(k, 1) = k, c(k, 2) = 0, c(k, 3) = k + 1, c(k, 4) = 0;
        }
        fix_circle(r, win);
        ASSERT_EQ(prog->fig.fix_cnt[2], div);
        // The last fixed line is chord div: {div, 0, div + 1, 0}.
        EXPECT_EQ(layer_lines(2).back(), (Line{double(div), 0, double(div) + 1, 0}));
    }
    EXPECT_EQ(prog->edit.fix_exist, 1);
    // One hint clear and one snapshot for each circle fix.
    EXPECT_EQ(win.hint_clears, 2);
    EXPECT_EQ(prog->edit.undo_cnt, 2);
}

TEST_F(FixToolsTest, TraceFixesTheChainInOrderAndAgainOnASecondRelease) {
    preview({{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}});
    EditState& e = prog->edit;
    e.trace_cnt = 3;
    // The trace order 2, 1, 0 is the order in which the preview rows are appended, as the expected
    // lines show.
    e.trace_idx[0] = 2, e.trace_idx[1] = 1, e.trace_idx[2] = 0;
    fix_trace(r, win);
    // A second release fixes the same chain again and takes a second snapshot.
    fix_trace(r, win);
    const std::vector<Line> once{{1, 1, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 0}};
    std::vector<Line> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(layer_lines(2), twice);
    EXPECT_EQ(prog->edit.undo_cnt, 2);
}

TEST_F(FixToolsTest, NothingChangesWhenTheSnapshotCannotBeWritten) {
    // A work folder that does not exist makes the snapshot file impossible to write.
    prog->link.work_dir = (dir / "missing" / "").string();
    preview({{0, 0, 1, 0}});
    prog->edit.trace_cnt = 1;
    win.script.expect("元に戻す情報ファイルを保存できませんでした：" + (dir / "missing" / "LUMAREX_TMP_U1.lx$").string());
    fix_trace(r, win);
    EXPECT_EQ(win.script.pending(), 0);
    // A failed snapshot shows its message and leaves the layer and the undo count unchanged.
    EXPECT_EQ(prog->fig.fix_cnt[2], 0);
    EXPECT_EQ(prog->edit.undo_cnt, 0);
}

}  // namespace
}  // namespace lmx::test
