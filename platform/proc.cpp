#include "platform/proc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/text.h"

extern char** environ;

namespace lmx::proc {
namespace fs = std::filesystem;

namespace {

// Signals a started program gets back at their default action, whatever
// this program does with them.
constexpr int kDefaultInChildren[] = {SIGPIPE, SIGCHLD, SIGXFSZ};

// How often run_program looks whether a bounded program has ended.
constexpr int kRunPollMs = 10;

void set_error(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool is_executable_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool ends_with_exe(std::string_view name) {
  return name.size() > 4 && iequals(name.substr(name.size() - 4), ".exe");
}

// What the started program's side reports through the pipe when it fails.
struct StartFailure {
  int stage;  // 1 fork, 2 working folder, 3 exec
  int err;
};

// Only async-signal-safe calls from here on: the caller may have threads.
[[noreturn]] void report_and_exit(int fd, int stage, int err) {
  const StartFailure f{stage, err};
  [[maybe_unused]] ssize_t n = ::write(fd, &f, sizeof f);
  ::_exit(127);
}

// Closes every descriptor from 3 on but `a` and `b` (-1: none).
void close_other_fds(int a, int b) {
  if (a > b) std::swap(a, b);
  unsigned from = 3;
  bool ok = true;
  for (int keep : {a, b}) {
    if (keep < static_cast<int>(from)) continue;
    if (keep > static_cast<int>(from)) ok = ok && ::close_range(from, static_cast<unsigned>(keep - 1), 0) == 0;
    from = static_cast<unsigned>(keep) + 1;
  }
  ok = ok && ::close_range(from, ~0U, 0) == 0;
  if (!ok) {
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != a && fd != b) ::close(fd);
  }
}

void reset_signals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  for (int sig : kDefaultInChildren) ::sigaction(sig, &dfl, nullptr);
}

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

// Descriptors of the folders handed out by runtime_dir() and
// runtime_subdir(), one for each folder, open for the life of the process.
struct HeldFolder {
  dev_t dev;
  ino_t ino;
  int fd;
};
std::mutex held_mutex;
std::vector<HeldFolder>& held_folders() {
  static std::vector<HeldFolder> held;
  return held;
}

fs::path fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Keeps the folder open as `fd` open for the life of the process and
// returns the descriptor it is held by: `fd`, or the one holding the same
// folder already (`fd` is then closed).
int hold(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fd;
  std::lock_guard lock(held_mutex);
  for (const HeldFolder& h : held_folders()) {
    if (h.dev == st.st_dev && h.ino == st.st_ino) {
      ::close(fd);
      return h.fd;
    }
  }
  held_folders().push_back({st.st_dev, st.st_ino, fd});
  return fd;
}

// A path that leads to the held folder `fd` through the descriptor; without
// /proc the name `by_name` is all there is.
fs::path held_path(int fd, const fs::path& by_name) {
  static const bool proc_fds = ::access("/proc/self/fd", X_OK) == 0;
  return proc_fds ? fd_path(fd) : by_name;
}

// The descriptor behind a path held_path() gave; -1 for any other path.
int held_descriptor(const fs::path& p) {
  const std::string text = p.string();
  const std::string prefix = "/proc/self/fd/";
  if (!text.starts_with(prefix)) return -1;
  std::lock_guard lock(held_mutex);
  for (const HeldFolder& h : held_folders())
    if (text == prefix + std::to_string(h.fd)) return h.fd;
  return -1;
}

bool trusted_owner(uid_t uid) { return uid == ::getuid() || uid == 0; }

// The home folder in the account entry of this user; empty when none.
fs::path account_home() {
  struct passwd pw {};
  struct passwd* p = nullptr;
  std::vector<char> buf(4096);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &p) != 0 || !p || !pw.pw_dir || pw.pw_dir[0] != '/')
    return {};
  return pw.pw_dir;
}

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

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

fs::path find_program_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!exe.empty()) return exe.parent_path();
  return fs::current_path(ec);
}

fs::path find_start_dir() {
  std::error_code ec;
  const std::string arg0 = first_argument();
  if (arg0.find('/') != std::string::npos) {
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path started = fs::absolute(arg0, ec);
    if (!ec && (exe.empty() || same_file(started, exe))) return started.lexically_normal().parent_path();
  }
  return program_dir();
}

