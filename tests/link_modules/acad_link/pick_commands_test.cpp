#include "link_modules/acad_link/pick_commands.h"

#include <gtest/gtest.h>

#include <utility>

#include "fake_acad.h"

namespace lmx::orrick {
namespace {

using test::AcadWorld;
using test::read_file;

namespace fs = std::filesystem;
const std::string kEsc2 = "\x1b\x1b";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(PickCommands, AutoCadGoneAnswersMinus2AndTypesNothingMore) {
  AcadWorld w;
  w.on_cycle = [&](int) { w.close_acad(); };
  std::int16_t r = 0;
  acad_get_elem_point(w.link, r);
  EXPECT_EQ(r, kNoAcad);
  EXPECT_EQ(w.typed.size(), 1u);  // the export line of the first cycle only

  AcadWorld none;
  none.close_acad();
  acad_get_point(none.link, r);
  EXPECT_EQ(r, kNoAcad);
  EXPECT_TRUE(none.typed.empty());
  EXPECT_FALSE(fs::exists(none.folder() / "LMX_PARA.DAT"));
}

// A hung AutoCAD answers no request: its command-line text comes back empty
// while its windows stay. Every pick and the insertion give it up after
// acad::kSilenceMs, long before their own time-outs, as one that has gone.
TEST(PickCommands, AutoCadThatStopsAnsweringAnswersMinus2) {
  using Run = void (*)(Link&, std::int16_t&);
  const std::pair<const char*, Run> commands[] = {{"GET_ELEM", acad_get_elem},
                                                  {"GET_ELEM_POINT", acad_get_elem_point},
                                                  {"GET_ELEM_SI", acad_get_elem_si},
                                                  {"GET_POINT", acad_get_point},
                                                  {"GET_DIST", acad_get_dist}};
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    AcadWorld w;
    w.on_cycle = [&](int c) {
      if (c == 3) w.t.clear();
    };
    std::int16_t r = 0;
    run(w.link, r);
    EXPECT_EQ(r, kNoAcad);
    const std::int64_t silent_cycles = acad::kSilenceMs / kPickCycleMs;
    EXPECT_GE(w.cycle, 3 + silent_cycles);
    EXPECT_LE(w.cycle, 3 + silent_cycles + 1);
  }

