// The program on a (offscreen) window system: a start in a temporary program
// folder with a drawing file on the command line, pictures of the drawing
// window and the palette saved for a look, and a second start of the real
// program handing its drawing to the running one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/cad_exchange/link_requests.h"
#include "main_program/projection/geometry.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/pictures.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/screen_place.h"
#include "platform/winbus.h"
#include "tests/main_program/cad_exchange/dxf_test_util.h"
#include "tests/main_program/main_window/main_window_test_util.h"
#include "tests/main_program/main_window/on_screen_start.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"
#include "tests/support/shots.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::OnScreenStart;
using test::ProgramFolder;
using test::TempDir;

using test_support::ChildProcess;
using test_support::eventually;
using test_support::in_program_loop;
using test_support::qt_app;

int count_rgb(const QImage& img, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff)) ++n;
    return n;
}

TEST(OnScreen, DrawingWindowShowsTheCommandLineDrawing) {
    ProgramFolder app_dir{"screen"};
    for (const std::string& name : pictures::bitmaps()) ASSERT_TRUE(pictures::write(app_dir.path(), name));
    {
        OnScreenStart start(app_dir);
        Program* prog = start.prog.get();
        qtbind::QtHost& host = start.host;
        Form1& form1 = start.form1;
        MainPalette& palette = start.palette;
        ASSERT_EQ(palette.start_status(), StartStatus::ok);

        qtbind::FormWindow* win = host.window(form1);
        ASSERT_NE(win, nullptr);
        EXPECT_TRUE(win->isVisible());
        EXPECT_EQ(prog->fig.fix_cnt[0], 4);

        const QImage shot = win->grab().toImage();
        const QImage canvas = win->widget(form1.Picture1)->grab().toImage();
        const QImage menu = host.window(palette)->grab().toImage();
        const std::string dir = test_support::shot_path("");
        shot.save(QString::fromStdString(dir + "lumarex6_form1.png"));
        menu.save(QString::fromStdString(dir + "lumarex6_palette.png"));
        std::printf("pictures: %slumarex6_form1.png, %slumarex6_palette.png\n", dir.c_str(), dir.c_str());

        EXPECT_EQ(canvas.width(), forms::twips_to_px(11775));
        EXPECT_GT(count_rgb(canvas, 0x000000), canvas.width() * canvas.height() / 2);  // black canvas
        EXPECT_GT(count_rgb(canvas, 0xFFFFFF), 100);  // the white square of layer 0
        EXPECT_GT(count_rgb(canvas, 0xFF0000), 50);   // the red cross of layer 2
        EXPECT_EQ(menu.width(), forms::twips_to_px(palette.Frame1.width()));
        // The CAD button is too low for its picture over its caption: the
        // picture shows whole, the caption heads its tip.
        auto* cad = static_cast<QPushButton*>(win->widget(form1.BtnCadOut));
        EXPECT_EQ(cad->text(), QString());
        EXPECT_EQ(cad->iconSize(), QSize(16, 16));
        EXPECT_EQ(cad->toolTip(), QString::fromStdString("CAD\n" + form1.BtnCadOut.tool_tip()));
        const QImage cad_shot = cad->grab().toImage();
        cad_shot.save(QString::fromStdString(dir + "lumarex6_cad_button.png"));

        prog->xchg.fix_unout = 0;
        palette.BtnEnd(0).click();  // nothing to lose: unloads both
        EXPECT_FALSE(form1.loaded());
        QCoreApplication::processEvents();
    }
}

