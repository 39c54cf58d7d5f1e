// A process that holds a one-copy lock as a running copy of its program
// does, for tests of what meets such a copy.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_identity.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace lmx::test_support {

// The process id a process wrote into `file` (a line), once it is there;
// -1 when it never comes (the bound fits an interpreter's start on a
// machine under full load).
inline pid_t pid_in(const std::filesystem::path& file) {
  std::string text;
  eventually([&] { return text::read_bytes(file, text) && text.find('\n') != std::string::npos; }, 120000);
  return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
}

// A process of the user's that holds the one-copy lock `lock` as a running
// copy of its program does, with its process id in `file` once it holds it.
// One that `lets_go` lets the lock go once `file`.let-go appears, says so
// in `file`.free and runs on. `env` adds to or replaces its environment
// ("NAME=value").
inline ChildProcess lock_holder(const std::filesystem::path& lock, const std::filesystem::path& file,
                                bool lets_go = false, const std::vector<std::string>& env = {}) {
  std::string script =
      "import fcntl, os, sys, time\n"
      "f = open(sys.argv[1], 'a')\n"
      "fcntl.flock(f, fcntl.LOCK_EX)\n"
      "open(sys.argv[2] + '.tmp', 'w').write(str(os.getpid()) + '\\n')\n"
      "os.rename(sys.argv[2] + '.tmp', sys.argv[2])\n";
  if (lets_go)
    script +=
        "while not os.path.exists(sys.argv[2] + '.let-go'): time.sleep(0.01)\n"
        "f.close()\n"
        "open(sys.argv[2] + '.free', 'w').close()\n";
  script += "time.sleep(100000)\n";
  return ChildProcess("python3", {"-c", script, lock.string(), file.string()}, file.parent_path(), env,
                      file.string() + ".out");
}

// Kills the process `pid` when the test ends, whatever happened: through a
// descriptor of it taken when it is named, so that no other process given
// its id since is reached.
class KillAtEnd {
 public:
  explicit KillAtEnd(pid_t pid) : fd_(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1) {}
  ~KillAtEnd() {
    if (fd_ < 0) return;
    ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
    ::close(fd_);
  }
  KillAtEnd(const KillAtEnd&) = delete;
  KillAtEnd& operator=(const KillAtEnd&) = delete;

 private:
  int fd_;
};

// Whether a start of the user's own in another process is refused as a
// second copy of `name` that it sees (not for a failure).
inline bool second_start_refused(const proc::LockName& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    proc::InstanceLock second;
    ::_exit(!second.acquire(name) && second.error().empty() && !second.holder_unseen() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lmx::test_support
