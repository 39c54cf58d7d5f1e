// Quenby and the stand-in Zuno 2D CAD as real processes, in a temporary
// work folder with a window bus and a runtime folder of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_program/cad_exchange/dxf_reader.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "link_modules/zuno_link/zuno_rpc.h"
#include "tests/support/child_process.h"
#include "tests/support/comma_locale.h"
#include "tests/support/figure_rows.h"
#include "tests/support/shell_quote.h"
#include "zuno_world.h"

namespace lmx::quenby {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::eventually;
using Rows = test_support::FigureRows;
using test::read_file;
using test::write_file;

fs::path bin_dir() {
  if (const char* env = std::getenv("LMX_BIN_DIR"); env && *env) return env;
  return LMX_BIN_DIR;
}

// What python3-ezdxf sees in a DXF file: one line per entity, "" when it is
// not there or refuses the file.
std::string ezdxf_entities(const fs::path& file) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) return "";
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1], encoding='cp932', errors='strict')\n"
      "assert not doc.audit().errors\n"
      "for e in doc.modelspace():\n"
      "  d = e.dxf\n"
      "  if e.dxftype() == 'LINE': print('LINE %g %g %g %g' % (d.start.x, d.start.y, d.end.x, d.end.y))\n"
      "  elif e.dxftype() == 'ARC': print('ARC %g %g %g %g %g' % (d.center.x, d.center.y, d.radius, d.start_angle, "
      "d.end_angle))\n"
      "  else: print(e.dxftype(), '%g %g %g' % (d.center.x, d.center.y, d.radius))\n"
      "\" " +
      lmx::test_support::shell_quoted(file.string()) + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "";
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

class QuenbyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    quenby_ = bin_dir() / "Quenby";
    standin_ = bin_dir() / "zuno_standin";
    if (!fs::exists(quenby_) || !fs::exists(standin_))
      GTEST_SKIP() << "Quenby or zuno_standin not built in " << bin_dir();
    work_ = tmp_.path() / "work";
    fs::create_directories(work_);
    fs::create_directories(tmp_.path() / "bus");
    fs::create_directories(tmp_.path() / "run");
    fs::permissions(tmp_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink(quenby_, work_ / "Quenby");  // the work folder holds the link program
  }

  // A bus and a runtime folder of the test's own; no display, so Quenby's
  // message boxes go to its output instead of waiting for a click.
  std::vector<std::string> env() const {
    std::vector<std::string> e{"LMX_WINBUS=" + (tmp_.path() / "bus").string(),
                               "XDG_RUNTIME_DIR=" + (tmp_.path() / "run").string(), "DISPLAY=", "WAYLAND_DISPLAY="};
    e.insert(e.begin(), extra_env_.begin(), extra_env_.end());  // the first of a name counts
    return e;
  }
  // Values that come before env()'s own.
  std::vector<std::string> extra_env_;

  std::string log() const { return read_file(tmp_.path() / "standin.log"); }

  void start_cad(const std::string& scenario) {
    write_file(tmp_.path() / "scenario.txt", scenario + "\npause 50\nlog standin.log\n");
    cad_.emplace(standin_, std::vector<std::string>{(tmp_.path() / "scenario.txt").string()}, work_, env(),
                 tmp_.path() / "standin.out");
    ASSERT_TRUE(eventually([&] { return log().find("ready") != std::string::npos; }, 15000))
        << read_file(tmp_.path() / "standin.out");
  }

  // Runs Quenby for the request and returns the parameter file afterwards;
  // a Quenby that has not ended within the time is stopped.
  std::string quenby(const std::string& request, int wait_ms = 60000) {
    write_file(work_ / "LMX_PARA.DAT", request);
    ChildProcess p(work_ / "Quenby", {}, work_, env(), tmp_.path() / "quenby.out");
    EXPECT_TRUE(p.wait(wait_ms)) << "Quenby did not end; stand-in log:\n" << log();
    return read_file(work_ / "LMX_PARA.DAT");
  }
  // What Quenby showed in message boxes (title: text, a line each).
  std::string boxes() const { return read_file(tmp_.path() / "quenby.out"); }

  test::TempDir tmp_;
  fs::path quenby_, standin_, work_;
  std::optional<ChildProcess> cad_;
};

