// The re-project and the canvas redraw that call every subsystem: the bodies
// of proj_xyz_Click and draw_screen, bound to the program object whose
// tables they work on.
#pragma once

#include "main_program/projection/redraw.h"

namespace lmx {

struct Program;

class ProgramRedrawChain final : public RedrawChain {
public:
    explicit ProgramRedrawChain(Program& program) : program_(program) {}

    // Clears the canvas and rebuilds the whole picture from the source
    // figures and the state values: the perspective, the automatic
    // isometric, the fixed figures alone, the plane family, the extrusion or
    // the revolve.
    void proj_xyz_Click(forms::Canvas& canvas, RedrawWindow& win) const override;
    // The perspective's picture, or the projection's (draw_projected).
    void draw_screen(forms::Canvas& canvas, RedrawWindow& win) const override;

private:
    Program& program_;
};

}  // namespace lmx
