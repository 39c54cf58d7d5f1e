// Circle recognition, edge matching across views, arc edges and the circle
// chords and cylinders of the automatic isometric run.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/auto_isometric/run_index.h"
#include "main_program/auto_isometric/wireframe.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

constexpr int kMaxCircles = 10000;
constexpr int kMaxArcCentres = 10000;
constexpr int kMaxWCands = 1000;

using P3 = std::array<double, 3>;  // a, b, c

// The coordinate a view cannot show: 1 front a, 2 side b, 3 top c.
int missing_of(int view) { return view - 1; }

// A view point (x, y) in the 3D frame, the missing coordinate unknown.
P3 map_pt(int view, double x, double y) {
    switch (view) {
        case 1: return {kUnknown3d, -x, y};
        case 2: return {x, kUnknown3d, y};
        default: return {y, -x, kUnknown3d};
    }
}

P3 end1(const ThreeViewTables& t, int v, int r) {
    return map_pt(v, t.v3_line[v](r, 1), t.v3_line[v](r, 2));
}
P3 end2(const ThreeViewTables& t, int v, int r) {
    return map_pt(v, t.v3_line[v](r, 3), t.v3_line[v](r, 4));
}

bool add(EdgeAdder& adder, const P3& e1, const P3& e2, int mode) {
    return adder.add(e1[0], e1[1], e1[2], e2[0], e2[1], e2[2], mode);
}

void sort_unique(std::vector<int>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Both ends of every line of a view in the 3D frame.
std::vector<std::array<P3, 2>> ends_of(const ThreeViewTables& t, int v) {
    std::vector<std::array<P3, 2>> out(static_cast<std::size_t>(std::max<int>(t.v3_cnt[v], 0)));
    for (int r = 0; r < t.v3_cnt[v]; ++r) out[r] = {end1(t, v, r), end2(t, v, r)};
    return out;
}

// ---- Circles ----

struct Partner {
    int view;
    int k_src, d_src;       // 0 x, 1 y of the partner's line end
    double k_sign, d_sign;
    int k0_src;             // 0 cx, 1 cy
    double k0_sign;
};

struct CircleStep {
    int axis;               // 0 a, 1 b, 2 c (also dir - 1)
    Partner first, then;
};

const CircleStep kCircleSteps[4] = {
    {},
    {0, {3, 0, 1, -1, 1, 0, -1}, {2, 1, 0, 1, 1, 1, 1}},
    {1, {3, 1, 0, 1, -1, 0, 1}, {1, 1, 0, 1, -1, 1, 1}},
    {2, {2, 0, 1, 1, 1, 1, 1}, {1, 0, 1, -1, 1, 0, -1}},
};

bool append_circle(ThreeViewTables& t, int view, double cx, double cy, double r, double d1,
                   double d2) {
    if (t.cir3d_cnt >= kMaxCircles) return false;
    const int n = ++t.cir3d_cnt;
    const P3 known = map_pt(view, cx, cy);
    const int axis = kCircleSteps[view].axis;
    for (int e = 1; e <= 2; ++e) {
        P3 q = known;
        q[axis] = e == 1 ? d1 : d2;
        t.cir3d_a(n, e) = q[0];
        t.cir3d_b(n, e) = q[1];
        t.cir3d_c(n, e) = q[2];
    }
    t.cir3d_r[n] = r;
    t.cir3d_dir[n] = static_cast<std::int16_t>(view);
    return true;
}

}  // namespace

