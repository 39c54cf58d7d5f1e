// The program's DXF exchange files: the figures the CAD program hands over in
// temp.dxf, read into the source figures (dxfin) or the revolve profile
// (dxfin_sect), and the fixed lines of the output buffer written as DXF R12
// into tempout.dxf (make_dxf, make_pline_dxf).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "main_program/cad_exchange/dxf_reader.h"
#include "main_program/cad_exchange/exchange.h"

namespace lmx {

namespace forms {
class Prompter;
}

// Messages of the readers and writers.
inline constexpr std::string_view kMsgCenterLines = "円に中心線を追加しますか？";
inline constexpr std::string_view kTitleCenterLines = "中心線追加処理";
inline constexpr std::string_view kMsgWriteError = "エラーが発生しました。";
std::string dxf_limit_message();  // the figure reader's cap message
std::string dxf_unreadable_message(dxf::ReadStatus status);
// The message of any failed reading of `file`: the one above, or for a value
// or figure beyond the drawing limit the file, the line and its text, naming
// the centre lines when they are what a circle would reach past it with.
std::string dxf_failure_message(const dxf::ReadResult& r, const std::filesystem::path& file);
std::string dxf_too_many_message();

// The exchange files: the figures the CAD program hands over, and the
// figures handed back to it.
inline constexpr std::string_view kTempDxf = "temp.dxf";
inline constexpr std::string_view kTempOutDxf = "tempout.dxf";
// The largest tempout.dxf the link programs read: 10002 lines, each written
// as a polyline of its own (about 44 lines, four of them the layer name of up
// to 255 characters, the others numbers), some 21 MB; 64 MiB allowed. The
// temp.dxf the CAD program writes has no bound.
inline constexpr std::uintmax_t kTempOutDxfMax = std::uintmax_t{64} << 20;

// Whether two file names are the same without regard to the case of the
// letters A-Z.
bool same_exchange_name(std::string_view a, std::string_view b);

// Removes every file of the folder whose name matches `name` in any case.
// False when one could not be removed.
bool remove_link_files(const std::string& dir, std::string_view name);

// work_dir & name, matched without regard to case: an existing file of that
// name in any letter case, else the name as given.
std::filesystem::path exchange_file(const std::string& work_dir, std::string_view name);

// Where a reading of temp.dxf puts what it brings: coordinates relative to
// the base point, rows from first_row on and circle records from
// first_circle on (clamped to the tables), as a three-view view or not.
struct TempDxfPlace {
    double base_x = 0.0;
    double base_y = 0.0;
    long first_row = 0;
    long first_circle = 0;
    bool three_view = false;
};

// One reading of work_dir & "temp.dxf", kept aside until it is taken: the
// reader's result, the rows it stored from the first row on and the circle
// records from the first one on.
struct TempDxfReading {
    dxf::ReadResult result;
    long first_row = 0;
    long first_circle = 0;
    std::vector<dxf::FigureRow> rows;
    std::vector<std::array<double, 3>> circles;  // centre x, y and radius
    std::filesystem::path file;

    // Read whole, nothing past the drawing limit, and at least one row or
    // circle brought.
    bool brings() const {
        return result.status == dxf::ReadStatus::ok && (result.rows > first_row || result.circles > first_circle);
    }
};

// Reads the file once, touching no table. The centre-line question (of the
// asking mode, at a file with a circle) is asked only of a reading that
// brings figures, after it; "はい" reads the same text again with the lines.
TempDxfReading read_temp_dxf(Exchange p, const TempDxfPlace& at, forms::Prompter& ui);

// Takes a reading into fig_line and cir_tbl from its first row and circle
// on (nothing of one that failed), caps sel_cnt at 10000 with the limit
// message, snaps end points over all rows, sets proj_cnt and copies the rows
// into fig_save.
void take_temp_dxf(Exchange p, const TempDxfReading& reading, forms::Prompter& ui);

// Reads work_dir & "temp.dxf" into fig_line from row sel_cnt on (base_pt
// subtracted; cir_tbl from cir_cnt on) and takes it as take_temp_dxf does.
// A file that cannot be read, that ends before its last group, or that holds
// a value or figure beyond the drawing limit adds no rows and says so; the
// steps after reading still run on the rows there.
dxf::ReadStatus dxfin(Exchange p, forms::Prompter& ui);

// Reads work_dir & "temp.dxf" into rot_sect from row rot_sect_cnt on; rows
// past row 1000 are not stored and the count stops at 1001. A file that
// fails as for dxfin adds no rows and says so (the caller's own "nothing
// read" message may follow).
dxf::ReadStatus dxfin_sect(Exchange p, forms::Prompter& ui);

enum class DxfWriteResult {
    ok,
    empty,     // ebuf_cnt is 0: "エラーが発生しました。", no file written
    too_many,  // ebuf_cnt above 10002: said so, no file written
    failed,    // the file could not be written: "エラーが発生しました。", the old file stays
};

// Codes the chains of ebuf rows 0..ebuf_cnt-1 into column 0 and writes
// work_dir & "tempout.dxf" ("rudwick_temp.dxf" while illust_mode is not 0)
// through a temporary file renamed over the old one. make_dxf writes lone
// lines as LINE and chains as polylines without width; make_pline_dxf writes
// every element as a polyline of width pl_width_val, closed chains flagged.
// illust_mode is the output dialog's value (0 output for the CAD program).
DxfWriteResult make_dxf(Exchange p, forms::Prompter& ui, std::int16_t illust_mode = 0);
DxfWriteResult make_pline_dxf(Exchange p, forms::Prompter& ui, std::int16_t illust_mode = 0);

}  // namespace lmx
