// The edge phases look rows up through indexes; these tests hold them to
// the plain row-by-row scans, kept here as the oracle, on many small random
// drawings whose coordinates meet within, at and beyond the tolerance, and
// on aligned ones whose lines share a few values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/auto_isometric/run_index.h"
#include "main_program/auto_isometric/wireframe.h"
#include "main_program/program.h"

namespace lmx {
namespace {

using P3 = std::array<double, 3>;

// ---- The plain scans ----

P3 map_pt(int view, double x, double y) {
    // The view number picks which coordinate stays unknown: view 1 puts (x, y) at (unknown, -x,
    // y), view 2 at (x, unknown, y), and any other view at (y, -x, unknown). So index view - 1 is
    // always the unknown one.
    switch (view) {
        case 1: return {kUnknown3d, -x, y};
        case 2: return {x, kUnknown3d, y};
        default: return {y, -x, kUnknown3d};
    }
}
// End e of row r sits in columns 2e+1 and 2e+2: end 0 in columns 1 and 2, end 1 in columns 3 and
// 4. Column 0 is never read.
P3 end_of(const ThreeViewTables& t, int v, int r, int e) {
    return map_pt(v, t.v3_line[v](r, 2 * e + 1), t.v3_line[v](r, 2 * e + 2));
}
// Passes on add_edge3d's result, which is false when the edge table is full, so the callers can
// stop.
bool add(ThreeViewTables& t, const P3& e1, const P3& e2, double tol, int mode) {
    return add_edge3d(t, e1[0], e1[1], e1[2], e2[0], e2[1], e2[2], tol, mode);
}

// A row of `view` confirms the candidate edge once the ends meet rows of that view at least twice.
// A meeting needs both of the view's known coordinates within tol.
bool plain_confirmed(const ThreeViewTables& t, int view, const P3& e1, const P3& e2, double tol) {
    const int m = view - 1;
    // u and w are the two indexes other than m: view 1 gives 1 and 2, view 2 gives 0 and 2, view 3
    // gives 0 and 1.
    const int u = m == 0 ? 1 : 0, w = m == 2 ? 1 : 2;
    auto meet = [&](const P3& a, const P3& b) {
        return std::fabs(a[u] - b[u]) < tol && std::fabs(a[w] - b[w]) < tol;
    };
    // The count runs across rows. One end meeting row r and the other meeting row s confirms, and
    // so does one end that meets both ends of a row.
    int count = 0;
    for (int r = 0; r < t.v3_cnt[view]; ++r) {
        const P3 q3 = end_of(t, view, r, 0), q4 = end_of(t, view, r, 1);
        count += meet(e1, q3) + meet(e2, q3) + meet(e1, q4) + meet(e2, q4);
        if (count >= 2) return true;
    }
    return false;
}

// Each case names a coordinate k that this view shares with the `matching` view, which also knows
// the depth m. For view 1, k=1 is shared with view 3 and k=2 with view 2. The third view,
// `confirm`, then has to agree before the edge is added in mode 0.
bool plain_edges_from_view(Program& p, int view) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int m = view - 1;
    struct Case {
        int k, matching, confirm;
    };
    const Case cases[4][2] = {{}, {{1, 3, 2}, {2, 2, 3}}, {{2, 1, 3}, {0, 3, 1}}, {{1, 1, 2}, {0, 2, 1}}};
    for (int r = 0; r < t.v3_cnt[view]; ++r)
        for (const Case& mc : cases[view]) {
            // The ends are read afresh for each case, because the inner loop writes the depth
            // e1[m] and e2[m] into them.
            P3 e1 = end_of(t, view, r, 0), e2 = end_of(t, view, r, 1);
            // A line with no extent along k beyond tol cannot be matched by ends along k, so it is
            // skipped.
            if (!(std::fabs(e1[mc.k] - e2[mc.k]) > tol)) continue;
            for (int s = 0; s < t.v3_cnt[mc.matching]; ++s) {
                const P3 q3 = end_of(t, mc.matching, s, 0), q4 = end_of(t, mc.matching, s, 1);
                bool flag = false;
                if (std::fabs(e1[mc.k] - q3[mc.k]) < tol && std::fabs(e2[mc.k] - q4[mc.k]) < tol)
                    e1[m] = q3[m], e2[m] = q4[m], flag = true;
                // When a matching row fits in both orders, this second assignment wins, and only
                // the swapped depths are offered.
                if (std::fabs(e1[mc.k] - q4[mc.k]) < tol && std::fabs(e2[mc.k] - q3[mc.k]) < tol)
                    e1[m] = q4[m], e2[m] = q3[m], flag = true;
                if (flag && plain_confirmed(t, mc.confirm, e1, e2, tol) && !add(t, e1, e2, tol, 0))
                    return false;
            }
        }
    return true;
}

// plane is view 3 for view 1 and view 1 otherwise, and check is the remaining view. For view 1
// that gives plane 3 and check 2. Because the indexes 0, 1 and 2 sum to 3, r_plane and r_check are
// the in-plane coordinates left over once m and the other view's unknown are removed: for view 1
// they are 1 and 2.
bool plain_two_view_edges(Program& p, int view) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int mode = p.settings.isom_mode_run;
    const int m = view - 1;
    const int u = m == 0 ? 1 : 0, v = m == 2 ? 1 : 2;
    const int plane = view == 1 ? 3 : 1, check = 6 - view - plane;
    const int r_plane = 3 - m - (plane - 1), r_check = 3 - m - (check - 1);
    for (int r = 0; r < t.v3_cnt[view]; ++r) {
        const P3 d1 = end_of(t, view, r, 0), d2 = end_of(t, view, r, 1);
        // Level or upright lines are taken first: extent along `along` beyond tol, and `flat`
        // within tol. Each end in view along+1, which knows flat and the depth, whose flat
        // coordinate meets the line's lends its depth to one added edge, in the run's mode.
        for (int along : {u, v}) {
            const int flat = along == u ? v : u;
            if (!(std::fabs(d1[along] - d2[along]) > tol && std::fabs(d1[flat] - d2[flat]) < tol))
                continue;
            for (int s = 0; s < t.v3_cnt[along + 1]; ++s)
                for (int e = 0; e < 2; ++e) {
                    const P3 q = end_of(t, along + 1, s, e);
                    if (!(std::fabs(d1[flat] - q[flat]) < tol)) continue;
                    P3 e1 = d1, e2 = d2;
                    e1[m] = e2[m] = q[m];
                    if (!add(t, e1, e2, tol, mode)) return false;
                }
        }
        // Only lines slanted in both in-plane coordinates go on to the plane search.
        if (!(std::fabs(d1[u] - d2[u]) > tol && std::fabs(d1[v] - d2[v]) > tol)) continue;
        // Range test with closed bounds and no tolerance: both ends of the drawn line must lie
        // within the other line's span in coordinate rc.
        auto covers = [&](const P3& a, const P3& b, int rc) {
            const double lo = std::min(a[rc], b[rc]), hi = std::max(a[rc], b[rc]);
            return lo <= d1[rc] && d1[rc] <= hi && lo <= d2[rc] && d2[rc] <= hi;
        };
        for (int s = 0; s < t.v3_cnt[plane]; ++s) {
            const P3 q3 = end_of(t, plane, s, 0), q4 = end_of(t, plane, s, 1);
            // A plane row has constant depth within tol and spans the drawn line in r_plane. Its
            // depth is then tried against every check row of the same constant depth that spans
            // the line in r_check. Each such check row offers the edge in mode 2.
            if (!(std::fabs(q3[m] - q4[m]) < tol) || !covers(q3, q4, r_plane)) continue;
            P3 e1 = d1, e2 = d2;
            e1[m] = e2[m] = q3[m];
            for (int c = 0; c < t.v3_cnt[check]; ++c) {
                const P3 c3 = end_of(t, check, c, 0), c4 = end_of(t, check, c, 1);
                if (std::fabs(c3[m] - e1[m]) < tol && std::fabs(c3[m] - c4[m]) < tol &&
                    covers(c3, c4, r_check) && !add(t, e1, e2, tol, 2))
                    return false;
            }
        }
    }
    return true;
}

