#include "platform/text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/big_file.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace lmx;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "lmx_text_XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_bytes(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Text, Cp932RoundTrip) {
  struct Case {
    const char* utf8;
    const char* cp932;
  };
  const Case cases[] = {
      {"標準ﾚｲﾔ", "\x95\x57\x8F\x80\xDA\xB2\xD4"},
      {"ｷｬﾝｾﾙ", "\xB7\xAC\xDD\xBE\xD9"},
      {"図脳2DCAD", "\x90\x7D\x94\x5D" "2DCAD"},
      {"①", "\x87\x40"},
      {"C:\\data\\", "C:\\data\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto bytes = text::utf8_to_cp932(c.utf8, &error);
    ASSERT_TRUE(bytes) << c.utf8 << ": " << error;
    EXPECT_EQ(*bytes, c.cp932) << c.utf8;
    auto back = text::cp932_to_utf8(*bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, c.utf8);
  }
  // A wave dash typed on Linux is written as the CP932 full-width tilde.
  EXPECT_EQ(text::utf8_to_cp932("〜"), std::string("\x81\x60"));
}

TEST(Text, RefusedTextNamesTheFault) {
  struct Case {
    std::string utf8;
    const char* expected_in_error;
  };
  const Case cases[] = {
      {"ab😀", "U+1F600"},
      {"¥100", "U+00A5"},             // would turn into the path separator
      {"a\xF3\xA0\x80\x81", "U+E0001"},  // dropped silently by iconv
      {"ab\xFF", "offset 2"},         // not UTF-8
      {"\xED\xA0\x80", "offset 0"},   // a surrogate
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(text::utf8_to_cp932(c.utf8, &error)) << c.utf8;
    EXPECT_NE(error.find(c.expected_in_error), std::string::npos) << error;
  }

  const Case invalid_cp932[] = {
      {"\x81\x20", "offset 0"},
      {"ab\x81", "offset 2"},  // truncated
      {"x\x80", "offset 1"},
      {"xy\xFD", "offset 2"},
  };
  for (const Case& c : invalid_cp932) {
    std::string error;
    EXPECT_FALSE(text::cp932_to_utf8(c.utf8, &error));
    EXPECT_NE(error.find(c.expected_in_error), std::string::npos) << error;
  }
}

// The lenient decoding shows each byte that starts no CP932 character as
// "〓" and goes on after it; what decodes is kept, line ends included.
TEST(Text, LenientDecodingReplacesWhatIsNoCp932) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\x95\x94\x95\x69", "部品"},
      {"ab\x81", "ab〓"},                // a lone lead byte at the end
      {"ab\x81\r\nM=0", "ab〓\r\nM=0"},  // ... before the line end
      {"\x80x\xFD\xFEy", "〓x〓〓y"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "cafﾃｩ \uE05E〓〓"},  // UTF-8 read as CP932 (F0 9F: a user character)
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(text::cp932_to_utf8_lenient(bytes), shown) << bytes;
    EXPECT_TRUE(text::utf8_to_cp932(shown).has_value()) << shown;  // written back as it is shown
  }
}

