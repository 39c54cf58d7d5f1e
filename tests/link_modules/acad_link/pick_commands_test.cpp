#include "link_modules/acad_link/pick_commands.h"

#include <gtest/gtest.h>

#include <functional>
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

// A hung or busy AutoCAD answers no request: its command-line text comes
// back empty while its windows stay. Every pick waits for it within
// acad::kSilenceMs and past it answers that AutoCAD does not answer, never
// that it has gone.
TEST(PickCommands, ABusyAutoCadIsWaitedForAndPastItsBoundToldAsNotAnswering) {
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
    EXPECT_EQ(r, kTimedOut);
    EXPECT_EQ(w.link.cause, kCauseNotAnswering);
    const std::int64_t silent_cycles = acad::kSilenceMs / kPickCycleMs;
    EXPECT_GE(w.cycle, 3 + silent_cycles);
    EXPECT_LE(w.cycle, 3 + silent_cycles + 1);
  }

  // Busy for 30 s (reading a large drawing), then taking the pick.
  AcadWorld busy;
  busy.on_type = [&](const std::string&) {
    busy.busy_until = busy.clock.now() + 30000;
    busy.t += "\nコマンド: _id\n点を指定:\nX = 1.0000     Y = 2.0000     Z = 0.0000";
  };
  std::int16_t r = 0;
  acad_get_point(busy.link, r);
  EXPECT_EQ(r, kDone);
  EXPECT_EQ(busy.answer(), "COMPLETE\r\nPOINT\r\n\"1.0000,2.0000,0.0000\"\r\n");

  // Text that comes back after a while keeps the pick waiting for its user.
  AcadWorld w;
  w.on_type = [&](const std::string&) { w.t += "\nコマンド: _id"; };
  std::string shown;
  w.on_cycle = [&](int c) {
    if (c == 3) std::swap(shown, w.t);
    if (c == 3 + acad::kSilenceMs / kPickCycleMs - 1) std::swap(shown, w.t);
    if (c == 3 + 2 * acad::kSilenceMs / kPickCycleMs) w.t += "\n点を指定: *キャンセル*";
  };
  acad_get_point(w.link, r);
  EXPECT_EQ(r, kCancelled);
}

