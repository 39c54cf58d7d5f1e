// A refusal ends the act that caused it: while a box refuses its text, every
// other control pressed, held, repeated, wheeled or dragged in the real
// window brings at most one refusal, and nothing of the act goes on after
// the refusal's box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/value_box.h"
#include "platform/qt/form_window.h"
#include "tests/platform/qt/demo_form.h"
#include "tests/support/box_user.h"

namespace lmx::qtbind {
namespace {

using testing::DemoForm;

constexpr ValueRange kDepth{0, 100};
const std::string kRefusal = "奥行ｻｲｽﾞが無効です。\r0 以上 100 以下の値を指定してください。";

using test_support::BoxUser;
using test_support::repeat_of;

// The demonstration form whose depth box takes a depth as typed and refuses
// any other text when the user leaves it, the depth typed as `typed`.
struct Scene {
  explicit Scene(QtHost& host, const std::string& typed = "abc") : f(host.app(), &log) {
    f.op_size.on_check = [this] { return forms::take_value(f.op_size, "奥行ｻｲｽﾞ", kDepth).has_value(); };
    f.show();
    win = host.window(f);
    win->activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != win; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The user types over the box's text.
    f.op_size.set_focus();
    f.op_size.set_sel_start(0);
    f.op_size.set_sel_length(static_cast<int>(f.op_size.text().size()));
    for (char c : typed) QTest::keyClick(window(), c);
    log.clear();
  }
  ~Scene() { f.unload(); }
  QWindow* window() const { return win->windowHandle(); }
  // Back in the window after a box, as the window system gives it the
  // keyboard again.
  void back() const {
    win->activateWindow();
    for (int i = 0; i < 100 && (QApplication::activePopupWidget() || QApplication::activeWindow() != win); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  template <class W = QWidget>
  W* widget(const forms::Control& c) const {
    return dynamic_cast<W*>(win->widget(c));
  }
  // A point of `w` in its window.
  QPoint at(QWidget* w, QPoint p) const { return w->mapTo(win, p); }
  QPoint centre(QWidget* w) const { return at(w, w->rect().center()); }
  QPoint bar_part(QStyle::SubControl part) const {
    auto* bar = widget<QScrollBar>(f.VScroll_x);
    return at(bar, test_support::scroll_bar_part(bar, part).center());
  }
  void wheel(QPoint p) const {
    QWheelEvent e(p, win->mapToGlobal(QPointF(p)), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(window(), &e);
  }
  // `n` repeats of a key the user holds, as the window system gives them (a
  // release and a press at one time each, not always marked a repeat, a few
  // milliseconds apart), to the window with the focus. Their clock stays
  // behind the test's key clicks, whose time runs from the program's start.
  // With `all_marked`, each event is marked a repeat, as the toolkit marks
  // the repeats it makes itself where the window system does not.
  void key_repeats(Qt::Key key, Qt::KeyboardModifiers mods, int n, bool all_marked = false,
                   QWindow* box = nullptr) const {
    static quint64 time = 1;
    for (int i = 0; i < n; ++i) {
      QWindow* to = box ? box : QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window();
      ++time;
      for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
        QKeyEvent e(type, key, mods, {}, all_marked || i % 2 == 0);
        e.setTimestamp(time);
        QCoreApplication::sendEvent(to, &e);
      }
    }
  }

  std::vector<std::string> log;
  DemoForm f;
  FormWindow* win = nullptr;
};

// The keys as the window system tells them, told by the test.
struct KeysTold {
  HeldKeys told;
};
struct HeldActs : KeysTold, testing::HostedTest {
  HeldActs() : HostedTest(&told) {}
};

// Every kind of control the user can press, hold, drag, wheel or repeat:
// one box, the act dropped, nothing going on after the box.
TEST_F(HeldActs, EachActBringsOneRefusalAndEndsWithIt) {
  struct Case {
    const char* what;
    // The act; `user` is at the boxes meanwhile.
    std::function<void(Scene&, BoxUser&)> act;
    // What must hold after the act, beside its boxes and an unchanged log.
    std::function<void(Scene&)> after;
    int boxes = 1;
  };
  const auto bar_of = [](Scene& s) { return s.widget<QScrollBar>(s.f.VScroll_x); };
  const auto bar_kept = [&](Scene& s) {
    EXPECT_EQ(repeat_of(bar_of(s)), QAbstractSlider::SliderNoAction);
    EXPECT_FALSE(bar_of(s)->isSliderDown());
    EXPECT_EQ(s.f.VScroll_x.value(), 90);
    EXPECT_EQ(bar_of(s)->value(), -90);  // the bar shows Min 90 at its top
  };
  // A press held while the box comes: its release goes to the box.
  const auto held = [](QPoint (*where)(Scene&)) {
    return [where](Scene& s, BoxUser& user) {
      const QPoint p = where(s);
      user.meanwhile = [&s, p](QMessageBox*) { QTest::mouseRelease(s.window(), Qt::LeftButton, {}, p); };
      QTest::mousePress(s.window(), Qt::LeftButton, {}, p);
    };
  };
  // A key held: the repeats go to the box, then on once it is closed. A
  // modifier pressed meanwhile (`also`) stops no repeat.
  const auto key_held = [](Qt::Key key, Qt::KeyboardModifiers mods, Qt::Key also = Qt::Key_unknown) {
    return [key, mods, also](Scene& s, BoxUser& user) {
      user.meanwhile = [&s, key, mods, also](QMessageBox* box) {
        s.key_repeats(key, mods, 1);
        if (also != Qt::Key_unknown) {
          QKeyEvent e(QEvent::KeyPress, also, mods);
          QCoreApplication::sendEvent(box->windowHandle(), &e);
          s.key_repeats(key, mods, 2, true, box->windowHandle());
        } else {
          s.key_repeats(key, mods, 2);
        }
        EXPECT_TRUE(box->isVisible()) << "closed by a repeat";
      };
      QTest::keyPress(s.window(), key, mods);
      s.back();
      s.key_repeats(key, mods, 3);
      QTest::keyRelease(s.window(), key, mods);
    };
  };
  const Case cases[] = {
      {"scroll bar arrow, held", held([](Scene& s) { return s.bar_part(QStyle::SC_ScrollBarAddLine); }), bar_kept},
      {"scroll bar track, held", held([](Scene& s) { return s.bar_part(QStyle::SC_ScrollBarAddPage); }), bar_kept},
      {"scroll bar thumb, dragged",
       [](Scene& s, BoxUser&) {
         const QPoint p = s.bar_part(QStyle::SC_ScrollBarSlider);
         QTest::mousePress(s.window(), Qt::LeftButton, {}, p);
         QTest::mouseMove(s.window(), p + QPoint(0, 60));
         QTest::mouseRelease(s.window(), Qt::LeftButton, {}, p + QPoint(0, 60));
       },
       bar_kept},
      // The box closed between them, its two presses are two acts.
      {"scroll bar arrow, double-clicked",
       [](Scene& s, BoxUser&) {
         QTest::mouseDClick(s.window(), Qt::LeftButton, {}, s.bar_part(QStyle::SC_ScrollBarAddLine));
       },
       bar_kept, 2},
      {"scroll bar, wheeled", [](Scene& s, BoxUser&) { s.wheel(s.bar_part(QStyle::SC_ScrollBarAddPage)); }, bar_kept},
      {"canvas, pressed and dragged",
       [](Scene& s, BoxUser& user) {
         const QPoint p = s.centre(s.widget(s.f.Picture1));
         user.meanwhile = [&s, p](QMessageBox*) {
           QTest::mouseMove(s.window(), p + QPoint(20, 20));
           QTest::mouseRelease(s.window(), Qt::LeftButton, {}, p + QPoint(20, 20));
         };
         QTest::mousePress(s.window(), Qt::LeftButton, {}, p);
         QTest::mouseMove(s.window(), p + QPoint(30, 30));
       },
       [](Scene& s) { EXPECT_TRUE(s.f.mouse.empty()); }},
      // The wheel over the canvas is no act that leaves the box: the form's
      // wheel runs, the box keeps its text and the focus.
      {"canvas, wheeled", [](Scene& s, BoxUser&) { s.wheel(s.centre(s.widget(s.f.Picture1))); },
       [](Scene& s) { EXPECT_EQ(s.f.wheels.size(), 1u); }, 0},
      {"tab, pressed", held([](Scene& s) {
         auto* tabs = s.widget<QTabBar>(s.f.TabStrip1);
         return s.at(tabs, tabs->tabRect(1).center());
       }),
       [](Scene& s) {
         EXPECT_EQ(s.f.TabStrip1.selected(), 1);
         EXPECT_EQ(s.widget<QTabBar>(s.f.TabStrip1)->currentIndex(), 0);
       }},
      {"command button, clicked",
       [](Scene& s, BoxUser&) { QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(s.widget(s.f.fix_bt))); },
       [](Scene&) {}},
      {"option, clicked",
       [](Scene& s, BoxUser&) {
         QWidget* option = s.widget(s.f.OptProj_xy);
         QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.at(option, {8, option->height() / 2}));
       },
       [](Scene& s) { EXPECT_TRUE(s.f.OptProj_yz.value()); }},
      {"toolbar button, clicked",
       [](Scene& s, BoxUser&) {
         auto* bar = s.widget<QToolBar>(s.f.Toolbar3);
         QWidget* button = bar->widgetForAction(bar->findChild<QAction*>("entyuu_proj"));
         QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(button));
       },
       [](Scene& s) { EXPECT_EQ(s.f.Toolbar3.button("plane_proj").value, 1); }},
      {"menu of the bar, pressed",
       held([](Scene& s) {
         QMenuBar* bar = s.win->menu_bar();
         return s.at(bar, bar->actionGeometry(s.win->action(s.f.mnuDraw)).center());
       }),
       [](Scene&) { EXPECT_EQ(QApplication::activePopupWidget(), nullptr); }},
      {"list, pressed", held([](Scene& s) { return s.centre(s.widget(s.f.List1)); }),
       [](Scene& s) { EXPECT_EQ(s.f.List1.list_index(), -1); }},
      // The wheel over a list that takes the focus by it steps nothing.
      // While the box is up the list shows the item in force, not the one wheeled to.
      {"drop-down list, wheeled",
       [](Scene& s, BoxUser& user) {
         user.meanwhile = [&s](QMessageBox*) { EXPECT_EQ(s.widget<QComboBox>(s.f.Combo1)->currentIndex(), 0); };
         s.wheel(s.centre(s.widget(s.f.Combo1)));
       },
       [](Scene& s) {
         EXPECT_EQ(s.f.Combo1.list_index(), 0);
         EXPECT_EQ(s.widget<QComboBox>(s.f.Combo1)->currentIndex(), 0);
       }},
      {"picture list, wheeled",
       [](Scene& s, BoxUser& user) {
         user.meanwhile = [&s](QMessageBox*) {
           EXPECT_EQ(s.widget<QComboBox>(s.f.ImageCombo1)->currentIndex(), 0);
         };
         s.wheel(s.centre(s.widget(s.f.ImageCombo1)));
       },
       [](Scene& s) {
         EXPECT_EQ(s.f.ImageCombo1.selected(), 1);
         EXPECT_EQ(s.widget<QComboBox>(s.f.ImageCombo1)->currentIndex(), 0);
       }},
      {"drop-down list, pressed", held([](Scene& s) { return s.centre(s.widget(s.f.Combo1)); }),
       [](Scene&) { EXPECT_EQ(QApplication::activePopupWidget(), nullptr); }},
      // The box closed between them, its two presses are two acts.
      {"canvas, double-clicked",
       [](Scene& s, BoxUser&) {
         QTest::mouseDClick(s.window(), Qt::LeftButton, {}, s.centre(s.widget(s.f.Picture1)));
       },
       [](Scene& s) { EXPECT_TRUE(s.f.mouse.empty()); }, 2},
      {"Return, held in the box", key_held(Qt::Key_Return, Qt::NoModifier), [](Scene&) {}},
      {"Tab, held in the box", key_held(Qt::Key_Tab, Qt::NoModifier), [](Scene&) {}},
      {"shortcut, held", key_held(Qt::Key_S, Qt::ControlModifier), [](Scene&) {}},
      {"Return, held, Shift pressed", key_held(Qt::Key_Return, Qt::NoModifier, Qt::Key_Shift), [](Scene&) {}},
      {"Return, held, AltGr pressed", key_held(Qt::Key_Return, Qt::NoModifier, Qt::Key_AltGr), [](Scene&) {}},
      {"Return, held, Super pressed", key_held(Qt::Key_Return, Qt::NoModifier, Qt::Key_Super_L), [](Scene&) {}},
      {"Shift+Tab", [](Scene& s, BoxUser&) { QTest::keyClick(s.window(), Qt::Key_Backtab, Qt::ShiftModifier); },
       [](Scene& s) { EXPECT_EQ(s.win->focusWidget(), s.widget(s.f.op_size)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s(host);
    ASSERT_EQ(s.f.op_size.text(), "abc");
    BoxUser user;
    c.act(s, user);
    // A refusal of a box or list reached is told once the press is done.
    if (c.boxes > 0) user.wait_for_a_box();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(user.said, std::vector<std::string>(static_cast<std::size_t>(c.boxes), kRefusal));
    EXPECT_EQ(s.log, std::vector<std::string>{});
    EXPECT_TRUE(s.f.op_size.has_focus());
    EXPECT_EQ(s.f.op_size.text(), "abc");
    c.after(s);
  }
}

// A key that answers the box and stays held repeats into nothing: the box
// does not come back.
TEST_F(HeldActs, AKeyHeldThatAnsweredTheBoxActsNoMore) {
  Scene s(host);
  BoxUser user;
  // The Return that brought the box let go, then pressed on the box and held.
  user.meanwhile = [&](QMessageBox* box) {
    if (user.said.size() != 1) return;
    QTest::keyRelease(box->windowHandle(), Qt::Key_Return);
    QTest::keyPress(box->windowHandle(), Qt::Key_Return);
  };
  QTest::keyPress(s.window(), Qt::Key_Return);
  user.wait_for_a_box();
  s.back();
  s.key_repeats(Qt::Key_Return, Qt::NoModifier, 4);
  QTest::keyRelease(s.window(), Qt::Key_Return);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(user.said, std::vector<std::string>{kRefusal});
  EXPECT_TRUE(s.f.op_size.has_focus());

  // Pressed afresh (later than it was let go), it acts again.
  QKeyEvent afresh(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  afresh.setTimestamp(quint64{1} << 40);
  QCoreApplication::sendEvent(s.window(), &afresh);
  for (int i = 0; i < 100 && user.said.size() < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(user.said.size(), 2u);
}

// A menu of the bar opened while the box refuses, by its access key, by Alt
// and an arrow, by the mouse or by a shortcut: one box, the menu shut, and
// the keyboard back in the box, where the keys typed next go (no menu bar
// left waiting for keys it no longer shows).
TEST_F(HeldActs, AMenuRefusedLeavesTheKeysInTheBox) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> act;
  };
  const Case cases[] = {
      {"Alt+F", [](Scene& s) { QTest::keyClick(s.window(), Qt::Key_F, Qt::AltModifier); }},
      {"Alt+D", [](Scene& s) { QTest::keyClick(s.window(), Qt::Key_D, Qt::AltModifier); }},
      {"Alt, then Down",
       [](Scene& s) {
         QTest::keyClick(s.window(), Qt::Key_Alt, Qt::AltModifier);
         QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Down);
       }},
      {"a click on the title",
       [](Scene& s) {
         QMenuBar* bar = s.win->menu_bar();
         QTest::mouseClick(s.window(), Qt::LeftButton, {},
                           s.at(bar, bar->actionGeometry(s.win->action(s.f.mnuDraw)).center()));
       }},
      {"Ctrl+S", [](Scene& s) { QTest::keyClick(s.window(), Qt::Key_S, Qt::ControlModifier); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s(host);
    BoxUser user;
    c.act(s);
    user.wait_for_a_box();
    s.back();
    EXPECT_EQ(user.said, std::vector<std::string>{kRefusal});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), s.widget(s.f.op_size));
    // The keys go to the box; Down and Return open nothing again.
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Backspace, Qt::Key_7, Qt::Key_Down, Qt::Key_Return})
      QTest::keyClick(s.window(), key);
    s.back();
    EXPECT_EQ(s.f.op_size.text(), "ab7");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(user.said.size(), 2u) << "Return, in the box that refuses, says so";
    EXPECT_EQ(QApplication::focusWidget(), s.widget(s.f.op_size));
  }
}

// A key whose release the program did not see (it went to the box that
// closed on the press) counts as held no longer once pressed again: marked
// a repeat as the window system may mark it, the press acts.
TEST_F(HeldActs, AKeyLetGoOutOfSightActsWhenPressedAgain) {
  Scene s(host);
  BoxUser user;
  user.meanwhile = [&](QMessageBox* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    press.setTimestamp(5000);
    QCoreApplication::sendEvent(box->windowHandle(), &press);
    EXPECT_FALSE(box->isVisible());
  };
  QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(s.widget(s.f.fix_bt)));
  user.wait_for_a_box();
  ASSERT_EQ(user.said.size(), 1u);

