// The outline walk remembers the steps it backed out of; these tests hold it
// to the plain walk, kept here as the oracle, which backs up over every path
// again. Sections: star polygons (self-crossing ones too) with zero-length,
// doubled and overlapping edges, the lines a sweep segment searches (two
// rings and the side edges between them), and chains of lines drawn twice,
// where the plain walk goes down every copy of every way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "main_program/editing/outline_search.h"
#include "main_program/program.h"
#include "main_program/projection/geometry.h"
#include "platform/forms/prompter.h"

namespace lmx {
namespace {

// ---- The plain walk ----

constexpr int kLast = EditState::kOutSteps - 1;

bool at_start(const EditState& e, double x, double y) {
    return std::fabs(x - e.out_st_x) < kGeoTol && std::fabs(y - e.out_st_y) < kGeoTol;
}

bool plain_dead_end(EditState& e, int k, int c) {
    if (c + 1 < e.out_cand_cnt[k]) {
        e.out_cand_idx[k] = static_cast<std::int16_t>(c + 1);
        return true;
    }
    if (k == 0) {
        e.out_result = 2;
        return false;
    }
    e.out_back = 1;
    e.out_cnt = static_cast<std::int16_t>(k - 1);
    ++e.out_cand_idx[k - 1];
    return true;
}

bool plain_trace(Editing p, SegmentGrid& lines, forms::Prompter& prompter, int search_max, long long& searches) {
    EditState& e = p.edit;
    const int k = e.out_cnt;
    const int c = e.out_cand_idx[k];
    if (e.out_stop == 1) return false;
    if (e.out_back == 1) {
        if (c < e.out_cand_cnt[k]) {
            e.out_back = 0;
            return true;
        }
        if (k == 0) {
            e.out_result = 2;
            return false;
        }
        e.out_cnt = static_cast<std::int16_t>(k - 1);
        ++e.out_cand_idx[k - 1];
        return true;
    }
    if (c < 0 || c >= e.out_cand_cnt[k]) return plain_dead_end(e, k, c);
    const EditState::OutCand q = e.out_cand[k][c];
    ++searches;
    if (!near_int_pdxf(p, lines, e.out_pt(k, 1), e.out_pt(k, 2), q.x, q.y)) {
        if (!at_start(e, q.x, q.y)) return plain_dead_end(e, k, c);
        if (k + 1 > kLast) {
            prompter.msg_box(kOutlineLimitMessage, forms::MsgButtons::Ok, forms::MsgIcon::None);
            return false;
        }
        e.out_cnt = static_cast<std::int16_t>(k + 1);
        e.out_pt(k + 1, 1) = e.out_st_x;
        e.out_pt(k + 1, 2) = e.out_st_y;
        e.out_result = 1;
        return false;
    }
    const bool closing = at_start(e, e.int_x, e.int_y);
    if ((!closing && k >= search_max) || k + 1 > kLast) {
        prompter.msg_box(kOutlineLimitMessage, forms::MsgButtons::Ok, forms::MsgIcon::None);
        return false;
    }
    e.out_cnt = static_cast<std::int16_t>(k + 1);
    if (closing) {
        e.out_result = 1;
        sort_dir_pdxf(p, k + 1);
        return false;
    }
    e.out_cand_idx[k + 1] = 0;
    sort_dir_pdxf(p, k + 1);
    return true;
}

// auto_outline as it was; gives up (false) after `budget` crossing searches.
bool plain_auto_outline(Editing p, forms::Prompter& prompter, long long budget, long long& searches) {
    EditState& e = p.edit;
    e.out_cnt = 0;
    e.out_result = 0;
    e.out_back = 0;
    e.out_stop = 0;
    e.out_cand_idx[0] = 0;
    e.out_cand_cnt[0] = 0;
    const int search_max = std::min<int>(p.settings.search_max, kLast);
    SegmentGrid lines;
    for (int i = 0; i < p.fig.wk_cnt; ++i)
        lines.add(p.fig.fig_line(i, 1), p.fig.fig_line(i, 2), p.fig.fig_line(i, 3), p.fig.fig_line(i, 4));
    lines.build();
    searches = 1;
    if (!near_int_pdxf(p, lines, e.out_st_x, e.out_st_y, e.out_cand[0][0].x, e.out_cand[0][0].y)) return true;
    e.out_cnt = 1;
    e.out_cand_idx[1] = 0;
    sort_dir_pdxf(p, 1);
    while (plain_trace(p, lines, prompter, search_max, searches))
        if (searches > budget) return false;
    if (e.out_result == 1) drop_close_pt(p);
    return true;
}

// ---- Sections ----

struct Seg {
    double x1, y1, x2, y2;
};
using Pt = std::array<double, 2>;

void load(Program& p, const std::vector<Seg>& lines, int search_max) {
    int i = 0;
    for (const Seg& s : lines) {
        const std::array<double, 5> row{static_cast<double>(i % 3), s.x1, s.y1, s.x2, s.y2};
        for (int c = 0; c < 5; ++c) p.fig.fig_line(i, c) = row[static_cast<std::size_t>(c)];
        ++i;
    }
    p.fig.wk_cnt = static_cast<std::int16_t>(lines.size());
    p.settings.search_max = static_cast<std::int16_t>(search_max);
    EditState& e = p.edit;
    e.out_st_x = lines[0].x1;
    e.out_st_y = lines[0].y1;
    e.out_cand[0][0] = {lines[0].x2, lines[0].y2};
    e.out_pt(0, 0) = 0;
    e.out_pt(0, 1) = e.out_st_x;
    e.out_pt(0, 2) = e.out_st_y;
}

// A star of `n` points round the origin, every other one pulled in; on a
// coarse grid in some rounds, so that edges meet and overlap exactly.
std::vector<Pt> star(std::mt19937& gen, int n, bool grid) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Pt> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * (i + 0.3 * unit(gen)) / n;
        const double r = i % 2 == 0 ? 10 + 10 * unit(gen) : 1 + 6 * unit(gen);
        Pt q{r * std::cos(a), r * std::sin(a)};
        if (grid) q = {std::round(q[0]), std::round(q[1])};
        v.push_back(q);
    }
    return v;
}

