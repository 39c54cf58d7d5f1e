// Event rules of the virtual controls: handlers run at once and nested, an
// unchanged value runs nothing, option buttons re-fire and group by
// container, out-of-range values are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/forms/forms.h"

namespace lmx::forms {
namespace {

class RulesForm : public Form {
 public:
  explicit RulesForm(Application& app) : Form(app, "RulesForm", "規則", {0, 0, 9000, 6000}) {
    VScroll_x.set_min(90);
    VScroll_x.set_max(-90);
    Combo1.add_item("標準レイヤ");
    Combo1.add_item("レイヤ１");
    List1.add_item("a");
    List1.add_item("b");
    for (int i = 0; i < 4; ++i) dlayer.add(i, Frame2, Rect{120, 240 + 300 * i, 900, 255}, "L" + std::to_string(i));
  }
  Frame Frame1{*this, "Frame1", {120, 120, 3000, 1500}, "面"};
  OptionButton OptA{Frame1, "OptA", {120, 240, 900, 255}, "左面"};
  OptionButton OptB{Frame1, "OptB", {120, 540, 900, 255}, "右面"};
  Frame Frame2{*this, "Frame2", {3240, 120, 3000, 1500}, "表示"};
  OptionButton OptC{Frame2, "OptC", {120, 240, 900, 255}, "他"};
  CheckBox Chk1{*this, "Chk1", {120, 1800, 1500, 255}, "基点ｵﾌｾｯﾄ"};
  TextBox Text1{*this, "Text1", {120, 2100, 1500, 270}, "0"};
  VScrollBar VScroll_x{*this, "VScroll_x", {1800, 1800, 255, 1500}};
  ComboBox Combo1{*this, "Combo1", {2200, 1800, 1500, 300}, ComboStyle::DropdownList};
  ListBox List1{*this, "List1", {2200, 2200, 1500, 900}};
  ImageList Images{*this, "Images"};
  ImageCombo ImageCombo1{*this, "ImageCombo1", {4000, 1800, 1500, 330}};
  ProgressBar ProgressBar1{*this, "ProgressBar1", {4000, 2300, 1500, 255}};
  ControlArray<CheckBox> dlayer{"dlayer"};
};

struct EventRules : ::testing::Test {
  ManualClock clock;
  Application app{"LUMAREX6", &clock};
  RulesForm f{app};
  std::vector<std::string> log;
};

TEST_F(EventRules, HandlersRunAtOnceNestedInsideTheCaller) {
  f.Text1.on_change = [&] {
    log.push_back("text begin");
    f.VScroll_x.set_value(std::stoi(f.Text1.text()));
    log.push_back("text end, scroll " + std::to_string(f.VScroll_x.value()));
  };
  f.VScroll_x.on_change = [&] {
    log.push_back("scroll begin");
    f.Chk1.set_value(1);
    log.push_back("scroll end");
  };
  f.Chk1.on_click = [&] { log.push_back("check " + std::to_string(f.Chk1.value())); };

  f.Text1.set_text("30");
  log.push_back("caller goes on");

  EXPECT_EQ(log, (std::vector<std::string>{"text begin", "scroll begin", "check 1", "scroll end",
                                           "text end, scroll 30", "caller goes on"}));
}

// A text the program sets in answer to the user's edit of the box (a value
// put back into a box he cleared) is selected: his next key replaces it. Set
// otherwise, the caret goes to the start.
TEST_F(EventRules, ATextSetForTheUsersEditIsReplacedByHisNextKey) {
  f.Text1.on_change = [&] {
    if (f.Text1.text().empty()) f.Text1.set_text("0");
  };
  f.Text1.set_text("30");
  EXPECT_EQ(f.Text1.sel_start(), 0);
  EXPECT_EQ(f.Text1.sel_length(), 0);
  f.Text1.set_sel_start(0);
  f.Text1.set_sel_length(2);
  f.Text1.backspace();
  EXPECT_EQ(f.Text1.text(), "0");
  EXPECT_EQ(f.Text1.sel_start(), 0);
  EXPECT_EQ(f.Text1.sel_length(), 1);
  f.Text1.type("1");
  EXPECT_EQ(f.Text1.text(), "1");
  EXPECT_EQ(f.Text1.sel_start(), 1);
  EXPECT_EQ(f.Text1.sel_length(), 0);
}

TEST_F(EventRules, AnUnchangedValueRunsNothing) {
  int runs = 0;
  auto count = [&] { ++runs; };
  f.Text1.on_change = count;
  f.Chk1.on_click = count;
  f.VScroll_x.on_change = count;
  f.Combo1.on_click = count;
  f.List1.on_click = count;
  f.ImageCombo1.on_click = count;
  f.ImageCombo1.add_item("Col16", "白", 16);

  // Each setter twice with the same value: one run each.
  f.Text1.set_text("5");
  f.Text1.set_text("5");
  f.Chk1.set_value(2);
  f.Chk1.set_value(2);
  f.VScroll_x.set_value(-10);
  f.VScroll_x.set_value(-10);
  f.Combo1.set_list_index(1);
  f.Combo1.set_list_index(1);
  f.List1.set_list_index(0);
  f.List1.set_list_index(0);
  f.ImageCombo1.set_selected(1);
  f.ImageCombo1.set_selected(1);
  EXPECT_EQ(runs, 6);

  // Setting the designed value again runs nothing either.
  runs = 0;
  f.Text1.set_text("5");
  f.Chk1.set_value(2);
  EXPECT_EQ(runs, 0);
}

TEST_F(EventRules, OptionButtonClickRunsOnEveryTrueAndUnsetsItsGroupSilently) {
  f.OptA.on_click = [&] { log.push_back("A"); };
  f.OptB.on_click = [&] { log.push_back("B"); };
  f.OptC.on_click = [&] { log.push_back("C"); };

  f.OptA.set_value(true);
  f.OptB.set_value(true);  // unsets A without running A
  f.OptB.set_value(true);  // already set: runs again
  f.OptC.set_value(true);  // another container: B stays
  EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "B", "C"}));
  EXPECT_FALSE(f.OptA.value());
  EXPECT_TRUE(f.OptB.value());
  EXPECT_TRUE(f.OptC.value());

  // False runs nothing and may leave the group with none selected.
  f.OptB.set_value(false);
  EXPECT_EQ(log.size(), 4u);
  EXPECT_FALSE(f.OptA.value());
  EXPECT_FALSE(f.OptB.value());

  // Option buttons of a frame and check boxes of the same frame do not mix.
  f.dlayer(0).set_value(1);
  f.OptC.set_value(true);
  EXPECT_EQ(f.dlayer(0).value(), 1);
}

