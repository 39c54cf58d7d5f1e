// CAD-link requests of the main program: the seven senders, the answer poll
// that the palette's Timer1 runs every 100 ms, the completion of each pending
// request code (link_step), and the palette's own requests "１面", "追加",
// "基点", "３面" with their completions.
//
// One request's road: a requester hides the windows it needs hidden, sets
// link_step, writes the request into LMX_PARA.DAT, starts the link program
// from the work folder without waiting and switches the poll on. The poll
// reads the file until the link program has replaced the request with its
// answer: on "COMPLETE" it stops and runs the completion of link_step with
// the answer's value in pick_str. An "ERROR", an answer of a kind the
// request does not take, and a link program that has ended with no answer
// give the request up: the poll stops, link_step is cleared, a message says
// what failed and why (for "ERROR" -1 what the link program met; nothing
// for a pick the user cancelled in the CAD program, which the answer says
// after the code), and the window the request hid comes back. A copy
// the link program forked that holds its lock after it ended carries the
// request on.
//
// A link program that runs on past its own waits (kLinkStuckMs) may be
// ended by the user at the next door, which drops its request; another copy
// holding the link program's one-copy lock is named at the doors for what
// is known of it and may be ended there too. A window of another program
// counts as seen only on this screen.
//
// The windows are reached through LinkWindows, which the palette implements
// (tests use a fake).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_runs.h"
#include "platform/forms/application.h"
#include "platform/process_identity.h"
#include "platform/winbus.h"

namespace lmx {

// ---- Starting the link programs ----

// Starts a program without a shell and without waiting; the signature of
// lmx::proc::start_program, which is the default.
using ProgramStarter = std::function<bool(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                          const std::filesystem::path& working_dir, std::string* error)>;

// Replaces the starter of the senders (tests play the link program with it);
// an empty function restores lmx::proc::start_program.
void set_program_starter(ProgramStarter starter);

// Sets a starter for the lifetime of the object and restores the previous one.
class ScopedProgramStarter {
public:
    explicit ScopedProgramStarter(ProgramStarter starter);
    ~ScopedProgramStarter();
    ScopedProgramStarter(const ScopedProgramStarter&) = delete;
    ScopedProgramStarter& operator=(const ScopedProgramStarter&) = delete;

private:
    ProgramStarter previous_;
};

// ---- Senders ----
//
// Each writes its request into work_dir & "LMX_PARA.DAT" (replacing the file
// whole) and then starts work_dir & the program's file name (link_exe, or
// utl_exe for UTL; the name is looked up in the work folder without regard to
// case, with or without ".exe") with the work folder as its current folder.
// False when the file could not be written or the program not started;
// `message` then says so for the user.

bool link_get_elem_point(Exchange p, std::string* message = nullptr);
bool link_get_elem(Exchange p, std::string* message = nullptr);
bool link_get_elem_si(Exchange p, std::string* message = nullptr);
bool link_get_point(Exchange p, std::string* message = nullptr);
bool link_get_dist(Exchange p, std::string* message = nullptr);
// DXFIN with the layer out_layer; send_dxfin_request awaits its answer.
bool link_dxfin(Exchange p, std::string* message = nullptr);
// UTL with org_ang_x and org_ang_y, for the drawing utility utl_exe.
bool link_utl(Exchange p, std::string* message = nullptr);

using LinkSender = bool (*)(Exchange p, std::string* message);

// Messages of a request that could not be sent.
std::string link_not_written_message();
std::string link_not_started_message(std::string_view program);
// Message of a link program that ended without an answer.
std::string link_ended_message(std::string_view program);
// The reason line of a failure answer ("ERROR" and its code), in the link
// program's words.
std::string link_answer_message(std::string_view program, std::string_view answer);
// What an insertion that failed says before its reason.
std::string dxfin_failed_message(const LinkState& link);
// What an insertion says that the CAD program stopped after it had drawn
// `drawn` figures.
std::string dxfin_stopped_message(const LinkState& link, long drawn);
// What an insertion says that the CAD program took whole at the origin and
// did not move to where the user places it, or may have (`cause`: the link
// program's cause word; sure only when the CAD refused or cancelled the move).
std::string dxfin_not_moved_message(const LinkState& link, std::string_view cause = {});
// What the next output asks while the last insertion is in `cad`'s drawing
// at the origin, not moved.
std::string dxfin_again_question(const std::string& cad);
// The reason line of an import whose temp.dxf holds no figure to take.
inline constexpr std::string_view kMsgNoFigureInTempDxf =
    "図形ファイル temp.dxf に、取り込める図形（線・円・円弧・折れ線）がありませんでした。";
// Said after it when figures taken before stay.
inline constexpr std::string_view kMsgTakenFiguresKept = "取り込み済みの図形はそのままです。";
// Said when a request is refused because the link program of an earlier
// one still runs.
std::string link_busy_message(std::string_view program);
// Asked at a door when the link program of an earlier request has run past
// kLinkStuckMs: ending it drops that request.
// `where` (elsewhere_text()) says where it waits when that is not here.
std::string link_stuck_question(std::string_view program, long pid, std::string_view where = {});
// Asked at a door when another copy of the link program known to be left
// by an earlier run of this program (its record names it, and that run has
// ended) holds its one-copy lock; said of a request its copy was refused
// for.
std::string link_other_copy_question(std::string_view program, long pid);
std::string link_other_copy_message(std::string_view program, long pid);
// Asked at a door when another copy of the link program (not known to be
// left by an earlier run: started otherwise, or in another session) holds
// its one-copy lock; said of a request its copy was refused for. `where`
// (elsewhere_text()) says where it runs when that is not here.
std::string link_running_copy_question(std::string_view program, long pid, std::string_view where = {});
std::string link_running_copy_message(std::string_view program, long pid, std::string_view where = {});
// Asked at a door when the copy of the link program in the way waits for
// the user at a window where `where` (elsewhere_text()) says, which the
// user here does not see.
std::string link_elsewhere_question(std::string_view program, long pid, std::string_view where);
// Said when the link program of a live request of the running main program
// waits where `where` says: another screen of this session or another.
std::string link_busy_where_message(std::string_view program, std::string_view where);
// Asked at "UTL" when the drawing utility runs where `where`
// (elsewhere_text()) says: its window on another screen, or found by its
// lock alone in another session or on another screen.
std::string utl_where_question(std::string_view program, long pid, std::string_view where);
// Said when the link program of a request was ended from `where`
// (elsewhere_text()), a door of another screen or session.
std::string link_ended_from_message(std::string_view program, std::string_view where);
// Said when the record of a link program's run could not be written, which
// keeps the program from being started.
std::string link_record_failed_message(std::string_view why);
// Said when a link program could not be ended.
std::string link_not_ended_message(std::string_view program, long pid);
// The reason line of an answer of a kind the request does not take.
std::string link_unexpected_message(std::string_view program, std::string_view answer);
// What a request that failed says before its reason: what the CAD program
// did not give (`word` the request word; empty for an unknown one).
std::string link_failed_message(const LinkState& link, std::string_view word);

// A link program that runs this long has gone past every wait of its own
// (kLinkOwnWaitMs and some margin): it is stuck, or waits for the user in
// the CAD program. The door then offers to end it.
inline constexpr std::int64_t kLinkStuckMs = kLinkOwnWaitMs + 60000;
// How long the end of a link program is waited for.
inline constexpr int kLinkEndWaitMs = 5000;
// A request waited for this long shows what it waits for (show_waiting).
inline constexpr std::int64_t kLinkWaitShownMs = 3000;
// What a request waits for, as the palette shows it: the CAD program.
std::string link_waiting_text(const LinkState& link);

// The windows of other programs, where a link program's own message box is
// found and brought to the front; nullptr: the window bus.
void set_link_window_system(winbus::WindowSystem* windows);


// ---- The windows ----

// What the requests and completions need of the windows: the palette `main`
// (its poll Timer1 and its topmost state), the drawing window Form1, the
// three-view dialog Select_3V, the completions of the other windows and the
// message boxes.
class LinkWindows {
public:
    virtual ~LinkWindows() = default;

