// The toolbar window: start-up, dispatch, end rules and the command lines
// each command types, checked against a scripted AutoCAD command line.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/vbfmt.h"
#include "tests/toolbar/toolbar_world.h"
#include "toolbar/draxel.h"

namespace lmx::draxel {
namespace {

using test::dxf_line;
using test::dxf_lwpolyline;
using test::kEsc2;
using test::read_file;
using test::ToolbarWorld;
using test::write_file;

using Lines = std::vector<std::string>;

// Each command starts with kEsc2 and ends with a carriage return; line() answers a prompt without
// the escape.
std::string esc(const std::string& line) { return std::string(kEsc2) + line + "\r"; }
std::string line(const std::string& s) { return s + "\r"; }
// Point l units from (x, y) at deg degrees, in pt's form; a negative l points the opposite way.
std::string along(double x, double y, double l, double deg) {
  return pt(x + l * std::cos(deg * kPi / 180), y + l * std::sin(deg * kPi / 180));
}

// The points typed after each "NON " of a line.
std::vector<std::pair<double, double>> points_of(const std::string& typed) {
  std::vector<std::pair<double, double>> out;
  // Each search starts after the previous "NON ". vb::val must read only the leading number of x
  // and of y, since the y text runs on to the rest of the line.
  for (auto at = typed.find("NON "); at != std::string::npos; at = typed.find("NON ", at + 4)) {
    const std::string rest = typed.substr(at + 4);
    const auto comma = rest.find(',');
    out.push_back({vb::val(rest.substr(0, comma)), vb::val(rest.substr(comma + 1))});
  }
  return out;
}

// ---- start-up, dispatch and end ------------------------------------------------

TEST(ToolbarStart, AnglesComeFromTheUtlRequest) {
  struct Case {
    const char* para;
    const char* caption;
    double d1;
  } cases[] = {{"UTL\r\n 15\r\n 30\r\n", "作図ﾕｰﾃｨﾘﾃｨ (角度=15-30度)", 52.5},
               {"", "作図ﾕｰﾃｨﾘﾃｨ (角度=30-30度)", 60},
               {"GET_POINT\r\n", "作図ﾕｰﾃｨﾘﾃｨ (角度=30-30度)", 60},
               {"UTL\r\n 50\r\n 45\r\n", "作図ﾕｰﾃｨﾘﾃｨ (角度=30-30度)", 60},  // no view: the defaults
               {"UTL\r\n 27.5\r\n 30\r\n", "作図ﾕｰﾃｨﾘﾃｨ (角度=27.5-30度)", 58.75}};
  // A UTL request with 15 and 30 gives 52.5 for axis_ang[1], midway between 15 and 90. An empty
  // file, another request or the pair 50-45 fall back to 30-30 and 60.
  for (const Case& c : cases) {
    ToolbarWorld w(c.para);
    w.load();
    EXPECT_EQ(w.form->caption(), c.caption) << c.para;
    EXPECT_DOUBLE_EQ(w.form->view.axis_ang[1], c.d1) << c.para;
  }
}

TEST(ToolbarStart, SettingsFileOrTheDesignWithCheckBoxesCleared) {
  // Without a settings file the form takes its design values: check boxes off, draft length 100,
  // at the left edge, topmost, with the check timer running.
  ToolbarWorld first;
  first.load();
  EXPECT_EQ(first.form->ChkInc.value(), 0);
  EXPECT_EQ(first.form->TxtDL.text(), "100");
  EXPECT_EQ(first.form->left(), 0);
  EXPECT_TRUE(first.form->topmost());
  EXPECT_TRUE(first.form->Tmr_Chk.enabled());

  ToolbarWorld w;
  // The stored scale .5 shows in its box as 0.5.
  write_file(w.dir() / "BALLOON.MNU", " 1500\r\n 300\r\nNo,7\r\n 2.5\r\n 10\r\n 3\r\n 30\r\n .5\r\n 1\r\n 0\r\n 1\r\n 50\r\n 1\r\n");
  w.load();
  EXPECT_EQ(w.form->left(), 1500);
  EXPECT_EQ(w.form->top(), 300);
  EXPECT_EQ(w.form->TxtM.text(), "No,7");
  EXPECT_EQ(w.form->TxtBai.text(), "0.5");
  EXPECT_EQ(w.form->ChkInc.value(), 1);
  EXPECT_EQ(w.form->ChkMaru.value(), 1);
  EXPECT_EQ(w.form->ChkDraftL.value(), 1);
  EXPECT_EQ(w.form->TxtDL.text(), "50");

  // BtnHit toggles the height between kExpandedHeight and 780, and its caption reads << while
  // expanded.
  w.form->BtnHit.click();
  EXPECT_EQ(w.form->height(), kExpandedHeight);
  EXPECT_EQ(w.form->BtnHit.caption(), "<<");
  w.form->BtnHit.click();
  EXPECT_EQ(w.form->height(), 780);
}

TEST(ToolbarEnd, AnotherRequestOrAnEmptyFileEndsTheToolbarAtTheNextTick) {
  // ends counts end requests. A tick reads the request file, and another request or an empty file
  // ends the toolbar with nothing typed.
  for (const char* other : {"GET_POINT\r\n", ""}) {
    ToolbarWorld w;
    w.load();
    w.tick();
    EXPECT_EQ(w.ends, 0);
    write_file(w.dir() / "LMX_PARA.DAT", other);
    w.tick();
    EXPECT_EQ(w.ends, 1);
    EXPECT_TRUE(w.typed.empty());
  }
  // A running command's tick applies the same rule, typing nothing.
  ToolbarWorld w;
  w.load();
  w.start("line1");
  // A DXFIN request ends it too, and the running command's timer is stopped.
  write_file(w.dir() / "LMX_PARA.DAT", "DXFIN\r\nISO\r\n");
  w.tick();
  EXPECT_EQ(w.ends, 1);
  EXPECT_TRUE(w.typed.empty());
  EXPECT_FALSE(w.form->Tmr_IsomLine_2P.enabled());
}

// filedia1 types two lines, leaves the check timer running and brings AutoCAD's main window to the
// front.
TEST(ToolbarDispatch, Filedia1TypesTwoLinesAndStartsNoTimer) {
  ToolbarWorld w;
  w.load();
  w.press("filedia1");
  EXPECT_EQ(w.take(), (Lines{esc("_UCS W"), esc("_filedia 1")}));
  EXPECT_TRUE(w.form->Tmr_Chk.enabled());
  EXPECT_EQ(w.ws.foreground(), w.acad_main);
}

TEST(ToolbarDispatch, AutoCad2007TitleCountsAs2000InTheToolbarsDriver) {
  // With false the world opens no AutoCAD, so the window is opened here with a 2007 title, which
  // the driver reads as version 2000.
  ToolbarWorld w("UTL\r\n 30\r\n 30\r\n", false);
  w.open_acad("AutoCAD 2007 - [Drawing1.dwg]");
  w.load();
  w.press("filedia1");
  EXPECT_EQ(w.form->drv.acad_ver, "2000");
  EXPECT_EQ(w.take().size(), 2u);
}

TEST(ToolbarDispatch, NoAutoCadShowsTheMessage) {
  ToolbarWorld w("UTL\r\n 30\r\n 30\r\n", false);
  // The message is scripted before the press, and the command's timer never starts.
  w.load();
  w.app.script().expect("起動しているAutoCADが見つかりません.");
  w.press("line1");
  EXPECT_EQ(w.app.script().last_message()->title, "作図ﾕｰﾃｨﾘﾃｨ");
  EXPECT_FALSE(w.form->Tmr_IsomLine_2P.enabled());
}

TEST(ToolbarDispatch, EndButtonSavesSettingsAndTheCloseBoxDoesNot) {
  ToolbarWorld w;
  w.load();
  w.press("filedia1");  // the last scan found AutoCAD
  w.take();
  w.form->TxtM.set_text("B");
  // utl_end types filedia 1, ends the toolbar and saves the boxes; the file shows B among the
  // defaults.
  w.press("utl_end");
  EXPECT_EQ(w.take(), Lines{esc("_filedia 1")});
  EXPECT_EQ(w.ends, 1);
  EXPECT_EQ(read_file(w.dir() / "BALLOON.MNU"),
            " 0\r\n 0\r\nB\r\n4\r\n8\r\n3\r\n30\r\n1\r\n 0\r\n 0\r\n 0\r\n100\r\n 0\r\n");

  ToolbarWorld closed;
  closed.load();
  closed.press("filedia1");
  closed.take();
  // Closing the form types filedia 1 and then UCS W without the escape, and saves nothing.
  closed.form->unload();
  EXPECT_EQ(closed.take(), (Lines{esc("_filedia 1"), line("_UCS W")}));
  EXPECT_FALSE(std::filesystem::exists(closed.dir() / "BALLOON.MNU"));
}

// Settings the end button cannot keep are said lost, with the reason; a
// file the user made read-only is kept as it is.
TEST(ToolbarDispatch, SettingsTheEndButtonCannotKeepAreSaid) {
  // In the read-only pass the message must name the file and the reason; in the removed-folder
  // pass any message is answered OK. In both the toolbar still ends and the message begins with
  // the file's line.
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "no folder");
    ToolbarWorld w;
    const fs::path mnu = w.dir() / "BALLOON.MNU";
    write_file(mnu, " 0\r\n 0\r\nA\r\n");
    w.load();
    w.press("filedia1");
    w.take();
    std::string error;
    if (read_only) {
      std::filesystem::permissions(mnu, std::filesystem::perms::owner_read);
      error = mnu.string() + ": 読み取り専用のファイルです。";
    } else {
      std::filesystem::remove_all(w.dir());
    }
    if (read_only) {
      w.app.script().expect(text::unwritable_file_message(mnu, error));
    } else {
      w.app.script().answer(forms::MsgResult::Ok);
    }
    w.press("utl_end");
    EXPECT_EQ(w.app.script().pending(), 0);
    ASSERT_NE(w.app.script().last_message(), nullptr);
    EXPECT_TRUE(w.app.script().last_message()->text.starts_with(text::unwritable_file_message(mnu) + "\r\n"));
    EXPECT_EQ(w.app.script().last_message()->title, "作図ﾕｰﾃｨﾘﾃｨ");
    EXPECT_EQ(w.ends, 1);
    if (read_only) {
      EXPECT_EQ(read_file(mnu), " 0\r\n 0\r\nA\r\n");
    }
    std::filesystem::create_directories(w.dir());  // for the folder's own removal
  }
}

