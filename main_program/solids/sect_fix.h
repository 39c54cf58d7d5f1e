// Fix of the swept section (kind 1) and of the twisted section (any other
// kind): per profile line the sections at its two ends are placed (ring 1 at
// the start, ring 2 at the end), the extrusion's edge builders find the
// visible side edges and far pieces, and the closed-outline search finds the
// segment's silhouette for the clip.
#pragma once

#include "main_program/editing/editing.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/prompter.h"

namespace lmx {

// Kind 1. `ui` takes the outline search's step-limit message, and the
// refusal when the sweep's lines would pass a table (the collected lines,
// the display list or the search's working figures): then nothing is added
// to the display list.
void rot_sect_fiX(const RedrawOf<Editing>& r, forms::Prompter& ui);
// The twisted kind.
void rotext_rotate_fiX(const RedrawOf<Editing>& r, forms::Prompter& ui);
// Silhouette of the current segment (pti, side_vis, pted) into outl_line.
void rot_outl_search(Editing p, forms::Prompter& ui);
// rot_vis_clip with the silhouette's point tests filed by height: the same
// lines, in the same order (keep_line is left alone).
void sect_vis_clip(Editing p, double x);

}  // namespace lmx
