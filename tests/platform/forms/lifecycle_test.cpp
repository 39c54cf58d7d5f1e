// Form lifecycle: load, first show, activation rules, modal forms, unload
// with designed values restored, keyboard with key preview and shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/forms/forms.h"

namespace lmx::forms {
namespace {

class LogForm : public Form {
 public:
  LogForm(Application& app, std::string name, std::vector<std::string>& log)
      : Form(app, name, name + " の窓", {0, 0, 6000, 4500}), log_(log) {
    on_load = [this] { note("Load"); };
    on_activate = [this] { note("Activate"); };
    on_deactivate = [this] { note("Deactivate"); };
    on_resize = [this] { note("Resize"); };
    on_unload = [this] { note("Unload"); };
    OK.set_default(true);
    Cancel.set_cancel(true);
    OK.on_click = [this] { note("OK"); };
    Cancel.on_click = [this] { note("Cancel"); };
  }
  void note(const std::string& what) { log_.push_back(name() + "." + what); }

  CommandButton OK{*this, "OK", {120, 120, 1200, 375}, "OK"};
  CommandButton Cancel{*this, "Cancel", {1440, 120, 1200, 375}, "ｷｬﾝｾﾙ"};
  TextBox Text1{*this, "Text1", {120, 600, 2000, 270}, "0"};
  CheckBox Chk1{*this, "Chk1", {120, 1000, 2000, 255}, "ｺﾋﾟｰ"};
  OptionButton Opt1{*this, "Opt1", {120, 1300, 2000, 255}, "ON"};
  ListBox List1{*this, "List1", {120, 1600, 2000, 600}};
  PictureBox Picture1{*this, "Picture1", {2400, 600, 3000, 3000}};
  Timer Timer1{*this, "Timer1", 100, false};
  MenuItem mnuDraw{*this, "mnuDraw", "作図(&D)"};
  MenuItem mnuUndo{mnuDraw, "mnuUndo", "元に戻す(&U)", Shortcut::ctrl('Z')};
  MenuItem mnuSep{mnuDraw, "mnuSep", "-"};

  int activated_once = 0;  // a form-level variable

 private:
  std::vector<std::string>& log_;
};

struct Lifecycle : ::testing::Test {
  ManualClock clock;
  Application app{"LUMAREX6", &clock};
  std::vector<std::string> log;
  LogForm main{app, "main", log};
  LogForm form1{app, "Form1", log};
  LogForm dialog{app, "Dialog", log};

  std::vector<std::string> take() { return std::exchange(log, {}); }
};

TEST_F(Lifecycle, FirstShowLoadsResizesAndActivates) {
  main.show();
  EXPECT_EQ(take(), (std::vector<std::string>{"main.Load", "main.Resize", "main.Activate"}));
  EXPECT_EQ(app.active_form(), &main);

  // Loaded hidden, shown later: Load once, then Resize and Activate at the show.
  form1.load();
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Load"}));
  form1.show();
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Resize", "main.Deactivate", "Form1.Activate"}));

  // Showing the active form again runs nothing.
  form1.show();
  EXPECT_TRUE(take().empty());
}

TEST_F(Lifecycle, ActivateRunsOnlyWhenAnotherFormOfTheProgramWasActive) {
  main.show();
  form1.show();
  take();

  // A message box over Form1, and the user's return from another program,
  // leave Form1 the active form: no Activate.
  app.script().answer(MsgResult::Ok);
  app.msg_box("確定されたデータがありません！", MsgButtons::Ok, MsgIcon::Critical);
  app.window_activated(form1);
  EXPECT_TRUE(take().empty());

  // The user goes to the palette and back.
  app.window_activated(main);
  app.window_activated(form1);
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Deactivate", "main.Activate", "main.Deactivate",
                                              "Form1.Activate"}));

  // Hiding the active form leaves no active form; showing it again activates it.
  form1.hide();
  EXPECT_EQ(app.active_form(), nullptr);
  form1.show();
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Activate"}));

  // The program activates its window by title.
  EXPECT_TRUE(app.app_activate("main の窓"));
  EXPECT_FALSE(app.app_activate("no such window"));
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Deactivate", "main.Activate"}));
}

TEST_F(Lifecycle, ClosingAModalFormActivatesTheFormBelow) {
  form1.show();
  take();
  app.script().run_form("Dialog", [&](Form& f) {
    log.push_back("script sees " + f.name() + (f.modal() ? " modal" : ""));
    static_cast<LogForm&>(f).Cancel.user_click();
  });
  dialog.Cancel.on_click = [&] {
    dialog.note("Cancel");
    dialog.unload();
  };
  dialog.show_modal();
  log.push_back("show_modal returned");
  EXPECT_EQ(take(), (std::vector<std::string>{"Dialog.Load", "Dialog.Resize", "Form1.Deactivate", "Dialog.Activate",
                                              "script sees Dialog modal", "Dialog.Cancel", "Dialog.Unload",
                                              "Form1.Activate", "show_modal returned"}));
  EXPECT_EQ(app.active_form(), &form1);
  EXPECT_EQ(app.script().pending(), 0);
}

