// Which process is which: the one-copy locks of the programs and who holds
// them, and processes held by a descriptor of their own (pinned) so that a
// later act reaches the process that was identified and no other given its
// id meanwhile.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace lmx::proc {

class Started;

// The lock name of a program file: its name without a folder and without
// ".exe" (ends_with_exe()), in lower case, so "Draxel.exe", "draxel" and
// "DRAXEL.EXE" are one name.
std::string program_lock_name(std::string_view file_name);

// The file in lock_folder() that the lock `name` is taken on: its
// program_lock_name() with anything but letters, digits, '.', '-' and '_'
// replaced, and ".lock".
std::string lock_file_name(std::string_view name);

// The name of a one-copy lock, and the files in lock_folder() that the
// previous builds took for it (as they are named there: "Orrick.lock"),
// which a copy of such a build may hold still: the program that takes the
// lock names them. A file that is the lock's own under another name (in a
// folder that does not tell letter case apart) counts once.
struct LockName {
  LockName(const char* lock) : name(lock) {}
  LockName(std::string_view lock) : name(lock) {}
  LockName(const std::string& lock) : name(lock) {}
  LockName(std::string_view lock, std::initializer_list<std::string_view> former_files)
      : name(lock), former(former_files.begin(), former_files.end()) {}
  std::string name;
  std::vector<std::string> former;
};

// The steps of a start where another start, or the end of the holder, may
// come in between: told to the watcher a caller gives take_lock_file() or
// InstanceLock::acquire() (a test holds a start there).
enum class LockStep {
  taken,        // the file under the name is locked, not yet checked to stand there still
  refused,      // its lock is held
  none_seen,    // and no holder of it is seen: it is tried again
  swapping,     // a fresh locked file is to go under the name of one another user holds
  giving_back,  // it stood there, and goes back: a start of the user's holds the old one
};
class LockSteps {
 public:
  virtual void at(LockStep step) = 0;

 protected:
  ~LockSteps() = default;
};

// What a start knows of where a copy it cannot see may run: where the
// start runs itself, in a PID namespace of its own (a container or a
// sandbox), so that the copy may run outside it or in another; the lock
// folder on a filesystem of the network, so that it may run on another
// computer.
struct UnseenWhere {
  bool start_sandboxed = false;
  bool network = false;
};

// The words that say where such a copy runs and how to end it, as far as
// the start knows.
std::string unseen_holder_words(const UnseenWhere& where);

// Lock that lets one copy of a program run at a time for each user: an
// exclusive lock on the file lock_file_name(name) in lock_folder(), a folder
// that only the user can write and that every start of the user finds,
// whatever its environment; and first on the files the previous builds took
// there (LockName::former), so that a copy of such a build and this one keep
// each other out. Nobody else can take, fill or answer for it, and a start
// that finds it held leaves nothing behind. It stays held until the object
// is destroyed or the process ends (also when it crashes). Programs started
// by the holder do not inherit it.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this object holds the lock now. False when another copy holds
  // it (holder_unseen() tells whether this start cannot see that copy), or
  // when the lock cannot be made (error() tells why).
  bool acquire(const LockName& name, LockSteps* steps = nullptr);
  bool held() const { return !fds_.empty(); }
  const std::string& error() const { return error_; }
  // What the user is told when the lock cannot be made: the program ends
  // rather than run unchecked. error() follows on a line of its own.
  std::string failure_message() const;
  // The last acquire() was refused for a holder this start cannot see: a
  // copy in another PID namespace (a container or a sandbox sharing the
  // home) or on another computer (a home on the network), almost surely
  // the user's own. unseen_holder_message() says so, where it may run as
  // far as the start knows, and how to end it, after the program's own
  // words that it runs. A holder the start can neither see nor rule out
  // (it cannot read what tells it) is a failure: error() says why.
  bool holder_unseen() const { return !unseen_file_.empty(); }
  std::string unseen_holder_message() const;

 private:
  std::vector<int> fds_;  // the files held, the former builds' first
  std::string error_;
  std::string unseen_file_;  // the file whose holder this start cannot see
  UnseenWhere unseen_where_;
};

// The process of the user's own that holds the lock `name` of an
// InstanceLock now (a running copy of that program, of this build or a
// previous one), its descriptors showing that very file; none when nobody
// holds it, when the system does not show the user's processes, or when
// the holder's descriptors cannot be read (one not dumpable is never
// named).
std::optional<pid_t> instance_holder(const LockName& name);

// How take_lock_file() went.
enum class LockTaken { held, busy, unseen, untold, failed };

