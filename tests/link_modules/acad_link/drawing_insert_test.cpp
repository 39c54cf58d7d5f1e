#include "link_modules/acad_link/drawing_insert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "fake_acad.h"
#include "link_modules/acad_link/command_reply.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "tests/main_program/cad_exchange/dxf_check.h"

namespace lmx::orrick {
namespace {

namespace fs = std::filesystem;
using test::Acad;
using test::AcadWorld;
using test::play;
using test::read_file;

const std::string kEsc2 = "\x1b\x1b";
const std::string kTempOut = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
const std::string kHeader =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\n"
    "ANSI_932\r\n  0\r\nENDSEC\r\n";

// The insertion of kTempOut on `layer` into an AutoCAD that takes every
// command; its result.
std::int16_t insert_on(AcadWorld& w, const std::string& layer) {
  text::write_bytes_atomic(w.folder() / "tempout.dxf", kTempOut);
  play(w);
  w.drv.acad_scan();
  std::int16_t r = 0;
  acad_dxfin(w.link, layer, r);
  return r;
}

TEST(DrawingInsert, JapaneseLayerNamesAreTyped) {
  AcadWorld w;
  EXPECT_EQ(insert_on(w, "外形線-1_ｱｲｿﾒ(2)"), 2);
  ASSERT_GE(w.typed.size(), 2u);
  EXPECT_EQ(w.typed[1], "M 外形線-1_ｱｲｿﾒ(2)\r\r");
}

TEST(DrawingInsert, Version2000CopiesPlainlyAndInserts) {
  AcadWorld w;
  EXPECT_EQ(insert_on(w, "ISO"), 2);
  // The path as it is typed: quoted when the temporary folder holds a blank.
  const std::string drawing = typed_path(w.link.link_dir, "ACADDRAW.dxf").value();
  EXPECT_EQ(w.typed, (std::vector<std::string>{kEsc2 + "-LAYER\r", "M ISO\r\r", kEsc2 + "Select all \r",
                                               "-INSERT *" + drawing + " \rnon 0,0 1 0\r",
                                               "MOVE ALL R P  non 0,0\r"}));
  EXPECT_EQ(read_file(w.folder() / "ACADDRAW.dxf"), kTempOut);
  EXPECT_EQ(w.answer(), "COMPLETE\r\n");
}

TEST(DrawingInsert, R14FallsBackToLayerDialogPutsAHeaderInFrontAndReadsWithDxfin) {
  AcadWorld w("AutoCAD - [Drawing.dwg]");
  // A tempout.dxf with LF line ends is copied with CR LF.
  text::write_bytes_atomic(w.folder() / "tempout.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
  play(w, {.refuse_dash_layer = true});
  w.drv.acad_scan();
  std::int16_t r = 0;
  acad_dxfin(w.link, "ISO", r);
  EXPECT_EQ(r, 2);
  const std::string drawing = typed_path(w.link.link_dir, "ACADDRAW.dxf").value();
  EXPECT_EQ(w.typed, (std::vector<std::string>{kEsc2 + "-LAYER\r", kEsc2 + "_LAYER\r", "M ISO\r\r",
                                               kEsc2 + "Select all \r", "_filedia 0 DXFIN " + drawing + "\r",
                                               "filedia 1\r", "MOVE ALL R P  non 0,0\r"}));
  EXPECT_EQ(read_file(w.folder() / "ACADDRAW.dxf"), kHeader + kTempOut);
}

TEST(DrawingInsert, MechanicalGetsTheHeaderAndTheInsertLine) {
  AcadWorld w("AutoCAD Mechanical - [a.dwg]");
  text::write_bytes_atomic(w.folder() / "TempOut.DXF", kTempOut);  // found without regard to case
  play(w);
  w.drv.acad_scan();
  std::int16_t r = 0;
  acad_dxfin(w.link, "ISO", r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(w.typed[3].substr(0, 9), "-INSERT *");
  EXPECT_EQ(read_file(w.folder() / "ACADDRAW.dxf"), kHeader + kTempOut);
}

// The header in front names the code page of the texts as the main
// program's own does: a reader that goes by the first header reads a
// Japanese layer name.
TEST(DrawingInsert, TheHeaderInFrontNamesTheCodePage) {
  if (!dxf::testutil::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf missing";
  const std::vector<dxf::OutLine> rows = {{0, 0, 10, 0, 7}, {10, 0, 10, 5, 7}, {20, 20, 30, 30, 1}};
  std::vector<int> codes(rows.size());
  dxf::chain_codes(rows, false, codes);
  const std::optional<std::string> tempout = text::utf8_to_cp932(dxf::r12_text(rows, codes, "外形", false, 0.5f));
  ASSERT_TRUE(tempout);
  AcadWorld w;
  const fs::path file = w.folder() / "ACADDRAW.dxf";
  ASSERT_TRUE(text::write_bytes_atomic(file, acaddraw_bytes(*tempout, true)));
  EXPECT_TRUE(dxf::testutil::ezdxf_reads(file, dxf::testutil::expected_entities(rows, codes, "外形", false, 0.5f)));
}

TEST(DrawingInsert, FailuresBeforeAnythingIsTyped) {
  struct Case {
    const char* name;
    bool tempout;
    std::string layer;
    std::int16_t result;
    std::optional<std::string> tempout_text = std::nullopt;
  };
  const Case cases[] = {
      {"no tempout.dxf", false, "ISO", kNoTempOut},
      {"layer with a blank", true, "MY LAYER", kCancelled},
      {"layer with a control character", true, "ISO\x1b", kCancelled},
      {"layer with a line break", true, "ISO\rMOVE", kCancelled},
      {"empty layer", true, "", kCancelled},
      // What AutoCAD does not allow in a layer name, and text it would
      // evaluate or run at the prompt.
      {"semicolon", true, "a;b", kCancelled},
      {"transparent command", true, "'ZOOM", kCancelled},
      {"expression", true, "(princ)", kCancelled},
      {"variable", true, "!x", kCancelled},
      {"reserved characters", true, "a<b", kCancelled},
      {"slash", true, "a/b", kCancelled},
      {"backslash", true, "a\\b", kCancelled},
      {"colon", true, "a:b", kCancelled},
      {"question mark", true, "a?b", kCancelled},
      {"star", true, "a*b", kCancelled},
      {"bar", true, "a|b", kCancelled},
      {"equals", true, "a=b", kCancelled},
      {"comma", true, "a,b", kCancelled},
      {"back quote", true, "a`b", kCancelled},
      {"double quote", true, "a\"b", kCancelled},
      // An insertion file that holds nothing to insert.
      {"empty tempout.dxf", true, "ISO", kBadTempOut, ""},
      {"tempout.dxf without an entity section", true, "ISO", kBadTempOut, "hello\r\nworld\r\n"},
      {"tempout.dxf with its header only", true, "ISO", kBadTempOut, kHeader + "  0\r\nEOF\r\n"},
      // Coordinates that are no numbers (a writer's "1.#QNAN"): refused as
      // the other link refuses them, never typed into AutoCAD.
      {"tempout.dxf with values that are no numbers", true, "ISO", kBadTempOut,
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\nISO\r\n 62\r\n     7\r\n"
       " 10\r\n1.#QNAN\r\n 20\r\n1.#QNAN\r\n 11\r\n0\r\n 21\r\n-1.#INF\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"},
      {"tempout.dxf with a colour that is no number", true, "ISO", kBadTempOut,
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\nISO\r\n 62\r\nx\r\n"
       " 10\r\n0\r\n 20\r\n0\r\n 11\r\n1\r\n 21\r\n1\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w;
    if (c.tempout) text::write_bytes_atomic(w.folder() / "tempout.dxf", c.tempout_text ? *c.tempout_text : kTempOut);
    w.drv.acad_scan();
    std::int16_t r = 0;
    acad_dxfin(w.link, c.layer, r);
    EXPECT_EQ(r, c.result);
    EXPECT_TRUE(w.typed.empty());
    EXPECT_FALSE(fs::exists(w.folder() / "LMX_PARA.DAT"));
  }
}

TEST(DrawingInsert, TheWaitForTheLayerEchoEnds) {
  std::int16_t r = 0;
  AcadWorld cancelled;
  text::write_bytes_atomic(cancelled.folder() / "tempout.dxf", kTempOut);
  cancelled.on_cycle = [&](int c) {
    if (c == 2) cancelled.t += "\nコマンド: -LAYER\nオプションを入力 [?/作成(M)/設定(S)]: *キャンセル*";
  };
  cancelled.drv.acad_scan();
  acad_dxfin(cancelled.link, "ISO", r);
  EXPECT_EQ(r, kCancelled);

  AcadWorld gone;
  text::write_bytes_atomic(gone.folder() / "tempout.dxf", kTempOut);
  gone.on_cycle = [&](int c) {
    if (c == 5) gone.close_acad();
  };
  gone.drv.acad_scan();
  acad_dxfin(gone.link, "ISO", r);
  EXPECT_EQ(r, kNoAcad);

  // AutoCAD hangs: its command line answers nothing. Its windows are
  // there: not answering, not gone.
  AcadWorld hung;
  text::write_bytes_atomic(hung.folder() / "tempout.dxf", kTempOut);
  hung.on_cycle = [&](int c) {
    if (c == 2) hung.t.clear();
  };
  hung.drv.acad_scan();
  acad_dxfin(hung.link, "ISO", r);
  EXPECT_EQ(r, kTimedOut);
  EXPECT_EQ(hung.link.cause, kCauseNotAnswering);
  EXPECT_LE(hung.cycle, 2 + acad::kSilenceMs / kLayerCycleMs + 1);

  AcadWorld silent;
  text::write_bytes_atomic(silent.folder() / "tempout.dxf", kTempOut);
  silent.drv.acad_scan();
  acad_dxfin(silent.link, "ISO", r);
  EXPECT_EQ(r, kTimedOut);
  EXPECT_EQ(silent.link.cause, kCauseNotAnswering);
  EXPECT_EQ(silent.cycle, kLayerWaitLimit);
  EXPECT_EQ(silent.typed.size(), 1u);
}

// An insertion into an AutoCAD that behaves as `acad` says, and its result.
struct InsertCase {
  const char* name;
  const char* title;
  Acad acad;
  std::int16_t result;
  std::string_view cause;
};

// Runs the insertion of kTempOut on "ISO" into `w`, its AutoCAD playing
// `c.acad`, and checks its result and cause.
void run_case(AcadWorld& w, const InsertCase& c) {
  text::write_bytes_atomic(w.folder() / "tempout.dxf", kTempOut);
  play(w, c.acad);
  w.drv.acad_scan();
  std::int16_t r = 0;
  acad_dxfin(w.link, "ISO", r);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(w.link.cause, c.cause);
}

// Every command of the insertion is watched: "COMPLETE" only once AutoCAD
// took each, and no command is typed after one it did not take.
TEST(DrawingInsert, EachCommandAutoCadDidNotTakeEndsTheInsertionWithoutAnAnswer) {
  struct Case : InsertCase {
    std::size_t typed;  // lines typed, the failed one the last
  };
  const char* const k2000 = "AutoCAD 2000 - [Drawing1.dwg]";
  const char* const kR14 = "AutoCAD - [Drawing.dwg]";
  const Case cases[] = {
      {"Select unknown", k2000, {.refused = "Select"}, kCancelled, kCauseUnknownCommand, 3},
      {"-INSERT unknown", k2000, {.refused = "-INSERT"}, kCancelled, kCauseUnknownCommand, 4},
      // FILEDIA set 0 with it is given back after it.
      {"DXFIN unknown", kR14, {.refused = "DXFIN", .refuse_dash_layer = true}, kCancelled, kCauseUnknownCommand, 6},
      {"gone at the layer", k2000, {.ends_at = "M"}, kNoAcad, {}, 2},
      {"gone at Select", k2000, {.ends_at = "Select"}, kNoAcad, {}, 3},
      {"gone at -INSERT", k2000, {.ends_at = "-INSERT"}, kNoAcad, {}, 4},
      {"gone at DXFIN", kR14, {.ends_at = "DXFIN", .refuse_dash_layer = true}, kNoAcad, {}, 5},
      {"gone at MOVE", k2000, {.ends_at = "MOVE"}, kNoAcad, {}, 5},
      // Before the command that inserts, a command of the user's running.
      {"Select taken by the user's command", k2000, {.elsewhere = "Select"}, kCancelled, kCauseOtherCommand, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w(c.title);
    run_case(w, c);
    EXPECT_EQ(w.typed.size(), c.typed);
    EXPECT_FALSE(fs::exists(w.folder() / "LMX_PARA.DAT"));
  }
}

TEST(DrawingInsert, ACancelInTheInsertionIsTheUsersCancel) {
  AcadWorld w;
  text::write_bytes_atomic(w.folder() / "tempout.dxf", kTempOut);
  play(w, {.mute = "-INSERT"});
  w.on_cycle = [&](int c) {
    if (c == 5) w.t += "\nコマンド: -INSERT\nブロック名を入力 または [?]: *キャンセル*";
  };
  w.drv.acad_scan();
  std::int16_t r = 0;
  acad_dxfin(w.link, "ISO", r);
  EXPECT_EQ(r, kCancelled);
  EXPECT_EQ(w.link.cause, kCauseCancelled);
}

// What the command line held before the insertion, and the echo of what
// Orrick typed (the work folder's path, the layer name), never decide a
// step: only AutoCAD's own reply to the command does.
TEST(DrawingInsert, OnlyAutoCadsReplyToWhatWasTypedDecidesAStep) {
  struct Case {
    const char* name;
    const char* title;
    std::string before;  // the command line when the request comes
    std::string folder;  // the work folder's leaf
    std::string layer;
    bool slow;           // each reply comes a cycle after its echo
  };
  const char* const k2000 = "AutoCAD 2000 - [Drawing1.dwg]";
  const char* const kR14 = "AutoCAD - [Drawing.dwg]";
  const std::string typo = "コマンド: LINEE\nそのようなコマンド \"LINEE\" はありません。\nコマンド:";
  const std::string refused = "コマンド: DXFOUT\nそのようなコマンド \"DXFOUT\" はありません。\nコマンド:";
  const Case cases[] = {
      {"a typo left at the command line", k2000, typo, {}, "ISO", false},
      {"a typo left at the command line, R14", kR14, typo, {}, "ISO", false},
      {"a request AutoCAD refused before", k2000, refused, {}, "ISO", true},
      {"a cancel left at the command line", k2000, "コマンド: *キャンセル*", {}, "ISO", true},
      {"a folder named キャンセル", k2000, "コマンド:", "作業キャンセル", "ISO", true},
      {"a folder named キャンセル, R14", kR14, "コマンド:", "作業キャンセル", "ISO", true},
      {"a folder named 見つかりません", k2000, "コマンド:", "図面が見つかりません", "ISO", false},
      {"a folder named そのようなコマンド", k2000, "コマンド:", "そのようなコマンド", "ISO", true},
      {"a layer Select-1", k2000, "コマンド:", {}, "Select-1", true},
      {"a layer Select見つかりません", k2000, "コマンド:", {}, "Select見つかりません", false},
      {"a layer Selectキャンセル", k2000, "コマンド:", {}, "Selectキャンセル", true},
      {"a layer MOVE基点を指定", k2000, "コマンド:", {}, "MOVE基点を指定", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w(c.title, c.folder);
    text::write_bytes_atomic(w.folder() / "tempout.dxf", kTempOut);
    w.t = c.before;
    const bool r14 = std::string(c.title) == kR14;
    play(w, {.refuse_dash_layer = r14, .slow = c.slow});
    w.drv.acad_scan();
    std::int16_t r = 0;
    acad_dxfin(w.link, c.layer, r);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(w.answer(), "COMPLETE\r\n");
    EXPECT_EQ(w.typed.size(), r14 ? 7u : 5u);
  }
}

// An AutoCAD busy reading a large drawing answers nothing for a while: it is
// waited for within acad::kSilenceMs and past it told as not answering,
// never as gone. A drawing AutoCAD inserted whose MOVE it did not take is
// told as inserted and not moved.
TEST(DrawingInsert, WhatAutoCadDidWithTheDrawingIsWhatIsAnswered) {
  struct Case : InsertCase {
    bool close_while_busy = false;
  };
  const char* const k2000 = "AutoCAD 2000 - [Drawing1.dwg]";
  const char* const kR14 = "AutoCAD - [Drawing.dwg]";
  const std::int64_t past = acad::kSilenceMs + 60000;
  const Case cases[] = {
      {"busy 5 s at -INSERT", k2000, {.busy_at = "-INSERT", .busy_ms = 5000}, 2, {}},
      {"busy 16 s at -INSERT", k2000, {.busy_at = "-INSERT", .busy_ms = 16000}, 2, {}},
      {"busy 30 s at -INSERT", k2000, {.busy_at = "-INSERT", .busy_ms = 30000}, 2, {}},
      {"busy 30 s at DXFIN", kR14, {.refuse_dash_layer = true, .busy_at = "DXFIN", .busy_ms = 30000}, 2, {}},
      {"busy 30 s at MOVE", k2000, {.busy_at = "MOVE", .busy_ms = 30000}, 2, {}},
      {"busy past the bound at Select", k2000, {.busy_at = "Select", .busy_ms = past}, kTimedOut,
       kCauseNotAnswering},
      // Once the command that inserts was typed, all but AutoCAD's word that
      // it took nothing is told as a drawing that may be there, not placed.
      {"busy past the bound at -INSERT", k2000, {.busy_at = "-INSERT", .busy_ms = past}, kInsertedNotMoved,
       kCauseNotAnswering},
      {"busy past the bound at DXFIN", kR14, {.refuse_dash_layer = true, .busy_at = "DXFIN", .busy_ms = past},
       kInsertedNotMoved, kCauseNotAnswering},
      {"-INSERT answered with nothing", k2000, {.mute = "-INSERT"}, kInsertedNotMoved, kCauseNotAnswering},
      {"DXFIN answered with nothing", kR14, {.mute = "DXFIN", .refuse_dash_layer = true}, kInsertedNotMoved,
       kCauseNotAnswering},
      {"-INSERT taken by the user's command", k2000, {.elsewhere = "-INSERT"}, kInsertedNotMoved,
       kCauseOtherCommand},
      {"-INSERT cancelled", k2000, {.cancelled = "-INSERT"}, kCancelled, kCauseCancelled},
      {"MOVE taken by the user's command", k2000, {.elsewhere = "MOVE"}, kInsertedNotMoved, kCauseOtherCommand},
      {"gone while busy at -INSERT", k2000, {.busy_at = "-INSERT", .busy_ms = past}, kNoAcad, {}, true},
      {"busy past the bound at MOVE", k2000, {.busy_at = "MOVE", .busy_ms = past}, kInsertedNotMoved,
       kCauseNotAnswering},
      {"MOVE unknown", k2000, {.refused = "MOVE"}, kInsertedNotMoved, kCauseUnknownCommand},
      {"MOVE cancelled", k2000, {.cancelled = "MOVE"}, kInsertedNotMoved, kCauseCancelled},
      {"MOVE answered with nothing", k2000, {.mute = "MOVE"}, kInsertedNotMoved, kCauseNotAnswering},
      {"FILEDIA unknown after DXFIN", kR14, {.refused = "filedia", .refuse_dash_layer = true}, kInsertedNotMoved,
       kCauseUnknownCommand},
      {"gone at MOVE", k2000, {.ends_at = "MOVE"}, kNoAcad, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w(c.title);
    if (c.close_while_busy)
      w.on_cycle = [&](int) {
        if (w.busy_until > 0 && w.clock.now() > w.busy_until - c.acad.busy_ms + 20000) w.close_acad();
      };
    run_case(w, c);
    EXPECT_LE(w.clock.now(), kLinkOwnWaitMs);
    if (c.result == 2)
      EXPECT_EQ(w.answer(), "COMPLETE\r\n");
    else
      EXPECT_FALSE(fs::exists(w.folder() / "LMX_PARA.DAT"));
  }
}

// A drawing AutoCAD did not find is told from its answer to the command
// that names it; a "not found" of the user's own command after AutoCAD took
// the command (her layer name mistyped) is not, and the drawing inserted
// is placed.
TEST(DrawingInsert, ADrawingNotFoundIsToldFromAutoCadsAnswerToItsCommandOnly) {
  const char* const k2000 = "AutoCAD 2000 - [Drawing1.dwg]";
  const char* const kR14 = "AutoCAD - [Drawing.dwg]";
  const std::string users_layer =
      "\nコマンド: -LAYER\nオプションを入力 [?/作成(M)/設定(S)]: S\n現在の画層にする画層名を入力 <ISO>: NOSUCH"
      "\n画層 \"NOSUCH\" が見つかりません。\nオプションを入力 [?/作成(M)/設定(S)]: *キャンセル*";
  const InsertCase cases[] = {
      {"-INSERT's drawing not found", k2000, {.missing = "-INSERT"}, kInsertFailed, {}},
      {"DXFIN's drawing not found", kR14, {.refuse_dash_layer = true, .missing = "DXFIN"}, kInsertFailed, {}},
      {"the user's layer not found after -INSERT", k2000, {.followed_at = "-INSERT", .followed_by = users_layer}, 2,
       {}},
      {"the user's layer not found after Select", k2000, {.followed_at = "Select", .followed_by = users_layer}, 2,
       {}},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w(c.title);
    run_case(w, c);
  }
}

// The waits of the steps never add up past the main program's bound: a
// step answered late leaves the next one only what is left of the
// insertion's time, and an end by silence says AutoCAD did not answer.
TEST(DrawingInsert, TheInsertionEndsWithinTheMainProgramsBound) {
  struct Case {
    const char* name;
    std::string late;   // the command whose reply comes late; nothing comes after it
    std::string reply;  // that reply
    std::int16_t result;
  };
  const std::string select = "\nコマンド: Select\nオブジェクトを選択: all 検出数: 3\nオブジェクトを選択:";
  const Case cases[] = {
      {"the layer late, Select answered with nothing", "-LAYER",
       "\nコマンド: -LAYER\nオプションを入力 [?/作成(M)/設定(S)]:", kTimedOut},
      {"Select late, -INSERT answered with nothing", "Select", select, kInsertedNotMoved},
  };
  const int late_cycle = static_cast<int>((kLinkOwnWaitMs - 20000) / kLayerCycleMs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w;
    text::write_bytes_atomic(w.folder() / "tempout.dxf", kTempOut);
    play(w, {.mute = c.late});
    w.on_cycle = [&](int cycle) {
      if (cycle == late_cycle) w.t += c.reply;
    };
    w.drv.acad_scan();
    std::int16_t r = 0;
    acad_dxfin(w.link, "ISO", r);
    EXPECT_GT(w.cycle, late_cycle);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(w.link.cause, kCauseNotAnswering);
    EXPECT_LE(w.clock.now(), kLinkOwnWaitMs);
    EXPECT_FALSE(fs::exists(w.folder() / "LMX_PARA.DAT"));
  }
}

// R14 reads the drawing with FILEDIA 0: an insertion that ends before
// AutoCAD answered FILEDIA 1 gives the file dialogs back, as an export
// does; one AutoCAD gave them back to, or a gone AutoCAD, types nothing more.
TEST(DrawingInsert, AnInsertionThatLeftFilediaOffGivesItBack) {
  struct Case : InsertCase {
    bool given_back;
  };
  const char* const kR14 = "AutoCAD - [Drawing.dwg]";
  const std::int64_t past = acad::kSilenceMs + 60000;
  const Case cases[] = {
      {"busy past the bound at DXFIN", kR14, {.refuse_dash_layer = true, .busy_at = "DXFIN", .busy_ms = past},
       kInsertedNotMoved, kCauseNotAnswering, true},
      {"DXFIN answered with nothing", kR14, {.mute = "DXFIN", .refuse_dash_layer = true}, kInsertedNotMoved,
       kCauseNotAnswering, true},
      {"DXFIN cancelled", kR14, {.refuse_dash_layer = true, .cancelled = "DXFIN"}, kCancelled, kCauseCancelled,
       true},
      {"DXFIN unknown", kR14, {.refused = "DXFIN", .refuse_dash_layer = true}, kCancelled, kCauseUnknownCommand,
       true},
      {"DXFIN taken by the user's command", kR14, {.refuse_dash_layer = true, .elsewhere = "DXFIN"},
       kInsertedNotMoved, kCauseOtherCommand, true},
      {"FILEDIA answered with nothing", kR14, {.mute = "filedia", .refuse_dash_layer = true}, kInsertedNotMoved,
       kCauseNotAnswering, true},
      {"FILEDIA back, MOVE answered with nothing", kR14, {.mute = "MOVE", .refuse_dash_layer = true},
       kInsertedNotMoved, kCauseNotAnswering, false},
      {"gone at DXFIN", kR14, {.ends_at = "DXFIN", .refuse_dash_layer = true}, kNoAcad, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcadWorld w(c.title);
    run_case(w, c);
    const std::size_t give_backs = std::count(w.typed.begin(), w.typed.end(), kEsc2 + "_filedia 1\r");
    EXPECT_EQ(give_backs, c.given_back ? 1u : 0u);
    if (c.given_back) EXPECT_EQ(w.typed.back(), kEsc2 + "_filedia 1\r");
  }
}

// A work folder whose path fills more than a window between two scans: no
// step reads its sign from inside the path's echo.
TEST(DrawingInsert, NoSignIsReadFromAnEchoedPath) {
  const std::string folder = std::string(120, 'p') + "/" + std::string(120, 'q') + "/MOVE基点を指定";
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "MOVE answered" : "MOVE answered with nothing");
    AcadWorld w("AutoCAD 2000 - [Drawing1.dwg]", folder);
    text::write_bytes_atomic(w.folder() / "tempout.dxf", kTempOut);
    play(w, {.mute = answered ? "" : "MOVE"});
    w.drv.acad_scan();
    std::int16_t r = 0;
    acad_dxfin(w.link, "ISO", r);
    EXPECT_EQ(r, answered ? 2 : kInsertedNotMoved);
  }
}

// The driver sees the last acad::kCmdlineChars characters only: what came
// since a command was typed is gathered over the scans, and a command whose
// echo left the window before a scan saw it is taken to be before it all.
TEST(DrawingInsert, TheFollowerKeepsWhatCameSinceTheCommandWasTyped) {
  const auto window = [](const std::string& all) { return text::u8_last(all, acad::kCmdlineChars); };
  // An earlier insertion's signs are history, not news.
  std::string all = "\nコマンド: -INSERT\n回転角度を指定 <0>: 0" + std::string(250, '.');
  CommandLineFollower f(window(all));
  f.command("-INSERT");
  EXPECT_EQ(f.reply(), std::nullopt);
  f.follow(window(all));
  EXPECT_EQ(f.reply(), std::nullopt);
  const std::string prompt = "\nブロック名を入力 または [?]: *";
  all += "\nコマンド: -INSERT" + prompt + std::string(200, 'p');
  f.follow(window(all));
  f.follow("");  // a scan AutoCAD did not answer
  EXPECT_EQ(f.reply(), prompt + std::string(200, 'p'));
  all += std::string(200, 'q') + "\n回転角度を指定 <0>: 0";
  f.follow(window(all));
  ASSERT_NE(f.reply(), std::nullopt);
  EXPECT_EQ(f.reply()->find("回転"), prompt.size() + 400 + 1);
  EXPECT_EQ(f.gained().find("......"), std::string::npos);

  // More than a window at once: the echo was there before all of it.
  const std::string long_path = "\nコマンド: -INSERT" + prompt + std::string(400, 'p');
  CommandLineFollower cut("コマンド:");
  cut.command("-INSERT");
  cut.follow(window("コマンド:" + long_path));
  EXPECT_EQ(cut.reply(), std::string(300, 'p'));
}

// The reply to a command is what AutoCAD wrote after its echo, without the
// echoes of the texts from outside typed with it or before it.
TEST(DrawingInsert, TheReplyIsAutoCadsOwnTextAfterTheCommandsEcho) {
  struct Typed {
    std::string word;
    std::vector<std::string> data;
    bool entries = false;  // entries of the running command, not a command
  };
  struct Case {
    const char* name;
    std::vector<Typed> typed;
    std::string gained;                 // what the command line gained since the mark
    std::optional<std::string> reply;   // the reply to the last command
  };
  const std::string path = "/w/キャンセル/ACADDRAW.dxf";
  const Case cases[] = {
      {"no echo yet", {{"MOVE"}}, "\nコマンド: *キャンセル*", std::nullopt},
      {"the ESC's cancel is before the echo", {{"MOVE"}}, "\nコマンド: *キャンセル*\nコマンド: MOVE\n基点", "\n基点"},
      {"a path with the words of a cancel", {{"-INSERT", {path}}},
       "\nコマンド: -INSERT\nブロック名: *" + path + "\n回転角度を指定", "\nブロック名: *\n回転角度を指定"},
      {"a path quoted in a message after its echo", {{"-INSERT", {path}}},
       "\nコマンド: -INSERT\nブロック名: *" + path + "\n\"" + path + "\" が見つかりません",
       "\nブロック名: *\n\"" + path + "\" が見つかりません"},
      {"a layer holding the next command's word", {{"-LAYER"}, {"", {"Select見つかりません"}, true}, {"Select"}},
       "\nコマンド: -LAYER\n: M\n名前: Select見つかりません\nコマンド: Select\nオブジェクトを選択:", "\nオブジェクトを選択:"},
      {"a layer never echoed", {{"-LAYER"}, {"", {"1"}, true}, {"-INSERT"}},
       "\nコマンド: -LAYER\nコマンド: -INSERT\n尺度を指定 <1>: 1", "\n尺度を指定 <1>: 1"},
      {"a layer named as the command", {{"-LAYER"}, {"", {"MOVE"}, true}, {"MOVE"}},
       "\nコマンド: -LAYER\n名前: MOVE\nコマンド: MOVE\n基点", "\n基点"},
      {"an earlier command's path holding the word", {{"-INSERT", {"/w/MOVE/a.dxf"}}, {"MOVE"}},
       "\nコマンド: -INSERT\n名前: /w/MOVE/a.dxf\n回転\nコマンド: MOVE\n基点", "\n基点"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLineFollower f("コマンド: LINEE\nそのようなコマンド \"LINEE\" はありません。\nコマンド:");
    for (const Typed& t : c.typed) {
      if (t.entries)
        f.entries(t.data);
      else
        f.command(t.word, t.data);
    }
    f.follow("コマンド: LINEE\nそのようなコマンド \"LINEE\" はありません。\nコマンド:" + c.gained);
    EXPECT_EQ(f.reply(), c.reply);
  }
}

}  // namespace
}  // namespace lmx::orrick
