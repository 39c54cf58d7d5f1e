#include "link_modules/acad_driver/acad_driver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link_modules/acad_driver/payload.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tests/support/scoped_env.h"

namespace lmx::acad {
namespace {

using winbus::MemoryWindowSystem;
using winbus::WindowCallbacks;

struct Record {
  std::uint32_t dw_data;
  std::string bytes;
};

// An AutoCAD of the in-memory window system: main window, text window and
// its "MountTam" child, with the records typed into it.
struct FakeAcad {
  FakeAcad(MemoryWindowSystem& ws, std::uint32_t pid, const std::string& title,
           const std::string& text_title = "AutoCAD テキスト ウィンドウ - Drawing1.dwg")
      : ws(ws), pid(pid) {
    WindowCallbacks main_cb;
    main_cb.copy_data = [this](std::uint32_t dw, std::string_view bytes) {
      records.push_back({dw, std::string(bytes)});
      return replies.empty() ? std::int64_t{1} : next_reply();
    };
    main_cb.character = [this](std::uint32_t code) { chars.push_back(code); };
    main = ws.create_window(pid, title, 0, main_cb);
    if (!text_title.empty()) {
      text_window = ws.create_window(pid, text_title);
      WindowCallbacks line_cb;
      line_cb.text = [this] { return cmdline; };
      mount_tam = ws.create_window(pid, "MountTam", text_window, line_cb);
    }
  }
  std::int64_t next_reply() {
    const std::int64_t r = replies.front();
    replies.erase(replies.begin());
    return r;
  }

