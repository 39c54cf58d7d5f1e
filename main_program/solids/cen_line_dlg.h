// CenLine_dlg ("回転する中心線を選択"): turns the confirmed outline into the
// revolve profile. The axis is one of the outline's lines (hover and click),
// two points picked in the CAD program ("< 2点指示") or the figure's X axis
// ("現在の中心線"); alternatively a section line picked in the CAD program
// ("断面線選択") is edited and accepted with "OK".
#pragma once

#include <functional>

#include "main_program/cad_exchange/link_requests.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

// What the dialog asks of the other windows.
struct CenLineCalls {
    std::function<void()> proj_xyz_Click;    // the drawing window's re-project and redraw
    std::function<void()> activate_program;  // the program brought to the front
    std::function<void()> set_topmost;       // this dialog made topmost
    LinkWindows* link = nullptr;             // the palette's poll and the drawing window
};

class CenLine_dlg : public forms::Form {
public:
    CenLine_dlg(forms::Application& app, Exchange prog, CenLineCalls calls);

    forms::PictureBox Picture1{*this, "Picture1", {120, 120, 4695, 4695}};
    forms::CommandButton Command1{*this, "Command1", {5040, 3960, 1455, 375}, "< 2点指示"};
    forms::CommandButton Command2{*this, "Command2", {5040, 4440, 1455, 375}, "現在の中心線"};
    forms::Frame Frame1{*this, "Frame1", {4920, 120, 1695, 2655}, "断面指定ｵﾌﾟｼｮﾝ"};
    forms::CommandButton sel_b{Frame1, "sel_b", {240, 360, 1215, 375}, "断面線選択"};
    forms::CommandButton rot_b{Frame1, "rot_b", {240, 960, 1215, 360}, "回   転"};
    forms::CommandButton mir_b{Frame1, "mir_b", {240, 1320, 1215, 360}, "ミ ラー"};
    forms::CommandButton chg_b{Frame1, "chg_b", {240, 1680, 1215, 360}, "始点変更"};
    forms::CommandButton ok_b{Frame1, "ok_b", {240, 2160, 1215, 375}, "OK"};
    forms::Frame Frame2{*this, "Frame2", {600, 5160, 1695, 975}, "回転押出し"};
    forms::CommandButton Command3{Frame2, "Command3", {240, 360, 1215, 375}, "回転押出し"};

    void Form_Load();
    void Picture1_MouseMove(int button, int shift, float x, float y);  // axis_hover
    void Picture1_MouseDown(int button, int shift, float x, float y);  // axis_apply
    void Command1_Click();
    void Command2_Click();
    void Command3_Click() {}
    void sel_b_Click();
    void rot_b_Click();
    void mir_b_Click();
    void chg_b_Click();
    void ok_b_Click();

    // Completions called by the palette's answer poll.
    void Command1_Click_T1();
    void Command1_Click_T2();
    void sel_b_Click_T();

    // View of the picture.
    double dlg_cx = 0.0;
    double dlg_cy = 0.0;
    double dlg_half = 0.0;

private:
    void fit_cen_view();
    void fit_sect_view();
    void sect_show();
    void draw_profile();
    void axis_apply();
    void set_axis_row(double x1, double y1, double x2, double y2);
    void request_failed(bool show_drawing_window);

    Exchange prog_;
    CenLineCalls calls_;
};

}  // namespace lmx