// ---- sketch commands --------------------------------------------------------------

TEST(ToolbarLines, SingleLineSnapsToTheAxisAndRepeats) {
  // Pressing types UCS W and stops the check timer; the first tick types filedia 0 and a PLINE for
  // the user's sketch.
  ToolbarWorld w;
  w.load();
  w.press("line1");
  EXPECT_EQ(w.take(), Lines{esc("_UCS W")});
  EXPECT_FALSE(w.form->Tmr_Chk.enabled());
  w.tick();
  EXPECT_EQ(w.take(), (Lines{esc("_filedia 0"), esc("_PLINE")}));

  // The sketch from (0, 0) to (10, 1) is exported at precision 16, erased, and redrawn from its
  // start along the 30-degree axis at its own length hypot(10, 1), about 10.05. util_state 1 then
  // waits for the next sketch.
  const Lines out = w.sketch(dxf_lwpolyline({{0, 0}, {10, 1}}), 1);
  // The path as it is typed: quoted when the temporary folder holds a blank.
  const std::string tempout = typed_path(w.dir().string() + "/", "tempout.dxf").value();
  const double l = std::hypot(10, 1);
  EXPECT_EQ(out, (Lines{esc("_DXFOUT " + tempout + "\ro l "), line("16"), line("_ERASE L "),
                        esc("_PLINE NON 0,0 NON " + along(0, 0, l, 30) + "\r")}));
  EXPECT_EQ(w.form->util_state, 1);

  // Towards the lower left the line keeps the sketch's sense.
  w.tick();
  w.take();
  // (-10, -1) points at about 185.7 degrees, which snaps to the 30-degree axis and is drawn at -l,
  // towards 210.
  EXPECT_EQ(w.sketch(dxf_lwpolyline({{0, 0}, {-10, -1}}), 1).back(),
            esc("_PLINE NON 0,0 NON " + along(0, 0, -l, 30) + "\r"));
}

