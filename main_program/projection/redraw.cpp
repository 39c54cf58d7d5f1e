/*
 * Re-projects the active face's figures and redraws the canvas. The redraw_* entry points fill the
 * projected tables (pti, ptid, pta), fit the view, pick draw_mode through offset_rule and end with
 * draw_screen. draw_projected draws the underlay, the fixed lines and the tables draw_mode names,
 * and rebuilds the display list tmp_dat in the same pass. Every line goes through LineRun or seg,
 * which drop any segment with a non-finite coordinate.
 */
#include "main_program/projection/redraw.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "main_program/projection/depth_offset.h"
#include "main_program/projection/face_box.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/reproject.h"
#include "main_program/projection/turned_face.h"
#include "main_program/projection/view_fit.h"
#include "platform/vbfmt.h"

namespace lmx {

forms::Color rgb_color(std::uint32_t rgb) {
    // rgb packs red in bits 16-23, green in bits 8-15 and blue in bits 0-7: 0xFF8000 gives 255,
    // 128, 0.
    return forms::Color::rgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void clear_canvas(const Redraw& r) {
    r.canvas.set_auto_redraw(true);
    r.canvas.cls();
}

namespace {

// A line with a coordinate that is not a number cannot be drawn.
bool drawable(double x1, double y1, double x2, double y2) {
    // isfinite rejects NaN and both infinities.
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// A line that cannot be drawn is skipped.
void seg(forms::Canvas& c, double x1, double y1, double x2, double y2, forms::Color col) {
    if (drawable(x1, y1, x2, y2)) c.line(x1, y1, x2, y2, col);
}

// Lines handed to the canvas a run at a time, in the pen the canvas has when
// the run goes; a line that cannot be drawn is skipped.
class LineRun {
public:
    explicit LineRun(forms::Canvas& c) : c_(c) { run_.reserve(kLength); }
    LineRun(const LineRun&) = delete;
    LineRun& operator=(const LineRun&) = delete;
    // The destructor sends any lines still held, in whatever pen the canvas has at that moment.
    ~LineRun() { flush(); }
    void add(double x1, double y1, double x2, double y2, forms::Color col) {
        if (!drawable(x1, y1, x2, y2)) return;
        run_.push_back({x1, y1, x2, y2, col});
        // A full run of 256 is sent at once, so the buffer never grows past its reserve.
        if (run_.size() == kLength) flush();
    }
    void flush() {
        if (!run_.empty()) c_.lines(run_);
        run_.clear();
    }

private:
    static constexpr std::size_t kLength = 256;
    forms::Canvas& c_;
    std::vector<forms::Segment> run_;  // not an array: nothing to clear first
};

void draw_rows(forms::Canvas& c, const FigTable& t, int count, forms::Color col) {
    const int n = std::min(count, t.rows());
    const double* row = t.data();
    LineRun run(c);
    // Walks the raw rows by stride and reads columns 1-4; a count of 0 or less draws nothing, and
    // a count past the table is capped by the min.
    for (int i = 0; i < n; ++i, row += t.stride()) run.add(row[1], row[2], row[3], row[4], col);
}

void draw_row(forms::Canvas& c, const FigTable& t, int i, forms::Color col) {
    seg(c, t(i, 1), t(i, 2), t(i, 3), t(i, 4), col);
}

// Appends columns 1-4 of row i of `t` to the display list. At the list's last
// row the append is refused (the table reports it once).
void list_row(FigureTables& f, const FigTable& t, int i) {
    std::span<double> row = f.tmp_dat.append_row();
    if (row.empty()) return;
    const std::span<const double> from = t.row(i);
    // Column 0 of the new row is not written here.
    for (int c = 1; c <= 4; ++c) row[c] = from[c];
}

void list_rows(FigureTables& f, const FigTable& t, int count) {
    const int n = std::min(count, t.rows());
    for (int i = 0; i < n; ++i) list_row(f, t, i);
}

// The offset rule of the plane family: no offset box ticked -> `plain`;
// with "ｺﾋﾟｰ" -> `with_copy`, else `moved`; the offset routine runs for both.
template <class Offset>
void offset_rule(const Redraw& r, int plain, int with_copy, int moved, Offset&& offset) {
    ProjState& s = r.p.proj;
    if (!r.win.off_chk() && !r.win.poff_chk()) {
        s.draw_mode = static_cast<std::int16_t>(plain);
        return;
    }
    s.draw_mode = static_cast<std::int16_t>(r.win.copy_chk() ? with_copy : moved);
    offset();
}

void skip_fit_or_zoom(const Redraw& r) {
    // skip_fit acts once: a value of 1 skips a single fit and is then cleared.
    if (r.p.view.skip_fit == 1)
        r.p.view.skip_fit = 0;
    else
        zoom_fit(r);
}

}  // namespace

// ---- Re-project and redraw ----

void redraw_iso(const Redraw& r) {
    sel_fig_xform(r.p);
    // The selection range is recomputed only outside the three-view display.
    if (r.p.three.view3_kind == 0) culc_sel_range(r.p);
    create_pti(r);
    // The fit runs after create_pti and before the redraw, so the redraw draws in the view the fit
    // leaves.
    skip_fit_or_zoom(r);
    redraw_pti_ofs(r);
}

void redraw_none(const Redraw& r) {
    sel_fig_xform(r.p);
    // Unlike redraw_iso, pti is filled by pti_copy rather than create_pti, and redraw_nonproj then
    // shows it with flat 2D axes.
    pti_copy(r.p);
    skip_fit_or_zoom(r);
    redraw_nonproj(r);
}

void redraw_nonproj(const Redraw& r) {
    clear_canvas(r);
    r.p.proj.draw_mode = kDrawPti;
    draw_axis_2d(r);
    draw_screen(r);
}

void redraw_pti_ofs(const Redraw& r) {
    Drawing p = r.p;
    clear_canvas(r);
    const int face = p.mode.act_plane;
    const int kind = p.mode.tmeth1_kind;
    // The projected routines apply only to the plane kind with its box ticked; cylinders and cones
    // first take the rotated routines and are then rebuilt by pti_cyl or pti_cone.
    const bool projected = r.win.proj_chk() && kind == 1;
    switch (face) {
        case 1: projected ? pti_prj_yz(p, r.canvas) : pti_rot_yz(p, r.canvas); break;
        case 2: projected ? pti_prj_xz(p, r.canvas) : pti_rot_xz(p, r.canvas); break;
        case 3: projected ? pti_prj_xy(p, r.canvas) : pti_rot_xy(p, r.canvas); break;
        // A face outside 1..3 fills no table here.
        default: break;
    }
    p.proj.ofs_d = p.proj.plane_depth;
    // Cylinders and cones always use the pta draw modes, whatever the face's turn.
    if (kind == 2 || kind == 3) {
        if (kind == 2)
            pti_cyl(p, r.st().wrap);
        else
            pti_cone(p, r.st().wrap, r.win.proj_chk());
        p.proj.ofs_len = p.proj.rot_n_ratio;
        offset_rule(r, kDrawPta, kDrawPtaPtid, kDrawPtaOfs,
                    [&] { ofs_pta_ptid_cc(p, r.win.off_chk()); });
    } else {
        p.proj.ofs_len = p.proj.rot_n_ratio;
        // Plane and "none" kinds on a face that is not turned keep their result in pti and offset
        // into ptid; a turned face works in pta, as cylinders and cones do.
        if (!face_turned(p))
            offset_rule(r, kDrawPti, kDrawPtiPtid, kDrawPtid, [&] { ofs_pti_ptid(p); });
        else
            offset_rule(r, kDrawPta, kDrawPtaPtid, kDrawPtaOfs,
                        [&] { ofs_pta_ptid(p, r.win.off_chk()); });
    }
    draw_axis_iso(r);
    draw_screen(r);
}

// ---- Canvas redraw ----

void draw_underlay(const Redraw& r) {
    Drawing p = r.p;
    forms::Canvas& c = r.canvas;
    // The grid goes first so that figures cover it; in the three-view display the box is drawn
    // too, and with isometric on no work plane is drawn.
    draw_grid(p, r.st().grid, c);
    if (p.three.view3_kind != 0) {
        wplane_draw_3v(p, r.plane(), c);
        p_box_draw(r);
    } else if (p.three.isom_on == 0) {
        wplane_draw(p, r.plane(), c);
    }
}

void draw_projected(const Redraw& r) {
    Drawing p = r.p;
    FigureTables& f = p.fig;
    forms::Canvas& c = r.canvas;
    draw_underlay(r);
    const forms::Color preview = pal_color(p, kColPreview);
    // One row per 3D edge plus two per circle: 3 edges and 2 circles give 7 rows.
    const int iso_rows = p.three.edge3d_cnt + 2 * p.three.cir3d_cnt;
    if (p.three.edge3d_cnt > 0) draw_rows(c, p.three.iso3d_seg, iso_rows, preview);

    // The display list is emptied here and refilled below as the tables are drawn; draw_fiX's
    // fixed lines are not added to it.
    f.tmp_dat.clear();
    draw_fiX(r);

    const int n = wk_rows(p.fig);
    const int mode = p.proj.draw_mode;
    // In globe mode each row is handled on its own, so sphere records become circles, and the
    // reference colour shows pti under the offset or turned result. kDrawPtiPtid, kDrawPtaPtid and
    // kDrawExtrude draw and list nothing in this branch.
    if (p.proj.globe_mode == 1) {
        const forms::Color ref = pal_color(p, kColReference);
        for (int i = 0; i < n; ++i) {
            const bool sphere = f.fig_line(i, 0) == kKindCircleRec;
            switch (mode) {
                case kDrawPti:
                    if (sphere) {
                        // globe_set names the table from which draw_globe reads the sphere's
                        // centre.
                        r.st().globe_set = "pti";
                        draw_globe(r, i);
                    } else {
                        draw_row(c, f.pti, i, preview);
                        list_row(f, f.pti, i);
                    }
                    break;
                case kDrawPtid:
                    if (sphere) {
                        r.st().globe_set = "ptid";
                        draw_globe(r, i);
                    } else {
                        draw_row(c, f.ptid, i, preview);
                        draw_row(c, f.pti, i, ref);
                        list_row(f, f.ptid, i);
                    }
                    break;
                case kDrawPta:
                    if (sphere) {
                        r.st().globe_set = "pta";
                        draw_globe(r, i);
                    } else {
                        draw_row(c, f.pta, i, preview);
                        draw_row(c, f.pti, i, ref);
                        list_row(f, f.pta, i);
                    }
                    break;
                case kDrawPtaOfs:
                    // Offset spheres take their centres from ptid, as in kDrawPtid.
                    if (sphere) {
                        r.st().globe_set = "ptid";
                        draw_globe(r, i);
                    } else {
                        draw_row(c, f.pta, i, ref);
                        draw_row(c, f.pti, i, ref);
                        draw_row(c, f.ptid, i, preview);
                        list_row(f, f.ptid, i);
                    }
                    break;
                default:
                    break;
            }
        }
    } else if (p.proj.globe_mode == 0) {
        // A revolve shows rot_vis only and adds nothing to the display list.
        if (p.mode.tmeth == 3) {
            draw_rows(c, p.solids.rot_vis, p.solids.rot_vis_cnt, preview);
        } else {
            switch (mode) {
                case kDrawPti:
                    draw_rows(c, f.pti, n, preview);
                    list_rows(f, f.pti, n);
                    break;
                case kDrawPtid:
                // kDrawPtaOfs shows only the offset result, the same as kDrawPtid.
                case kDrawPtaOfs:
                    draw_rows(c, f.ptid, n, preview);
                    list_rows(f, f.ptid, n);
                    break;
                case kDrawPtiPtid:
                    draw_rows(c, f.ptid, n, preview);
                    draw_rows(c, f.pti, n, preview);
                    list_rows(f, f.pti, n);
                    list_rows(f, f.ptid, n);
                    break;
                case kDrawPta:
                    draw_rows(c, f.pta, n, preview);
                    list_rows(f, f.pta, n);
                    break;
                case kDrawPtaPtid:
                    draw_rows(c, f.pta, n, preview);
                    draw_rows(c, f.ptid, n, preview);
                    list_rows(f, f.pta, n);
                    list_rows(f, f.ptid, n);
                    break;
                case kDrawExtrude: {
                    const forms::Color edge = pal_color(p, kColMarker);
                    draw_rows(c, f.pti, n, preview);
                    draw_rows(c, p.solids.side_vis, p.solids.side_vis_cnt, edge);
                    draw_rows(c, p.solids.pted, p.solids.pted_cnt, edge);
                    list_rows(f, f.pti, n);
                    list_rows(f, p.solids.side_vis, p.solids.side_vis_cnt);
                    list_rows(f, p.solids.pted, p.solids.pted_cnt);
                    break;
                }
                default:
                    break;
            }
        }
    }
    // The 3D isometric rows are listed last, after every projected row.
    if (p.three.edge3d_cnt >= 1) list_rows(f, p.three.iso3d_seg, iso_rows);
}

void draw_globe(const Redraw& r, int i) {
    Drawing p = r.p;
    RedrawState& s = r.st();
    const int div = p.settings.cir_div;
    // With cir_div 36, each chord spans 10 degrees, and chord 35 ends at 360 degrees, which closes
    // the circle.
    s.step_ang = deg2rad(360.0) / div;
    const std::string& name = s.globe_set;
    const FigTable& t = name == "ptid" ? p.fig.ptid : name == "pta" ? p.fig.pta : p.fig.pti;
    s.cir_cx = t(i, 1);
    s.cir_cy = t(i, 2);
    // The radius comes from the figure record's column 5, divided by iso_scale.
    s.cir_r = p.fig.fig_line(i, 5) / p.axis.iso_scale;
    const forms::Color preview = pal_color(p, kColPreview);
    for (int k = 0; k < div; ++k) {
        const double x1 = s.cir_cx + s.cir_r * std::cos(k * s.step_ang);
        const double y1 = s.cir_cy + s.cir_r * std::sin(k * s.step_ang);
        const double x2 = s.cir_cx + s.cir_r * std::cos((k + 1) * s.step_ang);
        const double y2 = s.cir_cy + s.cir_r * std::sin((k + 1) * s.step_ang);
        std::span<double> row = p.fig.tmp_dat.append_row();
        // A refused append still draws the chord, and only the list misses it; listed chords carry
        // kKindCircleRec in column 0.
        if (!row.empty()) {
            row[0] = kKindCircleRec;
            row[1] = x1;
            row[2] = y1;
            row[3] = x2;
            row[4] = y2;
        }
        seg(r.canvas, x1, y1, x2, y2, preview);
    }
}

void draw_axis_2d(const Redraw& r) {
    const double vh = r.p.view.view_half;
    // view_half is rounded to a whole number here (57.6 gives 58), and 100 is used when it is 0;
    // the iso axes below use it unrounded.
    const double len = vh != 0.0 ? std::nearbyint(vh) : 100.0;
    const forms::Color col = pal_color(r.p, kColAxes);
    seg(r.canvas, -len, 0.0, len, 0.0, col);
    seg(r.canvas, 0.0, -len, 0.0, len, col);
}

void draw_axis_iso(const Redraw& r) {
    const Drawing p = r.p;
    // In perspective mode no iso axes are drawn.
    if (p.pers.pers_mode == 1) return;
    const double vh = p.view.view_half;
    const double len = vh != 0.0 ? vh : 100.0;
    const forms::Color col = pal_color(p, kColAxes);
    // The y axis ends at len times (-cos ang_y, -sin ang_y), on the negative-x side; the x axis
    // ends at len times (cos ang_x, sin ang_x); z runs straight along canvas y.
    seg(r.canvas, 0.0, 0.0, -len * std::cos(-p.axis.ang_y), len * std::sin(-p.axis.ang_y), col);
    seg(r.canvas, 0.0, 0.0, len * std::cos(p.axis.ang_x), len * std::sin(p.axis.ang_x), col);
    seg(r.canvas, 0.0, 0.0, 0.0, len, col);
}

void draw_fiX(const Redraw& r) {
    const Drawing p = r.p;
    forms::Canvas& c = r.canvas;
    c.set_auto_redraw(true);
    // Fixed lines are drawn 2 wide; the width returns to 1 at the end.
    c.set_draw_width(2);
    // A standard colour that is the background's shows in palette colour 15.
    const std::uint32_t background = p.pal.pal_col[0];
    forms::Color shown[16];
    for (std::size_t k = 0; k < 16; ++k)
        shown[k] = rgb_color(kStdColors[k] == background ? p.pal.pal_col[15] : kStdColors[k]);
    LineRun run(c);
    // Layers run from the last down to 0, so layer 0's lines are sent last and lie on top; hidden
    // layers are skipped.
    for (int l = kLayers - 1; l >= 0; --l) {
        if (!r.win.dlayer(l)) continue;
        const FigTable& t = p.fig.fix_dat[l];
        const int n = std::min<int>(p.fig.fix_cnt[l], t.rows());
        const double* row = t.data();
        for (int i = 0; i < n; ++i, row += t.stride()) {
            // A colour index without a standard colour (a hand-edited data
            // file) draws in colour 15; a whole index needs no rounding.
            std::int16_t idx = 15;
            const double v = row[6];
            // Example: 4.0 takes the direct path, while 16 fails it and is still above 15 after
            // cint, so it draws in colour 15.
            if (v >= 0 && v <= 15 && v == static_cast<int>(v))
                idx = static_cast<std::int16_t>(v);
            else if (!vb::cint(v, idx) || idx < 0 || idx > 15)
                idx = 15;
            run.add(row[1], row[2], row[3], row[4], shown[idx]);
        }
    }
    // Flushed before the width goes back to 1, because a last run left to the destructor would go
    // out after the reset and be drawn at width 1.
    run.flush();
    c.set_draw_width(1);
}

}  // namespace lmx
