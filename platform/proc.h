// Processes: starting a program without a shell and without waiting, or
// running one to its end, and finding a program on $PATH. What may be run is
// judged by trust.h; the user's folders are in user_folders.h.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/process_identity.h"
#include "platform/trust.h"
#include "platform/user_folders.h"

namespace lmx::proc {

// A program started by start_program, watched until it ends through a
// process descriptor of it (it is pinned), so that another process given
// the same id later is never taken for it. Move-only; a default object
// watches nothing.
class Started {
 public:
  Started() = default;

  bool watching() const { return process_.pinned(); }
  // True once the program has ended; false while it runs and when nothing
  // is watched.
  bool ended() const { return watching() && !process_.alive(); }
  // Its process id; 0 when nothing is watched.
  pid_t pid() const { return process_.pid(); }
  // The program, pinned.
  const Pinned& process() const { return process_; }
  // The session it was started in, of its own: what it forks runs there
  // too (unless it leaves it); 0 when nothing is watched.
  pid_t session() const { return watching() ? session_ : 0; }
  // Waits at most `wait_ms` for the program's end; true once it has ended.
  bool wait_ended(int wait_ms) const { return process_.wait_ended(wait_ms); }
  // Ends the program alone as Pinned::end() does (TERM, KILL after
  // `term_wait_ms`); what it started in its group goes on.
  bool end(int term_wait_ms, int kill_wait_ms, std::string* error = nullptr) {
    return process_.end(term_wait_ms, kill_wait_ms, error);
  }

 private:
  friend bool start_program(const std::filesystem::path&, const std::vector<std::string>&,
                            const std::filesystem::path&, std::string*, Started*,
                            const std::function<bool(const Started&, std::string*)>&);
  // Watches the program `pid`, of the session `session`, through `pidfd`,
  // which it takes.
  void watch(int pidfd, pid_t pid, pid_t session);
  Pinned process_;
  pid_t session_ = 0;
};

// Starts `exe` with the given arguments (argv[0] is the path the walk found
// `exe` by: the folder as walked and the name given) in `working_dir` (the caller's folder when empty) and returns at
// once. No shell is involved, so the arguments reach the program exactly as
// given.
// The program runs detached in a session of its own: the caller never waits
// for it, no zombie is left, and a caller's own child handling is not
// touched. The program inherits the environment and the standard streams,
// nothing else; its umask takes write for the group and others away as
// run_program()'s does. Its PATH keeps only the absolute folders find_on_path()
// could take a program from, so what it runs by name in turn is never what
// another user put in a folder of PATH he can write. Returns false with a
// reason when the program could not be started (missing, not executable,
// working folder missing) or when
// file_trust() refuses it. The file checked is the file run: it is opened
// once and run from that descriptor, so a name swapped meanwhile changes
// nothing. A "#!" script is run by the path the walk ended on (its
// interpreter must read it by one); nobody else can change what that path
// leads to, every folder on its way being closed to others. A working folder held by
// hold_work_folder() is entered through its descriptor. With `started`
// the program is watched through it (left watching nothing when the system
// cannot watch it). With `before_run` the program's process, pinned, waits
// until before_run has returned true before it runs the program; false (with
// the reason) ends that process unrun, and the start fails with the reason.
// Where the system cannot watch it, it runs without before_run.
using BeforeRun = std::function<bool(const Started& started, std::string* why)>;
bool start_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                   const std::filesystem::path& working_dir, std::string* error = nullptr,
                   Started* started = nullptr, const BeforeRun& before_run = {});

// This process's own id.
pid_t this_process();

// Runs `exe` with the given arguments without a shell and waits for it to
// end; a file file_trust() refuses is not run. Its PATH is kept as
// start_program() keeps it. Its standard streams are
// /dev/null and it inherits no other open file; its umask takes write for
// the group and others away whatever the caller's does.
// Returns its exit code; nullopt with a reason when it could not be started
// or a signal ended it. With a bound (milliseconds on the program-wide
// clock), a program that has not ended by then is killed, with the programs
// it started, and nullopt returned.
std::optional<int> run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                               std::string* error = nullptr, int bound_ms = -1);

// The program `name` in the first folder of $PATH (/usr/bin:/bin when it
// is not set) that holds one resolve_program() takes: a file another user
// could change is passed over, so is one in a folder others can write.
// Every program the programs run by name is found so.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace lmx::proc
