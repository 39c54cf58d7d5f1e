/*
 * Runs the output dialog. Form_Load copies the stored menu settings into the controls and into the
 * pending choices (out_layer_no_sel, out_layer_name_sel, out_scale_no_sel). The click and change
 * handlers update those choices and enable only the boxes the chosen option uses. output() then
 * takes the boxes, commits the choices to prog_.settings, derives out_factor and fills ebuf
 * through gather_output. It writes the DXF and hands it to send_dxfin, or, while Command2 holds
 * illust_mode at 1, to send_to_illustrator. Both hand-offs are std::function members set in the
 * constructor, so they can be replaced.
 */
#include "main_program/cad_exchange/draw_dlg.h"

#include <cmath>
#include <limits>
#include <optional>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/illust_draw.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_requests.h"
#include "main_program/projection/value_ranges.h"
#include "platform/clock.h"
#include "platform/forms/application.h"
#include "platform/forms/value_box.h"
#include "platform/text.h"
#include "platform/vbfmt.h"
#include "platform/winbus.h"

namespace lmx {
namespace {

using forms::MsgButtons;
using forms::MsgIcon;
using forms::Rect;

// The option after the eight numbered layer options 0..7, and the only layer choice that uses the
// l_name box.
constexpr int kNamedLayer = 8;  // Option1(8) "画層名指定"
constexpr int kOutRows = kFigRows;

// Scale options.
constexpr int kScaleOne = 0;
// kScaleIso multiplies by the axis's iso_scale, kScaleMul by the typed multiplier and kScaleIsoMul
// by both; kScaleOne copies the values unscaled.
constexpr int kScaleIso = 1;
constexpr int kScaleMul = 2;
constexpr int kScaleIsoMul = 3;
// The blanks in the last two captions are where the scale1 and scale08 boxes sit.
const char* const kScaleCaptions[4] = {
    "尺度１ （寸法記入が可能）",
    "縮尺 0.816...見た目が同ｻｲｽﾞ",
    "縮尺１ に対する                   倍",
    "縮尺0.816... に対する             倍",
};

// Ticks the option only when it was made, so a stored index outside the options leaves them all
// unticked instead of failing.
template <class T>
void select_index(forms::ControlArray<T>& options, int index) {
    if (options.contains(index)) options(index).set_value(true);
}

}  // namespace

// Both checks must pass; a name that has no CP932 form is refused even when the CAD check accepts
// it.
bool layer_name_ok(std::string_view name) { return cad_layer_name_ok(name) && text::utf8_to_cp932(name); }

// Counts the rows of the shown layers before touching ebuf, so a refusal leaves the buffer as it
// was.
bool gather_output(Exchange p, const std::array<bool, kLayers>& shown, bool unscaled, double factor) {
    const FigureTables& f = p.fig;
    int total = 0;
    for (int c = 0; c < kLayers; ++c)
        if (shown[c]) total += f.fix_cnt[c];
    if (total > kOutRows) return false;

    FigTable& buf = p.edit.ebuf;
    buf.clear();
    for (int c = 0; c < kLayers; ++c) {
        if (!shown[c]) continue;
        for (int i = 0; i < f.fix_cnt[c]; ++i) {
            const auto from = f.fix_dat[c].row(i);
            const auto to = buf.append_row();
            // The unscaled copy takes columns 1..6, while the scaled one multiplies 1..4 and
            // copies only column 6. Column 5 is then left as append_row gave it; with factor
            // 0.816, an x1 of 10 becomes 8.16.
            if (unscaled) {
                for (int col = 1; col <= 6; ++col) to[col] = from[col];
            } else {
                for (int col = 1; col <= 4; ++col) to[col] = from[col] * factor;
                to[6] = from[6];
            }
        }
    }
    return true;
}

draw_dlg::draw_dlg(forms::Application& app, Exchange prog, DrawDlgWindow& win)
    : Form(app, "draw_dlg", "", {0, 0, 7440, 3375}), prog_(prog), win_(win) {
    set_border_style(forms::BorderStyle::FixedDialog);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterOwner);
    Command1.set_default(true);
    l_name.set_alignment(forms::Alignment::Right);

    // Two columns of four: k=5 gives x 240+1200=1440 and y 330+1×360=690.
    for (int k = 0; k < 8; ++k)
        Option1.add(k, Frame2, Rect{240 + (k / 4) * 1200, 330 + (k % 4) * 360, 1095, 285},
                    std::to_string(k) + "画層");
    Option1.add(kNamedLayer, Frame2, Rect{240, 1770, 2280, 285}, "画層名指定");

