// Perpendicular feet, intersections and point-against-segment tests.
#include "main_program/projection/geometry.h"

#include <cmath>

namespace lmx {

namespace {

// Perpendicular feet, crossings and point-against-segment tests return a GeoPt, or kNoPoint when
// there is no answer. Each GeomRecords overload copies that result into its record fields, so
// kNoResult lands there on failure. foot_on_line serves all three foot routines and cross_general
// serves seg_cross and line_cross after their shared-end rules, so changing either helper changes
// every caller.
constexpr double kHalfPi = kPi / 2.0;

bool near_pt(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < kGeoTol && std::fabs(ay - by) < kGeoTol;
}

bool apart_pt(double ax, double ay, double bx, double by) {
    // Not the exact negation of near_pt: a largest difference of exactly kGeoTol counts as neither
    // near nor apart.
    return std::fabs(ax - bx) > kGeoTol || std::fabs(ay - by) > kGeoTol;
}

bool same_pt(double ax, double ay, double bx, double by) { return ax == bx && ay == by; }

// Foot of the perpendicular from P on the infinite line P1P2.
GeoPt foot_on_line(double x1, double y1, double x2, double y2, double px, double py) {
    if (std::fabs(x1 - x2) < kGeoTol) return {x1, py};
    if (std::fabs(y1 - y2) < kGeoTol) return {px, y1};
    const double m = (y1 - y2) / (x1 - x2);
    // Near-vertical and near-horizontal lines are handled above, so m is finite and nonzero and
    // mp, about -1/m, is perpendicular; the foot is where the line through P1 with slope m meets
    // the line through P with slope mp, so line (0,0)-(2,2) and P (2,0) give fx = 2 / 2 = 1 and
    // the foot (1, 1).
    const double mp = std::tan(std::atan(m) + kHalfPi);
    const double fx = (m * x1 - y1 - mp * px + py) / (m - mp);
    return {fx, y1 + m * (fx - x1)};
}

// Crossing of two lines after the shared-end rules; `on_segments` adds the
// test that the crossing lies on both segments.
GeoPt cross_general(double x1, double y1, double x2, double y2,
                    double x3, double y3, double x4, double y4, bool on_segments) {
    const bool vert1 = std::fabs(x1 - x2) < kGeoTol;
    const bool vert2 = std::fabs(x3 - x4) < kGeoTol;
    const bool horz1 = std::fabs(y1 - y2) < kGeoTol;
    const bool horz2 = std::fabs(y3 - y4) < kGeoTol;
    // Two near-vertical or two near-horizontal lines give kNoPoint; a vertical line against a
    // horizontal one takes a vertical branch below.
    if (vert1 && vert2) return kNoPoint;
    if (horz1 && horz2) return kNoPoint;

    GeoPt c;
    if (vert1) {
        const double m2 = (y3 - y4) / (x3 - x4);
        c = {x1, y3 + m2 * (x1 - x3)};
    } else if (vert2) {
        const double m1 = (y1 - y2) / (x1 - x2);
        c = {x3, y1 + m1 * (x3 - x1)};
    } else if (horz1) {
        const double m2 = (y3 - y4) / (x3 - x4);
        c = {x3 + (y1 - y3) / m2, y1};
    } else if (horz2) {
        const double m1 = (y1 - y2) / (x1 - x2);
        c = {x1 + (y3 - y1) / m1, y3};
    } else {
        const double m1 = (y1 - y2) / (x1 - x2);
        const double m2 = (y3 - y4) / (x3 - x4);
        // Slopes within kGeoTol count as parallel, which also covers two identical lines.
        if (std::fabs(m1 - m2) < kGeoTol) return kNoPoint;
        const double cx = (m1 * x1 - y1 - m2 * x3 + y3) / (m1 - m2);
        c = {cx, y1 + m1 * (cx - x1)};
    }

    // Since c lies on both lines, being no farther in squared distance, with kGeoTol slack, from
    // either end than the segment's squared length puts it between the ends; for (0,0)-(2,0) a
    // crossing at (3,0) gives 9 against 4 and is refused.
    if (on_segments) {
        const double len12 = dist2_2p(x1, y1, x2, y2);
        const double len34 = dist2_2p(x3, y3, x4, y4);
        if (dist2_2p(x1, y1, c.x, c.y) - len12 > kGeoTol) return kNoPoint;
        if (dist2_2p(x2, y2, c.x, c.y) - len12 > kGeoTol) return kNoPoint;
        if (dist2_2p(x3, y3, c.x, c.y) - len34 > kGeoTol) return kNoPoint;
        if (dist2_2p(x4, y4, c.x, c.y) - len34 > kGeoTol) return kNoPoint;
    }
    return c;
}

}  // namespace

GeoPt perp_foot_seg(double x1, double y1, double x2, double y2, double px, double py) {
    const GeoPt f = foot_on_line(x1, y1, x2, y2, px, py);
    return pt_on_seg(x1, y1, x2, y2, f.x, f.y) ? f : kNoPoint;
}

FootResult perp_foot_clamp(double x1, double y1, double x2, double y2, double px, double py) {
    const GeoPt f = foot_on_line(x1, y1, x2, y2, px, py);
    // Off the segment the end nearer the foot is returned, P1 on a tie; (0,0)-(2,0) and P (5,1)
    // give the foot (5,0), d1 = 25, d2 = 9 and so (2,0).
    if (pt_on_seg(x1, y1, x2, y2, f.x, f.y)) return {f, false};
    const double d1 = dist2_2p(x1, y1, f.x, f.y);
    const double d2 = dist2_2p(x2, y2, f.x, f.y);
    return {d1 > d2 ? GeoPt{x2, y2} : GeoPt{x1, y1}, true};
}

GeoPt perp_foot_line(double x1, double y1, double x2, double y2, double px, double py) {
    return foot_on_line(x1, y1, x2, y2, px, py);
}

GeoPt nearer_pt(double x1, double y1, double x2, double y2, float px, float py) {
    // The float point is widened before the squared distances are taken; on a tie P2 is returned.
    const double qx = px;
    const double qy = py;
    const double d1 = (qx - x1) * (qx - x1) + (qy - y1) * (qy - y1);
    const double d2 = (qx - x2) * (qx - x2) + (qy - y2) * (qy - y2);
    return d2 > d1 ? GeoPt{x1, y1} : GeoPt{x2, y2};
}

GeoPt seg_cross(double x1, double y1, double x2, double y2,
                double x3, double y3, double x4, double y4) {
    // An end within kGeoTol of an end of the other segment, with the remaining ends apart, is
    // returned directly, even for collinear segments cross_general would reject; two segments with
    // the same two ends fall through to kNoPoint.
    if (near_pt(x1, y1, x3, y3) && apart_pt(x2, y2, x4, y4)) return {x1, y1};
    if (near_pt(x1, y1, x4, y4) && apart_pt(x2, y2, x3, y3)) return {x1, y1};
    if (near_pt(x2, y2, x3, y3) && apart_pt(x1, y1, x4, y4)) return {x2, y2};
    if (near_pt(x2, y2, x4, y4) && apart_pt(x1, y1, x3, y3)) return {x2, y2};
    return cross_general(x1, y1, x2, y2, x3, y3, x4, y4, true);
}

GeoPt line_cross(double x1, double y1, double x2, double y2,
                 double x3, double y3, double x4, double y4) {
    // The same rules with exact equality, and with no test that the crossing lies on the segments.
    if (same_pt(x1, y1, x3, y3) && !same_pt(x2, y2, x4, y4)) return {x1, y1};
    if (same_pt(x1, y1, x4, y4) && !same_pt(x2, y2, x3, y3)) return {x1, y1};
    if (same_pt(x2, y2, x3, y3) && !same_pt(x1, y1, x4, y4)) return {x2, y2};
    if (same_pt(x2, y2, x4, y4) && !same_pt(x1, y1, x3, y3)) return {x2, y2};
    return cross_general(x1, y1, x2, y2, x3, y3, x4, y4, false);
}

GeoPt line_cross_xy(double x1, double y1, double x2, double y2,
                    double x3, double y3, double x4, double y4) {
    const bool vert1 = x1 == x2;
    const bool vert2 = x3 == x4;
    // Vertical lines are found by exact equality; two of them give P1 rather than kNoPoint.
    if (vert1 && vert2) return {x1, y1};
    if (vert1) {
        const double m2 = (y4 - y3) / (x4 - x3);
        return {x2, y3 + m2 * (x2 - x3)};
    }
    const double m1 = (y2 - y1) / (x2 - x1);
    if (vert2) return {x3, y1 + m1 * (x3 - x1)};
    const double m2 = (y4 - y3) / (x4 - x3);
    if (m1 == m2) return kNoPoint;  // parallel: no crossing
    const double b1 = y1 - m1 * x1;
    const double b2 = y3 - m2 * x3;
    const double x = (b2 - b1) / (m1 - m2);
    const double y = b1 + m1 * x;
    // A non-finite crossing, as from nearly equal slopes or overflowing intercepts, also gives
    // kNoPoint.
    if (!std::isfinite(x) || !std::isfinite(y)) return kNoPoint;
    return {x, y};
}

void perp_foot_seg(GeomRecords& rec, double x1, double y1, double x2, double y2,
                   double px, double py) {
    const GeoPt p = perp_foot_seg(x1, y1, x2, y2, px, py);
    rec.foot_x = p.x;
    rec.foot_y = p.y;
}

void perp_foot_clamp(GeomRecords& rec, double x1, double y1, double x2, double y2,
                     double px, double py) {
    const FootResult r = perp_foot_clamp(x1, y1, x2, y2, px, py);
    rec.foot_x = r.pt.x;
    rec.foot_y = r.pt.y;
    rec.foot_clamped = r.clamped ? 1 : 0;
}

void perp_foot_line(GeomRecords& rec, double x1, double y1, double x2, double y2,
                    double px, double py) {
    const GeoPt p = perp_foot_line(x1, y1, x2, y2, px, py);
    rec.foot_x = p.x;
    rec.foot_y = p.y;
}

void nearer_pt(GeomRecords& rec, double x1, double y1, double x2, double y2, float px, float py) {
    // This shares foot_x and foot_y with the foot routines and overwrites their last result.
    const GeoPt p = nearer_pt(x1, y1, x2, y2, px, py);
    rec.foot_x = p.x;
    rec.foot_y = p.y;
}

void seg_cross(GeomRecords& rec, double x1, double y1, double x2, double y2,
               double x3, double y3, double x4, double y4) {
    const GeoPt p = seg_cross(x1, y1, x2, y2, x3, y3, x4, y4);
    rec.crs_x = p.x;
    rec.crs_y = p.y;
}

void line_cross(GeomRecords& rec, double x1, double y1, double x2, double y2,
                double x3, double y3, double x4, double y4) {
    const GeoPt p = line_cross(x1, y1, x2, y2, x3, y3, x4, y4);
    rec.crs_x = p.x;
    rec.crs_y = p.y;
}

void line_cross_xy(GeomRecords& rec, double x1, double y1, double x2, double y2,
                   double x3, double y3, double x4, double y4) {
    const GeoPt p = line_cross_xy(x1, y1, x2, y2, x3, y3, x4, y4);
    rec.cross_pt[1] = p.x;
    rec.cross_pt[2] = p.y;
}

bool pt_on_seg(double x1, double y1, double x2, double y2, double px, double py) {
    if (near_pt(px, py, x1, y1) || near_pt(px, py, x2, y2)) return true;
    const double c1 = (px - x1) * (y2 - y1) - (py - y1) * (x2 - x1);
    const double c2 = (px - x2) * (y2 - y1) - (x2 - x1) * (py - y2);
    // c1 and c2 cross the direction P1P2 with P - P1 and P - P2; either near zero passes, and as
    // they are not divided by the length, the allowed distance from the line shrinks as the
    // segment grows.
    if (!(std::fabs(c1) < kGeoTol || std::fabs(c2) < kGeoTol)) return false;
    // Each range test applies only on an axis where the ends differ, so a vertical segment is not
    // checked in x.
    if (x1 < x2 && !(x1 <= px && px <= x2)) return false;
    if (x2 < x1 && !(x2 <= px && px <= x1)) return false;
    if (y1 < y2 && !(y1 <= py && py <= y2)) return false;
    if (y2 < y1 && !(y2 <= py && py <= y1)) return false;
    return true;
}

bool pt_in_seg(double px, double py, double x1, double y1, double x2, double y2) {
    // Unlike pt_on_seg, points at either end fail, so only the interior passes: (1,0) is in
    // (0,0)-(2,0) but (0,0) is not.
    if (dist_2p(px, py, x1, y1) < kGeoTol || dist_2p(px, py, x2, y2) < kGeoTol) return false;
    if (x1 < x2) {
        if (!(x1 <= px && px <= x2)) return false;
    } else if (x1 > x2) {
        if (!(x2 <= px && px <= x1)) return false;
    } else {
        const double lo = y1 < y2 ? y1 : y2;
        const double hi = y1 < y2 ? y2 : y1;
        if (!(lo <= py && py <= hi)) return false;
    }
    return std::fabs((px - x1) * (y2 - y1) - (x2 - x1) * (py - y1)) < kGeoTol;
}

std::int16_t pt_seg3d_class(double ax, double ay, double az, double bx, double by, double bz,
                            double px, double py, double pz, double tol) {
    const double g = dist3d(ax, ay, az, bx, by, bz);
    const double h = dist3d(ax, ay, az, px, py, pz);
    const double l = dist3d(bx, by, bz, px, py, pz);
    if (g == 0.0) return -1;
    // By the law of cosines proj is the distance of P's foot from A along AB, and s is the squared
    // distance of P from the line.
    const double proj = (g * g + h * h - l * l) / 2.0 / g;
    double s = h * h - proj * proj;
    // A clearly negative s gives -1; tol bounds both s, a squared length, and d.
    if (std::fabs(s) >= tol && s < 0.0) return -1;
    if (std::fabs(s) < tol) s = 0.0;
    const double d = std::sqrt(s);
    // For A (0,0,0), B (2,0,0), P (3,0,0): g = 2, h = 3, l = 1, proj = 12 / 4 = 3, s = 0, and h is
    // not below g + tol, so the class is 2.
    if (d <= tol && h < g + tol && l < g + tol) return 1;
    if (d <= tol && g < h && h > l) return 2;
    if (d <= tol && g < l && h < l) return 3;
    return 0;
}

void pt_seg3d_class(std::int16_t& cls, double ax, double ay, double az,
                    double bx, double by, double bz, double px, double py, double pz,
                    double tol) {
    cls = pt_seg3d_class(ax, ay, az, bx, by, bz, px, py, pz, tol);
}

}  // namespace lmx
