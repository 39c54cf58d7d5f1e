// Form1: the value fields, the layer and colour lists, the layer display
// boxes and the picks of values from the CAD program.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_requests.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/grid.h"
#include "main_program/projection/value_ranges.h"
#include "main_program/solids/solids_entry.h"
#include "platform/forms/value_box.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

// Request codes of the picks (link_step).
constexpr std::int16_t kPickDepth = 5;
constexpr std::int16_t kPickRadius = 6;
constexpr std::int16_t kPickSlope1 = 7;
constexpr std::int16_t kPickSlope2 = 8;
constexpr std::int16_t kPickOpDepth = 9;

// A field's number: numeric as a whole and -1000000 < v < 1000000.
bool field_value(const forms::TextBox& field, double& v) {
    const std::optional<double> got = forms::box_value(field, ranges::kFieldValue);
    if (got) v = *got;
    return got.has_value();
}

}  // namespace

// ---- Fields ----

void Form1::depth_b_Change() {
    double v;
    if (!field_value(depth_b, v)) return;
    prog.proj.plane_depth = v;
    make_grid(rd());
    proj_xyz_Click(rd());
}

void Form1::depth_b_P_Change() {
    double v;
    if (!field_value(depth_b_P, v)) return;
    prog.proj.plane_depth = v;
    proj_xyz_Click(rd());
}

void Form1::en_rad_size_Change() {
    double v;
    if (!field_value(en_rad_size, v)) return;
    prog.proj.cyl_rad = v;
    proj_xyz_Click(rd());
}