bool circles_of_view(Drawing p, int view, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const CircleStep& st = kCircleSteps[view];
    for (int ci = 1; ci <= t.v3_cir_cnt[view]; ++ci) {
        const double cx = t.v3_cir[view](ci, 1), cy = t.v3_cir[view](ci, 2);
        const double r = t.v3_cir[view](ci, 3);
        for (const Partner& w : {st.first, st.then}) {
            const FigTable& l = t.v3_line[w.view];
            const int n = t.v3_cnt[w.view];
            const double k0 = w.k0_sign * (w.k0_src == 0 ? cx : cy);
            const double k1 = k0 + r, k2 = k0 - r;
            // k3, d3, k4, d4 of line i
            auto kd = [&](int i) {
                const double x1 = l(i, 1), y1 = l(i, 2), x2 = l(i, 3), y2 = l(i, 4);
                return std::array<double, 4>{w.k_sign * (w.k_src == 0 ? x1 : y1),
                                             w.d_sign * (w.d_src == 0 ? x1 : y1),
                                             w.k_sign * (w.k_src == 0 ? x2 : y2),
                                             w.d_sign * (w.d_src == 0 ? x2 : y2)};
            };
            // Parallel pair.
            for (int pi = 0; pi < n; ++pi) {
                if (!pace()) return false;
                const auto [k3, d3, k4, d4] = kd(pi);
                if (!(std::fabs(k1 - k3) < tol && std::fabs(k3 - k4) < tol &&
                      std::fabs(d3 - d4) > tol))
                    continue;
                for (int q = 0; q < n; ++q) {
                    if (q == pi) continue;
                    const auto [qk3, qd3, qk4, qd4] = kd(q);
                    if (std::fabs(k2 - qk3) < tol && std::fabs(qk3 - qk4) < tol &&
                        std::fabs(std::fabs(qd3 - qd4) - std::fabs(d3 - d4)) < tol) {
                        if (!append_circle(t, view, cx, cy, r, d3, d4)) return false;
                        break;
                    }
                }
            }
            // Slanted pair.
            for (int pi = 0; pi < n; ++pi) {
                if (!pace()) return false;
                const auto [k3, d3, k4, d4] = kd(pi);
                const bool at3 = std::fabs(k1 - k3) < tol;
                if (!((at3 || std::fabs(k1 - k4) < tol) && std::fabs(d3 - d4) > tol &&
                      std::fabs(k3 - k4) > tol))
                    continue;
                const double d1 = at3 ? d3 : d4, d2 = at3 ? d4 : d3;
                for (int q = 0; q < n; ++q) {
                    if (q == pi) continue;
                    const auto [qk3, qd3, qk4, qd4] = kd(q);
                    if ((std::fabs(k2 - qk3) < tol || std::fabs(k2 - qk4) < tol) &&
                        std::fabs(qk3 - qk4) > tol &&
                        std::fabs(std::fabs(qd3 - qd4) - std::fabs(d1 - d2)) < tol) {
                        if (!append_circle(t, view, cx, cy, r, d1, d1)) return false;
                        break;
                    }
                }
            }
            // Spanning line (loose modes).
            if (p.settings.isom_mode_run == 1 || p.settings.isom_mode_run == 2) {
                for (int pi = 0; pi < n; ++pi) {
                    auto [k3, d3, k4, d4] = kd(pi);
                    if (k3 > k4) std::swap(k3, k4);
                    if (std::fabs(d3 - d4) < tol && k3 <= k1 && k1 <= k4 && k3 <= k2 &&
                        k2 <= k4)
                        if (!append_circle(t, view, cx, cy, r, kd(pi)[1], kd(pi)[1]))
                            return false;
                }
            }
        }
    }
    return true;
}

namespace {

void move_circle(ThreeViewTables& t, int to, int from) {
    for (int e = 1; e <= 2; ++e) {
        t.cir3d_a(to, e) = t.cir3d_a(from, e);
        t.cir3d_b(to, e) = t.cir3d_b(from, e);
        t.cir3d_c(to, e) = t.cir3d_c(from, e);
    }
    t.cir3d_r[to] = t.cir3d_r[from];
    t.cir3d_dir[to] = t.cir3d_dir[from];
}


}  // namespace

