// Processes and per-user folders: starting a program without a shell and
// without waiting, finding a program by its Windows file name, the
// single-instance lock and the folders a program keeps its files in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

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
// started (missing, not executable, working folder missing) or when
// file_trust() refuses it. The file checked is the file run: it is opened
// once and run from that descriptor, so a name swapped meanwhile changes
// nothing. A "#!" script is run by its name (its interpreter must read it
// by one); nobody else can change what that name leads to, every folder on
// its way being closed to others. A working folder held by
// hold_work_folder() is entered through its descriptor. With `started`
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

// Why a file or folder is not taken as one of the user's own (none: it is).
enum class Distrust {
  none,
  missing,
  not_folder,
  not_file,         // not a regular file, or not executable where a program is asked for
  foreign_link,     // a symbolic link another user made
  foreign_owner,    // it belongs to another user
  open_to_others,   // another user can write it
  in_open_folder,   // it lies in a folder another user can write (not sticky)
};

// A judgement of a path: why it is refused, and where on its way.
struct Verdict {
  Verdict(Distrust d = Distrust::none) : why(d) {}  // NOLINT: a plain reason is a verdict
  Distrust why;
  // The link or folder on the way that is refused, when it is not the path
  // itself (a link or folder in the middle).
  std::filesystem::path at;
  // Who else can write what is refused: "すべてのユーザー", "グループ team（bob、carol）".
  std::string writers;
  bool ok() const { return why == Distrust::none; }
  friend bool operator==(const Verdict& v, Distrust d) { return v.why == d; }
};

// The reason in the words of the programs' messages, with the entry on the
// way and who else can write it in brackets.
std::string distrust_text(const Verdict& v);
// "<path>" and the reason on a line of its own.
std::string distrust_message(const std::filesystem::path& p, const Verdict& v);

// Who other than the owner can write a file or folder of this mode, owner
// and group: empty when nobody can. A group counts as its owner's own when
// the owner is its one member: nobody else has it as primary group and its
// member list holds the owner at most. A group the system does not know,
// or one without members, is taken as others.
std::string other_writers(mode_t mode, uid_t owner, gid_t group);

// The whole way to a path is looked at, from "/": every folder on it must be
// this user's or root's and closed to others, or sticky (and then the next
// entry must be this user's or root's); every link on it must be this
// user's or root's, and the path it holds is walked the same way. Each
// entry is opened relative to the folder before it and looked at through
// its descriptor, so what was looked at is what the descriptor holds.
//
// Whether a file may be run or copied as one of the user's programs: a
// regular file owned by this user or root that nobody else can write, on a
// way as above. With `executable` it must also be executable.
Verdict file_trust(const std::filesystem::path& p, bool executable = true);

// The file file_trust() takes, opened with O_PATH (close-on-exec); -1 with
// the reason otherwise.
int open_trusted_file(const std::filesystem::path& p, bool executable, Verdict* why = nullptr);

// Finds the executable file in `folder` that a Windows program name such as
// "Orrick.exe" stands for: letter case is ignored and the ".exe" ending may be
// present or not on either side, so "Orrick", "orrick", "ORRICK.EXE" and
// "Orrick.exe" all match. Only files that file_trust() takes count. When
// several match, the installed form wins: the name without ".exe" as asked,
// then in other case, then with ".exe" as asked, then in other case. When a
// matching file is refused and none taken, `refused` gets
// distrust_message() of the first refused.
std::optional<std::filesystem::path> resolve_program(const std::filesystem::path& folder,
                                                     std::string_view windows_name,
                                                     std::string* refused = nullptr);

// The file `name` in `folder` as Windows finds it, without regard to the
// case of the letters A-Z: the exact name first, then a name that differs
// in case only. Only a file of this user, of root or of the folder's owner
// counts, so that a name another user added to a folder others can write
// is passed over. Without such a file, folder/name.
std::filesystem::path file_in_folder(const std::filesystem::path& folder, std::string_view name);

