#include "main_program/auto_isometric/auto_isom_entry.h"

#include "main_program/auto_isometric/wireframe.h"

namespace lmx {

void AutoIsom_Conv(const Redraw& r) {
    project_wireframe(r.p);
    r.p.three.view3_kind = 0;
    r.win.enable_autoisom_clr();
}

}  // namespace lmx
