/*
 * Asks the user for one point or for two points in the CAD and writes the point or their distance
 * as the answer. Each command starts at -1 with kCauseCancelled and becomes kDone only after its
 * answer is written.
 */
#include "link_modules/zuno_link/point_commands.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "platform/vbfmt.h"

namespace lmx::quenby {
namespace {

// The point as the answer's x,y,0.
bool write_point(const std::string& link_dir, double x, double y) {
  return write_point_answer(link_dir, vb::plain(x) + "," + vb::plain(y) + ",0");
}

}  // namespace

void zuno_get_point(Link& link, std::int16_t& result) {
  link.not_done(result, kCauseCancelled);
  try {
    link.prompt(kPointPrompt, kPointTitle);
    link.pause();
    link.foreground();
    link.pause();
    double x = 0, y = 0;
    const std::int32_t given = link.doc().GetSnapPoint(x, y);
    link.pause();
    // A zero from GetSnapPoint means no point was given; result then stays -1.
    if (given != 0) {
      if (!write_point(link.link_dir, x, y)) throw std::runtime_error("answer not written");
      result = kDone;
    }
    link.pause();
  } catch (const std::exception&) {
    result = kCommandFailed;
  }
}

void zuno_get_dist(Link& link, std::int16_t& result) {
  link.not_done(result, kCauseCancelled);
  try {
    link.zuno_app->SetMessage(kDistPrompt);
    // The box uses kDistBoxText, which asks for both points; the second point is asked for only
    // through the CAD's prompt.
    if (link.msg_flag == 0) {
      forms::MessageRequest box{kDistBoxText, kDistTitle, forms::MsgButtons::Ok, forms::MsgIcon::None};
      box.system_modal = true;
      link.env.prompter.message(box);
    }
    link.pause();
    link.foreground();
    link.pause();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool first = link.doc().GetSnapPoint(x1, y1) != 0;
    link.pause();
    if (first) {
      link.zuno_app->SetMessage(kDistEndPrompt);
      if (link.doc().GetSnapPoint(x2, y2) != 0) {
        // With points (0,0) and (3,4), d is 5.
        const double d = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
        // Coordinates large enough to overflow the squares give infinity, which becomes
        // kDistFailed.
        if (!std::isfinite(d)) throw std::overflow_error("distance out of range");
        if (!write_distance_answer(link.link_dir, d)) throw std::runtime_error("answer not written");
        result = kDone;
      }
    }
    link.pause();
  } catch (const std::exception&) {
    result = kDistFailed;
  }
}

}  // namespace lmx::quenby
