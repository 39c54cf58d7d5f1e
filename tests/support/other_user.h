// Programs run as another user through setpriv, for the tests of what one
// user's programs may take from another's. Switching users needs root (CI
// runs as root); the tests skip themselves otherwise.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Makes `path` belong to `uid` with the permission bits `mode`.
inline bool give_to(const std::filesystem::path& path, uid_t uid, mode_t mode) {
  return ::lchown(path.c_str(), uid, uid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

}  // namespace lmx::test_support
