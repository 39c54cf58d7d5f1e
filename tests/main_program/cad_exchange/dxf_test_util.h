// Helpers of the DXF tests: DXF text builders and a sink that keeps rows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main_program/cad_exchange/dxf_reader.h"
#include "platform/vbfmt.h"

namespace lmx::dxf::testutil {

// The path is built from the LMX_SOURCE_DIR compile definition, so fixtures are found from any
// working directory; the golden files pass names under "golden/" through here.
inline std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(LMX_SOURCE_DIR) / "tests/main_program/cad_exchange/fixtures" / name;
}

// Lines joined with CR LF, each ended by one.
inline std::string lines(std::initializer_list<std::string_view> ls) {
    // Every line, the last included, gets its own CR LF, so an empty list gives an empty string
    // and builder results can be joined end to end without losing a line break.
    std::string s;
    for (std::string_view l : ls) {
        s.append(l);
        s.append("\r\n");
    }
    return s;
}

// Coordinates are written with vb::cstr, so the reader tests see numbers in that formatter's form.
inline std::string num(double v) { return vb::cstr(v); }

// A whole file around the given entity records.
inline std::string entities(const std::string& body) {
    // The ENDSEC and the closing "  0"/"EOF" pair are always appended, so has_eof holds for every
    // text built here.
    return lines({"  0", "SECTION", "  2", "ENTITIES"}) + body + lines({"  0", "ENDSEC", "  0", "EOF"});
}

inline std::string line_ent(double x1, double y1, double x2, double y2) {
    // Layer and both z values are fixed, layer "0" and z 7.0; only the plane coordinates vary.
    return lines({"  0", "LINE", "  8", "0", " 10", num(x1), " 20", num(y1), " 30", "7.0", " 11", num(x2),
                  " 21", num(y2), " 31", "7.0"});
}

inline std::string arc_ent(double cx, double cy, double r, double a1, double a2, bool below = false) {
    std::string s = lines({"  0", "ARC", "  8", "0", " 10", num(cx), " 20", num(cy), " 40", num(r)});
    // The extrusion 0,0,-1 goes before the angle groups, so the reader has it before it sees the
    // sweep.
    if (below) s += lines({"210", "0.0", "220", "0.0", "230", "-1.0"});
    return s + lines({" 50", num(a1), " 51", num(a2)});
}

inline std::string circle_ent(double cx, double cy, double r, bool below = false) {
    std::string s = lines({"  0", "CIRCLE", "  8", "0", " 10", num(cx), " 20", num(cy), " 40", num(r)});
    if (below) s += lines({"210", "0.0", "220", "0.0", "230", "-1.0"});
    return s;
}

// A vertex with its bulge; the default of 0 writes no " 42" group, so straight segments carry
// none.
struct V {
    double x, y, b = 0.0;
};

// An LWPOLYLINE with the given " 70" value line ("" writes none).
inline std::string lwpoly(const std::vector<V>& vs, std::string_view flag, bool below = false) {
    // The " 90" count comes from vs.size(), and the " 70" flag is written before any vertex
    // because the reader takes it only there; the extrusion follows the last vertex.
    std::string s = lines({"  0", "LWPOLYLINE", "  8", "0", " 90", std::to_string(vs.size())});
    if (!flag.empty()) s += lines({" 70", flag});
    for (const V& v : vs) {
        s += lines({" 10", num(v.x), " 20", num(v.y)});
        if (v.b != 0.0) s += lines({" 42", num(v.b)});
    }
    if (below) s += lines({"210", "0.0", "220", "0.0", "230", "-1.0"});
    return s;
}

// A POLYLINE with VERTEX and SEQEND records.
inline std::string polyline(const std::vector<V>& vs, std::string_view flag) {
    // The header carries " 66" and a 0,0,0 point; each vertex becomes its own VERTEX record with
    // its bulge after its coordinates, and SEQEND closes the sequence even when there are no
    // vertices.
    std::string s = lines({"  0", "POLYLINE", "  8", "0", " 66", "     1", " 10", "0.0", " 20", "0.0", " 30",
                           "0.0"});
    if (!flag.empty()) s += lines({" 70", flag});
    for (const V& v : vs) {
        s += lines({"  0", "VERTEX", "  8", "0", " 10", num(v.x), " 20", num(v.y), " 30", "0.0"});
        if (v.b != 0.0) s += lines({" 42", num(v.b)});
    }
    return s + lines({"  0", "SEQEND", "  8", "0"});
}

struct Circle {
    long index;
    double cx, cy, r;
};

// Keeps what the reader stores; checks that rows come in order.
class VecSink : public FigureSink {
public:
    // Every ask_center_lines call returns the same answer, and asked counts the calls so tests can
    // check that the question came once or not at all.
    explicit VecSink(bool answer = false) : answer_(answer) {}
    void row(long index, const FigureRow& r) override {
        // Rows must arrive with consecutive indices starting at first; the read helper sets first
        // from first_row, so a skipped or repeated index fails here.
        EXPECT_EQ(index, first + static_cast<long>(rows.size()));
        rows.push_back(r);
    }
    void circle(long index, double cx, double cy, double radius) override {
        circles.push_back({index, cx, cy, radius});
    }
    bool ask_center_lines() override {
        ++asked;
        return answer_;
    }

    long first = 0;
    std::vector<FigureRow> rows;
    std::vector<Circle> circles;
    int asked = 0;

private:
    bool answer_;
};

// Only the centre-line choice is set; the default skip means no question is asked.
inline ReadSettings defaults(CenterLines center = CenterLines::skip) {
    ReadSettings s;
    s.center = center;
    return s;
}

// Chords joined end to start.
inline void expect_connected(const std::vector<FigureRow>& rows, std::size_t from, std::size_t to) {
    // The range is half open: for from..to it checks to - from - 1 joins, and nothing when fewer
    // than two rows fall in it.
    for (std::size_t i = from; i + 1 < to; ++i) {
        EXPECT_DOUBLE_EQ(rows[i].x2, rows[i + 1].x1) << "row " << i;
        EXPECT_DOUBLE_EQ(rows[i].y2, rows[i + 1].y1) << "row " << i;
    }
}

}  // namespace lmx::dxf::testutil