// A palette place stored on a larger screen, or at a smaller scale, lies
// off this screen: the palette takes its first place at the top right, not
// the top left over the drawing window's menu, and that place is stored.
TEST(OnScreen, APaletteStoredOffTheScreenStartsAtTheTopRight) {
    ProgramFolder app_dir{"palette place"};
    {
        OnScreenStart first(app_dir);
        ASSERT_EQ(first.palette.start_status(), StartStatus::ok);
        first.prog->xchg.fix_unout = 0;
        first.palette.BtnEnd(0).click();  // stores the settings
    }
    const fs::path mnu = app_dir / "LUMAREX6.MNU";
    const std::vector<std::string> lines = test::read_lines(mnu);
    ASSERT_GE(lines.size(), 5u);
    struct Case {
        const char* what;
        int left, top;  // in screens' widths and heights past the origin
    };
    for (const Case c : {Case{"right of the screen", 1, 0}, Case{"below it", 0, 1}, Case{"left of it", -1, 0},
                         Case{"right and below", 1, 1}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> l = lines;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        l[1] = std::to_string(forms::px_to_twips(screen.width() * c.left + (c.left > 0 ? 100 : 0)));
        l[2] = std::to_string(forms::px_to_twips(screen.height() * c.top + (c.top > 0 ? 100 : 0)));
        test::write_lines(mnu, l);
        OnScreenStart start(app_dir);
        MainPalette& palette = start.palette;
        ASSERT_EQ(palette.start_status(), StartStatus::ok);
        qtbind::FormWindow* win = start.host.window(palette);
        ASSERT_NE(win, nullptr);
        const QRect frame = qtbind::frame_rect(*win);
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
        EXPECT_GE(frame.right(), screen.right() - 1);  // the top right, whole
        EXPECT_EQ(frame.top(), screen.top());
        EXPECT_EQ(palette.left(), forms::px_to_twips(frame.left()));
        start.prog->xchg.fix_unout = 0;
        const int left = palette.left();
        palette.BtnEnd(0).click();
        const auto settings = test::read_lines(mnu);
        ASSERT_GT(settings.size(), 1u);
        EXPECT_EQ(std::stoi(settings[1]), left);
    }
}

// Every layout of the palette: the sizes its resize rule sets, the
// window just the size of the layout's buttons, no empty band beside them.
TEST(OnScreen, ThePaletteWindowIsTheSizeOfItsButtonsInEveryLayout) {
    ProgramFolder app_dir{"palette"};
    OnScreenStart start(app_dir);
    MainPalette& palette = start.palette;
    ASSERT_EQ(palette.start_status(), StartStatus::ok);
    qtbind::FormWindow* win = start.host.window(palette);
    ASSERT_NE(win, nullptr);
    const struct {
        int width, height;  // asked for
        int layout, rule_width, rule_height;
    } cases[] = {
        {4700, 700, 3, 4620, 1080}, {700, 6000, 4, 735, 5715}, {0, 0, 1, 2940, 720},
        {400, 2000, 5, 480, 3120},  {800, 2000, 2, 855, 1845},
    };
    for (const auto& c : cases) {
        palette.resized_by_user(c.width, c.height);
        QCoreApplication::processEvents();
        const forms::Frame& frame = palette.frame(c.layout);
        EXPECT_TRUE(frame.visible()) << c.layout;
        EXPECT_EQ(palette.width(), c.rule_width) << c.layout;
        EXPECT_EQ(palette.height(), c.rule_height) << c.layout;
        const QRect buttons = win->widget(frame)->geometry();
        EXPECT_EQ(buttons.topLeft(), QPoint(0, 0)) << c.layout;
        EXPECT_EQ(win->size(), buttons.size()) << c.layout;
        const std::string path = test_support::shot_path("lumarex6_palette_" + std::to_string(c.layout) + ".png");
        win->grab().save(QString::fromStdString(path));
        std::printf("picture: %s\n", path.c_str());
    }
    // The user's drag of the two-column window to a wider one: the
    // window's frame counts again, and the large row is taken.
    win->resize(300, win->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(palette.Frame3.visible());
    EXPECT_EQ(win->size(), win->widget(palette.Frame3)->size());
}

// A revolve fix: while it works every window of the program shows the wait
// pointer (sampled at each step of its progress); a question asked on the way
// shows the usual pointer; afterwards, and after a fix that failed, the
// windows' own pointers are back.
TEST(OnScreen, TheWholeProgramWaitsWhileARevolveIsFixed) {
    ProgramFolder app_dir{"busy"};
    OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    Form1& f = start.form1;
    Program& p = *start.prog;
    qtbind::FormWindow* win = start.host.window(f);
    ASSERT_NE(win, nullptr);
    const auto shown = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? std::optional(c->shape()) : std::nullopt;
    };

    test::load_square(f);
    test::load_revolve_profile(f);
    QWidget* canvas = win->widget(f.Picture1);
    const Qt::CursorShape canvas_before = canvas->cursor().shape();

    std::vector<std::optional<Qt::CursorShape>> during;
    QObject::connect(static_cast<QProgressBar*>(win->widget(f.ProgressBar1)), &QProgressBar::valueChanged,
                     [&] { during.push_back(shown()); });
    f.fix_bt.click();
    ASSERT_FALSE(during.empty());
    for (const auto& c : during) EXPECT_EQ(c, Qt::WaitCursor);
    EXPECT_EQ(shown(), std::nullopt);
    EXPECT_EQ(canvas->cursor().shape(), canvas_before);

    // A section that changes too much asks first; then the pass fails.
    p.solids.sect_mode = 1;
    p.solids.sect_warn = 1;
    std::optional<Qt::CursorShape> at_question = Qt::BlankCursor;
    QTimer::singleShot(0, [&] {
        at_question = shown();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    f.fix_hooks.rot_sect_fiX = [&] {
        during = {shown()};
        f.Picture1.set_mouse_pointer(forms::MousePointer::Hourglass);
        throw std::runtime_error("the pass failed");
    };
    f.fix_bt.click();
    EXPECT_EQ(at_question, std::nullopt);
    EXPECT_EQ(during, (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
    EXPECT_EQ(shown(), std::nullopt);
    EXPECT_EQ(canvas->cursor().shape(), canvas_before);
}

TEST(OnScreen, TheThreeViewDialogOpensOnTheMiddleOfTheScreen) {
    ProgramFolder app_dir{"three"};
    OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    QRect placed;
    // Waits for the modal dialog's window, looks at it and closes the dialog.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        qtbind::FormWindow* win = start.host.window(start.palette.select_3v);
        if (!win || !win->isVisible()) return;
        look.stop();
        placed = win->frameGeometry();
        const std::string path = test_support::shot_path("lumarex6_select_3v.png");
        // The screen as the user sees it: the visible windows, the dialog on top.
        QImage screen(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
        screen.fill(QColor(60, 90, 120));
        QPainter p(&screen);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != win) p.drawPixmap(w->geometry().topLeft(), w->grab());
        p.drawPixmap(win->geometry().topLeft(), win->grab());
        p.end();
        screen.save(QString::fromStdString(path));
        std::printf("picture: %s\n", path.c_str());
        start.palette.select_3v.unload();
    });
    look.start(0);
    start.palette.activate();  // the user's click on the palette
    start.palette.BtnSelect_new3(0).click();  // "３面": the dialog, modal
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_FALSE(placed.isNull());
    EXPECT_TRUE(screen.contains(placed));
    EXPECT_LE((placed.center() - screen.center()).manhattanLength(), 4);
}

// The user's click on a window: true once the window system has made its
// form the program's active form.
bool click_window(qtbind::QtHost& host, forms::Form& form) {
    qtbind::FormWindow* win = host.window(form);
    if (!win) return false;
    win->activateWindow();
    for (int i = 0; i < 1000 && !form.active(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return form.active();
}

TEST(OnScreen, TheDrawingWindowKeepsTheLayerAndColourChosenAcrossThePalette) {
    ProgramFolder app_dir{"switch"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    ASSERT_TRUE(click_window(start.host, f));
    qtbind::FormWindow* win = start.host.window(f);
    auto* layers = qobject_cast<QComboBox*>(win->widget(f.Combo1));
    auto* colours = qobject_cast<QComboBox*>(win->widget(f.ImageCombo1));
    ASSERT_TRUE(layers && colours);
    emit layers->activated(2);   // "レイヤ２"
    emit colours->activated(10);  // "濃いマゼンタ", colour 5
    ASSERT_EQ(start.prog->fig.cur_layer, 2);
    ASSERT_EQ(start.prog->fig.cur_color, 5);

    ASSERT_TRUE(click_window(start.host, start.palette));
    ASSERT_TRUE(click_window(start.host, f));
    EXPECT_EQ(start.prog->fig.cur_layer, 2);
    EXPECT_EQ(layers->currentText().toStdString(), "レイヤ２");
    EXPECT_EQ(start.prog->fig.cur_color, 5);
    EXPECT_EQ(colours->currentText().toStdString(), "濃いマゼンタ");
}

TEST(OnScreen, FileIOOpensTheDrawingOfTheFolderChosen) {
    ProgramFolder app_dir{"open"};
    TempDir elsewhere{"cwd"};
    TempDir other{"drawings"};
    fs::copy_file(test::fixture("ver6.lx6"), other / "more.lx6");
    test::ScopedCwd cwd(elsewhere.path());
    OnScreenStart start(app_dir);
    ASSERT_EQ(start.prog->fig.fix_cnt[0], 4);  // the command line's drawing
    ASSERT_TRUE(click_window(start.host, start.form1));

    // Works the dialog once its window is up; a message box is noted and closed.
    std::vector<std::string> said;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                said.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        }
        auto* d = static_cast<FileIO*>(start.app.find_form("FileIO"));
        if (!d || !d->visible() || !start.host.window(*d) || !start.host.window(*d)->isVisible()) return;
        test::open_folder(d->Dir1, other.path());
        test::click_file(d->File1, "more.lx6");
        d->BtnOK.user_click();
    });
    user.start(0);
    start.form1.BtnOpen.user_click();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    user.stop();
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_EQ(start.prog->fig.fix_cnt[0], 8);
    EXPECT_EQ(start.prog->xchg.dlg_dir, other.str());
}

// An output whose hand-off fails leaves the program running with its
// palette: the message's OK starts no quit, the fixed figures stay.
TEST(OnScreen, AFailedHandOffLeavesTheProgramRunning) {
    const struct {
        const char* what;
        bool illustrator;
        const char* message;
    } cases[] = {
        {"the link program is missing", false, ""},  // "連携プログラム ... を起動できませんでした。"
        {"no Illustrator runs", true, "起動しているIllustratorが見つかりません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder app_dir{"handoff"};
        OnScreenStart start(app_dir);
        ASSERT_EQ(start.prog->fig.fix_cnt[0], 4);
        start.prog->xchg.fix_unout = -1;
        ASSERT_TRUE(click_window(start.host, start.form1));
        // The user: "CADに作図" or "Illustrator" in the output dialog, the
        // default button of every box.
        std::vector<std::string> said;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                said.push_back(box->text().toStdString());
                box->defaultButton()->click();
                return;
            }
            auto* d = static_cast<draw_dlg*>(start.app.find_form("draw_dlg"));
            // Pressed once this look is over: the look's timer stays free.
            if (d && d->visible() && start.host.window(*d) && start.host.window(*d)->isVisible())
                QTimer::singleShot(0, [d, &c] { (c.illustrator ? d->Command2 : d->Command1).user_click(); });
        });
        user.start(0);
        in_program_loop([&] { start.form1.BtnCadOut.user_click(); });
        user.stop();
        const std::string message = *c.message ? c.message : link_not_started_message(start.prog->link.link_exe);
        EXPECT_EQ(said, std::vector<std::string>{message});
        EXPECT_TRUE(start.palette.loaded());
        EXPECT_TRUE(start.host.window(start.palette) && start.host.window(start.palette)->isVisible());
        EXPECT_EQ(start.prog->fig.fix_cnt[0], 4);
    }
}

// Fixed figures changed ("確・回") and never output: a failed hand-off, the
// drawing window brought back ("LMX", or "終了" answered "いいえ"), then
// "終了" still asks, and the undo history is still there.
TEST(OnScreen, FiguresNotOutputKeepTheirQuitQuestionAcrossAFailedHandOff) {
    for (const bool back_by_quit : {false, true}) {
        SCOPED_TRACE(back_by_quit ? "back by 終了 answered いいえ" : "back by LMX");
        ProgramFolder app_dir{"unout"};
        OnScreenStart start(app_dir);
        Program& p = *start.prog;
        ASSERT_EQ(p.fig.fix_cnt[0], 4);
        p.xchg.fix_unout = 0;  // as after an output
        ASSERT_TRUE(click_window(start.host, start.form1));
        start.form1.BtnFrotate.user_click();
        ASSERT_EQ(p.xchg.fix_unout, -1);
        ASSERT_GT(p.edit.undo_cnt, 0);
        // The user: "CADに作図" in the output dialog, OK for the failure,
        // "いいえ" for every quit question.
        std::vector<std::string> said;
        QTimer user;
        answer_the_output(user, start, said);
        user.start(0);
        in_program_loop([&] { start.form1.BtnCadOut.user_click(); });
        ASSERT_EQ(said.size(), 1u);
        ASSERT_FALSE(start.form1.visible());
        in_program_loop([&] { (back_by_quit ? start.palette.BtnEnd : start.palette.BtnLmx)(0).user_click(); });
        ASSERT_TRUE(start.form1.visible());
        in_program_loop([&] { start.palette.BtnEnd(0).user_click(); });
        user.stop();
        std::vector<std::string> want{said.front()};
        if (back_by_quit) want.push_back(kQuitUnoutMsg);
        want.push_back(kQuitUnoutMsg);
        EXPECT_EQ(said, want);
        EXPECT_TRUE(start.palette.loaded());
        EXPECT_EQ(p.xchg.fix_unout, -1);
        EXPECT_GT(p.edit.undo_cnt, 0);
        EXPECT_TRUE(start.form1.BtnUndo.enabled());
    }
}

// The user imports more than 10000 lines (the drawing window hidden while
// the CAD program is asked, the palette alone shown), closes the import's
// limit box with a key, fixes them on one face and again on the next: the
// second fix's limit box is shown and waits for its answer.
// The user's mouse and keys as the window system delivers them to a window.
void press_at(QWidget* w) {
    QWidget* top = w->window();
    const QPointF at = w->mapTo(top, w->rect().center());
    const QPointF global = top->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QCoreApplication::sendEvent(top->windowHandle(), &release);
}

void key_in(QWidget* top, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(top->windowHandle(), &press);
    QCoreApplication::sendEvent(top->windowHandle(), &release);
}

void type_keys(QWidget* top, const std::string& text) {
    for (const char c : text) {
        const Qt::Key key = c >= '0' && c <= '9' ? static_cast<Qt::Key>(Qt::Key_0 + (c - '0'))
                            : c == 'e'           ? Qt::Key_E
                            : c == '.'           ? Qt::Key_Period
                                                 : Qt::Key_Minus;
        key_in(top, key, QString(QChar(c)));
    }
}

// A field of the drawing window typed into key by key, then left by a
// click on another field, on an option and by Tab: refused while its text is
// no number in its range (the click's act dropped, the figure at the value
// it had), taken once it is one.
TEST(OnScreen, ATypedFieldIsRefusedWhenTheUserLeavesIt) {
    ProgramFolder app_dir{"field"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    Program& p = *start.prog;
    ASSERT_TRUE(click_window(start.host, f));
    qtbind::FormWindow* win = start.host.window(f);
    QWidget* dia = win->widget(f.CircleDia);
    ASSERT_TRUE(dia);
    std::vector<std::string> said;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (said.empty()) {
                // For a look: the window with the refused field, and the box.
                win->grab().save(QString::fromStdString(test_support::shot_path("field_refused_window.png")));
                box->grab().save(QString::fromStdString(test_support::shot_path("field_refused_box.png")));
            }
            said.push_back(box->text().toStdString());
            box->defaultButton()->click();
        }
    });
    user.start(0);
    const auto back_to_window = [&] {
        win->activateWindow();
        for (int i = 0; i < 100 && QApplication::activeWindow() != win; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    const std::string refusal = "円の直径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。";
    in_program_loop([&] {
        press_at(dia);
        ASSERT_EQ(QApplication::focusWidget(), dia);
        f.CircleDia.set_sel_start(0);
        f.CircleDia.set_sel_length(4);
        type_keys(win, "1e400");
        EXPECT_EQ(f.CircleDia.text(), "1e400");
        press_at(win->widget(f.GridX));
        for (int i = 0; i < 20 && said.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(said, std::vector<std::string>{refusal});
        EXPECT_TRUE(f.CircleDia.has_focus());
        EXPECT_EQ(win->focusWidget(), dia);
        EXPECT_EQ(p.mode.circle_dia, 10);  // not 10000 of "1e4" on the way
        back_to_window();  // from the message box

        press_at(win->widget(f.OptGon));
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said.back(), refusal);
        EXPECT_FALSE(f.OptGon.value());
        EXPECT_EQ(win->focusWidget(), dia);
        back_to_window();
        ASSERT_EQ(QApplication::focusWidget(), dia);

        for (int i = 0; i < 5; ++i) key_in(win, Qt::Key_Backspace, "\b");
        type_keys(win, "25");
        key_in(win, Qt::Key_Tab, "\t");
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(said.size(), 2u);
        EXPECT_FALSE(f.CircleDia.has_focus());
        EXPECT_EQ(p.mode.circle_dia, 25);
    });
    user.stop();
}

// Answers each message box by its default button as it comes, noting what
// it said.
struct BoxesAnswered {
    BoxesAnswered() {
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said.push_back(box->text().toStdString());
                box->defaultButton()->click();
            }
        });
        user.start(0);
    }
    std::vector<std::string> said;
    QTimer user;
};

