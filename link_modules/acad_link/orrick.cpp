#include "link_modules/acad_link/orrick.h"

#include <exception>
#include <optional>

#include "link_modules/acad_link/drawing_insert.h"
#include "link_modules/acad_link/link_files.h"
#include "link_modules/acad_link/pick_commands.h"
#include "platform/items.h"

namespace lmx::orrick {
namespace {

struct Request {
  std::string word;
  std::string layer;  // DXFIN only
};

// Item 1 of the parameter file, and for "DXFIN" item 2; nullopt when the file
// cannot be read.
std::optional<Request> read_request(const std::string& link_dir) {
  auto reader = items::ItemReader::open(link_file(link_dir, kParaFile));
  if (!reader) return std::nullopt;
  Request r;
  r.word = reader->next_item().value_or("");
  if (r.word == "DXFIN") r.layer = reader->next_item().value_or("");
  return r;
}

void dispatch(Link& link, const Request& request, std::int16_t& result) {
  const std::string& w = request.word;
  if (w == "DXFIN")
    acad_dxfin(link, request.layer, result);
  else if (w == "GET_ELEM")
    acad_get_elem(link, result);
  else if (w == "GET_ELEM_POINT")
    acad_get_elem_point(link, result);
  else if (w == "GET_ELEM_SI")
    acad_get_elem_si(link, result);
  else if (w == "GET_POINT")
    acad_get_point(link, result);
  else if (w == "GET_DIST")
    acad_get_dist(link, result);
  // Any other word ("UTL" among them) is not for this program: no answer.
}

}  // namespace

std::string link_dir_of(const std::filesystem::path& program_dir) {
  std::string dir = program_dir.string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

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
  std::string link_dir;
  std::int16_t result = acad_connect(drv, env.program_dir, link_dir);
  if (result != 0) {
    env.prompter.msg_box(kNoAcadMessage, forms::MsgButtons::Ok, forms::MsgIcon::Critical, kNoAcadTitle);
  } else {
    // Failures outside the connect step and the insertion (the parameter
    // file unreadable, temp.dxf not removable, an answer not written, an
    // unexpected run-time error) still get an answer, so that the main
    // program's poll ends.
    try {
      const auto request = read_request(link_dir);
      if (!request) {
        result = kFileFailed;
      } else {
        Link link{drv, link_dir};
        dispatch(link, *request, result);
      }
    } catch (const std::exception&) {
      result = kFileFailed;
    }
  }
  if (result < 0) write_error(link_dir, result);
  return result;
}

}  // namespace lmx::orrick
