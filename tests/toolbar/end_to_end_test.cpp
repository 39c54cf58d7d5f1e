// Draxel and the stand-in AutoCAD as real processes: Draxel shows its window
// on a virtual X display, its buttons are clicked with xdotool, the stand-in's
// scripted user sketches and picks, and the drawing the stand-in holds at the
// end is checked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <map>
#include <optional>

#include "main_program/cad_exchange/dxf_groups.h"
#include "platform/text.h"
#include "platform/vbfmt.h"
#include "tests/support/child_process.h"
#include "tests/toolbar/toolbar_world.h"

namespace lmx::draxel {
namespace {

using Process = test_support::ChildProcess;
using test::read_file;
using test_support::eventually;
using test::TempDir;
using test::write_file;

fs::path bin_dir() {
  if (const char* env = std::getenv("LMX_BIN_DIR"); env && *env) return env;
  return LMX_BIN_DIR;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One object of a DXF text: its type and its groups (a polyline's vertices
// as its 10 and 20 groups, in order).
struct DxfObject {
  std::string type;
  std::multimap<int, std::string> groups;
  double num(int code) const {
    const auto it = groups.find(code);
    return it == groups.end() ? 0.0 : vb::val(it->second);
  }
  std::vector<double> all(int code) const {
    std::vector<double> v;
    for (auto [it, end] = groups.equal_range(code); it != end; ++it) v.push_back(vb::val(it->second));
    return v;
  }
};

std::vector<DxfObject> objects_of(const std::string& dxf) {
  std::vector<DxfObject> out;
  dxf::GroupReader groups(dxf);
  dxf::Group g;
  bool entities = false;
  while (groups.next(g)) {
    const auto code = dxf::code(g.code);
    if (!code) continue;
    if (*code == 2 && g.value == "ENTITIES") entities = true;
    if (!entities) continue;
    if (*code == 0) {
      if (g.value == "ENDSEC") break;
      if (g.value != "VERTEX" && g.value != "SEQEND") out.push_back({std::string(g.value), {}});
    } else if (!out.empty()) {
      out.back().groups.insert({*code, std::string(g.value)});
    }
  }
  return out;
}

std::vector<const DxfObject*> of_type(const std::vector<DxfObject>& all, const std::string& type) {
  std::vector<const DxfObject*> v;
  for (const DxfObject& o : all)
    if (o.type == type) v.push_back(&o);
  return v;
}

class DraxelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    draxel_ = bin_dir() / "Draxel";
    standin_ = bin_dir() / "acad_standin";
    if (!fs::exists(draxel_) || !fs::exists(standin_)) GTEST_SKIP() << "Draxel or acad_standin not built";
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    root_ = tmp_.path();
    work_ = root_ / "work";
    for (const char* d : {"work", "bus", "run"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink(draxel_, work_ / "Draxel");
    start_display();
  }

  void start_display() {
    int fd = -1;
    xvfb_.emplace("Xvfb", std::vector<std::string>{"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  root_, std::vector<std::string>{}, root_ / "xvfb.out", &fd);
    ASSERT_GE(fd, 0);
    std::string number;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') number += c;
    ::close(fd);
    ASSERT_FALSE(number.empty()) << read_file(root_ / "xvfb.out");
    display_ = ":" + number;
  }

  std::vector<std::string> env() const {
    return {"LMX_WINBUS=" + (root_ / "bus").string(), "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
            "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"};
  }

  std::string log() const { return read_file(root_ / "standin.log"); }
  // Waits until the stand-in's log holds the text `n` times.
  void wait_log(const std::string& part, int n = 1, int timeout_ms = 30000) {
    ASSERT_TRUE(eventually([&] { return count(log(), part) >= n; }, timeout_ms))
        << "waiting for " << n << " x " << part << "\n" << log();
  }

  void start_acad(const std::string& scenario) {
    write_file(root_ / "scenario.txt", scenario + "\nlog standin.log\ndump dump.dxf\n");
    acad_.emplace(standin_, std::vector<std::string>{(root_ / "scenario.txt").string()}, work_, env(),
                  root_ / "standin.out");
    wait_log("ready");
  }

  std::unique_ptr<Process> start_draxel() {
    return std::make_unique<Process>(work_ / "Draxel", std::vector<std::string>{}, work_, env(),
                                     root_ / "draxel.out");
  }

  // xdotool's answer (its standard output), run on the test's display.
  std::string xdotool(const std::vector<std::string>& args) {
    const fs::path out = root_ / "xdotool.out";
    fs::remove(out);
    Process p("xdotool", args, root_, env(), out);
    EXPECT_TRUE(p.wait(60000));
    return read_file(out);
  }

  // The toolbar's window id, once it is shown.
  std::string toolbar_window() {
    std::string id;
    EXPECT_TRUE(eventually(
        [&] {
          id = xdotool({"search", "--name", "作図ﾕｰﾃｨﾘﾃｨ"});
          return !id.empty();
        },
        20000))
        << read_file(root_ / "draxel.out");
    return id.substr(0, id.find('\n'));
  }

  // Clicks the toolbar button with the key: each button is 23 pixels wide.
  void click(const std::string& window, const std::string& key) {
    const auto& buttons = tool_buttons();
    const auto at = std::find_if(buttons.begin(), buttons.end(), [&](const ToolButton& b) { return b.key == key; }) -
                    buttons.begin();
    xdotool({"mousemove", "--window", window, std::to_string(23 * at + 11), std::string("14"), std::string("click"), std::string("1")});
  }

  std::vector<DxfObject> stop_acad() {
    acad_->stop();
    std::string bytes = read_file(root_ / "dump.dxf");
    return objects_of(text::cp932_to_utf8(bytes).value_or(bytes));
  }

  TempDir tmp_;
  fs::path root_, work_, draxel_, standin_;
  std::string display_;
  std::optional<Process> xvfb_, acad_;
};

TEST_F(DraxelEndToEnd, SecondStartEndsAtOnceAndAnotherRequestEndsTheToolbar) {
  write_file(work_ / "LMX_PARA.DAT", "UTL\r\n 15\r\n 30\r\n");
  auto first = start_draxel();
  const std::string window = toolbar_window();
  EXPECT_EQ(xdotool({"getwindowname", window}), "作図ﾕｰﾃｨﾘﾃｨ (角度=15-30度)\n");

  auto second = start_draxel();
  EXPECT_EQ(second->wait(60000), 1);  // refused: a failure, without a word
  EXPECT_FALSE(first->wait(300));

  write_file(work_ / "LMX_PARA.DAT", "GET_POINT\r\n");
  EXPECT_EQ(first->wait(60000), 0);
  EXPECT_FALSE(fs::exists(work_ / "BALLOON.MNU"));
}

TEST_F(DraxelEndToEnd, DrawsAnIsometricConstructionIntoAutoCad) {
  // The main program's kind of ellipse: a closed polyline of 36 vertices.
  std::vector<std::pair<double, double>> ellipse;
  for (int k = 0; k < 36; ++k) ellipse.push_back({100 + 12 * std::cos(k * kPi / 18), 50 + 5 * std::sin(k * kPi / 18)});
  write_file(root_ / "ellipse.dxf", test::dxf_file(test::dxf_polyline(ellipse, 1)));
  write_file(work_ / "LMX_PARA.DAT", "UTL\r\n 30\r\n 30\r\n");
  write_file(work_ / "BALLOON.MNU", " 0\r\n 0\r\n1\r\n4\r\n8\r\n3\r\n30\r\n1\r\n 1\r\n 0\r\n 0\r\n100\r\n 0\r\n");
  start_acad(
      "version 2000\npause 400\nunread_pause 60000\ndrawing ellipse.dxf\n"
      "point 0 0\npoint 10 1\ncancel\n"                         // single line
      "point 20 0\npoint 28.660254 5\npoint 20 10\ncancel\n"    // circle on the top face
      "select 1\ncancel\n"                                      // axes of the ellipse
      "point 0 0\npoint 17.320508 10\nenter\npoint 30 27.32\ncancel\n"  // dimension
      "point 40 0\npoint 60 3\ncancel\n"                        // balloon
      "point 5 5\nenter 3\nenter\nenter ABC\n"                  // text on the top face
      "point 200 100\ncancel\n");                              // draft lines placed, the next set cancelled

  auto toolbar = start_draxel();
  const std::string window = toolbar_window();

  click(window, "line1");
  wait_log("typed _filedia 1\\r", 1);
  click(window, "zukei3");
  wait_log("typed _filedia 1\\r", 2);
  click(window, "get_elli");
  wait_log("typed _filedia 1\\r", 3);
  click(window, "dim1");
  wait_log("oblique");
  wait_log("user cancel", 4);
  click(window, "balloon");
  wait_log("typed _filedia 1\\r", 4);
  click(window, "text_xy");
  wait_log("made text", 2);
  wait_log("ucs world", 8);
  click(window, "draftline");
  EXPECT_TRUE(xdotool({"search", "--onlyvisible", "--name", "作図ﾕｰﾃｨﾘﾃｨ"}).empty());  // hidden while placing
  wait_log("moved 3 by 200,100");
  wait_log("erased 3");
  EXPECT_TRUE(eventually([&] { return !xdotool({"search", "--onlyvisible", "--name", "作図ﾕｰﾃｨﾘﾃｨ"}).empty(); }, 5000));
  click(window, "utl_end");
  EXPECT_EQ(toolbar->wait(60000), 0);
  EXPECT_EQ(read_file(work_ / "BALLOON.MNU").substr(0, 11), " 0\r\n 0\r\n2\r\n");  // the balloon text counted up

  const auto drawing = stop_acad();
  const std::string events = log();
  EXPECT_EQ(count(events, "erased 1"), 3) << events;  // every sketch was erased

  // Polylines: the picked ellipse, the single line and the ellipse's two axes.
  const auto plines = of_type(drawing, "POLYLINE");
  ASSERT_EQ(plines.size(), 4u) << events;
  const auto line_x = plines[1]->all(10), line_y = plines[1]->all(20);
  ASSERT_EQ(line_x.size(), 3u);  // the header point and two vertices
  EXPECT_NEAR(line_x[2], std::hypot(10, 1) * std::cos(kPi / 6), 1e-9);
  EXPECT_NEAR(line_y[2], std::hypot(10, 1) * 0.5, 1e-9);
  EXPECT_NEAR(plines[2]->all(10)[1], 88, 1e-9);  // the major axis from 100 - 12
  EXPECT_NEAR(plines[3]->all(20)[1], 45, 1e-9);  // the minor axis from 50 - 5

  const auto ellipses = of_type(drawing, "ELLIPSE");
  ASSERT_EQ(ellipses.size(), 1u);
  EXPECT_NEAR(ellipses[0]->num(10), 20, 1e-6);
  EXPECT_NEAR(ellipses[0]->num(20), 5, 1e-6);
  EXPECT_NEAR(2 * std::hypot(ellipses[0]->num(11), ellipses[0]->num(21)), 12.2474, 1e-3);
  EXPECT_NEAR(ellipses[0]->num(21), 0, 1e-6);
  EXPECT_NEAR(ellipses[0]->num(40), 7.0711 / 12.2474, 1e-4);

  const auto dims = of_type(drawing, "DIMENSION");
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0]->num(52), 150);
  EXPECT_NEAR(dims[0]->num(14), 17.3205, 1e-9);  // as ID showed it

  // The balloon's leader and two barbs, then the draft lines placed at 200,100.
  const auto lines = of_type(drawing, "LINE");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NEAR(lines[3]->num(10), 200 - 70.71068, 1e-5);
  EXPECT_NEAR(lines[3]->num(20), 100 - 40.82483, 1e-5);
  EXPECT_NEAR(lines[4]->num(20), 100 + 81.64966, 1e-5);
  const auto circles = of_type(drawing, "CIRCLE");
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0]->num(40), 4);
  const auto texts = of_type(drawing, "TEXT");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->groups.find(1)->second, "1");
  EXPECT_NEAR(texts[0]->num(10), 40 + std::hypot(20, 3) * std::cos(kPi / 12), 1e-5);
  // The text on the top face lies in the tilted plane.
  EXPECT_EQ(texts[1]->groups.find(1)->second, "ABC");
  EXPECT_EQ(texts[1]->num(40), 3);
  EXPECT_NEAR(texts[1]->num(220), -0.816497, 1e-5);
  EXPECT_NEAR(texts[1]->num(230), 0.57735, 1e-5);
}

}  // namespace
}  // namespace lmx::draxel
