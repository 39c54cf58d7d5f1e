/*
 * Builds the preview geometry for the predefined-shape dialog. Each make_ function writes segment
 * rows of kind and start and end points into fig.pre_line; circle shapes also write centre and
 * radius records into fig.cir_tbl. done then stores the row count in pre_cnt and the circle count
 * in next_cir. Rows are either written whole with put, or as start points only, which close_chain
 * joins into a closed outline. A shape that would overrun a table returns a refusal result, and
 * shape_message turns that into text.
 */
#include "main_program/editing/shape_gen.h"

#include <cmath>

#include "main_program/projection/geometry.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

constexpr double kMaxLength = 1000000.0;  // the largest length the dialog accepts

// Columns 0..4 of a row hold the kind, the start x and y, and the end x and y.
void put(FigTable& t, int row, double kind, double x1, double y1, double x2, double y2) {
    t(row, 0) = kind;
    t(row, 1) = x1;
    t(row, 2) = y1;
    t(row, 3) = x2;
    t(row, 4) = y2;
}

// Columns 3 and 4 stay unset until close_chain fills them, so every row written here must lie
// inside the n later passed to close_chain.
void put_start(FigTable& t, int row, double kind, double x, double y) {
    t(row, 0) = kind;
    t(row, 1) = x;
    t(row, 2) = y;
}

// Rows 0..n-1 hold start points: each row ends where the next begins, the
// last where row 0 begins.
void close_chain(FigTable& t, int n) {
    // With n = 4, rows 0..2 end at the start of the next row, and row 3 ends at row 0's start,
    // which closes the outline.
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n;
        t(i, 3) = t(next, 1);
        t(i, 4) = t(next, 2);
    }
}

// The count arrives as a double, so products of copy counts are compared without int overflow; a
// negative count is refused.
bool fits(const FigureTables& fig, double rows) { return rows >= 0 && rows <= fig.pre_line.rows(); }

// cir_cnt itself is left as it is; records were written from index cir_cnt on, and next_cir is the
// count that includes them.
ShapeResult done(FigureTables& fig, ShapeValues& v, int rows, int records) {
    fig.pre_cnt = static_cast<std::int16_t>(rows);
    v.next_cir = fig.cir_cnt + records;
    return ShapeResult::Built;
}

// Only columns 0, 1, 2 and 5 are written; the other columns of the row keep what they held.
void circle_record(FigureTables& fig, int row, double x, double y, double r) {
    FigTable& c = fig.cir_tbl;
    c(row, 0) = kKindCircleRec;
    c(row, 1) = x;
    c(row, 2) = y;
    c(row, 5) = r;
}

// Chords of the circle of radius r about (x, y) at rows 0..n-1.
void circle_rows(FigTable& t, int n, double x, double y, double r) {
    // With n = 4, a is π/2, so chords start at 0°, 90°, 180° and 270°, and the last one ends at
    // 2π, back on the first start point.
    const double a = 2.0 * kPi / n;
    for (int i = 0; i < n; ++i)
        put(t, i, kKindChord, pol_x(x, i * a, r), pol_y(y, i * a, r), pol_x(x, (i + 1) * a, r),
            pol_y(y, (i + 1) * a, r));
}

GeoPt turn(double x, double y, double cx, double cy, double a) {
    const double dx = x - cx;
    const double dy = y - cy;
    return {cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
}

// 1 + (copies - 1) to the nearest whole number, halves to even.
int copy_count(double copies) {
    // Copies of 0 give -1, and n < 0 yields 1; a failed conversion also yields a single copy.
    std::int16_t n = 0;
    if (!vb::cint(copies - 1.0, n) || n < 0) return 1;
    return 1 + n;
}

}  // namespace

// Gives the text for each refusal; Built, Unchanged and any other result get no text.
std::string shape_message(ShapeResult r) {
    switch (r) {
        case ShapeResult::TooManyRows: return "定義図形の線分が多すぎます。";
        case ShapeResult::TooManyCircles: return "円の数が多すぎます。";
        case ShapeResult::ArrayTooWide: return "配列半径が大きすぎます。";
        case ShapeResult::KeyTooWide: return "キーの幅に対して直径が小さすぎます";
        default: return {};
    }
}

