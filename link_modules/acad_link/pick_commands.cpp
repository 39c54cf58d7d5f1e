#include "link_modules/acad_link/pick_commands.h"

#include <algorithm>
#include <cmath>

#include "link_modules/acad_link/command_reply.h"
#include "main_program/cad_exchange/dxf_groups.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::orrick {
namespace {

using acad::kEsc;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
bool ends(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// `t` before the line of its last cancel (`cancel`), or before the line
// that echoed the first word AutoCAD refused.
std::string shown_before(std::string_view t, bool cancel) {
  constexpr auto npos = std::string_view::npos;
  std::size_t at = npos;
  if (cancel) {
    for (std::string_view sign : {"ｷｬﾝｾﾙ", "キャンセル"})
      if (const auto p = t.rfind(sign); p != npos && (at == npos || p > at)) at = p;
  } else {
    for (std::string_view sign : {"そのようなコマンド", "そのようなｺﾏﾝﾄﾞ"}) at = std::min(at, t.find(sign));
  }
  if (at == npos) return std::string(t);
  std::string_view before = t.substr(0, at);
  for (int lines = cancel ? 1 : 2; lines > 0; --lines) {
    const auto nl = before.find_last_of('\n');
    before = nl == npos ? std::string_view() : before.substr(0, nl);
  }
  return std::string(before);
}

bool select_prompt_shown(std::string_view t) { return ends(t, "ｵﾌﾞｼﾞｪｸﾄを選択:") || ends(t, "オブジェクトを選択:"); }
bool export_done(std::string_view t) { return ends(t, "コマンドを使用します。") || ends(t, "16"); }

// Drops everything through the last occurrence of the typed command's echo.
void drop_through_last(std::string& t, std::string_view echo) {
  const auto at = t.rfind(echo);
  if (at != std::string::npos) t.erase(0, at + echo.size());
}

// Blanks removed at both ends.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// A value text as it may go into the answer: cut at a line break, without
// double quotes (the answer is a quoted item and must stay one line).
std::string answer_safe(std::string_view s) {
  s = s.substr(0, s.find_first_of("\r\n"));
  std::string out;
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

// The three value texts after "X =", "Y =" and "Z =" in t.
struct Labels {
  std::string x, y, z;
};

std::optional<Labels> read_labels(std::string_view t) {
  const auto find = [&](std::string_view label) -> long {
    const auto at = t.find(label);
    return at == std::string_view::npos ? -1 : static_cast<long>(at);
  };
  const long x = find("X ="), y = find("Y ="), z = find("Z =");
  // Positions as the command-line text counts them (from 1, 0 when absent).
  const long px = x + 1, py = y + 1, pz = z + 1;
  if (py - px - 3 <= 0 || pz - py - 3 <= 0) return std::nullopt;
  return Labels{std::string(t.substr(x + 3, py - px - 3)), std::string(t.substr(y + 3, pz - py - 3)),
                std::string(t.substr(z + 3))};
}

enum class Kind { elem, elem_point, elem_si, point, dist };

bool exports(Kind k) { return k == Kind::elem || k == Kind::elem_point || k == Kind::elem_si; }

class PickCommand {
 public:
  PickCommand(Link& link, Kind kind, std::int16_t& result)
      : link_(link), kind_(kind), result_(result), line_(link.drv.acad_cmdtext) {}

  void run() {
    result_ = 1;
    wait_count_ = 0;
    deadline_ = lmx::clock().now() + kPickWaitMs;
    // A folder that cannot be typed fails before anything is typed.
    if (exports(kind_) && !typed_path(link_.link_dir, kTempDxf)) return fail(kFileFailed);
    try {
      for (;;) {
        cycle();
        if (result_ <= 0) return;
        lmx::clock().sleep_ms(kPickCycleMs);
      }
    } catch (...) {
      give_filedia_back();
      throw;
    }
  }

 private:
  acad::AcadDriver& drv() { return link_.drv; }
  void type(std::string_view line) { drv().acad_send_line(drv().acad_hwnd, line); }
  // Types a command line whose reply is read after the echo of `word`;
  // `data` are the texts from outside in it (the export's path).
  void command(const std::string& line, std::string word, std::vector<std::string> data = {}) {
    line_.command(std::move(word), std::move(data));
    type(line);
  }
  void next_step(std::int16_t step) {
    result_ = step;
    if (exports(kind_)) wait_count_ = 0;
  }
  void fail(Result code) { result_ = code; }
  void not_done(std::string_view cause) { link_.not_done(result_, cause); }
  // An export that ends without AutoCAD's answer leaves it in DXFOUT with
  // FILEDIA 0: both are undone.
  void give_filedia_back() { filedia_.give_back(drv()); }
  // AutoCAD's command ended: FILEDIA set back as its next command.
  void set_filedia_back() { filedia_.set_back(drv()); }

  void cycle() {
    drv().acad_scan();
    // Gone; or busy or hung, not answering for acad::kSilenceMs: nothing
    // typed would be taken.
    if (drv().acad_count == 0) return fail(kNoAcad);
    if (drv().acad_silent()) {
      give_filedia_back();
      link_.cause = kCauseNotAnswering;
      return fail(kTimedOut);
    }
    line_.follow(drv().acad_cmdtext);
    // AutoCAD's reply to the last command typed; nothing before its echo.
    const std::string t = line_.reply().value_or(std::string());

    // The user's ESC or typo after AutoCAD showed what ends the pick: the
    // pick ends as shown before it.
    if (result_ > 1 && (cancel_seen(t) || refused_word(t))) {
      if (const std::string before = shown_before(t, cancel_seen(t)); ends_step(before)) return step(before);
    }
    if (result_ > 1 && cancel_seen(t)) {
      set_filedia_back();
      return not_done(kCauseCancelled);
    }
    // A word AutoCAD has no command for: one typed as a command, or an
    // entry it took as one, being elsewhere (in a command of the user's,
    // which the give-back first cancels).
    if (const auto refused = result_ >= 2 ? refusal_cause(line_, t) : std::nullopt) {
      if (*refused == kCauseUnknownCommand)
        set_filedia_back();
      else
        give_filedia_back();
      return not_done(*refused);
    }
    if (wait_count_ > kPickWaitLimit || lmx::clock().now() >= deadline_) {
      if (exports(kind_))
        give_filedia_back();
      else
        drv().acad_send(drv().acad_hwnd, std::string(1, kEsc));
      return fail(kTimedOut);
    }
    ++wait_count_;
    // Nothing is typed before a scan read what the command line held.
    if (result_ == 1 && !line_.marked()) return;
    step(t);
  }

  // Whether `t` shows what ends the step the pick waits in: the export
  // written, the point or the distance shown.
  bool ends_step(const std::string& t) const {
    std::string r = t;
    switch (kind_) {
      case Kind::elem: return result_ == 3 && export_done(t);
      case Kind::elem_point: return (result_ == 3 && export_done(t)) || (result_ == 4 && read_point(r));
      case Kind::elem_si: return result_ == 4 && export_done(t);
      case Kind::point: return read_point(r).has_value();
      case Kind::dist: return read_distance(r).has_value();
    }
    return false;
  }

  // Starts the DXF export of the selection into temp.dxf.
  bool start_export(std::string_view selection_words) {
    const auto path = typed_path(link_.link_dir, kTempDxf);
    if (!path) {
      fail(kFileFailed);
      return false;
    }
    line_.command("_filedia");
    filedia_.turned_off();
    command(esc_esc("_filedia 0 DXFOUT ") + *path + acad::kCr + std::string(selection_words), "DXFOUT",
            {as_echoed(*path)});
    return true;
  }

  bool remove_temp_dxf() {
    if (remove_link_files(link_.link_dir, kTempDxf)) return true;
    fail(kFileFailed);
    return false;
  }

  // A selection ended with nothing in it: AutoCAD wrote temp.dxf with an
  // empty entity section. Answered as the selection the user ended empty.
  bool nothing_exported() {
    std::string bytes;
    if (!text::read_bytes(exchange_file(link_.link_dir, kTempDxf), bytes)) return false;
    dxf::GroupReader groups(bytes);
    dxf::Group g;
    if (!dxf::find_entities(groups) || !groups.next(g) || dxf::code(g.code) != 0 || g.value != "ENDSEC")
      return false;
    set_filedia_back();
    not_done(kCauseNothingSelected);
    return true;
  }

  void answer(bool written) {
    if (!written) return fail(kFileFailed);
    result_ = kDone;
  }

  void step(const std::string& t) {
    switch (kind_) {
      case Kind::elem:
      case Kind::elem_point:
        if (result_ == 1) {
          if (remove_temp_dxf() && start_export("o")) next_step(2);
        } else if (result_ == 2) {
          if (select_prompt_shown(t)) {
            type("16");
            next_step(3);
          }
        } else if (result_ == 3) {
          if (!export_done(t)) return;
          if (nothing_exported()) return;
          if (kind_ == Kind::elem) {
            const bool written = write_complete_answer(link_.link_dir);
            set_filedia_back();
            answer(written);
          } else {
            command("_id", "_id");
            next_step(4);
          }
        } else if (result_ == 4) {
          std::string reply = t;
          if (const auto p = read_point(reply)) {
            const bool written = write_point_answer(link_.link_dir, *p);
            set_filedia_back();
            answer(written);
          }
        }
        return;
      case Kind::elem_si:
        if (result_ == 1) {
          if (!remove_temp_dxf()) return;
          line_.command("_filedia");
          filedia_.turned_off();
          command(esc_esc("_filedia 0 Select ? SI"), "Select");
          next_step(2);
        } else if (result_ == 2) {
          if (ends(t, "1") && start_export("o p ")) next_step(3);
        } else if (result_ == 3) {
          if (select_prompt_shown(t)) {
            type("16");
            next_step(4);
          }
        } else if (result_ == 4) {
          if (!export_done(t)) return;
          if (nothing_exported()) return;
          const bool written = write_complete_answer(link_.link_dir);
          set_filedia_back();
          answer(written);
        }
        return;
      case Kind::point:
        if (result_ == 1) {
          command(esc_esc("_id"), "_id");
          result_ = 2;
        } else if (std::string reply = t; const auto p = read_point(reply)) {
          answer(write_point_answer(link_.link_dir, *p));
        }
        return;
      case Kind::dist:
        if (result_ == 1) {
          command(esc_esc("_dist"), "_dist");
          result_ = 2;
        } else if (std::string reply = t; const auto d = read_distance(reply)) {
          answer(write_distance_answer(link_.link_dir, *d));
        }
        return;
    }
  }

  Link& link_;
  Kind kind_;
  std::int16_t& result_;
  std::int16_t wait_count_ = 0;
  std::int64_t deadline_ = 0;  // clock time by which the pick ends
  CommandLineFollower line_;
  FileDialogs filedia_;
};

}  // namespace

bool cancel_seen(std::string_view t) {
  const std::string tail = text::u8_last(t, 10);
  return contains(tail, "ｷｬﾝｾﾙ") || contains(tail, "キャンセル");
}

bool unknown_command_seen(std::string_view t) {
  return contains(t, "そのようなコマンド") || contains(t, "そのようなｺﾏﾝﾄﾞ");
}

std::optional<std::string> read_point(std::string& t) {
  drop_through_last(t, "_id");
  const auto labels = read_labels(t);
  if (!labels) return std::nullopt;
  return trim(answer_safe(labels->x)) + "," + trim(answer_safe(labels->y)) + "," + trim(answer_safe(labels->z));
}

std::optional<double> read_distance(std::string& t) {
  drop_through_last(t, "_dist");
  const auto labels = read_labels(t);
  if (!labels) return std::nullopt;
  // vb::val stops at the comma that follows each number.
  const double vx = vb::val(labels->x), vy = vb::val(labels->y);
  return std::sqrt(vx * vx + vy * vy);
}

void acad_get_elem(Link& link, std::int16_t& r) { PickCommand(link, Kind::elem, r).run(); }
void acad_get_elem_point(Link& link, std::int16_t& r) { PickCommand(link, Kind::elem_point, r).run(); }
void acad_get_elem_si(Link& link, std::int16_t& r) { PickCommand(link, Kind::elem_si, r).run(); }
void acad_get_point(Link& link, std::int16_t& r) { PickCommand(link, Kind::point, r).run(); }
void acad_get_dist(Link& link, std::int16_t& r) { PickCommand(link, Kind::dist, r).run(); }

}  // namespace lmx::orrick
