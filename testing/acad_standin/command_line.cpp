/*
 * Simulates a command line that reads typed characters, cuts them into entries and drives a state
 * machine of prompts for a small set of drawing commands, adding entities to a Drawing and
 * reporting through on_output and on_event. type appends to queue_, and pump cuts entries with
 * next_entry and hands each one to take. take dispatches on the current state's entry kind to the
 * selection words, point handling or value_entry. prompt sets state_ and parks the prompt text in
 * pending_, which complete_line moves into text_ once the prompt is answered, and version_ counts
 * every change to the visible text. perform lets a scripted user answer a prompt that no typed
 * entry is due to answer, then resumes pump.
 */
#include "testing/acad_standin/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::standin {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kTextKeep = 32 * 1024;  // bytes of text kept when it grows past twice that

// Upper-cases ASCII letters only; bytes of multi-byte UTF-8 text pass through unchanged, which is
// all the keyword comparisons need.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Only spaces count as blanks, so tabs are kept; a string made only of spaces gives an empty
// string.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// A file or block name as entered: blanks around it and double quotes dropped.
std::string clean_name(std::string_view s) {
  std::string t = trim(s);
  // Quotes are dropped only when both ends have one, and the inside is trimmed again; e.g. a
  // quoted name with spaces inside the quotes comes out bare.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = trim(t.substr(1, t.size() - 2));
  return t;
}

bool is_number(std::string_view s) { return vb::is_numeric(s); }

// AutoCAD's own number form on its command line: "." whatever the locale.
std::string f4(double v) { return vb::fixed(v, 4); }

// These are the selection words taken from typed input while selecting. pump holds back any other
// non-empty entry for the user's own picks.
bool is_select_word(const std::string& entry) {
  const std::string u = upper(entry);
  return u == "ALL" || u == "L" || u == "P" || u == "R" || u == "A" || u == "SI" || u == "?";
}

}  // namespace

// Produces the text that perform puts after "user " in its events.
std::string UserAction::describe() const {
  switch (kind) {
    case Kind::select: {
      std::string s = "select";
      for (int id : ids) s += " " + std::to_string(id);
      return s;
    }
    case Kind::point:
      return "point " + vb::cstr(x) + " " + vb::cstr(y) + " " + vb::cstr(z);
    case Kind::cancel:
      return "cancel";
    case Kind::enter:
      return text.empty() ? "enter" : "enter " + text;
    case Kind::stall:
      return "stall";
  }
  // Reached only for a kind value outside the listed enumerators.
  return {};
}

// The command line is never empty: it starts with what AutoCAD wrote while
// starting.
CommandLine::CommandLine(Drawing& drawing, CommandLineSettings settings)
    : drawing_(drawing), settings_(std::move(settings)), text_("AutoCAD メニュー ユーティリティ ロード完了。") {}

// ---- text -------------------------------------------------------------------

void CommandLine::out(std::string_view s) {
  // A pending prompt goes into the text first, so the new output follows the prompt it answers.
  complete_line();
  text_ += s;
  ++version_;
  // Once the text passes 64 KiB, only the last 32 KiB are kept; e.g. a size of 70000 gives a cut
  // at 37232. The cut then moves past UTF-8 continuation bytes (10xxxxxx), so the kept text starts
  // on a whole character.
  if (text_.size() > 2 * kTextKeep) {
    std::size_t cut = text_.size() - kTextKeep;
    while (cut < text_.size() && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) ++cut;
    text_.erase(0, cut);
  }
  // on_output receives only the new piece s; the completed prompt was never passed to it again.
  if (on_output) on_output(s);
}

// The prompt asked last is answered: it goes into the text.
void CommandLine::complete_line() {
  if (pending_.empty()) return;
  text_ += pending_;
  pending_.clear();
  ++version_;
}

void CommandLine::event(std::string_view s) {
  if (on_event) on_event(s);
}

// An empty entry only completes the prompt line. A non-empty entry is written after the prompt
// with one blank in front, so the text looks as if it were typed there.
void CommandLine::echo(std::string_view entry) {
  if (entry.empty())
    complete_line();
  else
    out(" " + std::string(entry));
}