void Form1::sui_ang_size_Change() {
    if (!vb::is_numeric(sui_ang_size.text())) return;
    const double v = vb::val(sui_ang_size.text());
    if (ranges::kConeSlope.contains(v)) {
        prog.proj.cone_ang = deg2rad(v);
        proj_xyz_Click(rd());
    } else {
        app().msg_box("－９０度以上 ９０度未満の値を入力して下さい", forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    }
}

void Form1::op_size_Change() {
    try_step([&] {
        if (!vb::is_numeric(op_size.text())) return;
        const double v = vb::val(op_size.text());
        const std::int16_t tmeth = prog.mode.tmeth;
        if (tmeth != 2 && tmeth != 22) return;
        if (v < 0) {
            app().msg_box(tmeth == 2 ? "押出しコマンドでは、マイナス数値の入力は行えません"
                                     : "くり貫きコマンドでは、マイナス数値の入力は行えません",
                          forms::MsgButtons::Ok, forms::MsgIcon::Critical);
            return;
        }
        // A depth past what a drawing holds is not taken, as the settings file would not take it back.
        if (!ranges::kExtrudeDepth.contains(v)) return;
        prog.proj.op_depth = v;
        redraw_ext(rd());
    });
}

void Form1::CircleDia_Change() {
    double v;
    if (!field_value(CircleDia, v)) return;
    prog.mode.circle_dia = std::fabs(v);
    if (prog.mode.cmd_word == "circle") rub_cir();
}

void Form1::GridX_Change() {
    GridState& g = redraw_state.grid;
    g.GridX = GridX.text();
    double v;
    if (field_value(GridX, v)) g.grid_x = std::fabs(v);
    if (g.grid_flag == 1) {
        clear_canvas(rd());
        make_grid(rd());
        draw_screen(rd());
    }
}

void Form1::GridY_Change() {
    GridState& g = redraw_state.grid;
    g.GridY = GridY.text();
    double v;
    if (field_value(GridY, v)) g.grid_y = std::fabs(v);
    if (g.grid_flag == 1) {
        clear_canvas(rd());
        make_grid(rd());
        draw_screen(rd());
    }
}

void Form1::select_all(forms::TextBox& field) {
    field.set_sel_start(0);
    field.set_sel_length(static_cast<int>(field.text().size()));
}

void Form1::show_cir_box() { Picture_Circle.set_visible(true); }

// ---- Lists and layer boxes ----

void Form1::Combo1_Click() {
    const int index = Combo1.list_index();
    if (index >= 0 && index < kLayers) {
        // The erase and trim tools edit a buffer of the current layer: it
        // goes back into the old layer before the new layer is loaded.
        const bool editing = OptErase.value() || OptTrim.value();
        if (editing && edit_tools.ebuf_store) edit_tools.ebuf_store();
        prog.fig.cur_layer = static_cast<std::int16_t>(index);
        if (editing && edit_tools.ebuf_load) edit_tools.ebuf_load();
    }
    focus_canvas();
}

void Form1::ImageCombo1_Click() {
    if (const forms::ImageCombo::Item* item = ImageCombo1.selected_item()) {
        const int colour = item->image - 1;
        if (colour >= 0 && colour <= 15) prog.fig.cur_color = static_cast<std::int16_t>(colour);
    }
    focus_canvas();
}

void Form1::dlayer_Click(int) {
    clear_canvas(rd());
    draw_fiX();
}

// ---- Picks from the CAD program ----
//
// A pick spans two handlers: the button hides the window and sends the
// request; the palette's answer poll later runs the completion of link_step
// with the answer in pick_str.

namespace {

// What a request of this window needs of the link windows: the message box
// of a request that could not be sent, and the palette's answer poll.
class PickWindows final : public LinkWindows {
public:
    explicit PickWindows(Form1& w) : w_(w) {}
    forms::Application& app() override { return w_.app(); }
    void set_poll(bool on) override {
        if (MainPalette* m = w_.palette()) m->Timer1.set_enabled(on);
    }
    void set_windows_Top() override {}
    void set_palette_topmost(bool) override {}
    void activate_palette() override {}
    void hide_form1() override { w_.hide(); }
    void show_form1() override { w_.show_at_remembered(); }
    void untick_globe() override {}
    void zero_face_rotation() override {}
    void reset_figure_angle() override {}
    void Wrt_MenuDefault() override { w_.Wrt_MenuDefault(); }
    void tmeth1_select() override {}
    void Init_non3ViewLoad() override {}
    void proj_xyz_Click() override {}
    void select3v_clear() override {}
    void select3v_show_modal() override {}
    void select3v_set_topmost(bool) override {}
    void select3v_take_view() override {}
    void run_completion(std::int16_t) override {}

private:
    Form1& w_;
};

// Sends request `step`; a request that could not be sent has said why and
// brings the window back, as nothing will answer it.
void send_pick(Form1& w, std::int16_t step, LinkSender sender) {
    PickWindows windows(w);
    if (!send_link_request(w.prog, windows, step, sender)) windows.show_form1();
}

// The request start of a pick button.
void start_pick(Form1& w, std::int16_t step, LinkSender sender) {
    if (link_busy(w.prog.link, w.app().prompter())) return;
    w.Wrt_MenuDefault();
    w.hide();
    send_pick(w, step, sender);
}

// A distance answer into its field: the window shown again, the absolute
// value of the answer's leading number as the field's text (its change
// handler applies it), the settings written.
void take_distance(Form1& w, forms::TextBox& field) {
    w.show_at_remembered();
    field.set_text(vb::cstr(std::fabs(vb::val(w.prog.link.pick_str))));
    w.Wrt_MenuDefault();
}

}  // namespace

void Form1::depth_bp_Click() { start_pick(*this, kPickDepth, link_get_dist); }
void Form1::en_rad_sizep_Click() { start_pick(*this, kPickRadius, link_get_dist); }
void Form1::op_sizep_Click() { start_pick(*this, kPickOpDepth, link_get_dist); }
void Form1::sui_ang_sizep_Click() { start_pick(*this, kPickSlope1, link_get_point); }

void Form1::depth_bp_Click_T() { take_distance(*this, depth_b); }
void Form1::en_rad_sizep_Click_T() { take_distance(*this, en_rad_size); }
void Form1::op_sizep_Click_T() { take_distance(*this, op_size); }

void Form1::sui_ang_sizep_Click_T1() {
    Wrt_MenuDefault();
    prog.link.pick_str1 = prog.link.pick_str;
    send_pick(*this, kPickSlope2, link_get_point);
}

void Form1::sui_ang_sizep_Click_T2() {
    try {
        double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
        if (!split_xyz(prog.link.pick_str1, x1, y1, z1) || !split_xyz(prog.link.pick_str, x2, y2, z2))
            throw std::range_error("point");
        // From the left point to the right one.
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        sui_ang_size.set_text(vb::cstr(rad2deg(ang_2p(x1, y1, x2, y2))));
        Wrt_MenuDefault();
        show_at_remembered();
    } catch (const forms::UnexpectedPrompt&) {
        throw;
    } catch (const std::exception&) {
        try_step([&] { show_at_remembered(); });
    }
}

}  // namespace lmx