  // Pressed again seconds later, the release never seen.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, {}, true);
  again.setTimestamp(8000);
  QCoreApplication::sendEvent(s.window(), &again);
  for (int i = 0; i < 100 && user.said.size() < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(user.said.size(), 2u) << "the press was taken for a repeat";
}

// The keyboard as X tells it with detectable auto-repeat: a key held comes
// as presses with no release between; each event is told to the host
// before the toolkit, or an input method that may take it, hands it on. The
// toolkit's mark of a repeat is no help: it marks none of these, and marks a
// fresh press that comes at the time of a release.
struct ToldKeys {
  explicit ToldKeys(HeldKeys& told) : keys(told) {}
  // `key` (key code `code`) pressed or let go at `time`, handed to `to`
  // unless an input method took it (null).
  void send(QWindow* to, QEvent::Type type, Qt::Key key, quint32 code, quint64 time, bool marked = false) {
    if (type == QEvent::KeyPress)
      keys.pressed(code, time);
    else
      keys.released(code);
    if (!to) return;
    QKeyEvent e(type, key, Qt::NoModifier, code, 0, 0, {}, marked);
    e.setTimestamp(untimed ? 0 : time);
    QCoreApplication::sendEvent(to, &e);
  }
  HeldKeys& keys;
  // Handed on by an input method that gives the key events no time.
  bool untimed = false;
};

// Return pressed in the box that refuses, then on the box it brought: held
// it repeats into nothing, a modifier pressed meanwhile changes nothing, and
// a press afresh answers the box, however its time and mark look; held on
// after the box, it brings no other.
TEST_F(HeldActs, ARepeatIsWhatTheWindowSystemSaysAndAFreshPressActs) {
  constexpr quint32 kReturn = 36;
  const auto press = QEvent::KeyPress;
  const auto release = QEvent::KeyRelease;
  struct Case {
    const char* what;
    // On the box; Return down since 1000, the window system's repeat delay
    // 660 ms and its interval 40 ms.
    std::function<void(ToldKeys&, QWindow* box)> on_box;
    bool answered;
  };
  const auto repeats = [](ToldKeys& k, QWindow* to, quint64 from, int n) {
    for (int i = 0; i < n; ++i) k.send(to, QEvent::KeyPress, Qt::Key_Return, kReturn, from + 40 * i);
  };
  const auto modifier_held = [&](Qt::Key key, quint32 code) {
    return [&repeats, key, code](ToldKeys& k, QWindow* box) {
      repeats(k, box, 1660, 2);
      k.send(box, QEvent::KeyPress, key, code, 1700);
      repeats(k, box, 1740, 3);
      k.send(box, QEvent::KeyRelease, key, code, 1860);
    };
  };
  const Case cases[] = {
      {"held", [&](ToldKeys& k, QWindow* box) { repeats(k, box, 1660, 4); }, false},
      {"held, Shift pressed", modifier_held(Qt::Key_Shift, 50), false},
      {"held, AltGr pressed", modifier_held(Qt::Key_AltGr, 108), false},
      {"held, Super pressed", modifier_held(Qt::Key_Super_L, 133), false},
      // The window system stamps both at one time (a loaded machine, keys
      // sent by a program); the toolkit marks the press a repeat.
      {"let go and pressed again at one time",
       [&](ToldKeys& k, QWindow* box) {
         k.send(box, release, Qt::Key_Return, kReturn, 1200);
         k.send(box, press, Qt::Key_Return, kReturn, 1200, true);
       },
       true},
      // Let go where the program does not see it, then pressed again soon,
      // the toolkit's mark left over.
      {"let go in another program",
       [&](ToldKeys& k, QWindow* box) {
         repeats(k, box, 1660, 2);
         k.keys.let_go_unless([](quint32) { return false; });  // the keyboard back
         k.send(box, press, Qt::Key_Return, kReturn, 1900, true);
       },
       true},
      // Let go on the box and pressed again before the program handled the
      // keyboard's coming: the server's word then has the key down.
      {"pressed again as the keyboard comes back",
       [&](ToldKeys& k, QWindow* box) {
         k.send(box, release, Qt::Key_Return, kReturn, 1300);
         k.keys.let_go_unless([=](quint32 code) { return code == kReturn; });
         k.send(box, press, Qt::Key_Return, kReturn, 1400);
       },
       true},
      {"let go while composing, the release taken by the input method",
       [&](ToldKeys& k, QWindow* box) {
         k.send(nullptr, release, Qt::Key_Return, kReturn, 1300);
         k.send(box, press, Qt::Key_Return, kReturn, 1400, true);
       },
       true},
      // An input method that hands the keys on with no time of the window
      // system's: each is the latest of its key the window system told.
      {"held, handed on untimed",
       [&](ToldKeys& k, QWindow* box) {
         k.untimed = true;
         repeats(k, box, 1660, 4);
       },
       false},
      {"let go and pressed again, handed on untimed",
       [&](ToldKeys& k, QWindow* box) {
         k.untimed = true;
         repeats(k, box, 1660, 2);
         k.send(box, release, Qt::Key_Return, kReturn, 1800);
         k.send(box, press, Qt::Key_Return, kReturn, 1900, true);
       },
       true},
      // A key the input method takes is no key of the program's: its press
      // held on the box does not answer it.
      {"pressed again and taken by the input method",
       [&](ToldKeys& k, QWindow* box) {
         k.send(box, release, Qt::Key_Return, kReturn, 1300);
         k.send(nullptr, press, Qt::Key_Return, kReturn, 1400);
         repeats(k, box, 2060, 3);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s(host);
    ToldKeys k(told);
    BoxUser user;
    bool answered = false;
    user.meanwhile = [&](QMessageBox* box) {
      c.on_box(k, box->windowHandle());
      answered = !box->isVisible();
    };
    k.send(s.window(), press, Qt::Key_Return, kReturn, 1000);
    user.wait_for_a_box();
    EXPECT_EQ(answered, c.answered) << (c.answered ? "the press was taken for a repeat" : "closed by a repeat");
    // Still held on in the window.
    s.back();
    repeats(k, s.window(), 3000, 3);
    k.send(s.window(), release, Qt::Key_Return, kReturn, 3200);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(user.said, std::vector<std::string>{kRefusal});
    EXPECT_TRUE(s.f.op_size.has_focus());
  }
}

// A thumb dragged and let go with the typed box taken changes the bar once,
// to where it was let go.
TEST_F(HeldActs, AThumbLetGoIsOneChangeOfTheBar) {
  Scene s(host, "5");
  const QPoint p = s.bar_part(QStyle::SC_ScrollBarSlider);
  QTest::mousePress(s.window(), Qt::LeftButton, {}, p);
  QTest::mouseMove(s.window(), p + QPoint(0, 60));
  QTest::mouseRelease(s.window(), Qt::LeftButton, {}, p + QPoint(0, 60));
  const int v = s.f.VScroll_x.value();
  EXPECT_LT(v, 90);
  EXPECT_EQ(s.log, std::vector<std::string>{"VScroll_x " + std::to_string(v)});
  EXPECT_EQ(s.widget<QScrollBar>(s.f.VScroll_x)->value(), -v);
}

}  // namespace
}  // namespace lmx::qtbind