// An empty result means no prompt is shown; the layer prompts are empty when the layer command
// runs silently.
std::string CommandLine::prompt_text(State s) const {
  switch (s) {
    case State::idle: return {};
    case State::filedia: return "FILEDIA の新しい値を入力 <" + std::to_string(filedia_) + ">:";
    case State::dxfout_file: return "ファイル名を入力 <Drawing1.dxf>:";
    case State::dxfout_precision:
      return "精度の小数点以下の桁数を入力 (0 から 16) または [オブジェクト(O)/バイナリ(B)] <16>:";
    case State::dxfout_precision_after_select: return "精度の小数点以下の桁数を入力 (0 から 16) または [バイナリ(B)] <16>:";
    case State::dxfin_file: return "ファイル名を入力:";
    case State::layer_option: return layer_silent_ ? "" : "オプションを入力 [?/作成(M)/設定(S)]:";
    case State::layer_new: return layer_silent_ ? "" : "新しい現在の画層名を入力 <" + drawing_.current_layer + ">:";
    case State::layer_set: return layer_silent_ ? "" : "現在の画層にする画層名を入力 <" + drawing_.current_layer + ">:";
    case State::insert_name: return "ブロック名を入力 または [?]:";
    case State::insert_point: return "挿入位置を指定:";
    case State::insert_scale: return "尺度を指定 <1>:";
    case State::insert_rotation: return "回転角度を指定 <0>:";
    case State::move_base: return "基点を指定 または [移動距離(D)] <移動距離>:";
    case State::move_to: return "目的点を指定 または <1 点目を移動距離として使用>:";
    case State::id_point: return "点を指定:";
    case State::dist_first: return "1 点目を指定:";
    case State::dist_second: return "2 点目を指定:";
    case State::select: return removing_ ? "除外するオブジェクトを選択:" : "オブジェクトを選択:";
    case State::ucs_option:
      return "オプションを入力 [新規(N)/移動(M)/直交(G)/前(P)/復元(R)/保存(S)/削除(D)/適用(A)/?/ワールド(W)] <ワールド>:";
    case State::ucs_origin: return "新しい原点を指定 <0,0,0>:";
    case State::ucs_x_axis: return "X 軸の正の方向上の点を指定 <1,0,0>:";
    case State::ucs_xy_plane: return "UCS XY 平面の Y 座標が正になる方向の点を指定 <0,1,0>:";
    case State::zoom_first:
      return "窓の一方のコーナーを指定、倍率 (nX または nXP) を入力、または\n"
             "[全体(A)/中心(C)/ダイナミック(D)/範囲(E)/前画面(P)/尺度(S)/窓(W)/オブジェクト(O)] <リアルタイム>:";
    case State::zoom_second: return "もう一方のコーナーを指定:";
    case State::pline_start: return "始点を指定:";
    case State::pline_next:
      // The close option is listed once points_ holds two or more points.
      return points_.size() < 2 ? "次の点を指定 または [円弧(A)/エンド幅(H)/長さ(L)/元に戻す(U)/幅(W)]:"
                                : "次の点を指定 または [円弧(A)/閉じる(C)/エンド幅(H)/長さ(L)/元に戻す(U)/幅(W)]:";
    case State::line_first: return "1 点目を指定:";
    case State::line_next: return "次の点を指定 または [元に戻す(U)]:";
    case State::circle_center: return "円の中心点を指定 または [3点(3P)/2点(2P)/接、接、半(T)]:";
    case State::circle_radius: return "円の半径を指定 または [直径(D)]:";
    case State::ellipse_first: return "楕円の軸の 1 点目を指定 または [円弧(A)/中心(C)]:";
    case State::ellipse_second: return "軸のもう一方の端点を指定:";
    case State::ellipse_third: return "もう一方の軸の距離を指定 または [回転(R)]:";
    case State::text_start: return "文字列の始点を指定 または [位置合わせオプション(J)/文字スタイル変更(S)]:";
    case State::text_justify:
      return "オプションを入力 [位置合わせ(A)/フィット(F)/中心(C)/中央(M)/右寄せ(R)/左上(TL)/上中心(TC)/右上(TR)/"
             "左中央(ML)/中央(MC)/右中央(MR)/左下(BL)/下中心(BC)/右下(BR)]:";
    case State::text_middle: return "文字列の中央点を指定:";
    case State::text_height: return "高さを指定 <2.5000>:";
    case State::text_angle: return "文字列の角度を指定 <0>:";
    case State::text_string: return "文字列を入力:";
    case State::dim_mode: return "寸法:";
    case State::dim_first: return "1 本目の寸法補助線の起点を指定 または <オブジェクト選択>:";
    case State::dim_second: return "2 本目の寸法補助線の起点を指定:";
    case State::dim_line: return "寸法線の位置を指定 または [マルチテキスト(M)/寸法値(T)/寸法値角度(A)]:";
    case State::dim_text:
      // The default is the distance between the two extension origins already in points_, with two
      // decimals; e.g. (0,0) and (3,4) give 5.00.
      return "寸法値を入力 <" + vb::fixed(std::hypot(points_.at(1).x - points_.at(0).x, points_.at(1).y - points_.at(0).y), 2) + ">:";
    case State::dim_oblique: return "傾斜角度を入力 (なしの場合は Enter キー):";
    case State::lastpoint:
      return "LASTPOINT の新しい値を入力 <" + f4(last_point_.x) + "," + f4(last_point_.y) + "," + f4(last_point_.z) + ">:";
  }
  return {};
}

// The prompt waits at the end of the command line; the text gets it when it
// is answered.
void CommandLine::prompt(State s) {
  // state_ is set even when the prompt has no text, so the silent layer states still take entries.
  state_ = s;
  const std::string p = prompt_text(s);
  if (p.empty()) return;
  // A prompt still pending from before is moved into the text before the new one replaces it.
  complete_line();
  pending_ = "\n" + p;
  ++version_;
  if (on_output) on_output(pending_);
}

// ---- typed input ------------------------------------------------------------

CommandLine::Entry CommandLine::entry_kind() const {
  switch (state_) {
    case State::dxfout_file:
    case State::dxfin_file:
    case State::insert_name:
    case State::text_string:
    case State::dim_text:
      return Entry::text;
    case State::select:
      return Entry::select;
    case State::insert_point:
    case State::move_base:
    case State::move_to:
    case State::id_point:
    case State::dist_first:
    case State::dist_second:
    case State::ucs_origin:
    case State::ucs_x_axis:
    case State::ucs_xy_plane:
    case State::zoom_first:
    case State::zoom_second:
    case State::pline_start:
    case State::pline_next:
    case State::line_first:
    case State::line_next:
    case State::circle_center:
    case State::ellipse_first:
    case State::ellipse_second:
    case State::ellipse_third:
    case State::text_start:
    case State::text_middle:
    case State::dim_first:
    case State::dim_second:
    case State::dim_line:
      return Entry::point;
    default:
      return Entry::value;
  }
}

