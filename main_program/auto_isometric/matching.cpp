// Circle recognition, edge matching across views, arc edges and the circle
// chords and cylinders of the automatic isometric run.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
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

// Points hashed by their coordinates, for maps of exact points.
struct PointHash {
    std::size_t operator()(const P3& q) const {
        const std::hash<double> h;
        return (h(q[0]) * 0x9E3779B97F4A7C15ull ^ h(q[1])) * 0xC2B2AE3D27D4EB4Full ^ h(q[2]);
    }
};

void sort_unique(std::vector<int>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The ids within tol of x that `keep` takes, in order, once each.
template <class Keep>
std::vector<int> ids_near(const NearValues& by, double x, double tol, Keep&& keep) {
    std::vector<int> ids;
    by.find(x, tol, ids);
    sort_unique(ids);
    std::erase_if(ids, [&](int id) { return !keep(id); });
    return ids;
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
    // The records with an end near end 1 of record e, in row order, e and the
    // removed ones among them; listed once per point.
    std::unordered_map<P3, std::vector<int>, PointHash> near_point;
    auto candidates = [&](int e) -> const std::vector<int>& {
        const P3& q = rec[e].end[0];
        const auto [it, fresh] = near_point.try_emplace(q);
        std::vector<int>& ids = it->second;
        if (fresh) {
            ends.visit(q[0], q[1], q[2], [&](int id) {
                ids.push_back(id);
                return true;
            });
            sort_unique(ids);
        }
        return ids;
    };
    int changed = 0;
    for (;;) {
        int pe = 0, pi = 0;
        if (changed) {
            for (int e : candidates(changed)) {
                if (e >= changed) break;
                if (rec[e].alive && same(rec[e], rec[changed])) {
                    pe = e, pi = changed;
                    break;
                }
            }
        }
        for (int e = std::max(changed, 1); e <= n && !pe; ++e) {
            if (!rec[e].alive) continue;
            if (!pace()) return false;
            for (int i : candidates(e))
                if (i != e && rec[i].alive && same(rec[e], rec[i])) {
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
    bool confirms(const P3& e1, const P3& e2) {
        const int c = ends_at(e1);
        return c >= 2 || c + ends_at(e2) >= 2;
    }

private:
    // The line ends that meet `a`, counted up to two, once per point.
    int ends_at(const P3& a) {
        const auto [it, fresh] = counted_.try_emplace(P3{a[u_], a[w_], 0});
        int& count = it->second;
        if (fresh)
            near_.visit(a[u_], a[w_], 0, [&](int id) {
                const P3& q = ends_[id / 2][id % 2];
                if (std::fabs(a[u_] - q[u_]) < tol_ && std::fabs(a[w_] - q[w_]) < tol_) ++count;
                return count < 2;
            });
        return count;
    }
    double tol_;
    int u_ = 0, w_ = 0;
    std::vector<std::array<P3, 2>> ends_;
    NearPoints near_;
    std::unordered_map<P3, int, PointHash> counted_;
};

// The lines of a matching view whose ends meet a pair of values of the
// matched coordinate, in either order, listed once per pair.
class MatchView {
public:
    MatchView(const ThreeViewTables& t, int view, int k, double tol) : ends(ends_of(t, view)), k_(k), tol_(tol) {
        for (std::size_t s = 0; s < ends.size(); ++s)
            for (int e = 0; e < 2; ++e) by_end_.add(ends[s][e][k], static_cast<int>(s));
        by_end_.sort();
    }
    // The lines with one end within tol of k1 and the other within tol of
    // k2, in row order.
    const std::vector<int>& at(double k1, double k2) {
        auto [it, fresh] = at_.try_emplace(P3{k1, k2, 0});
        if (fresh)
            it->second = ids_near(by_end_, k1, tol_, [&](int s) {
                const double q3 = ends[s][0][k_], q4 = ends[s][1][k_];
                return (std::fabs(k1 - q3) < tol_ && std::fabs(k2 - q4) < tol_) ||
                       (std::fabs(k1 - q4) < tol_ && std::fabs(k2 - q3) < tol_);
            });
        return it->second;
    }
    const std::vector<std::array<P3, 2>> ends;

private:
    int k_;
    double tol_;
    NearValues by_end_;  // both ends of each line
    std::unordered_map<P3, std::vector<int>, PointHash> at_;
};

}  // namespace

// Each driving line looks only at the matching lines whose ends meet its
// own in the matched coordinate, in row order, and counts the confirming
// ends at each point once, through a hash of the view's ends; an append
// looks only at the edges near the new edge.
bool edges_from_view(Drawing p, int view, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int m = missing_of(view);
    EdgeAdder adder(t, tol);
    const auto drv = ends_of(t, view);
    const MatchCase cases[2] = {match_case(view, 1), match_case(view, 2)};
    MatchView match[2] = {{t, cases[0].matching, cases[0].k, tol}, {t, cases[1].matching, cases[1].k, tol}};
    ConfirmView confirm[2] = {{t, cases[0].confirm, tol}, {t, cases[1].confirm, tol}};
    for (std::size_t r = 0; r < drv.size(); ++r) {
        if (!pace()) return false;
        for (int n = 0; n < 2; ++n) {
            P3 e1 = drv[r][0], e2 = drv[r][1];
            const int k = cases[n].k;
            if (!(std::fabs(e1[k] - e2[k]) > tol)) continue;
            for (int s : match[n].at(e1[k], e2[k])) {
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

// A deletion makes no pair of edges lying on one another and leaves the
// others in their order, so the passes that restart after every deletion
// delete, for each edge still there in row order, the edges still there
// that lie on it. Those pairs are found once through a grid of the edges.
bool remove_covered_edges(Drawing p, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int n = t.edge3d_cnt;
    const EdgeGrid grid(t, views_box(t), tol);
    const double* e = t.edge3d.data();
    const int w = t.edge3d.stride();
    std::vector<std::vector<int>> lying_on(static_cast<std::size_t>(n) + 1);  // rows in order
    for (int m = 1; m <= n; ++m) {
        if (!pace()) return false;
        const double* r = e + m * w;
        grid.any_near(r[1], r[2], r[3], [&](int k) {
            if (k != m && grid.lies_on(k, r + 1, r + 4, tol))
                lying_on[k].push_back(m);
            return false;
        });
    }
    std::vector<char> gone(static_cast<std::size_t>(n) + 1);
    bool go_on = true;
    for (int k = 1; k <= n && go_on; ++k) {
        if (gone[k]) continue;
        for (int m : lying_on[k])
            if (!gone[m]) {
                gone[m] = 1;
                if (!pace.yield_now()) {
                    go_on = false;
                    break;
                }
            }
    }
    delete_edges3d(t, gone);
    return go_on && pace.yield_now();
}

// ---- Edges from two views ----

namespace {

// A number for each value, equal values (as == finds them) sharing one; a
// value equal to nothing (not a number) has one of its own. `count` gets
// the number of numbers.
std::vector<int> value_numbers(const std::vector<double>& values, int& count) {
    std::vector<int> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int i, int j) {
        const bool ni = std::isnan(values[i]), nj = std::isnan(values[j]);
        return ni || nj ? !ni && nj : values[i] < values[j];
    });
    std::vector<int> out(values.size());
    count = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const double x = values[order[k]];
        if (k == 0 || !(x == values[order[k - 1]])) ++count;
        out[order[k]] = count - 1;
    }
    return out;
}

// Values of the missing coordinate already offered for one driving line
// since the edge table last changed, by their numbers: offering one again
// gives the same refusal, so it is skipped.
class Offered {
public:
    explicit Offered(int values) : refused_at_(static_cast<std::size_t>(values), 0) {}
    void table_changed() { ++now_; }
    bool seen(int value) const { return refused_at_[value] == now_; }
    void refused(int value) { refused_at_[value] = now_; }

private:
    std::vector<std::uint32_t> refused_at_;
    std::uint32_t now_ = 1;
};

// The line ends of an end-on view: those taken at a flat value, in row
// order, listed once per value, and the numbers of their missing
// coordinate.
class EndOnView {
public:
    EndOnView(const ThreeViewTables& t, int view, int flat, int m, double tol)
        : ends_(ends_of(t, view)), flat_(flat), tol_(tol) {
        std::vector<double> missing;
        for (std::size_t s = 0; s < ends_.size(); ++s)
            for (int e = 0; e < 2; ++e) {
                by_flat_.add(ends_[s][e][flat], static_cast<int>(2 * s) + e);
                missing.push_back(ends_[s][e][m]);
            }
        by_flat_.sort();
        int count = 0;
        number_ = value_numbers(missing, count);
        offered = Offered(count);
    }
    // The numbers of the missing coordinates offered for the driving line.
    Offered offered{0};
    // Ids 2 s + e of the ends within tol of `value` in the flat coordinate.
    const std::vector<int>& taken_at(double value) {
        auto [it, fresh] = taken_.try_emplace(value);
        if (fresh)
            it->second = ids_near(by_flat_, value, tol_,
                                  [&](int id) { return std::fabs(value - end(id)[flat_]) < tol_; });
        return it->second;
    }
    const P3& end(int id) const { return ends_[id / 2][id % 2]; }
    int number(int id) const { return number_[id]; }

private:
    std::vector<std::array<P3, 2>> ends_;
    int flat_;
    double tol_;
    NearValues by_flat_;
    std::vector<int> number_;
    std::unordered_map<double, std::vector<int>> taken_;
};

}  // namespace

// The end-on cases look only at the line ends taken at the driving line's
// flat value, listed once per value; the inclined case only at the check
// lines at the plane's value, listed once per value; and a candidate
// refused once is not offered again until an edge is appended.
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
    // End-on: the view along + 1, by the flat coordinate.
    std::array<std::optional<EndOnView>, 3> end_on;
    for (int along : {u, v}) end_on[along].emplace(t, along + 1, along == u ? v : u, m, tol);
    // Inclined: plane lines flat in m, numbered by their first end's m; the
    // check lines at each number's value and flat in m.
    const auto plane_ends = ends_of(t, plane);
    std::vector<int> plane_flat;
    std::vector<double> plane_values;
    for (std::size_t s = 0; s < plane_ends.size(); ++s)
        if (std::fabs(plane_ends[s][0][m] - plane_ends[s][1][m]) < tol) {
            plane_flat.push_back(static_cast<int>(s));
            plane_values.push_back(plane_ends[s][0][m]);
        }
    int plane_count = 0;
    const std::vector<int> plane_number = value_numbers(plane_values, plane_count);
    Offered plane_offered(plane_count);
    const auto check_ends = ends_of(t, check);
    NearValues check_by_m;
    for (std::size_t c = 0; c < check_ends.size(); ++c)
        check_by_m.add(check_ends[c][0][m], static_cast<int>(c));
    check_by_m.sort();
    std::vector<std::vector<int>> check_at(static_cast<std::size_t>(plane_count));
    std::vector<char> check_found(static_cast<std::size_t>(plane_count));
    for (std::size_t k = 0; k < plane_flat.size(); ++k) {
        const int n = plane_number[k];
        if (check_found[n]) continue;
        check_found[n] = 1;
        const double value = plane_values[k];
        check_at[n] = ids_near(check_by_m, value, tol, [&](int c) {
            const P3 &c3 = check_ends[c][0], &c4 = check_ends[c][1];
            return std::fabs(c3[m] - value) < tol && std::fabs(c3[m] - c4[m]) < tol;
        });
    }

    auto offer = [&](const P3& d1, const P3& d2, double value, int add_mode, Offered& offered,
                     int number) {
        P3 e1 = d1, e2 = d2;
        e1[m] = e2[m] = value;
        const int before = t.edge3d_cnt;
        if (!add(adder, e1, e2, add_mode)) return false;
        if (t.edge3d_cnt != before)
            offered.table_changed();
        else
            offered.refused(number);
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
            EndOnView& seen = *end_on[along];
            seen.offered.table_changed();
            for (int id : seen.taken_at(d1[flat])) {
                const int n = seen.number(id);
                if (seen.offered.seen(n)) continue;
                if (!pace()) return false;
                if (!offer(d1, d2, seen.end(id)[m], mode, seen.offered, n)) return false;
            }
        }
        if (!(du > tol && dv > tol)) continue;
        auto covers = [&](const P3& a, const P3& b, int rc) {
            double lo = a[rc], hi = b[rc];
            if (lo > hi) std::swap(lo, hi);
            return lo <= d1[rc] && d1[rc] <= hi && lo <= d2[rc] && d2[rc] <= hi;
        };
        plane_offered.table_changed();
        for (std::size_t k = 0; k < plane_flat.size(); ++k) {
            const P3 &q3 = plane_ends[plane_flat[k]][0], &q4 = plane_ends[plane_flat[k]][1];
            const int n = plane_number[k];
            if (!covers(q3, q4, r_plane) || plane_offered.seen(n)) continue;
            if (!pace()) return false;
            // Every accepted check line offers the same edge: the first decides.
            const bool accepted = std::any_of(check_at[n].begin(), check_at[n].end(), [&](int c) {
                return covers(check_ends[c][0], check_ends[c][1], r_check);
            });
            if (!accepted)
                plane_offered.refused(n);
            else if (!offer(d1, d2, q3[m], 2, plane_offered, n))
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

// Every edge through a centre goes, whichever centre deletes it, so the
// centres look only at the edges a grid lists near them.
bool remove_edges_at_arc_centres(Drawing p, Pacer& pace) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const EdgeGrid grid(t, views_box(t), tol);
    const FigTable& e = t.edge3d;
    std::vector<char> gone(static_cast<std::size_t>(t.edge3d_cnt) + 1);
    bool go_on = true;
    for (int l = 1; l <= t.arc_cen_cnt && (go_on = pace()); ++l) {
        const double a = t.arc_cen_a[l], b = t.arc_cen_b[l], c = t.arc_cen_c[l];
        grid.any_near(a, b, c, [&](int i) {
            if (pt_seg3d_class(e(i, 1), e(i, 2), e(i, 3), e(i, 4), e(i, 5), e(i, 6), a, b, c, tol) == 1)
                gone[i] = 1;
            return false;
        });
    }
    delete_edges3d(t, gone);
    return go_on;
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
