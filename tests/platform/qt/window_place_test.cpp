// The Qt binding's window behaviour: where windows open and stay (centred,
// on a screen), the close box, message boxes and file dialogs in Japanese and
// within the screen, fonts and link labels.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/screen_place.h"
#include "tests/platform/qt/demo_form.h"
#include "tests/support/shots.h"

namespace lmx::qtbind {
namespace {

struct Placed : testing::HostedTest {
  static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  QRect shown(const forms::Form& f) const { return host.window(f)->frameGeometry(); }
};

// The palette at the top-left corner, active, as when "３面" opens its dialog;
// it stays on top of the program's other windows.
struct Palette : forms::Form {
  explicit Palette(forms::Application& app) : Form(app, "main", "LUMAREX6", {0, 0, 4620, 1080}) {
    set_border_style(forms::BorderStyle::FixedToolWindow);
    set_topmost(true);
  }
};

// A picture of a window for a look.
void save_shot(QWidget* w, const std::string& name) {
  const std::string path = test_support::shot_path("lmx_" + name + ".png");
  if (w->grab().save(QString::fromStdString(path))) std::cout << "screenshot: " << path << "\n";
}

TEST_F(Placed, CentredFormsOpenCentredAndOnTheScreen) {
  Palette palette(app);
  palette.show();
  forms::Form select(app, "Select_3V", "３面図の取り込み", {0, 0, 4395, 4440});  // 293 x 296 px
  select.set_start_up_position(forms::StartUpPosition::CenterScreen);
  select.show();
  QRect want(QPoint(0, 0), shown(select).size());  // 293 x 296 within its frame
  want.moveCenter(screen().center());
  EXPECT_EQ(shown(select).topLeft(), want.topLeft());
  EXPECT_EQ(select.left(), want.left() * 15);  // the form knows where it is
  EXPECT_EQ(select.top(), want.top() * 15);

  // Centred on an owner near the screen's corner: moved onto the screen.
  select.unload();
  palette.move({(screen().width() - 100) * 15, (screen().height() - 60) * 15, 4620, 1080});
  forms::Form dialog(app, "Dialog", "中心線の指定", {0, 0, 4680, 1530});
  dialog.set_start_up_position(forms::StartUpPosition::CenterOwner);
  dialog.show();
  EXPECT_TRUE(screen().contains(shown(dialog))) << shown(dialog).x() << "," << shown(dialog).y();
}

TEST_F(Placed, PlacesOffTheScreenGiveWayToTheDesignedPlace) {
  const int sw = screen().width(), sh = screen().height();
  struct Case {
    const char* what;
    QPoint asked;  // pixels; the form is 400 x 300 designed at (100, 100)
    QPoint shown;
  };
  const Case cases[] = {
      {"well on the screen", {250, 150}, {250, 150}},
      {"a little over the left edge", {-150, 40}, {0, 40}},
      {"far to the upper left", {-2000, -2000}, {100, 100}},
      {"far beyond the lower right", {sw * 20, sh * 20}, {100, 100}},
      {"title bar above the screen", {-48, -124}, {100, 100}},
      {"mostly beyond the right edge", {sw - 100, 40}, {100, 100}},
  };
  forms::Form f(app, "Form1", "LUMAREX6", {1500, 1500, 6000, 4500});
  f.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.move({c.asked.x() * 15, c.asked.y() * 15, 6000, 4500});
    EXPECT_EQ(shown(f).topLeft(), c.shown);
    EXPECT_EQ(QPoint(f.left(), f.top()), c.shown * 15);
  }
  // A stored place read before the first show is checked the same way.
  forms::Form g(app, "LmxMenu", "LUMAREX6 ｺﾏﾝﾄﾞ選択ﾒﾆｭｰ", {600, 300, 6000, 4500});
  g.load();
  g.move({-90000, 90000, 6000, 4500});
  g.show();
  EXPECT_EQ(shown(g).topLeft(), QPoint(40, 20));
  // A designed place off the screen: the window is moved onto it.
  forms::Form h(app, "Odd", "", {-90000, -90000, 6000, 4500});
  h.show();
  EXPECT_TRUE(screen().contains(shown(h)));
}

TEST_F(Placed, TheUsersOwnMovesStand) {
  forms::Form f(app, "Form1", "LUMAREX6", {1500, 1500, 6000, 4500});
  f.show();
  FormWindow* win = host.window(f);
  win->move(screen().width() - 50, 300);  // dragged nearly off the screen
  QCoreApplication::processEvents();
  f.set_caption("LUMAREX6 - 図面");
  EXPECT_EQ(win->pos(), QPoint(screen().width() - 50, 300));
  EXPECT_EQ(f.left(), (screen().width() - 50) * 15);
}

// A form of buttons laid edge to edge over a picture box, `cols` x `rows`
// of `cell` twips each.
struct Tiled : forms::Form {
  Tiled(forms::Application& app, forms::BorderStyle border, QSize cell, int cols, int rows)
      : Form(app, "Tiled", "タイル", {0, 0, cell.width() * cols, cell.height() * rows}) {
    set_border_style(border);
    set_frame(0, 0);
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k)
        buttons.push_back(std::make_unique<forms::CommandButton>(
            *this, "Cmd" + std::to_string(r * cols + k),
            forms::Rect{k * cell.width(), r * cell.height(), cell.width(), cell.height() / 2}, "ボタン"));
    canvas.set_top(cell.height() / 2);
    canvas.set_width(cell.width());
    canvas.set_height(cell.height() / 2);
  }
  std::vector<std::unique_ptr<forms::CommandButton>> buttons;
  forms::PictureBox canvas{*this, "Picture1", {0, 0, 1, 1}};
};

