/*
 * The launcher's dialogs: a splash, the version and update settings, the update starter, the
 * support links and the extension association. Every form keeps the Launcher as L and works on its
 * shared state L.st; Version copies its controls into that state and opens Update, Support and
 * ExtConnect modally through L's members. The update settings go to kUpdateFile in the program
 * folder, and a failed write is shown to the user without stopping what follows. draw_cube_icon
 * draws the splash's picture.
 */
#include "launcher/dialogs.h"

#include <cmath>
#include <optional>

#include "launcher/launcher.h"
#include "main_program/main_window/startup.h"
#include "platform/forms/drawn.h"
#include "platform/proc.h"

namespace fs = std::filesystem;

namespace lmx::launcher {

namespace {

// Blue, for the labels that open a link or a mail.
constexpr forms::Color kLinkColor = forms::Color::rgb(0, 0, 255);

// The three version numbers joined with dots, used by both the splash and the Version dialog.
std::string version_numbers() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

// A fixed dialog without control box, centred on its owner.
void fixed_dialog(forms::Form& f) {
    // Every button in the title bar goes; ExtConnect turns the control box back on afterwards.
    f.set_border_style(forms::BorderStyle::FixedDialog);
    f.set_control_box(false);
    f.set_min_button(false);
    f.set_max_button(false);
    f.set_show_in_taskbar(false);
    f.set_start_up_position(forms::StartUpPosition::CenterOwner);
    f.set_back_color(kLauncherBack);
}

}  // namespace

void draw_cube_icon(forms::PictureBox& box, forms::Color back, forms::Color pen) {
    box.set_auto_redraw(true);
    box.set_back_color(back);
    forms::Canvas& c = box.canvas();
    // The cube fills the box's height; x keeps the same units per pixel.
    const double half_h = 1.15;
    // For a box of 200 by 100 pixels, half_w = 1.15 × 200 / 100 = 2.3, so a unit spans as many
    // pixels across as up; a zero height is taken as 1.
    const double half_w = half_h * box.pixel_width() / std::max(1, box.pixel_height());
    // Left edge -half_w, right +half_w, top +half_h, bottom -half_h: y grows upward, and the
    // hexagon of radius 1 leaves a margin of 0.15 above and below.
    c.scale(-half_w, half_h, half_w, -half_h);
    c.cls();
    const double k = std::sqrt(3.0) / 2.0;
    // The corners of a regular hexagon of radius 1, from the top going clockwise; k is the x of a
    // corner 30 degrees off the horizontal.
    const double hex[6][2] = {{0, 1}, {k, 0.5}, {k, -0.5}, {0, -1}, {-k, -0.5}, {-k, 0.5}};
    // The outline joins each corner to the next, the last back to the first through % 6.
    for (int i = 0; i < 6; ++i) c.line(hex[i][0], hex[i][1], hex[(i + 1) % 6][0], hex[(i + 1) % 6][1], pen);
    // Spokes from the centre to the right-upper, bottom and left-upper corners split the hexagon
    // into a cube's three faces.
    for (int i : {1, 3, 5}) c.line(0, 0, hex[i][0], hex[i][1], pen);
}

// ---- LmxSplash ----

LmxSplash::LmxSplash(forms::Application& app, Launcher& launcher)
    : Form(app, "LmxSplash", "", {0, 0, 6960, 3000}), L(launcher) {
    // No border and no taskbar button: the splash is only a picture in the screen's centre.
    set_border_style(forms::BorderStyle::None);
    set_control_box(false);
    set_show_in_taskbar(false);
    set_start_up_position(forms::StartUpPosition::CenterScreen);
    // Key preview lets the form see a key press before a focused control, so any key closes the
    // splash.
    set_key_preview(true);
    LblTitle.set_back_color(forms::Color::rgb(255, 255, 255));
    LblVer.set_back_color(forms::Color::rgb(255, 255, 255));

    // Every way to end the splash runs close_splash: a click on the form, a key, a mouse up on the
    // picture or a label, or the timer.
    on_load = [this] { Form_Load(); };
    on_click = [this] { close_splash(); };
    on_key_press = [this](int&) { close_splash(); };
    Picture1.on_mouse_up = [this](const forms::MouseEvent&) { close_splash(); };
    for (forms::Label* l : {&LblTitle, &LblVer})
        l->on_mouse_up = [this](const forms::MouseEvent&) { close_splash(); };
    Timer1.on_timer = [this] { close_splash(); };
}

void LmxSplash::Form_Load() {
    draw_cube_icon(Picture1, forms::Color::rgb(255, 255, 255), forms::Color::rgb(0, 0, 128));
    LblVer.set_caption("Ver " + version_numbers());
}

// ---- Version ----

Version::Version(forms::Application& app, Launcher& launcher)
    : Form(app, "Version", "ﾊﾞｰｼﾞｮﾝ情報／ｱｯﾌﾟﾃﾞｰﾄ設定", {0, 0, 5445, 3180}), L(launcher) {
    fixed_dialog(*this);
    set_font(forms::Font{"ＭＳ Ｐゴシック", 11.25});
    // The combo's list index, not the day count, is what update_interval_no holds; index 2 stands
    // for 10 days.
    for (const char* days : {"  1", "  5", " 10", " 15", " 20", " 30"}) ComboDate.add_item(days);
    // "戻る" takes the focus first, so Return presses the button that looks
    // the default one; it is the way back for Escape too.
    BtnOK.set_default(true);
    // Both default and cancel, so Return and Escape each press "戻る".
    BtnOK.set_cancel(true);
    BtnOK.set_tab_index(0);
    BtnUpDate.set_tool_tip("インターネットで最新ファイルにアップデートします");

    on_load = [this] { Form_Load(); };
    BtnOK.on_click = [this] { BtnOK_Click(); };
    BtnUpDate.on_click = [this] { BtnUpDate_Click(); };
    BtnSupport.on_click = [this] { BtnSupport_Click(); };
    BtnExtConnect.on_click = [this] { BtnExtConnect_Click(); };
}

void Version::Form_Load() {
    LauncherState& s = L.st;
    LblVersion.set_caption("LUMAREX ﾊﾞｰｼﾞｮﾝ " + version_numbers());
    // version_text is the text the support mail's subject takes.
    s.version_text = version_numbers();
    ChkAutoUpdate.set_value(s.auto_update_on);
    ComboDate.set_list_index(s.update_interval_no);
    // With work_redirect -1 and vista_flag 0 no update control can be used; with vista_flag -1
    // only the update button can. The two cases never both hold, so their order does not matter.
    if (s.work_redirect == -1 && s.vista_flag == 0) {
        BtnUpDate.set_enabled(false);
        ChkAutoUpdate.set_enabled(false);
        ComboDate.set_enabled(false);
    }
    if (s.vista_flag == -1) {
        BtnUpDate.set_enabled(true);
        ChkAutoUpdate.set_enabled(false);
        ComboDate.set_enabled(false);
    }
}

void Version::BtnOK_Click() {
    LauncherState& s = L.st;
    // Only with work_redirect 0 are the controls read and saved; otherwise the dialog closes
    // leaving the state as it was.
    if (s.work_redirect == 0) {
        s.auto_update_on = static_cast<std::int16_t>(ChkAutoUpdate.value());
        s.update_interval_no = static_cast<std::int16_t>(ComboDate.list_index());
        const fs::path ini = file_in_folder(s.app_dir, kUpdateFile);
        std::string why;
        if (!write_update_settings(ini, UpdateSettings{s.auto_update_on, s.update_interval_no, s.update_last}, &why))
            app().prompter().msg_box(text::unwritable_file_message(ini, why), forms::MsgButtons::Ok,
                                     forms::MsgIcon::Exclamation);
    }
    // Reached after a failed write too, once its message has been shown.
    unload();
}

void Version::BtnUpDate_Click() {
    // The controls' values go into the state without being saved; Update saves them together with
    // the date of the update.
    L.st.auto_update_on = static_cast<std::int16_t>(ChkAutoUpdate.value());
    L.st.update_interval_no = static_cast<std::int16_t>(ComboDate.list_index());
    L.update.show_modal();
}

void Version::BtnSupport_Click() { L.support.show_modal(); }

void Version::BtnExtConnect_Click() { L.ext_connect.show_modal(); }

// ---- update ----

Update::Update(forms::Application& app, Launcher& launcher)
    : Form(app, "update", "Tindrelソフトウェアのライブアップデート", {0, 0, 5310, 1980}), L(launcher) {
    fixed_dialog(*this);
    BtnCancel.set_default(true);
    BtnUpDate.set_tool_tip("インターネットで最新ファイルにアップデートします");
    BtnCancel.on_click = [this] { BtnCancel_Click(); };
    BtnUpDate.on_click = [this] { BtnUpDate_Click(); };
}

void Update::BtnUpDate_Click() {
    LauncherState& s = L.st;
    // Without an update program in the program folder the click does nothing, and nothing is
    // saved.
    const std::optional<fs::path> exe = proc::resolve_program(s.app_dir, kUpdateProgram);
    if (!exe) return;
    // The date is stored and saved before the start, so it stays even when the start fails.
    s.update_last = L.sys.today();
    const fs::path ini = file_in_folder(s.app_dir, kUpdateFile);
    std::string why;
    if (!write_update_settings(ini, UpdateSettings{s.auto_update_on, s.update_interval_no, s.update_last}, &why))
        app().prompter().msg_box(text::unwritable_file_message(ini, why), forms::MsgButtons::Ok,
                                 forms::MsgIcon::Exclamation);
    // "runas" has no counterpart here: a plain start in the program folder.
    if (!L.sys.start_program(*exe, s.app_dir)) {
        // A failed start beeps and leaves the launcher running; only a successful start ends it.
        L.sys.beep();
        return;
    }
    L.end_program();
}

// ---- Support ----

Support::Support(forms::Application& app, Launcher& launcher)
    : Form(app, "Support", "サポート情報", {0, 0, 6645, 4740}), L(launcher) {
    fixed_dialog(*this);
    // "OK" takes the focus first and is the one Return presses.
    BtnOK.set_default(true);
    // As the cancel button too, Escape presses it as well.
    BtnOK.set_cancel(true);
    BtnOK.set_tab_index(0);
    Picture1.set_back_color(forms::Color::rgb(255, 255, 255));
    struct Text {
        int index;
        forms::Rect place;
        const char* caption;
    };
    // Label1's members by index with their place in Picture1; the indices are not in the order of
    // their places, and Label1(1) is the title, centred below.
    const Text texts[] = {
        {1, {0, 120, 6375, 255}, "Tindrelソフトウェア"},
        {4, {1200, 480, 600, 255}, "URL: "},
        {0, {120, 960, 6135, 255}, "ＬＵＭＡＲＥＸ／ＳＯＲＶＩＫ"},
        {12, {720, 1320, 5535, 255}, "ソフトウェア　製品紹介／製品サポートページ"},
        {20, {1200, 1680, 600, 255}, "URL: "},
        {3, {720, 2280, 5535, 255}, "技術的なご質問はこちらのメールアドレスへ"},
        {2, {1200, 2640, 960, 255}, "E-MAIL: "},
    };
    for (const Text& t : texts) Label1.add(t.index, Picture1, t.place, t.caption);
    Label1(1).set_alignment(forms::Alignment::Center);
    // Index 1 is the site's address on the first URL line, index 0 the product page on the second.
    LblURL.add(1, Picture1, forms::Rect{1800, 480, 4455, 255}, kSiteUrl);
    LblURL.add(0, Picture1, forms::Rect{1800, 1680, 4455, 255}, kProductUrl);
    LblMailto.set_caption(kSupportMail);
    for (forms::Label* l : {&LblURL(0), &LblURL(1), &LblMailto}) {
        l->set_fore_color(kLinkColor);
        l->set_back_color(forms::Color::rgb(255, 255, 255));
        l->set_font(forms::Font{"", 0, true, true});
        l->set_mouse_pointer(forms::MousePointer::Hand);
    }

    // Each URL label hands its own index to LblURL_Click, which opens that label's caption.
    LblURL.bind(&forms::Control::on_click, [this](int i) { LblURL_Click(i); });
    LblMailto.on_click = [this] { LblMailto_Click(); };
    // The window system reports a label's click as the button going up.
    LblURL.for_each([this](int i, forms::Label& l) {
        l.on_mouse_up = [this, i](const forms::MouseEvent& e) {
            if (e.button == forms::kLeftButton) LblURL_Click(i);
        };
    });
    LblMailto.on_mouse_up = [this](const forms::MouseEvent& e) {
        if (e.button == forms::kLeftButton) LblMailto_Click();
    };
    BtnOK.on_click = [this] { BtnOK_Click(); };
    // The first focus, once the dialog is on the screen.
    on_load = [this] { focus_ok_ = true; };
    // focus_ok_ is set at load and cleared at the first activation, so only the first showing
    // moves the focus to OK; later activations leave it where the user put it.
    on_activate = [this] {
        if (focus_ok_) BtnOK.set_focus();
        focus_ok_ = false;
    };
}

// The caption is the address itself, so what is shown is what opens.
void Support::LblURL_Click(int index) { L.sys.open_document(LblURL(index).caption()); }

void Support::LblMailto_Click() {
    // The subject is "LUMAREX", then version_text as Version's load stored it, then a placeholder
    // asking for a subject.
    L.sys.open_document("mailto:" + LblMailto.caption() + "?subject=" + "LUMAREX" + L.st.version_text +
                        "<件名を入れてください>");
}

// ---- ExtConnect ----

ExtConnect::ExtConnect(forms::Application& app, Launcher& launcher)
    : Form(app, "ExtConnect", "拡張子関連づけ", {0, 0, 4875, 945}), L(launcher) {
    fixed_dialog(*this);
    // The control box comes back after fixed_dialog removed it, so this dialog can be closed from
    // its title bar.
    set_control_box(true);
    BtnKanren.set_style(forms::ButtonStyle::Graphical);
    BtnKanren.set_tool_tip("拡張時の関連づけを実行します");
    BtnKanren.set_picture(forms::drawn("kanren.xpm"));
    on_load = [this] { Form_Load(); };
    BtnKanren.on_click = [this] { BtnKanren_Click(); };
}

void ExtConnect::Form_Load() { ChkExtConnect.set_value(L.st.ext_assoc_on); }

void ExtConnect::BtnKanren_Click() {
    // The choice is stored before apply, which gets it from the state; 1 switches the association
    // on, any other value off.
    L.st.ext_assoc_on = static_cast<std::int16_t>(ChkExtConnect.value());
    // A refused main program is shown with why, after the registry part has been done.
    if (const std::string refused = L.assoc.apply(L.st.ext_assoc_on, L.st.app_dir); !refused.empty())
        app().prompter().msg_box(kNotAssociatedMsg + refused, forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
    std::string why;
    // The choice is kept in kMenuFile of the work folder whatever apply did; a failed write is
    // shown, then the dialog closes.
    if (!L.menu.keep_association_choice(&why))
        app().prompter().msg_box(text::unwritable_file_message(file_in_folder(L.st.work_dir, kMenuFile), why),
                                 forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
    unload();
}

}  // namespace lmx::launcher
