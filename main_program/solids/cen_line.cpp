/*
 * Edits the revolve profile in rot_sect, where column 0 of a row is a kind and columns 1-4 are two
 * endpoints. Loading copies the outline from fig_line. The axis transform shifts and turns it so
 * that the axis runs from the origin along +x. The side test and cen_keep_half then clip it at y =
 * 0 and keep one half. The section helpers turn, mirror, reverse and filter the picked section.
 * Rows n..2n-1 hold a copy of the n profile rows; reverse_lines reads only that copy, so it must
 * be refreshed first, which reverse_lines does itself.
 */
#include "main_program/solids/cen_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "main_program/projection/geometry.h"

namespace lmx {

namespace {

// Values within ±1e-9 count as zero, both on the axis and in a line's direction.
constexpr double kSeg = 1e-9;

int profile_rows(const SolidsTables& solids) {
    // Row n must stay free for an axis line and rows n..2n-1 for the copy.
    return std::clamp<int>(solids.rot_sect_cnt, 0, kProfileMaxLines);
}

void copy_behind(Drawing p) {
    FigTable& t = p.solids.rot_sect;
    // A negative count gives 0 rows; one above 500 gives 500.
    const int n = profile_rows(p.solids);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 4; ++c) t(n + i, c) = t(i, c);
}

void write_line(FigTable& t, int row, double kind, double x1, double y1, double x2, double y2) {
    t(row, 0) = kind;
    t(row, 1) = x1;
    t(row, 2) = y1;
    t(row, 3) = x2;
    t(row, 4) = y2;
}

// Lines in reverse order with their ends swapped (through the copy behind).
void reverse_lines(Drawing p) {
    // Reading from the copy keeps the in-place writes from overwriting lines not yet read. Example
    // with n = 3: row 0 takes the old row 2 with its ends swapped.
    FigTable& t = p.solids.rot_sect;
    const int n = profile_rows(p.solids);
    copy_behind(p);
    for (int i = 0; i < n; ++i) {
        const int s = n + (n - 1 - i);
        write_line(t, i, t(s, 0), t(s, 3), t(s, 4), t(s, 1), t(s, 2));
    }
}

}  // namespace

// The angle comes from atan with a quadrant fix; x within kSeg of 0 gives ±90 degrees. The point
// is turned clockwise by t. Example: (0, 1) with t = π/2 becomes (1, 0).
void cen_turn_pt(double& x, double& y, double t) {
    const double r = std::sqrt(x * x + y * y);
    double a;
    if (x >= kSeg)
        a = std::atan(y / x);
    else if (x <= -kSeg)
        a = std::atan(y / x) + kPi;
    else
        a = y > 0 ? kPi / 2 : -kPi / 2;
    x = r * std::cos(a - t);
    y = r * std::sin(a - t);
}

bool cen_load_profile(Drawing p) {
    SolidsTables& s = p.solids;
    // This check comes before anything is written, so an outline that is too large leaves rot_sect
    // untouched. A negative proj_cnt loads 0 lines.
    if (p.fig.proj_cnt > kProfileMaxLines) return false;
    s.sect_mode = 0;
    s.sect_saved = 0;
    const FigTable& f = p.fig.fig_line;
    const int n = std::max<int>(p.fig.proj_cnt, 0);
    s.rot_sect_cnt = static_cast<std::int16_t>(n);
    // When reversed, row i takes line n-1-i with its ends swapped, so the whole path runs the
    // other way.
    const bool reverse = inside_right_t6(EdgeTable(f), n);
    for (int i = 0; i < n; ++i) {
        if (reverse) {
            const int k = n - 1 - i;
            write_line(s.rot_sect, i, f(k, 0), f(k, 3), f(k, 4), f(k, 1), f(k, 2));
        } else {
            write_line(s.rot_sect, i, f(i, 0), f(i, 1), f(i, 2), f(i, 3), f(i, 4));
        }
    }
    return true;
}