// A window larger than its screen, as designed or as its stored size asks:
// shown within the screen, every control on it whole and clear of the
// others; a click on the canvas lands where it would at full size.
TEST_F(Placed, WindowsLargerThanTheScreenFitItWhole) {
  const QRect area = screen();
  const int wide = area.width() * 15 / 3, high = area.height() * 15 / 2;  // 3 x 2 cells fill the screen
  struct Case {
    const char* what;
    forms::BorderStyle border;
    QSize cell;              // twips
    QSize stored;            // twips set before the show; empty for none
  };
  const Case cases[] = {
      {"a fixed dialog designed larger", forms::BorderStyle::FixedDialog, {wide + 3000, high + 1500}, {}},
      {"a sizable window designed larger", forms::BorderStyle::Sizable, {wide + 1500, high + 3000}, {}},
      {"a stored size of 32767 twips", forms::BorderStyle::Sizable, {3000, 2000}, {32767, 32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tiled f(app, c.border, c.cell, 3, 2);
    f.load();
    if (!c.stored.isEmpty()) f.move({0, 0, c.stored.width(), c.stored.height()});
    f.show();
    FormWindow* win = host.window(f);
    // A window system may frame the window a while after its show.
    for (int i = 0; i < 200 && !area.contains(win->frameGeometry()); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QRect outer = win->frameGeometry();
    EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    std::vector<QRect> placed;
    for (const auto& b : f.buttons) {
      QWidget* w = win->widget(*b);
      const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
      EXPECT_TRUE(area.contains(r)) << b->name();
      EXPECT_GT(r.height(), 10) << b->name();
      for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other)) << b->name();
      placed.push_back(r);
    }
    save_shot(win, "larger_than_the_screen");
    f.canvas.canvas().scale(-10, 10, 10, -10);
    QWidget* canvas = win->widget(f.canvas);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(canvas->width() / 2.0, canvas->height() / 2.0),
                      canvas->mapToGlobal(QPointF(canvas->width() / 2.0, canvas->height() / 2.0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    std::vector<forms::MouseEvent> down;
    f.canvas.on_mouse_down = [&](const forms::MouseEvent& e) { down.push_back(e); };
    QCoreApplication::sendEvent(canvas, &press);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_NEAR(down[0].x, 0, 0.2);
    EXPECT_NEAR(down[0].y, 0, 0.2);
    // A fixed form keeps its own size: the window shows it smaller.
    if (c.border == forms::BorderStyle::FixedDialog) EXPECT_EQ(f.width(), c.cell.width() * 3);
  }
}

TEST(ScreenPlace, TwoScreensSideBySide) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1200), QRect(1920, 0, 1280, 1024)};
  struct Case {
    const char* what;
    QRect window;
    bool well;
  };
  const Case cases[] = {
      {"on the first", {100, 100, 400, 300}, true},
      {"on the second", {2000, 100, 400, 300}, true},
      {"across both", {1800, 100, 400, 300}, true},
      {"below the second, beside the first", {2000, 1100, 400, 300}, false},
      {"title bar above both", {100, -10, 400, 300}, false},
      {"larger than a screen, at its corner", {0, 0, 2500, 1500}, true},
      {"right of everything", {3300, 0, 400, 300}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(well_placed(c.window, screens), c.well);
  }
  EXPECT_EQ(screen_of(QRect(2500, 900, 400, 300), screens), screens[1]);
  EXPECT_EQ(fit_on(QRect(2500, 900, 400, 300), screens[1]), QRect(2500, 724, 400, 300));
  EXPECT_EQ(fit_on(QRect(-500, -500, 2500, 1500), screens[0]).topLeft(), QPoint(0, 0));
}

// A dialog beside a palette mid-screen: below it when there is room, else
// where it covers the palette least (not over its middle).
TEST(ScreenPlace, ADialogGoesWhereItCoversThePaletteLeast) {
  const QRect screen(0, 0, 1280, 720);
  const QRect palette(554, 341, 171, 37);
  QRect wanted(0, 0, 300, 200);
  wanted.moveCenter(screen.center());
  EXPECT_FALSE(place_clear_of(wanted, screen, {palette}).intersects(palette));
  wanted = QRect(0, 0, 634, 438);  // the settings dialog: no room above, below or beside
  wanted.moveCenter(screen.center());
  const QRect got = place_clear_of(wanted, screen, {palette});
  EXPECT_TRUE(screen.contains(got));
  EXPECT_LT(qint64((got & palette).width()) * (got & palette).height(), qint64(palette.width()) * palette.height() / 2)
      << got.x() << "," << got.y();
}

TEST_F(Placed, TheCloseBoxAsksTheForm) {
  forms::Form f(app, "main", "LUMAREX6", {0, 0, 4620, 1080});
  bool keep = true;
  int asked = 0;
  f.on_query_unload = [&](bool& cancel) {
    ++asked;
    cancel = keep;
  };
  f.show();
  host.window(f)->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(f.loaded());
  EXPECT_TRUE(host.window(f)->isVisible());
  keep = false;
  host.window(f)->close();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(f.loaded());
}

// The palette (a tool window) is the only window shown while the program
// asks something; once the question goes the program runs on with it.
// Boxes closed by a key (a press and a release at the box's window, as the
// window system delivers them) while `drawing` is hidden, each followed,
// `drawing` shown, by a box that must stand in front for some rounds of
// events until it is answered.
void boxes_after_a_key(forms::Application& app, forms::Form& drawing) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    drawing.hide();
    QTimer::singleShot(0, [key] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->windowHandle()) return;
      const QString text = key == Qt::Key_Return ? "\r" : key == Qt::Key_Space ? " " : "\x1b";
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(box->windowHandle(), &press);
      QCoreApplication::sendEvent(box->windowHandle(), &release);
    });
    EXPECT_EQ(app.msg_box("選択図形が最大値 10000 を超えました\r幾つかの図形は無視されました。", forms::MsgButtons::Ok,
                          forms::MsgIcon::Critical),
              forms::MsgResult::Ok);
    drawing.show();
    int rounds_seen = 0;  // event rounds the second box stood in front
    std::function<void()> watch = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->text().startsWith("確定図形が最大値")) return;
      if (++rounds_seen < 10) {
        QTimer::singleShot(0, watch);
        return;
      }
      box->buttons().front()->click();
    };
    QTimer::singleShot(0, watch);
    EXPECT_EQ(app.msg_box("確定図形が最大値 10000 を超えました\r幾つかの図形は無視されました。", forms::MsgButtons::Ok,
                          forms::MsgIcon::Critical),
              forms::MsgResult::Ok);
    EXPECT_EQ(rounds_seen, 10);
  }
}

