/*
 * Reads a scenario file line by line. Blank lines and lines whose first word starts with # are
 * passed over. The first word picks a setting, an object or a user action, and the first bad line
 * stops reading with an error naming the file and line. Relative file names are taken from the
 * scenario file's folder. Objects gathered so far decide what "select drawing" picks, and any line
 * that is no setting becomes the scripted user's next action. The version word also chooses the
 * window titles and the $ACADVER value through the lookups here.
 */
#include "testing/acad_standin/scenario.h"

#include <optional>
#include <sstream>

#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::standin {
namespace fs = std::filesystem;
namespace {

// Splits at any whitespace, so a run of blanks counts as one gap.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Needs count numeric words starting at index from, each appended to out; a failing call may leave
// the earlier ones there. For example, "point 1 2" with from 1 and count 2 appends 1 and 2.
bool numbers(const std::vector<std::string>& w, std::size_t from, std::size_t count, std::vector<double>& out) {
  if (w.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!vb::is_numeric(w[i])) return false;
    out.push_back(vb::val(w[i]));
  }
  return true;
}

// Any other word leaves out unchanged and returns false.
bool on_off(const std::string& s, bool& out) {
  if (s == "on" || s == "yes" || s == "1") return out = true, true;
  if (s == "off" || s == "no" || s == "0") return out = false, true;
  return false;
}

// The text after the first word, blanks around it dropped.
std::string rest_of(const std::string& line) {
  // For "title  My  Drawing " this gives "My  Drawing": blanks inside the value stay.
  const auto start = line.find_first_not_of(" \t");
  const auto gap = line.find_first_of(" \t", start);
  // A single word has no rest.
  if (gap == std::string::npos) return {};
  const auto value = line.find_first_not_of(" \t", gap);
  if (value == std::string::npos) return {};
  return line.substr(value, line.find_last_not_of(" \t") - value + 1);
}

// A user action from its words (select, point, enter, cancel, stall); `line`
// gives the text of an enter. "select drawing" picks the `objects` objects
// of the drawing so far. nullopt with the reason when the words make none.
std::optional<UserAction> user_action(const std::vector<std::string>& w, const std::string& line,
                                      std::size_t objects, std::string& why) {
  std::vector<double> v;
  UserAction a;
  const std::string key = w.empty() ? std::string() : w[0];
  if (key == "select") {
    a.kind = UserAction::Kind::select;
    // Numbers 1 to objects, the count read so far, so objects listed after this line are not
    // picked.
    if (w.size() == 2 && w[1] == "drawing") {
      for (std::size_t id = 1; id <= objects; ++id) a.ids.push_back(static_cast<int>(id));
      return a;
    }
    // Numbers are truncated to int; a bare "select" gives an empty selection.
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (!vb::is_numeric(w[i])) return why = "select needs object numbers or drawing", std::nullopt;
      a.ids.push_back(static_cast<int>(vb::val(w[i])));
    }
  } else if (key == "point") {
    // Two numbers are required and a third is optional; more than four words are refused, e.g.
    // "point 1 2 3 4".
    if (!(numbers(w, 1, 2, v) && (w.size() == 3 || numbers(w, 3, 1, v))) || w.size() > 4)
      return why = "point needs x y [z]", std::nullopt;
    a.kind = UserAction::Kind::point;
    a.x = v[0], a.y = v[1], a.z = v.size() > 2 ? v[2] : 0;
  } else if (key == "enter") {
    a.kind = UserAction::Kind::enter;
    a.text = rest_of(line);
  } else if (key == "stall") {
    a.kind = UserAction::Kind::stall;
  } else if (key != "cancel") {  // a cancel is the default action
    return why = "unknown line " + key, std::nullopt;
  }
  return a;
}

}  // namespace

std::string main_title(const std::string& version) {
  if (version == "R14") return "AutoCAD - [Drawing.dwg]";
  if (version == "2007") return "AutoCAD 2007 - [Drawing1.dwg]";
  if (version == "MEC") return "AutoCAD Mechanical - [Drawing1.dwg]";
  if (version == "LT") return "AutoCAD LT 98 - [Drawing1.dwg]";
  if (version == "LT2000") return "AutoCAD LT 2000 - [Drawing1.dwg]";
  // Versions with no title of their own, 2000 among them, get this one.
  return "AutoCAD 2000 - [Drawing1.dwg]";
}

std::string text_window_title(const std::string& version) {
  if (version == "LT2000") return "AutoCAD LT テキスト ウィンドウ - Drawing1.dwg";
  return "AutoCAD テキスト ウィンドウ - Drawing1.dwg";
}

std::string acadver_of(const std::string& version) {
  if (version == "R14" || version == "LT") return "AC1014";
  if (version == "2007") return "AC1021";
  // 2000, MEC and LT2000 all end here.
  return "AC1015";
}

