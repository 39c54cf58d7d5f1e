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

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// A file or block name as entered: blanks around it and double quotes dropped.
std::string clean_name(std::string_view s) {
  std::string t = trim(s);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = trim(t.substr(1, t.size() - 2));
  return t;
}

bool is_number(std::string_view s) { return vb::is_numeric(s); }

std::string format(const char* fmt, double a, double b = 0, double c = 0, double d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

bool is_select_word(const std::string& entry) {
  const std::string u = upper(entry);
  return u == "ALL" || u == "P" || u == "R" || u == "A" || u == "SI" || u == "?";
}

}  // namespace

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
  }
  return {};
}

CommandLine::CommandLine(Drawing& drawing, CommandLineSettings settings)
    : drawing_(drawing), settings_(std::move(settings)) {}

// ---- text -------------------------------------------------------------------

void CommandLine::out(std::string_view s) {
  text_ += s;
  ++version_;
  if (text_.size() > 2 * kTextKeep) {
    std::size_t cut = text_.size() - kTextKeep;
    while (cut < text_.size() && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) ++cut;
    text_.erase(0, cut);
  }
  if (on_output) on_output(s);
}

void CommandLine::event(std::string_view s) {
  if (on_event) on_event(s);
}

void CommandLine::echo(std::string_view entry) {
  if (!entry.empty()) out(" " + std::string(entry));
}

void CommandLine::prompt(State s) {
  state_ = s;
  const char* p = nullptr;
  switch (s) {
    case State::idle: return;
    case State::filedia: out("\nFILEDIA の新しい値を入力 <" + std::to_string(filedia_) + ">:"); return;
    case State::dxfout_file: p = "ファイル名を入力 <Drawing1.dxf>:"; break;
    case State::dxfout_precision:
      p = "精度の小数点以下の桁数を入力 (0 から 16) または [オブジェクト(O)/バイナリ(B)] <16>:";
      break;
    case State::dxfout_precision_after_select: p = "精度の小数点以下の桁数を入力 (0 から 16) または [バイナリ(B)] <16>:"; break;
    case State::dxfin_file: p = "ファイル名を入力:"; break;
    case State::layer_option:
    case State::layer_new:
    case State::layer_set:
      if (layer_silent_) return;
      if (s == State::layer_option) p = "オプションを入力 [?/作成(M)/設定(S)]:";
      if (s == State::layer_new) return out("\n新しい現在の画層名を入力 <" + drawing_.current_layer + ">:");
      if (s == State::layer_set) return out("\n現在の画層にする画層名を入力 <" + drawing_.current_layer + ">:");
      break;
    case State::insert_name: p = "ブロック名を入力 または [?]:"; break;
    case State::insert_point: p = "挿入位置を指定:"; break;
    case State::insert_scale: p = "尺度を指定 <1>:"; break;
    case State::insert_rotation: p = "回転角度を指定 <0>:"; break;
    case State::move_base: p = "基点を指定 または [移動距離(D)] <移動距離>:"; break;
    case State::move_to: p = "目的点を指定 または <1 点目を移動距離として使用>:"; break;
    case State::id_point: p = "点を指定:"; break;
    case State::dist_first: p = "1 点目を指定:"; break;
    case State::dist_second: p = "2 点目を指定:"; break;
    case State::select: p = removing_ ? "除外するオブジェクトを選択:" : "オブジェクトを選択:"; break;
  }
  out("\n" + std::string(p));
}

// ---- typed input ------------------------------------------------------------

CommandLine::Entry CommandLine::entry_kind() const {
  switch (state_) {
    case State::dxfout_file:
    case State::dxfin_file:
    case State::insert_name:
      return Entry::text;
    case State::select:
      return Entry::select;
    case State::insert_point:
    case State::move_base:
    case State::move_to:
    case State::id_point:
    case State::dist_first:
    case State::dist_second:
      return Entry::point;
    default:
      return Entry::value;
  }
}

bool CommandLine::next_entry(std::string& entry, std::size_t& length) const {
  const bool blank_ends = entry_kind() != Entry::text;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const char c = queue_[i];
    if (c == kEsc) return false;
    if (c == '\r' || c == '\n') {
      entry = queue_.substr(0, i);
      length = i + 1;
      if (c == '\r' && length < queue_.size() && queue_[length] == '\n') ++length;
      return true;
    }
    if (c == ' ' && blank_ends) {
      entry = queue_.substr(0, i);
      length = i + 1;
      if (length < queue_.size() && queue_[length] == '\r') ++length;  // one Enter, not two
      return true;
    }
  }
  return false;
}

void CommandLine::type(std::string_view chars) {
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
      escape();
      continue;
    }
    if (state_ == State::select && !typed_selected_ && !entry.empty() && !is_select_word(entry))
      return;  // the user's selection: typed entries wait until it ends
    queue_.erase(0, length);
    take(entry);
  }
}

