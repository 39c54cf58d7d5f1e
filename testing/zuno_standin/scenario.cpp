#include "testing/zuno_standin/scenario.h"

#include <sstream>

#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::zuno_standin {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Numeric means whatever vb::is_numeric accepts, and the value is what vb::val makes of it.
bool number(const std::string& s, double& out) {
  if (!vb::is_numeric(s)) return false;
  out = vb::val(s);
  return true;
}

// Fractions are refused: "2.5" truncates to 2, which differs, so it fails; "3" gives 3.
bool whole(const std::string& s, int& out) {
  double v = 0;
  if (!number(s, v) || v != static_cast<int>(v)) return false;
  out = static_cast<int>(v);
  return true;
}

// The text after the first word, blanks around it dropped.
std::string rest_of(const std::string& line) {
  const auto start = line.find_first_not_of(" \t");
  const auto gap = line.find_first_of(" \t", start);
  if (gap == std::string::npos) return {};
  const auto value = line.find_first_not_of(" \t", gap);
  if (value == std::string::npos) return {};
  return line.substr(value, line.find_last_not_of(" \t") - value + 1);
}

}  // namespace

std::optional<Scenario> read_scenario(const fs::path& file, quenby::MemoryZuno& cad, std::string& error) {
  std::string content;
  if (!text::read_bytes(file, content)) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  Scenario s;
  bool no_window = false;
  std::vector<quenby::Position> figures;  // by number, from 1
  int line_no = 0;
  // Returns nullopt_t, which converts to the empty optional at each return fail(...).
  const auto fail = [&](const std::string& what) {
    error = file.string() + ":" + std::to_string(line_no) + ": " + what;
    return std::nullopt;
  };
  // Figure numbers to positions; 0 stays 0 where `zero_ok`.
  const auto positions = [&](const std::vector<std::string>& w, std::size_t from, std::size_t to,
                             std::vector<quenby::Position>& out, bool zero_ok) {
    for (std::size_t i = from; i < to; ++i) {
      int n = 0;
      // A number is checked against the figures read so far, so a line can name only figures
      // defined above it: with two figures, "select 3" fails.
      if (!whole(w[i], n) || n < 0 || n > static_cast<int>(figures.size()) || (n == 0 && !zero_ok)) return false;
      out.push_back(n == 0 ? 0 : figures[n - 1]);
    }
    return true;
  };

  for (const std::string& raw : text::split_lines(content)) {
    ++line_no;
    const std::vector<std::string> w = words(raw);
    // Only the first word's first character marks a comment. w[0] is never empty because the words
    // are cut at blanks.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& key = w[0];
    std::vector<double> v;
    // Words that are not numbers are skipped here, so all_numbers holds only when every word after
    // the key is a number.
    for (std::size_t i = 1; i < w.size(); ++i) {
      double x = 0;
      if (number(w[i], x)) v.push_back(x);
    }
    const bool all_numbers = v.size() + 1 == w.size();

    if (key == "title") {
      const std::string title = rest_of(raw);
      if (title.empty()) return fail("title without text");
      s.titles.push_back(title);
    } else if (key == "window" && w.size() == 2 && w[1] == "off") {
      no_window = true;
    } else if (key == "object" && w.size() == 2 && w[1] == "off") {
      s.object = false;
    } else if (key == "pause" && w.size() == 2 && all_numbers && v[0] >= 0) {
      s.pause_ms = static_cast<int>(v[0]);
    } else if (key == "log" && w.size() == 2) {
      s.log = fs::path(w[1]).is_absolute() ? fs::path(w[1]) : file.parent_path() / w[1];
    } else if ((key == "fail" || key == "stall" || key == "end") && w.size() >= 2) {
      // Repeated lines for the same member add to one set.
      auto& calls = (key == "fail" ? s.fail : key == "stall" ? s.stall : s.end)[w[1]];
      for (std::size_t i = 2; i < w.size(); ++i) {
        int n = 0;
        if (!whole(w[i], n) || n < 1) return fail(key + " MEMBER [N...]: N from 1");
        calls.insert(n);
      }
      // A line with no numbers, such as "fail GetSnapPoint", fails that member's first call.
      if (w.size() == 2) calls.insert(1);
    } else if (key == "line" && w.size() == 5 && all_numbers) {
      figures.push_back(cad.line(v[0], v[1], v[2], v[3]));
    } else if (key == "circle" && w.size() == 4 && all_numbers) {
      figures.push_back(cad.circle(v[0], v[1], v[2]));
    } else if (key == "arc" && w.size() == 6 && all_numbers) {
      figures.push_back(cad.arc(v[0], v[1], v[2], v[3], v[4]));
    } else if (key == "polyline" && w.size() >= 2 && w.size() % 2 == 0 && all_numbers) {
      std::vector<quenby::ZunoPoint> points;
      // The first number goes to the CAD as a 16-bit value, and the rest pair up as points:
      // "polyline 0 1 2 3 4" gives (1,2) and (3,4).
      for (std::size_t i = 1; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
      figures.push_back(cad.polyline(static_cast<std::int16_t>(v[0]), std::move(points)));
    } else if (key == "group") {
      std::vector<quenby::Position> members;
      if (!positions(w, 1, w.size(), members, false)) return fail("group: figure numbers expected");
      figures.push_back(cad.group(std::move(members)));
    } else if (key == "figure" && w.size() == 2 && all_numbers) {
      figures.push_back(cad.other(static_cast<std::int32_t>(v[0])));
    } else if (key == "select") {
      std::size_t end = w.size();
      int polls = 2;
      // A trailing "polls N" is optional and defaults to 2: "select 1 2 polls 0" picks figures 1
      // and 2 with 0 polls.
      if (end >= 3 && w[end - 2] == "polls") {
        if (!whole(w[end - 1], polls) || polls < 0) return fail("select: polls N");
        end -= 2;
      }
      std::vector<quenby::Position> picked;
      if (!positions(w, 1, end, picked, false)) return fail("select: figure numbers expected");
      cad.select(std::move(picked), polls);
    } else if (key == "touch" && w.size() == 2) {
      std::vector<quenby::Position> touched;
      // "touch 0" queues a touch that hits no figure.
      if (!positions(w, 1, 2, touched, true)) return fail("touch: a figure number or 0 expected");
      cad.touches.push_back(touched[0]);
    } else if (key == "point" && w.size() == 3 && all_numbers) {
      cad.snaps.push_back(quenby::ZunoPoint{v[0], v[1]});
    } else if (key == "nopoint" && w.size() == 1) {
      // Queues a point prompt the user leaves without an answer.
      cad.snaps.push_back(std::nullopt);
    } else {
      return fail("not understood: " + raw);
    }
  }
  // "window off" empties the titles wherever it stands in the file. With no title lines at all,
  // the default title is used.
  if (no_window)
    s.titles.clear();
  else if (s.titles.empty())
    s.titles.push_back(kDefaultTitle);
  return s;
}

}  // namespace lmx::zuno_standin
