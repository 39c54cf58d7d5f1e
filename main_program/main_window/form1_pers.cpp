// Form1: the perspective view's services bound to this window.
#include "main_program/main_window/form1.h"
#include "main_program/perspective/pers_model.h"
#include "main_program/perspective/pers_transform.h"

namespace lmx {

// Each hook except culc_pers_pt captures this, so none of them may be called after the form is
// gone; the two checkbox hooks read the live box values.
void Form1::bind_perspective() {
    culc_pers_pt = [](Program& p, double x, double y, double z) { lmx::culc_pers_pt(p, x, y, z); };
    menu_hooks.Pers_make_dxf3D = [this] { lmx::Pers_make_dxf3D(prog); };
    menu_hooks.Culc_Pers_for_Form1 = [this] { lmx::Culc_Pers_for_Form1(prog); };
    prog.pers.off_chk_P = [this] { return off_chk_P.value() == 1; };
    prog.pers.proj_chk_P = [this] { return proj_chk_P.value() == 1; };
}

}  // namespace lmx
