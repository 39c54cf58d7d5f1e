#include "main_program/cad_exchange/link_requests.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_runs.h"
#include "main_program/cad_exchange/exchange.h"
#include "platform/forms/application.h"
#include "platform/forms/prompter.h"
#include "platform/clock.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace lmx {

namespace {

namespace fs = std::filesystem;

ProgramStarter& starter_slot() {
    static ProgramStarter starter;
    return starter;
}

// The link program started by the last sender of link_exe: the one the poll
// waits for (nothing is watched when a test starter played it), since when,
// and whether the user ended it. A copy it forked for the request (of its
// session) that holds the lock after it ended (its child) carries the
// request on.
struct LinkRun {
    proc::Started program;
    proc::Pinned child;
    std::string lock;  // the link program's lock name
    std::int64_t since = 0;
    bool dropped = false;

    // The request still runs: the program, or the child it left.
    bool running() const {
        return program.watching() && (!program.ended() || (child.alive() && child.holds_lock(lock)));
    }
    // Who runs it now.
    pid_t pid() const { return program.ended() && child.pinned() ? child.pid() : program.pid(); }
    bool is(pid_t p) const { return p != 0 && (p == program.pid() || p == child.pid()); }
    bool wait_ended(int wait_ms) const {
        return program.wait_ended(wait_ms) && (!child.pinned() || child.wait_ended(wait_ms));
    }
    // Ends the program and its child, each alone, TERM first.
    bool end() {
        bool ended = true;
        if (child.alive()) ended = child.end(kLinkEndWaitMs, kLinkEndWaitMs);
        if (program.watching() && !program.ended()) ended = program.end(kLinkEndWaitMs, kLinkEndWaitMs) && ended;
        return ended;
    }
};

LinkRun& link_run() {
    static LinkRun run;
    return run;
}

// A link program that has answered and may still be ending.
LinkRun& answered_slot() {
    static LinkRun answered;
    return answered;
}

// Questions of the doors open: the poll waits meanwhile, so that no box of
// its own comes over the question.
int& asking_depth() {
    static int depth = 0;
    return depth;
}

struct Asking {
    Asking() { ++asking_depth(); }
    ~Asking() { --asking_depth(); }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;
};

// The one-copy lock's name of the program `program` of the work folder, as
// the program takes it from its file's name.
std::string lock_name(const LinkState& link, const std::string& program) {
    fs::path dir(link.work_dir);
    if (!dir.has_filename()) dir = dir.parent_path();
    const std::optional<fs::path> exe = proc::resolve_program(dir, program, nullptr);
    return proc::program_lock_name((exe ? exe->filename() : fs::path(program)).string());
}

// The word of the request awaited; empty when not known.
std::string& sent_word() {
    static std::string word;
    return word;
}

winbus::WindowSystem*& window_system_slot() {
    static winbus::WindowSystem* windows = nullptr;
    return windows;
}

// Starts work_dir & name from the work folder. With `watch` the started
// program becomes the one the poll watches (a program played by a test
// starter is not watched).
bool start_link_program(const LinkState& link, const std::string& name, std::string* message, bool watch = true) {
    fs::path dir(link.work_dir);
    if (!dir.has_filename()) dir = dir.parent_path();  // work_dir keeps its separator
    std::string refused;
    const std::optional<fs::path> exe = proc::resolve_program(dir, name, &refused);
    bool started = false;
    proc::Started running;
    const std::string lock = lock_name(link, name);
    const std::int64_t since = clock().now();
    std::string unrecorded;
    if (exe) {
        std::string error;
        const ProgramStarter& starter = starter_slot();
        // The program runs only once its record is written: a door never
        // finds it without one.
        const proc::BeforeRun record = [&](const proc::Started& s, std::string* why) {
            if (record_started(lock, s, since, why)) return true;
            unrecorded = why ? *why : std::string();
            return false;
        };
        started = starter ? starter(*exe, {}, dir, &error)
                          : proc::start_program(*exe, {}, dir, &error, &running, watch ? record : proc::BeforeRun());
    }
    if (watch) link_run() = LinkRun{std::move(running), {}, lock, since, false};
    if (!started && message)
        *message = link_not_started_message(name) + (refused.empty() ? "" : "\r\n" + refused) +
                   (unrecorded.empty() ? "" : "\r\n" + link_record_failed_message(unrecorded));
    return started;
}

bool written(bool ok, std::string* message) {
    if (!ok && message) *message = link_not_written_message();
    return ok;
}

bool send_plain(Exchange p, std::string_view word, std::string* message) {
    sent_word() = word;
    return written(write_link_request(p.link.work_dir, word), message) &&
           start_link_program(p.link, p.link.link_exe, message);
}

}  // namespace

// ---- Starting the link programs ----

void set_program_starter(ProgramStarter starter) { starter_slot() = std::move(starter); }

ScopedProgramStarter::ScopedProgramStarter(ProgramStarter starter) : previous_(starter_slot()) {
    starter_slot() = std::move(starter);
}

ScopedProgramStarter::~ScopedProgramStarter() { starter_slot() = std::move(previous_); }

// ---- Senders ----

