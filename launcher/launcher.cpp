/*
 * Builds the launcher around the application and the system, with the start-up paths and the
 * association store's registry file. Every window is built with a reference back to it, and ending
 * closes all loaded windows.
 */
#include "launcher/launcher.h"

namespace lmx::launcher {

Launcher::Launcher(forms::Application& application, LauncherSystem& system, StartupPaths startup_paths,
                   std::filesystem::path registry_file)
    : app(application),
      sys(system),
      paths(std::move(startup_paths)),
      assoc(std::move(registry_file)),
      menu(application, *this),
      splash(application, *this),
      version(application, *this),
      update(application, *this),
      support(application, *this),
      ext_connect(application, *this) {}

void Launcher::end_program() {
    // Set before any window unloads, so ended() already reads true while the unload handlers run.
    ended_ = true;
    if (menu.loaded())
        menu.unload();  // its unload closes every other window
    else
        for (forms::Form* f : app.forms())
            if (f->loaded()) f->unload();
}

}  // namespace lmx::launcher
