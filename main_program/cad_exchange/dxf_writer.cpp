/*
 * Turns output lines into DXF R12 entity text. chain_codes marks each row as lone, first, inner or
 * last of a run of rows that meet end to start. r12_text then passes each row and its code to
 * R12Writer::record, which picks LINE, POLYLINE head or VERTEX records for the layout, between
 * header() and footer(). Coordinates go through put_number, which writes the 15-digit general
 * format itself for most values and falls back to vb::cstr otherwise. The writer's record heads
 * are built once in its constructor, so each record only appends numbers and a colour.
 */
#include "main_program/cad_exchange/dxf_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/vbfmt.h"

namespace lmx::dxf {

namespace {

// Neighbours join when both gaps are at most this; the closing test in chain_codes asks for
// strictly less.
constexpr double kJoinTol = 1e-9;

// Room for any number dxf_number writes.
constexpr std::size_t kNumberRoom = 32;

using u128 = unsigned __int128;

// 10^k, k = 0..19.
constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> t{};
    std::uint64_t v = 1;
    for (auto& e : t) {
        e = v;
        v *= 10;
    }
    return t;
}();

// The eight decimal places of v < 10^8, two at a time.
void put_digits(char* p, std::uint32_t v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Fills p[6..7] first with the lowest two digits, then p[4..5], p[2..3] and p[0..1]; e.g. v =
    // 1234567 gives "01234567". No terminator is written.
    for (int i = 6; i >= 0; i -= 2, v /= 100) std::memcpy(p + i, kPairs + 2 * (v % 100), 2);
}

// v as vb::cstr writes it, at `p`; returns the end. A value from 1E-04 up to
// 1E+15 (written without an exponent) is m * 2^e with e < 0; m * 10^k fits in
// 128 bits, so its 15 digits and the rest below them are exact. Only a value
// exactly half way between two 15-digit numbers, and every other value, takes
// vb::cstr.
char* put_number(char* p, double v) {
    const double a = std::fabs(v);
    if (v == 0) {
        *p = '0';
        return p + 1;
    }
    // Values outside this range, and infinities or NaN, skip the bit path and go to vb::cstr.
    if (a >= 1e-4 && a < 1e15) {
        std::uint64_t bits;
        std::memcpy(&bits, &a, sizeof bits);
        const int biased = static_cast<int>((bits >> 52) & 0x7ff);
        // The 53-bit significand with its implicit leading one, so a equals m / 2^shift exactly.
        const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const int shift = 1075 - biased;  // a = m / 2^shift, shift from 3 to 66
        // The decimal exponent from the binary one (at most one too small),
        // corrected below.
        int x = ((biased - 1023) * 78913) >> 18;  // floor(binary * log10(2))
        // Each try takes n = floor(a * 10^(14 - x)), and x is right when n has exactly 15 digits.
        // E.g. a = 100: biased is 1029 and x = (6 * 78913) >> 18 = 1, so n = 10^15 has too many
        // digits; x becomes 2 and n = 10^14.
        for (int tries = 0; tries < 3; ++tries) {
            const int k = 14 - x;
            // A k outside the table's 0..19 leaves the loop for vb::cstr.
            if (k < 0 || k >= static_cast<int>(kPow10.size())) break;
            const u128 scaled = static_cast<u128>(m) * kPow10[static_cast<std::size_t>(k)];
            std::uint64_t n = static_cast<std::uint64_t>(scaled >> shift);
            if (n < 100000000000000u) {
                --x;
                continue;
            }
            if (n >= 1000000000000000u) {
                ++x;
                continue;
            }
            // rest is the part of a * 10^k below n, in units of 2^-shift; comparing it with one
            // half rounds n to nearest.
            const u128 rest = scaled & ((u128{1} << shift) - 1);
            const u128 half = u128{1} << (shift - 1);
            if (rest == half) break;
            if (rest > half) ++n;
            // Rounding up 999999999999999 gives 10^15, which becomes 10^14 with the exponent one
            // higher. An x that reaches 15 would need an exponent, so vb::cstr writes that value.
            if (n == 1000000000000000u) {
                n /= 10;
                ++x;
                if (x >= 15) break;
            }
            char digits[16];
            // n / 10^8 has at most 7 digits, so its 8 places begin with a 0 that `first` skips.
            put_digits(digits, static_cast<std::uint32_t>(n / 100000000));  // 8 places, the first 0
            put_digits(digits + 8, static_cast<std::uint32_t>(n % 100000000));
            const char* first = digits + 1;
            int count = 15;
            while (count > 1 && first[count - 1] == '0') --count;
            if (v < 0) *p++ = '-';
            // The digits up to place x form the whole part, padded with zeros. A point goes before
            // place x + 1 only if digits remain: 2.5 (x = 0, digits "25") gives "2.5", and 100 (x
            // = 2, digits "1") gives "100".
            if (x >= 0) {
                for (int i = 0; i < count || i <= x; ++i) {
                    if (i == x + 1) *p++ = '.';
                    *p++ = i < count ? first[i] : '0';
                }
            } else {
                *p++ = '0';
                *p++ = '.';
                // For x < 0 the text is "0." followed by -x - 1 zeros, then the digits: 0.0123 (x
                // = -2) gives "0.0123".
                for (int i = -1; i > x; --i) *p++ = '0';
                for (int i = 0; i < count; ++i) *p++ = first[i];
            }
            return p;
        }
    }
    const std::string s = vb::cstr(v);
    return std::copy(s.begin(), s.end(), p);
}

}  // namespace

