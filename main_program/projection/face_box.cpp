/*
 * Builds the three-view face box and maps it to the screen. p_box_ready normalises the captured
 * views and lays each view onto a face by shifting it to that face's origin. It adds centre marks
 * and fills the ranges, and outside perspective mode it maps each face into pbox_pti before
 * calling proj_xyz_Click. Set_Active_pbox_plane loads the active face as the source figures, gated
 * by pbox_face, pbox_reload and pbox_rebuilt. create_pti_Jr reads the wk_dat rows that pt_mr_Jr
 * writes, so pt_mr_Jr must run first for each face.
 */
#include "main_program/projection/face_box.h"

#include <algorithm>

#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"

namespace lmx {

namespace {

// Which view a face takes and how a point of it is shifted to the face's origin.
struct FaceLayout {
    int view = 0;   // 1..3
    bool turned = false;  // right-view layout, top face: (y - min_y, max_x - x)
    double dx = 0.0, dy = 0.0;  // otherwise (x - dx, y - dy)
};

FaceLayout layout_of(const ThreeViewTables& t, int face) {
    // The right layout is the default: it applies when v3_right is 1 or when neither flag is 1.
    const bool right = t.v3_right == 1 || (t.v3_left != 1 && t.v3_right != 1);
    FaceLayout l;
    switch (face) {
        case 1:
            // Shifting face 1 by the view's maximum x and y leaves its coordinates at or below
            // zero.
            l.view = right ? 1 : 2;
            l.dx = t.v3_max_x[l.view];
            l.dy = t.v3_max_y[l.view];
            break;
        case 2:
            l.view = right ? 2 : 1;
            // Face 2 starts from minimum x, so its u is at least zero, while v stays at or below
            // zero.
            l.dx = t.v3_min_x[l.view];
            l.dy = t.v3_max_y[l.view];
            break;
        default:
            l.view = 3;
            // Only the top face in the right layout is turned; dx and dy are then not read.
            l.turned = right;
            l.dx = t.v3_min_x[3];
            l.dy = t.v3_min_y[3];
            break;
    }
    return l;
}

void shift(const ThreeViewTables& t, const FaceLayout& l, double x, double y, double& u, double& v) {
    if (l.turned) {
        // Swaps the axes. Example: the corner (min_x, min_y) becomes (0, max_x - min_x).
        u = y - t.v3_min_y[3];
        v = t.v3_max_x[3] - x;
    } else {
        u = x - l.dx;
        v = y - l.dy;
    }
}

void copy_cols_0_4(const FigTable& from, int from_row, FigTable& to, int to_row) {
    // Only columns 0..4 are copied; later columns of the target keep their values.
    for (int c = 0; c <= 4; ++c) to(to_row, c) = from(from_row, c);
}

}  // namespace

void p_box_ready(const Redraw& r) {
    Drawing p = r.p;
    ThreeViewTables& t = p.three;
    FigureTables& f = p.fig;

    // 1. Arc and circle chords count as plain chords in the box.
    for (int v = 1; v <= 3; ++v) {
        const int n = std::min<int>(t.v3_cnt[v], t.v3_line[v].rows());
        for (int i = 0; i < n; ++i) {
            const double k = t.v3_line[v](i, 0);
            if (k == 2 || k == 4 || k == 5) t.v3_line[v](i, 0) = 1;
        }
    }
    // 2. Pending shift of the fixed figures.
    for (int l = 0; l < kLayers; ++l) {
        FigTable& fx = f.fix_dat[l];
        const int n = std::min<int>(f.fix_cnt[l], fx.rows());
        for (int i = 0; i < n; ++i) {
            fx(i, 1) += f.base_shift_x;
            fx(i, 3) += f.base_shift_x;
            fx(i, 2) += f.base_shift_y;
            fx(i, 4) += f.base_shift_y;
        }
    }
    // The pending shift is zeroed once applied, so the next call does not add it again.
    f.base_shift_x = f.base_shift_y = 0.0;
    r.st().plane.scr_ofs_x = r.st().plane.scr_ofs_y = 0.0;
    // 3. New or changed views: a pending bottom view mirrored, the extents.
    if (p.view.v3_changed == 1) {
        // The extents below are recomputed only after the views change.
        p.view.v3_changed = 0;
        if (t.v3_bottom == 1 && t.v3_bottom_flip == 1) {
            // The flag is cleared so the bottom view is mirrored only once.
            t.v3_bottom_flip = 0;
            FigTable& lv = t.v3_line[3];
            const int n = std::min<int>(t.v3_cnt[3], lv.rows());
            for (int i = 0; i < n; ++i) {
                lv(i, 2) = -lv(i, 2);
                lv(i, 4) = -lv(i, 4);
            }
            FigTable& cv = t.v3_cir[3];
            // Circle rows are read from 1 up, so the cap is one less than the row count.
            const int m = std::min<int>(t.v3_cir_cnt[3], cv.rows() - 1);
            for (int k = 1; k <= m; ++k) cv(k, 2) = -cv(k, 2);
        }
        for (int v = 1; v <= 3; ++v) {
            const FigTable& lv = t.v3_line[v];
            // The seed comes from row 0 even when the count is 0; an empty view then gets row 0's
            // start point as its extents.
            double x0 = lv(0, 1), y0 = lv(0, 2);
            double x1 = x0, y1 = y0;
            const int n = std::min<int>(t.v3_cnt[v], lv.rows());
            for (int i = 0; i < n; ++i) {
                for (int e = 0; e < 2; ++e) {
                    const double x = lv(i, 1 + 2 * e), y = lv(i, 2 + 2 * e);
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
            t.v3_min_x[v] = x0;
            t.v3_max_x[v] = x1;
            t.v3_min_y[v] = y0;
            t.v3_max_y[v] = y1;
        }
    }
    // 4. The faces' lines.
    for (int face = 1; face <= 3; ++face) {
        const FaceLayout l = layout_of(t, face);
        const FigTable& lv = t.v3_line[l.view];
        FigTable& box = f.pbox_line[face];
        // Appending stops at the first refused row, so a face that overflows keeps its leading
        // lines.
        box.clear();
        const int n = std::max<int>(t.v3_cnt[l.view], 0);
        for (int i = 0; i < n && i < lv.rows(); ++i) {
            std::span<double> row = box.append_row();
            if (row.empty()) break;
            row[0] = lv(i, 0);
            shift(t, l, lv(i, 1), lv(i, 2), row[1], row[2]);
            shift(t, l, lv(i, 3), lv(i, 4), row[3], row[4]);
        }
    }
    // 5. Circles and their centre marks.
    if (p.mode.cen_pt_show == 1) {
        for (int face = 1; face <= 3; ++face) {
            const FaceLayout l = layout_of(t, face);
            const FigTable& cv = t.v3_cir[l.view];
            FigTable& pc = f.pbox_cir[face];
            pc.clear();
            const int n = std::max<int>(t.v3_cir_cnt[l.view], 0);
            // Source circles occupy rows 1..n; pbox_cir also starts at row 1, so appended rows
            // line up.
            for (int k = 1; k <= n && k < cv.rows(); ++k) {
                std::span<double> row = pc.append_row();
                if (row.empty()) break;
                shift(t, l, cv(k, 1), cv(k, 2), row[1], row[2]);
                row[3] = cv(k, 3);
            }
        }
        const int size = p.settings.cen_pt_size;
        for (int face = 1; face <= 3; ++face) {
            FigTable& box = f.pbox_line[face];
            const FigTable& pc = f.pbox_cir[face];
            for (int k = 1; k <= f.pbox_cir_cnt[face]; ++k) {
                const double cx = pc(k, 1), cy = pc(k, 2), rad = pc(k, 3);
                // Half-length of the cross: size 1 uses the radius, size 2 the radius plus 1.5,
                // and any other size 1.5. Example: radius 4 with size 2 gives a cross from cy -
                // 5.5 to cy + 5.5.
                const double m = size == 1 ? rad : size == 2 ? rad + 1.5 : 1.5;
                std::span<double> vert = box.append_row();
                if (vert.empty()) break;
                vert[1] = cx;
                vert[2] = cy - m;
                vert[3] = cx;
                vert[4] = cy + m;
                std::span<double> hor = box.append_row();
                if (hor.empty()) break;
                hor[1] = cx - m;
                hor[2] = cy;
                hor[3] = cx + m;
                hor[4] = cy;
            }
        }
    }
    // 6. Ranges.
    f.pbox_rebuilt = 1;
    if (p.pers.pers_mode == 1)
        pbox_range_P(p);
    else
        pbox_range(p);
    // 7. Nothing is projected in perspective mode.
    if (p.pers.pers_mode != 0) return;
    // 8. The faces on the screen.
    for (int face = 1; face <= 3; ++face) {
        // Set per face because the called procedures read loop_i.
        p.proj.loop_i = static_cast<std::int16_t>(face);
        pt_mr_Jr(p, face);
        create_pti_Jr(p, face);
        FigTable& out = f.pbox_pti[face];
        // The screen rows copied are as many as the working lines, capped at pbox_pti's rows.
        const int n = std::min(wk_rows(p.fig), out.rows());
        for (int i = 0; i < n; ++i) copy_cols_0_4(f.pti, i, out, i);
        f.pbox_pti_cnt[face] = static_cast<std::int16_t>(n);
    }
    // 9.
    proj_xyz_Click(r);
}

namespace {

// The sizes of the box from the larger of the two faces sharing each axis.
void box_sizes(ViewState& v) {
    // Each axis lies on two faces (x on faces 2 and 3, y on 1 and 3, z on 1 and 2), and the larger
    // span is used.
    const double x3 = v.rng_max_x[3] - v.rng_min_x[3], x2 = v.rng_max_x[2] - v.rng_min_x[2];
    const double y3 = v.rng_max_y[3] - v.rng_min_y[3], y1 = v.rng_max_y[1] - v.rng_min_y[1];
    const double z1 = v.rng_max_z[1] - v.rng_min_z[1], z2 = v.rng_max_z[2] - v.rng_min_z[2];
    v.rng_x = x3 >= x2 ? x3 : x2;
    v.rng_y = y3 >= y1 ? y3 : y1;
    v.rng_z = z1 >= z2 ? z1 : z2;
}

// The face's two axes: face 1 (y, z), face 2 (x, z), face 3 (x, y).
struct FaceAxes {
    // Each pointer selects the per-face array of one range.
    std::array<double, 4>*umin, *umax, *vmin, *vmax;
};

FaceAxes axes_of(ViewState& v, int f) {
    if (f == 1) return {&v.rng_min_y, &v.rng_max_y, &v.rng_min_z, &v.rng_max_z};
    if (f == 2) return {&v.rng_min_x, &v.rng_max_x, &v.rng_min_z, &v.rng_max_z};
    return {&v.rng_min_x, &v.rng_max_x, &v.rng_min_y, &v.rng_max_y};
}

void take(const FaceAxes& a, int f, double u, double v) {
    (*a.umin)[f] = std::min((*a.umin)[f], u);
    (*a.umax)[f] = std::max((*a.umax)[f], u);
    (*a.vmin)[f] = std::min((*a.vmin)[f], v);
    (*a.vmax)[f] = std::max((*a.vmax)[f], v);
}

}  // namespace

void pbox_range(Drawing p) {
    for (int f = 1; f <= 3; ++f) {
        const FigTable& box = p.fig.pbox_line[f];
        const FaceAxes a = axes_of(p.view, f);
        (*a.umin)[f] = (*a.umax)[f] = box(0, 1);
        (*a.vmin)[f] = (*a.vmax)[f] = box(0, 2);
        const int n = std::min<int>(p.fig.pbox_cnt[f], box.rows());
        for (int i = 0; i < n; ++i) {
            take(a, f, box(i, 1), box(i, 2));
            take(a, f, box(i, 3), box(i, 4));
        }
    }
    box_sizes(p.view);
}

void pbox_range_P(Drawing p) {
    for (int f = 1; f <= 3; ++f) {
        const FigTable& w = p.pers.pers_wire[f];
        const FaceAxes a = axes_of(p.view, f);
        // 3D columns of the face's two axes: x 1/4, y 2/5, z 3/6.
        const int cu = f == 1 ? 2 : 1;
        const int cv = f == 3 ? 2 : 3;
        (*a.umin)[f] = (*a.umax)[f] = w(0, cu);
        (*a.vmin)[f] = (*a.vmax)[f] = w(0, cv);
        const int n = std::min<int>(p.pers.pers_wire_cnt[f], w.rows());
        for (int i = 0; i < n; ++i) {
            take(a, f, w(i, cu), w(i, cv));
            take(a, f, w(i, cu + 3), w(i, cv + 3));
        }
    }
    box_sizes(p.view);
}

void Set_Active_pbox_plane(Drawing p) {
    FigureTables& f = p.fig;
    const int face = p.mode.act_plane;
    if (face < 1 || face > 3) return;
    // Same face with no reload or rebuild pending: the source figures are left as they are.
    if (face == f.pbox_face && f.pbox_reload != 1 && f.pbox_rebuilt != 1) return;
    f.pbox_reload = 0;
    f.pbox_rebuilt = 0;
    f.pbox_face = static_cast<std::int16_t>(face);
    const int n = std::clamp<int>(f.pbox_cnt[face], 0, f.pbox_line[face].rows());
    // sel_cnt and proj_cnt are the counts of fig_save and fig_line, so both tables get the same n
    // rows.
    f.sel_cnt = static_cast<std::int16_t>(n);
    f.proj_cnt = static_cast<std::int16_t>(n);
    for (int i = 0; i < n; ++i) {
        copy_cols_0_4(f.pbox_line[face], i, f.fig_line, i);
        copy_cols_0_4(f.pbox_line[face], i, f.fig_save, i);
    }
}

void pt_mr_Jr(Drawing p, int face) {
    if (face < 1 || face > 3) return;
    FigureTables& f = p.fig;
    FigTable& box = f.pbox_line[face];
    // Counts outside 0..rows are clamped, so a negative count loads nothing.
    const int n = std::clamp<int>(f.pbox_cnt[face], 0, box.rows());
    f.wk_cnt = static_cast<std::int16_t>(n);
    for (int i = 0; i < n; ++i) copy_cols_0_4(box, i, f.wk_dat, i);
    // In globe mode the lines keep their order.
    if (p.proj.globe_mode != 0) return;
    // The reversal reads from wk_dat while writing the box, so no row is overwritten before it is
    // read. Example: with n 3, box row 0 gets wk row 2 with its ends swapped. The result is then
    // copied back into wk_dat.
    if (n > 0 && inside_right_t5(EdgeTable(f.wk_dat), n)) {
        for (int i = 0; i < n; ++i) {
            const int o = n - 1 - i;
            box(i, 0) = f.wk_dat(o, 0);
            box(i, 1) = f.wk_dat(o, 3);
            box(i, 2) = f.wk_dat(o, 4);
            box(i, 3) = f.wk_dat(o, 1);
            box(i, 4) = f.wk_dat(o, 2);
        }
        for (int i = 0; i < n; ++i) copy_cols_0_4(box, i, f.wk_dat, i);
    }
}

int create_pti_Jr(Drawing p, int face) {
    AxisState& ax = p.axis;
    FigureTables& f = p.fig;
    // Row count comes from wk_rows, which pt_mr_Jr set through wk_cnt.
    const int n = wk_rows(p.fig);
    for (int i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            const double u = f.wk_dat(i, 1 + 2 * e), v = f.wk_dat(i, 2 + 2 * e);
            ScreenPt s;
            // Each face scales its two coordinates by the ratios of its own axes before mapping.
            if (face == 1)
                s = pti_yz(ax, ax.ratio_y * u, ax.ratio_z * v);
            else if (face == 2)
                s = pti_xz(ax, ax.ratio_x * u, ax.ratio_z * v);
            else if (face == 3)
                s = pti_xy(ax, ax.ratio_x * u, ax.ratio_y * v);
            else
                return 0;
            f.pti(i, 1 + 2 * e) = s.x;
            f.pti(i, 2 + 2 * e) = s.y;
        }
    }
    // A face outside 1..3 returns at its first row, leaving pti unchanged.
    return 0;
}

void p_box_draw(const Redraw& r) {
    Drawing p = r.p;
    // The box is not drawn in perspective mode.
    if (p.pers.pers_mode != 0) return;
    // Skipped when OtherView_off is set, unless OptMove is also set.
    if (r.win.OtherView_off() && !r.win.OptMove()) return;
    forms::Canvas& c = r.canvas;
    c.set_draw_width(1);
    c.set_draw_style(forms::DrawStyle::Solid);
    const auto draw_face = [&](int face, int col) {
        const FigTable& t = p.fig.pbox_pti[face];
        const forms::Color colour = pal_color(p, col);
        const int n = std::min<int>(p.fig.pbox_pti_cnt[face], t.rows());
        for (int i = 0; i < n; ++i) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), colour);
    };
    const int active = p.mode.act_plane;
    const std::string& word = p.mode.cmd_word;
    // move shows the active face in the work-plane colour and the rest highlighted; base_move
    // reverses that; any other word draws all faces in the work-plane colour. An active face
    // outside 1..3 leaves every face highlighted under move.
    if (word == "move") {
        if (active >= 1 && active <= 3) draw_face(active, kColWorkPlane);
        for (int face = 1; face <= 3; ++face)
            if (face != active) draw_face(face, kColHighlight);
    } else if (word == "base_move") {
        for (int face = 1; face <= 3; ++face)
            if (face != active) draw_face(face, kColWorkPlane);
        if (active >= 1 && active <= 3) draw_face(active, kColHighlight);
    } else {
        for (int face = 1; face <= 3; ++face) draw_face(face, kColWorkPlane);
    }
    c.set_draw_style(forms::DrawStyle::Solid);
}

}  // namespace lmx
