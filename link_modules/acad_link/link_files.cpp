/*
 * Gives FILEDIA back to AutoCAD after a request turned it off; give_back first cancels AutoCAD's
 * running command, and both then clear the flag.
 */
#include "link_modules/acad_link/link_files.h"

#include <system_error>

#include "main_program/cad_exchange/link_params.h"

namespace lmx::orrick {
namespace fs = std::filesystem;

void FileDialogs::set_back(acad::AcadDriver& drv) {
  if (off_) drv.acad_send_line(drv.acad_hwnd, "_filedia 1");
  off_ = false;
}

void FileDialogs::give_back(acad::AcadDriver& drv) {
  if (off_) drv.acad_send_line(drv.acad_hwnd, esc_esc("_filedia 1"));
  off_ = false;
}

}  // namespace lmx::orrick
