// What the editing tools of the fixed figures need of the drawing window
// beyond the redraw (Form1 implements it), and the drawing helpers they
// share.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>

#include "main_program/editing/editing.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/prompter.h"
#include "platform/vbfmt.h"

namespace lmx {

class EditWindow {
public:
    virtual ~EditWindow() = default;
    // Message boxes and questions.
    virtual forms::Prompter& prompter() = 0;
    // Ticks the layer display box dlayer(layer).
    virtual void tick_dlayer(int layer) = 0;
    // Enables or disables BtnUndo and BtnRedo.
    virtual void set_undo_buttons(bool undo_enabled, bool redo_enabled) = 0;
    // Empties the hint box hintbox.
    virtual void clear_hintbox() = 0;
    // The hourglass pointer on the canvas (on), or the current tool's
    // pointer again (off, set_cmd_cursor).
    virtual void busy_cursor(bool on) = 0;
};

namespace edit_detail {

// Radius of the marker circles: 0.015 x view_half.
inline double marker_radius(Editing p) { return 0.015 * p.view.view_half; }

// The standard colour of a fixed line's colour index (column 6); false when
// the index names no standard colour.
inline bool std_color(double index, forms::Color& out) {
    std::int16_t i = 0;
    if (!vb::cint(index, i) || i < 0 || i > 15) return false;
    out = rgb_color(kStdColors[static_cast<std::size_t>(i)]);
    return true;
}

inline bool drawable(double x1, double y1, double x2, double y2) {
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// Two points are the same when both coordinates differ by less than 1e-9.
inline bool same_pt(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < kGeoTol && std::fabs(ay - by) < kGeoTol;
}

// One guarded step: a failure inside it ends the step and the caller goes
// on (a test's unexpected question is passed on).
template <class F>
bool guarded(F&& step) {
    try {
        step();
        return true;
    } catch (const forms::UnexpectedPrompt&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace edit_detail

}  // namespace lmx