// Each pass takes the first record (then its first partner) that has a
// partner. The records before the one changed by the last pass had no
// partner then, so only the changed record can pair with them now. Partners
// are looked up by their ends; removed records are only marked until the
// end.
bool circles_double_find(Drawing p, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int n = t.cir3d_cnt;
    struct Rec {
        std::array<P3, 2> end;
        double r;
        int dir;
        bool alive;
    };
    std::vector<Rec> rec(static_cast<std::size_t>(n) + 1);
    NearPoints ends(tol);
    for (int i = 1; i <= n; ++i) {
        for (int e = 0; e < 2; ++e) {
            rec[i].end[e] = {t.cir3d_a(i, e + 1), t.cir3d_b(i, e + 1), t.cir3d_c(i, e + 1)};
            ends.add(rec[i].end[e][0], rec[i].end[e][1], rec[i].end[e][2], i);
        }
        rec[i].r = t.cir3d_r[i];
        rec[i].dir = t.cir3d_dir[i];
        rec[i].alive = true;
    }
    auto near = [&](const P3& x, const P3& y) {
        return std::fabs(x[0] - y[0]) < tol && std::fabs(x[1] - y[1]) < tol &&
               std::fabs(x[2] - y[2]) < tol;
    };
    auto same = [&](const Rec& e, const Rec& i) {
        return std::fabs(e.r - i.r) < tol && e.dir == i.dir &&
               ((near(e.end[0], i.end[0]) && near(e.end[1], i.end[1])) ||
                (near(e.end[0], i.end[1]) && near(e.end[1], i.end[0])));
    };
    // Living records with an end near end 1 of record e, in row order.
    std::vector<int> cand;
    auto candidates = [&](int e) {
        cand.clear();
        const P3& q = rec[e].end[0];
        ends.visit(q[0], q[1], q[2], [&](int id) {
            if (id != e && rec[id].alive) cand.push_back(id);
            return true;
        });
        sort_unique(cand);
    };
    int changed = 0;
    for (;;) {
        int pe = 0, pi = 0;
        if (changed) {
            candidates(changed);
            for (int e : cand) {
                if (e >= changed) break;
                if (same(rec[e], rec[changed])) {
                    pe = e, pi = changed;
                    break;
                }
            }
        }
        for (int e = std::max(changed, 1); e <= n && !pe; ++e) {
            if (!rec[e].alive) continue;
            if (!pace()) return false;
            candidates(e);
            for (int i : cand)
                if (same(rec[e], rec[i])) {
                    pe = e, pi = i;
                    break;
                }
        }
        if (!pe) break;
        rec[pe].dir = -rec[pe].dir;
        rec[pi].alive = false;
        changed = pe;
        if (!pace.yield_now()) return false;
    }
    if (!pace.yield_now()) return false;
    // The marked records stay, in order, their codes positive again.
    int kept = 0;
    for (int i = 1; i <= n; ++i) {
        if (!rec[i].alive || rec[i].dir > 0) continue;
        ++kept;
        for (int e = 0; e < 2; ++e) {
            t.cir3d_a(kept, e + 1) = rec[i].end[e][0];
            t.cir3d_b(kept, e + 1) = rec[i].end[e][1];
            t.cir3d_c(kept, e + 1) = rec[i].end[e][2];
        }
        t.cir3d_r[kept] = rec[i].r;
        t.cir3d_dir[kept] = static_cast<std::int16_t>(-rec[i].dir);
    }
    t.cir3d_cnt = static_cast<std::int16_t>(kept);
    return true;
}

// ---- Edges across three views ----

