// Which process is which: the holder of a one-copy lock on every filesystem
// and whatever the case of the program's file, and a process pinned when it
// is identified, so that what is done to it later reaches it alone.
#include "platform/process_identity.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/proc.h"
#include "platform/trust.h"
#include "platform/user_folders.h"
#include "tests/support/lock_holder.h"
#include "tests/support/other_user.h"
#include "tests/support/pid_namespace.h"
#include "tests/support/sandboxed_copy.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shell_quote.h"
#include "tests/support/temp_dir.h"

namespace lmx::proc {
namespace {
namespace fs = std::filesystem;
using test_support::kOtherUser;
using test_support::ScopedEnv;
using test_support::second_start_refused;
using test_support::TempDir;

std::string quoted(const fs::path& p) { return test_support::shell_quoted(p.string()); }

// Runs a command of the system quietly; true when it succeeded.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A folder on a filesystem of the kind asked, mounted for the test and
// unmounted when the object goes: "plain" (the temporary folder's own),
// "tmpfs", "btrfs" (an image mounted through a loop device) or "overlay"
// (its lower layer in the temporary folder, the upper one on a tmpfs).
// path() is empty when the system does not let it be mounted; why() says why.
class ScratchFs {
 public:
  explicit ScratchFs(const std::string& kind) : dir_("lmx-fs") {
    ::chmod(dir_.path().c_str(), 0755);  // other users pass
    const fs::path at = dir_.path() / "m", upper = dir_.path() / "u", lower = dir_.path() / "l";
    fs::create_directory(at);
    if (kind == "plain") {
      path_ = at;
      return;
    }
    if (::geteuid() != 0) {
      why_ = "mounting needs root";
      return;
    }
    bool ok = false;
    if (kind == "tmpfs") {
      ok = mount("mount -t tmpfs -o size=16m,mode=0755 lmx-test " + quoted(at), at);
    } else if (kind == "btrfs") {
      const fs::path image = dir_.path() / "image";
      ok = run("truncate -s 128M " + quoted(image)) && run("PATH=$PATH:/usr/sbin:/sbin mkfs.btrfs -q " + quoted(image)) &&
           mount("mount -o loop " + quoted(image) + " " + quoted(at), at);
      if (!ok) why_ = "no btrfs loop mount here (mkfs.btrfs of btrfs-progs, a loop device and btrfs are needed)";
    } else if (kind == "tmpfs-casefold") {
      ok = mount("mount -t tmpfs -o size=16m,mode=0755,casefold lmx-test " + quoted(at), at) &&
           run("mkdir " + quoted(at / "h") + " && chattr +F " + quoted(at / "h"));
      if (!ok) why_ = "no tmpfs with casefold here (the kernel needs CONFIG_UNICODE and 6.13 or later)";
    } else if (kind == "ext4-casefold") {
      const fs::path image = dir_.path() / "image";
      ok = run("truncate -s 64M " + quoted(image)) &&
           run("PATH=$PATH:/usr/sbin:/sbin mkfs.ext4 -q -O casefold " + quoted(image)) &&
           mount("mount -o loop " + quoted(image) + " " + quoted(at), at) &&
           run("mkdir " + quoted(at / "h") + " && chattr +F " + quoted(at / "h"));
      if (!ok) why_ = "no ext4 with casefold here (mkfs.ext4, a loop device and a kernel with CONFIG_UNICODE are needed)";
    } else if (kind == "overlay") {
      fs::create_directory(upper);
      fs::create_directory(lower);
      ok = mount("mount -t tmpfs -o size=16m,mode=0700 lmx-test " + quoted(upper), upper) &&
           run("mkdir " + quoted(upper / "up") + " " + quoted(upper / "work")) &&
           mount("mount -t overlay overlay -o lowerdir=" + lower.string() + ",upperdir=" + (upper / "up").string() +
                     ",workdir=" + (upper / "work").string() + " " + quoted(at),
                 at);
    }
    if (ok) path_ = kind.ends_with("casefold") ? at / "h" : at;
    if (!ok && why_.empty()) why_ = "cannot mount " + kind + " here";
  }
  ~ScratchFs() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it)
      if (!run("umount " + quoted(*it))) run("umount -l " + quoted(*it));
  }
  ScratchFs(const ScratchFs&) = delete;
  ScratchFs& operator=(const ScratchFs&) = delete;
  const fs::path& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  bool mount(const std::string& command, const fs::path& at) {
    if (!run(command)) return false;
    mounted_.push_back(at);
    return true;
  }
  TempDir dir_;
  std::vector<fs::path> mounted_;
  fs::path path_;
  std::string why_;
};

