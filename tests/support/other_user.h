// Programs run as another user through setpriv, for the tests of what one
// user's programs may take from another's. Switching users needs root (CI
// runs as root); the tests skip themselves otherwise.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/proc.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace lmx::test_support {

// The user ids of every process on the machine, real, effective and saved.
inline std::set<uid_t> process_owners() {
  std::set<uid_t> owners;
  DIR* proc = ::opendir("/proc");
  for (dirent* e; proc && (e = ::readdir(proc));) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + e->d_name + "/status");
    for (std::string row; std::getline(status, row);) {
      if (row.rfind("Uid:", 0) != 0) continue;
      unsigned long real = 0, effective = 0, saved = 0;
      if (std::sscanf(row.c_str() + 4, "%lu %lu %lu", &real, &effective, &saved) == 3)
        owners.insert({static_cast<uid_t>(real), static_cast<uid_t>(effective), static_cast<uid_t>(saved)});
      break;
    }
  }
  if (proc) ::closedir(proc);
  return owners;
}

// A user id that nobody has, with the id after it (some tests take two): no
// account, no group, no process. Drawn at random from a wide range, so that
// two test programs at once (two runs of the tests, say) take ids of their
// own.
inline uid_t unused_user_id() {
  const std::set<uid_t> owners = process_owners();
  std::random_device seed;
  std::uniform_int_distribution<uid_t> draw(200000, 2000000000);
  for (;;) {
    const uid_t uid = draw(seed);
    const auto unused = [&](uid_t u) { return !::getpwuid(u) && !::getgrgid(u) && !owners.count(u); };
    if (unused(uid) && unused(uid + 1)) return uid;
  }
}

// The other user of this test program.
inline const uid_t kOtherUser = unused_user_id();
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