// Passes that restart from the first pair after every deletion.
void plain_remove_covered_edges(ThreeViewTables& t, double tol) {
    // on(k, m, col) asks whether the point in columns col..col+2 of edge m lies on edge k, with
    // class 1 from pt_seg3d_class.
    const FigTable& e = t.edge3d;
    auto on = [&](int k, int m, int col) {
        return pt_seg3d_class(e(k, 1), e(k, 2), e(k, 3), e(k, 4), e(k, 5), e(k, 6), e(m, col),
                              e(m, col + 1), e(m, col + 2), tol) == 1;
    };
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (int k = 1; k <= t.edge3d_cnt && !deleted; ++k)
            for (int m = 1; m <= t.edge3d_cnt && !deleted; ++m)
                if (m != k && on(k, m, 1) && on(k, m, 4)) {
                    // The flags are indexed from 1 like the edge rows, so the vector has
                    // edge3d_cnt + 1 entries and only m is marked.
                    std::vector<char> gone(t.edge3d_cnt + 1);
                    gone[m] = 1;
                    delete_edges3d(t, gone);
                    deleted = true;
                }
    }
}

// For each centre, any edge the centre lies on is deleted. i advances only past a kept edge, so
// after a deletion the row now at i is tested.
void plain_remove_edges_at_arc_centres(ThreeViewTables& t, double tol) {
    const FigTable& e = t.edge3d;
    for (int l = 1; l <= t.arc_cen_cnt; ++l)
        for (int i = 1; i <= t.edge3d_cnt;) {
            if (pt_seg3d_class(e(i, 1), e(i, 2), e(i, 3), e(i, 4), e(i, 5), e(i, 6), t.arc_cen_a[l],
                               t.arc_cen_b[l], t.arc_cen_c[l], tol) == 1) {
                std::vector<char> gone(t.edge3d_cnt + 1);
                gone[i] = 1;
                delete_edges3d(t, gone);
            } else {
                ++i;
            }
        }
}

