/*
 * The main palette window builds seven command buttons in each of five frame layouts and binds its
 * form events, button clicks and timer to handlers. It also hands callbacks to the drawing window
 * (form1) and to the solids dialogs. At load it starts the CAD link, reads Lumarex.ini and
 * LUMAREX6.MNU into program values, and places itself at the stored place or at the screen's top
 * right. It then loads and places the drawing window and takes the command line. Resizing snaps
 * the window to one of the five layouts, measured against the size it had at load. A second start
 * hands a drawing to the running palette through copy_data. The nested Windows and ThreeViewHost
 * adapters and the port structs let the CAD requests and dialogs reach the palette and drawing
 * window.
 */
#include "main_program/main_window/palette.h"

#include "main_program/solids/revolve_fix.h"
#include "main_program/solids/sect_fix.h"

#include <array>
#include <cmath>
#include <filesystem>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/main_window/window_services.h"
#include "platform/clock.h"
#include "platform/process_identity.h"
#include "platform/forms/drawn.h"
#include "main_program/projection/axis_map.h"
#include "main_program/projection/geometry.h"

namespace fs = std::filesystem;

namespace lmx {

using forms::CommandButton;
using forms::ControlArray;
using forms::Rect;

namespace {

// One row per button kind. `array` is a pointer to member that picks which of the palette's
// ControlArrays gets this kind's button in each layout, so one loop can fill all seven arrays.
struct ButtonKind {
    ControlArray<CommandButton> MainPalette::*array;
    const char* caption;
    const char* tip;
    const char* picture;  // drawn; the utility buttons take the link settings' bitmap at load
};

// The row index k is also the button's position in button_place, so reordering rows moves the
// buttons in every layout.
const std::array<ButtonKind, 7> kButtons = {{
    {&MainPalette::BtnSelect_new3, "３面", "新規に３面図を取り込みます", "pal_three.xpm"},
    {&MainPalette::BtnSelect_new, "１面", "新規に１面の図形を取り込みます", "pal_one.xpm"},
    {&MainPalette::BtnSelect_add, "追加", "図形を追加します", "pal_add.xpm"},
    {&MainPalette::BtnSelect_base, "基点", "選択図形の基点を変更します", "pal_base.xpm"},
    {&MainPalette::BtnLmx, "LMX", "LUMAREXダイアログを表示します", "pal_lmx.xpm"},
    {&MainPalette::BtnUtl, "UTL", "作図ユーティリティを起動します", nullptr},
    {&MainPalette::BtnEnd, "終了", "LUMAREXを終了します", "pal_end.xpm"},
}};

// The two large layouts (3 and 4) carry captions beside the pictures.
bool large_layout(int layout) { return layout == 3 || layout == 4; }

// Place of button k (0..6) in layout `layout` (1..5), frame units.
Rect button_place(int layout, int k) {
    // Each button is wider than its pitch (375 against 360, 615 against 600), so neighbours
    // overlap by 15 units. In layout 2 (two columns) k = 5 lands at (360, 720). In layout 1 (one
    // row) k = 6 lands at x = 2160. Layout 5 and any number outside 1..4 give a single column.
    switch (layout) {
    case 1: return {360 * k, 0, 375, 330};
    case 2: return {360 * (k % 2), 360 * (k / 2), 375, 375};
    case 3: return {600 * k, 0, 615, 690};
    case 4: return {0, 720 * k, 615, 730};
    default: return {0, 360 * k, 375, 375};
    }
}

// Rounds half away from zero, so 1234.5 twips becomes 1235.
int twips(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Sets the tool-window look and builds all 35 buttons, then binds the handlers. A click handler's
// int is the element index the button was added under, which is layout minus 1; the handlers
// ignore it.
MainPalette::MainPalette(forms::Application& app, Program& program, Form1& drawing_window)
    : Form(app, "main", kPaletteCaption, {0, 0, kPaletteWidth, kPaletteHeight}), prog(program), form1(drawing_window) {
    set_border_style(forms::BorderStyle::SizableToolWindow);
    set_control_box(false);
    set_min_button(false);
    set_max_button(false);
    set_show_in_taskbar(false);
    build_buttons();
    form1.set_palette(this);

    on_load = [this] { Form_Load(); };
    on_activate = [this] { Form_Activate(); };
    on_resize = [this] { Form_Resize(); };
    on_query_unload = [this](bool& cancel) { Form_QueryUnload(cancel); };
    on_unload = [this] { Form_Unload(); };
    BtnSelect_new3.bind(&forms::Control::on_click, [this](int i) { BtnSelect_new3_Click(i); });
    BtnSelect_new.bind(&forms::Control::on_click, [this](int i) { BtnSelect_new_Click(i); });
    BtnSelect_add.bind(&forms::Control::on_click, [this](int i) { BtnSelect_add_Click(i); });
    BtnSelect_base.bind(&forms::Control::on_click, [this](int i) { BtnSelect_base_Click(i); });
    BtnLmx.bind(&forms::Control::on_click, [this](int i) { BtnLmx_Click(i); });
    BtnUtl.bind(&forms::Control::on_click, [this](int i) { BtnUtl_Click(i); });
    BtnEnd.bind(&forms::Control::on_click, [this](int i) { BtnEnd_Click(i); });
    // Ending the program needs no typed value taken.
    BtnEnd.for_each([](int, forms::CommandButton& b) { b.set_causes_validation(false); });
    // Timer ticks go to the CAD links' poll; Windows::set_poll switches the timer on and off.
    Timer1.on_timer = [this] { Timer1_Timer(); };
    form1.fix_hooks.select3v_reset_buttons = [this] { select_3v.reset_buttons(); };
    bind_solids();
}

// Every callback captures this palette, and `link` points at its own Windows adapter, so they stay
// valid only while the palette lives.
CenLineCalls MainPalette::cen_line_calls() {
    CenLineCalls calls;
    calls.proj_xyz_Click = [this] { lmx::proj_xyz_Click(form1.rd()); };
    calls.activate_program = [this] { set_windows_Top(); };
    calls.set_topmost = [this] { lmx::set_topmost(cen_line, -1); };
    calls.link = &windows_;
    return calls;
}

// Sends the drawing window's requests for the centre-line dialogs to the modal dialogs the palette
// owns. The two fix hooks run the free fix functions on the drawing window's data.
void MainPalette::bind_solids() {
    form1.solid_dialogs.CenLine_dlg = [this] { cen_line.show_modal(); };
    form1.solid_dialogs.sel_cen_l2 = [this] { sel_cen.show_modal(); };
    form1.fix_hooks.rot_hidden_fiX = [this] { lmx::rot_hidden_fiX(form1.rd()); };
    form1.fix_hooks.rot_sect_fiX = [this] { lmx::rot_sect_fiX(form1.rd(), app().prompter()); };
}

// Any layout number outside 1..4 gives Frame5, the same fallback button_place uses.
forms::Frame& MainPalette::frame(int layout) {
    switch (layout) {
    case 1: return Frame1;
    case 2: return Frame2;
    case 3: return Frame3;
    case 4: return Frame4;
    default: return Frame5;
    }
}

// Only Frame1 is visible at first; Form_Resize later shows the frame of the chosen layout. A
// button with a picture loses its caption in the small layouts and keeps both in layouts 3 and 4.
// UTL has no picture here, so it keeps its caption until Form_Load gives it a bitmap.
void MainPalette::build_buttons() {
    for (int layout = 1; layout <= 5; ++layout) {
        forms::Frame& f = frame(layout);
        f.set_border(false);
        f.set_visible(layout == 1);
        for (int k = 0; k < static_cast<int>(kButtons.size()); ++k) {
            const ButtonKind& b = kButtons[static_cast<std::size_t>(k)];
            CommandButton& btn = (this->*b.array).add(layout - 1, f, button_place(layout, k), b.caption);
            btn.set_style(forms::ButtonStyle::Graphical);
            btn.set_tool_tip(b.tip);
            const forms::Picture picture = b.picture ? forms::drawn(b.picture) : forms::Picture{};
            btn.set_picture(picture);
            if (!picture.empty() && !large_layout(layout)) btn.set_caption("");
        }
    }
}

// Form_Load reads paths_ and command_line_, so these take effect only if set before the palette
// loads.
void MainPalette::set_startup(StartupPaths paths, std::string command_line) {
    paths_ = std::move(paths);
    command_line_ = std::move(command_line);
}

// The current geometry as floats, in the form the menu-defaults file stores.
PalettePlace MainPalette::place() const {
    return PalettePlace{static_cast<float>(left()), static_cast<float>(top()), static_cast<float>(width()),
                        static_cast<float>(height())};
}

// ---- Start-up ----

void MainPalette::Form_Load() {
    Program& p = prog;
    // If the CAD link does not start, everything below is skipped: no settings are read and the
    // drawing window is never loaded. status_ keeps the result.
    status_ = cadlink_init(p, app().prompter(), paths_, lock_);
    if (status_ != StartStatus::ok) return;

    // The layout rule's base: the palette's size as designed.
    p.xchg.load_height = static_cast<float>(height());
    p.xchg.load_width = static_cast<float>(width());
    p.xchg.in_resize = 0;

    // The utility buttons' picture (no message when it is missing, nor when
    // another user put it in a program folder others can write).
    if (!p.link.utl_bmp.empty()) {
        std::string refused;
        // An empty path (the file was refused) or a path that is not a regular file leaves the UTL
        // buttons as they were built.
        const fs::path bmp = program_folder_file(p.link.app_dir, p.link.utl_bmp, &refused);
        std::error_code ec;
        if (!bmp.empty() && fs::is_regular_file(bmp, ec)) {
            BtnUtl.for_each([&](int i, CommandButton& b) {
                b.set_picture(forms::Picture::from_file(bmp.string()));
                // The array index i is layout minus 1, so i + 1 is the layout number.
                if (!large_layout(i + 1)) b.set_caption("");  // small layouts show the picture only
            });
        }
    }

    // tell_unreadable_settings says nothing for a fault of none or missing. The defaults are set
    // after the ini read and before the MNU read, so any line missing from LUMAREX6.MNU keeps its
    // default.
    tell_unreadable_settings(app().prompter(), lumarex_ini_path(p), read_ini_general(p));
    set_menu_default_values(p);

    PalettePlace stored;
    text::ReadFault fault = text::ReadFault::none;
    const std::optional<MenuLines> settings = MenuLines::read(menu_defaults_path(p), &fault);
    if (settings) read_menu_defaults_at_start(p, *settings, stored);
    tell_unreadable_settings(app().prompter(), menu_defaults_path(p), fault);
    // Files the user made read-only keep the values frozen in them: said once.
    for (const fs::path& file : {lumarex_ini_path(p), menu_defaults_path(p)})
        if (!p.link.work_dir.empty() && text::read_only_file(file))
            app().prompter().msg_box(text::read_only_settings_message(file), forms::MsgButtons::Ok,
                                     forms::MsgIcon::Exclamation);

    // sqrt(0.5) / cos(30°) is about 0.7071 / 0.8660, or about 0.8165.
    p.axis.iso_scale = std::sqrt(0.5) / std::cos(deg2rad(30.0));
    culc_axis_ratio(p.axis);

    // The windows count the frame and caption they were designed with; the
    // window system draws its own outside them.
    p.link.frame_add_h = 0;
    p.link.frame_add_w = 0;

    // The position is set first, then the size. With no file read, stored is all zeros; the test
    // below then treats this as a first place.
    move({twips(stored.left), twips(stored.top), width(), height()});
    set_width(twips(stored.width));
    set_height(twips(stored.height));
    // With no stored place, or one off every screen (another screen or scale
    // than when it was stored), the palette stands at the screen's top
    // right, clear of the drawing window's menu bar at its first place.
    // The window system then keeps it clear of the other windows' title-bar
    // buttons and menus, until the user moves it.
    const forms::Rect inside{left(), top(), width() - frame_width(), height() - frame_height()};
    // The test uses the client area (the window less its frame). Placed at x = screen_width −
    // width + frame_width, the frame sits past the right edge and the client area touches it.
    const bool first_place = !settings || !app().on_a_screen(inside);
    if (first_place) move({app().screen_width() - width() + frame_width(), 0, width(), height()});
    set_start_up_position(first_place ? forms::StartUpPosition::WindowsDefault : forms::StartUpPosition::Manual);

    // The drawing window is loaded only after the palette is placed, then moved to the form1_left
    // and form1_top values read from the file.
    form1.load();
    form1.move({twips(p.link.form1_left), twips(p.link.form1_top), form1.width(), form1.height()});
    // A drawing named on the command line gives the remembered folder; it is
    // stored before the drawing window's activation reads the folder back.
    take_command_line(p, command_line_);
    form1.Wrt_MenuDefault();

    // These are set after the settings files are read, so they always start at these values
    // whatever the files hold.
    p.solids.sect_turn = 1.0;
    p.solids.sect_div = 12;
    p.edit.fix_exist = 0;
    p.xchg.one_view_taken = 0;

    lmx::set_topmost(*this, -1);
}

// The reply tells the sender how it went: 0 for another code or no data, kHandFileRefused when the
// drawing cannot be read, and 1 once opening is queued. Opening is posted, so the sender's call
// returns before the drawing opens. The loaded() check drops the request if the palette was
// unloaded in the meantime.
winbus::WindowCallbacks MainPalette::handed_files() {
    winbus::WindowCallbacks calls;
    calls.copy_data = [this](std::uint32_t code, std::string_view bytes) -> std::int64_t {
        if (code != kHandFileCode || bytes.empty()) return 0;
        // A file it cannot read is refused at once: the second start tells why.
        if (!read_drawing_file(std::string(bytes), HeaderRule::skip_preamble).ok()) return kHandFileRefused;
        app().post([this, file = std::string(bytes)] {
            if (loaded()) form1.open_handed_file(file);
        });
        return 1;
    };
    return calls;
}

namespace {

// What the second start says of a running program whose palette is on
// another screen, which the user here does not see, or that runs in another
// session (found by its lock, its palette on a bus of its own); empty when
// it is on this screen (or says none), or on this bus still to come.
std::string running_elsewhere(winbus::WindowSystem& windows) {
    // The first window with the palette's caption decides: on this screen, or with no screen
    // reported, there is nothing to say. The lock holder is tried only when no such window exists.
    // It counts only if it is another process that is alive, has a known place, and sits on a
    // different bus.
    for (const winbus::Handle w : windows.top_windows()) {
        if (windows.title(w) != kPaletteCaption) continue;
        const std::string screen = windows.screen(w);
        if (screen.empty() || screen == winbus::this_screen()) return {};
        return "\r\n" + running_elsewhere_msg(elsewhere_text(screen, false));
    }
    const std::optional<proc::Pinned> holder = proc::pin_instance_holder(main_program_lock());
    if (!holder || holder->pid() == proc::this_process()) return {};
    const std::optional<winbus::Place> there = winbus::place_of_process(holder->pid());
    if (!there || !holder->alive() || there->bus == winbus::this_place().bus) return {};
    return "\r\n" + running_elsewhere_msg(elsewhere_text(there->screen, true));
}

}  // namespace

// Returns true only when a palette answered 1. With no file, it only reports that the program is
// already running. Each pass offers the file to every palette-captioned window, then sleeps 100
// ms. The time is checked after a full pass, so at least one pass runs even if the wait is already
// over.
bool hand_to_running_program(winbus::WindowSystem& windows, forms::Prompter& ui, const std::string& file) {
    if (file.empty()) {
        ui.msg_box(kAlreadyRunningMsg + running_elsewhere(windows), forms::MsgButtons::Ok, forms::MsgIcon::Information);
        return false;
    }
    // A drawing handed to a program on another screen would open where the
    // user does not see it.
    if (const std::string elsewhere = running_elsewhere(windows); !elsewhere.empty()) {
        ui.msg_box(kHandOverFailedMsg + text::excerpt(file, 200) + elsewhere, forms::MsgButtons::Ok,
                   forms::MsgIcon::Exclamation);
        return false;
    }
    Clock& c = clock();
    const std::int64_t until = c.now() + kHandOverWaitMs;
    for (;;) {
        for (const winbus::Handle w : windows.top_windows()) {
            if (windows.title(w) != kPaletteCaption) continue;
            const std::int64_t answer = windows.copy_data(w, kHandFileCode, file);
            if (answer == 1) return true;
            if (answer == kHandFileRefused) {
                // The file is read again here to get the reason for the message; an empty reason
                // leaves only the file excerpt.
                const std::string why = start_file_failure_text(read_drawing_file(file, HeaderRule::skip_preamble), file);
                ui.msg_box(kHandOverRefusedMsg + text::excerpt(file, 200) + (why.empty() ? "" : "\r\n" + why),
                           forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
                return false;
            }
        }
        if (c.now() >= until) break;
        c.sleep_ms(100);
    }
    ui.msg_box(kHandOverFailedMsg + text::excerpt(file, 200), forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
    return false;
}

void MainPalette::Form_Activate() {
    // Pending events run first. The drawing window is shown and activated by its caption only when
    // both a start file and a start folder are set.
    app().do_events();
    if (prog.link.start_file.empty() || prog.link.start_dir.empty()) return;
    form1.show_at_remembered();
    app().app_activate(form1.caption());
}

// ---- Layout ----

void MainPalette::Form_Resize() {
    // dw and dh are how far the load size differs from the designed 4620 × 1080. The tests run in
    // priority order: wide, tall, short, narrow, then medium. Example with dw = dh = 0: 3000 ×
    // 2000 fails the first four tests and w > 2940, so it gets layout 1 at 2940 × 720. 1500 × 2000
    // gets layout 2 at 855 × 1845.
    ExchangeState& x = prog.xchg;
    // While one pass runs, in_resize is −1, so any resize raised by the move below returns at once
    // and cannot start another pass.
    if (x.in_resize == -1) return;
    x.in_resize = -1;
    const double dw = x.load_width - 4620.0;
    const double dh = x.load_height - 1080.0;
    const double w = width();
    const double h = height();
    int layout;
    double new_w, new_h;
    if (w >= 4620 + dw) {
        layout = 3, new_w = 4620 + dw, new_h = 1080 + dh;
    } else if (h >= 5715 + dh) {
        layout = 4, new_w = 735 + dw, new_h = 5715 + dh;
    } else if (h <= 720 + dh) {
        layout = 1, new_w = 2940 + dw, new_h = 720 + dh;
    } else if (w <= 480 + dw) {
        layout = 5, new_w = 480 + dw, new_h = 3120 + dh;
    } else if (w <= 2940 + dw) {
        layout = 2, new_w = 855 + dw, new_h = 1845 + dh;
    } else {
        layout = 1, new_w = 2940 + dw, new_h = 720 + dh;
    }
    // The layout's sizes hold a frame and caption and some room past the
    // buttons: the window counts all of that as its frame and shows the
    // buttons' frame alone.
    const forms::Frame& shown = frame(layout);
    // The gap between the snapped window size and the shown frame's size counts as window frame.
    set_frame(twips(new_w) - shown.width(), twips(new_h) - shown.height());
    move({left(), top(), twips(new_w), twips(new_h)});
    for (int i = 1; i <= 5; ++i) frame(i).set_visible(i == layout);
    x.in_resize = 0;
    BtnDmmy.set_focus();
}

// ---- Buttons ----

void MainPalette::BtnSelect_new3_Click(int) {
    after_click();
    links_.select_new3();
}

void MainPalette::BtnSelect_new_Click(int) {
    after_click();
    links_.select_new();
}

void MainPalette::BtnSelect_add_Click(int) {
    after_click();
    links_.select_add();
}

void MainPalette::BtnSelect_base_Click(int) {
    after_click();
    links_.select_base();
}

void MainPalette::BtnUtl_Click(int) {
    after_click();
    // Each busy check may prompt the user; when either reports busy, nothing starts. A failed
    // start shows link_utl's message as a critical box.
    if (link_busy(prog.link, app().prompter()) || utl_busy(prog.link, app().prompter())) return;
    std::string message;
    if (!link_utl(prog, &message)) app().msg_box(message, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
}

void MainPalette::Timer1_Timer() { links_.Timer1_Timer(); }

void MainPalette::BtnLmx_Click(int) {
    after_click();
    Form1::try_step([&] { form1.show_at_remembered(); });
}

// Any positive fix_cnt together with fix_unout −1 asks the first question; otherwise a nonzero
// sel_cnt asks the second; with neither, quitting goes ahead. Only the answer No stops the quit.
bool MainPalette::quit_confirmed() {
    Program& p = prog;
    bool fixed = false;
    for (std::int16_t n : p.fig.fix_cnt) fixed = fixed || n > 0;
    forms::MsgResult answer = forms::MsgResult::Yes;
    if (fixed && p.xchg.fix_unout == -1)
        answer = app().msg_box(kQuitUnoutMsg, forms::MsgButtons::YesNo, forms::MsgIcon::Exclamation, kQuitTitle);
    else if (p.fig.sel_cnt != 0)
        answer = app().msg_box(kQuitImportedMsg, forms::MsgButtons::YesNo, forms::MsgIcon::Exclamation, kQuitTitle);
    return answer != forms::MsgResult::No;
}

void MainPalette::end_program() {
    // The drawing window is unloaded before the palette itself.
    form1.unload();
    unload();
}

void MainPalette::BtnEnd_Click(int) {
    after_click();
    if (!quit_confirmed()) {
        // A request still awaited brings back what it hid when it ends.
        if (!Timer1.enabled()) Form1::try_step([&] { form1.show_at_remembered(); });
        return;
    }
    end_program();
}

// Closing from the window frame goes through the same confirmation as the end button.
void MainPalette::Form_QueryUnload(bool& cancel) { cancel = !quit_confirmed(); }

void MainPalette::Form_Unload() {
    form1.unload();
    // No dialog left open (the perspective settings, minimized too) keeps
    // the program going without its palette.
    const std::vector<forms::Form*> forms = app().forms();
    // forms() returns a vector by value, so unloading forms during the loop cannot disturb the
    // list being walked.
    for (forms::Form* f : forms)
        if (f != this && f->loaded()) f->unload();
}

void MainPalette::set_windows_Top() { set_topmost(true); }

void MainPalette::show_waiting(const std::string& what) {
    // The same text again does nothing. Otherwise every button's tip is rebuilt from its kind's
    // own tip, so waiting texts never pile up; an empty text restores the plain tips and the
    // default pointer.
    if (what == waiting_) return;
    waiting_ = what;
    set_mouse_pointer(what.empty() ? forms::MousePointer::Default : forms::MousePointer::ArrowHourglass);
    for (const ButtonKind& kind : kButtons)
        (this->*kind.array).for_each([&](int, CommandButton& b) {
            b.set_tool_tip(what.empty() ? std::string(kind.tip) : std::string(kind.tip) + "\n" + what);
        });
}

// ---- What the CAD requests need of the windows ----

void MainPalette::Windows::set_poll(bool on) {
    // Stopping the poll also clears the waiting pointer and the waiting tips.
    m_.Timer1.set_enabled(on);
    if (!on) m_.show_waiting({});
}
void MainPalette::Windows::set_windows_Top() { m_.set_windows_Top(); }
void MainPalette::Windows::set_palette_topmost(bool on) { lmx::set_topmost(m_, on ? -1 : 0); }
void MainPalette::Windows::activate_palette() { m_.app().app_activate(m_.caption()); }
void MainPalette::Windows::hide_form1() { m_.form1.hide(); }
void MainPalette::Windows::show_form1() { m_.form1.show_at_remembered(); }
void MainPalette::Windows::untick_globe() { m_.form1.globe.set_value(0); }

void MainPalette::Windows::zero_face_rotation() {
    m_.form1.VScroll_x.set_value(0);
    m_.form1.VScroll_y.set_value(0);
    m_.form1.VScroll_z.set_value(0);
}

void MainPalette::Windows::reset_figure_angle() {
    m_.form1.OptAng_0.set_value(true);
    m_.form1.ChkTmirror.set_value(0);
}

void MainPalette::Windows::Wrt_MenuDefault() { m_.form1.Wrt_MenuDefault(); }
void MainPalette::Windows::tmeth1_select() { m_.form1.tmeth1_select(); }
void MainPalette::Windows::Init_non3ViewLoad() { m_.form1.Init_non3ViewLoad(); }
void MainPalette::Windows::proj_xyz_Click() { lmx::proj_xyz_Click(m_.form1.rd()); }

void MainPalette::Windows::select3v_clear() { m_.select_3v.Command1_Click(); }
void MainPalette::Windows::select3v_show_modal() { m_.select_3v.show_modal(); }
void MainPalette::Windows::select3v_set_topmost(bool on) { m_.select_3v.set_topmost(on); }

void MainPalette::Windows::select3v_take_view() {
    Select_3V& d = m_.select_3v;
    d.set_topmost(true);
    d.show();
    d.Button_cont();
    d.activate();
    d.OK_cont();
}

// Link steps 5..10 and 14..17 each resume one handler in the drawing window or a centre-line
// dialog. Any other step, including 11..13, does nothing.
void MainPalette::Windows::run_completion(std::int16_t link_step) {
    Form1& f = m_.form1;
    switch (link_step) {
    case 5: f.depth_bp_Click_T(); break;
    case 6: f.en_rad_sizep_Click_T(); break;
    case 7: f.sui_ang_sizep_Click_T1(); break;
    case 8: f.sui_ang_sizep_Click_T2(); break;
    case 9: f.op_sizep_Click_T(); break;
    case 10: m_.cen_line.sel_b_Click_T(); break;
    case 14: m_.sel_cen.Command2_Click_T1(); break;
    case 15: m_.sel_cen.Command2_Click_T2(); break;
    case 16: m_.cen_line.Command1_Click_T1(); break;
    case 17: m_.cen_line.Command1_Click_T2(); break;
    default: break;
    }
}

// ---- What the three-view dialog needs ----

void MainPalette::ThreeViewHost::palette_to_front() {
    // set_palette_topmost maps on to −1 and off to 0. Here topmost is turned off and then on
    // again, so the palette comes forward among the topmost windows.
    lmx::set_topmost(m_, 0);
    lmx::set_topmost(m_, -1);
}
bool MainPalette::ThreeViewHost::link_busy() { return lmx::link_busy(m_.prog.link, m_.app().prompter()); }
void MainPalette::ThreeViewHost::show_drawing_window() { m_.form1.show_at_remembered(); }
void MainPalette::ThreeViewHost::ini_3view() { m_.form1.ini_3view(); }
void MainPalette::ThreeViewHost::show_pers_setting() { m_.pers_setting.show(); }
void MainPalette::ThreeViewHost::AutoIsom_Init() { m_.form1.AutoIsom_Init(); }
void MainPalette::ThreeViewHost::clear_windows() { m_.form1.select3v_clear(); }

PersSettingPort MainPalette::pers_setting_port() {
    PersSettingPort port;
    port.set_palette_topmost = [this](std::int16_t flag) { lmx::set_topmost(*this, flag); };
    port.show_form1 = [this] { form1.show_at_remembered(); };
    port.ini_3view = [this] { form1.ini_3view(); };
    port.show_select_3v = [this] { select_3v.show_modal(); };
    port.Wrt_MenuDefault = [this] { form1.Wrt_MenuDefault(); };
    return port;
}

// ---- Drawing palette ----

void swap_bg_color(Program& p, forms::PictureBox& canvas) {
    // pal_inv toggles between 0 and 1. Going to 1, the table gives pal_col a permutation of
    // kStdColors: slots 0 and 15 swap, 6 and 14 swap, and the others keep their own colour. Going
    // back to 0, it copies kStdColors as they are. In both cases the canvas background follows
    // slot 0.
    Palette& pal = p.pal;
    if (pal.pal_inv == 0) {
        pal.pal_inv = 1;
        static constexpr int kWhiteBackground[16] = {15, 1, 2, 3, 4, 5, 14, 7, 8, 9, 10, 11, 12, 13, 6, 0};
        for (int i = 0; i < 16; ++i) pal.pal_col[static_cast<std::size_t>(i)] = kStdColors[kWhiteBackground[i]];
    } else {
        pal.pal_inv = 0;
        pal.pal_col = kStdColors;
    }
    canvas.set_back_color(pal_color(p, 0));
}

}  // namespace lmx
