// The message boxes of a program that shows no form of its own: real Qt
// boxes when a display is there, else the console's.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/prompter.h"

namespace lmx::qtbind {

// Processes the program's pending window messages; empty without a display.
using MessagePump = std::function<void()>;

// Whether a display is there for Qt's windows (DISPLAY or WAYLAND_DISPLAY).
bool has_display();

// Tells the user why there is no runtime folder when the program lacks
// what lives there: the window bus, and with `pictures` its drawn pictures.
// Through `ui` with a display, else on the console (titled `program`).
void tell_missing_runtime_dir(forms::Prompter& ui, const std::string& program, bool pictures);

// Each Qt message box `ui` shows waits as a window on the window bus, which
// another program may bring to the front (QtPrompter::set_boxes_on_bus);
// nothing for the console's boxes.
void put_boxes_on_bus(forms::Prompter& ui);

// Runs `body` with the program's prompter (its default title `program`) and
// returns what it returns. `argc` must outlive the call.
int run_with_prompter(int& argc, char** argv, const std::string& program,
                      const std::function<int(forms::Prompter&, MessagePump)>& body);

}  // namespace lmx::qtbind
