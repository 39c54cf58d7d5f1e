// The Qt binding: a form shown as a real window (offscreen) with its
// controls at their twips, user input fed back into the virtual controls,
// state reflected, activation, dialogs, timers and a screenshot.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <thread>
#include <unistd.h>

#include <optional>
#include <set>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/pictures.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/raster_canvas.h"
#include "platform/winbus.h"
#include "tests/platform/qt/demo_form.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace lmx::qtbind {
namespace {

using testing::DemoForm;

struct Bound : testing::HostedTest {
  std::vector<std::string> log;

  std::vector<std::string> take() { return std::exchange(log, {}); }
  template <class W = QWidget>
  W* w(FormWindow* win, const forms::Control& c) {
    return dynamic_cast<W*>(win->widget(c));
  }
  static void click_at(QWidget* target, QPoint p, Qt::MouseButton b = Qt::LeftButton,
                       QEvent::Type type = QEvent::MouseButtonPress) {
    QMouseEvent ev(type, QPointF(p), target->mapToGlobal(QPointF(p)), b, b, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &ev);
  }
};

TEST_F(Bound, ControlsSitWhereTheirTwipsPutThem) {
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->windowTitle(), QString("LUMAREX6 部品見本"));
  ASSERT_NE(win->menu_bar(), nullptr);
  int menu_h = win->area()->y();
  EXPECT_GT(menu_h, 0);
  EXPECT_EQ(win->size(), QSize(800, 340 + menu_h));  // the client area below the menu bar

  struct Place {
    const forms::Control* c;
    QRect in_parent;     // twips / 15
    QPoint in_area;      // top-left within the client area
  };
  const Place places[] = {
      {&f.Picture1, {8, 8, 240, 240}, {8, 8}},
      {&f.OptGoff, {44, 4, 40, 22}, {52, 12}},     // inside the picture box
      {&f.Frame1, {304, 8, 160, 88}, {304, 8}},
      {&f.OptProj_xz, {8, 40, 140, 20}, {312, 48}},  // inside the frame
      {&f.fix_bt, {480, 8, 80, 30}, {480, 8}},
      {&f.VScroll_x, {256, 8, 17, 240}, {256, 8}},
      {&f.File1, {632, 188, 152, 120}, {632, 188}},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.c->name());
    QWidget* widget = win->widget(*p.c);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), p.in_parent);
    EXPECT_EQ(widget->mapTo(win->area(), QPoint(0, 0)), p.in_area);
    EXPECT_EQ(widget->mapTo(win, QPoint(0, 0)), p.in_area + QPoint(0, menu_h));
  }

  // A move from code moves the widget; the form's own place moves the window.
  f.fix_bt.move({600, 600, 1500, 450});
  EXPECT_EQ(win->widget(f.fix_bt)->geometry(), QRect(40, 40, 100, 30));
  f.move({3000, 1500, 12000, 9000});
  EXPECT_EQ(win->pos(), QPoint(200, 100));
  EXPECT_EQ(win->size(), QSize(800, 600 + menu_h));
}

