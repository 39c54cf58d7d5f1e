// The launcher program: its values, what it asks of the system, the
// association store and its windows.
//
//   lmx::launcher::HostSystem sys(paths.user_dir);
//   lmx::launcher::Launcher launcher(app, sys, paths, registry_file_from_env());
//   launcher.menu.load();            // the start-up
//   if (!launcher.menu.loaded()) return 0;
//   launcher.menu.show();
#pragma once

#include <string>

#include "launcher/association.h"
#include "launcher/dialogs.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_system.h"
#include "launcher/lmx_menu.h"
#include "main_program/main_window/startup.h"
#include "platform/forms/application.h"
#include "platform/proc.h"

namespace lmx::launcher {

class Launcher {
public:
    // `paths`: the program folder and this system's per-user work folder, as
    // the drawing program takes them (startup_paths_from_env).
    Launcher(forms::Application& app, LauncherSystem& sys, StartupPaths paths, std::filesystem::path registry_file);

    forms::Application& app;
    LauncherSystem& sys;
    StartupPaths paths;
    Association assoc;
    LauncherState st;
    // The single-instance lock, with the file the previous build took for it.
    proc::LockName instance_lock{"Lmx6_Menu", {"Lmx6_Menu.lock"}};
    proc::InstanceLock lock;
    // What the program ends with: 1 when its start was refused (another copy
    // runs, no lock, no folder to work in).
    int exit_status = 0;

    LmxMenu menu;
    LmxSplash splash;
    Version version;
    Update update;
    Support support;
    ExtConnect ext_connect;

    // Ends the launcher: every window closes.
    void end_program();
    bool ended() const { return ended_; }

private:
    bool ended_ = false;
};

}  // namespace lmx::launcher
