// Fix of the swept section (kind 1) and of the twisted section (any other
// kind): per profile line the sections at its two ends are placed (ring 1 at
// the start, ring 2 at the end), the extrusion's edge builders find the
// visible side edges and far pieces, and the closed-outline search finds the
// segment's silhouette for the clip.
#pragma once

#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/prompter.h"

namespace lmx {

// Kind 1. `ui` takes the outline search's step-limit message.
void rot_sect_fiX(const Redraw& r, forms::Prompter& ui);
// The twisted kind.
void rotext_rotate_fiX(const Redraw& r, forms::Prompter& ui);
// Silhouette of the current segment (pti, side_vis, pted) into outl_line.
void rot_outl_search(Program& p, forms::Prompter& ui);

}  // namespace lmx
