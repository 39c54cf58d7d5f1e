// Orrick and the stand-in AutoCAD as real processes, in a temporary work
// folder with a window bus and a runtime folder of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_acad.h"
#include "main_program/cad_exchange/dxf_groups.h"
#include "main_program/cad_exchange/dxf_reader.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/figure_rows.h"

namespace lmx::orrick {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test_support::ChildProcess;
using test_support::eventually;
using Rows = test_support::FigureRows;

fs::path bin_dir() {
  if (const char* env = std::getenv("LMX_BIN_DIR"); env && *env) return env;
  return LMX_BIN_DIR;
}

// One object of a DXF file: type, layer and the first point.
struct DxfObject {
  std::string type, layer;
  double x = 0, y = 0;
};

std::vector<DxfObject> objects_of(const std::string& dxf_text) {
  std::vector<DxfObject> out;
  dxf::GroupReader groups(dxf_text);
  dxf::Group g;
  bool in_entities = false;
  bool want_point = false;  // the next 10/20 pair is the object's point
  bool first_vertex = false;
  while (groups.next(g)) {
    const auto code = dxf::code(g.code);
    if (code == 2 && g.value == "ENTITIES") in_entities = true;
    if (!in_entities || !code) continue;
    if (*code == 0) {
      if (g.value == "ENDSEC") break;
      if (g.value == "VERTEX") {
        want_point = first_vertex;  // a polyline's point is its first vertex
        first_vertex = false;
      } else if (g.value != "SEQEND") {
        out.push_back({std::string(g.value), "", 0, 0});
        first_vertex = g.value == "POLYLINE";
        want_point = !first_vertex;
      }
    } else if (!out.empty()) {
      if (*code == 8 && out.back().layer.empty()) out.back().layer = std::string(g.value);
      if (want_point && *code == 10) dxf::to_number(g.value, out.back().x);
      if (want_point && *code == 20) {
        dxf::to_number(g.value, out.back().y);
        want_point = false;
      }
    }
  }
  return out;
}

Rows read_temp_dxf(const fs::path& file, double base_x, double base_y) {
  Rows rows;
  dxf::ReadSettings settings;
  settings.base_x = base_x;
  settings.base_y = base_y;
  settings.center = dxf::CenterLines::skip;
  const auto result = dxf::read_figure_file(file, settings, rows);
  EXPECT_EQ(result.status, dxf::ReadStatus::ok) << file;
  return rows;
}

class OrrickEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    orrick_ = bin_dir() / "Orrick";
    standin_ = bin_dir() / "acad_standin";
    if (!fs::exists(orrick_) || !fs::exists(standin_)) GTEST_SKIP() << "Orrick or acad_standin not built in " << bin_dir();
    use_folder("work");
  }

  // The work folder (a leaf under the temporary root), with Orrick in it as
  // the launcher puts it there.
  void use_folder(const std::string& leaf) {
    work_ = tmp_.root() / leaf;
    fs::create_directories(work_);
    fs::create_directories(tmp_.root() / "bus");
    fs::create_directories(tmp_.root() / "run");
    fs::permissions(tmp_.root() / "run", fs::perms::owner_all, fs::perm_options::replace);
    if (!fs::exists(work_ / "Orrick")) fs::create_symlink(orrick_, work_ / "Orrick");
  }

  // A bus and a runtime folder of the test's own; no display, so a message
  // box of Orrick goes to its output instead of waiting for a click; the
  // bound of a silent AutoCAD as Orrick has it.
  std::vector<std::string> env() const {
    return {"LMX_WINBUS=" + (tmp_.root() / "bus").string(), "XDG_RUNTIME_DIR=" + (tmp_.root() / "run").string(),
            "DISPLAY=", "WAYLAND_DISPLAY=", "LMX_ACAD_SILENCE_MS=" + silence_ms_};
  }

  std::string log() const { return read_file(tmp_.root() / "standin.log"); }
  bool log_has(const std::string& s, int timeout_ms = 15000) const {
    return eventually([&] { return log().find(s) != std::string::npos; }, timeout_ms);
  }

  void start_acad(const std::string& scenario) {
    const fs::path file = tmp_.root() / "scenario.txt";
    text::write_bytes_atomic(file, scenario + "\nlog standin.log\ndump dump.dxf\n");
    acad_.emplace(standin_, std::vector<std::string>{file.string()}, work_, env(), tmp_.root() / "standin.out");
    ASSERT_TRUE(log_has("ready")) << read_file(tmp_.root() / "standin.out");
  }

  // The drawing as the stand-in holds it, written when it stops.
  std::vector<DxfObject> stop_acad() {
    acad_->stop();
    std::string bytes = read_file(tmp_.root() / "dump.dxf");
    return objects_of(text::cp932_to_utf8(bytes).value_or(bytes));
  }

  // Reads AutoCAD's command line as a person looking at the screen: the
  // stand-in's user acts only on prompts someone has seen.
  void look_at_acad() {
    winbus::BusClient windows(tmp_.root() / "bus");
    acad::AcadDriver driver(windows);
    driver.acad_scan();
    ASSERT_EQ(driver.acad_count, 1);
  }

  std::unique_ptr<ChildProcess> start_orrick(const std::string& request) {
    if (!request.empty()) text::write_bytes_atomic(work_ / "LMX_PARA.DAT", request);
    return std::make_unique<ChildProcess>(work_ / "Orrick", std::vector<std::string>{}, work_, env(),
                                     tmp_.root() / "orrick.out");
  }

  // The main program's output of one line on `layer` as tempout.dxf.
  void put_tempout(const std::string& layer) {
    const dxf::OutLine lines[] = {{0, 0, 10, 0, 12}};
    int codes[1];
    dxf::chain_codes(lines, false, codes);
    const auto tempout = text::utf8_to_cp932(dxf::r12_text(lines, codes, layer, false, 0));
    ASSERT_TRUE(tempout);
    text::write_bytes_atomic(work_ / "tempout.dxf", *tempout);
  }

  // Runs Orrick for the request and returns the parameter file afterwards.
  std::string orrick(const std::string& request) {
    auto p = start_orrick(request);
    EXPECT_TRUE(p->wait(60000)) << "Orrick did not end; stand-in log:\n" << log();
    return read_file(work_ / "LMX_PARA.DAT");
  }

  TempDir tmp_;
  fs::path orrick_, standin_, work_;
  std::string silence_ms_;  // empty: acad::kSilenceMs
  std::optional<ChildProcess> acad_;
};

