// PlanView ("平面ビューから選択"): in perspective mode, the lines of the
// active face shown flat in the face's own coordinates. Lines are picked by
// tracing chains of connected lines with the left button (the chain rules of
// the trace tool) and by windows with the right button; "確定" appends the
// drawing window's images of the picked lines (display-list rows of the same
// index) to the current layer.
//
// The drawing window opens it modally from its button "平面ビュー"; the object
// lives as long as the drawing window.
#pragma once

#include <array>
#include <cstdint>

#include "main_program/editing/editing.h"
#include "platform/forms/controls.h"
#include "platform/forms/drawn.h"
#include "platform/forms/form.h"

namespace lmx {

class PlanView : public forms::Form {
public:
    PlanView(forms::Application& app, Editing prog);

    forms::TextBox Text1{*this, "Text1", {120, 60, 4800, 375}, "左ﾎﾞﾀﾝで確定｜右ﾎﾞﾀﾝで窓確定"};
    forms::CheckBox ChkZoom{*this, "ChkZoom", {6330, 60, 345, 345}};
    forms::CommandButton BtnZClr{*this, "BtnZClr", {6690, 60, 345, 345}};
    forms::PictureBox Picture1{*this, "Picture1", {120, 480, 7095, 5655}};
    forms::CommandButton Command1{*this, "Command1", {4050, 5850, 1455, 375}, "キャンセル"};
    forms::CommandButton Command3{*this, "Command3", {5610, 5850, 1455, 375}, "確定"};
    forms::Image Image1{*this, "Image1", {0, 0, 480, 480}, forms::drawn("cur_pick.xpm")};
    forms::Image Image2{*this, "Image2", {0, 0, 480, 480}, forms::drawn("cur_zoom_window.xpm")};

    static constexpr int kSelMax = 1001;
    std::int16_t plan_face = 1;  // 1 left face YZ, 2 right face XZ, 3 top face XY
    std::array<std::int16_t, kSelMax> plan_sel{};
    std::int16_t plan_sel_cnt = 0;
    double plan_factor = 1.1;
    // View: centre, data extents and the bounds the last scale gave Picture1.
    double cen_x = 0.0, cen_y = 0.0;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0, ext_w = 0.0, ext_h = 0.0;
    double vis_left = 0.0, vis_top = 0.0, vis_right = 0.0, vis_bottom = 0.0;
    int prev_near = -1;   // the face line of the last hover, -1 none
    int win_state = 0;    // 0 idle, 1 right button down at the first corner, 2 waiting for the second
    bool held = false;    // the left button is held for a chain
    bool zoom_first = false;
    float zoom_x1 = 0, zoom_y1 = 0, zoom_x2 = 0, zoom_y2 = 0;

    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void Form_Unload();
    void Picture1_MouseDown(int button, int shift, float x, float y);
    void Picture1_MouseMove(int button, int shift, float x, float y);
    void Picture1_MouseUp(int button, int shift, float x, float y);
    void ChkZoom_Click();
    void BtnZClr_Click();
    void Command1_Click();  // "キャンセル"
    void Command3_Click();  // "確定"
    // Wheel hooks while wheel_target is 1: towards the user shows more.
    void vbWheelzoomup2();
    void vbWheelzoomdown2();

    void plan_fit();
    void plan_scale();
    void plan_draw();
    void plan_draw_sel();
    void plan_chain_pick(double x, double y);
    void plan_chain_trace(double x, double y);
    void plan_chain_cand();
    void plan_add_chain();
    void plan_win_rubber();
    void plan_win_sel();
    void plan_pan(double x, double y);

    int face_count() const;

private:
    void redraw();  // clear, face lines, selection
    void draw_chain_line(int i);
    void set_normal_pointer();
    void select(int line);
    void take_nearest(int i, double x, double y);

    Editing prog_;
};

}  // namespace lmx
