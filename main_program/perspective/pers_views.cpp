// The plan and side pictures of PersSetting: redraws, hot handles and drags.
#include <algorithm>
#include <cmath>
#include <array>
#include <initializer_list>

#include "main_program/perspective/pers_setting.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/value_ranges.h"
#include "platform/forms/value_box.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

using forms::Color;

// Floors first, so a dragged 12.7 shows as "12" and -0.3 as "-1".
std::string floor_text(double v) { return vb::cstr(std::floor(v)); }

// Whole handle size of `k` times b, halves to even.
double handle(double k, double b) { return std::nearbyint(k * b); }

}  // namespace

// The axes are drawn long enough to cross any view. The eye is a circle at 8 % of the model size.
void PersSetting::draw_plan_view() {
    const PersState& s = prog_.pers;
    forms::Canvas& c = Picture3.canvas();
    c.cls();
    c.line(-100000, 0, 100000, 0, Color::qb(12));
    c.line(0, -100000, 0, 100000, Color::qb(12));
    c.circle(0, -s.pers_dist, 0.08 * s.pers_model_size);
    // While the rotation handle is hot, the caller draws the body in its hot form, so it is not
    // drawn twice.
    if (hot_rot != 1) draw_plan_body(false);
}

void PersSetting::draw_plan_model_hot() { draw_plan_body(true); }

void PersSetting::draw_side_view() {
    const PersState& s = prog_.pers;
    const double d = s.pers_dist, h = s.pers_height, t = s.pers_target, th = s.pers_view_ang_r;
    forms::Canvas& c = Picture4.canvas();
    c.cls();
    c.line(-1000, 0, 1000, 0, Color::qb(12));
    c.line(0, -1000, 0, 1000, Color::qb(12));
    // The side picture is mirrored in depth. The eye, at frame depth -pers_dist, is drawn at x =
    // d, and the wire's columns 2 and 5 are negated alike.
    c.circle(d, h, 0.08 * s.pers_model_size);
    // The sight line runs from the eye to the target point, t along the tilt.
    c.line(d, h, d - t * std::cos(th), h - t * std::sin(th), Color::qb(1));
    const FigTable& w = s.pers_wire[1];
    const int n = std::min<int>(s.pers_wire_cnt[1], w.rows());
    for (int i = 0; i < n; ++i) c.line(-w(i, 2), w(i, 3), -w(i, 5), w(i, 6), Color::qb(1));
}

void PersSetting::Picture3_MouseMove(float x, float y) {
    const PersState& s = prog_.pers;
    const double d = s.pers_dist, b = s.pers_model_size;
    const double bh = handle(0.24, b), ch = handle(0.12, b);
    // A held drag takes every move until MouseUp. Rotation, distance and side are tested in that
    // order, and hover testing is skipped.
    if (lock_rot == 1) {
        // On the y axis the direction is straight up or down.
        const double f = x == 0.0f ? (y >= 0.0f ? 90.0 : -90.0) : rad2deg(ang_slope(y / x, x));
        Text1.set_text(f < 0.0 ? "0" : f > 90.0 ? "90" : floor_text(f));
        // drag_last_x holds the last angle here, not a position. The view refreshes only when the
        // angle changes.
        if (static_cast<float>(f) != drag_last_x) {
            drag_last_x = static_cast<float>(f);
            pers_refresh();
        }
        return;
    }
    if (lock_dist == 1) {
        // The eye lies on the negative y axis, so the cursor at y = -150.4 shows a distance of
        // 151.
        Text2.set_text(vb::cstr(-std::floor(y)));
        if (x != drag_last_x || y != drag_last_y) {
            drag_last_x = x;
            drag_last_y = y;
            pers_refresh();
        }
        return;
    }
    if (lock_side == 1) {
        if (x != drag_last_x || y != drag_last_y) {
            drag_last_x = x;
            drag_last_y = y;
            // The new side value is the value at MouseDown plus the cursor's x travel. Example: a
            // start at x = 10 with side 0, now at x = 35.6, shows "25".
            Text4.set_text(floor_text(x - side_drag_x0 + side_drag_s0));
            pers_refresh();
        }
        return;
    }
    // Hot flags are rebuilt on each move, so at most one is set when MouseDown reads them.
    hot_rot = hot_dist = hot_side = 0;
    const float zone = static_cast<float>(0.2 * d);
    forms::Canvas& c = Picture3.canvas();
    auto arrow = [&](double sx1, double sy1, double sx2, double sy2,
                     std::initializer_list<std::array<double, 4>> heads) {
        c.set_draw_width(2);
        c.line(sx1, sy1, sx2, sy2, Color::qb(13));
        for (const auto& l : heads) c.line(l[0], l[1], l[2], l[3], Color::qb(13));
        c.set_draw_width(1);
    };
    // Anywhere above the x axis selects rotation.
    if (y > 0.0f) {
        hot_rot = 1;
        draw_plan_view();
        draw_plan_model_hot();
    } else if (-zone < x && x < zone && y < 0.0f) {
        hot_dist = 1;
        draw_plan_view();
        arrow(0, -d - bh, 0, -d + bh,
              {{-ch, -d - ch, 0, -d - bh}, {ch, -d - ch, 0, -d - bh},
               {-ch, -d + ch, 0, -d + bh}, {ch, -d + ch, 0, -d + bh}});
    } else if (-1.2 * d < y && y < -0.8 * d) {
        hot_side = 1;
        draw_plan_view();
        arrow(-bh, -d, bh, -d,
              {{ch, -d + ch, bh, -d}, {ch, -d - ch, bh, -d},
               {-ch, -d + ch, -bh, -d}, {-ch, -d - ch, -bh, -d}});
    } else {
        draw_plan_view();
    }
}

