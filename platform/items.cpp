/*
 * Writes and reads the items of the programs' text files. ItemWriter appends every item as an
 * LF-ended line to one string. It counts lines so that the first number that is not finite can be
 * named by its line, and both save calls refuse when there is one. ItemReader holds the whole
 * UTF-8 text and moves a byte position and a line number through it. A failed read returns nullopt
 * and leaves "line N: ..." in error_.
 */
#include "platform/items.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::items {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A value quoted in a message, cut to a readable length on a character edge.
std::string shown(std::string_view s) {
  constexpr std::size_t max = 60;
  if (s.size() <= max) return "\"" + std::string(s) + "\"";
  // The cut falls at 60 bytes and steps back over UTF-8 continuation bytes (10xxxxxx), so a
  // multibyte character is never split before the "..." is added.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(s.substr(0, cut)) + "...\"";
}

bool breaks_line(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// The CP932 conversion here only tests that the text converts; the converted bytes are discarded.
bool storable(std::string_view text) { return !breaks_line(text) && text::utf8_to_cp932(text).has_value(); }

// A text with a double quote cannot be quoted. That text, or any text that is not storable, is
// written as "" and kept_ is false.
WriteValue::WriteValue(std::string_view text)
    : kept_(text.find('"') == std::string_view::npos && storable(text)) {
  text_ = kept_ ? "\"" + std::string(text) + "\"" : std::string("\"\"");
}
WriteValue::WriteValue(double number) : text_(vb::plain(number)), finite_(std::isfinite(number)) {}
WriteValue::WriteValue(float number) : text_(vb::str_single(number)), finite_(std::isfinite(number)) {
  if (!text_.empty() && text_[0] == ' ') text_.erase(0, 1);
}
WriteValue::WriteValue(int number) : text_(std::to_string(number)) {}
WriteValue::WriteValue(long number) : text_(std::to_string(number)) {}
WriteValue::WriteValue(long long number) : text_(std::to_string(number)) {}

void ItemWriter::note_number(bool finite) {
  // Only the first bad number is kept, and 0 means there is none. Callers note before the line is
  // counted, so lines_ + 1 is the line being written.
  if (!finite && bad_line_ == 0) bad_line_ = lines_ + 1;
}

bool ItemWriter::refuse_bad_number(std::string* error) const {
  if (bad_line_ == 0) return false;
  if (error) *error = "line " + std::to_string(bad_line_) + ": a number that is not finite";
  return true;
}

void ItemWriter::print_num(double v) {
  note_number(std::isfinite(v));
  print_text(vb::str(v));
}

void ItemWriter::print_single(float v) {
  note_number(std::isfinite(v));
  print_text(vb::str_single(v));
}

// A non-negative value gets a blank in front in print form: 5 gives " 5", and -5 gives "-5".
void ItemWriter::print_int(long v) { print_text(v < 0 ? std::to_string(v) : " " + std::to_string(v)); }

void ItemWriter::print_text(std::string_view text) {
  text_ += text;
  text_ += '\n';
  // Every LF inside the text counts as one more line, so "a\nb" adds 2 and later bad-number lines
  // stay right.
  lines_ += 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool ItemWriter::print_line(std::string_view text) {
  const bool kept = storable(text);
  print_text(kept ? text : std::string_view());
  return kept;
}

bool ItemWriter::print_text_item(std::string_view text) {
  if (!storable(text)) {
    print_text({});
    return false;
  }
  // Raw is used only when next_item returns the text unchanged. The text must have no comma, no
  // edge blank that would be dropped, and no leading quote that would open a quoted value. ' a' is
  // therefore written as "\" a\"".
  const bool raw = text.find(',') == std::string_view::npos &&
                   (text.empty() || (!is_blank(text.front()) && !is_blank(text.back()) && text.front() != '"'));
  print_text(raw ? std::string(text) : "\"" + std::string(text) + "\"");
  return true;
}

bool ItemWriter::write_items(std::initializer_list<WriteValue> values) {
  bool first = true;
  bool kept = true;
  for (const WriteValue& v : values) {
    note_number(v.finite());
    if (!first) text_ += ',';
    text_ += v.text();
    kept = kept && v.kept();
    first = false;
  }
  text_ += '\n';
  ++lines_;
  return kept;
}

bool ItemWriter::save(const std::filesystem::path& path, std::string* error) const {
  if (refuse_bad_number(error)) return false;
  return text::write_text_file(path, text_, error);
}

bool ItemWriter::save_settings(const std::filesystem::path& path, std::string* error, text::ReadFault* fault) const {
  if (fault) *fault = text::ReadFault::none;
  if (refuse_bad_number(error)) return false;
  return text::write_settings_file(path, text_, error, fault);
}

std::optional<ItemReader> ItemReader::open(const std::filesystem::path& path, std::string* error,
                                           text::ReadFault* fault, std::uintmax_t max_size) {
  std::string utf8;
  if (!text::read_text_file(path, utf8, error, fault, max_size)) return std::nullopt;
  return ItemReader(std::move(utf8));
}

std::optional<ItemReader> ItemReader::from_bytes(std::string_view cp932, std::string* error) {
  auto utf8 = text::cp932_to_utf8(cp932, error);
  if (!utf8) return std::nullopt;
  return ItemReader(std::move(*utf8));
}

ItemReader ItemReader::from_text(std::string utf8) { return ItemReader(std::move(utf8)); }

// Returns 2 for CR LF, 1 for a lone LF or CR, and 0 elsewhere or past the end.
std::size_t ItemReader::line_end_length(std::size_t at) const {
  if (at >= text_.size()) return 0;
  if (text_[at] == '\n') return 1;
  if (text_[at] == '\r') return at + 1 < text_.size() && text_[at + 1] == '\n' ? 2 : 1;
  return 0;
}

void ItemReader::skip_line_end() {
  const std::size_t n = line_end_length(pos_);
  if (n) {
    pos_ += n;
    ++line_;
  }
}

void ItemReader::fail(int line, std::string what) { error_ = "line " + std::to_string(line) + ": " + what; }

std::optional<std::string> ItemReader::next_item() {
  if (eof()) {
    fail(line_, "end of file, no more items");
    return std::nullopt;
  }
  while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;

  // The item runs to the next comma or line end; a quoted value to its
  // closing quote, and whatever follows it up to the comma is passed over.
  const auto at_delimiter = [&](std::size_t i) { return i >= text_.size() || text_[i] == ',' || line_end_length(i); };
  // Exactly one delimiter is consumed: a comma, or one line end, which also advances line_.
  const auto finish = [&](std::size_t i) {
    pos_ = i;
    if (pos_ < text_.size() && text_[pos_] == ',')
      ++pos_;
    else
      skip_line_end();
  };

  // The scan of a quoted value stops at a quote or a line end. Reaching a line end or the end of
  // the text first means the quote is unclosed. The rest of that line is then consumed, and the
  // error quotes the opening quote and the text after it, e.g. "\"abc".
  if (pos_ < text_.size() && text_[pos_] == '"') {
    const std::size_t start = pos_ + 1;
    std::size_t i = start;
    while (i < text_.size() && text_[i] != '"' && !line_end_length(i)) ++i;
    if (i >= text_.size() || text_[i] != '"') {
      const int at_line = line_;
      pos_ = i;
      skip_line_end();
      fail(at_line, "closing double quote missing in " + shown(std::string_view(text_).substr(start - 1, i - start + 1)));
      return std::nullopt;
    }
    // Anything between the closing quote and the delimiter is dropped, so "\"ab\"x,1" gives "ab"
    // and then "1".
    std::string value = text_.substr(start, i - start);
    ++i;
    while (!at_delimiter(i)) ++i;
    finish(i);
    return value;
  }

  const std::size_t start = pos_;
  std::size_t i = start;
  while (!at_delimiter(i)) ++i;
  std::size_t end = i;
  while (end > start && is_blank(text_[end - 1])) --end;
  std::string value = text_.substr(start, end - start);
  finish(i);
  return value;
}

std::optional<double> ItemReader::next_number() {
  // The line is captured before next_item can pass a line end, so the error names the line the
  // item began on.
  const int at_line = line_;
  auto item = next_item();
  if (!item) return std::nullopt;
  if (!vb::is_numeric(*item)) {
    fail(at_line, item->empty() ? std::string("number expected, the item is empty") : shown(*item) + " is not a number");
    return std::nullopt;
  }
  return vb::val(*item);
}

std::optional<std::int16_t> ItemReader::next_int16() {
  const int at_line = line_;
  auto v = next_number();
  if (!v) return std::nullopt;
  std::int16_t out;
  if (!vb::cint(*v, out)) {
    fail(at_line, vb::cstr(*v) + " does not fit a 16-bit integer");
    return std::nullopt;
  }
  return out;
}

std::optional<std::int32_t> ItemReader::next_int32() {
  const int at_line = line_;
  auto v = next_number();
  if (!v) return std::nullopt;
  std::int32_t out;
  if (!vb::clng(*v, out)) {
    fail(at_line, vb::cstr(*v) + " does not fit a 32-bit integer");
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> ItemReader::next_line() {
  if (eof()) {
    fail(line_, "end of file, no more lines");
    return std::nullopt;
  }
  const std::size_t start = pos_;
  std::size_t i = start;
  while (i < text_.size() && !line_end_length(i)) ++i;
  std::string value = text_.substr(start, i - start);
  pos_ = i;
  skip_line_end();
  return value;
}

std::optional<std::string> ItemReader::next_text_line() {
  const int at_line = line_;
  std::optional<std::string> line = next_line();
  if (!line) return std::nullopt;
  std::string_view s = *line;
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  // A line such as '  "a, b"  ' is returned whole between its outer quotes, inner quotes included.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return std::string(s.substr(1, s.size() - 2));
  ItemReader one = from_text(std::string(s));
  if (one.eof()) return std::string();  // an empty line is an empty text
  std::optional<std::string> item = one.next_item();
  if (!item) fail(at_line, one.error_.substr(one.error_.find(':') + 2));
  return item;
}

}  // namespace lmx::items
