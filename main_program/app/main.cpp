// Lumarex6: the drawing program. The palette is the start object: its load
// runs the start-up (single instance, work folder, settings files, the
// drawing window loaded hidden, the command line).
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/main_window/startup.h"
#include "main_program/main_window/window_services.h"
#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/forms/console_prompter.h"
#include "platform/proc.h"
#include "platform/qt/program_prompter.h"
#include "platform/qt/qt_host.h"
#include "platform/text.h"
#include "platform/winbus.h"

int main(int argc, char** argv) {
    lmx::text::use_utf8_character_type();
    QApplication qapp(argc, argv);  // takes its own options out of argv
    auto prog = std::make_unique<lmx::Program>();
    lmx::forms::Application app("LUMAREX6");
    lmx::qtbind::QtHost host(app);
    lmx::install_limit_messages(*prog, app);

    lmx::Form1 form1(app, *prog);
    lmx::MainPalette palette(app, *prog, form1);
    // A file named on the command line is taken relative to the folder the
    // program was started from.
    std::error_code ec;
    const std::string start_folder = std::filesystem::current_path(ec).string();
    const std::string file = lmx::command_line_file(lmx::join_command_line(argc, argv), start_folder);
    palette.set_startup(lmx::startup_paths_from_env(), file);
    palette.load();
    switch (palette.start_status()) {
    case lmx::StartStatus::another_instance: {
        // This start shows no window of its own: without a display its
        // message goes to the console. It fails unless the running copy took
        // its drawing.
        lmx::forms::ConsolePrompter console;
        console.set_default_title(app.title());
        lmx::forms::Prompter& ui = lmx::qtbind::has_display() ? app.prompter() : console;
        // Without a bus the running program cannot be reached: the cause is said.
        if (!file.empty() && lmx::winbus::bus_dir().empty()) {
            ui.msg_box(lmx::kHandOverFailedMsg + file + "\r\n" + lmx::proc::runtime_dir_refusal(),
                       lmx::forms::MsgButtons::Ok, lmx::forms::MsgIcon::Exclamation);
            return 1;
        }
        lmx::winbus::BusClient windows;
        if (!lmx::hand_to_running_program(windows, ui, file)) return 1;
        // A terminal that is told the program's boxes is told of the hand-over too.
        if (const char* terminal = std::getenv("LMX_TERMINAL_BOXES"); terminal && *terminal)
            std::fprintf(stderr, "%s%s\n", lmx::kHandedOverMsg, file.c_str());
        return 0;
    }
    case lmx::StartStatus::failed: return 1;
    case lmx::StartStatus::ok: break;
    }
    palette.show();
    // Without a runtime folder the palette shows text for its pictures and a
    // second start cannot hand its drawing over: the user is told why.
    lmx::qtbind::tell_missing_runtime_dir(app.prompter(), app.title(), true);
    // A drawing opened while the program runs arrives at the palette's
    // window on the bus.
    lmx::winbus::BusHost bus;
    if (bus.ok()) bus.add_window(lmx::kPaletteCaption, 0, palette.handed_files());
    return qapp.exec();
}
