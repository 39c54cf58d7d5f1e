// A start in a PID namespace of its own that shares the test's files, as a
// container or a desktop sandbox runs a program beside the user's desktop.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace lmx::test_support {

// A sandbox a user runs for her programs, sharing her files: a user
// namespace of its own, where the ids it does not map show as the overflow
// owner (root's folders among them).
struct UserSandbox {
  bool as_root = true;    // the user is root in it (unshare --map-root-user); else herself (bwrap)
  bool own_pids = false;  // a PID namespace of its own too, with its own /proc
  // Another user's id mapped in it as well, as itself (root writes the map).
  std::optional<uid_t> also_mapped;
  // Ids 1 to 65536 mapped to a range of subordinate ids of hers, as podman
  // maps them (root writes the map, as newuidmap would).
  bool subordinate_ids = false;
  // Made by root as a container is: no user namespace, its own PIDs, the
  // user switched to inside.
  bool by_root = false;
};

// All a child wrote to `fd` until it closed it; `fd` is closed and the
// child reaped.
inline std::string report_of(int fd, pid_t child) {
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  ::waitpid(child, nullptr, 0);
  return got;
}

// What `body` returns, run as the user `as` (switched to when the test runs
// as root) in the sandbox `box`. A report that starts with '\0' says why it
// cannot be made here.
inline std::string in_user_sandbox(const UserSandbox& box, uid_t as, const std::function<std::string()>& body) {
  int report[2], mapped[2], go[2];
  if (::pipe(report) != 0 || ::pipe(mapped) != 0 || ::pipe(go) != 0) return std::string(1, '\0') + "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::close(mapped[0]);
    ::close(go[1]);
    const auto say = [&](const std::string& what) {
      [[maybe_unused]] ssize_t n = ::write(report[1], what.data(), what.size());
      ::_exit(0);
    };
    const auto cannot = [&](const std::string& why) { say(std::string(1, '\0') + why); };
    // A /proc of the PID namespace just made, seen only by this process's own.
    const auto own_proc = [&] {
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        cannot(std::string("no /proc of its own: ") + std::strerror(errno));
    };
    const auto tell_body = [&] {
      try {
        say(body());
      } catch (const std::exception& e) {
        say(std::string("threw: ") + e.what());
      }
    };
    const auto switch_to_user = [&] {
      if (::geteuid() != as && (::setgroups(0, nullptr) != 0 || ::setresgid(as, as, as) != 0 ||
                                ::setresuid(as, as, as) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0))
        cannot("the user cannot be switched to");
    };
    if (box.by_root) {
      if (::geteuid() != 0 || ::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) cannot("no container can be made here");
      const pid_t first = ::fork();
      if (first == 0) {
        own_proc();
        switch_to_user();
        tell_body();
      }
      ::waitpid(first, nullptr, 0);
      ::_exit(0);
    }
    switch_to_user();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | (box.own_pids ? CLONE_NEWPID | CLONE_NEWNS : 0)) != 0)
      cannot(std::string("no user namespace here: ") + std::strerror(errno));
    const auto put = [](const char* at, const std::string& what) {
      std::ofstream f(at);
      return static_cast<bool>(f << what << std::flush);
    };
    const std::string inside = box.as_root ? "0" : std::to_string(as);
    char c = 0;
    if (box.also_mapped || box.subordinate_ids) {
      if (::write(mapped[1], "m", 1) != 1 || ::read(go[0], &c, 1) != 1 || c != 'g')
        cannot("the ids of the sandbox cannot be mapped by root");
    } else if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", inside + " " + std::to_string(as) + " 1\n") ||
               !put("/proc/self/gid_map", (box.as_root ? "0" : std::to_string(gid)) + " " + std::to_string(gid) + " 1\n")) {
      cannot("the user's ids cannot be mapped in a user namespace");
    }
    const pid_t first = box.own_pids ? ::fork() : 0;
    if (first == 0) {
      if (box.own_pids) own_proc();
      tell_body();
    }
    ::waitpid(first, nullptr, 0);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(mapped[1]);
  ::close(go[0]);
  char c = 0;
  if ((box.also_mapped || box.subordinate_ids) && ::read(mapped[0], &c, 1) == 1) {
    // Root maps the user and the other id or the subordinate ones, as
    // newuidmap would.
    const std::string at = "/proc/" + std::to_string(child) + "/";
    const std::string inside = box.as_root ? "0" : std::to_string(as);
    const std::string more = box.also_mapped ? std::to_string(*box.also_mapped) + " " +
                                                   std::to_string(*box.also_mapped) + " 1\n"
                                             : std::string("1 3000000000 65536\n");
    std::ofstream(at + "uid_map") << inside << " " << as << " 1\n" << more << std::flush;
    std::ofstream(at + "gid_map") << inside << " " << as << " 1\n" << more << std::flush;
    [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
  }
  ::close(go[1]);
  ::close(mapped[0]);
  return report_of(report[0], child);
}

// What `body` returns, run as the first process of a PID namespace of its
// own with a /proc of that namespace (it sees none of the test's other
// processes): as root, or else in a user namespace that keeps the user's
// ids. A report that starts with '\0' says why it cannot be made here (the
// test then skips, saying so); so may `body`.
inline std::string in_own_pid_namespace(const std::function<std::string()>& body) {
  UserSandbox box{false, true, {}};
  box.by_root = ::geteuid() == 0;
  return in_user_sandbox(box, ::getuid(), body);
}

}  // namespace lmx::test_support
