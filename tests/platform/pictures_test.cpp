// The drawn pictures: well-formed XPM and BMP files, told apart, cursors with
// their hot spot on the drawing, and the bitmaps the settings name shipped.
#include "platform/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace lmx::pictures {
namespace {

bool ends_with(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The quoted strings of an XPM text: values line, colours, rows.
std::vector<std::string> xpm_strings(const std::string& xpm) {
  std::vector<std::string> out;
  const std::regex quoted("\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xpm.begin(), xpm.end(), quoted); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// The rows of a drawn XPM, checked on the way: 32 x 32 for a cursor, as
// desktop cursors are, 16 x 16 for a button.
std::vector<std::string> xpm_rows(const std::string& name) {
  const auto s = xpm_strings(contents(name));
  int w = 0, h = 0, colours = 0, chars = 0;
  EXPECT_GE(std::sscanf(s.at(0).c_str(), "%d %d %d %d", &w, &h, &colours, &chars), 4) << name;
  if (name != "title.xpm") {  // the launcher's title is the one larger picture
    const int size = name.rfind("cur_", 0) == 0 ? 32 : 16;
    EXPECT_EQ(w, size) << name;
    EXPECT_EQ(h, size) << name;
  }
  EXPECT_EQ(chars, 1) << name;
  EXPECT_EQ(s.size(), static_cast<std::size_t>(1 + colours + h)) << name;
  std::string letters;
  for (int i = 1; i <= colours; ++i) letters += s.at(static_cast<std::size_t>(i)).at(0);
  std::vector<std::string> rows(s.begin() + 1 + colours, s.end());
  for (const auto& r : rows) {
    EXPECT_EQ(r.size(), static_cast<std::size_t>(w)) << name;
    EXPECT_EQ(r.find_first_not_of(letters), std::string::npos) << name << ": " << r;
  }
  return rows;
}

std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

TEST(Pictures, EveryPictureIsAWellFormedDrawingOfItsOwn) {
  std::set<std::string> seen;
  ASSERT_FALSE(names().empty());
  for (const std::string& name : names()) {
    const std::string bytes = contents(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(seen.insert(bytes).second) << name << " looks like another picture";
    if (ends_with(name, ".bmp")) {
      // 24-bit, 16 x 16, uncompressed, the pixels right after the headers.
      ASSERT_EQ(bytes.size(), 54u + 16 * 16 * 3) << name;
      EXPECT_EQ(bytes.substr(0, 2), "BM");
      EXPECT_EQ(u32(bytes, 2), bytes.size());
      EXPECT_EQ(u32(bytes, 10), 54u);
      EXPECT_EQ(u32(bytes, 18), 16u);
      EXPECT_EQ(u32(bytes, 22), 16u);
      EXPECT_EQ(bytes[28], 24);
      EXPECT_EQ(u32(bytes, 30), 0u);
      // Not all ground: the first pixel's colour is not the only one.
      const std::string first = bytes.substr(54, 3);
      int others = 0;
      for (std::size_t at = 54; at < bytes.size(); at += 3) others += bytes.substr(at, 3) != first;
      EXPECT_GT(others, 10) << name;
    } else {
      ASSERT_TRUE(ends_with(name, ".xpm")) << name;
      int drawn = 0;
      for (const auto& r : xpm_rows(name)) drawn += static_cast<int>(std::count_if(r.begin(), r.end(), [](char c) { return c != '.'; }));
      EXPECT_GT(drawn, 10) << name;
    }
  }
  EXPECT_TRUE(contents("no_such.xpm").empty());
}

TEST(Pictures, CursorsHaveTheirHotSpotOnTheDrawing) {
  int cursors = 0;
  for (const std::string& name : names()) {
    const auto hot = xpm_hot_spot(contents(name));
    if (name.rfind("cur_", 0) != 0) {
      EXPECT_FALSE(hot) << name << ": a button picture has no hot spot";
      continue;
    }
    ++cursors;
    ASSERT_TRUE(hot) << name;
    const auto rows = xpm_rows(name);
    EXPECT_NE(rows[hot->second][hot->first], '.') << name << " acts on a point it does not show";
  }
  EXPECT_EQ(cursors, 11);
  // The pencil acts at its tip, the magnifier at its lens's centre.
  EXPECT_EQ(xpm_hot_spot(contents("cur_draw.xpm")), std::pair(2, 28));
  EXPECT_EQ(xpm_hot_spot(contents("cur_zoom.xpm")), std::pair(12, 12));
}

TEST(Pictures, HotSpotIsReadFromTheValuesLine) {
  struct Case {
    const char* xpm;
    std::optional<std::pair<int, int>> hot;
  };
  const Case cases[] = {
      {"static char * a[] = {\n\"16 16 2 1 3 14\",", std::pair(3, 14)},
      {"static char * a[] = {\n\"16 16 2 1\",", std::nullopt},          // none given
      {"static char * a[] = {\n\"16 16 2 1 16 0\",", std::nullopt},     // outside the picture
      {"static char * a[] = {\n\"16 16 2 1 3 4 XPMEXT\",", std::nullopt},  // not ours
      {"no strings", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(xpm_hot_spot(c.xpm), c.hot) << c.xpm;
}

TEST(Pictures, WriteLeavesAnUpToDateFileAndMendsAChangedOne) {
  test_support::TempDir dir("pictures");
  const auto folder = dir.path() / "pics";
  const auto f = write(folder, "rot_x.xpm");
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, folder / "rot_x.xpm");
  std::string bytes;
  ASSERT_TRUE(text::read_bytes(*f, bytes));
  EXPECT_EQ(bytes, contents("rot_x.xpm"));

  ASSERT_TRUE(text::write_bytes_atomic(*f, "changed"));
  EXPECT_EQ(write(folder, "rot_x.xpm"), f);
  ASSERT_TRUE(text::read_bytes(*f, bytes));
  EXPECT_EQ(bytes, contents("rot_x.xpm"));

  EXPECT_FALSE(write(folder, "no_such.xpm"));
  EXPECT_FALSE(std::filesystem::exists(folder / "no_such.xpm"));
}

// A picture's name in the folder taken by a link, or by a file of another
// user that holds the very picture: the picture is written in its place,
// never through the link, and the other user's file is not taken for it.
TEST(Pictures, WriteReplacesLinksAndFilesNotTheUsersOwn) {
  test_support::TempDir dir("pictures");
  const auto folder = dir.path() / "pics";
  std::filesystem::create_directories(folder);
  const auto precious = dir.path() / "precious.txt";
  test_support::write_file(precious, "mine\n");
  std::filesystem::create_symlink(precious, folder / "pal_lmx.xpm");
  const bool root = ::geteuid() == 0;
  if (root) {
    test_support::write_file(folder / "cur_base.xpm", contents("cur_base.xpm"));
    ASSERT_EQ(::chown((folder / "cur_base.xpm").c_str(), 4242, 4242), 0);
  }

  for (const char* name : {"pal_lmx.xpm", "cur_base.xpm"}) {
    SCOPED_TRACE(name);
    const auto f = write(folder, name);
    ASSERT_TRUE(f);
    struct stat st {};
    ASSERT_EQ(::lstat(f->c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(test_support::read_file(*f), contents(name));
    if (!root) break;
  }
  EXPECT_EQ(test_support::read_file(precious), "mine\n");
}

// The bitmaps named by the shipped link settings and by the launcher's file
// list are drawn, and the build puts them into the program folder.
TEST(Pictures, TheBitmapsTheSettingsNameAreShipped) {
  std::string ini;
  ASSERT_TRUE(text::read_bytes(std::filesystem::path(LMX_SOURCE_DIR) / "main_program/app/CADLINK.INI", ini));
  std::set<std::string> named = {"acad.bmp", "draxel.bmp", "rudwick.bmp", "zwCad.bmp", "zwCad_Pallot.bmp"};
  const std::regex field("\"([^\"]*\\.bmp)\"");
  int from_ini = 0;
  for (auto it = std::sregex_iterator(ini.begin(), ini.end(), field); it != std::sregex_iterator(); ++it, ++from_ini)
    named.insert((*it)[1]);
  EXPECT_EQ(from_ini, 4);  // two CAD programs, their output and utility bitmaps
  EXPECT_EQ(std::set<std::string>(bitmaps().begin(), bitmaps().end()), named);
  for (const std::string& name : named) {
    std::string bytes;
    EXPECT_TRUE(text::read_bytes(std::filesystem::path(LMX_BIN_DIR) / name, bytes)) << name << " is not in the program folder";
    EXPECT_EQ(bytes, contents(name)) << name;
  }
}

}  // namespace
}  // namespace lmx::pictures