TEST_F(Bound, UserInputReachesTheControlsAndTheirStateIsShown) {
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  take();

  // Buttons and options: Qt's click runs the virtual click.
  w<QPushButton>(win, f.fix_bt)->click();
  auto* yz = w<QRadioButton>(win, f.OptProj_yz);
  auto* xz = w<QRadioButton>(win, f.OptProj_xz);
  ASSERT_TRUE(yz && xz);
  xz->click();
  xz->click();  // clicking the selected option runs its click again and keeps it set
  EXPECT_TRUE(xz->isChecked());
  EXPECT_FALSE(yz->isChecked());
  f.OptProj_xy.set_value(true);  // from code: the widgets follow
  EXPECT_FALSE(xz->isChecked());
  auto* gon = w<QPushButton>(win, f.OptGon);  // graphical option: a pressed look
  ASSERT_TRUE(gon && gon->isCheckable());
  gon->click();
  EXPECT_TRUE(gon->isChecked());
  EXPECT_FALSE(w<QPushButton>(win, f.OptGoff)->isChecked());
  w<QAbstractButton>(win, f.off_chk)->click();
  EXPECT_EQ(take(), (std::vector<std::string>{"fix_bt", "OptProj_xz", "OptProj_xz", "OptProj_xy", "OptGon",
                                              "off_chk 1"}));
  EXPECT_EQ(w<QCheckBox>(win, f.globe)->checkState(), Qt::PartiallyChecked);

  // Typing in a text box runs its change per character; the form sees the
  // key first (key preview).
  auto* edit = w<QLineEdit>(win, f.op_size);
  edit->setFocus();
  QApplication::setActiveWindow(win);
  edit->setFocus();
  edit->setCursorPosition(2);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QCoreApplication::sendEvent(edit, &key);
  EXPECT_EQ(f.op_size.text(), "105");
  auto typed = take();
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed.back(), "op_size 105");
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(typed.front(), "KeyPress 53");
  f.op_size.set_text("7");
  EXPECT_EQ(edit->text(), "7");

  // Scroll bar: Min 90 > Max -90 is shown reversed (Min at the top, the up
  // arrow stepping toward Min); a refused value keeps the bar.
  auto* bar = w<QScrollBar>(win, f.VScroll_x);
  EXPECT_EQ(bar->minimum(), -90);
  EXPECT_EQ(bar->maximum(), 90);
  f.VScroll_x.set_value(45);
  EXPECT_FALSE(f.VScroll_x.set_value(120));
  EXPECT_EQ(bar->value(), -45);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the up arrow
  EXPECT_EQ(f.VScroll_x.value(), 46);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // below the thumb
  EXPECT_EQ(f.VScroll_x.value(), 46 - f.VScroll_x.large_change());

  // Lists, tabs, toolbar.
  take();
  auto* combo = w<QComboBox>(win, f.Combo1);
  emit combo->activated(2);
  EXPECT_EQ(f.Combo1.list_index(), 2);
  f.ImageCombo1.set_selected(4);
  EXPECT_EQ(w<QComboBox>(win, f.ImageCombo1)->currentText(), QString("赤"));
  w<QTabBar>(win, f.TabStrip1)->setCurrentIndex(1);
  auto* tb = w<QToolBar>(win, f.Toolbar3);
  QAction* entyuu = tb->findChild<QAction*>("entyuu_proj");
  ASSERT_NE(entyuu, nullptr);
  entyuu->trigger();
  EXPECT_EQ(f.Toolbar3.button("plane_proj").value, 0);
  EXPECT_FALSE(tb->findChild<QAction*>("plane_proj")->isChecked());
  EXPECT_EQ(take(), (std::vector<std::string>{"Combo1 2", "TabStrip1 tab_ext", "Toolbar3 entyuu_proj"}));

  // Disabled and hidden from code.
  f.fix_bt.set_enabled(false);
  f.Frame1.set_visible(false);
  EXPECT_FALSE(win->widget(f.fix_bt)->isEnabled());
  EXPECT_FALSE(win->widget(f.OptProj_yz)->isVisible());
  f.fix_bt.set_caption("確定(&F)");
  EXPECT_EQ(w<QPushButton>(win, f.fix_bt)->text(), QString("確定(&F)"));
}