// Reads exactly `size` bytes; false at the end of the stream before that.
bool read_all(int fd, void* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(data) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void close_pair(int fds[2]) {
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) ::close(fds[i]);
}

// The program's argv: its path, the arguments and the closing null; it
// points into the strings given.
std::vector<char*> argument_vector(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

Started::~Started() {
  if (fd_ >= 0) ::close(fd_);
}

Started::Started(Started&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Started& Started::operator=(Started&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool Started::ended() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  while ((rc = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return rc > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

bool start_program(const fs::path& exe, const std::vector<std::string>& args, const fs::path& working_dir,
                   std::string* error, Started* started) {
  if (exe.empty()) {
    set_error(error, "no program named");
    return false;
  }
  Verdict v;
  const int program = open_trusted_file(exe, true, &v);
  if (program < 0) {
    set_error(error, exe.string() + ": " + (v == Distrust::not_file ? "not an executable file" : distrust_text(v)));
    return false;
  }
  struct Program {
    int fd;
    ~Program() { ::close(fd); }
  } held_program{program};
  const int held_dir = working_dir.empty() ? -1 : text::held_folder(working_dir);
  if (!working_dir.empty() && held_dir < 0 && !fs::is_directory(working_dir)) {
    set_error(error, working_dir.string() + ": no such folder");
    return false;
  }

  // Everything the child needs is prepared before forking. The path is made
  // absolute: the child changes folder before it runs the program.
  std::error_code ec;
  const std::string path = fs::absolute(exe, ec).lexically_normal().string();
  const std::string dir = working_dir.string();
  std::vector<char*> argv = argument_vector(path, args);

  // pipe_fds: a start failure from the program's side; pid_fds: the
  // program's id from the middle process; go_fds: closed by us once we hold
  // a descriptor of the program, which lets the middle process end.
  int pipe_fds[2] = {-1, -1}, pid_fds[2] = {-1, -1}, go_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0 || ::pipe2(pid_fds, O_CLOEXEC) != 0 || ::pipe2(go_fds, O_CLOEXEC) != 0) {
    const int e = errno;
    close_pair(pipe_fds);
    close_pair(pid_fds);
    close_pair(go_fds);
    set_error(error, std::string("pipe: ") + std::strerror(e));
    return false;
  }

  // Double fork: the middle process ends soon, so the program is adopted by
  // init and never becomes our zombie; we wait only for the middle one. It
  // ends only after we have taken a descriptor of the program: until then
  // the program, even one that has ended, is held by it and its id cannot
  // be given to another process.
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int e = errno;
    close_pair(pipe_fds);
    close_pair(pid_fds);
    close_pair(go_fds);
    set_error(error, std::string("fork: ") + std::strerror(e));
    return false;
  }
  if (middle == 0) {
    ::close(pipe_fds[0]);
    ::close(pid_fds[0]);
    ::close(go_fds[1]);
    ::setsid();
    const pid_t pid = ::fork();
    if (pid < 0) report_and_exit(pipe_fds[1], 1, errno);
    if (pid == 0) {
      reset_signals();
      if (held_dir >= 0 ? ::fchdir(held_dir) != 0 : !dir.empty() && ::chdir(dir.c_str()) != 0)
        report_and_exit(pipe_fds[1], 2, errno);
      close_other_fds(pipe_fds[1], program);
      ::syscall(SYS_execveat, program, "", argv.data(), environ, AT_EMPTY_PATH);
      // A script's interpreter cannot read it through a descriptor closed
      // on exec: it is run by the name that was checked.
      if (errno == ENOENT) ::execve(argv[0], argv.data(), environ);
      report_and_exit(pipe_fds[1], 3, errno);
    }
    [[maybe_unused]] ssize_t n = ::write(pid_fds[1], &pid, sizeof pid);
    char c;
    while (::read(go_fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ::close(pid_fds[1]);
  ::close(go_fds[0]);
  pid_t pid = -1;
  int pidfd = -1;
  if (read_all(pid_fds[0], &pid, sizeof pid) && pid > 0 && started)
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ::close(pid_fds[0]);
  ::close(go_fds[1]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }

  // The pipe closes on a successful exec; a failure arrives as a record.
  StartFailure failure{};
  const bool failed = read_all(pipe_fds[0], &failure, sizeof failure);
  ::close(pipe_fds[0]);
  if (!failed) {
    if (started) {
      *started = Started();
      started->fd_ = pidfd;
    }
    return true;
  }
  if (pidfd >= 0) ::close(pidfd);

  const char* what = failure.stage == 1 ? "fork" : failure.stage == 2 ? "working folder" : "exec";
  set_error(error, path + ": " + what + ": " + std::strerror(failure.err));
  return false;
}

std::optional<int> run_program(const fs::path& exe, const std::vector<std::string>& args, std::string* error,
                               int bound_ms) {
  if (!is_executable_file(exe)) {
    set_error(error, exe.string() + ": not an executable file");
    return std::nullopt;
  }
  const std::string path = exe.string();
  std::vector<char*> argv = argument_vector(path, args);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  for (int fd = 0; fd < 3; ++fd)
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, defaults;
  ::sigemptyset(&none);
  ::sigemptyset(&defaults);
  for (int sig : kDefaultInChildren) ::sigaddset(&defaults, sig);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own: what it starts is stopped with it.
  ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    set_error(error, path + ": " + std::strerror(rc));
    return std::nullopt;
  }
  int status = 0;
  const std::int64_t until = clock().now() + bound_ms;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, bound_ms >= 0 ? WNOHANG : 0);
    if (got == pid) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      set_error(error, path + ": waitpid: " + std::strerror(errno));
      return std::nullopt;
    }
    if (clock().now() >= until) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      set_error(error, path + ": did not end within " + std::to_string(bound_ms) + " ms");
      return std::nullopt;
    }
    clock().sleep_ms(kRunPollMs);
  }
  if (!WIFEXITED(status)) {
    set_error(error, path + ": ended by signal " + std::to_string(WTERMSIG(status)));
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

std::optional<fs::path> find_on_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string path = env_value("PATH");
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = path.substr(from, to - from);
    if (!dir.empty()) {
      const fs::path candidate = fs::path(dir) / std::string(name);
      if (is_executable_file(candidate)) return candidate;
    }
    from = to + 1;
  }
  return std::nullopt;
}

std::string distrust_text(const Verdict& v) {
  const bool middle = !v.at.empty();
  std::string text;
  switch (v.why) {
    case Distrust::none: return {};
    case Distrust::missing: text = "見つかりません。"; break;
    case Distrust::not_folder: text = "フォルダではありません。"; break;
    case Distrust::not_file: text = "実行できる通常のファイルではありません。"; break;
    case Distrust::foreign_link:
      text = middle ? "途中に他のユーザーが作ったリンクがあります。" : "他のユーザーが作ったリンクです。";
      break;
    case Distrust::foreign_owner:
      text = middle ? "途中に他のユーザーのものがあります。" : "他のユーザーのものです。";
      break;
    case Distrust::open_to_others: text = "他のユーザーも書き込めます。"; break;
    case Distrust::in_open_folder: text = "他のユーザーも書き込めるフォルダにあります。"; break;
  }
  std::string said = v.at.string();
  if (!v.writers.empty()) said += (said.empty() ? "" : "：") + v.writers;
  return said.empty() ? text : text + "（" + said + "）";
}

std::string distrust_message(const fs::path& p, const Verdict& v) { return p.string() + "\r\n" + distrust_text(v); }

namespace {

std::mutex user_db_mutex;

std::string user_name(uid_t uid) {
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == 0 && result) return pw.pw_name;
  return std::to_string(uid);
}

// Who but `owner` is in the group: "" when the owner is its one member.
std::string group_writers(gid_t gid, uid_t owner) {
  struct group gr {};
  struct group* found = nullptr;
  std::vector<char> buf(16384);
  int rc;
  while ((rc = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 24))
    buf.resize(buf.size() * 2);
  if (rc != 0 || !found) return "グループ " + std::to_string(gid);
  const std::string owner_name = user_name(owner);
  std::vector<std::string> others;
  bool owner_in = false;
  {
    std::lock_guard lock(user_db_mutex);
    ::setpwent();
    struct passwd pw {};
    struct passwd* entry = nullptr;
    std::vector<char> pbuf(16384);
    while (::getpwent_r(&pw, pbuf.data(), pbuf.size(), &entry) == 0 && entry) {
      if (pw.pw_gid != gid) continue;
      if (pw.pw_uid == owner)
        owner_in = true;
      else
        others.emplace_back(pw.pw_name);
    }
    ::endpwent();
  }
  for (char** m = gr.gr_mem; m && *m; ++m) {
    if (*m == owner_name)
      owner_in = true;
    else if (std::find(others.begin(), others.end(), *m) == others.end())
      others.emplace_back(*m);
  }
  if (owner_in && others.empty()) return {};
  std::string text = std::string("グループ ") + gr.gr_name;
  for (std::size_t i = 0; i < others.size(); ++i) text += (i == 0 ? "（" : "、") + others[i];
  return others.empty() ? text : text + "）";
}

}  // namespace