  MemoryWindowSystem& ws;
  std::uint32_t pid;
  winbus::Handle main = 0, text_window = 0, mount_tam = 0;
  std::string cmdline = "コマンド:";
  std::vector<Record> records;
  std::vector<std::uint32_t> chars;
  std::vector<std::int64_t> replies;  // answers to the next records (default 1)
};

TEST(AcadDriver, ClassifiesTopLevelWindowsByTitle) {
  struct Case {
    const char* title;
    const char* ver;  // "" when the window is no instance
    bool text_window;
  };
  const Case cases[] = {
      {"AutoCAD - [Drawing.dwg]", "R14", false},
      {"AutoCAD 2007 - [Drawing1.dwg]", "2007", false},
      {"AutoCAD 2004 - [Drawing1.dwg]", "2000", false},
      {"AutoCAD 2000i", "2000", false},
      {"Autodesk AutoCAD 2007 - [a.dwg]", "2000", false},
      {"Mechanical Desktop 6", "MEC", false},
      {"AutoCAD Mechanical - [a.dwg]", "MEC", false},
      {"AutoCAD LT 97 - [a.dwg]", "LT", false},
      {"Autodesk AutoCAD LT 2009 - [a.dwg]", "LT", false},
      {"AutoCAD LT コマンド ライン", "", false},
      {"AutoCAD LT Command Line", "", false},
      {"AutoCAD LT ｺﾏﾝﾄﾞ", "", false},
      {"AutoCAD テキスト ウィンドウ - a.dwg", "", true},
      {"ﾃｷｽﾄ", "", true},
      {"Autocad 2000", "", false},
      {"Notepad", "", false},
  };
  for (const Case& c : cases) {
    MemoryWindowSystem ws;
    const auto w = ws.create_window(7, c.title);
    AcadDriver drv(ws);
    drv.acad_scan();
    SCOPED_TRACE(c.title);
    if (*c.ver) {
      ASSERT_EQ(drv.acad_count, 1);
      EXPECT_EQ(drv.acad_ver, c.ver);
      EXPECT_EQ(drv.acad_hwnd, w);
      EXPECT_EQ(drv.acad_title, c.title);
      EXPECT_EQ(drv.acad_list[1].pid, 7u);
    } else {
      EXPECT_EQ(drv.acad_count, 0);
    }
    EXPECT_EQ(drv.text_count, c.text_window ? 1 : 0);
  }
}

TEST(AcadDriver, TheToolbarsCopyHasNo2007TitleTest) {
  MemoryWindowSystem ws;
  ws.create_window(7, "AutoCAD 2007 - [Drawing1.dwg]");
  AcadDriver drv(ws, AcadDriver::Options{.title_2007 = false});
  drv.acad_scan();
  EXPECT_EQ(drv.acad_ver, "2000");
}

TEST(AcadDriver, OtherAutoCadWindowsOnlyHaveTheirChildrenSearched) {
  MemoryWindowSystem ws;
  const auto other = ws.create_window(3, "AutoCAD のオプション");
  const auto child = ws.create_window(3, "MountTam", other);
  AcadDriver drv(ws);
  drv.acad_scan();
  EXPECT_EQ(drv.acad_count, 0);
  EXPECT_EQ(drv.cmdline_hwnd, child);
}

TEST(AcadDriver, HelpWindowIsClassifiedAndDropped) {
  MemoryWindowSystem ws;
  FakeAcad acad(ws, 10, "AutoCAD 2000 - [a.dwg]");
  ws.create_window(11, "AutoCAD 2000 ヘルプ");
  AcadDriver drv(ws);
  drv.acad_scan();
  EXPECT_EQ(drv.acad_count, 1);
  EXPECT_EQ(drv.acad_hwnd, acad.main);
}

TEST(AcadDriver, LtWithLtTextWindowIsLt2000AndTheTextWindowIsNoInstance) {
  MemoryWindowSystem ws;
  FakeAcad lt(ws, 20, "AutoCAD LT 2000 - [a.dwg]", "AutoCAD LT テキスト ウィンドウ - a.dwg");
  FakeAcad plain(ws, 21, "AutoCAD LT 98 - [b.dwg]", "AutoCAD テキスト ウィンドウ - b.dwg");
  FakeAcad halfwidth(ws, 22, "AutoCAD LT 2000i - [c.dwg]", "AutoCAD LT ﾃｷｽﾄ ｳｨﾝﾄﾞｳ - c.dwg");
  AcadDriver drv(ws);
  drv.acad_scan();
  ASSERT_EQ(drv.acad_count, 3);
  EXPECT_EQ(drv.acad_list[1].ver, "LT2000");
  EXPECT_EQ(drv.acad_list[2].ver, "LT");
  EXPECT_EQ(drv.acad_list[3].ver, "LT2000");
  EXPECT_EQ(drv.text_count, 3);
  EXPECT_EQ(drv.lt_text_count, 2);
}

TEST(AcadDriver, CommandLineTextIsTheLast300CharactersOfTheSameProcess) {
  MemoryWindowSystem ws;
  FakeAcad first(ws, 30, "AutoCAD 2000 - [a.dwg]");
  FakeAcad second(ws, 31, "AutoCAD 2004 - [b.dwg]");
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += (i % 10 == 0) ? "選" : "x";
  long_text += "オブジェクトを選択:";
  first.cmdline = long_text;
  second.cmdline = "コマンド: _id";
  AcadDriver drv(ws);
  drv.acad_scan();
  ASSERT_EQ(drv.acad_count, 2);
  // The first AutoCAD the enumeration reports is the current one.
  EXPECT_EQ(drv.acad_hwnd, first.main);
  EXPECT_EQ(drv.acad_cmdline, text::u8_last(long_text, 300));
  EXPECT_EQ(text::u8_length(drv.acad_cmdline), 300u);
  EXPECT_EQ(drv.acad_list[2].cmdline, "コマンド: _id");
}

TEST(AcadDriver, ScanThatFindsNothingKeepsTheCurrentValues) {
  MemoryWindowSystem ws;
  auto acad = std::make_unique<FakeAcad>(ws, 40, "AutoCAD 2000 - [a.dwg]");
  AcadDriver drv(ws);
  drv.acad_scan();
  const auto hwnd = drv.acad_hwnd;
  ws.destroy_window(acad->main);
  ws.destroy_window(acad->text_window);
  drv.acad_scan();
  EXPECT_EQ(drv.acad_count, 0);
  EXPECT_EQ(drv.acad_hwnd, hwnd);
  EXPECT_EQ(drv.acad_ver, "2000");
}

// The windows of `inner`, listing none while `failing`: a scan that could not
// read the registrations (one being rewritten, a read refused) while their
// owners live.
class FailingScans final : public winbus::WindowSystem {
 public:
  explicit FailingScans(winbus::WindowSystem& inner) : in_(inner) {}
  bool failing = false;

