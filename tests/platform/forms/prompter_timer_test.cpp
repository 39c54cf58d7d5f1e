// Scripted prompts and deterministic timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/forms/forms.h"

namespace lmx::forms {
namespace {

TEST(ScriptedPrompter, AnswersInOrderWithTheProgramsTitleAndRecordsEachQuestion) {
  ManualClock clock;
  Application app("LUMAREX6", &clock);
  app.script()
      .expect("未出力の確定図形がありますが終了してもよろしいですか？", MsgResult::No)
      .answer(MsgResult::Yes)
      .choose_file("/tmp/a.lx6")
      .cancel_file();

  EXPECT_EQ(app.msg_box("未出力の確定図形がありますが終了してもよろしいですか？", MsgButtons::YesNo,
                        MsgIcon::Exclamation, "終了確認"),
            MsgResult::No);
  EXPECT_EQ(app.msg_box("ファイル名がありません．", MsgButtons::Ok, MsgIcon::Exclamation), MsgResult::Yes);
  FileRequest save;
  save.mode = FileRequest::Mode::Save;
  save.filter = "LUMAREX6ファイル (*.lx6)|*.lx6|Ver5以下 (*.lmx)|*.lmx";
  EXPECT_EQ(app.prompter().file_dialog(save), "/tmp/a.lx6");
  EXPECT_EQ(app.prompter().file_dialog(FileRequest{}), std::nullopt);
  EXPECT_EQ(app.script().pending(), 0);

  const auto& log = app.script().log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].message.title, "終了確認");
  EXPECT_EQ(log[0].message.icon, MsgIcon::Exclamation);
  EXPECT_EQ(log[0].message.buttons, MsgButtons::YesNo);
  EXPECT_EQ(log[1].message.title, "LUMAREX6");
  EXPECT_EQ(log[2].kind, PromptRecord::Kind::File);
  EXPECT_EQ(log[2].file.mode, FileRequest::Mode::Save);
}

TEST(ScriptedPrompter, AnUnexpectedQuestionFailsAtOnce) {
  ManualClock clock;
  Application app("Orrick", &clock);
  // Without a script: an exception the test sees at once.
  EXPECT_THROW(app.msg_box("何か"), UnexpectedPrompt);

  // A different text than the script expects is unexpected too.
  app.script().expect("確定されたデータがありません！");
  EXPECT_THROW(app.msg_box("別のメッセージ"), UnexpectedPrompt);

  // With a hook, the question is reported and answered cautiously.
  std::vector<std::string> reported;
  app.script().on_unexpected = [&](const std::string& what) { reported.push_back(what); };
  EXPECT_EQ(app.msg_box("上書きしますか", MsgButtons::OkCancel), MsgResult::Cancel);
  EXPECT_EQ(app.msg_box("終了しますか", MsgButtons::YesNo), MsgResult::No);
  EXPECT_EQ(app.prompter().file_dialog(FileRequest{}), std::nullopt);
  EXPECT_EQ(reported.size(), 3u);

  // OK-only boxes may be answered without entries.
  app.script().set_auto_ok(true);
  EXPECT_EQ(app.msg_box("角度を指定してください", MsgButtons::Ok, MsgIcon::Critical), MsgResult::Ok);
  EXPECT_EQ(reported.size(), 3u);
  EXPECT_EQ(app.script().last_message()->title, "Orrick");
}

class TimerForm : public Form {
 public:
  explicit TimerForm(Application& app) : Form(app, "main", "LUMAREXﾒﾆｭｰ", {0, 0, 4620, 1080}) {}
  Timer Poll{*this, "Timer1", 100, false};
  Timer OneShot{*this, "Timer2", 10, false};
};

TEST(Timers, TickInTimeOrderWhenTheTestMovesTheClock) {
  ManualClock clock(1000);
  Application app("LUMAREX6", &clock);
  TimerForm f(app);
  std::vector<std::string> log;
  f.Poll.on_timer = [&] { log.push_back("poll@" + std::to_string(clock.now())); };
  f.OneShot.on_timer = [&] {
    log.push_back("shot@" + std::to_string(clock.now()));
    f.OneShot.set_enabled(false);
  };

  // Enabled while the form is unloaded: nothing runs until it loads.
  f.Poll.set_enabled(true);
  app.timers().advance(300);
  EXPECT_TRUE(log.empty());
  f.load();
  f.OneShot.set_enabled(true);
  EXPECT_EQ(app.timers().next_due(), 1310);
  app.timers().advance(250);
  EXPECT_EQ(log, (std::vector<std::string>{"shot@1310", "poll@1400", "poll@1500"}));

  // Changing the interval starts the count anew; disabling stops it.
  log.clear();
  f.Poll.set_interval(200);
  app.timers().advance(199);
  EXPECT_TRUE(log.empty());
  app.timers().advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"poll@1750"}));
  f.Poll.set_enabled(false);
  EXPECT_EQ(app.timers().next_due(), std::nullopt);

  // A timer whose handler lets events run is not re-entered.
  int depth = 0, max_depth = 0, runs = 0;
  f.Poll.set_interval(1);
  f.Poll.on_timer = [&] {
    ++runs;
    max_depth = std::max(max_depth, ++depth);
    clock.advance(5);
    app.do_events();
    --depth;
  };
  f.Poll.set_enabled(true);
  app.timers().advance(1);
  EXPECT_GE(runs, 1);
  EXPECT_EQ(max_depth, 1);
}

}  // namespace
}  // namespace lmx::forms