std::string other_writers(mode_t mode, uid_t owner, gid_t group) {
  if (mode & S_IWOTH) return "すべてのユーザー";
  if (mode & S_IWGRP) return group_writers(group, owner);
  return {};
}

namespace {

// Links followed on one way at most, as the system itself allows.
constexpr int kMaxLinks = 40;

enum class Want { folder, file, program };

// Opens `p` walking from "/" as file_trust() tells; -1 with the reason in
// `v` when the way or the end is refused. A folder comes back opened for
// reading, a file with O_PATH.
int open_walked(const fs::path& p, Want want, Verdict& v) {
  v = Verdict();
  std::error_code ec;
  const fs::path whole = p.is_absolute() ? p : fs::absolute(p, ec);
  // The path as named, to tell its own last entry from one a link led to.
  fs::path named = whole.lexically_normal();
  if (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
  if (ec || whole.empty()) {
    v = Distrust::missing;
    return -1;
  }
  struct Step {
    int fd;
    fs::path path;
    bool sticky_open;  // sticky and writable by others: its entries must be ours
  };
  std::vector<Step> way;
  const auto unwind = [&](std::size_t keep) {
    while (way.size() > keep) {
      ::close(way.back().fd);
      way.pop_back();
    }
  };
  const auto refuse = [&](Verdict why) {
    unwind(0);
    v = std::move(why);
    return -1;
  };
  const auto folder_verdict = [&](const struct stat& st, const fs::path& at, bool last, bool& sticky_open) {
    Verdict f;
    if (!trusted_owner(st.st_uid) || (last && want == Want::folder && st.st_uid != ::getuid())) {
      f.why = Distrust::foreign_owner;
    } else if (std::string w = other_writers(st.st_mode, st.st_uid, st.st_gid); !w.empty()) {
      if (!last && (st.st_mode & S_ISVTX)) {
        sticky_open = true;
        return f;
      }
      f.why = last ? Distrust::open_to_others : Distrust::in_open_folder;
      f.writers = std::move(w);
    }
    if (!last && f.why != Distrust::none) f.at = at;
    return f;
  };

  const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (root < 0 || ::fstat(root, &st) != 0) {
    if (root >= 0) ::close(root);
    v = Distrust::missing;
    return -1;
  }
  way.push_back({root, "/", false});
  {
    bool sticky = false;
    Verdict f = folder_verdict(st, "/", false, sticky);
    way.back().sticky_open = sticky;
    if (!f.ok()) return refuse(f);
  }
  std::vector<std::string> todo;  // the names still to walk, the next one last
  for (const fs::path& part : whole.relative_path()) todo.insert(todo.begin(), part.string());
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (way.size() > 1) unwind(way.size() - 1);
      continue;
    }
    const bool last =
        std::all_of(todo.begin(), todo.end(), [](const std::string& n) { return n.empty() || n == "."; });
    const Step& here = way.back();
    const fs::path at = here.path / name;
    const int fd = ::openat(here.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return refuse(errno == ENOENT || errno == ENOTDIR ? Distrust::missing : Distrust::not_folder);
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return refuse(Distrust::missing);
    }
    const bool link = S_ISLNK(st.st_mode);
    if (!trusted_owner(st.st_uid) && (link || here.sticky_open)) {
      ::close(fd);
      Verdict f = link ? Distrust::foreign_link : Distrust::foreign_owner;
      if (!last || (link && at != named)) f.at = at;
      return refuse(f);
    }
    if (link) {
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(fd, "", target, sizeof target - 1);
      ::close(fd);
      if (n <= 0 || ++links > kMaxLinks) return refuse(Distrust::missing);
      const fs::path to(std::string(target, static_cast<std::size_t>(n)));
      if (to.is_absolute()) unwind(1);
      std::vector<std::string> parts;
      for (const fs::path& part : to.relative_path()) parts.push_back(part.string());
      // A link at the end of a folder's way leads to a folder: "x/" walks as "x".
      todo.insert(todo.end(), parts.rbegin(), parts.rend());
      continue;
    }
    if (S_ISDIR(st.st_mode) && (!last || want == Want::folder)) {
      bool sticky = false;
      Verdict f = folder_verdict(st, at, last, sticky);
      if (!f.ok()) {
        ::close(fd);
        return refuse(f);
      }
      way.push_back({fd, at, sticky});
      continue;
    }
    if (!last) {
      ::close(fd);
      return refuse(Distrust::missing);
    }
    if (want == Want::folder) {
      ::close(fd);
      return refuse(Distrust::not_folder);
    }
    const bool runnable = want != Want::program || ::faccessat(here.fd, name.c_str(), X_OK, 0) == 0;
    Verdict f;
    if (!S_ISREG(st.st_mode) || !runnable)
      f = Distrust::not_file;
    else if (!trusted_owner(st.st_uid))
      f = Distrust::foreign_owner;
    else if (std::string w = other_writers(st.st_mode, st.st_uid, st.st_gid); !w.empty())
      f.why = Distrust::open_to_others, f.writers = std::move(w);
    if (!f.ok()) {
      ::close(fd);
      return refuse(f);
    }
    unwind(0);
    return fd;
  }
  // The way ended in a folder: judged again as its end (one reached by a
  // ".." or "/" was judged as a folder on the way).
  if (want != Want::folder) return refuse(Distrust::not_file);
  bool sticky = false;
  if (::fstat(way.back().fd, &st) != 0) return refuse(Distrust::missing);
  if (Verdict f = folder_verdict(st, way.back().path, true, sticky); !f.ok()) return refuse(f);
  const int dir = ::openat(way.back().fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  unwind(0);
  if (dir < 0) v = Distrust::missing;
  return dir;
}

}  // namespace

