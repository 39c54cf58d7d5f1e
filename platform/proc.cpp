#include "platform/proc.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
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

void close_other_fds(int keep) {
  bool ok = true;
  if (keep > 3) ok = ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0;
  if (ok) ok = ::close_range(static_cast<unsigned>(keep >= 3 ? keep + 1 : 3), ~0U, 0) == 0;
  if (!ok) {
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != keep) ::close(fd);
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

// A folder of this user (not a link) without any of the `closed` mode bits,
// that this user can make files in.
bool usable_dir(const fs::path& p, mode_t closed) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & closed) == 0 && ::access(p.c_str(), W_OK | X_OK) == 0;
}

std::string home_dir() {
  std::string home = env_value("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return "/";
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
  const std::string arg0 = first_argument();
  if (arg0.find('/') != std::string::npos) {
    fs::path started = fs::absolute(arg0, ec);
    if (!ec && (exe.empty() || same_file(started, exe)))
      return started.lexically_normal().parent_path();
  }
  if (!exe.empty()) return exe.parent_path();
  return fs::current_path(ec);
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
  if (!is_executable_file(exe)) {
    set_error(error, exe.string() + ": not an executable file");
    return false;
  }
  if (!working_dir.empty() && !fs::is_directory(working_dir)) {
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
      if (!dir.empty() && ::chdir(dir.c_str()) != 0) report_and_exit(pipe_fds[1], 2, errno);
      close_other_fds(pipe_fds[1]);
      ::execve(argv[0], argv.data(), environ);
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

std::optional<fs::path> resolve_program(const fs::path& folder, std::string_view windows_name) {
  if (windows_name.empty()) return std::nullopt;
  const std::string name(windows_name);
  // The other form of the name: without ".exe" when it has it, else with it.
  const std::string other = ends_with_exe(name) ? name.substr(0, name.size() - 4) : name + ".exe";

  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  int best_rank = 4;
  std::string best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    int rank;
    if (entry == name)
      rank = 0;
    else if (iequals(entry, name))
      rank = 1;
    else if (entry == other)
      rank = 2;
    else if (iequals(entry, other))
      rank = 3;
    else
      continue;
    if (rank > best_rank || (rank == best_rank && entry >= best)) continue;
    if (!is_executable_file(it->path())) continue;
    best_rank = rank;
    best = entry;
  }
  if (best.empty()) return std::nullopt;
  return folder / best;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::acquire(std::string_view name) {
  if (fd_ >= 0) return true;
  error_.clear();
  // The name becomes a file name: anything but letters, digits, '.', '-'
  // and '_' is replaced, and a leading dot is not allowed.
  std::string file;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && !file.empty());
    file += plain ? c : '_';
  }
  if (file.empty()) {
    error_ = "empty lock name";
    return false;
  }
  const fs::path dir = runtime_subdir("lmx-locks");
  if (dir.empty()) {
    error_ = "no folder of this user for the lock (XDG_RUNTIME_DIR, " + temp_dir().string() + ")";
    return false;
  }
  const fs::path path = dir / (file + ".lock");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = path.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    error_ = path.string() + ": not a file of this user";
    ::close(fd);
    return false;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    if (errno != EWOULDBLOCK) error_ = path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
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
  const int got = follow_link ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
  return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

fs::path runtime_dir() {
  const std::string xdg = env_value("XDG_RUNTIME_DIR");
  if (!xdg.empty() && xdg[0] == '/' && usable_dir(xdg, 022)) return xdg;

  const std::string base = (temp_dir() / ("lmx-" + std::to_string(::getuid()))).string();
  for (int i = 0; i < 16; ++i) {
    const fs::path p = i == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(i));
    if ((::mkdir(p.c_str(), 0700) == 0 || errno == EEXIST) && usable_dir(p, 077)) return p;
  }
  return {};
}

fs::path runtime_subdir(std::string_view name) {
  const fs::path base = runtime_dir();
  if (base.empty()) return {};
  const fs::path p = base / std::string(name);
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return {};
  const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  // Nobody else can write in the runtime folder, so a folder of this user
  // there that is open to others was made so by this user: it is closed.
  struct stat st {};
  const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() &&
                   ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return own && usable_dir(p, 077) ? p : fs::path();
}

fs::path program_dir() {
  static const fs::path dir = find_program_dir();
  return dir;
}

}  // namespace lmx::proc