// The corners (x,y), (x+b,y), (x+b,y+h) and (x,y+h) become four start points, and close_chain
// joins them back to the first.
ShapeResult make_rec(Editing p, ShapeValues& v) {
    FigTable& t = p.fig.pre_line;
    const double x = v.off_x, y = v.off_y, b = v.base_len, h = v.height;
    put_start(t, 0, kKindLine, x, y);
    put_start(t, 1, kKindLine, x + b, y);
    put_start(t, 2, kKindLine, x + b, y + h);
    put_start(t, 3, kKindLine, x, y + h);
    close_chain(t, 4);
    return done(p.fig, v, 4, 0);
}

ShapeResult make_rec_ary(Editing p, ShapeValues& v) {
    FigTable& t = p.fig.pre_line;
    const int nx = copy_count(v.copies_x);
    const int ny = copy_count(v.copies_y);
    // With nx = 3 and ny = 2, the array needs 4·3·2 = 24 rows.
    if (!fits(p.fig, 4.0 * nx * ny)) return ShapeResult::TooManyRows;
    const double x = v.ary_off_x, y = v.ary_off_y, b = v.ary_base_len, h = v.ary_height;
    put_start(t, 0, kKindLine, x, y);
    put_start(t, 1, kKindLine, x + b, y);
    put_start(t, 2, kKindLine, x + b, y + h);
    put_start(t, 3, kKindLine, x, y + h);
    close_chain(t, 4);
    // Rows 0..3 are shifted by i·space_x to make the first row of rectangles.
    for (int i = 1; i < nx; ++i)
        for (int r = 0; r < 4; ++r)
            put(t, 4 * i + r, kKindLine, t(r, 1) + i * v.space_x, t(r, 2), t(r, 3) + i * v.space_x, t(r, 4));
    const int m = 4 * nx;
    // The whole first row of m rows is then shifted by j·space_y; with nx = 3 and ny = 2 that
    // fills rows 12..23.
    for (int j = 1; j < ny; ++j)
        for (int r = 0; r < m; ++r)
            put(t, j * m + r, kKindLine, t(r, 1), t(r, 2) + j * v.space_y, t(r, 3), t(r, 4) + j * v.space_y);
    return done(p.fig, v, m * ny, 0);
}

ShapeResult make_cir(Editing p, ShapeValues& v) {
    const int n = p.settings.cir_div;
    // A division count below 1 leaves the preview as it was.
    if (n < 1) return ShapeResult::Unchanged;
    if (!fits(p.fig, n)) return ShapeResult::TooManyRows;
    // One free record is needed, at index cir_cnt.
    if (p.fig.cir_cnt + 1 > p.fig.cir_tbl.rows()) return ShapeResult::TooManyCircles;
    const double r = v.dia / 2.0;
    v.radius = r;
    circle_rows(p.fig.pre_line, n, v.off_x, v.off_y, r);
    circle_record(p.fig, p.fig.cir_cnt, v.off_x, v.off_y, r);
    return done(p.fig, v, n, 1);
}

