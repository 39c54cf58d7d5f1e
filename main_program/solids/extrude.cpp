/*
 * Builds the extrusion preview with its visible edges. redraw_ext_edge first refuses turns that
 * rot_ang_check flags. It then projects the near outline pti and offsets it into the far copy
 * ptid. mark_face_dir copies ptid into far_line with a facing flag in column 5. mark_vis_edge
 * marks each pti vertex in column 5 and appends side edges to pted. cut_edge_pted clips the far
 * lines into side_vis against pti and pted. This order matters, because each step reads what the
 * one before it wrote. Crossing searches go through NearLines, which leaves its result in
 * edit.int_* and solids.hit_x/hit_y.
 */
#include "main_program/solids/extrude.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/depth_offset.h"
#include "main_program/projection/edge_bands.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"
#include "main_program/projection/segment_grid.h"
#include "main_program/projection/turned_face.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

// Distance a vertex is moved along the depth direction before the inside test, so the test looks
// just past the vertex and not on the outline itself.
constexpr double kNudge = 0.00001;

bool hide_off(Editing p) { return p.settings.hide_ext_off != 0; }
bool is_chord(Editing p, int row) { return p.fig.wk_dat(row, 0) == kKindChord; }
int mark_of(Editing p, int row) { return static_cast<int>(p.fig.pti(row, 5)); }

// Mark of the line after `row` (the closing row for the last line).
int next_mark(Editing p, int row) {
    // For the last working line this still reads row+1, the closing row that pti5_mark keeps equal
    // to row 0; it returns 0 only past the table's end.
    return row + 1 < p.fig.pti.rows() ? mark_of(p, row + 1) : 0;
}

// Box test, not a distance: each coordinate must be within kGeoTol on its own.
bool same_pt(double x1, double y1, double x2, double y2) {
    return std::fabs(x1 - x2) <= kGeoTol && std::fabs(y1 - y2) <= kGeoTol;
}

// Direction of the line from (x1, y1) to (x2, y2) in [0, 2 pi).
double dir(double x1, double y1, double x2, double y2) { return ang_norm(ang_2p(x1, y1, x2, y2)); }

// Depth direction of line i in the revolve method: from its near start to its far start.
void take_line_depth(Editing p, int i) {
    const FigTable& pti = p.fig.pti;
    const FigTable& ptid = p.fig.ptid;
    // Writes the shared proj.ofs_ang, which mark_face_dir and mark_vis_edge read right after this
    // call.
    p.proj.ofs_ang = dir(pti(i, 1), pti(i, 2), ptid(i, 1), ptid(i, 2));
}

// The near outline (pti rows 0..wk_cnt-1) and, after it, the side edges
// (pted) when asked, filed for the crossing searches of one edge builder.
class NearLines {
public:
    // Grid ids 0..n_pti_-1 are pti rows and later ids are pted rows; nearest depends on this
    // split. The grid is built once, so lines appended to pted after construction are not
    // searched.
    NearLines(Drawing p, bool with_edges)
        : pti_(p.fig.pti), pted_(p.solids.pted), n_pti_(std::min(wk_rows(p.fig), pti_.rows())) {
        for (int i = 0; i < n_pti_; ++i) grid_.add(pti_(i, 1), pti_(i, 2), pti_(i, 3), pti_(i, 4));
        const int n_pted = with_edges ? std::min<int>(p.solids.pted_cnt, pted_.rows()) : 0;
        for (int i = 0; i < n_pted; ++i) grid_.add(pted_(i, 1), pted_(i, 2), pted_(i, 3), pted_(i, 4));
        grid_.build();
    }