// Lock that lets one copy of a program run at a time for each user: an
// exclusive lock on the file <name>.lock in lock_folder(), a folder that only
// the user can write and that every start of the user finds, whatever its
// environment. Nobody else can take, fill or answer for it, and a start that
// finds it held leaves nothing behind. It stays held until the object is
// destroyed or the process ends (also when it crashes). Programs started by
// the holder do not inherit it.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this object holds the lock now. False when another copy holds
  // it, or when the lock cannot be made (error() tells why).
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

// The folder that holds the user's locks: .local/share/LUMAREX6/lock in the
// home folder of the user's account entry ($HOME and the XDG variables do
// not count, so every start agrees). Missing folders on the way are made
// (mode 0700). It is taken only when every folder on the way is root's or
// the user's and no other user can write it (or it is sticky), and links on
// the way are root's or the user's; the lock folder itself must be the
// user's, and is closed to group and others when it is not (a group of the
// user alone counts as the user's). Opened without following links; `fd`
// gets its descriptor (the caller closes it). Otherwise the path is empty,
// `fd` -1 and `why` names the folder and the reason in the words of the
// programs' messages.
// $LMX_LOCK_SCOPE, when it is an absolute path, stands for the home folder
// and the lock folder is <scope>/<uid> (tests keep their locks apart so).
std::filesystem::path lock_folder(int* fd = nullptr, std::string* why = nullptr);

// $XDG_DATA_HOME, or ~/.local/share; $XDG_CONFIG_HOME, or ~/.config (the
// variables count only when they hold absolute paths). Not created here.
std::filesystem::path data_home();
std::filesystem::path config_home();

// data_home()/<app>. Not created here.
std::filesystem::path user_data_dir(std::string_view app);

// $TMPDIR when it is an absolute path, else /tmp. No trailing separator.
std::filesystem::path temp_dir();

// A folder owned by this user that nobody else can write (other_writers());
// with follow_link
// false a link is none.
bool is_own_folder(const std::filesystem::path& p, bool follow_link = true);

// Whether `p` may serve as the user's work folder: a folder owned by this
// user that nobody else can write, on a way as file_trust() asks.
Verdict work_folder_trust(const std::filesystem::path& p);

// work_folder_trust(), and when the folder is taken it is held open from
// then on: the file readers and writers of lmx::text open the files named
// in it relative to the folder that was checked (text::hold_folder), and
// programs started in it are started in that folder.
Verdict hold_work_folder(const std::filesystem::path& p);

// $XDG_RUNTIME_DIR when it is a folder of this user (not a link) that nobody
// else can write and this user can; else a folder of this user under
// temp_dir() (lmx-<uid>, made with mode 0700; one held by another user or
// open to others is passed over for lmx-<uid>-1, ...). Empty when there is
// none.
// The folder is opened once without following links and checked through
// that descriptor, which stays open for the life of the process; the path
// returned names the folder through it (/proc/self/fd/N), so that whatever
// is made or opened in it later lands in the folder that was checked, even
// when its name has since been given to something else.
std::filesystem::path runtime_dir();

// Why there is no runtime folder, for the user: the folders looked at
// ($XDG_RUNTIME_DIR when set, the first fallback folder, or the temporary
// folder when it is missing) with the reason each was passed over, after a
// line that says what is lost. Empty when runtime_dir() has a folder.
std::string runtime_dir_refusal();

// The folder `name` in runtime_dir() for files of the programs' own: made
// with mode 0700 when missing, taken only when it is a folder of this user
// (never through a link) and closed to others when it was not. Made and
// opened relative to the runtime folder's descriptor, and named through a
// descriptor of its own as runtime_dir() is. Empty when there is none.
std::filesystem::path runtime_subdir(std::string_view name);

// Folder of the running program file (/proc/self/exe), where its own files
// lie, however it was started: through a link, by a full path or through
// $PATH.
std::filesystem::path program_dir();

// Folder of the path the program was started by, when that path (argv[0]
// holding a "/") names the running program file; else program_dir(). The
// link programs are started from the work folder by a path there, which may
// be a link to the installed program: that folder holds their requests.
std::filesystem::path start_dir();

}  // namespace lmx::proc
