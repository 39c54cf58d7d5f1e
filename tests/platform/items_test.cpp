/*
 * Tests the round trip between ItemWriter, which builds lines of printed and comma-separated
 * items, and ItemReader, which takes them apart again by line, item or number. The cases cover how
 * numbers are formatted, how a line is split into items, which texts cannot be held and are
 * written as empty items, how damaged or random input is reported and consumed, and how files are
 * saved with CR LF line ends. They also check that a refused save leaves the old file in place.
 */
#include "platform/items.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace lmx;
using items::ItemReader;
using items::ItemWriter;

class TempDir {
 public:
  // mkdtemp fills in the XXXXXX in place, so the template must be a writable std::string buffer
  // and not a literal.
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "lmx_items_XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string bytes_of(const fs::path& p) {
  // Binary mode keeps CR LF line ends as they are, so saved files can be compared byte for byte.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Items, PrintItemsReadBack) {
  ItemWriter w;
  w.print_text("LUMAREX Ver6 Menu Default Data");
  w.print_num(12.5);
  w.print_num(-3);
  w.print_num(0.001);
  w.print_num(1e-5);
  w.print_num(1e15);
  w.print_int(1);
  w.print_int(-1);
  w.print_single(0.5f);
  w.print_text("標準ﾚｲﾔ");
  w.print_text("");
  // Positive numbers get a leading space and negative ones a minus sign. A zero before the point
  // is dropped (0.001 gives " .001"), and very small or large values take an exponent (1e-5 gives
  // " 1E-05").
  EXPECT_EQ(w.text(),
            "LUMAREX Ver6 Menu Default Data\n 12.5\n-3\n .001\n 1E-05\n 1E+15\n 1\n-1\n .5\n標準ﾚｲﾔ\n\n");

  ItemReader r = ItemReader::from_text(w.text());
  EXPECT_EQ(r.next_line(), "LUMAREX Ver6 Menu Default Data");
  // The leading space and the shortened forms read back to the exact doubles that were printed.
  for (double expected : {12.5, -3.0, 0.001, 1e-5, 1e15}) EXPECT_EQ(r.next_number(), expected);
  EXPECT_EQ(r.next_int16(), 1);
  EXPECT_EQ(r.next_int32(), -1);
  EXPECT_EQ(r.next_number(), 0.5);
  EXPECT_EQ(r.next_item(), "標準ﾚｲﾔ");
  EXPECT_EQ(r.next_item(), "");
  EXPECT_TRUE(r.eof());
  // Once eof() holds, a further read fails and the error says the end of the file was reached.
  EXPECT_FALSE(r.next_item());
  EXPECT_NE(r.error().find("end of file"), std::string::npos);
}

TEST(Items, WriteLineAndQuotedTexts) {
  ItemWriter w;
  w.write_items({"AutoCAD", "Orrick.exe", 1, 0.5, -2.25, std::string("12.5,3,0")});
  // Texts are quoted and numbers are bare, all on one line. A quoted text holding commas, such as
  // "12.5,3,0", stays one item.
  EXPECT_EQ(w.text(), "\"AutoCAD\",\"Orrick.exe\",1,.5,-2.25,\"12.5,3,0\"\n");
  ItemReader r = ItemReader::from_text(w.text());
  EXPECT_EQ(r.next_item(), "AutoCAD");
  EXPECT_EQ(r.next_item(), "Orrick.exe");
  EXPECT_EQ(r.next_number(), 1);
  EXPECT_EQ(r.next_number(), 0.5);
  EXPECT_EQ(r.next_number(), -2.25);
  EXPECT_EQ(r.next_item(), "12.5,3,0");
  EXPECT_TRUE(r.eof());
}

TEST(Items, InputItemRules) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // A closing quote ends an item, and anything after it up to the comma is dropped ("junk").
  // Spaces around an unquoted item are trimmed, while tabs stay inside it.
  const Case cases[] = {
      {"A,B\r\n", {"A", "B"}},                           // a raw text holding a comma comes back in pieces
      {"  12 , \"x, y\" junk,  z  \r\nlast", {"12", "x, y", "z", "last"}},
      {"a\r\n\r\nb", {"a", "", "b"}},                    // an empty line is an empty item
      {"a,\nb", {"a", "", "b"}},                         // a comma before the line end leaves an empty item
      {"\"\"\r\n\"q\"", {"", "q"}},
      {"a\rb\r\n", {"a", "b"}},                           // a lone CR ends a line, as CR LF and LF do
      {"x\ty\t,z", {"x\ty", "z"}},
  };
  for (const Case& c : cases) {
    ItemReader r = ItemReader::from_text(c.text);
    std::vector<std::string> got;
    while (!r.eof()) {
      auto item = r.next_item();
      // A failed read would leave eof() false forever, so the loop stops at once and shows the
      // reader's error.
      ASSERT_TRUE(item) << r.error();
      got.push_back(*item);
    }
    EXPECT_EQ(got, c.items) << c.text;
  }

}

