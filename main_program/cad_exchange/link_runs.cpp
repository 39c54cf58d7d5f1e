/*
 * Writes, reads and removes the small text record kept beside a link program's lock file, and uses
 * it to judge whether a running copy belongs to a live request. record_run and record_started
 * build the first line with record_line and hand it to write_record. run_record reads at most
 * kRecordBytes, and parse_record turns the bytes back into a RunRecord. record_of, drop_record and
 * mark_ended pair a read with a removal or a rewrite. Every removal goes through drop_record_if,
 * whose predicate parses again the bytes text::remove_file_if hands it, so the decision rests on
 * those bytes and not on an earlier read.
 */
#include "main_program/cad_exchange/link_runs.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace lmx {

namespace fs = std::filesystem;

namespace {

// The record of the link program of the lock `lock`, beside the locks: the
// folder every session of the user finds.
fs::path record_path(const std::string& lock) {
    // An empty path means there is no lock folder, and every caller treats that as having no
    // record.
    const fs::path dir = proc::lock_folder();
    if (dir.empty()) return {};
    std::string file = proc::lock_file_name(lock);
    // The last five characters of the lock file name are swapped for ".run", e.g. "X.lock" becomes
    // "X.run".
    return dir / (file.substr(0, file.size() - 5) + ".run");
}

// Upper bound on the bytes read back from a record, used by run_record and drop_record_if.
constexpr std::size_t kRecordBytes = 4096;

// The record's first line: the program and its start time, its session,
// this process (its main program) and its start time, the time, the screen;
// then a line "bus" and its window bus. A door that ends the program adds a
// line "ended", its bus and its screen.
std::string record_line(long pid, unsigned long long pid_start, long session, std::int64_t since) {
    // The owner fields are this process and its start time; an unknown start time is written as 0.
    const pid_t owner = proc::this_process();
    const winbus::Place here = winbus::this_place();
    // The first line holds six space-separated numbers and then the screen to the end of the line.
    // parse_record takes the screen from where the whitespace after the sixth number ends, so a
    // screen that contains spaces is kept whole.
    return std::to_string(pid) + " " + std::to_string(pid_start) + " " + std::to_string(session) + " " +
           std::to_string(owner) + " " + std::to_string(proc::process_start_time(owner).value_or(0)) + " " +
           std::to_string(since) + " " + here.screen + "\nbus\t" + here.bus + "\n";
}

bool write_record(const std::string& lock, const std::string& bytes, std::string* why) {
    const fs::path file = record_path(lock);
    if (file.empty()) return true;  // no lock folder: no lock to find a program by either
    std::string error;
    // On failure the writer's error text goes to why, when given.
    if (text::write_bytes_atomic(file, bytes, &error)) return true;
    if (why) *why = error;
    return false;
}

}  // namespace

std::string elsewhere_text(std::string_view screen, bool other_session) {
    // With no screen, the same-session text shows a placeholder. The other-session text then shows
    // the bare placeholder, without the screen prefix.
    const std::string shown = screen.empty() ? std::string("画面なし") : std::string(screen);
    if (!other_session) return "別の画面（" + shown + "）";
    return "別のセッション（" + (screen.empty() ? shown : "画面 " + shown) + "）";
}

bool record_run(const std::string& lock, long pid, unsigned long long pid_start, long session, std::int64_t since,
                std::string* why) {
    return write_record(lock, record_line(pid, pid_start, session, since), why);
}

bool record_started(const std::string& lock, const proc::Started& started, std::int64_t since, std::string* why) {
    // A start time that cannot be read means the process is gone, so nothing is written: the
    // record would name nothing.
    const std::optional<unsigned long long> start = started.process().start_time();
    if (!start) {
        if (why) *why = "the program's process ended before it ran";
        return false;
    }
    return record_run(lock, started.pid(), *start, started.session(), since, why);
}

bool RunRecord::owner_runs() const {
    // True only when the recorded owner is nonzero, is the current holder of the main program
    // lock, and still has the recorded start time. A later main program that reuses the id fails
    // the last test.
    return owner != 0 && proc::instance_holder(main_program_lock()).value_or(0) == owner &&
           proc::process_start_time(static_cast<pid_t>(owner)) == owner_start;
}

bool RunRecord::ours() const {
    const pid_t self = proc::this_process();
    // The same id and start-time test against this process, without looking at the lock.
    return owner == self && proc::process_start_time(self) == owner_start;
}

bool RunRecord::names(const proc::Pinned& copy) const {
    const std::optional<unsigned long long> started = copy.start_time();
    // An exact match needs the same pid and start time. Otherwise the copy counts when the record
    // has a session, the copy started no earlier than the recorded program, and the copy is in
    // that session, e.g. a child forked after pid_start.
    if (!started) return false;
    if (copy.pid() == pid) return *started == pid_start;
    return session > 0 && *started >= pid_start && copy.in_session(static_cast<pid_t>(session));
}

