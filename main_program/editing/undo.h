// Undo and redo snapshots of the fixed figures, kept as files in the work
// folder (LUMAREX_TMP_U<n>.lx$ and LUMAREX_TMP_R<n>.lx$).
#pragma once

#include "main_program/projection/program.h"

namespace lmx {

// Pushes a snapshot of the four layers of fixed figures (undo_cnt + 1).
// Called immediately before every change of the fixed figures.
void make_undo(Program& prog);

// Forgets every snapshot: both counters 0 and the snapshot files of the work
// folder deleted (errors ignored).
void clear_undo(Program& prog);

}  // namespace lmx