namespace {

struct MatchCase {
    int k;         // matched coordinate
    int matching;  // view supplying the missing coordinate
    int confirm;   // view that must show the ends
};

// Cases 1 and 2 per driving view.
MatchCase match_case(int view, int n) {
    switch (view) {
        case 1: return n == 1 ? MatchCase{1, 3, 2} : MatchCase{2, 2, 3};
        case 3: return n == 1 ? MatchCase{1, 1, 2} : MatchCase{0, 2, 1};
        default: return n == 1 ? MatchCase{2, 1, 3} : MatchCase{0, 3, 1};
    }
}

// The line ends of a confirming view, for counting the ends that meet a
// candidate's ends in the two coordinates the view shows.
class ConfirmView {
public:
    ConfirmView(const ThreeViewTables& t, int view, double tol) : tol_(tol), near_(tol) {
        const int m = missing_of(view);
        u_ = m == 0 ? 1 : 0, w_ = m == 2 ? 1 : 2;
        ends_ = ends_of(t, view);
        for (std::size_t r = 0; r < ends_.size(); ++r)
            for (int e = 0; e < 2; ++e)
                near_.add(ends_[r][e][u_], ends_[r][e][w_], 0, static_cast<int>(2 * r) + e);
    }
    // Two coincidences among all line ends and both candidate ends.
    bool confirms(const P3& e1, const P3& e2) const {
        const int c = count(e1, 2);
        return c >= 2 || c + count(e2, 2 - c) >= 2;
    }

private:
    int count(const P3& a, int enough) const {
        int n = 0;
        near_.visit(a[u_], a[w_], 0, [&](int id) {
            const P3& q = ends_[id / 2][id % 2];
            if (std::fabs(a[u_] - q[u_]) < tol_ && std::fabs(a[w_] - q[w_]) < tol_) ++n;
            return n < enough;
        });
        return n;
    }
    double tol_;
    int u_ = 0, w_ = 0;
    std::vector<std::array<P3, 2>> ends_;
    NearPoints near_;
};

// The lines of a matching view by the matched coordinate of each end.
struct MatchView {
    MatchView(const ThreeViewTables& t, int view, int k) : ends(ends_of(t, view)) {
        for (std::size_t s = 0; s < ends.size(); ++s) {
            by_end1.add(ends[s][0][k], static_cast<int>(s));
            by_end2.add(ends[s][1][k], static_cast<int>(s));
        }
        by_end1.sort();
        by_end2.sort();
    }
    std::vector<std::array<P3, 2>> ends;
    NearValues by_end1, by_end2;
};

}  // namespace

// Each driving line looks only at the matching lines whose ends can meet its
// own in the matched coordinate, in row order, and counts the confirming
// ends through a hash of the view's ends; an append looks only at the edges
// near the new edge.
bool edges_from_view(Drawing p, int view, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int m = missing_of(view);
    EdgeAdder adder(t, tol);
    const auto drv = ends_of(t, view);
    const MatchCase cases[2] = {match_case(view, 1), match_case(view, 2)};
    const MatchView match[2] = {{t, cases[0].matching, cases[0].k}, {t, cases[1].matching, cases[1].k}};
    const ConfirmView confirm[2] = {{t, cases[0].confirm, tol}, {t, cases[1].confirm, tol}};
    std::vector<int> hits;
    for (std::size_t r = 0; r < drv.size(); ++r) {
        if (!pace()) return false;
        for (int n = 0; n < 2; ++n) {
            P3 e1 = drv[r][0], e2 = drv[r][1];
            const int k = cases[n].k;
            if (!(std::fabs(e1[k] - e2[k]) > tol)) continue;
            hits.clear();
            match[n].by_end1.find(e1[k], tol, hits);
            match[n].by_end2.find(e1[k], tol, hits);
            sort_unique(hits);
            for (int s : hits) {
                if (!pace()) return false;
                const P3& q3 = match[n].ends[s][0];
                const P3& q4 = match[n].ends[s][1];
                bool flag = false;
                if (std::fabs(e1[k] - q3[k]) < tol && std::fabs(e2[k] - q4[k]) < tol) {
                    e1[m] = q3[m], e2[m] = q4[m], flag = true;
                }
                if (std::fabs(e1[k] - q4[k]) < tol && std::fabs(e2[k] - q3[k]) < tol) {
                    e1[m] = q4[m], e2[m] = q3[m], flag = true;
                }
                if (flag && confirm[n].confirms(e1, e2))
                    if (!add(adder, e1, e2, 0)) return false;
            }
        }
    }
    return true;
}