    // Nearest crossing of S from (x1, y1) with the lines, away from its
    // start, into hit_x, hit_y; the first of equally near ones in row order.
    bool nearest(Editing p, double x1, double y1, double x2, double y2) {
        // Besides hit_x/hit_y, the search leaves its start and best crossing in the edit state's
        // int_* fields.
        EditState& e = p.edit;
        e.int_sx = x1;
        e.int_sy = y1;
        e.int_found = 0;
        for (int id : grid_.near(x1, y1, x2, y2)) {
            const FigTable& t = id < n_pti_ ? pti_ : pted_;
            const int i = id < n_pti_ ? id : id - n_pti_;
            const GeoPt c = seg_cross(x1, y1, x2, y2, t(i, 1), t(i, 2), t(i, 3), t(i, 4));
            if (c.x == kNoResult || c.y == kNoResult) continue;
            const double d = dist_2p(x1, y1, c.x, c.y);
            // Crossings at the start itself, such as the line the edge leaves from, are skipped;
            // otherwise every edge would stop at its own vertex.
            if (d <= kGeoTol) continue;
            // Strict less-than keeps the earlier-found crossing among equally near ones.
            if (e.int_found == 0 || d < dist_2p(x1, y1, e.int_x, e.int_y)) {
                e.int_x = c.x;
                e.int_y = c.y;
                e.int_found = 1;
            }
        }
        if (e.int_found == 0) return false;
        // On false, hit_x/hit_y keep whatever an earlier search left there.
        p.solids.hit_x = e.int_x;
        p.solids.hit_y = e.int_y;
        return true;
    }

private:
    const FigTable& pti_;
    const FigTable& pted_;
    int n_pti_;
    SegmentGrid grid_;
};

// The side edge of line k: from its near start towards its far start, cut
// where it first meets the near outline.
void side_edge(Editing p, NearLines& outline, int k) {
    const FigTable& pti = p.fig.pti;
    const FigTable& far = p.solids.far_line;
    const double x = pti(k, 1), y = pti(k, 2);
    // With hide_off set the edge always runs its full length. A cut edge also marks line k's
    // vertex hidden (0).
    if (outline.nearest(p, x, y, far(k, 1), far(k, 2)) && !hide_off(p)) {
        p.solids.pted.append_line(x, y, p.solids.hit_x, p.solids.hit_y);
        pti5_mark(p, k, 0);
    } else {
        p.solids.pted.append_line(x, y, far(k, 1), far(k, 2));
    }
}

// A zero angle means the face is not turned about that axis.
bool face_angle_set(double a) { return a != 0.0; }

}  // namespace

// ---- Angle check ----

void rot_ang_check(Editing p) {
    const ProjState& s = p.proj;
    AxisState& ax = p.axis;
    std::int16_t& over = p.solids.rot_ang_over;
    // Cleared first. In each plane the test runs only when exactly one of its two turns is set;
    // both or neither leaves over at 0.
    over = 0;
    const double r90 = deg2rad(90.0);
    // Screen angle of (c, s) mapped by `map`, placed from `ref`.
    auto screen_ang = [&](ScreenPt (*map)(AxisState&, double, double), double c, double sn,
                          double ref) {
        // map writes the screen point into ax.pti_x/pti_y, and line_ang_from reads it there, so
        // this order is required. For plane 1 turned by y_rot = t, the point at angle 90°-t in x-z
        // is mapped; over is set once its screen angle from ang_x reaches ang_y + pi.
        map(ax, c, sn);
        return line_ang_from(ax.pti_x, ax.pti_y, ref);
    };
    switch (p.mode.act_plane) {
        case 1:
            if (face_angle_set(s.y_rot) && !face_angle_set(s.z_rot)) {
                const double t = s.y_rot;
                const double a = screen_ang(pti_xz, ax.ratio_x * std::cos(r90 - t),
                                            ax.ratio_z * std::sin(r90 - t), ax.ang_x);
                if (a >= ax.ang_y + kPi) over = 1;
            } else if (face_angle_set(s.z_rot) && !face_angle_set(s.y_rot)) {
                const double t = s.z_rot;
                const double a = screen_ang(pti_xy, ax.ratio_x * std::cos(r90 + t),
                                            ax.ratio_y * std::sin(r90 + t), ax.ang_x);
                if (a <= r90) over = 1;
            }
            break;
        case 2:
            if (face_angle_set(s.x_rot) && !face_angle_set(s.z_rot)) {
                const double t = s.x_rot;
                const double a = screen_ang(pti_yz, ax.ratio_y * std::cos(r90 + t),
                                            ax.ratio_z * std::sin(r90 + t), ax.ang_y);
                if (a <= ax.ang_x) over = 1;
            } else if (face_angle_set(s.z_rot) && !face_angle_set(s.x_rot)) {
                const double t = s.z_rot;
                const double a = screen_ang(pti_xy, ax.ratio_x * std::cos(t),
                                            ax.ratio_y * std::sin(t), ax.ang_y);
                if (a >= r90) over = 1;
            }
            break;
        case 3:
            if (face_angle_set(s.y_rot) && !face_angle_set(s.x_rot)) {
                const double t = s.y_rot;
                const double a = screen_ang(pti_xz, ax.ratio_x * std::cos(t),
                                            ax.ratio_z * std::sin(t), -r90);
                if (a <= ax.ang_y) over = 1;
            } else if (face_angle_set(s.x_rot) && !face_angle_set(s.y_rot)) {
                const double t = s.x_rot;
                const double a = screen_ang(pti_yz, ax.ratio_y * std::cos(-t),
                                            ax.ratio_z * std::sin(-t), -r90);
                if (a >= ax.ang_x) over = 1;
            }
            break;
        default:
            break;
    }
}

