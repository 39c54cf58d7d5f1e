// The redraw of the projection floor and the Redraw every redraw entry takes:
// the re-projection of the plane family and of the "none" kind, the sphere
// outlines, the axis crosses, the fixed figures and the projected figures with
// their display list.
//
// The whole re-project proj_xyz_Click and the canvas redraw draw_screen call
// every subsystem, so their bodies live on the program floor
// (program/redraw_chain.h). A Redraw carries them as a RedrawChain, which it
// takes from the program object; every floor calls them through the two
// entries here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "main_program/projection/drawing.h"
#include "main_program/projection/grid.h"
#include "main_program/projection/surface_wrap.h"
#include "main_program/projection/work_plane.h"
#include "platform/forms/canvas.h"

namespace lmx {

// Memory of the cone pull of create_pti: the working lines before and after
// the last pull, so that a second create_pti on the same working lines pulls
// from the unpulled points instead of pulling them again.
struct ConePullMemo {
    int count = -1;
    std::vector<double> before;  // x1, y1, x2, y2 per row
    std::vector<double> after;
};

// The redraw's own values that the program object does not hold, and the
// state of the work plane, the grid and the cylinder and cone projections
// that the redraw calls.
struct RedrawState {
    PlaneOptions plane;     // scr_ofs_x, scr_ofs_y; the check boxes are copied in before each use
    GridState grid;
    SurfaceWrapState wrap;
    std::string globe_set;  // table draw_globe takes the sphere centre from: "pti", "ptid", "pta"
    double cir_cx = 0.0;    // sphere outline in progress
    double cir_cy = 0.0;
    double cir_r = 0.0;
    double step_ang = 0.0;
    ConePullMemo cone;
};

// What the redraw reads of the drawing window's controls and asks of it.
// Form1 answers from its controls; PlainRedrawWindow holds plain values.
class RedrawWindow {
public:
    virtual ~RedrawWindow() = default;

    virtual bool dlayer(int layer) const = 0;  // layer display box "標準ﾚｲﾔ", "１".."３" ticked
    virtual bool proj_chk() const = 0;         // "投影されたﾃﾞｰﾀ"
    virtual bool off_chk() const = 0;          // "基点ｵﾌｾｯﾄ"
    virtual bool poff_chk() const = 0;         // "垂直ｵﾌｾｯﾄ"
    virtual bool copy_chk() const = 0;         // "ｺﾋﾟｰ"
    virtual bool WorkPlane_off() const = 0;    // "作業平面表示しない"
    virtual bool OtherView_off() const = 0;    // "他のビューを表示しない"
    virtual bool OptMove() const = 0;          // face-move option pressed
    virtual double picture_width() const = 0;  // Picture1.Width, twips
    virtual double picture_height() const = 0; // Picture1.Height, twips

    // Writes the value field op_size (its change handler runs).
    virtual void set_op_size_text(const std::string& text) = 0;
    // A message box with an OK button, no icon, the program's title.
    virtual void message(const std::string& text) = 0;
    // Enables the automatic-isometric clear button BtnAutoIsomClr.
    virtual void enable_autoisom_clr() = 0;

    std::array<bool, kLayers> shown_layers() const {
        return {dlayer(0), dlayer(1), dlayer(2), dlayer(3)};
    }

    // The redraw's own values, kept with the window's other variables.
    RedrawState redraw_state;
};

// A RedrawWindow of plain values (tests, benchmarks, callers without a window).
class PlainRedrawWindow : public RedrawWindow {
public:
    std::array<bool, kLayers> layers{true, true, true, true};
    bool proj = false, off = false, poff = false, copy = false;
    bool work_plane_off = false, other_view_off = false, opt_move = false;
    double pic_width = 11775.0, pic_height = 8055.0;
    std::string op_size;               // last text written into op_size
    std::vector<std::string> messages; // message boxes shown
    int autoisom_clr_enabled = 0;      // times BtnAutoIsomClr was enabled

