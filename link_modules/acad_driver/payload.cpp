/*
 * Builds and reads the two payload forms of a typed command line. ansi_payload converts the whole
 * text to CP932 at once, and only if that fails converts each UTF-8 sequence alone, putting "?"
 * for one that fails. utf16_payload decodes each sequence itself into UTF-16LE units, using
 * surrogate pairs above U+FFFF. payload_text tells the form with is_utf16_payload and reverses it,
 * giving nullopt for a lone surrogate or a missing NUL.
 */
#include "link_modules/acad_driver/payload.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"

namespace lmx::acad {
namespace {

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
std::size_t u8_seq_length(unsigned char b) {
  // Bytes F8..FF lead no sequence and count as one stray byte, as do continuation bytes 80..BF.
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

// Code point of one UTF-8 sequence; U+FFFD for a malformed one.
char32_t u8_decode(std::string_view seq) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
  if (seq.size() == 1) return b(0) < 0x80 ? b(0) : 0xFFFD;
  // The lead byte keeps 7 minus the length in bits: for three bytes 0x7F >> 3 = 0x0F, the four
  // value bits of 1110xxxx.
  char32_t cp = b(0) & (0x7F >> seq.size());
  for (std::size_t i = 1; i < seq.size(); ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

// Little-endian, low byte first: 0x3042 is written as 42 30.
void put_u16(std::string& out, std::uint16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

void put_u8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string ansi_payload(std::string_view utf8) {
  std::string out;
  if (auto whole = text::utf8_to_cp932(utf8)) {
    out = std::move(*whole);
  } else {
    for (std::size_t pos = 0; pos < utf8.size();) {
      // min keeps a sequence cut short by the end of the text inside the string; it is converted
      // as it stands.
      const std::size_t n = std::min(u8_seq_length(static_cast<unsigned char>(utf8[pos])), utf8.size() - pos);
      auto one = text::utf8_to_cp932(utf8.substr(pos, n));
      // A sequence CP932 cannot take becomes one "?", whatever its byte length.
      out += one ? *one : std::string("?");
      pos += n;
    }
  }
  out += '\0';
  return out;
}

std::string utf16_payload(std::string_view utf8) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t n = std::min(u8_seq_length(static_cast<unsigned char>(utf8[pos])), utf8.size() - pos);
    const char32_t cp = u8_decode(utf8.substr(pos, n));
    if (cp >= 0x10000) {
      // For U+1F600: 0x1F600 - 0x10000 = 0xF600; its top ten bits give D83D and its low ten bits
      // give DE00.
      put_u16(out, static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put_u16(out, static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      put_u16(out, static_cast<std::uint16_t>(cp));
    }
    pos += n;
  }
  put_u16(out, 0);
  return out;
}

bool is_utf16_payload(std::string_view bytes) {
  return bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[bytes.size() - 1] == '\0' &&
         bytes[bytes.size() - 2] == '\0';
}

std::optional<std::string> payload_text(std::string_view bytes) {
  if (is_utf16_payload(bytes)) {
    std::string out;
    // The last unit is the terminator and is not decoded, so "\0\0" gives empty text.
    const std::size_t units = bytes.size() / 2 - 1;
    for (std::size_t i = 0; i < units; ++i) {
      const auto at = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                          (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
      };
      const std::uint16_t u = at(i);
      // A high surrogate counts only with a low one before the terminator; combining them reverses
      // the split made in utf16_payload.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
        const std::uint16_t lo = at(i + 1);
        if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
        put_u8(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (lo - 0xDC00)));
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        return std::nullopt;
      } else {
        put_u8(out, u);
      }
    }
    return out;
  }
  // The single NUL is cut off before the bytes are converted back.
  if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
  return text::cp932_to_utf8(bytes.substr(0, bytes.size() - 1));
}

}  // namespace lmx::acad
