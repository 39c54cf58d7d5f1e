#include "platform/qt/program_prompter.h"

#include <QApplication>
#include <cstdlib>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/console_prompter.h"
#include "platform/qt/qt_host.h"

namespace lmx::qtbind {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

int run_with_prompter(int& argc, char** argv, const std::string& program,
                      const std::function<int(forms::Prompter&, MessagePump)>& body) {
  if (has_display()) {
    QApplication qapp(argc, argv);
    forms::Application app(program);
    QtHost host(app);
    return body(host.prompter(), [] { QCoreApplication::processEvents(); });
  }
  forms::ConsolePrompter prompter;
  prompter.set_default_title(program);
  return body(prompter, {});
}

}  // namespace lmx::qtbind
