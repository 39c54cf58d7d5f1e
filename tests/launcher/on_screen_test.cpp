// The launcher's windows on a (offscreen) window system: built with their
// captions and colour, and pictures of them saved for a look.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/pictures.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "tests/launcher/launcher_test_util.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx::launcher::test {
namespace {

using test_support::qt_app;

double share_of(const QImage& img, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff)) ++n;
    return img.width() * img.height() == 0 ? 0.0 : double(n) / (img.width() * img.height());
}

TEST_F(LauncherTest, WindowsOnScreen) {
    qt_app();
    write_lines(app_dir / "CADLINK.INI", kThreeCads);
    for (const std::string& bmp : pictures::bitmaps()) ASSERT_TRUE(pictures::write(app_dir, bmp));
    write_lines(app_dir / "LMX6.MNU", {" -90000", " 90000", " 0", " 0", " 0"});  // a place off every screen
    app = std::make_unique<forms::Application>("Lmx6_Menu", &clock);
    qtbind::QtHost host(*app);
    host.on_quit = [] {};
    app->set_prompter(&app->script());  // the windows are real, the modal runs scripted
    make();
    Launcher& L = *launcher;

    struct Shot {
        std::string name;
        QImage image;
        QString title;
        QRect place;
    };
    std::vector<Shot> shots;
    QFontInfo version_font{QFont()};
    QWidget* link = nullptr;
    auto take = [&](forms::Form& f) {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        qtbind::FormWindow* w = host.window(f);
        ASSERT_NE(w, nullptr) << f.name();
        shots.push_back({f.name(), w->grab().toImage(), w->windowTitle(), w->frameGeometry()});
        if (&f == &L.version) version_font = QFontInfo(w->widget(L.version.LblVersion)->font());
        if (&f == &L.support) link = w->widget(L.support.LblURL(0));
    };

    script().run_form("LmxSplash", [&](forms::Form& f) {
        take(f);
        app->timers().advance(2000);
    });
    L.menu.load();
    ASSERT_TRUE(L.menu.loaded());
    L.menu.show();
    take(L.menu);
    L.menu.move({3000, 2250, L.menu.width(), L.menu.height()});  // room around it for its dialogs

    for (forms::Form* dialog : std::initializer_list<forms::Form*>{&L.version, &L.update, &L.support, &L.ext_connect}) {
        script().run_form(dialog->name(), [&](forms::Form& f) {
            take(f);
            f.unload();
        });
        dialog->show_modal();
    }
    ASSERT_EQ(shots.size(), 6u);

    const std::string dir = test_support::shot_path("");
    for (const Shot& s : shots) {
        const std::string file = dir + "launcher_" + s.name + ".png";
        s.image.save(QString::fromStdString(file));
        std::printf("picture: %s\n", file.c_str());
    }
    EXPECT_EQ(shots[1].title.toStdString(), kMenuCaption);

    // The picture-only association button and the pictured buttons show their pictures.
    EXPECT_EQ(L.ext_connect.BtnKanren.caption(), "");
    for (const forms::CommandButton* b : {&L.ext_connect.BtnKanren, &L.menu.BtnTutori, &L.menu.BtnVersion})
        EXPECT_TRUE(fs::is_regular_file(b->picture().file)) << b->name();
    EXPECT_TRUE(fs::is_regular_file(L.menu.Image1.picture().file));  // the title
    auto* tutorial = dynamic_cast<QPushButton*>(host.window(L.menu)->widget(L.menu.BtnTutori));
    ASSERT_NE(tutorial, nullptr);
    EXPECT_FALSE(tutorial->icon().isNull());
    EXPECT_EQ(shots[2].title.toStdString(), "ﾊﾞｰｼﾞｮﾝ情報／ｱｯﾌﾟﾃﾞｰﾄ設定");
    EXPECT_EQ(shots[3].title.toStdString(), "Tindrelソフトウェアのライブアップデート");
    EXPECT_EQ(shots[4].title.toStdString(), "サポート情報");
    EXPECT_EQ(shots[5].title.toStdString(), "拡張子関連づけ");
    EXPECT_EQ(shots[1].image.width(), forms::twips_to_px(3750));
    EXPECT_EQ(shots[1].image.height(), forms::twips_to_px(5385));
    EXPECT_GT(share_of(shots[1].image, qRgb(210, 209, 200)), 0.2);  // the launcher's background
    EXPECT_GT(share_of(shots[0].image, qRgb(255, 255, 255)), 0.5);  // the splash picture

    // Every window on the screen: the menu at its designed place, the splash
    // in the middle of the screen, the dialogs in the middle of the menu
    // (moved to 200, 150).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Shot& s : shots) EXPECT_TRUE(screen.contains(s.place)) << s.name;
    EXPECT_EQ(shots[1].place.topLeft(), QPoint(0, 0));
    EXPECT_LE((shots[0].place.center() - screen.center()).manhattanLength(), 4);
    for (std::size_t i = 2; i < shots.size(); ++i)
        EXPECT_LE((shots[i].place.center() - shots[1].place.center() - QPoint(200, 150)).manhattanLength(), 4)
            << shots[i].name;

    // The version dialog's font; the support dialog's links look like links.
    EXPECT_EQ(version_font.pixelSize(), 15);  // 11.25 points
    if (QFontDatabase::hasFamily("IPAPGothic")) {
        EXPECT_EQ(version_font.family(), "IPAPGothic");
    }
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    L.menu.unload();
    QCoreApplication::processEvents();
}

