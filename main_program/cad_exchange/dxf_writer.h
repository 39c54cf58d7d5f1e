// DXF R12 (AC1009) text of the output lines: chain coding and file layout.
//
// Lines that follow one another and meet end to start become one polyline.
// The plain layout writes lone lines as LINE entities and chains as
// polylines without width; the all-polylines layout writes every element as
// a polyline with a width and flags closed chains.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lmx::dxf {

// One output line in output units; colour is the palette index 0..15.
struct OutLine {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    double color = 0.0;
};

// Chain codes.
inline constexpr int kChainLone = 1;         // a line on its own
inline constexpr int kChainFirst = 2;        // first line of a chain
inline constexpr int kChainInner = 3;        // inner line of a chain
inline constexpr int kChainLast = 4;         // last line of an open chain
inline constexpr int kChainClosedFirst = 5;  // first line of a closed chain (all-polylines only)
inline constexpr int kChainClosedLast = 6;   // last line of a closed chain (all-polylines only)

// Codes of rows 0..n-1 into codes[0..n-1] (codes.size() >= rows.size()).
// Only neighbours are compared: a row joins the next when its end lies within
// 1e-9 (x and y apart) of the next row's start. With `mark_closed` a chain
// whose last end lies less than 1e-9 from its first start gets codes 5 and 6.
void chain_codes(std::span<const OutLine> rows, bool mark_closed, std::span<int> codes);

// DXF colour number of a palette index as a six-character text ("     7",
// "   174"); an index that is not a whole number 0..15 gives "     7".
std::string dxf_color_no(double color);

// A coordinate as written: general format, at most 15 significant digits,
// no leading blank, "0.5", "-5", "100", "1E-05"; zero is always "0".
std::string dxf_number(double v);

// The HEADER section of a file, CR LF ended: the version (AC1009) and the
// code page its texts are written in (CP932, "ANSI_932"), so that a reader
// decodes its layer names.
std::string r12_header_section();

// Builds the text of one file, line by line, each line ended by CR LF.
class R12Writer {
public:
    // `layer` is the layer name of every entity; `width` is written only by
    // the all-polylines records.
    R12Writer(std::string_view layer, float width);

    void reserve(std::size_t bytes);  // room for the text to come
    void header();  // r12_header_section() and SECTION ENTITIES
    void footer();  // ENDSEC, EOF

    // Records of one row, by chain code.
    void dxf_line(const OutLine& r);              // 1, plain: LINE
    void dxf_pline_head(const OutLine& r);        // 2, plain: head without width, first vertex
    void dxf_pline_single(const OutLine& r);      // 1, all-polylines: head, two vertices, SEQEND
    void dxf_pline_head_w(const OutLine& r);      // 2, all-polylines: head with width, first vertex
    void dxf_pline_close_head(const OutLine& r);  // 5: closed head with width, first vertex
    void dxf_vertex(const OutLine& r);            // 3: the start vertex
    void dxf_vertex_end(const OutLine& r);        // 4: start and end vertices, SEQEND
    void dxf_vertex_close_end(const OutLine& r);  // 6: the start vertex, SEQEND

    // The records of a row by its code in the given layout; other codes write nothing.
    void record(const OutLine& r, int code, bool all_polylines);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void line(std::string_view s);
    void group(std::string_view code, std::string_view value);
    void head(const OutLine& r, bool closed, bool with_width);
    void vertex(double x, double y);

    std::string layer_;
    std::string width_;
    std::string line_head_;    // LINE, its layer and the colour group code
    std::string vertex_head_;  // VERTEX, its layer and the x group code
    std::string pline_head_;   // POLYLINE, its layer and the colour group code
    std::string width_groups_; // start and end width
    std::string out_;
};

// The whole text of rows with their codes (codes as chain_codes gives them).
std::string r12_text(std::span<const OutLine> rows, std::span<const int> codes,
                     std::string_view layer, bool all_polylines, float width);

}  // namespace lmx::dxf
