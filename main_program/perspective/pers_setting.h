// PersSetting ("透視図設定"): the perspective settings dialog. A plan picture
// and a side picture with drag handles for the eye values, a live preview
// of the wire model in perspective, the six value boxes, exterior or
// interior view, one- and two-point shortcuts, the settings logs, OK and
// cancel. The six values live in the program's perspective parameter set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

// What the dialog asks of the other windows.
struct PersSettingPort {
    std::function<void(std::int16_t flag)> set_palette_topmost;  // set_topmost(main, flag)
    std::function<void()> show_form1;       // Form1 moved to form1_left, form1_top and shown
    std::function<void()> ini_3view;        // Form1.ini_3view
    std::function<void()> show_select_3v;   // Select_3V shown modally
    std::function<void()> Wrt_MenuDefault;  // Form1.Wrt_MenuDefault
};

class PersSetting : public forms::Form {
public:
    PersSetting(forms::Application& app, Exchange prog, PersSettingPort port = {});

    forms::PictureBox Picture3{*this, "Picture3", {120, 120, 2655, 2655}};
    forms::PictureBox Picture4{*this, "Picture4", {2880, 120, 2655, 2655}};
    forms::PictureBox Picture2{*this, "Picture2", {5640, 120, 5415, 5415}};
    forms::Frame Frame2{*this, "Frame2", {120, 2880, 2655, 1575}, "XY 設定"};
    forms::Label Label6{Frame2, "Label6", {120, 300, 1560, 255}, "回転角度"};
    forms::TextBox Text1{Frame2, "Text1", {1680, 270, 855, 285}};
    forms::Label Label7{Frame2, "Label7", {120, 720, 1560, 255}, "距離"};
    forms::TextBox Text2{Frame2, "Text2", {1680, 690, 855, 285}};
    forms::Label Label8{Frame2, "Label8", {120, 1140, 1560, 255}, "横の位置"};
    forms::TextBox Text4{Frame2, "Text4", {1680, 1110, 855, 285}};
    forms::Frame Frame1{*this, "Frame1", {2880, 2880, 2655, 1575}, "Z 設定"};
    forms::Label Label9{Frame1, "Label9", {120, 300, 1560, 255}, "高さ"};
    forms::TextBox Text3{Frame1, "Text3", {1680, 270, 855, 285}};
    forms::Label Label10{Frame1, "Label10", {120, 720, 1560, 255}, "視線角度(＋が下)"};
    forms::TextBox Text5{Frame1, "Text5", {1680, 690, 855, 285}};
    forms::Label Label11{Frame1, "Label11", {120, 1140, 1560, 255}, "ターゲット距離"};
    forms::TextBox Text6{Frame1, "Text6", {1680, 1110, 855, 285}};
    forms::Frame Frame3{*this, "Frame3", {120, 4560, 2655, 735}, "パースモード"};
    forms::ControlArray<forms::OptionButton> Option1{"Option1"};
    forms::CheckBox Check1{*this, "Check1", {3000, 4800, 2535, 255}, "リアルタイムプレビュー"};
    forms::CommandButton Command3{*this, "Command3", {120, 5400, 1095, 375}, "2点透視"};
    forms::CommandButton Command5{*this, "Command5", {1320, 5400, 1095, 375}, "1点透視"};
    forms::CommandButton LogSave{*this, "LogSave", {2640, 5400, 1335, 375}, "設定ログ 保存"};
    forms::CommandButton LogOpen{*this, "LogOpen", {4080, 5400, 1335, 375}, "設定ログ 開く"};
    forms::CommandButton Command2{*this, "Command2", {8280, 5640, 1335, 375}, "OK"};
    forms::CommandButton Command1{*this, "Command1", {9720, 5640, 1335, 375}, "ｷｬﾝｾﾙ"};

    // Lock flags: 1 = a change of the box does not refresh.
    std::int16_t lock_rot = 0, lock_dist = 0, lock_height = 0, lock_side = 0, lock_tilt = 0,
                 lock_target = 0;
    // Hot handles of the plan and side pictures.
    std::int16_t hot_rot = 0, hot_dist = 0, hot_side = 0, hot_tilt = 0, hot_height = 0,
                 hot_target = 0;
    float drag_last_x = 0.0f, drag_last_y = 0.0f;
    double side_drag_x0 = 0.0, side_drag_s0 = 0.0;

    void Form_Load();
    void Form_Activate();
    void Text_Change(int box);  // 1..6
    void Command3_Click();
    void Command5_Click();
    void Option1_Click(int index);
    void LogOpen_Click();
    void LogSave_Click();
    void Command2_Click();
    void Command1_Click();

    void pers_refresh();
    void pers_prepare();
    void pers_draw_views();
    void draw_pers_view();
    void draw_pers_all();
    bool check_text_text() const;

    // Plan and side pictures.
    void Picture3_MouseDown(float x, float y);
    void Picture3_MouseMove(float x, float y);
    void Picture3_MouseUp();
    void Picture4_MouseDown(float x, float y);
    void Picture4_MouseMove(float x, float y);
    void Picture4_MouseUp();
    void draw_plan_view();
    void draw_plan_model_hot();
    void draw_side_view();

    // Refresh count (for the callers that watch the dialog work).
    int refreshes = 0;

private:
    forms::TextBox& box(int k);
    std::int16_t& lock(int k);
    void fill_boxes();
    void set_all_locks(std::int16_t v);
    void set_locked_text(int k, const std::string& text);
    void draw_plan_body(bool hot);
    void guide_circles();
    // A log dialog shown modally; true when its OK took a file, whose folder
    // is then the remembered one.
    bool run_log_dialog(std::int16_t mode);
    // The six boxes at OK: true with the parameter set taken from them, else
    // the first box that holds no value of its range refused and focused.
    bool boxes_taken();
    // The boxes into the parameter set, each that holds a value of its range.
    void read_boxes();

    Exchange prog_;
    PersSettingPort port_;
    // The log dialog is open: the activation at its close leaves the refresh
    // to LogOpen_Click, which first fills the boxes with the log's values.
    bool log_opening_ = false;
};

}  // namespace lmx
