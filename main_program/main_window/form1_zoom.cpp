// Form1: zoom and pan of the canvas. The view is its centre and the size
// factor zoom_fact (1.0 = everything fits); the wheel steps, the zoom window,
// the drag zoom and the pan change them and redraw.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "main_program/main_window/form1.h"
#include "main_program/projection/view_fit.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

const forms::Color kWindowColor = forms::Color::rgb(200, 200, 200);

// A sum or difference of two corner coordinates as a 16-bit number; false
// when it leaves the 16-bit range.
bool int16_result(int v, int& out) {
    if (v < -32768 || v > 32767) return false;
    out = v;
    return true;
}

// The relative size of a window side: |a - b| / 2 / view_half, 0 when the
// difference leaves the 16-bit range or there is no view to divide by.
double side_ratio(int a, int b, double view_half) {
    int d = 0;
    if (!int16_result(a - b, d) || d == -32768 || view_half == 0.0) return 0.0;
    return std::abs(d) / 2.0 / view_half;
}

}  // namespace

// ---- Wheel ----

void Form1::vbWheelzoomdown() {
    ViewState& v = prog.view;
    v.zoom_st = 1;
    v.wheel_zoom = 1;
    if (v.zoom_fact > 1e-6) v.zoom_fact *= 0.8;
    redraw_view();
}

void Form1::vbWheelzoomup() {
    ViewState& v = prog.view;
    v.zoom_st = 1;
    v.wheel_zoom = 1;
    if (v.zoom_fact < 1e6) v.zoom_fact *= 1.2;
    redraw_view();
}

// ---- Pan ----

void Form1::pan_move(double x, double y) {
    ViewState& v = prog.view;
    v.view_cx -= x - prog.mode.pan_x0;
    v.view_cy -= y - prog.mode.pan_y0;
    redraw_view();
}

// ---- Zoom window ----

void Form1::zoom_win_first(float x, float y) {
    prog.view.zoom_st = 2;
    // A coordinate outside the 16-bit range keeps the corner's old value.
    (void)vb::cint(x, zwin_x[1]);
    (void)vb::cint(y, zwin_y[1]);
    Picture1.canvas().set_auto_redraw(false);
}

void Form1::zoom_win_track(float x, float y) {
    forms::Canvas& c = Picture1.canvas();
    c.refresh();
    (void)vb::cint(x, zwin_x[2]);
    (void)vb::cint(y, zwin_y[2]);
    const double x1 = zwin_x[1], y1 = zwin_y[1];
    c.line(x1, y1, x1, y, kWindowColor);
    c.line(x, y1, x, y, kWindowColor);
    c.line(x1, y, x, y, kWindowColor);
    c.line(x1, y1, x, y1, kWindowColor);
}

void Form1::zoom_win_finish() {
    ViewState& v = prog.view;
    forms::Canvas& c = Picture1.canvas();
    c.refresh();
    c.set_auto_redraw(true);
    const int x1 = zwin_x[1], x2 = zwin_x[2], y1 = zwin_y[1], y2 = zwin_y[2];
    const double f = std::max(side_ratio(x1, x2, v.view_half), side_ratio(y1, y2, v.view_half));
    // A window of no size (corners that coincide) zooms nowhere.
    if (!(f > 0.0) || !std::isfinite(f)) return;
    int s = 0;
    if (int16_result(x1 + x2, s)) v.view_cx = s / 2.0;
    if (int16_result(y1 + y2, s)) v.view_cy = s / 2.0;
    v.zoom_fact *= f;
    v.scale_set = 1;
    redraw_after_zoom();
}

// ---- Drag zoom ----

void Form1::drag_zoom_start(double y) {
    ViewState& v = prog.view;
    v.zoom_st = 1;
    const double h = picture_height(), w = picture_width();
    const double c0 = v.view_cy - h * v.view_half / w;
    const double k = 2.0 * v.view_half * h / w;
    const double f = (c0 - y) / k;
    if (!std::isfinite(f)) return;
    prog.mode.pan_y0 = f;
    zoom_fact0 = v.zoom_fact;
}

void Form1::drag_zoom(double y) {
    ViewState& v = prog.view;
    const double h = picture_height(), w = picture_width();
    const double c0 = v.view_cy - h * v.view_half / w;
    const double k = 2.0 * v.view_half * h / w;
    const double f = (c0 - y) / k;
    // On the line y = c0 (or without a view) there is no fraction: the step
    // is passed over.
    if (f == 0.0 || !std::isfinite(f)) return;
    const double ratio = prog.mode.pan_y0 / f;
    if (!std::isfinite(ratio)) return;
    zoom_drag_ratio = ratio;
    const double e = zoom_fact0 * zoom_drag_ratio;
    if (e > 0.01 && e < 100.0) v.zoom_fact = e;
    redraw_view();
}

// ---- Redraws ----

void Form1::redraw_view() {
    clear_canvas(rd());
    zoom_fit(rd());
    const std::string& w = prog.mode.cmd_word;
    if (w == "erase" || w == "trim") {
        if (edit_tools.ebuf_draw) edit_tools.ebuf_draw();
        return;
    }
    if (prog.mode.tmeth1_kind == 4)
        draw_axis_2d(rd());
    else
        draw_axis_iso(rd());
    draw_screen(rd());
}

void Form1::redraw_after_zoom() {
    clear_canvas(rd());
    zoom_fit(rd());
    draw_axis_iso(rd());
    draw_screen(rd());
}

}  // namespace lmx
