/*
 * Reads and writes entries of ini files. A lookup scans the lines of the first section whose name
 * matches, ignoring case, and returns the first matching key's value, trimmed and unquoted;
 * get_int parses that string. write_string first checks that the names and the value fit on one
 * line. It then reads the whole file, finds or appends the section, replaces the key's first line
 * or inserts a new one, and writes every line back. The helpers are pure functions of their
 * strings and share no state.
 */
#include "platform/profile.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/text.h"

namespace lmx::profile {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII A-Z are folded; any other byte, such as one of a multibyte character, must match
// exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "[name]" -> name (blanks around it dropped).
std::optional<std::string_view> section_of(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  // With no ']' the find gives npos, so substr keeps the rest of the line: "[abc" names "abc".
  const std::size_t close = line.find(']');
  return trim(line.substr(0, close));
}

// "key = value" -> key; comments (";") and lines without "=" hold no key.
std::optional<std::string_view> key_of(std::string_view line) {
  line = trim(line);
  // A line starting with '[' is a section header, never a key, even when it holds '='.
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

// Called only on lines key_of accepted, so a '=' exists; the value is everything after the first
// one, so "a=b=c" gives "b=c".
std::string_view value_of(std::string_view line) { return trim(line.substr(line.find('=') + 1)); }

// Looks the key up; nullopt when the file, section or key is missing.
std::optional<std::string> lookup(const std::filesystem::path& path, std::string_view section, std::string_view key) {
  std::string content;
  if (!text::read_text_file(path, content, nullptr, nullptr, text::kSettingsFileMax)) return std::nullopt;
  bool in_section = false;
  for (const std::string& line : text::split_lines(content)) {
    if (auto name = section_of(line)) {
      // The first section of the name is the one that counts.
      if (in_section) return std::nullopt;
      // A later header of the same name is not searched, because the check above returns first.
      in_section = same_name(*name, trim(section));
      continue;
    }
    if (!in_section) continue;
    auto k = key_of(line);
    if (!k || !same_name(*k, trim(key))) continue;
    std::string_view v = value_of(line);
    // One matching pair is removed: "'x'" gives x, while "\"x'" and a lone quote stay as they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
  return std::nullopt;
}

bool holds_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string get_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                       std::string_view default_value) {
  auto v = lookup(path, section, key);
  return v ? *v : std::string(default_value);
}

int get_int(const std::filesystem::path& path, std::string_view section, std::string_view key, int default_value) {
  auto v = lookup(path, section, key);
  // A value with no leading digits, such as "abc", is not empty, so it gives 0 rather than the
  // default.
  if (!v || v->empty()) return default_value;
  std::string_view s = *v;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Stopping once past INT_MAX+1 keeps n far inside long long; for example, "-2147483648" still
    // reaches INT_MIN exactly, while "99999999999" clamps to INT_MAX.
    if (n > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

bool write_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                  std::string_view value, std::string* error) {
  const auto refuse = [&](std::string why) {
    if (error) *error = path.string() + ": " + why;
    return false;
  };
  // Names are trimmed so that the header and key written are the same ones that lookup, which
  // trims, will match.
  section = trim(section);
  key = trim(key);
  if (section.empty() || holds_line_break(section) || section.find(']') != std::string_view::npos)
    return refuse("section name \"" + std::string(section) + "\" cannot be written");
  if (key.empty() || holds_line_break(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
      key.front() == '[')
    return refuse("key name \"" + std::string(key) + "\" cannot be written");
  if (holds_line_break(value)) return refuse("a value cannot hold a line break");
  // A file the user made read-only is kept as it is.
  if (text::read_only_file(path)) return refuse(text::read_fault_text(text::ReadFault::read_only));

  std::string content;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    if (!text::read_text_file(path, content, error, nullptr, text::kSettingsFileMax)) return false;
  } else if (ec) {
    return refuse(ec.message());
  }
  std::vector<std::string> lines = text::split_lines(content);
  const std::string entry = std::string(key) + "=" + std::string(value);

  // lines.size() marks that no header of the section was found.
  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = section_of(lines[i]);
    if (name && same_name(*name, section)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  } else {
    std::size_t insert_at = header + 1;
    bool replaced = false;
    // The scan ends at the next header. insert_at follows the last non-blank line, so in
    // "[S]","a=1","","[T]" a new key lands at index 2, before the blank line.
    for (std::size_t i = header + 1; i < lines.size() && !section_of(lines[i]); ++i) {
      if (auto k = key_of(lines[i]); k && same_name(*k, key)) {
        // The spelling of the key already in the file is kept, along with the first matching
        // section.
        lines[i] = std::string(*k) + "=" + std::string(value);
        replaced = true;
        break;
      }
      if (!trim(lines[i]).empty()) insert_at = i + 1;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
  }

  std::string out;
  for (const std::string& line : lines) {
    out += line;
    // Each line, including the last, is written with a single '\n'.
    out += '\n';
  }
  return text::write_text_file(path, out, error);
}

}  // namespace lmx::profile
