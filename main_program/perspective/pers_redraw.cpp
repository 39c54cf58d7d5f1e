#include "main_program/perspective/pers_redraw.h"

#include <algorithm>

namespace lmx {

void redraw_pers(const Redraw& r) {
    Program& p = r.p;
    const int face = p.mode.act_plane;
    if (face >= 1 && face <= 3) {
        const FigTable& proj = p.pers.pers_proj[face];
        const int n = std::clamp<int>(p.pers.pers_wire_cnt[face], 0,
                                      std::min(proj.rows(), p.fig.tmp_dat.rows()));
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= 4; ++c) p.fig.tmp_dat(i, c) = proj(i, c);
        p.fig.tmp_cnt = static_cast<std::int16_t>(n);
        p.fig.wk_cnt = static_cast<std::int16_t>(n);
    }
    draw_screen(r);
}

void wplane_draw_P(const Redraw&) {}

void draw_other_P(const Redraw& r) {
    const Program& p = r.p;
    forms::Canvas& c = r.canvas;
    if (!(r.win.OtherView_off() && !r.win.OptMove())) {
        const forms::Color other = pal_color(p, kColReference);
        for (int f = 1; f <= 3; ++f) {
            if (f == p.mode.act_plane) continue;
            const FigTable& t = p.pers.pers_proj[f];
            const int n = std::min<int>(p.pers.pers_line_cnt[f], t.rows());
            for (int i = 0; i < n; ++i) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), other);
        }
    }
    const forms::Color preview = pal_color(p, kColPreview);
    const FigTable& t = p.fig.tmp_dat;
    const int n = std::min<int>(p.fig.tmp_cnt, t.rows());
    for (int i = 0; i < n; ++i) c.line(t(i, 1), t(i, 2), t(i, 3), t(i, 4), preview);
}

}  // namespace lmx