// The polygon's edges from vertex i to vertex (i + step) % n; some vertices
// doubled (a zero-length edge), some edges drawn twice or with a piece of
// them drawn again.
std::vector<Seg> edges(std::mt19937& gen, std::vector<Pt> v, int step) {
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<Pt> w;
    for (const Pt& q : v) {
        w.push_back(q);
        if (pick(gen) == 0) w.push_back(q);
    }
    std::vector<Seg> out;
    const int n = static_cast<int>(w.size());
    for (int i = 0; i < n; ++i) {
        const Pt& a = w[static_cast<std::size_t>(i)];
        const Pt& b = w[static_cast<std::size_t>((i + step) % n)];
        out.push_back({a[0], a[1], b[0], b[1]});
        switch (pick(gen)) {
            case 0: out.push_back({b[0], b[1], a[0], a[1]}); break;
            case 1: out.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, b[0], b[1]}); break;
            case 2: out.push_back({a[0], a[1], a[0], a[1]}); break;
            case 3: out.push_back({a[0], a[1], b[0], b[1]}); break;
            default: break;
        }
    }
    return out;
}

// What a sweep segment searches: the section, the section shifted (and
// grown) along the depth, and the side edges between their vertices.
std::vector<Seg> sweep_lines(std::mt19937& gen, const std::vector<Pt>& v) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double dx = 8 * unit(gen) - 4, dy = 8 * unit(gen) - 4, grow = 0.8 + 0.4 * unit(gen);
    std::vector<Pt> far;
    for (const Pt& q : v) far.push_back({q[0] * grow + dx, q[1] * grow + dy});
    std::vector<Seg> out = edges(gen, v, 1);
    const std::vector<Seg> ring2 = edges(gen, far, 1);
    out.insert(out.end(), ring2.begin(), ring2.end());
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back({v[i][0], v[i][1], far[i][0], far[i][1]});
    return out;
}