// An angle box cleared by Delete gets its "0" back, selected in the window:
// the digits typed next are the angle, on each axis.
TEST(OnScreen, DigitsTypedIntoAClearedAngleAreTheAngle) {
    ProgramFolder app_dir{"cleared_angle"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    Program& p = *start.prog;
    ASSERT_TRUE(click_window(start.host, f));
    qtbind::FormWindow* win = start.host.window(f);
    struct Axis {
        const char* name;
        forms::TextBox& text;
        const double& radians;
    };
    const Axis axes[] = {{"X", f.x_sl_ang, p.proj.x_rot}, {"Y", f.y_sl_ang, p.proj.y_rot}, {"Z", f.z_sl_ang, p.proj.z_rot}};
    BoxesAnswered boxes;
    std::vector<std::string>& said = boxes.said;
    in_program_loop([&] {
        for (const Axis& a : axes)
            for (const char* typed : {"1", "45"}) {
                SCOPED_TRACE(std::string(a.name) + " " + typed);
                a.text.set_text("30");
                press_at(win->widget(a.text));
                ASSERT_EQ(QApplication::focusWidget(), win->widget(a.text));
                a.text.set_sel_start(0);
                a.text.set_sel_length(2);
                key_in(win, Qt::Key_Delete, {});
                EXPECT_EQ(a.text.text(), "0");
                type_keys(win, typed);
                EXPECT_EQ(a.text.text(), typed);
                EXPECT_EQ(qobject_cast<QLineEdit*>(win->widget(a.text))->text().toStdString(), typed);
                EXPECT_DOUBLE_EQ(a.radians, deg2rad(std::stod(typed)));
                EXPECT_EQ(said, std::vector<std::string>{});
                said.clear();
            }
    });
}

// The same for a press on the canvas and a step of a rotation's scroll bar:
// while a field refuses, neither acts, and the bar stays where it was.
TEST(OnScreen, ARefusingFieldHoldsBackTheCanvasAndTheScrollBars) {
    ProgramFolder app_dir{"field2"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    Program& p = *start.prog;
    ASSERT_TRUE(click_window(start.host, f));
    qtbind::FormWindow* win = start.host.window(f);
    BoxesAnswered boxes;
    std::vector<std::string>& said = boxes.said;
    in_program_loop([&] {
        QWidget* grid = win->widget(f.GridX);
        const double spacing = f.redraw_state.grid.grid_x;
        press_at(grid);
        f.GridX.set_sel_start(0);
        f.GridX.set_sel_length(4);
        type_keys(win, "1e400");
        const int downs_before = static_cast<int>(said.size());
        int downs = 0;
        const auto down = f.Picture1.on_mouse_down;
        f.Picture1.on_mouse_down = [&](const forms::MouseEvent& e) {
            ++downs;
            down(e);
        };
        press_at(win->widget(f.Picture1));
        ASSERT_EQ(said.size(), static_cast<std::size_t>(downs_before + 1));
        EXPECT_EQ(said.back(), "ｸﾞﾘｯﾄﾞｻｲｽﾞ Xが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。");
        EXPECT_EQ(downs, 0);
        EXPECT_EQ(win->focusWidget(), grid);
        EXPECT_EQ(f.redraw_state.grid.grid_x, spacing);

        auto* bar = qobject_cast<QScrollBar*>(win->widget(f.VScroll_x));
        ASSERT_TRUE(bar);
        const int at = bar->value();
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(said.size(), static_cast<std::size_t>(downs_before + 2));
        EXPECT_EQ(bar->value(), at);
        EXPECT_EQ(f.x_sl_ang.text(), "0");
        EXPECT_EQ(p.proj.x_rot, 0);
        f.Picture1.on_mouse_down = down;
    });
}

TEST(OnScreen, AFixPastTheLimitAfterAnImportLimitBoxClosedByAKeySaysSo) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        ProgramFolder app_dir{"limit"};
        OnScreenStart start(app_dir, "");
        ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
        Program& p = *start.prog;
        Form1& f = start.form1;
        {
            std::string body;
            for (int i = 0; i < 10005; ++i) body += dxf::testutil::line_ent(i, 0, i, 1);
            std::ofstream(exchange_file(p.link.work_dir, kTempDxf), std::ios::binary) << dxf::testutil::entities(body);
        }
        p.link.pick_str = "0,0,0";
        // The user: a key for the import's box, a look at every other box
        // for some rounds of events before its OK.
        std::vector<std::string> said;
        int rounds_seen = 0;  // event rounds the box in front stood active
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            const std::string text = box->text().toStdString();
            if (text.starts_with("選択図形")) {
                said.push_back(text);
                // The key as the window system delivers it to the box's window.
                const QString typed = key == Qt::Key_Return ? "\r" : " ";
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
                QCoreApplication::sendEvent(box->windowHandle(), &press);
                QCoreApplication::sendEvent(box->windowHandle(), &release);
            } else if (++rounds_seen == 10) {
                said.push_back(text);
                rounds_seen = 0;
                box->defaultButton()->click();
            }
        });
        user.start(0);
        std::size_t before_second = 0;
        int layer = -1;
        in_program_loop([&] {
            f.hide();  // as "１面" does while the CAD program is asked
            start.palette.links().select_new_T();
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            f.OptProj_yz.user_click();
            f.fix_bt.user_click();
            layer = p.fig.cur_layer;
            before_second = said.size();
            f.OptProj_xz.user_click();
            f.fix_bt.user_click();
        });
        user.stop();
        ASSERT_EQ(before_second, 1u);  // the import's box; the first fix fills the layer
        EXPECT_TRUE(said.front().starts_with("選択図形")) << said.front();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said.back(), "確定図形が最大値 10000 を超えました\r幾つかの図形は無視されました。");
        ASSERT_TRUE(layer >= 0 && layer < kLayers);
        EXPECT_EQ(p.fig.fix_cnt[static_cast<std::size_t>(layer)], 10000);
        EXPECT_TRUE(start.palette.loaded());
    }
}