// AutoCAD taking every pick as it does when nothing is in the way: the
// echo of each command and entry typed, then its prompts and output. The
// exports write temp.dxf with one line.
void play_picks(AcadWorld& w) {
  w.on_type = [&w](const std::string& typed) {
    std::string line = typed;
    if (line.starts_with("\x1b\x1b")) {
      w.t += "\nコマンド: *キャンセル*";
      line = line.substr(2);
    }
    if (line.starts_with("_filedia 0 ")) {
      w.t += "\nコマンド: _filedia\nFILEDIA の新しい値を入力 <1>: 0";
      line = line.substr(11);
    }
    if (line.starts_with("DXFOUT ")) {
      std::string path = line.substr(7, line.find('\r') - 7);
      if (path.starts_with('"')) path = path.substr(1, path.size() - 2);
      const bool previous = line.ends_with("o p \r");
      w.t += "\nコマンド: DXFOUT\nファイル名を入力: " + path +
             "\n精度の小数点以下の桁数を入力 (0 から 16) または [オブジェクト(O)/バイナリ(B)] <16>: o"
             "\nオブジェクトを選択: " + (previous ? "p " : "") + "検出数: 1\nオブジェクトを選択:";
    } else if (line == "16\r") {
      text::write_bytes_atomic(w.folder() / "temp.dxf",
                               "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n0\r\n"
                               " 20\r\n0\r\n 11\r\n1\r\n 21\r\n1\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
      w.t += "\n精度の小数点以下の桁数を入力 (0 から 16) または [オブジェクト(O)/バイナリ(B)] <16>: 16";
    } else if (line.starts_with("Select ? SI")) {
      w.t += "\nコマンド: Select\nオブジェクトを選択: ? SI 検出数: 1";
    } else if (line == "_id\r") {
      w.t += "\nコマンド: _id\n点を指定:\nX = 10.0000     Y = 20.0000     Z = 0.0000";
    } else if (line == "_dist\r") {
      w.t += "\nコマンド: _dist\n1 点目を指定:\n2 点目を指定:\n距離 = 5.0000,  XY 平面上の角度 = 53,  "
             "XY 平面からの角度 = 0\nX = 3.0000,  Y = 4.0000,  Z = 0.0000";
    } else if (line == "_filedia 1\r") {
      w.t += "\nコマンド: _filedia\nFILEDIA の新しい値を入力 <0>: 1";
    }
  };
}

// What the command line held before the pick (a typo of the user's, a
// request AutoCAD refused) and the echo of the work folder's path never
// decide a pick: only AutoCAD's reply to what Orrick typed does.
TEST(PickCommands, OnlyAutoCadsReplyToWhatWasTypedDecidesAPick) {
  using Run = void (*)(Link&, std::int16_t&);
  const struct {
    const char* name;
    Run run;
    std::string answer;
  } commands[] = {{"GET_ELEM", acad_get_elem, "COMPLETE\r\n"},
                  {"GET_ELEM_POINT", acad_get_elem_point, "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n"},
                  {"GET_ELEM_SI", acad_get_elem_si, "COMPLETE\r\n"},
                  {"GET_POINT", acad_get_point, "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n"},
                  {"GET_DIST", acad_get_dist, "COMPLETE\r\nDISTANCE\r\n 5\r\n"}};
  const struct {
    const char* name;
    std::string before, folder;
  } worlds[] = {
      {"a typo", "コマンド: LINEE\nそのようなコマンド \"LINEE\" はありません。\nコマンド:", {}},
      {"a refused request", "コマンド: 16\nそのようなコマンド \"16\" はありません。\nコマンド:", {}},
      {"a folder named そのようなコマンド", "コマンド:", "そのようなコマンド"},
      {"a folder named X = 1 Y = 2 Z = 3", "コマンド:", "X = 1 Y = 2 Z = 3"},
  };
  for (const auto& world : worlds) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(world.name) + ", " + c.name);
      AcadWorld w("AutoCAD 2000 - [Drawing1.dwg]", world.folder);
      w.t = world.before;
      play_picks(w);
      w.drv.acad_scan();  // Orrick's connect
      std::int16_t r = 0;
      c.run(w.link, r);
      EXPECT_EQ(r, kDone);
      EXPECT_EQ(w.answer(), c.answer);
    }
  }
}

// AutoCAD's reply to "_id", held back until `cycles` poll cycles after it
// was typed (AutoCAD slow to take it, the user slow to pick).
struct LateId {
  std::string reply;
  int due = -1;
  void tick(AcadWorld& w) const {
    if (w.cycle == due) w.later += reply;
  }
};

void answer_id_later(AcadWorld& w, LateId& late, int cycles) {
  w.on_type = [&w, &late, cycles, play = w.on_type](const std::string& line) {
    const std::string before = w.t;
    play(line);
    if (line != "_id\r" && line != kEsc2 + "_id\r") return;
    late.reply = w.t.substr(before.size());
    late.due = w.cycle + cycles;
    w.t = before;
  };
}

