#include "main_program/editing/outline_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "main_program/program.h"
#include "platform/forms/prompter.h"

namespace lmx {
namespace {

struct Seg {
    double x1, y1, x2, y2;
};
struct Pt {
    double x, y;
};

class OutlineSearchTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::ScriptedPrompter prompter;

    void set_lines(const std::vector<Seg>& lines) {
        int i = 0;
        for (const Seg& s : lines) {
            p->fig.fig_line(i, 0) = 0;
            p->fig.fig_line(i, 1) = s.x1;
            p->fig.fig_line(i, 2) = s.y1;
            p->fig.fig_line(i, 3) = s.x2;
            p->fig.fig_line(i, 4) = s.y2;
            ++i;
        }
        p->fig.wk_cnt = static_cast<std::int16_t>(i);
    }
    // Starts at `start` heading for `far`, as the outline dialog's click does.
    void search(Pt start, Pt far) {
        EditState& e = p->edit;
        e.out_st_x = start.x;
        e.out_st_y = start.y;
        e.out_cand[0][0] = {far.x, far.y};
        e.out_pt(0, 0) = 0;
        e.out_pt(0, 1) = start.x;
        e.out_pt(0, 2) = start.y;
        auto_outline(*p, prompter);
    }
    std::vector<std::pair<double, double>> outline() const {
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i <= p->edit.out_cnt; ++i) pts.emplace_back(p->edit.out_pt(i, 1), p->edit.out_pt(i, 2));
        return pts;
    }
};

using Pts = std::vector<std::pair<double, double>>;

const std::vector<Seg> kTriangle = {{0, 0, 10, 0}, {10, 0, 5, 8}, {5, 8, 0, 0}};
// The bottom side runs on past the corner (10, 0) to (15, 0).
const std::vector<Seg> kExtended = {{15, 0, 0, 0}, {10, 0, 10, 5}, {10, 5, 0, 5}, {0, 5, 0, 0}};
// A 20 x 10 rectangle divided by a vertical line at x = 10.
const std::vector<Seg> kDivided = {{0, 0, 20, 0}, {20, 0, 20, 10}, {20, 10, 0, 10}, {0, 10, 0, 0}, {10, 0, 10, 10}};

TEST_F(OutlineSearchTest, ClosedOutlines) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        Pt start, far;
        Pts expected;
    };
    const std::vector<Case> cases = {
        {"triangle", kTriangle, {0, 0}, {10, 0}, {{0, 0}, {10, 0}, {5, 8}, {0, 0}}},
        // The extension is walked out and back, then dropped as a spur.
        {"spur removed", kExtended, {15, 0}, {0, 0}, {{10, 0}, {10, 5}, {0, 5}, {0, 0}, {10, 0}}},
        // Going straight on comes before turning left: the whole rectangle.
        {"divided, rightwards", kDivided, {0, 0}, {20, 0},
         {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}, {0, 0}}},
        // The right turn into the divider comes first: the right-hand half.
        {"divided, leftwards", kDivided, {20, 0}, {0, 0}, {{20, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_lines(c.lines);
        search(c.start, c.far);
        EXPECT_EQ(p->edit.out_result, 1);
        EXPECT_EQ(outline(), c.expected);
        EXPECT_EQ(p->edit.out_cnt, static_cast<int>(c.expected.size()) - 1);
    }
    EXPECT_TRUE(prompter.log().empty());
}

TEST_F(OutlineSearchTest, SearchesWithoutAnOutline) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        Pt start, far;
        int result, cnt;
    };
    const std::vector<Case> cases = {
        {"isolated line", {{0, 0, 10, 0}, {0, 5, 10, 5}}, {0, 0}, {10, 0}, 0, 0},
        {"open V", {{0, 0, 10, 0}, {10, 0, 10, 10}}, {0, 0}, {10, 0}, 2, 0},
        // A shorter line on the walked one, ending at the same far end: the
        // walk stops at that end.
        {"doubled line", {{0, 0, 10, 0}, {5, 0, 10, 0}}, {0, 0}, {10, 0}, 0, 1},
        // Two shorter lines on the walked one end at its far end: no way on
        // there, and no stale candidate of an earlier search is tried.
        {"doubled twice", {{0, 0, 10, 0}, {5, 0, 10, 0}, {3, 0, 10, 0}}, {0, 0}, {10, 0}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_lines(c.lines);
        search(c.start, c.far);
        EXPECT_EQ(p->edit.out_result, c.result);
        EXPECT_EQ(p->edit.out_cnt, c.cnt);
    }
    EXPECT_TRUE(prompter.log().empty());
}

TEST_F(OutlineSearchTest, StepLimitShowsOneMessageAndKeepsThePath) {
    set_lines(kTriangle);
    p->settings.search_max = 1;
    prompter.expect(kOutlineLimitMessage);
    search({0, 0}, {10, 0});
    EXPECT_EQ(prompter.pending(), 0);
    ASSERT_EQ(prompter.log().size(), 1u);
    EXPECT_EQ(prompter.log()[0].message.icon, forms::MsgIcon::None);
    EXPECT_EQ(p->edit.out_result, 0);
    EXPECT_EQ(p->edit.out_cnt, 1);
    EXPECT_EQ(outline(), (Pts{{0, 0}, {10, 0}}));
}

TEST_F(OutlineSearchTest, CirclingPathStopsAtTheStepLimitWithOneMessage) {
    // The start line lies on the diagonal (a line drawn twice): the walk goes
    // round the triangle on the right without coming back to the start.
    set_lines({{1, 1, 3, 3}, {3, 0, 0, 4}, {0, 0, 4, 4}, {4, 4, 3, 0}});
    prompter.expect(kOutlineLimitMessage);
    search({1, 1}, {3, 3});
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(prompter.log().size(), 1u);
    EXPECT_EQ(p->edit.out_result, 0);
    EXPECT_EQ(p->edit.out_cnt, 500);
}

TEST_F(OutlineSearchTest, ManyLinesThroughOneCrossingStayWithinTheTables) {
    // 30 spokes through (0, 0) plus a walked line crossing them all there.
    std::vector<Seg> lines = {{-20, 0.5, 20, -0.5}};
    for (int i = 0; i < 30; ++i) {
        const double a = 0.1 + i * 0.1;
        lines.push_back({-10 * std::cos(a), -10 * std::sin(a), 10 * std::cos(a), 10 * std::sin(a)});
    }
    set_lines(lines);
    search({-20, 0.5}, {20, -0.5});
    EXPECT_LE(p->edit.int_hit_cnt, EditState::kOutHits);
    EXPECT_LE(p->edit.out_cand_cnt[1], EditState::kOutCands);
    EXPECT_NE(p->edit.out_result, 1);  // every spoke ends in the open
}

}  // namespace
}  // namespace lmx
