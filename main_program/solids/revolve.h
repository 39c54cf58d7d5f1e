// Solid of revolution: the profile rot_sect (x along the axis, y the distance
// from it), its normalisation, the ring builders and the coarse preview of
// rings into rot_vis.
#pragma once

#include "main_program/projection/drawing.h"
#include "main_program/projection/redraw.h"

namespace lmx {

// Rows 0..n-1 of rot_sect rebuilt from the saved copy in rows n..2n-1 so that
// the profile starts at its largest x (after the mirror) and runs in the
// direction the mirror and the kept half fix.
void rot_sect_norm(Drawing p);
// The ring of the current section kind in wk_dat: kind 0 a 12-chord circle
// of ring_rad, kind 1 the confirmed outline offset by ring_ofs, any other
// kind the outline turned by the angle of profile line loop_i.
void sect_ring_make(Drawing p);
// The fine circle of the fix: row 0 the centre, rows 1..dev_tyuu_num the
// chords; sets rad0_start, rad0_end from profile line loop_i.
void fix_ring_make(Drawing p);
// The projected ring turned with the face and moved by ring_pos along the
// depth direction into ptid; sets draw_mode.
void ring_place(const Redraw& r);
// One preview ring appended to rot_vis.
void rot_ring_preview(const Redraw& r);
// The rings of every profile line into rot_vis.
void rot_preview_rings(const Redraw& r);

}  // namespace lmx