std::optional<RunRecord> parse_record(const std::string& bytes) {
    RunRecord r;
    long long since = 0;
    int screen_at = 0;
    // All six numbers must convert; %n does not add to sscanf's count. A pid of zero or less, or a
    // zero start time, is rejected as holding no record.
    if (std::sscanf(bytes.c_str(), "%ld %llu %ld %ld %llu %lld %n", &r.pid, &r.pid_start, &r.session, &r.owner,
                    &r.owner_start, &since, &screen_at) != 6 ||
        r.pid <= 0 || r.pid_start == 0)
        return std::nullopt;
    r.since = since;
    // eol is the first newline or the end of the bytes. screen_at is clamped to it, so a first
    // line with nothing after the numbers gives an empty screen.
    std::size_t eol = std::min(bytes.find('\n'), bytes.size());
    const std::size_t at = std::min(static_cast<std::size_t>(screen_at), eol);
    r.screen = bytes.substr(at, eol - at);
    while (!r.screen.empty() && r.screen.back() == '\r') r.screen.pop_back();
    r.screen = winbus::normal_screen(r.screen);
    // line keeps the first line with its newline, plus every bus line below it. Ended lines are
    // left out, so mark_ended can write line plus one new ended line without stacking older ones.
    r.line = bytes.substr(0, std::min(eol + 1, bytes.size()));
    // Later lines are scanned one at a time, and a last line without a newline still counts. Lines
    // of any other kind are skipped.
    while (eol < bytes.size()) {
        const std::size_t from = eol + 1;
        eol = std::min(bytes.find('\n', from), bytes.size());
        const std::string item = bytes.substr(from, eol - from);
        if (item.starts_with("bus\t")) {
            r.bus = item.substr(4);
            r.line += item + "\n";
        } else if (item.starts_with("ended\t")) {
            // An ended line needs a second tab: the bus sits between the two tabs and the screen
            // follows the second one. Without that tab, ended stays false.
            const std::size_t tab = item.find('\t', 6);
            r.ended = tab != std::string::npos;
            if (r.ended) r.ended_at = {winbus::normal_screen(item.substr(tab + 1)), item.substr(6, tab - 6)};
        }
    }
    return r;
}

std::optional<RunRecord> run_record(const std::string& lock) {
    const fs::path file = record_path(lock);
    std::string bytes;
    // A missing folder or a file that cannot be read gives no record.
    if (file.empty() || !text::read_bytes(file, bytes, nullptr, nullptr, kRecordBytes)) return std::nullopt;
    return parse_record(bytes);
}

void drop_record_if(const std::string& lock, const std::function<bool(const RunRecord&)>& drop) {
    const fs::path file = record_path(lock);
    if (file.empty()) return;
    const auto judged = [&](const std::string& bytes) {
        const std::optional<RunRecord> record = parse_record(bytes);
        // Only bytes that parse and that drop accepts lead to removal; bytes that do not parse are
        // left in place.
        return record && drop(*record);
    };
    text::remove_file_if(file, judged, kRecordBytes);
}

void drop_record(const std::string& lock, pid_t pid) {
    // Both the program id and authorship by this very process must match. Another main program's
    // record for a reused pid therefore stays.
    drop_record_if(lock, [&](const RunRecord& r) { return r.pid == pid && r.ours(); });
}

std::optional<RunRecord> record_of(const std::string& lock, const proc::Pinned& copy) {
    std::optional<RunRecord> record = run_record(lock);
    // No record, or one that names the copy, is returned as it is.
    if (!record || record->names(copy)) return record;
    // Removal happens only when the copy holds the lock, so the record is about some other
    // program. The predicate checks again that the first lines are unchanged and still do not name
    // the copy.
    if (copy.holds_lock(lock))
        drop_record_if(lock, [&](const RunRecord& r) { return r.line == record->line && !r.names(copy); });
    return std::nullopt;
}

void mark_ended(const std::string& lock, const proc::Pinned& copy) {
    const std::optional<RunRecord> record = run_record(lock);
    // Nothing is marked unless the current record names the copy.
    if (!record || !record->names(copy)) return;
    const winbus::Place here = winbus::this_place();
    // Rewrites the whole record as the kept line (first line and bus lines) plus one ended line
    // with this place's bus and screen; a failed write is ignored.
    write_record(lock, record->line + "ended\t" + here.bus + "\t" + here.screen + "\n", nullptr);
}

// Compares the program_lock_name of the lock with that of each listed name. On a match the result
// also carries that name's ".lock" file; otherwise the lock alone is returned.
proc::LockName link_program_lock(const std::string& lock) {
    // The programs whose previous build named their file as the program is
    // written.
    for (const std::string_view written : {"Orrick", "Draxel"})
        if (proc::program_lock_name(written) == proc::program_lock_name(lock))
            return {lock, {std::string(written) + ".lock"}};
    return lock;
}

std::string where_text(const winbus::Place& there) {
    const winbus::Place here = winbus::this_place();
    // A place equal to this one gives an empty text. Otherwise it counts as another session when
    // the bus differs; the same bus with another screen gives the other-screen text.
    if (there == here) return {};
    return elsewhere_text(there.screen, there.bus != here.bus);
}

}  // namespace lmx
