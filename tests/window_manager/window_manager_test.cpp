// The drawing program under a real window manager (openbox on an Xvfb screen
// of its own), at the scale factors 1, 1.25, 1.5 and 2: each window's frame,
// as the window manager draws it, lands whole on the screen, and a box shown
// with the palette alone lands beside the palette. The test starts itself
// again on that screen for each scale; the measuring half runs only there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "platform/qt/form_window.h"
#include "tests/main_program/main_window/on_screen_start.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wm_screen.h"

#include <xcb/xcb.h>

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test_support::ChildProcess;
using test_support::eventually;
using test_support::on_path;
using test_support::WindowManagerScreen;

const char* const kChildScale = "LMX_WM_SCALE";

// ---- The measuring half, on the window manager's screen ----

std::string rect_text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Events are handled until `ok` holds, for at most `ms`.
bool handled_until(const std::function<bool()>& ok, int ms = 20000) {
    return eventually(ok, ms, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

// The window's frame as the window manager tells it.
QRect frame_of(const QWidget* w) { return w->windowHandle()->frameGeometry(); }

// A window shown and framed by the window manager.
bool framed(const QWidget* w) {
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
           frame_of(w).height() > w->windowHandle()->geometry().height();
}

// The window's frame once it is framed and, within the time, wholly on the
// area.
QRect settled_frame(const QWidget* w, const QRect& area) {
    handled_until([&] { return framed(w); });
    // A window placed again once its frame is known gets there in a few
    // rounds of events.
    handled_until([&] { return framed(w) && area.contains(frame_of(w)); });
    return frame_of(w);
}

// Runs `open`, which shows a modal dialog, and looks at the dialog every
// `ms` once framed until `seen` takes it as it stays; then the screen goes
// to the picture `shot` and the dialog is closed (its default button, or
// its form hidden).
void look_at_dialog(const std::function<void()>& open, int ms, const std::string& shot,
                    const std::function<bool(QWidget*)>& seen) {
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !framed(w) || !seen(w)) return;
        look.stop();
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(test_support::shot_path(shot)));
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->defaultButton()->click();
        else if (auto* form = dynamic_cast<qtbind::FormWindow*>(w))
            form->form()->hide();
    });
    look.start(ms);
    test_support::in_program_loop(open);
    look.stop();
}

TEST(UnderWindowManager, WindowsLandWholeAndBoxesBesideThePalette) {
    const char* scale = std::getenv(kChildScale);
    if (!scale) GTEST_SKIP() << "runs on the window manager's screen only";
    test::ProgramFolder app_dir{"wm"};
    test::OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::printf("scale %s: available %s\n", scale, rect_text(area).c_str());
    qtbind::FormWindow* palette = start.host.window(start.palette);
    const QRect pal = settled_frame(palette, area);
    std::printf("scale %s: palette %s\n", scale, rect_text(pal).c_str());
    EXPECT_TRUE(area.contains(pal)) << rect_text(pal);

    Form1& f = start.form1;
    for (const int top : {15, 75, 300, 1500}) {
        SCOPED_TRACE(top);
        // The stored place, then the window shown there, then hidden and
        // shown again as an import does.
        f.hide();
        start.prog->link.form1_left = 0;
        start.prog->link.form1_top = static_cast<float>(top);
        f.Wrt_MenuDefault();
        for (const char* when : {"shown", "shown again"}) {
            if (std::string(when) != "shown") {
                f.Wrt_MenuDefault();
                f.hide();
                handled_until([&] { return !start.host.window(f) || !start.host.window(f)->isVisible(); });
            }
            f.show_at_remembered();
            qtbind::FormWindow* win = start.host.window(f);
            settled_frame(win, area);
            // What the window would store is its frame's place, on the screen,
            // once the window manager is done with it (under load it may show
            // a frame on the way first). At a fractional scale the frame's
            // edges are rounded one by one.
            QRect frame;
            handled_until([&] {
                frame = frame_of(win);
                return area.contains(frame) && std::abs(forms::twips_to_px(f.top()) - frame.y()) <= 1;
            });
            std::printf("scale %s: drawing window stored top %d twips, %s: frame %s\n", scale, top, when,
                        rect_text(frame).c_str());
            EXPECT_TRUE(area.contains(frame)) << when << " " << rect_text(frame);
            EXPECT_NEAR(forms::twips_to_px(f.top()), frame.y(), 1) << when;
            EXPECT_GE(f.top(), 0) << when;
            EXPECT_GE(f.left(), 0) << when;
        }
    }

    // A box with the palette alone shown, the palette mid-screen: the box
    // lands beside it.
    f.hide();
    start.palette.move({forms::px_to_twips(area.center().x() - pal.width() / 2),
                        forms::px_to_twips(area.center().y() - pal.height() / 2), start.palette.width(),
                        start.palette.height()});
    const QRect pal_mid = settled_frame(palette, area);
    QRect box_frame;
    int looks = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !framed(box)) return;
        box_frame = frame_of(box);
        // The window manager may place it once more: look again soon.
        if ((!area.contains(box_frame) || box_frame.intersects(frame_of(palette))) && ++looks < 200) return;
        // The screen as the window manager shows it, frames included.
        const std::string shot = test_support::shot_path(std::string("wm_box_beside_the_palette_") + scale + ".png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(shot));
        box->defaultButton()->click();
    });
    user.start(10);
    test_support::in_program_loop([&] { start.app.msg_box("選択図形がありません", forms::MsgButtons::Ok); });
    user.stop();
    std::printf("scale %s: palette %s, box %s\n", scale, rect_text(pal_mid).c_str(), rect_text(box_frame).c_str());
    EXPECT_TRUE(area.contains(box_frame)) << rect_text(box_frame);
    EXPECT_FALSE(box_frame.intersects(frame_of(palette)))
        << rect_text(box_frame) << " over the palette " << rect_text(frame_of(palette));

    // The drawing window shown under the palette: the settings dialog ("設定")
    // and a question asked from the palette (the quit question) land clear of
    // the palette as the window manager frames them; a dialog that has no
    // room beside it on the screen goes over it (the palette waits for it).
    f.show_at_remembered();
    settled_frame(start.host.window(f), area);
    const auto dialog_frame = [&](const char* name, const std::function<void()>& open) {
        QRect got;
        bool over = false;
        int tries = 0;
        look_at_dialog(open, 10, std::string("wm_") + name + "_and_the_palette_" + scale + ".png", [&](QWidget* w) {
            got = frame_of(w);
            over = w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
            return !((!area.contains(got) || (got.intersects(frame_of(palette)) && !over)) && ++tries < 200);
        });
        std::printf("scale %s: palette %s, %s %s\n", scale, rect_text(frame_of(palette)).c_str(), name,
                    rect_text(got).c_str());
        EXPECT_TRUE(area.contains(got)) << name << " " << rect_text(got);
        // Beside the palette, or over it when the screen has no room beside it.
        const QRect pal_now = frame_of(palette);
        const bool room = area.height() - pal_now.bottom() - 1 >= got.height() || pal_now.top() - area.top() >= got.height() ||
                          area.width() - pal_now.right() - 1 >= got.width() || pal_now.left() - area.left() >= got.width();
        if (room)
            EXPECT_FALSE(got.intersects(pal_now)) << name << " " << rect_text(got) << " by the palette " << rect_text(pal_now);
        else
            EXPECT_TRUE(over) << name << " " << rect_text(got) << " under the palette " << rect_text(pal_now);
    };
    dialog_frame("settings", [&] { f.cmd_setting(); });
    dialog_frame("question", [&] {
        start.palette.activate();
        start.app.msg_box("未出力の図形があります。終了しますか？", forms::MsgButtons::YesNo);
    });
}