TEST(ToolbarLines, WrongSegmentCountCancelAndUnknownCommandEndTheCommand) {
  ToolbarWorld w;
  w.load();
  w.start("line1");
  // A three-vertex sketch is erased and nothing is drawn; util_state becomes -3 and the timer
  // stops.
  const Lines out = w.sketch(dxf_lwpolyline({{0, 0}, {10, 1}, {10, 5}}), 1);
  EXPECT_EQ(out.back(), line("_ERASE L "));  // the sketch is erased, nothing drawn
  EXPECT_EQ(w.form->util_state, -3);
  EXPECT_FALSE(w.form->Tmr_IsomLine_2P.enabled());

  w.start("line1");
  // A cancel in the command line types filedia 1 and sets -1, as does the unknown-command reply
  // below.
  w.t += "\n次の点を指定: *キャンセル*";
  w.tick();
  EXPECT_EQ(w.take(), Lines{line("_filedia 1")});
  EXPECT_EQ(w.form->util_state, -1);

  w.start("line2");
  w.t = "コマンド: _PLINE\nそのようなコマンド \"_PLINE\" はありません。\nコマンド:";
  w.tick();
  EXPECT_EQ(w.take(), Lines{line("_filedia 1")});
  EXPECT_EQ(w.form->util_state, -1);

  // AutoCAD hangs: its command line answers nothing. The command stops as
  // when AutoCAD has gone, once it has been silent for acad::kSilenceMs.
  w.start("line1");
  w.t.clear();
  int ticks = 0;
  // Twice the silence bounds the loop, and the tick count checks that -2 comes no earlier than
  // kSilenceMs / 100 ticks.
  while (w.form->util_state != -2 && ticks < 2 * acad::kSilenceMs / 100) {
    w.tick();
    ++ticks;
  }
  EXPECT_EQ(w.form->util_state, -2);
  EXPECT_GE(ticks, acad::kSilenceMs / 100);
  EXPECT_FALSE(w.form->Tmr_IsomLine_2P.enabled());
  w.take();
  // A prompt again, for the next start.
  w.t = "コマンド:";

  w.start("line1");
  // With AutoCAD closed the tick sets -2 and types nothing.
  w.close_acad();
  w.tick();
  EXPECT_EQ(w.form->util_state, -2);
  EXPECT_TRUE(w.typed.empty());
}

TEST(ToolbarLines, LShapeCornersOrOneStraightLine) {
  ToolbarWorld w;
  w.load();
  w.start("line2");
  // Sides snapping to 30 and 150 degrees meet on the vertical through the
  // middle of the sketch's ends.
  Lines out = w.sketch(dxf_lwpolyline({{0, 0}, {10, 5}, {0, 11}}), 2);
  auto pts = points_of(out.back());
  ASSERT_EQ(pts.size(), 3u);
  // The ends are (0, 0) and (0, 11), so the corner lies at y = 5.5 and x = 5.5 / tan 30, about
  // 9.526.
  EXPECT_NEAR(pts[1].first, 5.5 / std::tan(kPi / 6), 1e-9);
  EXPECT_NEAR(pts[1].second, 5.5, 1e-9);
  EXPECT_EQ(out.back().substr(out.back().size() - 7), " 0,11\r\r");

  // Both sides vertical: one line from the start, as long as start to end.
  w.tick();
  // The sides to (1, 6) and on to (-1, 12) both snap to 90, so one line runs from (0, 0) to (0,
  // hypot(1, 12)), about 12.04.
  out = w.sketch(dxf_lwpolyline({{0, 0}, {1, 6}, {-1, 12}}), 2);
  pts = points_of(out.back());
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[1].first, 0, 1e-9);
  EXPECT_NEAR(pts[1].second, std::hypot(1, 12), 1e-9);
}

TEST(ToolbarLines, ZShapeMiddleRunsThroughTheSketchedMiddle) {
  ToolbarWorld w;
  w.load();
  w.start("line3");
  // The sides lean about 31, 84 and 29 degrees and snap to 30, 90 and 30; the middle side's
  // midpoint has x = 10.5.
  const auto pts = points_of(w.sketch(dxf_lwpolyline({{0, 0}, {10, 6}, {11, 16}, {20, 21}}), 3).back());
  ASSERT_EQ(pts.size(), 4u);
  // The corners lie on the vertical through the middle segment's midpoint.
  EXPECT_NEAR(pts[1].first, 10.5, 1e-9);
  // The first corner rises 10.5 tan 30, about 6.06, from the start; the second sits 9.5 tan 30
  // below the end's 21, about 15.52.
  EXPECT_NEAR(pts[1].second, 10.5 * std::tan(kPi / 6), 1e-9);
  EXPECT_NEAR(pts[2].first, 10.5, 1e-9);
  EXPECT_NEAR(pts[2].second, 21 - 9.5 * std::tan(kPi / 6), 1e-9);
  EXPECT_EQ(pts[3], (std::pair{20.0, 21.0}));
}

TEST(ToolbarLines, CrossLinesDrawTwoCentredLines) {
  ToolbarWorld w;
  w.load();
  w.start("line4");
  // The first cross line runs through the start both ways at 30 degrees, hypot(10, 6) (about
  // 11.66) on each side; util_state 7 waits for the second.
  Lines out = w.sketch(dxf_lwpolyline({{5, 5}, {15, 11}}), 1);
  const double l = std::hypot(10, 6);
  EXPECT_EQ(out.back(), esc("_PLINE NON " + along(5, 5, l, 30) + " NON " + along(5, 5, -l, 30) + "\r"));
  EXPECT_EQ(w.form->util_state, 7);
  w.tick();
  EXPECT_EQ(w.take(), Lines{esc("_PLINE NON 5,5")});
  // The second sketch's first side is vertical and 4 long, so the line runs from y = 9 to y = 1
  // through (5, 5), and util_state goes back to 1.
  const auto pts = points_of(w.sketch(dxf_lwpolyline({{5, 5}, {5, 9}, {6, 9}}), 1).back());
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0].second, 9, 1e-9);
  EXPECT_NEAR(pts[1].second, 1, 1e-9);
  EXPECT_EQ(w.form->util_state, 1);

  // A second export without any segment gives no direction.
  w.tick();
  w.sketch(dxf_lwpolyline({{0, 0}, {3, 1}}), 1);
  w.tick();
  w.take();
  // An empty export gives no direction, so util_state becomes -3.
  w.sketch("", 1);
  EXPECT_EQ(w.form->util_state, -3);
}

