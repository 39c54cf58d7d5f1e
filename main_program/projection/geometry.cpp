// Angles, distances and rotations.
#include "main_program/projection/geometry.h"

#include <cmath>
#include <limits>

namespace lmx {

namespace {

// Angle helpers convert and normalise radians and turn a slope or run into a direction, each with
// its own range and its own answer for a zero or near-zero run. Rotations split a point into
// radius and polar angle through rot_angle, add the turn and rebuild the point. Their GeomRecords
// overloads only copy that result into rot_pt. hline_x finds where a segment meets a horizontal
// line.
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kHalfPi = kPi / 2.0;

// Up to this many whole turns the angle is normalised turn by turn, which keeps
// the usual results bit for bit; beyond it the remainder is taken directly.
constexpr double kStepTurnsMax = 64.0;

// Polar angle of (x, y) as the rotations take it.
double rot_angle(double x, double y) {
    // The result lies in (-pi/2, 3pi/2); with x at zero the origin gives -pi/2, which is harmless
    // because its radius is zero.
    if (x != 0.0) return ang_slope(y / x, x);
    return y > 0.0 ? kHalfPi : -kHalfPi;
}

}  // namespace

double deg2rad(double d) { return d * kPi / 180.0; }

double rad2deg(double r) { return r * 180.0 / kPi; }

double ang_norm(double a) {
    if (!std::isfinite(a)) return std::numeric_limits<double>::quiet_NaN();
    // fmod keeps the sign of a, so the remainder lies in (-2pi, 2pi) and the loop then needs at
    // most one step; -0.5, for example, becomes 2pi - 0.5, about 5.78.
    if (std::fabs(a) > kStepTurnsMax * kTwoPi) a = std::fmod(a, kTwoPi);
    for (;;) {
        if (a >= 0.0 && a < kTwoPi) return a;
        if (a >= kTwoPi) a -= kTwoPi;
        else a += kTwoPi;
    }
}

double arc_sin(double x) {
    if (std::isnan(x)) return x;
    if (x >= 1.0) return kHalfPi;
    if (x <= -1.0) return -kHalfPi;
    return std::atan(x / std::sqrt(1.0 - x * x));
}

double arc_cos(double x) {
    if (std::isnan(x)) return x;
    if (x >= 1.0) return 0.0;
    if (x <= -1.0) return kPi;
    // 2 * atan(1) is pi/2, so this is pi/2 minus the arc sine; x = 0.5 gives pi/3.
    return std::atan(-x / std::sqrt(1.0 - x * x)) + 2.0 * std::atan(1.0);
}

double ang_slope(double t, double x) {
    return x >= 0.0 ? std::atan(t) : std::atan(t) + kPi;
}

double vec_ang(double dx, double dy) {
    // A near-vertical run gives -pi/2 when dy is zero or negative; runs to the left are shifted by
    // pi into the upper or lower half, so (-1, -1) gives pi/4 - pi = -3pi/4.
    if (std::fabs(dx) <= kGeoTol) return dy <= 0.0 ? -kHalfPi : kHalfPi;
    if (std::fabs(dy) < kGeoTol && dx > 0.0) return 0.0;
    if (std::fabs(dy) < kGeoTol && dx < 0.0) return kPi;
    if (dx < 0.0) return dy <= 0.0 ? std::atan(dy / dx) - kPi : std::atan(dy / dx) + kPi;
    return std::atan(dy / dx);
}

double line_ang_from(double dx, double dy, double ref) {
    double t;
    if (std::fabs(dx) > kGeoTol) t = std::atan(dy / dx);
    else t = dy >= 0.0 ? kHalfPi : -kHalfPi;
    // t is the undirected line angle in [-pi/2, pi/2]; it is kept inside [ref, ref + pi], lowered
    // by pi above it and raised by pi below ref, so ref = 0 and slope -1 give 3pi/4.
    if (t >= ref) return t <= ref + kPi ? t : t - kPi;
    return t + kPi;
}

double ang_2p(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (std::fabs(dx) >= kGeoTol) return dx >= 0.0 ? std::atan(dy / dx) : std::atan(dy / dx) + kPi;
    if (dy > 0.0) return kHalfPi;
    if (dy == 0.0) return 0.0;
    return -kHalfPi;
}

double ang_2p_pm(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (std::fabs(dx) >= kGeoTol && dx < 0.0) {
        // Only leftward runs differ from ang_2p: a drop beyond kGeoTol maps to atan - pi, giving a
        // negative angle instead of one above pi.
        return dy < -kGeoTol ? std::atan(dy / dx) - kPi : std::atan(dy / dx) + kPi;
    }
    return ang_2p(x1, y1, x2, y2);
}

double ang_2p_rot(double x1, double y1, double x2, double y2, double a) {
    auto turn = [a](double x, double y) {
        const double rho = std::sqrt(x * x + y * y);
        double th;
        if (std::fabs(x) >= kGeoTol) th = x > 0.0 ? std::atan(y / x) : std::atan(y / x) + kPi;
        else th = y <= 0.0 ? -kHalfPi : kHalfPi;
        // Both points are turned by -a about the origin, so the result is the angle of P1P2 in
        // axes turned by a; (0,0) to (1,1) with a = pi/4 gives 0.
        return GeoPt{rho * std::cos(th - a), rho * std::sin(th - a)};
    };
    const GeoPt p1 = turn(x1, y1);
    const GeoPt p2 = turn(x2, y2);
    return ang_2p_pm(p1.x, p1.y, p2.x, p2.y);
}

double vec_len(double x, double y) { return std::sqrt(x * x + y * y); }

double dist_2p(double x1, double y1, double x2, double y2) {
    return std::sqrt(dist2_2p(x1, y1, x2, y2));
}

double dist2_2p(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return dx * dx + dy * dy;
}

double dist3d(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    const double dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double pol_x(double x, double a, double r) { return x + r * std::cos(a); }

double pol_y(double y, double a, double r) { return y + r * std::sin(a); }

GeoPt rot_pt_cen(double x, double y, double cx, double cy, double a) {
    const double dx = x - cx;
    const double dy = y - cy;
    const double r = std::sqrt(dy * dy + dx * dx);
    const double th = rot_angle(dx, dy);
    // Turning (2, 1) about (1, 1) by pi/2 gives (1, 2) only up to rounding, since the point goes
    // through cos and sin.
    return {cx + std::cos(th + a) * r, cy + std::sin(th + a) * r};
}

GeoPt rot_pt_org(double x, double y, double a) {
    const double r = std::sqrt(x * x + y * y);
    const double th = rot_angle(x, y);
    return {std::cos(th + a) * r, std::sin(th + a) * r};
}

void rot_pt_cen(GeomRecords& rec, double x, double y, double cx, double cy, double a) {
    const GeoPt p = rot_pt_cen(x, y, cx, cy, a);
    rec.rot_pt[1] = p.x;
    rec.rot_pt[2] = p.y;
}

void rot_pt_org(GeomRecords& rec, double x, double y, double a) {
    const GeoPt p = rot_pt_org(x, y, a);
    rec.rot_pt[1] = p.x;
    rec.rot_pt[2] = p.y;
}

double hline_x(double x1, double y1, double x2, double y2, double y) {
    const double lo = y1 < y2 ? y1 : y2;
    const double hi = y1 < y2 ? y2 : y1;
    // The negated range test makes a NaN y give kNoResult too; (0,0)-(2,4) at y = 1 gives 0 + 1 /
    // 2 = 0.5.
    if (!(y >= lo && y <= hi)) return kNoResult;
    if (std::fabs(x1 - x2) < kGeoTol) return x1;
    if (y1 == y && y == y2) return x1;
    return x1 + (y - y1) / ((y1 - y2) / (x1 - x2));
}

}  // namespace lmx