// A folder where the user's locks cannot be kept: $LMX_LOCK_SCOPE, which
// stands for the account's home, names a folder everybody can write (not
// sticky), as a home folder open to others would be. The old scope comes
// back when the object goes.
class UnusableLockFolder {
 public:
  UnusableLockFolder() : dir_("lmx-open-home"), scope_("LMX_LOCK_SCOPE", dir_.path().string()) {
    ::chmod(dir_.path().c_str(), 0777);
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  // The setting for a program started with an environment of its own.
  std::string env() const { return "LMX_LOCK_SCOPE=" + dir_.path().string(); }

 private:
  TempDir dir_;
  ScopedEnv scope_;
};

// A process of another user (kOtherUser, or kOtherUser + 1 when that is the
// owner) that does to the lock `name` of `owner` whatever it can, until the
// object goes: it binds and fills the socket name the lock had in the
// abstract namespace (refusing every connection), and tries to make, open and
// lock the lock file and to make the lock folder in `folder`, the owner's
// lock folder. attempts() says how far it got: its socket taken, and how
// many of the file and folder moves succeeded.
class LockTriedByOther {
 public:
  LockTriedByOther(const std::string& name, const std::filesystem::path& folder, uid_t owner = ::getuid()) {
    const std::string addr = old_address(name, owner);
    const std::string file = (folder / proc::lock_file_name(name)).string();
    const uid_t holder = owner == kOtherUser ? kOtherUser + 1 : kOtherUser;
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      char report[2] = {'n', 0};
      sockaddr_un sa{};
      sa.sun_family = AF_UNIX;
      std::memcpy(sa.sun_path, addr.data(), addr.size());
      const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + addr.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::setresgid(holder, holder, holder) == 0 && ::setresuid(holder, holder, holder) == 0) {
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), len) == 0 && ::listen(fd, 4) == 0) {
          report[0] = 'y';
          for (int i = 0; i < 64; ++i)  // a queue that holds no more
            ::connect(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0), reinterpret_cast<const sockaddr*>(&sa), len);
        }
        const int mine = ::open(file.c_str(), O_RDWR | O_CREAT, 0666);
        report[1] += mine >= 0;
        report[1] += mine >= 0 && ::flock(mine, LOCK_EX | LOCK_NB) == 0;
        report[1] += ::mkdir(folder.c_str(), 0777) == 0;
        report[1] += ::mkdir((folder / "x").c_str(), 0777) == 0;
      }
      [[maybe_unused]] ssize_t n = ::write(ready[1], report, 2);
      char c;
      n = ::read(release_[0], &c, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    if (pid_ > 0 && ::read(ready[0], report_, 2) == 2) done_ = true;
    ::close(ready[0]);
  }
  ~LockTriedByOther() {
    if (release_[1] >= 0) ::close(release_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  LockTriedByOther(const LockTriedByOther&) = delete;
  LockTriedByOther& operator=(const LockTriedByOther&) = delete;
  // Whether the process ran its moves; whether it holds the old socket name;
  // how many file and folder moves succeeded.
  bool done() const { return done_; }
  bool holds_socket_name() const { return report_[0] == 'y'; }
  int file_moves() const { return report_[1]; }

 private:
  // The name the lock had as a socket: "lmx-lock-<uid>-" in the abstract
  // namespace, a hash of $LMX_LOCK_SCOPE when set, and the lock's name.
  static std::string old_address(const std::string& name, uid_t uid) {
    std::string addr = std::string(1, '\0') + "lmx-lock-" + std::to_string(uid) + "-";
    if (const char* scope = ::getenv("LMX_LOCK_SCOPE"); scope && *scope) {
      std::uint64_t h = 14695981039346656037ull;  // FNV-1a
      for (const char* c = scope; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
      char hex[20];
      std::snprintf(hex, sizeof hex, "%016llx-", static_cast<unsigned long long>(h));
      addr += hex;
    }
    return (addr + name).substr(0, sizeof(sockaddr_un::sun_path));
  }

  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  char report_[2] = {'n', 0};
  bool done_ = false;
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

// What a process does with its descriptor of a lock file: an exclusive
// flock, a POSIX (fcntl) read lock, an OFD read lock, or nothing but
// keeping it open.
enum class LockKind { flock, posix_read, ofd_read, open_only };

// A child process that runs `body` and stays, with what the body took
// (open files, locks), until the object goes; report() is what the body
// returned (empty when it did not run). Of the descriptors it inherits it
// keeps only its own pipes: a copy of another one's would keep that one
// from ever being let go.
class HeldChild {
 public:
  explicit HeldChild(const std::function<std::string()>& body) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1] && fd != release_[0]) ::close(fd);
      const std::string report = body();
      [[maybe_unused]] ssize_t n = ::write(ready[1], report.data(), report.size());
      ::close(ready[1]);
      char c;
      n = ::read(release_[0], &c, 1);  // until the object goes
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char buf[256];
    for (ssize_t n; pid_ > 0 && (n = ::read(ready[0], buf, sizeof buf)) > 0;) report_.append(buf, static_cast<std::size_t>(n));
    ::close(ready[0]);
  }
  ~HeldChild() { release(); }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  const std::string& report() const { return report_; }
  // Lets the process end and waits for it.
  void release() {
    if (release_[1] >= 0) ::close(release_[1]);
    release_[1] = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  std::string report_;
};

// A process of `uid` that opened `file` read only and holds a lock of the
// kind asked on it (an exclusive flock by default) until the object goes;
// held() says whether it got the lock.
class LockHeldAs {
 public:
  LockHeldAs(const std::filesystem::path& file, uid_t uid, LockKind kind = LockKind::flock)
      : child_([&] {
          const bool as_uid = uid == ::geteuid() || (::setgroups(0, nullptr) == 0 &&
                                                       ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0);
          if (!as_uid) return std::string("n");
          const int fd = ::open(file.c_str(), O_RDONLY);
          struct flock range {};
          range.l_type = F_RDLCK;
          range.l_whence = SEEK_SET;
          bool locked = kind == LockKind::open_only;
          if (kind == LockKind::flock) locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
          if (kind == LockKind::posix_read) locked = ::fcntl(fd, F_SETLK, &range) == 0;
          if (kind == LockKind::ofd_read) locked = ::fcntl(fd, F_OFD_SETLK, &range) == 0;
          return std::string(fd >= 0 && locked ? "y" : "n");
        }) {}
  bool held() const { return child_.report() == "y"; }
  // Lets go of the lock and waits for the process to end.
  void release() { child_.release(); }

 private:
  HeldChild child_;
};

}  // namespace lmx::test_support