TEST_F(Bound, TheCanvasTakesMouseAndWheelInUserUnits) {
  DemoForm f(app, &log);
  f.show();
  f.draw_picture();
  FormWindow* win = host.window(f);
  auto* canvas = dynamic_cast<CanvasWidget*>(win->widget(f.Picture1));
  ASSERT_NE(canvas, nullptr);
  auto* raster = dynamic_cast<RasterCanvas*>(&f.Picture1.canvas());
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(raster->image().size(), QSize(240, 240));

  // Pixel (180, 60) of a 240 px canvas scaled (-10,10)-(10,-10) is (5, 5).
  click_at(canvas, {180, 60}, Qt::RightButton);
  ASSERT_EQ(f.mouse.size(), 1u);
  EXPECT_EQ(f.mouse[0].button, forms::kRightButton);
  EXPECT_FLOAT_EQ(f.mouse[0].x, 5);
  EXPECT_FLOAT_EQ(f.mouse[0].y, 5);

  // A double click is DblClick in place of the second press.
  take();
  click_at(canvas, {120, 120}, Qt::MiddleButton, QEvent::MouseButtonDblClick);
  EXPECT_EQ(f.mouse.size(), 1u);
  EXPECT_EQ(take(), (std::vector<std::string>{"DblClick"}));

  QWheelEvent wheel(QPointF(60, 180), canvas->mapToGlobal(QPointF(60, 180)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(canvas, &wheel);
  ASSERT_EQ(f.wheels.size(), 1u);
  EXPECT_EQ(f.wheels[0].delta, -120);
  EXPECT_EQ(f.wheels[0].shift, forms::kCtrlMask);
  EXPECT_FLOAT_EQ(f.wheels[0].x, -5);
  EXPECT_FLOAT_EQ(f.wheels[0].y, -5);

  // The transient rubber line shows until a refresh.
  EXPECT_EQ(raster->composite().pixelColor(120, 180), QColor(200, 200, 200));
  f.Picture1.canvas().refresh();
  EXPECT_NE(raster->composite().pixelColor(120, 180), QColor(200, 200, 200));
}

// A custom mouse icon becomes a cursor with the hot spot its file gives (the
// centre when it gives none); a drawn picture on a picture-only option shows.
TEST_F(Bound, CustomMouseIconsKeepTheirHotSpotAndPicturesShow) {
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  QWidget* canvas = win->widget(f.Picture1);
  ASSERT_NE(canvas, nullptr);
  const struct {
    const char* picture;
    QPoint hot;
    int size;
  } cases[] = {
      {"cur_draw.xpm", {2, 28}, 32},  // the pencil's tip
      {"cur_zoom.xpm", {12, 12}, 32},  // the lens's centre
      {"rot_x.xpm", {8, 8}, 16},      // no hot spot: the centre
  };
  for (const auto& c : cases) {
    const std::string file = pictures::file(c.picture);
    ASSERT_FALSE(file.empty());
    f.Picture1.set_mouse_icon(forms::Picture::from_file(file));
    f.Picture1.set_mouse_pointer(forms::MousePointer::Custom);
    EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor) << c.picture;
    EXPECT_EQ(canvas->cursor().hotSpot(), c.hot) << c.picture;
    EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(c.size, c.size)) << c.picture;
  }
  f.Picture1.set_mouse_pointer(forms::MousePointer::Cross);
  EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);

  f.OptGoff.set_caption("");
  f.OptGoff.set_picture(forms::Picture::from_file(pictures::file("rot_y.xpm")));
  auto* opt = w<QAbstractButton>(win, f.OptGoff);
  ASSERT_NE(opt, nullptr);
  EXPECT_FALSE(opt->icon().isNull());
  EXPECT_EQ(opt->icon().availableSizes().value(0), QSize(16, 16));

  // A graphical button shows its picture above its caption; a standard one beside it.
  auto* zoom = w<QPushButton>(win, f.BtnZoomA);
  ASSERT_NE(zoom, nullptr);
  f.BtnZoomA.set_picture(forms::Picture::from_file(pictures::file("zoom_all.xpm")));
  f.BtnZoomA.set_style(forms::ButtonStyle::Standard);
  EXPECT_EQ(zoom->text(), QString("全図"));
  EXPECT_EQ(zoom->iconSize(), QSize(16, 16));
  f.BtnZoomA.set_style(forms::ButtonStyle::Graphical);
  f.BtnZoomA.set_height(690);
  EXPECT_EQ(zoom->text(), QString());
  EXPECT_EQ(zoom->accessibleName(), QString("全図"));
  EXPECT_GT(zoom->iconSize().height(), 16 + zoom->fontMetrics().height() / 2);
  // Too low for both: the picture alone, the caption heading its tip.
  f.BtnZoomA.set_tool_tip("全体を表示します");
  f.BtnZoomA.set_height(420);
  EXPECT_EQ(zoom->text(), QString());
  EXPECT_EQ(zoom->iconSize(), QSize(16, 16));
  EXPECT_EQ(zoom->toolTip(), QString("全図\n全体を表示します"));
}

TEST_F(Bound, MenusCarryAccessKeysAndShortcutsAndPressTheirEntry) {
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  take();
  QAction* undo = win->action(f.mnuUndo);
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), QString("元に戻す(&U)"));
  EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_TRUE(win->action(f.mnuSep1)->isSeparator());
  undo->trigger();
  win->action(f.mnuFix)->trigger();
  EXPECT_EQ(take(), (std::vector<std::string>{"mnuUndo", "mnuFix"}));
  f.mnuDraw.set_enabled(false);
  EXPECT_FALSE(win->action(f.mnuDraw)->isEnabled());
  f.mnuSave.set_visible(false);
  EXPECT_FALSE(win->action(f.mnuSave)->isVisible());
}

