/*
 * Tests the request handling around the commands. It covers the settings file that decides whether
 * prompts also appear in message boxes, finding the CAD window by its title, connecting to the
 * CAD, passing unknown requests through, and answering when its own files cannot be read. Each
 * test runs a request through ZunoWorld and checks the code, the answer, the boxes shown and the
 * CAD calls recorded.
 */
#include "link_modules/zuno_link/quenby.h"

#include <gtest/gtest.h>

#include "tests/support/big_file.h"
#include "tests/support/fifo_guard.h"
#include "zuno_world.h"

namespace lmx::quenby {
namespace {

using forms::MsgIcon;
using test::write_file;
using test::ZunoWorld;

TEST(QuenbyRun, PromptsGoIntoBoxesUnlessTheSettingsFileSaysOtherwise) {
  struct Case {
    const char* ini;  // nullptr: no zwCAD.INI
    std::size_t boxes;
  };
  // The first line of the settings file is not checked. Second lines of 1 or "-3, 7" turn the
  // boxes off, while 0 or no file keeps them.
  for (const Case& c : {Case{nullptr, 1}, Case{"[zwCAD]\r\n0\r\n", 1}, Case{"[zwCAD]\r\n1\r\n", 0},
                        Case{"any text, here\r\n-3, 7\r\n", 0}}) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    ZunoWorld w;
    if (c.ini) write_file(w.folder() / "ZWCAD.ini", c.ini);  // found without regard to case
    w.cad.snaps.push_back(ZunoPoint{1, 2});
    EXPECT_EQ(w.run("GET_POINT\r\n"), 0);
    EXPECT_EQ(w.boxes().size(), c.boxes);
    if (c.boxes) {
      const forms::MessageRequest* box = w.prompter.last_message();
      EXPECT_EQ(box->text, "基準点を指定してください。");
      EXPECT_EQ(box->title, "基準点");
      EXPECT_EQ(box->icon, MsgIcon::None);
      EXPECT_TRUE(box->system_modal);
    }
    // The prompt line gets the prompt in every case, with or without boxes, and is reset to the
    // command prompt at the end.
    EXPECT_EQ(w.cad.calls_of("SetMessage"),
              (std::vector<std::string>{"SetMessage 基準点を指定してください。", "SetMessage コマンドを選択してください"}));
  }
}

TEST(QuenbyRun, WordsThatAreNoRequestOfThisProgramGetNoAnswer) {
  // Lower case, a longer word, a blank line and another program's request all leave the parameter
  // file as it was and return 0.
  for (const char* request : {"UTL\r\n 30\r\n 30\r\n", "get_elem\r\n", "GET_POINTS\r\n", "\r\n"}) {
    SCOPED_TRACE(request);
    ZunoWorld w;
    EXPECT_EQ(w.run(request), 0);
    EXPECT_EQ(w.answer(), request);
    EXPECT_TRUE(w.boxes().empty());
    // An unknown request still connects (Application, GetDoc) and resets the prompt line, but
    // makes no other call.
    EXPECT_EQ(w.cad.calls, (std::vector<std::string>{"Application", "GetDoc", "SetMessage コマンドを選択してください"}));
  }
}

TEST(QuenbyRun, NoCadWindowShowsBothMessagesAndAnswersMinus1) {
  ZunoWorld w;
  // Text before the name in the title keeps the window from counting as the CAD.
  w.ws.set_title(w.window, "CAD 図脳2DCAD");  // the title must begin with it
  EXPECT_EQ(w.run("GET_POINT\r\n"), kNotGiven);
  ASSERT_EQ(w.prompter.log().size(), 2u);
  const auto& first = w.prompter.log()[0].message;
  const auto& second = w.prompter.log()[1].message;
  EXPECT_EQ(first.text, "起動している図脳2DCADが見つかりません。");
  EXPECT_EQ(first.title, "Quenby");
  EXPECT_EQ(first.icon, MsgIcon::None);
  EXPECT_EQ(second.text, "図脳2DCADとの通信ができません.");
  EXPECT_EQ(second.title, "QUENBY");
  EXPECT_EQ(second.icon, MsgIcon::Critical);
  EXPECT_EQ(w.answer(), "ERROR\r\n-1\r\nNO_WINDOW\r\n");
  // Without a window, the prompt line is never touched.
  EXPECT_TRUE(w.cad.calls_of("SetMessage").empty());
}

TEST(QuenbyRun, AnObjectThatCannotBeMadeOrAnswersAnswersMinus9WithOneMessage) {
  // An empty name means the object cannot be created at all; the other two names make that connect
  // call fail.
  for (const char* failing : {"", "Application", "GetDoc"}) {
    SCOPED_TRACE(failing);
    ZunoWorld w;
    if (*failing)
      w.fail_from(failing);
    else
      w.cad.creatable = false;
    EXPECT_EQ(w.run("GET_POINT\r\n"), kConnectFailed);
    EXPECT_EQ(w.boxes(), std::vector<std::string>{"図脳2DCADとの通信ができません."});
    EXPECT_EQ(w.answer(), "ERROR\r\n-9\r\n");
  }
}

TEST(QuenbyRun, TheLastWindowWhoseTitleBeginsWithTheNameIsTheCad) {
  ZunoWorld w;
  // The window with the other title, created later, is passed over; the last window with a
  // matching title is the one brought to the front.
  const auto second = w.ws.create_window(300, "図脳2DCAD - [図面2]");
  w.ws.create_window(400, "メモ帳");
  w.cad.snaps.push_back(ZunoPoint{1, 2});
  EXPECT_EQ(w.run("GET_POINT\r\n"), 0);
  EXPECT_EQ(w.ws.foreground(), second);
}

TEST(QuenbyRun, FilesThatCannotBeReadStillGetAnAnswer) {
  struct Case {
    const char* name;
    const char* request;  // nullptr: no parameter file
    const char* ini;      // nullptr: no zwCAD.INI
  };
  // A settings file of one line, a value that is not a number and the value 40000 are all refused
  // like an unreadable parameter file.
  for (const Case& c : {Case{"no parameter file", nullptr, nullptr},
                        Case{"parameter file not CP932", "GET_POINT\x82\r\n", nullptr},
                        Case{"settings file of one line", "GET_POINT\r\n", "[zwCAD]\r\n"},
                        Case{"settings value not a number", "GET_POINT\r\n", "[zwCAD]\r\nnone\r\n"},
                        Case{"settings value too large", "GET_POINT\r\n", "[zwCAD]\r\n40000\r\n"}}) {
    SCOPED_TRACE(c.name);
    ZunoWorld w;
    if (c.request) write_file(w.folder() / "LMX_PARA.DAT", c.request);
    if (c.ini) write_file(w.folder() / "zwCAD.INI", c.ini);
    // Every case answers kFileFailed as -12, asks for no point, and still resets the prompt line.
    EXPECT_EQ(w.run(""), kFileFailed);
    EXPECT_EQ(w.answer(), "ERROR\r\n-12\r\n");
    EXPECT_TRUE(w.cad.calls_of("GetSnapPoint").empty());
    EXPECT_EQ(w.cad.message, "コマンドを選択してください");
  }
}

// A named pipe in place of one of its files, or a file far larger than its
// format holds, is a file that cannot be read: Quenby answers and ends
// instead of waiting on it for ever or reading it.
TEST(QuenbyRun, FilesItCannotReadStillGetAnAnswer) {
  struct Case {
    const char* file;
    const char* request;  // nullptr: the parameter file is the one
    std::int16_t result;
  };
  for (const Case& c : {Case{"LMX_PARA.DAT", nullptr, kFileFailed}, Case{"zwCAD.INI", "GET_POINT\r\n", kFileFailed},
                        Case{"tempout.dxf", "DXFIN\r\nISO\r\n", kTempOutFailed}}) {
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(c.file) + (pipe ? " as a pipe" : " of 210 MB"));
      ZunoWorld w;
      w.cad.snaps.push_back(ZunoPoint{100, 200});
      if (c.request) write_file(w.folder() / "LMX_PARA.DAT", c.request);
      const auto file = w.folder() / c.file;
      std::int16_t result = 0;
      // A pipe that no writer ever opens must not block the run.
      if (pipe) {
        ASSERT_TRUE(test_support::make_fifo(file));
        EXPECT_TRUE(test_support::ends_without_writer(file, [&] { result = w.run(""); }));
      } else {
        // For the huge sparse file, the bytes actually read are measured, and only a small amount
        // may be read.
        ASSERT_TRUE(test_support::make_sparse_file(file, test_support::kHugeFileSize, "GET_POINT\r\n"));
        const auto read = test_support::bytes_read_by([&] { result = w.run(""); });
        EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
      }
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST(QuenbyRun, ACadThatGoesAtTheEndDoesNotCostTheAnswer) {
  {
    ZunoWorld w;
    w.cad.snaps.push_back(ZunoPoint{4, 5});
    // Failing only the second SetMessage, the reset at the end, keeps the answer that was already
    // made.
    w.fail_from("SetMessage", 2);  // the last prompt
    EXPECT_EQ(w.run("GET_POINT\r\n"), 0);
    EXPECT_EQ(w.answer(), "COMPLETE\r\nPOINT\r\n\"4,5,0\"\r\n");
  }
  {
    ZunoWorld w;
    // With no snap scripted, no point is given, so the same late failure still leaves the
    // CANCELLED answer.
    w.fail_from("SetMessage", 2);
    EXPECT_EQ(w.run("GET_POINT\r\n"), kNotGiven);
    EXPECT_EQ(w.answer(), "ERROR\r\n-1\r\nCANCELLED\r\n");
  }
}

// A separator is added only when missing, so "/" stays as it is.
TEST(QuenbyRun, TheLinkFolderEndsWithOneSeparator) {
  EXPECT_EQ(link_dir_of("/work/dir"), "/work/dir/");
  EXPECT_EQ(link_dir_of("/work/dir/"), "/work/dir/");
  EXPECT_EQ(link_dir_of("/"), "/");
}

}  // namespace
}  // namespace lmx::quenby
