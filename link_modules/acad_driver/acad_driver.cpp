#include "link_modules/acad_driver/acad_driver.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "link_modules/acad_driver/payload.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace lmx::acad {
namespace {

bool begins(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool is_text_window_title(std::string_view t) { return contains(t, "テキスト") || contains(t, "ﾃｷｽﾄ"); }

bool is_lt_text_window_title(std::string_view t) {
  return begins(t, "AutoCAD LT テキスト ウィンドウ -") || begins(t, "AutoCAD LT ﾃｷｽﾄ ｳｨﾝﾄﾞｳ -");
}

// The words that mark an LT title as a text or command window, not a main window.
bool has_lt_exclusion(std::string_view t) {
  for (std::string_view w : {"ﾃｷｽﾄ", "テキスト", "ｺﾏﾝﾄﾞ", "コマンド", "Command"})
    if (contains(t, w)) return true;
  return false;
}

// kSilenceMs, or the shorter bound LMX_ACAD_SILENCE_MS gives: digits alone.
std::int64_t silence_bound() {
  const char* v = std::getenv("LMX_ACAD_SILENCE_MS");
  if (!v || !*v) return kSilenceMs;
  const std::string_view s(v);
  std::int64_t ms = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), ms);
  const bool shorter = error == std::errc() && end == s.data() + s.size() && ms > 0 && ms < kSilenceMs;
  return shorter ? ms : kSilenceMs;
}

}  // namespace

AcadDriver::AcadDriver(winbus::WindowSystem& windows, Options options)
    : ws_(windows), options_(options), silence_ms_(silence_bound()) {}

std::string AcadDriver::win_title(Handle window) { return ws_.is_window(window) ? ws_.title(window) : std::string(); }

// The length query and the text query of the window messages come down to
// one text request here: an empty text is the empty result of both.
std::string AcadDriver::win_text(Handle window) {
  if (!ws_.is_window(window)) return {};
  return ws_.text(window);
}

void AcadDriver::acad_child_proc(Handle window) {
  if (win_title(window) == "MountTam") cmdline_hwnd = window;
}

void AcadDriver::acad_enum_child(Handle window) {
  for (Handle child : ws_.descendants(window)) acad_child_proc(child);
}

void AcadDriver::add_instance(Handle window, std::uint32_t pid, const char* ver, const std::string& title) {
  if (acad_count >= kMaxEntries) return;
  AcadEntry& e = acad_list[++acad_count];
  e.hwnd = window;
  e.pid = pid;
  e.ver = ver;
  e.title = title;
}

void AcadDriver::acad_top_proc(Handle window) {
  const std::string t = win_title(window);
  const std::uint32_t pid = ws_.process_id(window);

  if (begins(t, "AutoCAD - [")) {
    add_instance(window, pid, "R14", t);
  } else if (options_.title_2007 && begins(t, "AutoCAD 2007")) {
    add_instance(window, pid, "2007", t);
  } else if (begins(t, "AutoCAD 20") || begins(t, "Autodesk AutoCAD 20")) {
    add_instance(window, pid, "2000", t);
  } else if (begins(t, "Mechanical Desktop") || begins(t, "AutoCAD Mechanical")) {
    add_instance(window, pid, "MEC", t);
  } else if ((begins(t, "AutoCAD LT") || begins(t, "Autodesk AutoCAD LT")) && !has_lt_exclusion(t)) {
    add_instance(window, pid, "LT", t);
  } else if (is_text_window_title(t)) {
    if (is_lt_text_window_title(t) && lt_text_count < kMaxEntries) lt_text_pids[++lt_text_count] = pid;
    if (text_count < kMaxEntries) acad_text_list[++text_count] = {window, pid};
  } else if (contains(t, "AutoCAD")) {
    acad_enum_child(window);
  }

  // A help window ("... ヘルプ") never stays in the list.
  if (acad_count >= 1 && text::u8_last(acad_list[acad_count].title, 3) == "ヘルプ") --acad_count;
}

void AcadDriver::acad_scan() {
  const bool had = acad_count >= 1;
  const AcadEntry last = acad_list[1];
  acad_count = 0;
  text_count = 0;
  lt_text_count = 0;
  for (Handle w : ws_.top_windows()) acad_top_proc(w);

  for (int i = 1; i <= acad_count; ++i) {
    AcadEntry& e = acad_list[i];
    for (int j = 1; j <= text_count; ++j) {
      if (acad_text_list[j].pid != e.pid) continue;
      acad_enum_child(acad_text_list[j].hwnd);
      e.cmdtext = win_text(cmdline_hwnd);
      e.cmdline = text::u8_last(e.cmdtext, kCmdlineChars);
    }
    if (e.ver == "LT") {
      for (int k = 1; k <= lt_text_count; ++k)
        if (lt_text_pids[k] == e.pid) e.ver = "LT2000";
    }
  }

  // No AutoCAD listed while the last one's process lives: the scan failed
  // (a registration being rewritten, a read refused), AutoCAD has not gone.
  // Nothing was read from it: it counts as silent.
  if (acad_count == 0 && had && last.hwnd != 0 && !ws_.owner_ended(last.hwnd)) {
    acad_count = 1;
    acad_list[1] = last;
    acad_list[1].cmdline.clear();
    acad_list[1].cmdtext.clear();
  }

  acad_hwnd = acad_list[1].hwnd;
  acad_ver = acad_list[1].ver;
  acad_cmdline = acad_list[1].cmdline;
  acad_cmdtext = acad_list[1].cmdtext;
  acad_title = acad_list[1].title;

  if (acad_count == 0 || !acad_cmdline.empty())
    silent_since_ = -1;
  else if (silent_since_ < 0)
    silent_since_ = lmx::clock().now();
}

bool AcadDriver::acad_silent() const {
  return silent_since_ >= 0 && lmx::clock().now() - silent_since_ >= silence_ms_;
}

// One pass of the send: the input attachment fails for a window that is gone,
// and then nothing is sent. Waiting for the owner to be idle has no
// counterpart here: the copy-data call itself waits for the owner's answer.
bool AcadDriver::send_once(Handle window, const std::string& payload, std::optional<std::int64_t>& result) {
  if (!ws_.is_window(window)) return false;
  result = ws_.copy_data_answer(window, 1, payload);
  return true;
}

void AcadDriver::acad_send(Handle window, std::string_view text) {
  const std::string s(text);
  const bool ansi = acad_ver != "2007";
  std::string payload = ansi ? ansi_payload(s) : utf16_payload(s);
  std::optional<std::int64_t> result;
  if (!send_once(window, payload, result)) return;
  if (ansi && result.value_or(0) != 0) ansi_taken_by_ = window;
  // No answer in time: a busy AutoCAD takes the record once it is back.
  // Sent again it would be typed twice; only to one that may take no ANSI
  // form (it never answered one) is it sent again, in the UTF-16 form.
  if (!result && (!ansi || window == ansi_taken_by_)) return;
  if (ansi && result.value_or(0) == 0) {
    acad_ver = "2007";
    payload = utf16_payload(s);
    std::optional<std::int64_t> ignored;
    if (!send_once(window, payload, ignored)) return;
  }
  ws_.post_char(window, 0);
}

void AcadDriver::acad_send_line(Handle window, std::string_view text) {
  std::string line(text);
  line += kCr;
  acad_send(window, line);
}

}  // namespace lmx::acad
