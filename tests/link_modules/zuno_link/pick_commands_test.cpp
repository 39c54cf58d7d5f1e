/*
 * Tests the figure-picking requests against the in-memory CAD held by ZunoWorld. Each test builds
 * figures in w.cad, scripts what the user selects, touches or snaps, runs a request text through
 * w.run, and checks three things: the returned code, the answer written back to the parameter
 * file, and temp.dxf. The DXF is checked as exact text and also read back with the main program's
 * reader, so the expected row counts follow that reader's chord splitting. Failure cases make a
 * named CAD call fail with fail_from and expect that step's error code in the answer.
 */
#include "link_modules/zuno_link/pick_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main_program/cad_exchange/dxf_reader.h"
#include "tests/support/comma_locale.h"
#include "tests/support/figure_rows.h"
#include "zuno_world.h"

namespace lmx::quenby {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ZunoWorld;
using Rows = test_support::FigureRows;

// A CRLF follows every line, the last one included, so the expected text ends in a line break as
// the written file does; an empty list gives an empty string.
std::string crlf(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// The expected file groups by kind, whatever the selection order: all lines come first (the plain
// line, the straight polyline's segments, then the lines of the group), then the arcs, then the
// circles.
TEST(ZunoPick, TakesEveryKindInTablesAndWritesLinesArcsAndCircles) {
  ZunoWorld w;
  MemoryZuno& cad = w.cad;
  const Position circle = cad.circle(50, 50, 10);
  // Coordinates are rounded to three decimals: 100.00049 is written as 100.000, and -0.0004 as
  // 0.000 with no minus sign.
  const Position line = cad.line(0, 0, 100.00049, -0.0004);
  const Position arc = cad.arc(-5, 5, 2.5, 350, 10);
  const Position poly = cad.polyline(0, {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
  // A polyline whose first argument is 1 is left out of the file entirely, as the expected text
  // shows.
  const Position curved = cad.polyline(1, {{0, 0}, {5, 5}});
  // This group is nested inside group below, and its line (7,7)-(8,8) never reaches the file; only
  // the group's own line and circle do.
  const Position inner = cad.group({cad.line(7, 7, 8, 8)});
  const Position dot = cad.line(3, 3, 3.00005, 3);      // too short to be written
  const Position point = cad.circle(1, 1, 0);           // no radius: not written
  const Position flat = cad.arc(1, 1, 0, 0, 90);        // written all the same
  // Of this group's members, only the line and the circle are written; the nested group and the
  // other kind add nothing.
  const Position group = cad.group({cad.line(-1, -2, -3, -4), inner, cad.other(8), cad.circle(0, 0, 1)});
  cad.select({circle, line, arc, poly, curved, group, cad.other(16), dot, point, flat});

  EXPECT_EQ(w.run("GET_ELEM\r\n"), 0);
  EXPECT_EQ(w.answer(), "COMPLETE\r\n");
  const std::string dxf = read_file(w.folder() / "temp.dxf");
  EXPECT_EQ(dxf, crlf({"  0", "SECTION", "  2", "ENTITIES",                                                     //
                       "  0", "LINE", "  8", "0", " 10", "0.000", " 20", "0.000", " 11", "100.000", " 21", "0.000",  //
                       "  0", "LINE", "  8", "0", " 10", "0.000", " 20", "0.000", " 11", "10.000", " 21", "0.000",   //
                       "  0", "LINE", "  8", "0", " 10", "10.000", " 20", "0.000", " 11", "10.000", " 21", "10.000",  //
                       "  0", "LINE", "  8", "0", " 10", "10.000", " 20", "10.000", " 11", "0.000", " 21", "0.000",  //
                       "  0", "LINE", "  8", "0", " 10", "-1.000", " 20", "-2.000", " 11", "-3.000", " 21", "-4.000",
                       "  0", "ARC", "  8", "0", " 10", "-5.000", " 20", "5.000", " 40", "2.500", " 50", "350.000",
                       " 51", "10.000",                                                                            //
                       "  0", "ARC", "  8", "0", " 10", "1.000", " 20", "1.000", " 40", "0.000", " 50", "0.000",
                       " 51", "90.000",                                                                            //
                       "  0", "CIRCLE", "  8", "0", " 10", "50.000", " 20", "50.000", " 40", "10.000",             //
                       "  0", "CIRCLE", "  8", "0", " 10", "0.000", " 20", "0.000", " 40", "1.000",                //
                       "  0", "ENDSEC", "  0", "EOF"}));

  // The main program reads it: five lines, the arcs in 4 and 12 chords, two
  // circles of 36 chords.
  Rows rows;
  dxf::ReadSettings s;
  s.center = dxf::CenterLines::skip;
  EXPECT_EQ(dxf::read_figures(dxf, s, rows).status, dxf::ReadStatus::ok);
  // 5 lines + 4 + 12 arc chords + 72 circle chords make 93 rows.
  EXPECT_EQ(rows.rows.size(), 5u + 4 + 12 + 2 * 36);
  EXPECT_EQ(rows.circles, 2);
  // The selection is closed with SelectEnd after a successful pick as well.
  EXPECT_FALSE(cad.calls_of("SelectEnd").empty());
}

// 1200 single lines plus a 40-point polyline, which gives 39 segments, must come back as 1239
// rows.
TEST(ZunoPick, TablesGrowPastAThousandFigures) {
  ZunoWorld w;
  std::vector<Position> picked;
  for (int i = 0; i < 1200; ++i) picked.push_back(w.cad.line(i, 0, i, 1));
  std::vector<ZunoPoint> points;
  for (int i = 0; i < 40; ++i) points.push_back({double(i), 2});
  picked.push_back(w.cad.polyline(0, points));
  w.cad.select(picked);
  EXPECT_EQ(w.run("GET_ELEM\r\n"), 0);
  Rows rows;
  dxf::ReadSettings s;
  EXPECT_EQ(dxf::read_figure_file(w.folder() / "temp.dxf", s, rows).rows, 1200 + 39);
  EXPECT_EQ(w.answer(), "COMPLETE\r\n");
}

// The answer says which: figures selected but none taken, or none selected
// (the CAD does not tell an empty selection from one the user cancelled).
TEST(ZunoPick, NothingTakenAnswersMinus1WithoutWritingTheFile) {
  // user scripts the CAD for the case, select_end says whether SelectEnd must be called exactly
  // once, and cause is the third line of the answer.
  struct Case {
    const char* name;
    std::function<void(MemoryZuno&)> user;
    bool select_end;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"only other kinds", [](MemoryZuno& c) { c.select({c.other(8), c.polyline(2, {{0, 0}, {1, 1}}), c.group({})}); },
       true, "NOTHING_TAKEN"},
      {"a polyline of one point", [](MemoryZuno& c) { c.select({c.polyline(0, {{0, 0}})}); }, true, "NOTHING_TAKEN"},
      {"selection cancelled", [](MemoryZuno& c) { c.selections.push_back({{c.line(0, 0, 1, 1)}, 0, 3}); }, true,
       "NOTHING_SELECTED"},
      {"selection refused", [](MemoryZuno& c) { c.selections.push_back({{c.line(0, 0, 1, 1)}, -5, 0}); }, true,
       "NOTHING_SELECTED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZunoWorld w;
    c.user(w.cad);
    // kNotGiven is answered as -1, followed by a line naming the cause.
    EXPECT_EQ(w.run("GET_ELEM\r\n"), kNotGiven);
    EXPECT_EQ(w.answer(), std::string("ERROR\r\n-1\r\n") + c.cause + "\r\n");
    // When nothing is taken, no temp.dxf is written; compare PickAndPoint, where the file stays
    // after the point is cancelled.
    EXPECT_FALSE(w.has("temp.dxf"));
    EXPECT_EQ(w.cad.calls_of("SelectEnd").size(), c.select_end ? 1u : 0u);
  }
}

// The fake clock time is recorded at each GetSelectStatus call; for the scripted selection, six
// asks are expected, each exactly 100 ms after the one before.
TEST(ZunoPick, StatusIsAskedEvery100MsUntilTheUserHasFinished) {
  ZunoWorld w;
  Link& link = w.connect();
  w.cad.select({w.cad.line(0, 0, 1, 1)}, 5);
  std::vector<std::int64_t> asked;
  w.cad.before_call = [&](const std::string& call) {
    if (call == "GetSelectStatus") asked.push_back(w.clock.now());
  };
  std::int16_t r = -99;
  // zuno_pick_many is called directly on a connected link rather than through w.run; the start
  // value -99 proves that r is written.
  zuno_pick_many(link, r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(asked.size(), 6u);
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], 100);
  // The pick brings the CAD window to the front and shows one box with its prompt, under the title
  // checked below.
  EXPECT_EQ(w.ws.foreground(), w.window);
  EXPECT_EQ(w.boxes(), std::vector<std::string>{"取り込む図形を選択してください。"});
  EXPECT_EQ(w.prompter.last_message()->title, "要素選択");
}

// The first world touches an arc and expects it in the file. The second touches empty space and
// expects a NOTHING_SELECTED answer without GetKind ever being asked.
TEST(ZunoPick, OneFigureByTouch) {
  {
    ZunoWorld w;
    w.cad.touches.push_back(w.cad.arc(1, 2, 3, 0, 45));
    EXPECT_EQ(w.run("GET_ELEM_SI\r\n"), 0);
    EXPECT_EQ(w.answer(), "COMPLETE\r\n");
    EXPECT_NE(read_file(w.folder() / "temp.dxf").find("ARC\r\n  8\r\n0\r\n 10\r\n1.000\r\n"), std::string::npos);
    EXPECT_EQ(w.boxes(), std::vector<std::string>{"取り込む図形を一つ選択してください。"});
  }
  {
    ZunoWorld w;
    w.cad.line(0, 0, 1, 1);
    w.cad.touches.push_back(0);  // empty space
    EXPECT_EQ(w.run("GET_ELEM_SI\r\n"), kNotGiven);
    EXPECT_EQ(w.answer(), "ERROR\r\n-1\r\nNOTHING_SELECTED\r\n");
    EXPECT_TRUE(w.cad.calls_of("GetKind").empty());
  }
}

// For GET_ELEM_POINT, a failing pick answers with kPickManyFailed, but a failing snap afterwards
// answers with the general kCommandFailed.
TEST(ZunoPick, FailuresAnswerTheStepsCode) {
  struct Case {
    const char* request;
    const char* failing;
    std::int16_t code;
  };
  for (const Case& c : {Case{"GET_ELEM\r\n", "GetLine", kPickManyFailed},
                        Case{"GET_ELEM\r\n", "GetSelectStatus", kPickManyFailed},
                        Case{"GET_ELEM_POINT\r\n", "GetSelectNextPosition", kPickManyFailed},
                        Case{"GET_ELEM_SI\r\n", "GetTouchPrimitive", kPickOneFailed},
                        Case{"GET_ELEM_SI\r\n", "GetLine", kPickOneFailed},
                        Case{"GET_ELEM_POINT\r\n", "GetSnapPoint", kCommandFailed}}) {
    SCOPED_TRACE(std::string(c.request) + c.failing);
    ZunoWorld w;
    const Position a = w.cad.line(0, 0, 1, 1), b = w.cad.line(1, 1, 2, 2);
    w.cad.select({a, b});
    w.cad.touches.push_back(a);
    w.fail_from(c.failing);
    EXPECT_EQ(w.run(c.request), c.code);
    EXPECT_EQ(w.answer(), "ERROR\r\n" + std::to_string(c.code) + "\r\n");
    // When the pick itself fails, the selection is not closed with SelectEnd, unlike the
    // nothing-taken cases.
    if (c.code == kPickManyFailed) {
      EXPECT_TRUE(w.cad.calls_of("SelectEnd").empty());
    }
  }
}

TEST(ZunoPick, FilesThatCannotBeWritten) {
  {
    ZunoWorld w;
    // A folder named temp.dxf makes the file write fail, giving kTempDxfFailed, answered as -6.
    fs::create_directory(w.folder() / "temp.dxf");
    w.cad.select({w.cad.line(0, 0, 1, 1)});
    EXPECT_EQ(w.run("GET_ELEM\r\n"), kTempDxfFailed);
    EXPECT_EQ(w.answer(), "ERROR\r\n-6\r\n");
  }
  {
    // The parameter file becomes a folder while the user selects.
    ZunoWorld w;
    w.cad.select({w.cad.line(0, 0, 1, 1)});
    // The parameter file is swapped for a folder just before SelectEnd, so the answer cannot be
    // written back and the run returns kCommandFailed.
    w.cad.before_call = [&](const std::string& call) {
      if (call != "SelectEnd") return;
      fs::remove(w.folder() / "LMX_PARA.DAT");
      fs::create_directory(w.folder() / "LMX_PARA.DAT");
    };
    EXPECT_EQ(w.run("GET_ELEM\r\n"), kCommandFailed);
  }
}

TEST(ZunoPick, PickAndPoint) {
  ZunoWorld w;
  w.cad.select({w.cad.line(0, 0, 10, 0)});
  // nullopt stands for a point the user did not give.
  w.cad.snaps.push_back(std::nullopt);
  EXPECT_EQ(w.run("GET_ELEM_POINT\r\n"), kNotGiven);
  EXPECT_EQ(w.answer(), "ERROR\r\n-1\r\nCANCELLED\r\n");
  // The picked figures are written before the point is asked, so the file exists even though the
  // request is answered as cancelled.
  EXPECT_TRUE(w.has("temp.dxf"));

  // The same world and folder are reused for a second run: a circle is picked, then the point
  // (-2.5, 40) is answered as "-2.5,40,0".
  w.cad.select({w.cad.circle(5, 5, 1)});
  w.cad.snaps.push_back(ZunoPoint{-2.5, 40});
  EXPECT_EQ(w.run("GET_ELEM_POINT\r\n"), 0);
  EXPECT_EQ(w.answer(), "COMPLETE\r\nPOINT\r\n\"-2.5,40,0\"\r\n");
  EXPECT_NE(read_file(w.folder() / "temp.dxf").find("CIRCLE"), std::string::npos);
}

// Also under a locale whose decimal point is a comma, as Quenby takes the
// user's locale with its windows.
TEST(ZunoPick, NumbersHaveThreeDecimals) {
  // Rounding is half away from zero and never gives a negative zero: -12.3456 gives -12.346,
  // -7.9996 gives -8.000 and -0.0001 gives 0.000. 1e6 is written in full, with no exponent.
  const std::pair<double, const char*> cases[] = {{0.5, "0.500"},       {-12.3456, "-12.346"}, {0, "0.000"},
                                                  {-0.0001, "0.000"},   {12.0004, "12.000"},   {1e6, "1000000.000"},
                                                  {-7.9996, "-8.000"}};
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "comma locale" : "C locale");
    std::optional<test_support::ScopedCommaLocale> locale;
    // The comma locale is active only in the second pass and ends with the optional at the end of
    // that iteration.
    if (comma) locale.emplace();
    for (const auto& [v, text] : cases) EXPECT_EQ(dxf_fixed3(v), text) << v;
    FigTables t;
    t.lines.push_back({0.5, 0.25, 1.5, -2.75, 0});
    items::ItemWriter file;
    temp_dxf_items(t, file);
    // The writer's own text separates items with plain \n, not CRLF.
    EXPECT_NE(file.text().find(" 10\n0.500\n 20\n0.250\n 11\n1.500\n 21\n-2.750\n"),
              std::string::npos)
        << file.text();
  }
}

}  // namespace
}  // namespace lmx::quenby
