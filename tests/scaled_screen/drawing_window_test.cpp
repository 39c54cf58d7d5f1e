// The drawing program on a screen shown at twice its scale (QT_SCALE_FACTOR=2:
// the 1920 x 1080 pixels hold 960 x 540 of the windows' units), smaller than
// the drawing window's designed size: every window fits the screen, every
// control on it whole and clear of the controls it is designed clear of.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/forms/controls.h"
#include "platform/qt/form_window.h"
#include "tests/main_program/main_window/on_screen_start.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

// Set before the program's one QApplication is made.
const bool kScaled = qputenv("QT_SCALE_FACTOR", "2");

struct Shown {
    const forms::Control* control;
    QRect twips;  // in its container
    QRect pixels;  // on the screen
};

// The shown controls of a form with a window, container by container.
void collect(qtbind::FormWindow& win, forms::Container& holder, std::vector<std::vector<Shown>>& groups) {
    std::vector<Shown> here;
    for (forms::Control* c : holder.children()) {
        QWidget* w = win.widget(*c);
        // A control placed off its window on purpose stays off it.
        if (!w || !w->isVisible() || c->left() < 0 || c->top() < 0) continue;
        here.push_back({c, QRect(c->left(), c->top(), c->width(), c->height()),
                        QRect(w->mapToGlobal(QPoint(0, 0)), w->size())});
        if (auto* inner = dynamic_cast<forms::Container*>(c)) collect(win, *inner, groups);
    }
    groups.push_back(std::move(here));
}

TEST(ScaledScreen, TheProgramsWindowsFitTheScreenWithEveryControlWhole) {
    ASSERT_TRUE(kScaled);
    test::ProgramFolder app_dir{"scaled"};
    test::OnScreenStart start(app_dir);
    ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(area.height(), forms::twips_to_px(start.form1.height()));  // the screen is the smaller

    for (forms::Form* f : {static_cast<forms::Form*>(&start.form1), static_cast<forms::Form*>(&start.palette)}) {
        SCOPED_TRACE(f->name());
        qtbind::FormWindow* win = start.host.window(*f);
        ASSERT_TRUE(win && win->isVisible());
        // A window system may frame the window a while after its show.
        for (int i = 0; i < 200 && !area.contains(win->frameGeometry()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(area.contains(win->frameGeometry()))
            << win->frameGeometry().x() << "," << win->frameGeometry().y() << " "
            << win->frameGeometry().width() << "x" << win->frameGeometry().height();
        std::vector<std::vector<Shown>> groups;
        collect(*win, *f, groups);
        for (const auto& group : groups) {
            for (std::size_t i = 0; i < group.size(); ++i) {
                const Shown& a = group[i];
                EXPECT_TRUE(area.contains(a.pixels)) << a.control->name();
                EXPECT_FALSE(a.pixels.isEmpty()) << a.control->name();
                for (std::size_t k = i + 1; k < group.size(); ++k) {
                    const Shown& b = group[k];
                    if (!a.twips.intersects(b.twips))
                        EXPECT_FALSE(a.pixels.intersects(b.pixels)) << a.control->name() << " " << b.control->name();
                }
            }
        }
    }

    // The screen as the user sees it.
    QImage screen(area.size(), QImage::Format_RGB32);
    screen.fill(QColor(60, 90, 120));
    QPainter p(&screen);
    for (forms::Form* f : {static_cast<forms::Form*>(&start.form1), static_cast<forms::Form*>(&start.palette)})
        if (qtbind::FormWindow* w = start.host.window(*f)) p.drawPixmap(w->geometry().topLeft(), w->grab());
    p.end();
    const std::string path = test_support::shot_path("lumarex6_scaled_screen.png");
    screen.save(QString::fromStdString(path));
    std::printf("picture: %s\n", path.c_str());
}

}  // namespace
}  // namespace lmx
