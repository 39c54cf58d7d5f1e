// The drawing insertion (request "DXFIN"): makes and sets the target layer
// with AutoCAD's layer command, copies tempout.dxf into ACADDRAW.dxf, has
// AutoCAD read or insert that file and leaves it moving the new objects from
// 0,0, so that the user places the drawing with one pick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link_modules/acad_link/link_files.h"

namespace lmx::orrick {

// Wait cycles for the layer command's echo before the insertion gives up.
inline constexpr int kLayerWaitLimit = 3000;
inline constexpr int kLayerCycleMs = 200;
static_assert(std::int64_t{kLayerWaitLimit} * kLayerCycleMs <= kLinkOwnWaitMs);
// The insertion as a whole (clock time from its start) ends within this,
// however its steps' waits add up: before the main program's bound.
inline constexpr std::int64_t kInsertWaitMs = kLinkOwnWaitMs;

// link_result: 2 on success (no error answer follows its "COMPLETE"), once
// every command typed was taken: the layer, the selection of what is there,
// the -INSERT (or DXFIN and the file dialog setting) and the MOVE, which
// leaves AutoCAD waiting for the user's point. Each step reads AutoCAD's
// reply to its own command only (CommandLineFollower). On failure -1
// (cancelled, a command unknown to AutoCAD, an entry taken by a command of
// the user's, layer refused or not typable), -2 (AutoCAD gone: its windows
// ended), -3 (a command without its sign for kLayerWaitLimit cycles or
// past kInsertWaitMs, or AutoCAD not answering for acad::kSilenceMs: the
// cause kCauseNotAnswering), -7 (no tempout.dxf), -8 (a
// file could not be read or written while inserting, or AutoCAD did not
// find the drawing), -12 (the link folder cannot be typed), -13
// (tempout.dxf empty or without an entity section) or -14 (the drawing may
// be at 0,0, not placed: any end but -2 once the command that inserts was
// typed, unless AutoCAD answered that command as unknown, cancelled or its
// drawing not found; the cause, when known, in link.cause). FILEDIA set 0
// for DXFIN and not set back by AutoCAD's answer is given back (FileDialogs)
// on any end but -2. tempout.dxf and
// the layer name are looked at before anything is typed, and nothing is
// typed before a scan read the command line.
void acad_dxfin(Link& link, const std::string& dxfin_layer, std::int16_t& link_result);

// The text of ACADDRAW.dxf from the bytes of tempout.dxf: every line copied
// unchanged, CR LF ended; for `with_header` a HEADER section of its own in
// front, the one of the main program's files (which names the code page).
std::string acaddraw_bytes(std::string_view tempout, bool with_header);

}  // namespace lmx::orrick