// The settings file with the drawing window's stored place (twips).
void store_place(const fs::path& mnu, int left, int top) {
    std::string text = test_support::read_file(mnu);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GT(lines.size(), 28u);
    const std::string cr = lines[26].ends_with('\r') ? "\r" : "";
    lines[26] = std::to_string(top) + cr;   // line 27
    lines[27] = std::to_string(left) + cr;  // line 28
    text.clear();
    for (const std::string& l : lines) text += l + "\n";
    test_support::write_file(mnu, text);
}

// The stored place (left, top twips) the settings file holds.
QPoint stored_place(const fs::path& mnu) {
    const std::string text = test_support::read_file(mnu);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 28) return {INT_MIN, INT_MIN};
    return {static_cast<int>(std::lround(std::stod(lines[27]))), static_cast<int>(std::lround(std::stod(lines[26])))};
}

// However the program starts and shows its drawing window (a drawing on the
// command line with a stored place or at the first start, through the
// launcher and "LMX", by a hand-over), the drawing window and the palette
// land whole on the screen at the form's own size, and what the program
// stores at its end is where the window stood. Twice, to catch a race.
TEST(UnderWindowManager, StartedAnyWayEveryWindowLandsWhole) {
    const char* scale = std::getenv(kChildScale);
    if (!scale) GTEST_SKIP() << "runs on the window manager's screen only";
    const std::string drawing = test::fixture("ver6.lx6").string();
    test::ProgramFolder app_dir{"wm_start"};
    const fs::path mnu = app_dir / "LUMAREX6.MNU";
    { test::OnScreenStart first(app_dir, ""); }  // leaves the settings file
    ASSERT_TRUE(fs::exists(mnu));
    struct Way {
        const char* name;
        int top;  // stored, twips; -1: no settings file
        const char* command_line;
        std::function<void(test::OnScreenStart&)> show;  // after the start
    };
    const std::vector<Way> ways = {
        {"file", 15, "file", {}},
        {"file", 300, "file", {}},
        {"file", 1500, "file", {}},
        {"first start, file", -1, "file", {}},
        {"launcher, LMX", 15, "", [](test::OnScreenStart& s) { s.palette.BtnLmx(s.palette.BtnLmx.lbound()).click(); }},
        {"hand-over", 15, "", [&](test::OnScreenStart& s) { s.form1.open_handed_file(drawing); }},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string screen = std::to_string(QGuiApplication::primaryScreen()->geometry().width()) + "x" +
                               std::to_string(QGuiApplication::primaryScreen()->geometry().height());
    for (int round = 1; round <= 2; ++round) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(way.top) + ", round " + std::to_string(round));
            if (way.top < 0)
                fs::remove(mnu);
            else
                store_place(mnu, 0, way.top);
            QRect frame, pal;
            QSize client, pal_client;
            {
                test::OnScreenStart start(app_dir, std::string(way.command_line) == "file" ? drawing : "");
                ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
                qtbind::FormWindow* palette = start.host.window(start.palette);
                pal = settled_frame(palette, area);
                pal_client = palette->size();
                if (way.show) way.show(start);
                Form1& f = start.form1;
                handled_until([&] { return start.host.window(f) && start.host.window(f)->isVisible(); });
                qtbind::FormWindow* win = start.host.window(f);
                ASSERT_TRUE(win);
                // Placed once framed: the frame whole and the form's place its frame's.
                handled_until([&] {
                    return framed(win) && area.contains(frame_of(win)) &&
                           std::abs(forms::twips_to_px(f.top()) - frame_of(win).y()) <= 1 &&
                           std::abs(forms::twips_to_px(f.left()) - frame_of(win).x()) <= 1;
                }, 10000);
                frame = frame_of(win);
                client = win->size();
                pal = frame_of(palette);
                // The palette leaves the drawing window's menu titles free.
                QMenuBar* bar = win->menu_bar();
                for (QAction* a : bar->actions()) {
                    const QRect title(bar->mapToGlobal(bar->actionGeometry(a).topLeft()), bar->actionGeometry(a).size());
                    EXPECT_FALSE(title.intersects(pal))
                        << "palette " << rect_text(pal) << " over \"" << a->text().toStdString() << "\" " << rect_text(title);
                }
            }
            const QPoint stored = stored_place(mnu);
            std::printf("%s scale %s: %s, stored top %d, round %d: drawing window frame %s, stored %d,%d twips; "
                        "palette %s\n",
                        screen.c_str(), scale, way.name, way.top, round, rect_text(frame).c_str(), stored.x(),
                        stored.y(), rect_text(pal).c_str());
            EXPECT_TRUE(area.contains(frame)) << rect_text(frame);
            EXPECT_TRUE(area.contains(pal)) << "palette " << rect_text(pal);
            EXPECT_NE(client, QSize(640, 480)) << "the toolkit's default size";
            EXPECT_NE(pal_client, QSize(640, 480)) << "the palette at the toolkit's default size";
            // What the program stored at its end is the frame's place.
            EXPECT_NEAR(forms::twips_to_px(stored.y()), frame.y(), 1);
            EXPECT_NEAR(forms::twips_to_px(stored.x()), frame.x(), 1);
        }
    }
}

