// Form1: construction, designed values of the controls and the binding of
// every handler.
#include "main_program/main_window/form1.h"

namespace lmx {

using forms::ButtonStyle;
using forms::CheckBox;
using forms::Control;
using forms::MouseEvent;
using forms::OptionButton;
using forms::Rect;
using forms::TextBox;

// ---- The redraw's questions, answered from the controls ----

const Form1& Form1RedrawWindow::form1() const { return static_cast<const Form1&>(*this); }
Form1& Form1RedrawWindow::form1() { return static_cast<Form1&>(*this); }

// A layer outside the dlayer array (for example 4 or -1) counts as not shown: contains() is
// checked before the member is read. Only a value of exactly 1 counts as shown, so any other check
// state hides the layer.
bool Form1RedrawWindow::dlayer(int layer) const {
    const Form1& f = form1();
    return f.dlayer.contains(layer) && f.dlayer(layer).value() == 1;
}
// Like dlayer, each of these check boxes answers true only at value 1; any other value reads as
// off.
bool Form1RedrawWindow::proj_chk() const { return form1().proj_chk.value() == 1; }
bool Form1RedrawWindow::off_chk() const { return form1().off_chk.value() == 1; }
bool Form1RedrawWindow::poff_chk() const { return form1().poff_chk.value() == 1; }
bool Form1RedrawWindow::copy_chk() const { return form1().copy_chk.value() == 1; }
bool Form1RedrawWindow::WorkPlane_off() const { return form1().WorkPlane_off.value() == 1; }
bool Form1RedrawWindow::OtherView_off() const { return form1().OtherView_off.value() == 1; }
// An option button's value is already a bool, so OptMove is passed through without the comparison
// to 1 that the check boxes need.
bool Form1RedrawWindow::OptMove() const { return form1().OptMove.value(); }
double Form1RedrawWindow::picture_width() const { return form1().Picture1.width(); }
double Form1RedrawWindow::picture_height() const { return form1().Picture1.height(); }
void Form1RedrawWindow::set_op_size_text(const std::string& text) { form1().op_size.set_text(text); }
// Uses the application's message box with its default buttons and icon, unlike the solids' error
// hook in bind_handlers, which asks for Ok and the Critical icon.
void Form1RedrawWindow::message(const std::string& text) { form1().app().msg_box(text); }
// Only ever enables the button; nothing in this file disables it again.
void Form1RedrawWindow::enable_autoisom_clr() { form1().BtnAutoIsomClr.set_enabled(true); }

// ---- Construction ----

Form1::Form1(forms::Application& app, Program& program)
    : Form(app, "Form1", kForm1Caption, {0, 720, kForm1MinWidth, kForm1MinHeight}), prog(program) {
    // With key preview on, the form sees keystrokes before the focused control does, so the
    // Form_KeyPress handler bound later gets keys typed while a field or button has the focus.
    set_key_preview(true);
    // Its frame, caption and menu bar round the designed client area.
    set_frame(kForm1MinWidth - kForm1DesignWidth, kForm1MinHeight - kForm1DesignHeight);
    // Order matters: the control arrays must exist before fill_design_lists sets OptTabStrip1(0),
    // dlayer(i) and Image7. The designed values are set before any handler is bound, so those
    // set_value calls run no click handlers.
    build_arrays();
    fill_design_lists();
    bind_handlers();
    bind_editing();
    bind_perspective();
}

// The solids hooks hold lambdas that capture this window. Clearing them stops the program's solids
// from calling into a destroyed Form1.
Form1::~Form1() { prog.solids.hooks = {}; }

// Creates the three control arrays whose members are added at run time: the method column, the
// layer checks and the face-move cursor pictures.
void Form1::build_arrays() {
    // Method column, top to bottom 0, 4, 5, 1, 2, 3, 6.
    struct Method {
        // The control-array index, which the click handler receives; it is not the screen row.
        int index;
        const char* caption;
        const char* tip;
    };
    // Table order is screen order. Index 4 (円柱), for example, is the second row, so its top is 60
    // + 420 * 1 = 480 inside FrmTabStrip1.
    static const Method kMethods[] = {
        {0, "平面", "平面に投影します"},   {4, "円柱", "円柱に投影します"}, {5, "円錐", "円錐に投影します"},
        {1, "押出", "押し出しします"},     {2, "くり貫", "くり貫きします"}, {3, "回転", "回転します"},
        {6, "投影無", "投影なしにします"},
    };
    int row = 0;
    for (const Method& m : kMethods) {
        // Rows are 420 twips apart and the buttons 405 high, which leaves a 15-twip gap; the
        // seventh row (投影無, index 6) starts at 60 + 420 * 6 = 2580.
        OptionButton& o = OptTabStrip1.add(m.index, FrmTabStrip1, Rect{60, 60 + 420 * row, 615, 405}, m.caption);
        o.set_style(ButtonStyle::Graphical);
        o.set_tool_tip(m.tip);
        ++row;
    }
    // The four layer checks go into Picture4, 240 twips apart from 330, so layer 3 sits at 330 +
    // 240 * 3 = 1050, below the 表示 label.
    static const char* kLayers[] = {"標準ﾚｲﾔ", "１", "２", "３"};
    for (int i = 0; i < 4; ++i) dlayer.add(i, Picture4, Rect{60, 330 + 240 * i, 2100, 240}, kLayers[i]);
    static const char* kFaceMove[] = {"cur_move_yz.xpm", "cur_move_xz.xpm", "cur_move_xy.xpm"};
    // All three face-move cursor pictures sit at the canvas's top-left corner (120, 1200), the
    // same spot as Image1 to Image8; fill_design_lists hides them.
    for (int i = 0; i < 3; ++i) Image7.add(i, *this, Rect{120, 1200, 480, 480}, forms::drawn(kFaceMove[i]));
}

// Sets the tool tips, graphical styles, initial selections, scroll ranges and list contents, while
// no handler is bound yet.
void Form1::fill_design_lists() {
    // Tool tips.
    BtnNew.set_tool_tip("白紙に戻します");
    BtnOpen.set_tool_tip("既存データを開きます");
    BtnSave.set_tool_tip("現データを保存します");
    BtnCadOut.set_tool_tip("ＣＡＤに作図します");
    BtnCadOut.set_style(ButtonStyle::Graphical);  // its picture above its caption
    BtnSetting.set_tool_tip("環境設定ダイアログを表示します");
    BtnGosa.set_tool_tip("誤差を丸めて補正します");
    BtnClean.set_tool_tip("２重線を削除してクリーンアップします");
    OptProj_yz.set_tool_tip("左面をアクティブにします");
    OptProj_xz.set_tool_tip("右面をアクティブにします");
    OptProj_xy.set_tool_tip("上面をアクティブにします");
    OptAng_0.set_tool_tip("選択した図形の回転角を０°にします");
    OptAng_90.set_tool_tip("選択した図形の回転角を９０°にします");
    OptAng_180.set_tool_tip("選択した図形の回転角を１８０°にします");
    OptAng_270.set_tool_tip("選択した図形の回転角を２７０°にします");
    ChkTmirror.set_tool_tip("選択した図形をミラー反転します");
    ChkFmirror.set_tool_tip("確定した図形をミラー反転します");
    BtnFrotate.set_tool_tip("確定した図形を３０°回転します");
    OptZoom.set_tool_tip("マウスで拡大縮小を行います");
    OptPan.set_tool_tip("マウスで画面移動します");
    BtnZoomA.set_tool_tip("拡縮移動をリセットし図面全体を表示します");
    BtnTeigi.set_tool_tip("定義図形ダイアログを表示します");
    BtnOutline.set_tool_tip("輪郭線作成ダイアログを表示します");
    BtnBaseReset.set_tool_tip("移動した基点を元の位置にリセットします。");
    OptBaseMove.set_tool_tip("基点を移動します");
    OptMove.set_tool_tip("アクティブ面を移動します");
    OptTrace.set_tool_tip("選択図形をなぞり書きして確定します");
    OptSline.set_tool_tip("選択図形に線を作図します");
    OptSrec.set_tool_tip("選択図形に矩形を作図します");
    OptScircle.set_tool_tip("選択図形に円を作図します");
    OptLine.set_tool_tip("確定図形に線を作図します");
    OptErase.set_tool_tip("確定した線を削除します");
    OptTrim.set_tool_tip("確定した線をトリムします");
    BtnKaijo.set_tool_tip("編集作業を解除します。またボタン押下中は確定図形のみ表示します。");
    fix_bt.set_tool_tip("仮表示図形をすべて確定します");
    BtnFixClr.set_tool_tip("確定した図形を全てクリアします");
    BtnUndo.set_tool_tip("確定図形を元に戻す");
    BtnRedo.set_tool_tip("Ｕｎｄｏをやり直す");
    // One tip serves both depth fields, the method column's depth_b and the perspective frame's
    // depth_b_P.
    const char* depth_tip = "「基点ｵﾌｾｯﾄ」 と「垂直ｵﾌｾｯﾄ」のｵﾌｾｯﾄ距離を指定します。";
    depth_b.set_tool_tip(depth_tip);
    depth_b_P.set_tool_tip(depth_tip);
    en_rad_size.set_tool_tip("円柱もしくは円錐の表面に投影する際の、円の基準半径を指定します。");
    sui_ang_size.set_tool_tip("円錐の斜辺の傾き角度を指定します。");
    op_size.set_tool_tip("「押出し」や「くり貫き」を行う際の、奥行き距離を指定します。");
    off_chk.set_tool_tip("基点のみオフセットします。回転した場合、オフセットされた基点上で回転します。");
    poff_chk.set_tool_tip("基点のみオフセットします。回転した場合、( 0 , 0 ) を中心として回転します。");
    copy_chk.set_tool_tip("元のデータとオフセットされたデータの両方を確定できます。");
    proj_chk.set_tool_tip("CADで描かれたデータが実寸ではなく、投影されたデータを使用する際にチェックします。");
    globe.set_tool_tip("CADデータ上の円データを球とみなし、球体として投影します。円以外の図形処理は変わりません。");
    x_sl_ang.set_tool_tip("回転したデータに対するＸ角度を指定します。");
    y_sl_ang.set_tool_tip("回転したデータに対するＹ角度を指定します。");
    z_sl_ang.set_tool_tip("回転したデータに対するＺ角度を指定します。");
    OptRotX.set_tool_tip("マウスでＸ角度を変更します");
    OptRotY.set_tool_tip("マウスでＹ角度を変更します");
    OptRotZ.set_tool_tip("マウスでＺ角度を変更します");
    OptRotX.set_picture(forms::drawn("rot_x.xpm"));
    OptRotY.set_picture(forms::drawn("rot_y.xpm"));
    OptRotZ.set_picture(forms::drawn("rot_z.xpm"));
    BtnAngReset.set_tool_tip("全ての回転角度をリセットします");
    BtnAutoIsomClr.set_tool_tip("自動アイソメをクリアします");

    // Graphical option buttons and check boxes (pressed look).
    for (OptionButton* o : {&OptProj_yz, &OptProj_xz, &OptProj_xy, &OptAng_0, &OptAng_90, &OptAng_180, &OptAng_270,
                            &OptZoom, &OptPan, &OptGon, &OptGoff, &OptBaseMove, &OptMove, &OptTrace, &OptSline,
                            &OptSrec, &OptScircle, &OptLine, &OptErase, &OptTrim, &OptRotX, &OptRotY, &OptRotZ})
        o->set_style(ButtonStyle::Graphical);
    // The check boxes get the graphical style separately, because the loop above only takes
    // OptionButton pointers.
    ChkTmirror.set_style(ButtonStyle::Graphical);
    ChkFmirror.set_style(ButtonStyle::Graphical);

    // Designed states.
    OptProj_yz.set_value(true);
    // Designed selections: the left face, the 0° angle, the grid off and the plane method, which
    // is index 0 in the method column.
    OptAng_0.set_value(true);
    OptGoff.set_value(true);
    OptTabStrip1(0).set_value(true);
    // The depth fields and the depth pick button start disabled. Undo and redo also start
    // disabled; undo_buttons_follow later enables them by the snapshot counts.
    depth_b.set_enabled(false);
    depth_bp.set_enabled(false);
    depth_b_P.set_enabled(false);
    BtnBaseReset.set_enabled(false);
    BtnUndo.set_enabled(false);
    BtnRedo.set_enabled(false);
    // The cancel button shares BtnAutoIsomClr's rectangle in the angle bar. It starts hidden and
    // would cover that button while shown.
    BtnAutoIsomCancel.set_visible(false);
    BtnAutoIsomCancel.set_back_color(forms::Color::rgb(255, 192, 192));
    ProgressBar1.set_visible(false);
    // TabStrip1 and Toolbar3 share the rectangle {60, 60, 615, 300} inside FrmTabStrip1, over the
    // first method option. Both are hidden, so the option column is what the user sees; their
    // lists below are still filled.
    TabStrip1.set_visible(false);
    Toolbar3.set_visible(false);
    for (forms::Image* img : {&Image1, &Image2, &Image3, &Image4, &Image5, &Image6, &Image8}) img->set_visible(false);
    // Image7 is a control array, so its members are reached through for_each rather than the plain
    // list above.
    Image7.for_each([](int, forms::Image& img) { img.set_visible(false); });
    // Every layer starts ticked, so Form1RedrawWindow::dlayer answers true for layers 0 to 3 until
    // the user unticks one.
    for (int i = 0; i < 4; ++i) dlayer(i).set_value(1);
    hintbox.set_back_color(forms::Color::rgb(255, 200, 220));
    hintbox.set_fore_color(forms::Color::rgb(0, 0, 255));
    Picture1.set_auto_redraw(true);
    for (forms::VScrollBar* v : {&VScroll_x, &VScroll_y, &VScroll_z}) {
        // Min 90 and max -90 put 90 at the top end of each vertical bar, so the bar spans -90 to
        // 90 and starts at 0. One arrow step changes the value by 1 and one page step by 15.
        v->set_min(90);
        v->set_max(-90);
        v->set_large_change(15);
        v->set_small_change(1);
        v->set_value(0);
    }

    // Lists.
    for (const char* layer : kLayerNames) Combo1.add_item(layer);
    // The first entry of kLayerNames starts selected.
    Combo1.set_list_index(0);
    // Sixteen colour swatches keyed "Col1" to "Col16"; key k uses colour k - 1, so "Col1" is
    // colour 0 and "Col16" is colour 15.
    for (int k = 1; k <= 16; ++k)
        ImageList_Color.add("Col" + std::to_string(k), forms::Picture::swatch(forms::Color::qb(k - 1)));
    // The image combo draws its pictures from ImageList_Color. Both are members of this window, so
    // the list lives as long as the combo.
    ImageCombo1.set_image_list(&ImageList_Color);
    TabStrip1.add_tab("tab_plane", "平面");
    TabStrip1.add_tab("tab_ext", "押出し");
    TabStrip1.add_tab("tab_sub", "くり貫き");
    TabStrip1.add_tab("tab_rot", "回転");
    TabStrip1.set_selected(1);
    // The four projection-kind buttons form one button group; pressing "plane_proj" matches the
    // plane option chosen in the method column above.
    for (const char* key : {"plane_proj", "entyuu_proj", "ensui_proj", "non_plane"})
        Toolbar3.add_button(key, forms::ToolbarButtonStyle::ButtonGroup);
    Toolbar3.set_button_value("plane_proj", 1);
}

// Binds every control, life-cycle event and menu item to its named handler, then installs the
// solids' window hooks and the canvas mouse handlers.
void Form1::bind_handlers() {
    // Life cycle.
    on_load = [this] { Form_Load(); };
    on_activate = [this] { Form_Activate(); };
    on_deactivate = [this] { Form_Deactivate(); };
    on_resize = [this] { Form_Resize(); };
    on_query_unload = [this](bool& cancel) { Form_QueryUnload(cancel); };
    on_unload = [this] { Form_Unload(); };
    // The key is passed by reference, so Form_KeyPress can change it or replace it before the
    // control receives it.
    on_key_press = [this](int& key) { Form_KeyPress(key); };

    // Command modes.
    OptBaseMove.on_click = [this] { OptBaseMove_Click(); };
    OptMove.on_click = [this] { OptMove_Click(); };
    OptTrace.on_click = [this] { OptTrace_Click(); };
    OptSline.on_click = [this] { OptSline_Click(); };
    OptSrec.on_click = [this] { OptSrec_Click(); };
    OptScircle.on_click = [this] { OptScircle_Click(); };
    OptLine.on_click = [this] { OptLine_Click(); };
    OptErase.on_click = [this] { OptErase_Click(); };
    OptTrim.on_click = [this] { OptTrim_Click(); };
    OptZoom.on_click = [this] { OptZoom_Click(); };
    OptPan.on_click = [this] { OptPan_Click(); };
    OptRotX.on_click = [this] { OptRotX_Click(); };
    OptRotY.on_click = [this] { OptRotY_Click(); };
    OptRotZ.on_click = [this] { OptRotZ_Click(); };
    // Mouse events are unpacked into the button, shift, x and y arguments the handlers take;
    // BtnKaijo watches both press and release.
    BtnKaijo.on_mouse_down = [this](const MouseEvent& e) { BtnKaijo_MouseDown(e.button, e.shift, e.x, e.y); };
    BtnKaijo.on_mouse_up = [this](const MouseEvent& e) { BtnKaijo_MouseUp(e.button, e.shift, e.x, e.y); };

    // Options.
    OptProj_yz.on_click = [this] { OptProj_yz_Click(); };
    OptProj_xz.on_click = [this] { OptProj_xz_Click(); };
    OptProj_xy.on_click = [this] { OptProj_xy_Click(); };
    OptAng_0.on_click = [this] { OptAng_0_Click(); };
    OptAng_90.on_click = [this] { OptAng_90_Click(); };
    OptAng_180.on_click = [this] { OptAng_180_Click(); };
    OptAng_270.on_click = [this] { OptAng_270_Click(); };
    // All seven face and angle options share one got-focus handler. It hands the focus straight
    // back to the canvas, so keyboard input keeps reaching the canvas after a click on them.
    for (OptionButton* o : {&OptProj_yz, &OptProj_xz, &OptProj_xy, &OptAng_0, &OptAng_90, &OptAng_180, &OptAng_270})
        o->on_got_focus = [this] { face_option_GotFocus(); };
    ChkTmirror.on_click = [this] { ChkTmirror_Click(); };
    // bind attaches to each member's on_click and passes that member's array index. A click on 円柱
    // therefore calls OptTabStrip1_Click(4), not its row number 1.
    OptTabStrip1.bind(&Control::on_click, [this](int i) { OptTabStrip1_Click(i); });
    TabStrip1.on_click = [this] { TabStrip1_Click(); };
    Timer1.on_timer = [this] { Timer1_Timer(); };
    Toolbar3.on_button_click = [this](const forms::ToolbarButton& b) { Toolbar3_ButtonClick(b); };
    off_chk.on_click = [this] { off_chk_Click(); };
    poff_chk.on_click = [this] { poff_chk_Click(); };
    off_chk_P.on_click = [this] { off_chk_P_Click(); };
    proj_chk.on_click = [this] { proj_chk_Click(); };
    proj_chk_P.on_click = [this] { proj_chk_P_Click(); };
    globe.on_click = [this] { globe_Click(); };
    WorkPlane_off.on_click = [this] { WorkPlane_off_Click(); };
    OtherView_off.on_click = [this] { OtherView_off_Click(); };

    // Rotation inputs.
    x_sl_ang.on_change = [this] { x_sl_ang_Change(); };
    y_sl_ang.on_change = [this] { y_sl_ang_Change(); };
    z_sl_ang.on_change = [this] { z_sl_ang_Change(); };
    VScroll_x.on_change = [this] { VScroll_x_Change(); };
    VScroll_y.on_change = [this] { VScroll_y_Change(); };
    VScroll_z.on_change = [this] { VScroll_z_Change(); };
    BtnAngReset.on_click = [this] { BtnAngReset_Click(); };

    // Value fields and picks.
    depth_b.on_change = [this] { depth_b_Change(); };
    depth_b_P.on_change = [this] { depth_b_P_Change(); };
    en_rad_size.on_change = [this] { en_rad_size_Change(); };
    sui_ang_size.on_change = [this] { sui_ang_size_Change(); };
    op_size.on_change = [this] { op_size_Change(); };
    CircleDia.on_change = [this] { CircleDia_Change(); };
    GridX.on_change = [this] { GridX_Change(); };
    GridY.on_change = [this] { GridY_Change(); };
    // Each lambda captures its own field pointer t, so focusing a field selects the text of that
    // field only.
    for (TextBox* t : {&x_sl_ang, &y_sl_ang, &z_sl_ang, &CircleDia, &depth_b, &depth_b_P, &en_rad_size,
                       &sui_ang_size, &op_size, &GridX, &GridY})
        t->on_got_focus = [this, t] { select_all(*t); };
    // Adds the leave-time range checks for the value and angle fields, on top of the change
    // handlers bound just above.
    bind_field_checks();
    Combo1.on_click = [this] { Combo1_Click(); };
    ImageCombo1.on_click = [this] { ImageCombo1_Click(); };
    // The layer checks report their index, 0 to 3, as built in build_arrays.
    dlayer.bind(&Control::on_click, [this](int i) { dlayer_Click(i); });
    depth_bp.on_click = [this] { depth_bp_Click(); };
    en_rad_sizep.on_click = [this] { en_rad_sizep_Click(); };
    op_sizep.on_click = [this] { op_sizep_Click(); };
    sui_ang_sizep.on_click = [this] { sui_ang_sizep_Click(); };

    // Buttons.
    BtnNew.on_click = [this] { BtnNew_Click(); };
    BtnOpen.on_click = [this] { BtnOpen_Click(); };
    BtnSave.on_click = [this] { BtnSave_Click(); };
    BtnCadOut.on_click = [this] { BtnCadOut_Click(); };
    BtnSetting.on_click = [this] { BtnSetting_Click(); };
    BtnGosa.on_click = [this] { BtnGosa_Click(); };
    BtnClean.on_click = [this] { BtnClean_Click(); };
    ChkFmirror.on_click = [this] { ChkFmirror_Click(); };
    BtnFrotate.on_click = [this] { BtnFrotate_Click(); };
    BtnZoomA.on_click = [this] { BtnZoomA_Click(); };
    BtnUndo.on_click = [this] { BtnUndo_Click(); };
    BtnRedo.on_click = [this] { BtnRedo_Click(); };
    BtnTeigi.on_click = [this] { BtnTeigi_Click(); };
    BtnOutline.on_click = [this] { BtnOutline_Click(); };
    BtnBaseReset.on_click = [this] { BtnBaseReset_Click(); };
    BtnAutoIsomClr.on_click = [this] { BtnAutoIsomClr_Click(); };
    BtnAutoIsomCancel.on_click = [this] { BtnAutoIsomCancel_Click(); };
    Command5.on_click = [this] { Command5_Click(); };
    OptGon.on_click = [this] { OptGon_Click(); };
    OptGoff.on_click = [this] { OptGoff_Click(); };
    copy_chk.on_click = [this] { copy_chk_Click(); };
    CenterLCheck.on_click = [this] { CenterLCheck_Click(); };
    fix_bt.on_click = [this] { fix_bt_Click(); };
    BtnFixClr.on_click = [this] { BtnFixClr_Click(); };

    // Menus.
    mnuNew.on_click = [this] { mnuNew_Click(); };
    mnuOpen.on_click = [this] { mnuOpen_Click(); };
    mnuSave.on_click = [this] { mnuSave_Click(); };
    mnuTransfer.on_click = [this] { mnuTransfer_Click(); };
    mnuZoom.on_click = [this] { mnuZoom_Click(); };
    mnuPan.on_click = [this] { mnuPan_Click(); };
    mnuZoomA.on_click = [this] { mnuZoomA_Click(); };
    mnuProjYZ.on_click = [this] { mnuProjYZ_Click(); };
    mnuProjXZ.on_click = [this] { mnuProjXZ_Click(); };
    mnuProjXY.on_click = [this] { mnuProjXY_Click(); };
    mnuGon.on_click = [this] { mnuGon_Click(); };
    mnuGoff.on_click = [this] { mnuGoff_Click(); };
    mnuGosa.on_click = [this] { mnuGosa_Click(); };
    mnuClean.on_click = [this] { mnuClean_Click(); };
    mnuTeigi.on_click = [this] { mnuTeigi_Click(); };
    mnuOutline.on_click = [this] { mnuOutline_Click(); };
    mnuAng0.on_click = [this] { mnuAng0_Click(); };
    mnuAng90.on_click = [this] { mnuAng90_Click(); };
    mnuAng180.on_click = [this] { mnuAng180_Click(); };
    mnuAng270.on_click = [this] { mnuAng270_Click(); };
    mnuMirror.on_click = [this] { mnuMirror_Click(); };
    mnuSetting.on_click = [this] { mnuSetting_Click(); };
    mnuFmirror.on_click = [this] { mnuFmirror_Click(); };
    mnuFrotate.on_click = [this] { mnuFrotate_Click(); };
    mnuPlaneProj.on_click = [this] { mnuPlaneProj_Click(); };
    mnuEntyuu.on_click = [this] { mnuEntyuu_Click(); };
    mnuEnsui.on_click = [this] { mnuEnsui_Click(); };
    mnuNonProj.on_click = [this] { mnuNonProj_Click(); };
    mnuExt.on_click = [this] { mnuExt_Click(); };
    mnuSub.on_click = [this] { mnuSub_Click(); };
    mnuRot.on_click = [this] { mnuRot_Click(); };
    mnuFix.on_click = [this] { mnuFix_Click(); };
    mnuUndo.on_click = [this] { mnuUndo_Click(); };
    mnuRndo.on_click = [this] { mnuRndo_Click(); };
    mnuBaseMove.on_click = [this] { mnuBaseMove_Click(); };
    mnuMove.on_click = [this] { mnuMove_Click(); };
    mnuTrace.on_click = [this] { mnuTrace_Click(); };
    mnuSline.on_click = [this] { mnuSline_Click(); };
    mnuSrec.on_click = [this] { mnuSrec_Click(); };
    mnuCircle.on_click = [this] { mnuCircle_Click(); };
    mnuLine.on_click = [this] { mnuLine_Click(); };
    mnuErase.on_click = [this] { mnuErase_Click(); };
    mnuTrim.on_click = [this] { mnuTrim_Click(); };

    // What the solids ask of this window: the error box, the angle fields
    // (their change handlers take the angle), the hourglass and the progress.
    SolidsTables::WindowHooks& solids = prog.solids.hooks;
    // Axis 1 gives the X field and axis 2 the Y field; any other number, 3 but also 0 or a
    // negative, falls through to the Z field.
    const auto angle_box = [this](int axis) -> TextBox& {
        return axis == 1 ? x_sl_ang : axis == 2 ? y_sl_ang : z_sl_ang;
    };
    solids.error_message = [this](const std::string& text) {
        app().msg_box(text, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    };
    // The hook reads the field's current text as shown, without any parsing.
    solids.angle_field = [angle_box](int axis) { return angle_box(axis).text(); };
    solids.set_angle_field = [angle_box](int axis, const std::string& text) { angle_box(axis).set_text(text); };
    // Delegates to edit_port_, so the solids and the editing tools share one busy-cursor
    // implementation.
    solids.busy_cursor = [this](bool on) { edit_port_.busy_cursor(on); };
    solids.progress = [this](bool visible, int max, int value) {
        // The range is set before the value so the value lands inside the new range. With max 200
        // and value 50, for example, the bar shows a quarter.
        if (visible) {
            ProgressBar1.set_range(0, max);
            ProgressBar1.set_value(value);
            ProgressBar1.set_visible(true);
        } else {
            // On hiding, the bar is reset to its minimum, so the next showing does not start from
            // the previous run's position.
            ProgressBar1.set_visible(false);
            ProgressBar1.set_value(ProgressBar1.min());
        }
    };

    // Canvas.
    Picture1.on_mouse_down = [this](const MouseEvent& e) { Picture1_MouseDown(e.button, e.shift, e.x, e.y); };
    // The canvas mouse handlers receive the button, the shift state and the cursor position in the
    // canvas's own coordinates.
    Picture1.on_mouse_move = [this](const MouseEvent& e) { Picture1_MouseMove(e.button, e.shift, e.x, e.y); };
    Picture1.on_mouse_up = [this](const MouseEvent& e) { Picture1_MouseUp(e.button, e.shift, e.x, e.y); };
    Picture1.on_dbl_click = [this] { Picture1_DblClick(); };
}

}  // namespace lmx
