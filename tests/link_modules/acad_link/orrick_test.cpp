/*
 * Tests that run Orrick in-process against AcadWorld, an in-memory AutoCAD whose command-line text
 * each test scripts, with an instant clock and a temporary link folder. The Orrick helper writes
 * the request into LMX_PARA.DAT and then calls orrick::run with the world's windows, its prompter
 * and the folder, returning run's code. Each test then checks that code, the answer left in the
 * parameter file, the lines typed into AutoCAD and the prompter's messages. Replies come from
 * on_type handlers or from test::play. The last tests check link_dir_of and typed_path directly.
 */
#include "link_modules/acad_link/orrick.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_acad.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/big_file.h"
#include "platform/forms/prompter.h"

namespace lmx::orrick {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;
using test::AcadWorld;

struct Orrick {
  explicit Orrick(AcadWorld& w) : world(w) { prompter.set_auto_ok(true); }
  std::int16_t operator()(const std::string& request) {
    // An empty request leaves the folder as the test prepared it: no parameter file, one in lower
    // case, a pipe or a huge file.
    if (!request.empty()) text::write_bytes_atomic(world.folder() / "LMX_PARA.DAT", request);
    return orrick::run({world.ws, prompter, world.folder()});
  }
  AcadWorld& world;
  forms::ScriptedPrompter prompter;
};

TEST(OrrickRun, NoAutoCadShowsTheMessageThenAnswersMinus2) {
  AcadWorld w;
  // With every window gone, no AutoCAD is found, so run returns kNoAcad after showing the message.
  w.close_acad();
  Orrick run(w);
  EXPECT_EQ(run("GET_POINT\r\n"), kNoAcad);
  ASSERT_EQ(run.prompter.messages(), std::vector<std::string>{"起動しているAutoCADが見つかりません."});
  EXPECT_EQ(run.prompter.last_message()->title, "ORRICK");
  EXPECT_EQ(run.prompter.last_message()->icon, MsgIcon::Critical);
  EXPECT_EQ(w.answer(), "ERROR\r\n-2\r\n");
}

TEST(OrrickRun, WordsThatAreNoRequestOfThisProgramGetNoAnswer) {
  // The cases are a known word in the wrong letter case, an unknown request and an empty line.
  // Each returns 0, leaves the file as written, types nothing and shows nothing.
  for (const char* request : {"get_point\r\n", "UTL\r\n 30\r\n 30\r\n", "Get_Elem\r\n", "\r\n"}) {
    SCOPED_TRACE(request);
    AcadWorld w;
    Orrick run(w);
    EXPECT_EQ(run(request), 0);
    EXPECT_EQ(w.answer(), request);
    EXPECT_TRUE(w.typed.empty());
    EXPECT_TRUE(run.prompter.messages().empty());
  }
}

TEST(OrrickRun, RestoresAMinimisedAutoCadBeforeTypingAndAnswersAFailureInTwoLines) {
  AcadWorld w;
  w.ws.set_iconic(w.main, true);
  // This handler adds no reply text, so the point is never answered and run ends with kTimedOut.
  // It also logs "typed" in the same list as the window callbacks, so the order restored,
  // foreground, typed can be checked.
  w.on_type = [&](const std::string&) { w.events.push_back("typed"); };
  Orrick run(w);
  EXPECT_EQ(run("GET_POINT\r\n"), kTimedOut);
  EXPECT_FALSE(w.ws.is_iconic(w.main));
  ASSERT_GE(w.events.size(), 3u);
  EXPECT_EQ(w.events[0], "restored");
  EXPECT_EQ(w.events[1], "foreground");
  EXPECT_EQ(w.events[2], "typed");
  EXPECT_EQ(w.answer(), "ERROR\r\n-3\r\n");
}

// -1 stands for the user's cancel and for failures alike: the answer says
// on the line after the code what Orrick met.
TEST(OrrickRun, AMinus1AnswerSaysWhatItMet) {
  using Acad = std::function<void(AcadWorld&)>;
  // AutoCAD answers the typed line that holds `word` with `text`.
  const auto answers = [](std::string word, std::string text) -> Acad {
    return [word, text](AcadWorld& w) {
      // w is captured by reference; it outlives the handler because both live in one loop pass.
      w.on_type = [&w, word, text](const std::string& line) {
        if (line.find(word) != std::string::npos) w.t += text;
      };
    };
  };
  struct Case {
    const char* what;
    const char* request;
    Acad acad;
    const char* cause;
  };
  const Case cases[] = {
      {"a point cancelled", "GET_POINT\r\n", answers("_id", "\nコマンド: _id\n点を指定: *キャンセル*"), "CANCELLED"},
      {"a selection cancelled", "GET_ELEM\r\n", answers("DXFOUT", "\nコマンド: DXFOUT\nオブジェクトを選択: *キャンセル*"), "CANCELLED"},
      {"DXFOUT unknown", "GET_ELEM_POINT\r\n",
       answers("DXFOUT", "\nコマンド: DXFOUT\nそのようなコマンド \"DXFOUT\" はありません。\nコマンド:"), "UNKNOWN_COMMAND"},
      {"the selection's command unknown", "GET_ELEM_SI\r\n",
       answers("Select", "\nコマンド: Select\nそのようなコマンド \"Select\" はありません。\nコマンド:"), "UNKNOWN_COMMAND"},
      {"DXFOUT unknown after a selection", "GET_ELEM_SI\r\n",
       [](AcadWorld& w) {
         w.on_type = [&w](const std::string& line) {
           // Select answers with something other than a refusal, so the DXFOUT that follows is the
           // refusal that gets reported.
           if (line.find("Select") != std::string::npos) w.t += "\nコマンド: Select\n1";
           if (line.find("DXFOUT") != std::string::npos)
             w.t += "\nコマンド: DXFOUT\nそのようなコマンド \"DXFOUT\" はありません。\nコマンド:";
         };
       },
       "UNKNOWN_COMMAND"},
      {"ID unknown", "GET_POINT\r\n", answers("_id", "\nコマンド: _id\nそのようなコマンド \"_id\" はありません。\nコマンド:"), "UNKNOWN_COMMAND"},
      {"the layer command unknown", "DXFIN\r\nISO\r\n",
       answers("-LAYER", "\nコマンド: -LAYER\nそのようなコマンド \"-LAYER\" はありません。\nコマンド:"), "UNKNOWN_COMMAND"},
      {"an insertion cancelled", "DXFIN\r\nISO\r\n", answers("-LAYER", "\nコマンド: -LAYER\n*キャンセル*"), "CANCELLED"},
      {"a layer name that cannot be typed", "DXFIN\r\nMY LAYER\r\n", [](AcadWorld&) {}, "LAYER_REFUSED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AcadWorld w;
    // tempout.dxf holds an empty ENTITIES section, so the DXFIN cases get as far as typing. The
    // other requests never read it.
    text::write_bytes_atomic(w.folder() / "tempout.dxf",
                             "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    c.acad(w);
    Orrick run(w);
    // Every case returns the same code; only the third line of the answer tells the causes apart.
    EXPECT_EQ(run(c.request), kCancelled);
    EXPECT_EQ(w.answer(), std::string("ERROR\r\n-1\r\n") + c.cause + "\r\n");
  }
}

TEST(OrrickRun, ParameterFileInOtherLetterCaseIsReadAndAnsweredInPlace) {
  AcadWorld w;
  // Only the lower-case name exists, and the answer must go back into that same file.
  text::write_bytes_atomic(w.folder() / "lmx_para.dat", "GET_POINT\r\n");
  Orrick run(w);
  EXPECT_EQ(run(""), kTimedOut);  // the request was read: the point was asked for
  EXPECT_FALSE(w.typed.empty());
  EXPECT_EQ(test::read_file(w.folder() / "lmx_para.dat"), "ERROR\r\n-3\r\n");
  EXPECT_FALSE(fs::exists(w.folder() / "LMX_PARA.DAT"));
}

TEST(OrrickRun, LayerNameIsTheSecondInputItem) {
  AcadWorld w;
  text::write_bytes_atomic(w.folder() / "tempout.dxf", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
  test::play(w);
  Orrick run(w);
  // The request's second item is "A,B", but the layer line typed after M carries only "A". With
  // play's default AutoCAD the insertion completes and run returns 2.
  EXPECT_EQ(run("DXFIN\r\nA,B\r\n"), 2);
  ASSERT_GE(w.typed.size(), 2u);
  EXPECT_EQ(w.typed[1], "M A\r\r");
  EXPECT_EQ(w.answer(), "COMPLETE\r\n");
}

TEST(OrrickRun, FileFailuresStillGetAnAnswer) {
  // No parameter file at all: the main program would otherwise poll forever.
  AcadWorld missing;
  Orrick run_missing(missing);
  EXPECT_EQ(run_missing(""), kFileFailed);
  EXPECT_EQ(missing.answer(), "ERROR\r\n-12\r\n");

  // A temp.dxf that cannot be removed (a folder of that name).
  AcadWorld blocked;
  // A folder named temp.dxf, with a file inside, cannot be removed. Run must fail with kFileFailed
  // before anything is typed.
  fs::create_directories(blocked.folder() / "temp.dxf" / "inside");
  Orrick run_blocked(blocked);
  EXPECT_EQ(run_blocked("GET_ELEM\r\n"), kFileFailed);
  EXPECT_TRUE(blocked.typed.empty());
  EXPECT_EQ(blocked.answer(), "ERROR\r\n-12\r\n");
}

// A named pipe in place of the parameter file is a file that cannot be read:
// Orrick answers and ends instead of waiting on it for ever.
TEST(OrrickRun, PipeInPlaceOfTheParameterFileNeverHangs) {
  AcadWorld w;
  ASSERT_TRUE(test_support::make_fifo(w.folder() / "LMX_PARA.DAT"));
  Orrick run(w);
  std::int16_t result = 0;
  // The result is kept outside the lambda so it can be checked after the helper returns.
  EXPECT_TRUE(test_support::ends_without_writer(w.folder() / "LMX_PARA.DAT", [&] { result = run(""); }));
  EXPECT_EQ(result, kFileFailed);
  EXPECT_EQ(w.answer(), "ERROR\r\n-12\r\n");
}

// Files far larger than their formats are refused unread: Orrick answers.
TEST(OrrickRun, HugeFilesAreRefusedUnread) {
  struct Case {
    const char* huge;
    const char* request;  // nullptr: the parameter file is the huge one
    std::int16_t result;
  };
  // The huge parameter file begins with a valid request, yet it is still refused. The huge
  // tempout.dxf sits behind a valid DXFIN request and gives kInsertFailed.
  for (const Case& c : {Case{"LMX_PARA.DAT", nullptr, kFileFailed}, Case{"tempout.dxf", "DXFIN\r\nISO\r\n", kInsertFailed}}) {
    SCOPED_TRACE(c.huge);
    AcadWorld w;
    if (c.request) text::write_bytes_atomic(w.folder() / "LMX_PARA.DAT", c.request);
    // A sparse file reaches kHugeFileSize without taking that much disk space.
    ASSERT_TRUE(test_support::make_sparse_file(w.folder() / c.huge, test_support::kHugeFileSize, "GET_POINT\r\n"));
    Orrick run(w);
    std::int16_t result = 0;
    const auto read = test_support::bytes_read_by([&] { result = run(""); });
    EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(w.typed.empty());
  }
}

TEST(OrrickRun, LinkFolderEndsWithOneSeparator) {
  // A separator is added only when the path lacks one, so "/" stays as it is.
  EXPECT_EQ(link_dir_of("/"), "/");
  EXPECT_EQ(link_dir_of("/work/a b"), "/work/a b/");
  EXPECT_EQ(link_dir_of("/work/"), "/work/");
}

TEST(OrrickRun, TypedPathsAreQuotedWhenTheyHoldBlanksAndRefusedWhenUntypable) {
  // Only a path that holds a blank is quoted. A quote or a newline inside the path gives nullopt.
  EXPECT_EQ(typed_path("/w/", "temp.dxf"), "/w/temp.dxf");
  EXPECT_EQ(typed_path("/my work/", "temp.dxf"), "\"/my work/temp.dxf\"");
  EXPECT_EQ(typed_path("/a\"b/", "temp.dxf"), std::nullopt);
  EXPECT_EQ(typed_path("/a\nb/", "temp.dxf"), std::nullopt);
  // Japanese characters pass, while é and the emoji give nullopt, matching the code-page rule
  // stated below.
  EXPECT_EQ(typed_path("/作業 1/", "temp.dxf"), "\"/作業 1/temp.dxf\"");
  // A character the code page AutoCAD is typed in lacks would arrive as "?".
  EXPECT_EQ(typed_path("/café/", "temp.dxf"), std::nullopt);
  EXPECT_EQ(typed_path("/a😀/", "temp.dxf"), std::nullopt);
}

}  // namespace
}  // namespace lmx::orrick