// A text on a line of its own reads back as it was, or, where a line cannot
// hold it, is left out as an empty line: the lines after it keep their places.
TEST(Items, TextLinesReadBackOrAreLeftOut) {
  struct TextCase {
    std::string text, line;  // the text and the line written for it
    bool kept;
  };
  // A text is written bare when it reads back whole. It is quoted when it holds a comma, a leading
  // space or a leading quote. It becomes an empty line and returns false when it has no CP932
  // form, holds CR or LF, or is not valid UTF-8.
  const TextCase texts[] = {
      {"C:\\作業\\", "C:\\作業\\", true},
      {"ab\"c", "ab\"c", true},                      // an Input item reads it whole already
      {"", "", true},
      {"A,B", "\"A,B\"", true},
      {" lead", "\" lead\"", true},
      {"\"x\",y", "\"\"x\",y\"", true},            // a quote with a comma: between the outer quotes
      {"\"q", "\"\"q\"", true},
      {"Résumé", "", false},                        // no CP932 form
      {"café 😀", "", false},
      {"two\nlines", "", false},
      {"cr\rhere", "", false},
      {"bad\xff", "", false},                        // not UTF-8
  };
  ItemWriter w;
  for (const TextCase& t : texts) EXPECT_EQ(w.print_text_item(t.text), t.kept) << t.text;
  w.print_text("after");
  // Every text still takes exactly one line, so "after" lands on the line after the last case.
  ASSERT_EQ(text::split_lines(w.text()).size(), std::size(texts) + 1);
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(text::split_lines(w.text())[i], texts[i].line);
  ItemReader r = ItemReader::from_text(w.text());
  for (const TextCase& t : texts) EXPECT_EQ(r.next_text_line(), t.kept ? t.text : "") << t.text;
  EXPECT_EQ(r.next_text_line(), "after");

  // A Line item and a Write item leave out what they cannot hold alike.
  ItemWriter lines;
  EXPECT_TRUE(lines.print_line("メモ, \"ok\""));
  EXPECT_FALSE(lines.print_line("two\nlines"));
  EXPECT_FALSE(lines.print_line("Résumé"));
  EXPECT_TRUE(lines.write_items({"a", 1}));
  EXPECT_FALSE(lines.write_items({"say \"hi\"", "Résumé", "line\nbreak", 2}));
  // A refused print_line leaves an empty line. In write_items, each item that cannot be held
  // becomes "", while the others and the line itself stay.
  EXPECT_EQ(lines.text(), "メモ, \"ok\"\n\n\n\"a\",1\n\"\",\"\",\"\",2\n");
  // Since everything unholdable was blanked, the whole text converts to CP932 and reads back.
  ASSERT_TRUE(ItemReader::from_bytes(*text::utf8_to_cp932(lines.text())));
}

TEST(Items, NumbersAndLines) {
  ItemReader r = ItemReader::from_text(".5\n-.5\n1E+15\n 7 \nabc\n\n40000\n3,4 rest, of line\n9");
  EXPECT_EQ(r.next_number(), 0.5);
  EXPECT_EQ(r.next_number(), -0.5);
  EXPECT_EQ(r.next_number(), 1e15);
  EXPECT_EQ(r.next_number(), 7);
  EXPECT_FALSE(r.next_number());
  EXPECT_EQ(r.error(), "line 5: \"abc\" is not a number");
  EXPECT_FALSE(r.next_number());
  EXPECT_NE(r.error().find("line 6"), std::string::npos);
  EXPECT_FALSE(r.next_int16());
  EXPECT_NE(r.error().find("16-bit"), std::string::npos);
  EXPECT_EQ(r.line(), 8);
  EXPECT_EQ(r.next_number(), 3);
  // next_number takes only the first item, 3, and next_line returns the rest of that line.
  EXPECT_EQ(r.next_line(), "4 rest, of line");
  EXPECT_EQ(r.next_line(), "9");
  EXPECT_TRUE(r.eof());
  EXPECT_FALSE(r.next_line());
}

