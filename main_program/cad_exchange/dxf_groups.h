// DXF text as lines and as group-code/value pairs.
//
// The one DXF reader of the project: the figure readers, the AutoCAD
// stand-in and the toolbar's sketch reader all walk DXF text through it.
// Code lines are handed over exactly as written ("  0", " 10", "100"), so a
// caller that compares whole lines keeps doing so; code() gives the number
// for callers that do not care how the code was padded.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lmx::dxf {

// Lines of a DXF text. A line ends at CR LF, at LF or at a lone CR; the
// line end is not part of the line. A last line without a line end is kept.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line, or false at the end of the text.
    bool next(std::string_view& line);
    // 1-based number of the line last returned (0 before the first).
    std::size_t line_number() const { return line_no_; }
    bool at_end() const { return pos_ >= text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_no_ = 0;
};

// One group: the code line as written and the value line after it.
struct Group {
    std::string_view code;
    std::string_view value;

    bool is(std::string_view c, std::string_view v) const { return code == c && value == v; }
};

// Group pairs of a DXF text: a code line (see code()) and the line after it.
// A line where a code line is due that is no code line is passed over, so
// the reader finds its step again after a stray line. A code line without
// its value line at the end of the text ends the reading.
class GroupReader {
public:
    explicit GroupReader(std::string_view text) : lines_(text) {}

    bool next(Group& group);
    // Line number of the value line of the group last returned.
    std::size_t line_number() const { return lines_.line_number(); }

private:
    LineReader lines_;
};

// The number of a code line, blanks around it allowed ("  0" -> 0, "10" -> 10);
// nullopt when the line is not a whole number 0..9999.
std::optional<int> code(std::string_view code_line);

// A value line as a number: the whole line, blanks around it aside, must be
// one decimal number (sign, digits, point, exponent); nothing else is taken
// ("1.5", " -3 ", ".5", "1e3"; not "", "1e", "abc", "nan", "1e999").
bool to_number(std::string_view value, double& out);

// Reads on until the groups ("  0", "SECTION") and ("  2", "ENTITIES") have
// been read one after the other: true when they were, the reader then stands
// at the first group of the entity section.
bool find_entities(GroupReader& groups);
// True when the text has an entity section.
bool has_entities(std::string_view text);

// Whether values of the group code are numbers (coordinates, sizes, angles,
// colours, flags) rather than texts or handles.
bool is_number_code(int code);
// True when the text has an entity section and every value of a number
// group in it is a number (to_number): a file holding "1.#QNAN" or "-1.#INF"
// where a coordinate is due is refused.
bool has_readable_entities(std::string_view text);

// True when the text holds the group ("  0", "EOF") that ends a DXF file, so
// the file was written to its end.
bool has_eof(std::string_view text);

}  // namespace lmx::dxf
