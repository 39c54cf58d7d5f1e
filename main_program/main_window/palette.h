// The palette "main": the program's first window, a small tool window that
// stays on top beside the CAD program. Seven buttons (three-view import,
// one-view import, added figures, new base point, show the drawing window,
// drawing utility, end) exist once in each of five layouts, Frame1..Frame5;
// the palette snaps to one of them whenever it is resized. Its load is the
// program's start-up; its 100 ms timer is the answer poll of CAD requests.
#pragma once

#include <cstdint>
#include <string>

#include "main_program/auto_isometric/select_3v.h"
#include "main_program/cad_exchange/link_requests.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/menu_defaults.h"
#include "main_program/main_window/startup.h"
#include "main_program/perspective/pers_setting.h"
#include "main_program/solids/cen_line_dlg.h"
#include "main_program/solids/sel_cen_l2.h"
#include "main_program/program.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/proc.h"
#include "platform/winbus.h"

namespace lmx {

inline constexpr const char* kPaletteCaption = "LUMAREXﾒﾆｭｰ";
// The palette's outer size as designed (client 4500 x 675), twips.
inline constexpr int kPaletteWidth = 4620;
inline constexpr int kPaletteHeight = 1080;

// A drawing file handed to the running program by a second start: copy-data
// with this code to the palette's window on the window bus, the bytes the
// file's path. The window answers 1 when it takes the file, and
// kHandFileRefused when it cannot read it as a start reads its file.
inline constexpr std::uint32_t kHandFileCode = 0x4C583646;
inline constexpr std::int64_t kHandFileRefused = 2;
// How long a second start waits for the running program's palette window.
inline constexpr int kHandOverWaitMs = 10000;

inline constexpr const char* kQuitTitle = "終了確認";
inline constexpr const char* kQuitUnoutMsg = "未出力の確定図形がありますが終了してもよろしいですか？";
inline constexpr const char* kQuitImportedMsg = "取り込んだ図形がありますが終了してもよろしいですか？";

class MainPalette : public forms::Form {
public:
    MainPalette(forms::Application& app, Program& prog, Form1& form1);

    Program& prog;
    Form1& form1;

    // What the start-up takes: the folders and the command line. Set before
    // the palette is loaded.
    void set_startup(StartupPaths paths, std::string command_line);
    // How the start-up in the palette's load ended.
    StartStatus start_status() const { return status_; }

    // Five layouts, each with the seven buttons (array index = layout - 1);
    // a frame is just the size of its buttons, and the window shows it alone.
    forms::Frame Frame1{*this, "Frame1", {0, 0, 2535, 330}};
    forms::Frame Frame2{*this, "Frame2", {0, 0, 735, 1455}};
    forms::Frame Frame3{*this, "Frame3", {0, 0, 4215, 690}};
    forms::Frame Frame4{*this, "Frame4", {0, 0, 615, 5050}};
    forms::Frame Frame5{*this, "Frame5", {0, 0, 375, 2535}};
    forms::ControlArray<forms::CommandButton> BtnSelect_new3{"BtnSelect_new3"};
    forms::ControlArray<forms::CommandButton> BtnSelect_new{"BtnSelect_new"};
    forms::ControlArray<forms::CommandButton> BtnSelect_add{"BtnSelect_add"};
    forms::ControlArray<forms::CommandButton> BtnSelect_base{"BtnSelect_base"};
    forms::ControlArray<forms::CommandButton> BtnLmx{"BtnLmx"};
    forms::ControlArray<forms::CommandButton> BtnUtl{"BtnUtl"};
    forms::ControlArray<forms::CommandButton> BtnEnd{"BtnEnd"};
    // Takes the focus after every click; placed outside the frames.
    forms::CommandButton BtnDmmy{*this, "BtnDmmy", {-600, -600, 300, 300}};
    // The answer poll of the CAD requests.
    forms::Timer Timer1{*this, "Timer1", 100, false};

    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    // The close box: the end button's question; いいえ keeps the program.
    void Form_QueryUnload(bool& cancel);
    void Form_Unload();
    void BtnSelect_new3_Click(int index);
    void BtnSelect_new_Click(int index);
    void BtnSelect_add_Click(int index);
    void BtnSelect_base_Click(int index);
    void BtnLmx_Click(int index);
    void BtnUtl_Click(int index);
    void BtnEnd_Click(int index);
    // Asks before ending when figures would be lost; true unless the answer is いいえ.
    bool quit_confirmed();
    // Unloads the drawing window and the palette: the program ends.
    void end_program();
    void Timer1_Timer();
    // Topmost again, without moving, sizing or activating.
    void set_windows_Top();
    // While a request waits for `what` (the CAD program): a busy pointer
    // over the palette and `what` in its buttons' tips; empty: none.
    void show_waiting(const std::string& what);

