// Form1: the drawing window of Lumarex6. The canvas Picture1 with the tool
// column, the method column with its value fields, the angle bar, the top
// bar of file, face and view buttons, and the menus.
//
// The object lives as long as the program; its members below the controls
// are the window's own variables and outlive an unload, while the controls
// return to their designed values. The handlers are grouped by subject and
// their bodies live in one file per subject (form1_<subject>.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "main_program/auto_isometric/auto_isom_run.h"
#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/editing/auto_pt.h"
#include "main_program/editing/edit_window.h"
#include "main_program/editing/plan_view.h"
#include "main_program/editing/pre_defind.h"
#include "main_program/main_window/menu_defaults.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/drawn.h"
#include "platform/forms/form.h"
#include "platform/forms/prompter.h"

namespace lmx {

class Form1;
class MainPalette;

inline constexpr const char* kForm1Caption = "LUMAREX6";
// Designed client area and the window's minimum outer size, twips.
inline constexpr int kForm1DesignWidth = 15285;
inline constexpr int kForm1DesignHeight = 10275;
inline constexpr int kForm1MinWidth = 15405;
inline constexpr int kForm1MinHeight = 10980;

// The redraw's questions about the window's controls. The controls carry
// the questions' own names (dlayer, proj_chk, ...), so Form1 answers them
// through this base, whose overrides read Form1's controls.
class Form1RedrawWindow : public RedrawWindow {
public:
    bool dlayer(int layer) const override;
    bool proj_chk() const override;
    bool off_chk() const override;
    bool poff_chk() const override;
    bool copy_chk() const override;
    bool WorkPlane_off() const override;
    bool OtherView_off() const override;
    bool OptMove() const override;
    double picture_width() const override;
    double picture_height() const override;
    void set_op_size_text(const std::string& text) override;
    void message(const std::string& text) override;
    void enable_autoisom_clr() override;

private:
    const Form1& form1() const;
    Form1& form1();
};

class Form1 : public forms::Form, public Form1RedrawWindow {
public:
    Form1(forms::Application& app, Program& prog);
    ~Form1() override;

    Program& prog;
    // The palette, for its place in the settings file and its buttons.
    void set_palette(MainPalette* palette) { palette_ = palette; }
    MainPalette* palette() const { return palette_; }

    // The redraw entries' view of the program, the canvas and this window;
    // it serves the entries of every floor.
    RedrawOf<Exchange> rd() { return {prog, Picture1.canvas(), *this}; }
    // What the file commands of the drawing files need of this window.
    DrawingWindowPort& file_port() { return port_; }

    // ================= Controls =================

    // ---- Top bar: file buttons ----
    forms::CommandButton BtnNew{*this, "BtnNew", {120, 60, 600, 420}, "白紙"};
    forms::CommandButton BtnOpen{*this, "BtnOpen", {720, 60, 600, 420}, "開く"};
    forms::CommandButton BtnSave{*this, "BtnSave", {1320, 60, 600, 420}, "保存"};
    forms::CommandButton BtnCadOut{*this, "BtnCadOut", {1920, 60, 600, 420}, "CAD"};
    forms::CommandButton BtnSetting{*this, "BtnSetting", {2520, 60, 600, 420}, "設定"};
    forms::CommandButton BtnGosa{*this, "BtnGosa", {3120, 60, 600, 420}, "補正"};
    forms::CommandButton BtnClean{*this, "BtnClean", {3720, 60, 600, 420}, "ｸﾘｰﾝ"};

    // ---- Top bar: faces, figure angles, mirrors, fixed-figure turn ----
    forms::Frame Frame2{*this, "Frame2", {4440, 0, 1860, 540}};
    forms::OptionButton OptProj_yz{Frame2, "OptProj_yz", {0, 60, 600, 420}, "左面"};
    forms::OptionButton OptProj_xz{Frame2, "OptProj_xz", {600, 60, 600, 420}, "右面"};
    forms::OptionButton OptProj_xy{Frame2, "OptProj_xy", {1200, 60, 600, 420}, "上面"};
    forms::Frame Frame3{*this, "Frame3", {6420, 0, 2460, 540}};
    forms::OptionButton OptAng_0{Frame3, "OptAng_0", {0, 60, 600, 420}, "０ﾟ"};
    forms::OptionButton OptAng_90{Frame3, "OptAng_90", {600, 60, 600, 420}, "90ﾟ"};
    forms::OptionButton OptAng_180{Frame3, "OptAng_180", {1200, 60, 600, 420}, "180ﾟ"};
    forms::OptionButton OptAng_270{Frame3, "OptAng_270", {1800, 60, 600, 420}, "270ﾟ"};
    forms::CheckBox ChkTmirror{*this, "ChkTmirror", {9000, 60, 600, 420}, "選・鏡"};
    forms::CheckBox ChkFmirror{*this, "ChkFmirror", {9660, 60, 600, 420}, "確・鏡"};
    forms::CommandButton BtnFrotate{*this, "BtnFrotate", {10260, 60, 600, 420}, "確・回"};