    // The program: its message boxes, its busy pointer while a completion
    // works.
    virtual forms::Application& app() = 0;
    forms::Prompter& prompter() { return app().prompter(); }

    // Palette.
    virtual void set_poll(bool on) = 0;             // Timer1 on or off
    virtual void set_windows_Top() = 0;             // palette topmost, not moved or sized
    virtual void set_palette_topmost(bool on) = 0;  // set_topmost(main, -1 or 0)
    virtual void activate_palette() = 0;            // activated by its caption "LUMAREXﾒﾆｭｰ"
    // What a request waited for past kLinkWaitShownMs waits for
    // (link_waiting_text), shown until the poll is switched off.
    virtual void show_waiting(const std::string& what) { (void)what; }

    // Drawing window.
    virtual void hide_form1() = 0;
    virtual void show_form1() = 0;          // moved to (form1_left, form1_top), then shown
    virtual void untick_globe() = 0;        // globe unticked (its Click runs when it was ticked)
    virtual void zero_face_rotation() = 0;  // VScroll_x, VScroll_y, VScroll_z := 0
    virtual void reset_figure_angle() = 0;  // OptAng_0 chosen, ChkTmirror unticked
    virtual void Wrt_MenuDefault() = 0;
    virtual void tmeth1_select() = 0;
    virtual void Init_non3ViewLoad() = 0;
    virtual void proj_xyz_Click() = 0;

    // Three-view dialog.
    virtual void select3v_clear() = 0;               // its "クリア" pressed (Command1_Click)
    virtual void select3v_show_modal() = 0;
    virtual void select3v_set_topmost(bool on) = 0;
    // After a view pick: the dialog shown again topmost and in front,
    // Button_cont, the focus to the dialog, OK_cont.
    virtual void select3v_take_view() = 0;