const char* kDrawing =
    "line 0 0 100 0\n"
    "line 100 0 100 50\n"
    "circle 50 50 10\n"
    "pause 250\n"
    "unread_pause 60000\n";

class VersionWord : public OrrickEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(VersionWord, PicksPointsDistancesAndInsertsADrawing) {
  const std::string version = GetParam();
  start_acad("version " + version + "\n" + kDrawing + (version == "R14" ? "unknown -LAYER\n" : "") +
             "select 1 3\npoint 10 20\n"   // GET_ELEM_POINT
             "point 5 6\n"                 // GET_POINT
             "point 1 1\npoint 31 41\n"    // GET_DIST
             "point 200 300\n");           // where the inserted drawing goes

  EXPECT_EQ(orrick("GET_ELEM_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n");
  const Rows picked = read_temp_dxf(work_ / "temp.dxf", 10, 20);
  ASSERT_EQ(picked.rows.size(), 1u + 36u);  // the first line and the circle's chords
  EXPECT_EQ(picked.circles, 1);
  EXPECT_DOUBLE_EQ(picked.rows[0].x1, -10);
  EXPECT_DOUBLE_EQ(picked.rows[0].y1, -20);
  EXPECT_DOUBLE_EQ(picked.rows[0].x2, 90);

  EXPECT_EQ(orrick("GET_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\"5.0000,6.0000,0.0000\"\r\n");
  EXPECT_EQ(orrick("GET_DIST\r\n"), "COMPLETE\r\nDISTANCE\r\n 50\r\n");

  // The main program's output: a lone line and a chain of two, on a layer
  // with a Japanese name.
  const dxf::OutLine lines[] = {{0, 0, 10, 0, 12}, {20, 0, 20, 10, 3}, {20, 10, 30, 10, 3}};
  int codes[3];
  dxf::chain_codes(lines, false, codes);
  const auto tempout = text::utf8_to_cp932(dxf::r12_text(lines, codes, "ISO層", false, 0));
  ASSERT_TRUE(tempout);
  text::write_bytes_atomic(work_ / "tempout.dxf", *tempout);
  EXPECT_EQ(orrick(*text::utf8_to_cp932("DXFIN\r\nISO層\r\n")), "COMPLETE\r\n");
  look_at_acad();  // AutoCAD now waits for the point that places the drawing
  ASSERT_TRUE(log_has("moved 2 by 200,300")) << log();

  const auto drawing = stop_acad();
  ASSERT_EQ(drawing.size(), 5u);
  EXPECT_EQ(drawing[0].layer, "0");
  EXPECT_DOUBLE_EQ(drawing[0].x, 0);
  EXPECT_EQ(drawing[3].type, "LINE");
  EXPECT_EQ(drawing[3].layer, "ISO層");
  EXPECT_DOUBLE_EQ(drawing[3].x, 200);
  EXPECT_DOUBLE_EQ(drawing[3].y, 300);
  EXPECT_EQ(drawing[4].type, "POLYLINE");
  EXPECT_EQ(drawing[4].layer, "ISO層");
  EXPECT_DOUBLE_EQ(drawing[4].x, 220);
  EXPECT_DOUBLE_EQ(drawing[4].y, 300);
  const std::string events = log();
  EXPECT_NE(events.find("layer ISO層"), std::string::npos);
  if (version == "2007") {
    EXPECT_EQ(events.find("typed \\e"), std::string::npos);  // every line in the UTF-16 form
  }
  if (version == "R14") {
    EXPECT_NE(events.find("\\e\\e_LAYER"), std::string::npos);
    EXPECT_NE(events.find("DXFIN"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(AutoCad, VersionWord, ::testing::Values("2000", "2007", "R14", "LT"),
                         [](const auto& info) { return std::string("V") + info.param; });

TEST_F(OrrickEndToEnd, SelectionsArriveFromAFolderWithBlanks) {
  use_folder("my work");
  start_acad(std::string("version 2000\n") + kDrawing + "select 2\nselect 3\n");
  EXPECT_EQ(orrick("GET_ELEM\r\n"), "COMPLETE\r\n");
  EXPECT_EQ(read_temp_dxf(work_ / "temp.dxf", 0, 0).rows.size(), 1u);
  EXPECT_EQ(orrick("GET_ELEM_SI\r\n"), "COMPLETE\r\n");
  EXPECT_EQ(read_temp_dxf(work_ / "temp.dxf", 0, 0).circles, 1);
  EXPECT_NE(log().find("DXFOUT \"" + work_.string() + "/temp.dxf\""), std::string::npos);
}

TEST_F(OrrickEndToEnd, AutoCadThatTakesOnlyUtf16GetsEveryLineAgainInThatForm) {
  start_acad(std::string("version 2000\ntitle AutoCAD 2008 - [Drawing1.dwg]\nunicode on\n") + kDrawing +
             "point 7 8\n");
  EXPECT_EQ(orrick("GET_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\"7.0000,8.0000,0.0000\"\r\n");
  const std::string events = log();
  EXPECT_NE(events.find("refused ansi\ntyped-utf16 \\e\\e_id\\r"), std::string::npos) << events;
}

TEST_F(OrrickEndToEnd, MinimisedAutoCadIsRestoredAndACancelAnswersMinus1) {
  start_acad(std::string("version 2000\niconic on\n") + kDrawing + "cancel\n");
  EXPECT_EQ(orrick("GET_POINT\r\n"), "ERROR\r\n-1\r\nCANCELLED\r\n");
  const std::string events = log();
  const auto restored = events.find("restored"), typed = events.find("typed");
  ASSERT_NE(restored, std::string::npos);
  EXPECT_LT(restored, typed);
  EXPECT_EQ(events.find("typed", typed + 1), std::string::npos);  // nothing typed after the cancel
}

// AutoCAD hangs while its user is to pick: its windows stay but answer no
// request. Orrick gives it up after its bound of silence, here shortened
// as its environment allows, as one that does not answer (-3), not as one
// that has gone (-2).
TEST_F(OrrickEndToEnd, AHungAutoCadIsToldAsNotAnsweringPastItsBound) {
  silence_ms_ = "3000";
  start_acad(std::string(kDrawing) + "stall\n");
  for (const char* request : {"GET_POINT\r\n", "GET_ELEM\r\n"}) {
    SCOPED_TRACE(request);
    auto p = start_orrick(request);
    // Bound and margin: an Orrick that waits for ever is stopped and fails.
    EXPECT_TRUE(p->wait(acad::kSilenceMs + 60000)) << "Orrick did not end; stand-in log:\n" << log();
    EXPECT_EQ(read_file(work_ / "LMX_PARA.DAT"), "ERROR\r\n-3\r\nNOT_ANSWERING\r\n");
  }
  EXPECT_TRUE(log_has("stalled"));
}

// An AutoCAD busy for a while after a command (reading a large drawing)
// answers nothing meanwhile: it is waited for, and what it did is answered.
TEST_F(OrrickEndToEnd, AnAutoCadBusyReadingTheDrawingIsWaitedFor) {
  start_acad(std::string("version 2000\nbusy -INSERT 20000\nbusy _id 20000\n") + kDrawing +
             "point 5 6\npoint 200 300\n");
  EXPECT_EQ(orrick("GET_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\"5.0000,6.0000,0.0000\"\r\n");
  put_tempout("ISO");
  EXPECT_EQ(orrick("DXFIN\r\nISO\r\n"), "COMPLETE\r\n");
  look_at_acad();
  EXPECT_TRUE(log_has("moved 1 by 200,300")) << log();
  EXPECT_NE(log().find("busy at -INSERT"), std::string::npos);
}

// What the user typed at AutoCAD's command line before (a typo), a request
// AutoCAD refused before, the work folder's path and the layer's name, all
// holding the words AutoCAD answers with, never decide a request.
TEST_F(OrrickEndToEnd, OnlyAutoCadsReplyToWhatOrrickTypedDecidesARequest) {
  use_folder("作業キャンセル 見つかりません");
  start_acad(std::string("version 2000\ntyped LINEE\nunknown DXFOUT\n") + kDrawing +
             "point 5 6\npoint 200 300\n");
  // Refused: told; the next requests are not.
  EXPECT_EQ(orrick("GET_ELEM\r\n"), "ERROR\r\n-1\r\nUNKNOWN_COMMAND\r\n");
  EXPECT_EQ(orrick("GET_POINT\r\n"), "COMPLETE\r\nPOINT\r\n\"5.0000,6.0000,0.0000\"\r\n");
  put_tempout("Select見つかりません");
  EXPECT_EQ(orrick(*text::utf8_to_cp932("DXFIN\r\nSelect見つかりません\r\n")), "COMPLETE\r\n");
  look_at_acad();
  EXPECT_TRUE(log_has("moved 1 by 200,300")) << log();
  EXPECT_NE(log().find("user typed LINEE"), std::string::npos);
}

TEST_F(OrrickEndToEnd, NoAutoCadShowsTheMessageAndAnswersMinus2) {
  EXPECT_EQ(orrick("GET_POINT\r\n"), "ERROR\r\n-2\r\n");
  EXPECT_NE(read_file(tmp_.root() / "orrick.out").find("起動しているAutoCADが見つかりません."), std::string::npos);
}

TEST_F(OrrickEndToEnd, NoTempOutAnswersMinus7AndTypesNothing) {
  start_acad(std::string("version 2000\n") + kDrawing);
  EXPECT_EQ(orrick("DXFIN\r\nISO\r\n"), "ERROR\r\n-7\r\n");
  EXPECT_EQ(log().find("typed"), std::string::npos);
}

TEST_F(OrrickEndToEnd, ASecondOrrickEndsSilentlyWithAFailure) {
  start_acad(std::string("version 2000\n") + kDrawing + "pause 3000\npoint 3 4\n");
  auto first = start_orrick("GET_POINT\r\n");
  ASSERT_TRUE(log_has("typed \\e\\e_id")) << log();

  auto second = start_orrick("");
  EXPECT_EQ(second->wait(60000), 1);
  EXPECT_EQ(read_file(work_ / "LMX_PARA.DAT"), "GET_POINT\r\n");

  EXPECT_TRUE(first->wait(60000));
  EXPECT_EQ(read_file(work_ / "LMX_PARA.DAT"), "COMPLETE\r\nPOINT\r\n\"3.0000,4.0000,0.0000\"\r\n");
  const std::string events = log();
  EXPECT_EQ(events.find("typed", events.find("typed") + 1), std::string::npos);  // one line typed
}

// An insertion is answered "COMPLETE" only when AutoCAD took each of its
// commands: one it does not know, or an AutoCAD that ends on the way, is
// told as such, and nothing is typed after it but the file dialogs given
// back, where the request turned them off.
TEST_F(OrrickEndToEnd, AnInsertionAutoCadDidNotTakeIsNeverAnsweredComplete) {
  struct Case {
    const char* scenario;
    const char* answer;
    const char* last_typed;
  };
  const Case cases[] = {
      {"version 2000\nunknown -INSERT\n", "ERROR\r\n-1\r\nUNKNOWN_COMMAND\r\n", "-INSERT"},
      {"version R14\nunknown -LAYER\nunknown DXFIN\n", "ERROR\r\n-1\r\nUNKNOWN_COMMAND\r\n", "_filedia 1"},
      // In the drawing at 0,0, not placed: said so, with why.
      {"version 2000\nunknown MOVE\n", "ERROR\r\n-14\r\nUNKNOWN_COMMAND\r\n", "MOVE"},
      {"version 2000\nend -INSERT\n", "ERROR\r\n-2\r\n", "-INSERT"},
      {"version LT\nend DXFIN\n", "ERROR\r\n-2\r\n", "DXFIN"},
      {"version 2007\nend MOVE\n", "ERROR\r\n-2\r\n", "MOVE"},
  };
  const dxf::OutLine lines[] = {{0, 0, 10, 0, 12}};
  int codes[1];
  dxf::chain_codes(lines, false, codes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    text::write_bytes_atomic(work_ / "tempout.dxf", dxf::r12_text(lines, codes, "ISO", false, 0));
    fs::remove(tmp_.root() / "standin.log");
    start_acad(std::string(c.scenario) + kDrawing + "point 200 300\n");
    EXPECT_EQ(orrick("DXFIN\r\nISO\r\n"), c.answer);
    const std::string events = log();
    const auto last = events.rfind("typed");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(events.find(c.last_typed, last), std::string::npos) << events;
    stop_acad();
    acad_.reset();
  }
}

// The user types a command of her own while the insertion runs: the
// insertion's entries go to it and AutoCAD refuses what is left of them as
// commands. Told as AutoCAD quoted it (not as a command AutoCAD lacks), and,
// the command that inserts typed, as a drawing that may be there.
TEST_F(OrrickEndToEnd, TheUsersOwnCommandDuringAnInsertionIsToldAsSuch) {
  start_acad("version 2000\ntyped_after Select LINE\nline 0 0 100 0\n");
  put_tempout("ISO");
  EXPECT_EQ(orrick("DXFIN\r\nISO\r\n"), "ERROR\r\n-14\r\nOTHER_COMMAND\r\n");
  const std::string events = log();
  EXPECT_NE(events.find("user typed LINE"), std::string::npos) << events;
  EXPECT_NE(events.find("unknown non"), std::string::npos) << events;
  EXPECT_EQ(events.find("imported"), std::string::npos) << events;
}

// A selection the user ended with nothing in it: told as Quenby tells it,
// and no point is asked for.
TEST_F(OrrickEndToEnd, ASelectionOfNothingAnswersNothingSelected) {
  start_acad(std::string("version 2000\n") + kDrawing + "select\nselect\n");
  EXPECT_EQ(orrick("GET_ELEM\r\n"), "ERROR\r\n-1\r\nNOTHING_SELECTED\r\n");
  EXPECT_EQ(orrick("GET_ELEM_POINT\r\n"), "ERROR\r\n-1\r\nNOTHING_SELECTED\r\n");
  const std::string events = log();
  EXPECT_EQ(events.find("_id"), std::string::npos) << events;
  EXPECT_NE(events.rfind("typed _filedia 1"), std::string::npos) << events;
}

}  // namespace
}  // namespace lmx::orrick
