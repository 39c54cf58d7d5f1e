// The user at the program's message boxes, and the parts of a scroll bar he
// presses, for tests through the real windows.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace lmx::test_support {

// Each box shown is noted, `meanwhile` runs while it is up (the user's hand
// still on what he pressed), then the box's OK is clicked unless `meanwhile`
// closed it.
struct BoxUser {
  BoxUser() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || box == seen) return;
      seen = box;
      said.push_back(box->text().toStdString());
      if (meanwhile) meanwhile(box);
      if (box->isVisible()) box->defaultButton()->click();
    });
    timer.start(0);
  }
  // Waits until a box has been shown (or a long while has passed).
  void wait_for_a_box() {
    for (int i = 0; i < 1000 && said.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  std::vector<std::string> said;
  std::function<void(QMessageBox*)> meanwhile;
  QTimer timer;
  QPointer<QMessageBox> seen;
};

// Where the style lays out `part` of the bar (an arrow, the track on either
// side of the thumb, the thumb), in the bar's pixels.
inline QRect scroll_bar_part(const QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_All;
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// The repeat a held arrow or track of a scroll bar keeps running; none once
// it stopped.
struct RepeatOf : QScrollBar {
  using QAbstractSlider::repeatAction;
};
inline QAbstractSlider::SliderAction repeat_of(const QScrollBar* bar) { return (bar->*&RepeatOf::repeatAction)(); }

}  // namespace lmx::test_support