    on_load = [this] { Form_Load(); };
    Option1.bind(&forms::OptionButton::on_click, [this](int k) { Option1_Click(k); });
    l_name.on_change = [this] { l_name_Change(); };
    scale_op.bind(&forms::OptionButton::on_click, [this](int k) { scale_op_Click(k); });
    scale1.on_change = [this] { scale1_Change(); };
    scale08.on_change = [this] { scale08_Change(); };
    pline_draw.on_click = [this] { pline_draw_Click(); };
    pl_width.on_change = [this] { pl_width_Change(); };
    Command1.on_click = [this] { Command1_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
    cansel.on_click = [this] { cansel_Click(); };

    // With link windows the request goes out through send_dxfin_request and its answer is awaited;
    // without them link_dxfin runs at once, and its failure message is shown here.
    send_dxfin = [this] {
        if (LinkWindows* w = win_.link_windows()) return send_dxfin_request(prog_, *w);
        std::string message;
        if (link_dxfin(prog_, &message)) return true;
        this->app().prompter().msg_box(message, MsgButtons::Ok, MsgIcon::Critical);
        return false;
    };
    // True only when illust_draw reports that the module was started; any other result counts as
    // not sent.
    send_to_illustrator = [this] {
        winbus::BusClient bus;
        return illust_draw(prog_.link, this->app().prompter(), bus) == IllustResult::started;
    };
}

// Called from a member initializer, so scale_op exists before the scale1 and scale08 boxes are
// made over its captions. It returns true only to give scale_op_made_ a value.
bool draw_dlg::make_scale_options() {
    for (int k = 0; k < 4; ++k)
        scale_op.add(k, Frame1, Rect{120, 300 + k * 360, 4200, 285}, kScaleCaptions[k]);
    return true;
}

void draw_dlg::Form_Load() {
    MenuSettings& s = prog_.settings;
    set_caption(prog_.link.cad_name + "に作図");

    pl_width.set_text(vb::cstr_single(s.pl_width_val));
    // The width box is usable only while every line is drawn as a polyline.
    const bool all_polylines = s.pline_all == 1;
    pline_draw.set_value(all_polylines ? 1 : 0);
    pl_width.set_enabled(all_polylines);

    l_name.set_enabled(s.out_layer_no == kNamedLayer);
    out_layer_no_sel = s.out_layer_no;
    select_index(Option1, s.out_layer_no);

    // Both multiplier boxes show the same stored multiplier, but only the box of the stored option
    // is enabled.
    scale1.set_enabled(s.out_scale_no == kScaleMul);
    scale08.set_enabled(s.out_scale_no == kScaleIsoMul);
    out_scale_no_sel = s.out_scale_no;
    select_index(scale_op, s.out_scale_no);

    l_name.set_text(s.out_layer);
    // Read back from the box, so the pending name is set even when set_text raises no change
    // event.
    out_layer_name_sel = l_name.text();  // also when the text was already there
    scale1.set_text(vb::cstr(s.out_scale_mul));
    scale08.set_text(vb::cstr(s.out_scale_mul));

    // The figures count as output only once the output reached its target.
    illust_mode = 0;
}

void draw_dlg::Option1_Click(int index) {
    l_name.set_enabled(index == kNamedLayer);
    out_layer_no_sel = static_cast<std::int16_t>(index);
}

namespace {

// A width as the settings file keeps it, in 7 significant digits: the
// width taken is the one the next start reads back.
float kept_width(double v) { return static_cast<float>(vb::val(vb::str_single(static_cast<float>(v)))); }

}  // namespace

void draw_dlg::l_name_Change() { out_layer_name_sel = l_name.text(); }

// At most one multiplier box is enabled, the one of the chosen option.
void draw_dlg::scale_op_Click(int index) {
    if (index == kScaleMul) {
        scale1.set_enabled(true);
        scale08.set_enabled(false);
    } else {
        scale08.set_enabled(index == kScaleIsoMul);
        scale1.set_enabled(false);
    }
    out_scale_no_sel = static_cast<std::int16_t>(index);
}

// Only a value inside kOutScaleMul replaces the pending multiplier; other text keeps the last good
// value, and output() checks the box again.
void draw_dlg::multiplier_typed(const forms::TextBox& box) {
    if (const auto v = forms::box_value(box, ranges::kOutScaleMul)) out_scale_mul_sel = *v;
}

forms::TextBox* draw_dlg::chosen_multiplier_box() {
    if (out_scale_no_sel == kScaleMul) return &scale1;
    if (out_scale_no_sel == kScaleIsoMul) return &scale08;
    return nullptr;
}

void draw_dlg::scale1_Change() { multiplier_typed(scale1); }
void draw_dlg::scale08_Change() { multiplier_typed(scale08); }

// Stored straight into the settings rather than as a pending choice, so closing with cancel does
// not undo it.
void draw_dlg::pline_draw_Click() {
    const bool on = pline_draw.value() == 1;
    pl_width.set_enabled(on);
    prog_.settings.pline_all = on ? 1 : 0;
}

// Like the check box, a width inside its range goes straight into the settings, rounded by
// kept_width.
void draw_dlg::pl_width_Change() {
    if (const auto v = forms::box_value(pl_width, ranges::kPolylineWidth))
        prog_.settings.pl_width_val = kept_width(*v);
}

void draw_dlg::refuse(std::string_view text) {
    app().prompter().msg_box(std::string(text), MsgButtons::Ok, MsgIcon::Critical);
}

bool draw_dlg::output() {
    // The insertion's figures and request would replace what a link program
    // still running reads; nothing is written or closed then.
    if (illust_mode == 0 && link_busy(prog_.link, app().prompter())) return false;
    MenuSettings& s = prog_.settings;
    // Each keystroke inside a box's range was taken; a box that shows no
    // such number would give another value than the one shown.
    if (pline_draw.value() == 1) {
        // A negative number gets kMsgBadWidth as the refusal text; any other text passes an empty
        // refusal text.
        const bool negative = vb::is_numeric(pl_width.text()) && vb::val(pl_width.text()) < 0.0;
        const forms::Refusal how{negative ? std::string(kMsgBadWidth) : std::string()};
        const std::optional<double> width = forms::take_value(pl_width, kWidthName, ranges::kPolylineWidth, how);
        if (!width) return false;
        s.pl_width_val = kept_width(*width);
    }
    // A name the link cannot carry unchanged is refused before anything is
    // committed, so it never reaches the settings file either.
    if (out_layer_no_sel == kNamedLayer && !out_layer_name_sel.empty() && !layer_name_ok(out_layer_name_sel)) {
        refuse(kMsgBadLayerName);
        return false;
    }
    if (forms::TextBox* box = chosen_multiplier_box()) {
        const std::optional<double> mul = forms::take_value(*box, kMultiplierName, ranges::kOutScaleMul);
        if (!mul) return false;
        out_scale_mul_sel = *mul;
    }

    s.out_scale_no = out_scale_no_sel;
    s.out_layer_no = out_layer_no_sel;
    s.out_scale_mul = out_scale_mul_sel;
    // A numbered layer is stored as its digit (option 3 gives "3"), and option 8 stores the typed
    // name. Any other value leaves s.out_layer as it was.
    if (s.out_layer_no >= 0 && s.out_layer_no < kNamedLayer)
        s.out_layer = std::to_string(s.out_layer_no);
    else if (s.out_layer_no == kNamedLayer)
        s.out_layer = out_layer_name_sel;

    // out_factor keeps its earlier value for kScaleOne, where the unscaled copy ignores it. With
    // iso 0.816 and multiplier 2, kScaleIsoMul gives 1.632.
    const double iso = prog_.axis.iso_scale;
    if (s.out_scale_no == kScaleIso) out_factor = iso;
    if (s.out_scale_no == kScaleMul) out_factor = s.out_scale_mul;
    if (s.out_scale_no == kScaleIsoMul) out_factor = iso * s.out_scale_mul;

    if (s.out_layer.empty()) {
        refuse(kMsgNoLayerName);
        return false;
    }

    // The last insertion is in the CAD's drawing at its origin: drawn again
    // only once the user has looked and says so.
    if (illust_mode == 0 && !prog_.xchg.unmoved_in.empty() &&
        app().prompter().msg_box(dxfin_again_question(prog_.xchg.unmoved_in), MsgButtons::YesNo,
                                 MsgIcon::Exclamation) != forms::MsgResult::Yes)
        return false;

    forms::BusyPointer busy(app());  // the drawing is gathered, written and sent
    // A multiplier of exactly 1.0 counts as unscaled, so column 5 is copied as well.
    const bool unscaled = s.out_scale_no == kScaleOne || (s.out_scale_no == kScaleMul && s.out_scale_mul == 1.0);
    std::array<bool, kLayers> shown{};
    for (int c = 0; c < kLayers; ++c) shown[c] = win_.dlayer(c);
    if (!gather_output(prog_, shown, unscaled, out_factor)) {
        refuse(dxf_too_many_message());
        return false;
    }

    forms::Prompter& ui = app().prompter();
    // The polyline writer is used only for CAD output while pline_all is on; Illustrator output
    // always goes through make_dxf.
    const DxfWriteResult written = illust_mode != 1 && s.pline_all != 0 ? make_pline_dxf(prog_, ui, illust_mode)
                                                                         : make_dxf(prog_, ui, illust_mode);
    if (written != DxfWriteResult::ok) return false;  // the writer said why; nothing is sent

    // This form and the drawing window are unloaded before the hand-off; the drawing window's
    // unload writes the window size and menu defaults.
    unload();
    win_.unload_drawing_window();
    clock().sleep_ms(100);

    // The insertion's answer clears the mark (LinkRequests::dxfin_T). An
    // Illustrator module gives none: its start is all there is to know.
    if (illust_mode == 0) return send_dxfin && send_dxfin();
    const bool sent = send_to_illustrator && send_to_illustrator();
    // fix_unout is cleared here only for Illustrator output; for the CAD path the insertion's
    // answer clears it.
    if (sent) prog_.xchg.fix_unout = 0;
    return sent;
}

// The result is not used: on a refusal the dialog stays open with its choices.
void draw_dlg::Command1_Click() { output(); }

// illust_mode is set back to 0 after the output, so later busy checks and Command1 treat the
// output as going to the CAD program.
void draw_dlg::Command2_Click() {
    illust_mode = 1;
    output();
    illust_mode = 0;
}

// Only the choices held as pending are dropped; the polyline settings changed by their controls
// stay.
void draw_dlg::cansel_Click() {
    unload();
    win_.show_drawing_window();
}

}  // namespace lmx