TEST_F(EventRules, OutOfRangeValuesAreRefusedAndTheValueStays) {
  int runs = 0;
  f.VScroll_x.on_change = [&] { ++runs; };
  f.Chk1.on_click = [&] { ++runs; };

  // Min 90 > Max -90: the range is -90..90 either way.
  EXPECT_TRUE(f.VScroll_x.set_value(60));
  EXPECT_FALSE(f.VScroll_x.set_value(91));
  EXPECT_FALSE(f.VScroll_x.set_value(-91));
  EXPECT_EQ(f.VScroll_x.value(), 60);
  EXPECT_TRUE(f.VScroll_x.set_value(-90));
  EXPECT_EQ(runs, 2);

  runs = 0;
  EXPECT_FALSE(f.Chk1.set_value(3));
  EXPECT_FALSE(f.Chk1.set_value(-1));
  EXPECT_EQ(f.Chk1.value(), 0);
  EXPECT_FALSE(f.Combo1.set_list_index(2));
  EXPECT_FALSE(f.List1.set_list_index(-2));
  EXPECT_FALSE(f.ImageCombo1.set_selected(1));  // no items
  EXPECT_FALSE(f.ProgressBar1.set_value(101));
  EXPECT_EQ(f.ProgressBar1.value(), 0);
  EXPECT_EQ(runs, 0);
}

TEST_F(EventRules, UserActionsFollowTheSameRulesAndNeedAUsableControl) {
  f.Chk1.on_click = [&] { log.push_back("check " + std::to_string(f.Chk1.value())); };
  f.OptA.on_click = [&] { log.push_back("A"); };
  EXPECT_FALSE(f.Chk1.user_click());  // the form is not shown
  f.show();
  f.Chk1.user_click();
  f.Chk1.set_value(2);
  f.Chk1.user_click();  // grey -> ticked
  f.Chk1.user_click();  // ticked -> unticked
  f.Frame1.set_enabled(false);
  EXPECT_FALSE(f.OptA.user_click());
  f.Frame1.set_enabled(true);
  f.OptA.user_click();
  f.OptA.user_click();
  EXPECT_EQ(log, (std::vector<std::string>{"check 1", "check 2", "check 1", "check 0", "A", "A"}));

  // Dragging the thumb runs Scroll; letting it go runs Change once.
  int scrolls = 0, changes = 0;
  f.VScroll_x.on_scroll = [&] { ++scrolls; };
  f.VScroll_x.on_change = [&] { ++changes; };
  f.VScroll_x.user_scroll(10);
  f.VScroll_x.user_scroll(20);
  f.VScroll_x.user_change(20);
  f.VScroll_x.user_change(200);  // outside: ignored
  EXPECT_EQ(scrolls, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.VScroll_x.value(), 20);
}