bool remove_covered_edges(Drawing p, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const FigTable& e = t.edge3d;
    // Resumes where a deletion happened: deleting rows makes no new pair lie
    // on one another, so the earlier pairs need not be looked at again.
    int k = 1, m = 1;
    while (k <= t.edge3d_cnt) {
        bool deleted = false;
        for (; m <= t.edge3d_cnt; ++m) {
            if (m == k) continue;
            if (!pace()) return false;
            const int c1 = pt_seg3d_class(e(k, 1), e(k, 2), e(k, 3), e(k, 4), e(k, 5), e(k, 6),
                                          e(m, 1), e(m, 2), e(m, 3), tol);
            const int c2 = pt_seg3d_class(e(k, 1), e(k, 2), e(k, 3), e(k, 4), e(k, 5), e(k, 6),
                                          e(m, 4), e(m, 5), e(m, 6), tol);
            if (c1 == 1 && c2 == 1) {
                delete_edge3d(t, m);
                if (m < k) --k;
                deleted = true;
                break;
            }
        }
        if (deleted && !pace.yield_now()) return false;
        if (!deleted) {
            ++k;
            m = 1;
        }
    }
    return pace.yield_now();
}

// ---- Edges from two views ----

namespace {

// Values of the missing coordinate already offered for one driving line
// since the edge table last changed: offering one again gives the same
// refusal, so it is skipped.
class Offered {
public:
    void table_changed() { values_.clear(); }
    bool seen(double v) const { return values_.count(v) != 0; }
    void refused(double v) { values_.insert(v); }

private:
    std::unordered_set<double> values_;
};

}  // namespace

// The end-on cases look only at the line ends whose flat coordinate can
// meet the driving line's, the inclined case only at the check lines at the
// plane's value, and a candidate refused once is not offered again until an
// edge is appended.
bool two_view_edges(Drawing p, int view, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int mode = p.settings.isom_mode_run;
    const int m = missing_of(view);
    // The two known coordinates of the driving view.
    const int u = m == 0 ? 1 : 0, v = m == 2 ? 1 : 2;
    // Plane view and check view of the inclined case.
    const int plane = view == 1 ? 3 : 1;
    const int check = 6 - view - plane;
    const int r_plane = 3 - m - missing_of(plane);  // range coordinate in the plane view
    const int r_check = 3 - m - missing_of(check);
    EdgeAdder adder(t, tol);
    const auto drv = ends_of(t, view);
    // End-on: the ends of the view along+1 by the flat coordinate; id 2s + end.
    std::array<std::vector<std::array<P3, 2>>, 3> seen_end_on;
    std::array<NearValues, 3> by_flat;
    for (int along : {u, v}) {
        const int flat = along == u ? v : u;
        seen_end_on[along] = ends_of(t, along + 1);
        for (std::size_t s = 0; s < seen_end_on[along].size(); ++s)
            for (int e = 0; e < 2; ++e)
                by_flat[along].add(seen_end_on[along][s][e][flat], static_cast<int>(2 * s) + e);
        by_flat[along].sort();
    }
    // Inclined: plane lines flat in m; check lines by their first end's m.
    const auto plane_ends = ends_of(t, plane);
    std::vector<int> plane_flat;
    for (std::size_t s = 0; s < plane_ends.size(); ++s)
        if (std::fabs(plane_ends[s][0][m] - plane_ends[s][1][m]) < tol)
            plane_flat.push_back(static_cast<int>(s));
    const auto check_ends = ends_of(t, check);
    NearValues check_by_m;
    for (std::size_t c = 0; c < check_ends.size(); ++c)
        check_by_m.add(check_ends[c][0][m], static_cast<int>(c));
    check_by_m.sort();

    std::vector<int> hits;
    Offered offered;
    auto offer = [&](const P3& d1, const P3& d2, double value, int add_mode) {
        P3 e1 = d1, e2 = d2;
        e1[m] = e2[m] = value;
        const int before = t.edge3d_cnt;
        if (!add(adder, e1, e2, add_mode)) return false;
        if (t.edge3d_cnt != before)
            offered.table_changed();
        else
            offered.refused(value);
        return true;
    };
    for (std::size_t r = 0; r < drv.size(); ++r) {
        if (!pace()) return false;
        const P3 &d1 = drv[r][0], &d2 = drv[r][1];
        const double du = std::fabs(d1[u] - d2[u]), dv = std::fabs(d1[v] - d2[v]);
        for (int along : {u, v}) {
            const int flat = along == u ? v : u;
            if (!(std::fabs(d1[along] - d2[along]) > tol && std::fabs(d1[flat] - d2[flat]) < tol))
                continue;
            hits.clear();
            by_flat[along].find(d1[flat], tol, hits);
            std::sort(hits.begin(), hits.end());
            offered.table_changed();
            for (int id : hits) {
                const P3& q = seen_end_on[along][id / 2][id % 2];
                if (!(std::fabs(d1[flat] - q[flat]) < tol) || offered.seen(q[m])) continue;
                if (!pace()) return false;
                if (!offer(d1, d2, q[m], mode)) return false;
            }
        }
        if (!(du > tol && dv > tol)) continue;
        auto covers = [&](const P3& a, const P3& b, int rc) {
            double lo = a[rc], hi = b[rc];
            if (lo > hi) std::swap(lo, hi);
            return lo <= d1[rc] && d1[rc] <= hi && lo <= d2[rc] && d2[rc] <= hi;
        };
        offered.table_changed();
        for (int s : plane_flat) {
            const P3 &q3 = plane_ends[s][0], &q4 = plane_ends[s][1];
            if (!covers(q3, q4, r_plane) || offered.seen(q3[m])) continue;
            if (!pace()) return false;
            // Every accepted check line offers the same edge: the first decides.
            hits.clear();
            check_by_m.find(q3[m], tol, hits);
            std::sort(hits.begin(), hits.end());
            bool accepted = false;
            for (int c : hits) {
                const P3 &c3 = check_ends[c][0], &c4 = check_ends[c][1];
                if (std::fabs(c3[m] - q3[m]) < tol && std::fabs(c3[m] - c4[m]) < tol &&
                    covers(c3, c4, r_check)) {
                    accepted = true;
                    break;
                }
            }
            if (!accepted)
                offered.refused(q3[m]);
            else if (!offer(d1, d2, q3[m], 2))
                return false;
        }
    }
    return true;
}