bool link_get_elem_point(Exchange p, std::string* message) { return send_plain(p, kReqElemPoint, message); }
bool link_get_elem(Exchange p, std::string* message) { return send_plain(p, kReqElem, message); }
bool link_get_elem_si(Exchange p, std::string* message) { return send_plain(p, kReqElemSi, message); }
bool link_get_point(Exchange p, std::string* message) { return send_plain(p, kReqPoint, message); }
bool link_get_dist(Exchange p, std::string* message) { return send_plain(p, kReqDist, message); }

bool link_dxfin(Exchange p, std::string* message) {
    sent_word() = kReqDxfin;
    return written(write_dxfin_request(p.link.work_dir, p.settings.out_layer), message) &&
           start_link_program(p.link, p.link.link_exe, message);
}

bool link_utl(Exchange p, std::string* message) {
    return written(write_utl_request(p.link.work_dir, p.axis.org_ang_x, p.axis.org_ang_y), message) &&
           start_link_program(p.link, p.link.utl_exe, message, false);
}

std::string link_not_written_message() {
    return "パラメータファイル " + std::string(kLinkParaFile) + " に書き込めませんでした。";
}

std::string link_not_started_message(std::string_view program) {
    return "連携プログラム " + std::string(program) + " を起動できませんでした。";
}

std::string link_ended_message(std::string_view program) {
    return "連携プログラム " + std::string(program) + " が応答せずに終了しました。";
}

std::string link_answer_message(std::string_view program, std::string_view answer) {
    return "連携プログラム " + std::string(program) + " の応答：" + std::string(answer);
}

std::string link_waiting_text(const LinkState& link) {
    return (link.cad_name.empty() ? std::string("CADプログラム") : link.cad_name) + "の応答を待っています";
}

std::string link_busy_message(std::string_view program) {
    return "連携プログラム " + std::string(program) + " が前の処理を実行中です。\r\n前の処理が終わるまでお待ちください。";
}

std::string dxfin_failed_message(const LinkState& link) {
    return link.cad_name + "に作図できませんでした。確定図形は未出力のままです。";
}

std::string dxfin_not_moved_message(const LinkState& link, std::string_view cause) {
    const std::string cad = link.cad_name.empty() ? std::string("CADプログラム") : link.cad_name;
    // Only a move the CAD refused or cancelled follows an insertion it showed.
    const bool surely = cause == kCauseUnknownCommand || cause == kCauseCancelled;
    return cad + (surely ? "に図面が原点に挿入されましたが、移動されていません。"
                         : "に図面が原点に挿入されたまま、移動されていない可能性があります。") +
           "確定図形は未出力のままです。\r\nもう一度作図する前に、" + cad + "の図面を確かめてください。";
}

std::string dxfin_again_question(const std::string& cad) {
    return "前回の図面は" + cad + "の原点に挿入されたまま移動されていない可能性があります。\r\n" + cad +
           "の図面を確かめましたか？もう一度作図してもよろしいですか？";
}

std::string dxfin_stopped_message(const LinkState& link, long drawn) {
    const std::string cad = link.cad_name.empty() ? std::string("CADプログラム") : link.cad_name;
    return cad + "への作図が途中で止まりました。止まるまでに " + std::to_string(drawn) + " 個の図形が" + cad +
           "に作図されています。確定図形は未出力のままです。\r\nもう一度作図する前に、" + cad + "の図面を確かめてください。";
}

namespace {

std::string named(std::string_view program, long pid) {
    return "連携プログラム " + std::string(program) + "（プロセスID " + std::to_string(pid) + "）";
}

}  // namespace

std::string link_stuck_question(std::string_view program, long pid, std::string_view where) {
    return named(program, pid) + "が" + (where.empty() ? "" : std::string(where) + "で") + "前の処理を実行したまま、" +
           std::to_string(kLinkStuckMs / 60000) + "分以上終わっていません。\r\n連携プログラムを終了しますか？\r\n"
           "終了すると前の処理は取り消されます。図形と確定図形の未出力の状態はそのまま残ります。";
}

std::string link_other_copy_message(std::string_view program, long pid) {
    return named(program, pid) + "が以前の処理を実行したまま残っているため、新しい処理を始められません。";
}

std::string link_other_copy_question(std::string_view program, long pid) {
    return link_other_copy_message(program, pid) +
           "\r\nこの連携プログラムを終了しますか？\r\n終了しない場合は、その処理が終わってから、もう一度操作してください。";
}

std::string link_running_copy_message(std::string_view program, long pid, std::string_view where) {
    return "連携プログラム " + std::string(program) + " の別のコピー（プロセスID " + std::to_string(pid) + "）が" +
           (where.empty() ? "" : std::string(where) + "で") + "実行中のため、新しい処理を始められません。";
}

std::string link_running_copy_question(std::string_view program, long pid, std::string_view where) {
    return link_running_copy_message(program, pid, where) +
           "\r\nこの連携プログラムを終了しますか？\r\n終了しない場合は、その処理が終わってから、もう一度操作してください。";
}

