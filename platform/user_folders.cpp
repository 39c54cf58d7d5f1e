#include "platform/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/process_identity.h"
#include "platform/text.h"
#include "platform/trust.h"

namespace lmx::proc {
namespace fs = std::filesystem;

namespace {

void set_error(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool trusted_owner(uid_t uid) { return uid == ::getuid() || uid == 0; }

// The folder `name` in the folder `at` (AT_FDCWD: a path), opened without
// following a link; -1 when it is none.
int open_folder(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder open as `fd` is this user's, has none of the `closed` mode
// bits, and this user can make files in it.
bool usable_dir(int fd, mode_t closed) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & closed) == 0 &&
         ::faccessat(fd, ".", W_OK | X_OK, 0) == 0;
}

// The folder open as `fd` is the one the walk reaches by `path`: every
// folder and link on the way to it passes.
bool walked_to(const std::string& path, int fd) {
  Verdict v;
  const int walked = open_walked(path, Want::folder, v);
  struct stat a {}, b {};
  const bool same = walked >= 0 && ::fstat(walked, &a) == 0 && ::fstat(fd, &b) == 0 && text::same_inode(a, b);
  if (walked >= 0) ::close(walked);
  return same;
}

fs::path fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Keeps the folder open as `fd` (one handed out by runtime_dir() or
// runtime_subdir()) open for the life of the process; the descriptor it is
// held by.
int hold(int fd) { return text::hold_for_life(fd); }

// A path that leads to the held folder `fd` through the descriptor; without
// /proc the name `by_name` is all there is.
fs::path held_path(int fd, const fs::path& by_name) {
  static const bool proc_fds = ::access("/proc/self/fd", X_OK) == 0;
  return proc_fds ? fd_path(fd) : by_name;
}


// The home folder in the account entry of `uid`; empty when none.
fs::path home_of(uid_t uid) {
  struct passwd pw {};
  struct passwd* p = nullptr;
  std::vector<char> buf(4096);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &p) != 0 || !p || !pw.pw_dir || pw.pw_dir[0] != '/')
    return {};
  return pw.pw_dir;
}

}  // namespace

uid_t account_uid() {
  // The id itself, or the one the namespace maps it from (a sandbox run as
  // root in it): the account whose home is this user's as the namespace
  // shows it (a sandbox nested in another maps from an id of that one).
  const uid_t uid = ::getuid();
  std::ifstream map("/proc/self/uid_map");
  unsigned long long inside = 0, outside = 0, count = 0;
  std::optional<uid_t> mapped;
  while (!mapped && map >> inside >> outside >> count)
    if (uid >= inside && uid - inside < count) mapped = static_cast<uid_t>(outside + (uid - inside));
  for (const uid_t candidate : {uid, mapped.value_or(uid)}) {
    struct stat st {};
    const fs::path home = home_of(candidate);
    if (!home.empty() && ::stat(home.c_str(), &st) == 0 && st.st_uid == uid) return candidate;
  }
  return mapped.value_or(uid);
}

fs::path account_home() { return home_of(account_uid()); }

fs::path lock_home() {
  const std::string scope = env_value("LMX_LOCK_SCOPE");
  return !scope.empty() && scope[0] == '/' ? fs::path(scope) : account_home();
}

namespace {

std::string home_dir() {
  std::string home = env_value("HOME");
  if (!home.empty()) return home;
  const fs::path account = account_home();
  return account.empty() ? "/" : account.string();
}

std::string first_argument() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg0;
  std::getline(in, arg0, '\0');
  return arg0;
}

fs::path find_program_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!exe.empty()) return exe.parent_path();
  return fs::current_path(ec);
}

// Whether the folder open as `dir` holds the running program under `name`
// (itself, or a link to it), in an entry of the user's or root's: one
// another user left there while the folder was open to others decides
// nothing.
bool holds_program(int dir, const std::string& name) {
  struct stat entry {}, in {}, self {};
  return !name.empty() && name != "." && name != ".." &&
         ::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && trusted_owner(entry.st_uid) &&
         ::fstatat(dir, name.c_str(), &in, 0) == 0 && ::stat("/proc/self/exe", &self) == 0 &&
         in.st_dev == self.st_dev && in.st_ino == self.st_ino;
}