// Shared by both draft-length tests.
const std::string kDraftRefusal =
    "下書き線長さが無効です。\r-1E+15 以上 -1E-06 以下か、1E-06 以上 1E+15 以下の値を指定してください。";

// A value past every number is never typed: the line that would hold it is
// not typed and the command ends; a draft-line length that is no number in
// its range is refused at the button.
TEST(ToolbarLines, AValueThatIsNoFiniteNumberIsNeverTyped) {
  ToolbarWorld w;
  w.load();
  w.start("line1");
  // The sketch's length overflows to infinity, so no point is typed and the timer stops.
  const Lines out = w.sketch(dxf_lwpolyline({{-1.7e308, 0}, {1.7e308, 0}}), 1);
  for (const std::string& line : out) {
    EXPECT_EQ(line.find("INF"), std::string::npos) << line;
    EXPECT_EQ(line.find("NAN"), std::string::npos) << line;
    EXPECT_EQ(line.find("_PLINE NON"), std::string::npos) << line;
  }
  EXPECT_FALSE(w.form->Tmr_IsomLine_2P.enabled());

  // Nor is a length shorter than the balloon arrow's floor, either way.
  for (const char* length : {"1e400", "abc", "", "1e-300", "0", "-9.9e-7", "1000000000000010"}) {
    SCOPED_TRACE(length);
    ToolbarWorld d;
    d.load();
    d.form->TxtDL.set_text(length);
    d.app.script().expect(kDraftRefusal);
    d.press("draftline");
    EXPECT_EQ(d.app.script().pending(), 0);
    EXPECT_TRUE(d.form->visible());
    EXPECT_FALSE(d.form->Tmr_DraftLine.enabled());
    EXPECT_TRUE(d.form->TxtDL.has_focus());
  }
  // Accepted, the full-width forms included: the window hides and the draft timer starts.
  for (const char* length : {"1e-6", "-5", "1E+15", "１２．５", "－５"}) {
    SCOPED_TRACE(length);
    ToolbarWorld d;
    d.load();
    d.form->TxtDL.set_text(length);
    d.press("draftline");
    EXPECT_TRUE(d.app.script().messages().empty());
    EXPECT_FALSE(d.form->visible());
    EXPECT_TRUE(d.form->Tmr_DraftLine.enabled());
  }
}

// The length is read again at each set of lines: one that no longer holds a
// value of its range types nothing, brings the window back and says so.
TEST(ToolbarLines, ADraftLengthRefusedAtTheDrawTypesNothing) {
  ToolbarWorld w;
  w.load();
  w.press("draftline");
  w.take();
  // Changed after the press, so only the draw's own check sees it.
  w.form->TxtDL.set_text("1e16");
  w.app.script().expect(kDraftRefusal + "\r下書き線は作図しませんでした。");
  w.tick();
  EXPECT_EQ(w.app.script().pending(), 0);
  EXPECT_TRUE(w.take().empty());
  EXPECT_TRUE(w.form->visible());
  EXPECT_FALSE(w.form->Tmr_DraftLine.enabled());
  EXPECT_TRUE(w.form->TxtDL.has_focus());
}

TEST(ToolbarLines, DraftLinesAreMovedIntoPlaceAndACancelErasesTheSet) {
  ToolbarWorld w;
  w.load();
  w.press("draftline");
  EXPECT_FALSE(w.form->visible());
  w.take();
  // Five lines follow: a zoom, the X, Z and Y axis lines, then a zoom back and a move from 0,0.
  const int sleeps = w.clock.sleeps();
  w.tick();
  const Lines out = w.take();
  EXPECT_EQ(w.clock.sleeps() - sleeps, 4);  // 50 ms before each line after the first
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].substr(0, 12), std::string(kEsc2) + "_ZOOM NON ");
  EXPECT_NE(out[1].find("  SELECT L \r"), std::string::npos);
  EXPECT_NE(out[2].find("  SELECT P A L \r"), std::string::npos);
  EXPECT_EQ(out[4], line("_ZOOM P _MOVE P  NON 0,0"));
  const auto x_axis = points_of(out[1]), z_axis = points_of(out[2]), y_axis = points_of(out[3]);
  // Each shortened axis is 100 times the unit point's x and y: 0.707107 and 0.408248 become
  // 70.71068 and 40.82483, and the Z axis becomes 81.64966.
  EXPECT_NEAR(x_axis[0].first, -70.71068, 1e-5);  // projected axes, each shortened
  EXPECT_NEAR(x_axis[0].second, -40.82483, 1e-5);
  EXPECT_NEAR(z_axis[0].second, 81.64966, 1e-5);
  EXPECT_NEAR(y_axis[0].first, -70.71068, 1e-5);
  EXPECT_NEAR(y_axis[0].second, 40.82483, 1e-5);

  // util_state 2 waits on the move, and the move's target prompt sets 1, ready for the next set.
  w.tick();
  EXPECT_EQ(w.form->util_state, 2);
  w.t += "\n基点を指定 または [移動距離(D)] <移動距離>: NON 0,0\n目的点を指定 または <1 点目を移動距離として使用>:";
  w.tick();
  EXPECT_EQ(w.form->util_state, 1);

  // At true size the X axis ends at 100 cos 30 (86.60254) and 100 sin 30 (50).
  w.form->ChkDraftL.set_value(1);  // true size
  w.t += "\nコマンド: _LINE";
  w.tick();
  const auto true_x = points_of(w.take()[1]);
  EXPECT_NEAR(true_x[0].first, 86.60254, 1e-5);
  EXPECT_NEAR(true_x[0].second, 50, 1e-9);
  // A cancel at the move erases the last set, shows the window and sets -1.
  w.t += "\n目的点を指定 または <1 点目を移動距離として使用>: *キャンセル*";
  w.tick();
  EXPECT_EQ(w.take(), Lines{line("_ERASE P ")});
  EXPECT_TRUE(w.form->visible());
  EXPECT_EQ(w.form->util_state, -1);
}

// ---- shapes and ellipse axes --------------------------------------------------------

