#include "link_modules/acad_link/orrick.h"

#include <exception>

#include "link_modules/acad_link/drawing_insert.h"
#include "link_modules/acad_link/link_files.h"
#include "link_modules/acad_link/pick_commands.h"

namespace lmx::orrick {
namespace {

void dispatch(Link& link, const LinkRequest& request, std::int16_t& result) {
  const std::string& w = request.word;
  if (w == kReqDxfin)
    acad_dxfin(link, request.layer, result);
  else if (w == kReqElem)
    acad_get_elem(link, result);
  else if (w == kReqElemPoint)
    acad_get_elem_point(link, result);
  else if (w == kReqElemSi)
    acad_get_elem_si(link, result);
  else if (w == kReqPoint)
    acad_get_point(link, result);
  else if (w == kReqDist)
    acad_get_dist(link, result);
  // Any other word ("UTL" among them) is not for this program: no answer.
}

}  // namespace

std::int16_t acad_connect(acad::AcadDriver& drv, const std::filesystem::path& program_dir, std::string& link_dir) {
  try {
    link_dir = link_dir_of(program_dir);
    drv.acad_scan();
    if (drv.acad_ver.empty() || drv.acad_count == 0 || drv.acad_hwnd == 0) return kNoAcad;
    winbus::WindowSystem& ws = drv.windows();
    if (ws.is_iconic(drv.acad_hwnd)) ws.open_icon(drv.acad_hwnd);
    ws.set_foreground(drv.acad_hwnd);
    return kDone;
  } catch (const std::exception&) {
    return kConnectFailed;
  }
}

std::int16_t run(const Environment& env) {
  acad::AcadDriver drv(env.windows);
  Link link{drv, {}};
  std::int16_t result = acad_connect(drv, env.program_dir, link.link_dir);
  if (result != 0) {
    env.prompter.msg_box(kNoAcadMessage, forms::MsgButtons::Ok, forms::MsgIcon::Critical, kNoAcadTitle);
  } else {
    // Failures outside the connect step and the insertion (the parameter
    // file unreadable, temp.dxf not removable, an answer not written, an
    // unexpected run-time error) still get an answer, so that the main
    // program's poll ends.
    try {
      const auto request = read_link_request(link.link_dir);
      if (!request) {
        result = kFileFailed;
      } else {
        dispatch(link, *request, result);
      }
    } catch (const std::exception&) {
      result = kFileFailed;
    }
  }
  // A -1 says what Orrick met; so do a time-out and a drawing inserted and
  // not moved, when it is known why.
  if (result < 0)
    write_error_answer(link.link_dir, result,
                       result == kCancelled || result == kTimedOut || result == kInsertedNotMoved ? link.cause
                                                                                                  : std::string_view());
  return result;
}

}  // namespace lmx::orrick