// A zigzag of `m` lines, each crossing the next just before its end and
// drawn `copies` times; every end is open. From the first line's open end
// every way dies, and the plain walk tries each copy of each way: about
// copies^m paths.
std::vector<Seg> doubled_chain(int m, int copies) {
    std::vector<Seg> out;
    for (int i = 0; i < m; ++i) {
        const double x1 = i - 0.1, y1 = i % 2 == 0 ? -0.1 : 1.1, x2 = i + 1.1, y2 = i % 2 == 0 ? 1.1 : -0.1;
        for (int c = 0; c < copies; ++c) out.push_back({x1, y1, x2, y2});
    }
    return out;
}

std::vector<Seg> random_section(std::mt19937& gen, int round) {
    std::uniform_int_distribution<int> corners(3, 30);
    const int n = corners(gen);
    const std::vector<Pt> v = star(gen, n, round % 3 == 0);
    if (round % 10 == 9) {
        // A short doubled chain, closed back to its start or crossed by a few
        // lines in some rounds, so that some ways meet again at other steps.
        std::uniform_int_distribution<int> length(2, 9), copies(1, 3);
        std::vector<Seg> out = doubled_chain(length(gen), copies(gen));
        if (round % 20 == 9) out.push_back({out.back().x2, out.back().y2, out[0].x1, out[0].y1});
        std::uniform_int_distribution<int> x(-2, 20), y(-2, 4);
        const auto half = [&](std::uniform_int_distribution<int>& d) { return d(gen) / 2.0; };
        for (int i = round % 4; i < 6; ++i) out.push_back({half(x), half(y), half(x), half(y)});
        return out;
    }
    switch (round % 4) {
        case 0: return edges(gen, v, 1);
        case 1: return edges(gen, v, n > 4 ? 2 : 1);  // a self-crossing star
        case 2: {  // the outline with chords across it
            std::vector<Seg> out = edges(gen, v, 1);
            std::uniform_int_distribution<int> vertex(0, n - 1);
            for (int i = 0; i < 3; ++i) {
                const Pt& a = v[static_cast<std::size_t>(vertex(gen))];
                const Pt& b = v[static_cast<std::size_t>(vertex(gen))];
                out.push_back({a[0], a[1], b[0], b[1]});
            }
            return out;
        }
        default: return sweep_lines(gen, v);
    }
}

struct Outcome {
    int result, cnt;
    std::vector<std::array<double, 3>> rows;
    std::size_t messages;
    bool operator==(const Outcome&) const = default;
};

Outcome outcome(const Program& p, const forms::ScriptedPrompter& prompter) {
    Outcome o{p.edit.out_result, p.edit.out_cnt, {}, prompter.log().size()};
    for (int i = 0; i <= p.edit.out_cnt; ++i) o.rows.push_back({p.edit.out_pt(i, 0), p.edit.out_pt(i, 1), p.edit.out_pt(i, 2)});
    return o;
}

TEST(OutlineWalkIdentity, FindsWhatThePlainWalkFinds) {
    std::mt19937 gen(32);
    auto fast = std::make_unique<Program>();
    auto plain = std::make_unique<Program>();
    int unfinished = 0, closed = 0, limited = 0;
    long long plain_searches_total = 0, fast_searches_total = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Seg> lines = random_section(gen, round);
        // A low step limit in some rounds, so that walks meet it.
        const int search_max = round % 5 == 0 ? 3 + round % 20 : 500;
        forms::ScriptedPrompter fast_ui, plain_ui;
        fast_ui.set_auto_ok(true);
        plain_ui.set_auto_ok(true);
        load(*fast, lines, search_max);
        load(*plain, lines, search_max);
        long long plain_searches = 0;
        if (!plain_auto_outline(*plain, plain_ui, 200000, plain_searches)) {
            ++unfinished;
            continue;
        }
        const long long fast_searches = auto_outline(*fast, fast_ui);
        closed += plain->edit.out_result == 1;
        limited += plain_ui.log().size();
        plain_searches_total += plain_searches;
        fast_searches_total += fast_searches;
        ASSERT_EQ(outcome(*fast, fast_ui), outcome(*plain, plain_ui));
        EXPECT_LE(fast_searches, plain_searches);
    }
    // Every plain walk ends within the budget; many close, some meet the
    // limit, and the rest try every way.
    EXPECT_EQ(unfinished, 0);
    EXPECT_GT(closed, 500);
    EXPECT_GT(limited, 50);
    EXPECT_LT(fast_searches_total, plain_searches_total / 2);
}