void rot_ang_refuse(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    const auto& h = p.solids.hooks;
    const std::string text = "回転角度が大きすぎます";
    // The error_message hook, when present, replaces the window's own message box.
    if (h.error_message)
        h.error_message(text);
    else
        r.win.message(text);
    // When both field hooks exist, only the fields are zeroed and the return skips resetting the
    // stored angles.
    if (h.angle_field && h.set_angle_field) {
        for (int axis = 1; axis <= 3; ++axis)
            if (vb::val(h.angle_field(axis)) != 0.0) h.set_angle_field(axis, "0");
        return;
    }
    // Without the window's fields the angles themselves return to 0.
    for (double* a : {&p.proj.x_rot, &p.proj.y_rot, &p.proj.z_rot})
        if (*a != 0.0) *a = 0.0;
}

// ---- Preview ----

void redraw_ext_edge(const RedrawOf<Editing>& r) {
    Editing p = r.p;
    const auto& busy = p.solids.hooks.busy_cursor;
    // Every exit path below turns the busy cursor off again.
    if (busy) busy(true);
    rot_ang_check(p);
    // hide_ext_off equal to 1 cancels the refusal, so the preview is drawn whatever the angle.
    if (p.settings.hide_ext_off == 1) p.solids.rot_ang_over = 0;
    if (p.solids.rot_ang_over != 0) {
        rot_ang_refuse(r);
        if (busy) busy(false);
        return;
    }
    clear_canvas(r);
    const bool projected = r.win.proj_chk();
    switch (p.mode.act_plane) {
        case 1: projected ? pti_prj_yz(p, r.canvas) : pti_rot_yz(p, r.canvas); break;
        case 2: projected ? pti_prj_xz(p, r.canvas) : pti_rot_xz(p, r.canvas); break;
        case 3: projected ? pti_prj_xy(p, r.canvas) : pti_rot_xy(p, r.canvas); break;
        default: break;
    }
    ProjState& s = p.proj;
    const bool face_ofs = r.win.poff_chk() || r.win.off_chk();
    // Flat face: an optional self-offset by plane_depth moves pti itself, then ptid is pti moved
    // by op_depth. Turned face: pta goes into pti, offset or copied as is, then ptid follows with
    // rot_n_ratio as the length factor.
    if (!face_turned(p)) {
        s.draw_mode = kDrawExtrude;
        if (face_ofs) {
            s.ofs_d = s.plane_depth;
            ofs_pti_self(p);
        }
        s.ofs_d = s.op_depth;
        ofs_pti_ptid(p);
    } else {
        if (face_ofs) {
            s.ofs_d = s.plane_depth;
            s.ofs_len = s.rot_n_ratio;
            ofs_pta_pti(p, r.win.off_chk());
        } else {
            const int n = wk_rows(p.fig);
            for (int i = 0; i < n; ++i)
                for (int c = 1; c <= 4; ++c) p.fig.pti(i, c) = p.fig.pta(i, c);
        }
        s.ofs_d = s.op_depth;
        s.ofs_len = s.rot_n_ratio;
        ofs_pti_ptid2(p);
        s.draw_mode = kDrawExtrude;
    }
    // These three must run in this order: far_line from the first feeds the second, and the third
    // needs both the marks and pted.
    mark_face_dir(p);
    mark_vis_edge(p);
    cut_edge_pted(p);
    draw_axis_iso(r);
    draw_screen(r);
    if (busy) busy(false);
}

// ---- Edge builders ----