TEST_F(EventRules, ControlArrayHandlersGetTheIndex) {
  std::vector<int> clicked;
  f.dlayer.bind(&CheckBox::on_click, [&](int i) { clicked.push_back(i); });
  f.dlayer(2).set_value(1);
  f.dlayer[0].set_value(1);
  EXPECT_EQ(clicked, (std::vector<int>{2, 0}));
  EXPECT_EQ(f.dlayer.lbound(), 0);
  EXPECT_EQ(f.dlayer.ubound(), 3);
  EXPECT_EQ(f.find("dlayer", 3), &f.dlayer(3));
  EXPECT_EQ(f.dlayer(1).container(), &f.Frame2);
}

TEST_F(EventRules, TextBoxSelectionAndTypingCountCharacters) {
  int changes = 0;
  f.Text1.on_change = [&] { ++changes; };
  f.Text1.set_text("円柱半径");
  f.Text1.set_sel_start(1);
  f.Text1.set_sel_length(2);
  EXPECT_EQ(f.Text1.sel_text(), "柱半");
  f.Text1.type("錐");
  EXPECT_EQ(f.Text1.text(), "円錐径");
  EXPECT_EQ(f.Text1.sel_start(), 2);
  f.Text1.set_sel_length(99);  // clamped to the end
  EXPECT_EQ(f.Text1.sel_length(), 1);
  EXPECT_EQ(changes, 2);
}

TEST_F(EventRules, CodeChangesOfToolbarAndTabStripRunNothing) {
  Toolbar bar{f, "Toolbar3", {0, 0, 3000, 420}};
  TabStrip tabs{f, "TabStrip1", {0, 500, 3000, 420}};
  bar.add_button("plane_proj", ToolbarButtonStyle::ButtonGroup);
  bar.add_button("entyuu_proj", ToolbarButtonStyle::ButtonGroup);
  bar.add_button("sep", ToolbarButtonStyle::Separator);
  bar.add_button("mirror", ToolbarButtonStyle::Check);
  tabs.add_tab("tab_plane", "平面");
  tabs.add_tab("tab_ext", "押出し");
  std::vector<std::string> pressed;
  bar.on_button_click = [&](const ToolbarButton& b) { pressed.push_back(b.key + "=" + std::to_string(b.value)); };
  int tab_clicks = 0;
  tabs.on_click = [&] { ++tab_clicks; };

  bar.set_button_value("plane_proj", 1);
  bar.set_button_value("entyuu_proj", 1);  // releases its group, runs nothing
  EXPECT_EQ(bar.button("plane_proj").value, 0);
  EXPECT_TRUE(tabs.select_key("tab_ext"));
  EXPECT_TRUE(pressed.empty());
  EXPECT_EQ(tab_clicks, 0);

  f.show();
  bar.user_click("plane_proj");
  bar.user_click("mirror");
  bar.user_click("mirror");
  tabs.user_select(1);
  EXPECT_EQ(pressed, (std::vector<std::string>{"plane_proj=1", "mirror=1", "mirror=0"}));
  EXPECT_EQ(bar.button("entyuu_proj").value, 0);
  EXPECT_EQ(tab_clicks, 1);
  EXPECT_EQ(tabs.selected_key(), "tab_plane");
}

TEST_F(EventRules, DropDownListTakesOnlyItsItems) {
  int clicks = 0;
  f.Combo1.on_click = [&] { ++clicks; };
  EXPECT_FALSE(f.Combo1.set_text("レイヤ９"));
  EXPECT_TRUE(f.Combo1.set_text("レイヤ１"));
  EXPECT_EQ(f.Combo1.list_index(), 1);
  EXPECT_EQ(clicks, 1);

  ComboBox edit{f, "Combo2", {0, 0, 1000, 300}};
  edit.add_item("10");
  int edits = 0;
  edit.on_change = [&] { ++edits; };
  edit.set_text("abc");
  edit.set_text("10");
  EXPECT_EQ(edit.list_index(), 0);
  EXPECT_EQ(edits, 2);
}

