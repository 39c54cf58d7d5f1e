// The toolbar window shown through the Qt binding (offscreen): its buttons
// carry their pictures and tooltips, and a screenshot is saved for a look.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QToolBar>

#include <iostream>

#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "tests/toolbar/toolbar_world.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx::draxel {
namespace {

using test_support::qt_app;

TEST(ToolbarWindow, ButtonsHaveTheirPicturesAndTooltips) {
  qt_app();
  test::TempDir dir;
  winbus::MemoryWindowSystem ws;
  forms::Application app("Draxel");
  qtbind::QtHost host(app);
  host.on_quit = [] {};
  Draxel toolbar(app, ws, dir.path(), dir.path() / "icons");
  toolbar.show();
  QCoreApplication::processEvents();

  qtbind::FormWindow* win = host.window(toolbar);
  ASSERT_NE(win, nullptr);
  auto* bar = win->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  // As the program's main sizes them: picture-only buttons, all 17 on the bar.
  bar->setIconSize(QSize(16, 16));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setMovable(false);
  bar->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; border: none; } QToolButton { padding: 1px; margin: 0px; }");
  QCoreApplication::processEvents();
  const QList<QAction*> actions = bar->actions();
  ASSERT_EQ(actions.size(), 17);
  EXPECT_EQ(actions[0]->toolTip().toStdString(), "filediaを１に戻します");
  EXPECT_EQ(actions[16]->toolTip().toStdString(), "作図ユーティリティを閉じます");
  for (QAction* a : actions) EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
  EXPECT_EQ(win->windowTitle().toStdString(), "作図ﾕｰﾃｨﾘﾃｨ (角度=30-30度)");

  for (QAction* a : actions) {
    QWidget* b = bar->widgetForAction(a);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible()) << "in the overflow: " << a->objectName().toStdString();
  }
  const std::string path = test_support::shot_path("draxel_toolbar.png");
  ASSERT_TRUE(win->grab().save(QString::fromStdString(path)));
  toolbar.BtnHit.click();
  QCoreApplication::processEvents();
  const std::string expanded = test_support::shot_path("draxel_toolbar_expanded.png");
  ASSERT_TRUE(win->grab().save(QString::fromStdString(expanded)));
  std::cout << "screenshots: " << path << " " << expanded << "\n";
}

// Balloons drawn with the count on while the user composes in the balloon
// text: each takes the text the box holds and counts on; once the preedit
// ends the box shows the count, and the commit does not put back the text
// the count started from.
TEST(ToolbarWindow, TheBalloonCountMadeWhileTheUserComposesIsNotPutBack) {
  qt_app();
  test::ToolbarWorld w;
  qtbind::QtHost host(w.app);
  host.on_quit = [] {};
  w.load();
  qtbind::FormWindow* win = host.window(*w.form);
  ASSERT_NE(win, nullptr);
  w.form->BtnHit.click();
  w.form->ChkInc.set_value(1);
  w.form->TxtM.set_text("1");
  auto* box = qobject_cast<QLineEdit*>(win->widget(w.form->TxtM));
  ASSERT_NE(box, nullptr);
  win->activateWindow();
  box->setFocus();
  QCoreApplication::processEvents();
  w.start("balloon");
  box->setCursorPosition(1);
  QInputMethodEvent preedit("ああ", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
  QCoreApplication::sendEvent(box, &preedit);
  std::vector<std::string> drawn;
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::string> out = w.sketch(test::dxf_lwpolyline({{0, 0}, {20, 3}}), 1);
    ASSERT_FALSE(out.empty());
    std::string words = out.back().substr(out.back().rfind(' ') + 1);
    std::erase(words, '\r');
    drawn.push_back(words);
    w.tick();
    w.take();
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(w.form->TxtM.text(), "3");
  // The preedit is the user's meanwhile.
  EXPECT_EQ(box->text().toStdString(), "1");
  QInputMethodEvent commit;
  commit.setCommitString("ああ");
  QCoreApplication::sendEvent(box, &commit);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.form->TxtM.text(), "3");
  EXPECT_EQ(box->text().toStdString(), "3");
}

}  // namespace
}  // namespace lmx::draxel
