// Checks of written DXF files: golden comparison and the independent re-read
// by check_dxf.py (python3-ezdxf).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "main_program/cad_exchange/dxf_groups.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "platform/text.h"
#include "tests/support/shell_quote.h"

namespace lmx::dxf::testutil {

// Test helpers that judge DXF text written by the exporter. same_as_golden compares it line by
// line with a stored golden text, letting coordinate and width values differ by a tiny relative
// amount, and no_negative_zero scans its value lines. expected_entities turns output rows and
// their chain codes into the entity list check_dxf.py compares against. ezdxf_reads writes those
// lists beside the DXF files and runs that script once over all of them through python3, whose
// ezdxf import ezdxf_available probes once per process. text_lines splits text into lines for
// these checks.
inline std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> out;
    LineReader r(text);
    std::string_view l;
    while (r.next(l)) out.emplace_back(l);
    return out;
}

// Compares a written text with a golden one line by line; coordinate and
// width values compare as numbers, everything else exactly.
inline ::testing::AssertionResult same_as_golden(std::string_view got, std::string_view want) {
    const auto g = text_lines(got);
    const auto w = text_lines(want);
    for (std::size_t i = 0; i < g.size() && i < w.size(); ++i) {
        if (g[i] == w[i]) continue;
        // DXF text alternates a group-code line and a value line, so the line before an odd index
        // is the value's group code; taking it from the golden side means what was written cannot
        // change which lines compare as numbers.
        const std::string code = i > 0 ? w[i - 1] : "";
        double a = 0, b = 0;
        const bool numeric = i % 2 == 1 && (code == " 10" || code == " 20" || code == " 11" || code == " 21" ||
                                            code == " 40" || code == " 41");
        // Relative tolerance with a floor of 1: a golden 10 allows |a-b| up to 1e-11, and a golden
        // 0.001 still allows 1e-12. Both lines must parse as numbers, or the line counts as
        // different.
        if (numeric && to_number(g[i], a) && to_number(w[i], b) &&
            std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)))
            continue;
        return ::testing::AssertionFailure() << "line " << i + 1 << ": \"" << g[i] << "\", golden \"" << w[i] << '"';
    }
    // Checked after the loop, so a differing line within the common length is reported before a
    // mere difference in line count.
    if (g.size() != w.size())
        return ::testing::AssertionFailure() << g.size() << " lines, golden " << w.size();
    return ::testing::AssertionSuccess();
}

inline bool ezdxf_available() {
    // The static caches the probe, so the import runs at most once per test process; any non-zero
    // exit, a missing interpreter included, counts as unavailable.
    static const bool ok = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
    return ok;
}