// A task posted from another thread runs on the forms' thread, and not
// while a message box is up: the user could not act then either.
TEST_F(Bound, PostedTasksRunOnTheFormsThreadOnceNoModalWindowIsUp) {
  const std::thread::id forms_thread = std::this_thread::get_id();
  int runs = 0;
  bool on_forms_thread = false, under_box = false;
  QTimer::singleShot(0, [&] {
    std::thread([&] {
      app.post([&] {
        ++runs;
        on_forms_thread = std::this_thread::get_id() == forms_thread;
        under_box = QApplication::activeModalWidget() != nullptr;
      });
    }).join();
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Ok)->click();
    });
  });
  app.msg_box("確定図形がありません。");
  ASSERT_TRUE(test_support::eventually([&] { return runs > 0; }, 30000, [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(on_forms_thread);
  EXPECT_FALSE(under_box);
}

// Long work that lets window events through (an automatic isometric run)
// keeps posted tasks (a drawing handed over) until it is done.
TEST_F(Bound, PostedTasksWaitForLongWorkToEnd) {
  int runs = 0;
  {
    forms::BusyPointer busy(app);
    app.post([&] { ++runs; });
    for (int i = 0; i < 50; ++i) app.do_events();
    EXPECT_EQ(runs, 0);
  }
  ASSERT_TRUE(test_support::eventually([&] { return runs > 0; }, 30000, [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(runs, 1);
}

TEST_F(Bound, WindowActivationRunsActivateOnlyForAnotherFormOfTheProgram) {
  DemoForm a(app, &log);
  forms::Form b(app, "Other", "別の窓", {0, 0, 3000, 2000});
  b.on_activate = [&] { log.push_back("Other.Activate"); };
  a.show();
  b.show();
  auto activate = [](QWidget* w) {
    w->activateWindow();
    QCoreApplication::processEvents();
  };
  activate(host.window(b));
  take();
  activate(host.window(b));  // back from another program: b was active
  activate(host.window(a));  // the user clicks the other form
  activate(host.window(a));
  EXPECT_EQ(QApplication::activeWindow(), host.window(a));
  EXPECT_EQ(take(), (std::vector<std::string>{"Activate"}));

  // A message box over the form, answered No: no Activate afterwards.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box) box->button(QMessageBox::No)->click();
  });
  auto r = app.msg_box("未出力の確定図形がありますが終了してもよろしいですか？", forms::MsgButtons::YesNo,
                       forms::MsgIcon::Exclamation, "終了確認");
  EXPECT_EQ(r, forms::MsgResult::No);
  activate(host.window(a));
  EXPECT_EQ(QApplication::activeWindow(), host.window(a));
  EXPECT_TRUE(take().empty());

  // A modal form runs in a nested loop; its close activates the form below.
  forms::Form dialog(app, "Dialog", "中心線の指定", {0, 0, 4680, 1530});
  forms::CommandButton ok(dialog, "ok", {120, 120, 1200, 375}, "OK");
  ok.on_click = [&] { dialog.unload(); };
  QTimer::singleShot(0, [&] { dynamic_cast<QPushButton*>(host.window(dialog)->widget(ok))->click(); });
  dialog.show_modal();
  EXPECT_FALSE(dialog.loaded());
  EXPECT_EQ(take(), (std::vector<std::string>{"Activate"}));
}

// A window unloaded while the activation leaving it runs stays until that
// activation has passed, whatever other activations pass meanwhile: one
// to another window and back, and one from no window (the focus window gone).
TEST_F(Bound, TheWindowLeftStaysUntilTheActivationLeavingItHasPassed) {
  forms::Form a(app, "Left", "閉じる窓", {0, 0, 3000, 2000});
  forms::Form b(app, "Next", "次の窓", {3000, 0, 3000, 2000});
  a.show();
  b.show();
  const auto active = [](QWidget* w) {
    w->activateWindow();
    return test_support::eventually([w] { return QApplication::activeWindow() == w; }, 10000,
                                    [] { QCoreApplication::processEvents(); });
  };
  ASSERT_TRUE(active(host.window(b)));
  ASSERT_TRUE(active(host.window(a)));
  QPointer<FormWindow> left = host.window(a);
  bool ran = false;
  bool stayed = false;
  b.on_activate = [&] {
    if (ran) return;
    ran = true;
    const auto focus_on = [](QWindow* w) {
      return test_support::eventually([w] { return QGuiApplication::focusWindow() == w; }, 10000,
                                      [] { QCoreApplication::processEvents(); });
    };
    a.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // To another window and back from none: that window goes while it
    // has the focus.
    auto other = std::make_unique<QWindow>();
    other->resize(50, 50);
    other->show();
    other->requestActivate();
    EXPECT_TRUE(focus_on(other.get()));
    other.reset();
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    host.window(b)->windowHandle()->requestActivate();
    EXPECT_TRUE(focus_on(host.window(b)->windowHandle()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    stayed = !left.isNull();
  };
  ASSERT_TRUE(active(host.window(b)));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(stayed) << "deleted while the activation leaving it ran";
  EXPECT_TRUE(test_support::eventually([&] { return left.isNull(); }, 10000, [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }));
}

// Started from a terminal that asks for them, message boxes are told there
// too; on a screen nobody sees, a box that only tells is told instead.
TEST_F(Bound, MessageBoxesAreToldOnTheTerminalThatAsksForThem) {
  struct Case {
    std::optional<std::string> terminal;
    forms::MsgButtons buttons;
    forms::MsgResult answer;
    bool told, shown;
  };
  const Case cases[] = {
      {std::nullopt, forms::MsgButtons::Ok, forms::MsgResult::Ok, false, true},
      {"also", forms::MsgButtons::Ok, forms::MsgResult::Ok, true, true},
      {"also", forms::MsgButtons::YesNo, forms::MsgResult::Yes, true, true},
      {"only", forms::MsgButtons::Ok, forms::MsgResult::Ok, true, false},
      {"only", forms::MsgButtons::YesNo, forms::MsgResult::Yes, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal.value_or("unset") + (c.buttons == forms::MsgButtons::Ok ? " OK" : " Yes/No"));
    test_support::ScopedEnv terminal("LMX_TERMINAL_BOXES", c.terminal);
    bool shown = false;
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = true;
        box->defaultButton()->click();
      }
    });
    answer.start(0);
    ::testing::internal::CaptureStderr();
    const forms::MsgResult r =
        app.msg_box("連携プログラム Orrick.exe を起動できませんでした。\r\n理由", c.buttons, forms::MsgIcon::Critical, "題名");
    const std::string said = ::testing::internal::GetCapturedStderr();
    answer.stop();
    EXPECT_EQ(r, c.answer);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(said.find("題名: 連携プログラム Orrick.exe を起動できませんでした。 理由\n") != std::string::npos, c.told) << said;
  }
}

TEST_F(Bound, FileDialogsShowTheFiltersAndReturnTheChoice) {
  QStringList filters;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    filters = dialog->nameFilters();
    dialog->selectFile("/tmp/lmx_dialog_test.lx6");
    static_cast<QDialog*>(dialog)->accept();
  });
  forms::FileRequest save;
  save.mode = forms::FileRequest::Mode::Save;
  save.filter = "LUMAREX6ファイル (*.lx6)|*.lx6|Ver5以下 (*.lmx)|*.lmx;*.LMX";
  auto chosen = app.prompter().file_dialog(save);
  EXPECT_EQ(filters, (QStringList{"LUMAREX6ファイル (*.lx6)", "Ver5以下 (*.lmx *.LMX)"}));
  EXPECT_EQ(chosen, "/tmp/lmx_dialog_test.lx6");

  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  EXPECT_EQ(app.prompter().file_dialog(forms::FileRequest{}), std::nullopt);
}