// An exclusive lock on the file `name` in the folder open as `dir`, one of
// the user's that nobody else can write: the file is made 0600 when
// missing and kept so (an access list on it is removed). Held by another
// process of this user: busy. Held by a process this start cannot see (one
// in another PID namespace, a container or sandbox sharing the folder, or
// on another computer), almost surely the user's own: unseen, and the file
// is left as it is; held by one it can neither see nor rule out (what
// would tell cannot be read): untold, `why` says why, the file is left.
// Held by another user's process that this start sees holding that very
// file (a flock through a descriptor opened while the file was open to
// others, which outlives the modes): the file is replaced by a fresh one
// under the same name and that one is locked; so is anything under the
// name that is no regular file of the user's (a pipe, a folder, a link,
// another user's file nobody holds), which is never opened to wait on: it
// is removed, or left aside when it cannot be. Only a flock counts as held:
// a lock of another kind (POSIX, OFD) or a descriptor merely open never
// keeps the lock from being taken. The holder is found by the descriptors
// of the user's processes, and by the system's list of locks with the
// file's device as the kernel names it there; where that list names other
// files alike (btrfs subvolumes, overlay layers), a process it names counts
// only once its descriptors show that very file; when those it names cannot
// be read, are all wholly the user's and one is known by the name of the
// program of the file `name`, the lock is busy all the same (a copy of
// hers runs, as far as can be known). `fd` gets the descriptor
// (close-on-exec) when held; `why` the reason when failed or untold.
// `steps`, when given, is told each LockStep.
LockTaken take_lock_file(int dir, const std::string& name, int& fd, std::string& why, LockSteps* steps = nullptr);

// The real user id the status of process `pid` gives; nullopt when it
// cannot be read.
std::optional<uid_t> process_uid(pid_t pid);

// The time process `pid` started: field 22 of its stat (clock ticks since
// the system started). With the id it names one process for as long as the
// system runs; nullopt when it cannot be read. `ended`, when given, tells
// whether the process has ended and waits to be reaped.
std::optional<unsigned long long> process_start_time(pid_t pid, bool* ended = nullptr);

// A process identified once and held by a descriptor of it (pinned), so
// that a later act never reaches another process given its id. Signals go
// through the descriptor only. Move-only; a default object pins nothing.
class Pinned {
 public:
  Pinned() = default;
  ~Pinned();
  Pinned(Pinned&& other) noexcept;
  Pinned& operator=(Pinned&& other) noexcept;
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  // Its process id as identified; 0 when nothing is pinned.
  pid_t pid() const { return pid_; }
  bool pinned() const { return fd_ >= 0; }
  // Its process_start_time() while it lives; nullopt otherwise.
  std::optional<unsigned long long> start_time() const;
  // The pinned process has not ended (false when nothing is pinned).
  bool alive() const;
  // Waits at most `wait_ms` for its end; true once it has ended.
  bool wait_ended(int wait_ms) const;
  // The pinned process holds the lock `lock_name` of an InstanceLock now.
  bool holds_lock(const LockName& lock_name) const;
  // The pinned process is `ancestor` or was started by it, or by a process
  // so started (its parents, as the system gives them now: a process whose
  // parent ended has init's, and one start_program() started has it from
  // the start; see in_session()).
  bool descends_from(pid_t ancestor) const;
  // The pinned process runs in the session `session` (as a program
  // start_program() started, and what it forked, run in Started::session()
  // even once their parents have ended).
  bool in_session(pid_t session) const;
  // Ends the pinned process and it alone, never its group: first TERM
  // (and CONT, so that a stopped one can take it), then KILL when it has
  // not ended within `term_wait_ms`, then waits at most `kill_wait_ms`
  // more. Pinned as a lock's holder, it is signalled only when it still
  // holds that lock just before (KILL included): one that lets go of it on
  // TERM is left running. True once it has ended (also when it had ended
  // before) or let go of that lock; false with the reason otherwise.
  bool end(int term_wait_ms, int kill_wait_ms, std::string* error = nullptr);

 private:
  friend std::optional<Pinned> pin_instance_holder(const LockName&);
  friend class Started;
  int fd_ = -1;
  pid_t pid_ = 0;
  LockName lock_{""};  // the lock it was pinned as the holder of; empty: none
};

// The user's own process that holds the lock `lock_name` now, pinned; none
// when nobody holds it (or the holder ended while it was being pinned).
std::optional<Pinned> pin_instance_holder(const LockName& lock_name);

}  // namespace lmx::proc