// Walks neighbour pairs once. A row that joins the next one opens a chain or continues it; a row
// that does not either ends an open chain or stands alone. E.g. rows (0,0)-(1,0), (1,0)-(1,1),
// (5,5)-(6,6) get 2, 4, 1. With mark_closed and a third row (1,1)-(0,0) instead, they get 5, 3, 6.
void chain_codes(std::span<const OutLine> rows, bool mark_closed, std::span<int> codes) {
    const std::size_t n = rows.size();
    // An empty span leaves codes untouched.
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
    // The last row has no next row, so it is coded after the loop.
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
    // A chain still open at the end ends on the last row.
    if (in_chain)
        end_chain(n - 1);
    else
        codes[n - 1] = kChainLone;
}

// Any colour outside the table, including NaN (which fails every comparison), gets the same text
// as index 0.
std::string dxf_color_no(double color) {
    static const char* const kTable[16] = {
        "     7", "   174", "    94", "   134", "    14", "   214", "    44", "     7",
        "     8", "     5", "     3", "     4", "     1", "     6", "     2", "     7"};
    if (color >= 0.0 && color <= 15.0 && color == std::floor(color))
        return kTable[static_cast<int>(color)];
    return "     7";
}

// put_number writes no terminator, so the string runs from the buffer's start to the end it
// returns.
std::string dxf_number(double v) {
    char buf[kNumberRoom];
    return std::string(buf, put_number(buf, v));
}

// Each head ends on a group code whose value follows: line_head_ and pline_head_ on the colour
// code, vertex_head_ on the x code. Callers therefore append that value next. width_ is the
// float's text as vb::cstr_single gives it.
R12Writer::R12Writer(std::string_view layer, float width)
    : layer_(layer),
      width_(vb::cstr_single(width)),
      line_head_("  0\r\nLINE\r\n  8\r\n" + layer_ + "\r\n 62\r\n"),
      vertex_head_("  0\r\nVERTEX\r\n  8\r\n" + layer_ + "\r\n 10\r\n"),
      pline_head_("  0\r\nPOLYLINE\r\n  8\r\n" + layer_ + "\r\n 62\r\n"),
      width_groups_(" 40\r\n" + width_ + "\r\n 41\r\n" + width_ + "\r\n") {}

void R12Writer::reserve(std::size_t bytes) { out_.reserve(bytes); }

void R12Writer::line(std::string_view s) {
    out_.append(s);
    out_.append("\r\n");
}

void R12Writer::group(std::string_view code, std::string_view value) {
    line(code);
    line(value);
}

std::string r12_header_section() {
    return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n"
           "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_932\r\n  0\r\nENDSEC\r\n";
}

// Leaves the ENTITIES section open; footer() closes it.
void R12Writer::header() {
    out_.append(r12_header_section());
    group("  0", "SECTION");
    group("  2", "ENTITIES");
}

void R12Writer::footer() {
    group("  0", "ENDSEC");
    group("  0", "EOF");
}

// By the DXF standard, group 66 with value 1 says vertices follow, 10/20/30 give the head's zero
// point, and 70 with value 1 marks the polyline closed. Groups 40 and 41 carry the width text from
// the constructor.
void R12Writer::head(const OutLine& r, bool closed, bool with_width) {
    out_.append(pline_head_);
    out_.append(dxf_color_no(r.color));
    out_.append("\r\n 66\r\n     1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n");
    if (closed) out_.append(" 70\r\n     1\r\n");
    if (with_width) out_.append(width_groups_);
}

namespace {

template <std::size_t N>
char* put(char* p, const char (&s)[N]) {
    // N - 1 drops the literal's terminating null.
    return std::copy(s, s + N - 1, p);
}

}  // namespace

void R12Writer::vertex(double x, double y) {
    // Sized for two numbers and the fixed groups; the record is built here and appended in one
    // step.
    char buf[2 * kNumberRoom + 32];
    char* p = put_number(buf, x);
    p = put(p, "\r\n 20\r\n");
    p = put_number(p, y);
    p = put(p, "\r\n 30\r\n0.0\r\n");
    out_.append(vertex_head_);
    out_.append(buf, p);
}

void R12Writer::dxf_line(const OutLine& r) {
    char buf[4 * kNumberRoom + 64];
    char* p = put(buf, "\r\n 10\r\n");
    p = put_number(p, r.x1);
    p = put(p, "\r\n 20\r\n");
    p = put_number(p, r.y1);
    p = put(p, "\r\n 11\r\n");
    p = put_number(p, r.x2);
    p = put(p, "\r\n 21\r\n");
    p = put_number(p, r.y2);
    p = put(p, "\r\n");
    out_.append(line_head_);
    // The colour value follows line_head_'s colour code; buf then starts with that value's line
    // end.
    out_.append(dxf_color_no(r.color));
    out_.append(buf, p);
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

// Each row of a chain writes its start vertex; the last row also writes its end, since no later
// row will.
void R12Writer::dxf_vertex_end(const OutLine& r) {
    vertex(r.x1, r.y1);
    vertex(r.x2, r.y2);
    group("  0", "SEQEND");
}

// Only the start vertex is written: the closing end lies within tolerance of the chain's first
// start, and the head's closed flag joins them.
void R12Writer::dxf_vertex_close_end(const OutLine& r) {
    vertex(r.x1, r.y1);
    group("  0", "SEQEND");
}

// Codes 5 and 6 write nothing in the plain layout, and unknown codes write nothing in either
// layout.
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
    // About the size of the records of a line and of two vertices.
    w.reserve(256 + rows.size() * 200);
    w.header();
    // Stops at the shorter of rows and codes.
    for (std::size_t i = 0; i < rows.size() && i < codes.size(); ++i)
        w.record(rows[i], codes[i], all_polylines);
    w.footer();
    return w.take();
}

}  // namespace lmx::dxf
