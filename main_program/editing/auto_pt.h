// auto_pt ("輪郭線 作成"): the outline dialog. Shows the source figures as
// plain lines, deletes lines under the red circle (right button, ten undo
// levels and a reset), searches a closed outline from the clicked line (left
// button) and hands back either the outline with collinear pieces merged
// ("輪郭確定") or the edited lines ("< 確定").
//
// The drawing window opens it through outline_dlg with the line list in
// fig_line rows 0..wk_cnt-1; the object lives as long as the drawing window.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "main_program/editing/editing.h"
#include "platform/forms/controls.h"
#include "platform/forms/drawn.h"
#include "platform/forms/form.h"

namespace lmx {

// What the outline dialog asks of the drawing window when it closes.
struct DrawingWindowCalls {
    std::function<void()> Change_View_mode;
    std::function<void()> clear_canvas;    // its Picture1 cleared, persistent drawing on
    std::function<void()> proj_xyz_Click;  // re-project and redraw
    std::function<void()> Wrt_MenuDefault;
};

// Merges the collinear edges of the closed outline out_pt rows 0..out_cnt
// into fig_line rows 0.. (columns 0..4) and returns their number.
int merge_outline(Editing p);

class auto_pt : public forms::Form {
public:
    auto_pt(forms::Application& app, Editing prog, DrawingWindowCalls calls);

    forms::TextBox Text1{*this, "Text1", {120, 60, 4815, 375},
                         "左ﾎﾞﾀﾝで輪郭計算｜右ﾎﾞﾀﾝで赤丸の図形の削除  が行えます。"};
    forms::CheckBox ChkZoom{*this, "ChkZoom", {5055, 60, 345, 345}};
    forms::CommandButton BtnZClr{*this, "BtnZClr", {5415, 60, 345, 345}};
    forms::PictureBox Picture1{*this, "Picture1", {120, 480, 5655, 5655}};
    forms::Frame Frame1{*this, "Frame1", {120, 6240, 2760, 315}};
    forms::Label Label1{Frame1, "Label1", {0, 30, 255, 255}, "X="};
    forms::TextBox text2{Frame1, "text2", {255, 0, 1095, 285}};
    forms::Label Label2{Frame1, "Label2", {1410, 30, 255, 255}, "Y="};
    forms::TextBox text3{Frame1, "text3", {1665, 0, 1095, 285}};
    forms::CommandButton UndoBtn{*this, "UndoBtn", {120, 6600, 1095, 375}, "Undo"};
    forms::CommandButton BtnReset{*this, "BtnReset", {1320, 6600, 1095, 375}, "Reset"};
    forms::Frame Frame2{*this, "Frame2", {2880, 6600, 2895, 435}};
    forms::CommandButton c_back{Frame2, "c_back", {0, 0, 1215, 375}, "< 確定"};
    forms::PictureBox Picture3{Frame2, "Picture3", {1275, 60, 255, 255}};
    forms::CommandButton out_fix{Frame2, "out_fix", {1590, 0, 1305, 375}, "輪郭確定"};
    forms::Image Image1{*this, "Image1", {0, 0, 480, 480}, forms::drawn("cur_zoom_window.xpm")};

    // Full view of the list.
    double dlg_cx = 0.0;
    double dlg_cy = 0.0;
    double dlg_half = 0.0;
    // Undo slots: 0 the list as loaded, 1..10 one level each (1 the newest);
    // columns 1..4 of each row.
    static constexpr int kUndoSlots = 11;
    std::vector<double> undo3_line;
    std::int16_t undo3_cnt[kUndoSlots]{};
    std::int16_t undo3_lvl = 0;
    std::int16_t out_found = 0;  // 1 while a closed outline is held
    // Window zoom: first corner taken, and the two corners.
    bool zoom_first = false;
    float zoom_x1 = 0, zoom_y1 = 0, zoom_x2 = 0, zoom_y2 = 0;
    float last_move_x = 0;  // x of the last handled pointer move, kept between openings
    bool mm_busy = false;

    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void Picture1_MouseMove(int button, int shift, float x, float y);
    void Picture1_MouseDown(int button, int shift, float x, float y);
    void Picture1_DblClick();
    void ChkZoom_Click();
    void BtnZClr_Click();
    void UndoBtn_Click();
    void BtnReset_Click();
    void out_fix_Click();
    void c_back_Click();
    // Wheel hooks while wheel_target is 2: the wheel does nothing here.
    void vbWheelzoomup3() {}
    void vbWheelzoomdown3() {}

    // Lines of the list, each from its end with the larger x, and a found
    // outline over them.
    void redraw_lines();

private:
    void full_view();
    void make_undo3();
    void save_slot(int slot);
    void load_slot(int slot);
    void delete_line();
    void search_outline();
    void close_dialog(std::int16_t fixed);

    Editing prog_;
    DrawingWindowCalls calls_;
    bool sizing_ = false;  // the load sets the size, or the layout runs
};

}  // namespace lmx