// Shown and not minimized, as the window manager tells it.
bool on_screen(const QWidget* w) {
    return framed(w) && w->windowHandle()->visibility() != QWindow::Minimized && !w->isMinimized();
}

// The window manager asked to minimize `w`, as its minimize button does.
void minimize_by_window_manager(const QWidget* w) {
    test::TempDir out("lmx_wm_minimize");
    ChildProcess xdotool("xdotool", {"windowminimize", std::to_string(w->winId())}, out.path(), {}, out / "out");
    std::optional<int> status;
    handled_until([&] { return (status = xdotool.wait(0)).has_value(); }, 20000);
    EXPECT_EQ(status, std::optional<int>(0)) << "xdotool windowminimize: " << test_support::read_file(out / "out");
}

// While the program asks something, the user minimizes the question or the
// window it stands for (the window manager may minimize them together):
// whatever he minimized is on the screen again, where he can answer.
TEST(UnderWindowManager, AQuestionMinimizedComesBack) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    test::ProgramFolder app_dir{"wm_minimized"};
    test::OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Form1& f = start.form1;
    qtbind::FormWindow* drawing = start.host.window(f);
    ASSERT_TRUE(drawing);
    settled_frame(drawing, area);
    qtbind::FormWindow* palette = start.host.window(start.palette);
    const auto ask = [&] { start.app.msg_box("未出力の図形があります。終了しますか？", forms::MsgButtons::YesNo); };
    struct Case {
        const char* what;
        std::function<void()> ask;
        // The window he minimizes once the question (the modal window) is up.
        std::function<QWidget*(QWidget* question)> minimized;
    };
    const Case cases[] = {
        {"the box", ask, [](QWidget* question) { return question; }},
        {"the window the box stands for", ask, [&](QWidget*) -> QWidget* { return drawing; }},
        {"the settings dialog", [&] { f.cmd_setting(); }, [](QWidget* question) { return question; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.activate();
        handled_until([&] { return QApplication::activeWindow() == drawing; });
        bool went = false, back = false, answered = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* question = QApplication::activeModalWidget();
            if (answered || !question || !framed(question)) return;
            answered = true;
            QWidget* target = c.minimized(question);
            QObject::connect(target->windowHandle(), &QWindow::visibilityChanged, &user,
                             [&](QWindow::Visibility v) { went = went || v == QWindow::Minimized; });
            minimize_by_window_manager(target);
            handled_until([&] { return went; }, 10000);
            back = handled_until([&] { return on_screen(question) && on_screen(drawing) && on_screen(palette); },
                                 10000);
            // Left minimized, he finds them again to end the test.
            for (QWidget* w : {question, static_cast<QWidget*>(drawing), static_cast<QWidget*>(palette)})
                if (w->isMinimized()) w->showNormal();
            if (auto* box = qobject_cast<QMessageBox*>(question))
                box->button(QMessageBox::No)->click();
            else if (auto* form = dynamic_cast<qtbind::FormWindow*>(question))
                form->form()->hide();
        });
        user.start(10);
        test_support::in_program_loop(c.ask);
        user.stop();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(went) << "not minimized";
        EXPECT_TRUE(back);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    // A question asked of the drawing window while it is minimized (a
    // message that comes by itself) is on the screen.
    f.activate();
    handled_until([&] { return QApplication::activeWindow() == drawing; });
    minimize_by_window_manager(drawing);
    EXPECT_TRUE(handled_until([&] { return drawing->isMinimized(); }, 10000));
    start.app.window_activated(f);  // as when it went down while active
    bool shown = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || shown) return;
        shown = handled_until([&] { return on_screen(box); }, 10000);
        if (drawing->isMinimized()) drawing->showNormal();
        if (!on_screen(box)) box->showNormal();
        box->button(QMessageBox::No)->click();
    });
    user.start(10);
    test_support::in_program_loop(ask);
    EXPECT_TRUE(shown);
}

// Runs xdotool with `args` to its end; it must end well.
void xdotool(const std::vector<std::string>& args) {
    test::TempDir out("lmx_wm_xdotool");
    ChildProcess p("xdotool", args, out.path(), {}, out / "out");
    std::optional<int> status;
    handled_until([&] { return (status = p.wait(0)).has_value(); }, 20000);
    std::string line = "xdotool";
    for (const std::string& a : args) line += " " + a;
    EXPECT_EQ(status, std::optional<int>(0)) << line << ": " << test_support::read_file(out / "out");
}

// Keys the user types, as the window system gives them to the window with
// the focus.
void type_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"key", "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    xdotool(args);
}

// The drawing window started on the window manager's screen and active,
// with "5a" typed into "X 角度", which refuses it.
struct RefusingField {
    explicit RefusingField(const char* name) : app_dir{name}, start(app_dir) {
        [&] {
            ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
            drawing = start.host.window(f);
            ASSERT_TRUE(drawing);
            settled_frame(drawing, QGuiApplication::primaryScreen()->availableGeometry());
            f.activate();
            ASSERT_TRUE(handled_until([&] { return QApplication::activeWindow() == drawing; }, 10000));
            ASSERT_TRUE(f.x_sl_ang.set_focus());
            f.x_sl_ang.set_sel_start(0);
            f.x_sl_ang.set_sel_length(static_cast<int>(f.x_sl_ang.text().size()));
            type_keys({"5", "a"});
            ASSERT_TRUE(handled_until([&] { return f.x_sl_ang.text() == "5a"; }, 10000));
        }();
    }
    test::ProgramFolder app_dir;
    test::OnScreenStart start;
    Form1& f = start.form1;
    qtbind::FormWindow* drawing = nullptr;
};

