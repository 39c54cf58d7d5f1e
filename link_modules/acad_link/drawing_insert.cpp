#include "link_modules/acad_link/drawing_insert.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <system_error>

#include "link_modules/acad_link/command_reply.h"
#include "link_modules/acad_link/pick_commands.h"
#include "main_program/cad_exchange/dxf_groups.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace lmx::orrick {
namespace {

using acad::kCr;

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
      : link_(link), layer_(layer), result_(result), line_(link.drv.acad_cmdtext) {}

  // Whether the command that inserts was typed: from then on AutoCAD may
  // hold the drawing at 0,0.
  bool insert_typed() const { return insert_typed_; }

  // FILEDIA set 0 for DXFIN and not set back by AutoCAD's answer is given
  // back, to an AutoCAD still there.
  void give_filedia_back() {
    if (result_ != kNoAcad) filedia_.give_back(drv());
  }

  void run() {
    result_ = 0;
    deadline_ = lmx::clock().now() + kInsertWaitMs;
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

    // Nothing is typed before a scan read what the command line held.
    for (int cycle = 0; !line_.marked(); ++cycle) {
      if (cycle > 0) lmx::clock().sleep_ms(kLayerCycleMs);
      next_reply();
      if (result_ != 0) return;
      if (waited_out(cycle)) return not_answering();
    }
    command(esc_esc("-LAYER"), "-LAYER");
    bool fell_back = false;
    for (int cycle = 0;; ++cycle) {
      const std::optional<std::string> reply = next_reply();
      if (result_ != 0) return;
      const auto refused = reply ? refusal_cause(line_, *reply) : std::nullopt;
      if (refused && *refused == kCauseUnknownCommand && !fell_back && reads_with_dxfin(drv().acad_ver)) {
        command(esc_esc("_LAYER"), "_LAYER");
        fell_back = true;
      } else if (refused) {
        return not_done(*refused);
      } else if (reply && cancel_seen(*reply)) {
        return not_done(kCauseCancelled);
      } else if (reply) {
        return insert(bytes, *drawing);
      }
      if (waited_out(cycle)) return not_answering();
      lmx::clock().sleep_ms(kLayerCycleMs);
    }
  }

 private:
  acad::AcadDriver& drv() { return link_.drv; }
  void type(std::string_view line) { drv().acad_send_line(drv().acad_hwnd, line); }
  // Once the command that inserts was typed, AutoCAD may have the drawing:
  // whatever keeps it from being placed is told as a drawing inserted and
  // not moved, but AutoCAD's word that it took nothing (the command
  // unknown, cancelled, the drawing not found). A gone AutoCAD stays gone.
  void fail(Result code) { result_ = insert_typed_ && code != kNoAcad ? kInsertedNotMoved : code; }
  // No sign came in time: AutoCAD silent, or showing nothing of what it did.
  void not_answering() {
    link_.cause = kCauseNotAnswering;
    fail(kTimedOut);
  }
  // A step waits kLayerWaitLimit cycles at most, and no longer than the
  // insertion's time left.
  bool waited_out(int cycle) const { return cycle >= kLayerWaitLimit || lmx::clock().now() >= deadline_; }
  void not_done(std::string_view cause) {
    if (!insert_typed_) return link_.not_done(result_, cause);
    link_.cause = cause;
    result_ = kInsertedNotMoved;
  }

  // Types a command line whose reply is read after the echo of `word`;
  // `data` are the texts from outside in it (the drawing's path).
  void command(const std::string& line, std::string word, std::vector<std::string> data = {}) {
    line_.command(std::move(word), std::move(data));
    type(line);
  }

  // One scan: AutoCAD's reply to the last command so far; a gone AutoCAD
  // (-2) or one not answering for acad::kSilenceMs (-3) fails.
  std::optional<std::string> next_reply() {
    drv().acad_scan();
    if (drv().acad_count == 0) return fail(kNoAcad), std::nullopt;
    if (drv().acad_silent()) return not_answering(), std::nullopt;
    line_.follow(drv().acad_cmdtext);
    return line_.reply();
  }