    // ---- Top bar, second row: view tools, grid, circle diameter ----
    forms::Frame Frame1{*this, "Frame1", {120, 540, 1260, 480}};
    forms::OptionButton OptZoom{Frame1, "OptZoom", {0, 60, 600, 375}, "拡縮"};
    forms::OptionButton OptPan{Frame1, "OptPan", {600, 60, 600, 375}, "移動"};
    forms::CommandButton BtnZoomA{*this, "BtnZoomA", {1440, 600, 600, 375}, "全図"};
    forms::PictureBox Picture_Grid{*this, "Picture_Grid", {2160, 570, 3660, 435}};
    forms::Label Label_grid{Picture_Grid, "Label_grid", {60, 90, 540, 255}, "ｸﾞﾘｯﾄﾞ"};
    forms::OptionButton OptGon{Picture_Grid, "OptGon", {600, 30, 495, 375}, "ON"};
    forms::OptionButton OptGoff{Picture_Grid, "OptGoff", {1095, 30, 495, 375}, "OFF"};
    forms::Label Label_gsize{Picture_Grid, "Label_gsize", {1680, 90, 420, 255}, "ｻｲｽﾞ"};
    forms::TextBox GridX{Picture_Grid, "GridX", {2100, 60, 735, 315}, "10.0"};
    forms::TextBox GridY{Picture_Grid, "GridY", {2880, 60, 735, 315}, "10.0"};
    forms::PictureBox Picture_Circle{*this, "Picture_Circle", {5940, 570, 2160, 435}};
    forms::Label Label_cir{Picture_Circle, "Label_cir", {60, 90, 900, 255}, "円の直径"};
    forms::TextBox CircleDia{Picture_Circle, "CircleDia", {1020, 60, 855, 315}, "10.0"};

    // ---- Canvas and hint line ----
    forms::PictureBox Picture1{*this, "Picture1", {120, 1200, 11775, 8055}};
    forms::TextBox hintbox{*this, "hintbox", {120, 9240, 11775, 270}};

    // ---- Right tool column (over the canvas's right edge) ----
    forms::Frame FrmModBtn2{*this, "FrmModBtn2", {10800, 720, 1020, 5700}};
    forms::CommandButton BtnTeigi{FrmModBtn2, "BtnTeigi", {60, 60, 900, 375}, "定義"};
    forms::CommandButton BtnOutline{FrmModBtn2, "BtnOutline", {60, 465, 900, 375}, "輪郭"};
    forms::CommandButton BtnBaseReset{FrmModBtn2, "BtnBaseReset", {60, 870, 900, 375}, "基点ﾘｾｯﾄ"};
    forms::OptionButton OptBaseMove{FrmModBtn2, "OptBaseMove", {60, 1335, 900, 375}, "基・移"};
    forms::OptionButton OptMove{FrmModBtn2, "OptMove", {60, 1740, 900, 375}, "面・移"};
    forms::OptionButton OptTrace{FrmModBtn2, "OptTrace", {60, 2145, 900, 375}, "ﾄﾚｰｽ"};
    forms::OptionButton OptSline{FrmModBtn2, "OptSline", {60, 2550, 900, 375}, "選・線"};
    forms::OptionButton OptSrec{FrmModBtn2, "OptSrec", {60, 2955, 900, 375}, "選・矩"};
    forms::OptionButton OptScircle{FrmModBtn2, "OptScircle", {60, 3360, 900, 375}, "選・円"};
    forms::OptionButton OptLine{FrmModBtn2, "OptLine", {60, 3765, 900, 375}, "確・線"};
    forms::OptionButton OptErase{FrmModBtn2, "OptErase", {60, 4170, 900, 375}, "線・削"};
    forms::OptionButton OptTrim{FrmModBtn2, "OptTrim", {60, 4575, 900, 375}, "トリム"};
    forms::CommandButton BtnKaijo{FrmModBtn2, "BtnKaijo", {60, 5070, 900, 555}, "解除"};

    // ---- Top right: fix, clear-all, undo, redo ----
    forms::Frame FrmBtn1{*this, "FrmBtn1", {12840, 0, 2445, 1260}};
    forms::CommandButton fix_bt{FrmBtn1, "fix_bt", {60, 60, 1140, 1140}, "確    定"};
    forms::CommandButton BtnFixClr{FrmBtn1, "BtnFixClr", {1260, 60, 1125, 330}, "全クリア"};
    forms::CommandButton BtnUndo{FrmBtn1, "BtnUndo", {1260, 465, 1125, 330}, "Undo"};
    forms::CommandButton BtnRedo{FrmBtn1, "BtnRedo", {1260, 870, 1125, 330}, "Redo"};

