// The record of a link program's run, beside its one-copy lock in the lock
// folder (which every session of the user finds): the main program writes
// it for every link program it starts for a request and removes it when
// the request ends; the doors of the main program and of the launcher read
// it to tell a live request of the running main program from a copy an
// earlier run left, and to say where it runs.
//
// The file (a ".run" beside the lock) holds the program's process id and
// start time, its session, the main program's (the holder of
// kMainProgramLock) id and start time, the time it was started and the main
// program's screen; then a line "bus" and its window bus. A door that ends
// the program adds a line "ended", its bus and its screen. A copy it names,
// or one of its session (forked by it), whose main program still runs is
// that program's live request; one whose main program has ended was left by
// an earlier run. A record that names neither is stale: ignored and
// removed, only when it is still the one read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/proc.h"
#include "platform/process_identity.h"
#include "platform/winbus.h"

namespace lmx {

// The main program's one-copy lock, and with the file the previous build
// took for it (the name as written).
inline constexpr std::string_view kMainProgramLock = "Lumarex6";
inline proc::LockName main_program_lock() { return {kMainProgramLock, {"Lumarex6.lock"}}; }
// The one-copy lock `lock` of a link program or the toolbar, with the file
// the previous build took for it, so that a copy of that build is found too.
proc::LockName link_program_lock(const std::string& lock);

// Where a program runs that the user here does not see: "別の画面（screen）",
// or, on the window bus of another session, "別のセッション（画面 screen）".
std::string elsewhere_text(std::string_view screen, bool other_session);
// Where a place is, told from here (elsewhere_text()); empty when it is here.
std::string where_text(const winbus::Place& there);

// A record as read. Each process is named by its id and its start time: an
// id the system has given to another process since names nothing.
struct RunRecord {
    long pid = 0;
    unsigned long long pid_start = 0;
    long session = 0;
    long owner = 0;
    unsigned long long owner_start = 0;
    std::int64_t since = 0;
    std::string screen;  // the screen of the main program that started it
    std::string bus;     // and its window bus; empty when not known
    std::string line;    // the record as written, but the end
    // The door that ended it, when one did: its bus and screen.
    bool ended = false;
    winbus::Place ended_at;

    // Its main program still runs (holds its lock).
    bool owner_runs() const;
    // Written by this process.
    bool ours() const;
    // `copy` is the recorded program, or a copy it forked (of its session,
    // started since).
    bool names(const proc::Pinned& copy) const;
};

// Records the program `pid`, started at `pid_start` (its process start
// time) in the session `session` of its own, that this process started at
// `since` (clock()) for a request, for the lock `lock`. False, with the
// reason in `why`, when it could not be written.
bool record_run(const std::string& lock, long pid, unsigned long long pid_start, long session, std::int64_t since,
                std::string* why = nullptr);
// The same for the program `started`, written while it waits to run it.
bool record_started(const std::string& lock, const proc::Started& started, std::int64_t since,
                    std::string* why = nullptr);

// The record in a file's bytes; nullopt when they hold none.
std::optional<RunRecord> parse_record(const std::string& bytes);
// The record of the lock `lock`, when there is one.
std::optional<RunRecord> run_record(const std::string& lock);
// Removes the record of the lock `lock` when `drop` takes it, and only that
// record: one written meanwhile stays.
void drop_record_if(const std::string& lock, const std::function<bool(const RunRecord&)>& drop);
// Removes the record this process wrote of the program `pid`: its request
// has ended.
void drop_record(const std::string& lock, pid_t pid);
// The record of the lock `lock` when it names `copy`; one that names
// another program is of a request that has ended (the copy holds the lock
// now) and is removed.
std::optional<RunRecord> record_of(const std::string& lock, const proc::Pinned& copy);
// Marks the record that names `copy` as ended by a door here, so that its
// main program can say where from.
void mark_ended(const std::string& lock, const proc::Pinned& copy);

}  // namespace lmx