// ---- Random drawings ----

// Coordinates on a small grid, some moved by less than, exactly or more
// than the tolerance (0.001), so that ends meet in every way.
double coord(std::mt19937& rng) {
    static const double nudge[] = {0, 0, 0, 0, 0.0005, -0.0005, 0.001, 0.002, 0.03};
    // Two draws: a grid value 0 to 3, then one of nine nudges. Four nudges are zero, 0.0005 stays
    // inside tol, 0.001 equals it and 0.002 or 0.03 go beyond it, for example 2 + 0.0005.
    return double(rng() % 4) + nudge[rng() % 9];
}

void random_views(Program& p, std::mt19937& rng) {
    ThreeViewTables& t = p.three;
    for (int v = 1; v <= 3; ++v) {
        // Each view gets 2 to 10 lines, so the row loops are never empty.
        const int n = 2 + static_cast<int>(rng() % 9);
        for (int r = 0; r < n; ++r) {
            double x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
            switch (rng() % 4) {  // mostly along an axis
                case 0: y2 = y1; break;
                case 1: x2 = x1; break;
                // A rise of 0.0005 keeps the line level within the tolerance without making it
                // exactly level.
                case 2: y2 = y1 + (rng() % 2 ? 0.0005 : 0); break;
                default: break;
            }
            // Column 0 is filled with 0 and is not read by end_of.
            const double row[5] = {0, x1, y1, x2, y2};
            for (int c = 0; c < 5; ++c) t.v3_line[v](r, c) = row[c];
        }
        t.v3_cnt[v] = static_cast<std::int16_t>(n);
    }
}

// Aligned: lines on a few shared values, many of them repeated, overlapping
// or running end to end, as towers on a plate give.
void aligned_views(Program& p, std::mt19937& rng) {
    // The repeated 0, 2 and 5 make lines share values, overlap and repeat often.
    static const double at[] = {0, 0, 0, 1, 2, 2, 3, 5, 5, 8};
    auto c = [&] { return at[rng() % 10]; };
    ThreeViewTables& t = p.three;
    for (int v = 1; v <= 3; ++v) {
        // Each view gets 4 to 23 lines.
        const int n = 4 + static_cast<int>(rng() % 20);
        for (int r = 0; r < n; ++r) {
            double x1 = c(), y1 = c(), x2 = c(), y2 = c();
            // Four times in five a coordinate of end 2 is copied from one of end 1. The target and
            // the source are chosen separately, so a copy can cross from x to y.
            if (rng() % 5) (rng() % 2 ? y2 : x2) = rng() % 2 ? y1 : x1;  // mostly level or upright
            // Half the time end 1 also takes a coordinate from end 2, which can give zero-length
            // or repeated lines.
            if (rng() % 2) (rng() % 2 ? y1 : x1) = rng() % 2 ? y2 : x2;
            const double row[5] = {0, x1, y1, x2, y2};
            for (int col = 0; col < 5; ++col) t.v3_line[v](r, col) = row[col];
        }
        t.v3_cnt[v] = static_cast<std::int16_t>(n);
    }
}