// The walk does not go down a way it has backed out of: a chain of 40 lines
// drawn twice takes the plain walk about 2^40 crossing searches, and this one
// a few per line. Shorter chains end as the plain walk ends them.
TEST(OutlineWalkIdentity, DoubledChainIsWalkedOnce) {
    auto fast = std::make_unique<Program>();
    auto plain = std::make_unique<Program>();
    struct Case {
        int lines, copies;
        bool plain_ends;
    };
    for (const Case& c : {Case{8, 2, true}, Case{12, 2, true}, Case{8, 3, true}, Case{40, 2, false}, Case{25, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines x " << c.copies);
        const std::vector<Seg> lines = doubled_chain(c.lines, c.copies);
        forms::ScriptedPrompter fast_ui, plain_ui;
        load(*fast, lines, 500);
        load(*plain, lines, 500);
        long long plain_searches = 0;
        ASSERT_EQ(plain_auto_outline(*plain, plain_ui, 1000000, plain_searches), c.plain_ends);
        const long long searches = auto_outline(*fast, fast_ui);
        EXPECT_LE(searches, (c.copies + 2) * c.lines);  // a few per line
        EXPECT_EQ(fast->edit.out_result, 2);  // every way tried
        EXPECT_EQ(fast->edit.out_cnt, 0);
        EXPECT_TRUE(fast_ui.log().empty());
        if (c.plain_ends) {
            EXPECT_EQ(outcome(*fast, fast_ui), outcome(*plain, plain_ui));
            EXPECT_GT(plain_searches, 1 << (c.lines - 1));
        }
    }
}

// Ways met again at a later step, where the walk goes down a way it backed
// out of before and meets the step limit in it, as the plain walk does.
TEST(OutlineWalkIdentity, WayMetAgainNearTheLimit) {
    auto fast = std::make_unique<Program>();
    auto plain = std::make_unique<Program>();
    struct Case {
        int search_max;
        std::vector<Seg> lines;
    };
    // Doubled chains crossed by a few lines.
    const auto chain = [](int m, int copies, std::vector<Seg> more) {
        std::vector<Seg> lines = doubled_chain(m, copies);
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const std::vector<Case> cases = {
        {8, chain(6, 2, {{2, 0, 1, 2}, {3.5, 1, 7, -0.5}, {-0.5, -0.5, 2, 2}})},
        {13, chain(7, 1, {{0, -0.5, 2.5, -0.5}, {1.5, 1.5, 0.5, 0.5}, {8, -1, 8, -0.5}, {7, 1.5, 2.5, 1.5},
                          {7.5, -1, 8.5, 0}, {4.5, -0.5, 1, 1.5}})},
        {18, chain(8, 1, {{1, 1.5, 1.5, 0.5}, {9, 0.5, 8.5, 1.5}, {1.5, 1.5, -0.5, -0.5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search_max);
        forms::ScriptedPrompter fast_ui, plain_ui;
        fast_ui.set_auto_ok(true);
        plain_ui.set_auto_ok(true);
        load(*fast, c.lines, c.search_max);
        load(*plain, c.lines, c.search_max);
        long long plain_searches = 0;
        ASSERT_TRUE(plain_auto_outline(*plain, plain_ui, 200000, plain_searches));
        auto_outline(*fast, fast_ui);
        EXPECT_EQ(plain->edit.out_cnt, c.search_max);  // cut off by the limit
        EXPECT_EQ(outcome(*fast, fast_ui), outcome(*plain, plain_ui));
    }
}

}  // namespace
}  // namespace lmx