// Prompts the user answers when nothing typed is there.
bool CommandLine::asks_user() const {
  // Together with point prompts, these text prompts are the ones waiting_for_user hands to the
  // scripted user once the queue is empty.
  return entry_kind() == Entry::point || state_ == State::text_height || state_ == State::text_angle ||
         state_ == State::text_string || state_ == State::dim_text;
}

bool CommandLine::next_entry(std::string& entry, std::size_t& length) const {
  const bool blank_ends = entry_kind() != Entry::text;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const char c = queue_[i];
    // An ESC before any terminator means there is no entry; pump then handles the cancel.
    if (c == kEsc) return false;
    if (c == '\r' || c == '\n' || (c == ' ' && blank_ends)) {
      entry = queue_.substr(0, i);
      length = i + 1;
      // CR LF counts as one terminator, so it does not give a second, empty entry that would
      // repeat the last command.
      if (c == '\r' && length < queue_.size() && queue_[length] == '\n') ++length;
      return true;
    }
  }
  return false;
}

void CommandLine::type(std::string_view chars) {
  // Once a closing command has run, typed input is dropped.
  if (ended_) return;
  queue_ += chars;
  pump();
}

void CommandLine::pump() {
  while (!queue_.empty()) {
    const auto esc = queue_.find(kEsc);
    std::string entry;
    std::size_t length = 0;
    if (!next_entry(entry, length)) {
      if (esc == std::string::npos) return;  // the entry is not complete yet
      // ESC drops what was typed of the entry before it and cancels.
      queue_.erase(0, esc + 1);
      // The cancel applies to whatever state is current, and the loop then goes on with the rest
      // of the queue.
      escape();
      continue;
    }
    // The entry stays in the queue because pump returns before erasing it; perform calls pump
    // again after the user's selection.
    if (state_ == State::select && !typed_selected_ && !entry.empty() && !is_select_word(entry))
      return;  // the user's selection: typed entries wait until it ends
    queue_.erase(0, length);
    // take may prompt and change state_, which changes how the next entry in the queue is cut.
    take(entry);
  }
}

// perform acts only when this is true. An ESC at the front, or a typed entry that pump would take,
// means typed input goes first.
bool CommandLine::waiting_for_user() const {
  if (!queue_.empty() && queue_.front() == kEsc) return false;
  if (entry_kind() == Entry::select) {
    if (typed_selected_) return false;
    std::string entry;
    std::size_t length = 0;
    if (queue_.empty()) return true;
    // A partial entry leaves the prompt to the user unless an ESC is already queued to cancel it.
    if (!next_entry(entry, length)) return queue_.find(kEsc) == std::string::npos;
    // A complete entry that is not a selection word is held back for the user; a selection word or
    // an empty entry will be taken by pump instead.
    return !entry.empty() && !is_select_word(entry);
  }
  return asks_user() && queue_.empty();
}

void CommandLine::escape() {
  // A polyline in progress is saved before the cancel is written.
  finish_drawing();
  // In idle the cancel follows a fresh command prompt; otherwise it follows the pending prompt.
  out(state_ == State::idle ? "\nコマンド: *キャンセル*" : " *キャンセル*");
  event("cancelled " + (command_.empty() ? std::string("-") : command_));
  end_command();
}

// Only the per-command state is reset. last_command_, selection_, previous_, file_, the UCS and
// the last point carry over to later commands.
void CommandLine::end_command() {
  state_ = State::idle;
  command_.clear();
  layer_silent_ = false;
  removing_ = single_ = typed_selected_ = false;
  points_.clear();
}

// A polyline being drawn is kept when its command ends early.
void CommandLine::finish_drawing() {
  // A polyline is saved only with two or more points, flattened to z 0. points_ is cleared before
  // add, so a second call adds nothing.
  if ((state_ == State::pline_start || state_ == State::pline_next) && points_.size() >= 2) {
    Entity e;
    e.kind = Entity::Kind::polyline;
    for (const Point& p : points_) e.pts.push_back({p.x, p.y, 0});
    points_.clear();
    add(std::move(e));
  }
}

void CommandLine::take(const std::string& entry) {
  const std::string u = upper(entry);
  switch (entry_kind()) {
    case Entry::select:
      // An empty entry ends the selection.
      if (entry.empty()) {
        echo(entry);
        return end_select();
      }
      if (select_word(entry)) return;
      // A typed entry after typed selection words ends the selection and
      // goes on to the next prompt.
      end_select();
      // end_select has moved on to another prompt, so the same entry is taken again there; e.g.
      // during MOVE, "ALL" followed by "0,0" picks everything and uses 0,0 as the base point.
      if (state_ != State::select) take(entry);
      return;

    case Entry::point: {
      echo(entry);
      if (u == "NON" || u == "_NON") return;  // object snap off for the next point
      Point p;
      if (point_entry(entry, p)) return point_done(p);
      // Words and empty entries are tried after coordinates; point_word decides what they mean in
      // the current state.
      if (point_word(u)) return;
      out("\n点または有効なオプションを指定してください。");
      return prompt(state_);
    }

    default:
      return value_entry(entry, u);
  }
}