// Copies only the view rows up to the count, plus the settings, the run mode included. The caller
// has to clear the edge table itself.
void copy_views(const Program& from, Program& to) {
    for (int v = 1; v <= 3; ++v) {
        to.three.v3_cnt[v] = from.three.v3_cnt[v];
        for (int r = 0; r < from.three.v3_cnt[v]; ++r)
            for (int c = 0; c <= 4; ++c) to.three.v3_line[v](r, c) = from.three.v3_line[v](r, c);
    }
    to.settings = from.settings;
}

// The edges are flattened in row order for an exact comparison, so both sides must add the same
// edges, in the same order, with bitwise-equal coordinates.
std::vector<std::array<double, 6>> edges(const ThreeViewTables& t) {
    std::vector<std::array<double, 6>> out;
    for (int i = 1; i <= t.edge3d_cnt; ++i)
        out.push_back({t.edge3d(i, 1), t.edge3d(i, 2), t.edge3d(i, 3), t.edge3d(i, 4),
                       t.edge3d(i, 5), t.edge3d(i, 6)});
    return out;
}

// The edge phases of a run in the drawing's mode, fast and plain side by
// side; the edge tables must agree after each step.
void run_both(Program& fast, Program& plain, int round) {
    Pacer never;
    const double tol = fast.settings.isom_tol;
    // The same view order on both sides, since each phase adds to the edge table the previous one
    // left.
    for (int view : {1, 3, 2}) {
        ASSERT_TRUE(edges_from_view(fast, view, never));
        ASSERT_TRUE(plain_edges_from_view(plain, view));
        ASSERT_EQ(edges(fast.three), edges(plain.three)) << "round " << round << " view " << view;
    }
    // Mode 0 runs the covered-edge removal and stops. Modes 1 and 2 run the two-view phase
    // instead.
    if (fast.settings.isom_mode_run == 0) {
        ASSERT_TRUE(remove_covered_edges(fast, never));
        plain_remove_covered_edges(plain.three, tol);
        ASSERT_EQ(edges(fast.three), edges(plain.three)) << "round " << round << " removal";
        return;
    }
    for (int view : {1, 3, 2}) {
        ASSERT_TRUE(two_view_edges(fast, view, never));
        ASSERT_TRUE(plain_two_view_edges(plain, view));
        ASSERT_EQ(edges(fast.three), edges(plain.three)) << "round " << round << " view " << view;
    }
}

TEST(EdgePhases, IndexedScansMatchPlainScans) {
    // A fixed seed keeps every round reproducible.
    std::mt19937 rng(11);
    Pacer never;
    auto fast = std::make_unique<Program>();
    auto plain = std::make_unique<Program>();
    for (const auto& [views, rounds] : {std::pair{&random_views, 400}, {&aligned_views, 150}}) {
        int edges_seen = 0;
        for (int round = 0; round < rounds; ++round) {
            // Both edge tables are emptied each round, while the view rows are overwritten by the
            // generator.
            fast->three.edge3d_cnt = plain->three.edge3d_cnt = 0;
            views(*fast, rng);
            // The run mode cycles 0, 1, 2 over the rounds.
            fast->settings.isom_mode_run = static_cast<std::int16_t>(round % 3);
            // On odd rounds the fast side splits its view lines before the copy, so the plain side
            // sees the split lines too.
            if (round % 2) {
                ASSERT_TRUE(split_view_lines(*fast, never));
            }
            copy_views(*fast, *plain);
            run_both(*fast, *plain, round);
            // An ASSERT failure only returns from run_both, so the test ends here instead of
            // running on.
            if (HasFatalFailure()) return;
            edges_seen += fast->three.edge3d_cnt;
        }
        EXPECT_GT(edges_seen, 1000);  // the drawings do make edges
    }
}