TEST(Text, SplitLinesAndCharacters) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(text::split_lines("a\r\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(text::split_lines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(text::split_lines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(text::split_lines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(text::split_lines("\n"), (Lines{""}));
  EXPECT_EQ(text::split_lines(""), Lines{});

  EXPECT_EQ(text::u8_length("標準ﾚｲﾔ"), 5u);
  EXPECT_EQ(text::u8_length("a\xFF" "b"), 3u);
  EXPECT_EQ(text::u8_length(""), 0u);
  EXPECT_EQ(text::u8_last("標準ﾚｲﾔ", 2), "ｲﾔ");
  EXPECT_EQ(text::u8_last("選択してください:", 1), ":");
  EXPECT_EQ(text::u8_last("abc", 5), "abc");
  EXPECT_EQ(text::u8_last("abc", 0), "");
}

TEST(Text, ReadsCp932Files) {
  TempDir dir;
  const fs::path file = dir.path() / "LUMAREX6.MNU";
  put_bytes(file, "LUMAREX\r\n\x95\x57\x8F\x80\xDA\xB2\xD4\nlast");
  std::string utf8, error;
  ASSERT_TRUE(text::read_text_file(file, utf8, &error)) << error;
  EXPECT_EQ(text::split_lines(utf8), (std::vector<std::string>{"LUMAREX", "標準ﾚｲﾔ", "last"}));

  put_bytes(file, "ok\r\n\x81\x20");
  EXPECT_FALSE(text::read_text_file(file, utf8, &error));
  EXPECT_NE(error.find("offset 4"), std::string::npos) << error;
  EXPECT_NE(error.find("LUMAREX6.MNU"), std::string::npos) << error;

  EXPECT_FALSE(text::read_text_file(dir.path() / "missing.ini", utf8, &error));
  EXPECT_FALSE(text::read_text_file(dir.path(), utf8, &error));
}

// Every reader goes through read_bytes: it opens only regular files and never
// waits on a pipe, and it names why a file could not be read.
TEST(Text, ReadsOnlyRegularFilesAndNamesTheFault) {
  TempDir dir;
  const fs::path fifo = dir.path() / "Lumarex.ini";
  ASSERT_TRUE(test_support::make_fifo(fifo));
  put_bytes(dir.path() / "bad.ini", "ok\r\n\x81\x20");
  put_bytes(dir.path() / "locked.ini", "1\r\n");
  ::chmod((dir.path() / "locked.ini").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads a file without permission

  struct Case {
    const char* name;
    text::ReadFault fault;
  };
  const Case cases[] = {
      {"Lumarex.ini", text::ReadFault::not_regular},  // a FIFO without a writer
      {"", text::ReadFault::not_regular},             // the folder itself
      {"missing.ini", text::ReadFault::missing},
      {"no/such/folder.ini", text::ReadFault::missing},
      {"bad.ini", text::ReadFault::not_cp932},
      {"locked.ini", root ? text::ReadFault::none : text::ReadFault::denied},
  };
  for (const Case& c : cases) {
    const fs::path p = dir.path() / c.name;
    std::string utf8;
    text::ReadFault fault = text::ReadFault::bad_content;
    bool ok = true;
    EXPECT_TRUE(test_support::ends_without_writer(fifo, [&] { ok = text::read_text_file(p, utf8, nullptr, &fault); }))
        << c.name;
    EXPECT_EQ(ok, c.fault == text::ReadFault::none) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
  }
  // The message names the file and the reason on a line of its own.
  EXPECT_EQ(text::unreadable_file_message("/p/CADLINK.INI", text::ReadFault::denied),
            "設定ファイルを読み込めません：/p/CADLINK.INI\r\n読み取りの許可がありません。");
}

// A reader names the largest file its format holds: a larger one is refused
// before its bytes are read, also when the system does not tell its size.
TEST(Text, FilesBeyondTheReadersBoundAreRefusedUnread) {
  TempDir dir;
  const fs::path file = dir.path() / "LUMAREX6.MNU";
  put_bytes(file, "1234\r\n");
  std::string bytes;
  text::ReadFault fault = text::ReadFault::none;
  EXPECT_TRUE(text::read_bytes(file, bytes, nullptr, &fault, 6));  // exactly at the bound
  EXPECT_EQ(bytes, "1234\r\n");
  std::string error;
  EXPECT_FALSE(text::read_text_file(file, bytes, &error, &fault, 5));
  EXPECT_EQ(fault, text::ReadFault::too_large);
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.find("LUMAREX6.MNU"), std::string::npos) << error;
  EXPECT_EQ(text::unreadable_file_message(file, fault),
            "設定ファイルを読み込めません：" + file.string() + "\r\nファイルが大きすぎます。");

  // A file of 210 MB costs a glance at its size.
  const fs::path huge = dir.path() / "huge.lx6";
  ASSERT_TRUE(test_support::make_sparse_file(huge, test_support::kHugeFileSize, "LUMAREX Ver6.0\r\n"));
  const auto read = test_support::bytes_read_by([&] {
    EXPECT_FALSE(text::read_bytes(huge, bytes, nullptr, &fault, 10'000'000));
  });
  EXPECT_TRUE(test_support::read_little(read, 1'000'000u)) << read.value_or(0);
  EXPECT_EQ(fault, text::ReadFault::too_large);
  EXPECT_LT(bytes.capacity(), 1'000'000u);

  // The system gives no size for this file: the reading stops one byte past
  // the bound all the same.
  EXPECT_FALSE(text::read_bytes("/proc/self/maps", bytes, nullptr, &fault, 100));
  EXPECT_EQ(fault, text::ReadFault::too_large);
  EXPECT_TRUE(text::read_bytes("/proc/self/maps", bytes, nullptr, &fault));
  EXPECT_GT(bytes.size(), 100u);

  // The head of a file: its first bytes, however large it is.
  EXPECT_TRUE(text::read_head(huge, 16, bytes));
  EXPECT_EQ(bytes, "LUMAREX Ver6.0\r\n");
  EXPECT_TRUE(text::read_head(file, 100, bytes));
  EXPECT_EQ(bytes, "1234\r\n");
}

// A settings file that exists but cannot be read is never replaced.
TEST(Text, SettingsFileUnreadableIsLeftAlone) {
  TempDir dir;
  const fs::path bad = dir.path() / "CADLINK.INI";
  put_bytes(bad, "1\r\n\"\x81\x20\"\r\n");
  const fs::path fifo = dir.path() / "LMX6.MNU";
  ASSERT_TRUE(test_support::make_fifo(fifo));
  for (const fs::path& p : {bad, fifo}) {
    text::ReadFault fault = text::ReadFault::none;
    EXPECT_FALSE(text::write_settings_file(p, "1\n", nullptr, &fault)) << p;
    EXPECT_NE(fault, text::ReadFault::none) << p;
  }
  EXPECT_EQ(bytes_of(bad), "1\r\n\"\x81\x20\"\r\n");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  // A missing or readable one is written.
  for (const char* name : {"new.ini", "CADLINK.INI.ok"}) {
    const fs::path p = dir.path() / name;
    if (std::string_view(name) != "new.ini") put_bytes(p, "0\r\n");
    EXPECT_TRUE(text::write_settings_file(p, "1\n")) << name;
    EXPECT_EQ(bytes_of(p), "1\r\n");
  }
}

// A settings file the user made read-only is kept as it is, whoever runs
// the program: the writer says why and leaves its mode.
TEST(Text, ReadOnlySettingsFileIsLeftAlone) {
  TempDir dir;
  const fs::path p = dir.path() / "LUMAREX6.MNU";
  put_bytes(p, "0\r\n");
  const fs::perms frozen = fs::perms::owner_read | fs::perms::group_read;
  fs::permissions(p, frozen);
  text::ReadFault fault = text::ReadFault::none;
  std::string error;
  EXPECT_FALSE(text::write_settings_file(p, "1\n", &error, &fault));
  EXPECT_EQ(fault, text::ReadFault::read_only);
  EXPECT_EQ(text::unwritable_file_message(p, error),
            "設定ファイルに書き込めませんでした：" + p.string() + "\r\n読み取り専用のファイルです。");
  EXPECT_EQ(bytes_of(p), "0\r\n");
  EXPECT_EQ(fs::status(p).permissions(), frozen);
  EXPECT_TRUE(text::read_only_file(p));
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(text::read_only_file(p));
  EXPECT_FALSE(text::read_only_file(dir.path() / "none"));
}

TEST(Text, ExcerptIsOneShortVisibleLine) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"LUMAREX Ver9.0", 60, "LUMAREX Ver9.0"},
      {"LUMAREX Ver9.0\r1\r2\r3", 60, "LUMAREX Ver9.0…"},  // CR-only line ends: the first line
      {"M=7\r\n", 60, "M=7"},                               // a final line end cuts nothing
      {"abcdef", 3, "abc…"},
      {"標準ﾚｲﾔ", 2, "標準…"},                               // counted in characters
      {"a\tb\x01" "c\x7f\xff", 60, "a bc"},                  // tab as a blank, controls and bad bytes dropped
      {"", 60, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::excerpt(c.text, c.max), c.expected) << c.text;
  // A 10 MB line gives a short excerpt.
  EXPECT_EQ(text::u8_length(text::excerpt(std::string(10'000'000, 'x'))), text::kExcerptChars + 1);
}