TEST_F(Lifecycle, UnloadKeepsFormStateAndPutsControlsBackToTheirDesign) {
  form1.show();
  form1.activated_once = 1;
  form1.set_caption("変更");
  form1.move({300, 300, 9000, 7000});
  form1.Text1.set_text("12.5");
  form1.Chk1.set_value(1);
  form1.Opt1.set_value(true);
  form1.OK.set_enabled(false);
  form1.List1.add_item("x");
  form1.Timer1.set_enabled(true);
  form1.Picture1.canvas().scale(-10, 10, 10, -10);
  form1.Picture1.canvas().set_auto_redraw(true);
  form1.Picture1.canvas().line(0, 0, 1, 1);
  ASSERT_TRUE(form1.Text1.set_focus());
  int timer_runs = 0;
  form1.Timer1.on_timer = [&] { ++timer_runs; };
  take();

  int change_runs = 0;
  form1.Text1.on_change = [&] { ++change_runs; };
  form1.unload();
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Unload"}));
  EXPECT_EQ(change_runs, 0);  // restoring runs no handler
  EXPECT_FALSE(form1.loaded());
  EXPECT_EQ(app.active_form(), nullptr);
  EXPECT_EQ(form1.focused(), nullptr);

  EXPECT_EQ(form1.activated_once, 1);
  EXPECT_EQ(form1.caption(), "Form1 の窓");
  EXPECT_EQ(form1.place(), (Rect{0, 0, 6000, 4500}));
  EXPECT_EQ(form1.Text1.text(), "0");
  EXPECT_EQ(form1.Chk1.value(), 0);
  EXPECT_FALSE(form1.Opt1.value());
  EXPECT_TRUE(form1.OK.enabled());
  EXPECT_EQ(form1.List1.list_count(), 0);
  EXPECT_FALSE(form1.Timer1.enabled());
  EXPECT_FALSE(form1.Picture1.canvas().user_scale());
  EXPECT_TRUE(form1.Picture1.recording()->persistent().empty());

  // The timer of an unloaded form does not run; after a reload it does again.
  app.timers().advance(500);
  EXPECT_EQ(timer_runs, 0);
  form1.show();
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Load", "Form1.Resize", "Form1.Activate"}));
  form1.Timer1.set_enabled(true);
  app.timers().advance(100);
  EXPECT_EQ(timer_runs, 1);
}

TEST_F(Lifecycle, ResizeRunsForEverySizeChangeAndMayResizeAgain) {
  // A minimum size as the drawing window keeps it: the handler sets both
  // sides, and the change runs the rule again.
  const int min_w = 6000, min_h = 4500;
  std::vector<std::string> sizes;
  form1.on_resize = [&] {
    sizes.push_back(std::to_string(form1.width()) + "x" + std::to_string(form1.height()));
    if (form1.window_state() == WindowState::Normal && (form1.width() < min_w || form1.height() < min_h))
      form1.move({form1.left(), form1.top(), min_w, min_h});
  };
  form1.show();
  sizes.clear();
  form1.set_height(600);  // set alone: one Resize, then the nested one
  form1.set_width(800);
  EXPECT_EQ(sizes, (std::vector<std::string>{"6000x600", "6000x4500", "800x4500", "6000x4500"}));
  sizes.clear();
  form1.resized_by_user(7000, 5000);
  form1.moved_by_user(100, 200);  // a move is no resize
  form1.set_window_state(WindowState::Minimized);
  EXPECT_EQ(sizes, (std::vector<std::string>{"7000x5000", "7000x5000"}));
  EXPECT_EQ(form1.left(), 100);
}

TEST_F(Lifecycle, AFormThatUnloadsItselfInLoadIsNotShown) {
  dialog.on_load = [&] { dialog.unload(); };
  dialog.show_modal();  // the script holds nothing: nothing may be asked
  EXPECT_FALSE(dialog.loaded());
  EXPECT_FALSE(dialog.visible());
  EXPECT_EQ(app.script().log().size(), 0u);
}