int open_trusted_file(const fs::path& p, bool executable, Verdict* why) {
  Verdict v;
  const int fd = open_walked(p, executable ? Want::program : Want::file, v);
  if (why) *why = v;
  return fd;
}

Verdict file_trust(const fs::path& p, bool executable) {
  Verdict v;
  const int fd = open_trusted_file(p, executable, &v);
  if (fd >= 0) ::close(fd);
  return v;
}

std::optional<fs::path> resolve_program(const fs::path& folder, std::string_view windows_name, std::string* refused) {
  if (windows_name.empty()) return std::nullopt;
  const std::string name(windows_name);
  // The installed form is the name without ".exe".
  const std::string bare = ends_with_exe(name) ? name.substr(0, name.size() - 4) : name;
  const std::string exe = ends_with_exe(name) ? name : name + ".exe";

  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::pair<int, std::string>> found;  // rank, entry
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    if (entry == bare)
      found.emplace_back(0, entry);
    else if (iequals(entry, bare))
      found.emplace_back(1, entry);
    else if (entry == exe)
      found.emplace_back(2, entry);
    else if (iequals(entry, exe))
      found.emplace_back(3, entry);
  }
  std::sort(found.begin(), found.end());
  std::optional<std::string> first_refused;
  for (const auto& [rank, entry] : found) {
    const Verdict d = file_trust(folder / entry);
    if (d.ok()) return folder / entry;
    if (!first_refused) first_refused = distrust_message(folder / entry, d);
  }
  if (first_refused && refused) *refused = *first_refused;
  return std::nullopt;
}

