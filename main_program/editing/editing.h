// What the editing floor works on: the projection's Drawing, the editing
// values and the work folder (undo snapshots), bound like a Drawing.
#pragma once

#include "main_program/editing/edit_state.h"
#include "main_program/projection/drawing.h"

namespace lmx {

struct Editing : Drawing {
    template <class Whole>
    Editing(Whole& w) : Drawing(w), edit(w.edit), link(w.link) {}  // NOLINT(google-explicit-constructor)

    EditState& edit;
    LinkState& link;
};

}  // namespace lmx