  // Text that comes back after a while keeps the pick waiting for its user.
  AcadWorld w;
  w.on_cycle = [&](int c) {
    if (c == 3) w.t.clear();
    if (c == 3 + acad::kSilenceMs / kPickCycleMs - 1) w.t = "コマンド:";
    if (c == 3 + 2 * acad::kSilenceMs / kPickCycleMs) w.t += " *キャンセル*";
  };
  std::int16_t r = 0;
  acad_get_point(w.link, r);
  EXPECT_EQ(r, kCancelled);
}

TEST(PickCommands, CancelledPickIsMinus1) {
  // The point pick types nothing after the cancel; the exporting commands
  // put FILEDIA back.
  AcadWorld point;
  point.on_type = [&](const std::string&) { point.t += "\nコマンド: _id\n点を指定:"; };
  point.on_cycle = [&](int c) {
    if (c == 3) point.t += " *キャンセル*";
  };
  std::int16_t r = 0;
  acad_get_point(point.link, r);
  EXPECT_EQ(r, kCancelled);
  EXPECT_EQ(point.typed, std::vector<std::string>{kEsc2 + "_id\r"});
  EXPECT_FALSE(fs::exists(point.folder() / "LMX_PARA.DAT"));

  AcadWorld elem;
  elem.on_type = [&](const std::string&) { elem.t += "\nオブジェクトを選択:"; };
  elem.on_cycle = [&](int c) {
    if (c == 2) elem.t += " *キャンセル*";
  };
  acad_get_elem(elem.link, r);
  EXPECT_EQ(r, kCancelled);
  EXPECT_EQ(elem.typed.back(), "_filedia 1\r");
}

TEST(PickCommands, StaleUnknownCommandTextEndsGetElemInItsFirstStep2Cycle) {
  AcadWorld w;
  w.t = "コマンド: 16\nそのようなコマンド \"16\" はありません。\nコマンド:";
  std::int16_t r = 0;
  acad_get_elem(w.link, r);
  EXPECT_EQ(r, kCancelled);
  ASSERT_EQ(w.typed.size(), 2u);
  EXPECT_EQ(w.typed[1], "_filedia 1\r");
  EXPECT_EQ(w.cycle, 1);
}

TEST(PickCommands, TimeOutTypesTheCancelLineAndAnswersMinus3) {
  // Cycles until the time-out: the counter passes the limit after one sleep
  // more; the exporting commands start counting afresh after their first step.
  struct Case {
    void (*command)(Link&, std::int16_t&);
    std::string cancel_line;
    int sleeps;
  };
  const Case cases[] = {
      {acad_get_point, "\x1b", kPickWaitLimit + 1},  // a lone ESC, no CR
      {acad_get_dist, "\x1b", kPickWaitLimit + 1},
      {acad_get_elem, kEsc2 + "_filedia 1\r", kPickWaitLimit + 2},
      {acad_get_elem_si, kEsc2 + "_filedia 1\r", kPickWaitLimit + 2},
  };
  for (const Case& c : cases) {
    AcadWorld w;
    std::int16_t r = 0;
    c.command(w.link, r);
    EXPECT_EQ(r, kTimedOut);
    EXPECT_EQ(w.typed.back(), c.cancel_line);
    EXPECT_EQ(w.cycle, c.sleeps);
  }
}

TEST(PickCommands, GetElemCountsEachStepAfreshGetPointDoesNot) {
  AcadWorld elem;
  elem.on_cycle = [&](int c) {
    if (c == 2000) elem.t += "\nオブジェクトを選択:";
  };
  std::int16_t r = 0;
  acad_get_elem(elem.link, r);
  EXPECT_EQ(r, kTimedOut);
  EXPECT_EQ(elem.cycle, 2000 + 1 + kPickWaitLimit + 1);

  AcadWorld point;
  point.on_cycle = [&](int c) {
    if (c == 2000) point.t += "\nコマンド: _id\n点を指定:";
  };
  acad_get_point(point.link, r);
  EXPECT_EQ(r, kTimedOut);
  EXPECT_EQ(point.cycle, kPickWaitLimit + 1);
}

TEST(PickCommands, PointIsTheNewIdOutputOnceZIsThere) {
  AcadWorld w;
  w.t = "コマンド: _id\n点を指定:\nX = 1.0000     Y = 2.0000     Z = 3.0000\nコマンド:";
  w.on_type = [&](const std::string&) { w.t += " *キャンセル*\nコマンド: *キャンセル*\nコマンド: _id\n点を指定:"; };
  w.on_cycle = [&](int c) {
    if (c == 2) w.t += "\nX = 10.0000     Y =  20.0000 ";  // no "Z =" yet: keep waiting
    if (c == 4) w.t += "    Z = 0.0000";
  };
  std::int16_t r = 0;
  acad_get_point(w.link, r);
  EXPECT_EQ(r, kDone);
  EXPECT_EQ(w.cycle, 4);
  EXPECT_EQ(w.answer(), "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n");
}

TEST(PickCommands, DistanceOfDeltas30And40Is50) {
  AcadWorld w;
  w.on_type = [&](const std::string&) {
    w.t += "\nコマンド: _dist\n1 点目を指定:\n2 点目を指定:\n距離 = 50.0000,  XY 平面上の角度 = 53,  XY 平面からの角度 = 0"
           "\nX = 30.0000,  Y = 40.0000,  Z = 0.0000";
  };
  std::int16_t r = 0;
  acad_get_dist(w.link, r);
  EXPECT_EQ(r, kDone);
  EXPECT_EQ(w.answer(), "COMPLETE\r\nDISTANCE\r\n 50\r\n");
}

TEST(PickCommands, PointTextsNeverCarryALineBreakOrAQuote) {
  std::string t = "_id\nX = 1 \"    Y = 2     Z = 3.0000\"\r\nコマンド: \"";
  EXPECT_EQ(read_point(t), "1,2,3.0000");
  EXPECT_EQ(t, "\nX = 1 \"    Y = 2     Z = 3.0000\"\r\nコマンド: \"");
  std::string no_y = "_id\nX = 1     Z = 3";
  EXPECT_EQ(read_point(no_y), std::nullopt);
}

TEST(PickCommands, GetElemPointRunsItsStepsAndQuotesAFolderWithBlanks) {
  AcadWorld w("AutoCAD 2000 - [Drawing1.dwg]", "work dir");
  text::write_bytes_atomic(w.folder() / "TEMP.DXF", "old");
  w.on_type = [&](const std::string& line) {
    if (line.find("DXFOUT") != std::string::npos) {
      EXPECT_FALSE(fs::exists(w.folder() / "TEMP.DXF"));  // removed before the export starts
      w.t += "\nオブジェクトを選択:";
    }
    if (line == "16\r") w.t += " 検出数: 2\n精度の小数点以下の桁数を入力 (0 から 16) または [バイナリ(B)] <16>: 16";
    if (line == "_id\r") w.t += "\nコマンド: _id\n点を指定:";
  };
  w.on_cycle = [&](int c) {
    if (c == 5) w.t += "\nX = 10.0000     Y = 20.0000     Z = 0.0000";
  };
  std::int16_t r = 0;
  acad_get_elem_point(w.link, r);
  EXPECT_EQ(r, kDone);
  const std::string path = "\"" + w.folder().string() + "/temp.dxf\"";
  EXPECT_EQ(w.typed, (std::vector<std::string>{kEsc2 + "_filedia 0 DXFOUT " + path + "\ro\r", "16\r", "_id\r",
                                               "_filedia 1\r"}));
  EXPECT_EQ(w.answer(), "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n");
}

TEST(PickCommands, GetElemSiPicksOneAndExportsThePreviousSelection) {
  AcadWorld w;
  w.on_type = [&](const std::string& line) {
    if (ends_with(line, "Select ? SI\r")) w.t += "\nオブジェクトを選択: 検出数: 1";
    if (ends_with(line, "o p \r")) w.t += "\nオブジェクトを選択: p 検出数: 1\nオブジェクトを選択:";
    if (line == "16\r") w.t += "\n精度の小数点以下の桁数を入力 (0 から 16) または [バイナリ(B)] <16>: 16";
  };
  std::int16_t r = 0;
  acad_get_elem_si(w.link, r);
  EXPECT_EQ(r, kDone);
  ASSERT_EQ(w.typed.size(), 4u);
  EXPECT_EQ(w.typed[0], kEsc2 + "_filedia 0 Select ? SI\r");
  EXPECT_EQ(w.typed[1], kEsc2 + "_filedia 0 DXFOUT " + typed_path(w.link.link_dir, "temp.dxf").value() + "\ro p \r");
  EXPECT_EQ(w.typed[3], "_filedia 1\r");
  EXPECT_EQ(w.answer(), "COMPLETE\r\n");
}

}  // namespace
}  // namespace lmx::orrick