TEST_F(EventRules, TabIndexMovesAControlAndTabFollowsTheOrder) {
  // Creation order: Frame1 0, OptA 1, OptB 2, Frame2 3, OptC 4, Chk1 5, Text1 6, ...
  f.Text1.set_tab_index(1);
  EXPECT_EQ(f.Text1.tab_index(), 1);
  EXPECT_EQ(f.OptA.tab_index(), 2);
  EXPECT_EQ(f.Chk1.tab_index(), 6);
  f.OptA.set_tab_index(99);  // past the end: last
  EXPECT_EQ(f.OptA.tab_index(), static_cast<int>(f.controls().size()) - 1);
  EXPECT_EQ(f.Text1.tab_index(), 1);
  f.show();
  ASSERT_TRUE(f.Text1.set_focus());
  f.OptB.set_enabled(false);
  f.press_key(kKeyTab);  // past the frame and the disabled option
  EXPECT_EQ(f.focused(), &f.OptC);
  EXPECT_EQ(f.Text1.text(), "0");
}

// A box that checks its typed text: every other act of the user waits for
// it, and is dropped while the box refuses (the box keeps the focus); the
// check runs once per typing, and not for a text set by code.
TEST_F(EventRules, ABoxThatRefusesItsTypedTextHoldsBackTheUsersActs) {
  struct Extra : Form {
    explicit Extra(Application& app) : Form(app, "Extra", "他", {0, 0, 6000, 4000}) {}
    CommandButton Go{*this, "Go", {120, 120, 900, 375}, "実行"};
    CommandButton Quit{*this, "Quit", {1200, 120, 900, 375}, "終了"};
    PictureBox Pic{*this, "Pic", {120, 600, 3000, 2000}};
  } other{app};
  int checks = 0;
  f.Text1.on_check = [&] {
    ++checks;
    if (f.Text1.text() != "x") return true;
    f.Text1.set_focus();
    return false;
  };
  f.show();
  other.show();
  f.Chk1.on_click = [&] { log.push_back("check"); };
  f.VScroll_x.on_change = [&] { log.push_back("scroll"); };
  other.Go.on_click = [&] { log.push_back("go"); };
  other.Quit.on_click = [&] { log.push_back("quit"); };
  other.Pic.on_mouse_down = [&](const MouseEvent&) { log.push_back("down"); };
  other.Pic.on_mouse_up = [&](const MouseEvent&) { log.push_back("up"); };
  other.Quit.set_causes_validation(false);

  f.Text1.set_text("x");  // by code: no check
  EXPECT_TRUE(other.Go.user_click());
  f.Text1.set_text("0");
  ASSERT_TRUE(f.Text1.set_focus());
  f.Text1.set_sel_length(1);
  f.Text1.type("x");
  EXPECT_FALSE(other.Go.user_click());
  EXPECT_FALSE(f.Chk1.user_click());
  const int bar = f.VScroll_x.value();
  f.VScroll_x.user_scroll(30);
  f.VScroll_x.user_change(30);
  EXPECT_EQ(f.VScroll_x.value(), bar);  // back from the drag
  other.Pic.pixel_mouse_down(kLeftButton, 0, 5, 5);
  other.Pic.pixel_mouse_up(kLeftButton, 0, 5, 5);
  f.press_key(kKeyTab);
  EXPECT_TRUE(f.Text1.has_focus());
  ASSERT_TRUE(f.Combo1.set_focus());  // clicked into a list: checked once the event is done
  app.do_events();
  EXPECT_TRUE(f.Text1.has_focus());
  EXPECT_EQ(checks, 6);
  EXPECT_TRUE(other.Quit.user_click());
  EXPECT_EQ(log, (std::vector<std::string>{"go", "quit"}));

  f.Text1.type("1");
  EXPECT_TRUE(other.Go.user_click());
  EXPECT_TRUE(f.Chk1.user_click());
  other.Pic.pixel_mouse_down(kLeftButton, 0, 5, 5);
  other.Pic.pixel_mouse_up(kLeftButton, 0, 5, 5);
  EXPECT_EQ(checks, 7);
  EXPECT_EQ(log, (std::vector<std::string>{"go", "quit", "go", "check", "down", "up"}));
}

}  // namespace
}  // namespace lmx::forms
