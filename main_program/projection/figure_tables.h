// Figure tables of the drawing program: fixed-size tables of figure line rows
// with a 16-bit count beside each, and the figure model that holds them.
//
// Rules every table keeps:
// - storage is allocated once (zero-filled) and never resized;
// - rows first_row() .. first_row() + count - 1 are valid; rows beyond hold
//   stale data, and clear() only sets the count to 0;
// - row and column access is checked (std::out_of_range);
// - a table grows only through append_row(), which refuses at the table's
//   limit and reports the first refusal through the program's reporter.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lmx {

// Kind codes of column 0 of a figure line row.
inline constexpr int kKindLine = 0;         // straight line (any code not listed is one too)
inline constexpr int kKindChord = 1;        // chord of a divided circle or arc
inline constexpr int kKindArcFirst = 2;     // first chord of a three-view arc run; centre in cols 5, 6
inline constexpr int kKindCircleRec = 2;    // circle record: centre in cols 1, 2, radius in col 5
inline constexpr int kKindPolySeg = 3;      // straight segment of a polyline from the CAD program
inline constexpr int kKindArcLast = 4;      // last chord of a three-view arc run
inline constexpr int kKindCircleChord = 5;  // chord of a full circle read in three-view mode

// Bounds (number of rows, i.e. the last index + 1).
inline constexpr int kFigRows = 10002;      // rows 0..10001
inline constexpr int kCirRows = 151;        // cir_tbl rows 0..150
inline constexpr int kFixRows = 10001;      // fix_dat rows 0..10000 per layer
inline constexpr int kFixMaxLines = 10000;  // at most 10000 fixed lines a layer
inline constexpr int kLayers = 4;
inline constexpr int kRowCols = 7;          // columns 0..6 of a figure line row

// Drawing values are at most this in size: beyond it the view and geometry
// arithmetic of the program (squares, sums, whole screen units) loses its
// meaning. The drawing file's reader refuses larger values and its writer
// never writes one; the figure readers and the whole-drawing transforms keep
// to it as well.
inline constexpr double kDrawingValueLimit = 1e15;
// The value is within the drawing limit (a NaN is not).
inline bool drawing_value_ok(double v) { return std::fabs(v) <= kDrawingValueLimit; }

// The layers as the drawing window's layer list names them.
inline constexpr const char* kLayerNames[kLayers] = {"標準レイヤ", "レイヤ１", "レイヤ２", "レイヤ３"};

class FigTable;

// Called once per refusal episode with the table and the limit it hit.
using TableLimitReporter = std::function<void(const FigTable& table, int limit)>;

class FigTable {
public:
    FigTable() = default;
    FigTable(const FigTable&) = delete;
    FigTable& operator=(const FigTable&) = delete;

    // Allocates rows x cols zero-filled doubles once. `count` is the count
    // member beside the table (shared by several tables where they share
    // one), or nullptr for a table without a count. Appends go to row
    // first_row + count and stop at `limit` rows in use (default: all).
    void bind(std::string name, int rows, int cols, std::int16_t* count,
              int first_row = 0, int limit = -1);

    const std::string& name() const { return name_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int first_row() const { return first_row_; }
    int limit() const { return limit_; }

    // Checked access.
    double& operator()(int row, int col) { return data_[index(row, col)]; }
    double operator()(int row, int col) const { return data_[index(row, col)]; }
    std::span<double> row(int row);
    std::span<const double> row(int row) const;

    // Row-major storage for read-only walkers (stride() doubles a row).
    const double* data() const { return data_.data(); }
    int stride() const { return cols_; }

    int count() const;
    void clear();  // count := 0; the rows keep their data

    // The one way to grow a table: the next row (first_row + count), with the
    // count raised, or an empty span when the table is at its limit. Only the
    // columns the caller writes change. A refusal is recorded; the first one
    // since the last clear(), reset_refused() or successful append is
    // reported.
    std::span<double> append_row();
    // The same against another count and limit, for writers that fill the
    // table under a count of their own (the DXF reader fills fig_line under
    // sel_cnt, at most 10000 lines). The limit never exceeds the rows.
    std::span<double> append_row(std::int16_t& count, int limit);
    // Writes `cols` into columns 0.. of a new row.
    bool append(std::span<const double> cols);
    bool append(std::initializer_list<double> cols) {
        return append(std::span<const double>(cols.begin(), cols.size()));
    }
    // Writes x1, y1, x2, y2 into columns 1..4 of a new row.
    bool append_line(double x1, double y1, double x2, double y2);

    int refused() const { return refused_; }
    void reset_refused() { refused_ = 0; }
    void set_reporter(const TableLimitReporter* reporter) { reporter_ = reporter; }

private:
    std::size_t index(int row, int col) const {
        if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows_) ||
            static_cast<unsigned>(col) >= static_cast<unsigned>(cols_))
            out_of_range(row, col);
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
    }
    [[noreturn]] void out_of_range(int row, int col) const;

    std::string name_;
    std::vector<double> data_;
    int rows_ = 0;
    int cols_ = 0;
    int first_row_ = 0;
    int limit_ = 0;
    std::int16_t* count_ = nullptr;
    int refused_ = 0;
    const TableLimitReporter* reporter_ = nullptr;
};

