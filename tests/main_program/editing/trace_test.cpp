#include <gtest/gtest.h>

#include "main_program/editing/trace.h"
#include "tests/main_program/editing/edit_test_util.h"

namespace lmx::test {
namespace {

class TraceTest : public EditTest {
protected:
    std::vector<int> chain() const {
        const EditState& e = prog->edit;
        return std::vector<int>(e.trace_idx.begin(), e.trace_idx.begin() + e.trace_cnt);
    }
    std::vector<int> cands(int s) const {
        const EditState& e = prog->edit;
        const auto& c = e.trace_cand[static_cast<std::size_t>(s)];
        return std::vector<int>(c.begin(), c.begin() + e.trace_cand_cnt[static_cast<std::size_t>(s)]);
    }
    // The canvas handler draws hover marks transiently.
    void hover(double x, double y) {
        canvas.set_auto_redraw(false);
        trace_hover(r, x, y);
    }
    void add(double x, double y) {
        canvas.set_auto_redraw(false);
        trace_add(r, x, y);
    }
};

TEST_F(TraceTest, HoverMarksTheNearestLineAndStartsAChain) {
    preview({{0, 0, 10, 0}, {0, 0, 10, 0}, {10, 0, 10, 10}});
    hover(0, 0);  // ignored
    EXPECT_TRUE(canvas.ops().empty());
    EXPECT_EQ(prog->edit.trace_cnt, 0);

    hover(7, 0.5);  // two coincident lines: the lower row wins
    EXPECT_EQ(chain(), std::vector<int>{0});
    EXPECT_EQ(prog->mode.near_end, 2);
    EXPECT_EQ(prog->mode.near_x, 10);
    const auto& marks = canvas.transient();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].kind, forms::CanvasOp::Circle);
    EXPECT_EQ(marks[0].pen.color, pal_color(*prog, 12));
    EXPECT_DOUBLE_EQ(marks[0].r, 0.015 * 50);
    EXPECT_EQ(marks[1].pen.width, 3);
    EXPECT_EQ(marks[1].pen.color, pal_color(*prog, 13));
    // Each end test that holds lists a line once more.
    EXPECT_EQ(cands(0), (std::vector<int>{1, 1, 2}));
}

TEST_F(TraceTest, DraggingGoesForwardBackAndToABranch) {
    // A, B, C end to end; D leaves the end of A like B does.
    preview({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {10, 0, 20, 0}});
    hover(5, 0.5);
    add(10.5, 5);
    add(5, 10.5);
    EXPECT_EQ(chain(), (std::vector<int>{0, 1, 2}));
    add(10.5, 6);  // back onto B
    EXPECT_EQ(chain(), (std::vector<int>{0, 1}));
    add(15, 0.5);  // D is a candidate of A: branch
    EXPECT_EQ(chain(), (std::vector<int>{0, 3}));
    // Back and branch redraw the canvas and draw the whole chain on it.
    const auto traced = std::count_if(canvas.persistent().begin(), canvas.persistent().end(), [&](const auto& op) {
        return op.kind == forms::CanvasOp::Line && op.pen.width == 3 && op.pen.color == pal_color(*prog, 13);
    });
    EXPECT_EQ(traced, 2);
}

TEST_F(TraceTest, OnlyTheLastLineAndItsCandidatesAreSearched) {
    preview({{0, 0, 10, 0}, {10, 0, 20, 0}, {5, 3, 6, 3}});
    hover(5, 0.5);
    add(5.5, 3);  // over the unjoined line: A stays the nearest searched
    EXPECT_EQ(chain(), std::vector<int>{0});
    add(12, 0.5);  // a one-line chain goes forward, never back
    EXPECT_EQ(chain(), (std::vector<int>{0, 1}));
    add(0, 0);
    EXPECT_EQ(chain(), (std::vector<int>{0, 1}));
}

TEST_F(TraceTest, AnIsolatedLineIsNotExtended) {
    preview({{0, 0, 10, 0}, {30, 30, 40, 30}});
    hover(5, 1);
    add(35, 31);
    EXPECT_EQ(chain(), std::vector<int>{0});
}

TEST_F(TraceTest, TheChainStopsAt501Lines) {
    prog->fig.tmp_dat.clear();
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(prog->fig.tmp_dat.append_line(i, 0, i + 1, 0));
    hover(0.5, 0.1);
    for (int i = 1; i < 600; ++i) add(i + 0.5, 0.1);
    EXPECT_EQ(prog->edit.trace_cnt, 501);
    EXPECT_EQ(prog->edit.trace_idx[500], 500);
}

TEST_F(TraceTest, CandidatesStopAt101) {
    prog->fig.tmp_dat.clear();
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(prog->fig.tmp_dat.append_line(0, 0, 1, i + 1));
    prog->edit.trace_cnt = 1;
    prog->edit.trace_idx[0] = 0;
    trace_chain_cand(p());
    EXPECT_EQ(prog->edit.trace_cand_cnt[0], 101);
    EXPECT_EQ(cands(0).back(), 101);
}

}  // namespace
}  // namespace lmx::test
