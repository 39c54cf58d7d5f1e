// cad_probe: exits 0 when an AutoCAD or the Zuno 2D CAD has its windows on
// the window bus ($LMX_WINBUS, else the user's own), 1 when none has. The
// start script asks it before it starts the stand-in AutoCAD; a client's
// look at the bus also removes the registrations of programs that ended.
//
// cad_probe --work-folder FOLDER: exits 0 when the drawing program takes
// FOLDER as its work folder, else 1 with the reason in English on standard
// output. The start script asks it where to keep the round trip's folder.
#include <cstdio>
#include <string>
#include <string_view>

#include "link_modules/acad_driver/acad_driver.h"
#include "link_modules/zuno_link/quenby.h"
#include "main_program/cad_exchange/link_params.h"
#include "platform/proc.h"
#include "platform/winbus.h"

namespace {

std::string english_reason(const lmx::proc::Verdict& v) {
  using lmx::proc::Distrust;
  const std::string at = v.at.empty() ? std::string() : " (" + v.at.string() + ")";
  switch (v.why) {
    case Distrust::none: return {};
    case Distrust::missing: return "it cannot be found";
    case Distrust::not_folder: return "it is no folder";
    case Distrust::cannot_open: return "it cannot be opened" + at;
    case Distrust::not_file: return "it is no regular file";
    case Distrust::foreign_link: return "a link another user made is on its way" + at;
    case Distrust::foreign_owner:
      return v.at.empty() ? "it belongs to another user" : "a folder on its way belongs to another user" + at;
    case Distrust::unknown_link: return "a link whose maker a sandbox hides is on its way" + at;
    case Distrust::unknown_owner:
      return v.at.empty() ? "its owner cannot be told in a sandbox" : "a folder on its way has an owner a sandbox hides" + at;
    case Distrust::unknown_shared:
      return "a shared folder above the home has an owner a sandbox hides, so the home is not trusted there" + at;
    case Distrust::open_to_others: return "other users can write it";
    case Distrust::in_open_folder: return "other users can write a folder on its way, which is not sticky" + at;
    case Distrust::up_after_link: return "\"..\" follows a link in its path" + at;
    case Distrust::too_long: return "its path is longer than the system takes";
    case Distrust::too_many_links: return "more links are on its way than the system follows";
  }
  return "it is refused";
}

int judge_work_folder(const std::string& folder) {
  if (const lmx::proc::Verdict v = lmx::proc::work_folder_trust(folder); !v.ok()) {
    std::printf("%s\n", english_reason(v).c_str());
    return 1;
  }
  if (!lmx::cad_path_fault(folder).empty()) {
    std::printf("its path holds a character the CAD program cannot be told (only characters of the Japanese "
                "Windows code page, no double quote, no control character)\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--work-folder") return judge_work_folder(argv[2]);
  lmx::winbus::BusClient windows;
  lmx::acad::AcadDriver acad(windows);
  acad.acad_scan();
  if (acad.acad_count > 0) return 0;
  for (const lmx::winbus::Handle w : windows.top_windows())
    if (windows.title(w).starts_with(lmx::quenby::kZunoTitlePrefix)) return 0;
  return 1;
}
