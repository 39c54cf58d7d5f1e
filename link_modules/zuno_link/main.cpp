// Quenby: started by the main program from its work folder, without
// arguments, for one request.
#include <cstdio>
#include <cstdlib>

#include "link_modules/zuno_link/quenby.h"
#include "link_modules/zuno_link/zuno_rpc.h"
#include "platform/forms/prompter.h"
#include "platform/proc.h"
#include "platform/winbus.h"

// Message boxes are real windows when the program is built with the Qt
// binding and a display is there.
#if __has_include(<QApplication>)
#include <QApplication>

#include "platform/forms/application.h"
#include "platform/qt/qt_host.h"
#define QUENBY_WITH_QT 1
#endif

namespace {

// Message boxes without a display: the message goes to the standard error
// stream and counts as answered with OK, so the program never waits for a
// box that nobody can see.
class ConsolePrompter final : public lmx::forms::Prompter {
 protected:
  lmx::forms::MsgResult ask_message(const lmx::forms::MessageRequest& r) override {
    std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
    return lmx::forms::MsgResult::Ok;
  }
  std::optional<std::string> ask_file(const lmx::forms::FileRequest&) override { return std::nullopt; }
  void drive_modal(lmx::forms::Form&) override {}
};

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

int run_with(lmx::forms::Prompter& prompter, std::function<void()> pump) {
  lmx::winbus::BusClient windows;
  const lmx::quenby::Environment env{windows, prompter, lmx::proc::program_dir(),
                                     lmx::quenby::rpc_factory(lmx::winbus::bus_dir()), std::move(pump)};
  const std::int16_t result = lmx::quenby::run(env);
  return result < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QUENBY_WITH_QT
  if (has_display()) {
    QApplication qapp(argc, argv);
    lmx::forms::Application app("Quenby");
    lmx::qtbind::QtHost host(app);
    return run_with(host.prompter(), [] { QCoreApplication::processEvents(); });
  }
#else
  (void)argc;
  (void)argv;
  (void)has_display;
#endif
  ConsolePrompter prompter;
  prompter.set_default_title("Quenby");
  return run_with(prompter, {});
}
