// The one QApplication of a test program, made on first use (offscreen
// unless a platform is set); it lives as long as the program.
#pragma once

#include <QApplication>

namespace lmx::test_support {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "lmx_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace lmx::test_support
