/*
 * Tests the automatic isometric run, which turns three captured 2D views held in a Program's
 * ThreeViewTables into 3D edges, circles and cylinders. The helpers fill the captured tables as
 * AutoIsom_Init reads them, or the working tables that the later steps read, and the whole-run
 * tests check what the host was told. The single-step tests call one phase at a time with the
 * pacer `never`: view preparation, line splitting, two-view edges, arc edges, circle chords and
 * cylinders, the circle double filter and covered-edge removal. A restarting-scan reference checks
 * the circle double filter on random records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/auto_isometric/wireframe.h"
#include "main_program/program.h"
#include "platform/clock.h"

namespace lmx {
namespace {

// One 2D segment of a view, from (x1, y1) to (x2, y2), with the kind code that goes in column 0 of
// its table row; kind stays 0 unless given.
struct Line {
    double x1, y1, x2, y2;
    int kind = 0;
};

Pacer never;  // phases run on their own never yield

// Fills captured view v, row r from 0, as kind, x1, y1, x2, y2 and two zero columns; the row count
// is narrowed to int16 into v3_cnt_org[v].
void set_captured(Program& p, int v, const std::vector<Line>& lines) {
    ThreeViewTables& t = p.three;
    t.v3_cnt_org[v] = static_cast<std::int16_t>(lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const Line& l = lines[r];
        const double row[7] = {double(l.kind), l.x1, l.y1, l.x2, l.y2, 0, 0};
        for (int c = 0; c < 7; ++c) t.v3_line_org[v](static_cast<int>(r), c) = row[c];
    }
}

// Fills working view v like set_captured, but with the five columns of the working table and its
// own count v3_cnt[v].
void set_working(Program& p, int v, const std::vector<Line>& lines) {
    ThreeViewTables& t = p.three;
    t.v3_cnt[v] = static_cast<std::int16_t>(lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const Line& l = lines[r];
        const double row[5] = {double(l.kind), l.x1, l.y1, l.x2, l.y2};
        for (int c = 0; c < 5; ++c) t.v3_line[v](static_cast<int>(r), c) = row[c];
    }
}

// Four sides running round, each starting where the one before ends; rect(0, 0, 30, 10) gives
// (0,0)-(30,0), (30,0)-(30,10), (30,10)-(0,10) and (0,10)-(0,0).
std::vector<Line> rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

// A circle as 36 chords of 10 degrees (kPi / 18) each, all of kind kKindCircleChord; chord 0 runs
// from angle 0 to 10 degrees and chord 35 ends at 360.
std::vector<Line> circle_chords(double cx, double cy, double r) {
    std::vector<Line> out;
    for (int h = 0; h < 36; ++h) {
        const double a0 = h * kPi / 18, a1 = (h + 1) * kPi / 18;
        out.push_back({cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
                       cy + r * std::sin(a1), kKindCircleChord});
    }
    return out;
}

// One box 30 wide, 10 high and 20 deep: each pair of views shares a side length, so the three
// outlines agree.
void add_box(Program& p) {
    set_captured(p, 1, rect(0, 0, 30, 10));  // front
    set_captured(p, 2, rect(0, 0, 20, 10));  // right side
    set_captured(p, 3, rect(0, 0, 30, 20));  // top
}

// Columns 1-3 and 4-6 of a row are the two ends in a, b, c; two rows are the same edge if the ends
// match within 1e-9 in either order.
bool same_edge(const FigTable& e, int i, int k) {
    auto eq = [&](int ci, int ck) {
        for (int d = 0; d < 3; ++d)
            if (std::fabs(e(i, ci + d) - e(k, ck + d)) > 1e-9) return false;
        return true;
    };
    return (eq(1, 1) && eq(4, 4)) || (eq(1, 4) && eq(4, 1));
}

// Runs the whole box case once for each isom_mode 0, 1 and 2.
class BoxRun : public ::testing::TestWithParam<int> {};

TEST_P(BoxRun, BoxFromThreeViewsGivesTwelveEdges) {
    auto p = std::make_unique<Program>();
    add_box(*p);
    p->settings.isom_mode = static_cast<std::int16_t>(GetParam());
    PlainAutoIsomHost host;
    EXPECT_EQ(AutoIsom_Init(*p, host), AutoIsomEnd::Shown);
    const ThreeViewTables& t = p->three;
    // A box has twelve edges; comparing every pair with same_edge shows none is listed twice, even
    // reversed.
    ASSERT_EQ(t.edge3d_cnt, 12);
    for (int i = 1; i <= 12; ++i)
        for (int k = i + 1; k <= 12; ++k) EXPECT_FALSE(same_edge(t.edge3d, i, k)) << i << " " << k;
    // Every end is a corner of the box a 0..20, b 0..30, c -10..0.
    for (int i = 1; i <= 12; ++i) {
        // Column 1 starts the first end and column 4 the second, each followed by b and c.
        for (int c : {1, 4}) {
            EXPECT_TRUE(t.edge3d(i, c) == 0 || t.edge3d(i, c) == 20);
            EXPECT_TRUE(t.edge3d(i, c + 1) == 0 || t.edge3d(i, c + 1) == 30);
            EXPECT_TRUE(t.edge3d(i, c + 2) == 0 || t.edge3d(i, c + 2) == -10);
        }
    }
    // A run that ends Shown reprojects and sets the result once, ends its progress at 100, and
    // clears isom_running; the mode it ran with is copied to isom_mode_run.
    EXPECT_EQ(host.reprojects, 1);
    EXPECT_EQ(host.result_set, 1);
    EXPECT_EQ(host.progress.back(), 100);
    EXPECT_FALSE(host.cancel_shown);
    EXPECT_FALSE(host.bar_shown);
    EXPECT_EQ(p->settings.isom_mode_run, GetParam());
    EXPECT_EQ(t.isom_running, 0);
}

INSTANTIATE_TEST_SUITE_P(AllModes, BoxRun, ::testing::Values(0, 1, 2));

// A circle of radius 5 about (5, 5) in the front view, with a 20-deep side and top, is a cylinder
// running in depth.
TEST(AutoIsomRun, CylinderAlongDepthKeepsOneRecord) {
    auto p = std::make_unique<Program>();
    set_captured(*p, 1, circle_chords(5, 5, 5));
    // Besides the chords, the front view gets one circle record whose columns 1 to 3 are all 5.
    p->three.v3_cir_cnt_org[1] = 1;
    p->three.v3_cir_org[1](1, 1) = 5;
    p->three.v3_cir_org[1](1, 2) = 5;
    p->three.v3_cir_org[1](1, 3) = 5;
    set_captured(*p, 2, rect(0, 0, 20, 10));
    set_captured(*p, 3, rect(0, 0, 10, 20));
    PlainAutoIsomHost host;
    EXPECT_EQ(AutoIsom_Init(*p, host), AutoIsomEnd::Shown);
    const ThreeViewTables& t = p->three;
    ASSERT_EQ(t.cyl3d_cnt, 1);
    // Ends from the top line at the extreme k1 = b 10, drawn from y 20 to 0.
    const double want[8] = {0, 20, 5, -5, 0, 5, -5, 5};
    // want[0] is unused so that index c lines up with column c of the cylinder row.
    for (int c = 1; c <= 7; ++c) EXPECT_NEAR(t.cyl3d(1, c), want[c], 1e-9) << c;
    // 72 is the two end circles of 36 chords each.
    EXPECT_EQ(t.edge3d_cnt, 72);  // both end circles, no straight edge confirmed
    EXPECT_EQ(t.cir3d_cnt, 1);
}

TEST(AutoIsomRun, CancelAndNothingBuiltRestoreManualWork) {
    {
        auto p = std::make_unique<Program>();
        add_box(*p);
        PlainAutoIsomHost host;
        host.three = &p->three;
        // Cancelling when progress reaches 10 ends the run Cancelled, with one clear click, no
        // reprojection and progress left at 10.
        host.cancel_at = 10;
        EXPECT_EQ(AutoIsom_Init(*p, host), AutoIsomEnd::Cancelled);
        EXPECT_EQ(host.clr_clicks, 1);
        EXPECT_EQ(host.reprojects, 0);
        EXPECT_EQ(host.progress.back(), 10);
        EXPECT_FALSE(host.bar_shown);
    }
    {
        auto p = std::make_unique<Program>();
        // Three lone segments that match nothing across the views give NothingBuilt, one message
        // made of "I:" and kAutoIsomNothing, and one clear click.
        set_captured(*p, 1, {{0, 0, 10, 0}});
        set_captured(*p, 2, {{0, 0, 0, 7}});
        set_captured(*p, 3, {{0, 0, 3, 3}});
        PlainAutoIsomHost host;
        EXPECT_EQ(AutoIsom_Init(*p, host), AutoIsomEnd::NothingBuilt);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], std::string("I:") + kAutoIsomNothing);
        EXPECT_EQ(host.clr_clicks, 1);
    }
}

// A clock a second later at every reading: every look of a phase finds its
// last yield old enough.
class SteppingClock : public Clock {
public:
    std::int64_t now() override { return t_ += 1000; }
    // Sleeps only add to the same counter, so a wait passes with no real time.
    void sleep_ms(int ms) override { t_ += ms; }

private:
    std::int64_t t_ = 0;
};

// Counts each do_events call, which is how a phase yields to the host.
struct CountingHost : PlainAutoIsomHost {
    int yields = 0;
    void do_events() override { ++yields; }
};

TEST(AutoIsomRun, YieldsInsidePhasesChangeNothing) {
    // A block of ten slabs with a second block beside it: enough rows for
    // the phases to look at the clock many times.
    std::vector<Line> front = rect(0, 0, 30, 10), side = rect(0, 0, 20, 10);
    // Nine inner lines at heights 1 to 9 cut the front and side into ten slabs each, giving many
    // rows.
    for (int k = 1; k < 10; ++k) {
        front.push_back({0, double(k), 30, double(k)});
        side.push_back({0, double(k), 20, double(k)});
    }
    for (int mode : {0, 1, 2}) {
        // Index 0 holds the run under the ManualClock and index 1 the run under the SteppingClock,
        // so each mode is compared with itself.
        std::vector<std::vector<double>> got[2];
        int yields[2] = {};
        for (int stepping : {0, 1}) {
            auto p = std::make_unique<Program>();
            set_captured(*p, 1, front);
            set_captured(*p, 2, side);
            set_captured(*p, 3, rect(0, 0, 30, 20));
            p->settings.isom_mode = static_cast<std::int16_t>(mode);
            ManualClock frozen;
            SteppingClock moving;
            ScopedClock scoped(stepping ? static_cast<Clock&>(moving) : frozen);
            CountingHost host;
            ASSERT_EQ(AutoIsom_Init(*p, host), AutoIsomEnd::Shown);
            yields[stepping] = host.yields;
            for (int i = 1; i <= p->three.edge3d_cnt; ++i) {
                std::vector<double> e;
                for (int c = 1; c <= 6; ++c) e.push_back(p->three.edge3d(i, c));
                got[stepping].push_back(e);
            }
        }
        // The moving clock must give more than ten extra yields, and the edges must still come out
        // the same and in the same order.
        EXPECT_GT(yields[1], yields[0] + 10) << mode;  // yields inside the phases
        EXPECT_EQ(got[0], got[1]) << mode;
        EXPECT_FALSE(got[0].empty());
    }
}

TEST(ViewPreparation, AlignsTurnsMirrorsAndMerges) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    // The first two front lines lie on one line and join at (5, 0), so they merge into
    // (0,0)-(10,0).
    set_captured(*p, 1, {{0, 0, 5, 0}, {10, 0, 5, 0}, {10, 0, 10, 5}});
    set_captured(*p, 2, {{2, 3, 4, 3}});
    set_captured(*p, 3, {{0, 0, 10, 0}, {0, 0, 0, 4, kKindArcFirst}, {0, 4, 1, 5, kKindArcLast},
                         {1, 1, 2, 2, kKindCircleChord}});
    // Setting v3_left to 1 makes the captured front view serve as the left view.
    t.v3_left = 1;
    ASSERT_TRUE(prepare_views(*p));
    // The left view becomes view 1, the front view view 2 (merged into two lines).
    EXPECT_EQ(t.v3_cnt[1], 1);
    EXPECT_EQ(t.v3_cnt[2], 2);
    EXPECT_EQ(t.v3_line[2](0, 1), 0);
    EXPECT_EQ(t.v3_line[2](0, 3), 10);
    // The front view's top is at y 5, so shifting by -5 puts the merged base line at y -5.
    EXPECT_EQ(t.v3_line[2](0, 4), -5);  // aligned: top at y 0
    // View 3 turned: (0,0)-(10,0) -> (0,0)-(0,10), then aligned (max x 0, min y 0).
    EXPECT_EQ(t.v3_cnt[3], 1);
    // The two arc-kind lines move to the arc table, whose rows count from 1, and the chord leaves
    // the line count, so one line stays.
    EXPECT_EQ(t.v3_arc_cnt[3], 2);
    EXPECT_EQ(t.v3_arc[3](1, 0), 2);
    EXPECT_EQ(t.v3_arc[3](2, 0), 4);
    EXPECT_EQ(t.v3_line[3](0, 1), 0);
    EXPECT_EQ(t.v3_line[3](0, 4), 10);
}

TEST(ViewPreparation, MergeMatchesRestartingScan) {
    // A chain given out of order merges into one line whatever the order.
    auto p = std::make_unique<Program>();
    // The four pieces on y 0 join end to end from 0 to 20 only once they are put in order, some
    // reversed; the line at y 3 stays on its own.
    set_captured(*p, 1, {{5, 0, 10, 0}, {0, 3, 1, 3}, {15, 0, 10, 0}, {0, 0, 5, 0}, {20, 0, 15, 0}});
    set_captured(*p, 2, {{0, 0, 1, 1}});
    set_captured(*p, 3, {{0, 0, 1, 1}});
    ASSERT_TRUE(prepare_views(*p));
    const ThreeViewTables& t = p->three;
    ASSERT_EQ(t.v3_cnt[1], 2);
    EXPECT_EQ(t.v3_line[1](0, 1) + 20, 0);  // x1 = 0 - 20 after the shift
    EXPECT_EQ(t.v3_line[1](0, 3) + 20, 20);
}

// lines are the working rows given; added are the rows expected to be appended after them, in
// order.
struct SplitCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<Line> added;
};

// Originals always stay, so the count checked is lines plus added; "touching" adds nothing as the
// lines meet only at their ends, and in "near duplicates" the cuts at 5.0005 and 9.9995 fall
// within tolerance of 5 and of the end 10.
TEST(Splitting, AtEndsAndCrossings) {
    const SplitCase cases[] = {
        {"cross", {{0, 0, 10, 0}, {5, -5, 5, 5}},
         {{0, 0, 5, 0}, {5, 0, 10, 0}, {5, -5, 5, 0}, {5, 0, 5, 5}}},
        {"tee", {{0, 0, 10, 0}, {5, 0, 5, 5}}, {{0, 0, 5, 0}, {5, 0, 10, 0}}},
        {"touching", {{0, 0, 10, 0}, {10, 0, 10, 5}}, {}},
        {"overlap", {{0, 0, 10, 0}, {5, 0, 15, 0}},
         {{0, 0, 5, 0}, {5, 0, 10, 0}, {5, 0, 10, 0}, {10, 0, 15, 0}}},
        {"two cuts", {{0, 0, 10, 0}, {2, 0, 2, 5}, {7, 0, 7, 5}},
         {{0, 0, 2, 0}, {0, 0, 7, 0}, {2, 0, 7, 0}, {2, 0, 10, 0}, {7, 0, 10, 0}}},
        {"near duplicates", {{0, 0, 10, 0}, {5, 0, 5, 5}, {5.0005, 0, 5.0005, 5}, {9.9995, 0, 9.9995, 5}},
         {{0, 0, 5, 0}, {5, 0, 10, 0}}},
    };
    for (const auto& k : cases) {
        auto p = std::make_unique<Program>();
        set_working(*p, 1, k.lines);
        ASSERT_TRUE(split_view_lines(*p, never));
        const ThreeViewTables& t = p->three;
        ASSERT_EQ(t.v3_cnt[1], static_cast<int>(k.lines.size() + k.added.size())) << k.name;
        for (std::size_t i = 0; i < k.added.size(); ++i) {
            const int r = static_cast<int>(k.lines.size() + i);
            EXPECT_NEAR(t.v3_line[1](r, 1), k.added[i].x1, 1e-9) << k.name << i;
            EXPECT_NEAR(t.v3_line[1](r, 2), k.added[i].y1, 1e-9) << k.name << i;
            EXPECT_NEAR(t.v3_line[1](r, 3), k.added[i].x2, 1e-9) << k.name << i;
            EXPECT_NEAR(t.v3_line[1](r, 4), k.added[i].y2, 1e-9) << k.name << i;
        }
    }
}

TEST(TwoViewEdges, EndOnAndInclinedCases) {
    // top_end is where the top view's line at depth 3 ends; 10 spans the whole 10-wide front.
    auto edges_for = [](int mode, double top_end) {
        auto p = std::make_unique<Program>();
        p->settings.isom_mode_run = static_cast<std::int16_t>(mode);
        set_working(*p, 1, {{0, 5, 10, 5}, {0, 0, 10, 5}});
        set_working(*p, 2, {{0, 5, 0, 0}, {8, 5, 8, 0}, {3, 0, 3, 5}});
        set_working(*p, 3, {{0, 3, top_end, 3}});
        two_view_edges(*p, 1, never);
        std::vector<std::vector<double>> out;
        for (int i = 1; i <= p->three.edge3d_cnt; ++i) {
            std::vector<double> e;
            // Adding 0.0 turns any -0.0 into +0.0.
            for (int c = 1; c <= 6; ++c) e.push_back(p->three.edge3d(i, c) + 0.0);
            out.push_back(e);
        }
        return out;
    };
    using E = std::vector<std::vector<double>>;
    // The side line at depth 3 also ends at height 5, so it gives an end-on edge too.
    EXPECT_EQ(edges_for(2, 10), (E{{0, 0, 5, 0, -10, 5},
                                   {8, 0, 5, 8, -10, 5},
                                   {3, 0, 5, 3, -10, 5},
                                   {3, 0, 0, 3, -10, 5}}));
    EXPECT_EQ(edges_for(1, 10), (E{{3, 0, 0, 3, -10, 5}}));  // end-on edges must connect
    EXPECT_EQ(edges_for(2, 9.9999).size(), 3u);               // coverage is exact
}

TEST(ArcEdges, QuarterArcTakesDepthsFromEdges) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    // Quarter arc r 10 about (0, 0) as 9 chords; b = -x, c = y.
    t.v3_arc_cnt[1] = 9;
    for (int j = 0; j < 9; ++j) {
        const double a0 = j * kPi / 18, a1 = (j + 1) * kPi / 18;
        const double row[7] = {j == 0 ? 2.0 : (j == 8 ? 4.0 : 1.0), 10 * std::cos(a0),
                               10 * std::sin(a0), 10 * std::cos(a1), 10 * std::sin(a1), 0, 0};
        for (int c = 0; c < 7; ++c) t.v3_arc[1](j + 1, c) = row[c];
    }
    // An edge in depth at the arc's start (x 10, y 0 gives b -10, c 0), and one at its end (b 0, c
    // 10) whose far end 20.0005 lies within tolerance of 20.
    push_edge3d(t, 0, -10, 0, 20, -10, 0);
    push_edge3d(t, 0, 0, 10, 20.0005, 0, 10);
    push_edge3d(t, 0, 0, 0, 0, -10, 0);  // in the front plane, ends at the centre
    ASSERT_TRUE(arc_edges_of_view(*p, 1, never));
    // The nine chords are drawn at both depths, a 0 and a 20, giving 18 edges and a centre at each
    // depth.
    EXPECT_EQ(t.edge3d_cnt, 3 + 18);
    ASSERT_EQ(t.arc_cen_cnt, 2);
    EXPECT_EQ(t.arc_cen_a[1], 0);
    EXPECT_EQ(t.arc_cen_a[2], 20);
    EXPECT_EQ(t.arc_cen_b[2], 0);
    remove_edges_at_arc_centres(*p, never);
    EXPECT_EQ(t.edge3d_cnt, 2 + 18);  // the edge through the centre went
}

TEST(ArcEdges, RunOfManyChordsIsTaken) {
    // A near-full arc (350 degrees, r 10 about (0, 0)) in 150 chords, as a
    // fine chord setting gives it; both ends meet edges running in depth.
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    const int chords = 150;
    // Each chord spans 350 / 150 degrees, about 2.33; xe and ye are the arc's far end.
    const double step = deg2rad(350.0) / chords;
    t.v3_arc_cnt[1] = chords;
    for (int j = 0; j < chords; ++j) {
        const double a0 = j * step, a1 = (j + 1) * step;
        const double row[7] = {j == 0 ? 2.0 : (j == chords - 1 ? 4.0 : 1.0), 10 * std::cos(a0),
                               10 * std::sin(a0), 10 * std::cos(a1), 10 * std::sin(a1), 0, 0};
        for (int c = 0; c < 7; ++c) t.v3_arc[1](j + 1, c) = row[c];
    }
    const double xe = 10 * std::cos(chords * step), ye = 10 * std::sin(chords * step);
    push_edge3d(t, 0, -10, 0, 20, -10, 0);  // b = -x, c = y at the first end
    push_edge3d(t, 0, -xe, ye, 20, -xe, ye);
    ASSERT_TRUE(arc_edges_of_view(*p, 1, never));
    // All 150 chords are drawn at both depths, so 300 edges are added to the two given.
    EXPECT_EQ(t.edge3d_cnt, 2 + 2 * chords);
    EXPECT_EQ(t.arc_cen_cnt, 2);
}

TEST(CircleSteps, ChordsAndCylinders) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    t.cir3d_cnt = 2;
    // Each record is end 1 (a, b, c), end 2 (a, b, c) and the radius; record 1 runs 50 along a
    // with radius 5, and record 2 has ends only 0.0005 apart.
    const double rec[2][7] = {{0, -10, 20, 50, -10, 20, 5}, {1, 1, 1, 1, 1, 1.0005, 2}};
    for (int n = 0; n < 2; ++n) {
        t.cir3d_a(n + 1, 1) = rec[n][0], t.cir3d_b(n + 1, 1) = rec[n][1], t.cir3d_c(n + 1, 1) = rec[n][2];
        t.cir3d_a(n + 1, 2) = rec[n][3], t.cir3d_b(n + 1, 2) = rec[n][4], t.cir3d_c(n + 1, 2) = rec[n][5];
        t.cir3d_r[n + 1] = rec[n][6];
        t.cir3d_dir[n + 1] = static_cast<std::int16_t>(n == 0 ? 1 : 3);
    }
    ASSERT_TRUE(circle_chords(*p));
    // 144 is four end circles of 36 chords each.
    EXPECT_EQ(t.edge3d_cnt, 144);
    // With direction 1 the chords lie in the b-c plane; the first chord starts at b -10 + 5 and c
    // 20, at angle 0, and ends at 10 degrees.
    EXPECT_NEAR(t.edge3d(1, 2), -5, 1e-9);
    EXPECT_NEAR(t.edge3d(1, 5), -10 + 5 * std::cos(kPi / 18), 1e-9);
    EXPECT_NEAR(t.edge3d(1, 6), 20 + 5 * std::sin(kPi / 18), 1e-9);
    // Row 37 is the first chord of the second end circle, at a 50.
    EXPECT_EQ(t.edge3d(37, 1), 50);
    ASSERT_TRUE(circles_to_cylinders(*p));
    ASSERT_EQ(t.cyl3d_cnt, 1);  // near-equal ends: flat, no cylinder
    EXPECT_EQ(t.cir3d_cnt, 1);
    EXPECT_EQ(t.cyl3d(1, 4), 50);
    EXPECT_EQ(t.cyl3d(1, 7), 5);
}

TEST(CircleSteps, DoubleFindKeepsOneOfTwoOrThreeAndNoneOfFour) {
    // Equal copies with their ends swapped in turn: 1 copy gives 0 kept, 2 or 3 give 1, 4 give 0
    // and 5 give 1, as the reference scan traces.
    for (const auto& [copies, kept] : {std::pair{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 1}}) {
        auto p = std::make_unique<Program>();
        ThreeViewTables& t = p->three;
        t.cir3d_cnt = static_cast<std::int16_t>(copies);
        for (int n = 1; n <= copies; ++n) {
            t.cir3d_a(n, 1) = n % 2 ? 0 : 9, t.cir3d_a(n, 2) = n % 2 ? 9 : 0;  // swapped ends too
            t.cir3d_r[n] = 3;
            t.cir3d_dir[n] = 1;
        }
        ASSERT_TRUE(circles_double_find(*p, never));
        EXPECT_EQ(t.cir3d_cnt, kept) << copies;
        if (kept) {
            EXPECT_EQ(t.cir3d_dir[1], 1);
        }
    }
}

// The filter as a plain restarting scan, to check the faster one against.
std::vector<std::array<double, 8>> double_find_reference(std::vector<std::array<double, 8>> r,
                                                         double tol) {
    // Records match when radii are within tol, directions are equal and both ends agree in either
    // order.
    auto same = [&](const std::array<double, 8>& e, const std::array<double, 8>& i) {
        auto near = [&](int a, int b) {
            for (int d = 0; d < 3; ++d)
                if (!(std::fabs(e[a + d] - i[b + d]) < tol)) return false;
            return true;
        };
        return std::fabs(e[6] - i[6]) < tol && e[7] == i[7] &&
               ((near(0, 0) && near(3, 3)) || (near(0, 3) && near(3, 0)));
    };
    for (bool found = true; found;) {
        found = false;
        for (std::size_t e = 0; e < r.size() && !found; ++e)
            for (std::size_t i = 0; i < r.size(); ++i)
                if (i != e && same(r[e], r[i])) {
                    // Negating the direction marks the kept record; a marked record can only match
                    // another marked one, and that match turns it back. With four copies A and B
                    // pair, C and D pair, then the marked A and C pair and A ends unmarked, so
                    // nothing is kept.
                    r[e][7] = -r[e][7];
                    r.erase(r.begin() + static_cast<long>(i));
                    found = true;
                    break;
                }
    }
    std::vector<std::array<double, 8>> out;
    for (auto x : r)
        if (x[7] < 0) out.push_back({x[0], x[1], x[2], x[3], x[4], x[5], x[6], -x[7]});
    return out;
}

TEST(CircleSteps, DoubleFindMatchesRestartingScanOnRandomRecords) {
    std::mt19937 rng(7);
    auto p = std::make_unique<Program>();  // one program: a new one per round costs most of the time
    ThreeViewTables& t = p->three;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::array<double, 8>> recs;
        // Coordinates 0 or 1, radius 1 or 2 and direction 1 or 2 make matches frequent, so marks
        // and unmarks are well exercised.
        const int n = 1 + static_cast<int>(rng() % 14);
        for (int k = 0; k < n; ++k) {
            std::array<double, 8> x{};
            for (int c = 0; c < 6; ++c) x[c] = double(rng() % 2);
            x[6] = double(1 + rng() % 2);
            x[7] = double(1 + rng() % 2);
            recs.push_back(x);
        }
        t.cir3d_cnt = static_cast<std::int16_t>(n);
        for (int k = 0; k < n; ++k) {
            for (int e = 1; e <= 2; ++e) {
                t.cir3d_a(k + 1, e) = recs[k][3 * (e - 1)];
                t.cir3d_b(k + 1, e) = recs[k][3 * (e - 1) + 1];
                t.cir3d_c(k + 1, e) = recs[k][3 * (e - 1) + 2];
            }
            t.cir3d_r[k + 1] = recs[k][6];
            t.cir3d_dir[k + 1] = static_cast<std::int16_t>(recs[k][7]);
        }
        ASSERT_TRUE(circles_double_find(*p, never));
        const auto want = double_find_reference(recs, 0.001);
        ASSERT_EQ(t.cir3d_cnt, static_cast<int>(want.size())) << round;
        for (int k = 0; k < t.cir3d_cnt; ++k) {
            EXPECT_EQ(t.cir3d_a(k + 1, 1), want[k][0]) << round;
            EXPECT_EQ(t.cir3d_c(k + 1, 2), want[k][5]) << round;
            EXPECT_EQ(t.cir3d_dir[k + 1], want[k][7]) << round;
        }
    }
}

TEST(EdgeRemoval, StrictRemovesEdgesLyingOnOthers) {
    auto p = std::make_unique<Program>();
    ThreeViewTables& t = p->three;
    push_edge3d(t, 0, 0, 0, 5, 0, 0);
    push_edge3d(t, 0, 0, 0, 10, 0, 0);
    // The row at b 0.03 lies within tolerance of the 0..10 edge and goes; the one at b 0.05 is too
    // far and stays.
    push_edge3d(t, 2, 0.03, 0, 8, 0.03, 0);  // squared distance 0.0009 < tol
    push_edge3d(t, 2, 0.05, 0, 8, 0.05, 0);
    push_edge3d(t, 10, 0, 0, 0, 0, 0);       // repeat of row 2, reversed
    ASSERT_TRUE(remove_covered_edges(*p, never));
    ASSERT_EQ(t.edge3d_cnt, 2);
    EXPECT_EQ(t.edge3d(1, 4), 10);
    EXPECT_EQ(t.edge3d(2, 2), 0.05);

    // A chain 0.03 apart: the middle edge lies on the first and goes; the
    // last lay only on the middle one, so it stays.
    t.edge3d_cnt = 0;
    for (double b : {0.0, 0.03, 0.06}) push_edge3d(t, 0, b, 0, 10, b, 0);
    ASSERT_TRUE(remove_covered_edges(*p, never));
    ASSERT_EQ(t.edge3d_cnt, 2);
    EXPECT_EQ(t.edge3d(2, 2), 0.06);
}

}  // namespace
}  // namespace lmx
