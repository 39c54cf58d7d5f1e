// The drawing window's side of the automatic isometric run.
#include <initializer_list>

#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"

namespace lmx {

// Starts the automatic isometric run from the drawing window and gives that run an IsomHost, whose
// methods act on the window through w_. The host can disable the angle and mirror options, show
// the cancel button and a 0 to 100 progress bar, and clear or reproject the canvas. It also pumps
// pending events and switches which buttons are enabled at the edges and result stages. Its
// remaining two methods report warnings and information in message boxes.
void Form1::AutoIsom_Init() {
    // The run lets its cancel button be pressed: the pointer says busy, not blocked.
    forms::BusyPointer busy(app(), forms::MousePointer::ArrowHourglass);
    // The whole run happens inside this call, while busy is in scope.
    lmx::AutoIsom_Init(prog, isom_host_);
}

void Form1::IsomHost::begin_run() {
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&w_.OptAng_0, &w_.OptAng_90, &w_.OptAng_180, &w_.OptAng_270,
                                                &w_.ChkTmirror})
        c->set_enabled(false);
    w_.show();
    w_.reset_cmd();
}

void Form1::IsomHost::show_cancel(bool on) { w_.BtnAutoIsomCancel.set_visible(on); }

void Form1::IsomHost::show_progress(bool on) {
    // The range is set only when showing, so set_progress values are read as a percentage from 0
    // to 100.
    if (on) w_.ProgressBar1.set_range(0, 100);
    w_.ProgressBar1.set_visible(on);
}

void Form1::IsomHost::set_progress(int value) { w_.ProgressBar1.set_value(value); }

void Form1::IsomHost::clear_canvas() { lmx::clear_canvas(w_.rd()); }

// Pumping events lets a click on the cancel button be handled while the run is still going.
void Form1::IsomHost::do_events() { w_.app().do_events(); }

void Form1::IsomHost::edges_begin() {
    w_.BtnAutoIsomClr.set_enabled(false);
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&w_.BtnTeigi, &w_.BtnOutline, &w_.OptGon, &w_.OptGoff})
        c->set_enabled(true);
    w_.enable_palette_requests();
}

void Form1::IsomHost::result_controls() {
    for (forms::Control* c : std::initializer_list<forms::Control*>{&w_.BtnTeigi, &w_.BtnOutline, &w_.OptGon,
                                                                    &w_.OptGoff, &w_.WorkPlane_off, &w_.OtherView_off,
                                                                    &w_.CenterLCheck})
        c->set_enabled(false);
    // The palette may be absent, so its selection buttons are disabled only when it exists.
    if (MainPalette* m = w_.palette()) {
        m->BtnSelect_add.for_each([](int, forms::CommandButton& b) { b.set_enabled(false); });
        m->BtnSelect_base.for_each([](int, forms::CommandButton& b) { b.set_enabled(false); });
    }
}

// Reuses the clear button's own handler, so clearing from the run does what the button does.
void Form1::IsomHost::autoisom_clr() { w_.BtnAutoIsomClr_Click(); }

void Form1::IsomHost::reproject() { lmx::proj_xyz_Click(w_.rd()); }

void Form1::IsomHost::warning(const std::string& title, const std::string& text) {
    w_.app().msg_box(text, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation, title);
}

void Form1::IsomHost::information(const std::string& title, const std::string& text) {
    w_.app().msg_box(text, forms::MsgButtons::Ok, forms::MsgIcon::Information, title);
}

}  // namespace lmx