TEST_F(Placed, TheProgramRunsOnWithThePaletteAloneAfterAQuestion) {
  struct Case {
    const char* what;
    std::function<void(forms::Form& drawing)> before;  // with the drawing window shown
    std::function<void(forms::Form& drawing)> ask;
  };
  const auto answer_box = [] {
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->buttons().front()->click();
    });
  };
  const Case cases[] = {
      {"a box after the drawing window was unloaded", [](forms::Form& d) { d.unload(); },
       [&](forms::Form&) {
         answer_box();
         app.msg_box("連携プログラム Orrick.exe を起動できませんでした。", forms::MsgButtons::Ok,
                     forms::MsgIcon::Critical);
       }},
      {"a box while the drawing window is hidden", [](forms::Form& d) { d.hide(); },
       [&](forms::Form&) {
         answer_box();
         app.msg_box("円に中心線を追加しますか?", forms::MsgButtons::YesNo, forms::MsgIcon::Question);
       }},
      {"a file dialog while the drawing window is hidden", [](forms::Form& d) { d.hide(); },
       [&](forms::Form&) {
         QTimer::singleShot(0, [] {
           if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
         });
         app.prompter().file_dialog(forms::FileRequest{});
       }},
      {"a modal dialog while the drawing window is hidden", [](forms::Form& d) { d.hide(); },
       [&](forms::Form&) {
         forms::Form dialog(app, "Dialog", "中心線の指定", {0, 0, 4680, 1530});
         QTimer::singleShot(0, [&] { dialog.unload(); });
         dialog.show_modal();
       }},
      // The import's limit box closed by a key, then the drawing window
      // shown and a fix past the limit: its box waits for its answer.
      {"a box closed by a key while the drawing window is hidden, then another", [](forms::Form& d) { d.hide(); },
       [&](forms::Form& d) { boxes_after_a_key(app, d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Palette palette(app);
    int asked_to_end = 0;
    palette.on_query_unload = [&](bool& cancel) {
      ++asked_to_end;
      cancel = true;
    };
    forms::Form drawing(app, "Form1", "LUMAREX6", {0, 720, 6000, 4500});
    palette.show();
    drawing.show();
    test_support::in_program_loop([&] {
      c.before(drawing);
      c.ask(drawing);
    });
    EXPECT_EQ(asked_to_end, 0);
    EXPECT_TRUE(palette.loaded());
    EXPECT_TRUE(host.window(palette)->isVisible());
    palette.on_query_unload = nullptr;
    palette.unload();
    drawing.unload();
  }
}

// Where a question opens: over its visible owner; with none (the drawing
// window hidden or gone) on the middle of the palette's screen, clear of
// the palette wherever the palette stands.
TEST_F(Placed, QuestionsWithoutAVisibleOwnerOpenMidScreenBesideThePalette) {
  enum class Ask { box, file, dialog };
  struct Case {
    const char* what;
    Ask ask;
    bool drawing_shown;
    QPoint palette_at;  // pixels; a negative coordinate counts from the far edge
    bool palette_active = false;
  };
  const Case cases[] = {
      {"a box, the palette in the corner", Ask::box, false, {0, 0}},
      {"a box, the palette mid-screen", Ask::box, false, {-1, -1}},
      {"a box, the palette mid-screen and active", Ask::box, false, {-1, -1}, true},
      {"a file dialog, the palette mid-screen", Ask::file, false, {-1, -1}},
      {"a dialog, the palette mid-screen", Ask::dialog, false, {-1, -1}},
      {"a dialog, the palette mid-screen and active", Ask::dialog, false, {-1, -1}, true},
      {"a box over the drawing window", Ask::box, true, {0, 0}},
  };
  const QRect area = screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Palette palette(app);
    forms::Form drawing(app, "Form1", "LUMAREX6", {1500, 1500, 6000, 4500});
    palette.show();
    drawing.show();
    const QSize outer = host.window(palette)->frameGeometry().size();
    QPoint at = c.palette_at;
    if (at.x() < 0) at = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    palette.move({at.x() * 15, at.y() * 15, palette.width(), palette.height()});
    if (!c.drawing_shown) drawing.hide();
    if (c.palette_active) palette.activate();
    QRect opened;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      opened = w->frameGeometry();
      if (c.palette_active && c.ask == Ask::box) {
        // The screen as the user sees it.
        QImage shot(area.size(), QImage::Format_RGB32);
        shot.fill(QColor(60, 90, 120));
        QPainter p(&shot);
        for (QWidget* top : {static_cast<QWidget*>(host.window(palette)), w})
          p.drawPixmap(top->geometry().topLeft() - area.topLeft(), top->grab());
        p.end();
        const std::string path = test_support::shot_path("lmx_box_beside_the_palette.png");
        if (shot.save(QString::fromStdString(path))) std::cout << "screenshot: " << path << "\n";
      }
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->buttons().front()->click();
      if (auto* d = qobject_cast<QFileDialog*>(w)) d->reject();
      if (auto* f = dynamic_cast<FormWindow*>(w)) f->form()->unload();
    });
    forms::Form dialog(app, "Dialog", "中心線の指定", {0, 0, 4680, 1530});
    dialog.set_start_up_position(forms::StartUpPosition::CenterOwner);
    switch (c.ask) {
      case Ask::box: app.msg_box("円に中心線を追加しますか?", forms::MsgButtons::YesNo); break;
      case Ask::file: app.prompter().file_dialog(forms::FileRequest{}); break;
      case Ask::dialog: dialog.show_modal(); break;
    }
    ASSERT_FALSE(opened.isNull());
    const QRect pal = host.window(palette)->frameGeometry();
    const QRect owner = c.drawing_shown ? host.window(drawing)->frameGeometry() : area;
    EXPECT_TRUE(area.contains(opened)) << opened.x() << "," << opened.y();
    if (c.drawing_shown) {
      EXPECT_LE((opened.center() - owner.center()).manhattanLength(), 4);
    } else {
      EXPECT_FALSE(opened.intersects(pal)) << opened.x() << "," << opened.y();
      // Mid-screen, or just beside a palette that stands there.
      const QPoint off = opened.center() - area.center();
      if (c.palette_at.x() >= 0) {
        EXPECT_LE(off.manhattanLength(), 4);
      } else {
        EXPECT_TRUE(std::abs(off.x()) <= (opened.width() + pal.width()) / 2 + 4 &&
                    std::abs(off.y()) <= (opened.height() + pal.height()) / 2 + 4)
            << off.x() << "," << off.y();
      }
    }
    drawing.unload();
    palette.unload();
  }
}

