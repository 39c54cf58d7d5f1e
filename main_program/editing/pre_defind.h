// pre_defind ("定義図形"): the predefined-shape dialog. One tab a shape
// (rectangle, rectangle array, circle, circle array, arc, slot, gear, keyed
// hole); every accepted edit rebuilds the preview, drawn with the source
// lines; "追 加" appends the preview to the source lines, "< 戻る" (and the
// close box) saves them, closes and re-projects.
//
// The drawing window opens it through teigi_dlg with the source lines
// restored from fig_save; the object lives as long as the drawing window.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_program/editing/shape_gen.h"
#include "main_program/editing/editing.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx {

inline constexpr int kShapeTabs = 8;

class pre_defind : public forms::Form {
public:
    // `proj_xyz_Click` re-projects and redraws the drawing window.
    pre_defind(forms::Application& app, Editing prog, std::function<void()> proj_xyz_Click);

    forms::PictureBox Picture1{*this, "Picture1", {120, 120, 4095, 4095}};
    forms::TabStrip TabStrip1{*this, "TabStrip1", {4440, 120, 3375, 4095}};
    forms::ControlArray<forms::Frame> Frame1{"Frame1"};
    forms::ControlArray<forms::Frame> FrameNote{"FrameNote"};
    forms::ControlArray<forms::Label> LabelNote{"LabelNote"};
    forms::CommandButton Command1{*this, "Command1", {5280, 4320, 1215, 375}, "< 戻る"};
    forms::CommandButton Command2{*this, "Command2", {6600, 4320, 1215, 375}, "追 加"};

    // The text boxes, by tab.
    forms::TextBox *rec_b1, *rec_h1, *rec_xoff1, *rec_yoff1;
    forms::TextBox *rec_b2, *rec_h2, *rec_xoff2, *rec_yoff2, *rec_xcopy, *rec_ycopy, *rec_xdist, *rec_ydist;
    forms::TextBox *cir_dia, *cir_xoff1, *cir_yoff1;
    forms::TextBox *cir_dia2, *cir_xoff2, *cir_yoff2, *cir_ncopy, *cir_rcopy;
    forms::TextBox *arc_cir_rad, *arc_inc_ang, *arc_xoff1, *arc_yoff1;
    forms::TextBox *obl_b1, *obl_dia, *obl_xoff1, *obl_yoff1;
    forms::TextBox *gia_dia, *gia_xoff1, *gia_yoff1, *gia_n1, *gia_h1;
    forms::TextBox *key_dia, *key_xoff1, *key_yoff1, *key_b1, *key_h1;

    ShapeValues val;       // the parameter values
    bool loading = false;  // the dialog fills or re-reads its boxes

    void Form_Load();
    void Form_Unload();
    void TabStrip1_Click();
    void Command1_Click();  // "< 戻る"
    void Command2_Click();  // "追 加"
    // The Change event of text box `box` (index in the box table).
    void box_Change(int box);

    void set_pre_default();
    void fit_pre_view();
    void draw_pre_fig();
    // Appends the preview to the source lines; false when refused.
    bool add_pre_fig();
    // The generator of `tab` and the redraw of the preview.
    void build(int tab);

    forms::TextBox& box(int index) { return *boxes_[static_cast<std::size_t>(index)]; }
    int box_count() const { return static_cast<int>(boxes_.size()); }
    int box_index(const std::string& name) const;

private:
    void back_steps();
    bool cross_test(int box, double number);
    // Each box of the shown tab holds a number of its range, the one the
    // preview was built with; else the first that does not is refused.
    bool tab_boxes_taken();
    // Tells why; a tab shown again, which re-reads all its boxes, tells
    // once.
    void refuse(const std::string& text);
    bool told_ = false;  // the tab's click told already

    Editing prog_;
    std::function<void()> proj_xyz_Click_;
    std::array<forms::TextBox*, 38> boxes_{};
    std::vector<std::unique_ptr<forms::Control>> owned_;
    bool backing_ = false;  // "< 戻る" is closing the dialog
};

}  // namespace lmx
