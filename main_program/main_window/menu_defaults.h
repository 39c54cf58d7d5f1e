// The settings files of the work folder: the menu-defaults file LUMAREX6.MNU
// (a header line and 60 values, one a line) and the profile file Lumarex.ini
// (section General: the drawing window's size and two tuning values).
//
// LUMAREX6.MNU is written whole from the program values, the palette's place
// and the drawing window's controls, and read back at start-up (lines 2..61)
// and at every activation of the drawing window (lines 6..55). Each line is
// read as one item on its own, so a damaged or missing line keeps the value
// it would set and never shifts the lines after it. A text that an item would
// not read back whole (a comma, a leading double quote, blanks at either end,
// a double quote with any of these) is written between double quotes and read
// back between the line's outer quotes; a text no line can hold (a line
// break, a character the code page has not) is left out as an empty line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main_program/program.h"
#include "platform/forms/prompter.h"
#include "platform/text.h"
#include "platform/value_range.h"

namespace lmx {

inline constexpr const char* kMenuDefaultsFile = "LUMAREX6.MNU";
inline constexpr const char* kMenuHeader = "LUMAREX Ver6 Menu Default Data";
inline constexpr int kMenuLines = 61;
inline constexpr const char* kLumarexIni = "Lumarex.ini";
inline constexpr int kSearchMaxLimit = 1000;
inline constexpr double kDefaultAxisAngle = 30.0;

// The palette's left, top, width and height, twips (lines 2..5).
struct PalettePlace {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// What the file keeps of the drawing window's controls; the defaults are the
// controls' designed values.
struct MenuControls {
    int off_chk = 0;                 // line 30
    int poff_chk = 0;                // 31
    int copy_chk = 0;                // 32
    int proj_chk = 0;                // 33
    int globe = 0;                   // 34
    std::string depth_b = "50";      // 35
    std::string en_rad_size = "50";  // 36
    std::string sui_ang_size = "50"; // 37
    std::string op_size = "50";      // 38
    std::array<int, 4> dlayer{1, 1, 1, 1};  // 40..43
    std::string y_sl_ang = "0";      // 44
    std::string z_sl_ang = "0";      // 45
    std::string x_sl_ang = "0";      // 46
    int WorkPlane_off = 0;           // 52
    int OtherView_off = 0;           // 53
};

// The work folder's files.
std::filesystem::path menu_defaults_path(const Program& p);
std::filesystem::path lumarex_ini_path(const Program& p);

// The file's text (UTF-8, LF line ends) and the file itself (CP932, CR LF).
// A file that exists and cannot be read, or that the user made read-only, is
// never replaced: it is kept as it is (named at start-up), which is no
// failure; false only when the file could not be written.
std::string format_menu_defaults(const Program& p, const PalettePlace& palette, const MenuControls& controls);
bool write_menu_defaults(const std::filesystem::path& path, const Program& p, const PalettePlace& palette,
                         const MenuControls& controls, std::string* error = nullptr);

// The lines of a menu-defaults file, line 1 the header. Each accessor takes
// the line as one item (leading blanks skipped, a quoted text whole; a text
// line between its outer quotes) and gives nullopt when the line is missing
// or does not hold the kind asked for. Numbers are judged at the 15 digits
// the file is written with, as the boxes that take them judge them.
class MenuLines {
public:
    // nullopt when the file is missing or cannot be read (`fault` tells which).
    static std::optional<MenuLines> read(const std::filesystem::path& path, text::ReadFault* fault = nullptr);
    static MenuLines from_text(std::string_view utf8);

    int count() const { return static_cast<int>(lines_.size()); }
    std::optional<std::string> text(int line) const;
    std::optional<double> number(int line) const;
    std::optional<float> single(int line) const;
    std::optional<std::int16_t> int16(int line) const;
    std::optional<std::int32_t> int32(int line) const;
    // A window's left or top (a size when `size`: not below 0), twips.
    std::optional<float> place(int line, bool size = false) const;
    // A check box's tick: 0 or 1.
    std::optional<int> tick(int line) const;
    // A number within the range.
    std::optional<double> in_range(int line, const ValueRange& range) const;
    // A field's text that is, as a whole, a number within the range.
    std::optional<std::string> field(int line, const ValueRange& range) const;

private:
    std::vector<std::string> lines_;
};

// The values the file holds, and those derived from them, at their defaults
// (start-up, before the file is read).
void set_menu_default_values(Program& p);

// Lines that both readers apply alike to program values: 6..26, 29, 39,
// 47..51, 54, 55. Returns false for any other line. A line that is missing,
// damaged or outside the range its box takes (the ranges of value_ranges.h;
// preset 0..5, options within their choices, a layer name not empty) leaves
// its value, so at start-up the value keeps its default. Line 8 checks the axis angles as a pair: a pair the
// dialog would refuse gives both their default 30.
bool apply_setting_line(Program& p, const MenuLines& f, int line);

// The start-up reader: every line 2..61 as the start-up takes it; the
// palette's stored place comes back in `palette`.
void read_menu_defaults_at_start(Program& p, const MenuLines& f, PalettePlace& palette);

// Names a settings file that exists but could not be read, with the reason;
// nothing for a fault of none or missing.
void tell_unreadable_settings(forms::Prompter& ui, const std::filesystem::path& path, text::ReadFault fault);

// ---- Lumarex.ini ----

// A key of section General as a 16-bit value: the default text when the key
// is missing or its value lies below `lowest`, nullopt when the key is
// present but empty or its text is no number that fits (the caller keeps its
// value then).
std::optional<std::int16_t> read_general_int16(const std::filesystem::path& ini, std::string_view key,
                                                std::string_view default_text, int lowest = -32768);
// SearchMax (0..1000: more is 1000, less the default 500) and MouseICON. Returns how reading the file went:
// none or missing leave nothing to tell (the defaults hold for a missing file).
text::ReadFault read_ini_general(Program& p);
// Formwidth and Formheight, as the drawing window's unload writes them; a file
// that cannot be read or was made read-only is kept as for LUMAREX6.MNU.
bool write_form_size(const Program& p, int width, int height, std::string* error = nullptr);

}  // namespace lmx