TEST_F(Bound, TimersRunOnTheEventLoopAndTheWindowCloseUnloads) {
  DemoForm f(app, &log);
  f.show();
  take();
  QEventLoop loop;
  f.Timer1.on_timer = [&] {
    log.push_back("Timer1");
    f.Timer1.set_enabled(false);
    loop.quit();
  };
  f.Timer1.set_enabled(true);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a guard, not a measure
  loop.exec();
  EXPECT_EQ(take(), (std::vector<std::string>{"Timer1"}));

  // The user resizes the window: the form's size follows and Resize runs.
  host.window(f)->resize(900, 600 + host.window(f)->area()->y());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.width(), 13500);
  EXPECT_EQ(f.height(), 9000);
  EXPECT_EQ(take(), (std::vector<std::string>{"Resize"}));

  bool quit = false;
  host.on_quit = [&] { quit = true; };
  host.window(f)->close();
  EXPECT_FALSE(f.loaded());
  EXPECT_EQ(take(), (std::vector<std::string>{"Unload"}));
  EXPECT_TRUE(quit);  // the last form went
}

TEST_F(Bound, SizesSetFromCodeDoNotComeBackAsTheUsersResize) {
  // The drawing window's rule: below the minimum, both sides go back to it.
  forms::Form f(app, "Form1", "LUMAREX6", {0, 0, 15405, 10980});
  int resizes = 0;
  f.on_resize = [&] {
    ++resizes;
    if (f.width() < 15405 || f.height() < 10980) f.move({f.left(), f.top(), 15405, 10980});
  };
  f.show();
  f.set_height(9000);  // as its load does: height, then width
  f.set_width(12000);
  f.set_height(12000);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(f.place(), (forms::Rect{0, 0, 15405, 12000}));
  EXPECT_EQ(host.window(f)->size(), QSize(1027, 800));
  EXPECT_EQ(resizes, 6);  // first show, two refused sizes twice each, the last height
}