std::string link_elsewhere_question(std::string_view program, long pid, std::string_view where) {
    return named(program, pid) + "が" + std::string(where) +
           "で応答を待っているため、新しい処理を始められません。\r\nこの連携プログラムを終了しますか？\r\n"
           "終了しない場合は、その画面で応答してから、もう一度操作してください。";
}

std::string link_busy_where_message(std::string_view program, std::string_view where) {
    return "連携プログラム " + std::string(program) + " が" + std::string(where) +
           "で前の処理を実行中です。\r\n前の処理が終わるまでお待ちください。";
}

std::string utl_where_question(std::string_view program, long pid, std::string_view where) {
    return "作図ユーティリティ " + std::string(program) + "（プロセスID " + std::to_string(pid) + "）が" +
           std::string(where) + "で実行中のため、ここでは起動できません。\r\nこの作図ユーティリティを終了しますか？\r\n"
           "終了しない場合は、その画面で作図ユーティリティを閉じてから、もう一度操作してください。";
}

std::string link_ended_from_message(std::string_view program, std::string_view where) {
    return "連携プログラム " + std::string(program) + " は" + std::string(where) + "から終了されました。";
}

std::string link_record_failed_message(std::string_view why) {
    return "連携プログラムの実行の記録を書き込めませんでした：" + std::string(why);
}

std::string link_not_ended_message(std::string_view program, long pid) {
    return named(program, pid) + "を終了できませんでした。";
}

std::string link_unexpected_message(std::string_view program, std::string_view answer) {
    return "連携プログラム " + std::string(program) + " から予期しない応答がありました：" + std::string(answer);
}

std::string link_failed_message(const LinkState& link, std::string_view word) {
    const std::string cad = link.cad_name.empty() ? std::string("CADプログラム") : link.cad_name;
    if (word == kReqElemPoint || word == kReqElem || word == kReqElemSi) return cad + "から図形を取り込めませんでした。";
    if (word == kReqPoint) return cad + "から点を取得できませんでした。";
    if (word == kReqDist) return cad + "から距離を取得できませんでした。";
    if (word == kReqDxfin) return dxfin_failed_message(link);
    return {};
}

void set_link_window_system(winbus::WindowSystem* windows) { window_system_slot() = windows; }