// The launcher's windows for a test of its keys: real, the modal ones run
// from the script.
class OnScreenKeys : public LauncherTest {
protected:
    void SetUp() override {
        qt_app();
        write_lines(app_dir / "CADLINK.INI", kThreeCads);
        for (const std::string& bmp : pictures::bitmaps()) ASSERT_TRUE(pictures::write(app_dir, bmp));
        app = std::make_unique<forms::Application>("Lmx6_Menu", &clock);
        host.emplace(*app);
        host->on_quit = [] {};
        app->set_prompter(&app->script());
        start();
        ASSERT_TRUE(launcher->menu.loaded());
        launcher->menu.show();
        settle();
    }
    void TearDown() override {
        launcher->menu.unload();
        QCoreApplication::processEvents();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // One key as the user presses it, at the widget that has the focus.
    static void press(Qt::Key key, const QString& text = {}) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(at, &down);
        settle();
    }
    QWidget* widget(forms::Form& f, const forms::Control& c) { return host->window(f)->widget(c); }
    // The command buttons of a form drawn as its default one.
    std::vector<std::string> drawn_default(forms::Form& f) {
        std::vector<std::string> out;
        for (forms::Control* c : f.controls())
            if (auto* b = qobject_cast<QPushButton*>(widget(f, *c)); b && b->isDefault()) out.push_back(c->name());
        return out;
    }

    std::optional<qtbind::QtHost> host;
};