    // ---- Method column with its value fields, layer and colour ----
    forms::Frame FrmTabStrip1{*this, "FrmTabStrip1", {12840, 1320, 2445, 7380}};
    forms::ControlArray<forms::OptionButton> OptTabStrip1{"OptTabStrip1"};  // 0..6, made in the constructor
    forms::TabStrip TabStrip1{FrmTabStrip1, "TabStrip1", {60, 60, 615, 300}};
    forms::Toolbar Toolbar3{FrmTabStrip1, "Toolbar3", {60, 60, 615, 300}};
    forms::Label op_size_l{FrmTabStrip1, "op_size_l", {780, 90, 1605, 210}, "奥行ｻｲｽﾞ"};
    forms::TextBox op_size{FrmTabStrip1, "op_size", {780, 300, 1125, 300}, "50"};
    forms::CommandButton op_sizep{FrmTabStrip1, "op_sizep", {1965, 300, 360, 300}, ">"};
    forms::Label en_rad_size_l{FrmTabStrip1, "en_rad_size_l", {780, 660, 1605, 225}, "円柱半径"};
    forms::TextBox en_rad_size{FrmTabStrip1, "en_rad_size", {780, 900, 1125, 300}, "50"};
    forms::CommandButton en_rad_sizep{FrmTabStrip1, "en_rad_sizep", {1965, 900, 360, 300}, ">"};
    forms::Label sui_ang_size_l{FrmTabStrip1, "sui_ang_size_l", {780, 1260, 1605, 225}, "円錐傾き"};
    forms::TextBox sui_ang_size{FrmTabStrip1, "sui_ang_size", {780, 1500, 1125, 300}, "50"};
    forms::CommandButton sui_ang_sizep{FrmTabStrip1, "sui_ang_sizep", {1965, 1500, 360, 300}, ">"};
    forms::Frame tab_s_0{FrmTabStrip1, "tab_s", {720, 1920, 1665, 1440}};  // tab_s(0), the offset box
    forms::CheckBox off_chk{tab_s_0, "off_chk", {60, 60, 1545, 270}, "基点ｵﾌｾｯﾄ"};
    forms::CheckBox poff_chk{tab_s_0, "poff_chk", {60, 360, 1545, 270}, "垂直ｵﾌｾｯﾄ"};
    forms::TextBox depth_b{tab_s_0, "depth_b", {60, 690, 1065, 300}, "50"};
    forms::CommandButton depth_bp{tab_s_0, "depth_bp", {1185, 690, 360, 300}, ">"};
    forms::CheckBox copy_chk{tab_s_0, "copy_chk", {60, 1080, 1545, 270}, "ｺﾋﾟｰ"};
    forms::CheckBox proj_chk{FrmTabStrip1, "proj_chk", {60, 3420, 2325, 270}, "投影されたﾃﾞｰﾀ"};
    forms::CheckBox globe{FrmTabStrip1, "globe", {60, 3750, 2325, 270}, "円を球体とみなす"};
    forms::ComboBox Combo1{FrmTabStrip1, "Combo1", {60, 4140, 2325, 315}, forms::ComboStyle::DropdownList};
    forms::ImageList ImageList_Color{FrmTabStrip1, "ImageList_Color"};
    forms::ImageCombo ImageCombo1{FrmTabStrip1, "ImageCombo1", {60, 4560, 2325, 330}};
    forms::PictureBox Picture4{FrmTabStrip1, "Picture4", {60, 4980, 2325, 1350}};
    forms::Label Label_disp{Picture4, "Label_disp", {60, 60, 600, 255}, "表示"};
    forms::ControlArray<forms::CheckBox> dlayer{"dlayer"};  // 0..3, made in the constructor
    forms::Frame& tab_s(int i) { (void)i; return tab_s_0; }

    // ---- Perspective frame (in the method column's place) ----
    forms::Frame PersFrame{*this, "PersFrame", {15480, 1440, 2445, 7260}, "透視図"};
    forms::CheckBox off_chk_P{PersFrame, "off_chk_P", {120, 300, 1545, 270}, "ｵﾌｾｯﾄ"};
    forms::TextBox depth_b_P{PersFrame, "depth_b_P", {120, 630, 1065, 300}, "0"};
    forms::CheckBox proj_chk_P{PersFrame, "proj_chk_P", {120, 1050, 2200, 270}, "投影されたﾃﾞｰﾀ"};
    forms::CommandButton Command5{PersFrame, "Command5", {120, 1440, 1200, 375}, "平面ビュー"};

    // ---- Display checks ----
    forms::Frame FrmCheck1{*this, "FrmCheck1", {12840, 8760, 2445, 1035}};
    forms::CheckBox WorkPlane_off{FrmCheck1, "WorkPlane_off", {60, 60, 2325, 270}, "作業平面表示しない"};
    forms::CheckBox OtherView_off{FrmCheck1, "OtherView_off", {60, 360, 2325, 270}, "他のビューを表示しない"};
    forms::CheckBox CenterLCheck{FrmCheck1, "CenterLCheck", {60, 660, 2325, 270}, "中心点の表示"};

    // ---- Bottom angle bar ----
    forms::Frame FrmBtn2{*this, "FrmBtn2", {240, 9600, 12300, 555}};
    forms::Label Label3{FrmBtn2, "Label3", {60, 150, 2340, 255}, "基準軸の角度 Y=30 X=30"};
    forms::OptionButton OptRotY{FrmBtn2, "OptRotY", {2460, 60, 375, 375}};
    forms::Label Label4{FrmBtn2, "Label4", {2880, 150, 660, 255}, "Y 角度"};
    forms::TextBox y_sl_ang{FrmBtn2, "y_sl_ang", {3540, 90, 660, 315}, "0"};
    forms::VScrollBar VScroll_y{FrmBtn2, "VScroll_y", {4200, 60, 240, 375}};
    forms::OptionButton OptRotZ{FrmBtn2, "OptRotZ", {4560, 60, 375, 375}};
    forms::Label Label5{FrmBtn2, "Label5", {4980, 150, 660, 255}, "Z 角度"};
    forms::TextBox z_sl_ang{FrmBtn2, "z_sl_ang", {5640, 90, 660, 315}, "0"};
    forms::VScrollBar VScroll_z{FrmBtn2, "VScroll_z", {6300, 60, 240, 375}};
    forms::OptionButton OptRotX{FrmBtn2, "OptRotX", {6660, 60, 375, 375}};
    forms::Label Label6{FrmBtn2, "Label6", {7080, 150, 660, 255}, "X 角度"};
    forms::TextBox x_sl_ang{FrmBtn2, "x_sl_ang", {7740, 90, 660, 315}, "0"};
    forms::VScrollBar VScroll_x{FrmBtn2, "VScroll_x", {8400, 60, 240, 375}};
    forms::CommandButton BtnAngReset{FrmBtn2, "BtnAngReset", {8760, 60, 1020, 375}, "角度ﾘｾｯﾄ"};
    forms::CommandButton BtnAutoIsomClr{FrmBtn2, "BtnAutoIsomClr", {9900, 60, 1500, 375}, "自動ｱｲｿﾒｸﾘｱ"};
    forms::CommandButton BtnAutoIsomCancel{FrmBtn2, "BtnAutoIsomCancel", {9900, 60, 1500, 375}, "自動ｱｲｿﾒｷｬﾝｾﾙ"};
    forms::ProgressBar ProgressBar1{FrmBtn2, "ProgressBar1", {11460, 90, 780, 315}};

