/*
 * Checks the profile reader and writer against real files in a fresh temporary folder for each
 * test. Each test writes raw bytes with put, calls profile::get_string, get_int or write_string on
 * the same path, and compares either the result or the file's exact bytes from bytes(). The cases
 * cover section and key matching regardless of case, defaults for missing entries, values the file
 * cannot hold, files that must be left untouched, and files with CR, LF or CRLF line ends.
 */
#include "platform/profile.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace lmx;

class ProfileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters of the template in place and creates the folder, which is
  // why a mutable copy is passed; each test gets its own folder with ini_ inside it.
  ProfileTest() {
    std::string tmpl = (fs::temp_directory_path() / "lmx_profile_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    ini_ = dir_ / "Lumarex.ini";
  }
  ~ProfileTest() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Binary mode keeps CR and LF bytes exactly as given, and the file is truncated, so each call
  // replaces the whole content.
  void put(std::string_view bytes) { std::ofstream(ini_, std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(ini_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  fs::path ini_;
};

// Each line sets up an edge case: a comment line, spaces around '=' and after a value, an empty
// value, a quoted value with inner spaces, a number followed by letters, and the same key in a
// second section.
constexpr std::string_view kSample =
    "; window size\r\n"
    "[General]\r\n"
    "Formwidth = 9000 \r\n"
    "Empty=\r\n"
    "Quoted=\"  a b  \"\r\n"
    "Mixed=12abc\r\n"
    "Minus=-5\r\n"
    "Word=abc\r\n"
    "\r\n"
    "[Other]\r\n"
    "Formwidth=1\r\n";

TEST_F(ProfileTest, ReadsLikeTheProfileFunctions) {
  put(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Section and key match regardless of case, and surrounding spaces are trimmed. Quotes are
  // stripped while the spaces inside them stay. A missing section or key gives the default, a key
  // is read only from its own section, and a comment line never matches as a key.
  const Case cases[] = {
      {"General", "Formwidth", "9000"}, {"general", "FORMWIDTH", "9000"}, {"General", "Empty", ""},
      {"General", "Quoted", "  a b  "}, {"General", "Missing", "dflt"},   {"Missing", "Formwidth", "dflt"},
      {"Other", "formwidth", "1"},      {"General", "; window size", "dflt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile::get_string(ini_, c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  // A file that does not exist gives the default.
  EXPECT_EQ(profile::get_string(dir_ / "none.ini", "General", "Formwidth", "800"), "800");

  struct IntCase {
    const char* key;
    int expected;
  };
  // An empty or missing value gives the default 42, but a non-numeric value gives 0; leading
  // digits are read, so 12abc becomes 12.
  const IntCase ints[] = {{"Formwidth", 9000}, {"Empty", 42}, {"Mixed", 12}, {"Minus", -5}, {"Word", 0}, {"None", 42}};
  for (const IntCase& c : ints) EXPECT_EQ(profile::get_int(ini_, "General", c.key, 42), c.expected) << c.key;
}

TEST_F(ProfileTest, WritesKeepingOtherLines) {
  put(kSample);
  std::string error;
  // The section and key are matched regardless of case, and the rewritten line keeps the key as
  // spelled in the file and drops the spaces around '='.
  ASSERT_TRUE(profile::write_string(ini_, "general", "FORMWIDTH", "9100", &error)) << error;
  // A new key goes after the section's last key line and before the blank line that ends the
  // section, as the expected bytes show.
  ASSERT_TRUE(profile::write_string(ini_, "General", "Formheight", "6000", &error)) << error;
  ASSERT_TRUE(profile::write_string(ini_, "Other", "Formwidth", "", &error)) << error;
  // A section not in the file is appended at the end with CRLF ends; the stored bytes differ from
  // the UTF-8 argument, and the read below turns them back into it.
  ASSERT_TRUE(profile::write_string(ini_, "New", "Layer", "標準ﾚｲﾔ", &error)) << error;
  EXPECT_EQ(bytes(),
            "; window size\r\n"
            "[General]\r\n"
            "Formwidth=9100\r\n"
            "Empty=\r\n"
            "Quoted=\"  a b  \"\r\n"
            "Mixed=12abc\r\n"
            "Minus=-5\r\n"
            "Word=abc\r\n"
            "Formheight=6000\r\n"
            "\r\n"
            "[Other]\r\n"
            "Formwidth=\r\n"
            "[New]\r\n"
            "Layer=\x95\x57\x8F\x80\xDA\xB2\xD4\r\n");
  EXPECT_EQ(profile::get_string(ini_, "NEW", "layer", ""), "標準ﾚｲﾔ");
  EXPECT_EQ(profile::get_int(ini_, "General", "Formheight", 0), 6000);
}

TEST_F(ProfileTest, CreatesTheFileAndRefusesWhatCannotBeHeld) {
  std::string error;
  ASSERT_TRUE(profile::write_string(ini_, "General", "Formwidth", "800", &error)) << error;
  // With no file, write_string creates one holding just the header and the key, with CRLF ends.
  EXPECT_EQ(bytes(), "[General]\r\nFormwidth=800\r\n");

  // Each of these is refused: a line break in the value, '=' in the key, ']' in the section, an
  // empty key, and a character the file cannot represent, whose error names its code point.
  EXPECT_FALSE(profile::write_string(ini_, "General", "Formwidth", "a\r\nb", &error));
  EXPECT_FALSE(profile::write_string(ini_, "General", "a=b", "1", &error));
  EXPECT_FALSE(profile::write_string(ini_, "Gen]", "k", "1", &error));
  EXPECT_FALSE(profile::write_string(ini_, "General", "", "1", &error));
  EXPECT_FALSE(profile::write_string(ini_, "General", "Formwidth", "😀", &error));
  EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
  // None of the refused writes changed the file.
  EXPECT_EQ(bytes(), "[General]\r\nFormwidth=800\r\n");

  // A file that is not CP932 is left alone.
  put("[General]\r\nFormwidth=\x81\x20\r\n");
  // An invalid byte sequence makes writing fail and makes reading fall back to its default.
  EXPECT_FALSE(profile::write_string(ini_, "General", "Formwidth", "1", &error));
  EXPECT_EQ(bytes(), "[General]\r\nFormwidth=\x81\x20\r\n");
  EXPECT_EQ(profile::get_string(ini_, "General", "Formwidth", "800"), "800");
}

// A profile file the user made read-only is kept as it is, with the reason.
TEST_F(ProfileTest, ReadOnlyFileIsLeftAlone) {
  put("[General]\r\nFormwidth=800\r\n");
  // Replaces every permission bit with owner read only.
  fs::permissions(ini_, fs::perms::owner_read);
  std::string error;
  EXPECT_FALSE(profile::write_string(ini_, "General", "Formwidth", "1", &error));
  // The error is the file's path followed by a fixed message.
  EXPECT_EQ(error, ini_.string() + ": 読み取り専用のファイルです。");
  EXPECT_EQ(bytes(), "[General]\r\nFormwidth=800\r\n");
  // The failed write also leaves the permissions as they were.
  EXPECT_EQ(fs::status(ini_).permissions(), fs::perms::owner_read);
}

// Whatever the line ends of a file, a value written is the value read back.
TEST_F(ProfileTest, WriteAndReadAgreeOnLineEnds) {
  // Each file splits lines differently, and after the write the reader must find Formwidth under
  // General; in the third, only a lone CR separates Formwidth=1 from the header.
  const char* const files[] = {
      "[General\r",                        // lone CR after an unclosed header
      "[General]\r",                       // lone CR after a header
      "[General]\rFormwidth=1\r\n",        // the key on the header's line
      "[General\rFormwidth=1\r\nOther=2\n",
      "[Other]\rFormwidth=5\r[General]\rFormheight=2\r",  // CR-only file
      "[General]\nFormwidth=1\n",           // LF only
  };
  for (const char* f : files) {
    put(f);
    std::string error;
    ASSERT_TRUE(profile::write_string(ini_, "General", "Formwidth", "800", &error)) << error;
    // On a mismatch the message shows the input and the rewritten bytes.
    EXPECT_EQ(profile::get_string(ini_, "General", "Formwidth", "dflt"), "800") << f << "\n" << bytes();
  }
}

}  // namespace