TEST(Items, DamagedInputIsReported) {
  ItemReader r = ItemReader::from_text("\"abc, def\nnext\n");
  EXPECT_FALSE(r.next_item());
  EXPECT_NE(r.error().find("line 1"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("quote"), std::string::npos) << r.error();
  EXPECT_EQ(r.next_item(), "next");

  // A NUL inside a line spoils that number, but the next line still reads.
  ItemReader nul = ItemReader::from_text(std::string("1\0x\n2", 5));
  EXPECT_FALSE(nul.next_number());
  EXPECT_EQ(nul.next_number(), 2);

  std::string error;
  EXPECT_FALSE(ItemReader::from_bytes("ok\r\n\x81\x20", &error));
  // The four bytes "ok\r\n" take offsets 0 to 3, so the byte that fails to decode is reported at
  // offset 4.
  EXPECT_NE(error.find("offset 4"), std::string::npos) << error;

  std::string long_line(1 << 20, 'x');
  long_line += ",\"";
  long_line += std::string(1 << 20, 'y');
  // The input is 1 MiB of x, a comma, an opening quote and 1 MiB of y that is never closed. The
  // first item reads fine, and the second fails with an error kept under 200 characters.
  ItemReader big = ItemReader::from_text(long_line);
  EXPECT_EQ(big.next_item()->size(), 1u << 20);
  EXPECT_FALSE(big.next_item());
  EXPECT_LT(big.error().size(), 200u);
  EXPECT_TRUE(big.eof());

  // Random bytes: whatever decodes is read to its end without trouble.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string junk(rng() % 300, '\0');
    // About one byte in seven is drawn from quote, comma, CR, LF, space and NUL, the characters
    // that steer item splitting.
    for (char& c : junk) c = static_cast<char>(rng() % 7 == 0 ? "\",\r\n \0"[rng() % 6] : rng());
    auto reader = ItemReader::from_bytes(junk);
    if (!reader) reader = ItemReader::from_text(junk);
    // The bound of one read per input byte means that eof() must be reached only if every read
    // moves forward.
    for (std::size_t n = 0; !reader->eof() && n <= junk.size(); ++n) {
      if (n % 2) reader->next_number(); else reader->next_item();
    }
    EXPECT_TRUE(reader->eof());
  }
}

TEST(Items, SaveAndOpenFiles) {
  TempDir dir;
  const fs::path file = dir.path() / "LMX_PARA.DAT";
  ItemWriter w;
  w.print_text("COMPLETE");
  w.print_text("POINT");
  w.write_items({"12.5,3,0"});
  std::string error;
  ASSERT_TRUE(w.save(file, &error)) << error;
  // A save writes CR LF line ends, whatever the in-memory text uses.
  EXPECT_EQ(bytes_of(file), "COMPLETE\r\nPOINT\r\n\"12.5,3,0\"\r\n");

  auto r = ItemReader::open(file, &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->next_item(), "COMPLETE");
  EXPECT_EQ(r->next_item(), "POINT");
  EXPECT_EQ(r->next_item(), "12.5,3,0");

  ItemWriter bad;
  bad.print_text("DXFIN");
  bad.print_text("層😀");
  EXPECT_FALSE(bad.save(file, &error));
  EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
  // After a failed save the old bytes remain, and the folder holds only the one file.
  EXPECT_EQ(bytes_of(file), "COMPLETE\r\nPOINT\r\n\"12.5,3,0\"\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  EXPECT_FALSE(ItemReader::open(dir.path() / "none.dat", &error));
  EXPECT_NE(error.find("none.dat"), std::string::npos) << error;
}

// A number that is not finite would be written "1.#QNAN" or "1.#INF", which
// no reader takes back: the whole file is refused, the old one kept.
TEST(Items, NumbersThatAreNotFiniteRefuseTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "Lumarex.log";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each entry writes a value that is not finite through a different writer call.
  const std::function<void(ItemWriter&)> puts[] = {
      [&](ItemWriter& w) { w.print_num(nan); },
      [&](ItemWriter& w) { w.print_num(-inf); },
      [&](ItemWriter& w) { w.print_single(static_cast<float>(inf)); },
      [&](ItemWriter& w) { w.write_items({"a", nan, 1}); },
      [&](ItemWriter& w) { w.write_items({static_cast<float>(nan)}); },
  };
  for (const auto& put : puts) {
    ItemWriter good;
    good.print_num(1.5);
    ASSERT_TRUE(good.save(file));
    ItemWriter w;
    w.print_text("head");
    put(w);
    w.print_num(2);
    std::string error;
    EXPECT_FALSE(w.save(file, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(w.save_settings(file, &error));
    EXPECT_EQ(bytes_of(file), " 1.5\r\n");
    // clear() drops the bad line, after which the same writer can save again.
    w.clear();
    w.print_num(3);
    EXPECT_TRUE(w.save(file));
  }
}

}  // namespace
