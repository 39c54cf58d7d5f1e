// Geometry library of the drawing program: angles, distances, rotations,
// intersections, perpendicular feet and point-in-outline tests.
//
// Angles are radians, counted from +x towards +y. Coordinate comparisons use
// the tolerance kGeoTol; a routine that finds no answer gives kNoResult.
//
// Routines whose result is a point come in two forms: a pure one returning the
// point, and one taking GeomRecords& that writes the program-wide result
// record the callers read (rot_pt, foot_x/foot_y/foot_clamped, crs_x/crs_y,
// cross_pt).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

namespace lmx {

inline constexpr double kNoResult = 999999999.0;  // "no intersection / no foot"
inline constexpr double kGeoTol = 1e-9;
inline constexpr double kPi = std::numbers::pi;   // equals 4 * atan(1)

// Program-wide result records; every call of a family overwrites its record.
struct GeomRecords {
    std::array<double, 3> rot_pt{};    // [1] x, [2] y of the last turned point; [0] unused
    double foot_x = 0.0;               // foot or chosen end point
    double foot_y = 0.0;
    std::int16_t foot_clamped = 0;     // 1 when perp_foot_clamp fell back to an end point
    double crs_x = 0.0;                // seg_cross / line_cross
    double crs_y = 0.0;
    std::array<double, 3> cross_pt{};  // [1] x, [2] y of line_cross_xy; [0] unused
};

struct GeoPt {
    double x = 0.0;
    double y = 0.0;
    bool found() const { return !(x == kNoResult && y == kNoResult); }
};

inline constexpr GeoPt kNoPoint{kNoResult, kNoResult};

struct FootResult {
    GeoPt pt;
    bool clamped = false;
};

// ---- Angles, distances and rotations ----

double deg2rad(double d);
double rad2deg(double r);
// Brings a into [0, 2*pi). NaN and infinities give NaN; huge angles are
// reduced in constant time.
double ang_norm(double a);
// Arc sine / arc cosine. Arguments outside (-1, 1) are clamped to [-1, 1]
// (exact limits at +-1); a NaN argument gives NaN.
double arc_sin(double x);
double arc_cos(double x);
double ang_slope(double t, double x);
double vec_ang(double dx, double dy);                                 // (-pi, pi]
double line_ang_from(double dx, double dy, double ref);
double ang_2p(double x1, double y1, double x2, double y2);            // [-pi/2, 3pi/2)
double ang_2p_pm(double x1, double y1, double x2, double y2);         // (-pi, pi]
double ang_2p_rot(double x1, double y1, double x2, double y2, double a);
double vec_len(double x, double y);
double dist_2p(double x1, double y1, double x2, double y2);
double dist2_2p(double x1, double y1, double x2, double y2);
double dist3d(double x1, double y1, double z1, double x2, double y2, double z2);
double pol_x(double x, double a, double r);
double pol_y(double y, double a, double r);
GeoPt rot_pt_cen(double x, double y, double cx, double cy, double a);
GeoPt rot_pt_org(double x, double y, double a);
void rot_pt_cen(GeomRecords& rec, double x, double y, double cx, double cy, double a);
void rot_pt_org(GeomRecords& rec, double x, double y, double a);
double hline_x(double x1, double y1, double x2, double y2, double y);  // or kNoResult

// ---- Feet, intersections and point tests ----

GeoPt perp_foot_seg(double x1, double y1, double x2, double y2, double px, double py);
FootResult perp_foot_clamp(double x1, double y1, double x2, double y2, double px, double py);
GeoPt perp_foot_line(double x1, double y1, double x2, double y2, double px, double py);
GeoPt nearer_pt(double x1, double y1, double x2, double y2, float px, float py);
GeoPt seg_cross(double x1, double y1, double x2, double y2,
                double x3, double y3, double x4, double y4);
GeoPt line_cross(double x1, double y1, double x2, double y2,
                 double x3, double y3, double x4, double y4);
// Parallel non-vertical lines give kNoPoint.
GeoPt line_cross_xy(double x1, double y1, double x2, double y2,
                    double x3, double y3, double x4, double y4);

void perp_foot_seg(GeomRecords& rec, double x1, double y1, double x2, double y2,
                   double px, double py);
void perp_foot_clamp(GeomRecords& rec, double x1, double y1, double x2, double y2,
                     double px, double py);
void perp_foot_line(GeomRecords& rec, double x1, double y1, double x2, double y2,
                    double px, double py);
void nearer_pt(GeomRecords& rec, double x1, double y1, double x2, double y2,
               float px, float py);
void seg_cross(GeomRecords& rec, double x1, double y1, double x2, double y2,
               double x3, double y3, double x4, double y4);
void line_cross(GeomRecords& rec, double x1, double y1, double x2, double y2,
                double x3, double y3, double x4, double y4);
void line_cross_xy(GeomRecords& rec, double x1, double y1, double x2, double y2,
                   double x3, double y3, double x4, double y4);

bool pt_on_seg(double x1, double y1, double x2, double y2, double px, double py);
bool pt_in_seg(double px, double py, double x1, double y1, double x2, double y2);
// -1 degenerate segment or numeric failure, 0 off the line, 1 on the segment,
// 2 on the line beyond B, 3 on the line beyond A.
std::int16_t pt_seg3d_class(double ax, double ay, double az, double bx, double by, double bz,
                            double px, double py, double pz, double tol);
void pt_seg3d_class(std::int16_t& cls, double ax, double ay, double az,
                    double bx, double by, double bz, double px, double py, double pz,
                    double tol);

// ---- Point-in-outline tests ----

// Read-only view of a figure table stored row after row: `stride` doubles a
// row, columns 1..4 holding x1, y1, x2, y2 of an edge. Rows at and beyond
// `rows` are never read, whatever count a test is given.
class EdgeTable {
public:
    EdgeTable(const double* data, std::size_t stride, int rows = std::numeric_limits<int>::max())
        : data_(data), stride_(stride), rows_(data ? rows : 0) {}
    // A figure table: anything with data() (row-major doubles), stride() and rows().
    template <class T>
        requires requires(const T& t) {
            { t.data() } -> std::convertible_to<const double*>;
            { t.stride() } -> std::convertible_to<int>;
            { t.rows() } -> std::convertible_to<int>;
        }
    EdgeTable(const T& table)
        : EdgeTable(table.data(), static_cast<std::size_t>(table.stride()), table.rows()) {}
    template <std::size_t N>
    EdgeTable(const std::array<double, N>* rows) : EdgeTable(rows ? rows->data() : nullptr, N) {
        static_assert(N >= 5 && sizeof(std::array<double, N>) == N * sizeof(double));
    }
    template <std::size_t N>
    EdgeTable(const double (*rows)[N]) : EdgeTable(rows ? rows[0] : nullptr, N) {
        static_assert(N >= 5);
    }