bool CommandLine::waiting_for_user() const {
  if (!queue_.empty() && queue_.front() == kEsc) return false;
  switch (entry_kind()) {
    case Entry::select: {
      if (typed_selected_) return false;
      std::string entry;
      std::size_t length = 0;
      if (queue_.empty()) return true;
      if (!next_entry(entry, length)) return queue_.find(kEsc) == std::string::npos;
      return !entry.empty() && !is_select_word(entry);
    }
    case Entry::point:
      return queue_.empty();
    default:
      return false;
  }
}

void CommandLine::escape() {
  out(state_ == State::idle ? "\nコマンド: *キャンセル*" : " *キャンセル*");
  event("cancelled " + (command_.empty() ? std::string("-") : command_));
  end_command();
}

void CommandLine::end_command() {
  state_ = State::idle;
  command_.clear();
  layer_silent_ = false;
  removing_ = single_ = typed_selected_ = false;
}

void CommandLine::take(const std::string& entry) {
  const std::string u = upper(entry);
  switch (state_) {
    case State::idle:
      out("\nコマンド:");
      echo(entry);
      if (!entry.empty()) start_command(entry);
      return;

    case State::filedia:
      echo(entry);
      if (entry.empty()) return end_command();
      if (entry == "0" || entry == "1") {
        filedia_ = entry == "0" ? 0 : 1;
        return end_command();
      }
      out("\n値が無効です。");
      return prompt(State::filedia);

    case State::dxfout_file:
      echo(entry);
      file_ = clean_name(entry);
      if (file_.empty()) file_ = "Drawing1.dxf";
      return prompt(State::dxfout_precision);

    case State::dxfout_precision:
      echo(entry);
      if (u == "O") return start_select(SelectFor::dxfout);
      if (entry.empty() || is_number(entry)) {
        export_dxf(file_, drawing_.all_ids());
        return end_command();
      }
      out("\n値が無効です。");
      return prompt(State::dxfout_precision);

    case State::dxfout_precision_after_select:
      echo(entry);
      if (entry.empty() || is_number(entry)) {
        export_dxf(file_, selection_);
        return end_command();
      }
      out("\n値が無効です。");
      return prompt(State::dxfout_precision_after_select);

    case State::dxfin_file:
      echo(entry);
      import_dxf(clean_name(entry), Placement{});
      return end_command();

    case State::layer_option:
      echo(entry);
      if (entry.empty()) return end_command();
      if (u == "M") return prompt(State::layer_new);
      if (u == "S") return prompt(State::layer_set);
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
      echo(entry);
      if (!entry.empty()) {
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
      echo(entry);
      std::string name = clean_name(entry);
      if (!name.empty() && name.front() == '*') name = clean_name(name.substr(1));
      if (name.empty()) return end_command();
      file_ = name;
      return prompt(State::insert_point);
    }

    case State::insert_scale:
    case State::insert_rotation: {
      echo(entry);
      if (!entry.empty() && !is_number(entry)) {
        out("\n値が無効です。");
        return prompt(state_);
      }
      if (state_ == State::insert_scale) {
        insert_.scale = entry.empty() ? 1.0 : vb::val(entry);
        return prompt(State::insert_rotation);
      }
      insert_.angle = entry.empty() ? 0.0 : vb::val(entry);
      import_dxf(file_, insert_);
      return end_command();
    }

    case State::insert_point:
    case State::move_base:
    case State::move_to:
    case State::id_point:
    case State::dist_first:
    case State::dist_second: {
      echo(entry);
      if (u == "NON" || u == "_NON") return;  // object snap off for the next point
      if (entry.empty()) return end_command();
      double x = 0, y = 0;
      if (!point_entry(entry, x, y)) {
        out("\n点または有効なオプションを指定してください。");
        return prompt(state_);
      }
      return point_done(x, y, 0);
    }

    case State::select:
      if (entry.empty()) {
        echo(entry);
        return end_select();
      }
      if (select_word(entry)) return;
      // A typed entry after typed selection words ends the selection and
      // goes on to the next prompt.
      end_select();
      if (state_ != State::select) take(entry);
      return;
  }
}

bool CommandLine::point_entry(const std::string& entry, double& x, double& y) {
  const auto comma = entry.find(',');
  if (comma == std::string::npos) return false;
  const std::string xs = entry.substr(0, comma);
  std::string ys = entry.substr(comma + 1);
  const auto second = ys.find(',');
  if (second != std::string::npos) {
    if (!is_number(ys.substr(second + 1))) return false;
    ys = ys.substr(0, second);
  }
  if (!is_number(xs) || !is_number(ys)) return false;
  x = vb::val(xs);
  y = vb::val(ys);
  return true;
}