// A form whose size holds the frame and caption it was designed with shows
// the rest as its window; the user's size comes back with the frame.
TEST_F(Bound, AWindowShowsItsFormLessTheFrameItWasDesignedWith) {
  forms::Form f(app, "main", "LUMAREXﾒﾆｭｰ", {0, 0, 4620, 1080});
  f.set_border_style(forms::BorderStyle::SizableToolWindow);
  f.set_frame(405, 390);
  f.show();
  QCoreApplication::processEvents();
  FormWindow* win = host.window(f);
  EXPECT_EQ(win->size(), QSize(281, 46));
  win->resize(300, 46);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.width(), 4500 + 405);
  EXPECT_EQ(f.height(), 1080);
}

// Long work shows the wait pointer over the whole program, the latest one
// asked for while they nest; a question asked meanwhile shows its usual
// pointer; the windows' own pointers come back however the work ends.
TEST_F(Bound, TheBusyPointerCoversTheProgramAndGivesWayToQuestions) {
  DemoForm f(app, &log);
  f.show();
  const auto shown = [] {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? std::optional(c->shape()) : std::nullopt;
  };
  std::optional<Qt::CursorShape> during_question = Qt::BlankCursor;
  try {
    forms::BusyPointer busy(app);
    EXPECT_EQ(shown(), Qt::WaitCursor);
    {
      forms::BusyPointer cancellable(app, forms::MousePointer::ArrowHourglass);
      EXPECT_EQ(shown(), Qt::BusyCursor);
    }
    EXPECT_EQ(shown(), Qt::WaitCursor);
    QTimer::singleShot(0, [&] {
      during_question = shown();
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    app.msg_box("確定されたデータがありません！", forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    EXPECT_EQ(shown(), Qt::WaitCursor);
    throw std::runtime_error("the work failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(during_question, std::nullopt);
  EXPECT_EQ(shown(), std::nullopt);
}

// Every cursor shows on a black canvas and on a white one: drawn over
// either, a good part of it differs from the ground.
TEST_F(Bound, CursorsShowOnBlackAndOnWhite) {
  for (const std::string& name : pictures::names()) {
    if (name.rfind("cur_", 0) != 0) continue;
    QImage cursor;
    ASSERT_TRUE(cursor.load(QString::fromStdString(pictures::file(name)))) << name;
    EXPECT_EQ(cursor.size(), QSize(32, 32)) << name;
    for (const QColor ground : {QColor(Qt::black), QColor(Qt::white)}) {
      QImage shown(cursor.size(), QImage::Format_RGB32);
      shown.fill(ground);
      QPainter(&shown).drawImage(0, 0, cursor);
      int standing_out = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
          standing_out += std::abs(qGray(shown.pixel(x, y)) - qGray(ground.rgb())) > 128;
      EXPECT_GT(standing_out, 40) << name << " on " << ground.name().toStdString();
    }
  }
}

// Tab moves the focus through the form's controls; each control that takes
// it shows it, as the style draws keyboard focus: its picture with the
// focus differs from its picture without.
TEST_F(Bound, TheKeyboardFocusShowsOnEveryControlTabReaches) {
  using K = forms::ControlKind;
  const std::set<K> kTakesFocus = {K::CommandButton, K::OptionButton, K::CheckBox,     K::TextBox,
                                   K::ListBox,       K::FileListBox,  K::DirListBox,   K::ComboBox,
                                   K::ImageCombo,    K::DriveListBox, K::TabStrip};
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  QApplication::setActiveWindow(win);
  w<>(win, f.Picture1)->setFocus();
  QCoreApplication::processEvents();
  // The control and what lies just round it, as the window shows them.
  const auto around = [win](QWidget* w) {
    return win->grab(QRect(w->mapTo(win, QPoint(0, 0)), w->size()).adjusted(-3, -3, 3, 3)).toImage();
  };
  struct Stop {
    std::string name;
    QWidget* widget;
    QImage focused;
  };
  std::vector<Stop> stops;
  for (int i = 0; i < 60; ++i) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QCoreApplication::sendEvent(at, &tab);
    QCoreApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    forms::Control* c = win->control_at(now);
    ASSERT_NE(c, nullptr);
    if (!stops.empty() && now == stops.front().widget) break;
    if (!kTakesFocus.count(c->kind())) continue;  // canvas, bars: no focus of the style's
    stops.push_back({c->name(), win->widget(*c), around(win->widget(*c))});
    if (c->name() == "List1" || c->name() == "fix_bt") {
      const std::string path = test_support::shot_path("lmx_focus_" + c->name() + ".png");
      win->grab().save(QString::fromStdString(path));
      std::cout << "screenshot: " << path << "\n";
    }
  }
  std::set<std::string> names;
  for (const Stop& s : stops) names.insert(s.name);
  for (const char* n : {"fix_bt", "BtnZoomA", "OptProj_yz", "OptGon", "proj_chk", "op_size", "Combo1", "ImageCombo1",
                        "List1", "TabStrip1", "File1", "Dir1"})
    EXPECT_TRUE(names.count(n)) << n << " is no Tab stop";
  w<>(win, f.Picture1)->setFocus();
  QCoreApplication::processEvents();
  for (const Stop& s : stops) {
    if (s.widget->hasFocus()) continue;
    EXPECT_TRUE(around(s.widget) != s.focused) << s.name << " shows no focus";
  }
}

// A picture box reached by Tab (the launcher's icons) shows the focus; the
// canvas focused by a click or by the program shows none.
TEST_F(Bound, APictureBoxReachedByTabShowsTheFocus) {
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  QApplication::setActiveWindow(win);
  QWidget* pic = w<>(win, f.Picture1);
  const auto around = [win, pic] {
    QCoreApplication::processEvents();
    return win->grab(QRect(pic->mapTo(win, QPoint(0, 0)), pic->size()).adjusted(-3, -3, 3, 3)).toImage();
  };
  w<>(win, f.fix_bt)->setFocus(Qt::TabFocusReason);
  const QImage plain = around();
  pic->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(around() == plain) << "focused by the program";
  w<>(win, f.fix_bt)->setFocus(Qt::TabFocusReason);
  pic->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(around() == plain) << "reached by Tab";
}

TEST_F(Bound, ScreenshotOfTheDemonstrationForm) {
  DemoForm f(app, &log);
  f.show();
  f.draw_picture();
  FormWindow* win = host.window(f);
  f.OptProj_xz.set_value(true);
  w<QPushButton>(win, f.OptGon)->click();
  f.hintbox.set_text("ﾏｳｽ右ﾄﾞﾗｯｸﾞでﾘｱﾙﾀｲﾑｽﾞｰﾑ、ﾏｳｽ左ｸﾘｯｸで窓ｽﾞｰﾑができます．");
  test_support::TempDir demo("lmx_forms_demo");
  const QString drawings = QString::fromStdString((demo.path() / "図面").string());
  QDir(drawings).mkpath("部品");
  for (const char* n : {"平面図.lx6", "old.LMX", "memo.txt", "軸受.lx6"}) {
    QFile file(drawings + "/" + n);
    file.open(QIODevice::WriteOnly);
  }
  f.Dir1.on_change = [&] { f.File1.set_path(f.Dir1.path()); };
  f.Dir1.set_path(drawings.toStdString());
  f.File1.set_list_index(1);
  auto* edit = w<QLineEdit>(win, f.op_size);
  edit->setFocus();
  edit->setCursorPosition(2);
  for (auto [k, t] : {std::pair{Qt::Key_Period, "."}, std::pair{Qt::Key_5, "5"}}) {
    QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier, t);
    QCoreApplication::sendEvent(edit, &key);
  }
  EXPECT_EQ(f.op_size.text(), "10.5");
  QCoreApplication::processEvents();
  QPixmap shot = win->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), win->size());
  const std::string path = test_support::shot_path("lmx_forms_demo.png");
  ASSERT_TRUE(shot.save(QString::fromStdString(path)));
  std::cout << "screenshot: " << path << "\n";
}


// A box of a program that waits for the user is a window on the window bus
// while it is up, which another program (the one the user works in) brings
// to the front; it is gone from the bus once answered.
TEST_F(Bound, ABoxOnTheBusComesToTheFrontWhenAnotherProgramAsks) {
  host.prompter().set_boxes_on_bus(true);
  const std::string text = "起動しているAutoCADが見つかりません.";
  const auto box_on_bus = [&](winbus::WindowSystem& bus) -> winbus::Handle {
    for (const winbus::Handle w : bus.top_windows())
      if (bus.process_id(w) == static_cast<std::uint32_t>(::getpid()) && bus.title(w) == "ORRICK") return w;
    return 0;
  };
  QWidget other;  // the window the user went to meanwhile
  other.setWindowTitle("other");
  bool raised = false, answered = false;
  std::string bus_text;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (std::chrono::steady_clock::now() > give_up) {
      box->defaultButton()->click();  // the box never came: the test fails, and ends
      return;
    }
    if (answered) return;
    if (!other.isVisible()) {
      other.show();
      other.activateWindow();
      return;
    }
    if (!raised) {
      if (!other.isActiveWindow()) return;
      std::thread([&] {
        winbus::BusClient bus;
        const winbus::Handle w = box_on_bus(bus);
        bus_text = w ? bus.text(w) : "";
        raised = w && bus.set_foreground(w);
      }).join();
      return;
    }
    if (!box->isActiveWindow()) return;
    answered = true;
    box->defaultButton()->click();
  });
  look.start(10);
  app.msg_box(text, forms::MsgButtons::Ok, forms::MsgIcon::Critical, "ORRICK");
  look.stop();
  EXPECT_TRUE(raised);
  EXPECT_TRUE(answered);
  EXPECT_EQ(bus_text, text);
  winbus::BusClient bus;
  EXPECT_EQ(box_on_bus(bus), 0u);
}