    // One past the last row that may be read of rows below `count`.
    int end(int count) const { return count < rows_ ? count : rows_; }
    double x1(int row) const { return at(row, 1); }
    double y1(int row) const { return at(row, 2); }
    double x2(int row) const { return at(row, 3); }
    double y2(int row) const { return at(row, 4); }

private:
    double at(int row, int col) const {
        return data_[static_cast<std::size_t>(row) * stride_ + static_cast<std::size_t>(col)];
    }
    const double* data_;
    std::size_t stride_;
    int rows_;
};

// On an edge of / outside the revolve outline, rows 0..outl_cnt-1.
bool out_chk_t1(const EdgeTable& outl_line, int outl_cnt, double x, double y);
// On / inside the first (second) section ring, rows 1..cnt-1.
bool in_chk_t2(const EdgeTable& ring1_line, int ring1_cnt, double x, double y);
bool in_chk_t3(const EdgeTable& ring2_line, int ring2_cnt, double x, double y);
// On / inside (outside) the outline of the projected lines, rows 0..wk_cnt-1.
bool in_chk_t4(const EdgeTable& pti, int wk_cnt, double x, double y);
bool out_chk_t4(const EdgeTable& pti, int wk_cnt, double x, double y);
// Strictly inside the outline of the working lines / source figures.
bool in_chk_t5(const EdgeTable& wk_dat, int wk_cnt, double x, double y);
bool in_chk_t6(const EdgeTable& fig_line, int proj_cnt, double x, double y);
// The outline keeps its interior to the right of its first line (row 0).
bool inside_right_t5(const EdgeTable& wk_dat, int wk_cnt);
bool inside_right_t6(const EdgeTable& fig_line, int proj_cnt);

}  // namespace lmx