// The entities a text of these rows and codes holds, in the checker's form.
inline std::string expected_entities(std::span<const OutLine> rows, std::span<const int> codes,
                                     const std::string& layer, bool all_polylines, float width) {
    std::ostringstream out;
    // 17 significant digits print each double so that it reads back as the same value the checker
    // takes from the DXF.
    out.precision(17);
    // The colour goes through the writer's own conversion, so an out-of-range colour expects
    // whatever number the writer emits.
    const auto colour = [](double c) { return std::stoi(dxf_color_no(c)); };
    std::vector<double> pts;
    int head_colour = 0;
    bool closed = false;
    // Emits one tab-separated POLYLINE record: layer, head colour, closed flag 1 or 0, the width
    // only when every entity is a polyline ('-' otherwise), the point count, then the x y pairs;
    // pts is then emptied for the next chain.
    const auto flush = [&]() {
        out << "POLYLINE\t" << layer << '\t' << head_colour << '\t' << (closed ? 1 : 0) << '\t';
        if (all_polylines)
            out << static_cast<double>(width);
        else
            out << '-';
        out << '\t' << pts.size() / 2;
        for (double v : pts) out << '\t' << v;
        out << '\n';
        pts.clear();
    };
    // codes must hold at least rows.size() entries; a code outside the six chain kinds adds
    // nothing.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OutLine& r = rows[i];
        switch (codes[i]) {
        // A row on its own: with all_polylines it becomes an open two-point polyline, otherwise a
        // LINE with its own colour.
        case kChainLone:
            if (all_polylines) {
                head_colour = colour(r.color);
                closed = false;
                pts = {r.x1, r.y1, r.x2, r.y2};
                flush();
            } else {
                out << "LINE\t" << layer << '\t' << colour(r.color) << '\t' << r.x1 << '\t' << r.y1 << '\t' << r.x2
                    << '\t' << r.y2 << '\n';
            }
            break;
        case kChainFirst:
        case kChainClosedFirst:
            // A chain's colour is its first row's; the colours of its later rows are not looked
            // at.
            head_colour = colour(r.color);
            closed = codes[i] == kChainClosedFirst;
            pts = {r.x1, r.y1};
            break;
        case kChainInner:
            // Inner rows add only their start point, since their end is the next row's start. For
            // example First (0,0)-(10,0), Inner (10,0)-(10,10), Last (10,10)-(0,10) give four
            // points: 0 0, 10 0, 10 10, 0 10.
            pts.insert(pts.end(), {r.x1, r.y1});
            break;
        case kChainLast:
            pts.insert(pts.end(), {r.x1, r.y1, r.x2, r.y2});
            flush();
            break;
        case kChainClosedLast:
            // A closed chain lists only its last row's start point; closure is carried by the flag
            // set at its first row.
            pts.insert(pts.end(), {r.x1, r.y1});
            flush();
            break;
        }
    }
    return out.str();
}

// One DXF file and the expected entity list that ezdxf_reads hands the checker with it.
struct WrittenFile {
    std::filesystem::path file;
    std::string expected;  // expected_entities() of what was written
};

// Runs the checker once over written files; the failure message holds its report.
inline ::testing::AssertionResult ezdxf_reads(const std::vector<WrittenFile>& files) {
    const std::filesystem::path script =
        std::filesystem::path(LMX_SOURCE_DIR) / "tests/main_program/cad_exchange/check_dxf.py";
    std::string cmd = "/usr/bin/python3 " + lmx::test_support::shell_quoted(script.string());
    std::vector<std::filesystem::path> lists;
    for (const WrittenFile& w : files) {
        // Each list goes beside its DXF file with .expected appended, and the command takes file
        // and list as pairs of arguments.
        const std::filesystem::path want = w.file.string() + ".expected";
        std::ofstream(want) << w.expected;
        lists.push_back(want);
        cmd += " " + lmx::test_support::shell_quoted(w.file.string()) + " " +
               lmx::test_support::shell_quoted(want.string());
    }
    // Standard error goes into the report too, so a Python traceback shows in the failure message.
    cmd += " 2>&1";
    std::string report;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return ::testing::AssertionFailure() << "cannot run the checker";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) report += buf;
    const int rc = pclose(p);
    // The lists are removed before the exit status is judged, on success and failure alike.
    for (const auto& l : lists) std::filesystem::remove(l);
    if (rc != 0) return ::testing::AssertionFailure() << report;
    return ::testing::AssertionSuccess();
}

// Single-file form of the check above.
inline ::testing::AssertionResult ezdxf_reads(const std::filesystem::path& file, const std::string& expected) {
    return ezdxf_reads(std::vector<WrittenFile>{{file, expected}});
}

// No value line is a negative zero.
inline ::testing::AssertionResult no_negative_zero(std::string_view text) {
    for (const std::string& l : text_lines(text)) {
        // Starts non-zero so a line that does not parse is not taken for zero; only lines starting
        // with '-' that parse to 0, such as -0.0, fail.
        double v = 1;
        if (!l.empty() && l[0] == '-' && to_number(l, v) && v == 0)
            return ::testing::AssertionFailure() << "value \"" << l << '"';
    }
    return ::testing::AssertionSuccess();
}

}  // namespace lmx::dxf::testutil