  std::vector<winbus::Handle> top_windows() override {
    return failing ? std::vector<winbus::Handle>{} : in_.top_windows();
  }
  std::vector<winbus::Handle> descendants(winbus::Handle w) override { return in_.descendants(w); }
  winbus::Handle parent(winbus::Handle w) override { return in_.parent(w); }
  std::string title(winbus::Handle w) override { return in_.title(w); }
  std::string text(winbus::Handle w) override { return in_.text(w); }
  std::size_t text_length(winbus::Handle w) override { return in_.text_length(w); }
  std::int64_t copy_data(winbus::Handle w, std::uint32_t d, std::string_view b) override {
    return in_.copy_data(w, d, b);
  }
  bool post_char(winbus::Handle w, std::uint32_t c) override { return in_.post_char(w, c); }
  std::uint32_t process_id(winbus::Handle w) override { return in_.process_id(w); }
  bool is_window(winbus::Handle w) override { return in_.is_window(w); }
  bool is_iconic(winbus::Handle w) override { return in_.is_iconic(w); }
  bool open_icon(winbus::Handle w) override { return in_.open_icon(w); }
  bool set_foreground(winbus::Handle w) override { return in_.set_foreground(w); }
  std::string screen(winbus::Handle w) override { return in_.screen(w); }
  bool owner_ended(winbus::Handle w) override { return in_.owner_ended(w); }

