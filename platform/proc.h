// Processes and per-user folders: starting a program without a shell and
// without waiting, finding a program by its Windows file name, the
// single-instance lock and the folders a program keeps its files in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmx::proc {

// A program started by start_program, watched until it ends through a
// process descriptor of it, so that another process given the same id later
// is never taken for it. Move-only; a default object watches nothing.
class Started {
 public:
  Started() = default;
  ~Started();
  Started(Started&& other) noexcept;
  Started& operator=(Started&& other) noexcept;
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool watching() const { return fd_ >= 0; }
  // True once the program has ended; false while it runs and when nothing
  // is watched.
  bool ended() const;

 private:
  friend bool start_program(const std::filesystem::path&, const std::vector<std::string>&,
                            const std::filesystem::path&, std::string*, Started*);
  int fd_ = -1;
};

// Starts `exe` with the given arguments (argv[0] is the absolute path of
// `exe`) in `working_dir` (the caller's folder when empty) and returns at
// once. No shell is involved, so the arguments reach the program exactly as
// given.
// The program runs detached in a session of its own: the caller never waits
// for it, no zombie is left, and a caller's own child handling is not
// touched. The program inherits the environment and the standard streams,
// nothing else. Returns false with a reason when the program could not be
// started (missing, not executable, working folder missing). With `started`
// the program is watched through it (left watching nothing when the system
// cannot watch it).
bool start_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                   const std::filesystem::path& working_dir, std::string* error = nullptr,
                   Started* started = nullptr);

// Runs `exe` with the given arguments without a shell and waits for it to
// end. Its standard streams are /dev/null and it inherits no other open file.
// Returns its exit code; nullopt with a reason when it could not be started
// or a signal ended it. With a bound (milliseconds on the program-wide
// clock), a program that has not ended by then is killed, with the programs
// it started, and nullopt returned.
std::optional<int> run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                               std::string* error = nullptr, int bound_ms = -1);

// The executable file `name` in the first folder of $PATH that holds one.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Finds the executable file in `folder` that a Windows program name such as
// "Orrick.exe" stands for: letter case is ignored and the ".exe" ending may be
// present or not on either side, so "Orrick", "orrick", "ORRICK.EXE" and
// "Orrick.exe" all match. Only executable regular files (symbolic links
// followed) count. When several match, the spelling closest to the name wins:
// the exact name, then the name in other case, then the other form (with or
// without ".exe") exactly, then in other case.
std::optional<std::filesystem::path> resolve_program(const std::filesystem::path& folder,
                                                     std::string_view windows_name);

// Lock that lets one copy of a program run at a time for each user.
// acquire() takes an exclusive lock on a file named after `name` in
// runtime_subdir("lmx-locks"); it stays held until the object is destroyed
// or the process ends (also when it crashes). Programs started by the holder
// do not inherit it.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this object holds the lock now. False when another copy holds
  // it, or when the lock file cannot be made (error() tells why).
  bool acquire(std::string_view name);
  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  // What the user is told when the lock cannot be made: the program ends
  // rather than run unchecked. error() follows on a line of its own.
  std::string failure_message() const;

 private:
  int fd_ = -1;
  std::string error_;
};

// $XDG_DATA_HOME, or ~/.local/share; $XDG_CONFIG_HOME, or ~/.config (the
// variables count only when they hold absolute paths). Not created here.
std::filesystem::path data_home();
std::filesystem::path config_home();

// data_home()/<app>. Not created here.
std::filesystem::path user_data_dir(std::string_view app);

// $TMPDIR when it is an absolute path, else /tmp. No trailing separator.
std::filesystem::path temp_dir();

// A folder owned by this user that nobody else can write; with follow_link
// false a link is none.
bool is_own_folder(const std::filesystem::path& p, bool follow_link = true);

// $XDG_RUNTIME_DIR when it is a folder of this user (not a link) that nobody
// else can write and this user can; else a folder of this user under
// temp_dir() (lmx-<uid>, made with mode 0700; one held by another user or
// open to others is passed over for lmx-<uid>-1, ...). Empty when there is
// none.
std::filesystem::path runtime_dir();

// The folder `name` in runtime_dir() for files of the programs' own: made
// with mode 0700 when missing, taken only when it is a folder of this user
// (never through a link) and closed to others when it was not. Empty when
// there is none.
std::filesystem::path runtime_subdir(std::string_view name);

// Folder of the running program. When the program was started through a
// path (argv[0] holds a "/") that names the running program file, its folder
// is taken as written, so a program started through a link in a work folder
// sees that work folder; otherwise the folder of /proc/self/exe.
std::filesystem::path program_dir();

}  // namespace lmx::proc
