/*
 * Tests for reading an R12 DXF text into FigTables (lines, circles, arcs, each with a layer
 * number) and for the DXFIN insert, which reads the work folder's tempout.dxf, asks a placement
 * point and adds each figure offset by that point on its layer. The helpers build DXF text as
 * group-code and value lines, and line_rows renders the read lines as text rows so that a case
 * compares as one vector. The insert tests drive ZunoWorld with a request, then check the answer
 * text, the message boxes and the calls the fake CAD recorded.
 */
#include "link_modules/zuno_link/drawing_insert.h"

#include <gtest/gtest.h>

#include "main_program/cad_exchange/dxf_writer.h"
#include "zuno_world.h"

namespace lmx::quenby {
namespace {

using test::write_file;
using test::ZunoWorld;

// Ends every piece with CRLF, as DXF text lines are, so lines({"  0", "EOF"}) gives "
// 0\r\nEOF\r\n".
std::string lines(std::initializer_list<std::string_view> l) {
  std::string out;
  for (std::string_view s : l) (out += s) += "\r\n";
  return out;
}

// Opens the ENTITIES section and leaves it open; each case puts its entities between this and
// kFooter, which ends that section and the file.
const std::string kHeader = lines({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  0",
                                   "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"});
const std::string kFooter = lines({"  0", "ENDSEC", "  0", "EOF"});

std::string line_entity(std::string_view layer, std::string_view x1, std::string_view y1, std::string_view x2,
                        std::string_view y2) {
  return lines({"  0", "LINE", "  8", layer, " 62", "     7", " 10", x1, " 20", y1, " 11", x2, " 21", y2});
}

// POLYLINE with group 66 set to 1 so that VERTEX records follow, then one VERTEX per point and a
// closing SEQEND; an empty flag leaves out group 70 altogether.
std::string polyline(std::string_view layer, std::string_view flag, std::initializer_list<std::pair<int, int>> pts) {
  std::string out = lines({"  0", "POLYLINE", "  8", layer, " 66", "     1", " 10", "0.0", " 20", "0.0", " 30", "0.0"});
  if (!flag.empty()) out += lines({" 70", flag});
  for (const auto& [x, y] : pts)
    out += lines({"  0", "VERTEX", "  8", layer, " 10", std::to_string(x), " 20", std::to_string(y), " 30", "0.0"});
  return out + lines({"  0", "SEQEND"});
}

// Each row reads as "x1 y1 x2 y2 L<layer>", so a segment from (0,0) to (10,0) on layer 1 reads "0
// 0 10 0 L1".
std::vector<std::string> line_rows(const FigTables& t) {
  std::vector<std::string> out;
  for (const LineRow& r : t.lines)
    out.push_back(call_number(r.x1) + " " + call_number(r.y1) + " " + call_number(r.x2) + " " + call_number(r.y2) +
                  " L" + std::to_string(r.layer));
  return out;
}

// A layer text gives its leading number, rounded half to even ("2.5" gives 2 and "3.5" gives 4),
// and text with no leading number gives 0 and is still accepted; only a number outside the int16
// range, such as 40000 or 1e999, is refused.
TEST(TempOutReader, LayerNumbersAreLeadingNumbersRoundedHalfToEven) {
  const std::pair<const char*, int> cases[] = {{"3", 3},  {"12A", 12}, {"A12", 0},   {"2.5", 2},  {"3.5", 4},
                                               {" 7", 7}, {"-2", -2},  {"ISO層", 0}, {"1e2", 100}, {"", 0}};
  for (const auto& [text, want] : cases) {
    std::int16_t got = -99;
    EXPECT_TRUE(layer_number(text, got)) << text;
    EXPECT_EQ(got, want) << text;
  }
  std::int16_t l = 0;
  EXPECT_FALSE(layer_number("40000", l));
  EXPECT_FALSE(layer_number("1e999", l));
}

TEST(TempOutReader, ReadsEntitiesAsTheirRows) {
  struct Case {
    const char* name;
    std::string entities;
    std::vector<std::string> rows;
  };
  // Layer texts like "10" or "SEQEND", and a TEXT entity whose value is "LINE", must be read as
  // values by their place after a code, never as codes or entity names; a closing flag of 1 adds
  // the segment from the last vertex back to the first, and the light polyline's bulge (42) still
  // gives straight segments.
  const std::vector<Case> cases = {
      {"closed polyline", polyline("1", "     1", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
       {"0 0 10 0 L1", "10 0 10 10 L1", "10 10 0 10 L1", "0 10 0 0 L1"}},
      {"open polyline", polyline("1", "     0", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
       {"0 0 10 0 L1", "10 0 10 10 L1", "10 10 0 10 L1"}},
      {"flag 129 is not closed", polyline("1", "   129", {{0, 0}, {10, 0}, {10, 10}}),
       {"0 0 10 0 L1", "10 0 10 10 L1"}},
      {"polyline of one vertex", polyline("1", "     1", {{5, 5}}), {}},
      {"layer texts that look like codes",
       line_entity("10", "1", "2", "3", "4") + polyline("10", "", {{0, 0}, {1, 0}}) +
           polyline("SEQEND", "", {{0, 0}, {1, 0}, {2, 0}}),
       {"1 2 3 4 L10", "0 0 1 0 L10", "0 0 1 0 L0", "1 0 2 0 L0"}},
      {"other entities passed over",
       lines({"  0", "TEXT", "  8", "9", " 10", "5", " 20", "5", "  1", "LINE"}) + line_entity("0", "-1", "-2", ".5", "1E-05"),
       {"-1 -2 0.5 1e-05 L0"}},
      {"light polyline",
       lines({"  0", "LWPOLYLINE", "  8", "4", " 90", "3", " 70", "     1", " 10", "0", " 20", "0", " 10", "5", " 20",
              "0", " 42", "0.5", " 10", "5", " 20", "5"}) + line_entity("2", "0", "0", "1", "1"),
       {"0 0 5 0 L4", "5 0 5 5 L4", "5 5 0 0 L4", "0 0 1 1 L2"}},
      {"empty section", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FigTables t;
    // Each entity list is wrapped in the header and footer, so every case is a whole drawing and
    // only the entities differ.
    ASSERT_TRUE(read_tempout_text(kHeader + c.entities + kFooter, t));
    EXPECT_EQ(line_rows(t), c.rows);
  }
}

TEST(TempOutReader, CirclesAndArcsKeepTheirValues) {
  FigTables t;
  ASSERT_TRUE(read_tempout_text(
      kHeader +
          lines({"  0", "CIRCLE", "  8", "10", " 10", "1", " 20", "2", " 40", "3", "  0", "ARC", "  8", "40", " 10", "4",
                 " 20", "5", " 40", "6", " 50", "350", " 51", "10.5"}) +
          kFooter,
      t));
  ASSERT_EQ(t.circles.size(), 1u);
  EXPECT_EQ(t.circles[0].layer, 10);
  EXPECT_EQ(t.circles[0].r, 3);
  ASSERT_EQ(t.arcs.size(), 1u);
  EXPECT_EQ(t.arcs[0].layer, 40);
  EXPECT_EQ(t.arcs[0].cx, 4);
  EXPECT_EQ(t.arcs[0].start, 350);
  EXPECT_EQ(t.arcs[0].end, 10.5);
}

// Each case breaks one thing: an entity section that is missing or never ended, a file cut after a
// code, a value that does not parse, or a layer outside the int16 range.
TEST(TempOutReader, RefusesFilesThatAreNotWholeDrawings) {
  const std::pair<const char*, std::string> cases[] = {
      {"no entity section", lines({"  0", "SECTION", "  2", "HEADER", "  0", "ENDSEC", "  0", "EOF"})},
      {"section not ended", kHeader + line_entity("0", "1", "2", "3", "4")},
      {"cut in a value", kHeader + lines({"  0", "LINE", "  8", "0", " 10"})},
      {"a coordinate that is no number", kHeader + line_entity("0", "1", "x", "3", "4") + kFooter},
      {"a code that is no number", kHeader + lines({"  0", "LINE", "LINE", "8"}) + kFooter},
      {"a layer number out of range", kHeader + line_entity("99999", "1", "2", "3", "4") + kFooter},
  };
  for (const auto& [name, text] : cases) {
    FigTables t;
    // One empty row is put in before each read; only the refusal is checked, not what the tables
    // hold afterwards.
    t.lines.push_back({});
    EXPECT_FALSE(read_tempout_text(text, t)) << name;
  }
}

TEST(TempOutReader, ReadsWhatTheOutputDialogWrites) {
  // A lone line, an open chain of two and a closed square, as both layouts
  // write them; the width 10 and the layer "10" stand where the reader must
  // not take them for codes.
  const dxf::OutLine out[] = {{0, 0, 10, 0, 1},   {20, 0, 30, 0, 2},  {30, 0, 30, 5, 2},   {40, 0, 50, 0, 3},
                              {50, 0, 50, 10, 3}, {50, 10, 40, 10, 3}, {40, 10, 40, 0, 3}, {-1.5, 2e-5, 1e6, -3, 4}};
  const std::vector<std::string> want = {"0 0 10 0 L10",     "20 0 30 0 L10",     "30 0 30 5 L10",
                                         "40 0 50 0 L10",    "50 0 50 10 L10",    "50 10 40 10 L10",
                                         "40 10 40 0 L10",   "-1.5 2e-05 1000000 -3 L10"};
  // Both writer layouts, single lines and all polylines, must read back to the same rows: the
  // width 10 and layer "10" fall where a value is expected, and every row comes back on layer 10
  // whatever its fifth field held.
  for (bool all_polylines : {false, true}) {
    SCOPED_TRACE(all_polylines ? "all polylines" : "plain");
    int codes[8];
    dxf::chain_codes(out, all_polylines, codes);
    const std::string text = dxf::r12_text(out, codes, "10", all_polylines, 10.0f);
    FigTables t;
    ASSERT_TRUE(read_tempout_text(text, t));
    EXPECT_EQ(line_rows(t), want);
  }
}

TEST(ZunoInsert, AddsTheFiguresAtThePointOnTheirLayers) {
  ZunoWorld w;
  write_file(w.folder() / "TEMPOUT.DXF",
             kHeader + line_entity("2", "0", "0", "10", "0") + line_entity("2", "10", "0", "10", "10") +
                 lines({"  0", "CIRCLE", "  8", "0", " 10", "5", " 20", "5", " 40", "2", "  0", "ARC", "  8", "5", " 10",
                        "1", " 20", "1", " 40", "3", " 50", "90", " 51", "180"}) +
                 kFooter);
  // Each figure is moved by the snapped point (100, 200): the line from (0,0) to (10,0) becomes
  // 100 200 110 200, and the circle at (5,5) becomes 105 205.
  w.cad.snaps.push_back(ZunoPoint{100, 200});
  EXPECT_EQ(w.run("DXFIN\r\nISO\r\n"), 0);
  EXPECT_EQ(w.answer(), "COMPLETE\r\n");
  std::vector<std::string> drawing;
  for (const std::string& c : w.cad.calls)
    if (c.starts_with("Add") || c.starts_with("SetModalLayer")) drawing.push_back(c);
  // The layer-0 circle brings no SetModalLayer call here, and the later stop cases rely on this
  // too: failing SetModalLayer from its first call still lets the two layer-0 lines be drawn.
  EXPECT_EQ(drawing, (std::vector<std::string>{"SetModalLayer 2", "AddLine 100 200 110 200", "AddLine 110 200 110 210",
                                               "AddCircle 105 205 2", "SetModalLayer 5", "AddArc 101 201 3 90 180"}));
  EXPECT_EQ(w.boxes(), std::vector<std::string>{"配置点を指定してください。"});
  EXPECT_EQ(w.prompter.last_message()->title, "配置点");
  EXPECT_EQ(w.ws.foreground(), 0u);  // the CAD is not brought to the front
}

TEST(ZunoInsert, TablesGrowPastAThousandFigures) {
  ZunoWorld w;
  std::string text = kHeader;
  // Builds 1001 single lines and then an open five-vertex polyline, which gives four segments, so
  // 1005 figures are expected in all.
  for (int i = 0; i < 1001; ++i) text += line_entity("0", std::to_string(i), "0", std::to_string(i), "1");
  text += polyline("0", "", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  write_file(w.folder() / "tempout.dxf", text + kFooter);
  w.cad.snaps.push_back(ZunoPoint{0, 0});
  EXPECT_EQ(w.run("DXFIN\r\n0\r\n"), 0);
  EXPECT_EQ(w.cad.added().size(), 1001u + 4u);
}

TEST(ZunoInsert, FailuresAndRefusals) {
  {
    // With no tempout.dxf the run ends before any prompt, so neither a box is shown nor a snap
    // point asked.
    ZunoWorld w;  // no tempout.dxf: nothing asked
    EXPECT_EQ(w.run("DXFIN\r\n0\r\n"), kTempOutFailed);
    EXPECT_EQ(w.answer(), "ERROR\r\n-10\r\n");
    EXPECT_TRUE(w.boxes().empty());
    EXPECT_TRUE(w.cad.calls_of("GetSnapPoint").empty());
  }
  {
    ZunoWorld w;  // empty drawing: the point is still asked
    write_file(w.folder() / "tempout.dxf", kHeader + kFooter);
    w.cad.snaps.push_back(ZunoPoint{1, 1});
    EXPECT_EQ(w.run("DXFIN\r\n0\r\n"), 0);
    EXPECT_EQ(w.answer(), "COMPLETE\r\n");
  }
  {
    ZunoWorld w;  // no placement point
    write_file(w.folder() / "tempout.dxf", kHeader + line_entity("0", "0", "0", "1", "1") + kFooter);
    // An empty snap stands for the user giving no point: the run answers CANCELLED and adds
    // nothing.
    w.cad.snaps.push_back(std::nullopt);
    EXPECT_EQ(w.run("DXFIN\r\n0\r\n"), kNotGiven);
    EXPECT_EQ(w.answer(), "ERROR\r\n-1\r\nCANCELLED\r\n");
    EXPECT_TRUE(w.cad.added().empty());
  }
  // The CAD stops taking figures part way: the answer says how many it
  // drew before, so that the user can look before drawing again.
  struct Stop {
    const char* member;
    int from;
    const char* answer;
    std::size_t added;
  };
  // fail_from makes the named member fail from its given call onwards; for example AddLine from
  // its second call lets one line be drawn, so the answer carries the count 1, while a failure
  // before anything is drawn answers -11 with no count line.
  const Stop stops[] = {
      {"AddLine", 2, "ERROR\r\n-11\r\n1\r\n", 1},
      {"AddCircle", 1, "ERROR\r\n-11\r\n2\r\n", 2},
      {"SetModalLayer", 1, "ERROR\r\n-11\r\n2\r\n", 2},
      {"AddLine", 1, "ERROR\r\n-11\r\n", 0},  // none drawn: as before
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(std::string(stop.member) + " " + std::to_string(stop.from));
    ZunoWorld w;
    write_file(w.folder() / "tempout.dxf",
               kHeader + line_entity("0", "0", "0", "1", "1") + line_entity("0", "1", "1", "2", "2") +
                   lines({"  0", "CIRCLE", "  8", "3", " 10", "5", " 20", "5", " 40", "2"}) + kFooter);
    w.cad.snaps.push_back(ZunoPoint{0, 0});
    w.fail_from(stop.member, stop.from);
    EXPECT_EQ(w.run("DXFIN\r\n0\r\n"), kInsertFailed);
    EXPECT_EQ(w.answer(), stop.answer);
    EXPECT_EQ(w.cad.added().size(), stop.added);
  }
}

}  // namespace
}  // namespace lmx::quenby