// Questions over a tool dialog (the perspective settings, the revolve
// dialog) open centred on it; centred dialogs open clear of the palette
// that stays on top; a box with no window of the program shown (a second
// start's) stays on top of every window.
TEST_F(Placed, QuestionsOpenOnTheirToolDialogAndDialogsBesideThePalette) {
  const QRect area = screen();
  Palette palette(app);
  palette.show();
  forms::Form drawing(app, "Form1", "LUMAREX6", {1500, 1500, 9000, 7500});
  drawing.show();
  // The palette where its middle meets the drawing window's.
  const QRect pal_outer = host.window(palette)->frameGeometry();
  const QPoint mid = host.window(drawing)->frameGeometry().center() - QPoint(pal_outer.width() / 2, 0);
  palette.move({mid.x() * 15, mid.y() * 15, palette.width(), palette.height()});
  const QRect pal = host.window(palette)->frameGeometry();

  struct Seen {
    QRect frame;
    bool on_top = false;
  };
  const auto ask = [&](const std::function<void()>& how) {
    Seen seen;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      seen = {w->frameGeometry(), w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)};
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->buttons().front()->click();
      if (auto* f = dynamic_cast<FormWindow*>(w)) f->form()->unload();
    });
    how();
    return seen;
  };

  // A centred dialog over the drawing window: beside the palette.
  forms::Form angle(app, "Dialog", "中心線の指定", {0, 0, 4680, 1530});
  angle.set_start_up_position(forms::StartUpPosition::CenterOwner);
  drawing.activate();
  Seen got = ask([&] { angle.show_modal(); });
  EXPECT_TRUE(area.contains(got.frame));
  EXPECT_FALSE(got.frame.intersects(pal)) << got.frame.x() << "," << got.frame.y();

  // A tool dialog shown as the active window: its questions open on it.
  for (const bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "a modal tool dialog" : "a tool dialog");
    forms::Form tool(app, "PersSetting", "透視図設定", {300, 3000, 4000, 3000});
    tool.set_border_style(forms::BorderStyle::FixedToolWindow);
    if (modal) tool.set_topmost(true);  // as the revolve dialog
    QRect tool_frame;
    forms::Form file(app, "FilePers", "ファイル", {0, 0, 2400, 1200});
    file.set_start_up_position(forms::StartUpPosition::CenterOwner);
    const auto questions = [&] {
      tool.activate();
      tool_frame = host.window(tool)->frameGeometry();
      for (const Seen& q : {ask([&] { app.msg_box("回転角度を入力してください", forms::MsgButtons::Ok); }),
                            ask([&] { file.show_modal(); })})
        EXPECT_LE((q.frame.center() - tool_frame.center()).manhattanLength(), 4)
            << q.frame.x() << "," << q.frame.y() << " on " << tool_frame.x() << "," << tool_frame.y();
      if (modal) tool.hide();
    };
    if (modal) {
      QTimer::singleShot(0, questions);
      tool.show_modal();
    } else {
      tool.show();
      questions();
    }
    tool.unload();
  }

  // Nothing of the program shown: the box stays on top.
  drawing.unload();
  palette.unload();
  got = ask([&] { app.msg_box("LUMAREXは既に起動しています。", forms::MsgButtons::Ok); });
  EXPECT_TRUE(got.on_top);
  EXPECT_TRUE(area.contains(got.frame));
}