    bool dlayer(int layer) const override { return layer >= 0 && layer < kLayers && layers[layer]; }
    bool proj_chk() const override { return proj; }
    bool off_chk() const override { return off; }
    bool poff_chk() const override { return poff; }
    bool copy_chk() const override { return copy; }
    bool WorkPlane_off() const override { return work_plane_off; }
    bool OtherView_off() const override { return other_view_off; }
    bool OptMove() const override { return opt_move; }
    double picture_width() const override { return pic_width; }
    double picture_height() const override { return pic_height; }
    void set_op_size_text(const std::string& text) override { op_size = text; }
    void message(const std::string& text) override { messages.push_back(text); }
    void enable_autoisom_clr() override { ++autoisom_clr_enabled; }
};

// The re-project and the canvas redraw of the program floor, which work on
// the tables of every subsystem: the program object holds one bound to itself.
class RedrawChain {
public:
    virtual void proj_xyz_Click(forms::Canvas& canvas, RedrawWindow& win) const = 0;
    virtual void draw_screen(forms::Canvas& canvas, RedrawWindow& win) const = 0;

protected:
    ~RedrawChain() = default;
};

// The tables of a floor (its bundle), the canvas Picture1, the drawing window
// and the redraw chain, as every redraw entry takes them. Made from the
// program object, whose redraw_chain it takes, or from the Redraw of a bigger
// bundle.
template <class Bundle>
struct RedrawOf {
    template <class Whole>
    RedrawOf(Whole& w, forms::Canvas& c, RedrawWindow& window)
        : p(w), canvas(c), win(window), chain(w.redraw_chain) {}
    template <class Bigger>
    RedrawOf(const RedrawOf<Bigger>& r)  // NOLINT(google-explicit-constructor): a bigger one serves
        : p(r.p), canvas(r.canvas), win(r.win), chain(r.chain) {}

    Bundle p;
    forms::Canvas& canvas;
    RedrawWindow& win;
    const RedrawChain& chain;

    RedrawState& st() const { return win.redraw_state; }
    // The work plane's options with the window's check boxes as they are now.
    PlaneOptions& plane() const {
        PlaneOptions& o = st().plane;
        o.off_chk = win.off_chk();
        o.poff_chk = win.poff_chk();
        o.WorkPlane_off = win.WorkPlane_off();
        return o;
    }
};
using Redraw = RedrawOf<Drawing>;

// A 0xRRGGBB value as a canvas colour.
forms::Color rgb_color(std::uint32_t rgb);
// Palette entry `index` of p.pal as a canvas colour.
template <class Parts>
forms::Color pal_color(const Parts& p, int index) {
    return rgb_color(p.pal.pal_col[index & 15]);
}

// ---- Re-project and redraw ----

// The re-project and redraw entry: clears the canvas and rebuilds the whole
// picture from the source figures and the state values.
inline void proj_xyz_Click(const Redraw& r) { r.chain.proj_xyz_Click(r.canvas, r.win); }
// Plane family (plane, cylinder, cone).
void redraw_iso(const Redraw& r);
// The "none" kind: the figures drawn flat.
void redraw_none(const Redraw& r);
void redraw_nonproj(const Redraw& r);
// Projection of the face by method, depth offsets and draw_mode, then axes
// and canvas.
void redraw_pti_ofs(const Redraw& r);

// ---- Canvas redraw ----

// Draws the picture on top of the canvas and rebuilds the display list.
inline void draw_screen(const Redraw& r) { r.chain.draw_screen(r.canvas, r.win); }
// draw_screen outside the perspective: the grid, the work plane or the face
// boxes, the three-view preview, the fixed figures and the projected figures
// by draw_mode, which go into the display list.
// What is drawn under the figures: the grid, and the work plane (with the
// face box in three-view mode; none while an automatic isometric is in
// force outside it).
void draw_underlay(const Redraw& r);
void draw_projected(const Redraw& r);
// Sphere outline of circle record `i`, centre from the table named by globe_set.
void draw_globe(const Redraw& r, int i);
// Flat axis cross of the "none" method.
void draw_axis_2d(const Redraw& r);
// The three isometric axes from the base point.
void draw_axis_iso(const Redraw& r);
// The fixed figures of the displayed layers, width 2.
void draw_fiX(const Redraw& r);

// Makes drawing persistent and clears the canvas.
void clear_canvas(const Redraw& r);

}  // namespace lmx
