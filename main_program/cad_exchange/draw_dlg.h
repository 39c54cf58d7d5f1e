// draw_dlg: the output dialog. Gathers the fixed lines of the displayed
// layers into the output buffer, scaled as chosen, writes them as DXF R12 and
// asks the CAD link module to insert them ("CADに作図"), or hands them to an
// Illustrator drawing module ("Illustrator").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "main_program/projection/figure_tables.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

inline constexpr std::string_view kMsgBadWidth = "ポリラインの線幅が無効です。\r０以上の値を指定してください。";
inline constexpr std::string_view kMsgNoLayerName = "画層名を指定してください";
// The names the output dialog's value boxes go by in its messages.
inline constexpr std::string_view kMultiplierName = "倍率";
inline constexpr std::string_view kWidthName = "ポリラインの線幅";
inline constexpr std::string_view kMsgBadLayerName =
    "画層名に使用できない文字が含まれています。\r"
    "カンマ、ダブルクォート、空白、制御文字、Shift-JISにない文字は使えません。";

// A layer name that reaches the CAD program and the parameter file as it is:
// one the CAD's layer prompt takes as a name (cad_layer_name_ok), every
// character held by the Japanese code page.
bool layer_name_ok(std::string_view name);

// Fills ebuf with the fixed lines of the shown layers, layer by layer in
// stored order; `factor` multiplies x1, y1, x2, y2 unless `unscaled`, which
// copies columns 1..6 as they are. False, with ebuf left as it was, when
// the lines do not fit into the buffer (more than 10002).
bool gather_output(Exchange p, const std::array<bool, kLayers>& shown, bool unscaled, double factor);

class LinkWindows;

// What the dialog asks of the drawing window.
class DrawDlgWindow {
public:
    virtual ~DrawDlgWindow() = default;
    // The windows whose poll awaits the insertion's answer; nullptr when
    // there are none (the request then goes out unawaited).
    virtual LinkWindows* link_windows() { return nullptr; }
    // The layer display box dlayer(layer) is ticked.
    virtual bool dlayer(int layer) const = 0;
    // Unloads the drawing window (its unload writes the window size and the
    // menu defaults).
    virtual void unload_drawing_window() = 0;
    // Moves the drawing window to form1_left, form1_top and shows it.
    virtual void show_drawing_window() = 0;
};

class draw_dlg : public forms::Form {
public:
    draw_dlg(forms::Application& app, Exchange prog, DrawDlgWindow& win);

    forms::Frame Frame2{*this, "Frame2", {120, 60, 2640, 2580}, "作図画層"};
    forms::ControlArray<forms::OptionButton> Option1{"Option1"};
    forms::TextBox l_name{Frame2, "l_name", {1455, 2070, 1035, 315}, "0"};

    forms::Frame Frame1{*this, "Frame1", {2880, 60, 4440, 1800}, "縮尺"};
    forms::ControlArray<forms::OptionButton> scale_op{"scale_op"};

private:
    // The multiplier boxes lie over the blanks of their option captions, so
    // the options are made before them.
    bool make_scale_options();
    [[maybe_unused]] bool scale_op_made_ = make_scale_options();

public:
    forms::TextBox scale1{Frame1, "scale1", {1605, 1005, 840, 285}};
    forms::TextBox scale08{Frame1, "scale08", {2175, 1365, 525, 285}};

    forms::Frame Frame3{*this, "Frame3", {2880, 1920, 4440, 720}, "作図図形"};
    forms::CheckBox pline_draw{Frame3, "pline_draw", {120, 300, 3015, 285}, "全てﾎﾟﾘﾗｲﾝで描く：線幅"};
    forms::TextBox pl_width{Frame3, "pl_width", {3195, 270, 1035, 315}, "0.5"};

    forms::CommandButton Command1{*this, "Command1", {2880, 2820, 1395, 435}, "CADに作図"};
    forms::CommandButton Command2{*this, "Command2", {4402, 2820, 1395, 435}, "Illustrator"};
    forms::CommandButton cansel{*this, "cansel", {5925, 2820, 1395, 435}, "ｷｬﾝｾﾙ"};

    // Hand-offs of a written output; true when the request went out, else
    // the user was told why. The defaults send "DXFIN" with the layer name
    // and start the link module, its answer awaited (send_dxfin_request),
    // or start the Illustrator module chosen in LMX_Ill.INI when Illustrator
    // runs with a document, found on the window bus (illust_draw).
    std::function<bool()> send_dxfin;
    std::function<bool()> send_to_illustrator;

    // Pending choices, committed by an output.
    std::int16_t out_layer_no_sel = 0;
    std::string out_layer_name_sel;
    std::int16_t out_scale_no_sel = 0;
    double out_scale_mul_sel = 1.0;
    double out_factor = 1.0;
    // 1 while the output goes to an Illustrator module.
    std::int16_t illust_mode = 0;

    void Form_Load();
    void Option1_Click(int index);
    void l_name_Change();
    void scale_op_Click(int index);
    void scale1_Change();
    void scale08_Change();
    void pline_draw_Click();
    void pl_width_Change();
    void Command1_Click();
    void Command2_Click();
    void cansel_Click();

private:
    void multiplier_typed(const forms::TextBox& box);
    // The multiplier box of the chosen scale option; nullptr for the options without one.
    forms::TextBox* chosen_multiplier_box();
    // The output of Command1 and Command2; true when it was handed over.
    bool output();
    void refuse(std::string_view text);

    Exchange prog_;
    DrawDlgWindow& win_;
};

}  // namespace lmx