void CommandLine::value_entry(const std::string& entry, const std::string& u) {
  if (state_ == State::text_string && in_place_)
    complete_line();  // typed in the drawing, not on the command line
  else if (state_ != State::idle)
    echo(entry);
  // An invalid value keeps the current state and asks again.
  const auto invalid = [&] {
    out("\n値が無効です。");
    prompt(state_);
  };

  switch (state_) {
    case State::idle:
      // In idle the entry is echoed after a new command prompt. An empty entry repeats
      // last_command_, and does nothing when there is none.
      out("\nコマンド:");
      echo(entry);
      if (!entry.empty())
        start_command(entry);
      else if (!last_command_.empty())
        start_command(last_command_);  // Enter repeats the last command
      return;

    case State::filedia:
      if (entry.empty()) return end_command();
      if (entry == "0" || entry == "1") {
        filedia_ = entry == "0" ? 0 : 1;
        return end_command();
      }
      return invalid();

    case State::dxfout_file:
      file_ = clean_name(entry);
      // An empty name takes the default shown in the prompt.
      if (file_.empty()) file_ = "Drawing1.dxf";
      return prompt(State::dxfout_precision);

    case State::dxfout_precision:
      // O starts object selection; when the selection ends, it goes on to
      // dxfout_precision_after_select.
      if (u == "O") return start_select(SelectFor::dxfout);
      if (entry.empty() || is_number(entry)) {
        export_dxf(file_, drawing_.all_ids());
        return end_command();
      }
      return invalid();

    case State::dxfout_precision_after_select:
      if (entry.empty() || is_number(entry)) {
        export_dxf(file_, selection_);
        return end_command();
      }
      return invalid();

    case State::dxfin_file:
      import_dxf(clean_name(entry), Placement{});
      return end_command();

    case State::layer_option:
      if (entry.empty()) return end_command();
      if (u == "M") return prompt(State::layer_new);
      if (u == "S") return prompt(State::layer_set);
      // ? lists the drawing's layers, one per line, and then asks again.
      if (u == "?") {
        std::string list;
        for (const std::string& l : drawing_.layers()) list += "\n" + l;
        out(list);
      } else {
        out("\n無効なオプションです。");
      }
      return prompt(State::layer_option);

    case State::layer_new:
    case State::layer_set:
      if (!entry.empty()) {
        // M creates the layer when needed; S only switches to a layer that exists. Both return to
        // the option prompt, and only an empty option ends the command.
        if (state_ == State::layer_new || drawing_.has_layer(entry)) {
          drawing_.add_layer(entry);
          drawing_.current_layer = entry;
          event("layer " + entry);
        } else {
          out("\n画層 \"" + entry + "\" が見つかりません。");
        }
      }
      return prompt(State::layer_option);

    case State::insert_name: {
      std::string name = clean_name(entry);
      // A leading * is dropped and the rest is cleaned again.
      if (!name.empty() && name.front() == '*') name = clean_name(name.substr(1));
      if (name.empty()) return end_command();
      file_ = name;
      return prompt(State::insert_point);
    }

    case State::insert_scale:
    case State::insert_rotation:
      // A blank entry takes the defaults, scale 1 and angle 0. The block name is then used as a
      // DXF file name for import_dxf.
      if (!entry.empty() && !is_number(entry)) return invalid();
      if (state_ == State::insert_scale) {
        insert_.scale = entry.empty() ? 1.0 : vb::val(entry);
        return prompt(State::insert_rotation);
      }
      insert_.angle = entry.empty() ? 0.0 : vb::val(entry);
      import_dxf(file_, insert_);
      return end_command();

    case State::ucs_option:
      // An empty entry or W resets the UCS to the world axes.
      if (entry.empty() || u == "W" || u == "_W") {
        ucs_o_ = {}, ucs_x_ = {1, 0, 0}, ucs_y_ = {0, 1, 0}, ucs_z_ = {0, 0, 1};
        event("ucs world");
        return end_command();
      }
      // Only the 3-point option is handled; points_ then collects the origin, the X point and the
      // XY point.
      if (u == "3") {
        points_.clear();
        return prompt(State::ucs_origin);
      }
      out("\n無効なオプションです。");
      return prompt(State::ucs_option);

    case State::circle_radius: {
      // Only a positive number is accepted. The centre's z is dropped.
      if (!is_number(entry) || vb::val(entry) <= 0) return invalid();
      Entity e;
      e.kind = Entity::Kind::circle;
      e.pts = {{points_.at(0).x, points_.at(0).y, 0}};
      e.radius = vb::val(entry);
      add(std::move(e));
      return end_command();
    }

    case State::text_justify:
      // Every option goes on to the middle-point prompt; only M and MC mark the text as
      // middle-aligned.
      making_.middle = u == "M" || u == "MC";
      return prompt(State::text_middle);

    case State::text_height:
      if (!entry.empty() && (!is_number(entry) || vb::val(entry) <= 0)) return invalid();
      making_.height = entry.empty() ? 2.5 : vb::val(entry);
      return prompt(State::text_angle);

    case State::text_angle: {
      if (!entry.empty() && !is_number(entry)) return invalid();
      // The baseline's direction in the current coordinate system, in world terms.
      const double a = (entry.empty() ? 0.0 : vb::val(entry)) * std::numbers::pi / 180;
      // The angle is taken in the UCS; e.g. 90 degrees with the world UCS gives d = (0,1,0), which
      // is the UCS Y axis.
      const Point d{std::cos(a) * ucs_x_.x + std::sin(a) * ucs_y_.x, std::cos(a) * ucs_x_.y + std::sin(a) * ucs_y_.y,
                    std::cos(a) * ucs_x_.z + std::sin(a) * ucs_y_.z};
      making_.direction[0] = d.x, making_.direction[1] = d.y, making_.direction[2] = d.z;
      making_.normal[0] = ucs_z_.x, making_.normal[1] = ucs_z_.y, making_.normal[2] = ucs_z_.z;
      return prompt(State::text_string);
    }

    case State::text_string:
      // An empty string ends the command without adding text.
      if (!entry.empty()) {
        making_.words = entry;
        add(making_);
      }
      return end_command();

    case State::dim_mode:
      // Each option is accepted under these short and long forms.
      if (u == "ALI" || u == "AL" || u == "ALIGNED") {
        points_.clear();
        making_ = Entity{};
        return prompt(State::dim_first);
      }
      if (u == "OB" || u == "OBL" || u == "OBLIQUE") return start_select(SelectFor::oblique);
      if (u == "E" || u == "EXIT") return end_command();
      // An empty entry asks again silently.
      if (!entry.empty()) out("\n不明な寸法記入コマンドです。");
      return prompt(State::dim_mode);

    case State::dim_text:
      making_.words = entry;  // empty: the measured value
      return prompt(State::dim_line);

    case State::dim_oblique:
      if (!entry.empty() && !is_number(entry)) return invalid();
      // Ids that no longer exist, or that are not dimensions, are skipped.
      for (int id : selection_)
        if (Entity* e = drawing_.find(id); e && e->kind == Entity::Kind::dimension) {
          e->oblique = entry.empty() ? 0 : vb::val(entry);
          event("oblique " + std::to_string(id) + " " + vb::cstr(e->oblique));
        }
      return prompt(State::dim_mode);

    case State::lastpoint: {
      Point p;
      // An empty entry keeps the current last point. A value must be a comma-separated point.
      if (!entry.empty()) {
        if (!point_entry(entry, p)) return invalid();
        last_point_ = p;
      }
      return end_command();
    }

    default:
      return;
  }
}

