/*
 * Runs the zoom hook a wheel turn selects, passing over turns that arrive while a hook runs.
 */
#include "main_program/projection/mode_state.h"

namespace lmx {

void wheel_wnd_proc(ModeState& m, const forms::WheelEvent& e) {
    if (m.wheel_busy != 0) return;
    m.wheel_busy = -1;
    const int target = (m.wheel_target == 1 || m.wheel_target == 2) ? m.wheel_target : 0;
    const ModeState::WheelHooks& hooks = m.wheel_hooks[static_cast<std::size_t>(target)];
    const std::function<void()>& hook = e.delta < 0 ? hooks.up : hooks.down;
    try {
        if (hook) hook();
    } catch (...) {
        // Reset even when the hook throws, else every later turn is ignored.
        m.wheel_busy = 0;
        throw;
    }
    m.wheel_busy = 0;
}

}  // namespace lmx