    // ---- Corner picture, cursor pictures, deferral timer ----
    forms::Image ImgCorner{*this, "ImgCorner", {15120, 10080, 165, 195}};
    forms::Image Image1{*this, "Image1", {120, 1200, 480, 480}, forms::drawn("cur_draw.xpm")};  // drawing tools
    forms::Image Image2{*this, "Image2", {120, 1200, 480, 480}, forms::drawn("cur_erase.xpm")};  // erase
    forms::Image Image3{*this, "Image3", {120, 1200, 480, 480}, forms::drawn("cur_trim.xpm")};  // trim
    forms::Image Image4{*this, "Image4", {120, 1200, 480, 480}, forms::drawn("cur_pan.xpm")};  // pan
    forms::Image Image5{*this, "Image5", {120, 1200, 480, 480}, forms::drawn("cur_zoom.xpm")};  // zoom, drag zoom
    forms::Image Image6{*this, "Image6", {120, 1200, 480, 480}, forms::drawn("cur_base.xpm")};  // base move
    forms::ControlArray<forms::Image> Image7{"Image7"};          // face move, per face, 0..2
    forms::Image Image8{*this, "Image8", {120, 1200, 480, 480}, forms::drawn("cur_zoom_window.xpm")};  // zoom window
    forms::Timer Timer1{*this, "Timer1", 10, false};

    // ---- Menus ----
    forms::MenuItem mnuFile{*this, "mnuFile", "ファイル(&F)"};
    forms::MenuItem mnuNew{mnuFile, "mnuNew", "新規作成(&N)", forms::Shortcut::ctrl('N')};
    forms::MenuItem mnuOpen{mnuFile, "mnuOpen", "開く(&O)", forms::Shortcut::ctrl('O')};
    forms::MenuItem mnuSave{mnuFile, "mnuSave", "名前を付けて保存(&S)", forms::Shortcut::ctrl('S')};
    forms::MenuItem mnuTransfer{mnuFile, "mnuTransfer", "CAD作図(&T)"};
    forms::MenuItem mnuView{*this, "mnuView", "表示(&V)"};
    forms::MenuItem mnuZoom{mnuView, "mnuZoom", "ズーム(&Z)"};
    forms::MenuItem mnuPan{mnuView, "mnuPan", "画面移動(&P)"};
    forms::MenuItem mnuZoomA{mnuView, "mnuZoomA", "図面全体(&A)"};
    forms::MenuItem mnuViewSep1{mnuView, "mnuViewSep1", "-"};
    forms::MenuItem mnuProjYZ{mnuView, "mnuProjYZ", "左面(&L)", forms::Shortcut::ctrl('L')};
    forms::MenuItem mnuProjXZ{mnuView, "mnuProjXZ", "右面(&R)", forms::Shortcut::ctrl('R')};
    forms::MenuItem mnuProjXY{mnuView, "mnuProjXY", "上面(&T)", forms::Shortcut::ctrl('T')};
    forms::MenuItem mnuViewSep2{mnuView, "mnuViewSep2", "-"};
    forms::MenuItem mnuGon{mnuView, "mnuGon", "グリッド ON", forms::Shortcut::ctrl('G')};
    forms::MenuItem mnuGoff{mnuView, "mnuGoff", "グリッド OFF", forms::Shortcut::ctrl('F')};
    forms::MenuItem mnuSelection{*this, "mnuSelection", "選択図形(&S)"};
    forms::MenuItem mnuGosa{mnuSelection, "mnuGosa", "誤差補正(&G)"};
    forms::MenuItem mnuClean{mnuSelection, "mnuClean", "クリーンアップ(&C)"};
    forms::MenuItem mnuTeigi{mnuSelection, "mnuTeigi", "定義図形(&T)"};
    forms::MenuItem mnuOutline{mnuSelection, "mnuOutline", "輪郭線作成(&O)"};
    forms::MenuItem mnuSelSep1{mnuSelection, "mnuSelSep1", "-"};
    forms::MenuItem mnuAng0{mnuSelection, "mnuAng0", "０度(&0)"};
    forms::MenuItem mnuAng90{mnuSelection, "mnuAng90", "９０度(&9)"};
    forms::MenuItem mnuAng180{mnuSelection, "mnuAng180", "１８０度(&1)"};
    forms::MenuItem mnuAng270{mnuSelection, "mnuAng270", "２７０度(&2)"};
    forms::MenuItem mnuSelSep2{mnuSelection, "mnuSelSep2", "-"};
    forms::MenuItem mnuMirror{mnuSelection, "mnuMirror", "ミラー(&M)"};
    forms::MenuItem mnuTool{*this, "mnuTool", "ツール(&T)"};
    forms::MenuItem mnuSetting{mnuTool, "mnuSetting", "環境設定(&N)"};
    forms::MenuItem mnuToolSep1{mnuTool, "mnuToolSep1", "-"};
    forms::MenuItem mnuFmirror{mnuTool, "mnuFmirror", "確定図形のミラー(&M)"};
    forms::MenuItem mnuFrotate{mnuTool, "mnuFrotate", "確定図形の回転(&R)"};
    forms::MenuItem mnuToolSep2{mnuTool, "mnuToolSep2", "-"};
    forms::MenuItem mnuPlaneProj{mnuTool, "mnuPlaneProj", "平面 投影(&P)"};
    forms::MenuItem mnuEntyuu{mnuTool, "mnuEntyuu", "平面 円柱への投影(&Y)"};
    forms::MenuItem mnuEnsui{mnuTool, "mnuEnsui", "平面 円錐への投影(&C)"};
    forms::MenuItem mnuNonProj{mnuTool, "mnuNonProj", "平面 投影無し(&N)"};
    forms::MenuItem mnuToolSep3{mnuTool, "mnuToolSep3", "-"};
    forms::MenuItem mnuExt{mnuTool, "mnuExt", "立体 押し出し(&E)"};
    forms::MenuItem mnuSub{mnuTool, "mnuSub", "立体 くり貫き(&S)"};
    forms::MenuItem mnuRot{mnuTool, "mnuRot", "立体 回転体(&R)"};
    forms::MenuItem mnuDraw{*this, "mnuDraw", "作図(&D)"};
    forms::MenuItem mnuFix{mnuDraw, "mnuFix", "確定(&F)"};
    forms::MenuItem mnuUndo{mnuDraw, "mnuUndo", "元に戻す(&U)", forms::Shortcut::ctrl('Z')};
    forms::MenuItem mnuRndo{mnuDraw, "mnuRndo", "やり直し(&R)", forms::Shortcut::ctrl('Y')};
    forms::MenuItem mnuDrawSep1{mnuDraw, "mnuDrawSep1", "-"};
    forms::MenuItem mnuBaseMove{mnuDraw, "mnuBaseMove", "基点移動(&B)", forms::Shortcut::ctrl('B')};
    forms::MenuItem mnuDrawSep2{mnuDraw, "mnuDrawSep2", "-"};
    forms::MenuItem mnuMove{mnuDraw, "mnuMove", "アクティブ面の移動(&A)", forms::Shortcut::ctrl('M')};
    forms::MenuItem mnuDrawSep3{mnuDraw, "mnuDrawSep3", "-"};
    forms::MenuItem mnuTrace{mnuDraw, "mnuTrace", "トレース(&T)"};
    forms::MenuItem mnuSline{mnuDraw, "mnuSline", "線分(&I)"};
    forms::MenuItem mnuSrec{mnuDraw, "mnuSrec", "矩形(&R)"};
    forms::MenuItem mnuCircle{mnuDraw, "mnuCircle", "円(&C)"};
    forms::MenuItem mnuLine{mnuDraw, "mnuLine", "確定図形に線を作図(&L)"};
    forms::MenuItem mnuDrawSep4{mnuDraw, "mnuDrawSep4", "-"};
    forms::MenuItem mnuErase{mnuDraw, "mnuErase", "線分削除(&E)"};
    forms::MenuItem mnuTrim{mnuDraw, "mnuTrim", "トリム(&M)"};