// A program's window put on the window bus (the drawing utility's toolbar)
// is brought to the front by another program (the main program's "UTL")
// making it the foreground window; it leaves the bus with its host.
TEST_F(Bound, AWindowOnTheBusComesToTheFrontWhenAnotherProgramAsks) {
  DemoForm f(app, &log);
  f.show();
  FormWindow* win = host.window(f);
  ASSERT_NE(win, nullptr);
  const auto on_bus = [&](winbus::WindowSystem& bus) -> winbus::Handle {
    for (const winbus::Handle w : bus.top_windows())
      if (bus.process_id(w) == static_cast<std::uint32_t>(::getpid()) && bus.title(w) == "LUMAREX6 部品見本")
        return w;
    return 0;
  };
  std::unique_ptr<winbus::BusHost> put = put_on_bus(host, f);
  ASSERT_TRUE(put);
  QWidget other;  // the window the user went to meanwhile
  other.setWindowTitle("other");
  other.show();
  other.activateWindow();
  ASSERT_TRUE(test_support::eventually([&] { return other.isActiveWindow(); }, 30000,
                                       [] { QCoreApplication::processEvents(); }));
  bool raised = false;
  std::thread([&] {
    winbus::BusClient bus;
    const winbus::Handle w = on_bus(bus);
    raised = w && bus.set_foreground(w);
  }).join();
  EXPECT_TRUE(raised);
  EXPECT_TRUE(test_support::eventually([&] { return win->isActiveWindow(); }, 30000,
                                       [] { QCoreApplication::processEvents(); }));
  put.reset();
  winbus::BusClient bus;
  EXPECT_EQ(on_bus(bus), 0u);
}

}  // namespace
}  // namespace lmx::qtbind
