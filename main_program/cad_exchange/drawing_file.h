// Drawing data files (.lx6, .lmx): the fixed figures of the four layers
// between uses.
//
//   line 1   header: "LUMAREX Ver6.0" (.lx6) or "LUMAREX Ver5.0" (.lmx)
//   line 2   comment
//   then per layer 0..3: "M=<layer>", then 7 lines per figure (columns 0..6
//   of its fix_dat row, one Print item each).
//
// One reader serves the open command, the file named on the command line
// and the chooser's preview. A file is read whole before anything is added,
// so a file that fails adds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main_program/cad_exchange/exchange.h"
#include "main_program/projection/redraw.h"
#include "platform/text.h"

namespace lmx {

namespace forms {
class Application;
class Prompter;
}  // namespace forms

inline constexpr std::string_view kLx6Header = "LUMAREX Ver6.0";
inline constexpr std::string_view kLmxHeader = "LUMAREX Ver5.0";
// The drawing window's caption: the window activated by title after a file step.
inline constexpr std::string_view kDrawingWindowTitle = "LUMAREX6";

// A header line the readers know.
struct DrawingHeader {
    std::string_view line;
    int values;    // values per figure: 5 (columns 0..4, colour 15) or 7
    bool comment;  // a comment line follows
};
// The known header that is exactly `line`; nullptr for any other line.
const DrawingHeader* find_drawing_header(std::string_view line);

// The name ends in ".lmx" or ".lx6", in any letter case.
bool has_drawing_extension(std::string_view name);
// The name a drawing is saved under: ".lx6" appended to any other name.
std::string drawing_save_name(std::string_view name);
// Header written for a name: Ver6.0 for ".lx6", else Ver5.0.
std::string_view drawing_header_for(std::string_view name);
// The longest comment a file holds, in bytes.
inline constexpr std::size_t kDrawingCommentMax = 65536;
// The largest drawing file read: four full layers of 10000 figures of seven
// value lines, each at most 26 bytes ("-2.2250738585072014E-308" and CR LF;
// 32 allowed), and 1 MiB for the header, the comment and lines before them.
inline constexpr std::uintmax_t kDrawingFileMax =
    std::uintmax_t{kLayers} * kFixMaxLines * kRowCols * 32 + (std::uintmax_t{1} << 20);

// A comment a file can hold: one line of at most kDrawingCommentMax bytes of
// characters the file's code page has.
bool comment_storable(std::string_view comment);
// A file name typed into a dialog names a file of the shown folder only: no
// folder separators, no "..", no control characters.
bool plain_file_name(std::string_view name);

// The file's text (UTF-8, LF line ends) for the four layers of `fig`.
std::string format_drawing(const FigureTables& fig, std::string_view header,
                           std::string_view comment);
// A fixed line: its layer and its row.
struct FigurePlace {
    int layer = 0;
    int row = 0;
};
// The first fixed line holding a value the reader refuses (beyond
// kDrawingValueLimit, or no number at all).
std::optional<FigurePlace> first_value_beyond_limit(const FigureTables& fig);
// Writes the file (header by the name's extension) to a temporary name and
// renames it over `path`, so a failed save leaves the old file as it was.
// Refuses what the reader would refuse: a comment that comment_storable
// refuses, a value beyond the drawing limit.
bool write_drawing_file(const std::filesystem::path& path, const FigureTables& fig,
                        std::string_view comment, std::string* error = nullptr);

// ---- Reading ----

enum class DrawingStatus {
    ok,
    missing,         // no such file
    unreadable,      // cannot be read
    not_lumarex,     // no header line with "LUMAREX"
    unknown_header,  // a "LUMAREX" line that is none of the known headers
    not_number,      // a value line that is no number
    bad_layer_line,  // an "M=" line other than "M=0".."M=3"
    out_of_range,    // a value beyond kDrawingValueLimit in size
};

// How the header is found.
enum class HeaderRule {
    first_line,     // line 1 is the header (open command, preview)
    skip_preamble,  // lines before the first line holding "LUMAREX" are passed over (command line)
};

struct DrawingFigure {
    int layer = 0;
    std::array<double, kRowCols> v{};  // columns 0..6; for 5-value files 0..4 only
};

struct DrawingData {
    DrawingStatus status = DrawingStatus::ok;
    std::string header;
    std::string comment;
    int values = 7;                      // values per figure: 5 or 7
    std::vector<DrawingFigure> figures;  // complete figures in file order, at most 10000 a layer
    std::array<int, kLayers> beyond{};   // further complete figures of each layer, not kept
    int line = 0;                        // line number of a failure
    std::string text;                    // that line (whole; messages quote an excerpt)
    text::ReadFault fault = text::ReadFault::none;  // why an unreadable file could not be read
    // The last line of a file that ends inside a figure (0: it does not).
    // That figure is not kept; a last line without its line end may be cut
    // itself and counts as inside its figure.
    int ends_early = 0;

