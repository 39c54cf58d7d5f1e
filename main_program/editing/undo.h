// Undo and redo snapshots of the fixed figures, kept as files in the work
// folder (LUMAREX_TMP_U<n>.lx$ and LUMAREX_TMP_R<n>.lx$).
//
//   line 1   "LUMAREX6 UNDO情報データファイル" (U) or "LUMAREX6 REDO情報データファイル" (R)
//   then per layer 0..3: the line count, then x1, y1, x2, y2, column 5 and
//   the colour of each line, one Print item a line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main_program/editing/edit_window.h"
#include "main_program/editing/editing.h"
#include "main_program/projection/redraw.h"
#include "platform/text.h"

namespace lmx {

// The counters stop at the 16-bit maximum: a snapshot beyond it drops the
// oldest one of its kind.
inline constexpr int kUndoMax = 32767;

// Columns 1..6 of the lines of the four layers.
struct FixSnapshot {
    std::array<std::vector<std::array<double, 6>>, kLayers> layers;
};

// The file of snapshot `n` of kind 'U' or 'R'.
std::filesystem::path snapshot_path(const LinkState& link, char letter, int n);
// Writes the four layers of `fig` as a snapshot file of kind 'U' or 'R'.
bool write_snapshot(const std::filesystem::path& path, const FigureTables& fig, char letter);
// The largest snapshot read: four full layers of a count and 10000 lines of
// six value lines, each at most 32 bytes, and 64 KiB for the header.
inline constexpr std::uintmax_t kSnapshotFileMax =
    std::uintmax_t{kLayers} * (1 + kFixMaxLines * 6) * 32 + (std::uintmax_t{1} << 16);
// Reads a snapshot file whole; nullopt when it cannot be read (`fault` says
// why: larger than kSnapshotFileMax, among others) or holds a count outside
// 0..10000 or a value that is no number.
std::optional<FixSnapshot> read_snapshot(const std::filesystem::path& path, text::ReadFault* fault = nullptr);

// Pushes a snapshot of the four layers (undo_cnt + 1). Called immediately
// before every change of the fixed figures. False, with nothing counted,
// when the file cannot be written. The redo snapshots are kept.
bool make_undo(Editing prog);
// The same, telling the user when the snapshot cannot be written: the caller
// then changes nothing.
bool make_undo(Editing prog, forms::Prompter& ui);
// The same, then the undo and redo buttons follow their counts.
bool make_undo(Editing prog, EditWindow& w);

// Undo one step: the current figures become the next redo snapshot and the
// newest undo snapshot is read back; in erase or trim mode the edit buffer
// is reloaded; the canvas is redrawn. A snapshot that cannot be read or
// written leaves figures and counters as they were, with a message.
void undo_fiX(const RedrawOf<Editing>& r, EditWindow& w);
// The mirror of undo_fiX.
void redo_fiX(const RedrawOf<Editing>& r, EditWindow& w);

// Forgets every snapshot: both counters 0 and the snapshot files of the work
// folder deleted (errors ignored).
void clear_undo(Editing prog);
// The same, then the buttons follow the counts.
void clear_undo(Editing prog, EditWindow& w);

// BtnUndo enabled exactly when undo_cnt != 0, BtnRedo when redo_cnt != 0.
void undo_btn_state(const EditState& edit, EditWindow& w);

}  // namespace lmx
