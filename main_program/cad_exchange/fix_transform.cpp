/*
 * Whole-drawing changes of the fixed figures of every layer. Each change is a point map applied in
 * place to both end points of every counted row. A turn is first tried on copies of the points
 * against the drawing limit. Only then is an undo snapshot taken, and only then are the tables
 * changed, flagged as not yet output and redrawn.
 */
#include "main_program/cad_exchange/fix_transform.h"

#include <algorithm>
#include <cmath>

#include "main_program/editing/undo.h"
#include "main_program/projection/geometry.h"

namespace lmx {
namespace {

bool any_fixed(const FigureTables& fig) {
    return std::any_of(fig.fix_cnt.begin(), fig.fix_cnt.end(), [](int n) { return n > 0; });
}

// The turn about the origin by `ang` radians, in polar form.
EndMap turn_by(double ang) {
    // atan only yields angles in (-π/2, π/2), so for negative x the result is negated. For
    // example, (-1, 0) turned by π/2: r 1, t π/2, sign -1, giving (0, -1).
    return [ang](double& x, double& y) {
        // x of zero is handled apart because y/x would divide by zero there. For example, (0, 1)
        // turned by π/2 gives (-1, 0).
        if (x == 0.0) {
            const double nx = -y * std::sin(ang);
            y = y * std::cos(ang);
            x = nx;
            return;
        }
        const double r = std::sqrt(x * x + y * y);
        const double t = std::atan(y / x) + ang;
        const double sign = x > 0.0 ? 1.0 : -1.0;
        x = sign * r * std::cos(t);
        y = sign * r * std::sin(t);
    };
}

// Redraw after a whole-drawing change.
void redraw_fixed(const RedrawOf<Exchange>& r) {
    clear_canvas(r);
    draw_fiX(r);
}

}  // namespace

void pfix_check(Exchange prog) {
    // fix_unout is only raised here; with no figures it keeps its value.
    if (any_fixed(prog.fig)) {
        prog.edit.fix_exist = 1;
        prog.xchg.fix_unout = -1;
    } else {
        prog.edit.fix_exist = 0;
    }
}

void mirror_fixed(FigureTables& fig) {
    map_fixed_ends(fig, [](double& x, double&) { x = -x; });
}

void map_fixed_ends(FigureTables& fig, const EndMap& to) {
    for (int layer = 0; layer < kLayers; ++layer) {
        FigTable& t = fig.fix_dat[layer];
        for (int i = 0; i < fig.fix_cnt[layer]; ++i) {
            to(t(i, 1), t(i, 2));
            to(t(i, 3), t(i, 4));
        }
    }
}

bool fixed_change_fits(const FigureTables& fig, const EndMap& to, forms::Prompter& ui) {
    for (int layer = 0; layer < kLayers; ++layer) {
        const FigTable& t = fig.fix_dat[layer];
        for (int i = 0; i < fig.fix_cnt[layer]; ++i)
            for (int c : {1, 3}) {
                double x = t(i, c), y = t(i, c + 1);
                to(x, y);
                if (drawing_value_ok(x) && drawing_value_ok(y)) continue;
                ui.msg_box(std::string(kMsgFixedBeyondLimit), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
                return false;
            }
    }
    return true;
}

void rotate_fixed(FigureTables& fig, double ang) { map_fixed_ends(fig, turn_by(ang)); }

void fix_mirror(const RedrawOf<Exchange>& r, forms::Prompter& ui) {
    if (!make_undo(r.p, ui)) return;
    mirror_fixed(r.p.fig);
    r.p.xchg.fix_unout = -1;
    redraw_fixed(r);
}

void fix_rotate30(const RedrawOf<Exchange>& r, forms::Prompter& ui) {
    const EndMap turn = turn_by(deg2rad(kFixTurnDeg));
    // The fit test comes before the snapshot, so a refused turn leaves neither an undo entry nor a
    // change.
    if (!fixed_change_fits(r.p.fig, turn, ui) || !make_undo(r.p, ui)) return;
    map_fixed_ends(r.p.fig, turn);
    r.p.xchg.fix_unout = -1;
    redraw_fixed(r);
}

}  // namespace lmx
