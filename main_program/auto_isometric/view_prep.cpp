// Preparation of the working views and the splitting of their lines.
#include <cmath>
#include <utility>
#include <vector>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

// Line rows start at 0 and arc rows at 1; split_view_lines refuses to append past row 10000, and
// take_arcs refuses to go past arc row 10000.
constexpr int kMaxViewLines = 10001;  // rows 0..10000
constexpr int kMaxArcChords = 10000;  // rows 1..10000
constexpr int kMaxCuts = 100;

// Copies captured view from into working view to: lines with all seven columns, circles with their
// centre and column 3. With turn, each point (x, y) becomes (-y, x), a quarter turn about the
// origin, so (3, 1) goes to (-1, 3).
void copy_view(ThreeViewTables& t, int to, int from, bool turn) {
    t.v3_cnt[to] = t.v3_cnt_org[from];
    for (int r = 0; r < t.v3_cnt[to]; ++r) {
        for (int c = 0; c <= 6; ++c) t.v3_line[to](r, c) = t.v3_line_org[from](r, c);
        if (turn) {
            const double x1 = t.v3_line_org[from](r, 1), y1 = t.v3_line_org[from](r, 2);
            const double x2 = t.v3_line_org[from](r, 3), y2 = t.v3_line_org[from](r, 4);
            const double cx = t.v3_line_org[from](r, 5), cy = t.v3_line_org[from](r, 6);
            t.v3_line[to](r, 1) = -y1;
            t.v3_line[to](r, 2) = x1;
            t.v3_line[to](r, 3) = -y2;
            t.v3_line[to](r, 4) = x2;
            t.v3_line[to](r, 5) = -cy;
            t.v3_line[to](r, 6) = cx;
        }
    }
    t.v3_cir_cnt[to] = t.v3_cir_cnt_org[from];
    for (int r = 1; r <= t.v3_cir_cnt[to]; ++r) {
        const double cx = t.v3_cir_org[from](r, 1), cy = t.v3_cir_org[from](r, 2);
        t.v3_cir[to](r, 1) = turn ? -cy : cx;
        t.v3_cir[to](r, 2) = turn ? cx : cy;
        t.v3_cir[to](r, 3) = t.v3_cir_org[from](r, 3);
    }
}

// Negates x of view 3 when v3_left is 1, else y. col shifts the columns {1, 3, 5} to {2, 4, 6}, so
// both ends and the arc centre are covered.
void mirror_bottom(ThreeViewTables& t) {
    const int col = t.v3_left == 1 ? 0 : 1;  // x (left view) or y
    FigTable& l = t.v3_line[3];
    for (int r = 0; r < t.v3_cnt[3]; ++r)
        for (int c : {1, 3, 5}) l(r, c + col) = -l(r, c + col);
    for (int r = 1; r <= t.v3_cir_cnt[3]; ++r) t.v3_cir[3](r, 1 + col) = -t.v3_cir[3](r, 1 + col);
}

// Counts only the line ends, not arc centres. It starts from row 0, so the view needs at least one
// line.
void extents(ThreeViewTables& t, int v) {
    const FigTable& l = t.v3_line[v];
    t.v3_min_x[v] = t.v3_max_x[v] = l(0, 1);
    t.v3_min_y[v] = t.v3_max_y[v] = l(0, 2);
    for (int r = 0; r < t.v3_cnt[v]; ++r)
        for (int c : {1, 3}) {
            t.v3_min_x[v] = std::min(t.v3_min_x[v], l(r, c));
            t.v3_max_x[v] = std::max(t.v3_max_x[v], l(r, c));
            t.v3_min_y[v] = std::min(t.v3_min_y[v], l(r, c + 1));
            t.v3_max_y[v] = std::max(t.v3_max_y[v], l(r, c + 1));
        }
}

// Arc runs out of the lines; `inside` carries over from view to view.
bool take_arcs(ThreeViewTables& t, int v, bool& inside) {
    FigTable& l = t.v3_line[v];
    FigTable& a = t.v3_arc[v];
    t.v3_arc_cnt[v] = 0;
    int kept = 0;
    // Stored kinds are 2, which opens a run and alone keeps the centre, 1 for a middle chord, and
    // 4, which closes the run.
    auto arc = [&](int r, double kind, bool centre) {
        if (t.v3_arc_cnt[v] >= kMaxArcChords) return false;
        const int k = ++t.v3_arc_cnt[v];
        a(k, 0) = kind;
        for (int c = 1; c <= 4; ++c) a(k, c) = l(r, c);
        if (centre) {
            a(k, 5) = l(r, 5);
            a(k, 6) = l(r, 6);
        }
        return true;
    };
    // Example: rows line, first-arc, chord, last-arc, line give arc rows of kinds 2, 1, 4 and
    // leave two lines in rows 0 and 1. kept never passes r, so packing in place reads each row
    // before it is overwritten. Circle chords outside a run are dropped.
    for (int r = 0; r < t.v3_cnt[v]; ++r) {
        const double kind = l(r, 0);
        if (kind == kKindArcFirst) {
            if (!arc(r, 2, true)) return false;
            inside = true;
        } else if (kind == kKindArcLast) {
            if (!arc(r, 4, false)) return false;
            inside = false;
        } else if (inside) {
            if (!arc(r, 1, false)) return false;
        } else if (kind != kKindCircleChord) {
            for (int c = 0; c <= 4; ++c) l(kept, c) = l(r, c);
            ++kept;
        }
    }
    t.v3_cnt[v] = static_cast<std::int16_t>(kept);
    return true;
}

