// Who else can write, through the mode or an access list; what was walked is
// what runs; locks another user cannot hold.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/proc.h"
#include "tests/support/lock_holder.h"
#include "tests/support/other_user.h"
#include "tests/support/sandboxed_copy.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace lmx::proc {
namespace {
namespace fs = std::filesystem;
using test_support::kOtherUser;
using test_support::ScopedEnv;
using test_support::second_start_refused;

// An entry of a POSIX access list as the kernel keeps it in
// system.posix_acl_access.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;  // 4 read, 2 write, 1 run
  std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;

// Sets the access list `named` (named users and groups, in order) with the
// owner rwx, the owning group `group` (r-x), others r-x and the mask `mask`;
// false when the file system keeps no access lists.
bool set_acl(const fs::path& p, const std::vector<AclEntry>& named, std::uint16_t mask = 7,
             const char* list = "system.posix_acl_access", std::uint16_t group = 5) {
  std::vector<AclEntry> all{{kUserObj, 7, kNoId}};
  for (const AclEntry& e : named)
    if (e.tag == kUser) all.push_back(e);
  all.push_back({kGroupObj, group, kNoId});
  for (const AclEntry& e : named)
    if (e.tag == kGroup) all.push_back(e);
  all.push_back({kMask, mask, kNoId});
  all.push_back({kOther, 5, kNoId});
  std::string bytes(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(bytes.data(), &version, 4);
  for (const AclEntry& e : all) {
    char raw[8];
    std::memcpy(raw, &e.tag, 2);
    std::memcpy(raw + 2, &e.perm, 2);
    std::memcpy(raw + 4, &e.id, 4);
    bytes.append(raw, 8);
  }
  return ::setxattr(p.c_str(), list, bytes.data(), bytes.size(), 0) == 0;
}

void write_file(const fs::path& p, const std::string& content, mode_t mode) {
  std::ofstream(p) << content;
  ::chmod(p.c_str(), mode);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (bounded) for a file that another process writes.
bool wait_for_file(const fs::path& p) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && fs::equivalent(a, b, ec);
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// An entry of an access list that lets someone but the owner write shows
// as group write in the mode; it is another writer, named in the message,
// at every door: the program, the folders on its way, the work folder, the
// lock folder, the runtime folder and the bus folder. A list that lets
// nobody else write changes nothing.
TEST(Writers, AnAccessListThatLetsAnotherUserWriteIsSeenAndNamed) {
  test_support::TempDir dir("lmx-acl");
  // A user namespace that does not map the ids named takes no list naming them.
  if (!set_acl(dir.path(), {{kUser, 5, kOtherUser}}))
    GTEST_SKIP() << "no access lists on this file system, or none naming ids this user namespace does not map";
  ::chmod(dir.path().c_str(), 0755);
  struct Case {
    const char* name;
    std::vector<AclEntry> named;
    std::uint16_t mask;
    std::string writers;  // empty: nobody else can write
  };
  const std::vector<Case> cases = {
      {"a named user who can write", {{kUser, 7, kOtherUser}}, 7, "ユーザー " + std::to_string(kOtherUser)},
      {"a named group that can write", {{kGroup, 7, kOtherUser + 1}}, 7, "グループ " + std::to_string(kOtherUser + 1)},
      {"a named user who can only read", {{kUser, 5, kOtherUser}}, 5, ""},
      {"write held back by the mask", {{kUser, 7, kOtherUser}}, 5, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / std::to_string(++n);
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    write_file(folder / "Orrick", "#!/bin/sh\n", 0755);
    ASSERT_TRUE(set_acl(folder / "Orrick", c.named, c.mask));
    const Verdict program = file_trust(folder / "Orrick");
    EXPECT_EQ(program.ok(), c.writers.empty()) << distrust_text(program);
    if (!c.writers.empty()) {
      EXPECT_EQ(program.why, Distrust::open_to_others);
      EXPECT_NE(distrust_text(program).find(c.writers), std::string::npos) << distrust_text(program);
    }
    std::string refused;
    EXPECT_EQ(resolve_program(folder, "Orrick.exe", &refused).has_value(), c.writers.empty()) << refused;

    // The same list on the folder.
    write_file(folder / "Orrick", "#!/bin/sh\n", 0755);
    ::removexattr((folder / "Orrick").c_str(), "system.posix_acl_access");
    ASSERT_TRUE(set_acl(folder, c.named, c.mask));
    const Verdict work = work_folder_trust(folder);
    EXPECT_EQ(work.ok(), c.writers.empty()) << distrust_text(work);
    EXPECT_NE(distrust_text(work).find(c.writers), std::string::npos) << distrust_text(work);
    const Verdict in = file_trust(folder / "Orrick");
    EXPECT_EQ(in.ok(), c.writers.empty()) << distrust_text(in);
    if (!c.writers.empty()) {
      EXPECT_EQ(in.why, Distrust::in_open_folder);
    }
    EXPECT_EQ(is_own_folder(folder), c.writers.empty());
    {
      // A fallback folder is made in a temporary folder of the test's.
      fs::create_directory(folder / "tmp");
      ScopedEnv tmp("TMPDIR", (folder / "tmp").string());
      ScopedEnv runtime("XDG_RUNTIME_DIR", folder.string());
      EXPECT_EQ(same_folder(runtime_dir(), folder), c.writers.empty());
    }
    // As the home that holds the lock folder.
    ScopedEnv scope("LMX_LOCK_SCOPE", folder.string());
    std::string why;
    const fs::path lock = lock_folder(nullptr, &why);
    EXPECT_EQ(lock.empty(), !c.writers.empty()) << why;
    if (!c.writers.empty()) {
      EXPECT_NE(why.find(c.writers), std::string::npos) << why;
    }
  }

  // A folder whose default list lets another user write what is made in it
  // is no work folder; on the way to a program it changes nothing.
  const fs::path made = dir.path() / "made";
  fs::create_directory(made);
  ::chmod(made.c_str(), 0755);
  ASSERT_TRUE(set_acl(made, {{kUser, 7, kOtherUser}}, 7, "system.posix_acl_default"));
  const Verdict work = work_folder_trust(made);
  EXPECT_EQ(work.why, Distrust::open_to_others);
  EXPECT_NE(distrust_text(work).find("ユーザー " + std::to_string(kOtherUser)), std::string::npos) << distrust_text(work);
  write_file(made / "Orrick", "#!/bin/sh\n", 0755);
  EXPECT_TRUE(file_trust(made / "Orrick").ok()) << distrust_text(file_trust(made / "Orrick"));
}

// The owning group's entry of a folder's default list lets that group
// write what is made in it: the folder's group when it is setgid, the
// user's own otherwise. A group of others so is another writer, and the
// folder no work folder; the user's own group, or the mask, changes nothing.
TEST(Writers, TheGroupEntryOfADefaultListCountsForTheGroupFilesGet) {
  test_support::TempDir dir("lmx-team-acl");
  if (!set_acl(dir.path(), {})) GTEST_SKIP() << "no access lists on this file system";
  ::removexattr(dir.path().c_str(), "system.posix_acl_access");
  ::chmod(dir.path().c_str(), 0755);
  const bool root = test_support::can_switch_users();
  const gid_t team = root ? kOtherUser : ::getgid();
  // Whether the user's own group is his alone (for nobody it is not).
  const bool own_alone = other_writers(S_IWGRP, ::getuid(), ::getgid()).empty();
  struct Case {
    const char* name;
    mode_t mode;
    gid_t group;
    std::uint16_t entry, mask;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"setgid, a group of others, g::rwx", 02755, team, 7, 7, !root && own_alone},
      {"setgid, a group of others, held back by the mask", 02755, team, 7, 5, true},
      {"setgid, a group of others, g::r-x", 02755, team, 5, 7, true},
      {"setgid, the user's own group", 02755, ::getgid(), 7, 7, own_alone},
      {"not setgid: files get the user's own group", 0755, team, 7, 7, own_alone},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / std::to_string(++n);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), ::getuid(), c.group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    ASSERT_TRUE(set_acl(folder, {}, c.mask, "system.posix_acl_default", c.entry));
    const Verdict v = work_folder_trust(folder);
    EXPECT_EQ(v.ok(), c.taken) << distrust_text(v);
    if (!c.taken) {
      EXPECT_EQ(v.why, Distrust::open_to_others);
      EXPECT_NE(distrust_text(v).find(root ? "グループ " + std::to_string(team) : "グループ "), std::string::npos)
          << distrust_text(v);
    }
  }
}

// An access list longer than a page is read whole: a writer named in it is// An access list longer than a page is read whole: a writer named in it is
// seen, on the program and in the work folder's default list, never taken
// for no list at all.
TEST(Writers, AnAccessListLongerThanAPageIsReadWhole) {
  std::vector<AclEntry> named{{kUser, 7, kOtherUser}};
  for (std::uint32_t k = 0; k < 600; ++k) named.push_back({kUser, 4, 200000 + k});
  test_support::TempDir dir("lmx-big-acl");
  std::optional<test_support::TempDir> shm;
  fs::path base = dir.path();
  if (!set_acl(base, named)) {
    // ext4 keeps a page at most; tmpfs takes more.
    ScopedEnv tmp("TMPDIR", "/dev/shm");
    if (::access("/dev/shm", W_OK) == 0) shm.emplace("lmx-big-acl");
    if (!shm || !set_acl(shm->path(), named)) GTEST_SKIP() << "no file system here keeps access lists this long";
    base = shm->path();
  }
  ::removexattr(base.c_str(), "system.posix_acl_access");
  ::chmod(base.c_str(), 0755);
  const fs::path w = base / "W";
  fs::create_directory(w);
  ::chmod(w.c_str(), 0755);
  write_file(w / "Orrick", "#!/bin/sh\n", 0755);
  ASSERT_TRUE(set_acl(w / "Orrick", named));
  const std::string writer = "ユーザー " + std::to_string(kOtherUser);
  const Verdict program = file_trust(w / "Orrick");
  EXPECT_EQ(program.why, Distrust::open_to_others);
  EXPECT_NE(distrust_text(program).find(writer), std::string::npos) << distrust_text(program);
  ASSERT_TRUE(set_acl(w, named, 7, "system.posix_acl_default"));
  const Verdict work = work_folder_trust(w);
  EXPECT_EQ(work.why, Distrust::open_to_others);
  EXPECT_NE(distrust_text(work).find(writer), std::string::npos) << distrust_text(work);
}

// Runs `body` as the user `uid` in a child process; its exit status.
int as_user(uid_t uid, gid_t gid, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                    ::setresuid(uid, uid, uid) == 0 &&
                    // As the user's own programs are: its open files can be told.
                    ::prctl(PR_SET_DUMPABLE, 1) == 0 && body();
    ::_exit(ok ? 0 : 1);
  }
  // Bounded, so that a body that waits for ever fails the test.
  int status = 0;
  for (int i = 0; i < 6000 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder on the way the user may not pass is said to be one she cannot
// open, naming it, never that the path is no folder.
TEST(WalkedWay, AFolderTheUserCannotPassIsOneSheCannotOpen) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "a folder closed to the user needs another user";
  const test_support::TempDir top("lmx-closed");
  ::chmod(top.path().c_str(), 0755);
  const fs::path closed = top.path() / "closed", program = closed / "program";
  fs::create_directories(program);
  ASSERT_TRUE(test_support::give_to(closed, 0, 0700));
  if (!test_support::reaches(kOtherUser, top.path())) GTEST_SKIP() << "another user cannot pass to " << top.path();
  const int said = as_user(kOtherUser, kOtherUser, [&] {
    const Verdict v = program_folder_trust(program);
    const std::string text = distrust_text(v);
    std::fprintf(stderr, "%s\n", text.c_str());
    return v == Distrust::cannot_open && text == "途中のフォルダを開けません。（" + closed.string() + "）";
  });
  EXPECT_EQ(said, 0);
}

// A folder of root's that only root and the user's own group can write
// holds no other writer: the user is not "another" user.
TEST(Writers, TheUserIsNoOtherWriter) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  std::optional<std::pair<uid_t, gid_t>> user;
  ::setpwent();
  // A person's account where there is one, else a system account such as
  // daemon: any account with its own group serves.
  while (const passwd* pw = ::getpwent()) {
    if (pw->pw_uid == 0 || pw->pw_uid == test_support::kNobody) continue;
    if (!user || (user->first < 1000 && pw->pw_uid >= 1000)) user = {pw->pw_uid, pw->pw_gid};
  }
  ::endpwent();
  if (!user) GTEST_SKIP() << "no account to be";
  test_support::TempDir dir("lmx-team");
  ::chmod(dir.path().c_str(), 0755);
  const fs::path team = dir.path() / "team";
  fs::create_directory(team);
  ASSERT_EQ(::chown(team.c_str(), 0, user->second), 0);
  ASSERT_EQ(::chmod(team.c_str(), 0775), 0);
  write_file(team / "Orrick", "#!/bin/sh\n", 0755);
  EXPECT_EQ(as_user(user->first, user->second,
                    [&] {
                      const Verdict v = file_trust(team / "Orrick");
                      if (!v.ok()) std::fprintf(stderr, "%s\n", distrust_text(v).c_str());
                      return v.ok();
                    }),
            0);
}

// A name a settings file gives for a file of the program folder (the
// utility buttons' picture, say) stays in that folder: one from "/" or with
// a "." or ".." part is refused, with the words that say so, and never
// leads to a file outside.
TEST(ProgramFolderFile, ANameFromRootOrWithDotPartsIsRefused) {
  test_support::TempDir top("lmx-named");
  const fs::path folder = top.path() / "program", sub = folder / "sub";
  fs::create_directories(sub);
  ::chmod(folder.c_str(), 0755);
  ::chmod(sub.c_str(), 0755);
  write_file(top.path() / "outside.bmp", "x", 0644);
  write_file(sub / "pic.bmp", "x", 0644);
  const std::string from_root = "プログラムフォルダの中の名前ではありません。";
  const std::string dots = "名前に「.」か「..」があります。";
  const struct {
    std::string name;
    std::string said;  // empty: taken
  } cases[] = {
      {"sub/pic.bmp", ""},
      {"../outside.bmp", dots},
      {"sub/../../outside.bmp", dots},
      {"sub/../sub/pic.bmp", dots},
      {"./sub/pic.bmp", dots},
      {"sub/./pic.bmp", dots},
      {"..", dots},
      {".", dots},
      {(top.path() / "outside.bmp").string(), from_root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refused;
    const fs::path file = program_folder_file(folder, c.name, &refused);
    if (c.said.empty()) {
      EXPECT_EQ(file, sub / "pic.bmp") << refused;
      continue;
    }
    EXPECT_TRUE(file.empty()) << file;
    const std::string named = c.name[0] == '/' ? c.name : folder.string() + "/" + c.name;
    EXPECT_EQ(refused, named + "\r\n" + c.said);
  }
}

// A path with ".." after a link is what the kernel makes of it, not what
// the text seems to say: "aL/../W" with aL leading to deep/A is deep/W.
// What was checked is what runs, and a link program takes its folder from
// the folder it was started in, not from the text it was started by.
TEST(WalkedWay, AParentAfterALinkNeverLeadsElsewhere) {
  test_support::TempDir dir("lmx-up");
  const fs::path base = dir.path();
  fs::create_directories(base / "mine" / "deep" / "A");
  fs::create_directories(base / "mine" / "deep" / "W");
  fs::create_directories(base / "W");
  fs::create_directory_symlink(base / "mine" / "deep" / "A", base / "aL");
  const fs::path out = base / "ran.txt";
  write_file(base / "mine" / "deep" / "W" / "Orrick", "#!/bin/sh\necho mine > \"$LMX_TEST_OUT\"\n", 0755);
  write_file(base / "W" / "Orrick", "#!/bin/sh\necho other > \"$LMX_TEST_OUT\"\n", 0755);
  if (test_support::can_switch_users()) {
    ASSERT_TRUE(test_support::give_to(base / "W", kOtherUser, 0755));
    ASSERT_TRUE(test_support::give_to(base / "W" / "Orrick", kOtherUser, 0755));
  }
  const fs::path way = base / "aL" / ".." / "W";

  // The program: run as the one checked, or refused with a reason.
  {
    ScopedEnv env("LMX_TEST_OUT", out.string());
    std::string error;
    if (start_program(way / "Orrick", {}, base / "mine" / "deep" / "W", &error)) {
      ASSERT_TRUE(wait_for_file(out));
      for (int i = 0; i < 500 && read_file(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(read_file(out), "mine\n");
      fs::remove(out);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // The work folder: the one the kernel reaches, or refused.
  const Verdict w = work_folder_trust(way);
  if (w.ok()) {
    EXPECT_TRUE(hold_work_folder(way).ok());
  } else {
    EXPECT_FALSE(distrust_text(w).empty());
  }

  // A link program started through such a text from its folder.
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::remove(base / "mine" / "deep" / "W" / "Orrick");
  fs::create_symlink(exe, base / "mine" / "deep" / "W" / "Orrick");
  const fs::path told = base / "program_dir.txt";
  ScopedEnv child("LMX_PROC_TEST_PROGRAM_DIR_OUT", told.string());
  ASSERT_TRUE(start_program("/bin/sh", {"-c", "exec \"$0\"", (way / "Orrick").string()}, base / "mine" / "deep" / "W"));
  ASSERT_TRUE(wait_for_file(told));
  std::istringstream lines(read_file(told));
  std::string program, started;
  std::getline(lines, program);
  std::getline(lines, started);
  EXPECT_TRUE(same_folder(started, base / "mine" / "deep" / "W")) << started;
}

// The bus and runtime folders are judged by the whole way to them, as the
// work folder is: a folder of the user's closed to others is not his own
// below a folder anybody can write, nor when named through a link and "..".
TEST(WalkedWay, TheBusAndRuntimeFoldersAreJudgedByTheirWholeWay) {
  test_support::TempDir dir("lmx-bus-way");
  ::chmod(dir.path().c_str(), 0755);
  const fs::path base = dir.path();
  fs::create_directories(base / "open" / "bus");
  ::chmod((base / "open").c_str(), 0777);
  fs::create_directories(base / "mine" / "deep" / "A");
  fs::create_directories(base / "mine" / "deep" / "W");
  fs::create_directories(base / "W");
  fs::create_directory_symlink(base / "mine" / "deep" / "A", base / "aL");
  fs::create_directory(base / "tmp");
  ScopedEnv tmp("TMPDIR", (base / "tmp").string());
  for (const fs::path& p : {base / "open" / "bus", base / "aL" / ".." / "W", base / "mine" / "deep" / "W"}) {
    SCOPED_TRACE(p.string());
    const bool own = p == base / "mine" / "deep" / "W";
    ::chmod(p.c_str(), 0700);
    EXPECT_EQ(is_own_folder(p), own);
    EXPECT_EQ(is_own_folder(p, false), own);
    ScopedEnv runtime("XDG_RUNTIME_DIR", p.string());
    EXPECT_EQ(same_folder(runtime_dir(), p), own);
  }
}

// A lock scope of the test's own, in a folder other users may pass, and
// the user's lock folder in it (empty, the test failed, when it cannot be
// had).
class OwnLockScope {
 public:
  explicit OwnLockScope(const char* tag) : dir_(tag), scope_("LMX_LOCK_SCOPE", dir_.path().string()) {
    ::chmod(dir_.path().c_str(), 0755);
    std::string why;
    folder_ = lock_folder(nullptr, &why);
    EXPECT_FALSE(folder_.empty()) << why;
  }
  const fs::path& folder() const { return folder_; }

 private:
  test_support::TempDir dir_;
  ScopedEnv scope_;
  fs::path folder_;
};

// Lock files that were left open to others (modes opened by hand) may be
// held by another user, even after the modes are closed again: the user's
// start still takes its lock, the files end up 0600 in a folder closed to
// everybody, and a second start of the user's own is still refused.
TEST(InstanceLock, ALockFileAnotherUserHoldsNeverKeepsTheUserOut) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  const OwnLockScope scope("lmx-held");
  const fs::path folder = scope.folder();
  ASSERT_FALSE(folder.empty());
  for (const bool closed_again : {false, true}) {
    SCOPED_TRACE(closed_again ? "modes closed again" : "modes left open");
    const fs::path file = folder / lock_file_name("Lumarex6");
    fs::remove(file);
    write_file(file, "", 0644);
    ::chmod(folder.c_str(), 0755);
    test_support::LockHeldAs other(file, kOtherUser);
    ASSERT_TRUE(other.held());
    if (closed_again) {
      ::chmod(file.c_str(), 0600);
      ::chmod(folder.c_str(), 0700);
    }
    InstanceLock lock;
    EXPECT_TRUE(lock.acquire("Lumarex6")) << lock.error();
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_TRUE(second_start_refused("Lumarex6"));
  }
}


// A copy of the user's program (another process) that holds the lock
// `name` until the object goes; inode() is the file it holds, 0 when it took
// no lock.
class CopyHolding {
 public:
  explicit CopyHolding(const std::string& name)
      : child_([&] {
          static InstanceLock lock;  // held until the process ends
          struct stat st {};
          const bool held = lock.acquire(name) && ::stat((lock_folder() / lock_file_name(name)).c_str(), &st) == 0;
          return held ? std::to_string(st.st_ino) : std::string("0");
        }) {}
  ino_t inode() const { return static_cast<ino_t>(std::strtoull(child_.report().c_str(), nullptr, 10)); }

 private:
  test_support::HeldChild child_;
};

// Another user who kept a descriptor of the user's lock file (from a time
// its modes were open) and takes a lock of another kind through it, a
// POSIX or an OFD read lock, or merely keeps it open: nothing of that keeps
// the user's own lock from being taken, so it proves no holder. The user's
// second start is still refused as another copy, and the first copy keeps
// its lock: the file under the name stays the one it holds.
TEST(InstanceLock, ALockOfAnotherKindNeverSwitchesTheOneCopyRuleOff) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  const OwnLockScope scope("lmx-kinds");
  const fs::path folder = scope.folder();
  ASSERT_FALSE(folder.empty());
  const fs::path file = folder / lock_file_name("Lumarex6");
  using test_support::LockKind;
  const std::pair<const char*, std::vector<LockKind>> cases[] = {
      {"a POSIX read lock", {LockKind::posix_read}},
      {"an OFD read lock", {LockKind::ofd_read}},
      {"both", {LockKind::posix_read, LockKind::ofd_read}},
      {"a descriptor kept open", {LockKind::open_only}},
  };
  for (const auto& [name, kinds] : cases) {
    SCOPED_TRACE(name);
    const CopyHolding first("Lumarex6");
    ASSERT_NE(first.inode(), 0u);
    ::chmod(folder.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    std::vector<std::unique_ptr<test_support::LockHeldAs>> his;
    for (const LockKind kind : kinds) {
      his.push_back(std::make_unique<test_support::LockHeldAs>(file, kOtherUser, kind));
      ASSERT_TRUE(his.back()->held());
    }
    ::chmod(file.c_str(), 0600);
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(second_start_refused("Lumarex6"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, first.inode()) << "the first copy lost its lock";
    EXPECT_TRUE(second_start_refused("Lumarex6"));
  }
}

// Another user with a descriptor he kept of the user's lock file takes a
// flock through it from a process whose number he then lets the system give
// again (the numbers go round within a second), so that the lock list names
// the user's next start as its holder: that start still takes its lock, for
// the number proves nothing, only the descriptor it holds by. A second start
// of the user's own is refused as before.
TEST(InstanceLock, AHolderNamedByTheStartsOwnNumberIsNotTakenForItself) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  const OwnLockScope scope("lmx-number");
  const fs::path folder = scope.folder();
  ASSERT_FALSE(folder.empty());
  const fs::path file = folder / lock_file_name("Lumarex6");
  write_file(file, "", 0600);
  int release[2], switched[2];
  ASSERT_EQ(::pipe(release), 0);
  ASSERT_EQ(::pipe(switched), 0);
  const pid_t start = ::fork();
  ASSERT_GE(start, 0);
  if (start == 0) {
    // The lock list names this process; the descriptor goes to his process,
    // which this one lets go and waits for once it has tried its lock.
    const int his = ::open(file.c_str(), O_RDONLY);
    if (his < 0 || ::flock(his, LOCK_EX) != 0) ::_exit(2);
    const pid_t holder = ::fork();
    if (holder == 0) {
      ::close(release[1]);
      char c = 's';
      const bool as_his = ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                          ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
      [[maybe_unused]] ssize_t n = ::write(switched[1], &c, 1);
      n = ::read(release[0], &c, 1);
      ::_exit(as_his ? 0 : 1);
    }
    ::close(his);
    ::close(release[0]);
    // Once the holder is his.
    char c;
    ::close(switched[1]);
    if (::read(switched[0], &c, 1) != 1) ::_exit(5);
    InstanceLock lock;
    const bool taken = lock.acquire("Lumarex6");
    ::close(release[1]);
    int held = 0;
    if (holder < 0 || ::waitpid(holder, &held, 0) != holder) ::_exit(6);
    ::_exit(taken ? 0 : lock.error().empty() ? 3 : 4);
  }
  ::close(release[0]);
  ::close(release[1]);
  ::close(switched[0]);
  ::close(switched[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(start, &status, 0), start);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " (3: refused as running)";
  EXPECT_FALSE(test_support::process_owners().count(kOtherUser)) << "his process outlived the test";
  const CopyHolding first("Lumarex6");
  ASSERT_NE(first.inode(), 0u);
  EXPECT_TRUE(second_start_refused("Lumarex6"));
}


// Whatever but the user's own file stands under a lock's name (a pipe, a
// folder with another user's files in it, a link, left while others could
// write the lock folder) is moved aside in the user's closed folder: the
// start neither waits nor is refused for it, and a second start of the
// user's own is still refused.
TEST(InstanceLock, WhatIsNoFileOfTheUsersUnderTheLockNameIsMovedAside) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  const uid_t user = kOtherUser + 1;
  test_support::TempDir dir("lmx-planted");
  ::chmod(dir.path().c_str(), 0755);
  ScopedEnv scope("LMX_LOCK_SCOPE", dir.path().string());
  const fs::path folder = dir.path() / std::to_string(user);
  const auto his = [](const fs::path& p) { return ::lchown(p.c_str(), kOtherUser, kOtherUser) == 0; };
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> plant;
  };
  const std::vector<Case> cases = {
      {"his pipe", [&](const fs::path& f) { return ::mkfifo(f.c_str(), 0666) == 0 && his(f); }},
      {"the user's own pipe",
       [&](const fs::path& f) { return ::mkfifo(f.c_str(), 0600) == 0 && ::lchown(f.c_str(), user, user) == 0; }},
      {"his folder with his file in it",
       [&](const fs::path& f) {
         fs::create_directory(f);
         write_file(f / "x", "", 0644);
         ::chmod(f.c_str(), 0755);
         return his(f / "x") && his(f);
       }},
      {"his link", [&](const fs::path& f) { return ::symlink(dir.path().c_str(), f.c_str()) == 0 && his(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    ::chmod(folder.c_str(), 0700);
    const fs::path file = folder / lock_file_name("Lumarex6");
    ASSERT_TRUE(c.plant(file));
    const int taken = as_user(user, user, [&] {
      InstanceLock lock;
      if (!lock.acquire("Lumarex6")) {
        std::fprintf(stderr, "%s\n", lock.error().c_str());
        return false;
      }
      struct stat st {};
      return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user &&
             (st.st_mode & 07777) == 0600 && second_start_refused("Lumarex6");
    });
    EXPECT_EQ(taken, 0) << (taken < 0 ? "the start waited" : "refused, or no lock file of the user's");
  }
}

// Her programs lie in a shared folder others can write: sticky, open to all
// (as /tmp) or to a group of others (1775: the group shows as the overflow
// group in a sandbox, as root's own does); another account puts a script of
// his there under a program's name and a settings file. Started by her in a
// sandbox of hers (a user namespace, where his files and root's show as the
// overflow owner alike), her copy takes neither, as outside: his script is
// neither run nor copied, his file not read; her own are.
TEST(UsersSandbox, AnotherUsersFileInASharedProgramFolderIsNeverHers) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "a second account needs root";
  const uid_t her = kOtherUser, him = kOtherUser + 1;
  const test_support::TempDir top("lmx-shared", test_support::kSandboxTemp);
  ASSERT_TRUE(test_support::give_to(top.path(), her, 0755));
  if (!test_support::reaches(her, top.path())) GTEST_SKIP() << "another user cannot pass to " << top.path();
  // The group of the 1775 folder: one the system does not know, taken as
  // others outside (as a group of the two accounts is).
  const struct {
    const char* what;
    mode_t mode;
    gid_t group;
  } kinds[] = {{"open to all", 01777, 0}, {"open to a group", 01775, static_cast<gid_t>(him)}};
  // In a sandbox his file shows with the owner root's show too: the words
  // say what the program can know there.
  const std::string his = distrust_text(Distrust::foreign_owner), unknown = distrust_text(Distrust::unknown_owner);
  std::string skipped;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const fs::path shared = top.path() / (kind.mode == 01777 ? "all" : "group");
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, kind.group), 0);
    ASSERT_EQ(::chmod(shared.c_str(), kind.mode), 0);
    ASSERT_TRUE(test_support::put_judge(shared, her, 0755));
    write_file(shared / "Orrick", "#!/bin/sh\n", 0755);
    write_file(shared / "Draxel", "#!/bin/sh\necho his\n", 0755);
    write_file(shared / "CADLINK.INI", "his\n", 0644);
    ASSERT_TRUE(test_support::give_to(shared / "Orrick", her, 0755));
    ASSERT_TRUE(test_support::give_to(shared / "Draxel", him, 0755));
    ASSERT_TRUE(test_support::give_to(shared / "CADLINK.INI", him, 0644));
    for (const test_support::Sandbox& box : test_support::user_sandboxes()) {
      SCOPED_TRACE(box.what);
      std::string why;
      const std::string said =
          test_support::judged_by_copy(shared, her, box, {"DRAXEL.EXE", "Draxel", "CADLINK.INI", "Orrick"}, why);
      if (said.empty()) {
        skipped += "\n" + why;
        continue;
      }
      const std::string refused = box.wrapper.empty() ? his : unknown;
      EXPECT_EQ(test_support::judged_line(said, "DRAXEL.EXE", "run"), refused) << said;
      EXPECT_EQ(test_support::judged_line(said, "Draxel", "read"), refused) << said;
      EXPECT_EQ(test_support::judged_line(said, "CADLINK.INI", "read"), refused) << said;
      EXPECT_EQ(test_support::judged_line(said, "Orrick", "run"), "ok") << said;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not every sandbox can be made here:" << skipped;
}

// Root installs the programs under umask 002: the program folder and its
// files are writable by the group root. In a sandbox of hers that group
// shows as the overflow group, which is no group of named members (the
// system's group of that number is another): it is the system's there, as
// its owner is, and the folder and its files are taken as outside.
TEST(UsersSandbox, TheOverflowGroupOfARootInstallIsTheSystems) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "a program folder of root's needs root";
  const uid_t her = kOtherUser;
  const test_support::TempDir top("lmx-install", test_support::kSandboxTemp);
  ASSERT_TRUE(test_support::give_to(top.path(), her, 0755));
  if (!test_support::reaches(her, top.path())) GTEST_SKIP() << "another user cannot pass to " << top.path();
  const fs::path program = top.path() / "program";
  fs::create_directory(program);
  ASSERT_TRUE(test_support::give_to(program, 0, 0775));
  ASSERT_TRUE(test_support::put_judge(program, 0, 0775));
  write_file(program / "Orrick", "#!/bin/sh\n", 0775);
  write_file(program / "CADLINK.INI", "\n", 0664);
  std::string skipped;
  for (const test_support::Sandbox& box : test_support::user_sandboxes()) {
    SCOPED_TRACE(box.what);
    std::string why;
    const std::string said = test_support::judged_by_copy(program, her, box, {"Orrick", "CADLINK.INI"}, why);
    if (said.empty()) {
      skipped += "\n" + why;
      continue;
    }
    EXPECT_EQ(test_support::judged_line(said, "folder"), "ok") << said;
    EXPECT_EQ(test_support::judged_line(said, "Orrick", "run"), "ok") << said;
    EXPECT_EQ(test_support::judged_line(said, "CADLINK.INI", "read"), "ok") << said;
    EXPECT_EQ(said.find("nogroup"), std::string::npos) << said;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not every sandbox can be made here:" << skipped;
}

// A link root made on the way to her folders (her home reached through
// it, say): taken outside; in a sandbox of hers it shows the overflow owner,
// as one another user made would, and is refused with words that say so,
// not that another user made it.
TEST(UsersSandbox, ALinkRootMadeIsRefusedInASandboxAsOneWhoseMakerIsHidden) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "a link of root's beside her folders needs root";
  const uid_t her = kOtherUser;
  const test_support::TempDir top("lmx-linked", test_support::kSandboxTemp);
  ASSERT_TRUE(test_support::give_to(top.path(), her, 0755));
  if (!test_support::reaches(her, top.path())) GTEST_SKIP() << "another user cannot pass to " << top.path();
  const fs::path real = top.path() / "realhomes", mine = real / "mine", link = top.path() / "hl";
  fs::create_directories(mine);
  ASSERT_TRUE(test_support::give_to(real, 0, 0755));
  ASSERT_TRUE(test_support::give_to(mine, her, 0755));
  ASSERT_TRUE(test_support::put_judge(mine, her, 0755));
  fs::create_directory_symlink("realhomes", link);
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  Verdict hidden = Distrust::unknown_link;
  hidden.at = link;
  std::string skipped;
  for (const test_support::Sandbox& box : test_support::user_sandboxes()) {
    SCOPED_TRACE(box.what);
    std::string why;
    const std::string said = test_support::judged_by_copy(mine, her, box, {}, why, {link / "mine"});
    if (said.empty()) {
      skipped += "\n" + why;
      continue;
    }
    EXPECT_EQ(test_support::judged_line(said, "way"), box.wrapper.empty() ? "ok" : distrust_text(hidden)) << said;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not every sandbox can be made here:" << skipped;
}

// In a sandbox of hers root's files show with the overflow owner, as those
// of every account it does not map. The system's program folders (those of
// its PATH, the way to them, and /bin and /sbin as the links of a merged
// /usr) are the system's there all the same: /bin/sh runs, a tool is found
// on PATH and a program she starts keeps /usr/bin. Nothing else is taken so:
// folders and a link of root's elsewhere named as those, nor a file of
// another account in a folder of hers.
TEST(UsersSandbox, TheSystemsProgramFoldersAreTheSystems) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "another account's file needs root";
  if (::access("/bin/sh", X_OK) != 0 || ::access("/usr/bin/sh", X_OK) != 0)
    GTEST_SKIP() << "no /bin/sh or /usr/bin/sh here";
  const uid_t her = kOtherUser, him = kOtherUser + 1;
  const test_support::TempDir top("lmx-system", test_support::kSandboxTemp);
  ASSERT_TRUE(test_support::give_to(top.path(), her, 0755));
  if (!test_support::reaches(her, top.path())) GTEST_SKIP() << "another user cannot pass to " << top.path();
  const fs::path program = top.path() / "program", usr = top.path() / "usr", mine = top.path() / "mine";
  fs::create_directories(usr / "bin");
  fs::create_directories(program);
  fs::create_directories(mine);
  ASSERT_TRUE(test_support::give_to(program, her, 0755));
  ASSERT_TRUE(test_support::put_judge(program, her, 0755));
  ASSERT_TRUE(test_support::give_to(usr, 0, 0755));
  ASSERT_TRUE(test_support::give_to(usr / "bin", 0, 0755));
  write_file(usr / "bin" / "tool", "#!/bin/sh\n", 0755);
  fs::create_directory_symlink("usr/bin", top.path() / "bin");
  ASSERT_EQ(::lchown((top.path() / "bin").c_str(), 0, 0), 0);
  ASSERT_TRUE(test_support::give_to(mine, her, 0755));
  write_file(mine / "tool", "#!/bin/sh\n", 0755);
  ASSERT_TRUE(test_support::give_to(mine / "tool", him, 0755));
  Verdict root_link = Distrust::unknown_link, root_folder = Distrust::unknown_owner;
  root_link.at = top.path() / "bin";
  root_folder.at = usr;
  const struct {
    fs::path file;
    std::string outside, inside;
  } rows[] = {
      {"/bin/sh", "ok", "ok"},
      {"/usr/bin/sh", "ok", "ok"},
      {top.path() / "bin" / "tool", "ok", distrust_text(root_link)},
      {usr / "bin" / "tool", "ok", distrust_text(root_folder)},
      {mine / "tool", distrust_text(Distrust::foreign_owner), distrust_text(Distrust::unknown_owner)},
  };
  std::string files;
  for (const auto& row : rows) files += row.file.string() + "\n";
  const std::vector<std::string> env = {"LMX_JUDGE_FILES=" + files, "LMX_JUDGE_RUN=/bin/sh",
                                        "LMX_JUDGE_PATH=/bin:/usr/bin", "LMX_JUDGE_FIND=sh",
                                        "LMX_JUDGE_KEEPS=/bin\n/usr/bin"};
  std::string skipped;
  for (const test_support::Sandbox& box : test_support::user_sandboxes()) {
    SCOPED_TRACE(box.what);
    std::string why;
    const std::string said = test_support::judged_by_copy(program, her, box, {}, why, {}, env);
    if (said.empty()) {
      skipped += "\n" + why;
      continue;
    }
    for (const auto& row : rows) {
      const std::string& expected = box.wrapper.empty() ? row.outside : row.inside;
      EXPECT_EQ(test_support::judged_line(said, "file " + row.file.string()), expected) << said;
    }
    EXPECT_EQ(test_support::judged_line(said, "ran /bin/sh"), "7") << said;
    EXPECT_EQ(test_support::judged_line(said, "found sh"), "/bin/sh") << said;
    EXPECT_EQ(test_support::judged_line(said, "keeps /bin"), "yes") << said;
    EXPECT_EQ(test_support::judged_line(said, "keeps /usr/bin"), "yes") << said;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not every sandbox can be made here:" << skipped;
}

// A system program folder a group of the machine can write (a staff group's
// /usr/local/games) is open to others in her sandbox as outside it: that
// group shows there as the overflow group, which is never the system's on
// those folders, and his program in it is neither taken nor found.
TEST(UsersSandbox, AGroupWritingASystemProgramFolderMakesItOpenToOthers) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "another account's file needs root";
  if (!fs::is_directory("/usr/local/games")) GTEST_SKIP() << "no /usr/local/games here to stand in for";
  const uid_t her = kOtherUser, him = kOtherUser + 1;
  const gid_t staff = kOtherUser + 2;
  const test_support::TempDir top("lmx-staff", test_support::kSandboxTemp);
  ASSERT_TRUE(test_support::give_to(top.path(), her, 0755));
  if (!test_support::reaches(her, top.path())) GTEST_SKIP() << "another user cannot pass to " << top.path();
  const fs::path program = top.path() / "program", games = top.path() / "games";
  fs::create_directories(program);
  fs::create_directories(games);
  ASSERT_TRUE(test_support::give_to(program, her, 0755));
  ASSERT_TRUE(test_support::put_judge(program, her, 0755));
  ASSERT_EQ(::chown(games.c_str(), 0, staff), 0);
  ASSERT_EQ(::chmod(games.c_str(), 02775), 0);
  write_file(games / "tool", "#!/bin/sh\n", 0755);
  ASSERT_TRUE(test_support::give_to(games / "tool", him, 0755));
  const std::vector<std::string> env = {"LMX_JUDGE_FILES=/usr/local/games/tool\n",
                                        "LMX_JUDGE_PATH=/usr/local/games:/usr/bin", "LMX_JUDGE_FIND=tool"};
  // Her own sandbox shows that folder in place of the machine's.
  const test_support::Sandbox box{"bwrap --unshare-user --unshare-pid, the folder at /usr/local/games",
                                  {"bwrap", "--unshare-user", "--unshare-pid", "--bind", "/", "/", "--dev", "/dev",
                                   "--proc", "/proc", "--bind", games.string(), "/usr/local/games"}};
  std::string why;
  const std::string said = test_support::judged_by_copy(program, her, box, {}, why, {}, env);
  if (said.empty()) GTEST_SKIP() << why;
  EXPECT_NE(test_support::judged_line(said, "file /usr/local/games/tool"), "ok") << said;
  EXPECT_NE(test_support::judged_line(said, "found tool"), "/usr/local/games/tool") << said;
}

}  // namespace
}  // namespace lmx::proc
