// The point commands: one point ("GET_POINT", also the last step of
// "GET_ELEM_POINT") or the distance of two points ("GET_DIST"), given in the
// CAD with its snapping.
#pragma once

#include <cstdint>

#include "link_modules/zuno_link/quenby.h"

namespace lmx::quenby {

inline constexpr const char* kPointPrompt = "基準点を指定してください。";
inline constexpr const char* kPointTitle = "基準点";
inline constexpr const char* kDistPrompt = "距離を示す２点の始点を指定してください。";
inline constexpr const char* kDistBoxText = "距離を示す２点を指定してください。";
inline constexpr const char* kDistTitle = "距離取得";
inline constexpr const char* kDistEndPrompt = "終点を指定";

// Answers "COMPLETE", "POINT" and x,y,0: 0; -1 when no point was given; -4
// on a failure.
void zuno_get_point(Link& link, std::int16_t& result);
// Answers "COMPLETE", "DISTANCE" and the distance: 0; -1 when a point was
// not given; -5 on a failure.
void zuno_get_dist(Link& link, std::int16_t& result);

}  // namespace lmx::quenby