// A stored size far past the screen: the drawing window opens on the
// screen with its tool column whole.
TEST(OnScreen, AStoredSizePastTheScreenOpensTheDrawingWindowOnIt) {
    ProgramFolder app_dir{"huge"};
    test::write_lines(app_dir / "Lumarex.ini", {"[General]", "Formwidth=32767", "Formheight=32767"});
    OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    qtbind::FormWindow* win = start.host.window(start.form1);
    ASSERT_TRUE(win && win->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(win->frameGeometry()))
        << win->frameGeometry().width() << "x" << win->frameGeometry().height();
    QWidget* fix = win->widget(start.form1.fix_bt);
    EXPECT_TRUE(area.contains(QRect(fix->mapToGlobal(QPoint(0, 0)), fix->size())));
}

// A start-up message over the drawing window (its command line names a
// file that is not there): behind the box the window already shows as it
// does once the start is done.
TEST(OnScreen, TheDrawingWindowIsLaidOutBehindItsStartUpMessage) {
    ProgramFolder app_dir{"missing"};
    // What the user sees of the drawing window: its shown controls' places
    // and the colour chosen.
    const auto look = [](qtbind::QtHost& host, Form1& f) {
        std::vector<std::string> seen;
        qtbind::FormWindow* win = host.window(f);
        if (!win || !win->isVisible()) return seen;
        for (QWidget* w : win->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != win || !win->control_at(w) || w->objectName().isEmpty()) continue;
            const QRect r(w->mapTo(win, QPoint(0, 0)), w->size());
            seen.push_back(w->objectName().toStdString() + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) +
                           " " + std::to_string(r.width()) + "x" + std::to_string(r.height()));
        }
        auto* colours = qobject_cast<QComboBox*>(win->widget(f.ImageCombo1));
        seen.push_back("colour " + colours->currentText().toStdString());
        return seen;
    };
    qt_app();
    std::vector<std::string> said, behind;
    OnScreenStart* started = nullptr;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !started) return;
        said.push_back(box->text().toStdString());
        behind = look(started->host, started->form1);
        box->defaultButton()->click();
    });
    user.start(0);
    // The host is made before the start runs: the timer sees it.
    struct Early : OnScreenStart {
        Early(const TempDir& dir, OnScreenStart*& self) : OnScreenStart(dir, "/nonexistent/drawing.lx6", &self) {}
    };
    Early early(app_dir, started);
    user.stop();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("ファイルが見つかりません"), std::string::npos) << said[0];
    const std::vector<std::string> after = look(early.host, early.form1);
    ASSERT_FALSE(after.empty());
    if (!behind.empty()) EXPECT_EQ(behind, after);

}

