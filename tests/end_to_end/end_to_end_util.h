// What the end-to-end tests share: the folder of the built programs, the
// link program runs the main program starts, and the objects of the DXF
// drawings the stand-ins dump.
#pragma once

#include <signal.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main_program/cad_exchange/dxf_groups.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lmx::test_support {

inline std::filesystem::path bin_dir() {
    if (const char* env = std::getenv("LMX_BIN_DIR"); env && *env) return env;
    return LMX_BIN_DIR;
}

// The runs of `program` the main program started: proc starts them
// detached, so they are found by the program path in their command line.
inline std::vector<pid_t> runs_of(const std::filesystem::path& program) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = read_file(it->path() / "cmdline");
        if (cmdline.c_str() == program.string()) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// Kills what is left of the runs when the test ends, until none is left.
struct RunsGuard {
    std::filesystem::path program;
    ~RunsGuard() {
        test_support::eventually(
            [&] {
                const std::vector<pid_t> runs = runs_of(program);
                for (pid_t pid : runs) ::kill(pid, SIGKILL);
                return runs.empty();
            },
            10000);
    }
};

// An object of a DXF drawing's ENTITIES: its type, layer, the numbers that
// place it (points, radius, angles and bulge, in file order) and a
// polyline's vertices (x, y, bulge).
struct DxfObject {
    std::string type, layer;
    std::vector<std::pair<int, double>> numbers;
    std::vector<std::array<double, 3>> vertices;
    bool closed = false;
    bool operator==(const DxfObject&) const = default;

    // The first number of the group code; 0 when there is none.
    double number(int code) const {
        for (const auto& [c, v] : numbers)
            if (c == code) return v;
        return 0;
    }
    // Straight segments (x1, y1, x2, y2): a LINE's, or a POLYLINE's between
    // neighbouring vertices and the closing one.
    std::vector<std::array<double, 4>> segments() const {
        std::vector<std::array<double, 4>> out;
        if (type == "LINE") out.push_back({number(10), number(20), number(11), number(21)});
        const std::size_t n = vertices.size();
        for (std::size_t k = 0; k + 1 < n + (closed && n > 2 ? 1 : 0); ++k)
            out.push_back({vertices[k][0], vertices[k][1], vertices[(k + 1) % n][0], vertices[(k + 1) % n][1]});
        return out;
    }
};

// The objects of the ENTITIES section of a DXF text (UTF-8).
inline std::vector<DxfObject> dxf_objects(std::string_view dxf_text) {
    std::vector<DxfObject> objects;
    dxf::GroupReader groups(dxf_text);
    dxf::Group g;
    bool in_entities = false, in_vertex = false;
    while (groups.next(g)) {
        const auto code = dxf::code(g.code);
        if (!code) continue;
        if (*code == 2 && g.value == "ENTITIES") in_entities = true;
        if (!in_entities) continue;
        if (*code == 0) {
            if (g.value == "ENDSEC") break;
            in_vertex = g.value == "VERTEX";
            if (in_vertex && !objects.empty()) objects.back().vertices.push_back({0, 0, 0});
            else if (!in_vertex && g.value != "SEQEND") objects.push_back({std::string(g.value), "", {}, {}});
            continue;
        }
        if (objects.empty()) continue;
        DxfObject& o = objects.back();
        double v = 0;
        if (!dxf::to_number(g.value, v)) v = 0;
        if (in_vertex) {
            if (*code == 10) o.vertices.back()[0] = v;
            if (*code == 20) o.vertices.back()[1] = v;
            if (*code == 42) o.vertices.back()[2] = v;
        } else if (*code == 8) {
            o.layer = std::string(g.value);
        } else if (*code == 70 && o.type == "POLYLINE") {
            o.closed = (static_cast<int>(v) & 1) != 0;
        } else if (*code == 10 || *code == 20 || *code == 11 || *code == 21 || (*code >= 40 && *code <= 51)) {
            o.numbers.emplace_back(*code, v);
        }
    }
    return objects;
}

}  // namespace lmx::test_support
