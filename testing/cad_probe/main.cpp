// cad_probe: exits 0 when an AutoCAD or the Zuno 2D CAD has its windows on
// the window bus ($LMX_WINBUS, else the user's own), 1 when none has. The
// start script asks it before it starts the stand-in AutoCAD.
#include "link_modules/acad_driver/acad_driver.h"
#include "link_modules/zuno_link/quenby.h"
#include "platform/winbus.h"

int main() {
  lmx::winbus::BusClient windows;
  lmx::acad::AcadDriver acad(windows);
  acad.acad_scan();
  if (acad.acad_count > 0) return 0;
  for (const lmx::winbus::Handle w : windows.top_windows())
    if (windows.title(w).starts_with(lmx::quenby::kZunoTitlePrefix)) return 0;
  return 1;
}