TEST_F(QuenbyEndToEnd, PicksFiguresPointsAndDistances) {
  start_cad(
      "line 0 0 100 0\n"
      "circle 50 50 10\n"
      "arc 0 0 5 0 90\n"
      "polyline 0 0 0 10 0 10 10\n"
      "group 1 2\n"
      "line -5 -5 -1 -1\n"
      "group 6 5\n"              // a line and a group in a group
      "polyline 1 0 0 9 9\n"     // not a straight polyline
      "select 1 3 4 7 8\n"
      "point 12.5 -3\n"
      "point 1 1\npoint 4 5\n");

  EXPECT_EQ(quenby("GET_ELEM_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\"12.5,-3,0\"\r\n");
  // As the main program reads it, from the base point: four lines, the arc
  // in 12 chords.
  Rows picked;
  dxf::ReadSettings s;
  s.base_x = 12.5;
  s.base_y = -3;
  ASSERT_EQ(dxf::read_figure_file(work_ / "temp.dxf", s, picked).status, dxf::ReadStatus::ok);
  ASSERT_EQ(picked.rows.size(), 4u + 12u);
  EXPECT_DOUBLE_EQ(picked.rows[0].x1, -12.5);
  EXPECT_DOUBLE_EQ(picked.rows[0].y1, 3);
  EXPECT_DOUBLE_EQ(picked.rows[3].x2, -1 - 12.5);
  EXPECT_EQ(picked.circles, 0);
  const std::string seen = ezdxf_entities(work_ / "temp.dxf");
  if (!seen.empty()) {
    EXPECT_EQ(seen, "LINE 0 0 100 0\nLINE 0 0 10 0\nLINE 10 0 10 10\nLINE -5 -5 -1 -1\nARC 0 0 5 0 90\n");
  }

  EXPECT_EQ(quenby("GET_DIST\r\n"), "COMPLETE\r\nDISTANCE\r\n 5\r\n");

  // Without zwCAD.INI every prompt also came in a box.
  const std::string shown = boxes();
  EXPECT_NE(shown.find("要素選択: 取り込む図形を選択してください。"), std::string::npos) << shown;
  EXPECT_NE(shown.find("基準点: 基準点を指定してください。"), std::string::npos);
  EXPECT_NE(shown.find("距離取得: 距離を示す２点を指定してください。"), std::string::npos);
  const std::string events = log();
  EXPECT_NE(events.find("foreground 図脳2DCAD - [図面1]"), std::string::npos);
  EXPECT_NE(events.find("call SetMessage 終点を指定"), std::string::npos);
  EXPECT_NE(events.find("call SetMessage コマンドを選択してください"), std::string::npos);
}

// Quenby with its windows (offscreen) takes the user's locale; a comma as
// the decimal point must reach neither temp.dxf nor the answer.
TEST_F(QuenbyEndToEnd, CommaLocaleKeepsThePointInNumbers) {
  std::string error;
  const auto locales = test_support::comma_locale_dir(&error);
  ASSERT_TRUE(locales) << error;
  start_cad("line 0.5 0.25 10.5 0.75\narc 1.5 2.5 0.5 0 90\nselect 1 2\npoint 0.5 0.25\n");
  write_file(work_ / "zwCAD.INI", "[zwCAD]\r\n1\r\n");  // no message boxes
  extra_env_ = test_support::comma_locale_env(*locales);
  extra_env_.push_back("DISPLAY=:lmx-offscreen");
  extra_env_.push_back("QT_QPA_PLATFORM=offscreen");

  EXPECT_EQ(quenby("GET_ELEM_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\".5,.25,0\"\r\n") << boxes();
  const std::string temp = read_file(work_ / "temp.dxf");
  EXPECT_NE(temp.find(" 10\r\n0.500\r\n 20\r\n0.250\r\n 11\r\n10.500\r\n 21\r\n0.750\r\n"), std::string::npos)
      << temp;
  Rows picked;
  dxf::ReadSettings s;
  s.base_x = 0.5;
  s.base_y = 0.25;
  ASSERT_EQ(dxf::read_figure_file(work_ / "temp.dxf", s, picked).status, dxf::ReadStatus::ok);
  ASSERT_FALSE(picked.rows.empty());
  EXPECT_DOUBLE_EQ(picked.rows[0].x2, 10);
  EXPECT_DOUBLE_EQ(picked.rows[0].y2, 0.5);
}

TEST_F(QuenbyEndToEnd, InsertsTheOutputDialogsDrawing) {
  start_cad("point 200 300\npoint -10 0\n");
  write_file(work_ / "zwCAD.INI", "[zwCAD]\r\n1\r\n");
  const dxf::OutLine lines[] = {{0, 0, 10, 0, 1}, {20, 0, 20, 10, 3}, {20, 10, 30, 10, 3}};
  for (bool all_polylines : {true, false}) {
    int codes[3];
    dxf::chain_codes(lines, all_polylines, codes);
    write_file(work_ / "tempout.dxf", dxf::r12_text(lines, codes, "10", all_polylines, 10.0f));
    EXPECT_EQ(quenby("DXFIN\r\n10\r\n"), "COMPLETE\r\n");
  }
  const std::string events = log();
  const std::string first =
      "call SetModalLayer 10\ncall AddLine 200 300 210 300\ncall AddLine 220 300 220 310\ncall AddLine 220 310 230 310\n";
  const std::string second =
      "call SetModalLayer 10\ncall AddLine -10 0 0 0\ncall AddLine 10 0 10 10\ncall AddLine 10 10 20 10\n";
  EXPECT_NE(events.find(first), std::string::npos) << events;
  EXPECT_NE(events.find(second), std::string::npos) << events;
  EXPECT_EQ(boxes(), "");  // zwCAD.INI: prompts on the CAD's prompt line only
}

// The CAD ends while it draws: the answer says how many figures it drew.
TEST_F(QuenbyEndToEnd, ACadThatEndsWhileDrawingSaysHowManyFiguresItDrew) {
  start_cad("point 0 0\nend AddLine 2\n");
  write_file(work_ / "zwCAD.INI", "[zwCAD]\r\n1\r\n");
  const dxf::OutLine lines[] = {{0, 0, 10, 0, 1}, {20, 0, 20, 10, 3}, {40, 10, 30, 10, 3}};
  int codes[3];
  dxf::chain_codes(lines, false, codes);
  write_file(work_ / "tempout.dxf", dxf::r12_text(lines, codes, "10", false, 0));
  EXPECT_EQ(quenby("DXFIN\r\n10\r\n"), "ERROR\r\n-11\r\n1\r\n") << log();
  EXPECT_NE(log().find("ended at AddLine"), std::string::npos);
}

// A CAD that hangs in a call, while the user selects, touches or gives a
// point, is given up once it has said nothing for the silence bound: each
// wait ends with the error answer of its step.
TEST_F(QuenbyEndToEnd, ACadThatStallsEndsTheWaitWithAnError) {
  write_file(work_ / "zwCAD.INI", "[zwCAD]\r\n1\r\n");
  struct Case {
    const char* request;
    const char* stall;
    const char* answer;
  } cases[] = {{"GET_ELEM\r\n", "GetSelectStatus 2", "ERROR\r\n-2\r\n"},
               {"GET_ELEM_SI\r\n", "GetTouchPrimitive", "ERROR\r\n-3\r\n"},
               {"GET_POINT\r\n", "GetSnapPoint", "ERROR\r\n-4\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    fs::remove(tmp_.path() / "standin.log");
    start_cad("line 0 0 1 1\nselect 1 polls 2\ntouch 1\npoint 1 1\nstall " + std::string(c.stall) + "\n");
    // Bound and margin: a Quenby that waits for ever is stopped and fails.
    EXPECT_EQ(quenby(c.request, kRpcSilenceMs + 60000), c.answer) << log();
    EXPECT_NE(log().find("stalled " + std::string(c.stall).substr(0, std::string(c.stall).find(' '))),
              std::string::npos);
    cad_.reset();  // the stalled CAD is stopped
  }
}

TEST_F(QuenbyEndToEnd, TheLastCadWindowIsBroughtToTheFront) {
  start_cad("title 図脳2DCAD - [A]\ntitle 図脳2DCAD - [B]\nnopoint\n");
  EXPECT_EQ(quenby("GET_POINT\r\n"), "ERROR\r\n-1\r\nCANCELLED\r\n");
  const std::string events = log();
  EXPECT_NE(events.find("foreground 図脳2DCAD - [B]"), std::string::npos) << events;
  EXPECT_EQ(events.find("foreground 図脳2DCAD - [A]"), std::string::npos);
}

TEST_F(QuenbyEndToEnd, NoCadWindowAnswersMinus1AndNoCadMinus9) {
  start_cad("window off\n");
  EXPECT_EQ(quenby("GET_POINT\r\n"), "ERROR\r\n-1\r\nNO_WINDOW\r\n");
  EXPECT_EQ(boxes(), "Quenby: 起動している図脳2DCADが見つかりません。\nQUENBY: 図脳2DCADとの通信ができません.\n");
  cad_->stop();

  fs::remove(tmp_.path() / "quenby.out");
  EXPECT_EQ(quenby("GET_ELEM\r\n"), "ERROR\r\n-9\r\n");
  EXPECT_EQ(boxes(), "QUENBY: 図脳2DCADとの通信ができません.\n");
}

}  // namespace
}  // namespace lmx::quenby
