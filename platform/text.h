// Text at the file boundary: CP932 <-> UTF-8, line splitting, UTF-8 character
// helpers and whole-file reading and atomic writing.
//
// Inside the programs every text is UTF-8. Files the programs share are CP932
// with CR LF line ends; this module is the one place that converts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::text {

// CP932 bytes to UTF-8. Invalid or truncated CP932 gives nullopt and an error
// naming the byte offset.
std::optional<std::string> cp932_to_utf8(std::string_view bytes, std::string* error = nullptr);

// UTF-8 to CP932. A character CP932 cannot hold gives nullopt and an error
// naming the character; nothing is dropped or replaced silently. The usual
// Japanese compatibility forms (〜 − ‖ ¢ £ ¬ —) are written as their CP932
// full-width counterparts, as the Windows code page does. Invalid UTF-8
// gives nullopt and the byte offset.
std::optional<std::string> utf8_to_cp932(std::string_view utf8, std::string* error = nullptr);

// Lines of a text ended by CR LF or LF. A last line without a line end is
// kept; a final line end does not make an empty last line.
std::vector<std::string> split_lines(std::string_view text);

// Number of characters (code points) of a UTF-8 text; a byte that is not
// valid UTF-8 counts as one character.
std::size_t u8_length(std::string_view utf8);

// The last n characters of a UTF-8 text (the whole text when it is shorter).
std::string u8_last(std::string_view utf8, std::size_t n);

// Reads a whole file and returns its raw bytes.
bool read_bytes(const std::filesystem::path& path, std::string& bytes_out, std::string* error = nullptr);

// Reads a whole CP932 file and decodes it to UTF-8 (line ends unchanged).
bool read_text_file(const std::filesystem::path& path, std::string& utf8_out, std::string* error = nullptr);

// Writes bytes to a temporary name in the target's folder and renames it over
// the target, so a reader sees either the old or the new file, never half of
// one. On failure the old file is left as it was and no temporary remains.
bool write_bytes_atomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// Encodes a UTF-8 text (LF or CR LF line ends) as CP932 with CR LF line ends
// and writes it atomically. Nothing is written when a character cannot be
// encoded.
bool write_text_file(const std::filesystem::path& path, std::string_view utf8_text, std::string* error = nullptr);

}  // namespace lmx::text
