// Ini ("profile") files with the semantics of the Windows profile functions:
//
//   [Section]
//   Key=value
//
// Section and key names are matched without regard to case. Files are CP932
// with CR LF line ends; a write rewrites the whole file atomically and keeps
// every other line (comments included) as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lmx::profile {

// The value of key in section, blanks around it dropped and one pair of
// enclosing quotes removed; default_value when the file, the section or the
// key is missing or the file cannot be read. A key present with an empty
// value gives "".
std::string get_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                       std::string_view default_value);

// The value as an integer: an optional sign and the decimal digits at its
// start (0 when there are none); default_value when the key is missing or
// its value is empty.
int get_int(const std::filesystem::path& path, std::string_view section, std::string_view key,
            int default_value);

// Sets key in section to value (written as given, without quotes), creating
// the file, the section and the key as needed. False with the reason when the
// file cannot be read or written or was made read-only, or when a name or the
// value cannot be held on one line (line breaks, "=" in a key, "]" in a section).
bool write_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                  std::string_view value, std::string* error = nullptr);

}  // namespace lmx::profile