// "5a" in "X 角度", then a menu of the bar opened by its access key: one box,
// answered by Return; the menu stays shut and the keys typed next go to the
// field, with no menu opened again by Down or Return.
TEST(UnderWindowManager, AMenuRefusedByItsAccessKeyLeavesTheKeysInTheField) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    RefusingField scene("wm_menu_keys");
    if (::testing::Test::HasFatalFailure()) return;
    Form1& f = scene.f;
    qtbind::FormWindow* drawing = scene.drawing;
    std::vector<std::string> said;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !framed(box) || !box->isActiveWindow() || said.size() > 10) return;
        said.push_back(box->text().toStdString());
        user.stop();
        type_keys({"Return"});
        user.start(10);
    });
    user.start(10);
    const auto back = [&] {
        return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
               QApplication::activeWindow() == drawing;
    };
    for (const char* key : {"alt+v", "alt+f"}) {
        SCOPED_TRACE(key);
        said.clear();
        type_keys({key});
        EXPECT_TRUE(handled_until([&] { return !said.empty() && back(); }, 20000));
        type_keys({"End", "BackSpace", "7"});
        EXPECT_TRUE(handled_until([&] { return f.x_sl_ang.text() == "57"; })) << f.x_sl_ang.text();
        type_keys({"BackSpace", "a", "Down"});
        EXPECT_TRUE(handled_until([&] { return f.x_sl_ang.text() == "5a"; })) << f.x_sl_ang.text();
        EXPECT_EQ(said.size(), 1u);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), drawing->widget(f.x_sl_ang));
    }
    user.stop();
}

// The presses and releases of Return the program's windows receive, its
// repeats among them (however the window system sends them).
struct ReturnCount : QObject {
    ReturnCount() { qApp->installEventFilter(this); }
    ~ReturnCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && watched->isWindowType() &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
            ++(e->type() == QEvent::KeyPress ? presses : releases);
        return false;
    }
    int presses = 0, releases = 0;
};

// "5a" in "X 角度" and Return held down: the boxes of the refusal as the
// user meets them. On the first, once the held Return has repeated, `first`
// acts and says whether the box went; any later box is answered by its
// button. The user's acts run until no box is left.
struct HeldReturnOnTheBox {
    explicit HeldReturnOnTheBox(const std::function<void(QMessageBox*)>& first) {
        QObject::connect(&user, &QTimer::timeout, [this, first] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !framed(box) || !box->isActiveWindow()) return;
            said.push_back(box->text().toStdString());
            user.stop();
            if (said.size() > 1) {
                box->defaultButton()->click();
                return;
            }
            EXPECT_TRUE(handled_until([&] { return returns.presses >= 3; }, 10000)) << "the held Return did not repeat";
            first(box);
            answered = handled_until([&] { return !box->isVisible(); }, 5000);
            if (box->isVisible()) box->defaultButton()->click();
            user.start(10);
        });
        user.start(10);
        xdotool({"keydown", "Return"});
        handled_until([&] { return !said.empty() && !QApplication::activeModalWidget(); }, 30000);
    }
    ~HeldReturnOnTheBox() { user.stop(); }

    ReturnCount returns;
    QTimer user;
    std::vector<std::string> said;
    bool answered = false;
};

// The user goes to another program with Return still down and lets it go
// there; back on the box, the Return he presses answers it, though the
// window system marks it a repeat (the program never saw the key go up).
TEST(UnderWindowManager, AKeyLetGoInAnotherProgramActsWhenPressedAgain) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    RefusingField scene("wm_key_elsewhere");
    if (::testing::Test::HasFatalFailure()) return;
    test::TempDir other_dir("lmx_wm_other");
    std::optional<ChildProcess> other;
    HeldReturnOnTheBox user([&](QMessageBox* box) {
        other.emplace("xmessage", std::vector<std::string>{"-title", "lmx_other", "another program"}, other_dir.path(),
                      std::vector<std::string>{}, other_dir / "out");
        xdotool({"search", "--sync", "--name", "lmx_other", "windowactivate", "--sync"});
        handled_until([&] { return !box->isActiveWindow(); }, 10000);
        xdotool({"keyup", "Return"});
        box->activateWindow();
        handled_until([&] { return box->isActiveWindow(); }, 10000);
        type_keys({"Return"});
    });
    EXPECT_TRUE(user.answered) << "the Return on the box was taken for a repeat";
    EXPECT_EQ(user.said.size(), 1u);
    EXPECT_TRUE(scene.f.x_sl_ang.has_focus());
}

// On the box he lets Return go and presses it again at once (a loaded
// server stamps both at one time, as it does keys a program sends): the
// press answers the box. Held on, it brings no other box.
TEST(UnderWindowManager, AKeyLetGoAndPressedAgainAtOnceAnswersTheBox) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    RefusingField scene("wm_key_again");
    if (::testing::Test::HasFatalFailure()) return;
    HeldReturnOnTheBox user([](QMessageBox*) {
        xdotool({"keyup", "--delay", "0", "Return", "keydown", "--delay", "0", "Return"});
    });
    // Held on in the window until it has repeated there, then let go.
    const int presses = user.returns.presses;
    EXPECT_TRUE(handled_until([&] { return user.returns.presses >= presses + 2; }, 10000)) << "no repeat after the box";
    const int releases = user.returns.releases;
    xdotool({"keyup", "Return"});
    handled_until([&] { return user.returns.releases > releases && !QApplication::activeModalWidget(); }, 10000);
    EXPECT_TRUE(user.answered) << "the Return pressed again on the box was taken for a repeat";
    EXPECT_EQ(user.said.size(), 1u);
    EXPECT_TRUE(scene.f.x_sl_ang.has_focus());
}

// A box of the drawing program up over its window, active; `on_box` acts
// on it once it has the keyboard, then the box is answered by its button if
// it is still up. Whether the box went by the act.
bool act_on_a_box(test::OnScreenStart& start, const std::function<void(QMessageBox*)>& on_box) {
    bool acted = false, went = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (acted || !box || !framed(box)) return;
        acted = true;
        user.stop();
        if (!box->isActiveWindow()) box->activateWindow();
        EXPECT_TRUE(handled_until([&] { return box->isActiveWindow(); }, 10000)) << "the box did not take the keyboard";
        on_box(box);
        went = handled_until([&] { return !box->isVisible(); }, 5000);
        if (box->isVisible()) box->defaultButton()->click();
    });
    user.start(10);
    test_support::in_program_loop([&] { start.app.msg_box("未出力の図形があります。"); });
    EXPECT_TRUE(acted) << "no box came";
    return went;
}

