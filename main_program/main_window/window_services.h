// Program-wide window services: the topmost state, the Illustrator window search
// over the window bus, and the message a full figure table shows. The split
// of a picked point's text, split_xyz, lives with the parameter file
// (cad_exchange/link_params.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/prompter.h"
#include "platform/forms/types.h"
#include "platform/winbus.h"

namespace lmx {

inline constexpr const char* kIllustratorTitle = "Adobe Illustrator";

// flag -1: the window comes to the front and stays above all others; any
// other flag releases it without activating it.
void set_topmost(forms::Form& form, std::int16_t flag);

// The title of a window (at most 254 characters, up to a NUL), "" for none.
std::string wnd_text(winbus::WindowSystem& ws, winbus::Handle hwnd);

// The Illustrator windows found on the bus; 0 when none.
struct IllWindows {
    winbus::Handle hwnd = 0;   // last top-level window whose title begins with "Adobe Illustrator"
    winbus::Handle child = 0;  // last of its descendants with a title
};
// Searches the windows and sets ill_hwnd and ill_child (non-zero exactly
// when found).
IllWindows find_ill_wnd(winbus::WindowSystem& ws, ExchangeState& x);

// The message a figure table that refuses an append shows: for a layer of
// the fixed figures "確定図形が最大値 10000 を超えました" CR
// "幾つかの図形は無視されました。".
std::string table_limit_message(const FigTable& table, int limit);
// Makes the program's table reporter show that message (error icon) through
// the application's message boxes.
void install_limit_messages(Program& p, forms::Application& app);

}  // namespace lmx
