// Text on the isometric planes: AutoCAD's coordinate system is tilted by
// three points so that its XY plane, seen from above, lies on a face of the
// isometric picture; the user then writes one text there.
#include "toolbar/draxel.h"

namespace lmx::draxel {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The entries of ucs_pts: origin, a point on the new X axis and a point on
// the positive side of the new XY plane.
std::array<int, 3> plane_points(Command c) {
  switch (c) {
    case Command::text_xz: return {0, 1, 3};
    case Command::text_yz: return {0, 4, 3};
    case Command::text_xy: return {0, 1, 2};
    default: return {0, 4, 1};
  }
}

}  // namespace

void Draxel::text_step(Command c, const std::string& t) {
  if (util_state > 1 && (ends_with(t, "文字列を入力:") || ends_with(t, "文字列:"))) {
    // AutoCAD has taken the text.
    type("\x1b\x1b_UCS W");
    text_active = 0;
    return stop(c, -1);
  }
  if (util_state == 1) {
    const auto p = plane_points(c);
    type("\x1b\x1b_UCS W  3 " + view.ucs_pts[p[0]] + " " + view.ucs_pts[p[1]] + " " + view.ucs_pts[p[2]]);
    util_state = 2;
  } else if (util_state == 2) {
    text_active = 1;
    type("_TEXT");
    util_state = 3;
  }
}

}  // namespace lmx::draxel
