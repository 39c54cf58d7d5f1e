// Circle recognition, edge matching across views, arc edges and the circle
// chords and cylinders of the automatic isometric run.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/auto_isometric/wireframe.h"
#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

constexpr int kMaxCircles = 10000;
constexpr int kMaxArcCentres = 10000;
constexpr int kMaxRunChords = 100;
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

bool add(ThreeViewTables& t, const P3& e1, const P3& e2, double tol, int mode) {
    return add_edge3d(t, e1[0], e1[1], e1[2], e2[0], e2[1], e2[2], tol, mode);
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

bool circles_of_view(Program& p, int view) {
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

void delete_circle(ThreeViewTables& t, int i) {
    for (int r = i; r < t.cir3d_cnt; ++r) {
        for (int e = 1; e <= 2; ++e) {
            t.cir3d_a(r, e) = t.cir3d_a(r + 1, e);
            t.cir3d_b(r, e) = t.cir3d_b(r + 1, e);
            t.cir3d_c(r, e) = t.cir3d_c(r + 1, e);
        }
        t.cir3d_r[r] = t.cir3d_r[r + 1];
        t.cir3d_dir[r] = t.cir3d_dir[r + 1];
    }
    --t.cir3d_cnt;
}

}  // namespace

bool circles_double_find(Program& p, const std::function<bool()>& pass) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    auto near_end = [&](int e, int ee, int i, int ie) {
        return std::fabs(t.cir3d_a(e, ee) - t.cir3d_a(i, ie)) < tol &&
               std::fabs(t.cir3d_b(e, ee) - t.cir3d_b(i, ie)) < tol &&
               std::fabs(t.cir3d_c(e, ee) - t.cir3d_c(i, ie)) < tol;
    };
    auto same = [&](int e, int i) {
        return std::fabs(t.cir3d_r[e] - t.cir3d_r[i]) < tol && t.cir3d_dir[e] == t.cir3d_dir[i] &&
               ((near_end(e, 1, i, 1) && near_end(e, 2, i, 2)) ||
                (near_end(e, 1, i, 2) && near_end(e, 2, i, 1)));
    };
    // Each pass takes the first record (then its first partner) that has a
    // partner. The records before the one changed by the last pass had no
    // partner then, so only the changed record can pair with them now.
    int changed = 0;
    for (;;) {
        int pe = 0, pi = 0;
        for (int e = 1; e < changed && !pe; ++e)
            if (same(e, changed)) pe = e, pi = changed;
        for (int e = std::max(changed, 1); e <= t.cir3d_cnt && !pe; ++e)
            for (int i = 1; i <= t.cir3d_cnt; ++i)
                if (i != e && same(e, i)) {
                    pe = e, pi = i;
                    break;
                }
        if (!pe) break;
        t.cir3d_dir[pe] = static_cast<std::int16_t>(-t.cir3d_dir[pe]);
        delete_circle(t, pi);
        changed = pi < pe ? pe - 1 : pe;
        if (!pass()) return false;
    }
    if (!pass()) return false;
    for (int i = 1; i <= t.cir3d_cnt;)
        if (t.cir3d_dir[i] > 0)
            delete_circle(t, i);
        else
            ++i;
    for (int i = 1; i <= t.cir3d_cnt; ++i)
        t.cir3d_dir[i] = static_cast<std::int16_t>(std::abs(t.cir3d_dir[i]));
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

bool confirmed(const ThreeViewTables& t, int view, const P3& e1, const P3& e2, double tol) {
    const int m = missing_of(view);
    const int u = m == 0 ? 1 : 0, w = m == 2 ? 1 : 2;
    auto meet = [&](const P3& a, const P3& b) {
        return std::fabs(a[u] - b[u]) < tol && std::fabs(a[w] - b[w]) < tol;
    };
    int count = 0;
    for (int r = 0; r < t.v3_cnt[view]; ++r) {
        const P3 q3 = end1(t, view, r), q4 = end2(t, view, r);
        count += meet(e1, q3) + meet(e2, q3) + meet(e1, q4) + meet(e2, q4);
        if (count >= 2) return true;
    }
    return false;
}

}  // namespace