// The palette mid-screen over a drawing window that fills the screen:
// nothing else lands on it, neither a question asked from the palette (the
// quit question) nor a dialog shown at a designed place under it (the
// perspective settings, the outline dialog).
TEST_F(Placed, NothingLandsOnThePalette) {
  const QRect area = screen();
  Palette palette(app);
  palette.show();
  forms::Form drawing(app, "Form1", "LUMAREX6", {0, 0, area.width() * 15, area.height() * 15});
  drawing.set_border_style(forms::BorderStyle::Sizable);
  drawing.show();
  const QRect pal_outer = host.window(palette)->frameGeometry();
  palette.move({(area.center().x() - pal_outer.width() / 2) * 15, (area.center().y() - pal_outer.height() / 2) * 15,
                palette.width(), palette.height()});
  const QRect pal = host.window(palette)->frameGeometry();
  palette.activate();

  QRect box;
  QTimer::singleShot(0, [&] {
    if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box = b->frameGeometry();
      b->buttons().front()->click();
    }
  });
  app.msg_box("未出力の図形があります。終了しますか？", forms::MsgButtons::YesNo);
  EXPECT_TRUE(area.contains(box));
  EXPECT_FALSE(box.intersects(pal)) << "the question " << box.x() << "," << box.y() << " over the palette";

  for (const forms::BorderStyle border : {forms::BorderStyle::FixedToolWindow, forms::BorderStyle::SizableToolWindow,
                                          forms::BorderStyle::FixedDialog}) {
    SCOPED_TRACE(static_cast<int>(border));
    // Designed where the palette stands.
    forms::Form dialog(app, "PersSetting", "透視図設定",
                       {(pal.x() - 40) * 15, (pal.y() - 30) * 15, 300 * 15, 200 * 15});
    dialog.set_border_style(border);
    dialog.set_start_up_position(forms::StartUpPosition::WindowsDefault);
    dialog.show();
    const QRect got = host.window(dialog)->frameGeometry();
    EXPECT_TRUE(area.contains(got));
    EXPECT_FALSE(got.intersects(pal)) << got.x() << "," << got.y() << " over the palette";
    EXPECT_EQ(dialog.left(), got.x() * 15);  // the form knows where it is
    dialog.unload();
  }
  drawing.unload();
  palette.unload();
}

