// The two forms of a typed command line in a copy-data record. The record's
// size (cbData) is the payload's size, terminating NUL included.
//
//   ANSI form:   the text in CP932 and one NUL byte;
//   UTF-16 form: the text in UTF-16LE and a two-byte NUL.
//
// CP932 text never holds a NUL byte, so a payload that has an even size and
// ends with two NUL bytes is the UTF-16 form, any other the ANSI form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lmx::acad {

// A character CP932 cannot hold becomes "?", as the Windows conversion does.
std::string ansi_payload(std::string_view utf8);
std::string utf16_payload(std::string_view utf8);

bool is_utf16_payload(std::string_view bytes);

// The text of a payload of either form (UTF-8); nullopt when the bytes are
// not a valid payload of the form they have.
std::optional<std::string> payload_text(std::string_view bytes);

}  // namespace lmx::acad
