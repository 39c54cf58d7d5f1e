// Draxel: started by the main program and the launcher from the work folder,
// without arguments, after a "UTL" request was written into LMX_PARA.DAT.
#include <QApplication>
#include <QCoreApplication>
#include <QToolBar>
#include <memory>
#include <string>

#include "main_program/cad_exchange/link_runs.h"
#include "platform/forms/application.h"
#include "platform/pictures.h"
#include "platform/proc.h"
#include "platform/qt/form_window.h"
#include "platform/qt/program_prompter.h"
#include "platform/qt/qt_host.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "toolbar/draxel.h"

int main(int argc, char** argv) {
  lmx::text::use_utf8_character_type();
  // A second start while one runs ends at once and fails; the running one
  // goes on. A lock that cannot be made ends the start with a message.
  lmx::proc::InstanceLock lock;
  if (!lock.acquire(lmx::link_program_lock("Draxel"))) {
    if (lock.error().empty() && !lock.holder_unseen()) return 1;
    return lmx::qtbind::run_with_prompter(argc, argv, "Draxel", [&](lmx::forms::Prompter& ui, lmx::qtbind::MessagePump) {
      if (lock.holder_unseen())
        ui.msg_box(std::string(lmx::draxel::kRunningMsg) + "\r\n" + lock.unseen_holder_message(),
                   lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Exclamation);
      else
        ui.msg_box(lock.failure_message(), lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Critical);
      return 1;
    });
  }

  // Without a folder of its own it has nowhere to keep its settings.
  if (const std::string why = lmx::proc::start_dir_refusal(); !why.empty())
    return lmx::qtbind::run_with_prompter(argc, argv, "Draxel", [&](lmx::forms::Prompter& ui, lmx::qtbind::MessagePump) {
      ui.msg_box(why, lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Critical);
      return 1;
    });

  QApplication qapp(argc, argv);
  lmx::forms::Application app("Draxel");
  lmx::qtbind::QtHost host(app);
  lmx::winbus::BusClient windows;

  lmx::draxel::Draxel toolbar(app, windows, lmx::proc::start_dir(), lmx::pictures::folder());
  // The end rules end the program at once: no unload runs.
  toolbar.on_end = [] { QCoreApplication::exit(0); };
  toolbar.on_beep = [] { QApplication::beep(); };
  toolbar.show();
  // The main program's "UTL" brings the running toolbar to the front.
  const std::unique_ptr<lmx::winbus::BusHost> on_bus = lmx::qtbind::put_on_bus(host, toolbar);
  // Without a runtime folder the buttons show no pictures and AutoCAD is
  // not found: the user is told why.
  lmx::qtbind::tell_missing_runtime_dir(app.prompter(), "Draxel", true);
  // The buttons show their 16-pixel pictures only, so all 17 fit the window.
  if (auto* window = host.window(toolbar)) {
    if (auto* bar = window->findChild<QToolBar*>()) {
      bar->setIconSize(QSize(16, 16));
      bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
      bar->setMovable(false);
      bar->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; border: none; } QToolButton { padding: 1px; margin: 0px; }");
    }
  }
  return qapp.exec();
}
