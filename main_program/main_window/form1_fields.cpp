// Form1: the value fields, the layer and colour lists, the layer display
// boxes and the picks of values from the CAD program.
#include <cmath>
#include <functional>
#include <string>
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
    const std::optional<double> v = forms::box_number(sui_ang_size);
    if (!v) return;
    if (ranges::kConeSlope.contains(*v)) {
        prog.proj.cone_ang = deg2rad(*v);
        proj_xyz_Click(rd());
    } else {
        app().msg_box(field_refusal(sui_ang_size), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    }
}

void Form1::op_size_Change() {
    try_step([&] {
        const std::optional<double> number = forms::box_number(op_size);
        if (!number) return;
        const double v = *number;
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

// ---- The check at leaving a field ----

namespace {

// What the check of a field needs: its name and range, and the value it
// sets with the step that puts a value back into the figure.
struct FieldRule {
    std::string name;
    ValueRange range;
    double* value = nullptr;
    std::function<void(Form1&)> redraw;
};

FieldRule field_rule(Form1& f, const forms::TextBox& field) {
    Program& p = f.prog;
    const auto reproject = [](Form1& w) { proj_xyz_Click(w.rd()); };
    const auto grid = [](Form1& w) {
        if (w.redraw_state.grid.grid_flag != 1) return;
        clear_canvas(w.rd());
        make_grid(w.rd());
        draw_screen(w.rd());
    };
    // A rotation angle turns the figures within the face whose normal it is.
    const auto rotation = [&](double& rot, int face) {
        return FieldRule{"", ranges::kFaceAngle, &rot, [&rot, face](Form1& w) {
                             Program& q = w.prog;
                             if (q.mode.act_plane == face)
                                 q.proj.fig_ang = deg2rad(q.proj.fig_ang_no * 90.0 - 90.0) + rot;
                             proj_xyz_Click(w.rd());
                         }};
    };
    FieldRule s;
    if (&field == &f.depth_b) {
        s = {"ｵﾌｾｯﾄ距離", ranges::kFieldValue, &p.proj.plane_depth, [](Form1& w) {
                 make_grid(w.rd());
                 proj_xyz_Click(w.rd());
             }};
    } else if (&field == &f.depth_b_P) {
        s = {"ｵﾌｾｯﾄ距離", ranges::kFieldValue, &p.proj.plane_depth, reproject};
    } else if (&field == &f.en_rad_size) {
        s = {f.en_rad_size_l.caption(), ranges::kFieldValue, &p.proj.cyl_rad, reproject};
    } else if (&field == &f.sui_ang_size) {
        s = {f.sui_ang_size_l.caption(), ranges::kConeSlope, &p.proj.cone_ang, reproject};
    } else if (&field == &f.op_size) {
        s = {f.op_size_l.caption(), ranges::kExtrudeDepth, &p.proj.op_depth, [](Form1& w) {
                 if (w.prog.mode.tmeth == 2 || w.prog.mode.tmeth == 22) redraw_ext(w.rd());
             }};
    } else if (&field == &f.CircleDia) {
        s = {f.Label_cir.caption(), ranges::kFieldValue, &p.mode.circle_dia, [](Form1& w) {
                 if (w.prog.mode.cmd_word == "circle") w.rub_cir();
             }};
    } else if (&field == &f.GridX) {
        s = {"ｸﾞﾘｯﾄﾞｻｲｽﾞ X", ranges::kFieldValue, &f.redraw_state.grid.grid_x, grid};
    } else if (&field == &f.GridY) {
        s = {"ｸﾞﾘｯﾄﾞｻｲｽﾞ Y", ranges::kFieldValue, &f.redraw_state.grid.grid_y, grid};
    } else if (&field == &f.x_sl_ang) {
        s = rotation(p.proj.x_rot, 1);
        s.name = f.Label6.caption();
    } else if (&field == &f.y_sl_ang) {
        s = rotation(p.proj.y_rot, 2);
        s.name = f.Label4.caption();
    } else if (&field == &f.z_sl_ang) {
        s = rotation(p.proj.z_rot, 3);
        s.name = f.Label5.caption();
    }
    return s;
}

}  // namespace

void Form1::bind_field_checks() {
    for (forms::TextBox* t : {&x_sl_ang, &y_sl_ang, &z_sl_ang, &CircleDia, &depth_b, &depth_b_P, &en_rad_size,
                              &sui_ang_size, &op_size, &GridX, &GridY}) {
        t->on_check = [this, t] { return field_taken(*t); };
        field_in_force[t] = t->text();
        // The value before the user's typing, kept until the field is taken;
        // a text the program puts in starts afresh.
        const auto change = std::move(t->on_change);
        t->on_change = [this, t, change] {
            if (!t->typing()) {
                field_held.erase(t);
                if (forms::box_value(*t, field_rule(*this, *t).range)) field_in_force[t] = t->text();
            } else if (!field_held.count(t)) {
                field_held[t] = *field_rule(*this, *t).value;
            }
            change();
        };
    }
}

std::string Form1::field_refusal(const forms::TextBox& field) {
    const FieldRule s = field_rule(*this, field);
    return forms::bad_value_message(s.name, s.range) + forms::judged_value_note(field);
}

std::string Form1::text_in_force(forms::TextBox& field) {
    if (forms::box_value(field, field_rule(*this, field).range)) return field.text();
    const auto kept = field_in_force.find(&field);
    return kept != field_in_force.end() ? kept->second : field.text();
}

bool Form1::field_taken(forms::TextBox& field) {
    const FieldRule s = field_rule(*this, field);
    if (forms::box_value(field, s.range)) {
        field_held.erase(&field);
        field_in_force[&field] = field.text();
        return true;
    }
    // Not the value of some text typed on the way: the one it had before.
    const auto held = field_held.find(&field);
    if (held != field_held.end() && held->second != *s.value) {
        *s.value = held->second;
        try_step([&] { s.redraw(*this); });
    }
    forms::take_value(field, s.name, s.range);
    return false;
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
        if (MainPalette* m = w_.palette()) m->link_windows().set_poll(on);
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
    // A distance the field cannot take is refused as a typed one is.
    w.app().edited(field);
    w.app().check_edits();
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
        // A slope out of range has been named; the field is checked as typed when left.
        app().edited(sui_ang_size);
        Wrt_MenuDefault();
        show_at_remembered();
    } catch (const forms::UnexpectedPrompt&) {
        throw;
    } catch (const std::exception&) {
        try_step([&] { show_at_remembered(); });
    }
}

}  // namespace lmx
