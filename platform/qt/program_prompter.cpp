/*
 * Picks between Qt message boxes and console prompts by whether DISPLAY or WAYLAND_DISPLAY is set
 * and non-empty. With a display, run_with_prompter builds a QApplication, a forms::Application and
 * a QtHost, then hands the body the host's prompter and a pump that processes Qt events; without
 * one, a console prompter and an empty pump.
 */
#include "platform/qt/program_prompter.h"

#include <QApplication>
#include <cstdlib>
#include <utility>

#include "platform/forms/application.h"
#include "platform/forms/console_prompter.h"
#include "platform/pictures.h"
#include "platform/proc.h"
#include "platform/qt/qt_host.h"
#include "platform/winbus.h"

namespace lmx::qtbind {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

void tell_missing_runtime_dir(forms::Prompter& ui, const std::string& program, bool pictures) {
  // Silent when the bus folder exists and, if pictures are wanted, the pictures folder too.
  if (!winbus::bus_dir().empty() && (!pictures || !lmx::pictures::folder().empty())) return;
  const std::string why = proc::runtime_dir_refusal();
  // An empty refusal text also means nothing to tell.
  if (why.empty()) return;
  forms::ConsolePrompter console;
  console.set_default_title(program);
  (has_display() ? ui : console).msg_box(why, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
}

void put_boxes_on_bus(forms::Prompter& ui) {
  // Any other prompter is left as it is.
  if (auto* qt = dynamic_cast<QtPrompter*>(&ui)) qt->set_boxes_on_bus(true);
}

int run_with_prompter(int& argc, char** argv, const std::string& program,
                      const std::function<int(forms::Prompter&, MessagePump)>& body) {
  if (has_display()) {
    // Destroyed in reverse order, the host goes before app and qapp.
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