void mark_face_dir(Editing p) {
    ProjState& s = p.proj;
    const FigTable& ptid = p.fig.ptid;
    FigTable& far = p.solids.far_line;
    // Method 22 (hollow) inverts the facing window.
    const bool hollow = p.mode.tmeth == 22;
    s.ofs_ang = ang_norm(s.ofs_ang);
    double lo = s.ofs_ang;
    // The window is the half-turn from lo to hi. With lo = 30° and hi = 210°, a line at 100°
    // faces. With lo = 270°, hi = 90°, the window wraps round, so the test becomes d >= lo or d <=
    // hi.
    double hi = ang_norm(lo + kPi);
    const int n = std::min(wk_rows(p.fig), far.rows());
    for (int i = 0; i < n; ++i) {
        // Method 3 takes the depth direction line by line, so the window is recomputed for each
        // line.
        if (p.mode.tmeth == 3) {
            take_line_depth(p, i);
            lo = s.ofs_ang;
            hi = ang_norm(lo + kPi);
        }
        const double d = dir(ptid(i, 1), ptid(i, 2), ptid(i, 3), ptid(i, 4));
        for (int c = 1; c <= 4; ++c) far(i, c) = ptid(i, c);
        // With hide_off every far line starts as a candidate for drawing.
        far(i, 5) = hide_off(p) ? 1 : 0;
        bool facing;
        if (!hollow)
            facing = lo < kPi ? (lo <= d && d <= hi) : (d >= lo || d <= hi);
        else
            facing = lo < kPi ? (d <= lo || d >= hi) : (hi <= d && d <= lo);
        if (facing) far(i, 5) = 1;
    }
}

void mark_vis_edge(Editing p) {
    FigTable& pti = p.fig.pti;
    SolidsTables& so = p.solids;
    const int n = std::min(wk_rows(p.fig), so.far_line.rows());
    const EdgeBands bands(EdgeTable(pti), n);
    NearLines outline(p, false);

    // Vertex test: a side edge starts where the nudged vertex leaves the solid.
    for (int i = 0; i < n; ++i) {
        if (p.mode.tmeth == 3) take_line_depth(p, i);
        const double x = pol_x(pti(i, 1), p.proj.ofs_ang, kNudge);
        const double y = pol_y(pti(i, 2), p.proj.ofs_ang, kNudge);
        // A nudged vertex inside the solid (outside it for hollow) is hidden and gets mark 0,
        // unless hide_off keeps it at 1.
        const bool hidden = bands.test(p.mode.tmeth == 22 ? out_chk_t4 : in_chk_t4, x, y);
        pti5_mark(p, i, hidden && !hide_off(p) ? 0 : 1);
    }

    // Side edges; a smooth run of chords gets one at its start and its end only.
    so.pted.clear();
    // in_run is set while a run of visible chords continues. run_open is set once such a run has
    // grown past its first chord, so that its end still needs an edge.
    int in_run = 0;
    int run_open = 0;
    const double smooth = deg2rad(50.0);
    const double smooth_back = deg2rad(310.0);
    const FigTable& wk = p.fig.wk_dat;
    for (int e = 0; e < n; ++e) {
        const int mark = mark_of(p, e);
        if (mark == 1 && is_chord(p, e)) {
            if (in_run == 0) {
                in_run = 1;
                side_edge(p, outline, e);
                continue;
            }
            run_open = 1;
            const double a1 = ang_2p_pm(wk(e, 1), wk(e, 2), wk(e, 3), wk(e, 4));
            // Turns are measured on the working lines wk_dat. A change of 50° or less, or of 310°
            // or more (the same bend across the ±180° wrap), counts as smooth.
            const double a0 = ang_2p_pm(wk(e - 1, 1), wk(e - 1, 2), wk(e - 1, 3), wk(e - 1, 4));
            const double turn = std::fabs(a1 - a0);
            if (turn <= smooth || turn >= smooth_back) {
                const bool cut = outline.nearest(p, pti(e, 1), pti(e, 2), so.far_line(e, 1),
                                                 so.far_line(e, 2));
                // A smooth inner vertex gets no edge; mark 2 shows it stays visible, and 0 is used
                // when its edge would be cut by the outline.
                pti5_mark(p, e, cut && !hide_off(p) ? 0 : 2);
            } else {
                in_run = 1;
                side_edge(p, outline, e);
            }
        } else if (mark == 1) {
            in_run = 0;
            side_edge(p, outline, e);
            run_open = 0;
        } else {
            // A hidden vertex ends any run, and an open run gets its closing edge on the line
            // before it.
            in_run = 0;
            if (run_open == 1) {
                side_edge(p, outline, e - 1);
                run_open = 0;
            }
        }
    }

    // Closing across the seam between the last line and line 0.
    if (n <= 0) return;
    if (mark_of(p, 0) != 0 && is_chord(p, 0) && is_chord(p, n - 1) && !hide_off(p) &&
        run_open == 1 && n > 1 && mark_of(p, 1) != 0) {
        // The run wraps round: line 0 is no run start.
        pti(0, 5) = 0;
        FigTable& ed = so.pted;
        for (int k = 1; k < so.pted_cnt; ++k)
            for (int c = 1; c <= 4; ++c) ed(k - 1, c) = ed(k, c);
        if (so.pted_cnt > 0) --so.pted_cnt;
    } else if (mark_of(p, 0) == 0 && is_chord(p, n - 1) && run_open == 1) {
        side_edge(p, outline, n - 1);
    }
}

