/*
 * Dialog for taking in three views. A view button clears any pending requests, records this view's
 * request and kind, hides the dialog and hands control to the host's entity selection. Button_cont
 * turns a finished pick into its view flag and enables buttons according to which view kinds are
 * stored. Command1 clears all view and edge data, while Command2, Command3 and BtnAutoIsom close
 * the dialog for the drawing window, the perspective settings or the automatic isometric run.
 */
#include "main_program/auto_isometric/select_3v.h"

#include <string>

namespace lmx {

Select_3V::Select_3V(forms::Application& app, Drawing prog, Select3VHost& host)
    : Form(app, "Select_3V", "３面図の取り込み", {0, 0, 4395, 4440}), prog_(prog), host_(host) {
    set_border_style(forms::BorderStyle::FixedToolWindow);
    set_frame(90, 375);  // the size holds the frame and caption of a tool window
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterScreen);
    const char* const modes[3] = {"厳密", "あまい", "さらにあまい"};
    // The three option buttons sit side by side, each 1320 wide, and their index 0–2 is stored as
    // isom_mode.
    for (int k = 0; k < 3; ++k)
        OptIsom.add(k, Frame2, forms::Rect{120 + k * 1320, 330, 1320, 315}, modes[k]);

    on_load = [this] { Form_Load(); };
    Command1.on_click = [this] { Command1_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
    Command3.on_click = [this] { Command3_Click(); };
    BtnAutoIsom.on_click = [this] { BtnAutoIsom_Click(); };
    OptIsom.bind(&forms::OptionButton::on_click, [this](int k) { OptIsom_Click(k); });
    Front_v.on_click = [this] { Front_v_Click(); };
    Hidari_v.on_click = [this] { Hidari_v_Click(); };
    Migi_v.on_click = [this] { Migi_v_Click(); };
    Top_v.on_click = [this] { Top_v_Click(); };
    Bottom_v.on_click = [this] { Bottom_v_Click(); };
}

void Select_3V::Button_cont() {
    ThreeViewTables& t = prog_.three;
    // Only after a finished pick, and only the first pending request in the order front, left,
    // right, top, bottom is converted. A bottom view is also marked as flipped.
    if (t.v3_pick_done == 1) {
        if (t.v3_req_front == 1) {
            t.v3_front = 1, t.v3_req_front = 0;
        } else if (t.v3_req_left == 1) {
            t.v3_left = 1, t.v3_req_left = 0;
        } else if (t.v3_req_right == 1) {
            t.v3_right = 1, t.v3_req_right = 0;
        } else if (t.v3_req_top == 1) {
            t.v3_top = 1, t.v3_req_top = 0;
        } else if (t.v3_req_bottom == 1) {
            t.v3_bottom = 1, t.v3_bottom_flip = 1, t.v3_req_bottom = 0;
        }
    }
    const bool any = t.v3_front || t.v3_left || t.v3_right || t.v3_top || t.v3_bottom;
    // With no view taken, the commands stay off and every view button is enabled again.
    if (!any) {
        Command1.set_enabled(false);
        Command2.set_enabled(false);
        Command3.set_enabled(false);
        for (forms::CommandButton* b : {&Front_v, &Hidari_v, &Migi_v, &Top_v, &Bottom_v})
            b->set_enabled(true);
    } else {
        Command1.set_enabled(true);
        Command2.set_enabled(true);
    }
    Command2.set_tab_index(0);
    if (t.v3_pick_done == 1) {
        // Left and right share kind 2, and top and bottom share kind 3, so taking one of a pair
        // disables both buttons.
        switch (t.view3_kind) {
        case 1:
            Front_v.set_enabled(false);
            t.v3_has_front = 1;
            break;
        case 2:
            Hidari_v.set_enabled(false);
            Migi_v.set_enabled(false);
            t.v3_has_side = 1;
            break;
        case 3:
            Top_v.set_enabled(false);
            Bottom_v.set_enabled(false);
            t.v3_has_tb = 1;
            break;
        default: break;
        }
    }
    // The perspective command needs at least two of the three kinds. The automatic isometric run
    // needs all three kinds and an empty edge table.
    Command3.set_enabled(t.v3_has_front + t.v3_has_side + t.v3_has_tb >= 2);
    BtnAutoIsom.set_enabled(t.v3_has_front == 1 && t.v3_has_side == 1 && t.v3_has_tb == 1 &&
                            t.edge3d_cnt == 0);
}

// Uses only the stored kind flags, not pick_done, so kinds already taken stay locked whenever the
// form loads.
void Select_3V::view_buttons_for_stored() {
    const ThreeViewTables& t = prog_.three;
    if (t.v3_has_front == 1) Front_v.set_enabled(false);
    if (t.v3_has_side == 1) {
        Hidari_v.set_enabled(false);
        Migi_v.set_enabled(false);
    }
    if (t.v3_has_tb == 1) {
        Top_v.set_enabled(false);
        Bottom_v.set_enabled(false);
    }
}

void Select_3V::Form_Load() {
    Button_cont();
    view_buttons_for_stored();
    // While the isometric run is on, the commands that would start another run are turned off.
    if (prog_.three.isom_on == 1) {
        BtnAutoIsom.set_enabled(false);
        Command2.set_enabled(false);
        Command3.set_enabled(false);
    }
    const int mode = prog_.settings.isom_mode;
    // The contains check skips a stored mode that has no matching option button.
    if (OptIsom.contains(mode)) OptIsom(mode).set_value(true);
}

void Select_3V::OptIsom_Click(int index) { prog_.settings.isom_mode = static_cast<std::int16_t>(index); }

void Select_3V::reset_buttons() {
    Button_cont();
    BtnAutoIsom.set_enabled(false);
}

// Resets every view flag, the per-view counts of views 1–3, the edge table and rot_sect_cnt, then
// clears the host's windows.
void Select_3V::Command1_Click() {
    ThreeViewTables& t = prog_.three;
    t.isom_on = 0;
    t.v3_front = t.v3_left = t.v3_right = t.v3_top = t.v3_bottom = 0;
    for (int v = 1; v <= 3; ++v) {
        t.v3_cir_cnt[v] = 0;
        t.v3_cir_cnt_org[v] = 0;
        t.v3_cnt[v] = 0;
    }
    t.view3_kind = 0;
    t.v3_has_front = t.v3_has_side = t.v3_has_tb = 0;
    t.edge3d_cnt = 0;
    prog_.solids.rot_sect_cnt = 0;
    host_.clear_windows();
    reset_buttons();
}

// A pick started: only this view's request is pending (a request left over
// from a failed pick would otherwise be converted instead of this one).
void Select_3V::start_pick(std::int16_t ThreeViewTables::*request, std::int16_t kind) {
    if (host_.link_busy()) return;  // said; the dialog stays as it is
    ThreeViewTables& t = prog_.three;
    t.v3_req_front = t.v3_req_left = t.v3_req_right = t.v3_req_top = t.v3_req_bottom = 0;
    t.*request = 1;
    // With pick_done at 0, Button_cont converts no request until the flag is set to 1 again.
    t.v3_pick_done = 0;
    t.view3_kind = kind;
    hide();
    host_.Select_ent_3V();
}

void Select_3V::Front_v_Click() { start_pick(&ThreeViewTables::v3_req_front, 1); }
void Select_3V::Hidari_v_Click() { start_pick(&ThreeViewTables::v3_req_left, 2); }
void Select_3V::Migi_v_Click() { start_pick(&ThreeViewTables::v3_req_right, 2); }
void Select_3V::Top_v_Click() { start_pick(&ThreeViewTables::v3_req_top, 3); }
void Select_3V::Bottom_v_Click() { start_pick(&ThreeViewTables::v3_req_bottom, 3); }

// Empties edge3d and sets v3_changed. Command3 does the same with pers_mode 1 and opens the
// perspective settings instead of starting the three-view drawing.
void Select_3V::Command2_Click() {
    prog_.three.isom_on = 0;
    prog_.pers.pers_mode = 0;
    prog_.three.edge3d_cnt = 0;
    prog_.view.v3_changed = 1;
    unload();
    host_.palette_to_front();
    host_.show_drawing_window();
    host_.ini_3view();
}

void Select_3V::Command3_Click() {
    prog_.three.isom_on = 0;
    prog_.pers.pers_mode = 1;
    prog_.three.edge3d_cnt = 0;
    prog_.view.v3_changed = 1;
    unload();
    host_.palette_to_front();
    host_.show_pers_setting();
}

// Keeps edge3d, which the button already requires to be empty, and clears the working and
// projection counts and the view kind before the run starts.
void Select_3V::BtnAutoIsom_Click() {
    prog_.three.isom_on = 1;
    prog_.pers.pers_mode = 0;
    prog_.view.v3_changed = 1;
    prog_.fig.wk_cnt = 0;
    prog_.fig.proj_cnt = 0;
    prog_.three.view3_kind = 0;
    unload();
    host_.palette_to_front();
    host_.show_drawing_window();
    host_.AutoIsom_Init();
}

}  // namespace lmx
