// Form1's use of the window services: its wheel handling and the canvas
// background swap.
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/main_window/window_services.h"

namespace lmx {

void Form1::install_wheel_proc() {
    prog.mode.wheel_hooks[0] = {[this] { vbWheelzoomup(); }, [this] { vbWheelzoomdown(); }};
    // The whole window is subclassed: the wheel over the canvas or anywhere
    // else on the window.
    const auto wheel = [this](const forms::WheelEvent& e) { wheel_wnd_proc(prog.mode, e); };
    Picture1.on_wheel = wheel;
    on_wheel = wheel;
}

void Form1::remove_wheel_proc() {
    Picture1.on_wheel = nullptr;
    on_wheel = nullptr;
    prog.mode.wheel_hooks[0] = {};
}

void Form1::swap_bg_color() { lmx::swap_bg_color(prog, Picture1); }

}  // namespace lmx