void PersSetting::Picture3_MouseDown(float x, float) {
    if (hot_rot == 1) {
        lock_rot = 1;
    } else if (hot_dist == 1) {
        lock_dist = 1;
    } else if (hot_side == 1) {
        lock_side = 1;
        // The start x and start value are kept so each move adds only the cursor's travel.
        side_drag_x0 = x;
        // From the number OK would take; a box without one starts the drag
        // from the parameter's value.
        side_drag_s0 = forms::box_value(Text4, ranges::kPersValue).value_or(prog_.pers.pers_side);
    }
}

void PersSetting::Picture3_MouseUp() {
    hot_rot = hot_dist = hot_side = 0;
    lock_rot = lock_dist = lock_side = 0;
    // Both clears come first, so a move after release is hover testing again.
    if (Check1.value() != 1) pers_draw_views();
}

void PersSetting::Picture4_MouseMove(float x, float y) {
    const PersState& s = prog_.pers;
    const double d = s.pers_dist, h = s.pers_height, t = s.pers_target, th = s.pers_view_ang_r;
    const double b = s.pers_model_size;
    const double cc = handle(0.32, b), dd = handle(0.16, b), bh = handle(0.24, b);
    auto position_refresh = [&] {
        if (x != drag_last_x || y != drag_last_y) {
            drag_last_x = x;
            drag_last_y = y;
            pers_refresh();
        }
    };
    // As in the plan, a held drag bypasses hover testing. drag_last_x again holds an angle for the
    // tilt.
    if (lock_tilt == 1) {
        // Straight above or below the eye the direction is -90 or 90.
        const double hd = x == static_cast<float>(d)
                              ? (y < h ? 90.0 : -90.0)
                              : rad2deg(ang_slope((h - y) / (d - x), x - d)) - 180.0;
        // Straight up or down is no sight angle the dialog takes: the drag
        // stops a degree short of it.
        Text5.set_text(-90.0 <= hd && hd <= 90.0 ? vb::cstr(std::clamp(std::floor(hd), -89.0, 89.0))
                       : hd >= -180.0            ? "-89"
                                                 : "89");
        if (static_cast<float>(hd) != drag_last_x) {
            drag_last_x = static_cast<float>(hd);
            pers_refresh();
        }
        return;
    }
    if (lock_height == 1) {
        Text3.set_text(floor_text(y));
        position_refresh();
        return;
    }
    if (lock_target == 1) {
        // The target distance only follows the cursor while it is left of the eye, so it stays
        // positive.
        if (static_cast<float>(d) > x) {
            Text6.set_text(floor_text(d - x));
            position_refresh();
        }
        return;
    }
    hot_tilt = hot_height = hot_target = 0;
    // The hover zone scales with the target distance, not the eye distance.
    const float zone = static_cast<float>(0.2 * t);
    const float df = static_cast<float>(d), hf = static_cast<float>(h);
    const float tx = static_cast<float>(d - t * std::cos(th)), ty = static_cast<float>(h - t * std::sin(th));
    const float mx = static_cast<float>(d - 0.5 * t * std::cos(th));
    const float my = static_cast<float>(h - 0.5 * t * std::sin(th));
    // The test box is square: both offsets must be under the zone.
    auto near = [&](float px, float py) { return std::fabs(x - px) < zone && std::fabs(y - py) < zone; };
    forms::Canvas& c = Picture4.canvas();
    const Color hot = Color::qb(13);
    // The eye (height), the target end (target distance) and the sight line's midpoint (tilt) are
    // tested in that order. With a short target the eye wins.
    if (near(df, hf)) {
        hot_height = 1;
        draw_side_view();
        c.set_draw_width(2);
        // The height handle is a double arrow 32 % of the model size each way from the eye.
        c.line(d, h - cc, d, h + cc, hot);
        c.line(d - dd, h - dd, d, h - cc, hot);
        c.line(d + dd, h - dd, d, h - cc, hot);
        c.line(d - dd, h + dd, d, h + cc, hot);
        c.line(d + dd, h + dd, d, h + cc, hot);
    } else if (near(tx, ty)) {
        hot_target = 1;
        draw_side_view();
        c.set_draw_width(2);
        // The target handle is a square 24 % of the model size each way from the target end.
        const double x0 = tx - bh, y0 = ty - bh, x1 = tx + bh, y1 = ty + bh;
        c.line(x0, y0, x1, y0, hot);
        c.line(x1, y0, x1, y1, hot);
        c.line(x1, y1, x0, y1, hot);
        c.line(x0, y1, x0, y0, hot);
    } else if (near(mx, my)) {
        hot_tilt = 1;
        draw_side_view();
        c.set_draw_width(2);
        c.line(d, h, d - t * std::cos(th), h - t * std::sin(th), hot);
    } else {
        draw_side_view();
    }
    // The width goes back to 1 after any branch, so the next plain redraw is thin.
    c.set_draw_width(1);
}

void PersSetting::Picture4_MouseDown(float, float) {
    if (hot_tilt == 1)
        lock_tilt = 1;
    else if (hot_height == 1)
        lock_height = 1;
    else if (hot_target == 1)
        lock_target = 1;
}

void PersSetting::Picture4_MouseUp() {
    hot_tilt = hot_height = hot_target = 0;
    lock_tilt = lock_height = lock_target = 0;
    // Unlike the plan view's MouseUp, this always redraws.
    pers_draw_views();
}

}  // namespace lmx