// Merges line J into line I when they continue one another; true when merged.
bool merge_pair(FigTable& l, int i, int j, double tol) {
    const double x1i = l(i, 1), y1i = l(i, 2), x2i = l(i, 3), y2i = l(i, 4);
    const double x1j = l(j, 1), y1j = l(j, 2), x2j = l(j, 3), y2j = l(j, 4);
    auto same = [tol](double xa, double ya, double xb, double yb) {
        return std::fabs(xa - xb) < tol && std::fabs(ya - yb) < tol;
    };
    // The directions matter only where ends meet.
    const bool meet[4] = {same(x2i, y2i, x1j, y1j), same(x2i, y2i, x2j, y2j), same(x1i, y1i, x2j, y2j),
                          same(x1i, y1i, x1j, y1j)};
    if (!(meet[0] || meet[1] || meet[2] || meet[3])) return false;
    const double ti = vec_ang(x2i - x1i, y2i - y1i);
    const double tj = vec_ang(x2j - x1j, y2j - y1j);
    const double tjr = vec_ang(x1j - x2j, y1j - y2j);
    bool hit = false;
    if (meet[0] && std::fabs(ti - tj) < tol) {
        l(i, 3) = x2j, l(i, 4) = y2j, hit = true;
    }
    if (meet[1] && std::fabs(ti - tjr) < tol) {
        l(i, 3) = x1j, l(i, 4) = y1j, hit = true;
    }
    if (meet[2] && std::fabs(ti - tj) < tol) {
        l(i, 1) = x1j, l(i, 2) = y1j, hit = true;
    }
    if (meet[3] && std::fabs(ti - tjr) < tol) {
        l(i, 1) = x2j, l(i, 2) = y2j, hit = true;
    }
    return hit;
}

void delete_line(ThreeViewTables& t, int v, int j) {
    FigTable& l = t.v3_line[v];
    for (int r = j; r < t.v3_cnt[v] - 1; ++r)
        for (int c = 1; c <= 4; ++c) l(r, c) = l(r + 1, c);
    --t.v3_cnt[v];
}

// Merges collinear continuations. Gives the same result as restarting from
// the first pair after every merge: after (I, J) merges, only pairs with the
// changed line I can newly match, and (K, I) with K < I come first.
bool merge_view(ThreeViewTables& t, int v, double tol, Pacer& pace) {
    FigTable& l = t.v3_line[v];
    int i = 0;
    // pace() is asked once per step; a false ends the merge with false.
    while (i < t.v3_cnt[v] - 1) {
        if (!pace()) return false;
        bool merged = false;
        for (int j = i + 1; j < t.v3_cnt[v]; ++j)
            if (merge_pair(l, i, j, tol)) {
                delete_line(t, v, j);
                merged = true;
                break;
            }
        if (!merged) {
            ++i;
            continue;
        }
        for (int k = 0; k < i; ++k)
            if (merge_pair(l, k, i, tol)) {
                delete_line(t, v, i);
                i = k;
                k = -1;  // line k changed: look back again
            }
    }
    return true;
}

void shift_view(ThreeViewTables& t, int v, double dx, double dy) {
    for (int r = 0; r < t.v3_cnt[v]; ++r)
        for (int c : {1, 3}) {
            t.v3_line[v](r, c) += dx;
            t.v3_line[v](r, c + 1) += dy;
        }
    for (int r = 1; r <= t.v3_arc_cnt[v]; ++r)
        for (int c : {1, 3, 5}) {
            t.v3_arc[v](r, c) += dx;
            t.v3_arc[v](r, c + 1) += dy;
        }
    for (int r = 1; r <= t.v3_cir_cnt[v]; ++r) {
        t.v3_cir[v](r, 1) += dx;
        t.v3_cir[v](r, 2) += dy;
    }
}

}  // namespace

// With v3_left 1, captured views 1 and 2 swap and view 3 is turned; otherwise each view copies
// straight. Extents are taken here, before arc runs are removed, so they include arc chords.
void views_from_captured(Drawing p) {
    ThreeViewTables& t = p.three;
    if (t.v3_left == 1) {
        copy_view(t, 1, 2, false);
        copy_view(t, 2, 1, false);
        copy_view(t, 3, 3, true);
    } else {
        for (int v = 1; v <= 3; ++v) copy_view(t, v, v, false);
    }
    if (t.v3_bottom == 1) mirror_bottom(t);
    for (int v = 1; v <= 3; ++v) extents(t, v);
}

