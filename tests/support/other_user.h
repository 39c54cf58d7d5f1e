// Programs run as another user through setpriv, for the tests of what one
// user's programs may take from another's. Switching users needs root (CI
// runs as root); the tests skip themselves otherwise.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/proc.h"

namespace lmx::test_support {

inline constexpr uid_t kOtherUser = 4242;
inline constexpr uid_t kNobody = 65534;

// Root with setpriv installed.
inline bool can_switch_users() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

// The program and arguments that run `exe args` as `uid` (group the same
// number, no other groups): a ChildProcess of "setpriv" with these.
inline std::vector<std::string> as_user(uid_t uid, const std::filesystem::path& exe,
                                        const std::vector<std::string>& args = {}) {
  std::vector<std::string> out{"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
                               exe.string()};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

// The single-instance lock `name` of the user `owner` taken by a process of
// another user (kOtherUser, or kOtherUser + 1 when that is the owner) until
// the object goes; held() is false when that could not be done.
class LockNameHeldByOther {
 public:
  explicit LockNameHeldByOther(const std::string& name, uid_t owner = ::getuid()) {
    const std::string addr = proc::InstanceLock::address(name, owner);
    const uid_t holder = owner == kOtherUser ? kOtherUser + 1 : kOtherUser;
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      char ok = 'n';
      sockaddr_un sa{};
      sa.sun_family = AF_UNIX;
      std::memcpy(sa.sun_path, addr.data(), addr.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::setresgid(holder, holder, holder) == 0 && ::setresuid(holder, holder, holder) == 0 &&
          ::bind(fd, reinterpret_cast<const sockaddr*>(&sa),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + addr.size())) == 0 &&
          ::listen(fd, 4) == 0)
        ok = 'y';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
      char c;
      n = ::read(release_[0], &c, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char got = 'n';
    held_ = pid_ > 0 && ::read(ready[0], &got, 1) == 1 && got == 'y';
    ::close(ready[0]);
  }
  ~LockNameHeldByOther() {
    if (release_[1] >= 0) ::close(release_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  LockNameHeldByOther(const LockNameHeldByOther&) = delete;
  LockNameHeldByOther& operator=(const LockNameHeldByOther&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

// Makes `path` belong to `uid` with the permission bits `mode`.
inline bool give_to(const std::filesystem::path& path, uid_t uid, mode_t mode) {
  return ::lchown(path.c_str(), uid, uid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// Makes `file` one the user may not read: its read permission taken away,
// or for root (who reads anything) the name made a link another user made
// to it, which the readers refuse.
inline bool make_unreadable(const std::filesystem::path& file) {
  if (::geteuid() != 0) return ::chmod(file.c_str(), 0) == 0;
  std::filesystem::path real = file;
  real += ".real";
  std::error_code ec;
  std::filesystem::rename(file, real, ec);
  if (!ec) std::filesystem::create_symlink(real.filename(), file, ec);
  return !ec && ::lchown(file.c_str(), kOtherUser, kOtherUser) == 0;
}

}  // namespace lmx::test_support