    bool ok() const { return status == DrawingStatus::ok; }
    // Error number of a failure as the open command shows it (53 no file,
    // 13 a value or layer line that is no number, 75 an unreadable file,
    // 6 a value out of range).
    int error_code() const;
};

// Reads a file's text (UTF-8, CR LF or LF line ends). A figure that the
// next "M=" line or the end of the text cuts short is dropped; values before
// the first "M=" line go to layer 0. A file larger than kDrawingFileMax is
// refused unread (unreadable, ReadFault::too_large).
DrawingData parse_drawing(std::string_view text, HeaderRule rule);
DrawingData read_drawing_file(const std::filesystem::path& path, HeaderRule rule);

// Appends the figures of a read file behind those of their layers (a 5-value
// figure writes columns 0..4 and colour 15, and leaves column 5 as the row
// held it). A layer stops at 10000 lines: the program's limit reporter is
// told once a layer. Returns the number of figures that did not fit.
int append_drawing(FigureTables& fig, const DrawingData& data);

// The message of a failed reading of the file named on the command line
// (and of a value out of range or a file too large for the open command).
// Text of the file is quoted as a short one-line excerpt.
std::string start_file_failure_text(const DrawingData& data, const std::filesystem::path& path);
// The comment line that starts at `from`, as the readers take it: where the
// line before it ended in LF, it runs to its own LF, so a lone CR (another
// editor's) stays in it; otherwise to the next line end.
std::string_view comment_line(std::string_view text, std::size_t from);
// "ファイルを読み込めません：<path>" and why on a line of its own.
std::string cannot_read_text(const std::filesystem::path& path, text::ReadFault fault);

// Where a reader's message points: "<file> の <line> 行目".
std::string file_line_place(const std::filesystem::path& path, long line);
// "<file> の <line> 行目の値が扱える範囲を超えています：<excerpt of text>"
std::string value_beyond_limit_text(const std::filesystem::path& path, long line, std::string_view text);

// ---- The drawing window's file commands ----

// What the file commands and the settings dialog need of the drawing window
// beyond the redraw (Form1 implements it).
class DrawingWindowPort {
public:
    virtual ~DrawingWindowPort() = default;
    // Message boxes, file dialogs, modal forms, activation by title.
    virtual forms::Application& app() = 0;
    // Ticks the layer display box dlayer(layer).
    virtual void tick_dlayer(int layer) = 0;
    // The axis-angle label Label3 ("基準軸の角度 Y=30 X=30").
    virtual void set_Label3(const std::string& caption) = 0;
    // Writes the menu-defaults file LUMAREX6.MNU.
    virtual void Wrt_MenuDefault() = 0;
};

// The chosen file, from the standard file dialog (file_io_std != 0) or the
// program's own chooser FileIO; nullopt when cancelled. `save` chooses the
// dialog's mode. The save name is returned as chosen (without ".lx6").
std::optional<std::filesystem::path> choose_drawing_file(Exchange prog, DrawingWindowPort& w,
                                                         bool save);

// Body of "保存" and "名前を付けて保存(&S)".
void save_fiX(const RedrawOf<Exchange>& r, DrawingWindowPort& w);
// Body of "開く" and "開く(&O)": appends a file's figures to the layers.
void open_fiX(const RedrawOf<Exchange>& r, DrawingWindowPort& w);
// "開く" once the file is chosen: appends its figures to the layers and shows
// them, or tells why it cannot. A file handed over by a second start is read
// by the start's rule (HeaderRule::skip_preamble) and its failures are told
// as the start tells them.
void open_chosen_file(const RedrawOf<Exchange>& r, DrawingWindowPort& w, const std::filesystem::path& path,
                      HeaderRule rule = HeaderRule::first_line);

// After a file was read into the layers: ticks every layer that holds
// figures, fits the view to them, clears the canvas and draws them.
void show_opened_figures(const RedrawOf<Exchange>& r, DrawingWindowPort& w);

// The file named on the command line: read into the layers (nothing added
// and a message shown when it fails). True when it was read.
bool read_start_file(Exchange prog, const std::filesystem::path& path, forms::Prompter& prompter);
// The same, then shown as after the open command (the first activation of
// the drawing window calls this).
bool open_start_file(const RedrawOf<Exchange>& r, DrawingWindowPort& w, const std::filesystem::path& path);

}  // namespace lmx