std::vector<std::pair<double, double>> two_sides(double a1, double l1, double a2, double l2) {
  // Three vertices: side one leaves the origin at a1 for l1, and side two leaves its end at a2 for
  // l2.
  const double x1 = l1 * std::cos(a1 * kPi / 180), y1 = l1 * std::sin(a1 * kPi / 180);
  return {{0, 0}, {x1, y1}, {x1 + l2 * std::cos(a2 * kPi / 180), y1 + l2 * std::sin(a2 * kPi / 180)}};
}

double dist(std::pair<double, double> a, std::pair<double, double> b) {
  return std::hypot(b.first - a.first, b.second - a.second);
}

TEST(ToolbarShapes, SquareGetsTheTrueLengthOfItsFirstSideRectangleKeepsItsOwn) {
  struct Case {
    const char* para;
    const char* key;
    double a2, side2;
  } cases[] = {{"UTL\r\n 30\r\n 30\r\n", "zukei1", 150, 10},    // all axes shortened alike
               {"UTL\r\n 15\r\n 30\r\n", "zukei1", 150, 7.5984},
               {"UTL\r\n 15\r\n 30\r\n", "zukei1", 90, 10.7457},
               {"UTL\r\n 30\r\n 30\r\n", "zukei2", 150, 4}};
  for (const Case& c : cases) {
    ToolbarWorld w(c.para);
    w.load();
    w.start(c.key);
    // Both sides are sketched off their axes, by +3 and -4 degrees, and in each case the first
    // side along axis_ang[3] gets length 10. At 30-30 the square's second side is also 10; at
    // 15-30 the same true length projects to 7.5984 along 150 and 10.7457 along 90; the rectangle
    // keeps the sketched 4.
    const double a1 = w.form->view.axis_ang[3];
    const Lines out = w.sketch(dxf_lwpolyline(two_sides(a1 + 3, 10, c.a2 - 4, 4)), 2);
    // The shape ends with C, which closes the fourth side.
    ASSERT_EQ(out.back().substr(out.back().size() - 4), " C \r") << c.key;
    const auto p = points_of(out.back());
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(dist(p[0], p[1]), 10, 1e-9);
    EXPECT_NEAR(dist(p[1], p[2]), c.side2, 1e-4) << c.para << c.a2;
    EXPECT_NEAR(std::atan2(p[2].second - p[1].second, p[2].first - p[1].first) * 180 / kPi, c.a2, 1e-9);
    EXPECT_NEAR(dist(p[3], p[0]), c.side2, 1e-4);
  }
}

TEST(ToolbarShapes, SideSketchedTowardsTheLowerLeftKeepsItsSense) {
  ToolbarWorld w;
  w.load();
  w.start("zukei1");
  // 212 degrees snaps to the 30-degree axis and is drawn towards 210, ending at (-10 cos 30, -5).
  const auto p = points_of(w.sketch(dxf_lwpolyline(two_sides(212, 10, 150, 4)), 2).back());
  EXPECT_NEAR(p[1].first, -10 * std::cos(kPi / 6), 1e-9);
  EXPECT_NEAR(p[1].second, -5, 1e-9);
}

TEST(ToolbarShapes, CircleOnTheTopFaceIsAnEllipseWithHorizontalMajorAxis) {
  ToolbarWorld w;
  w.load();
  w.start("zukei3");
  // Sides of 10 at 30 and 150 degrees make a rhombus through (0, 0), (8.66, 5) and (0, 10) with
  // centre (0, 5). The ellipse's major axis, 12.2474, is horizontal through that centre and the
  // minor, 7.0711, is vertical.
  const Lines out = w.sketch(dxf_lwpolyline(two_sides(30, 10, 150, 10)), 2);
  ASSERT_EQ(out.back().substr(0, 15), std::string(kEsc2) + "_ellipse NON ");
  const auto q = points_of(out.back());
  ASSERT_EQ(q.size(), 3u);
  const std::pair<double, double> c{0, 5};  // the rhombus's centre
  EXPECT_NEAR(dist(q[0], q[1]), 12.2474, 1e-4);
  EXPECT_NEAR(q[0].second, q[1].second, 1e-9);
  EXPECT_NEAR((q[0].first + q[1].first) / 2, c.first, 1e-9);
  EXPECT_NEAR((q[0].second + q[1].second) / 2, c.second, 1e-9);
  EXPECT_NEAR(2 * dist(q[2], c), 7.0711, 1e-4);
  EXPECT_NEAR(q[2].first, c.first, 1e-9);
}

class EllipseAxes : public ::testing::Test {
 protected:
  // Picks an object exported with the given entities; returns what was typed after the pick.
  Lines pick(const std::string& entities) {
    // The file is written as the DXFOUT line is typed, so the toolbar reads the export of this
    // pick; the hook is cleared before the selection and precision prompts are fed.
    w.on_type = [this, entities](const std::string& l) {
      if (l.find("DXFOUT") != std::string::npos) write_file(w.dir() / "tempout.dxf", test::dxf_file(entities));
    };
    w.tick();  // the export waits for the pick
    w.on_type = nullptr;
    w.t += "\nオブジェクトを選択: 検出数: 1\nオブジェクトを選択:";
    w.tick();
    w.t += "\n精度の小数点以下の桁数を入力 (0 から 16) または [バイナリ(B)] <16>: 16";
    w.tick();
    w.tick();
    return w.take();
  }
  ToolbarWorld w;
};

TEST_F(EllipseAxes, AxesPassThroughTheMeanOfAClosedChain) {
  w.load();
  w.press("get_elli");
  w.take();
  std::vector<std::pair<double, double>> ellipse;
  // 36 points on an ellipse about (3, 4) with half-axes 12 and 5. Over a whole turn the cosines
  // and sines sum to zero, so the mean is the centre and the axes end at 3 ± 12 and 4 ± 5.
  for (int k = 0; k < 36; ++k) ellipse.push_back({3 + 12 * std::cos(k * kPi / 18), 4 + 5 * std::sin(k * kPi / 18)});
  const Lines out = pick(test::dxf_polyline(ellipse, 1));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], esc("_filedia 0 DXFOUT " + typed_path(w.dir().string() + "/", "tempout.dxf").value() + "\ro"));
  EXPECT_EQ(out[1], line("16"));
  const std::string& axes = out[2];
  EXPECT_NE(axes.find("  NON "), std::string::npos);
  const auto q = points_of(axes);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_NEAR(q[0].first, -9, 1e-9);
  EXPECT_NEAR(q[1].first, 15, 1e-9);
  EXPECT_NEAR(q[2].second, -1, 1e-9);
  EXPECT_NEAR(q[3].second, 9, 1e-9);
  EXPECT_EQ(w.beeps, 0);
  EXPECT_EQ(w.form->util_state, 1);

  // An open polyline has no closed chain: a beep, and the next pick.
  const Lines open = pick(dxf_lwpolyline({{0, 0}, {10, 0}, {10, 5}}));
  EXPECT_EQ(w.beeps, 1);
  EXPECT_EQ(open.size(), 2u);  // the export and "16", nothing drawn
}