// What a message box showed.
struct SeenBox {
  QStringList buttons;
  QRect frame;
  QRect first_button;
  bool scrolls = false;
};

TEST_F(Placed, MessageBoxesSpeakJapaneseAndStayOnTheScreen) {
  struct Case {
    forms::MsgButtons buttons;
    QStringList texts;
  };
  const Case cases[] = {
      {forms::MsgButtons::Ok, {"OK"}},
      {forms::MsgButtons::OkCancel, {"OK", "キャンセル"}},
      {forms::MsgButtons::YesNo, {"はい", "いいえ"}},
      {forms::MsgButtons::YesNoCancel, {"はい", "いいえ", "キャンセル"}},
      {forms::MsgButtons::RetryCancel, {"再試行", "キャンセル"}},
      {forms::MsgButtons::AbortRetryIgnore, {"中止", "再試行", "無視"}},
  };
  for (const Case& c : cases) {
    auto seen = std::make_shared<SeenBox>();
    QTimer::singleShot(0, [seen, &c] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (c.buttons == forms::MsgButtons::YesNoCancel) save_shot(box, "question_box");
      for (auto* b : box->buttons()) seen->buttons << b->text();
      box->buttons().front()->click();
    });
    app.msg_box("取り込んだ図形がありますが終了してもよろしいですか？", c.buttons, forms::MsgIcon::Question, "終了確認");
    QStringList got = seen->buttons, want = c.texts;
    got.sort();
    want.sort();
    EXPECT_EQ(got, want) << c.texts.join(",").toStdString();
  }

  // Long texts: many lines, and one line without a break.
  QStringList lines;
  for (int i = 0; i < 400; ++i) lines << QString("%1 行目: 0,0,0,1,1,0,15").arg(i);
  for (const QString& text : {lines.join('\n'), QString(5000, QChar(u'長'))}) {
    auto seen = std::make_shared<SeenBox>();
    QTimer::singleShot(0, [seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QCoreApplication::processEvents();
      if (auto* text = box->findChild<QTextEdit*>()) {
        seen->buttons << text->toPlainText();  // the whole text, scrolled
        QCoreApplication::processEvents();
        seen->scrolls = text->verticalScrollBar()->maximum() > 0 && text->verticalScrollBar()->isVisible();
      }
      save_shot(box, "long_message_box" + std::to_string(box->text().size()));
      seen->frame = box->frameGeometry();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      seen->first_button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
      ok->click();
    });
    app.msg_box(text.toStdString(), forms::MsgButtons::Ok, forms::MsgIcon::Critical, "");
    EXPECT_EQ(seen->buttons, QStringList{text});
    EXPECT_TRUE(seen->scrolls);
    EXPECT_TRUE(screen().contains(seen->frame)) << seen->frame.height();
    EXPECT_TRUE(screen().contains(seen->first_button));
  }
}

