// Lmx6_Menu: the command-selection launcher. Its main window's load is the
// start-up (work folder, link settings, association, update schedule).
#include <QApplication>

#include "launcher/association.h"
#include "launcher/launcher.h"
#include "launcher/launcher_system.h"
#include "main_program/main_window/startup.h"
#include "platform/forms/application.h"
#include "platform/qt/program_prompter.h"
#include "platform/qt/qt_host.h"
#include "platform/text.h"

namespace {

// The beep is the toolkit's. Documents and links open through the host's
// xdg-open, found as every program run by name is (the toolkit's own opener
// would run whatever its name finds first on PATH).
class QtSystem : public lmx::launcher::HostSystem {
public:
    using HostSystem::HostSystem;

    void beep() override { QApplication::beep(); }
};

}  // namespace

int main(int argc, char** argv) {
    lmx::text::use_utf8_character_type();
    QApplication qapp(argc, argv);
    lmx::forms::Application app("Lmx6_Menu");
    lmx::qtbind::QtHost host(app);

    const lmx::StartupPaths paths = lmx::startup_paths_from_env();
    QtSystem sys(paths.user_dir);
    lmx::launcher::Launcher launcher(app, sys, paths, lmx::launcher::registry_file_from_env());
    launcher.menu.load();
    if (!launcher.menu.loaded()) return launcher.exit_status;
    launcher.menu.show();
    // Without a runtime folder the logo and pictures are missing: said why.
    lmx::qtbind::tell_missing_runtime_dir(host.prompter(), "Lmx6_Menu", true);
    return qapp.exec();
}