// Return held down in another program when a box takes the keyboard (a
// second start of the program over the first one's window): its repeats
// answer nothing, however many; let go and pressed on the box, it answers.
TEST(UnderWindowManager, AKeyHeldInAnotherProgramAnswersNoBox) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    test::ProgramFolder app_dir{"wm_key_held_over"};
    test::OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    test::TempDir other_dir("lmx_wm_other");
    ChildProcess other("xmessage", {"-title", "lmx_other", "another program"}, other_dir.path(), {}, other_dir / "out");
    xdotool({"search", "--sync", "--name", "lmx_other", "windowactivate", "--sync"});
    ASSERT_TRUE(handled_until([] { return !QApplication::activeWindow(); }, 10000));
    xdotool({"keydown", "Return"});
    ReturnCount returns;
    bool stayed = false;
    const bool went = act_on_a_box(start, [&](QMessageBox* box) {
        handled_until([&] { return returns.presses >= 3 || !box->isVisible(); }, 10000);
        stayed = returns.presses >= 3 && box->isVisible();
        xdotool({"keyup", "Return"});
        type_keys({"Return"});
    });
    EXPECT_TRUE(stayed) << "the Return held in another program answered the box";
    EXPECT_TRUE(went) << "the Return pressed on the box did not answer it";
    other.stop();
}