TEST_F(Placed, FileDialogsSpeakJapanese) {
  struct Labels {
    QString look_in, name, type, accept, reject, header;
  };
  auto seen = std::make_shared<Labels>();
  auto look = [seen] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    save_shot(d, "file_dialog");
    *seen = {d->labelText(QFileDialog::LookIn), d->labelText(QFileDialog::FileName),
             d->labelText(QFileDialog::FileType), d->labelText(QFileDialog::Accept),
             d->labelText(QFileDialog::Reject), QCoreApplication::translate("QFileSystemModel", "Name")};
    d->reject();
  };
  QTimer::singleShot(0, look);
  forms::FileRequest open;
  open.filter = "LUMAREX6ファイル (*.lx6)|*.lx6";
  app.prompter().file_dialog(open);
  EXPECT_EQ(seen->look_in, "ファイルの場所:");
  EXPECT_EQ(seen->name, "ファイル名:");
  EXPECT_EQ(seen->type, "ファイルの種類:");
  EXPECT_EQ(seen->accept, "開く");
  EXPECT_EQ(seen->reject, "キャンセル");
  // The rest of the dialog through Qt's own translations, where installed.
  if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm")) {
    EXPECT_NE(seen->header, "Name");
  }

  QTimer::singleShot(0, look);
  forms::FileRequest save;
  save.mode = forms::FileRequest::Mode::Save;
  app.prompter().file_dialog(save);
  EXPECT_EQ(seen->accept, "保存");
}

TEST_F(Placed, FormFontsAndLinkLabels) {
  forms::Form f(app, "Version", "ﾊﾞｰｼﾞｮﾝ情報／ｱｯﾌﾟﾃﾞｰﾄ設定", {0, 0, 5445, 3180});
  forms::Label plain(f, "Label1", {480, 120, 4695, 255}, "日ごと");
  forms::Label link(f, "LblURL", {480, 480, 4695, 255}, "https://example.invalid/");
  f.set_font(forms::Font{"ＭＳ Ｐゴシック", 11.25});
  link.set_font(forms::Font{"", 0, true, true});
  link.set_mouse_pointer(forms::MousePointer::Hand);
  f.show();
  FormWindow* win = host.window(f);
  QWidget* p = win->widget(plain);
  QWidget* l = win->widget(link);
  EXPECT_EQ(QFontInfo(p->font()).pixelSize(), 15);  // 11.25 points at 96 dots per inch
  if (QFontDatabase::hasFamily("IPAPGothic")) {
    EXPECT_EQ(QFontInfo(p->font()).family(), "IPAPGothic");
    EXPECT_EQ(QFontInfo(l->font()).family(), "IPAPGothic");
  }
  EXPECT_FALSE(p->font().bold());
  EXPECT_FALSE(p->font().underline());
  EXPECT_TRUE(l->font().bold());
  EXPECT_TRUE(l->font().underline());
  EXPECT_EQ(QFontInfo(l->font()).pixelSize(), 15);  // the form's size
  EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(p->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace lmx::qtbind
