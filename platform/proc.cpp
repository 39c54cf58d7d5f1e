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

#include <fcntl.h>
#include <spawn.h>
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

// The environment a started program gets: this one's, with PATH keeping
// only the folders find_on_path() could take a program from (those the walk
// takes as program folders), so that what the program runs by name in turn
// (the opener is a script) is never what another user put in a folder of
// PATH he can write, nor in one named relative to wherever it runs.
class StartedEnvironment {
 public:
  StartedEnvironment() {
    for (char** e = environ; e && *e; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with("PATH=")) {
        pointers_.push_back(*e);
        continue;
      }
      std::string kept;
      std::string_view rest = entry.substr(5);
      for (bool more = true; more;) {
        const std::size_t colon = rest.find(':');
        more = colon != std::string_view::npos;
        const std::string dir(rest.substr(0, colon));
        if (more) rest.remove_prefix(colon + 1);
        if (dir.empty() || dir[0] != '/') continue;
        Verdict v;
        const int fd = open_walked(dir, Want::program_folder, v);
        if (fd < 0) continue;
        ::close(fd);
        kept += (kept.empty() ? "" : ":") + dir;
      }
      path_ = "PATH=" + kept;
      pointers_.push_back(path_.data());
    }
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::string path_;
  std::vector<char*> pointers_;
};
}  // namespace

void Started::watch(int pidfd, pid_t pid, pid_t session) {
  process_ = Pinned();
  process_.fd_ = pidfd;
  process_.pid_ = pidfd >= 0 ? pid : 0;
  session_ = pidfd >= 0 ? session : 0;
}

bool start_program(const fs::path& exe, const std::vector<std::string>& args, const fs::path& working_dir,
                   std::string* error, Started* started, const BeforeRun& before_run) {
  Started own;
  if (before_run && !started) started = &own;
  if (exe.empty()) {
    set_error(error, "no program named");
    return false;
  }
  Verdict v;
  Walked walked;
  const int program = open_trusted_file(exe, true, &v, &walked);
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

  // Everything the child needs is prepared before forking. The paths are
  // the walk's, absolute: the child changes folder before it runs the program.
  const std::string path = walked.named.string();
  const std::string real = walked.real.string();
  const std::string dir = working_dir.string();
  std::vector<char*> argv = argument_vector(path, args);
  StartedEnvironment env;

  // pipe_fds: a start failure from the program's side; pid_fds: the
  // program's id from the middle process; go_fds: closed by us once we hold
  // a descriptor of the program, which lets the middle process end.
  // gate_fds: with before_run, a byte from us lets the program's process
  // run the program; none (the pipe closed) ends it unrun.
  int pipe_fds[2] = {-1, -1}, pid_fds[2] = {-1, -1}, go_fds[2] = {-1, -1}, gate_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0 || ::pipe2(pid_fds, O_CLOEXEC) != 0 || ::pipe2(go_fds, O_CLOEXEC) != 0 ||
      (before_run && ::pipe2(gate_fds, O_CLOEXEC) != 0)) {
    const int e = errno;
    close_pair(pipe_fds);
    close_pair(pid_fds);
    close_pair(go_fds);
    close_pair(gate_fds);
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
    close_pair(gate_fds);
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
      if (gate_fds[0] >= 0) {
        ::close(gate_fds[1]);
        char go = 0;
        ssize_t got;
        while ((got = ::read(gate_fds[0], &go, 1)) < 0 && errno == EINTR) {
        }
        if (got != 1) report_and_exit(pipe_fds[1], 4, ECANCELED);
        ::close(gate_fds[0]);
      }
      reset_signals();
      // What it makes is never writable by the group or others, as with
      // run_program.
      ::umask(::umask(022) | 022);
      if (held_dir >= 0 ? ::fchdir(held_dir) != 0 : !dir.empty() && ::chdir(dir.c_str()) != 0)
        report_and_exit(pipe_fds[1], 2, errno);
      close_other_fds(pipe_fds[1], program);
      ::syscall(SYS_execveat, program, "", argv.data(), env.get(), AT_EMPTY_PATH);
      // A script's interpreter cannot read it through a descriptor closed
      // on exec: it is run by the path the walk ended on.
      if (errno == ENOENT) ::execve(real.c_str(), argv.data(), env.get());
      report_and_exit(pipe_fds[1], 3, errno);
    }
    close_pair(gate_fds);
    [[maybe_unused]] ssize_t n = ::write(pid_fds[1], &pid, sizeof pid);
    char c;
    while (::read(go_fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ::close(pid_fds[1]);
  ::close(go_fds[0]);
  if (gate_fds[0] >= 0) ::close(gate_fds[0]);
  pid_t pid = -1;
  int pidfd = -1;
  if (read_all(pid_fds[0], &pid, sizeof pid) && pid > 0 && started)
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ::close(pid_fds[0]);
  ::close(go_fds[1]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The program's process, pinned, waits at the gate for before_run.
  std::string refused;
  if (started) started->watch(pidfd, pid, middle);  // the session the middle process made
  pidfd = -1;
  if (gate_fds[1] >= 0) {
    // A system that cannot watch the program runs it unwatched, as without.
    if (!started->watching() || before_run(*started, &refused)) {
      const char go = 'g';
      [[maybe_unused]] ssize_t n = ::write(gate_fds[1], &go, 1);
    } else if (refused.empty()) {
      refused = "refused before it ran";
    }
    ::close(gate_fds[1]);
  }

  // The pipe closes on a successful exec; a failure arrives as a record.
  StartFailure failure{};
  const bool failed = read_all(pipe_fds[0], &failure, sizeof failure);
  ::close(pipe_fds[0]);
  if (!failed) return true;
  if (started) *started = Started();
  if (failure.stage == 4) {
    set_error(error, path + ": " + refused);
    return false;
  }

  const char* what = failure.stage == 1 ? "fork" : failure.stage == 2 ? "working folder" : "exec";
  set_error(error, path + ": " + what + ": " + std::strerror(failure.err));
  return false;
}

pid_t this_process() { return ::getpid(); }

std::optional<int> run_program(const fs::path& exe, const std::vector<std::string>& args, std::string* error,
                               int bound_ms) {
  if (const Verdict v = file_trust(exe); !v.ok()) {
    set_error(error, exe.string() + ": " + (v == Distrust::not_file ? "not an executable file" : distrust_text(v)));
    return std::nullopt;
  }
  const std::string path = exe.string();
  std::vector<char*> argv = argument_vector(path, args);
  StartedEnvironment env;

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
  // What it makes (the desktop's caches in the user's folders) is never
  // writable by the group or others either: it gets the umask with that
  // taken away. Meanwhile a file made here comes out stricter, never wider.
  const mode_t mask = ::umask(022);
  ::umask(mask | 022);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env.get());
  ::umask(mask);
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
  const char* set = std::getenv("PATH");
  const std::string path = set ? set : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = path.substr(from, to - from);
    if (!dir.empty())
      if (std::optional<fs::path> found = resolve_program(dir, name)) return found;
    from = to + 1;
  }
  return std::nullopt;
}

}  // namespace lmx::proc