void cut_edge_pted(Editing p) {
    SolidsTables& so = p.solids;
    FigTable& far = so.far_line;
    const int n = std::min(wk_rows(p.fig), far.rows());
    if (n <= 0) {
        so.side_vis.clear();
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int j = i + 1 < n ? i + 1 : 0;
        if (far(i, 5) == 1 && mark_of(p, i) == 0 && mark_of(p, j) == 0) far(i, 5) = 0;
    }
    so.side_vis.clear();
    // Built only now that mark_vis_edge has finished pted, so side edges can cut the far lines.
    NearLines lines(p, true);
    // Forward: from each visible start up to the first crossing.
    for (int i = 0; i < n; ++i) {
        if (far(i, 5) != 1 || mark_of(p, i) == 0) continue;
        const double x1 = far(i, 1), y1 = far(i, 2), x2 = far(i, 3), y2 = far(i, 4);
        if (lines.nearest(p, x1, y1, x2, y2) && !hide_off(p)) {
            so.side_vis.append_line(x1, y1, so.hit_x, so.hit_y);
            // Mark 2 means the line has been drawn up to its end, so the backward pass skips it.
            if (same_pt(so.hit_x, so.hit_y, x2, y2)) far(i, 5) = 2;
        } else {
            so.side_vis.append_line(x1, y1, x2, y2);
            far(i, 5) = 2;
        }
    }
    // Backward: from each visible end not yet reached.
    for (int d = 0; d < n; ++d) {
        // Lines still marked 1 were cut short going forward. Where the next vertex is visible,
        // they are drawn back from their end up to the nearest crossing.
        if (far(d, 5) != 1 || next_mark(p, d) == 0) continue;
        const double x1 = far(d, 1), y1 = far(d, 2), x2 = far(d, 3), y2 = far(d, 4);
        if (lines.nearest(p, x2, y2, x1, y1) && !hide_off(p)) {
            // A crossing at the end point itself would give an empty piece, so it is not appended.
            if (!same_pt(so.hit_x, so.hit_y, x2, y2))
                so.side_vis.append_line(x2, y2, so.hit_x, so.hit_y);
        } else {
            so.side_vis.append_line(x1, y1, x2, y2);
        }
    }
}

// ---- Marks and searches ----

void pti5_mark(Editing p, int i, int mark) {
    FigTable& pti = p.fig.pti;
    pti(i, 5) = mark;
    // Row 0 also writes the closing row wk_cnt, within the table, so next_mark and the seam see
    // the same mark.
    if (i == 0 && p.fig.wk_cnt >= 0 && p.fig.wk_cnt < pti.rows()) pti(p.fig.wk_cnt, 5) = mark;
}

// Each call builds a fresh grid, so pti changes made before the call are seen.
bool near_int_pti(Editing p, double x1, double y1, double x2, double y2) {
    return NearLines(p, false).nearest(p, x1, y1, x2, y2);
}

bool near_int_pti_pted(Editing p, int /*line*/, double x1, double y1, double x2, double y2) {
    return NearLines(p, true).nearest(p, x1, y1, x2, y2);
}

}  // namespace lmx
