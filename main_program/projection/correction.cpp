/*
 * Cleans up line tables of rows with kind and end points, where columns 1..4 hold x1, y1, x2, y2.
 * join_rows snaps end points together, and join_table_ends applies it to every pair in order.
 * clean_layer packs out repeated lines per fixed layer and lowers the count. circle_div writes a
 * circle as chords plus a circle record.
 */
#include "main_program/projection/correction.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

// The tolerance for calling two end coordinates equal in clean-up; it has nothing to do with the
// correction size.
constexpr double kSameTol = 1e-9;

bool within(double px, double py, double qx, double qy, double tol) {
    return std::fabs(px - qx) < tol && std::fabs(py - qy) < tol;
}

bool close(double a, double b) { return std::fabs(a - b) < kSameTol; }

// join_ends on two rows as spans (columns 1..4 the end points).
void join_rows(std::span<const double> ri, std::span<double> rj, double tol) {
    // Row i's ends are copied first, so the tests see them unchanged even when i equals j.
    const double x1 = ri[1], y1 = ri[2], x2 = ri[3], y2 = ri[4];
    if (within(rj[1], rj[2], x1, y1, tol)) rj[1] = x1, rj[2] = y1;
    if (within(rj[3], rj[4], x1, y1, tol)) rj[3] = x1, rj[4] = y1;
    if (within(rj[1], rj[2], x2, y2, tol)) rj[1] = x2, rj[2] = y2;
    if (within(rj[3], rj[4], x2, y2, tol)) rj[3] = x2, rj[4] = y2;
}

bool same_rows(std::span<const double> a, std::span<const double> b) {
    const bool same = close(a[1], b[1]) && close(a[2], b[2]) && close(a[3], b[3]) && close(a[4], b[4]);
    // The swapped test lets A-B and B-A count as the same line.
    const bool swapped = close(a[3], b[1]) && close(a[4], b[2]) && close(a[1], b[3]) && close(a[2], b[4]);
    return same || swapped;
}

}  // namespace

void join_ends(FigTable& t, int i, int j, double tol) {
    if (t.cols() < 5) return;
    const std::span<const double> ri = t.row(i);
    join_rows(ri, t.row(j), tol);
}

void join_table_ends(FigTable& t, int n, double tol, const std::function<void(int)>& progress) {
    if (t.cols() < 5) return;
    // The pairs run i before j, so an end already snapped to row i can be snapped again by a later
    // i.
    n = std::clamp(n, 0, t.rows());
    for (int i = 0; i < n; ++i) {
        if (progress) progress(i);
        const std::span<const double> ri = t.row(i);
        for (int j = i + 1; j < n; ++j) join_rows(ri, t.row(j), tol);
    }
}

bool same_fixed_line(const FigTable& t, int j, int k) {
    return t.cols() >= 5 && same_rows(t.row(j), t.row(k));
}

int clean_layer(FigTable& t, std::int16_t& count) {
    if (t.cols() < 5) return 0;
    const int n = std::clamp<int>(count, 0, t.rows());
    // A row stays when it repeats none of the rows kept before it; the kept
    // rows are packed to the front in order, whole.
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        // The row is read through a const view. Copying to row kept < k never touches row k
        // itself.
        const std::span<const double> row = std::as_const(t).row(k);
        bool repeat = false;
        // Rows are compared only with kept rows, so removed rows no longer count. Example: A, B, A
        // swapped, C keeps A, B, C and removes 1.
        for (int j = 0; j < kept && !repeat; ++j) repeat = same_rows(std::as_const(t).row(j), row);
        if (repeat) continue;
        if (kept != k) std::copy(row.begin(), row.end(), t.row(kept).begin());
        ++kept;
    }
    // Rows between kept and n are not cleared; the lowered count leaves them out.
    const int removed = n - kept;
    count = static_cast<std::int16_t>(count - removed);
    return removed;
}

int clean_fixed(FigureTables& fig) {
    int removed = 0;
    for (int layer = 0; layer < kLayers; ++layer)
        removed += clean_layer(fig.fix_dat[static_cast<std::size_t>(layer)], fig.fix_cnt[static_cast<std::size_t>(layer)]);
    return removed;
}

std::string clean_hint(int removed) {
    return "重なった図形は、" + std::to_string(removed) + " 本削除されました。";
}

bool circle_div(FigureTables& fig, double cx, double cy, double r, int cir_div, double& step_ang) {
    if (cir_div < 1) return false;
    const int first = fig.sel_cnt;
    // All bounds are checked before any write, so a refused circle leaves both tables as they
    // were.
    if (first < 0 || first + cir_div > fig.fig_line.rows() || fig.cir_cnt < 0 || fig.cir_cnt >= fig.cir_tbl.rows())
        return false;
    // Chord c runs from angle c * s to (c + 1) * s. Example: cir_div = 4 gives s = 90 degrees and
    // chords (r, 0) to (0, r), through to (0, -r) back to (r, 0).
    const double s = deg2rad(360.0) / cir_div;
    step_ang = s;
    for (int c = 0; c < cir_div; ++c) {
        FigTable& t = fig.fig_line;
        const int row = first + c;
        t(row, 0) = kKindChord;
        t(row, 1) = cx + r * std::cos(c * s);
        t(row, 2) = cy + r * std::sin(c * s);
        t(row, 3) = cx + r * std::cos((c + 1) * s);
        t(row, 4) = cy + r * std::sin((c + 1) * s);
    }
    FigTable& rec = fig.cir_tbl;
    rec(fig.cir_cnt, 0) = kKindCircleRec;
    rec(fig.cir_cnt, 1) = cx;
    rec(fig.cir_cnt, 2) = cy;
    // Columns 3 and 4 of the record are not written.
    rec(fig.cir_cnt, 5) = r;
    ++fig.cir_cnt;
    return true;
}

}  // namespace lmx
