#include "link_modules/acad_link/drawing_insert.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "link_modules/acad_link/pick_commands.h"
#include "main_program/cad_exchange/dxf_groups.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace lmx::orrick {
namespace {

using acad::kCr;

bool layer_echo_seen(std::string_view t) {
  return text::u8_last(t, 10).find("_LAYER") != std::string::npos ||
         text::u8_last(t, 50).find("-LAYER") != std::string::npos;
}

bool contains_cancel(std::string_view t) {
  return t.find("ｷｬﾝｾﾙ") != std::string_view::npos || t.find("キャンセル") != std::string_view::npos;
}

// Versions that read the drawing with DXFIN and want the header in front.
bool reads_with_dxfin(std::string_view ver) { return ver == "R14" || ver == "LT"; }
bool wants_header(std::string_view ver) { return ver == "R14" || ver == "LT" || ver == "MEC"; }
bool inserts(std::string_view ver) {
  return ver == "2000" || ver == "LT2000" || ver == "MEC" || ver == "2007";
}

class Insertion {
 public:
  Insertion(Link& link, const std::string& layer, std::int16_t& result)
      : link_(link), layer_(layer), result_(result) {}

  void run() {
    result_ = 0;
    const auto tempout = exchange_file(link_.link_dir, kTempOutDxf);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tempout, ec)) return fail(kNoTempOut);
    std::string bytes;
    if (!text::read_bytes(tempout, bytes, nullptr, nullptr, kTempOutDxfMax)) return fail(kInsertFailed);
    if (!dxf::has_readable_entities(bytes)) return fail(kBadTempOut);
    // A name AutoCAD would end early, refuse, evaluate or run as a command
    // is never typed.
    if (!cad_layer_name_ok(layer_)) return not_done(kCauseLayerRefused);
    const auto drawing = typed_path(link_.link_dir, kAcadDrawDxf);
    if (!drawing) return fail(kFileFailed);

    type(esc_esc("-LAYER"));
    for (int cycle = 0;; ++cycle) {
      drv().acad_scan();
      if (drv().acad_count == 0 || drv().acad_silent()) return fail(kNoAcad);
      const std::string& t = drv().acad_cmdline;
      if (result_ == 0 && unknown_command_seen(t)) {
        if (!reads_with_dxfin(drv().acad_ver)) return not_done(kCauseUnknownCommand);
        type(esc_esc("_LAYER"));
        result_ = 1;
      }
      if (layer_echo_seen(t)) return insert(bytes, *drawing);
      if (cancel_seen(t)) return not_done(kCauseCancelled);
      if (cycle >= kLayerWaitLimit) return fail(kTimedOut);
      lmx::clock().sleep_ms(kLayerCycleMs);
    }
  }

 private:
  acad::AcadDriver& drv() { return link_.drv; }
  void type(std::string_view line) { drv().acad_send_line(drv().acad_hwnd, line); }
  void fail(Result code) { result_ = code; }
  void not_done(std::string_view cause) { link_.not_done(result_, cause); }

  void insert(const std::string& bytes, const std::string& drawing) {
    type("M " + layer_ + kCr);

    // The version word as it stands now: a send that fell back to UTF-16
    // since the last scan has made it "2007".
    if (!text::write_bytes_atomic(exchange_file(link_.link_dir, kAcadDrawDxf),
                                  acaddraw_bytes(bytes, wants_header(drv().acad_ver))))
      return fail(kInsertFailed);

    // Each command is typed once AutoCAD has taken the one before.
    if (!watched(esc_esc("Select all "), "Select", {"オブジェクトを選択", "ｵﾌﾞｼﾞｪｸﾄを選択"})) return;
    if (reads_with_dxfin(drv().acad_ver)) {
      if (!watched("_filedia 0 DXFIN " + drawing, "DXFIN", {"ファイル名を入力", "ﾌｧｲﾙ名を入力"})) return;
      if (!watched("filedia 1", "filedia", {"FILEDIA の新しい値"})) return;
    } else if (inserts(drv().acad_ver)) {
      if (!watched("-INSERT *" + drawing + " " + kCr + "non 0,0 1 0", "-INSERT", {"回転角度を指定"})) return;
    }
    // AutoCAD is left waiting for the point that places the drawing.
    if (!watched("MOVE ALL R P  non 0,0", "MOVE", {"基点を指定"})) return;
    if (!write_complete_answer(link_.link_dir)) return fail(kInsertFailed);
    result_ = 2;
  }

  // Types a command line and follows AutoCAD's command line until the
  // command `word` shows one of `taken` (AutoCAD took it: true), did not
  // know it or could not read the drawing, was cancelled, AutoCAD went
  // away or stopped answering, or nothing came for kLayerWaitLimit cycles.
  bool watched(const std::string& line, std::string_view word, std::initializer_list<std::string_view> taken) {
    CommandLineFollower follower(drv().acad_cmdline);
    type(line);
    for (int cycle = 0;; ++cycle) {
      drv().acad_scan();
      if (drv().acad_count == 0 || drv().acad_silent()) return fail(kNoAcad), false;
      follower.follow(drv().acad_cmdline);
      if (const std::optional<std::string_view> seen = follower.after(word)) {
        const std::string_view after = *seen;
        if (unknown_command_seen(after)) return not_done(kCauseUnknownCommand), false;
        if (after.find("見つかりません") != std::string_view::npos) return fail(kInsertFailed), false;
        for (std::string_view sign : taken)
          if (after.find(sign) != std::string_view::npos) return true;
        if (contains_cancel(after)) return not_done(kCauseCancelled), false;
      }
      if (cycle >= kLayerWaitLimit) return fail(kTimedOut), false;
      lmx::clock().sleep_ms(kLayerCycleMs);
    }
  }

  Link& link_;
  const std::string& layer_;
  std::int16_t& result_;
};

}  // namespace

void CommandLineFollower::follow(const std::string& text) {
  // A scan that read nothing says nothing of what was added.
  if (text.empty() || text == last_) return;
  // The longest end of the last text that the new one begins with.
  std::size_t from = 0;
  while (from < last_.size()) {
    const std::size_t n = last_.size() - from;
    if (n <= text.size() && text.compare(0, n, last_, from, n) == 0) break;
    ++from;
  }
  // Nothing of the last text left: everything shown came after it.
  if (from == last_.size()) cut_ = true;
  added_ += text.substr(last_.size() - from);
  last_ = text;
}

std::optional<std::string_view> CommandLineFollower::after(std::string_view word) const {
  const auto at = added_.find(word);
  if (at == std::string::npos) return cut_ ? std::optional<std::string_view>(added_) : std::nullopt;
  return std::string_view(added_).substr(at + word.size());
}

std::string acaddraw_bytes(std::string_view tempout, bool with_header) {
  std::string out;
  if (with_header) out = dxf::r12_header_section();
  // CP932 never has CR or LF inside a character, so the bytes split safely.
  for (const std::string& line : text::split_lines(tempout)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void acad_dxfin(Link& link, const std::string& dxfin_layer, std::int16_t& link_result) {
  try {
    Insertion(link, dxfin_layer, link_result).run();
  } catch (const std::exception&) {
    link_result = kInsertFailed;
  }
}

}  // namespace lmx::orrick
