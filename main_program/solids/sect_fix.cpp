/*
 * Removes hidden lines for a section swept along the profile (twisted false) and for the twisted
 * sweep (twisted true). For each profile line the section is placed at both ends, the extrusion
 * edge builders mark the visible side edges and the far pieces, and a closed-outline search over
 * them gives the silhouette. Earlier lines in rot_vis are clipped against the silhouette before
 * this segment's lines are appended. Capacities are checked before any append; once a limit is
 * passed, the remaining segments add nothing, rot_vis is emptied and a message follows the frame.
 * The outline search borrows fig_line and puts it back from keep_line.
 */
#include "main_program/solids/sect_fix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "main_program/editing/outline_search.h"
#include "main_program/projection/edge_bands.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"
#include "main_program/solids/extrude.h"
#include "main_program/solids/revolve.h"
#include "main_program/solids/revolve_fix.h"

namespace lmx {

namespace {

constexpr double kSeg = 1e-9;

using Edge = std::array<double, 5>;  // columns 0..4 of an outline row

// The rows a table takes through append_row.
int capacity(const FigTable& t) { return std::clamp(t.limit(), 0, t.rows() - t.first_row()); }

// The tag is the x where the piece was placed; only columns 1..4 are copied from the source row.
void put_vis(Editing p, double tag, const FigTable& t, int i) {
    auto row = p.solids.rot_vis.append_row();
    if (row.empty()) return;
    row[0] = tag;
    for (int c = 1; c <= 4; ++c) row[static_cast<std::size_t>(c)] = t(i, c);
}

// The placed section at (ring_pos, ring_ofs) in ptid; its lines also into `t`.
void place_section(const RedrawOf<Editing>& r, double x, double y) {
    // The section is moved out by ring_ofs instead of taking a radius; sect_ring_make reads
    // ring_ofs for kind 1.
    r.p.solids.ring_ofs = y;
    r.p.solids.ring_pos = x;
    sect_ring_make(r.p);
    create_pti(r);
    ring_place(r);
}

// Ring 1 has to leave ptid before the second place_section overwrites it. Column 0 is not copied.
void take_ring1(Editing p) {
    SolidsTables& s = p.solids;
    const int n = std::min(wk_rows(p.fig), s.ring1_line.rows());
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= 4; ++c) s.ring1_line(i, c) = p.fig.ptid(i, c);
    s.ring1_cnt = static_cast<std::int16_t>(n);
}

// pti := ring 2 (ptid), ptid := ring 1; then the visible edges.
void segment_edges(Editing p, double x1, double x2) {
    SolidsTables& s = p.solids;
    FigureTables& f = p.fig;
    // Each row is copied into pti before ptid is overwritten, so ring 2 is not lost.
    const int n = std::min<int>(wk_rows(p.fig), s.ring1_cnt);
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= 4; ++c) {
            f.pti(i, c) = f.ptid(i, c);
            f.ptid(i, c) = s.ring1_line(i, c);
        }
    // A segment of zero length has no side edges: ring 1's lines become side_vis and there are no
    // far pieces.
    if (std::fabs(x1 - x2) > kSeg) {
        mark_face_dir(p);
        mark_vis_edge(p);
        cut_edge_pted(p);
    } else {
        s.side_vis.clear();
        for (int i = 0; i < n; ++i)
            s.side_vis.append_line(s.ring1_line(i, 1), s.ring1_line(i, 2), s.ring1_line(i, 3),
                                   s.ring1_line(i, 4));
        s.pted.clear();
    }
}

// Ring 2 is drawn where no next profile line starts at this one's end.
bool ring2_shown(Editing p, int seg) {
    const FigTable& t = p.solids.rot_sect;
    // The last profile line always shows ring 2. Otherwise ring 2 is shown if the end y or the end
    // x differs from the next line's start.
    if (seg + 1 >= p.solids.rot_sect_cnt) return true;
    return std::fabs(t(seg, 4) - t(seg + 1, 2)) > kSeg || std::fabs(t(seg, 3) - t(seg + 1, 1)) > kSeg;
}