namespace {

// Nobody but root and this user can write the folder `st` describes: it is
// theirs and closed to others (a group of its owner alone counts as the
// owner); with `sticky_ok` a sticky folder counts too.
Distrust closed_to_others(const struct stat& st, bool sticky_ok) {
  if (!S_ISDIR(st.st_mode)) return Distrust::not_folder;
  if (!trusted_owner(st.st_uid)) return Distrust::foreign_owner;
  if (sticky_ok && (st.st_mode & S_ISVTX) != 0) return Distrust::none;
  return other_writers(st.st_mode, st.st_uid, st.st_gid).empty() ? Distrust::none : Distrust::open_to_others;
}

// The folder `path` (absolute, with no link in it) opened from "/" one
// folder at a time without following a link, each folder on the way closed
// to other users or sticky; -1 with the reason and the folder it concerns.
int open_closed_path(const fs::path& path, Distrust& why, fs::path& where) {
  int fd = open_folder(AT_FDCWD, "/");
  where = "/";
  for (const fs::path& part : path.relative_path()) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      why = Distrust::missing;
      break;
    }
    why = closed_to_others(st, true);
    if (why != Distrust::none) break;
    const int next = open_folder(fd, part.c_str());
    const int e = errno;
    ::close(fd);
    fd = next;
    where /= part;
    if (fd < 0) why = e == ENOENT ? Distrust::missing : e == ELOOP ? Distrust::foreign_link : Distrust::not_folder;
  }
  if (why != Distrust::none && fd >= 0) ::close(fd);
  return why == Distrust::none ? fd : -1;
}