// ---- dimension and balloon -------------------------------------------------------------

std::string id_answer(double x, double y) {
  // The text the _id command echoes, with X and Y in vb::cstr's form.
  return "\nコマンド: _id\n点を指定:\nX = " + vb::cstr(x) + "     Y = " + vb::cstr(y) + "     Z = 0.0000";
}

TEST(ToolbarDimension, ObliqueAngleFollowsWhereTheDimensionLineWasPlaced) {
  struct Case {
    double p3x, p3y;
    const char* oblique;
  } cases[] = {{30, 30 * std::tan(kPi / 6) + 0.1, "150"},  // further along the measured X axis
               {8.66, 25, "90"}};                          // straight above
  for (const Case& c : cases) {
    ToolbarWorld w;
    w.load();
    w.press("dim1");
    w.tick();
    EXPECT_EQ(w.take(), (Lines{esc("_UCS W"), esc("_id")}));
    // Nothing is typed until the _id reply appears; after the first point, _id is typed again.
    w.tick();  // no point yet
    w.t += id_answer(0, 0);
    w.tick(2);
    EXPECT_EQ(w.take(), Lines{esc("_id")});
    w.t += id_answer(0.5, 0.5);  // within one unit: the same pick
    w.tick();
    // util_state 4 means the toolbar is still waiting for the second point.
    EXPECT_EQ(w.form->util_state, 4);
    w.t += id_answer(17.320508, 10);
    w.tick(2);
    EXPECT_EQ(w.take(), Lines{esc("_DIM ALI NON 0,0 NON 17.320508,10 T")});
    w.t += "\n寸法線の位置を指定 または [マルチテキスト(M)/寸法値(T)/寸法値角度(A)]:";
    w.tick();
    // LASTPOINT is asked for to learn where the dimension line was placed.
    EXPECT_EQ(w.take(), Lines{esc("LASTPOINT ")});
    w.t += "\nLASTPOINT の新しい値を入力 <" + vb::cstr(c.p3x) + "," + vb::cstr(c.p3y) + ",0.0000>:";
    w.tick();
    EXPECT_EQ(w.take(), Lines{line(std::string("_DIM OB L  ") + c.oblique)});
    w.tick(3);  // states 9, 10, then the next measurement
    EXPECT_EQ(w.take(), Lines{esc("_id")});
  }
}

TEST(ToolbarBalloon, LeaderSnapsTo15DegreesWithArrowCircleAndText) {
  ToolbarWorld w;
  w.load();
  w.form->ChkInc.set_value(1);
  w.start("balloon");
  // The leader of hypot(20, 3), about 20.22, snaps to 15 degrees and stops 4 short of the end, the
  // radius. The arrow's two sides of 3 lie at 30 and 0 degrees, 15 either side of the leader.
  // Circle and text of 4 sit at the sketch's length, and the checked increment makes the text 2.
  const Lines out = w.sketch(dxf_lwpolyline({{0, 0}, {20, 3}}), 1);
  const double l = std::hypot(20, 3);
  const auto at = [](double len, double deg) {
    return pt_hash6(len * std::cos(deg * kPi / 180), len * std::sin(deg * kPi / 180));
  };
  EXPECT_EQ(out.back(), esc("_LINE NON 0,0 NON " + at(l - 4, 15) + "  " + " NON 0,0 NON " + at(3, 30) + "  " +
                            " NON 0,0 NON 3.,0  " + "_CIRCLE NON " + at(l, 15) + " 4 " + "_TEXT J M NON " +
                            at(l, 15) + " 4  1"));
  EXPECT_EQ(w.form->TxtM.text(), "2");

  // Shorter than the radius: no leader; a scale of 2 doubles radius and height.
  w.form->TxtBai.set_text("2");
  w.form->ChkArrow.set_value(1);
  w.tick();
  w.take();
  EXPECT_EQ(w.sketch(dxf_lwpolyline({{0, 0}, {3, 0}}), 1).back(),
            esc("_CIRCLE NON 3.,0 8 _TEXT J M NON 3.,0 8  2"));
}

// Each box as it shows: a box of its own message keeps it; any other text
// that is no number in the box's range is refused naming the box and the
// range, whatever the other boxes hold, and nothing runs.
TEST(ToolbarBalloon, ChecksAtTheClickAndTheIncrement) {
  const std::string size = "が無効です。\r0 より大きく 1E+15 以下の値を指定してください。";
  const std::string length = "が無効です。\r-1E+15 以上 1E+15 以下の値を指定してください。";
  struct Case {
    const char *text, *height, *diameter, *scale, *arrow, *opening;
    std::string message;
  } cases[] = {{"", "4", "8", "1", "3", "30", "記入文字がありません"},
               {"1", "0", "8", "1", "3", "30", "文字高さが０かマイナスになっています"},
               {"1", "9", "8", "1", "3", "30", "バルーン径が文字高さより小さくなっています"},
               {"1", "4", "8", "0", "3", "30", "倍率が０かマイナスになっています"},
               {"1", "4", "1e200", "1", "3", "30", "ﾊﾞﾙｰﾝ径" + size},
               {"1", "1e200", "1e200", "1", "3", "30", "文字高さ" + size},
               {"1", "4", "8", "1e200", "3", "30", "倍率" + size},
               {"1", "4", "abc", "1", "3", "30", "ﾊﾞﾙｰﾝ径" + size},
               {"1", "4x", "8", "1", "3", "30", "文字高さ" + size},
               {"1", "4", "8", "1", "1e400", "30", "矢印長さ" + length},
               {"1", "4", "8", "1", "3", "", "矢印開き角" + length}};
  // Each case sets all six boxes; a refusal types only UCS W, leaves the balloon timer off and
  // keeps the check timer on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ToolbarWorld w;
    w.load();
    w.form->TxtM.set_text(c.text);
    w.form->TxtH.set_text(c.height);
    w.form->TxtR.set_text(c.diameter);
    w.form->TxtBai.set_text(c.scale);
    w.form->TxtL.set_text(c.arrow);
    w.form->TxtA.set_text(c.opening);
    w.app.script().expect(c.message);
    w.press("balloon");
    EXPECT_EQ(w.app.script().last_message()->title, "バルーン記入");
    EXPECT_EQ(w.take(), Lines{esc("_UCS W")});
    EXPECT_FALSE(w.form->Tmr_BALLOON.enabled());
    EXPECT_TRUE(w.form->Tmr_Chk.enabled());
  }
  // In the width the user typed it.
  const std::pair<const char*, const char*> steps[] = {
      {"9", "10"}, {"A", "B"},   {"AB", "B"}, {"1.5", "2.5"}, {"z", "z"},   {"あ", "あ"},     {"", ""},
      {"１", "２"}, {"９", "１０"}, {"－１", "０"}, {"１．５", "２．５"}, {"Ａ", "Ｂ"}, {"ＡＢ", "Ｂ"}, {"ｚ", "ｚ"}};
  // A trailing number is counted up (9 to 10), a letter moves on (A to B), and other texts stay;
  // full-width input stays full-width.
  for (auto [in, out] : steps) EXPECT_EQ(increment_text(in), out) << in;
}