bool edges_from_view(Program& p, int view) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const int m = missing_of(view);
    for (int r = 0; r < t.v3_cnt[view]; ++r) {
        for (int n = 1; n <= 2; ++n) {
            P3 e1 = end1(t, view, r), e2 = end2(t, view, r);
            const MatchCase mc = match_case(view, n);
            if (!(std::fabs(e1[mc.k] - e2[mc.k]) > tol)) continue;
            for (int s = 0; s < t.v3_cnt[mc.matching]; ++s) {
                const P3 q3 = end1(t, mc.matching, s), q4 = end2(t, mc.matching, s);
                bool flag = false;
                if (std::fabs(e1[mc.k] - q3[mc.k]) < tol && std::fabs(e2[mc.k] - q4[mc.k]) < tol) {
                    e1[m] = q3[m], e2[m] = q4[m], flag = true;
                }
                if (std::fabs(e1[mc.k] - q4[mc.k]) < tol && std::fabs(e2[mc.k] - q3[mc.k]) < tol) {
                    e1[m] = q4[m], e2[m] = q3[m], flag = true;
                }
                if (flag && confirmed(t, mc.confirm, e1, e2, tol))
                    if (!add(t, e1, e2, tol, 0)) return false;
            }
        }
    }
    return true;
}

bool remove_covered_edges(Program& p, const std::function<bool()>& pass) {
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
        if (deleted && !pass()) return false;
        if (!deleted) {
            ++k;
            m = 1;
        }
    }
    return pass();
}

// ---- Edges from two views ----

bool two_view_edges(Program& p, int view) {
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
    for (int r = 0; r < t.v3_cnt[view]; ++r) {
        const P3 d1 = end1(t, view, r), d2 = end2(t, view, r);
        const double du = std::fabs(d1[u] - d2[u]), dv = std::fabs(d1[v] - d2[v]);
        for (int along : {u, v}) {
            const int flat = along == u ? v : u;
            if (!(std::fabs(d1[along] - d2[along]) > tol && std::fabs(d1[flat] - d2[flat]) < tol))
                continue;
            const int matching = along + 1;  // the view that sees the edge end-on
            for (int s = 0; s < t.v3_cnt[matching]; ++s)
                for (const P3& q : {end1(t, matching, s), end2(t, matching, s)}) {
                    if (!(std::fabs(d1[flat] - q[flat]) < tol)) continue;
                    P3 e1 = d1, e2 = d2;
                    e1[m] = e2[m] = q[m];
                    if (!add(t, e1, e2, tol, mode)) return false;
                }
        }
        if (!(du > tol && dv > tol)) continue;
        auto covers = [&](const P3& a, const P3& b, int rc) {
            double lo = a[rc], hi = b[rc];
            if (lo > hi) std::swap(lo, hi);
            return lo <= d1[rc] && d1[rc] <= hi && lo <= d2[rc] && d2[rc] <= hi;
        };
        for (int s = 0; s < t.v3_cnt[plane]; ++s) {
            const P3 q3 = end1(t, plane, s), q4 = end2(t, plane, s);
            if (!(std::fabs(q3[m] - q4[m]) < tol) || !covers(q3, q4, r_plane)) continue;
            P3 e1 = d1, e2 = d2;
            e1[m] = e2[m] = q3[m];
            for (int c = 0; c < t.v3_cnt[check]; ++c) {
                const P3 c3 = end1(t, check, c), c4 = end2(t, check, c);
                if (std::fabs(c3[m] - e1[m]) < tol && std::fabs(c3[m] - c4[m]) < tol &&
                    covers(c3, c4, r_check))
                    if (!add(t, e1, e2, tol, 2)) return false;
            }
        }
    }
    return true;
}

// ---- Arc edges ----

bool arc_edges_of_view(Program& p, int view) {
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
            if (static_cast<int>(run.size()) > kMaxRunChords || !close_run()) return false;
            run.clear();
            open = false;
        } else if (open) {
            run.push_back(chord(k));
            if (static_cast<int>(run.size()) > kMaxRunChords) return false;
        }
    }
    return true;
}

void remove_edges_at_arc_centres(Program& p) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    const FigTable& e = t.edge3d;
    for (int l = 1; l <= t.arc_cen_cnt; ++l)
        for (int i = 1; i <= t.edge3d_cnt;) {
            if (pt_seg3d_class(e(i, 1), e(i, 2), e(i, 3), e(i, 4), e(i, 5), e(i, 6),
                               t.arc_cen_a[l], t.arc_cen_b[l], t.arc_cen_c[l], tol) == 1)
                delete_edge3d(t, i);
            else
                ++i;
        }
}

// ---- Circle chords and cylinders ----

bool circle_chords(Program& p) {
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

bool circles_to_cylinders(Program& p) {
    ThreeViewTables& t = p.three;
    const double tol = p.settings.isom_tol;
    for (int i = 1; i <= t.cir3d_cnt;)
        if (dist3d(t.cir3d_a(i, 1), t.cir3d_b(i, 1), t.cir3d_c(i, 1), t.cir3d_a(i, 2),
                   t.cir3d_b(i, 2), t.cir3d_c(i, 2)) < tol)
            delete_circle(t, i);
        else
            ++i;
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