// Text without a comma is never a point. A missing z is taken as 0; e.g. "1,2" gives (1,2,0).
bool CommandLine::point_entry(const std::string& entry, Point& p) const {
  const auto comma = entry.find(',');
  if (comma == std::string::npos) return false;
  const std::string xs = entry.substr(0, comma);
  std::string ys = entry.substr(comma + 1);
  std::string zs;
  const auto second = ys.find(',');
  if (second != std::string::npos) {
    zs = ys.substr(second + 1);
    ys = ys.substr(0, second);
    if (!is_number(zs)) return false;
  }
  if (!is_number(xs) || !is_number(ys)) return false;
  p = {vb::val(xs), vb::val(ys), zs.empty() ? 0.0 : vb::val(zs)};
  return true;
}

bool CommandLine::point_word(const std::string& u) {
  switch (state_) {
    case State::ucs_origin:
    case State::ucs_x_axis:
    case State::ucs_xy_plane: {
      // An empty entry takes the default the prompt shows, built from the first point taken, if
      // any.
      if (!u.empty()) return false;
      const Point base = points_.empty() ? Point{} : points_.front();
      if (state_ == State::ucs_origin) point_done({});
      else if (state_ == State::ucs_x_axis) point_done({base.x + 1, base.y, base.z});
      else point_done({base.x, base.y + 1, base.z});
      return true;
    }
    case State::zoom_first:
      // A view of its own (all, extents, previous ...): the drawing stays as it is.
      if (!u.empty() && u != "A" && u != "C" && u != "D" && u != "E" && u != "P" && u != "S" && u != "W" && u != "O")
        return false;
      end_command();
      return true;
    case State::pline_next:
      // Enter keeps the polyline open. C closes it only when points_ has three or more points.
      if (u.empty() || (u == "C" && points_.size() >= 3)) {
        const bool close = u == "C";
        finish_drawing();
        if (close) {
          // finish_drawing has just added the polyline, so it is the last entity in the drawing.
          Entity& e = *drawing_.find(drawing_.last_id());
          e.closed = true;
        }
        end_command();
        return true;
      }
      // U drops the last point but never the start point.
      if (u == "U" && points_.size() > 1) {
        points_.pop_back();
        prompt(State::pline_next);
        return true;
      }
      return false;
    case State::text_start:
      if (u != "J") return false;
      prompt(State::text_justify);
      return true;
    case State::ellipse_third: {
      // A number entered here is a distance. It becomes the point that far in +Y from the axis
      // centre; e.g. an axis from (0,0) to (4,0) and "1" give (2,1).
      if (!is_number(u)) return false;
      const Point& a = points_.at(0);
      const Point& b = points_.at(1);
      const Point c{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
      point_done(Point{c.x, c.y + vb::val(u), 0});  // the distance, taken from the centre
      return true;
    }
    case State::dim_line:
      if (u != "T") return false;
      prompt(State::dim_text);
      return true;
    case State::dim_first:
    case State::dim_second:
      // Enter at an extension-line prompt goes back to the dimension prompt.
      if (!u.empty()) return false;
      prompt(State::dim_mode);
      return true;
    default:
      // In any other point state, Enter ends the command; e.g. it ends LINE.
      if (!u.empty()) return false;
      end_command();
      return true;
  }
}

// The result is the origin plus the coordinates times the three axes; with the world UCS the point
// is unchanged.
CommandLine::Point CommandLine::to_world(const Point& p) const {
  return {ucs_o_.x + p.x * ucs_x_.x + p.y * ucs_y_.x + p.z * ucs_z_.x,
          ucs_o_.y + p.x * ucs_x_.y + p.y * ucs_y_.y + p.z * ucs_z_.y,
          ucs_o_.z + p.x * ucs_x_.z + p.y * ucs_y_.z + p.z * ucs_z_.z};
}

// Every entity goes on the current layer. The kinds array is indexed by the value of Entity::Kind,
// so its order must follow that enum.
int CommandLine::add(Entity e) {
  e.layer = drawing_.current_layer;
  const int id = drawing_.add(std::move(e));
  const char* kinds[] = {"line", "circle", "arc", "polyline", "ellipse", "text", "dimension"};
  event(std::string("made ") + kinds[static_cast<int>(drawing_.find(id)->kind)] + " " + std::to_string(id));
  return id;
}

void CommandLine::point_done(const Point& entered) {
  // last_point_ and the insert, move, ID and DIST results use the entered coordinates; the drawing
  // states use the world point w.
  last_point_ = entered;
  const Point w = to_world(entered);
  const double x = entered.x, y = entered.y, z = entered.z;
  switch (state_) {
    case State::insert_point:
      insert_.dx = x;
      insert_.dy = y;
      return prompt(State::insert_scale);
    case State::move_base:
      base_x_ = x;
      base_y_ = y;
      return prompt(State::move_to);
    case State::move_to:
      drawing_.place(selection_, Placement{x - base_x_, y - base_y_, 1, 0});
      event("moved " + std::to_string(selection_.size()) + " by " + vb::cstr(x - base_x_) + "," +
            vb::cstr(y - base_y_));
      return end_command();
    case State::id_point:
      out("\nX = " + f4(x) + "     Y = " + f4(y) + "     Z = " + f4(z));
      return end_command();
    case State::dist_first:
      base_x_ = x;
      base_y_ = y;
      return prompt(State::dist_second);
    case State::dist_second: {
      const double dx = x - base_x_, dy = y - base_y_;
      // The angle is moved into 0 to 360; e.g. (0,0) to (0,-1) gives -90, which becomes 270.
      double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
      if (angle < 0) angle += 360.0;
      out("\n距離 = " + f4(std::hypot(dx, dy)) + ",  XY 平面上の角度 = " + vb::fixed(angle, 0) + ",  XY 平面からの角度 = 0");
      out("\nX = " + f4(dx) + ",  Y = " + f4(dy) + ",  Z = " + f4(0.0));
      return end_command();
    }
    case State::ucs_origin:
    case State::ucs_x_axis:
      // points_ holds the UCS points in world coordinates.
      points_.push_back(w);
      return prompt(state_ == State::ucs_origin ? State::ucs_x_axis : State::ucs_xy_plane);
    case State::ucs_xy_plane: {
      // The new axes: X towards the second point, Z square to the plane of all three.
      const Point o = points_.at(0), a = points_.at(1);
      Point ux{a.x - o.x, a.y - o.y, a.z - o.z};
      const Point v{w.x - o.x, w.y - o.y, w.z - o.z};
      // Z is the cross product of the X direction and the third point's offset.
      Point uz{ux.y * v.z - ux.z * v.y, ux.z * v.x - ux.x * v.z, ux.x * v.y - ux.y * v.x};
      const double lx = std::sqrt(ux.x * ux.x + ux.y * ux.y + ux.z * ux.z);
      const double lz = std::sqrt(uz.x * uz.x + uz.y * uz.y + uz.z * uz.z);
      // Coincident or collinear points give a zero-length axis, and the UCS is left as it was.
      if (lx < 1e-12 || lz < 1e-12) {
        out("\n点が一直線上にあります。");
        return end_command();
      }
      ux = {ux.x / lx, ux.y / lx, ux.z / lx};
      uz = {uz.x / lz, uz.y / lz, uz.z / lz};
      ucs_o_ = o, ucs_x_ = ux, ucs_z_ = uz;
      // Y = Z x X; it is already unit length because Z and X are unit vectors at right angles.
      ucs_y_ = {uz.y * ux.z - uz.z * ux.y, uz.z * ux.x - uz.x * ux.z, uz.x * ux.y - uz.y * ux.x};
      event("ucs 3 points");
      return end_command();
    }
    case State::zoom_first:
      return prompt(State::zoom_second);
    case State::zoom_second:
      return end_command();
    case State::pline_start:
      // The first point starts points_ over.
      points_ = {w};
      out("\n現在の線幅は 0.0000 です。");
      return prompt(State::pline_next);
    case State::pline_next:
      points_.push_back(w);
      return prompt(State::pline_next);
    case State::line_first:
      points_ = {w};
      return prompt(State::line_next);
    case State::line_next: {
      Entity e;
      e.kind = Entity::Kind::line;
      // Each segment becomes its own line from the previous point; z is dropped.
      e.pts = {{points_.back().x, points_.back().y, 0}, {w.x, w.y, 0}};
      add(std::move(e));
      points_.push_back(w);
      return prompt(State::line_next);
    }
    case State::circle_center:
      points_ = {w};
      return prompt(State::circle_radius);
    case State::ellipse_first:
    case State::ellipse_second:
      if (state_ == State::ellipse_first) points_.clear();
      points_.push_back(w);
      return prompt(state_ == State::ellipse_first ? State::ellipse_second : State::ellipse_third);
    case State::ellipse_third: {
      // The other half axis runs from the centre to the point.
      const Point a = points_.at(0), b = points_.at(1);
      const Point c{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
      const double half = std::hypot(b.x - a.x, b.y - a.y) / 2, other = std::hypot(w.x - c.x, w.y - c.y);
      Entity e;
      e.kind = Entity::Kind::ellipse;
      e.pts = {{c.x, c.y, 0}};
      // The longer half axis becomes the major axis. For an axis from (0,0) to (4,0), the point
      // (2,1) gives major (2,0) and ratio 0.5. The point (2,3) gives the axis turned a quarter
      // turn and scaled to (0,3), with ratio 2/3.
      const bool first_major = half >= other;
      const double ux = (b.x - a.x) / 2, uy = (b.y - a.y) / 2;
      e.major_x = first_major ? ux : -uy * other / half;
      e.major_y = first_major ? uy : ux * other / half;
      e.ratio = first_major ? other / half : half / other;
      add(std::move(e));
      return end_command();
    }
    case State::text_start:
    case State::text_middle:
      making_.kind = Entity::Kind::text;
      making_.pts = {{w.x, w.y, 0}};
      making_.z = w.z;
      // At text_middle, middle keeps the value set by the justify option.
      if (state_ == State::text_start) making_.middle = false;
      return prompt(State::text_height);
    case State::dim_first:
    case State::dim_second:
      points_.push_back(w);
      return prompt(state_ == State::dim_first ? State::dim_second : State::dim_line);
    case State::dim_line: {
      Entity e;
      e.kind = Entity::Kind::dimension;
      // The dimension line point comes first, then the two extension origins.
      e.pts = {{w.x, w.y, 0}, {points_.at(0).x, points_.at(0).y, 0}, {points_.at(1).x, points_.at(1).y, 0}};
      e.words = making_.words;
      add(std::move(e));
      // The dimension prompt returns, so DIM keeps running until E or EXIT.
      return prompt(State::dim_mode);
    }
    default:
      return;
  }
}

// ---- commands -----------------------------------------------------------------

void CommandLine::start_command(const std::string& word) {
  // Leading underscores are dropped, so "_LINE" runs LINE.
  std::string name = upper(word);
  while (!name.empty() && name.front() == '_') name.erase(0, 1);
  // A word listed as unknown leaves name empty, so no command matches it. The end, busy and mute
  // checks still see the word itself.
  if (settings_.unknown.count(upper(word)) || settings_.unknown.count(name)) name.clear();
  const auto listed = [&](const std::set<std::string>& words) { return words.count(upper(word)) || words.count(name); };
  if (listed(settings_.ends)) {
    // Closing: nothing typed is taken any more.
    event("ending at " + word);
    // ended_ makes type drop any further input.
    ended_ = true;
    queue_.clear();
    if (on_end) on_end();
    return end_command();
  }
  for (const std::string& w : {upper(word), name})
    if (const auto b = settings_.busy.find(w); b != settings_.busy.end() && on_busy) {
      event("busy at " + word + " for " + std::to_string(b->second) + " ms");
      on_busy(b->second);
      break;
    }
  // Muting happens once: the text as it stands is saved in muted_text_, and later mute words
  // change nothing.
  if (listed(settings_.mute) && !muted_) {
    muted_ = true;
    muted_text_ = text_;
    event("muted at " + word);
  }
  command_ = name;
  // Each test calls known only when the name matched, so last_command_ changes only for recognised
  // commands, and Enter never repeats an unknown word.
  const auto known = [&] {
    last_command_ = word;
    return true;
  };
  if (name == "FILEDIA" && known()) return prompt(State::filedia);
  if (name == "DXFOUT" && known()) return prompt(State::dxfout_file);
  if (name == "DXFIN" && known()) return prompt(State::dxfin_file);
  if (name == "SELECT" && known()) return start_select(SelectFor::select_command);
  if ((name == "-LAYER" || name == "LAYER") && known()) {
    // The layer command without the dash stands for the old versions' layer
    // dialog: it shows no prompts and takes the same entries.
    layer_silent_ = name == "LAYER";
    return prompt(State::layer_option);
  }
  if (name == "-INSERT" && known()) {
    insert_ = Placement{};
    return prompt(State::insert_name);
  }
  if (name == "MOVE" && known()) return start_select(SelectFor::move);
  if (name == "ID" && known()) return prompt(State::id_point);
  if (name == "DIST" && known()) return prompt(State::dist_first);
  if (name == "UCS" && known()) {
    // The UCS counts as world when the origin is 0 and Z points straight up; the X and Y axes are
    // not checked.
    const bool world = ucs_o_.x == 0 && ucs_o_.y == 0 && ucs_o_.z == 0 && ucs_z_.z == 1;
    out(std::string("\n現在の UCS 名: ") + (world ? "*ワールド*" : "*名前なし*"));
    return prompt(State::ucs_option);
  }
  if (name == "ZOOM" && known()) return prompt(State::zoom_first);
  if (name == "PLINE" && known()) {
    points_.clear();
    return prompt(State::pline_start);
  }
  if (name == "LINE" && known()) return prompt(State::line_first);
  if (name == "ERASE" && known()) return start_select(SelectFor::erase);
  if (name == "CIRCLE" && known()) return prompt(State::circle_center);
  if (name == "ELLIPSE" && known()) return prompt(State::ellipse_first);
  if (name == "TEXT" && known()) {
    making_ = Entity{};
    making_.kind = Entity::Kind::text;
    return prompt(State::text_start);
  }
  if (name == "DIM" && known()) return prompt(State::dim_mode);
  if (name == "LASTPOINT" && known()) return prompt(State::lastpoint);
  out("\nそのようなコマンド \"" + word + "\" はありません。");
  event("unknown " + word);
  end_command();
}

void CommandLine::start_select(SelectFor purpose) {
  // The new selection starts empty, while previous_ keeps the last one for P.
  select_for_ = purpose;
  selection_.clear();
  removing_ = single_ = typed_selected_ = false;
  prompt(State::select);
}

bool CommandLine::select_word(const std::string& word) {
  const std::string u = upper(word);
  if (!is_select_word(u)) return false;
  echo(word);
  // R and A switch the mode used by later picks.
  if (u == "R" || u == "A") {
    removing_ = u == "R";
  } else if (u == "SI") {
    single_ = true;
  } else if (u == "?") {
    out("\n*無効な選択*\n次のいずれかを入力:\n  窓(W)/最後(L)/交差(C)/ボックス(BOX)/すべて(ALL)/除外(R)/追加(A)/直前(P)/1 つ(SI)");
  } else {
    const int last = drawing_.last_id();
    // ALL picks every id, L the last id (nothing when last_id is 0), and P the previous selection.
    pick(u == "ALL" ? drawing_.all_ids() : u == "L" ? (last ? std::vector<int>{last} : std::vector<int>{}) : previous_);
    // After a typed pick, pump lets further typed entries through to take.
    typed_selected_ = true;
    if (single_) {
      end_select();
      return true;
    }
  }
  prompt(State::select);
  return true;
}

void CommandLine::pick(const std::vector<int>& ids) {
  int found = 0;
  for (int id : ids) {
    // Every existing id is counted, even one that is already selected or that is not there to
    // remove.
    if (!drawing_.find(id)) continue;
    ++found;
    const auto at = std::find(selection_.begin(), selection_.end(), id);
    if (removing_ && at != selection_.end()) selection_.erase(at);
    if (!removing_ && at == selection_.end()) selection_.push_back(id);
  }
  out(" 検出数: " + std::to_string(found));
}

void CommandLine::end_select() {
  // previous_ is replaced only by a non-empty selection.
  if (!selection_.empty()) previous_ = selection_;
  removing_ = single_ = typed_selected_ = false;
  switch (select_for_) {
    case SelectFor::select_command:
      event("selected " + std::to_string(selection_.size()));
      return end_command();
    case SelectFor::dxfout:
      return prompt(State::dxfout_precision_after_select);
    case SelectFor::move:
      if (selection_.empty()) return end_command();
      return prompt(State::move_base);
    case SelectFor::erase:
      // The event reports the count that drawing_.erase returns.
      event("erased " + std::to_string(drawing_.erase(selection_)));
      return end_command();
    case SelectFor::oblique:
      if (selection_.empty()) return prompt(State::dim_mode);
      return prompt(State::dim_oblique);
  }
}

// ---- the scripted user --------------------------------------------------------

bool CommandLine::perform(const UserAction& action) {
  // Nothing is done, and false is returned, while typed input is due.
  if (!waiting_for_user()) return false;
  switch (action.kind) {
    case UserAction::Kind::cancel:
      event("user " + action.describe());
      // A cancel also drops anything still queued.
      queue_.clear();
      finish_drawing();
      out(" *キャンセル*");
      end_command();
      return true;
    case UserAction::Kind::select:
      if (state_ != State::select) return false;
      event("user " + action.describe());
      // Each pick shows the prompt again; Enter (or the single pick) ends it.
      if (!action.ids.empty()) {
        pick(action.ids);
        // After a single pick the prompt is not shown again. A select action always ends the
        // selection.
        if (!single_) prompt(State::select);
      }
      complete_line();
      end_select();
      break;
    case UserAction::Kind::point:
      if (entry_kind() != Entry::point) return false;
      event("user " + action.describe());
      complete_line();
      point_done({action.x, action.y, action.z});
      break;
    case UserAction::Kind::enter:
      if (entry_kind() == Entry::select) return false;
      event("user " + action.describe());
      // A text is typed in the drawing, anything else on the command line.
      in_place_ = state_ == State::text_string;
      take(action.text);
      in_place_ = false;
      break;
    case UserAction::Kind::stall:
      return false;  // the stand-in itself hangs
  }
  // Typed entries queued behind the answered prompt can now go on.
  pump();
  return true;
}

// ---- files ----------------------------------------------------------------------

std::filesystem::path CommandLine::file_path(std::string name, bool add_dxf) const {
  const std::string u = upper(name);
  // ".dxf" is added unless the name already ends in .DXF in any case; e.g. "a" becomes a.dxf.
  // Relative names resolve under settings_.folder.
  if (add_dxf && (u.size() < 4 || u.substr(u.size() - 4) != ".DXF")) name += ".dxf";
  std::filesystem::path p(name);
  return p.is_absolute() ? p : settings_.folder / p;
}

void CommandLine::export_dxf(const std::string& name, const std::vector<int>& ids) {
  std::vector<const Entity*> objects;
  for (int id : ids)
    if (const Entity* e = drawing_.find(id)) objects.push_back(e);
  const std::string dxf = write_dxf(objects, settings_.acadver);
  // The CP932 conversion may fail; then nothing is written and the error line is shown.
  std::optional<std::string> bytes = settings_.utf8_files ? std::optional<std::string>(dxf) : text::utf8_to_cp932(dxf);
  const auto path = file_path(name, true);
  if (!bytes || !text::write_bytes_atomic(path, *bytes)) {
    out("\nファイル \"" + path.string() + "\" に書き込めません。");
    return;
  }
  event("exported " + std::to_string(objects.size()) + " " + path.string());
}

bool CommandLine::import_dxf(const std::string& name, const Placement& placement) {
  const auto path = file_path(name, true);
  std::string bytes;
  if (!text::read_bytes(path, bytes)) {
    out("\nファイル \"" + path.string() + "\" が見つかりません。");
    return false;
  }
  // The system's files are CP932; a file that is not is taken as UTF-8.
  const std::string dxf = text::cp932_to_utf8(bytes).value_or(bytes);
  int n = 0;
  // Each entity is placed and then added straight to drawing_, not through add, so it keeps the
  // layer from the file and no "made" event is raised.
  for (Entity e : read_dxf(dxf)) {
    place_entity(e, placement);
    drawing_.add(std::move(e));
    ++n;
  }
  event("imported " + std::to_string(n) + " " + path.string());
  return true;
}

}  // namespace lmx::standin