    // The completion of a request code of the other windows: Form1's 5
    // depth_bp_Click_T, 6 en_rad_sizep_Click_T, 7 sui_ang_sizep_Click_T1,
    // 8 sui_ang_sizep_Click_T2, 9 op_sizep_Click_T; the axis dialogs' 10
    // sel_b_Click_T, 14 Command2_Click_T1, 15 Command2_Click_T2,
    // 16 Command1_Click_T1, 17 Command1_Click_T2.
    virtual void run_completion(std::int16_t link_step) = 0;
};

// True, and the user told so, while the link program of an earlier request
// still runs: a request sent now would take that program's answer for its
// own. Every door that writes a request asks this before it changes anything.
// A box of the link program's own that waits for the user is brought to the
// front instead of a box of ours over it. Past kLinkStuckMs the user may end
// the program (its request is then given up at the poll's next tick,
// quietly, and the door does nothing more); so may she when its box waits
// on another screen, which is named. Another copy that holds the link
// program's lock, pinned when it is found, has its box that waits on this
// screen brought to the front; a live request of the running main program
// (the launcher's door) is only said to be busy until kLinkStuckMs; any
// other is named for what is known of it and may be ended while it still
// holds the lock (TERM, then KILL); the door then goes on. The answer poll
// waits while a door asks.
bool link_busy(const LinkState& link, forms::Prompter& ui);
// True while a copy of the drawing utility utl_exe runs, which a new one
// would leave running and end at once: its window on this screen is brought
// to the front, or, when none comes (on another screen, stopped, or
// hanging), it is named and may be ended; false then, and when none runs.
bool utl_busy(const LinkState& link, forms::Prompter& ui);
// Brings a box of the running link program that waits for the user to the
// front again (after a window of ours came over it); false when there is
// none.
bool link_box_to_front();

// Requester steps after the windows are set: link_step := step, the sender,
// the poll on. When the request cannot be sent the reason is shown (error
// icon), link_step is cleared and the poll stays off, so nothing waits for an
// answer that cannot come (the caller brings its windows back); false then.
// While link_busy the request is refused and the earlier one stays awaited.
bool send_link_request(Exchange p, LinkWindows& w, std::int16_t step, LinkSender sender);

// The request codes that have a completion.
bool link_step_known(std::int16_t step);

// The output's insertion "DXFIN", awaited like a pick: its "COMPLETE" is the
// only sign that the CAD program took the drawing.
inline constexpr std::int16_t kDxfinStep = 19;

// Sends "DXFIN" as request kDxfinStep and keeps the fixed figures as they
// were sent (xchg.fix_sent). Its completion clears fix_unout when they are
// still the same; a failure answer, or a link program that ends without an
// answer, leaves the mark and says what failed. False when it could not be
// sent (said, as by send_link_request).
bool send_dxfin_request(Exchange p, LinkWindows& w);

// ---- The palette's requests, the poll and the completions ----

inline constexpr int kLinkPollMs = 100;  // Timer1 interval

inline constexpr std::string_view kMsgThreeViewBusy = "３面図を取り込んでいるため使用できません";
inline constexpr std::string_view kMsgNewFirst = "初めは新規を実行";
inline constexpr std::string_view kMsgSelectedBeyondLimit =
    "この操作では選択図形の値が扱える範囲を超えます。\r\n図形は変更されませんでした。";

class LinkRequests {
public:
    LinkRequests(Exchange p, LinkWindows& w) : p_(p), w_(w) {}

    // Palette buttons.
    void select_new();    // "１面": new one-view import, link step 1
    void select_add();    // "追加": added figures, link step 2
    void select_base();   // "基点": new base point, link step 3
    void select_new3();   // "３面": three-view import, the dialog shown modal
    // One view of a three-view import (the dialog's view buttons), link step 18.
    void Select_ent_3V();

    // Answer poll: one tick of Timer1.
    void Timer1_Timer();

    // Completions.
    void select_new_T();
    void select_add_T();
    void select_base_T();
    void Select_ent_3V_T();
    void dxfin_T();

    // Base point before the last completion of a palette pick (x, y).
    std::array<double, 2> prev_base{};

private:
    void take_pick_base();
    // Gives up the awaited request: poll off, link_step cleared, what failed
    // and `message` why (nothing said when it is empty: the user ended it),
    // then the window its requester hid brought back. `drawn` figures of an
    // insertion that stopped part way, or an insertion `not_moved` from the
    // origin, are said instead of its failure.
    void abandon_request(const std::string& message, long drawn = 0, bool not_moved = false,
                         std::string_view cause = {});
    // temp.dxf read once for an import at `at`, when it brings a figure.
    // When it brings none, nothing taken before changes: the user is told
    // why (and that the figures taken stay, when `kept`) and the window the
    // request hid comes back.
    std::optional<TempDxfReading> figures_brought(const TempDxfPlace& at, bool kept);
    void refuse(std::string_view text);

    Exchange p_;
    LinkWindows& w_;
};

}  // namespace lmx