// Flushed or not (the unflushed write swaps the names over an old file), the
// same bytes, permissions and link, and no temporary left.
TEST(Text, WritesCrLfCp932Atomically) {
  for (const auto sync : {text::Sync::durable, text::Sync::unsynced}) {
    TempDir dir;
    const fs::path file = dir.path() / "out.txt";
    std::string error;
    ASSERT_TRUE(text::write_text_file(file, "標準ﾚｲﾔ\nb\r\nc\n", &error, sync)) << error;
    EXPECT_EQ(bytes_of(file), "\x95\x57\x8F\x80\xDA\xB2\xD4\r\nb\r\nc\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});

    // Rewriting keeps the file's permissions.
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(text::write_text_file(file, "new\n", &error, sync)) << error;
    EXPECT_EQ(bytes_of(file), "new\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});

    // Writing through a link replaces the file it points to.
    fs::create_symlink("out.txt", dir.path() / "link.txt");
    ASSERT_TRUE(text::write_text_file(dir.path() / "link.txt", "via link\n", &error, sync)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
    EXPECT_EQ(bytes_of(file), "via link\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.txt", "out.txt"}));
  }
}

// A link another user made in a folder the user writes in: nothing is read
// through it from a file that is not his, nothing written through it, and
// no copy made from it. His link to a file of his own reads as before.
TEST(Text, ALinkAnotherUserMadeLeadsToNoFileOfTheUsers) {
  if (!lmx::test_support::can_switch_users()) GTEST_SKIP() << "handing links to another user needs root";
  const uid_t kOther = lmx::test_support::kOtherUser;
  TempDir dir;
  const fs::path mine = dir.path() / "mine.txt", his = dir.path() / "his.txt";
  std::ofstream(mine) << "private";
  ::chmod(mine.c_str(), 0600);
  std::ofstream(his) << "his";
  ASSERT_TRUE(lmx::test_support::give_to(his, kOther, 0644));
  const auto planted = [&](const char* name, const fs::path& to) {
    const fs::path link = dir.path() / name;
    fs::create_symlink(to, link);
    EXPECT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
    return link;
  };
  const fs::path to_mine = planted("CADLINK.INI", mine), to_his = planted("LMX_PARA.DAT", his);

  std::string bytes, error;
  text::ReadFault fault = text::ReadFault::none;
  EXPECT_FALSE(text::read_bytes(to_mine, bytes, &error, &fault));
  EXPECT_EQ(fault, text::ReadFault::denied);
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(text::read_bytes(to_his, bytes, &error, &fault)) << error;
  EXPECT_EQ(bytes, "his");

  EXPECT_FALSE(text::copy_file_atomic(to_mine, dir.path() / "copy.txt", &error));
  EXPECT_FALSE(fs::exists(dir.path() / "copy.txt"));

  EXPECT_FALSE(text::write_bytes_atomic(to_mine, "overwritten", &error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
  EXPECT_FALSE(text::write_text_file(to_his, "overwritten", &error));
  EXPECT_EQ(bytes_of(mine), "private");
  EXPECT_EQ(bytes_of(his), "his");
  EXPECT_TRUE(fs::is_symlink(to_mine));
}

// Line ends as written: an LF without a CR before it gets one, anything else
// is kept, at any place in a long text.
TEST(Text, WrittenLineEndsAreCrLfWherever) {
  TempDir dir;
  const fs::path file = dir.path() / "ends.txt";
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"\n", "\r\n"},
      {"\r\n", "\r\n"},
      {"\n\nab\n", "\r\n\r\nab\r\n"},
      {"a\r\r\nb\rc", "a\r\r\nb\rc"},  // a lone CR stays
      {"a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"},
      {"図\n面\r\n", "\x90\x7D\r\n\x96\xCA\r\n"},
      {"", ""},
  };
  for (const auto sync : {text::Sync::durable, text::Sync::unsynced})
    for (const auto& c : cases) {
      std::string error;
      ASSERT_TRUE(text::write_text_file(file, c.text, &error, sync)) << error;
      EXPECT_EQ(bytes_of(file), c.bytes) << c.text;
    }

  // Lone LFs, CR LFs and lone CRs at every offset of an eight-byte word.
  std::string long_text, expected;
  for (int i = 0; i < 200; ++i) {
    const std::string run(static_cast<std::size_t>(1 + i % 11), static_cast<char>('a' + i % 26));
    const char* end = i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r";
    long_text += run + end;
    expected += run + (i % 3 == 2 ? "\r" : "\r\n");
  }
  std::string error;
  ASSERT_TRUE(text::write_text_file(file, long_text, &error)) << error;
  EXPECT_EQ(bytes_of(file), expected);
}

TEST(Text, FailedWriteLeavesOldFileAndNoTemporary) {
  TempDir dir;
  const fs::path file = dir.path() / "keep.txt";
  put_bytes(file, "old\r\n");
  std::string error;

  EXPECT_FALSE(text::write_text_file(file, "new 😀\n", &error));
  EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
  EXPECT_EQ(bytes_of(file), "old\r\n");

  fs::create_directory(dir.path() / "sub");
  put_bytes(dir.path() / "sub" / "x", "x");
  EXPECT_FALSE(text::write_bytes_atomic(dir.path() / "sub", "data", &error));
  EXPECT_FALSE(text::write_bytes_atomic(dir.path() / "nofolder" / "a.txt", "data", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.txt", "sub"}));
}

// A write removes what interrupted writes of the same file left beside it:
// names of exactly the temporary pattern, nothing else, and not the
// temporary of a write that is still at work.
TEST(Text, LeftoverTemporariesOfTheFileGoAtItsNextWrite) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const std::vector<std::string> left = {".data.txt.1234abcd.tmp", ".data.txt.00000000.tmp"};
  std::vector<std::string> kept = {
      ".data.txt.1234ABCD.tmp",   ".data.txt.1234abc.tmp",   ".data.txt.1234abcde.tmp", ".data.txt.1234abcg.tmp",
      ".data.txt.1234abcd.tmp~",  ".data.txt.1234abcd.temp", "data.txt.1234abcd.tmp",   ".other.txt.1234abcd.tmp",
      ".data.txt.5678abcd.tmp",  // held by a write at work
  };
  for (const std::string& name : left) put_bytes(dir.path() / name, "x");
  for (const std::string& name : kept) put_bytes(dir.path() / name, "x");
  put_bytes(dir.path() / "sub" / left[0], "x");
  const int busy = ::open((dir.path() / kept.back()).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(text::write_bytes_atomic(dir.path() / "data.txt", "new", &error)) << error;
  ::close(busy);
  kept.insert(kept.end(), {"data.txt", "sub"});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.names(), kept);
  EXPECT_TRUE(fs::exists(dir.path() / "sub" / left[0]));
  EXPECT_EQ(bytes_of(dir.path() / "data.txt"), "new");
}

// What a program started from this one says (its first line).
std::string said_by(const char* command) {
  std::string out;
  if (FILE* p = ::popen(command, "r")) {
    char buf[256];
    if (std::fgets(buf, sizeof buf, p)) out = buf;
    ::pclose(p);
  }
  return out.substr(0, out.find('\n'));
}

TEST(Text, TheCharacterTypeIsUtf8WhateverTheLocaleAndNumbersAreLeftAsTheyWere) {
  struct Case {
    const char* all;
    const char* lang;
  };
  const Case cases[] = {
      {nullptr, nullptr},  // no locale set: POSIX
      {"C", nullptr},
      {nullptr, "C.UTF-8"},
  };
  const char* categories[] = {"LC_ALL", "LANG", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY",
                              "LC_NUMERIC", "LC_TIME", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                              "LC_MEASUREMENT", "LC_IDENTIFICATION"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.lang ? c.lang : "-"));
    std::vector<std::unique_ptr<lmx::test_support::ScopedEnv>> env;
    for (const char* name : categories) env.push_back(std::make_unique<lmx::test_support::ScopedEnv>(name, std::nullopt));
    if (c.all) ::setenv("LC_ALL", c.all, 1);
    if (c.lang) ::setenv("LANG", c.lang, 1);
    text::use_utf8_character_type();
    EXPECT_EQ(std::string(::nl_langinfo(CODESET)), "UTF-8");
    EXPECT_EQ(std::string(::setlocale(LC_NUMERIC, nullptr)), "C");
    EXPECT_EQ(said_by("locale charmap"), "UTF-8");
    EXPECT_EQ(said_by("locale -k decimal_point"), "decimal_point=\".\"");
    ::setlocale(LC_CTYPE, "C");
  }
}

}  // namespace