    // ================= Life cycle (form1_lifecycle.cpp) =================

    void Form_Load();
    void Form_Activate();
    // Another form of the program becomes the active one: the settings file
    // takes what the user chose here, so the next activation restores it.
    void Form_Deactivate();
    void Form_Resize();
    // The close box ends the program as the palette's end button does.
    void Form_QueryUnload(bool& cancel);
    void Form_Unload();
    // Writes LUMAREX6.MNU from the program values, the palette's place and
    // these controls. False with the reason when it could not be written.
    bool Wrt_MenuDefault(std::string* error = nullptr);
    // Moves the window to its remembered place (form1_left, form1_top) and
    // shows it (loading it first when it was unloaded).
    void show_at_remembered();
    // A drawing file handed over by a second start of the program: the
    // window shown, then the file opened as "開く" opens a chosen one.
    void open_handed_file(const std::string& path);
    void ini_3view();
    void Init_non3ViewLoad();
    void Init_3ViewLoad();
    void tmeth_ctrl_on();
    void tmeth_ctrl_set();
    // BtnUndo and BtnRedo enabled by the snapshot counts.
    void undo_buttons_follow();
    // clear_undo, then the buttons follow.
    void clear_undo();
    // What the settings file keeps of the controls.
    MenuControls menu_controls();
    // Lines 6..55 of the settings file applied to the values and controls;
    // the window's stored top and left come back through the arguments.
    void read_menu_defaults_at_activation(const MenuLines& f, double& left, double& top);
    // The canvas takes the keyboard focus (a failure is ignored).
    void focus_canvas() { Picture1.set_focus(); }
    // One step of a handler that goes on after a failing step: a failure of
    // the step is passed over (a test's unexpected question is not).
    template <class F>
    static void try_step(F&& step) {
        try {
            step();
        } catch (const forms::UnexpectedPrompt&) {
            throw;
        } catch (const std::exception&) {
        }
    }
    std::int16_t activated_once = 0;

    // ================= Window services (form1_services.cpp) =================

    // The wheel handling of this window: installed by the load, removed by
    // the unload; the wheel over the window drives the zoom hooks of the
    // window that wheel_target names.
    void install_wheel_proc();
    void remove_wheel_proc();
    // The canvas background swap of the palette (black <-> white).
    void swap_bg_color();

    // ================= Command modes (form1_modes.cpp) =================

