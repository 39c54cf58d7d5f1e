#include "main_program/cad_exchange/dxf_writer.h"

#include <cmath>

#include "platform/vbfmt.h"

namespace lmx::dxf {

namespace {
constexpr double kJoinTol = 1e-9;
}

void chain_codes(std::span<const OutLine> rows, bool mark_closed, std::span<int> codes) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    bool in_chain = false;
    std::size_t first = 0;
    // Ends the chain at row i; in the all-polylines layout a chain that comes
    // back to its first start is closed.
    const auto end_chain = [&](std::size_t i) {
        codes[i] = kChainLast;
        in_chain = false;
        if (mark_closed && std::fabs(rows[i].x2 - rows[first].x1) < kJoinTol &&
            std::fabs(rows[i].y2 - rows[first].y1) < kJoinTol) {
            codes[first] = kChainClosedFirst;
            codes[i] = kChainClosedLast;
        }
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const bool joins = std::fabs(rows[i].x2 - rows[i + 1].x1) <= kJoinTol &&
                           std::fabs(rows[i].y2 - rows[i + 1].y1) <= kJoinTol;
        if (joins && !in_chain) {
            codes[i] = kChainFirst;
            first = i;
            in_chain = true;
        } else if (joins) {
            codes[i] = kChainInner;
        } else if (in_chain) {
            end_chain(i);
        } else {
            codes[i] = kChainLone;
        }
    }
    if (in_chain)
        end_chain(n - 1);
    else
        codes[n - 1] = kChainLone;
}

std::string dxf_color_no(double color) {
    static const char* const kTable[16] = {
        "     7", "   174", "    94", "   134", "    14", "   214", "    44", "     7",
        "     8", "     5", "     3", "     4", "     1", "     6", "     2", "     7"};
    if (color >= 0.0 && color <= 15.0 && color == std::floor(color))
        return kTable[static_cast<int>(color)];
    return "     7";
}

std::string dxf_number(double v) { return vb::cstr(v); }

R12Writer::R12Writer(std::string_view layer, float width)
    : layer_(layer), width_(vb::cstr_single(width)) {}

void R12Writer::line(std::string_view s) {
    out_.append(s);
    out_.append("\r\n");
}

void R12Writer::group(std::string_view code, std::string_view value) {
    line(code);
    line(value);
}

void R12Writer::header() {
    group("  0", "SECTION");
    group("  2", "HEADER");
    group("  9", "$ACADVER");
    group("  1", "AC1009");
    group("  0", "ENDSEC");
    group("  0", "SECTION");
    group("  2", "ENTITIES");
}

void R12Writer::footer() {
    group("  0", "ENDSEC");
    group("  0", "EOF");
}

void R12Writer::head(const OutLine& r, bool closed, bool with_width) {
    group("  0", "POLYLINE");
    group("  8", layer_);
    group(" 62", dxf_color_no(r.color));
    group(" 66", "     1");
    group(" 10", "0.0");
    group(" 20", "0.0");
    group(" 30", "0.0");
    if (closed) group(" 70", "     1");
    if (with_width) {
        group(" 40", width_);
        group(" 41", width_);
    }
}

void R12Writer::vertex(double x, double y) {
    group("  0", "VERTEX");
    group("  8", layer_);
    group(" 10", dxf_number(x));
    group(" 20", dxf_number(y));
    group(" 30", "0.0");
}

void R12Writer::dxf_line(const OutLine& r) {
    group("  0", "LINE");
    group("  8", layer_);
    group(" 62", dxf_color_no(r.color));
    group(" 10", dxf_number(r.x1));
    group(" 20", dxf_number(r.y1));
    group(" 11", dxf_number(r.x2));
    group(" 21", dxf_number(r.y2));
}

void R12Writer::dxf_pline_head(const OutLine& r) {
    head(r, false, false);
    vertex(r.x1, r.y1);
}

void R12Writer::dxf_pline_single(const OutLine& r) {
    head(r, false, true);
    vertex(r.x1, r.y1);
    vertex(r.x2, r.y2);
    group("  0", "SEQEND");
}

void R12Writer::dxf_pline_head_w(const OutLine& r) {
    head(r, false, true);
    vertex(r.x1, r.y1);
}

void R12Writer::dxf_pline_close_head(const OutLine& r) {
    head(r, true, true);
    vertex(r.x1, r.y1);
}

void R12Writer::dxf_vertex(const OutLine& r) { vertex(r.x1, r.y1); }

void R12Writer::dxf_vertex_end(const OutLine& r) {
    vertex(r.x1, r.y1);
    vertex(r.x2, r.y2);
    group("  0", "SEQEND");
}

void R12Writer::dxf_vertex_close_end(const OutLine& r) {
    vertex(r.x1, r.y1);
    group("  0", "SEQEND");
}

void R12Writer::record(const OutLine& r, int code, bool all_polylines) {
    switch (code) {
    case kChainLone:
        if (all_polylines)
            dxf_pline_single(r);
        else
            dxf_line(r);
        break;
    case kChainFirst:
        if (all_polylines)
            dxf_pline_head_w(r);
        else
            dxf_pline_head(r);
        break;
    case kChainInner:
        dxf_vertex(r);
        break;
    case kChainLast:
        dxf_vertex_end(r);
        break;
    case kChainClosedFirst:
        if (all_polylines) dxf_pline_close_head(r);
        break;
    case kChainClosedLast:
        if (all_polylines) dxf_vertex_close_end(r);
        break;
    default:
        break;
    }
}

std::string r12_text(std::span<const OutLine> rows, std::span<const int> codes,
                     std::string_view layer, bool all_polylines, float width) {
    R12Writer w(layer, width);
    w.header();
    for (std::size_t i = 0; i < rows.size() && i < codes.size(); ++i)
        w.record(rows[i], codes[i], all_polylines);
    w.footer();
    return w.take();
}

}  // namespace lmx::dxf