// A file is removed only when it is the one judged: one renamed over it
// while it was judged (another process's newer file) stays, and so does
// what is no regular file or what the judge refuses.
TEST(Text, RemoveFileIfRemovesOnlyTheFileJudged) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "record";
  struct Case {
    const char* what;
    bool replaced_meanwhile;
    bool accepted;
    std::string left;  // what the name holds after; empty: nothing
  };
  const Case cases[] = {
      {"judged and taken", false, true, ""},
      {"refused", false, false, "mine"},
      {"another written meanwhile", true, true, "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(text::write_bytes_atomic(file, "mine"));
    std::string judged;
    const bool removed = text::remove_file_if(
        file,
        [&](const std::string& bytes) {
          judged = bytes;
          if (c.replaced_meanwhile) EXPECT_TRUE(text::write_bytes_atomic(file, "theirs"));
          return c.accepted;
        },
        100);
    EXPECT_EQ(judged, "mine");
    EXPECT_EQ(removed, c.left.empty());
    std::string left;
    EXPECT_EQ(text::read_bytes(file, left), !c.left.empty());
    EXPECT_EQ(left, c.left);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename(), "record") << e.path();  // nothing left aside
    std::filesystem::remove(file);
  }
  // What is no regular file, or larger than asked, is never judged.
  std::filesystem::create_symlink("/dev/zero", file);
  EXPECT_FALSE(text::remove_file_if(file, [](const std::string&) { return true; }, 100));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  std::filesystem::remove(file);
  ASSERT_TRUE(text::write_bytes_atomic(file, std::string(200, 'x')));
  EXPECT_FALSE(text::remove_file_if(file, [](const std::string&) { return true; }, 100));
  EXPECT_TRUE(std::filesystem::exists(file));
}