    void OptBaseMove_Click();
    void OptMove_Click();
    void OptTrace_Click();
    void OptSline_Click();
    void OptSrec_Click();
    void OptScircle_Click();
    void OptLine_Click();
    void OptErase_Click();
    void OptTrim_Click();
    void OptZoom_Click();
    void OptPan_Click();
    void OptRotX_Click();
    void OptRotY_Click();
    void OptRotZ_Click();
    void mode_base_move();
    void mode_move();
    void mode_line();
    void mode_trace();
    void mode_sline();
    void mode_srec();
    void mode_circle();
    void mode_erase();
    void mode_trim();
    void mode_zoom();
    void mode_pan();
    void zoom_all();
    void rearm_cmd_mode();
    void clr_tool_opt(int kind);
    void Change_CMD_mode();
    void Change_CMD_mode_rotate();
    void Change_View_mode();
    void chg_act_face(int face);
    // The mode reset, then clear_undo. The marks that guard the user's work
    // (figures not yet output) stay.
    void reset_cmd();
    // The mode reset alone: a reload of the window keeps the undo history.
    void reset_modes();
    void set_cmd_cursor();
    void cursor_draw();
    void cursor_erase();
    void cursor_trim();
    void cursor_zoom();
    void cursor_pan();
    void cursor_pmove();
    void cursor_base();
    void BtnKaijo_MouseDown(int button, int shift, float x, float y);
    void BtnKaijo_MouseUp(int button, int shift, float x, float y);
    void Form_KeyPress(int& key_ascii);
    // The undo and redo of the fixed figures that Ctrl+Z and Ctrl+Y run when
    // no menu entry takes the keystroke. The editing code binds them; one
    // left unbound does nothing.
    struct UndoKeys {
        std::function<void()> undo_fiX;
        std::function<void()> redo_fiX;
    };
    UndoKeys undo_keys;

    // ================= Options (form1_options.cpp) =================

    void OptProj_yz_Click();
    void OptProj_xz_Click();
    void OptProj_xy_Click();
    void OptAng_0_Click();
    void OptAng_90_Click();
    void OptAng_180_Click();
    void OptAng_270_Click();
    void ChkTmirror_Click();
    // The face and angle options pass the focus on to the canvas.
    void face_option_GotFocus() { focus_canvas(); }
    // Runs `step` with the plane method in force and the user's method put
    // back afterwards (plane, none, extrude and hollow survive; cylinder and
    // cone fall back to plane; revolve is never left).
    void keep_method(const std::function<void()>& step);
    void sel_face_yz();
    void sel_face_xz();
    void sel_face_xy();
    void sel_face(int face);
    void sel_ang0();
    void sel_ang90();
    void sel_ang180();
    void sel_ang270();
    void sel_ang(int no);
    void sel_mirror();
    // Re-projects, and again after rebuilding the grid when it is shown.
    void reproject_with_grid();
    // Zoom back to 1, fit the whole figure and redraw.
    void refit_view();
    void ang_cansel();
    void OptTabStrip1_Click(int index);
    void TabStrip1_Click();
    void Timer1_Timer();
    void rot_dlg_open();
    // Puts the method column back on the plane tab and option.
    void back_to_plane_tab();
    // Extrude (2) or hollow (22), with the size box's caption.
    void solid_method(int tmeth, const char* size_caption);
    void Toolbar3_ButtonClick(const forms::ToolbarButton& button);
    void proj_plane_sel();
    void proj_entyuu_sel();
    void proj_ensui_sel();
    void proj_non_sel();
    // The plane-kind selectors' common start: false without working figures
    // or outside the plane method (the kind's button released then).
    bool press_plane_kind(const char* key);
    void tmeth1_select();
    void reset_rot_opt();
    void off_chk_Click();
    void poff_chk_Click();
    // The two offset boxes exclude each other and share the depth boxes.
    void offset_box_click(forms::CheckBox& box, forms::CheckBox& other);
    void off_chk_P_Click();
    void proj_chk_Click();
    void proj_chk_P_Click();
    void globe_Click();
    void WorkPlane_off_Click();
    void OtherView_off_Click();
    // The selected member of OptTabStrip1, 0 when none is.
    int selected_method_option() const;
    // The modal dialogs of the solids that the method column opens: the
    // revolve axis and section dialog CenLine_dlg ("回転する中心線を選択") and
    // the cylinder-axis dialog sel_cen_l2 ("中心線の指定"), which re-projects
    // on its OK. Their forms bind these; one left unbound opens nothing.
    struct SolidDialogs {
        std::function<void()> CenLine_dlg;
        std::function<void()> sel_cen_l2;
    };
    SolidDialogs solid_dialogs;

    // ================= Rotation inputs (form1_rotation.cpp) =================

    void x_sl_ang_Change();
    void y_sl_ang_Change();
    void z_sl_ang_Change();
    void VScroll_x_Change();
    void VScroll_y_Change();
    void VScroll_z_Change();
    void x_ang_apply();
    void y_ang_apply();
    void z_ang_apply();
    void BtnAngReset_Click();
    std::int16_t ang_text_echo = 0;
    std::int16_t ang_scroll_echo = 0;

    // ================= Value fields and picks (form1_fields.cpp) =================

    void depth_b_Change();
    void depth_b_P_Change();
    void en_rad_size_Change();
    void sui_ang_size_Change();
    void op_size_Change();
    void CircleDia_Change();
    void GridX_Change();
    void GridY_Change();
    void Combo1_Click();
    void ImageCombo1_Click();
    void dlayer_Click(int index);
    void depth_bp_Click();
    void en_rad_sizep_Click();
    void op_sizep_Click();
    void sui_ang_sizep_Click();
    void depth_bp_Click_T();
    void en_rad_sizep_Click_T();
    void sui_ang_sizep_Click_T1();
    void sui_ang_sizep_Click_T2();
    void op_sizep_Click_T();
    // A field that takes the focus selects its whole text.
    void select_all(forms::TextBox& field);
    // The fields applied as they are typed (the value fields and the
    // rotation angles) check their text when the user leaves them: a text
    // that is no number in the field's range is refused with the field's
    // name and range, the figure back at the value the field had before the
    // typing.
    void bind_field_checks();
    bool field_taken(forms::TextBox& field);
    std::map<const forms::TextBox*, double> field_held;
    // The last text each field took; a text it refuses is stored as this.
    std::map<const forms::TextBox*, std::string> field_in_force;
    std::string text_in_force(forms::TextBox& field);
    // The field's one refusal: its name and its range.
    std::string field_refusal(const forms::TextBox& field);
    // Shows the circle-diameter box.
    void show_cir_box();