std::optional<Scenario> read_scenario(const fs::path& file, std::string& error) {
  std::string content;
  if (!text::read_bytes(file, content, &error)) return std::nullopt;
  const fs::path folder = fs::absolute(file).parent_path();
  // Absolute paths are kept as given.
  const auto resolve = [&](const std::string& p) { return fs::path(p).is_absolute() ? fs::path(p) : folder / p; };

  Scenario s;
  bool unicode_given = false;
  int n = 0;
  for (const std::string& line : text::split_lines(content)) {
    ++n;
    const auto w = words(line);
    // w[0] is never empty because words drops blanks, so its first character can be read.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& key = w[0];
    const auto bad = [&](const std::string& why) {
      error = file.string() + ":" + std::to_string(n) + ": " + why;
      return std::nullopt;
    };
    std::vector<double> v;
    if (key == "version") {
      if (w.size() != 2) return bad("version needs one word");
      static const std::set<std::string> known = {"R14", "2000", "2007", "MEC", "LT", "LT2000"};
      if (!known.count(w[1])) return bad("unknown version " + w[1]);
      s.version = w[1];
    } else if (key == "title") {
      s.title = rest_of(line);
    } else if (key == "unicode" || key == "iconic") {
      bool b = false;
      if (w.size() != 2 || !on_off(w[1], b)) return bad(key + " needs on or off");
      (key == "unicode" ? s.unicode : s.iconic) = b;
      // Remembered so that an explicit unicode line for 2007 is not overridden after the loop.
      unicode_given = unicode_given || key == "unicode";
    } else if (key == "unknown" || key == "end" || key == "mute") {
      if (w.size() != 2) return bad(key + " needs one command word");
      std::string u = w[1];
      // Only ASCII letters are upper-cased, since the command line's word sets are upper case.
      for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      (key == "unknown" ? s.unknown : key == "end" ? s.ends : s.mute).insert(u);
    } else if (key == "busy") {
      // "busy SAVE 500" gives 500 ms; a fraction is truncated, so 2.7 gives 2.
      if (w.size() != 3 || !numbers(w, 2, 1, v) || v[0] < 0) return bad("busy needs a command word and milliseconds");
      std::string u = w[1];
      for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      s.busy[u] = static_cast<int>(v[0]);
    } else if (key == "typed") {
      if (w.size() < 2) return bad("typed needs what the user typed");
      s.typed.push_back(rest_of(line));
    } else if (key == "typed_after") {
      if (w.size() < 3) return bad("typed_after needs a word and what the user typed");
      s.typed_after.push_back({w[1], rest_of(rest_of(line))});
    } else if (key == "pause" || key == "unread_pause") {
      if (!numbers(w, 1, 1, v) || v[0] < 0) return bad(key + " needs milliseconds");
      (key == "pause" ? s.pause_ms : s.unread_pause_ms) = static_cast<int>(v[0]);
    } else if (key == "log" || key == "dump") {
      if (w.size() < 2) return bad(key + " needs a file");
      (key == "log" ? s.log : s.dump) = resolve(rest_of(line));
    } else if (key == "drawing") {
      std::string bytes;
      const fs::path p = resolve(rest_of(line));
      if (!text::read_bytes(p, bytes)) return bad("cannot read " + p.string());
      // Bytes that cannot be turned from CP932 are read as they are; the file's objects follow any
      // listed above, in file order.
      for (Entity& e : read_dxf(text::cp932_to_utf8(bytes).value_or(bytes))) s.objects.push_back(std::move(e));
    } else if (key == "line" || key == "circle" || key == "arc") {
      // line takes x1 y1 x2 y2, circle x y r, arc x y r start end; one more word names the layer,
      // as in "circle 0 0 5 WALLS".
      const std::size_t count = key == "line" ? 4 : key == "circle" ? 3 : 5;
      if (!numbers(w, 1, count, v) || w.size() > count + 2) return bad(key + " needs " + std::to_string(count) + " numbers and maybe a layer");
      Entity e;
      if (w.size() == count + 2) e.layer = w[count + 1];
      if (key == "line") {
        e.kind = Entity::Kind::line;
        e.pts = {{v[0], v[1], 0}, {v[2], v[3], 0}};
      } else {
        e.kind = key == "circle" ? Entity::Kind::circle : Entity::Kind::arc;
        e.pts = {{v[0], v[1], 0}};
        e.radius = v[2];
        if (key == "arc") e.start_angle = v[3], e.end_angle = v[4];
      }
      s.objects.push_back(std::move(e));
    } else if (key == "every") {
      // every select ..., every point X Y [Z], every destination X Y [Z]
      std::vector<std::string> answer(w.begin() + 1, w.end());
      const bool destination = !answer.empty() && answer[0] == "destination";
      // destination is parsed as a point so user_action can read its numbers, then stored apart
      // from every point.
      if (destination) answer[0] = "point";
      std::string why;
      const auto a = user_action(answer, line, s.objects.size(), why);
      // cancel, enter and stall are refused here.
      if (!a || (a->kind != UserAction::Kind::select && a->kind != UserAction::Kind::point))
        return bad("every needs select, point or destination");
      (destination ? s.every_destination : a->kind == UserAction::Kind::select ? s.every_select : s.every_point) = *a;
    } else {
      // Any other first word must make an action; actions keep the order of the file.
      std::string why;
      const auto a = user_action(w, line, s.objects.size(), why);
      if (!a) return bad(why);
      s.actions.push_back(*a);
    }
  }
  // AutoCAD 2007 takes command lines only in the UTF-16 form.
  if (!unicode_given && s.version == "2007") s.unicode = true;
  return s;
}

}  // namespace lmx::standin
