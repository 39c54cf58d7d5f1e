// The AutoCAD command-line driver: finds a running AutoCAD by the titles of
// its top-level windows, reads its command-line text from the "MountTam"
// window under its text window, and types command lines into its main window
// as copy-data records.
//
// The driver keeps the values of the last scan, as its callers read them:
// the instance list (entries 1..50 with a count), the text-window lists,
// cmdline_hwnd and the current AutoCAD copied from entry 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winbus.h"

namespace lmx::acad {

using winbus::Handle;

inline constexpr int kMaxEntries = 50;
// Characters of the command-line text kept per instance.
inline constexpr std::size_t kCmdlineChars = 300;

// A busy AutoCAD (reading a large drawing) or a hung one answers no request
// of its windows, so its command-line text comes back empty in every scan.
// Its windows are still there: it has not gone. After this long (clock
// time) of that it is taken as not answering; a large drawing is read well
// within it. LMX_ACAD_SILENCE_MS (milliseconds) may shorten the bound, for
// tests of a hung AutoCAD; it never lengthens it.
inline constexpr std::int64_t kSilenceMs = 120000;

inline constexpr char kEsc = '\x1b';
inline constexpr char kCr = '\r';

struct AcadEntry {
  Handle hwnd = 0;
  std::uint32_t pid = 0;
  std::string ver;      // version word: "R14", "2000", "2007", "MEC", "LT", "LT2000"
  std::string title;
  std::string cmdline;  // last 300 characters of the command-line text
  std::string cmdtext;  // the whole command-line text read
};

struct TextWindowEntry {
  Handle hwnd = 0;
  std::uint32_t pid = 0;
};

class AcadDriver {
 public:
  struct Options {
    // The toolbar's copy of the driver has no "AutoCAD 2007" title test: such
    // a window is "2000" there and becomes "2007" only by the send fall-back.
    bool title_2007 = true;
  };

  explicit AcadDriver(winbus::WindowSystem& windows) : AcadDriver(windows, Options{}) {}
  AcadDriver(winbus::WindowSystem& windows, Options options);

  std::string win_title(Handle window);
  std::string win_text(Handle window);
  void acad_child_proc(Handle window);
  void acad_enum_child(Handle window);
  void acad_top_proc(Handle window);
  // A scan that lists no AutoCAD while the process of the last one found
  // lives keeps that one, with an empty command line: only an AutoCAD whose
  // process has ended is gone.
  void acad_scan();
  // True when the scans of the last kSilenceMs (or the shorter bound of the
  // environment) all found the current AutoCAD's command-line text empty.
  bool acad_silent() const;
  // Types the text exactly / the text and a carriage return. An ANSI record
  // answered 0 is sent again in the UTF-16 form, and so is one not answered
  // in time (AutoCAD busy) by a window that never answered an ANSI record;
  // any other record not answered is not: AutoCAD takes it once it is back.
  void acad_send(Handle window, std::string_view text);
  void acad_send_line(Handle window, std::string_view text);

  winbus::WindowSystem& windows() { return ws_; }

  // Instances of the last scan: acad_list[1..acad_count].
  int acad_count = 0;
  std::array<AcadEntry, kMaxEntries + 1> acad_list{};
  // Text windows of the last scan, and the process ids of LT text windows.
  int text_count = 0;
  std::array<TextWindowEntry, kMaxEntries + 1> acad_text_list{};
  int lt_text_count = 0;
  std::array<std::uint32_t, kMaxEntries + 1> lt_text_pids{};
  // The "MountTam" window met last by any enumeration; never cleared.
  Handle cmdline_hwnd = 0;

  // The current AutoCAD: entry 1 of the last scan that found one.
  Handle acad_hwnd = 0;
  std::string acad_ver;
  std::string acad_cmdline;
  // The whole text acad_cmdline ends: a longer view, in which text added
  // that repeats the last window's is still seen as added.
  std::string acad_cmdtext;
  std::string acad_title;

 private:
  void add_instance(Handle window, std::uint32_t pid, const char* ver, const std::string& title);
  bool send_once(Handle window, const std::string& payload, std::optional<std::int64_t>& result);

  winbus::WindowSystem& ws_;
  Options options_;
  std::int64_t silence_ms_;
  std::int64_t silent_since_ = -1;  // clock time of the first empty scan in a row
  Handle ansi_taken_by_ = 0;        // the window that last answered an ANSI record
};

}  // namespace lmx::acad