// ---- The real program ----

// A drawing opened from the file manager while the program runs starts the
// real program a second time: that start hands the file over the window bus
// to the running program, which opens it in its drawing window. A second
// start without a drawing is refused and fails; started from a terminal
// that asks for its boxes, on a screen nobody sees, it does not wait on its
// box.
TEST(OnScreen, ASecondStartHandsItsDrawingToTheRunningProgramOrFails) {
    const fs::path exe = fs::path(LMX_BIN_DIR) / "Lumarex6";
    if (!fs::exists(exe)) GTEST_SKIP() << "Lumarex6 not built";
    ProgramFolder app_dir{"twice"};
    TempDir bus_dir{"bus"};
    OnScreenStart running(app_dir, "");
    ASSERT_EQ(running.palette.start_status(), StartStatus::ok);
    winbus::BusHost bus(bus_dir.path());
    ASSERT_TRUE(bus.ok()) << bus.error();
    ASSERT_NE(bus.add_window(kPaletteCaption, 0, running.palette.handed_files()), 0u);

    // No display: a message of the second start would go to its output.
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=",
                                          std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR"),
                                          "LMX_WINBUS=" + bus_dir.path().string(),
                                          "LUMAREX_APP_DIR=" + app_dir.path().string()};
    ChildProcess second(exe, {test::fixture("ver6.lx6").string()}, app_dir.path(), env, app_dir / "second.out");
    EXPECT_TRUE(eventually([&] { return running.prog->fig.fix_cnt[0] == 4; }, 60000,
                           [] { QCoreApplication::processEvents(); }))
        << test_support::read_file(app_dir / "second.out");
    EXPECT_EQ(second.wait(60000), 0);
    EXPECT_TRUE(running.host.window(running.form1)->isVisible());

    std::vector<std::string> told = env;
    told[1] = "DISPLAY=:unseen";  // the box would be a Qt box
    told.push_back("LMX_TERMINAL_BOXES=only");
    ChildProcess refused(exe, {}, app_dir.path(), told, app_dir / "refused.out");
    EXPECT_EQ(refused.wait(60000), 1);
    EXPECT_NE(test_support::read_file(app_dir / "refused.out").find(std::string(": ") + kAlreadyRunningMsg),
              std::string::npos)
        << test_support::read_file(app_dir / "refused.out");
}

