// The pick commands: each types AutoCAD command lines and follows the
// command's progress in AutoCAD's reply to what it typed (what the command
// line held before, and the echo of the work folder's path, never count),
// one poll cycle every 100 ms, until the user has finished, cancelled or
// let it time out, or AutoCAD has gone (-2) or not answered for
// acad::kSilenceMs (-3). On success the command writes its answer into
// LMX_PARA.DAT itself.
//
// Each takes link_result by reference: 1 when it starts, the step it waits
// in while it runs, 0 when done, a negative code when it failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link_modules/acad_link/link_files.h"

namespace lmx::orrick {

// Poll cycles without progress after which a pick command gives up.
inline constexpr int kPickWaitLimit = 3000;
inline constexpr int kPickCycleMs = 100;
// The main program offers to end a link program that runs past its waits.
static_assert(std::int64_t{kPickWaitLimit} * kPickCycleMs <= kLinkOwnWaitMs);
static_assert(acad::kSilenceMs <= kLinkOwnWaitMs);
// A pick as a whole (clock time from its start) ends within this, however
// the waits of its steps add up.
inline constexpr std::int64_t kPickWaitMs = kLinkOwnWaitMs;

void acad_get_elem(Link& link, std::int16_t& link_result);
void acad_get_elem_point(Link& link, std::int16_t& link_result);
void acad_get_elem_si(Link& link, std::int16_t& link_result);
void acad_get_point(Link& link, std::int16_t& link_result);
void acad_get_dist(Link& link, std::int16_t& link_result);

// Reading values from the command-line text T. Both drop everything through
// the last echo of the typed command ("_id" or "_dist") first and store the
// shortened text in `t`.
//
// The point: the texts after "X =", "Y =" and "Z =", trimmed, joined by
// commas; nullopt while the three labels are not there in that order.
std::optional<std::string> read_point(std::string& t);
// The distance sqrt(vX^2 + vY^2) of the X and Y texts; nullopt as above.
std::optional<double> read_distance(std::string& t);

// Tests on T.
bool cancel_seen(std::string_view t);    // a cancel text among the last 10 characters
bool unknown_command_seen(std::string_view t);

}  // namespace lmx::orrick
