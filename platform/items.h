// The four kinds of item of the programs' text files.
//
//   Print item: one value on a line of its own; a text unchanged, a number in
//               print form with a blank in front of a non-negative value.
//   Write item: values on one line separated by commas; texts in double
//               quotes, numbers without blanks.
//   Input item: what a reader takes: a value ends at a comma or at the line
//               end, blanks around it are dropped, a value in double quotes is
//               taken whole without its quotes (a raw text holding a comma
//               therefore comes back in pieces).
//   Line item:  a whole line as text.
//
// Files are CP932 with CR LF line ends; writers build the whole text and save
// it atomically, readers take a whole file at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace lmx::items {

// Whether a text can be stored on one line of a file: valid UTF-8 without a
// line break, every character one that CP932 holds.
bool storable(std::string_view text);

// One value of a Write line: texts are quoted, numbers written bare. A text
// that a quoted item cannot hold (a double quote, a line break, a character
// CP932 has not) is left out: written as an empty text, kept() false.
class WriteValue {
 public:
  WriteValue(std::string_view text);
  WriteValue(const char* text) : WriteValue(std::string_view(text)) {}
  WriteValue(const std::string& text) : WriteValue(std::string_view(text)) {}
  WriteValue(double number);
  WriteValue(float number);
  WriteValue(int number);
  WriteValue(long number);
  WriteValue(long long number);
  const std::string& text() const { return text_; }
  bool kept() const { return kept_; }
  // False for a number that is not finite (NaN or an infinity).
  bool finite() const { return finite_; }

 private:
  std::string text_;
  bool kept_ = true;
  bool finite_ = true;
};

// A number that is not finite would be written in a form no reader takes
// ("1.#QNAN", "1.#INF"): a writer that was given one refuses to save.
class ItemWriter {
 public:
  void print_num(double v);          // " 12.5", "-3", " .001"
  void print_single(float v);        // the same with 7 significant digits
  void print_int(long v);            // " 1", "-1"
  void print_text(std::string_view text);  // the text raw, as its own line

  // A Line item: the text raw, as its own line. A text that is not storable
  // is left out (an empty line), so the lines after it keep their places;
  // false then.
  bool print_line(std::string_view text);

  // A text on a line of its own that ItemReader::next_text_line takes back
  // whole: raw when an Input item already reads it whole, otherwise in double
  // quotes around the whole text (a comma, blanks at either end, a leading
  // double quote). An Input reader takes the quoted form whole too unless the
  // text holds a double quote. A text that is not storable is left out (an
  // empty line); false then.
  bool print_text_item(std::string_view text);

  // One Write line: write_items({"a", "b", 1}) gives "a","b",1. False when a
  // text was left out (WriteValue).
  bool write_items(std::initializer_list<WriteValue> values);

  // The text built so far, lines ended by LF.
  const std::string& text() const { return text_; }
  void clear() {
    text_.clear();
    lines_ = 0;
    bad_line_ = 0;
  }

  // Saves the text as CP932 with CR LF line ends, atomically. Refused, with
  // nothing written, when a number is not finite.
  bool save(const std::filesystem::path& path, std::string* error = nullptr) const;
  // The same for a settings file: never over one that exists and cannot be
  // read (text::write_settings_file).
  bool save_settings(const std::filesystem::path& path, std::string* error = nullptr,
                     text::ReadFault* fault = nullptr) const;

 private:
  void note_number(bool finite);
  bool refuse_bad_number(std::string* error) const;

  std::string text_;
  int lines_ = 0;
  int bad_line_ = 0;
};

class ItemReader {
 public:
  // Reads a whole CP932 file of at most `max_size` bytes (text::read_bytes).
  // A missing, unreadable or larger file or invalid CP932 gives nullopt and
  // the reason.
  static std::optional<ItemReader> open(const std::filesystem::path& path, std::string* error = nullptr,
                                        text::ReadFault* fault = nullptr,
                                        std::uintmax_t max_size = text::kNoSizeLimit);
  // Reader over CP932 bytes already in memory.
  static std::optional<ItemReader> from_bytes(std::string_view cp932, std::string* error = nullptr);
  // Reader over a UTF-8 text (CR LF, LF or lone CR line ends).
  static ItemReader from_text(std::string utf8);

  bool eof() const { return pos_ >= text_.size(); }

  // Input item. nullopt at the end of the text or for a quoted value whose
  // closing quote is missing (the rest of that line is passed over).
  std::optional<std::string> next_item();

  // Input item as a number (".5", "-.5", "1E+15", blanks around allowed).
  // A value that is not a number as a whole gives nullopt; the item is
  // passed over all the same.
  std::optional<double> next_number();

  // Input item as a 16-bit or 32-bit integer (nearest, halves to even);
  // nullopt also when the value does not fit.
  std::optional<std::int16_t> next_int16();
  std::optional<std::int32_t> next_int32();

  // Line item: the rest of the current line.
  std::optional<std::string> next_line();

  // The rest of the current line as one text (ItemWriter::print_text_item):
  // the text between its outer double quotes when the line, blanks around
  // it dropped, begins and ends with one; otherwise its first Input item.
  std::optional<std::string> next_text_line();

  // Line number (from 1) of the read position, for messages.
  int line() const { return line_; }

  // What was wrong with the last read that failed ("line 3: ...").
  const std::string& error() const { return error_; }

 private:
  explicit ItemReader(std::string utf8) : text_(std::move(utf8)) {}
  std::size_t line_end_length(std::size_t at) const;
  void skip_line_end();
  void fail(int line, std::string what);

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace lmx::items