std::string lock_folder_refused(const fs::path& where, const std::string& reason) {
  return "次のフォルダはロックの置き場所に使えません：" + where.string() + "\r\n" + reason;
}

}  // namespace

fs::path lock_folder(int* fd_out, std::string* why) {
  if (fd_out) *fd_out = -1;
  const uid_t uid = ::getuid();
  const std::string scope = env_value("LMX_LOCK_SCOPE");
  fs::path base = !scope.empty() && scope[0] == '/' ? fs::path(scope) : account_home();
  if (base.empty()) {
    set_error(why, "ユーザー " + std::to_string(uid) + " のアカウントにはホームフォルダがありません。");
    return {};
  }
  const std::vector<std::string> below = base == fs::path(scope)
                                             ? std::vector<std::string>{std::to_string(uid)}
                                             : std::vector<std::string>{".local", "share", "LUMAREX6", "lock"};
  fs::path want = base.lexically_normal();
  for (const std::string& part : below) want /= part;
  // A link on the way counts only when it is root's or the user's and lies
  // in a folder nobody else can change; the folders it leads to are checked
  // below, the link itself is not opened again.
  fs::path at = "/";
  for (const fs::path& part : want.relative_path()) {
    at /= part;
    struct stat st {}, dir {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    Distrust d = trusted_owner(st.st_uid) ? Distrust::none : Distrust::foreign_link;
    if (d == Distrust::none && (::stat(at.parent_path().c_str(), &dir) != 0 ||
                                closed_to_others(dir, true) != Distrust::none))
      d = Distrust::in_open_folder;
    if (d != Distrust::none) {
      set_error(why, lock_folder_refused(at, distrust_text(d)));
      return {};
    }
  }
  fs::path made = base.lexically_normal();
  for (const std::string& part : below) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      set_error(why, lock_folder_refused(made, std::string("作れません：") + std::strerror(errno)));
      return {};
    }
  }
  char real[PATH_MAX];
  if (!::realpath(want.c_str(), real)) {
    set_error(why, lock_folder_refused(want, distrust_text(Distrust::missing)));
    return {};
  }
  Distrust d = Distrust::none;
  fs::path where;
  const int fd = open_closed_path(real, d, where);
  if (fd < 0) {
    set_error(why, lock_folder_refused(where, distrust_text(d)));
    return {};
  }
  // The lock folder is the user's and closed to everybody else: in a folder
  // nobody else can change, one of the user's that is open was made so by
  // the user, and is closed.
  struct stat st {};
  d = ::fstat(fd, &st) != 0 ? Distrust::missing : st.st_uid != uid ? Distrust::foreign_owner : Distrust::none;
  if (d == Distrust::none && closed_to_others(st, false) != Distrust::none && ::fchmod(fd, 0700) != 0)
    d = Distrust::open_to_others;
  if (d != Distrust::none) {
    ::close(fd);
    set_error(why, lock_folder_refused(real, distrust_text(d)));
    return {};
  }
  if (fd_out)
    *fd_out = fd;
  else
    ::close(fd);
  return want;
}