void cen_axis_transform(Drawing p, int axis_row) {
    FigTable& t = p.solids.rot_sect;
    const int n = profile_rows(p.solids);
    // Row n is allowed because it holds an axis set by button or pick; any other index leaves the
    // profile unchanged.
    if (axis_row < 0 || axis_row > n) return;
    // The ends are swapped so that the axis starts at its smaller-x end.
    if (t(axis_row, 1) > t(axis_row, 3)) {
        std::swap(t(axis_row, 1), t(axis_row, 3));
        std::swap(t(axis_row, 2), t(axis_row, 4));
    }
    const double ox = t(axis_row, 1), oy = t(axis_row, 2);
    // Row n is shifted too, so the axis starts at the origin. ox and oy were read before the loop
    // changed that row.
    for (int i = 0; i <= n; ++i) {
        t(i, 1) -= ox;
        t(i, 2) -= oy;
        t(i, 3) -= ox;
        t(i, 4) -= oy;
    }
    const double ax = t(axis_row, 3), ay = t(axis_row, 4);
    // A horizontal axis already runs along +x after the swap, so no turn is needed.
    if (std::fabs(ay) <= kSeg) return;
    const double a = std::fabs(ax) < kSeg ? -kPi / 2 : std::atan(ay / ax);
    // Example: an axis from (0,0) to (3,4) gives an angle of about 53.13 degrees, and turning by
    // it brings that end to (5, 0). The axis row itself is only shifted, not turned.
    for (int i = 0; i < n; ++i) {
        cen_turn_pt(t(i, 1), t(i, 2), a);
        cen_turn_pt(t(i, 3), t(i, 4), a);
    }
}

// Endpoints are walked in path order. A point within kSeg of the axis keeps the previous side. A
// crossing is any change from a nonzero side to another side. axis_side ends as the last side
// seen, or 0 if every point lies on the axis. Example: y values 2, 0, -1 report a crossing and
// leave axis_side at -1.
bool cen_side_test(Drawing p) {
    const FigTable& t = p.solids.rot_sect;
    const int n = profile_rows(p.solids);
    int side = 0;
    bool crosses = false;
    for (int i = 0; i < n; ++i) {
        for (double y : {t(i, 2), t(i, 4)}) {
            int now = side;
            if (y < -kSeg) now = -1;
            if (y > kSeg) now = 1;
            if (side != 0 && now != side) crosses = true;
            side = now;
        }
    }
    p.solids.axis_side = static_cast<std::int16_t>(side);
    return crosses;
}

// kept never passes i, so writing at kept cannot overwrite a row not yet read.
void pt_r_up_Culc(SolidsTables& solids, int i, int& kept) {
    FigTable& t = solids.rot_sect;
    const double k = t(i, 0), x1 = t(i, 1), y1 = t(i, 2), x2 = t(i, 3), y2 = t(i, 4);
    if (y1 < kSeg && y2 < kSeg) return;
    // x where the line meets y = 0. Example: (0,-1) to (4,3) gives 0 - (-4)(-1)/(-4) = 1.
    if (y1 < kSeg)
        write_line(t, kept, k, x1 - (x1 - x2) * y1 / (y1 - y2), 0, x2, y2);
    else if (y2 < kSeg)
        write_line(t, kept, k, x1, y1, x2 - (x1 - x2) * y2 / (y1 - y2), 0);
    else
        write_line(t, kept, k, x1, y1, x2, y2);
    ++kept;
}

void pt_r_down_culc(SolidsTables& solids, int i, int& kept) {
    FigTable& t = solids.rot_sect;
    const double k = t(i, 0), x1 = t(i, 1), y1 = t(i, 2), x2 = t(i, 3), y2 = t(i, 4);
    // A line lying wholly above -kSeg, including one lying on the axis, is dropped.
    if (y1 > -kSeg && y2 > -kSeg) return;
    if (y1 <= -kSeg && y2 <= -kSeg)
        write_line(t, kept, k, x1, y1, x2, y2);
    else if (y1 <= -kSeg)
        write_line(t, kept, k, x1, y1, x2 - (x1 - x2) * y2 / (y1 - y2), 0);
    else
        write_line(t, kept, k, x1 - (x1 - x2) * y1 / (y1 - y2), 0, x2, y2);
    ++kept;
}