// The boxes are read again at each draw, while the toolbar stays editable:
// a box that no longer holds a value of its range types nothing after the
// sketch is taken, ends the command and says so with the box's message.
TEST(ToolbarBalloon, BoxesChangedAfterTheClickAreCheckedAgainAtTheDraw) {
  const std::string not_drawn = "\rバルーンは作図しませんでした。";
  const std::string size = "が無効です。\r0 より大きく 1E+15 以下の値を指定してください。";
  const std::string product = "が無効です。\r1E-300 以上 1E+15 以下の値を指定してください。";
  struct Case {
    forms::TextBox Draxel::*box;
    const char* text;
    std::string message;
  } cases[] = {{&Draxel::TxtBai, "-3", "倍率が０かマイナスになっています"},
               {&Draxel::TxtR, "abc", "ﾊﾞﾙｰﾝ径" + size},
               {&Draxel::TxtH, "9", "バルーン径が文字高さより小さくなっています"},
               {&Draxel::TxtM, "", "記入文字がありません"},
               {&Draxel::TxtM, "\t", "記入文字がありません"},
               {&Draxel::TxtR, "1e15", "ﾊﾞﾙｰﾝ径×倍率" + product}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ToolbarWorld w;
    w.load();
    // A diameter of 1e15 alone is in range; with scale 2 only the product exceeds 1E+15.
    if (c.box == &Draxel::TxtR && std::string(c.text) == "1e15") w.form->TxtBai.set_text("2");
    w.start("balloon");
    ((*w.form).*c.box).set_text(c.text);
    w.app.script().expect(c.message + not_drawn);
    const Lines out = w.sketch(dxf_lwpolyline({{0, 0}, {20, 3}}), 1);
    EXPECT_EQ(w.app.script().pending(), 0);
    EXPECT_EQ(w.app.script().last_message()->title, "バルーン記入");
    for (const std::string& typed : out) {
      EXPECT_EQ(typed.find("_CIRCLE"), std::string::npos) << typed;
      EXPECT_EQ(typed.find("_TEXT"), std::string::npos) << typed;
    }
    EXPECT_FALSE(w.form->Tmr_BALLOON.enabled());
    // Three more ticks type nothing, so the command has ended.
    w.tick(3);
    EXPECT_TRUE(w.take().empty());
  }
}

// A product typed into AutoCAD (the radius, the text height, the arrow's
// length) stays within the bounds of the boxes it is made of; at the bound
// it is drawn.
TEST(ToolbarBalloon, ScaledSizesStayWithinTheBoxesBounds) {
  const std::string size = "が無効です。\r1E-300 以上 1E+15 以下の値を指定してください。";
  const std::string length = "が無効です。\r-1E+15 以上 0 以下か、1E-06 以上 1E+15 以下の値を指定してください。";
  struct Case {
    const char *height, *diameter, *scale, *arrow;
    std::string message;
  } cases[] = {{"1E+15", "1E+15", "1E+15", "3", "文字高さ×倍率" + size},
               {"4", "1e15", "2", "3", "ﾊﾞﾙｰﾝ径×倍率" + size},
               {"1e-300", "8", "1e-300", "3", "文字高さ×倍率" + size},
               {"4", "8", "1e14", "-11", "矢印長さ×倍率" + length}};
  // The products are 1E+15 times 1E+15, 1e15 times 2, 1e-300 squared (which underflows), and -11
  // times 1e14 (past -1E+15); each is refused with focus on the scale box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ToolbarWorld w;
    w.load();
    w.form->TxtH.set_text(c.height);
    w.form->TxtR.set_text(c.diameter);
    w.form->TxtBai.set_text(c.scale);
    w.form->TxtL.set_text(c.arrow);
    w.app.script().expect(c.message);
    w.press("balloon");
    EXPECT_EQ(w.app.script().pending(), 0);
    EXPECT_FALSE(w.form->Tmr_BALLOON.enabled());
    EXPECT_TRUE(w.form->TxtBai.has_focus());
  }
  ToolbarWorld w;
  w.load();
  w.form->TxtBai.set_text("1.25e14");
  w.start("balloon");
  // The largest products drawn: 8 / 2 × 1.25e14 = 5e14 for the radius and 4 × 1.25e14 for the
  // height, both within 1E+15.
  EXPECT_EQ(w.sketch(dxf_lwpolyline({{0, 0}, {3, 0}}), 1).back(),
            esc("_CIRCLE NON 3.,0 " + num(5e14) + " _TEXT J M NON 3.,0 " + num(5e14) + "  1"));
}

