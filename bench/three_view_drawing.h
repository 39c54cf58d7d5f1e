// Three-view drawings as the automatic isometric gets them from the CAD
// program. Spaced: n rows of n boxes of four heights, the rows apart, the
// boxes of a row side by side along the depth. Aligned: a base plate with a
// grid of towers and boxes standing on it in rows and columns at common
// coordinates, so that the views are full of line ends on shared values.
// Some boxes have a vertical round hole, some a half-round top along the
// depth. The front, right and top views are made by projecting the object's
// 3D edges and dropping repeats; holes come as circle records with their
// chords, half-round tops as arc runs.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "main_program/program.h"
#include "main_program/projection/geometry.h"

namespace lmx::benchdata {

class ThreeViewDrawing {
public:
    // Row i is w + 2 (i % 3) wide, box j of it w + 3 (j % 4) deep.
    ThreeViewDrawing(int rows, int boxes, double w = 20, double gap = 5) {
        double x = 0;
        for (int i = 0; i < rows; ++i) {
            const double wx = w + 2 * (i % 3);
            double y = 0;
            for (int j = 0; j < boxes; ++j) {
                const double wy = w + 3 * (j % 4);
                const bool hole = (3 * i + j) % 5 == 0, arch = !hole && (i + 2 * j) % 5 == 2;
                box(x, y, 0, wx, wy, 10.0 + 5.0 * ((i * 7 + j * 3) % 7), hole, arch);
                y += wy;
            }
            x += wx + gap;
        }
    }

    // A plate 5 high under `rows` rows (along the width) of `cols` cells 30
    // square. Every third row holds boxes filling their cells, low and side
    // by side; the others hold towers 20 square in the middle of their cells,
    // of seven heights. Rows 3 x 4, 5 x 6 and 8 x 8 give 145, 334 and 601
    // straight view lines.
    static ThreeViewDrawing aligned(int rows, int cols) {
        constexpr double kCell = 30, kPlate = 5;
        ThreeViewDrawing d;
        d.box(0, 0, -kPlate, rows * kCell, cols * kCell, kPlate, false, false);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const bool boxes = i % 3 == 2;
                const double inset = boxes ? 0 : 5, w = kCell - 2 * inset;
                const double h = boxes ? 5.0 * (1 + j % 2) : 15.0 + 5.0 * ((i * 5 + j * 3) % 7);
                const bool hole = (3 * i + j) % 11 == 0, arch = !hole && (i + 2 * j) % 11 == 2;
                d.box(i * kCell + inset, j * kCell + inset, 0, w, w, h, hole, arch);
            }
        return d;
    }

    // Captured views 1 front, 2 right side, 3 top.
    void put(Program& p) const {
        ThreeViewTables& t = p.three;
        for (int v = 1; v <= 3; ++v) {
            int r = 0;
            for (const auto& l : views_[v]) {
                for (int c = 0; c < 7; ++c) t.v3_line_org[v](r, c) = l[c];
                ++r;
            }
            t.v3_cnt_org[v] = static_cast<std::int16_t>(r);
            t.v3_cir_cnt_org[v] = static_cast<std::int16_t>(circles_[v].size());
            for (std::size_t k = 0; k < circles_[v].size(); ++k)
                for (int c = 0; c < 3; ++c)
                    t.v3_cir_org[v](static_cast<int>(k) + 1, c + 1) = circles_[v][k][c];
        }
        t.v3_left = t.v3_bottom = 0;
    }
    // Straight lines of the three views (chords not counted).
    int straight_lines() const { return straight_; }

private:
    using Row = std::array<double, 7>;  // kind, x1, y1, x2, y2, cx, cy

    // A 3D edge (X lateral, Y depth, Z height) drawn in every view that does
    // not see it end-on, once per view.
    void edge(double x1, double y1, double z1, double x2, double y2, double z2) {
        line(1, x1, z1, x2, z2);
        line(2, y1, z1, y2, z2);
        line(3, x1, y1, x2, y2);
    }
    void line(int v, double x1, double y1, double x2, double y2, int kind = 0) {
        if (std::fabs(x1 - x2) < 1e-9 && std::fabs(y1 - y2) < 1e-9) return;
        if (std::tie(x2, y2) < std::tie(x1, y1)) std::swap(x1, x2), std::swap(y1, y2);
        auto key = std::make_tuple(v, std::lround(x1 * 1000), std::lround(y1 * 1000),
                                   std::lround(x2 * 1000), std::lround(y2 * 1000));
        if (!seen_.emplace(key, 0).second) return;
        views_[v].push_back({double(kind), x1, y1, x2, y2, 0, 0});
        if (kind == 0) ++straight_;
    }

    ThreeViewDrawing() = default;

    // A box from height z0 up by h, with a vertical round hole or a
    // half-round top along the depth.
    void box(double x0, double y0, double z0, double wx, double wy, double h, bool hole, bool arch) {
        const double x1 = x0 + wx, y1 = y0 + wy;
        h += z0;
        for (double z : {z0, h}) {
            if (z == z0 || !arch) {
                edge(x0, y0, z, x1, y0, z);
                edge(x0, y1, z, x1, y1, z);
            }
            edge(x0, y0, z, x0, y1, z);
            edge(x1, y0, z, x1, y1, z);
        }
        for (double x : {x0, x1})
            for (double y : {y0, y1}) edge(x, y, z0, x, y, h);
        const double cx = x0 + wx / 2, cy = y0 + wy / 2;
        if (hole) {  // down through the box: hidden silhouettes, a circle on top
            const double r = 0.2 * wx;
            for (double s : {-r, r}) {
                line(1, cx + s, z0, cx + s, h);
                line(2, cy + s, z0, cy + s, h);
            }
            circles_[3].push_back({cx, cy, r});
            for (int k = 0; k < 36; ++k) {
                const double a0 = k * kPi / 18, a1 = (k + 1) * kPi / 18;
                views_[3].push_back({double(kKindCircleChord), cx + r * std::cos(a0),
                                     cy + r * std::sin(a0), cx + r * std::cos(a1),
                                     cy + r * std::sin(a1), 0, 0});
            }
        }
        if (arch) {  // half-round top along the depth, as wide as the box
            const double r = wx / 2;
            const int chords = 18;
            for (int k = 0; k < chords; ++k) {
                const double a0 = k * kPi / chords, a1 = (k + 1) * kPi / chords;
                const int kind = k == 0 ? kKindArcFirst : (k == chords - 1 ? kKindArcLast : kKindChord);
                views_[1].push_back({double(kind), cx + r * std::cos(a0), h + r * std::sin(a0),
                                     cx + r * std::cos(a1), h + r * std::sin(a1), cx, h});
            }
            line(2, y0, h + r, y1, h + r);
            line(2, y0, h, y0, h + r);
            line(2, y1, h, y1, h + r);
            line(3, cx, y0, cx, y1);
        }
    }

    std::array<std::vector<Row>, 4> views_;
    std::array<std::vector<std::array<double, 3>>, 4> circles_;
    std::map<std::tuple<int, long, long, long, long>, int> seen_;
    int straight_ = 0;
};

}  // namespace lmx::benchdata
