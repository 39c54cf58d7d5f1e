// Look-up structures of the automatic isometric run. Each one hands out a
// superset of the rows that a plain scan would accept; the callers apply the
// scan's own tests to them, so the results are those of the plain scans.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "main_program/projection/three_view_tables.h"

namespace lmx {

// Values with ids: the ids whose value lies within a tolerance of a value.
class NearValues {
public:
    void add(double value, int id) { items_.push_back({value, id}); }
    void sort();  // once, after the adds
    // Appends every id with |value - x| < tol, and possibly a few more.
    void find(double x, double tol, std::vector<int>& out) const;

private:
    struct Item {
        double value;
        int id;
    };
    std::vector<Item> items_;
};

// Points (of a plane when z is 0) with ids, hashed by cells larger than the
// tolerance.
class NearPoints {
public:
    explicit NearPoints(double tol);
    void add(double u, double w, double z, int id);
    // Calls f(id) for every point within tol of (u, w, z) in each coordinate,
    // and possibly a few more; stops when f returns false.
    template <class F>
    void visit(double u, double w, double z, F&& f) const {
        const std::int64_t u0 = cell(u - slack(u)), u1 = cell(u + slack(u));
        const std::int64_t w0 = cell(w - slack(w)), w1 = cell(w + slack(w));
        const std::int64_t z0 = cell(z - slack(z)), z1 = cell(z + slack(z));
        for (std::int64_t cu = u0; cu <= u1; ++cu)
            for (std::int64_t cw = w0; cw <= w1; ++cw)
                for (std::int64_t cz = z0; cz <= z1; ++cz) {
                    const auto it = cells_.find(key(cu, cw, cz));
                    if (it == cells_.end()) continue;
                    for (int id : it->second)
                        if (!f(id)) return;
                }
    }

private:
    std::int64_t cell(double x) const;
    double slack(double x) const;
    static std::uint64_t key(std::int64_t cu, std::int64_t cw, std::int64_t cz);
    double tol_, size_;
    std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};

// A 3D extent (a, b, c); empty in a coordinate until widened in it.
struct Box3 {
    std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    void widen(int d, double x) {
        if (x < lo[d]) lo[d] = x;
        if (x > hi[d]) hi[d] = x;
    }
};
// The extent of the working views: a from views 2 and 3, b from 1 and 3, c
// from 1 and 2.
Box3 views_box(const ThreeViewTables& t);

// Edges of edge3d in a grid of cells; an edge is listed in every cell that its
// box, widened by the reach of the on-edge test, touches. So every edge that
// a point can lie on, or whose end it can meet, is listed in the point's cell.
class EdgeGrid {
public:
    EdgeGrid(const ThreeViewTables& t, Box3 box, double tol);
    void insert(int row);
    // Rows listed for the cell of (a, b, c), then the rows listed everywhere,
    // those whose widened box holds the point, until f returns true.
    template <class F>
    bool any_near(double a, double b, double c, F&& f) const {
        for (int r : cells_[cell_of(a, b, c)])
            if (holds(r, a, b, c) && f(r)) return true;
        for (int r : everywhere_)
            if (holds(r, a, b, c) && f(r)) return true;
        return false;
    }
    // The widened box of row r holds (a, b, c): a point on the edge or at
    // one of its ends does.
    bool holds(int r, double a, double b, double c) const {
        const double* e = edges_ + r * stride_;
        return within(e[1], e[4], a) && within(e[2], e[5], b) && within(e[3], e[6], c);
    }
    // The edge of row r holds both points within tol (each on it or at one
    // of its ends).
    bool lies_on(int r, const double* p, const double* q, double tol) const;
    double reach() const { return reach_; }

private:
    bool within(double p, double q, double x) const {
        return (p < q ? p : q) - reach_ <= x && x <= (p < q ? q : p) + reach_;
    }
    int index(int d, double x) const;
    int cell_of(double a, double b, double c) const;
    const ThreeViewTables& t_;
    const double* edges_;  // edge3d rows
    int stride_;
    double reach_;
    std::array<double, 3> lo_{};
    double size_ = 1;
    std::array<int, 3> n_{1, 1, 1};
    std::vector<std::vector<int>> cells_;
    std::vector<int> everywhere_;
};

// add_edge3d with the edge table in an EdgeGrid. The table must change only
// through this object while it lives.
class EdgeAdder {
public:
    EdgeAdder(ThreeViewTables& t, double tol);
    // Same result as add_edge3d(t, ..., tol, mode).
    bool add(double a1, double b1, double c1, double a2, double b2, double c2, int mode);
    const EdgeGrid& grid() const { return grid_; }

private:
    bool covered(double a1, double b1, double c1, double a2, double b2, double c2) const;
    bool meets_end(double a, double b, double c) const;
    ThreeViewTables& t_;
    double tol_;
    EdgeGrid grid_;
};

}  // namespace lmx