// Source, working, projected, display and fixed figures.
struct FigureTables {
    FigureTables();
    FigureTables(const FigureTables&) = delete;
    FigureTables& operator=(const FigureTables&) = delete;

    // Counts first: the tables keep pointers to them.
    std::int16_t proj_cnt = 0;  // fig_line rows the projection uses
    std::int16_t sel_cnt = 0;   // lines read from the CAD program or made by a dialog
    std::int16_t cir_cnt = 0;   // circle records (next free record)
    std::int16_t wk_cnt = 0;    // rows of wk_dat, pti, ptid, pta (and mir_dat)
    std::int16_t tmp_cnt = 0;   // display list rows
    std::array<std::int16_t, kLayers> fix_cnt{};
    std::int16_t pre_cnt = 0;   // preview of the predefined-shape dialog
    std::array<std::int16_t, 4> pbox_cnt{};      // faces 1..3
    std::array<std::int16_t, 4> pbox_cir_cnt{};  // faces 1..3, rows 1..n
    std::array<std::int16_t, 4> pbox_pti_cnt{};  // faces 1..3

    // Source figures in face coordinates relative to the base point.
    FigTable fig_line;  // 0..10001 x 0..6, count proj_cnt
    FigTable fig_save;  // 0..10001 x 0..5, count sel_cnt
    FigTable cir_tbl;   // 0..150 x 0..5, count cir_cnt
    std::array<double, 3> base_pt{};  // x, y, z of the picked base point (CAD coordinates)

    // Working and projected lines, one shared count wk_cnt.
    FigTable wk_dat;   // 0..10001 x 0..5, face coordinates
    FigTable pti;      // 0..10001 x 0..5, drawing units; col 5 visibility mark
    FigTable ptid;     // 0..10001 x 0..5, depth-offset copy
    FigTable pta;      // 0..10001 x 0..5, base copy of the turned-face/cylinder/cone projections
    FigTable mir_dat;  // 0..10001 x 0..5, scratch of the figure transform

    // Preview display list (drawing units).
    FigTable tmp_dat;  // 0..10001 x 0..5, count tmp_cnt

    // Fixed figures: layers 0..3 x rows 0..10000 x cols 0..6, at most 10000 lines a layer.
    std::array<FigTable, kLayers> fix_dat;
    std::int16_t cur_layer = 0;   // 0..3
    std::int16_t cur_color = 15;  // 0..15

    // Preview list of the predefined-shape dialog.
    FigTable pre_line;  // 0..10001 x 0..5, count pre_cnt

    // Three-view face box, per face 1..3 (index 0 unused).
    std::array<FigTable, 4> pbox_line;  // rows 0..10000 x cols 0..5, face coordinates
    std::array<FigTable, 4> pbox_cir;   // rows 0..1000 x cols 0..4, records in rows 1..n
    std::array<FigTable, 4> pbox_pti;   // rows 0..10000 x cols 0..5, drawing units
    std::int16_t pbox_face = 0;
    std::int16_t pbox_rebuilt = 0;
    std::int16_t pbox_reload = 0;
    double base_shift_x = 0.0;
    double base_shift_y = 0.0;

    // The display list holds preview lines (tmp_cnt > 0).
    bool has_fig_cnt() const { return tmp_cnt > 0; }
    // Some layer whose display box is ticked holds fixed figures. The ticks
    // are the drawing window's dlayer(0..3) check boxes, passed by the caller.
    bool has_shown_fig(const std::array<bool, kLayers>& layer_shown) const;

    template <class F>
    void for_each_table(F&& f) {
        for (FigTable* t : {&fig_line, &fig_save, &cir_tbl, &wk_dat, &pti, &ptid, &pta,
                            &mir_dat, &tmp_dat, &pre_line})
            f(*t);
        for (auto& t : fix_dat) f(t);
        for (auto& t : pbox_line) f(t);
        for (auto& t : pbox_cir) f(t);
        for (auto& t : pbox_pti) f(t);
    }
};

}  // namespace lmx