namespace {

// Where a window of a process was found.
struct Seen {
    bool raised = false;    // on this screen, brought to the front
    bool elsewhere = false; // only on another screen: not seen here
    std::string screen;     // that screen
};

// Brings a window of the process `pid` on this screen (a message box of the
// link program waiting for the user) to the front; a window on another
// screen is not seen by the user here and is only named.
Seen raise_window_of(pid_t pid) {
    winbus::WindowSystem* windows = window_system_slot();
    if (!windows) {
        // A stopped program answers no message: the door does not wait long.
        static winbus::BusClient bus;
        bus.set_timeout_ms(1000);
        windows = &bus;
    }
    const std::string here = winbus::this_screen();
    Seen seen;
    for (const winbus::Handle w : windows->top_windows()) {
        if (windows->process_id(w) != static_cast<std::uint32_t>(pid)) continue;
        const std::string screen = windows->screen(w);
        if (screen == here) {
            if (windows->set_foreground(w)) return {true, false, {}};
        } else if (!seen.elsewhere) {
            seen = {false, true, screen};
        }
    }
    return seen;
}

// Another copy of the link program that holds its lock, pinned: the new
// one would be refused. One of ours that has answered and is still ending
// is waited for first.
std::optional<proc::Pinned> other_copy(const LinkState& link) {
    if (link.link_exe.empty() || link.work_dir.empty()) return std::nullopt;
    const std::string name = lock_name(link, link.link_exe);
    std::optional<proc::Pinned> holder = proc::pin_instance_holder(link_program_lock(name));
    const LinkRun& answered = answered_slot();
    if (holder && answered.is(holder->pid()) && answered.wait_ended(kLinkEndWaitMs))
        holder = proc::pin_instance_holder(link_program_lock(name));
    return holder;
}

// Where `copy`, with no window on this screen, runs: where its window on
// another screen of this bus was seen; else, for a recorded one, its main
// program's screen and bus; else where its environment says.
// Empty when that is here.
std::string where_of(const proc::Pinned& copy, const Seen& seen, const std::optional<RunRecord>& record) {
    if (seen.elsewhere) return elsewhere_text(seen.screen, false);
    if (record && !record->bus.empty()) return where_text({record->screen, record->bus});
    if (const std::optional<winbus::Place> there = winbus::place_of_process(copy.pid()); there && copy.alive())
        return where_text(*there);
    if (record && !record->screen.empty() && record->screen != winbus::this_screen())
        return elsewhere_text(record->screen, false);
    return {};
}

// A copy of `program` that holds its lock `lock`, `copy`, pinned: its
// window that waits on this screen is brought to the front. Without one it
// is named for what it is and where it runs, when that is not here: a
// request of the running main program is only said to be busy until it has
// run past kLinkStuckMs; a window on another screen, a copy the main
// program left running (its record names it and that run has ended) and
// any other copy are named so, and the user is asked whether to end it. It
// is ended only while it still holds the lock; a recorded one is marked
// ended from here first, so that its main program can say so. False when
// it has been ended, or no longer holds the lock.
bool other_copy_busy(const std::string& program, const std::string& lock, proc::Pinned& copy,
                     forms::Prompter& ui, bool utility = false) {
    const pid_t pid = copy.pid();
    const Seen seen = raise_window_of(pid);
    if (seen.raised) return true;
    // The recorded program, or a copy it forked.
    const std::optional<RunRecord> record = record_of(lock, copy);
    const bool recorded = record.has_value();
    const std::string where = where_of(copy, seen, record);
    Asking asking;
    std::string question;
    if (recorded && record->owner_runs() && clock().now() - record->since < kLinkStuckMs) {
        // A live request, not ours to end before its bound; said where it
        // waits when that is not here (another session's too).
        ui.msg_box(where.empty() ? link_busy_message(program) : link_busy_where_message(program, where),
                   forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
        return true;
    } else if (seen.elsewhere) {
        question = utility ? utl_where_question(program, pid, where) : link_elsewhere_question(program, pid, where);
    } else if (utility && !where.empty()) {
        question = utl_where_question(program, pid, where);
    } else if (recorded && record->owner_runs()) {
        question = link_stuck_question(program, pid, where);
    } else if (recorded) {
        question = link_other_copy_question(program, pid);
    } else {
        question = link_running_copy_question(program, pid, where);
    }
    const forms::MsgResult end = ui.msg_box(question, forms::MsgButtons::YesNo, forms::MsgIcon::Exclamation);
    if (end != forms::MsgResult::Yes) return true;
    // Ended or let go meanwhile: it keeps nothing from starting.
    if (!copy.holds_lock(link_program_lock(lock))) return false;
    if (recorded) mark_ended(lock, copy);
    if (copy.end(kLinkEndWaitMs, kLinkEndWaitMs)) return false;
    ui.msg_box(link_not_ended_message(program, pid), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    return true;
}

// How another copy that refused the request is named when the request is
// given up.
std::string other_copy_message(const std::string& program, const std::string& lock, const proc::Pinned& copy) {
    const std::optional<RunRecord> record = record_of(lock, copy);
    const bool left = record && !record->owner_runs();
    return (left ? link_other_copy_message(program, copy.pid())
                 : link_running_copy_message(program, copy.pid(), where_of(copy, Seen{}, record))) +
           "\r\nその処理が終わってから、もう一度操作してください。";
}

}  // namespace

bool link_box_to_front() {
    const LinkRun& run = link_run();
    return run.running() && raise_window_of(run.pid()).raised;
}

bool link_busy(const LinkState& link, forms::Prompter& ui) {
    LinkRun& run = link_run();
    if (run.running()) {
        const pid_t pid = run.pid();
        const Seen seen = raise_window_of(pid);
        if (seen.raised) return true;
        Asking asking;
        std::string question;
        if (seen.elsewhere && !run.dropped) {
            question = link_elsewhere_question(link.link_exe, pid, elsewhere_text(seen.screen, false));
        } else if (run.dropped || clock().now() - run.since < kLinkStuckMs) {
            ui.msg_box(link_busy_message(link.link_exe), forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
            return true;
        } else {
            question = link_stuck_question(link.link_exe, pid);
        }
        const forms::MsgResult end = ui.msg_box(question, forms::MsgButtons::YesNo, forms::MsgIcon::Exclamation);
        // It may have answered or ended while the user was asked.
        if (end != forms::MsgResult::Yes || !run.running() || run.pid() != pid) return true;
        run.dropped = true;
        if (!run.end())
            ui.msg_box(link_not_ended_message(link.link_exe, pid), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
        return true;
    }
    std::optional<proc::Pinned> other = other_copy(link);
    return other && other_copy_busy(link.link_exe, lock_name(link, link.link_exe), *other, ui);
}

bool utl_busy(const LinkState& link, forms::Prompter& ui) {
    if (link.utl_exe.empty() || link.work_dir.empty()) return false;
    const std::string lock = lock_name(link, link.utl_exe);
    std::optional<proc::Pinned> running = proc::pin_instance_holder(link_program_lock(lock));
    return running && other_copy_busy(link.utl_exe, lock, *running, ui, true);
}

bool send_link_request(Exchange p, LinkWindows& w, std::int16_t step, LinkSender sender) {
    if (link_busy(p.link, w.prompter())) return false;
    p.link.link_step = step;
    std::string message;
    if (sender(p, &message)) {
        w.set_poll(true);
        return true;
    }
    p.link.link_step = 0;
    w.set_poll(false);
    w.prompter().msg_box(message, forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    return false;
}

bool link_step_known(std::int16_t step) {
    switch (step) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9:
    case 10: case 14: case 15: case 16: case 17: case 18: case kDxfinStep:
        return true;
    default:
        return false;
    }
}

namespace {

// The fixed figures of every layer, counts and rows, as one list.
std::vector<double> fixed_figures(const FigureTables& f) {
    std::vector<double> out;
    for (int c = 0; c < kLayers; ++c) {
        out.push_back(f.fix_cnt[c]);
        for (int i = 0; i < f.fix_cnt[c]; ++i) {
            const auto row = f.fix_dat[c].row(i);
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

}  // namespace

bool send_dxfin_request(Exchange p, LinkWindows& w) {
    p.xchg.fix_sent = fixed_figures(p.fig);
    return send_link_request(p, w, kDxfinStep, link_dxfin);
}

// ---- The palette's requests ----

namespace {

// Runs one step of a start; a failure makes the palette topmost again and
// the next step runs. A question a test did not script still fails the test.
template <class F>
bool guarded(LinkWindows& w, F&& step) {
    try {
        step();
        return true;
    } catch (const forms::UnexpectedPrompt&) {
        throw;
    } catch (...) {
        try {
            w.set_windows_Top();
        } catch (const forms::UnexpectedPrompt&) {
            throw;
        } catch (...) {
        }
        return false;
    }
}

}  // namespace

void LinkRequests::refuse(std::string_view text) {
    w_.activate_palette();
    w_.prompter().msg_box(std::string(text), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
}

void LinkRequests::select_new() {
    if (link_busy(p_.link, w_.prompter())) return;
    guarded(w_, [&] { p_.edit.out_fixed = 0; });
    guarded(w_, [&] { w_.select3v_clear(); });
    guarded(w_, [&] { w_.hide_form1(); });
    guarded(w_, [&] { w_.untick_globe(); });
    guarded(w_, [&] { w_.zero_face_rotation(); });
    guarded(w_, [&] { w_.Wrt_MenuDefault(); });
    bool sent = false;
    guarded(w_, [&] { sent = send_link_request(p_, w_, 1, link_get_elem_point); });
    if (!sent) {
        guarded(w_, [&] { w_.set_windows_Top(); });
        guarded(w_, [&] { w_.show_form1(); });
    }
}

void LinkRequests::select_add() {
    if (link_busy(p_.link, w_.prompter())) return;
    guarded(w_, [&] {
        if (p_.three.view3_kind != 0) {
            refuse(kMsgThreeViewBusy);
            return;
        }
        p_.edit.out_fixed = 0;
        w_.select3v_clear();
        if (p_.xchg.one_view_taken != 1) {
            refuse(kMsgNewFirst);
            return;
        }
        w_.hide_form1();
        w_.untick_globe();
        w_.Wrt_MenuDefault();  // the untick is what the window's activation at the answer restores
        if (!send_link_request(p_, w_, 2, link_get_elem_point)) {
            w_.set_windows_Top();
            w_.show_form1();
        }
    });
}

void LinkRequests::select_base() {
    if (link_busy(p_.link, w_.prompter())) return;
    guarded(w_, [&] {
        if (p_.three.view3_kind != 0) {
            refuse(kMsgThreeViewBusy);
            return;
        }
        p_.edit.out_fixed = 0;
        if (p_.xchg.one_view_taken != 1) {
            refuse(kMsgNewFirst);
            return;
        }
        w_.untick_globe();
        w_.hide_form1();
        w_.Wrt_MenuDefault();
        if (!send_link_request(p_, w_, 3, link_get_point)) {
            w_.set_windows_Top();
            w_.show_form1();
        }
    });
}

void LinkRequests::select_new3() {
    if (link_busy(p_.link, w_.prompter())) return;
    guarded(w_, [&] {
        w_.hide_form1();
        w_.reset_figure_angle();
        p_.proj.fig_ang_no = 1;
        w_.zero_face_rotation();
        p_.proj.fig_ang = 0.0;
        w_.Wrt_MenuDefault();
        p_.proj.fig_mirror = 0;
        w_.select3v_show_modal();
    });
}

void LinkRequests::Select_ent_3V() {
    if (link_busy(p_.link, w_.prompter())) {
        guarded(w_, [&] { w_.select3v_take_view(); });
        link_box_to_front();  // the dialog taken back stays behind it
        return;
    }
    guarded(w_, [&] { w_.select3v_set_topmost(false); });
    guarded(w_, [&] {
        w_.set_palette_topmost(false);
        w_.set_palette_topmost(true);
    });
    guarded(w_, [&] { p_.edit.out_fixed = 0; });
    bool sent = false;
    guarded(w_, [&] { sent = send_link_request(p_, w_, 18, link_get_elem); });
    if (!sent) {
        guarded(w_, [&] { w_.set_windows_Top(); });
        guarded(w_, [&] { w_.select3v_take_view(); });
    }
}

// ---- Answer poll ----

namespace {

// Whether a "COMPLETE" answer of `kind` answers the request `word`: a
// point request takes a point, a distance request a distance, the others a
// plain answer. Any answer passes for a request not known.
bool answers(std::string_view word, std::string_view kind) {
    if (word == kReqElemPoint || word == kReqPoint) return kind == kAnsPoint;
    if (word == kReqDist) return kind == kAnsDistance;
    return kind.empty() || (word != kReqElem && word != kReqElemSi && word != kReqDxfin);
}

// What the link program met, said after its "ERROR" -1; both the user's
// cancel and a failure where the answer does not say.
std::string not_done_cause(const LinkState& link, std::string_view cause) {
    const std::string cad = link.cad_name.empty() ? std::string("CADプログラム") : link.cad_name;
    if (cause == kCauseCancelled) return cad + "で操作が取り消されました。";
    if (cause == kCauseUnknownCommand) return cad + "に、入力したコマンドがありませんでした。";
    if (cause == kCauseLayerRefused) return "出力先の画層名は" + cad + "で使えません。";
    if (cause == kCauseNoWindow) return cad + "のウィンドウが見つかりませんでした。";
    if (cause == kCauseNothingSelected) return cad + "で図形が選択されませんでした。";
    if (cause == kCauseNothingTaken) return "選択された図形に、取り込める図形（線・円・円弧・折れ線）がありませんでした。";
    if (cause == kCauseNotAnswering) return cad + "が応答しないまま、待てる時間を過ぎました。";
    if (cause == kCauseOtherCommand) return cad + "が別のコマンドの途中だったため、入力したコマンドを実行できませんでした。";
    return cad + "で操作が取り消されたか、" + cad + "で要求を実行できませんでした。";
}

// A count of figures as an answer item gives it: 1 to 999999999 in digits
// only; 0 for anything else.
long count_of(std::string_view item) {
    if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    return std::stol(std::string(item));
}

// A copy the link program of `run` forked in its session, `other`, that
// holds the lock after the program ended carries the request on: it becomes
// the run's child, once.
bool adopt_child(LinkRun& run, std::optional<proc::Pinned>& other) {
    if (!other || run.child.pinned() || !other->in_session(run.program.session())) return false;
    run.child = std::move(*other);
    return true;
}

// The answer as the user is shown it: its items in order.
std::string answer_text(const LinkAnswer& a) {
    std::string out;
    for (const std::string* item : {&a.status, &a.kind, &a.value})
        if (!item->empty()) out += (out.empty() ? "" : " ") + *item;
    return text::excerpt(out, 80);
}

}  // namespace

void LinkRequests::Timer1_Timer() {
    try {
        LinkState& link = p_.link;
        if (link.link_step == 0) {
            // Nothing is pending any more (ERROR, a request not sent).
            w_.set_poll(false);
            return;
        }
        // A question of a door is open: its answer decides first.
        if (asking_depth() > 0) return;
        // Looked at before the answer is read: an answer written before the
        // program ended is then always seen.
        LinkRun& run = link_run();
        const bool gone = run.program.watching() && !run.running();
        const LinkAnswer answer = read_link_answer(link.work_dir);
        // Half an answer is waited for while its writer runs (one a test
        // played, not watched, has ended); one too long to be taken is told.
        const bool is_answer = answer.status == kAnsComplete || answer.status == kAnsError;
        bool answered = is_answer && (answer.too_long || answer_whole(answer, sent_word(), !run.program.watching()));
        // The link program has ended: an answer that left out a line it may
        // leave out is whole, unless a copy it forked carries the request on.
        if (!answered && gone && !run.dropped && is_answer && answer_whole(answer, sent_word(), true)) {
            if (std::optional<proc::Pinned> other = other_copy(link); adopt_child(run, other)) return;
            answered = true;
        }
        // A program that has answered writes nothing more: the next request,
        // a second point's included, may go out while it ends.
        if (answered) {
            drop_record(run.lock, run.program.pid());
            answered_slot() = std::move(run);
            run = LinkRun();
        }
        if (answered && answer.too_long) {
            abandon_request(link_unexpected_message(link.link_exe, answer_text(answer)));
        } else if (answered && answer.status == kAnsComplete) {
            const std::int16_t step = link.link_step;
            if (link_step_known(step) && !answers(sent_word(), answer.kind)) {
                abandon_request(link_unexpected_message(link.link_exe, answer_text(answer)));
                return;
            }
            w_.set_poll(false);
            if (!link_step_known(step)) return;
            sent_word().clear();
            link.pick_str = answer.value;
            forms::BusyPointer busy(w_.app());  // the figures are read and drawn
            switch (step) {
            case 1: select_new_T(); break;
            case 2: select_add_T(); break;
            case 3: select_base_T(); break;
            case 18: Select_ent_3V_T(); break;
            case kDxfinStep: dxfin_T(); break;
            default: w_.run_completion(step); break;
            }
        } else if (answered) {
            // A late answer must not run the completion of this request. A
            // work folder the CAD program cannot be told is why, and is said.
            // Only a request the user cancelled in the CAD program is given
            // up without a word, and not an insertion, whose figures stay
            // not output; a -1 is told with what the link program met.
            const bool not_done = answer.kind == kAnsNotDone;
            const long drawn = sent_word() == kReqDxfin && answer.kind == kAnsInsertStopped ? count_of(answer.value) : 0;
            // Inserted at the origin and not moved: said as such, with why
            // when the link program knows. A CAD that did not answer is said
            // too: it is there, not gone.
            const bool not_moved = sent_word() == kReqDxfin && answer.kind == kAnsInsertedNotMoved;
            const bool with_cause = not_done || (not_moved && !answer.value.empty()) ||
                                    (answer.kind == kAnsTimedOut && answer.value == kCauseNotAnswering);
            if (const std::string why = cad_path_fault(link.work_dir); !why.empty())
                abandon_request(kWorkDirNotForCadMsg + text::excerpt(link.work_dir, 200) + "\r\n" + why);
            else if (not_done && answer.value == kCauseCancelled && sent_word() != kReqDxfin)
                abandon_request(std::string());
            else
                abandon_request(link_answer_message(link.link_exe, "ERROR " + text::excerpt(answer.kind, 40)) +
                                    (with_cause ? "\r\n" + not_done_cause(link, answer.value) : std::string()),
                                drawn, not_moved, answer.value);
        } else if (gone) {
            // Ended by the user, who was told; left a child of its own that
            // holds its lock and carries the request on; refused as a second
            // copy; wrote what no request takes; or failed.
            const bool dropped = run.dropped;
            std::optional<proc::Pinned> other = dropped ? std::nullopt : other_copy(link);
            if (adopt_child(run, other)) return;
            const std::string lock = run.lock.empty() ? lock_name(link, link.link_exe) : run.lock;
            // Ended at a door of another screen or session, which said so in
            // the record.
            std::string ended_from;
            if (const std::optional<RunRecord> r = run_record(lock);
                r && r->ended && r->pid == run.program.pid() && r->ours())
                ended_from = where_text(r->ended_at);
            drop_record(lock, run.program.pid());
            run = LinkRun();
            const bool written = (answer.garbled || !answer.status.empty()) && answer.status != sent_word();
            abandon_request(dropped                 ? std::string()
                            : other                 ? other_copy_message(link.link_exe, lock, *other)
                            : written               ? link_unexpected_message(link.link_exe, answer_text(answer))
                            : !ended_from.empty()   ? link_ended_from_message(link.link_exe, ended_from)
                                                    : link_ended_message(link.link_exe));
        } else if (clock().now() - run.since >= kLinkWaitShownMs) {
            w_.show_waiting(link_waiting_text(link));
        }
    } catch (const forms::UnexpectedPrompt&) {
        throw;
    } catch (...) {
    }
}

void LinkRequests::abandon_request(const std::string& message, long drawn, bool not_moved, std::string_view cause) {
    const std::int16_t step = p_.link.link_step;
    w_.set_poll(false);
    p_.link.link_step = 0;
    // The figures did not reach the CAD program: their mark stays.
    if (step == kDxfinStep) p_.xchg.fix_sent.clear();
    // In the CAD's drawing at its origin: the next output asks first.
    if (step == kDxfinStep && not_moved)
        p_.xchg.unmoved_in = p_.link.cad_name.empty() ? std::string("CADプログラム") : p_.link.cad_name;
    const std::string failed = drawn > 0   ? dxfin_stopped_message(p_.link, drawn)
                               : not_moved ? dxfin_not_moved_message(p_.link, cause)
                                           : link_failed_message(p_.link, sent_word());
    sent_word().clear();
    if (!message.empty())
        w_.prompter().msg_box(failed.empty() ? message : failed + "\r\n" + message, forms::MsgButtons::Ok,
                              forms::MsgIcon::Critical);
    // The window the request hid, as its requester brings it back when the
    // request cannot be sent; the output's closed drawing window too.
    guarded(w_, [&] { w_.set_windows_Top(); });
    if (step == 18)
        guarded(w_, [&] { w_.select3v_take_view(); });
    else if (step != 10)
        guarded(w_, [&] { w_.show_form1(); });
}

// ---- Completions ----

void LinkRequests::take_pick_base() {
    std::array<double, 3>& base = p_.fig.base_pt;
    prev_base = {base[0], base[1]};
    split_xyz(p_.link.pick_str, base[0], base[1], base[2]);
}

std::optional<TempDxfReading> LinkRequests::figures_brought(const TempDxfPlace& at, bool kept) {
    TempDxfReading r = read_temp_dxf(p_, at, w_.prompter());
    if (r.brings()) return r;
    const std::int16_t step = p_.link.link_step;
    p_.link.link_step = 0;
    w_.set_poll(false);
    const std::string why = r.result.status == dxf::ReadStatus::ok ? std::string(kMsgNoFigureInTempDxf)
                                                                   : dxf_failure_message(r.result, r.file);
    w_.prompter().msg_box(link_failed_message(p_.link, kReqElem) + "\r\n" + why +
                              (kept ? "\r\n" + std::string(kMsgTakenFiguresKept) : std::string()),
                          forms::MsgButtons::Ok, forms::MsgIcon::Critical);
    if (step == 18)
        guarded(w_, [&] { w_.select3v_take_view(); });
    else
        guarded(w_, [&] { w_.show_form1(); });
    return std::nullopt;
}

namespace {

// The base point a palette pick's answer gives, as take_pick_base takes it.
std::array<double, 2> picked_base(const LinkState& link, const std::array<double, 3>& now) {
    std::array<double, 3> base = now;
    split_xyz(link.pick_str, base[0], base[1], base[2]);
    return {base[0], base[1]};
}

}  // namespace

void LinkRequests::select_new_T() {
    const auto base = picked_base(p_.link, p_.fig.base_pt);
    const std::optional<TempDxfReading> got = figures_brought({base[0], base[1], 0, 0, false}, p_.fig.sel_cnt > 0);
    if (!got) return;
    take_pick_base();
    p_.xchg.one_view_taken = 1;
    p_.fig.sel_cnt = 0;
    p_.fig.cir_cnt = 0;
    p_.three.view3_kind = 0;
    p_.pers.pers_mode = 0;
    take_temp_dxf(p_, *got, w_.prompter());
    w_.show_form1();
    if (p_.mode.tmeth != 1) w_.tmeth1_select();
    w_.Init_non3ViewLoad();
    w_.proj_xyz_Click();
    w_.set_poll(false);
}

void LinkRequests::select_add_T() {
    FigureTables& f = p_.fig;
    const auto base = picked_base(p_.link, f.base_pt);
    const std::optional<TempDxfReading> got =
        figures_brought({base[0], base[1], f.sel_cnt, f.cir_cnt, p_.three.view3_kind != 0}, f.sel_cnt > 0);
    if (!got) return;
    take_pick_base();
    for (int i = 0; i < f.sel_cnt; ++i)
        for (int c = 0; c <= 4; ++c) f.fig_line(i, c) = f.fig_save(i, c);
    take_temp_dxf(p_, *got, w_.prompter());
    w_.show_form1();
    if (p_.mode.tmeth != 1) w_.tmeth1_select();
    w_.proj_xyz_Click();
    w_.set_poll(false);
}

void LinkRequests::select_base_T() {
    FigureTables& f = p_.fig;
    const double prev_z = f.base_pt[2];
    take_pick_base();
    const double dx = prev_base[0] - f.base_pt[0];
    const double dy = prev_base[1] - f.base_pt[1];
    // A base that carries a figure past the drawing limit is refused whole.
    const auto fits = [&] {
        for (int i = 0; i < f.sel_cnt; ++i)
            for (int c = 1; c <= 4; ++c)
                if (!drawing_value_ok(f.fig_save(i, c) + (c % 2 == 1 ? dx : dy))) return false;
        for (int k = 0; k < f.cir_cnt; ++k)
            if (!drawing_value_ok(f.cir_tbl(k, 1) + dx) || !drawing_value_ok(f.cir_tbl(k, 2) + dy)) return false;
        return true;
    };
    if (!fits()) {
        f.base_pt[0] = prev_base[0];
        f.base_pt[1] = prev_base[1];
        f.base_pt[2] = prev_z;
        w_.prompter().msg_box(std::string(kMsgSelectedBeyondLimit), forms::MsgButtons::Ok, forms::MsgIcon::Critical);
        w_.show_form1();
        w_.set_poll(false);
        return;
    }
    for (int i = 0; i < f.sel_cnt; ++i) {
        f.fig_save(i, 1) += dx;
        f.fig_save(i, 2) += dy;
        f.fig_save(i, 3) += dx;
        f.fig_save(i, 4) += dy;
        for (int c = 1; c <= 4; ++c) f.fig_line(i, c) = f.fig_save(i, c);
    }
    for (int k = 0; k < f.cir_cnt; ++k) {
        f.cir_tbl(k, 1) += dx;
        f.cir_tbl(k, 2) += dy;
    }
    w_.show_form1();
    w_.proj_xyz_Click();
    w_.set_poll(false);
}

void LinkRequests::Select_ent_3V_T() {
    FigureTables& f = p_.fig;
    ThreeViewTables& t = p_.three;
    const int v = t.view3_kind;
    const std::optional<TempDxfReading> got =
        figures_brought({0, 0, 0, 0, v != 0}, v >= 0 && v <= 3 && t.v3_cnt[v] > 0);
    if (!got) return;
    f.base_pt = {0.0, 0.0, 0.0};
    f.sel_cnt = 0;
    f.cir_cnt = 0;
    take_temp_dxf(p_, *got, w_.prompter());
    if (v < 0 || v > 3) return;

    t.v3_cnt[v] = f.sel_cnt;
    t.v3_cnt_org[v] = f.sel_cnt;
    for (int i = 0; i < f.sel_cnt; ++i)
        for (int c = 0; c <= 6; ++c) {
            t.v3_line[v](i, c) = f.fig_line(i, c);
            t.v3_line_org[v](i, c) = f.fig_line(i, c);
        }
    t.v3_cir_cnt[v] = f.cir_cnt;
    t.v3_cir_cnt_org[v] = f.cir_cnt;
    for (int k = 1; k <= f.cir_cnt; ++k)
        for (FigTable* cir : {&t.v3_cir[v], &t.v3_cir_org[v]}) {
            (*cir)(k, 1) = f.cir_tbl(k - 1, 1);
            (*cir)(k, 2) = f.cir_tbl(k - 1, 2);
            (*cir)(k, 3) = f.cir_tbl(k - 1, 5);
        }

    w_.set_poll(false);
    t.v3_pick_done = 1;
    w_.select3v_take_view();
}

void LinkRequests::dxfin_T() {
    // Figures changed since the request went out did not reach the CAD.
    if (p_.xchg.fix_sent == fixed_figures(p_.fig)) p_.xchg.fix_unout = 0;
    p_.xchg.fix_sent.clear();
    p_.xchg.unmoved_in.clear();
}

}  // namespace lmx