// The radius and the text height are typed as numbers AutoCAD reads back
// within the product's range, never as 0; a drawn arrow is no shorter than a
// typed coordinate shows. Refused: nothing but the first line is typed.
TEST(ToolbarBalloon, TypedNumbersNeverCollapseToZero) {
  const std::string size = "が無効です。\r1E-300 以上 1E+15 以下の値を指定してください。";
  const std::string arrow = "が無効です。\r-1E+15 以上 0 以下か、1E-06 以上 1E+15 以下の値を指定してください。";
  struct Case {
    const char *height, *diameter, *scale, *arrow;
    int no_arrow;
    std::string message;  // empty: drawn as `drawn`
    std::string drawn;
  } cases[] = {{"4.9e-324", "4.9e-324", "1", "3", 0, "文字高さ×倍率" + size, ""},
               {"1e-300", "1e-300", ".5", "3", 0, "文字高さ×倍率" + size, ""},
               {"1e-301", "8", "1", "3", 0, "文字高さ×倍率" + size, ""},
               {"1e-150", "1e-150", "1e-151", "3", 0, "文字高さ×倍率" + size, ""},
               {"4", "8", "1", "1e-7", 0, "矢印長さ×倍率" + arrow, ""},
               {"4", "8", "1e-7", "3", 0, "矢印長さ×倍率" + arrow, ""},
               {"1e-300", "1e-300", "1", "3", 1, "",
                "_LINE NON 0,0 NON 3.,0  _CIRCLE NON 3.,0 5E-301 _TEXT J M NON 3.,0 1E-300  1"},
               {"1e-300", "1e-300", "1", "1e-7", 1, "",
                "_LINE NON 0,0 NON 3.,0  _CIRCLE NON 3.,0 5E-301 _TEXT J M NON 3.,0 1E-300  1"},
               {"1", "1", "1", ".000001", 0, "",
                "_LINE NON 0,0 NON 2.5,0   NON 0,0 NON .000001,0   NON 0,0 NON .000001,0  "
                "_CIRCLE NON 3.,0 .5 _TEXT J M NON 3.,0 1  1"}};
  // Subnormal products, products below 1E-300 and arrow products under 1E-06 are refused. With the
  // arrow off its length is not checked and a radius of 5E-301 is typed. An arrow of 1E-06 puts
  // both sides at .000001,0, and the leader stops at 3 - .5 = 2.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.height) + " " + c.diameter + " " + c.scale + " " + c.arrow);
    ToolbarWorld w;
    w.load();
    w.form->TxtH.set_text(c.height);
    w.form->TxtR.set_text(c.diameter);
    w.form->TxtBai.set_text(c.scale);
    w.form->TxtL.set_text(c.arrow);
    // An opening of 0 lays both arrow sides along the leader.
    w.form->TxtA.set_text("0");
    w.form->ChkArrow.set_value(c.no_arrow);
    if (!c.message.empty()) {
      w.app.script().expect(c.message);
      w.press("balloon");
      EXPECT_EQ(w.app.script().pending(), 0);
      EXPECT_EQ(w.take(), Lines{esc("_UCS W")});
      EXPECT_FALSE(w.form->Tmr_BALLOON.enabled());
      EXPECT_TRUE(w.form->TxtBai.has_focus());
      continue;
    }
    w.start("balloon");
    EXPECT_EQ(w.sketch(dxf_lwpolyline({{0, 0}, {3, 0}}), 1).back(), esc(c.drawn));
  }
}

// ---- text on the planes -----------------------------------------------------------------

TEST(ToolbarText, TiltsTheCoordinateSystemStartsTheTextAndReturnsToWorld) {
  ToolbarWorld w;
  w.load();
  w.start("text_xy");
  w.take();
  // Set by hand to reach the plane-tilting step.
  w.form->util_state = 1;
  w.tick();
  // The three-point UCS takes the origin and ucs_pts 1 and 2.
  EXPECT_EQ(w.take(), Lines{esc("_UCS W  3 0,0,0 0.707107,0.408248,0.57735 -0.707107,0.408248,0.57735")});
  w.tick();
  EXPECT_EQ(w.take(), Lines{line("_TEXT")});
  EXPECT_EQ(w.form->text_active, 1);
  // While the text runs, the tick types nothing.
  w.tick();
  EXPECT_TRUE(w.typed.empty());
  // Once the text-entry prompt appears the world UCS returns, with util_state -1 and text_active
  // 0.
  w.t += "\n文字列の始点を指定 または [位置合わせオプション(J)/文字スタイル変更(S)]:\n高さを指定 <2.5000>: 5\n"
         "文字列の角度を指定 <0>:\n文字列を入力:";
  w.tick();
  EXPECT_EQ(w.take(), Lines{esc("_UCS W")});
  EXPECT_EQ(w.form->util_state, -1);
  EXPECT_EQ(w.form->text_active, 0);

  const std::pair<const char*, const char*> planes[] = {
      {"text_xz", "0,0,0 0.707107,0.408248,0.57735 0.0,0.816497,-0.57735"},
      {"text_yz", "0,0,0 0.707107,-0.408248,-0.57735 0.0,0.816497,-0.57735"},
      {"text_yx", "0,0,0 0.707107,-0.408248,-0.57735 0.707107,0.408248,0.57735"}};
  // Each other plane puts its own unit points after UCS W.
  for (auto [key, points] : planes) {
    w.press(key);
    w.tick();
    EXPECT_EQ(w.take(), (Lines{esc("_UCS W"), esc(std::string("_UCS W  3 ") + points)})) << key;
  }
}

TEST(ToolbarText, AnotherButtonFirstEndsTheTextAndACancelReturnsToWorld) {
  ToolbarWorld w;
  w.load();
  w.start("text_xy");
  w.tick();
  EXPECT_EQ(w.take(), Lines{line("_TEXT")});
  // A new press while text is active first types an empty escaped line to end it, then UCS W.
  w.press("text_xy");
  EXPECT_EQ(w.take(), (Lines{esc(""), esc("_UCS W")}));
  w.tick(2);
  w.take();
  // A cancel at the first text prompt types UCS W without the escape and sets 0, not -1.
  w.t += "\n文字列の始点を指定 または [位置合わせオプション(J)/文字スタイル変更(S)]: *キャンセル*";
  w.tick();
  EXPECT_EQ(w.take(), Lines{line("_UCS W")});
  EXPECT_EQ(w.form->util_state, 0);
  EXPECT_EQ(w.form->text_active, 0);
}

}  // namespace
}  // namespace lmx::draxel