TEST(EdgePhases, CentreRemovalMatchesPlainScan) {
    // Edges of aligned drawings, centres at their ends, their middles and
    // near them.
    std::mt19937 rng(3);
    Pacer never;
    auto fast = std::make_unique<Program>();
    auto plain = std::make_unique<Program>();
    int removed = 0;
    for (int round = 0; round < 200; ++round) {
        // Only the fast table is cleared here. The plain table is rebuilt from it below.
        fast->three.edge3d_cnt = 0;
        aligned_views(*fast, rng);
        fast->settings.isom_mode_run = 2;
        // Edges come from the two-view phase alone in mode 2.
        for (int view : {1, 3, 2}) ASSERT_TRUE(two_view_edges(*fast, view, never));
        ThreeViewTables& t = fast->three;
        // With no edges the loop fills no centres, so the arrays keep earlier values. Both sides
        // receive the same arrays, so the comparison still holds.
        t.arc_cen_cnt = static_cast<std::int16_t>(1 + rng() % 6);
        for (int l = 1; l <= t.arc_cen_cnt && t.edge3d_cnt > 0; ++l) {
            const int i = 1 + static_cast<int>(rng() % t.edge3d_cnt);
            // f places the centre along edge i: at its start, its middle or its end, 0.0005 of the
            // way along, or at 0.3.
            const double f = std::array{0.0, 0.5, 1.0, 0.0005, 0.3}[rng() % 5];
            t.arc_cen_a[l] = t.edge3d(i, 1) + f * (t.edge3d(i, 4) - t.edge3d(i, 1));
            // One time in four b is moved by 0.03, beyond the 0.001 tolerance, so some centres
            // miss.
            t.arc_cen_b[l] = t.edge3d(i, 2) + f * (t.edge3d(i, 5) - t.edge3d(i, 2)) + (rng() % 4 ? 0 : 0.03);
            t.arc_cen_c[l] = t.edge3d(i, 3) + f * (t.edge3d(i, 6) - t.edge3d(i, 3));
        }
        plain->three.edge3d_cnt = 0;
        // push_edge3d copies the rows as they are, with none of add_edge3d's filtering, so the
        // plain table matches the fast one row for row.
        for (int i = 1; i <= t.edge3d_cnt; ++i)
            push_edge3d(plain->three, t.edge3d(i, 1), t.edge3d(i, 2), t.edge3d(i, 3), t.edge3d(i, 4),
                        t.edge3d(i, 5), t.edge3d(i, 6));
        plain->three.arc_cen_cnt = t.arc_cen_cnt;
        plain->three.arc_cen_a = t.arc_cen_a;
        plain->three.arc_cen_b = t.arc_cen_b;
        plain->three.arc_cen_c = t.arc_cen_c;
        const int before = t.edge3d_cnt;
        ASSERT_TRUE(remove_edges_at_arc_centres(*fast, never));
        plain_remove_edges_at_arc_centres(plain->three, 0.001);
        ASSERT_EQ(edges(fast->three), edges(plain->three)) << round;
        removed += before - t.edge3d_cnt;
    }
    EXPECT_GT(removed, 0) << "no centre landed on an edge";  // the cases do remove edges
}

TEST(EdgePhases, AdderMatchesAddEdge3dNearTheTolerance) {
    // Edges and offers on a coarse grid with ends moved across the reach of
    // the on-edge test (squared distance below the tolerance).
    std::mt19937 rng(5);
    // sqrt(0.001) is about 0.03162. A nudge of 0.0316 squares to just under 0.001 and 0.032 to
    // 0.001024, just over it, so ends fall on both sides of the on-edge reach.
    static const double nudge[] = {0, 0, 0.0005, 0.001, 0.02, 0.0316, 0.032, 0.05, -0.0316};
    // The grid is 0, 5 or 10 plus a nudge, so segments share lines and ends often.
    auto c = [&] { return double(rng() % 3) * 5 + nudge[rng() % 9]; };
    auto fast = std::make_unique<Program>();
    auto plain = std::make_unique<Program>();
    for (int round = 0; round < 300; ++round) {
        fast->three.edge3d_cnt = plain->three.edge3d_cnt = 0;
        // Six seed edges go in unfiltered on both sides before any offer.
        for (int k = 0; k < 6; ++k) {
            const double e[6] = {c(), c(), c(), c(), c(), c()};
            push_edge3d(fast->three, e[0], e[1], e[2], e[3], e[4], e[5]);
            push_edge3d(plain->three, e[0], e[1], e[2], e[3], e[4], e[5]);
        }
        // The adder is built over the already seeded fast table. Each of its offers is compared
        // with add_edge3d on the plain table, mode included.
        EdgeAdder adder(fast->three, 0.001);
        for (int k = 0; k < 30; ++k) {
            const double e[6] = {c(), c(), c(), c(), c(), c()};
            const int mode = static_cast<int>(rng() % 3);
            ASSERT_TRUE(adder.add(e[0], e[1], e[2], e[3], e[4], e[5], mode));
            ASSERT_TRUE(add_edge3d(plain->three, e[0], e[1], e[2], e[3], e[4], e[5], 0.001, mode));
            ASSERT_EQ(edges(fast->three), edges(plain->three)) << round << " " << k;
        }
    }
}

}  // namespace
}  // namespace lmx