// A pick's reply is only what AutoCAD showed after the echo of its own
// command, however the command line stood when the pick began: a mark read
// while AutoCAD was busy is no mark, a line that shrank (a letter the user
// took back) marks afresh, and text that repeats the window's (the same
// pick made again and again) is still new.
TEST(PickCommands, APickNeverTakesTheHistoryAsItsReply) {
  using Run = void (*)(Link&, std::int16_t&);
  const std::string earlier = "コマンド: _id\n点を指定:\nX = 1.0000     Y = 2.0000     Z = 3.0000\nコマンド:";
  std::string repeated = "コマンド:";
  for (int i = 0; i < 8; ++i)
    repeated += "\nコマンド: *キャンセル*\nコマンド: _id\n点を指定:\nX = 10.0000     Y = 20.0000     Z = 0.0000";
  const auto none = [](AcadWorld&, int) {};
  const struct {
    const char* name;
    Run run;
    std::string before;
    std::function<void(AcadWorld&, int)> at;  // 0: before the connect's scan, -1: after it, n: at cycle n
  } cases[] = {
      {"busy at the connect", acad_get_point, earlier,
       [](AcadWorld& w, int c) {
         if (c == 0) w.busy_until = w.clock.now() + 5000;
       }},
      {"a letter taken back before the pick", acad_get_point, earlier + " L",
       [](AcadWorld& w, int c) {
         if (c == -1) w.t.resize(w.t.size() - 2);
       }},
      {"a letter taken back at the selection", acad_get_elem_point, earlier,
       [](AcadWorld& w, int c) {
         if (c == 1) w.t += " L";
         if (c == 2) w.t.resize(w.t.size() - 2);
       }},
      {"the same pick made again", acad_get_point, repeated, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w;
    w.t = c.before;
    play_picks(w);
    LateId late;
    answer_id_later(w, late, 80);
    w.on_cycle = [&](int n) {
      late.tick(w);
      c.at(w, n);
    };
    c.at(w, 0);
    w.drv.acad_scan();  // Orrick's connect
    c.at(w, -1);
    std::int16_t r = 0;
    c.run(w.link, r);
    EXPECT_EQ(r, kDone);
    EXPECT_EQ(w.answer(), "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n");
  }
}

// A word AutoCAD has no command for is told by what AutoCAD quoted: a
// command the pick typed is unknown to it; an entry taken as a command
// says AutoCAD was not where the pick typed it (the user's Enter ended the
// export's prompt first). An export gives FILEDIA back either way, first
// cancelling whatever AutoCAD is in when that is not known.
TEST(PickCommands, ARefusedWordIsToldAsAutoCadQuotedIt) {
  using Run = void (*)(Link&, std::int16_t&);
  const struct {
    const char* name;
    Run run;
    std::string refused;  // the typed line (without ESC ESC) whose word AutoCAD refuses
    std::string_view cause;
    std::string last_typed;
  } cases[] = {
      {"_id unknown", acad_get_point, "_id\r", kCauseUnknownCommand, kEsc2 + "_id\r"},
      {"DXFOUT unknown", acad_get_elem, "_filedia 0 DXFOUT", kCauseUnknownCommand, "_filedia 1\r"},
      {"the precision taken as a command", acad_get_elem, "16\r", kCauseOtherCommand, kEsc2 + "_filedia 1\r"},
      {"the point's command taken at the user's", acad_get_elem_point, "_id\r", kCauseUnknownCommand,
       "_filedia 1\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w;
    play_picks(w);
    w.on_type = [&, play = w.on_type](const std::string& typed) {
      std::string line = typed.starts_with(kEsc2) ? typed.substr(2) : typed;
      if (!line.starts_with(c.refused)) return play(typed);
      if (line.starts_with("_filedia 0 ")) line = line.substr(11);
      const std::string word = line.substr(0, line.find_first_of(" \r"));
      w.t += "\nコマンド: " + word + "\nそのようなコマンド \"" + word + "\" はありません。";
    };
    w.drv.acad_scan();
    std::int16_t r = 0;
    c.run(w.link, r);
    EXPECT_EQ(r, kCancelled);
    EXPECT_EQ(w.link.cause, c.cause);
    EXPECT_EQ(w.typed.back(), c.last_typed);
  }
}

// An export that ends without AutoCAD's answer (AutoCAD not answering)
// leaves it in DXFOUT with FILEDIA 0: both are undone, taken when AutoCAD
// answers again.
TEST(PickCommands, AnExportAutoCadDidNotAnswerGivesFilediaBack) {
  using Run = void (*)(Link&, std::int16_t&);
  const std::string give_back = kEsc2 + "_filedia 1\r";
  // A point pick has nothing to give back: its command stays the last typed.
  const std::pair<Run, std::string> cases[] = {{acad_get_elem, give_back},
                                               {acad_get_elem_point, give_back},
                                               {acad_get_elem_si, give_back},
                                               {acad_get_point, kEsc2 + "_id\r"}};
  for (const auto& [run, last_typed] : cases) {
    AcadWorld w;
    play_picks(w);
    w.on_cycle = [&](int c) {
      if (c == 1) w.busy_until = w.clock.now() + 2 * acad::kSilenceMs;
    };
    w.drv.acad_scan();
    std::int16_t r = 0;
    run(w.link, r);
    EXPECT_EQ(r, kTimedOut);
    EXPECT_EQ(w.link.cause, kCauseNotAnswering);
    EXPECT_EQ(w.typed.back(), last_typed);
  }
}

// The waits of a pick's steps never add up past the main program's bound:
// AutoCAD answers each line of an export just within a step's wait, then
// never shows the point.
TEST(PickCommands, APickEndsWithinTheMainProgramsBound) {
  AcadWorld w;
  play_picks(w);
  const auto played = w.on_type;
  const int delay = kPickWaitLimit - 100;
  std::string held;
  int due = -1;
  w.on_type = [&](const std::string& typed) {
    if (typed == "_id\r") return;
    const std::string before = w.t;
    played(typed);
    held += w.t.substr(before.size());
    w.t = before;
    due = w.cycle + delay;
  };
  w.on_cycle = [&](int c) {
    if (c == due) w.t += std::exchange(held, {});
  };
  w.drv.acad_scan();
  std::int16_t r = 0;
  acad_get_elem_point(w.link, r);
  EXPECT_EQ(r, kTimedOut);
  EXPECT_GT(w.cycle, 2 * delay);
  EXPECT_LE(w.clock.now(), kLinkOwnWaitMs);
  EXPECT_EQ(w.typed.back(), kEsc2 + "_filedia 1\r");
}

// What the user typed once AutoCAD showed what ends a pick (a typo AutoCAD
// refuses, an ESC at the command prompt) does not undo the pick.
TEST(PickCommands, WhatTheUserTypesAfterAPickEndedLeavesItDone) {
  using Run = void (*)(Link&, std::int16_t&);
  const struct {
    const char* name;
    Run run;
    std::string last;  // the line after whose output the user types
    std::string answer;
  } commands[] = {{"GET_ELEM", acad_get_elem, "16\r", "COMPLETE\r\n"},
                  {"GET_ELEM_POINT", acad_get_elem_point, "_id\r", "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n"},
                  {"GET_ELEM_SI", acad_get_elem_si, "16\r", "COMPLETE\r\n"},
                  {"GET_POINT", acad_get_point, "_id\r", "COMPLETE\r\nPOINT\r\n\"10.0000,20.0000,0.0000\"\r\n"},
                  {"GET_DIST", acad_get_dist, "_dist\r", "COMPLETE\r\nDISTANCE\r\n 5\r\n"}};
  const std::pair<const char*, std::string> typed[] = {
      {"a typo", "\nコマンド: LINEE\nそのようなコマンド \"LINEE\" はありません。"},
      {"an ESC", "\nコマンド: *キャンセル*"}};
  for (const auto& c : commands)
    for (const auto& [what, shown] : typed) {
      SCOPED_TRACE(std::string(c.name) + ", " + what);
      AcadWorld w;
      play_picks(w);
      w.on_type = [&, played = w.on_type](const std::string& line) {
        played(line);
        if (line.ends_with(c.last)) w.t += shown;
      };
      w.drv.acad_scan();
      std::int16_t r = 0;
      c.run(w.link, r);
      EXPECT_EQ(r, kDone);
      EXPECT_EQ(w.answer(), c.answer);
    }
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
  elem.on_type = [&](const std::string&) { elem.t += "\nコマンド: DXFOUT\nオブジェクトを選択:"; };
  elem.on_cycle = [&](int c) {
    if (c == 2) elem.t += " *キャンセル*";
  };
  acad_get_elem(elem.link, r);
  EXPECT_EQ(r, kCancelled);
  EXPECT_EQ(elem.typed.back(), "_filedia 1\r");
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
  elem.on_type = [&](const std::string&) { elem.t += "\nコマンド: DXFOUT"; };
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
      w.t += "\nコマンド: DXFOUT\nオブジェクトを選択:";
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
    if (ends_with(line, "Select ? SI\r")) w.t += "\nコマンド: Select\nオブジェクトを選択: 検出数: 1";
    if (ends_with(line, "o p \r")) w.t += "\nコマンド: DXFOUT\nオブジェクトを選択: p 検出数: 1\nオブジェクトを選択:";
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
