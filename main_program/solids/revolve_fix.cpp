/*
 * Removes hidden lines from a solid made by revolving the profile in rot_sect. For each profile
 * line, rot_hidden_fiX builds a ring at each end (radius |y|, position x). rot_tangent works out
 * whether one ring lies inside the other, finds the tangent indices and trims ring 1.
 * rot_outl_build joins what remains into a silhouette polygon in outl_line, and rot_vis_clip cuts
 * the lines that earlier segments collected in rot_vis against it. The segment's own ring rows and
 * tangent lines are appended only after that, and rot_fix_frame finally copies rot_vis into
 * tmp_dat. rot_tangent first saves the inside flags and tangent indices as prev_*, so
 * rot_joint_trim can compare each segment with the one before.
 */
#include "main_program/solids/revolve_fix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"
#include "main_program/solids/revolve.h"

namespace lmx {

namespace {

// Coordinates closer than this count as equal: in the radius-change test, the continuation tests
// and the clip's tag comparison.
constexpr double kSeg = 1e-9;

using Range = std::pair<int, int>;  // inclusive; empty when the end is below the start

// Ring table rebuilt in place from its own rows, ranges taken in order.
// Rows outside the ring are skipped.
void compact(FigTable& t, std::int16_t& cnt, std::initializer_list<Range> ranges) {
    // Rows are copied out before any is written back, so ranges may overlap or reorder rows
    // without reading a row that was already overwritten. A range whose end is below its start
    // adds nothing, and a negative start counts from 0. Example: cnt 13 with ranges {1,3},{9,12}
    // makes rows 1,2,3,9,10,11,12 the new rows 0..6, and cnt becomes 7.
    std::vector<std::array<double, 5>> kept;
    const int n = cnt;
    for (const auto& [a, b] : ranges)
        for (int i = std::max(a, 0); i <= b && i < n; ++i)
            kept.push_back({t(i, 0), t(i, 1), t(i, 2), t(i, 3), t(i, 4)});
    // The result is capped at the table's row count, and cnt follows the capped size.
    const int m = std::min<int>(static_cast<int>(kept.size()), t.rows());
    for (int i = 0; i < m; ++i)
        for (int c = 0; c < 5; ++c) t(i, c) = kept[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
    cnt = static_cast<std::int16_t>(m);
}

// Ring-2 rows appended to the silhouette.
void append_ring2(SolidsTables& solids, std::initializer_list<Range> ranges) {
    // Only rows below ring2_cnt are taken, and columns 1..4 become one silhouette line each; the
    // tag column is not carried.
    SolidsTables& s = solids;
    for (const auto& [a, b] : ranges)
        for (int i = std::max(a, 0); i <= b && i < s.ring2_cnt; ++i)
            s.outl_line.append_line(s.ring2_line(i, 1), s.ring2_line(i, 2), s.ring2_line(i, 3),
                                    s.ring2_line(i, 4));
}

// Moves every row up one place, so row 0 (the centre row that the containment loops skip) is lost.
// A count of 0 stays 0.
void drop_centre(FigTable& t, std::int16_t& cnt) {
    for (int i = 1; i < cnt; ++i)
        for (int c = 0; c < 5; ++c) t(i - 1, c) = t(i, c);
    if (cnt > 0) --cnt;
}

bool face_tilted(Drawing p) {
    // Plane 3 judges tilt by y_rot and every other plane by z_rot; any nonzero angle counts as
    // tilted.
    return p.mode.act_plane == 3 ? p.proj.y_rot != 0.0 : p.proj.z_rot != 0.0;
}

// A placed ring from ptid into `t`.
void take_ring(Drawing p, FigTable& t, std::int16_t& cnt) {
    // As many rows as ptid holds, but no more than the target table has.
    const int n = std::min(wk_rows(p.fig), t.rows());
    for (int i = 0; i < n; ++i) {
        t(i, 0) = p.fig.ptid(i, 0);
        for (int c = 1; c <= 4; ++c) t(i, c) = p.fig.ptid(i, c);
    }
    cnt = static_cast<std::int16_t>(n);
}

void build_ring(const Redraw& r, double y, double x, FigTable& t, std::int16_t& cnt) {
    // ring_rad and ring_pos must be set before fix_ring_make reads them. A negative y gives the
    // same ring as its absolute value.
    r.p.solids.ring_rad = std::fabs(y);
    r.p.solids.ring_pos = x;
    fix_ring_make(r.p);
    // create_pti and ring_place project and place the ring; the placed result is only in ptid
    // until take_ring copies it out.
    create_pti(r);
    ring_place(r);
    take_ring(r.p, t, cnt);
}

void put_vis(SolidsTables& solids, double tag, double x1, double y1, double x2, double y2) {
    auto row = solids.rot_vis.append_row();
    // An empty row means rot_vis is full, and the line is dropped without notice.
    if (row.empty()) return;
    row[0] = tag;
    row[1] = x1;
    row[2] = y1;
    row[3] = x2;
    row[4] = y2;
}

// True for the final profile line, which guards the look-ahead at row s+1 in rot_tangent.
bool last_line(const SolidsTables& solids, int s) { return s + 1 >= solids.rot_sect_cnt; }

}  // namespace

// ---- Frame ----

void rot_fix_frame(const Redraw& r, const std::function<void(int)>& segment) {
    Drawing p = r.p;
    SolidsTables& s = p.solids;
    const auto& h = s.hooks;
    // The count is clamped to the table's rows, so a count that is too large or negative cannot
    // index past it.
    const int n = std::clamp<int>(s.rot_sect_cnt, 0, s.rot_sect.rows());
    if (h.busy_cursor) h.busy_cursor(true);
    if (h.progress) h.progress(true, n, 0);
    s.rot_vis.clear();
    p.proj.loop_i = 0;
    for (int i = 0; i < n; ++i) {
        if (h.progress) h.progress(true, n, i);
        segment(i);
        // loop_i is reset after every call, so each call of segment starts with loop_i equal to
        // its index, whatever the previous call left there.
        p.proj.loop_i = static_cast<std::int16_t>(i + 1);
    }
    if (h.progress) h.progress(false, n, 0);
    // rot_vis goes into tmp_dat only up to the first row that tmp_dat cannot take.
    for (int i = 0; i < s.rot_vis_cnt; ++i) {
        auto row = p.fig.tmp_dat.append_row();
        if (row.empty()) break;
        for (int c = 0; c <= 4; ++c) row[static_cast<std::size_t>(c)] = s.rot_vis(i, c);
    }
    if (h.busy_cursor) h.busy_cursor(false);
}

// ---- Kind 0 ----

void rot_hidden_fiX(const Redraw& r) {
    Drawing p = r.p;
    SolidsTables& s = p.solids;
    rot_fix_frame(r, [&](int seg) {
        const FigTable& t = s.rot_sect;
        const double x1 = t(seg, 1), y1 = t(seg, 2), x2 = t(seg, 3), y2 = t(seg, 4);
        // 1 for a frustum or cone segment, 0 when both ends have the same radius. Example: y1 2
        // and y2 5 give 1.
        s.rad_change = std::fabs(y1 - y2) >= kSeg ? 1 : 0;
        // Both rings use loop_i's profile line in fix_ring_make, so rad0_start and rad0_end refer
        // to this segment.
        build_ring(r, y1, x1, s.ring1_line, s.ring1_cnt);
        build_ring(r, y2, x2, s.ring2_line, s.ring2_cnt);
        rot_tangent(p, seg);
        // Ring 2 keeps its centre row unless ring 1 turned out to lie inside it.
        const bool ring2_centre = !(s.rad_change == 1 && s.ring1_inside == 1);
        // The silhouette is built after rot_tangent has trimmed ring 1, and it clips only lines
        // from earlier segments, because this segment's lines are appended after the clip.
        rot_outl_build(p);
        rot_vis_clip(p.solids, x1);
        // Ring 2 is not drawn when the end radius is zero or when the next profile line starts
        // where this one ends.
        if (s.rad0_end == 1 || s.seg_continues == 1) s.ring2_cnt = 0;
        // A zero start radius makes ring 1 a point, so nothing of it is drawn; otherwise its joint
        // with the previous chord is trimmed.
        if (s.rad0_start == 1)
            s.ring1_cnt = 0;
        else
            rot_joint_trim(p, seg);
        for (int i = 0; i < s.ring1_cnt; ++i)
            put_vis(p.solids, x1, s.ring1_line(i, 1), s.ring1_line(i, 2), s.ring1_line(i, 3), s.ring1_line(i, 4));
        // Starting at 1 skips ring 2's centre row. When ring 1 is inside ring 2, drop_centre has
        // already removed that row, so the loop starts at 0.
        for (int i = ring2_centre ? 1 : 0; i < s.ring2_cnt; ++i)
            put_vis(p.solids, x2, s.ring2_line(i, 1), s.ring2_line(i, 2), s.ring2_line(i, 3), s.ring2_line(i, 4));
        // Tangent lines belong only to a segment where neither ring lies inside the other.
        if (s.ring1_inside == 0 && s.ring2_inside == 0)
            for (const auto& l : s.tan_line) put_vis(p.solids, x1, l[1], l[2], l[3], l[4]);
    });
}

// ---- Tangents and silhouette ----

void tan_line_set(SolidsTables& solids) {
    SolidsTables& s = solids;
    // Each tangent line runs from row i of ring 1 to row i of ring 2, using columns 1 and 2 of
    // each. An index outside ring 1's rows leaves that tan_line unchanged.
    const std::int16_t idx[2] = {s.tan_idx0, s.tan_idx1};
    for (int k = 0; k < 2; ++k) {
        const int i = idx[k];
        if (i < 0 || i >= s.ring1_line.rows()) continue;
        s.tan_line[static_cast<std::size_t>(k)] = {0, s.ring1_line(i, 1), s.ring1_line(i, 2),
                                                   s.ring2_line(i, 1), s.ring2_line(i, 2)};
    }
}

void rot_tangent(Drawing p, int seg) {
    SolidsTables& s = p.solids;
    const FigTable& t = s.rot_sect;
    s.prev_ring1_inside = s.ring1_inside;
    s.prev_ring2_inside = s.ring2_inside;
    s.prev_tan_idx0 = s.tan_idx0;
    s.prev_tan_idx1 = s.tan_idx1;
    s.seg_continues = 0;
    FigTable& r1 = s.ring1_line;
    FigTable& r2 = s.ring2_line;

    if (s.rad_change == 0) {
        s.ring1_inside = 0;
        s.ring2_inside = 0;
        // The ring is split into two halves around m, and the point farthest from row 0 is found
        // in each. Example: ring1_cnt 13 gives m 7, so rows 0..6 are searched upward and rows
        // 12..7 downward. The strict > keeps the first maximum met in each direction.
        const int m = s.ring1_cnt / 2 + 1;
        const double cx = r1(0, 1), cy = r1(0, 2);
        double far0 = 0, far1 = 0;
        int i0 = 0, i1 = 0;
        for (int i = 0; i < m && i < s.ring1_cnt; ++i) {
            const double d = dist_2p(cx, cy, r1(i, 1), r1(i, 2));
            if (d > far0) { far0 = d; i0 = i; }
        }
        for (int j = s.ring1_cnt - 1; j >= m; --j) {
            const double d = dist_2p(cx, cy, r1(j, 1), r1(j, 2));
            if (d > far1) { far1 = d; i1 = j; }
        }
        s.tan_idx0 = static_cast<std::int16_t>(i0);
        s.tan_idx1 = static_cast<std::int16_t>(i1);
        tan_line_set(p.solids);
        // True when tan_idx0 lies in the first quarter of the ring. Example: ring1_cnt 13 gives
        // 13/4+1 = 4, so the condition holds for tan_idx0 up to 3.
        const bool quarter = s.ring1_cnt / 4 + 1 > s.tan_idx0;
        const bool tilted = face_tilted(p);
        // The plane and the tilt decide which part of ring 1 survives. ring1_keep_outer keeps rows
        // 1..lo-1 and hi..end, while del_st_2to1 keeps rows lo..hi-1.
        switch (p.mode.act_plane) {
            case 1:
            case 2:
                if (tilted)
                    quarter ? del_st_2to1(p.solids) : ring1_keep_outer(p.solids);
                else
                    p.mode.act_plane == 1 ? ring1_keep_outer(p.solids) : del_st_2to1(p.solids);
                break;
            case 3:
                if (tilted && quarter)
                    ring1_keep_outer(p.solids);
                else
                    del_st_2to1(p.solids);
                break;
            default:
                break;
        }
        // For equal radii, the next line continues this one only if both its start y and its start
        // x match this line's end.
        if (!last_line(p.solids, seg) && std::fabs(t(seg + 1, 2) - t(seg, 4)) < kSeg &&
            std::fabs(t(seg, 3) - t(seg + 1, 1)) < kSeg)
            s.seg_continues = 1;
        return;
    }

    // Both flags start at 1 and are cleared by the first point that fails the test.
    s.ring1_inside = 1;
    s.ring2_inside = 1;
    // A zero end radius makes ring 2 a point, so ring 1 cannot lie inside it.
    if (s.rad0_end == 1) {
        s.ring1_inside = 0;
    } else {
        const EdgeTable ring2(r2);
        for (int i = 1; i < s.ring1_cnt; ++i)
            if (!in_chk_t3(ring2, s.ring2_cnt, r1(i, 1), r1(i, 2))) {
                s.ring1_inside = 0;
                break;
            }
    }
    // With ring 1 inside ring 2, ring 1 is not drawn and ring 2 drops its centre row. ring2_inside
    // stays 1, so later code sees both flags set.
    if (s.ring1_inside == 1) {
        s.ring1_cnt = 0;
        drop_centre(r2, s.ring2_cnt);
    } else {
        if (s.rad0_start == 1) {
            s.ring2_inside = 0;
        } else {
            const EdgeTable ring1(r1);
            for (int i = 1; i < s.ring2_cnt; ++i)
                if (!in_chk_t2(ring1, s.ring1_cnt, r2(i, 1), r2(i, 2))) {
                    s.ring2_inside = 0;
                    break;
                }
        }
        // With ring 2 inside ring 1, ring 1 drops its centre row, which moves every ring 1 index
        // down by one for the joint trims.
        if (s.ring2_inside == 1) drop_centre(r1, s.ring1_cnt);
    }
    if (s.ring1_inside == 0 && s.ring2_inside == 0) {
        // The extremes start at 0, so only rows with a negative angle u can become lo and only
        // rows with a positive u can become hi. If no row qualifies, the index stays 0.
        double lo_u = 0, hi_u = 0;
        int lo = 0, hi = 0;
        const int n = std::min(s.ring1_cnt, s.ring2_cnt);
        for (int i = 1; i < n; ++i) {
            const double u = ang_2p_rot(r2(i, 1), r2(i, 2), r1(i, 1), r1(i, 2), p.proj.ofs_ang);
            if (u < lo_u) { lo_u = u; lo = i; }
            if (u > hi_u) { hi_u = u; hi = i; }
        }
        // Whether the radius grows decides which extreme becomes tan_idx0, and so which arc
        // ring1_keep_arc keeps.
        const bool grows = std::fabs(t(seg, 4)) >= std::fabs(t(seg, 2));
        s.tan_idx0 = static_cast<std::int16_t>(grows ? lo : hi);
        s.tan_idx1 = static_cast<std::int16_t>(grows ? hi : lo);
        tan_line_set(p.solids);
        ring1_keep_arc(p.solids);
    }
    // For a changing radius, only the y values are compared to decide continuation; x is not
    // checked here, unlike the equal-radius case.
    if (!last_line(p.solids, seg) && std::fabs(t(seg + 1, 2) - t(seg, 4)) < kSeg) s.seg_continues = 1;
}

void rot_outl_build(Drawing p) {
    SolidsTables& s = p.solids;
    // The polygon is built in order: ring 1, tangent 0, part of ring 2, tangent 1.
    s.outl_line.clear();
    if (s.ring1_inside == 0)
        for (int i = 0; i < s.ring1_cnt; ++i)
            s.outl_line.append_line(s.ring1_line(i, 1), s.ring1_line(i, 2), s.ring1_line(i, 3),
                                    s.ring1_line(i, 4));
    // Ring 2 inside ring 1: ring 1 is the silhouette. (Ring 1 inside ring 2
    // leaves both flags set; ring 2 is the silhouette then.)
    if (s.ring2_inside == 1 && s.ring1_inside == 0) return;
    auto add_tan = [&](int k) {
        const auto& l = s.tan_line[static_cast<std::size_t>(k)];
        s.outl_line.append_line(l[1], l[2], l[3], l[4]);
    };
    if (s.ring1_inside == 0) add_tan(0);
    // When ring 1 is inside ring 2, the whole of ring 2 (its centre row already dropped) forms the
    // outline.
    if (s.ring1_inside == 1) {
        append_ring2(p.solids, {{0, s.ring2_cnt - 1}});
    } else if (s.rad_change == 1) {
        outl_add_arc(p);
    } else {
        // Here the quarter test is taken on ring2_cnt, whereas rot_tangent takes it on ring1_cnt.
        const bool quarter = s.ring2_cnt / 4 + 1 > s.tan_idx0;
        const bool tilted = face_tilted(p);
        switch (p.mode.act_plane) {
            case 1:
            case 2:
                if (tilted)
                    quarter ? outl_add_outer(p) : outl_add_inner(p);
                else
                    p.mode.act_plane == 1 ? outl_add_inner(p) : outl_add_outer(p);
                break;
            case 3:
                if (tilted && quarter)
                    outl_add_inner(p);
                else
                    outl_add_outer(p);
                break;
            default:
                break;
        }
    }
    if (s.ring1_inside == 0) add_tan(1);
}

// ---- Ring cutting ----

void ring1_keep_arc(SolidsTables& solids) {
    SolidsTables& s = solids;
    const int c0 = s.tan_idx0, c1 = s.tan_idx1, cnt = s.ring1_cnt;
    // Example: cnt 13 with tan_idx0 3 and tan_idx1 9 keeps rows 1, 2 and 9..12. If instead
    // tan_idx1 3 and tan_idx0 9, rows 3..8 are kept. Row 0 survives neither case.
    if (c1 < c0)
        compact(s.ring1_line, s.ring1_cnt, {{c1, c0 - 1}});
    else
        compact(s.ring1_line, s.ring1_cnt, {{1, c0 - 1}, {c1, cnt - 1}});
}

void ring1_keep_outer(SolidsTables& solids) {
    SolidsTables& s = solids;
    // Ordering the two indices makes the result independent of which tangent is which.
    const int lo = std::min(s.tan_idx0, s.tan_idx1), hi = std::max(s.tan_idx0, s.tan_idx1);
    compact(s.ring1_line, s.ring1_cnt, {{1, lo - 1}, {hi, s.ring1_cnt - 1}});
}

void del_st_2to1(SolidsTables& solids) {
    SolidsTables& s = solids;
    const int lo = std::min(s.tan_idx0, s.tan_idx1), hi = std::max(s.tan_idx0, s.tan_idx1);
    // Example: indices 3 and 9 keep rows 3..8, so ring1_cnt becomes 6.
    compact(s.ring1_line, s.ring1_cnt, {{lo, hi - 1}});
}

void outl_add_arc(Drawing p) {
    const SolidsTables& s = p.solids;
    const int c0 = s.tan_idx0, c1 = s.tan_idx1;
    // Uses the opposite index order to ring1_keep_arc, so ring 2 gives the arc that ring 1 did not
    // keep.
    if (c0 < c1)
        append_ring2(p.solids, {{c0, c1 - 1}});
    else
        append_ring2(p.solids, {{1, c1 - 1}, {c0, s.ring2_cnt - 1}});
}

void outl_add_outer(Drawing p) {
    const SolidsTables& s = p.solids;
    const int lo = std::min(s.tan_idx0, s.tan_idx1), hi = std::max(s.tan_idx0, s.tan_idx1);
    append_ring2(p.solids, {{1, lo - 1}, {hi, s.ring2_cnt - 1}});
}

void outl_add_inner(Drawing p) {
    const SolidsTables& s = p.solids;
    const int lo = std::min(s.tan_idx0, s.tan_idx1), hi = std::max(s.tan_idx0, s.tan_idx1);
    append_ring2(p.solids, {{lo, hi - 1}});
}

// ---- Joints of arc chords ----

void rot_joint_trim(Drawing p, int seg) {
    SolidsTables& s = p.solids;
    const FigTable& t = s.rot_sect;
    // Only a joint between two arc-chord lines is trimmed; seg < 1 also keeps the previous-row
    // read inside the table.
    if (seg < 1 || t(seg, 0) != kKindChord || t(seg - 1, 0) != kKindChord) return;
    // If ring 2 was inside in both this and the previous segment, ring 1 is dropped. joint_trim is
    // skipped only when ring 1 is outside now but was inside before.
    if (s.ring2_inside == 1) {
        if (s.prev_ring2_inside == 1)
            s.ring1_cnt = 0;
        else
            joint_trim_shifted(p.solids);
    } else if (s.ring1_inside != 0 || s.prev_ring1_inside != 1) {
        joint_trim(p);
    }
}

void joint_trim(Drawing p) {
    SolidsTables& s = p.solids;
    if (s.ring1_cnt == 0) return;
    // Example: dev_tyuu_num 24 gives half 12, so a change of tan_idx0 between 9 and 15 counts as a
    // half-turn and swaps the previous pair.
    const double half = p.settings.dev_tyuu_num / 2.0;
    const int n = p.settings.dev_tyuu_num;
    const int c0 = s.tan_idx0, c1 = s.tan_idx1;
    const int d = std::abs(c0 - s.prev_tan_idx0);
    if (half - 4 < d && d < half + 4) std::swap(s.prev_tan_idx0, s.prev_tan_idx1);
    // Tangents that have crossed over, each within one row of the other's previous index, are also
    // paired the other way round.
    if (std::abs(c1 - s.prev_tan_idx0) <= 1 && std::abs(c0 - s.prev_tan_idx1) <= 1)
        std::swap(s.prev_tan_idx0, s.prev_tan_idx1);
    const int p0 = s.prev_tan_idx0, p1 = s.prev_tan_idx1;
    // e is taken before any compact, so every range refers to the rows as they stood on entry.
    // Ranges that come out reversed are empty. The branches that set cnt to 0 drop ring 1.
    const int e = s.ring1_cnt - 1;
    FigTable& r1 = s.ring1_line;
    std::int16_t& cnt = s.ring1_cnt;
    if (c1 < c0) {
        if (c1 < p1) {
            if (p0 < c0)
                compact(r1, cnt, {{0, p1 - c1 - 1}, {p0 - c1, e}});
            else
                cnt = 0;
        } else if (c1 == p1) {
            compact(r1, cnt, {{0, 0}, {e, e}});
        } else {
            cnt = 0;
        }
    } else if (c0 < p0) {
        if (c1 < p1)
            compact(r1, cnt, {{0, c0 - 1}, {c0, p1 + c0 - c1 - 1}, {e + p0 - n, e}});
        else
            compact(r1, cnt, {{0, p0 - c0 - 1}, {p1 - c0, c1 - c0 - 1}});
    } else {
        if (p1 < c1)
            compact(r1, cnt, {{0, p1 - 2}, {p0 - 1, c0 - 2}, {c0 - 1, e}});
        else
            compact(r1, cnt, {{p0 - 1, c0 - 2}, {c0 - 1, p1 + c0 - c1 - 2}});
    }
}

void joint_trim_shifted(SolidsTables& solids) {
    SolidsTables& s = solids;
    const int p0 = s.prev_tan_idx0, p1 = s.prev_tan_idx1;
    // Subtracting one from the previous indices matches the row removed from ring 1 by drop_centre
    // when ring 2 is inside.
    if (p1 >= p0)
        compact(s.ring1_line, s.ring1_cnt, {{p0 - 1, p1 - 2}});
    else
        compact(s.ring1_line, s.ring1_cnt, {{0, p1 - 1}, {p0 - 1, s.ring1_cnt - 1}});
}

// ---- Clip ----

void rot_vis_clip(SolidsTables& solids, double x) {
    SolidsTables& s = solids;
    FigTable& vis = s.rot_vis;
    FigTable& keep = s.keep_line;
    // The lines that are kept collect in keep_line, which is cleared first, and are then copied
    // back over rot_vis.
    const EdgeTable outl(s.outl_line);
    keep.clear();
    auto keep_line = [&](double tag, double x1, double y1, double x2, double y2) {
        auto row = keep.append_row();
        if (row.empty()) return;
        row[0] = tag;
        row[1] = x1;
        row[2] = y1;
        row[3] = x2;
        row[4] = y2;
    };
    for (int i = 0; i < s.rot_vis_cnt; ++i) {
        const double tag = vis(i, 0);
        const double x1 = vis(i, 1), y1 = vis(i, 2), x2 = vis(i, 3), y2 = vis(i, 4);
        // The tag is the x of the ring a line came from. Example: with x 5, a line tagged 4.9 is
        // kept untested, while one tagged 5 is tested.
        if (x - kSeg > tag) {
            keep_line(tag, x1, y1, x2, y2);
            continue;
        }
        // Both endpoints passing out_chk_t1 keep the line and neither passing drops it. With
        // exactly one passing, the line is cut at the first outline edge it crosses, in edge
        // order, and the passing end is kept.
        const bool st = out_chk_t1(outl, s.outl_cnt, x1, y1);
        const bool ed = out_chk_t1(outl, s.outl_cnt, x2, y2);
        if (st && ed) {
            keep_line(tag, x1, y1, x2, y2);
            continue;
        }
        if (!st && !ed) continue;
        GeoPt hit = kNoPoint;
        for (int k = 0; k < s.outl_cnt; ++k) {
            hit = seg_cross(x1, y1, x2, y2, s.outl_line(k, 1), s.outl_line(k, 2), s.outl_line(k, 3),
                            s.outl_line(k, 4));
            if (hit.x != kNoResult && hit.y != kNoResult) break;
        }
        const bool met = hit.x != kNoResult && hit.y != kNoResult;
        // If no crossing is found, the line is kept whole.
        if (!met)
            keep_line(tag, x1, y1, x2, y2);
        else if (st)
            keep_line(tag, x1, y1, hit.x, hit.y);
        else
            keep_line(tag, hit.x, hit.y, x2, y2);
    }
    // The count is read from keep_cnt, as append_row leaves it.
    const int n = s.keep_cnt;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 4; ++c) vis(i, c) = keep(i, c);
    s.rot_vis_cnt = static_cast<std::int16_t>(n);
}

}  // namespace lmx