// A copy of a program (another process, leading a group of its own) that
// holds the lock `name` until it is told otherwise or the object goes.
// With `cad` it has started a process of its own in its group first (as a
// link program starts a CAD program); on TERM it writes "saved" to
// `saved` and ends, unless it ignores TERM, or runs another program in its
// place (`runs_on`: the lock, close-on-exec, goes). With `only_as` a process the
// system gave another id ends at once and holds nothing. A `hidden` one is
// not dumpable: the user cannot read its descriptors.
class Copy {
 public:
  enum class OnTerm { save, ignore, runs_on };
  Copy(const LockName& name, const fs::path& saved = {}, OnTerm on_term = OnTerm::save, bool cad = false,
       pid_t only_as = 0, bool hidden = false) {
    int report[2], orders[2];
    if (::pipe(report) != 0 || ::pipe(orders) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0 && only_as > 0 && ::getpid() != only_as) ::_exit(0);  // none given that id: gone at once
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(orders[1]);
      ::setpgid(0, 0);
      pid_t child = 0;
      if (cad && (child = ::fork()) == 0) {
        for (;;) ::pause();
      }
      static std::string saved_at;
      saved_at = saved.string();
      if (on_term == OnTerm::ignore) {
        ::signal(SIGTERM, SIG_IGN);
      } else if (on_term == OnTerm::runs_on) {
        ::signal(SIGTERM, [](int) { ::execl("/bin/sleep", "sleep", "100000", static_cast<char*>(nullptr)); });
      } else if (!saved.empty()) {
        ::signal(SIGTERM, [](int) {
          const int fd = ::open(saved_at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          [[maybe_unused]] ssize_t n = ::write(fd, "saved", 5);
          ::_exit(0);
        });
      }
      if (hidden) ::prctl(PR_SET_DUMPABLE, 0);  // its descriptors root's to read
      auto lock = std::make_unique<InstanceLock>();
      const pid_t pids[2] = {lock->acquire(name) ? ::getpid() : 0, child};
      [[maybe_unused]] ssize_t n = ::write(report[1], pids, sizeof pids);
      // 'r': lets go of the lock and stays; the end of the orders: ends.
      for (char c; ::read(orders[0], &c, 1) == 1;) {
        lock.reset();
        n = ::write(report[1], &c, 1);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(orders[0]);
    report_ = report[0];
    orders_ = orders[1];
    pid_t pids[2] = {0, 0};
    if (pid_ > 0 && ::read(report_, pids, sizeof pids) == sizeof pids) {
      holds_ = pids[0] == pid_;
      cad_ = pids[1];
    }
  }
  ~Copy() {
    ::close(orders_);
    ::close(report_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (cad_ > 0) ::kill(cad_, SIGKILL);
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  pid_t pid() const { return pid_; }
  bool holds() const { return holds_; }
  // The process it started in its group; 0 when none.
  pid_t cad() const { return cad_; }
  // Lets go of the lock and stays.
  bool release_lock() {
    char c = 'r';
    return ::write(orders_, &c, 1) == 1 && ::read(report_, &c, 1) == 1;
  }
  // How it ended (waited for); -1 when it was not our child any more.
  int reap() {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return got > 0 ? status : -1;
  }

 private:
  pid_t pid_ = -1, cad_ = 0;
  int report_ = -1, orders_ = -1;
  bool holds_ = false;
};

// Whether the process runs (a zombie has ended).
bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && text.compare(close, 4, ") Z ") != 0;
}

// The user's locks kept in a folder of the test's own.
class OwnLockScope {
 public:
  explicit OwnLockScope(const fs::path& parent = fs::temp_directory_path())
      : dir_("lmx-identity", parent), scope_("LMX_LOCK_SCOPE", dir_.path().string()) {
    ::chmod(dir_.path().c_str(), 0755);  // other users pass
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv scope_;
};

// A start of the lock `name` in another process, held at each step it
// tells (LockSteps) until it is let go on.
class HeldStart {
 public:
  explicit HeldStart(const LockName& name) {
    int report[2], orders[2];
    if (::pipe(report) != 0 || ::pipe(orders) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Nothing of the test's other processes is kept open here.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != report[1] && fd != orders[0]) ::close(fd);
      struct Held : LockSteps {
        int tell, wait_for;
        Held(int t, int w) : tell(t), wait_for(w) {}
        void at(LockStep step) override {
          const char c = static_cast<char>('0' + static_cast<int>(step));
          char go;
          if (::write(tell, &c, 1) != 1 || ::read(wait_for, &go, 1) != 1) ::_exit(3);
        }
      } held(report[1], orders[0]);
      InstanceLock lock;
      const bool took = lock.acquire(name, &held);
      const char result = took ? 'H' : lock.holder_unseen() ? 'U' : lock.error().empty() ? 'B' : 'F';
      [[maybe_unused]] ssize_t n = ::write(report[1], &result, 1);
      for (char c; ::read(orders[0], &c, 1) == 1;) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(orders[0]);
    report_ = report[0];
    orders_ = orders[1];
  }
  ~HeldStart() {
    ::close(orders_);
    ::close(report_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  HeldStart(const HeldStart&) = delete;
  HeldStart& operator=(const HeldStart&) = delete;

  pid_t pid() const { return pid_; }
  // Lets it on until it stops at `step` (true) or has an outcome.
  bool run_to(LockStep step) {
    go_on();
    while (!outcome_) {
      const char c = next();
      if (c == '0' + static_cast<int>(step)) return paused_ = true;
      if (c >= '0' && c <= '9') go();
    }
    return false;
  }
  // Lets it on to its outcome: 'H' holds the lock, 'B' refused as a
  // second copy, 'U' refused for a holder it cannot see, 'F' failed.
  char outcome() {
    go_on();
    while (!outcome_) {
      const char c = next();
      if (c >= '0' && c <= '9') go();
    }
    return outcome_;
  }

 private:
  void go() {
    [[maybe_unused]] ssize_t n = ::write(orders_, "g", 1);
  }
  void go_on() {
    if (paused_) go();
    paused_ = false;
  }
  char next() {
    char c = 0;
    if (::read(report_, &c, 1) != 1) c = 'F';
    if (!(c >= '0' && c <= '9')) outcome_ = c;
    return c;
  }
  pid_t pid_ = -1;
  int report_ = -1, orders_ = -1;
  char outcome_ = 0;
  bool paused_ = false;
};

// The lock file of `name`, made by a start of the user's, held by another
// user's process through a descriptor he opened while it was open to all.
std::unique_ptr<test_support::LockHeldAs> held_by_another_user(const std::string& name) {
  {
    InstanceLock made;
    if (!made.acquire(name)) {
      ADD_FAILURE() << "not made: " << made.error();
      return nullptr;
    }
  }
  const fs::path folder = lock_folder(), file = folder / lock_file_name(name);
  ::chmod(folder.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  auto his = std::make_unique<test_support::LockHeldAs>(file, kOtherUser);
  ::chmod(file.c_str(), 0600);
  ::chmod(folder.c_str(), 0700);
  return his->held() ? std::move(his) : nullptr;
}

// Never two holders of one lock, whatever comes between the steps of a
// start: the holder that refused it ends (the user's copy closing, or
// another user's process that held the file), and a third start takes the
// file the start found, or comes once it is over.
TEST(InstanceLock, NeverTwoHoldersWhenTheHolderEndsDuringAStart) {
  struct Case {
    const char* what;
    bool others;                        // the holder is another user's process
    LockStep ends_at;                   // the step of the start where it ends
    std::optional<LockStep> third_at;   // the step where a third start takes the lock; none: after
  };
  const Case cases[] = {
      {"the user's copy ends after the refusal; a third comes before the lock is tried again", false,
       LockStep::refused, LockStep::none_seen},
      {"the user's copy ends after the refusal; the third comes after", false, LockStep::refused, std::nullopt},
      {"another user's holder ends at the swap; a third takes the old file", true, LockStep::swapping,
       LockStep::swapping},
      {"another user's holder ends at the swap; the third comes after", true, LockStep::swapping, std::nullopt},
      {"another user's holder ends after the refusal; a third comes before the lock is tried again", true,
       LockStep::refused, LockStep::none_seen},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.others && !test_support::can_switch_users()) {
      skipped += std::string("\n") + c.what;
      continue;
    }
    const OwnLockScope scope;
    std::unique_ptr<Copy> copy;
    std::unique_ptr<test_support::LockHeldAs> his;
    if (c.others) {
      his = held_by_another_user("orrick");
      ASSERT_TRUE(his);
    } else {
      copy = std::make_unique<Copy>("orrick");
      ASSERT_TRUE(copy->holds());
    }
    HeldStart start("orrick");
    ASSERT_TRUE(start.run_to(c.ends_at)) << "never reached the step where the holder ends";
    copy.reset();
    if (his) his->release();
    std::unique_ptr<Copy> third;
    if (c.third_at) {
      ASSERT_TRUE(*c.third_at == c.ends_at || start.run_to(*c.third_at)) << "never reached the third's step";
      third = std::make_unique<Copy>("orrick");
    }
    const bool started = start.outcome() == 'H';
    if (!third) third = std::make_unique<Copy>("orrick");
    EXPECT_NE(started, third->holds()) << "both hold the lock, or neither";
    EXPECT_TRUE(second_start_refused("orrick"));
    EXPECT_EQ(instance_holder("orrick"), started ? start.pid() : third->pid());
  }
  if (!skipped.empty()) GTEST_SKIP() << "another user's holder needs root and setpriv; not run:" << skipped;
}

// However two starts meet on a file another user holds, one of them takes
// the lock: never are both refused while nobody holds it. Each case lets
// the starts on to the steps named, in turn; the other user lets go where
// it says "ends".
TEST(InstanceLock, NeverAllRefusedWhileNobodyHoldsIt) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "another user's holder needs root and setpriv";
  struct Move {
    char who;                       // 'a' or 'b', the starts; 'x' the other user lets go
    std::optional<LockStep> to;     // the step it is let on to; none: to its outcome
  };
  struct Case {
    const char* what;
    std::vector<Move> moves;
  };
  const Case cases[] = {
      {"b takes the old file and finds a's fresh one under the name as a gives it back",
       {{'a', LockStep::swapping}, {'x', {}}, {'b', LockStep::taken}, {'a', LockStep::giving_back},
        {'b', LockStep::refused}, {'b', {}}, {'a', {}}}},
      {"b takes the old file before a's swap",
       {{'a', LockStep::swapping}, {'x', {}}, {'b', {}}, {'a', {}}}},
      {"b comes after a's swap", {{'a', LockStep::swapping}, {'x', {}}, {'a', {}}, {'b', {}}}},
      {"both swap", {{'a', LockStep::swapping}, {'b', LockStep::swapping}, {'x', {}}, {'a', {}}, {'b', {}}}},
      {"both swap, b first", {{'a', LockStep::swapping}, {'b', LockStep::swapping}, {'x', {}}, {'b', {}}, {'a', {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OwnLockScope scope;
    std::unique_ptr<test_support::LockHeldAs> his = held_by_another_user("orrick");
    ASSERT_TRUE(his);
    HeldStart a("orrick"), b("orrick");
    for (const Move& m : c.moves) {
      if (m.who == 'x') {
        his->release();
        continue;
      }
      HeldStart& s = m.who == 'a' ? a : b;
      if (m.to) {
        ASSERT_TRUE(s.run_to(*m.to)) << m.who << " never reached step " << static_cast<int>(*m.to);
      } else {
        s.outcome();
      }
    }
    const char got_a = a.outcome(), got_b = b.outcome();
    EXPECT_TRUE((got_a == 'H') != (got_b == 'H')) << "a " << got_a << ", b " << got_b;
    EXPECT_EQ(instance_holder("orrick"), got_a == 'H' ? a.pid() : b.pid());
    EXPECT_TRUE(second_start_refused("orrick"));
  }
}

// A copy of the user's that this start cannot see (it runs in another PID
// namespace, as in a container or a sandbox that shares the home) is
// almost surely her own: its file is left as it is and the start refused,
// saying so; the copy stays the holder. A start that sees it is refused as
// ever. Made in a PID namespace of the start's own (unshare), as root or in
// a user namespace of the user's (where a folder others can write above
// the lock's folder is refused: it lies where none is).
TEST(InstanceLock, AHolderTheStartCannotSeeIsNeverReplaced) {
  const test_support::SandboxPlace homes;
  if (homes.path().empty()) GTEST_SKIP() << homes.why();
  const OwnLockScope scope(homes.path());
  Copy copy("orrick");
  ASSERT_TRUE(copy.holds());
  const fs::path file = lock_folder() / lock_file_name("orrick");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::string got = test_support::in_own_pid_namespace([] {
    InstanceLock lock;
    if (lock.acquire("orrick")) return std::string("H");
    if (!lock.error().empty()) return std::string(1, '\0') + "no lock can be made in the namespace made here:\n" + lock.error();
    return lock.holder_unseen() ? "U" + lock.unseen_holder_message() : std::string("B");
  });
  if (!got.empty() && got[0] == '\0') GTEST_SKIP() << got.substr(1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], 'U') << "H: took the lock beside the copy; B: refused as a copy it sees";
  EXPECT_NE(got.find("コンテナやサンドボックス"), std::string::npos) << got;
  EXPECT_NE(got.find(file.string()), std::string::npos) << got;
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_TRUE(after.st_dev == before.st_dev && after.st_ino == before.st_ino) << "the copy's file was replaced";
  EXPECT_EQ(instance_holder("orrick"), copy.pid());
  EXPECT_TRUE(second_start_refused("orrick"));
}

// What `fn` returns, run in a process of its own as `uid` (switched to when
// the test runs as root).
std::string run_as(uid_t uid, const std::function<std::string()>& fn) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const bool as_uid = ::geteuid() == uid || (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
                                               ::setresuid(uid, uid, uid) == 0 && ::prctl(PR_SET_DUMPABLE, 1) == 0);
    const std::string said = as_uid ? fn() : "the user cannot be switched to";
    [[maybe_unused]] ssize_t n = ::write(report[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(report[1]);
  return test_support::report_of(report[0], child);
}

// A start of the lock "orrick" as the programs make it, told in one
// letter and what follows it: "H" and the lock folder when it holds the
// lock; "B" and the holder named (0: none) when refused as a second copy;
// "U" and its words when refused for a holder it cannot see; "F" and its
// words when it failed.
std::string start_told() {
  InstanceLock lock;
  if (lock.acquire("orrick")) return "H" + lock_folder().string();
  if (lock.holder_unseen()) return "U" + lock.unseen_holder_message();
  if (!lock.error().empty()) return "F" + lock.failure_message();
  return "B" + std::to_string(instance_holder("orrick").value_or(0));
}

// Every start in a sandbox the user runs (a user namespace sharing her
// files, where root's folders show the overflow owner) takes the lock her
// starts outside take, beside a copy outside is refused as a second copy,
// and keeps the rules of trust between users: a folder above the home that
// nobody else can write is the system's (so is "/" where podman maps her
// subordinate ids); one another user mapped into the sandbox owns, one
// open to all, a link another user made on the way (it leads to a folder
// of hers elsewhere: a second lock beside the first), or a lock folder
// another user owns is refused (a link that shows the overflow owner, as
// one whose maker cannot be told). A folder above the home that others
// can write is refused there, whoever owns it, as one whose owner cannot
// be told: another user can put his own shared folder, holding a folder of
// hers of the home's name, in place of one on that way (no link), and a
// start would take a second lock there; root's sticky one (as /tmp) is
// taken outside. "up" is the folder above the home ($LMX_LOCK_SCOPE); the
// test's folders lie where nothing on the way is open to others. The
// program folder, root's and made under umask 002, is the system's there
// too.
TEST(InstanceLock, OneCopyAndTheRulesOfTrustInTheUsersOwnSandbox) {
  const bool root = ::geteuid() == 0;
  if (root && !test_support::can_switch_users()) GTEST_SKIP() << "the user is switched to by setpriv's means";
  const uid_t user = root ? kOtherUser : ::getuid(), other = kOtherUser + 1;
  struct Case {
    const char* what;
    test_support::UserSandbox box;
    bool copy_outside;
    char told;                     // start_told()'s letter
    const char* words = nullptr;   // in what it tells
    bool needs_root = false;
    uid_t up_owner = 0;            // when root; else the user's
    mode_t up_mode = 0755;
    bool lock_folder_others = false;  // the lock folder made before, another user's
    bool up_link = false;  // the home reached through a link of up's owner to a sticky folder
    bool up_shared = false;  // the home in a shared folder (1777) of up's owner in up, no link
    bool taken_outside = false;  // a start outside takes the lock
  };
  test_support::UserSandbox podman{true, false, {}};
  podman.subordinate_ids = true;
  const Case cases[] = {
      {"mapped to root, alone", {true, false, {}}, false, 'H'},
      {"mapped to root, a copy outside", {true, false, {}}, true, 'B'},
      {"mapped to herself, alone", {false, false, {}}, false, 'H'},
      {"mapped to herself, a copy outside", {false, false, {}}, true, 'B'},
      {"its own PIDs too, a copy outside", {true, true, {}}, true, 'U',
       "この起動はコンテナかサンドボックスの中で行われています。"},
      // Refused outside; in the sandbox he shows as root does.
      {"the folder above the home another user's he cannot be told from root by", {true, false, {}}, false, 'H',
       nullptr, true, other},
      {"the folder above the home another user's mapped in it", {true, false, other}, false, 'F', "他のユーザーのもの",
       true, other},
      {"the folder above the home open to all", {true, false, {}}, false, 'F', "他のユーザーも書き込めます", true, 0,
       0777},
      {"the lock folder another user's", {true, false, {}}, false, 'F', "他のユーザーのもの", true, 0, 0755, true},
      {"the way above the home through a link another user made", {true, false, {}}, false, 'F',
       "持ち主を確かめられないリンク", true, other, 0755, false, true},
      {"the home in a shared folder another user put in place of one above it", {true, false, {}}, false, 'F',
       "持ち主を確かめられない共有フォルダ", true, other, 0755, false, false, true},
      {"the home in a shared folder of root's, as /tmp", {true, false, {}}, false, 'F',
       "持ち主を確かめられない共有フォルダ", true, 0, 01777, false, false, false, true},
      {"subordinate ids mapped, as podman maps them", podman, false, 'H', nullptr, true},
  };
  const test_support::SandboxPlace homes;
  if (homes.path().empty()) GTEST_SKIP() << homes.why();
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) {
      skipped += std::string("\n") + c.what;
      continue;
    }
    const TempDir top("lmx-sandbox", homes.path());
    ASSERT_TRUE(!root || test_support::give_to(top.path(), user, 0755));
    ::chmod(top.path().c_str(), 0755);
    if (root && !test_support::reaches(user, top.path()))
      GTEST_SKIP() << "another user cannot pass to the temporary folder " << top.path();
    const fs::path up = top.path() / "up", sticky = top.path() / "sticky";
    const fs::path home = c.up_link || c.up_shared ? up / "way" / "home" : up / "home";
    fs::create_directory(up);
    if (c.up_shared) {
      fs::create_directory(up / "way");
      ASSERT_TRUE(test_support::give_to(up / "way", c.up_owner, 01777));
    }
    if (c.up_link) {
      fs::create_directory(sticky);
      ASSERT_TRUE(test_support::give_to(sticky, 0, 01777));
      fs::create_symlink(sticky, up / "way");
      ASSERT_EQ(::lchown((up / "way").c_str(), c.up_owner, c.up_owner), 0);
    }
    fs::create_directory(home);
    if (root) {
      ASSERT_TRUE(test_support::give_to(up, c.up_owner, c.up_mode));
      ASSERT_TRUE(test_support::give_to(home, user, 0700));
    }
    if (c.lock_folder_others) {
      fs::create_directory(home / std::to_string(user));
      ASSERT_TRUE(test_support::give_to(home / std::to_string(user), other, 0700));
    }
    const ScopedEnv scope("LMX_LOCK_SCOPE", home.string());
    const std::string outside = run_as(user, [] { return lock_folder().string(); });
    // Root maps another user's id into the sandbox: it is made from here.
    const std::string told = c.copy_outside ? run_as(user,
                                                     [&] {
                                                       Copy copy("orrick");
                                                       if (!copy.holds()) return std::string("no copy outside");
                                                       return test_support::in_user_sandbox(c.box, ::getuid(),
                                                                                            start_told);
                                                     })
                                            : test_support::in_user_sandbox(c.box, user, start_told);
    if (!told.empty() && told[0] == '\0') GTEST_SKIP() << told.substr(1);
    ASSERT_FALSE(told.empty());
    if (c.told == 'B') {
      // The copy outside, whose descriptors no process in the sandbox may
      // read, is refused as a copy and never named; where the list of
      // locks cannot tell its file from others (btrfs, an overlay), the
      // start is refused as one that cannot tell.
      EXPECT_TRUE(told == "B0" || (told[0] == 'F' && told.find("確かめられません") != std::string::npos)) << told;
    } else {
      EXPECT_EQ(told[0], c.told) << told;
    }
    if (c.taken_outside) {
      EXPECT_FALSE(outside.empty()) << "refused outside";
    }
    if (c.told == 'H' && !outside.empty()) {
      EXPECT_EQ(told.substr(1), outside) << "a lock of its own in the sandbox";
    }
    if (c.words) {
      EXPECT_NE(told.find(c.words), std::string::npos) << told;
    }
  }
  // The running program's folder, root's, is taken as the system's there
  // too: whoever owns it could change the program itself. A copy of the
  // program is run where the user can reach it (the build may lie where
  // she cannot, in a home closed to others).
  const TempDir place("lmx-program", test_support::kSandboxTemp);
  ASSERT_TRUE(!root || test_support::give_to(place.path(), user, 0755));
  ::chmod(place.path().c_str(), 0755);
  if (root && !test_support::reaches(user, place.path()))
    GTEST_SKIP() << "another user cannot pass to the temporary folder " << place.path();
  const fs::path program = place.path() / "program";
  fs::create_directory(program);
  ASSERT_TRUE(test_support::give_to(program, root ? 0 : ::getuid(), 0775));
  ASSERT_TRUE(test_support::put_judge(program, root ? 0 : ::getuid(), 0775));
  for (const test_support::Sandbox& box : test_support::user_sandboxes()) {
    std::string why;
    const std::string said = test_support::judged_by_copy(program, user, box, {}, why);
    if (said.empty()) {
      skipped += "\n" + why;
      continue;
    }
    EXPECT_EQ(test_support::judged_line(said, "folder"), "ok") << box.what;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not made here:" << skipped;
}

// A process that holds a flock on `file` until the object goes; `hidden`,
// it is not dumpable. By default the test's own (an unrelated program's
// lock); with `in`, one of `in->uid` in a sandbox of its own (its own PIDs,
// out of sight of the test's processes), as a copy of the user's there
// holds its lock file, or another user's process that kept a descriptor of
// it (`in->sandboxed` false: a container root made). With `named`, the
// system knows it by that name, as a program by its file's.
class FlockHolder {
 public:
  struct In {
    uid_t uid;
    bool sandboxed = true;
  };
  FlockHolder(const fs::path& file, bool hidden, std::optional<In> in = std::nullopt, const char* named = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(end_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(end_[1]);
      const auto hold = [&] {
        if (named) ::prctl(PR_SET_NAME, named);
        if (hidden) ::prctl(PR_SET_DUMPABLE, 0);
        const int fd = ::open(file.c_str(), O_RDONLY);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
        char c;
        n = ::read(end_[0], &c, 1);
        return std::string();
      };
      if (in) {
        test_support::UserSandbox box{false, true, {}};
        box.by_root = !in->sandboxed;
        test_support::in_user_sandbox(box, in->uid, hold);
      } else {
        hold();
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(end_[0]);
    char c = 'n';
    held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~FlockHolder() {
    ::close(end_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int end_[2] = {-1, -1};
  bool held_ = false;
};

// Where a start says a copy it cannot see runs is what it knows: that it
// runs in a sandbox itself, when it does (the copy may then run outside
// it); another computer only where the lock folder is shared over the
// network.
TEST(InstanceLock, WordsForACopyOutOfSightSayWhereItMayRun) {
  struct Words {
    UnseenWhere where;
    std::vector<const char*> said, unsaid;
  };
  const Words table[] = {
      {{true, false},
       {"この起動はコンテナかサンドボックスの中で行われています。", "このコンテナやサンドボックスの外か、別のコンテナやサンドボックス"},
       {"コンピューター", "ネットワーク"}},
      {{false, true}, {"ネットワーク", "（別のコンピューター）"}, {"サンドボックス", "この起動"}},
      {{true, true}, {"この起動はコンテナかサンドボックスの中", "このコンテナやサンドボックスの外", "別のコンピューター"}, {}},
      {{false, false}, {"（別のコンテナやサンドボックス）"}, {"この起動", "コンピューター"}},
  };
  for (const Words& w : table) {
    const std::string words = unseen_holder_words(w.where);
    SCOPED_TRACE(words);
    for (const char* said : w.said) EXPECT_NE(words.find(said), std::string::npos) << said;
    for (const char* unsaid : w.unsaid) EXPECT_EQ(words.find(unsaid), std::string::npos) << unsaid;
  }
}

// A start that can neither see nor rule out the holder of the lock (a copy
// it cannot read, the system's list of locks unreadable) says that it
// cannot tell, never that a copy of hers runs in a sandbox; the file
// stays. A copy of hers in a sandbox is seen from outside and refused as a
// second copy; another user's process in a sandbox of his, seen holding
// her file, has it replaced.
TEST(InstanceLock, WhatAStartSaysOfAHolderItCannotNameIsWhatItKnows) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "another user's process and a covered /proc/locks need root";
  struct Case {
    const char* what;
    bool hers;           // the holder is a copy of the user's, else another user's process holding her file
    bool sandboxed;      // in a sandbox of its own (a user namespace with its own PIDs), else in a container
    bool hidden;         // not dumpable
    bool list_unread;    // /proc/locks cannot be read by the start
    char told;
    const char* said;
  };
  const Case cases[] = {
      {"a copy of hers in a sandbox, the start outside", true, true, false, false, 'B', nullptr},
      {"a copy of hers that cannot be read, /proc/locks unreadable", true, false, true, true, 'F', "/proc/locks"},
      {"another user's process in a sandbox of his holds her file: seen, the file replaced", false, true, false, false,
       'H', nullptr},
  };
  const uid_t user = kOtherUser, him = kOtherUser + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir top("lmx-untold");
    ::chmod(top.path().c_str(), 0755);
    const fs::path home = top.path() / "home";
    fs::create_directory(home);
    ASSERT_TRUE(test_support::give_to(home, user, 0755));
    const ScopedEnv scope("LMX_LOCK_SCOPE", home.string());
    const fs::path file = home / std::to_string(user) / lock_file_name("orrick");
    ASSERT_EQ(run_as(user, [] {
                InstanceLock made;
                return made.acquire("orrick") ? std::string() : made.error();
              }),
              "");
    ::chmod(file.parent_path().c_str(), 0755);  // open to him once, as in an earlier version
    ::chmod(file.c_str(), 0644);
    std::unique_ptr<FlockHolder> holder =
        std::make_unique<FlockHolder>(file, c.hidden, FlockHolder::In{c.hers ? user : him, c.sandboxed});
    ASSERT_TRUE(holder->held());
    ::chmod(file.c_str(), 0600);
    ::chmod(file.parent_path().c_str(), 0700);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      std::string said;
      const fs::path covered = top.path() / "locks";
      if (c.list_unread &&
          (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           !std::ofstream(covered) || ::chmod(covered.c_str(), 0) != 0 ||
           ::mount(covered.c_str(), "/proc/locks", nullptr, MS_BIND, nullptr) != 0))
        said = std::string(1, '\0') + "/proc/locks cannot be covered here";
      else
        said = run_as(user, start_told);
      [[maybe_unused]] ssize_t n = ::write(report[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string told;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    if (!told.empty() && told[0] == '\0') GTEST_SKIP() << told.substr(1);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], c.told) << told;
    if (c.said) {
      EXPECT_NE(told.find(c.said), std::string::npos) << told;
    }
    if (c.told == 'F') {
      EXPECT_EQ(told.find("サンドボックス"), std::string::npos) << told;
    }
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
  }
}

// The holder of a one-copy lock is found, and a second copy refused, on
// every filesystem the lock folder may lie on, though the kernel's lock
// list names the file by other device numbers than stat on btrfs and
// overlay. A flock another user took there through a descriptor he kept
// is nobody of the user's: it keeps her out nowhere.
TEST(InstanceHolder, IsFoundOnEveryFilesystem) {
  std::vector<std::string> skipped;
  for (const std::string kind : {"plain", "tmpfs", "btrfs", "overlay"}) {
    SCOPED_TRACE(kind);
    const ScratchFs where(kind);
    if (where.path().empty()) {
      skipped.push_back(kind + ": " + where.why());
      continue;
    }
    const ScopedEnv scope("LMX_LOCK_SCOPE", where.path().string());
    {
      Copy copy("orrick");
      ASSERT_TRUE(copy.holds());
      EXPECT_EQ(instance_holder("orrick"), copy.pid());
      EXPECT_TRUE(second_start_refused("orrick"));
    }
    EXPECT_EQ(instance_holder("orrick"), std::nullopt);

    if (!test_support::can_switch_users()) continue;
    const fs::path folder = lock_folder(), file = folder / "orrick.lock";
    ::chmod(folder.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    test_support::LockHeldAs his(file, kOtherUser);
    ASSERT_TRUE(his.held());
    ::chmod(file.c_str(), 0600);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(instance_holder("orrick"), std::nullopt);
    InstanceLock lock;
    EXPECT_TRUE(lock.acquire("orrick")) << lock.error();
    EXPECT_EQ(instance_holder("orrick"), ::getpid());
    EXPECT_TRUE(second_start_refused("orrick"));
  }
  if (!skipped.empty()) {
    std::string why;
    for (const std::string& s : skipped) why += "\n" + s;
    GTEST_SKIP() << "not looked at on every filesystem:" << why;
  }
}

// Two folders of one kind of filesystem whose files' numbers coincide, in
// a mount namespace of the calling process's own (made for it; the mounts
// go with it): "tmpfs", two mounts; "btrfs", two subvolumes of a loop
// mount; "overlay", the upper and the lower layer of an overlay on two
// tmpfs mounts (the lower folder filled before it is mounted). "" with the
// reason in `why` when it cannot be had.
std::pair<fs::path, fs::path> coinciding_folders(const std::string& kind, const fs::path& in, std::string& why) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = "no mount namespace of its own";
    return {};
  }
  const fs::path a = in / "a", b = in / "b";
  if (kind == "tmpfs") {
    fs::create_directory(a);
    fs::create_directory(b);
    if (::mount("lmx-a", a.c_str(), "tmpfs", 0, "size=8m,mode=0755") == 0 &&
        ::mount("lmx-b", b.c_str(), "tmpfs", 0, "size=8m,mode=0755") == 0)
      return {a, b};
  } else if (kind == "btrfs") {
    const fs::path image = in / "image", at = in / "m";
    fs::create_directory(at);
    if (run("truncate -s 128M " + quoted(image)) && run("PATH=$PATH:/usr/sbin:/sbin mkfs.btrfs -q " + quoted(image)) &&
        run("mount -o loop " + quoted(image) + " " + quoted(at)) &&
        run("PATH=$PATH:/usr/sbin:/sbin btrfs subvolume create " + quoted(at / "a")) &&
        run("PATH=$PATH:/usr/sbin:/sbin btrfs subvolume create " + quoted(at / "b")))
      return {at / "a", at / "b"};
    why = "no btrfs loop mount here (mkfs.btrfs and btrfs of btrfs-progs, a loop device and btrfs are needed)";
    return {};
  } else if (kind == "overlay") {
    const fs::path lower = in / "lower", upper = in / "upper", at = in / "o";
    for (const fs::path& p : {lower, upper, at}) fs::create_directory(p);
    if (::mount("lmx-l", lower.c_str(), "tmpfs", 0, "size=8m,mode=0755") == 0 &&
        ::mount("lmx-u", upper.c_str(), "tmpfs", 0, "size=8m,mode=0755") == 0) {
      fs::create_directory(lower / "b");
      for (int i = 0; i < 64; ++i) std::ofstream(lower / "b" / ("f" + std::to_string(i)));
      fs::create_directory(upper / "up");
      fs::create_directory(upper / "work");
      const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + (upper / "up").string() +
                                  ",workdir=" + (upper / "work").string();
      if (::mount("overlay", at.c_str(), "overlay", 0, options.c_str()) == 0) {
        fs::create_directory(at / "a");
        return {at / "a", at / "b"};
      }
    }
  }
  why = "cannot mount " + kind + " here";
  return {};
}

// What `body` says of the folders coinciding_folders() makes of the kind
// `kind` in `in`, run in a process of its own; a report that starts with
// '\0' says why they cannot be had.
std::string with_coinciding_folders(const std::string& kind, const fs::path& in,
                                    const std::function<std::string(const fs::path&, const fs::path&)>& body) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    std::string why;
    const auto [home, others] = coinciding_folders(kind, in, why);
    const std::string said = home.empty() ? std::string(1, '\0') + why : body(home, others);
    [[maybe_unused]] ssize_t n = ::write(report[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(report[1]);
  return test_support::report_of(report[0], child);
}

// A file in `folder` with the inode number of `file`: one there, or made
// until one has it; empty when none comes.
fs::path same_number(const fs::path& file, const fs::path& folder) {
  struct stat want {}, st {};
  if (::stat(file.c_str(), &want) != 0) return {};
  for (const auto& e : fs::directory_iterator(folder))
    if (::stat(e.path().c_str(), &st) == 0 && st.st_ino == want.st_ino) return e.path();
  for (int i = 0; i < 20000; ++i) {
    const fs::path p = folder / ("n" + std::to_string(i));
    std::ofstream(p).close();
    if (::stat(p.c_str(), &st) == 0 && st.st_ino == want.st_ino) return p;
    if (st.st_ino > want.st_ino + 4096) break;
  }
  return {};
}

// The holder of a lock file is a process that holds that very file, where
// files of another folder of the filesystem kind share its inode numbers
// (btrfs subvolumes, tmpfs mounts, overlay layers). A process of the
// user's holding a flock on such a file of the same number is never named
// or pinned as the holder of a free lock; beside a copy the start cannot
// see (a start in a sandbox of its own), it never makes the start replace
// the copy's file: the start is refused, and one that cannot read that
// process's descriptors names nobody. As root (mounts, in a mount
// namespace of the test's own), the rest as another user.
TEST(InstanceHolder, IsAProcessThatHoldsThatVeryFile) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "mounting needs root";
  struct Case {
    const char* what;
    bool copy;        // a copy the start cannot see holds the lock
    bool hidden;      // the process holding the file of the same number is not dumpable
  };
  const Case cases[] = {
      {"the lock free; a process of the user's that cannot be read holds a file of the same number", false, true},
      {"the lock free; a process of the user's holds a file of the same number", false, false},
      {"a copy out of sight holds the lock; one in sight holds a file of the same number", true, false},
      {"a copy out of sight holds the lock; one in sight that cannot be read holds a file of the same number", true,
       true},
  };
  std::vector<std::string> skipped;
  for (const std::string kind : {"tmpfs", "btrfs", "overlay"}) {
    SCOPED_TRACE(kind);
    const TempDir in("lmx-numbers");
    ::chmod(in.path().c_str(), 0755);
    const std::string got = with_coinciding_folders(kind, in.path(), [&](const fs::path& home, const fs::path& others) {
      std::string said;
      const uid_t user = kOtherUser;
      if (!test_support::give_to(home, user, 0700) || !test_support::give_to(others, user, 0700))
        return std::string("not given to the user");
      ::setenv("LMX_LOCK_SCOPE", home.c_str(), 1);
      for (const Case& c : cases) {
        said += run_as(user, [&]() -> std::string {
          std::string r = std::string("\n") + c.what + ": ";
          {
            InstanceLock made;
            if (!made.acquire("orrick")) return r + "no lock made: " + made.error();
          }
          const fs::path file = lock_folder() / lock_file_name("orrick");
          const fs::path twin = same_number(file, others);
          if (twin.empty()) return r + "no file of the same number";
          if (!c.copy) {
            FlockHolder unrelated(twin, c.hidden);
            if (!unrelated.held()) return r + "the file of the same number not held";
            const std::optional<pid_t> holder = instance_holder("orrick");
            if (holder) return r + "named " + std::to_string(*holder) + " the holder of a free lock";
            if (pin_instance_holder("orrick")) return r + "pinned a holder of a free lock";
            InstanceLock lock;
            return lock.acquire("orrick") ? "" : r + "the free lock refused: " + lock.error();
          }
          return "";
        });
        if (!c.copy) continue;
        // The copy outside; the start and the process holding the file of
        // the same number in a container of the start's own.
        const fs::path file = home / std::to_string(user) / lock_file_name("orrick");
        const fs::path twin = same_number(file, others);
        struct stat a {}, b {};
        ::stat(file.c_str(), &a);
        test_support::LockHeldAs copy(file, user);
        if (twin.empty() || !copy.held()) {
          said += std::string("\n") + c.what + ": no copy";
          continue;
        }
        test_support::UserSandbox container;
        container.by_root = true;
        const std::string told = test_support::in_user_sandbox(container, user, [&] {
          FlockHolder seen(twin, c.hidden);
          if (!seen.held()) return std::string("the file of the same number not held in the container");
          return start_told();
        });
        ::stat(file.c_str(), &b);
        if (told.empty() || (told[0] != 'U' && told[0] != 'F'))
          said += std::string("\n") + c.what + ": not refused: " + told;
        else if (!(a.st_ino == b.st_ino && a.st_dev == b.st_dev))
          said += std::string("\n") + c.what + ": the copy's file replaced";
      }
      return said;
    });
    if (!got.empty() && got[0] == '\0') {
      skipped.push_back(kind + ": " + got.substr(1));
      continue;
    }
    EXPECT_EQ(got, "");
  }
  if (!skipped.empty()) {
    std::string why;
    for (const std::string& s : skipped) why += "\n" + s;
    GTEST_SKIP() << "not looked at on every filesystem:" << why;
  }
}

// With /proc mounted hidepid=2 the user sees none of another user's
// processes: her own holder is found all the same.
TEST(InstanceHolder, IsFoundWithTheProcessesOfOthersHidden) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "mounting /proc and switching users need root";
  const TempDir scope("lmx-hidepid");
  ASSERT_TRUE(test_support::give_to(scope.path(), kOtherUser, 0700));
  const ScopedEnv env("LMX_LOCK_SCOPE", scope.path().string());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 2: /proc could not be mounted so here; 1: the check failed.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", 0, "hidepid=2") != 0)
      ::_exit(2);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)
      ::_exit(1);
    // (Dumpable as a program the user started is: the switch of users made it not.)
    Copy copy("orrick");
    const std::optional<pid_t> holder = instance_holder("orrick");
    const bool refused = second_start_refused("orrick");
    const bool found = copy.holds() && holder == copy.pid() && refused;
    if (!found)
      std::fprintf(stderr, "holds %d, holder %d of %d, second start refused %d\n", copy.holds(), holder.value_or(0),
                   copy.pid(), refused);
    ::_exit(found ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "/proc cannot be mounted hidepid=2 here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A copy of the user's whose descriptors she cannot read (it made itself
// not dumpable) is her own copy all the same, not another user's: a
// second start is refused, not let in by replacing the file. What the
// start cannot read it cannot tell from another process of hers holding a
// file of the same number elsewhere: the copy is neither named nor pinned
// (nothing could be ended but what holds that very file). Root reads every
// process's descriptors: as root the test runs as another user.
TEST(InstanceHolder, IsTheUsersOwnWhenItsDescriptorsCannotBeRead) {
  const auto found = [] {
    Copy copy("orrick", {}, Copy::OnTerm::save, false, 0, true);
    const bool refused = second_start_refused("orrick");
    const std::optional<pid_t> holder = instance_holder("orrick");
    const std::optional<Pinned> pinned = pin_instance_holder("orrick");
    const bool ok = copy.holds() && refused && !holder && !pinned;
    if (!ok)
      std::fprintf(stderr, "holds %d, second start refused %d, holder %d, pinned %d of %d\n", copy.holds(), refused,
                   holder.value_or(0), pinned ? pinned->pid() : 0, copy.pid());
    return ok;
  };
  if (::geteuid() != 0) {
    const OwnLockScope scope;
    EXPECT_TRUE(found());
    return;
  }
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  const TempDir scope("lmx-hidden");
  ASSERT_TRUE(test_support::give_to(scope.path(), kOtherUser, 0700));
  const ScopedEnv env("LMX_LOCK_SCOPE", scope.path().string());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)
      ::_exit(2);
    ::_exit(found() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// On btrfs the list of locks cannot tell the lock file from a file of
// the same number in another subvolume. A copy of the user's whose
// descriptors she cannot read (it made itself not dumpable), the only
// holder listed and known by the program's name, is said to run, as
// elsewhere: never named, pinned or replaced. A process of hers known by
// another name, or another user's process listed beside her copy, leaves
// the start saying that it cannot tell. Root reads every process's
// descriptors: the start runs as another user.
TEST(InstanceLock, OnBtrfsACopyOfHersItCannotReadIsSaidToRun) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "mounting btrfs and switching users need root";
  struct Case {
    const char* what;
    const char* named;  // the name the system knows her process by
    bool on_twin;       // it holds the file of the same number, else the lock file
    bool his_on_lock;   // another user's process holds her lock file (a descriptor he kept)
    char told;          // start_told()'s letter
  };
  const Case cases[] = {
      {"a copy of hers", "Orrick", false, false, 'B'},
      {"a process of hers known by another name", nullptr, false, false, 'F'},
      {"a copy of hers on the file of the same number, another user's process on her lock file", "Orrick", true, true,
       'F'},
  };
  const TempDir in("lmx-btrfs");
  ::chmod(in.path().c_str(), 0755);
  const uid_t user = kOtherUser, him = kOtherUser + 1;
  const std::string got = with_coinciding_folders("btrfs", in.path(), [&](const fs::path& home, const fs::path& others) {
    std::string said;
    if (!test_support::give_to(home, user, 0755) || !test_support::give_to(others, user, 0700))
      return std::string("not given to the user");
    ::setenv("LMX_LOCK_SCOPE", home.c_str(), 1);
    const fs::path file = home / std::to_string(user) / lock_file_name("orrick");
    for (const Case& c : cases) {
      const std::string made = run_as(user, [] {
        InstanceLock lock;
        return lock.acquire("orrick") ? std::string() : "no lock made: " + lock.error();
      });
      struct stat before {}, after {};
      ::stat(file.c_str(), &before);
      std::unique_ptr<test_support::LockHeldAs> his;
      if (made.empty() && c.his_on_lock) {
        ::chmod(file.parent_path().c_str(), 0755);  // open to him once, as in an earlier version
        ::chmod(file.c_str(), 0644);
        his = std::make_unique<test_support::LockHeldAs>(file, him);
        ::chmod(file.c_str(), 0600);
        ::chmod(file.parent_path().c_str(), 0700);
      }
      std::string told = made;
      if (told.empty() && his && !his->held()) told = "his process holds nothing";
      if (told.empty())
        told = run_as(user, [&]() -> std::string {
          const fs::path held = c.on_twin ? same_number(file, others) : file;
          if (held.empty()) return "no file of the same number";
          FlockHolder hers(held, true, std::nullopt, c.named);
          if (!hers.held()) return "her process holds nothing";
          return start_told() + (pin_instance_holder("orrick") ? " pinned" : "");
        });
      ::stat(file.c_str(), &after);
      std::string wrong;
      if (told.empty() || told[0] != c.told || (c.told == 'F' && told.find("確かめられません") == std::string::npos))
        wrong = "told " + told;
      else if (c.told == 'B' && told != "B0")
        wrong = "named or pinned: " + told;
      if (!(before.st_ino == after.st_ino && before.st_dev == after.st_dev)) wrong += "; the file replaced";
      if (!wrong.empty()) said += std::string("\n") + c.what + ": " + wrong;
    }
    return said;
  });
  if (!got.empty() && got[0] == '\0') GTEST_SKIP() << got.substr(1);
  EXPECT_EQ(got, "");
}

// One lock whatever the case of the program's file and whether ".exe" is
// named: the copy that locked "Draxel" holds "draxel" and "DRAXEL.EXE" too,
// and keeps a start under any of them out.
TEST(InstanceLock, OneLockWhateverTheCaseOfTheProgramsFile) {
  const std::pair<const char*, const char*> names[] = {
      {"Draxel", "draxel"},        {"draxel", "draxel"},         {"DRAXEL.EXE", "draxel"},
      {"Draxel.exe", "draxel"},    {"/opt/x/orrick.Exe", "orrick"}, {"C:\\LMX\\Orrick.exe", "orrick"},
      {"Draxel.exe.bak", "draxel.exe.bak"}, {".exe", ".exe"},
  };
  for (const auto& [file, name] : names) EXPECT_EQ(program_lock_name(file), name) << file;

  const OwnLockScope scope;
  Copy copy("Draxel");
  ASSERT_TRUE(copy.holds());
  for (const char* asked : {"Draxel", "draxel", "DRAXEL.EXE", "Draxel.exe"}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(instance_holder(asked), copy.pid());
    EXPECT_TRUE(second_start_refused(asked));
  }
  EXPECT_EQ(instance_holder("Orrick"), std::nullopt);
}

// A copy of the previous build, which locked the program's name as it is
// written ("Orrick.lock", given by the program as the former file), keeps a
// start of this build out and is named as the running copy; and a start of
// the previous build, which looks at its own file only, finds it held
// while this build runs.
TEST(InstanceLock, OneCopyWhileACopyOfThePreviousBuildRuns) {
  const OwnLockScope scope;
  for (const std::string program : {"Lumarex6", "Lmx6_Menu", "Orrick", "Draxel"}) {
    SCOPED_TRACE(program);
    const std::string former_file = program + ".lock";
    const LockName name(program, {former_file});
    const fs::path former = lock_folder() / former_file;
    ::close(::open(former.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    {
      test_support::LockHeldAs previous(former, ::getuid());
      ASSERT_TRUE(previous.held());
      EXPECT_TRUE(second_start_refused(name));
      EXPECT_TRUE(instance_holder(name));
      const std::optional<Pinned> pinned = pin_instance_holder(name);
      ASSERT_TRUE(pinned);
      EXPECT_TRUE(pinned->holds_lock(name));
    }
    InstanceLock lock;
    ASSERT_TRUE(lock.acquire(name)) << lock.error();
    const int fd = ::open(former.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the previous build's start takes its lock";
    ::close(fd);
  }
}

// Where the lock's files are one file under two names (a folder that does
// not tell letter case apart: "Orrick.lock" and "orrick.lock"), a start
// takes it once and holds the lock, and a second start beside it is
// refused. Two names linked to one file; and a real folder that ignores
// case, where the system offers one (casefold on tmpfs or ext4, as root).
TEST(InstanceLock, OneFileUnderTwoNamesIsTakenOnce) {
  std::vector<std::string> skipped;
  for (const std::string kind : {"link", "tmpfs-casefold", "ext4-casefold"}) {
    SCOPED_TRACE(kind);
    const ScratchFs where(kind == "link" ? "plain" : kind);
    if (where.path().empty()) {
      skipped.push_back(kind + ": " + where.why());
      continue;
    }
    const ScopedEnv scope("LMX_LOCK_SCOPE", where.path().string());
    for (const std::string program : {"Lumarex6", "Lmx6_Menu", "Orrick", "Draxel"}) {
      SCOPED_TRACE(program);
      const LockName name(program, {program + ".lock"});
      const fs::path former = lock_folder() / (program + ".lock"), own = lock_folder() / lock_file_name(program);
      ::close(::open(former.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
      if (kind == "link") {
        ASSERT_EQ(::link(former.c_str(), own.c_str()), 0) << std::strerror(errno);
      }
      struct stat a {}, b {};
      ASSERT_EQ(::stat(former.c_str(), &a), 0);
      ASSERT_EQ(::stat(own.c_str(), &b), 0);
      ASSERT_TRUE(a.st_ino == b.st_ino && a.st_dev == b.st_dev) << "two files";
      {
        Copy copy(name);
        EXPECT_TRUE(copy.holds()) << "refused by its own lock";
        EXPECT_TRUE(second_start_refused(name));
        EXPECT_EQ(instance_holder(name), copy.pid());
      }
      InstanceLock lock;
      EXPECT_TRUE(lock.acquire(name)) << lock.error();
    }
  }
  if (!skipped.empty()) {
    std::string why;
    for (const std::string& s : skipped) why += "\n" + s;
    GTEST_SKIP() << "not looked at everywhere:" << why;
  }
}

// The holder is pinned when it is named and ended alone, TERM first: one
// that takes TERM saves and ends; a stopped one is let go on to take it;
// one that ignores it is killed once the wait for TERM has passed. What it
// started in its group (a CAD program) goes on.
TEST(Pinned, EndsTheHolderAloneTermFirst) {
  const OwnLockScope scope;
  struct Case {
    const char* what;
    Copy::OnTerm on_term;
    bool stopped;
  };
  for (const Case c : {Case{"takes TERM", Copy::OnTerm::save, false}, Case{"stopped", Copy::OnTerm::save, true},
                       Case{"ignores TERM", Copy::OnTerm::ignore, false}}) {
    SCOPED_TRACE(c.what);
    const fs::path saved = scope.path() / "saved";
    fs::remove(saved);
    Copy copy("Orrick", saved, c.on_term, true);
    ASSERT_TRUE(copy.holds());
    ASSERT_GT(copy.cad(), 0);
    if (c.stopped) ::kill(copy.pid(), SIGSTOP);
    std::optional<Pinned> pinned = pin_instance_holder("orrick.exe");
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->pid(), copy.pid());
    EXPECT_TRUE(pinned->alive());
    EXPECT_TRUE(pinned->holds_lock("Orrick"));
    EXPECT_TRUE(pinned->descends_from(::getpid()));
    EXPECT_FALSE(pinned->descends_from(copy.cad()));
    std::string error;
    const int term_wait = c.on_term == Copy::OnTerm::ignore ? 200 : 30000;
    EXPECT_TRUE(pinned->end(term_wait, 30000, &error)) << error;
    EXPECT_FALSE(pinned->alive());
    const int status = copy.reap();
    if (c.on_term == Copy::OnTerm::save) {
      EXPECT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(test_support::read_file(saved), "saved");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    EXPECT_TRUE(runs(copy.cad())) << "the process it started in its group was ended with it";
    EXPECT_EQ(instance_holder("Orrick"), std::nullopt);
  }
  Pinned none;
  EXPECT_FALSE(none.pinned());
  EXPECT_EQ(none.pid(), 0);
  EXPECT_FALSE(none.alive());
  EXPECT_FALSE(none.end(0, 0));
}

// A holder that lets go of the lock on TERM and runs another program in
// its place (a CAD program it hands the drawing to) is no longer the copy
// that was named: it is not killed once the wait for TERM has passed.
TEST(Pinned, EndLeavesAHolderThatLetGoOfTheLockOnTerm) {
  const OwnLockScope scope;
  Copy copy("Orrick", {}, Copy::OnTerm::runs_on);
  ASSERT_TRUE(copy.holds());
  std::optional<Pinned> pinned = pin_instance_holder("Orrick");
  ASSERT_TRUE(pinned);
  std::string error;
  EXPECT_TRUE(pinned->end(30000, 30000, &error)) << error;
  EXPECT_TRUE(runs(copy.pid())) << "killed after it let go of the lock";
  EXPECT_EQ(instance_holder("Orrick"), std::nullopt);
}

// What is pinned is the process that was named, not its id: a holder that
// let go of the lock meanwhile is left alone (and its end told done); one that ended is not
// looked for again, even when the system gave its id to another process of
// the user's that took the lock since (forced where the system lets root
// choose the next id).
TEST(Pinned, NeverReachesAnotherProcessGivenTheIdOrTheLock) {
  const OwnLockScope scope;
  {
    Copy copy("Orrick");
    ASSERT_TRUE(copy.holds());
    std::optional<Pinned> pinned = pin_instance_holder("Orrick");
    ASSERT_TRUE(pinned);
    ASSERT_TRUE(copy.release_lock());
    Copy next("Orrick");
    ASSERT_TRUE(next.holds());
    // It keeps nothing from starting: ended as far as the lock goes, and
    // not signalled.
    std::string error;
    EXPECT_TRUE(pinned->end(0, 0, &error)) << error;
    EXPECT_TRUE(runs(copy.pid()));
    EXPECT_TRUE(runs(next.pid()));
  }

  auto copy = std::make_unique<Copy>("Orrick");
  ASSERT_TRUE(copy->holds());
  const pid_t id = copy->pid();
  std::optional<Pinned> pinned = pin_instance_holder("Orrick");
  ASSERT_TRUE(pinned);
  copy.reset();  // ended and reaped: its id is free
  EXPECT_FALSE(pinned->alive());
  // The next process made gets the id that was freed, where root may say so
  // (on a busy machine another process may get it first: tried again).
  std::unique_ptr<Copy> next;
  for (int tries = 0; tries < 2000 && (!next || !next->holds()); ++tries) {
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    if (!(last << id - 1 << std::flush)) break;
    last.close();
    next = std::make_unique<Copy>("Orrick", fs::path(), Copy::OnTerm::save, false, id);
  }
  if (!next || !next->holds()) next = std::make_unique<Copy>("Orrick");
  ASSERT_TRUE(next->holds());
  const bool same_id = next->pid() == id;
  EXPECT_FALSE(pinned->holds_lock("Orrick"));
  EXPECT_TRUE(pinned->end(0, 0));
  EXPECT_TRUE(runs(next->pid()));
  EXPECT_EQ(instance_holder("Orrick"), next->pid());
  if (!same_id) GTEST_SKIP() << "the system gave the new copy another id: pid reuse not forced";
}

// Another user's process is never pinned, even one that holds a flock on
// the user's lock file through a descriptor he kept.
TEST(Pinned, NeverAnotherUsersProcess) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "another user's process needs root";
  const OwnLockScope scope;
  {
    InstanceLock made;
    ASSERT_TRUE(made.acquire("Orrick"));
  }
  const fs::path folder = lock_folder(), file = folder / lock_file_name("Orrick");
  ::chmod(folder.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  test_support::LockHeldAs his(file, kOtherUser);
  ASSERT_TRUE(his.held());
  EXPECT_EQ(instance_holder("Orrick"), std::nullopt);
  EXPECT_FALSE(pin_instance_holder("Orrick"));
}

// A copy a started program forked is known as the started program's own:
// its descendant while the program runs, of its session even once the
// program has ended.
TEST(Pinned, AForkedChildOfAStartedProgramIsItsOwn) {
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "flock (util-linux) is needed";
  const OwnLockScope scope;
  const fs::path file = lock_folder() / lock_file_name("Orrick");
  Started program;
  std::string error;
  ASSERT_TRUE(start_program("/bin/sh", {"-c", "/usr/bin/flock " + quoted(file) + " sleep 100000 & wait"},
                            scope.path(), &error, &program))
      << error;
  std::optional<Pinned> copy;
  for (int i = 0; i < 6000 && !copy; ++i) {
    copy = pin_instance_holder("Orrick");
    if (!copy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(copy);
  // The one that took the lock is named, not what it forked (sleep shares it).
  EXPECT_EQ(test_support::read_file("/proc/" + std::to_string(copy->pid()) + "/comm"), "flock\n");
  EXPECT_TRUE(copy->descends_from(program.pid()));
  EXPECT_TRUE(copy->in_session(program.session()));
  EXPECT_FALSE(copy->in_session(::getsid(0)));
  ASSERT_TRUE(program.end(30000, 30000, &error)) << error;
  EXPECT_FALSE(copy->descends_from(program.pid()));
  EXPECT_TRUE(copy->in_session(program.session()));
  EXPECT_TRUE(copy->end(30000, 30000, &error)) << error;
  // What it started in turn (sleep, holding the lock too) is ended so.
  for (int i = 0; i < 4; ++i) {
    if (std::optional<Pinned> left = pin_instance_holder("Orrick")) {
      EXPECT_TRUE(left->end(30000, 30000));
    }
  }
  EXPECT_EQ(instance_holder("Orrick"), std::nullopt);
}

}  // namespace
}  // namespace lmx::proc