    // ================= Buttons and menus (form1_menus.cpp) =================

    void BtnNew_Click();
    void BtnOpen_Click();
    void BtnSave_Click();
    void BtnCadOut_Click();
    void BtnSetting_Click();
    void BtnGosa_Click();
    void BtnClean_Click();
    void ChkFmirror_Click();
    void BtnFrotate_Click();
    void BtnZoomA_Click();
    void BtnUndo_Click();
    void BtnRedo_Click();
    void BtnTeigi_Click();
    void BtnOutline_Click();
    void BtnBaseReset_Click();
    void BtnAutoIsomClr_Click();
    void BtnAutoIsomCancel_Click();
    void Command5_Click();
    void OptGon_Click();
    void OptGoff_Click();
    void copy_chk_Click();
    void CenterLCheck_Click();
    void cmd_cad_out();
    void cmd_setting();
    void outline_dlg();
    void teigi_dlg();
    void cmd_fix_mirror();
    void cmd_fix_rotate();
    void grid_on();
    void cmd_grid_off();
    void gosa_hosei();
    void clean_fix();
    // The output dialog draw_dlg and the settings dialog config_dlg, made at
    // their first use and kept for the whole run (their pending choices live
    // in them).
    struct Dialogs;
    std::shared_ptr<Dialogs> dialogs_;
    Dialogs& dialogs();
    // HOOKS for what other subsystems have not built yet: the undo and redo
    // of the fixed figures, the defined-figure dialog pre_defind, the outline
    // dialog auto_pt (unloaded first when loaded, then shown modal), the
    // plan-view window PlanView, and the perspective dialog's rebuild of its
    // wire model and projection. Their code binds them; one left unbound
    // does nothing.
    struct MenuHooks {
        std::function<void()> undo_fiX;
        std::function<void()> redo_fiX;
        std::function<void()> pre_defind;
        std::function<void()> auto_pt_unload;
        std::function<void()> auto_pt;
        std::function<void()> PlanView;
        std::function<void()> Pers_make_dxf3D;
        std::function<void()> Culc_Pers_for_Form1;
    };
    MenuHooks menu_hooks;
    void mnuNew_Click();
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuTransfer_Click();
    void mnuZoom_Click();
    void mnuPan_Click();
    void mnuZoomA_Click();
    void mnuProjYZ_Click();
    void mnuProjXZ_Click();
    void mnuProjXY_Click();
    void mnuGon_Click();
    void mnuGoff_Click();
    void mnuGosa_Click();
    void mnuClean_Click();
    void mnuTeigi_Click();
    void mnuOutline_Click();
    void mnuAng0_Click();
    void mnuAng90_Click();
    void mnuAng180_Click();
    void mnuAng270_Click();
    void mnuMirror_Click();
    void mnuSetting_Click();
    void mnuFmirror_Click();
    void mnuFrotate_Click();
    void mnuPlaneProj_Click();
    void mnuEntyuu_Click();
    void mnuEnsui_Click();
    void mnuNonProj_Click();
    void mnuExt_Click();
    void mnuSub_Click();
    void mnuRot_Click();
    void mnuFix_Click();
    void mnuUndo_Click();
    void mnuRndo_Click();
    void mnuBaseMove_Click();
    void mnuMove_Click();
    void mnuTrace_Click();
    void mnuSline_Click();
    void mnuSrec_Click();
    void mnuCircle_Click();
    void mnuLine_Click();
    void mnuErase_Click();
    void mnuTrim_Click();

    // ================= Canvas mouse (form1_mouse.cpp) =================

    void Picture1_MouseDown(int button, int shift, float x, float y);
    void Picture1_MouseMove(int button, int shift, float x, float y);
    void Picture1_MouseUp(int button, int shift, float x, float y);
    void Picture1_DblClick();
    void win_sel_rubber(double x, double y);
    void win_del_rubber(double x, double y);
    float mm_prev_x = 0.0f;
    float mm_prev_y = 0.0f;
    std::int16_t line_down = 0;
    std::int16_t mid_click = 0;
    double rot_drag_x0 = 0.0;
    std::array<double, 3> rot_drag_start{};  // X, Y, Z scroll values at the press

    // The editing tools the canvas drives (fixing with the canvas tools,
    // trace, erase and trim, the edit buffer). The editing code binds them;
    // one left unbound does nothing.
    struct EditTools {
        std::function<void()> fix_line_rec;
        std::function<void()> fix_window;
        std::function<void()> fix_trace;
        std::function<void()> fix_circle;
        std::function<void()> erase_window;
        std::function<void()> ebuf_load;
        std::function<void()> ebuf_store;
        std::function<void()> ebuf_draw;
        std::function<void(double, double)> trace_hover;
        std::function<void(double, double)> trace_add;
        std::function<void(double, double)> erase_trim_hover;
        std::function<void(int, double, double)> erase_trim_click;
    };
    EditTools edit_tools;
    // An undo snapshot of the fixed figures, with the undo and redo buttons
    // enabled by their counts.
    // An undo snapshot; false, with the user told, when it cannot be written.
    bool canvas_make_undo();

    // ================= Snapping and moves (form1_snap.cpp) =================