// The sweep is refused when its lines would pass a table: the collected
// lines at some segment, the display list they go into, or the working
// figures of a silhouette search.
std::string sweep_limit_message(int limit) {
    return "図形が最大値 " + std::to_string(limit) + " を超えました\r図形は確定されませんでした。";
}

void sect_fix(const RedrawOf<Editing>& r, forms::Prompter& ui, bool twisted) {
    Editing p = r.p;
    SolidsTables& s = p.solids;
    FigureTables& f = p.fig;
    const int segments = std::clamp<int>(s.rot_sect_cnt, 0, s.rot_sect.rows());
    int refused_at = 0;  // the limit passed, 0 while the sweep fits
    const auto refuse = [&](int limit) {
        refused_at = limit;
        s.rot_vis.clear();  // nothing goes into the display list
    };
    rot_fix_frame(r, [&](int seg) {
        // After a refusal the frame still calls this for the remaining lines, but they do nothing.
        if (refused_at != 0) return;
        const FigTable& t = s.rot_sect;
        const double x1 = t(seg, 1), y1 = t(seg, 2), x2 = t(seg, 3), y2 = t(seg, 4);
        // In the twisted sweep, ring 2 is placed with loop_i moved to the next line, so it takes
        // that line's angle. last_ring marks the final line's end. loop_i is restored before the
        // edges are built.
        if (twisted) s.last_ring = 0;
        place_section(r, x1, y1);
        take_ring1(p);
        if (twisted) {
            p.proj.loop_i = static_cast<std::int16_t>(seg + 1);
            s.last_ring = seg + 1 >= s.rot_sect_cnt ? 1 : 0;
        }
        place_section(r, x2, y2);
        p.proj.loop_i = static_cast<std::int16_t>(seg);
        segment_edges(p, x1, x2);
        const int n = wk_rows(p.fig);
        // rot_outl_search writes pti, side_vis and pted into fig_line, so together they must fit
        // there.
        if (n + s.side_vis_cnt + s.pted_cnt > capacity(f.fig_line)) return refuse(capacity(f.fig_line));
        rot_outl_search(p, ui);
        sect_vis_clip(p, x1);
        const bool ring2 = ring2_shown(p, seg);
        // The twisted sweep adds side_vis only for the first segment.
        const bool far = !twisted || seg == 0;
        // This is what rot_vis will hold after the appends below. Example: 100 rows already, ring
        // 2 shown with n 13, side_vis 20 and pted 4 give 137.
        const int collected = s.rot_vis_cnt + (ring2 ? n : 0) + (far ? s.side_vis_cnt : 0) + s.pted_cnt;
        if (collected > capacity(s.rot_vis)) return refuse(capacity(s.rot_vis));
        // On the last line the frame then copies rot_vis into tmp_dat, so that table is checked as
        // well.
        if (seg + 1 == segments && f.tmp_cnt + collected > capacity(f.tmp_dat)) return refuse(capacity(f.tmp_dat));
        if (ring2)
            for (int i = 0; i < n; ++i) put_vis(p, x2, f.pti, i);
        if (far)
            for (int i = 0; i < s.side_vis_cnt; ++i) put_vis(p, x1, s.side_vis, i);
        for (int i = 0; i < s.pted_cnt; ++i) put_vis(p, x1, s.pted, i);
    });
    // The frame has already copied rot_vis, which was emptied on refusal, so the display list
    // gains nothing.
    if (refused_at != 0) ui.msg_box(sweep_limit_message(refused_at), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
}

}  // namespace

void rot_sect_fiX(const RedrawOf<Editing>& r, forms::Prompter& ui) { sect_fix(r, ui, false); }

void rotext_rotate_fiX(const RedrawOf<Editing>& r, forms::Prompter& ui) { sect_fix(r, ui, true); }