// Takes `folder` as the start folder when the walk takes it as a folder of
// the user's own (nobody else can have put an entry there) that holds the
// running program under `name`, and, with `started_in`, when it is that
// folder: it is held from then on (text::hold_folder). `taken` gets the
// folder with every link followed.
bool take_start_folder(const fs::path& folder, const std::string& name, const struct stat* started_in,
                       fs::path& taken) {
  Verdict v;
  Walked walked;
  const int fd = open_walked(folder, Want::folder, v, &walked);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 &&
                  (!started_in || (st.st_dev == started_in->st_dev && st.st_ino == started_in->st_ino)) &&
                  holds_program(fd, name);
  if (!ok) {
    ::close(fd);
    return false;
  }
  taken = walked.real;
  text::hold_folder(taken, fd);
  return true;
}

// The program folder, held, when the walk takes it as one nobody else can
// write (the user's or root's); empty otherwise: another user could put a
// request there, or read what is exported into it.
fs::path take_program_folder() {
  Verdict v;
  Walked walked;
  const int fd = open_walked(program_dir(), Want::program_folder, v, &walked);
  if (fd < 0) return {};
  text::hold_folder(walked.real, fd);
  return walked.real;
}

fs::path find_start_dir() {
  const std::string arg0 = first_argument();
  if (arg0.find('/') == std::string::npos) return take_program_folder();
  const std::string name = fs::path(arg0).filename().string();
  fs::path taken;
  // The folder the program was started in, when it stands there.
  char here[PATH_MAX];
  struct stat cwd {};
  if (::getcwd(here, sizeof here) && ::stat(".", &cwd) == 0 && take_start_folder(here, name, &cwd, taken))
    return taken;
  // The folder the system found it in ("link/.." is refused by the walk).
  std::error_code ec;
  const fs::path parent = fs::absolute(fs::path(arg0).parent_path(), ec);
  if (!ec && take_start_folder(parent, name, nullptr, taken)) return taken;
  return take_program_folder();
}

}  // namespace