  void insert(const std::string& bytes, const std::string& drawing) {
    line_.entries({layer_});
    type("M " + layer_ + kCr);

    // The version word as it stands now: a send that fell back to UTF-16
    // since the last scan has made it "2007".
    if (!text::write_bytes_atomic(exchange_file(link_.link_dir, kAcadDrawDxf),
                                  acaddraw_bytes(bytes, wants_header(drv().acad_ver))))
      return fail(kInsertFailed);

    // Each command is typed once AutoCAD has taken the one before.
    if (!watched(esc_esc("Select all "), "Select", {}, {"オブジェクトを選択", "ｵﾌﾞｼﾞｪｸﾄを選択"})) return;
    const std::string path = as_echoed(drawing);
    if (reads_with_dxfin(drv().acad_ver)) {
      line_.command("_filedia");
      filedia_.turned_off();
      if (!watched("_filedia 0 DXFIN " + drawing, "DXFIN", {path}, {"ファイル名を入力", "ﾌｧｲﾙ名を入力"}, true)) return;
      inserted_ = true;
      if (!watched("filedia 1", "filedia", {}, {"FILEDIA の新しい値"})) return;
      filedia_.turned_on();
    } else if (inserts(drv().acad_ver)) {
      if (!watched("-INSERT *" + drawing + " " + kCr + "non 0,0 1 0", "-INSERT", {path}, {"回転角度を指定"}, true))
        return;
      inserted_ = true;
    }
    // AutoCAD is left waiting for the point that places the drawing.
    if (!watched("MOVE ALL R P  non 0,0", "MOVE", {}, {"基点を指定"})) return;
    if (!write_complete_answer(link_.link_dir)) return fail(kInsertFailed);
    result_ = 2;
  }

  // Types a command line and follows AutoCAD's reply to it until it shows
  // one of `taken` (AutoCAD took it: true), did not know it or could not
  // read the drawing, was cancelled, AutoCAD went away or stopped
  // answering, or nothing came in time (waited_out).
  // `inserting`: the line holds the command that inserts.
  bool watched(const std::string& line, std::string word, std::vector<std::string> data,
               std::initializer_list<std::string_view> taken, bool inserting = false) {
    // DXFIN's sign, the file prompt, shows before AutoCAD reads the file.
    const bool read_after_sign = word == "DXFIN";
    command(line, std::move(word), std::move(data));
    insert_typed_ = insert_typed_ || inserting;
    for (int cycle = 0;; ++cycle) {
      const std::optional<std::string> reply = next_reply();
      if (result_ != 0) return false;
      if (reply) {
        // What came after the sign that AutoCAD took the command is not its
        // answer to it (the user's own command next), but for DXFIN.
        std::size_t taken_at = std::string::npos;
        for (std::string_view sign : taken) taken_at = std::min(taken_at, reply->find(sign));
        const std::string_view answer =
            read_after_sign ? std::string_view(*reply) : std::string_view(*reply).substr(0, taken_at);
        // The command unknown took nothing; an entry taken as a command
        // says AutoCAD was elsewhere, not what it did with the rest.
        if (const auto refused = refusal_cause(line_, answer)) {
          if (*refused == kCauseUnknownCommand && inserting) return link_.not_done(result_, *refused), false;
          return not_done(*refused), false;
        }
        if (answer.find("見つかりません") != std::string_view::npos) {
          if (inserting) return result_ = kInsertFailed, false;
          return fail(kInsertFailed), false;
        }
        if (taken_at != std::string::npos) return true;
        if (contains_cancel(*reply)) {
          if (inserting) return link_.not_done(result_, kCauseCancelled), false;
          return not_done(kCauseCancelled), false;
        }
      }
      if (waited_out(cycle)) return not_answering(), false;
      lmx::clock().sleep_ms(kLayerCycleMs);
    }
  }

  Link& link_;
  const std::string& layer_;
  std::int16_t& result_;
  CommandLineFollower line_;
  FileDialogs filedia_;
  std::int64_t deadline_ = 0;  // clock time by which the insertion ends
  bool inserted_ = false;       // AutoCAD has the drawing, at 0,0
  bool insert_typed_ = false;   // the command that inserts was typed
};

}  // namespace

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
  Insertion insertion(link, dxfin_layer, link_result);
  try {
    insertion.run();
  } catch (const std::exception&) {
    link_result = insertion.insert_typed() ? kInsertedNotMoved : kInsertFailed;
  }
  insertion.give_filedia_back();
}

}  // namespace lmx::orrick