TEST_F(Lifecycle, TheCloseBoxAsksQueryUnloadWhichMayKeepTheForm) {
  main.show();
  take();
  // Without a query the close box unloads.
  EXPECT_TRUE(main.close_by_user());
  EXPECT_FALSE(main.loaded());
  EXPECT_EQ(take(), (std::vector<std::string>{"main.Unload"}));

  bool keep = true;
  form1.on_query_unload = [&](bool& cancel) {
    form1.note("QueryUnload");
    cancel = keep;
  };
  form1.show();
  take();
  EXPECT_FALSE(form1.close_by_user());
  EXPECT_TRUE(form1.loaded());
  EXPECT_TRUE(form1.visible());
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.QueryUnload"}));
  keep = false;
  EXPECT_TRUE(form1.close_by_user());
  EXPECT_FALSE(form1.loaded());
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.QueryUnload", "Form1.Unload"}));

  // A query that unloads the form itself (a quit path) leaves it unloaded.
  form1.on_query_unload = [&](bool& cancel) {
    cancel = true;
    form1.unload();
  };
  form1.show();
  take();
  EXPECT_TRUE(form1.close_by_user());
  EXPECT_FALSE(form1.loaded());
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Unload"}));
}

TEST_F(Lifecycle, KeyPreviewRunsTheFormFirstAndMaySwallowTheKey) {
  form1.show();
  take();
  form1.set_key_preview(true);
  ASSERT_TRUE(form1.Text1.set_focus());
  form1.on_key_press = [&](int& k) {
    log.push_back("form " + std::to_string(k));
    if (k == 26) k = 0;  // undo swallowed
  };
  form1.Text1.on_key_press = [&](int& k) { log.push_back("text " + std::to_string(k)); };
  form1.Text1.set_sel_start(1);

  form1.press_key('5');
  form1.mnuUndo.set_enabled(false);
  form1.press_key('Z', kCtrlMask);
  EXPECT_EQ(log, (std::vector<std::string>{"form 53", "text 53", "form 26"}));
  EXPECT_EQ(form1.Text1.text(), "05");

  // Without key preview the form does not see the key.
  log.clear();
  form1.set_key_preview(false);
  form1.press_key('A', kShiftMask);
  form1.press_key(kKeyBack);
  EXPECT_EQ(log, (std::vector<std::string>{"text 65", "text 8"}));
  EXPECT_EQ(form1.Text1.text(), "05");
}

TEST_F(Lifecycle, AMenuShortcutTakesTheKeystrokeWhole) {
  form1.show();
  form1.set_key_preview(true);
  int undos = 0;
  form1.mnuUndo.on_click = [&] { ++undos; };
  form1.on_key_press = [&](int& k) {
    if (k == 26) ++undos;  // the window's own Ctrl+Z handling
  };
  form1.press_key('Z', kCtrlMask);
  EXPECT_EQ(undos, 1);  // one undo per keystroke

  // A disabled menu (or menu above it) lets the key through as a character.
  form1.mnuDraw.set_enabled(false);
  form1.press_key('Z', kCtrlMask);
  EXPECT_EQ(undos, 2);
  EXPECT_FALSE(form1.mnuUndo.user_click());
  EXPECT_FALSE(form1.mnuSep.user_click());
  EXPECT_EQ(form1.mnuUndo.shortcut().text(), "Ctrl+Z");
}

TEST_F(Lifecycle, EnterAndEscPressTheDefaultAndCancelButtons) {
  form1.show();
  form1.Text1.set_focus();
  form1.press_key(kKeyReturn);
  form1.press_key(kKeyEscape);
  form1.OK.set_enabled(false);
  form1.press_key(kKeyReturn);
  EXPECT_EQ(take(), (std::vector<std::string>{"Form1.Load", "Form1.Resize", "Form1.Activate", "Form1.OK", "Form1.Cancel"}));
}

TEST_F(Lifecycle, FocusRunsGotAndLostFocusAndFailsWhereTheControlCannotTakeIt) {
  EXPECT_FALSE(form1.Text1.set_focus());  // not shown
  form1.show();
  form1.Text1.set_text("123");
  form1.Text1.on_got_focus = [&] {
    form1.Text1.set_sel_start(0);
    form1.Text1.set_sel_length(static_cast<int>(form1.Text1.text().size()));
  };
  form1.Text1.on_lost_focus = [&] { log.push_back("lost"); };
  ASSERT_TRUE(form1.Text1.set_focus());
  EXPECT_EQ(form1.Text1.sel_text(), "123");
  EXPECT_TRUE(form1.Picture1.set_focus());
  EXPECT_EQ(log.back(), "lost");
  form1.Chk1.set_visible(false);
  EXPECT_FALSE(form1.Chk1.set_focus());
  EXPECT_TRUE(form1.Picture1.has_focus());
}

}  // namespace
}  // namespace lmx::forms