fs::path file_in_folder(const fs::path& folder, std::string_view name) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  struct stat dir_st {};
  const bool have_dir = ::stat(dir.c_str(), &dir_st) == 0;
  const auto counts = [&](const std::string& entry) {
    struct stat st {};
    return ::lstat((dir / entry).c_str(), &st) == 0 &&
           (trusted_owner(st.st_uid) || (have_dir && st.st_uid == dir_st.st_uid));
  };
  const std::string exact(name);
  if (counts(exact)) return folder / exact;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry != exact && iequals(entry, exact) && counts(entry)) return folder / entry;
  }
  return folder / exact;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::acquire(std::string_view name) {
  if (fd_ >= 0) return true;
  error_.clear();
  if (name.empty()) {
    error_ = "empty lock name";
    return false;
  }
  // Anything but letters, digits, '.', '-' and '_' in the name is replaced.
  std::string file;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    file += plain ? c : '_';
  }
  file += ".lock";
  int dir = -1;
  const fs::path folder = lock_folder(&dir, &error_);
  if (dir < 0) return false;
  const int fd = ::openat(dir, file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int open_errno = errno;
  ::close(dir);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    const std::string reason = fd < 0 && open_errno != ELOOP ? std::strerror(open_errno)
                               : fd >= 0 && S_ISREG(st.st_mode) ? distrust_text(Distrust::foreign_owner)
                                                                : std::string("通常のファイルではありません。");
    if (fd >= 0) ::close(fd);
    error_ = "次のファイルはロックに使えません：" + (folder / file).string() + "\r\n" + reason;
    return false;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    fd_ = fd;
    return true;
  }
  const int e = errno;
  ::close(fd);
  if (e != EWOULDBLOCK) error_ = (folder / file).string() + ": " + std::strerror(e);
  return false;
}

std::string InstanceLock::failure_message() const {
  return "二重起動を確認できませんでしたので終了します．\n" + error_;
}

namespace {

fs::path xdg_home(const char* variable, const fs::path& fallback) {
  const std::string xdg = env_value(variable);
  return (!xdg.empty() && xdg[0] == '/') ? fs::path(xdg) : fs::path(home_dir()) / fallback;
}

}  // namespace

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

bool is_own_folder(const fs::path& p, bool follow_link) {
  struct stat st {};
  const int held = held_descriptor(p);
  const int got = held >= 0 ? ::fstat(held, &st) : follow_link ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
  return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         other_writers(st.st_mode, st.st_uid, st.st_gid).empty();
}

Verdict work_folder_trust(const fs::path& p) {
  Verdict v;
  const int fd = open_walked(p, Want::folder, v);
  if (fd >= 0) ::close(fd);
  return v;
}

Verdict hold_work_folder(const fs::path& p) {
  Verdict v;
  const int fd = open_walked(p, Want::folder, v);
  if (fd >= 0) text::hold_folder(p, fd);
  return v;
}

namespace {

// The runtime folder, opened and checked; -1 when there is none.
int open_runtime_dir(fs::path& by_name) {
  const std::string xdg = env_value("XDG_RUNTIME_DIR");
  if (!xdg.empty() && xdg[0] == '/') {
    const int fd = open_folder(AT_FDCWD, xdg.c_str());
    if (fd >= 0 && usable_dir(fd, 022)) {
      by_name = xdg;
      return fd;
    }
    if (fd >= 0) ::close(fd);
  }
  const std::string base = (temp_dir() / ("lmx-" + std::to_string(::getuid()))).string();
  for (int i = 0; i < 16; ++i) {
    const fs::path p = i == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(i));
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) continue;
    const int fd = open_folder(AT_FDCWD, p.c_str());
    if (fd >= 0 && usable_dir(fd, 077)) {
      by_name = p;
      return fd;
    }
    if (fd >= 0) ::close(fd);
  }
  return -1;
}

// The runtime folder for the environment as it is: opened and checked the
// first time, held from then on (the descriptor is not to be closed); -1
// when there is none.
int runtime_fd(fs::path& by_name) {
  static std::map<std::string, std::pair<int, fs::path>> opened;
  const std::string key = env_value("XDG_RUNTIME_DIR") + '\n' + temp_dir().string();
  {
    std::lock_guard lock(held_mutex);
    if (const auto it = opened.find(key); it != opened.end()) {
      by_name = it->second.second;
      return it->second.first;
    }
  }
  const int fd = open_runtime_dir(by_name);
  if (fd < 0) return -1;
  const int held = hold(fd);
  std::lock_guard lock(held_mutex);
  opened[key] = {held, by_name};
  return held;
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
    return trusted_owner(st.st_uid) ? "リンクです。" : distrust_text(Distrust::foreign_link);
  if (!S_ISDIR(st.st_mode)) return distrust_text(Distrust::not_folder);
  if (st.st_uid != ::getuid()) return distrust_text(Distrust::foreign_owner);
  if ((st.st_mode & closed & 022) != 0) return distrust_text(Distrust::open_to_others);
  if ((st.st_mode & closed) != 0) return "他のユーザーも読めます。";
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

}  // namespace lmx::proc
