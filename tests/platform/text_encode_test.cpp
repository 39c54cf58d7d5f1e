// The CP932 encoder on long texts: ASCII runs of every length and alignment
// between Japanese characters, and a fault far into the text.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace lmx {
namespace {

TEST(TextEncode, AsciiRunsBetweenJapaneseKeepTheirPlaceAndBytes) {
  std::string ascii;
  // Every byte from 1 to 0x7F, so NUL is left out; the encoder must give each one back unchanged.
  for (int b = 1; b < 0x80; ++b) ascii += static_cast<char>(b);
  ASSERT_EQ(text::utf8_to_cp932(ascii), ascii);

  std::string utf8, cp932;
  for (int n = 0; n < 40; ++n) {
    // The run starts at byte n and is n % 19 bytes long, so lengths 0 to 18 meet varied offsets: n
    // = 20 takes one byte, n = 19 none.
    const std::string run = ascii.substr(static_cast<std::size_t>(n), static_cast<std::size_t>(n % 19));
    utf8 += run + "標準ﾚｲﾔ";
    cp932 += run + "\x95\x57\x8F\x80\xDA\xB2\xD4";
    if (n % 3 == 0) {
      utf8 += "①";
      cp932 += "\x87\x40";
    }
  }
  std::string error;
  const auto bytes = text::utf8_to_cp932(utf8, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(*bytes, cp932);
}

TEST(TextEncode, AFaultFarIntoTheTextNamesItsOwnOffset) {
  // The lead is 1000 + 6 + 13 = 1019 bytes, since each of the two characters takes three bytes in
  // UTF-8; that offset is where the fault starts.
  const std::string lead = std::string(1000, 'x') + "図面" + std::string(13, 'y');
  const struct {
    std::string tail;
    std::string expected;
  } cases[] = {
      {"😀z", "U+1F600 '😀' at byte offset " + std::to_string(lead.size())},
      {"¥", "U+00A5"},
      {"\xFF", "0xFF at byte offset " + std::to_string(lead.size())},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(text::utf8_to_cp932(lead + c.tail, &error)) << c.tail;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace lmx