ShapeResult make_cir_ary(Editing p, ShapeValues& v) {
    const int n = p.settings.cir_div;
    // Copies below 1 are clamped to 1 before the size checks use them.
    const int copies = v.ary_copies < 1 ? 1 : v.ary_copies;
    if (n < 1) return ShapeResult::Unchanged;
    if (!fits(p.fig, static_cast<double>(n) * copies)) return ShapeResult::TooManyRows;
    if (p.fig.cir_cnt + copies > p.fig.cir_tbl.rows()) return ShapeResult::TooManyCircles;
    // The test is written negated so that a NaN radius is also refused.
    if (!(std::fabs(v.ary_rad) <= kMaxLength)) return ShapeResult::ArrayTooWide;
    FigTable& t = p.fig.pre_line;
    const double r = v.ary_dia / 2.0;
    v.radius = r;
    const double xc = v.ary_off_x, yc = v.ary_off_y, ra = v.ary_rad;
    // The first circle is centred at (xc+ra, yc); each later copy rotates its chords about (xc,
    // yc).
    circle_rows(t, n, xc + ra, yc, r);
    circle_record(p.fig, p.fig.cir_cnt, xc + ra, yc, r);
    for (int k = 1; k < copies; ++k) {
        // With copies = 4, the copies sit at 90°, 180° and 270°.
        const double a = k * 2.0 * kPi / copies;
        for (int i = 0; i < n; ++i) {
            const GeoPt s = turn(t(i, 1), t(i, 2), xc, yc, a);
            const GeoPt e = turn(t(i, 3), t(i, 4), xc, yc, a);
            put(t, k * n + i, t(i, 0), s.x, s.y, e.x, e.y);
        }
        circle_record(p.fig, p.fig.cir_cnt + k, pol_x(xc, a, ra), pol_y(yc, a, ra), r);
    }
    return done(p.fig, v, n * copies, copies);
}

ShapeResult make_arc(Editing p, ShapeValues& v) {
    const double theta = deg2rad(v.inc_ang);
    // With cir_div = 36 and inc_ang = 90, the arc spans floor(9)+1 = 10 chords.
    double m = std::floor(p.settings.cir_div * theta / deg2rad(360.0)) + 1.0;
    // A negative or NaN angle still yields one chord.
    if (!(m >= 1.0)) m = 1.0;
    if (!fits(p.fig, m)) return ShapeResult::TooManyRows;
    const int n = static_cast<int>(m);
    // The radius is read from v.radius as it stands. The arc starts at angle 0 and stays open, so
    // its rows are written whole.
    const double r = v.radius, s = theta / n;
    for (int i = 0; i < n; ++i)
        put(p.fig.pre_line, i, kKindChord, pol_x(v.off_x, i * s, r), pol_y(v.off_y, i * s, r),
            pol_x(v.off_x, (i + 1) * s, r), pol_y(v.off_y, (i + 1) * s, r));
    return done(p.fig, v, n, 0);
}

ShapeResult make_obl(Editing p, ShapeValues& v) {
    // With cir_div = 36, h is 18 chords per round end, giving 38 rows and s = 10°.
    const int h = p.settings.cir_div / 2;
    if (h < 1) return ShapeResult::Unchanged;
    if (!fits(p.fig, 2.0 * h + 2)) return ShapeResult::TooManyRows;
    FigTable& t = p.fig.pre_line;
    const double r = v.dia / 2.0;
    v.radius = r;
    const double x = v.off_x, y = v.off_y, b = v.base_len;
    const double s = deg2rad(180.0) / h;
    const double quarter = deg2rad(90.0);
    // The outline runs: bottom edge, the right half circle from -90°, the top edge from (x+b,
    // y+r), then the left half circle from +90° back down to (x, y-r).
    put_start(t, 0, kKindLine, x, y - r);
    for (int i = 0; i < h; ++i)
        put_start(t, 1 + i, kKindChord, pol_x(x + b, i * s - quarter, r), pol_y(y, i * s - quarter, r));
    put_start(t, h + 1, kKindLine, x + b, y + r);
    for (int i = 0; i < h; ++i)
        put_start(t, h + 2 + i, kKindChord, pol_x(x, i * s + quarter, r), pol_y(y, i * s + quarter, r));
    close_chain(t, 2 * h + 2);
    return done(p.fig, v, 2 * h + 2, 0);
}