 private:
  winbus::WindowSystem& in_;
};

// A scan that lists no AutoCAD while the current one's process lives has
// failed: AutoCAD is still there, silent in it. Gone is only an AutoCAD
// whose process has ended.
TEST(AcadDriver, AScanThatFailsWhileAutoCadLivesIsNoEnd) {
  MemoryWindowSystem mem;
  FakeAcad acad(mem, 40, "AutoCAD 2000 - [a.dwg]");
  FailingScans ws(mem);
  AcadDriver drv(ws);
  drv.acad_scan();
  ASSERT_EQ(drv.acad_count, 1);
  ASSERT_EQ(drv.acad_cmdline, "コマンド:");

  ws.failing = true;
  drv.acad_scan();
  EXPECT_EQ(drv.acad_count, 1);
  EXPECT_EQ(drv.acad_hwnd, acad.main);
  EXPECT_EQ(drv.acad_list[1].pid, 40u);
  EXPECT_EQ(drv.acad_ver, "2000");
  EXPECT_EQ(drv.acad_cmdline, "");  // nothing read from it: silent

  ws.failing = false;
  drv.acad_scan();
  EXPECT_EQ(drv.acad_count, 1);
  EXPECT_EQ(drv.acad_cmdline, "コマンド:");

  // Its process has ended: gone, failing scan or not.
  mem.destroy_window(acad.main);
  mem.destroy_window(acad.text_window);
  ws.failing = true;
  drv.acad_scan();
  EXPECT_EQ(drv.acad_count, 0);
}

// An AutoCAD whose command line stays empty is silent once kSilenceMs have
// passed since the first empty scan; LMX_ACAD_SILENCE_MS may only shorten
// that bound: a longer value, or anything but a count of milliseconds,
// leaves it as it is.
TEST(AcadDriver, SilentPastItsBoundWhichTheEnvironmentCanOnlyShorten) {
  const struct {
    std::optional<std::string> env;
    std::int64_t bound;
  } cases[] = {
      // shorter
      {"4000", 4000},
      {"1", 1},
      {std::to_string(kSilenceMs - 1), kSilenceMs - 1},
      // not shorter, or no count of milliseconds
      {std::nullopt, kSilenceMs},
      {"", kSilenceMs},
      {std::to_string(kSilenceMs), kSilenceMs},
      {"999999999", kSilenceMs},
      {"99999999999999999999", kSilenceMs},
      {"0", kSilenceMs},
      {"-4000", kSilenceMs},
      {"4000ms", kSilenceMs},
      {" 4000", kSilenceMs},
      {"4e3", kSilenceMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    test_support::ScopedEnv env("LMX_ACAD_SILENCE_MS", c.env);
    ManualClock clock(1000);
    ScopedClock use(clock);
    MemoryWindowSystem ws;
    FakeAcad acad(ws, 40, "AutoCAD 2000 - [a.dwg]");
    AcadDriver drv(ws);
    drv.acad_scan();
    EXPECT_FALSE(drv.acad_silent());
    acad.cmdline.clear();  // answers nothing from now on
    drv.acad_scan();
    clock.advance(c.bound - 1);
    drv.acad_scan();
    EXPECT_FALSE(drv.acad_silent());
    clock.advance(1);
    EXPECT_TRUE(drv.acad_silent());
    acad.cmdline = "コマンド:";  // answers again
    drv.acad_scan();
    EXPECT_FALSE(drv.acad_silent());
  }
}

TEST(AcadDriver, SendLineRecordSizesInBothForms) {
  MemoryWindowSystem ws;
  FakeAcad acad(ws, 50, "AutoCAD 2000 - [a.dwg]");
  AcadDriver drv(ws);
  drv.acad_scan();

  drv.acad_send_line(drv.acad_hwnd, "_id");
  ASSERT_EQ(acad.records.size(), 1u);
  EXPECT_EQ(acad.records[0].dw_data, 1u);
  EXPECT_EQ(acad.records[0].bytes, std::string("_id\r\0", 5));

  // Double-byte characters count two bytes in the ANSI form, half-width
  // katakana one.
  drv.acad_send(drv.acad_hwnd, "画層ｱ");
  EXPECT_EQ(acad.records[1].bytes.size(), 2u + 2u + 1u + 1u);

  drv.acad_ver = "2007";
  drv.acad_send_line(drv.acad_hwnd, "_id");
  EXPECT_EQ(acad.records[2].bytes, std::string("_\0i\0d\0\r\0\0\0", 10));
  EXPECT_EQ(acad.chars, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(AcadDriver, ReplyZeroResendsAsUtf16AndSwitchesTo2007UntilTheNextScan) {
  MemoryWindowSystem ws;
  FakeAcad acad(ws, 60, "AutoCAD 2008 - [a.dwg]");
  AcadDriver drv(ws);
  drv.acad_scan();
  acad.replies = {0, 0};
  drv.acad_send_line(drv.acad_hwnd, "_id");
  ASSERT_EQ(acad.records.size(), 2u);
  EXPECT_EQ(acad.records[0].bytes.size(), 5u);
  EXPECT_EQ(acad.records[1].bytes.size(), 10u);
  EXPECT_EQ(drv.acad_ver, "2007");

  // Still "2007": the next line goes straight out in the UTF-16 form.
  drv.acad_send_line(drv.acad_hwnd, "_id");
  EXPECT_EQ(acad.records[2].bytes.size(), 10u);

  drv.acad_scan();
  EXPECT_EQ(drv.acad_ver, "2000");
  drv.acad_send_line(drv.acad_hwnd, "_id");
  EXPECT_EQ(acad.records[3].bytes.size(), 5u);
}

// An AutoCAD too busy to answer in time still takes the line once it is
// back: sent again in the UTF-16 form it would be typed twice. It is sent
// again only to an AutoCAD that may take no ANSI form (none answered yet),
// so that the line reaches it either way.
TEST(AcadDriver, ALineAnAutoCadAnsweredLateIsTakenOnce) {
  struct Case {
    const char* name;
    const char* title;
    bool unicode_only;  // ANSI records answered 0 and dropped
    bool answered_before;  // a line was answered before AutoCAD got busy
  };
  const Case cases[] = {
      {"ANSI taken before", "AutoCAD 2000 - [a.dwg]", false, true},
      {"2007", "AutoCAD 2007 - [a.dwg]", true, false},
      {"UTF-16 only, nothing answered before", "AutoCAD 2008 - [a.dwg]", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tmpl = (std::filesystem::temp_directory_path() / "lmx-drv-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    const std::filesystem::path dir = tmpl;
    struct Remove {
      const std::filesystem::path& dir;
      ~Remove() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    } remove{dir};
    {
      winbus::BusHost host(dir);
      ASSERT_TRUE(host.ok()) << host.error();
      std::mutex m;
      std::condition_variable cv;
      bool busy = false;
      std::vector<std::string> taken;
      WindowCallbacks main_cb;
      main_cb.copy_data = [&](std::uint32_t, std::string_view bytes) -> std::int64_t {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return !busy; });
        if (c.unicode_only && !is_utf16_payload(bytes)) return 0;
        taken.push_back(payload_text(bytes).value_or("<bad>"));
        return 1;
      };
      const auto main = host.add_window(c.title, 0, main_cb);
      WindowCallbacks echo_cb;
      echo_cb.copy_data = [](std::uint32_t, std::string_view) -> std::int64_t { return 1; };
      const auto other = host.add_window("other", 0, echo_cb);
      winbus::BusClient client(dir);
      client.set_timeout_ms(200);
      AcadDriver drv(client);
      drv.acad_scan();
      ASSERT_EQ(drv.acad_hwnd, main);
      if (c.answered_before) drv.acad_send_line(drv.acad_hwnd, "_id");
      {
        std::lock_guard lock(m);
        busy = true;
      }
      drv.acad_send_line(drv.acad_hwnd, "_dist");
      {
        std::lock_guard lock(m);
        busy = false;
      }
      cv.notify_all();
      // The host serves in arrival order: once this is answered, all sent
      // before was taken.
      client.set_timeout_ms(10000);
      EXPECT_EQ(client.copy_data(other, 1, "x"), 1);
      std::lock_guard lock(m);
      std::vector<std::string> lines = {"_dist\r"};
      if (c.answered_before) lines.insert(lines.begin(), "_id\r");
      EXPECT_EQ(taken, lines);
    }
  }
}

TEST(AcadDriver, NothingIsSentToAWindowThatIsGone) {
  MemoryWindowSystem ws;
  FakeAcad acad(ws, 70, "AutoCAD 2000 - [a.dwg]");
  AcadDriver drv(ws);
  drv.acad_scan();
  ws.destroy_window(acad.main);
  drv.acad_send_line(drv.acad_hwnd, "_id");
  EXPECT_TRUE(acad.records.empty());
  EXPECT_TRUE(acad.chars.empty());
}

TEST(Payload, BothFormsReadBack) {
  for (const char* s : {"", "_id\r", "\x1b\x1b-LAYER\r", "画層 ｱ\r", "𠀋"}) {
    SCOPED_TRACE(s);
    const std::string ansi = ansi_payload(s);
    const std::string wide = utf16_payload(s);
    EXPECT_FALSE(is_utf16_payload(ansi));
    EXPECT_TRUE(is_utf16_payload(wide));
    EXPECT_EQ(payload_text(wide), s);
    if (std::string_view(s) != "𠀋") {
      EXPECT_EQ(payload_text(ansi), s);
    }
  }
  // What CP932 cannot hold is sent as "?".
  EXPECT_EQ(ansi_payload("a𠀋b"), std::string("a?b\0", 4));
  EXPECT_EQ(utf16_payload("𠀋").size(), 6u);
}

}  // namespace
}  // namespace lmx::acad
