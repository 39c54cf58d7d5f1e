// A program started as a real child process for the end-to-end tests, with
// extra environment values and its output in a file. It is always stopped
// and reaped: the destructor stops it if it still runs, so no process
// outlives a test.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lmx::test_support {

class ChildProcess {
 public:
  // Starts `exe` (a bare name is looked up on PATH) with `args` in the
  // folder `cwd`. `env` holds "NAME=value" entries that replace or add to the
  // test's own environment; standard input is /dev/null, standard output and
  // error are appended to `output`. With `fd3_read`, the program's descriptor
  // 3 is a pipe whose reading end is put there (nothing starts when the pipe
  // cannot be made).
  ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const std::vector<std::string>& env,
               const std::filesystem::path& output, int* fd3_read = nullptr) {
    std::vector<std::string> argv_store{exe.string()};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<std::string> env_store(env);
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string key = entry.substr(0, entry.find('=') + 1);
      bool overridden = false;
      for (const std::string& mine : env) overridden = overridden || mine.rfind(key, 0) == 0;
      if (!overridden) env_store.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (auto& a : argv_store) argv.push_back(a.data());
    for (auto& e : env_store) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    if (fd3_read && ::pipe(pipe_fds) != 0) return;
    const std::string dir = cwd.string(), out = output.string();

    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int null_in = ::open("/dev/null", O_RDONLY);
      if (fd < 0 || null_in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(null_in, 0);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      if (pipe_fds[1] >= 0) ::dup2(pipe_fds[1], 3);
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (fd3_read) {
      ::close(pipe_fds[1]);
      *fd3_read = pipe_fds[0];
    }
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status once the program has ended within the time (128 plus the
  // signal when a signal ended it); nullopt while it still runs.
  std::optional<int> wait(int timeout_ms) {
    if (ended_) return status_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int st = 0;
      if (pid_ > 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // SIGTERM, then SIGKILL when it has not ended within five seconds; waits
  // until it has ended.
  void stop() {
    if (ended_ || pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (wait(5000)) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  // Whether it has ended and been reaped.
  bool ended() const { return ended_; }
  // Its process id; -1 when it did not start.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Waits in real time, at most `timeout_ms`, for `condition`; `step` runs on
// every round.
inline bool eventually(const std::function<bool()>& condition, int timeout_ms,
                       const std::function<void()>& step = {}) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace lmx::test_support
