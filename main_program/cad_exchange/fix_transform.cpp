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

// Redraw after a whole-drawing change.
void redraw_fixed(const Redraw& r) {
    clear_canvas(r);
    draw_fiX(r);
}

}  // namespace

void pfix_check(Program& prog) {
    if (any_fixed(prog.fig)) {
        prog.xchg.fix_exist = 1;
        prog.xchg.fix_unout = -1;
    } else {
        prog.xchg.fix_exist = 0;
    }
}

void mirror_fixed(FigureTables& fig) {
    for (int layer = 0; layer < kLayers; ++layer) {
        FigTable& t = fig.fix_dat[layer];
        for (int i = 0; i < fig.fix_cnt[layer]; ++i) {
            t(i, 1) = -t(i, 1);
            t(i, 3) = -t(i, 3);
        }
    }
}

void rotate_fixed(FigureTables& fig, double ang) {
    const auto turn = [ang](double& x, double& y) {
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
    for (int layer = 0; layer < kLayers; ++layer) {
        FigTable& t = fig.fix_dat[layer];
        for (int i = 0; i < fig.fix_cnt[layer]; ++i) {
            turn(t(i, 1), t(i, 2));
            turn(t(i, 3), t(i, 4));
        }
    }
}

void fix_mirror(const Redraw& r, forms::Prompter& ui) {
    if (!make_undo(r.p, ui)) return;
    mirror_fixed(r.p.fig);
    r.p.xchg.fix_unout = -1;
    redraw_fixed(r);
}

void fix_rotate30(const Redraw& r, forms::Prompter& ui) {
    if (!make_undo(r.p, ui)) return;
    rotate_fixed(r.p.fig, deg2rad(kFixTurnDeg));
    r.p.xchg.fix_unout = -1;
    redraw_fixed(r);
}

}  // namespace lmx