    // The palette's place and size (lines 2..5 of the settings file).
    PalettePlace place() const;
    forms::Frame& frame(int layout);

    // The CAD requests the buttons start and the poll completes.
    LinkRequests& links() { return links_; }
    // What a request of another window needs of the palette (its poll).
    LinkWindows& link_windows() { return windows_; }
    // The pick of one view of the three-view dialog.
    void Select_ent_3V() { links_.Select_ent_3V(); }
    // What the palette's window on the window bus answers: a drawing file
    // handed over by a second start is opened on the forms' thread.
    winbus::WindowCallbacks handed_files();

private:
    // What the CAD requests need of the windows.
    class Windows : public LinkWindows {
    public:
        explicit Windows(MainPalette& m) : m_(m) {}
        forms::Application& app() override { return m_.app(); }
        void set_poll(bool on) override;
        void set_windows_Top() override;
        void set_palette_topmost(bool on) override;
        void activate_palette() override;
        void show_waiting(const std::string& what) override { m_.show_waiting(what); }
        void hide_form1() override;
        void show_form1() override;
        void untick_globe() override;
        void zero_face_rotation() override;
        void reset_figure_angle() override;
        void Wrt_MenuDefault() override;
        void tmeth1_select() override;
        void Init_non3ViewLoad() override;
        void proj_xyz_Click() override;
        void select3v_clear() override;
        void select3v_show_modal() override;
        void select3v_set_topmost(bool on) override;
        void select3v_take_view() override;
        void run_completion(std::int16_t link_step) override;

    private:
        MainPalette& m_;
    };

    // What the three-view dialog needs of the palette and the drawing window.
    class ThreeViewHost : public Select3VHost {
    public:
        explicit ThreeViewHost(MainPalette& m) : m_(m) {}
        void Select_ent_3V() override { m_.Select_ent_3V(); }
        bool link_busy() override;
        void palette_to_front() override;
        void show_drawing_window() override;
        void ini_3view() override;
        void show_pers_setting() override;
        void AutoIsom_Init() override;
        void clear_windows() override;

    private:
        MainPalette& m_;
    };

    void build_buttons();
    void after_click() { BtnDmmy.set_focus(); }
    PersSettingPort pers_setting_port();

    StartupPaths paths_;
    std::string command_line_;
    StartStatus status_ = StartStatus::ok;
    std::string waiting_;  // what a request waits for, shown
    proc::InstanceLock lock_;
    Windows windows_{*this};
    LinkRequests links_{prog, windows_};
    ThreeViewHost select3v_host_{*this};

public:
    // The three-view dialog ("３面") and the perspective settings it leads to.
    Select_3V select_3v{app(), prog, select3v_host_};
    PersSetting pers_setting{app(), prog, pers_setting_port()};
    // The revolve axis and section dialog and the cylinder-axis dialog; their
    // picks complete through this palette's poll.
    CenLine_dlg cen_line{app(), prog, cen_line_calls()};
    sel_cen_l2 sel_cen{app(), prog, SelCenCalls{[this] { lmx::proj_xyz_Click(form1.rd()); }, &windows_}};

private:
    CenLineCalls cen_line_calls();
    // Binds the drawing window's hooks to the solids dialogs and passes.
    void bind_solids();
};

// A second start while the program runs: hands the command line's drawing
// file `file` to the running program's palette window (waited for while
// that program is still starting). Without a file, when no window takes
// it, or when the running program refuses it (saying why, as a start tells
// a file it cannot read), the user is told. True when the file was handed
// over.
bool hand_to_running_program(winbus::WindowSystem& windows, forms::Prompter& ui, const std::string& file);

// The drawing palette swap: pal_inv toggled, pal_col refilled (white
// background with black in entry 15 and entries 6 and 14 exchanged, or the
// 16 standard colours in order), and the canvas takes entry 0 as its
// background. Nothing is redrawn.
void swap_bg_color(Program& p, forms::PictureBox& canvas);

}  // namespace lmx