// One flag serves views 1 to 3, so a run still open at the end of one view continues into the
// next.
bool take_arc_runs(Drawing p) {
    bool inside = false;
    for (int v = 1; v <= 3; ++v)
        if (!take_arcs(p.three, v, inside)) return false;
    return true;
}

bool merge_continuations(Drawing p, Pacer& pace) {
    for (int v = 1; v <= 3; ++v)
        if (!merge_view(p.three, v, p.settings.isom_tol, pace)) return false;
    return true;
}

// Example: view 1 spanning x 10..50, y 20..40 moves by (-50, -40) to x -40..0, y -20..0. View 2
// then lies right of the origin and view 3 above it.
void align_views(Drawing p) {
    ThreeViewTables& t = p.three;
    shift_view(t, 1, -t.v3_max_x[1], -t.v3_max_y[1]);
    shift_view(t, 2, -t.v3_min_x[2], -t.v3_max_y[2]);
    shift_view(t, 3, -t.v3_max_x[3], -t.v3_min_y[3]);
}

// The merge's result is not checked, so only an arc-table overflow returns false.
bool prepare_views(Drawing p) {
    views_from_captured(p);
    if (!take_arc_runs(p)) return false;
    Pacer never;
    merge_continuations(p, never);
    align_views(p);
    return true;
}

// Appends the pieces of each original line as new kKindLine rows and keeps the original. Appended
// rows are never tested, since n and k stop at n0.
bool split_view_lines(Drawing p, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    for (int v = 1; v <= 3; ++v) {
        FigTable& l = t.v3_line[v];
        const int n0 = t.v3_cnt[v];
        int last = n0 - 1;
        for (int n = 0; n < n0; ++n) {
            if (!pace()) return false;
            const double x1 = l(n, 1), y1 = l(n, 2), x2 = l(n, 3), y2 = l(n, 4);
            std::vector<std::pair<double, double>> cut;
            const double* row = std::as_const(l).data();
            for (int k = 0; k < n0; ++k, row += l.stride()) {
                if (k == n) continue;
                const double lx1 = row[1], ly1 = row[2], lx2 = row[3], ly2 = row[4];
                if (pt_in_seg(lx1, ly1, x1, y1, x2, y2) && cut.size() < kMaxCuts)
                    cut.emplace_back(lx1, ly1);
                if (pt_in_seg(lx2, ly2, x1, y1, x2, y2) && cut.size() < kMaxCuts)
                    cut.emplace_back(lx2, ly2);
                const GeoPt c = seg_cross(x1, y1, x2, y2, lx1, ly1, lx2, ly2);
                if (!c.found() || cut.size() > 99) continue;
                // A crossing counts only when it lies strictly inside the other line, measured
                // along y for a vertical one and along x otherwise.
                bool inside;
                if (lx1 == lx2)
                    inside = std::min(ly1, ly2) < c.y && c.y < std::max(ly1, ly2);
                else
                    inside = std::min(lx1, lx2) < c.x && c.x < std::max(lx1, lx2);
                if (inside) cut.emplace_back(c.x, c.y);
            }
            if (cut.empty()) continue;
            auto near = [tol](std::pair<double, double> a, double x, double y) {
                return std::fabs(a.first - x) < tol && std::fabs(a.second - y) < tol;
            };
            std::vector<std::pair<double, double>> kept;
            // Cuts within tol of an end of line n, or of an earlier kept cut, are dropped.
            for (const auto& c : cut) {
                bool dup = near(c, x1, y1) || near(c, x2, y2);
                for (const auto& k : kept) dup = dup || near(c, k.first, k.second);
                if (!dup) kept.push_back(c);
            }
            if (kept.empty()) continue;
            auto d = [&](const std::pair<double, double>& c) {
                return dist_2p(x1, y1, c.first, c.second);
            };
            // Sorted by distance from the start end.
            for (bool swapped = true; swapped;) {
                swapped = false;
                for (std::size_t i = 0; i + 1 < kept.size(); ++i)
                    if (d(kept[i + 1]) < d(kept[i])) {
                        std::swap(kept[i], kept[i + 1]);
                        swapped = true;
                    }
            }
            kept.insert(kept.begin(), {x1, y1});
            kept.emplace_back(x2, y2);
            const int m = static_cast<int>(kept.size()) - 1;
            // Every pair of sorted points except the whole line makes a row. One cut P gives A-P
            // and P-B; two cuts P, Q give A-P, A-Q, P-Q, P-B and Q-B.
            for (int j = 0; j < m; ++j)
                for (int k = j + 1; k <= m; ++k) {
                    if (j == 0 && k == m) continue;
                    if (last + 1 >= kMaxViewLines) return false;
                    ++last;
                    l(last, 0) = kKindLine;
                    l(last, 1) = kept[j].first;
                    l(last, 2) = kept[j].second;
                    l(last, 3) = kept[k].first;
                    l(last, 4) = kept[k].second;
                }
        }
        t.v3_cnt[v] = static_cast<std::int16_t>(last + 1);
    }
    return true;
}

}  // namespace lmx
