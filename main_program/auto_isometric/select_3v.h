// Select_3V: the three-view dialog. Captures the front, side and top (or
// bottom) views one pick at a time and starts the manual three-view work, the
// perspective settings or the automatic isometric.
#pragma once

#include "main_program/projection/drawing.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

// What the dialog asks of the palette and the drawing window.
class Select3VHost {
public:
    virtual ~Select3VHost() = default;
    virtual void Select_ent_3V() = 0;          // the palette's view pick (request 18)
    // True, and said, while the CAD link still works on an earlier request.
    virtual bool link_busy() { return false; }
    // The palette: topmost off, then topmost and in front.
    virtual void palette_to_front() = 0;
    // The drawing window moved to its remembered place and shown.
    virtual void show_drawing_window() = 0;
    virtual void ini_3view() = 0;              // the drawing window's manual three-view start
    virtual void show_pers_setting() = 0;      // PersSetting shown modeless
    virtual void AutoIsom_Init() = 0;          // the drawing window's automatic run
    // Clear in the other windows: BtnAutoIsomClr off, BtnTeigi and
    // BtnOutline on, the palette's BtnSelect_add/BtnSelect_base(0..4) on.
    virtual void clear_windows() = 0;
};

class Select_3V : public forms::Form {
public:
    Select_3V(forms::Application& app, Drawing prog, Select3VHost& host);

    forms::CommandButton Command1{*this, "Command1", {60, 60, 1020, 375}, "クリア"};
    forms::CommandButton Command2{*this, "Command2", {1125, 60, 1020, 375}, "アイソメ"};
    forms::CommandButton BtnAutoIsom{*this, "BtnAutoIsom", {2190, 60, 1020, 375}, "自動ｱｲｿﾒ"};
    forms::CommandButton Command3{*this, "Command3", {3255, 60, 1020, 375}, "透視図"};

    forms::Frame frame1{*this, "frame1", {60, 510, 4215, 2550}};
    forms::CommandButton Top_v{frame1, "Top_v", {1560, 240, 1095, 615}, "上面"};
    forms::CommandButton Hidari_v{frame1, "Hidari_v", {360, 960, 1095, 615}, "左"};
    forms::CommandButton Front_v{frame1, "Front_v", {1560, 960, 1095, 615}, "正面"};
    forms::CommandButton Migi_v{frame1, "Migi_v", {2760, 960, 1095, 615}, "右"};
    forms::CommandButton Bottom_v{frame1, "Bottom_v", {1560, 1680, 1095, 615}, "底面"};

    forms::Frame Frame2{*this, "Frame2", {60, 3180, 4215, 795}, "自動アイソメ　変換モード"};
    forms::ControlArray<forms::OptionButton> OptIsom{"OptIsom"};

    // Called by the palette's pick completion.
    void Button_cont();
    void OK_cont() {}

    // Button_cont and "自動ｱｲｿﾒ" disabled: the dialog's part of a clear.
    void reset_buttons();

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void BtnAutoIsom_Click();
    void OptIsom_Click(int index);
    void Front_v_Click();
    void Hidari_v_Click();
    void Migi_v_Click();
    void Top_v_Click();
    void Bottom_v_Click();

private:
    void start_pick(std::int16_t ThreeViewTables::*request, std::int16_t kind);
    void view_buttons_for_stored();

    Drawing prog_;
    Select3VHost& host_;
};

}  // namespace lmx
