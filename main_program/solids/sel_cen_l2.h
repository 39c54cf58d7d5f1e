// sel_cen_l2 ("中心線の指定"): the axis of the cylinder projection, either a
// line through the base point at a typed angle or the line through two
// points picked in the CAD program.
#pragma once

#include <functional>

#include "main_program/cad_exchange/link_requests.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

struct SelCenCalls {
    std::function<void()> proj_xyz_Click;  // the drawing window's re-project and redraw
    LinkWindows* link = nullptr;           // the palette's poll and the drawing window
};

class sel_cen_l2 : public forms::Form {
public:
    sel_cen_l2(forms::Application& app, Exchange prog, SelCenCalls calls);

    forms::Label Label1{*this, "Label1", {240, 360, 3615, 255}, "基点(0,0)を通り、角度              度の線"};
    forms::TextBox angle{*this, "angle", {2040, 280, 615, 270}, "0"};
    forms::CommandButton Command2{*this, "Command2", {2280, 1080, 1095, 375}, "< 2点指示"};
    forms::CommandButton Command1{*this, "Command1", {3480, 1080, 1095, 375}, "OK"};

    void Form_Load();
    void angle_Change();
    void angle_GotFocus();
    void Command1_Click();
    void Command2_Click();
    // Completions of the requests 14 and 15.
    void Command2_Click_T1();
    void Command2_Click_T2();

    double cen_ang = 0.0;  // radians; -1 an angle out of range

private:
    void request_failed();

    Exchange prog_;
    SelCenCalls calls_;
};

}  // namespace lmx