void cen_keep_half(Drawing p) {
    SolidsTables& s = p.solids;
    FigTable& t = s.rot_sect;
    const int n = profile_rows(p.solids);
    int kept = 0;
    // For the upper half (axis_side 1), a line is kept when it runs toward -x, or when it is a
    // downward vertical whose lower end is above the axis and the next line runs toward +x. Any
    // other axis_side, including 0, takes the lower rule: lines toward +x, or a downward vertical
    // that starts off the axis and is followed by a line toward +x.
    auto toward_plus = [&](int i) { return t(i, 3) - t(i, 1) > kSeg; };
    for (int i = 0; i < n; ++i) {
        const double x1 = t(i, 1), y1 = t(i, 2), x2 = t(i, 3), y2 = t(i, 4);
        const bool vertical_down = std::fabs(x1 - x2) < kSeg && y1 - y2 > kSeg;
        const bool next_plus = i + 1 < n && toward_plus(i + 1);
        if (s.axis_side == 1) {
            if (x1 - x2 > kSeg || (vertical_down && y2 > kSeg && next_plus)) pt_r_up_Culc(p.solids, i, kept);
        } else {
            if (x2 - x1 > kSeg || (vertical_down && std::fabs(y1) > kSeg && next_plus))
                pt_r_down_culc(p.solids, i, kept);
        }
    }
    s.rot_sect_cnt = static_cast<std::int16_t>(kept);
    // The copy behind now holds the clipped profile, ready for later reversing.
    copy_behind(p);
}

void sect_to_origin(Drawing p) {
    FigTable& t = p.solids.rot_sect;
    const int n = profile_rows(p.solids);
    if (n == 0) return;
    // The end of the last line becomes the origin of the section.
    const double ox = t(n - 1, 3), oy = t(n - 1, 4);
    for (int i = 0; i < n; ++i) {
        t(i, 1) -= ox;
        t(i, 2) -= oy;
        t(i, 3) -= ox;
        t(i, 4) -= oy;
    }
}

void sect_rotate(Drawing p) {
    FigTable& t = p.solids.rot_sect;
    const int n = profile_rows(p.solids);
    for (int i = 0; i < n; ++i) {
        // A turn by -(-π/2) is +90 degrees counterclockwise: (1, 0) becomes (0, 1).
        cen_turn_pt(t(i, 1), t(i, 2), -kPi / 2);
        cen_turn_pt(t(i, 3), t(i, 4), -kPi / 2);
    }
}

void sect_mirror(Drawing p) {
    FigTable& t = p.solids.rot_sect;
    const int n = profile_rows(p.solids);
    for (int i = 0; i < n; ++i) {
        t(i, 2) = -t(i, 2);
        t(i, 4) = -t(i, 4);
    }
}

void sect_reverse(Drawing p) {
    sect_to_origin(p);
    reverse_lines(p);
}

void sect_accept(Drawing p) {
    SolidsTables& s = p.solids;
    FigTable& t = s.rot_sect;
    const int n = profile_rows(p.solids);
    // A section that starts left of its end is reversed so that it runs toward -x. Then only lines
    // toward -x, and near-verticals going down, are kept.
    if (n > 0 && t(0, 1) < t(n - 1, 3)) reverse_lines(p);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const double x1 = t(i, 1), y1 = t(i, 2), x2 = t(i, 3), y2 = t(i, 4);
        if (x1 - x2 > kSeg || (std::fabs(x1 - x2) < kSeg && y1 > y2)) {
            write_line(t, kept, t(i, 0), x1, y1, x2, y2);
            ++kept;
        }
    }
    s.rot_sect_cnt = static_cast<std::int16_t>(kept);
    copy_behind(p);
}

void sect_outline_back(Drawing p) {
    const FigTable& t = p.solids.rot_sect;
    FigTable& f = p.fig.fig_line;
    // Copying stops at the rows fig_line has. proj_cnt is left unchanged.
    const int n = std::min(profile_rows(p.solids), f.rows());
    for (int i = 0; i < n; ++i)
        for (int c = 0; c <= 4; ++c) f(i, c) = t(i, c);
}

}  // namespace lmx
