// The one QApplication of a test program, made on first use (offscreen
// unless a platform is set); it lives as long as the program. The offscreen
// screen is 1920 x 1080 pixels, a common desktop (QT_SCALE_FACTOR scales it
// as it scales a real one).
#pragma once

#include <QApplication>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>

namespace lmx::test_support {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "lmx_test";
  static char platform_option[] = "-platform";
  static QByteArray platform;
  static char* argv[] = {name, nullptr, nullptr, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    QTemporaryFile screens;  // read while the application starts, removed after
    if ((asked.isEmpty() || asked == "offscreen") && screens.open()) {
      screens.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      screens.flush();
      // Named by its descriptor: Qt reads the option's path as Latin-1 and
      // cuts it at a colon or comma, which a temporary folder may hold.
      platform = "offscreen:configfile=/proc/self/fd/" + QByteArray::number(screens.handle());
      argv[1] = platform_option;
      argv[2] = platform.data();
      argc = 3;
    }
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Runs `body` in the program's event loop, lets the events it left run and
// ends the loop (the window system's automatic quit acts only while the
// program's loop runs).
inline void in_program_loop(const std::function<void()>& body) {
  QTimer::singleShot(0, [&] {
    body();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
}

}  // namespace lmx::test_support