// ---- Arc edges ----

bool arc_edges_of_view(Drawing p, int view, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int w = missing_of(view);
    const int pc = w == 0 ? 1 : 0, qc = w == 2 ? 1 : 2;  // p and q in frame order
    const FigTable& arc = t.v3_arc[view];
    const FigTable& e = t.edge3d;
    std::vector<std::array<double, 4>> run;  // p1, q1, p2, q2 per chord
    bool open = false;
    double cx = 0, cy = 0;
    auto chord = [&](int k) {
        const P3 a = map_pt(view, arc(k, 1), arc(k, 2)), b = map_pt(view, arc(k, 3), arc(k, 4));
        return std::array<double, 4>{a[pc], a[qc], b[pc], b[qc]};
    };
    auto close_run = [&]() {
        const double e1p = run.front()[0], e1q = run.front()[1];
        const double e2p = run.back()[2], e2q = run.back()[3];
        std::vector<double> cand;
        for (int i = 1; i <= t.edge3d_cnt; ++i) {
            const bool along = std::fabs(e(i, 1 + w) - e(i, 4 + w)) > tol;
            if (p.settings.isom_mode_run == 0 && !along) continue;
            auto meets = [&](double pp, double qq, int col) {
                return std::fabs(pp - e(i, col + pc)) < tol && std::fabs(qq - e(i, col + qc)) < tol;
            };
            if (meets(e1p, e1q, 1)) cand.push_back(e(i, 1 + w));
            if (meets(e2p, e2q, 1)) cand.push_back(e(i, 1 + w));
            if (meets(e1p, e1q, 4)) cand.push_back(e(i, 4 + w));
            if (meets(e2p, e2q, 4)) cand.push_back(e(i, 4 + w));
            if (static_cast<int>(cand.size()) > kMaxWCands) return false;
        }
        std::vector<double> ws;
        for (double c : cand) {
            bool dup = false;
            for (double k : ws) dup = dup || std::fabs(k - c) < tol;
            if (!dup) ws.push_back(c);
        }
        for (double wv : ws) {
            for (const auto& ch : run) {
                P3 a{}, b{};
                a[pc] = ch[0], a[qc] = ch[1], a[w] = wv;
                b[pc] = ch[2], b[qc] = ch[3], b[w] = wv;
                if (!push_edge3d(t, a[0], a[1], a[2], b[0], b[1], b[2])) return false;
            }
            if (t.arc_cen_cnt >= kMaxArcCentres) return false;
            const int n = ++t.arc_cen_cnt;
            P3 c = map_pt(view, cx, cy);
            c[w] = wv;
            t.arc_cen_a[n] = c[0];
            t.arc_cen_b[n] = c[1];
            t.arc_cen_c[n] = c[2];
        }
        return true;
    };
    for (int k = 1; k <= t.v3_arc_cnt[view]; ++k) {
        const double kind = arc(k, 0);
        if (kind == 2) {
            run.assign(1, chord(k));
            open = true;
            cx = arc(k, 5), cy = arc(k, 6);
        } else if (kind == 4) {
            if (!open) run.clear();
            run.push_back(chord(k));
            if (!pace() || !close_run()) return false;
            run.clear();
            open = false;
        } else if (open) {
            run.push_back(chord(k));
        }
    }
    return true;
}