void CommandLine::point_done(double x, double y, double z) {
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
      out(format("\nX = %.4f     Y = %.4f     Z = %.4f", x, y, z));
      return end_command();
    case State::dist_first:
      base_x_ = x;
      base_y_ = y;
      return prompt(State::dist_second);
    case State::dist_second: {
      const double dx = x - base_x_, dy = y - base_y_;
      double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
      if (angle < 0) angle += 360.0;
      out(format("\n距離 = %.4f,  XY 平面上の角度 = %.0f,  XY 平面からの角度 = 0", std::hypot(dx, dy), angle));
      out(format("\nX = %.4f,  Y = %.4f,  Z = %.4f", dx, dy, 0.0));
      return end_command();
    }
    default:
      return;
  }
}

// ---- commands -----------------------------------------------------------------

void CommandLine::start_command(const std::string& word) {
  std::string name = upper(word);
  while (!name.empty() && name.front() == '_') name.erase(0, 1);
  if (settings_.unknown.count(upper(word)) || settings_.unknown.count(name)) name.clear();
  command_ = name;
  if (name == "FILEDIA") return prompt(State::filedia);
  if (name == "DXFOUT") return prompt(State::dxfout_file);
  if (name == "DXFIN") return prompt(State::dxfin_file);
  if (name == "SELECT") return start_select(SelectFor::select_command);
  if (name == "-LAYER" || name == "LAYER") {
    // The layer command without the dash stands for the old versions' layer
    // dialog: it shows no prompts and takes the same entries.
    layer_silent_ = name == "LAYER";
    return prompt(State::layer_option);
  }
  if (name == "-INSERT") {
    insert_ = Placement{};
    return prompt(State::insert_name);
  }
  if (name == "MOVE") return start_select(SelectFor::move);
  if (name == "ID") return prompt(State::id_point);
  if (name == "DIST") return prompt(State::dist_first);
  out("\nそのようなコマンド \"" + word + "\" はありません。");
  event("unknown " + word);
  end_command();
}

void CommandLine::start_select(SelectFor purpose) {
  select_for_ = purpose;
  selection_.clear();
  removing_ = single_ = typed_selected_ = false;
  prompt(State::select);
}

bool CommandLine::select_word(const std::string& word) {
  const std::string u = upper(word);
  if (!is_select_word(u)) return false;
  echo(word);
  if (u == "R" || u == "A") {
    removing_ = u == "R";
  } else if (u == "SI") {
    single_ = true;
  } else if (u == "?") {
    out("\n*無効な選択*\n次のいずれかを入力:\n  窓(W)/最後(L)/交差(C)/ボックス(BOX)/すべて(ALL)/除外(R)/追加(A)/直前(P)/1 つ(SI)");
  } else {
    pick(u == "ALL" ? drawing_.all_ids() : previous_);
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
    if (!drawing_.find(id)) continue;
    ++found;
    const auto at = std::find(selection_.begin(), selection_.end(), id);
    if (removing_ && at != selection_.end()) selection_.erase(at);
    if (!removing_ && at == selection_.end()) selection_.push_back(id);
  }
  out(" 検出数: " + std::to_string(found));
}

void CommandLine::end_select() {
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
  }
}

// ---- the scripted user --------------------------------------------------------

bool CommandLine::perform(const UserAction& action) {
  if (!waiting_for_user()) return false;
  switch (action.kind) {
    case UserAction::Kind::cancel:
      event("user " + action.describe());
      queue_.clear();
      out(" *キャンセル*");
      end_command();
      return true;
    case UserAction::Kind::select:
      if (state_ != State::select) return false;
      event("user " + action.describe());
      if (!action.ids.empty()) pick(action.ids);
      if (state_ == State::select) end_select();
      break;
    case UserAction::Kind::point:
      if (entry_kind() != Entry::point) return false;
      event("user " + action.describe());
      point_done(action.x, action.y, action.z);
      break;
  }
  pump();
  return true;
}

// ---- files ----------------------------------------------------------------------

std::filesystem::path CommandLine::file_path(std::string name, bool add_dxf) const {
  const std::string u = upper(name);
  if (add_dxf && (u.size() < 4 || u.substr(u.size() - 4) != ".DXF")) name += ".dxf";
  std::filesystem::path p(name);
  return p.is_absolute() ? p : settings_.folder / p;
}

void CommandLine::export_dxf(const std::string& name, const std::vector<int>& ids) {
  std::vector<const Entity*> objects;
  for (int id : ids)
    if (const Entity* e = drawing_.find(id)) objects.push_back(e);
  const std::string dxf = write_dxf(objects, settings_.acadver);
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
  for (Entity e : read_dxf(dxf)) {
    place_entity(e, placement);
    drawing_.add(std::move(e));
    ++n;
  }
  event("imported " + std::to_string(n) + " " + path.string());
  return true;
}

}  // namespace lmx::standin