    void snap_line_end(float x, float y);
    void snap_preview(float x, float y);
    void snap_base(float x, float y);
    void snap_pers_base(float x, float y);
    void snap_face_move(float x, float y);
    // False when the move was refused: it would carry a fixed figure past
    // the drawing limit.
    bool base_move_pick(float x, float y);
    void pers_base_pick();
    void face_move_pick();
    double snap_x = 0.0;
    double snap_y = 0.0;
    std::int16_t near_tbl = 0;
    std::int16_t snap_at_end = 0;
    std::int16_t snap_end_no = 0;
    std::int16_t snap_tbl = 0;
    std::int16_t snap_idx = 0;
    std::int16_t snap_not_start = 0;
    std::int16_t snap_cross_idx = 0;
    double base_ofs_x = 0.0;
    double base_ofs_y = 0.0;
    // The snap marker: a circle of 0.015 x view_half around (x, y), drawn
    // transiently after a refresh of the canvas.
    void snap_marker(double x, double y, int colour);

    // ================= Previews (form1_rubber.cpp) =================

    // False (nothing drawn, corners kept) when a corner has no crossing.
    bool rub_rec(double xs, double ys, double xe, double ye);
    void rub_cir();
    // The perspective view's culc_pers_pt: the image of the 3D point
    // (x, y, z) into pers_pt_res. Unbound, the circle preview shows nothing
    // in perspective mode.
    std::function<void(Program&, double, double, double)> culc_pers_pt;

    // ================= Zoom and pan (form1_zoom.cpp) =================

    void vbWheelzoomup();
    void vbWheelzoomdown();
    void pan_move(double x, double y);
    void drag_zoom(double y);
    void redraw_view();
    void redraw_after_zoom();
    // The zoom window: its first corner, the rubber band to the cursor, and
    // the zoom to it (zoom_st is left to the caller).
    void zoom_win_first(float x, float y);
    void zoom_win_track(float x, float y);
    void zoom_win_finish();
    // Start of the drag zoom at the cursor's height y.
    void drag_zoom_start(double y);
    double zoom_fact0 = 1.0;
    double zoom_drag_ratio = 1.0;
    std::array<std::int16_t, 3> zwin_x{};
    std::array<std::int16_t, 3> zwin_y{};

    // ================= Fixing (form1_fix.cpp) =================

    void fix_bt_Click();
    // The fixed figures of the ticked layers drawn over the canvas.
    void draw_fiX();
    void new_Click();
    void BtnFixClr_Click();
    // The revolve pass before a fix (tmeth 3): the hidden-line pass chosen
    // by sect_mode, after the question when the section changes too much.
    void fix_revolve_pass();
    // The three-view dialog's "クリア": the tables, this window's and the
    // palette's buttons, then the dialog's own reset (a hook).
    void select3v_clear();
    // HOOKS for the solids' revolve fix passes and the three-view dialog's
    // own buttons, not built yet; one left unbound does nothing.
    struct FixHooks {
        std::function<void()> rot_hidden_fiX;
        std::function<void()> rot_sect_fiX;
        std::function<void()> select3v_reset_buttons;
    };
    FixHooks fix_hooks;
    // The palette's "追加" and "基点" buttons of all five layouts enabled.
    void enable_palette_requests();

    // ================= Automatic isometric (form1_auto_isom.cpp) =================

    // The automatic isometric run of the three views taken.
    void AutoIsom_Init();
    // What the run needs of this window and the palette.
    class IsomHost : public AutoIsomHost {
    public:
        explicit IsomHost(Form1& w) : w_(w) {}
        void begin_run() override;
        void show_cancel(bool on) override;
        void show_progress(bool on) override;
        void set_progress(int value) override;
        void clear_canvas() override;
        void do_events() override;
        void edges_begin() override;
        void result_controls() override;
        void autoisom_clr() override;
        void reproject() override;
        void warning(const std::string& title, const std::string& text) override;
        void information(const std::string& title, const std::string& text) override;

    private:
        Form1& w_;
    };

private:
    // DrawingWindowPort of this window.
    class Port : public DrawingWindowPort {
    public:
        explicit Port(Form1& w) : w_(w) {}
        forms::Application& app() override { return w_.app(); }
        void tick_dlayer(int layer) override { w_.dlayer[layer].set_value(1); }
        void set_Label3(const std::string& caption) override { w_.Label3.set_caption(caption); }
        void Wrt_MenuDefault() override { w_.Wrt_MenuDefault(); }

    private:
        Form1& w_;
    };

    // EditWindow of this window, for the editing tools.
    class EditPort : public EditWindow {
    public:
        explicit EditPort(Form1& w) : w_(w) {}
        forms::Prompter& prompter() override { return w_.app().prompter(); }
        void tick_dlayer(int layer) override { w_.dlayer[layer].set_value(1); }
        void set_undo_buttons(bool undo_enabled, bool redo_enabled) override {
            w_.BtnUndo.set_enabled(undo_enabled);
            w_.BtnRedo.set_enabled(redo_enabled);
        }
        void clear_hintbox() override { w_.hintbox.set_text(""); }
        void busy_cursor(bool on) override;

    private:
        Form1& w_;
    };

    void build_arrays();
    void fill_design_lists();
    void bind_handlers();
    // Binds the editing tools, undo and redo and the editing dialogs to the
    // hooks the canvas, the keys and the menus call (form1_editing.cpp).
    void bind_editing();
    // Binds the perspective view's services to the hooks of this window
    // (form1_pers.cpp).
    void bind_perspective();

    MainPalette* palette_ = nullptr;
    IsomHost isom_host_{*this};
    Port port_{*this};
    EditPort edit_port_{*this};
    // The editing dialogs, made at first use and kept for the run.
    std::unique_ptr<lmx::auto_pt> auto_pt_dlg_;
    std::unique_ptr<lmx::PlanView> plan_view_dlg_;
    std::unique_ptr<lmx::pre_defind> pre_defind_dlg_;
    lmx::auto_pt& auto_pt_dlg();
    lmx::PlanView& plan_view_dlg();
    lmx::pre_defind& pre_defind_dlg();
};

}  // namespace lmx