// In the version dialog "戻る" has the focus and looks the default button,
// and Return presses it, also when the update controls before it are off.
// The focus moved to another button makes that one the one that looks the
// default and that Return presses.
TEST_F(OnScreenKeys, ReturnPressesTheButtonThatLooksTheDefault) {
    Launcher& L = *launcher;
    for (const bool per_user : {true, false}) {
        SCOPED_TRACE(per_user ? "update controls off" : "update controls on");
        L.st.work_redirect = per_user ? -1 : 0;
        L.st.vista_flag = 0;
        script().run_form("Version", [&](forms::Form& f) {
            settle();
            EXPECT_EQ(QApplication::focusWidget(), widget(f, L.version.BtnOK));
            EXPECT_EQ(drawn_default(f), std::vector<std::string>{"BtnOK"});
            press(Qt::Key_Return, "\r");
            EXPECT_FALSE(f.loaded());
        });
        L.version.show_modal();
        EXPECT_EQ(script().pending(), 0);
    }

    bool support_shown = false;
    script().run_form("Version", [&](forms::Form& f) {
        settle();
        widget(f, L.version.BtnSupport)->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_EQ(drawn_default(f), std::vector<std::string>{"BtnSupport"});
        script().run_form("Support", [&](forms::Form& support) {
            support_shown = true;
            support.unload();
        });
        press(Qt::Key_Return, "\r");
        EXPECT_TRUE(f.loaded());
        f.unload();
    });
    L.version.show_modal();
    EXPECT_TRUE(support_shown);
    EXPECT_EQ(script().pending(), 0);

    // "サポート情報" opens with its "OK" focused and drawn the default one.
    script().run_form("Support", [&](forms::Form& f) {
        settle();
        EXPECT_EQ(QApplication::focusWidget(), widget(f, L.support.BtnOK));
        EXPECT_EQ(drawn_default(f), std::vector<std::string>{"BtnOK"});
        press(Qt::Key_Return, "\r");
        EXPECT_FALSE(f.loaded());
        if (f.loaded()) f.unload();
    });
    L.support.show_modal();
    EXPECT_EQ(script().pending(), 0);
}

// Escape closes the version dialog and the support dialog.
TEST_F(OnScreenKeys, EscapeClosesTheDialogs) {
    Launcher& L = *launcher;
    for (forms::Form* dialog : std::initializer_list<forms::Form*>{&L.version, &L.support}) {
        SCOPED_TRACE(dialog->name());
        script().run_form(dialog->name(), [&](forms::Form& f) {
            settle();
            press(Qt::Key_Escape, "\x1b");
            EXPECT_FALSE(f.loaded());
        });
        dialog->show_modal();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_FALSE(dialog->loaded());
    }
}

// Tab through the launcher's window: the control that has the focus shows a
// frame all round it, the icons on the start buttons too, and no other
// control shows one.
TEST_F(OnScreenKeys, TheFocusFrameIsRoundTheFocusedControlOnly) {
    LmxMenu& m = launcher->menu;
    qtbind::FormWindow* win = host->window(m);
    QApplication::setActiveWindow(win);
    settle();
    press(Qt::Key_Tab, "\t");
    // The share of dark pixels on the line just outside a widget.
    const auto framed = [win](QWidget* w) {
        const QImage shot = win->grab().toImage();
        const QRect r = QRect(w->mapTo(win, QPoint(0, 0)), w->size()).adjusted(-1, -1, 1, 1);
        int dark = 0, all = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y : {r.top(), r.bottom()}) {
                ++all;
                dark += qGray(shot.pixel(x, y)) < 100;
            }
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x : {r.left(), r.right()}) {
                ++all;
                dark += qGray(shot.pixel(x, y)) < 100;
            }
        return double(dark) / all;
    };
    std::vector<forms::Control*> stops;
    for (forms::Control* c : m.controls())
        if (QWidget* w = widget(m, *c); w && w->focusPolicy() != Qt::NoFocus) stops.push_back(c);
    std::set<std::string> reached;
    for (int i = 0; i < 2 * static_cast<int>(stops.size()); ++i) {
        QWidget* focus = QApplication::focusWidget();
        forms::Control* at = win->control_at(focus);
        ASSERT_NE(at, nullptr);
        reached.insert(at->name());
        for (forms::Control* c : stops) {
            if (c == at)
                EXPECT_GT(framed(widget(m, *c)), 0.9) << at->name() << " has the focus";
            else
                EXPECT_LT(framed(widget(m, *c)), 0.5) << c->name() << " while " << at->name() << " has the focus";
        }
        if (at->name() == "PicUtl") {
            const std::string path = test_support::shot_path("launcher_focus_icon.png");
            win->grab().save(QString::fromStdString(path));
            std::printf("picture: %s\n", path.c_str());
        }
        press(Qt::Key_Tab, "\t");
    }
    for (const char* icon : {"Picture2", "PicUtl"}) EXPECT_TRUE(reached.count(icon)) << icon;
}

}  // namespace
}  // namespace lmx::launcher::test