int held_descriptor(const fs::path& p) {
  const std::string text = p.string();
  const std::string prefix = "/proc/self/fd/";
  if (!text.starts_with(prefix) || text.size() == prefix.size() || text.size() > prefix.size() + 9 ||
      text[prefix.size()] == '0' || text.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
    return -1;
  const int fd = std::stoi(text.substr(prefix.size()));
  return text::held_for_life(fd) ? fd : -1;
}

namespace {

std::string lock_folder_refused(const fs::path& where, const std::string& reason) {
  return "次のフォルダはロックの置き場所に使えません：" + where.string() + "\r\n" + reason;
}
}  // namespace

fs::path lock_folder(int* fd_out, std::string* why) {
  if (fd_out) *fd_out = -1;
  const uid_t uid = account_uid();
  const std::string scope = env_value("LMX_LOCK_SCOPE");
  const fs::path base = lock_home();
  if (base.empty()) {
    set_error(why, "ユーザー " + std::to_string(uid) + " のアカウントにはホームフォルダがありません。");
    return {};
  }
  const std::vector<std::string> below = base == fs::path(scope)
                                             ? std::vector<std::string>{std::to_string(uid)}
                                             : std::vector<std::string>{".local", "share", "LUMAREX6", "lock"};
  // Missing folders are made in folders the walk took; where it refuses,
  // the walk of the whole way below says why.
  fs::path want = base.lexically_normal();
  bool making = true;
  for (const std::string& part : below) {
    Verdict up;
    const int parent = making ? open_walked(want, Want::way, up) : -1;
    making = parent >= 0;
    if (making && ::mkdirat(parent, part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int e = errno;
      ::close(parent);
      set_error(why, lock_folder_refused(want / part, std::string("作れません：") + std::strerror(e)));
      return {};
    }
    if (parent >= 0) ::close(parent);
    want /= part;
  }
  Verdict v;
  const int fd = open_walked(want, Want::closed_folder, v);
  if (fd < 0) {
    // The folder refused is named; the reason is said of it.
    const fs::path where = v.at.empty() ? want : v.at;
    if (v == Distrust::in_open_folder) v.why = Distrust::open_to_others;
    v.at.clear();
    set_error(why, lock_folder_refused(where, distrust_text(v)));
    return {};
  }
  if (fd_out)
    *fd_out = fd;
  else
    ::close(fd);
  return want;
}

namespace {

fs::path xdg_home(const char* variable, const fs::path& fallback) {
  const std::string xdg = env_value(variable);
  return (!xdg.empty() && xdg[0] == '/') ? fs::path(xdg) : fs::path(home_dir()) / fallback;
}

}  // namespace

bool make_folders(const fs::path& p, mode_t mode) {
  std::error_code ec;
  fs::path made;
  const fs::path whole = p.lexically_normal();
  fs::path last = whole;
  if (!last.has_filename()) last = last.parent_path();
  for (const fs::path& part : whole) {
    made /= part;
    if (part.empty()) continue;
    if (fs::symlink_status(made, ec).type() == fs::file_type::not_found)
      ::mkdir(made.c_str(), made == last ? (mode & 0755) : 0755);
  }
  return fs::is_directory(p, ec);
}

fs::path home_folder() { return home_dir(); }

bool user_may_write(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  mode_t want = S_IWOTH | S_IXOTH;
  if (st.st_uid == ::geteuid()) {
    want = S_IWUSR | S_IXUSR;
  } else {
    bool member = st.st_gid == ::getegid();
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n && !member; ++i) member = groups[static_cast<std::size_t>(i)] == st.st_gid;
    if (member) want = S_IWGRP | S_IXGRP;
  }
  return (st.st_mode & want) == want && ::access(p.c_str(), W_OK | X_OK) == 0;
}

fs::path data_home() { return xdg_home("XDG_DATA_HOME", fs::path(".local") / "share"); }

fs::path config_home() { return xdg_home("XDG_CONFIG_HOME", ".config"); }

fs::path user_data_dir(std::string_view app) { return data_home() / std::string(app); }

fs::path temp_dir() {
  const std::string tmp = env_value("TMPDIR");
  if (!tmp.empty() && tmp[0] == '/') {
    fs::path p(tmp);
    while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p;
  }
  return "/tmp";
}

namespace {

// The file in the lock folder that names the runtime folder made under a
// name nobody could foresee, for the user's other programs, and the lock
// (take_lock_file()) the user's starts choose the runtime folder under.
constexpr const char* kRuntimePointer = "runtime-folder";
constexpr const char* kRuntimeChoiceLock = "runtime-folder.lock";
constexpr int kRuntimeChoiceWaitMs = 2000;
constexpr int kRuntimeChoicePollMs = 5;

// The folder `p` when it is one of the user's own runtime folders in the
// temporary folder: named lmx-<uid>-..., a folder of the user's (not a
// link) closed to everybody else; -1 otherwise.
int open_made_runtime_dir(const fs::path& p) {
  const std::string prefix = "lmx-" + std::to_string(::getuid()) + "-";
  if (p.parent_path() != temp_dir() || !p.filename().string().starts_with(prefix)) return -1;
  const int fd = open_folder(AT_FDCWD, p.c_str());
  if (fd >= 0 && usable_dir(fd, 077)) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The runtime folder named in the lock folder open as `locks`; -1 when it
// names none that serves.
int pointed_runtime_dir(int locks, fs::path& by_name) {
  const int file = ::openat(locks, kRuntimePointer, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return -1;
  char text[PATH_MAX];
  struct stat st {};
  const ssize_t n = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
                        ? ::read(file, text, sizeof text - 1)
                        : -1;
  ::close(file);
  if (n <= 0) return -1;
  const fs::path p(std::string(text, static_cast<std::size_t>(n)));
  const int fd = open_made_runtime_dir(p);
  if (fd >= 0) by_name = p;
  return fd;
}

// Names the runtime folder `name` in the lock folder open as `locks`, for
// the user's other programs; false when it cannot.
bool name_runtime_dir(int locks, const std::string& name) {
  const std::string fresh = std::string(kRuntimePointer) + ".new-" + std::to_string(::getpid());
  const int file = ::openat(locks, fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool named = file >= 0 && ::write(file, name.data(), name.size()) == static_cast<ssize_t>(name.size()) &&
                     ::close(file) == 0 && ::renameat(locks, fresh.c_str(), locks, kRuntimePointer) == 0;
  if (!named && file >= 0) ::unlinkat(locks, fresh.c_str(), 0);
  return named;
}

// A runtime folder under a name nobody could foresee (lmx-<uid>-XXXXXX),
// named in the lock folder open as `locks` for the user's other programs;
// -1 when it cannot be made or named.
int make_runtime_dir(int locks, fs::path& by_name) {
  std::string name = (temp_dir() / ("lmx-" + std::to_string(::getuid()) + "-XXXXXX")).string();
  if (!::mkdtemp(name.data())) return -1;
  const int fd = open_made_runtime_dir(name);
  if (fd < 0 || !name_runtime_dir(locks, name)) {
    if (fd >= 0) ::close(fd);
    ::rmdir(name.c_str());
    return -1;
  }
  by_name = name;
  return fd;
}

// The runtime folder, opened and checked; -1 when there is none. Without a
// usable $XDG_RUNTIME_DIR: the folder named in the lock folder, when it
// still serves; else lmx-<uid> in the temporary folder, or lmx-<uid>-1 ...
// -15; else, when another user took all those names beforehand, one under
// a name nobody could foresee. The user's starts agree on it under a lock
// in the lock folder.
int open_runtime_dir(fs::path& by_name) {
  const std::string xdg = env_value("XDG_RUNTIME_DIR");
  if (!xdg.empty() && xdg[0] == '/') {
    const int fd = open_folder(AT_FDCWD, xdg.c_str());
    if (fd >= 0 && usable_dir(fd, 022) && walked_to(xdg, fd)) {
      by_name = xdg;
      return fd;
    }
    if (fd >= 0) ::close(fd);
  }
  int locks = -1, guard = -1;
  lock_folder(&locks);
  struct Close {
    const int& fd;
    ~Close() {
      if (fd >= 0) ::close(fd);
    }
  } close_locks{locks}, close_guard{guard};
  if (locks >= 0) {
    // Another start of the user's choosing meanwhile is waited for, a
    // little: past that, this one chooses on its own.
    std::string why;
    const std::int64_t until = clock().now() + kRuntimeChoiceWaitMs;
    for (LockTaken taken; ((taken = take_lock_file(locks, kRuntimeChoiceLock, guard, why)) == LockTaken::busy ||
                           taken == LockTaken::unseen) &&
                          clock().now() < until;)
      clock().sleep_ms(kRuntimeChoicePollMs);
    if (const int fd = pointed_runtime_dir(locks, by_name); fd >= 0) return fd;
  }
  const std::string base = (temp_dir() / ("lmx-" + std::to_string(::getuid()))).string();
  for (int i = 0; i < 16; ++i) {
    const fs::path p = i == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(i));
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) continue;
    const int fd = open_folder(AT_FDCWD, p.c_str());
    if (fd >= 0 && usable_dir(fd, 077)) {
      // A name passed over is named for the user's other programs: another
      // user may free it meanwhile, and a later start would take it.
      if (i > 0 && locks >= 0) name_runtime_dir(locks, p.string());
      by_name = p;
      return fd;
    }
    if (fd >= 0) ::close(fd);
  }
  return locks >= 0 ? make_runtime_dir(locks, by_name) : -1;
}

// The runtime folder for the environment as it is: opened and checked the
// first time, held from then on (the descriptor is not to be closed); -1
// when there is none.
int runtime_fd(fs::path& by_name) {
  const std::string key = "runtime folder\n" + env_value("XDG_RUNTIME_DIR") + '\n' + temp_dir().string();
  if (const int held = text::held_for_life(key, &by_name); held >= 0) return held;
  const int fd = open_runtime_dir(by_name);
  return fd < 0 ? -1 : text::hold_for_life(fd, key, by_name);
}

}  // namespace

fs::path runtime_dir() {
  fs::path by_name;
  const int fd = runtime_fd(by_name);
  return fd < 0 ? fs::path() : held_path(fd, by_name);
}

namespace {

// Why the folder `p` is no runtime folder: it must be a folder of this user,
// not a link, with none of the `closed` mode bits, that the user can write.
std::string runtime_folder_reason(const fs::path& p, mode_t closed) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? distrust_text(Distrust::missing) : std::strerror(errno);
  if (S_ISLNK(st.st_mode))
    return trusted_owner(st.st_uid) ? "リンクです。" : distrust_text(not_trusted(st.st_uid, true));
  if (!S_ISDIR(st.st_mode)) return distrust_text(Distrust::not_folder);
  if (st.st_uid != ::getuid()) return distrust_text(not_trusted(st.st_uid));
  if ((st.st_mode & closed & 022) != 0) return distrust_text(Distrust::open_to_others);
  if ((st.st_mode & closed) != 0) return "他のユーザーも読めます。";
  Verdict v;
  const int walked = open_walked(p, Want::folder, v);
  if (walked < 0) return distrust_text(v);
  ::close(walked);
  if (::access(p.c_str(), W_OK | X_OK) != 0) return "書き込めません。";
  return "使えません。";
}

}  // namespace

std::string runtime_dir_refusal() {
  if (!runtime_dir().empty()) return {};
  std::string text = "実行時フォルダがないため、ボタンの絵とプログラムどうしの連絡が使えません。";
  const std::string xdg = env_value("XDG_RUNTIME_DIR");
  if (xdg.empty() || xdg[0] != '/')
    text += "\r\nXDG_RUNTIME_DIR が設定されていません。";
  else
    text += "\r\n" + xdg + "\r\n" + runtime_folder_reason(xdg, 022);
  struct stat st {};
  const fs::path tmp = temp_dir();
  const fs::path base = tmp / ("lmx-" + std::to_string(::getuid()));
  if (::stat(tmp.c_str(), &st) != 0)
    text += "\r\n" + tmp.string() + "\r\n" + distrust_text(Distrust::missing);
  else
    text += "\r\n" + base.string() + "\r\n" + runtime_folder_reason(base, 077) + "\r\n（" +
            base.filename().string() + "-1 から -15 も使えません。）";
  return text;
}

fs::path runtime_subdir(std::string_view name) {
  fs::path by_name;
  const int base = runtime_fd(by_name);
  if (base < 0) return {};
  const std::string sub(name);
  int fd = -1;
  if (::mkdirat(base, sub.c_str(), 0700) == 0 || errno == EEXIST) fd = open_folder(base, sub.c_str());
  if (fd < 0) return {};
  // Nobody else can write in the runtime folder, so a folder of this user
  // there that is open to others was made so by this user: it is closed.
  struct stat st {};
  const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() &&
                   ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0) && usable_dir(fd, 077);
  if (!own) {
    ::close(fd);
    return {};
  }
  return held_path(hold(fd), by_name / sub);
}

fs::path program_dir() {
  static const fs::path dir = find_program_dir();
  return dir;
}

fs::path start_dir() {
  static const fs::path dir = find_start_dir();
  return dir;
}

std::string start_dir_refusal() {
  if (!start_dir().empty()) return {};
  Verdict v;
  const int fd = open_walked(program_dir(), Want::program_folder, v);
  if (fd >= 0) ::close(fd);
  return "次のフォルダは作業フォルダに使えません：" + program_dir().string() + "\r\n" + distrust_text(v);
}


}  // namespace lmx::proc
