// A start in a PID namespace of its own that shares the test's files, as a
// container or a desktop sandbox runs a program beside the user's desktop.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace lmx::test_support {

// What `body` returns, run as the first process of a PID namespace of its
// own with a /proc of that namespace (it sees none of the test's other
// processes): as root, or else in a user namespace that keeps the user's
// ids. A report that starts with '\0' says why it cannot be made here (the
// test then skips, saying so); so may `body`.
inline std::string in_own_pid_namespace(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return std::string(1, '\0') + "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const auto say = [&](const std::string& what) {
      [[maybe_unused]] ssize_t n = ::write(report[1], what.data(), what.size());
      ::_exit(0);
    };
    const auto cannot = [&](const std::string& why) { say(std::string(1, '\0') + why); };
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS | (::geteuid() == 0 ? 0 : CLONE_NEWUSER)) != 0)
      cannot(std::string("no PID namespace of its own: ") + std::strerror(errno));
    const auto put = [](const char* at, const std::string& what) {
      std::ofstream f(at);
      return static_cast<bool>(f << what << std::flush);
    };
    if (uid != 0 && (!put("/proc/self/setgroups", "deny") ||
                     !put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
                     !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")))
      cannot("the user's ids cannot be kept in a user namespace");
    const pid_t first = ::fork();
    if (first == 0) {
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        cannot(std::string("no /proc of its own: ") + std::strerror(errno));
      try {
        say(body());
      } catch (const std::exception& e) {
        say(std::string("threw: ") + e.what());
      }
    }
    ::waitpid(first, nullptr, 0);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return got;
}

}  // namespace lmx::test_support