ShapeResult make_gia(Editing p, ShapeValues& v) {
    const int z = v.teeth;
    if (z < 1) return ShapeResult::Unchanged;
    if (!fits(p.fig, 4.0 * z)) return ShapeResult::TooManyRows;
    FigTable& t = p.fig.pre_line;
    const double r = v.dia / 2.0;
    v.radius = r;
    // The tooth tips lie on radius r and the roots lie height below it.
    const double x = v.off_x, y = v.off_y, root = r - v.height;
    // With z = 12, the roots sit at ±10°, the tips at ±5°, and the pitch is 30°.
    const double third = deg2rad(120.0 / z);
    const double sixth = deg2rad(60.0 / z);
    const double pitch = 2.0 * kPi / z;
    put_start(t, 0, kKindLine, pol_x(x, -third, root), pol_y(y, -third, root));
    put_start(t, 1, kKindLine, pol_x(x, -sixth, r), pol_y(y, -sixth, r));
    put_start(t, 2, kKindLine, pol_x(x, sixth, r), pol_y(y, sixth, r));
    put_start(t, 3, kKindLine, pol_x(x, third, root), pol_y(y, third, root));
    for (int k = 1; k < z; ++k)
        for (int i = 0; i < 4; ++i) {
            const GeoPt q = turn(t(i, 1), t(i, 2), x, y, k * pitch);
            put_start(t, 4 * k + i, kKindLine, q.x, q.y);
        }
    // Closing the chain joins each tooth's last root point to the next tooth's first, which forms
    // the land between the teeth.
    close_chain(t, 4 * z);
    return done(p.fig, v, 4 * z, 0);
}

ShapeResult make_key(Editing p, ShapeValues& v) {
    const double d = v.dia, b = v.base_len, k = v.height;
    // A NaN diameter or width also fails this test.
    if (!(d > b)) return ShapeResult::Unchanged;
    const double r = d / 2.0;
    const double under = r * r - b * b / 4.0;
    // under goes negative only when half the width exceeds the radius.
    if (!(under >= 0.0)) return ShapeResult::KeyTooWide;
    const double s = std::sqrt(under);
    // (x+s, y±b/2) are the points where the key walls meet the circle, and alpha is their angle.
    const double alpha = vec_ang(s, b / 2.0);
    const double arc = 2.0 * kPi - 2.0 * alpha;
    // With d = 20, b = 6 and cir_div = 36: s ≈ 9.54, alpha ≈ 17.5°, arc ≈ 325°, giving
    // floor(32.5)+1 = 33 chords and 36 rows.
    double m = std::floor(p.settings.cir_div * arc / (2.0 * kPi)) + 1.0;
    if (!(m >= 1.0)) m = 1.0;
    if (!fits(p.fig, 3.0 + m)) return ShapeResult::TooManyRows;
    const int n = static_cast<int>(m);
    v.radius = r;
    // The swept arc is stored in radians.
    v.inc_ang = arc;
    FigTable& t = p.fig.pre_line;
    const double x = v.off_x, y = v.off_y;
    // The key runs out from the lower wall point by k and back to the upper wall point; the chords
    // then go round from alpha to -alpha.
    put_start(t, 0, kKindLine, x + s, y - b / 2.0);
    put_start(t, 1, kKindLine, x + s + k, y - b / 2.0);
    put_start(t, 2, kKindLine, x + s + k, y + b / 2.0);
    const double e = arc / n;
    for (int i = 0; i < n; ++i)
        put_start(t, 3 + i, kKindChord, pol_x(x, alpha + i * e, r), pol_y(y, alpha + i * e, r));
    close_chain(t, 3 + n);
    return done(p.fig, v, 3 + n, 0);
}

// Tab indices 0..7 follow the dialog's tab order; any other index changes nothing.
ShapeResult make_shape(Editing p, ShapeValues& v, int tab) {
    switch (tab) {
        case 0: return make_rec(p, v);
        case 1: return make_rec_ary(p, v);
        case 2: return make_cir(p, v);
        case 3: return make_cir_ary(p, v);
        case 4: return make_arc(p, v);
        case 5: return make_obl(p, v);
        case 6: return make_gia(p, v);
        case 7: return make_key(p, v);
        default: return ShapeResult::Unchanged;
    }
}

}  // namespace lmx