// Return as a program sends it to `window` (the server's keyboard does not
// move): pressed, or let go. The key code is Return's on the test's screen.
void send_return(QWidget* window, bool press) {
    const auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x && x->connection());
    xcb_connection_t* c = x->connection();
    xcb_key_press_event_t e{};
    e.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    e.detail = 36;
    e.time = XCB_CURRENT_TIME;
    e.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    e.event = static_cast<xcb_window_t>(window->winId());
    e.same_screen = 1;
    xcb_send_event(c, 0, e.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

// A Return a program sends to a box, which goes at the press, its release
// never sent: the next Return, from the keyboard or sent too, answers the
// next box (the key map has the key up, whatever the program's record).
TEST(UnderWindowManager, AReturnWhoseReleaseNeverCameLeavesTheNextOneFresh) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    test::ProgramFolder app_dir{"wm_key_unreleased"};
    test::OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    struct Case {
        const char* next;
        std::function<void(QMessageBox*)> press;
    };
    const Case cases[] = {
        {"from the keyboard", [](QMessageBox*) { type_keys({"Return"}); }},
        {"sent", [](QMessageBox* box) {
             send_return(box, true);
             send_return(box, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        EXPECT_TRUE(act_on_a_box(start, [](QMessageBox* box) { send_return(box, true); }));
        EXPECT_TRUE(act_on_a_box(start, c.press)) << "the next Return was taken for a repeat";
    }
}

// What an X program says of the window `id` (xwininfo, xprop).
std::string x_says(const char* program, const std::vector<std::string>& args) {
    test::TempDir dir("wm_x");
    const fs::path out = dir / "out";
    ChildProcess p(program, args, dir.path(), {}, out);
    p.wait(20000);
    return test_support::read_file(out);
}

int number_after(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    return at == std::string::npos ? INT_MIN : std::atoi(text.c_str() + at + label.size());
}

// The place xwininfo gives of a window (the root: the screen), in the
// screen's own pixels.
QRect x_place(const std::vector<std::string>& which) {
    const std::string info = x_says("xwininfo", which);
    const int x = number_after(info, "Absolute upper-left X:"), y = number_after(info, "Absolute upper-left Y:");
    const int width = number_after(info, "Width:"), height = number_after(info, "Height:");
    if (x == INT_MIN || y == INT_MIN || width == INT_MIN || height == INT_MIN) return {};
    return QRect(x, y, width, height);
}

// The outer place of a shown window in the screen's pixels, as the window
// manager framed it (its frame extents round the window); empty when
// unknown.
QRect physical_frame(const QWidget* w) {
    const std::string id = std::to_string(w->winId());
    const QRect client = x_place({"-id", id});
    const std::string extents = x_says("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
    int l = 0, r = 0, t = 0, b = 0;
    const auto eq = extents.find('=');
    if (client.isEmpty() || eq == std::string::npos ||
        std::sscanf(extents.c_str() + eq + 1, " %d , %d , %d , %d", &l, &r, &t, &b) != 4)
        return {};
    return client.marginsAdded(QMargins(l, t, r, b));
}

// The screen in its own pixels.
QRect physical_screen() { return x_place({"-root"}); }

// Where a framed window's title-bar buttons (minimise, maximise, close) are:
// the right end of its title bar, as wide as four buttons, each as wide as
// the title bar is high.
QRect title_buttons(const QRect& frame, const QRect& client) {
    const int title = client.top() - frame.top();
    return QRect(frame.right() + 1 - 4 * title, frame.top(), 4 * title, title);
}

// Started with a drawing and no settings, at any scale on any screen: the
// palette's first place and the dialogs land whole, in the screen's own
// pixels, and leave the drawing window's title-bar buttons free where the
// screen has room beside them.
TEST(UnderWindowManager, FirstPlacesLeaveTheTitleBarButtonsFree) {
    const char* scale = std::getenv(kChildScale);
    if (!scale) GTEST_SKIP() << "runs on the window manager's screen only";
    test::ProgramFolder app_dir{"wm_first"};
    test::OnScreenStart start(app_dir, test::fixture("ver6.lx6").string());
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = physical_screen();
    const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    qtbind::FormWindow* palette = start.host.window(start.palette);
    settled_frame(palette, area);
    Form1& f = start.form1;
    handled_until([&] { return start.host.window(f) && framed(start.host.window(f)); });
    qtbind::FormWindow* win = start.host.window(f);
    ASSERT_TRUE(win);
    settled_frame(win, area);
    // Placed again once both are framed: looked at when they stand still.
    QRect pal, drawing, client;
    handled_until([&] {
        const QRect p = physical_frame(palette), d = physical_frame(win);
        const bool still = p == pal && d == drawing && !p.isEmpty();
        pal = p;
        drawing = d;
        return still;
    }, 10000);
    client = x_place({"-id", std::to_string(win->winId())});
    const QRect buttons = title_buttons(drawing, client);
    const std::string shot = test_support::shot_path("wm_first_place_" + size + "_" + scale + ".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(shot));
    std::printf("%s scale %s: palette %s, drawing window %s, its title-bar buttons %s (screen pixels)\n", size.c_str(),
                scale, rect_text(pal).c_str(), rect_text(drawing).c_str(), rect_text(buttons).c_str());
    EXPECT_TRUE(screen.contains(pal)) << "palette " << rect_text(pal);
    EXPECT_TRUE(screen.contains(drawing)) << "drawing window " << rect_text(drawing);
    EXPECT_FALSE(pal.intersects(buttons)) << "palette " << rect_text(pal) << " over " << rect_text(buttons);

    // The dialogs asked from the drawing window, as the window manager
    // frames them.
    const auto dialog_frame = [&](const char* name, const std::function<void()>& open) {
        QRect got;
        look_at_dialog(open, 50, "wm_first_" + std::string(name) + "_" + size + "_" + scale + ".png", [&](QWidget* w) {
            const QRect now = physical_frame(w);
            const bool still = now == got;  // looked at once it stands still
            got = now;
            return still;
        });
        std::printf("%s scale %s: %s %s\n", size.c_str(), scale, name, rect_text(got).c_str());
        EXPECT_TRUE(screen.contains(got)) << name << " " << rect_text(got);
        // Clear of the buttons when the screen has room beside, above or below them.
        const bool room = screen.right() - buttons.right() >= got.width() || buttons.left() - screen.left() >= got.width() ||
                          screen.bottom() - buttons.bottom() >= got.height() || buttons.top() - screen.top() >= got.height();
        if (room) EXPECT_FALSE(got.intersects(buttons)) << name << " " << rect_text(got) << " over " << rect_text(buttons);
    };
    dialog_frame("settings", [&] { f.cmd_setting(); });
    dialog_frame("question", [&] {
        f.activate();
        start.app.msg_box("未出力の図形があります。終了しますか？", forms::MsgButtons::YesNo);
    });
}

// A click of the user's on the middle of `w`, through the window system.
void click_on(const QWidget* w) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

// The number on line `line` of a settings file; INT_MIN when it has none.
int number_on_line(const fs::path& file, int line) {
    std::istringstream in(test_support::read_file(file));
    std::string text;
    for (int n = 1; n <= line; ++n)
        if (!std::getline(in, text)) return INT_MIN;
    return text.empty() ? INT_MIN : std::atoi(text.c_str());
}

// How the user answers the box that says the folder is not remembered.
enum class BoxAnswer { click, return_as_it_takes_the_keyboard };

// Once armed, presses Return down when the window system gives the keyboard
// to a message box and before the program has handled that: the server's
// word on the keys then has Return down though its press is still on its
// way. Return goes up again, at the latest when this goes.
struct ReturnAtABoxsFocus : QAbstractNativeEventFilter {
    bool armed = false;
    bool down = false;
    QPointer<QMessageBox> box;  // the box it went down for, and what it said
    std::string said;
    test::TempDir out{"lmx_wm_return"};

    ReturnAtABoxsFocus() { qApp->installNativeEventFilter(this); }
    ~ReturnAtABoxsFocus() override {
        qApp->removeNativeEventFilter(this);
        let_go();
    }
    void let_go() {
        armed = false;
        if (!down) return;
        ChildProcess key("xdotool", {"keyup", "Return"}, out.path(), {}, out / "keyup.out");
        EXPECT_EQ(key.wait(20000), std::optional<int>(0)) << test_support::read_file(out / "keyup.out");
        down = false;
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!armed || down || type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_FOCUS_IN) return false;
        const auto* in = reinterpret_cast<const xcb_focus_in_event_t*>(e);
        if (in->mode != XCB_NOTIFY_MODE_NORMAL || !(box = a_box(in->event))) return false;
        said = box->text().toStdString();
        ChildProcess key("xdotool", {"keydown", "Return"}, out.path(), {}, out / "keydown.out");
        EXPECT_EQ(key.wait(20000), std::optional<int>(0)) << test_support::read_file(out / "keydown.out");
        down = true;
        return false;
    }
    static QMessageBox* a_box(xcb_window_t window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && w->internalWinId() == window)
                return box;
        return nullptr;
    }
};

// Started in a folder whose name the settings file cannot hold, with a
// drawing of that folder on its command line: "開く" and the same drawing
// chosen in the file dialog make it the last folder, said once not to be
// remembered; a colour picked in the colour list takes, and "終了" (its
// question answered "はい") ends the program with the colour stored. Started
// again, the colour list shows it. The box is answered by a click, or by
// Return pressed just as it takes the keyboard.
TEST(UnderWindowManager, InAFolderTheSettingsCannotNameAColourPickedIsKeptAndTheEndEnds) {
    if (!std::getenv(kChildScale)) GTEST_SKIP() << "runs on the window manager's screen only";
    // A name Shift-JIS cannot hold, and one with a line break; the box
    // clicked, or answered by Return.
    struct Road {
        const char* name;
        BoxAnswer answer;
    };
    const BoxAnswer by_return = BoxAnswer::return_as_it_takes_the_keyboard;
    for (const Road& road : {Road{"café 😀", BoxAnswer::click}, Road{"改行\nのフォルダ", BoxAnswer::click},
                             Road{"café 😀", by_return}, Road{"改行\nのフォルダ", by_return}}) {
        const char* name = road.name;
        const BoxAnswer answer = road.answer;
        SCOPED_TRACE(std::string(name) + (answer == by_return ? ", the box answered by Return" : ", the box clicked"));
        test::ProgramFolder app_dir{"wm_folder_name"};
        const fs::path folder = app_dir / name;
        fs::create_directories(folder);
        fs::copy_file(test::fixture("ver6.lx6"), folder / "drawing.lx6");
        const fs::path mnu = app_dir / "LUMAREX6.MNU";
        test::ScopedCwd cwd(folder);
        std::vector<std::string> said;
        bool ended = false;
        ReturnAtABoxsFocus keys;
        {
            test::OnScreenStart start(app_dir, (folder / "drawing.lx6").string());
            ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
            start.host.on_quit = [&] { ended = true; };
            Form1& f = start.form1;
            handled_until([&] { return start.host.window(f) && framed(start.host.window(f)); });
            qtbind::FormWindow* drawing = start.host.window(f);
            ASSERT_TRUE(drawing);
            settled_frame(drawing, QGuiApplication::primaryScreen()->availableGeometry());
            ASSERT_GT(start.prog->fig.fix_cnt[0], 0);
            const fs::file_time_type written = fs::last_write_time(mnu);

            // The user: in the file dialog the drawing and its OK; the
            // folder's box answered as the test says; "はい" to a question,
            // OK to any other box.
            QTimer user;
            std::optional<ChildProcess> activate;  // the box given the keyboard, when the window manager did not
            int unfocused = 0;
            QObject::connect(&user, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    // The box Return went down for, or is to go down for, is left to it.
                    if (!framed(box) || box == keys.box) return;
                    if (keys.armed && !keys.down) {
                        if (!activate && ++unfocused > 100)
                            activate.emplace("xdotool",
                                             std::vector<std::string>{"windowactivate", std::to_string(box->winId())},
                                             keys.out.path(), std::vector<std::string>{}, keys.out / "activate.out");
                        return;
                    }
                    said.push_back(box->text().toStdString());
                    QAbstractButton* yes = box->button(QMessageBox::Yes);
                    (yes ? yes : static_cast<QAbstractButton*>(box->defaultButton()))->click();
                    return;
                }
                auto* dlg = dynamic_cast<FileIO*>(start.app.find_form("FileIO"));
                if (!dlg || !dlg->visible() || !framed(start.host.window(*dlg))) return;
                user.stop();
                test::click_file(dlg->File1, "drawing.lx6");
                keys.armed = answer == by_return;
                click_on(start.host.window(*dlg)->widget(dlg->BtnOK));
                user.start(10);
            });
            user.start(10);
            f.activate();
            click_on(drawing->widget(f.BtnOpen));
            const bool answered = handled_until([&] {
                return !QApplication::activeModalWidget() && said.size() + (keys.down ? 1 : 0) == 1;
            });
            const bool went_down = keys.down;
            if (went_down) {
                keys.let_go();
                said.insert(said.begin(), keys.said);
                if (keys.box && keys.box->isVisible()) {
                    ADD_FAILURE() << "the box took the Return for a key held and stayed up";
                    keys.box->defaultButton()->click();
                    handled_until([&] { return !QApplication::activeModalWidget(); });
                }
            } else {
                EXPECT_TRUE(answered) << "the file dialog or a box is still open";
            }
            EXPECT_EQ(answer == by_return, went_down) << "the Return went down";
            EXPECT_EQ(start.prog->fig.fix_cnt[0], 8) << "the drawing opened again";
            ASSERT_EQ(said.size(), 1u);
            EXPECT_TRUE(said[0].starts_with(kDirNotKeptMsg)) << said[0];

            // The colour list: "赤" picked from its list.
            auto* colours = qobject_cast<QComboBox*>(drawing->widget(f.ImageCombo1));
            ASSERT_TRUE(colours);
            click_on(colours);
            EXPECT_TRUE(handled_until([&] { return colours->view()->isVisible(); }, 10000)) << "the list did not open";
            const QModelIndex red = colours->model()->index(3, 0);
            QWidget* items = colours->view()->viewport();
            const QPoint at = items->mapToGlobal(colours->view()->visualRect(red).center());
            xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
            EXPECT_TRUE(handled_until([&] { return start.prog->fig.cur_color == 12; }, 10000))
                << "the colour is " << start.prog->fig.cur_color;
            EXPECT_EQ(f.ImageCombo1.selected_item() ? f.ImageCombo1.selected_item()->text : "", "赤");

            // "終了".
            qtbind::FormWindow* palette = start.host.window(start.palette);
            click_on(palette->widget(start.palette.BtnEnd(start.palette.BtnEnd.lbound())));
            EXPECT_TRUE(handled_until([&] { return ended; })) << "the program runs on after 終了";
            user.stop();
            EXPECT_NE(fs::last_write_time(mnu), written) << "the settings file was not written";
        }
        EXPECT_EQ(number_on_line(mnu, 51), 12) << test_support::read_file(mnu);
        // Beside the folder's, at most the question at the end.
        for (std::size_t i = 1; i < said.size(); ++i)
            EXPECT_TRUE(said[i] == kQuitUnoutMsg || said[i] == kQuitImportedMsg) << said[i];
        EXPECT_LE(said.size(), 2u);

        // Started again: the colour list shows the colour.
        test::OnScreenStart again(app_dir, "");
        ASSERT_EQ(again.palette.start_status(), StartStatus::ok);
        again.form1.show_at_remembered();
        handled_until([&] { return again.host.window(again.form1) && framed(again.host.window(again.form1)); });
        EXPECT_EQ(again.prog->fig.cur_color, 12);
        EXPECT_EQ(again.form1.ImageCombo1.selected_item() ? again.form1.ImageCombo1.selected_item()->text : "", "赤");
    }
}

// ---- The starting half ----

// Runs the measuring half `filter` on `screen` at `scale` and prints what it
// said; it must pass.
void measure_at(const WindowManagerScreen& screen, const fs::path& root, const char* filter, const char* scale) {
    SCOPED_TRACE(scale);
    std::vector<std::string> env = screen.env();
    env.push_back(std::string(kChildScale) + "=" + scale);
    env.push_back(std::string("QT_SCALE_FACTOR=") + scale);
    const fs::path out = root / (std::string("scale-") + scale + ".out");
    ChildProcess child(fs::read_symlink("/proc/self/exe"), {std::string("--gtest_filter=") + filter}, root, env, out);
    const std::optional<int> status = child.wait(240000);
    std::printf("%s", test_support::read_file(out).c_str());
    EXPECT_EQ(status, 0) << "see the output above";
}

// Runs the measuring half `filter` at scale 1 on a screen of its own under
// a window manager, when the tools it needs are there.
void measure_on_a_screen(const char* filter, const char* tag, std::initializer_list<const char*> tools) {
    if (std::getenv(kChildScale)) GTEST_SKIP() << "the measuring half";
    for (const char* tool : tools)
        if (!on_path(tool)) GTEST_SKIP() << tool << " missing";
    test::TempDir root(tag);
    WindowManagerScreen screen(root.path());
    ASSERT_TRUE(screen.ready()) << screen.log();
    measure_at(screen, root.path(), filter, "1");
}

// A screen size and a scale: each pair is a test of its own, on a screen of
// its own under a window manager of its own.
struct SizeAndScale {
    const char* size;
    const char* scale;
};
void PrintTo(const SizeAndScale& s, std::ostream* os) { *os << s.size << " at scale " << s.scale; }

std::string size_and_scale_name(const ::testing::TestParamInfo<SizeAndScale>& info) {
    std::string name = std::string(info.param.size) + "_at_" + info.param.scale;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

class ScaledScreen : public ::testing::TestWithParam<SizeAndScale> {
 protected:
    // Runs the measuring half `filter` at the scale on a screen of the size.
    void measure(const char* filter, const char* tag) {
        test::TempDir root(tag);
        // Declared after the folder: stopped before it goes.
        WindowManagerScreen screen(root.path(), GetParam().size);
        ASSERT_TRUE(screen.ready()) << screen.log();
        measure_at(screen, root.path(), filter, GetParam().scale);
    }
};

class OneScreenAtEveryScale : public ScaledScreen {};
class TwoScreensAtEveryScale : public ScaledScreen {};

INSTANTIATE_TEST_SUITE_P(WindowManager, OneScreenAtEveryScale,
                         ::testing::Values(SizeAndScale{"1920x1080", "1"}, SizeAndScale{"1920x1080", "1.25"},
                                           SizeAndScale{"1920x1080", "1.5"}, SizeAndScale{"1920x1080", "2"}),
                         size_and_scale_name);
INSTANTIATE_TEST_SUITE_P(WindowManager, TwoScreensAtEveryScale,
                         ::testing::Values(SizeAndScale{"1920x1080", "1"}, SizeAndScale{"1920x1080", "1.25"},
                                           SizeAndScale{"1920x1080", "1.5"}, SizeAndScale{"1920x1080", "2"},
                                           SizeAndScale{"1366x768", "1"}, SizeAndScale{"1366x768", "1.25"},
                                           SizeAndScale{"1366x768", "1.5"}, SizeAndScale{"1366x768", "2"}),
                         size_and_scale_name);

TEST_P(OneScreenAtEveryScale, EveryWindowLandsWhole) {
    if (std::getenv(kChildScale)) GTEST_SKIP() << "the measuring half";
    if (!on_path("Xvfb") || !on_path("openbox") || !on_path("xprop")) GTEST_SKIP() << "Xvfb, openbox or xprop missing";
    measure("UnderWindowManager.WindowsLandWhole*", "lmx_wm");
}

TEST(WindowManager, AQuestionMinimizedComesBack) {
    measure_on_a_screen("UnderWindowManager.AQuestionMinimized*", "lmx_wm_minimized",
                        {"Xvfb", "openbox", "xprop", "xdotool"});
}

TEST(WindowManager, AMenuRefusedByItsAccessKeyLeavesTheKeysInTheField) {
    measure_on_a_screen("UnderWindowManager.AMenuRefusedByItsAccessKey*", "lmx_wm_menu_keys",
                        {"Xvfb", "openbox", "xprop", "xdotool"});
}

TEST(WindowManager, AKeyLetGoInAnotherProgramActsWhenPressedAgain) {
    measure_on_a_screen("UnderWindowManager.AKeyLetGoInAnotherProgram*", "lmx_wm_key_elsewhere",
                        {"Xvfb", "openbox", "xprop", "xdotool", "xmessage"});
}

TEST(WindowManager, AKeyLetGoAndPressedAgainAtOnceAnswersTheBox) {
    measure_on_a_screen("UnderWindowManager.AKeyLetGoAndPressedAgain*", "lmx_wm_key_again",
                        {"Xvfb", "openbox", "xprop", "xdotool"});
}

TEST(WindowManager, AKeyHeldInAnotherProgramAnswersNoBox) {
    measure_on_a_screen("UnderWindowManager.AKeyHeldInAnotherProgram*", "lmx_wm_key_held_over",
                        {"Xvfb", "openbox", "xprop", "xdotool", "xmessage"});
}

TEST(WindowManager, AReturnWhoseReleaseNeverCameLeavesTheNextOneFresh) {
    measure_on_a_screen("UnderWindowManager.AReturnWhoseReleaseNeverCame*", "lmx_wm_key_unreleased",
                        {"Xvfb", "openbox", "xprop", "xdotool"});
}

TEST(WindowManager, InAFolderTheSettingsCannotNameAColourPickedIsKeptAndTheEndEnds) {
    measure_on_a_screen("UnderWindowManager.InAFolderTheSettingsCannotName*", "lmx_wm_folder_name",
                        {"Xvfb", "openbox", "xprop", "xdotool"});
}

TEST_P(TwoScreensAtEveryScale, FirstPlacesLeaveTheTitleBarButtonsFree) {
    if (std::getenv(kChildScale)) GTEST_SKIP() << "the measuring half";
    if (!on_path("Xvfb") || !on_path("openbox") || !on_path("xprop") || !on_path("xwininfo"))
        GTEST_SKIP() << "Xvfb, openbox, xprop or xwininfo missing";
    measure("UnderWindowManager.FirstPlaces*", "lmx_wm_first");
}

TEST_P(TwoScreensAtEveryScale, StartedAnyWayEveryWindowLandsWhole) {
    if (std::getenv(kChildScale)) GTEST_SKIP() << "the measuring half";
    if (!on_path("Xvfb") || !on_path("openbox") || !on_path("xprop") || !on_path("xwininfo"))
        GTEST_SKIP() << "Xvfb, openbox, xprop or xwininfo missing";
    measure("UnderWindowManager.StartedAnyWay*", "lmx_wm_start");
}

}  // namespace
}  // namespace lmx
