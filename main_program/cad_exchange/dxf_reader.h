// Figures of a DXF file as straight rows: the core of the figure reader
// (dxfin) and of the revolve-section reader (dxfin_sect).
//
// The entity section is read in group pairs; code lines are compared whole
// ("  0", " 10"). LINE, ARC, CIRCLE, POLYLINE (VERTEX, SEQEND) and LWPOLYLINE
// become rows: lines and straight polyline segments as they are, arcs, bulge
// arcs and circles as chords. Coordinates are taken relative to the base
// point; Z is never read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace lmx::dxf {

// The arc rule's settings (defaults as the program starts).
struct ArcRule {
    int cir_div = 36;        // chords of a full circle
    int arc_dev_on = 1;      // 1: the small-arc rule is on
    int arc_dev_num = 12;    // chord count of an arc that passes it
    double lim_ang = 45.0;   // largest sweep, degrees
    double lim_rad = 100.0;  // smallest radius
    double lim_len = 10.0;   // smallest arc length
};

// Chords of an arc of radius r sweeping theta radians (sign ignored). The
// figure reader raises the count to the next even number above it
// (`even_step`); the section reader does not. Never below 1.
int arc_chord_count(const ArcRule& rule, double r, double theta, bool even_step);

// Kind codes the readers write into column 0.
inline constexpr int kRowLine = 0;         // LINE; circle centre line
inline constexpr int kRowChord = 1;        // chord of an arc, bulge arc or circle
inline constexpr int kRowArcFirst = 2;     // three-view mode: first chord, centre in cols 5-6
inline constexpr int kRowPolySeg = 3;      // straight polyline segment
inline constexpr int kRowArcLast = 4;      // three-view mode: last chord
inline constexpr int kRowCircleChord = 5;  // three-view mode: circle chord

// One row as the reader makes it. cx, cy are set on kRowArcFirst rows only.
struct FigureRow {
    int kind = 0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    bool has_centre = false;
    double cx = 0.0, cy = 0.0;
};

enum class CenterLines { ask, add, skip };

// Where the rows go. row() is called only for rows within the settings'
// bound; circle() only for records within theirs.
class FigureSink {
public:
    virtual ~FigureSink() = default;
    virtual void row(long index, const FigureRow& r) = 0;
    virtual void circle(long index, double cx, double cy, double radius) = 0;
    // The centre-line question, asked at the first circle of a reading in
    // the asking mode: true adds centre lines to every circle of the reading.
    virtual bool ask_center_lines() { return false; }
};

struct ReadSettings {
    ArcRule rule;
    double base_x = 0.0;       // subtracted from every coordinate read
    double base_y = 0.0;
    bool three_view = false;   // view3_kind != 0: kinds 2, 4, 5, no centre lines
    CenterLines center = CenterLines::ask;
    bool section = false;      // revolve section: no circles, odd chord counts, every chord kind 1
    long first_row = 0;        // the first new row
    long last_row = 10001;     // rows past it are counted, not stored
    long first_circle = 0;     // the first new circle record
    long last_circle = 150;    // records past it are neither stored nor counted
};

enum class ReadStatus {
    ok,
    unreadable,           // the file could not be opened or read
    truncated,            // the text ends before the group that ends a DXF file
    out_of_range,         // a coordinate or radius beyond the drawing limit
    figure_out_of_range,  // a figure reaching past the drawing limit (relative to the base point)
};

struct ReadResult {
    ReadStatus status = ReadStatus::ok;
    long rows = 0;     // the row count after reading (counts on past last_row)
    long circles = 0;  // the circle count after reading
    long line = 0;     // out of range: the value line, or the figure's type line
    std::string text;  // that line
    bool centre_lines = false;  // a figure out of range by the centre lines added to its circle
};

// Reads a DXF text. A truncated text gives no rows and no question. A value
// or a figure beyond the drawing limit (kDrawingValueLimit) stops the
// reading: the counts stay as they were, so nothing of it is kept; rows the
// sink was given are past the counts.
ReadResult read_figures(std::string_view text, const ReadSettings& settings, FigureSink& sink);
// The same from a file.
ReadResult read_figure_file(const std::filesystem::path& path, const ReadSettings& settings,
                            FigureSink& sink);

// End points of one row, for the end-point snap.
struct SegEnds {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// End-point snap over all rows: for each pair i < j (i ascending, then j
// ascending) four tests in order, start-start, end-end, start(i)-end(j),
// end(i)-start(j); a test passes when |dx| < tol and |dy| < tol, and then the
// point of j takes the point of i. Each test sees the moves before it.
void snap_ends(std::span<SegEnds> rows, double tol);

}  // namespace lmx::dxf