// Started through a link in another folder, by the link's full path, the
// program takes its own folder's CAD list and comes up; its work copy
// holds that list.
TEST(OnScreen, AProgramStartedThroughALinkReadsItsOwnCadList) {
    const fs::path exe = fs::path(LMX_BIN_DIR) / "Lumarex6";
    if (!fs::exists(exe) || !fs::exists(exe.parent_path() / "CADLINK.INI")) GTEST_SKIP() << "Lumarex6 not built";
    TempDir links{"links"};
    TempDir work{"linked_work"};
    fs::create_symlink(exe, links.path() / "Lumarex6");
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=",
                                          "LUMAREX_APP_DIR=", "LUMAREX_WORK_DIR=" + work.path().string()};
    const fs::path out = links.path() / "out.txt";
    ChildProcess linked(links.path() / "Lumarex6", {}, work.path(), env, out);
    EXPECT_TRUE(eventually([&] { return fs::exists(work / "LUMAREX6.MNU") || linked.wait(0).has_value(); }, 60000));
    EXPECT_TRUE(fs::exists(work / "LUMAREX6.MNU")) << test_support::read_file(out);
    EXPECT_EQ(test_support::read_file(work / "CADLINK.INI"), test_support::read_file(exe.parent_path() / "CADLINK.INI"));
    linked.stop();
}

}  // namespace
}  // namespace lmx