bool remove_edges_at_arc_centres(Drawing p, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const FigTable& e = t.edge3d;
    for (int l = 1; l <= t.arc_cen_cnt; ++l)
        for (int i = 1; i <= t.edge3d_cnt;) {
            if (!pace()) return false;
            if (pt_seg3d_class(e(i, 1), e(i, 2), e(i, 3), e(i, 4), e(i, 5), e(i, 6),
                               t.arc_cen_a[l], t.arc_cen_b[l], t.arc_cen_c[l], tol) == 1)
                delete_edge3d(t, i);
            else
                ++i;
        }
    return true;
}

// ---- Circle chords and cylinders ----

bool circle_chords(Drawing p) {
    ThreeViewTables& t = p.three;
    const int div = p.settings.cir_div;
    const double s = deg2rad(360) / div;
    for (int n = 1; n <= t.cir3d_cnt; ++n)
        for (int end = 1; end <= 2; ++end) {
            const double a = t.cir3d_a(n, end), b = t.cir3d_b(n, end), c = t.cir3d_c(n, end);
            const double r = t.cir3d_r[n];
            auto pt = [&](double th) -> P3 {
                switch (t.cir3d_dir[n]) {
                    case 1: return {a, b + r * std::cos(th), c + r * std::sin(th)};
                    case 2: return {a + r * std::cos(th), b, c + r * std::sin(th)};
                    default: return {a + r * std::cos(th), b + r * std::sin(th), c};
                }
            };
            for (int h = 0; h < div; ++h) {
                const P3 u = pt(h * s), v = pt((h + 1) * s);
                if (!push_edge3d(t, u[0], u[1], u[2], v[0], v[1], v[2])) return false;
            }
        }
    return true;
}

bool circles_to_cylinders(Drawing p) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    // The flat circles go, the others close up in order.
    int kept = 0;
    for (int i = 1; i <= t.cir3d_cnt; ++i)
        if (!(dist3d(t.cir3d_a(i, 1), t.cir3d_b(i, 1), t.cir3d_c(i, 1), t.cir3d_a(i, 2),
                     t.cir3d_b(i, 2), t.cir3d_c(i, 2)) < tol))
            move_circle(t, ++kept, i);
    t.cir3d_cnt = static_cast<std::int16_t>(kept);
    if (t.edge3d_cnt + 2 * t.cir3d_cnt > kMaxDisplayRows) return false;
    t.cyl3d_cnt = t.cir3d_cnt;
    for (int i = 1; i <= t.cir3d_cnt; ++i) {
        t.cyl3d(i, 1) = t.cir3d_a(i, 1);
        t.cyl3d(i, 2) = t.cir3d_b(i, 1);
        t.cyl3d(i, 3) = t.cir3d_c(i, 1);
        t.cyl3d(i, 4) = t.cir3d_a(i, 2);
        t.cyl3d(i, 5) = t.cir3d_b(i, 2);
        t.cyl3d(i, 6) = t.cir3d_c(i, 2);
        t.cyl3d(i, 7) = t.cir3d_r[i];
    }
    return true;
}

}  // namespace lmx