void rot_outl_search(Editing p, forms::Prompter& ui) {
    SolidsTables& s = p.solids;
    FigureTables& f = p.fig;
    EditState& e = p.edit;
    // Up to n rows of fig_line are saved in keep_line and put back after the search.
    const int n = std::min(wk_rows(p.fig), s.keep_line.rows());
    s.keep_line.clear();
    for (int i = 0; i < n; ++i) {
        auto row = s.keep_line.append_row();
        for (int c = 0; c <= 4; ++c) row[static_cast<std::size_t>(c)] = f.fig_line(i, c);
    }
    int rows = 0;
    auto add = [&](const FigTable& t, int i, bool kind_zero) {
        if (rows >= f.fig_line.rows()) return;
        // pti rows keep their own column 0, while side_vis and pted rows get tag 0.
        if (kind_zero) f.fig_line(rows, 0) = 0;
        for (int c = 1; c <= 4; ++c) f.fig_line(rows, c) = t(i, c);
        ++rows;
    };
    for (int i = 0; i < n; ++i) add(f.pti, i, false);
    for (int i = 0; i < s.side_vis_cnt; ++i) add(s.side_vis, i, true);
    for (int i = 0; i < s.pted_cnt; ++i) add(s.pted, i, true);
    f.wk_cnt = static_cast<std::int16_t>(rows);

    // The search starts from the first side-edge line, or from ring 2's first row when there are
    // no side edges.
    const FigTable& from = s.side_vis_cnt > 0 ? s.side_vis : f.pti;
    e.out_st_x = from(0, 1);
    e.out_st_y = from(0, 2);
    e.out_pt(0, 0) = 0;
    e.out_pt(0, 1) = e.out_st_x;
    e.out_pt(0, 2) = e.out_st_y;
    e.out_cand[0][0] = {from(0, 3), from(0, 4)};
    p.mode.near_end = 1;
    auto_outline(p, ui);

    s.outl_line.clear();
    // The count is bounded by out_pt's rows less one and by outl_line's rows.
    const int m = std::clamp<int>(e.out_cnt, 0, std::min(e.out_pt.rows() - 1, s.outl_line.rows()));
    for (int k = 0; k < m; ++k) {
        // The last point links back to point 0 to close the polygon. Example: m 4 gives edges 0-1,
        // 1-2, 2-3 and 3-0.
        const int next = k + 1 < m ? k + 1 : 0;
        s.outl_line.append_line(e.out_pt(k, 1), e.out_pt(k, 2), e.out_pt(next, 1), e.out_pt(next, 2));
    }

    for (int i = 0; i < s.keep_cnt; ++i)
        for (int c = 0; c <= 4; ++c) f.fig_line(i, c) = s.keep_line(i, c);
    f.wk_cnt = s.keep_cnt;
}

// Keeps and cuts the same lines as rot_vis_clip, but compacts rot_vis in place. kept never passes
// i, so no unread row is overwritten.
void sect_vis_clip(Editing p, double x) {
    SolidsTables& s = p.solids;
    FigTable& vis = s.rot_vis;
    const EdgeBands bands(s.outl_line, s.outl_cnt);
    const int edges = EdgeTable(s.outl_line).end(s.outl_cnt);
    // Where a line from outside to inside first meets an edge, in edge order.
    const auto first_hit = [&](const Edge& v) {
        for (int k = 0; k < edges; ++k) {
            const auto e = s.outl_line.row(k);
            const GeoPt hit = seg_cross(v[1], v[2], v[3], v[4], e[1], e[2], e[3], e[4]);
            if (hit.x != kNoResult && hit.y != kNoResult) return hit;
        }
        return kNoPoint;
    };
    // Kept lines move up in place, in their order.
    int kept = 0;
    for (int i = 0; i < s.rot_vis_cnt; ++i) {
        Edge v;
        std::copy_n(vis.row(i).begin(), v.size(), v.begin());
        if (!(x - kSeg > v[0])) {
            const bool st = bands.test(out_chk_t1, v[1], v[2]), ed = bands.test(out_chk_t1, v[3], v[4]);
            if (!st && !ed) continue;
            // Both endpoints passing leave the line whole, and the crossing is searched only when
            // exactly one passes.
            const GeoPt hit = st == ed ? kNoPoint : first_hit(v);
            if (hit.x != kNoResult && hit.y != kNoResult) {
                // A passing start keeps the start and moves the end to the crossing; otherwise the
                // start moves.
                v[st ? 3 : 1] = hit.x;
                v[st ? 4 : 2] = hit.y;
            }
        }
        std::copy(v.begin(), v.end(), vis.row(kept++).begin());
    }
    s.rot_vis_cnt = static_cast<std::int16_t>(kept);
}

}  // namespace lmx
