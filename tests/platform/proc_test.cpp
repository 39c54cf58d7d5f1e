#include "platform/proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/text.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"

namespace lmx::proc {
namespace {
namespace fs = std::filesystem;

// Started again as a child of the tests below: writes program_dir() and
// start_dir() to the file named by the environment and ends before the
// tests run.
// So also for the runtime folder it finds (with every link followed).
[[maybe_unused]] const bool child_mode = [] {
  const char* out = std::getenv("LMX_PROC_TEST_PROGRAM_DIR_OUT");
  const char* runtime = std::getenv("LMX_PROC_TEST_RUNTIME_OUT");
  if (!out && !runtime) return false;
  std::error_code ec;
  if (out)
    std::ofstream(std::string(out) + ".part") << program_dir().string() << '\n' << start_dir().string() << '\n';
  else
    std::ofstream(std::string(runtime) + ".part") << fs::canonical(runtime_dir(), ec).string() << '\n';
  if (!out) out = runtime;
  std::rename((std::string(out) + ".part").c_str(), out);
  std::_Exit(0);
}();

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/lmx-proc-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using test_support::ScopedEnv;

void write_file(const fs::path& p, const std::string& content, bool executable) {
  std::ofstream(p) << content;
  fs::permissions(p, executable ? fs::perms(0755) : fs::perms(0644));
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether both paths lead to one folder.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && fs::equivalent(a, b, ec);
}

// Waits (bounded) for a file that another process writes.
bool wait_for_file(const fs::path& p) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ResolveProgram, MatchesWindowsNamesIgnoringCaseAndExe) {
  struct Case {
    std::vector<std::pair<std::string, bool>> files;  // name, executable
    std::string asked;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases = {
      {{{"Orrick", true}}, "Orrick.exe", "Orrick"},
      {{{"orrick", true}}, "Orrick.exe", "orrick"},
      {{{"ORRICK.EXE", true}}, "Orrick.exe", "ORRICK.EXE"},
      {{{"Orrick.exe", true}}, "Orrick.exe", "Orrick.exe"},
      {{{"Orrick.exe", true}}, "ORRICK", "Orrick.exe"},
      {{{"Fennick0", true}}, "fennick0.Exe", "Fennick0"},
      // The installed form (without ".exe") wins when several files would do.
      {{{"Orrick", true}, {"Orrick.exe", true}, {"orrick.exe", true}}, "Orrick.exe", "Orrick"},
      {{{"ORRICK", true}, {"ORRICK.EXE", true}}, "ORRICK.EXE", "ORRICK"},
      {{{"Orrick.exe", true}, {"orrick.exe", true}}, "Orrick.exe", "Orrick.exe"},
      {{{"orrick", true}, {"Orrick", true}}, "Orrick.exe", "Orrick"},
      // Only executable files count.
      {{{"Orrick", false}}, "Orrick.exe", std::nullopt},
      {{{"Orrick", false}, {"ORRICK.EXE", true}}, "Orrick.exe", "ORRICK.EXE"},
      // Near names and unsafe names find nothing.
      {{{"Orrick.exe.bak", true}, {"Orrick2", true}}, "Orrick.exe", std::nullopt},
      {{{"Orrick", true}}, "../Orrick", std::nullopt},
      {{{"Orrick", true}}, "", std::nullopt},
      {{{"x", true}}, ".exe", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, exec] : c.files) write_file(dir.path() / name, "#!/bin/sh\n", exec);
    const auto found = resolve_program(dir.path(), c.asked);
    SCOPED_TRACE(c.asked);
    if (c.found) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, dir.path() / *c.found);
    } else {
      EXPECT_FALSE(found.has_value()) << *found;
    }
  }

  TempDir dir;
  fs::create_directory(dir.path() / "Orrick");  // a folder is no program
  EXPECT_FALSE(resolve_program(dir.path(), "Orrick.exe"));
  write_file(dir.path() / "real", "#!/bin/sh\n", true);
  fs::create_symlink(dir.path() / "real", dir.path() / "QUENBY.exe");
  EXPECT_EQ(resolve_program(dir.path(), "Quenby.exe"), dir.path() / "QUENBY.exe");
  EXPECT_FALSE(resolve_program(dir.path() / "missing", "Quenby.exe"));
}

// Only files of this user or root that nobody else can write, in folders
// nobody else can write (or sticky ones), are taken; one passed over is
// named with why when nothing is taken.
TEST(ResolveProgram, TakesOnlyTheUsersOrRootsOwnPrograms) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
  const uid_t kOther = test_support::kOtherUser;
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, uid_t, mode_t>> files;  // name, owner, mode
    mode_t folder_mode;
    std::optional<std::string> found;
    std::string why;  // of the one passed over, when nothing is found
  };
  const uid_t me = ::getuid();
  const std::vector<Case> cases = {
      {"the installed file beside one another user added", {{"Orrick", me, 0755}, {"ORRICK.EXE", kOther, 0755}}, 0755,
       "Orrick", ""},
      {"only another user's", {{"ORRICK.EXE", kOther, 0755}}, 01777, std::nullopt, "他のユーザーのものです。"},
      {"writable by others", {{"Orrick", me, 0777}}, 0755, std::nullopt, "他のユーザーも書き込めます。"},
      {"writable by the user's private group", {{"Orrick", me, 0775}}, 0755, "Orrick", ""},
      {"in a folder others can write", {{"Orrick", me, 0755}}, 0777, std::nullopt,
       "他のユーザーも書き込めるフォルダにあります。"},
      {"in a sticky folder", {{"Orrick", me, 0755}}, 01777, "Orrick", ""},
      {"root's", {{"Orrick", 0, 0755}}, 0755, "Orrick", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path() / "app";
    fs::create_directory(folder);
    for (const auto& [name, uid, mode] : c.files) {
      write_file(folder / name, "#!/bin/sh\n", true);
      ASSERT_TRUE(test_support::give_to(folder / name, uid, mode));
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    std::string why;
    const auto found = resolve_program(folder, "Orrick.exe", &why);
    if (c.found) {
      EXPECT_EQ(found, folder / *c.found);
    } else {
      EXPECT_FALSE(found.has_value()) << *found;
      EXPECT_NE(why.find(folder.string()), std::string::npos) << why;
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }

  // Links: another user's is not followed; one of this user's is judged by
  // where it lies and by the file it leads to.
  TempDir dir;
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  write_file(open / "real", "#!/bin/sh\n", true);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const fs::path closed = dir.path() / "closed";
  fs::create_directory(closed);
  write_file(closed / "real", "#!/bin/sh\n", true);
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  fs::create_symlink(closed / "real", work / "Quenby");
  EXPECT_EQ(resolve_program(work, "Quenby.exe"), work / "Quenby");
  EXPECT_EQ(file_trust(open / "real"), Distrust::in_open_folder);
  fs::remove(work / "Quenby");
  fs::create_symlink(open / "real", work / "Quenby");
  EXPECT_EQ(file_trust(work / "Quenby"), Distrust::in_open_folder);
  fs::remove(work / "Quenby");
  fs::create_symlink(closed / "real", work / "Quenby");
  ASSERT_EQ(::lchown((work / "Quenby").c_str(), kOther, kOther), 0);
  EXPECT_EQ(file_trust(work / "Quenby"), Distrust::foreign_link);
  EXPECT_FALSE(resolve_program(work, "Quenby.exe"));
}

// A user whose group holds nobody else (root's here) may have files and
// folders his group can write; a group that holds another user, one the
// system does not know, and "others" may not. The message names who else
// can write.
TEST(FileTrust, TheOwnersPrivateGroupCountsAsHis) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to other groups needs root";
  const uid_t me = ::getuid();
  const gid_t own = ::getgid();
  // A group another user has as his primary group, and one that lists
  // another user as a member, when the system has them.
  std::optional<std::pair<gid_t, std::string>> primary, listed;
  ::setpwent();
  while (const passwd* pw = ::getpwent())
    if (!primary && pw->pw_uid != me && pw->pw_gid != own) primary = {pw->pw_gid, pw->pw_name};
  ::endpwent();
  ::setgrent();
  while (const group* gr = ::getgrent())
    if (!listed && gr->gr_gid != own && gr->gr_mem && gr->gr_mem[0]) listed = {gr->gr_gid, gr->gr_mem[0]};
  ::endgrent();

  struct Case {
    const char* name;
    std::optional<gid_t> group;  // none: no such group on this system
    mode_t file_mode, folder_mode;
    Distrust why;
    std::string writers;  // a part of the writers named
  };
  const std::vector<Case> cases = {
      {"the owner's private group", own, 0775, 0775, Distrust::none, ""},
      {"everybody", own, 0757, 0755, Distrust::open_to_others, "すべてのユーザー"},
      {"a group another user has as his own", primary ? std::optional(primary->first) : std::nullopt, 0775, 0755,
       Distrust::open_to_others, primary ? primary->second : ""},
      {"a group listing another user", listed ? std::optional(listed->first) : std::nullopt, 0775, 0755,
       Distrust::open_to_others, listed ? listed->second : ""},
      {"a group the system does not know", test_support::kOtherUser, 0775, 0755, Distrust::open_to_others,
       "グループ " + std::to_string(test_support::kOtherUser)},
      {"a folder another user's group can write", test_support::kOtherUser, 0755, 0775, Distrust::in_open_folder,
       "グループ " + std::to_string(test_support::kOtherUser)},
  };
  for (const Case& c : cases) {
    if (!c.group) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path() / "app";
    fs::create_directory(folder);
    write_file(folder / "Orrick", "#!/bin/sh\n", true);
    const bool folder_shared = c.why == Distrust::in_open_folder;
    ASSERT_EQ(::chown((folder / "Orrick").c_str(), me, folder_shared ? own : *c.group), 0);
    ASSERT_EQ(::chown(folder.c_str(), me, folder_shared ? *c.group : own), 0);
    ASSERT_EQ(::chmod((folder / "Orrick").c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const Verdict v = file_trust(folder / "Orrick");
    EXPECT_EQ(v.why, c.why) << distrust_text(v);
    EXPECT_NE(v.writers.find(c.writers), std::string::npos) << v.writers;
    std::string why;
    EXPECT_EQ(resolve_program(folder, "Orrick.exe", &why).has_value(), c.why == Distrust::none) << why;
    if (c.why != Distrust::none) {
      EXPECT_NE(why.find(c.writers), std::string::npos) << why;
    }
    // The folder as a work folder: the same rule.
    const Verdict w = work_folder_trust(folder);
    EXPECT_EQ(w.ok(), !folder_shared) << distrust_text(w);
  }
}

// Every folder and link on the way from "/" is looked at: another user's
// link or folder anywhere on it, or a folder others can write that is not
// sticky, refuses the path; a sticky folder passes when the next entry is
// the user's or root's.
TEST(FileTrust, TheWholeWayIsLookedAt) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
  const uid_t kOther = test_support::kOtherUser;
  TempDir dir;
  const fs::path base = dir.path();
  const fs::path mine = base / "mine";
  fs::create_directories(mine / "work");
  write_file(mine / "Orrick", "#!/bin/sh\n", true);
  const fs::path sticky = base / "sticky";
  fs::create_directory(sticky);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const fs::path open = base / "open";
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const fs::path his = base / "his";
  fs::create_directory(his);
  ASSERT_TRUE(test_support::give_to(his, kOther, 0755));
  // Links to the user's folder: his in a sticky folder, the user's own.
  fs::create_directory_symlink(mine, sticky / "his_link");
  ASSERT_EQ(::lchown((sticky / "his_link").c_str(), kOther, kOther), 0);
  fs::create_directory_symlink(mine, sticky / "my_link");
  fs::create_directory_symlink(sticky / "his_link", base / "to_his_link");
  fs::create_directory_symlink("sticky/my_link/../mine", base / "relative");
  // Folders on the way: the user's in his, in an open folder, in the sticky one.
  fs::create_directories(his / "in" / "work");
  write_file(his / "in" / "Orrick", "#!/bin/sh\n", true);
  fs::create_directories(open / "in" / "work");
  write_file(open / "in" / "Orrick", "#!/bin/sh\n", true);
  fs::create_directories(sticky / "in" / "work");
  write_file(sticky / "in" / "Orrick", "#!/bin/sh\n", true);
  fs::create_directories(sticky / "his_in" / "work");
  write_file(sticky / "his_in" / "Orrick", "#!/bin/sh\n", true);
  ASSERT_EQ(::chown((sticky / "his_in").c_str(), kOther, kOther), 0);

  struct Case {
    fs::path way;  // holds "Orrick" and "work"
    Distrust why;
    fs::path at;  // the entry refused on the way
  };
  const std::vector<Case> cases = {
      {mine, Distrust::none, {}},
      {sticky / "my_link", Distrust::none, {}},
      {base / "relative", Distrust::none, {}},
      {sticky / "in", Distrust::none, {}},
      {sticky / "his_link", Distrust::foreign_link, sticky / "his_link"},
      {base / "to_his_link", Distrust::foreign_link, sticky / "his_link"},
      {his / "in", Distrust::foreign_owner, his},
      {open / "in", Distrust::in_open_folder, open},
      {sticky / "his_in", Distrust::foreign_owner, sticky / "his_in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way.string());
    const Verdict program = file_trust(c.way / "Orrick");
    EXPECT_EQ(program.why, c.why) << distrust_text(program);
    EXPECT_EQ(program.at, c.at);
    const Verdict folder = work_folder_trust(c.way / "work");
    EXPECT_EQ(folder.why, c.why) << distrust_text(folder);
    EXPECT_EQ(folder.at, c.at);
    if (!c.at.empty()) {
      EXPECT_NE(distrust_text(program).find(c.at.string()), std::string::npos) << distrust_text(program);
    }
  }
}

TEST(StartProgram, RunsDetachedWithArgumentsAsGivenAndNoShell) {
  TempDir dir;
  const fs::path work = dir.path() / "work folder";
  fs::create_directory(work);
  const fs::path script = dir.path() / "writer";
  write_file(script,
             "#!/bin/sh\n"
             "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > out.part\n"
             "pwd >> out.part\n"
             "mv out.part out\n",
             true);
  const std::vector<std::string> args = {"a b", "$(touch injected)", ";", "", "図面"};
  // Named relative to our folder, not to the program's working folder.
  const fs::path relative = fs::relative(script);
  ASSERT_TRUE(relative.is_relative());
  std::string error;
  ASSERT_TRUE(start_program(relative, args, work, &error)) << error;

  ASSERT_TRUE(wait_for_file(work / "out"));
  EXPECT_EQ(read_file(work / "out"), "[a b]\n[$(touch injected)]\n[;]\n[]\n[図面]\n" + work.string() + "\n");
  EXPECT_FALSE(fs::exists(work / "injected"));
  // Nothing is left for us to wait for: the program is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The caller can tell when the program it started has ended, though the
// program is not its child.
TEST(StartProgram, TheStartedProgramIsWatchedUntilItEnds) {
  TempDir dir;
  std::string error;
  Started running;
  ASSERT_TRUE(start_program("/bin/sh", {"-c", "while [ ! -e stop ]; do sleep 0.01; done"}, dir.path(), &error,
                            &running))
      << error;
  ASSERT_TRUE(running.watching());
  EXPECT_FALSE(running.ended());
  write_file(dir.path() / "stop", "", false);
  bool ended = false;
  for (int i = 0; i < 6000 && !ended; ++i) {
    ended = running.ended();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(running.ended());  // and stays so

  // Moved, the watch goes with it; a watch of nothing has never ended.
  Started moved = std::move(running);
  EXPECT_TRUE(moved.ended());
  EXPECT_FALSE(running.watching());
  EXPECT_FALSE(running.ended());
  // Still not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);

  // A program that could not be started is not watched.
  Started none;
  EXPECT_FALSE(start_program(dir.path() / "missing", {}, {}, &error, &none));
  EXPECT_FALSE(none.watching());
}

// A start with a step before the run: the program's process, pinned and
// alive, waits for it; refused, the program never runs and the start fails
// with the step's reason.
TEST(StartProgram, TheProgramRunsOnlyOnceTheStepBeforeItHasPassed) {
  TempDir dir;
  for (const bool pass : {true, false}) {
    SCOPED_TRACE(pass ? "passed" : "refused");
    std::string error;
    Started running;
    pid_t seen = 0;
    bool ran_before = true;
    const BeforeRun step = [&](const Started& s, std::string* why) {
      seen = s.pid();
      ran_before = std::filesystem::exists(dir.path() / "ran");
      EXPECT_TRUE(s.process().alive());
      EXPECT_TRUE(s.process().start_time().has_value());
      if (!pass) *why = "not recorded";
      return pass;
    };
    EXPECT_EQ(start_program("/bin/sh", {"-c", "echo $$ > ran"}, dir.path(), &error, &running, step), pass) << error;
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(ran_before);
    if (pass) {
      EXPECT_EQ(running.pid(), seen);
      EXPECT_TRUE(running.wait_ended(30000));
      EXPECT_EQ(read_file(dir.path() / "ran"), std::to_string(seen) + "\n");
      std::filesystem::remove(dir.path() / "ran");
    } else {
      EXPECT_FALSE(running.watching());
      EXPECT_NE(error.find("not recorded"), std::string::npos) << error;
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "ran"));
    }
  }
}

TEST(StartProgram, ReportsWhatKeptTheProgramFromStarting) {
  TempDir dir;
  write_file(dir.path() / "plain", "data", false);
  write_file(dir.path() / "broken", "#!/no/such/interpreter\n", true);
  write_file(dir.path() / "ok", "#!/bin/sh\n", true);
  struct Case {
    fs::path exe;
    fs::path working_dir;
  };
  const std::vector<Case> cases = {
      {dir.path() / "missing", {}},
      {dir.path() / "plain", {}},
      {dir.path(), {}},
      {dir.path() / "broken", {}},
      {dir.path() / "ok", dir.path() / "no folder"},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(start_program(c.exe, {}, c.working_dir, &error)) << c.exe;
    EXPECT_FALSE(error.empty()) << c.exe;
  }
}

TEST(RunProgram, WaitsForTheExitCodeWithArgumentsAsGivenAndQuietStreams) {
  TempDir dir;
  const fs::path script = dir.path() / "tool";
  write_file(script,
             "#!/bin/sh\n"
             "echo chatter; echo noise >&2\n"
             "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$1\"\n"
             "exit 3\n",
             true);
  const fs::path out = dir.path() / "out";
  std::string error;
  // The file is there as soon as the call returns: it waited for the end.
  EXPECT_EQ(run_program(script, {out.string(), "a b", "$(touch injected)"}, &error), 3) << error;
  EXPECT_EQ(read_file(out), "[" + out.string() + "]\n[a b]\n[$(touch injected)]\n");
  EXPECT_FALSE(fs::exists(dir.path() / "injected"));

  write_file(dir.path() / "plain", "data", false);
  EXPECT_EQ(run_program(dir.path() / "plain", {}, &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  write_file(dir.path() / "killed", "#!/bin/sh\nkill -9 $$\n", true);
  EXPECT_EQ(run_program(dir.path() / "killed", {}), std::nullopt);

  ScopedEnv path("PATH", "/no/such:" + dir.path().string() + ":/bin");
  EXPECT_EQ(find_on_path("tool"), script);
  EXPECT_EQ(find_on_path("plain"), std::nullopt);
  EXPECT_EQ(find_on_path("no-such-tool"), std::nullopt);
  EXPECT_EQ(find_on_path(script.string()), std::nullopt);
}

// A program the programs start (the opener, a script, runs more programs by
// name) finds them only where find_on_path() would: a folder of PATH that
// others can write, and a folder named relative to wherever it runs, are
// not on its PATH, so what another user put there never runs as the user.
TEST(StartProgram, WhatTheStartedProgramRunsByNameComesFromFoldersNobodyElseCanChange) {
  TempDir dir;
  const fs::path open = dir.path() / "open", own = dir.path() / "own", out = dir.path() / "out";
  fs::create_directories(open);
  fs::create_directories(own);
  ::chmod(open.c_str(), 0777);
  write_file(open / "helper", "#!/bin/sh\necho his > \"$1\"\n", true);
  write_file(own / "helper", "#!/bin/sh\necho own > \"$1\"\n", true);
  write_file(dir.path() / "opener", "#!/bin/sh\nhelper \"$1\"\necho \"$PATH\" >> \"$1\"\n", true);
  ScopedEnv path("PATH", open.string() + "::bin:" + own.string() + ":/usr/bin:/bin");
  EXPECT_EQ(run_program(dir.path() / "opener", {out.string()}), 0);
  EXPECT_EQ(read_file(out), "own\n" + own.string() + ":/usr/bin:/bin\n");
  fs::remove(out);
  ASSERT_TRUE(start_program(dir.path() / "opener", {out.string() + ".part"}, dir.path()));
  ASSERT_TRUE(wait_for_file(out.string() + ".part"));
  for (int i = 0; i < 500 && read_file(out.string() + ".part").find('\n', 4) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(out.string() + ".part"), "own\n" + own.string() + ":/usr/bin:/bin\n");
}

// A program run or started (a desktop tool making its caches in the
// user's folders, a link program writing its answer) makes nothing the
// group or others can write, whatever the umask; the caller's umask is as
// it was afterwards.
TEST(RunProgram, WhatItMakesIsNotOpenToOthersWhateverTheUmask) {
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "start_program" : "run_program");
    TempDir dir;
    write_file(dir.path() / "tool", "#!/bin/sh\n: > \"$1\"\nmkdir \"$2\"\n", true);
    const std::vector<std::string> args{(dir.path() / "made").string(), (dir.path() / "folder").string()};
    const mode_t mask = ::umask(0);
    if (started) {
      Started running;
      std::string error;
      ASSERT_TRUE(start_program(dir.path() / "tool", args, dir.path(), &error, &running)) << error;
      EXPECT_TRUE(running.wait_ended(60000));
    } else {
      EXPECT_EQ(run_program(dir.path() / "tool", args), 0);
    }
    EXPECT_EQ(::umask(mask), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat((dir.path() / "folder").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
}

// A program that does not end is stopped, with what it started, once the
// bound has passed on the program-wide clock; the call then fails. Both
// hold the writing end of a pipe: its reader sees the end once neither
// lives, whatever numbers the machine hands out meanwhile.
TEST(RunProgram, AProgramThatDoesNotEndIsStoppedAtTheBound) {
  TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  const fs::path started = dir.path() / "started";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  write_file(dir.path() / "hung",
             "#!/bin/sh\nexec 3>'" + pipe.string() + "'\nsleep 100000 &\n: > '" + started.string() + "'\nwait\n",
             true);
  ManualClock clock;
  ScopedClock use(clock);
  clock.on_sleep([&](std::int64_t) {  // time passes once both run
    for (int i = 0; i < 24000 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  std::string error;
  EXPECT_EQ(run_program(dir.path() / "hung", {}, &error, 3000), std::nullopt);
  EXPECT_NE(error.find("did not end"), std::string::npos) << error;
  EXPECT_GE(clock.now(), 3000);

  pollfd end{reader, POLLIN, 0};
  char byte = 0;
  bool writers_gone = false;
  while (!writers_gone && ::poll(&end, 1, 120000) > 0) writers_gone = ::read(reader, &byte, 1) == 0;
  EXPECT_TRUE(writers_gone);
  ::close(reader);
}

// The sockets among the open files of the process `pid`.
int sockets_of(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    n += fs::read_symlink(e.path(), ec).string().starts_with("socket:");
  return n;
}

// The holder and the second process settle on different runtime, home and
// temporary folders: every start of the user finds the same lock all the
// same. The holder keeps nothing a second start could queue on.
TEST(InstanceLock, SecondProcessIsRefusedUntilTheHolderEndsWhateverItsFolders) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", dir.path().string());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "XDG_DATA_HOME", "TMPDIR"})
      ::setenv(name, (dir.path() / name).c_str(), 1);
    InstanceLock lock;
    const char ok = lock.acquire("Orrick") ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
    char c;
    n = ::read(release[0], &c, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  EXPECT_EQ(got, 'y');

  const int sockets_before = sockets_of(::getpid());
  for (int i = 0; i < 5; ++i) {
    InstanceLock second;
    EXPECT_FALSE(second.acquire("Orrick"));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.error().empty()) << second.error();
  }
  EXPECT_EQ(sockets_of(child), 0);
  EXPECT_EQ(sockets_of(::getpid()), sockets_before);
  InstanceLock other_name;
  EXPECT_TRUE(other_name.acquire("Draxel"));

  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  InstanceLock second;
  EXPECT_TRUE(second.acquire("Orrick"));
  EXPECT_TRUE(second.held());
  // A second lock in the same process is refused too.
  InstanceLock third;
  EXPECT_FALSE(third.acquire("Orrick"));
}

// Another user can neither take the user's lock (its old socket name bound
// first, the lock file or folder made or locked), nor fill it, nor answer
// for it: the user's start takes it, and the user's second start is still
// told of its own copy only.
TEST(InstanceLock, AnotherUserCanNeitherTakeNorFillNorAnswerForIt) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "switching users needs root";
  std::string why;
  const fs::path folder = lock_folder(nullptr, &why);
  ASSERT_FALSE(folder.empty()) << why;
  test_support::LockTriedByOther other("Lumarex6", folder);
  ASSERT_TRUE(other.done());
  EXPECT_EQ(other.file_moves(), 0);
  InstanceLock lock;
  EXPECT_TRUE(lock.acquire("Lumarex6")) << lock.error();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock second;
    ::_exit(!second.acquire("Lumarex6") && second.error().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs `body` as the user `uid` in a child process; its exit status.
int as_user(uid_t uid, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool ok = ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0 && body();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock folder is the user's own, reached through folders nobody else
// can change; otherwise the start is told which folder and why. The account
// folder ($LMX_LOCK_SCOPE here) holds it as <uid>.
TEST(LockFolder, IsTheUsersOwnOrSaysWhyNot) {
  const bool root = test_support::can_switch_users();
  const uid_t kOther = test_support::kOtherUser;
  const std::string uid = std::to_string(::getuid());
  TempDir dir;
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  const auto folder = [&](const std::string& name, mode_t m, uid_t owner = ::getuid()) {
    const fs::path p = dir.path() / name;
    fs::create_directories(p);
    // The user's own group need not carry his number.
    EXPECT_EQ(::chown(p.c_str(), owner, owner == ::getuid() ? ::getgid() : owner), 0);
    EXPECT_EQ(::chmod(p.c_str(), m), 0);
    return p;
  };
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // the account folder
    std::string refusal;             // the folder named and the reason; empty: taken
    bool needs_root = false;
  };
  const std::string open = distrust_text(Distrust::open_to_others);
  const std::vector<Case> cases = {
      {"private", [&] { return folder("private", 0700); }, {}},
      {"sticky, open to all", [&] { return folder("sticky", 01777); }, {}},
      {"its lock folder open, closed on the way",
       [&] {
         const fs::path p = folder("open lock", 0755);
         folder("open lock/" + uid, 0777);
         return p;
       },
       {}},
      {"open to all", [&] { return folder("open", 0777); }, "open\r\n" + open + "（すべてのユーザー）"},
      {"a link of the user's to a private folder",
       [&] {
         const fs::path p = folder("own link", 0755);
         fs::create_directory_symlink(folder("elsewhere", 0700), p / uid);
         return p;
       },
       {}},
      {"a link of the user's to a folder of the user's open to all",
       [&] {
         const fs::path p = folder("link to open", 0755);
         fs::create_directory_symlink(folder("open target", 0777), p / uid);
         return p;
       },
       {}},
      {"the lock folder another user's",
       [&] {
         const fs::path p = folder("taken", 01777);
         folder("taken/" + uid, 0700, kOther);
         return p;
       },
       "taken/" + uid + "\r\n" + distrust_text(Distrust::foreign_owner), true},
      {"a link another user made",
       [&] {
         const fs::path p = folder("foreign link", 01777);
         EXPECT_EQ(::symlink(folder("mine", 0700).c_str(), (p / uid).c_str()), 0);
         EXPECT_EQ(::lchown((p / uid).c_str(), kOther, kOther), 0);
         return p;
       },
       "foreign link/" + uid + "\r\n" + distrust_text(Distrust::foreign_link), true},
      {"writable by a group of the user alone",
       [&] {
         const fs::path p = folder("private group", 0775);
         EXPECT_EQ(::chown(p.c_str(), ::getuid(), 0), 0);  // root's group lists nobody
         return p;
       },
       {}, true},
      {"writable by a group of others",
       [&] {
         const fs::path p = folder("team group", 0775);
         EXPECT_EQ(::chown(p.c_str(), ::getuid(), 4244), 0);
         return p;
       },
       "team group\r\n" + open + "（グループ 4244）", true},
      {"on the way a folder of another user",
       [&] {
         folder("team", 0777, kOther);
         return folder("team/home", 0755);
       },
       "team\r\n" + distrust_text(Distrust::foreign_owner), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    ScopedEnv scope("LMX_LOCK_SCOPE", c.make().string());
    int fd = -1;
    std::string why;
    const fs::path got = lock_folder(&fd, &why);
    InstanceLock lock;
    if (c.refusal.empty()) {
      EXPECT_TRUE(same_folder(got, fs::path(::getenv("LMX_LOCK_SCOPE")) / uid)) << why;
      ASSERT_GE(fd, 0);
      struct stat st {};
      ASSERT_EQ(::fstat(fd, &st), 0);
      EXPECT_EQ(st.st_uid, ::getuid());
      EXPECT_EQ(st.st_mode & 022, 0u);
      ::close(fd);
      EXPECT_TRUE(lock.acquire("Orrick")) << lock.error();
    } else {
      EXPECT_EQ(got, fs::path());
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(why, "次のフォルダはロックの置き場所に使えません：" + (dir.path() / c.refusal).string());
      EXPECT_FALSE(lock.acquire("Orrick"));
      EXPECT_EQ(lock.error(), why);
      EXPECT_EQ(lock.failure_message(), "二重起動を確認できませんでしたので終了します．\n" + why);
    }
  }
  EXPECT_EQ(mode(dir.path() / "open lock" / uid), 0700u);
  EXPECT_EQ(mode(dir.path() / "open target"), 0700u);
  EXPECT_EQ(mode(dir.path() / "private" / uid), 0700u);

  // An account without a home folder: nowhere to keep the lock, and said so.
  if (!root) return;
  ScopedEnv no_scope("LMX_LOCK_SCOPE", std::nullopt);
  EXPECT_EQ(as_user(kOther,
                    [&] {
                      InstanceLock lock;
                      return !lock.acquire("Orrick") && lock.error() == "ユーザー " + std::to_string(kOther) +
                                                                            " のアカウントにはホームフォルダがありません。";
                    }),
            0);
}

// A program started by the holder must not keep the lock after the holder
// lets it go.
TEST(InstanceLock, IsNotInheritedByStartedPrograms) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  {
    InstanceLock lock;
    ASSERT_TRUE(lock.acquire("Lumarex6"));
    std::string error;
    // The program lets go of the standard streams so a test runner does not
    // wait for it.
    ASSERT_TRUE(start_program("/bin/sh", {"-c", "exec sleep 1 </dev/null >/dev/null 2>&1"}, {}, &error)) << error;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock lock;
    ::_exit(lock.acquire("Lumarex6") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Folders, FollowTheEnvironment) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(user_data_dir("LUMAREX6"), fs::path("/data/home/LUMAREX6"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(user_data_dir("LUMAREX6"), fs::path("/home/u/.local/share/LUMAREX6"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(user_data_dir("LUMAREX6"), fs::path("/home/u/.local/share/LUMAREX6"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/config/home");
    EXPECT_EQ(config_home(), fs::path("/config/home"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(config_home(), fs::path("/home/u/.config"));
  }
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/");
    EXPECT_EQ(temp_dir(), fs::path("/var/tmp"));
  }
  {
    ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(temp_dir(), fs::path("/tmp"));
  }
  TempDir dir;
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    EXPECT_TRUE(same_folder(runtime_dir(), dir.path()));
  }
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "missing").string());
    ScopedEnv tmp("TMPDIR", dir.path().string());
    const fs::path fallback = runtime_dir();
    EXPECT_TRUE(same_folder(fallback, temp_dir() / ("lmx-" + std::to_string(::getuid()))));
    struct stat st {};
    ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
}

// The other user of the tests has no account, no group and no process, and
// two test programs at once (two runs of the tests) take other users apart.
TEST(OtherUser, IsAnIdNobodyHasAndNotAnotherRunsOne) {
  const std::set<uid_t> owners = test_support::process_owners();
  EXPECT_TRUE(owners.count(::getuid()));
  for (const uid_t uid : {test_support::kOtherUser, test_support::kOtherUser + 1}) {
    EXPECT_EQ(::getpwuid(uid), nullptr) << uid;
    EXPECT_EQ(::getgrgid(uid), nullptr) << uid;
    EXPECT_FALSE(owners.count(uid)) << uid;
  }
  std::set<uid_t> picked{test_support::kOtherUser};
  for (int run = 0; run < 20; ++run) picked.insert(test_support::unused_user_id());
  EXPECT_EQ(picked.size(), 21u);
}

// $XDG_RUNTIME_DIR counts only as a folder of the user's own that nobody
// else can write; otherwise the user's own folder under the temporary
// folder serves, passed over when another user holds its name.
TEST(RuntimeDir, IsAlwaysAFolderOfTheUsersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing folders to another user needs root";
  const uid_t kOther = test_support::kOtherUser;
  TempDir dir;
  const fs::path tmp = dir.path() / "tmp";
  fs::create_directories(tmp);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
  ScopedEnv tmpdir("TMPDIR", tmp.string());
  const std::string mine = "lmx-" + std::to_string(::getuid());
  const auto folder = [&](const char* name, fs::perms mode, uid_t uid) {
    const fs::path p = dir.path() / name;
    fs::create_directories(p);
    EXPECT_EQ(::chown(p.c_str(), uid, uid), 0);
    fs::permissions(p, mode, fs::perm_options::replace);
    return p;
  };
  const fs::path own = folder("own", fs::perms(0755), ::getuid());
  const fs::path open = folder("open", fs::perms::all, ::getuid());
  const fs::path other = folder("other", fs::perms::owner_all, kOther);
  fs::create_directory_symlink(own, dir.path() / "link");

  struct Case {
    const char* name;
    fs::path xdg;
    fs::path taken;
  };
  const Case cases[] = {
      {"own", own, own},
      {"open to others", open, tmp / mine},
      {"another user's", other, tmp / mine},
      {"a link to an own folder", dir.path() / "link", tmp / mine},
      {"missing", dir.path() / "missing", tmp / mine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.xdg.string());
    EXPECT_TRUE(same_folder(runtime_dir(), c.taken));
  }

  // The fallback's name held by another user: the next name is made.
  fs::remove(tmp / mine);
  ASSERT_EQ(::mkdir((tmp / mine).c_str(), 0700), 0);
  ASSERT_EQ(::chown((tmp / mine).c_str(), kOther, kOther), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path next = runtime_dir();
  EXPECT_TRUE(same_folder(next, tmp / (mine + "-1")));
  struct stat st {};
  ASSERT_EQ(::stat(next.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Another user who takes the fallback's names beforehand (lmx-<uid> and
// -1 to -15) never leaves the user without a runtime folder: one is made
// under a name nobody could foresee, closed to everybody else, and the
// user's other programs find that one, also once the names are free again.
TEST(RuntimeDir, NamesTakenBeforehandGiveWayToAFolderNobodyCouldForesee) {
  TempDir dir;
  const fs::path tmp = dir.path() / "tmp";
  fs::create_directory(tmp);
  ::chmod(tmp.c_str(), 01777);
  const std::string mine = "lmx-" + std::to_string(::getuid());
  const bool root = test_support::can_switch_users();
  std::vector<fs::path> taken;
  for (int i = 0; i < 16; ++i) {
    const fs::path p = tmp / (i == 0 ? mine : mine + "-" + std::to_string(i));
    taken.push_back(p);
    if (root) {
      fs::create_directory(p);
      ASSERT_TRUE(test_support::give_to(p, test_support::kOtherUser, 0700));
    } else {
      write_file(p, "", false);  // names the user cannot use either
    }
  }
  // A lock he holds through a descriptor he kept of the lock the user's
  // starts choose under holds nothing up.
  std::optional<test_support::LockHeldAs> his;
  if (root) {
    const fs::path locks = lock_folder(), guard = locks / "runtime-folder.lock";
    write_file(guard, "", false);
    ::chmod(locks.c_str(), 0755);
    his.emplace(guard, test_support::kOtherUser);
    ASSERT_TRUE(his->held());
    ::chmod(locks.c_str(), 0700);
  }
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp.string());
  const fs::path made = fs::canonical(runtime_dir());
  EXPECT_EQ(made.parent_path(), fs::canonical(tmp));
  EXPECT_TRUE(made.filename().string().starts_with(mine + "-")) << made;
  EXPECT_EQ(std::find(taken.begin(), taken.end(), tmp / made.filename()), taken.end()) << made;
  struct stat st {};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(runtime_dir_refusal(), "");

  // Another program of the user's, then another once the names are free.
  for (const bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "names free again" : "names still taken");
    if (freed)
      for (const fs::path& p : taken) fs::remove_all(p);
    const fs::path out = dir.path() / "runtime.txt";
    ScopedEnv child("LMX_PROC_TEST_RUNTIME_OUT", out.string());
    ASSERT_TRUE(start_program(fs::read_symlink("/proc/self/exe"), {}, "/"));
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_EQ(read_file(out), made.string() + "\n");
    fs::remove(out);
  }
}

// A fallback name another user took before the user's first start and
// frees afterwards never parts the user's programs: the one started later
// finds the folder the first one took, not the name freed since.
TEST(RuntimeDir, ANameFreedAfterTheFirstStartLeavesTheUsersProgramsTogether) {
  TempDir dir;
  const fs::path tmp = dir.path() / "tmp";
  fs::create_directory(tmp);
  ::chmod(tmp.c_str(), 01777);
  const fs::path first = tmp / ("lmx-" + std::to_string(::getuid()));
  if (test_support::can_switch_users()) {
    fs::create_directory(first);
    ASSERT_TRUE(test_support::give_to(first, test_support::kOtherUser, 0700));
  } else {
    write_file(first, "", false);  // a name the user cannot use either
  }
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp.string());
  const fs::path taken = fs::canonical(runtime_dir());
  EXPECT_EQ(taken, fs::canonical(tmp) / (first.filename().string() + "-1"));
  fs::remove(first);
  const fs::path out = dir.path() / "runtime.txt";
  ScopedEnv child("LMX_PROC_TEST_RUNTIME_OUT", out.string());
  ASSERT_TRUE(start_program(fs::read_symlink("/proc/self/exe"), {}, "/"));
  ASSERT_TRUE(wait_for_file(out));
  EXPECT_EQ(read_file(out), taken.string() + "\n");
}

// The programs' own folders in the runtime folder: made closed to others,
// closed when they were open, refused when something else has the name; and
// without any folder of the user's own there is none, while the lock, which
// lives in the user's lock folder, is still taken.
TEST(RuntimeDir, SubfoldersAreTheUsersOwnAndClosed) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  EXPECT_TRUE(same_folder(runtime_subdir("lmx-made"), dir.path() / "lmx-made"));
  EXPECT_EQ(mode(dir.path() / "lmx-made"), 0700u);
  fs::create_directory(dir.path() / "lmx-open");
  fs::permissions(dir.path() / "lmx-open", fs::perms(0755), fs::perm_options::replace);
  EXPECT_TRUE(same_folder(runtime_subdir("lmx-open"), dir.path() / "lmx-open"));
  EXPECT_EQ(mode(dir.path() / "lmx-open"), 0700u);
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), dir.path() / "lmx-link");
  EXPECT_EQ(runtime_subdir("lmx-link"), fs::path());
  write_file(dir.path() / "lmx-file", "", false);
  EXPECT_EQ(runtime_subdir("lmx-file"), fs::path());

  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv no_tmp("TMPDIR", (dir.path() / "missing").string());
  EXPECT_EQ(runtime_dir(), fs::path());
  EXPECT_EQ(runtime_subdir("lmx-made"), fs::path());
  InstanceLock lock;
  EXPECT_TRUE(lock.acquire("Orrick")) << lock.error();
}

// Without a runtime folder the user is told which folders were looked at
// and why each was passed over.
TEST(RuntimeDir, WhyThereIsNoneIsSaid) {
  const bool root = test_support::can_switch_users();
  TempDir dir;
  const std::string mine = "lmx-" + std::to_string(::getuid());
  const auto fallbacks = [&](const std::function<void(const fs::path&)>& make) {
    const fs::path tmp = dir.path() / ("tmp" + std::to_string(std::rand()));
    fs::create_directory(tmp);
    for (int i = 0; i < 16; ++i) make(tmp / (i == 0 ? mine : mine + "-" + std::to_string(i)));
    return tmp;
  };
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all, fs::perm_options::replace);
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    fs::path tmp;
    std::string said;  // after the first line
  };
  const std::string lost = "実行時フォルダがないため、ボタンの絵とプログラムどうしの連絡が使えません。\r\n";
  const std::string unset = "XDG_RUNTIME_DIR が設定されていません。\r\n";
  const auto tail = [&](const fs::path& tmp, const std::string& reason) {
    return (tmp / mine).string() + "\r\n" + reason + "\r\n（" + mine + "-1 から -15 も使えません。）";
  };
  std::vector<Case> cases;
  {
    const fs::path tmp = fallbacks([](const fs::path& p) { std::ofstream(p) << ""; });
    cases.push_back({"no runtime folder set, files in the way", std::nullopt, tmp,
                     unset + tail(tmp, distrust_text(Distrust::not_folder))});
    cases.push_back({"one open to others set", open.string(), tmp,
                     open.string() + "\r\n" + distrust_text(Distrust::open_to_others) + "\r\n" +
                         tail(tmp, distrust_text(Distrust::not_folder))});
  }
  cases.push_back({"the temporary folder missing", std::nullopt, dir.path() / "missing",
                   unset + (dir.path() / "missing").string() + "\r\n" + distrust_text(Distrust::missing)});
  if (root) {
    const fs::path tmp = fallbacks([](const fs::path& p) {
      fs::create_directory(p);
      EXPECT_EQ(::chown(p.c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
    });
    cases.push_back({"the fallback folders another user's", std::nullopt, tmp,
                     unset + tail(tmp, distrust_text(Distrust::foreign_owner))});
  }
  // Without a lock folder, where a folder of a name nobody could foresee
  // would be named for the user's other programs, the names are all there is.
  const test_support::UnusableLockFolder no_locks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.xdg);
    ScopedEnv tmp("TMPDIR", c.tmp.string());
    EXPECT_EQ(runtime_dir(), fs::path());
    EXPECT_EQ(runtime_dir_refusal(), lost + c.said);
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  EXPECT_EQ(runtime_dir_refusal(), "");
}

// What is made in the runtime folder after it was looked at lands in the
// folder that was looked at, even when its name has since been given to a
// link to another folder.
// The work folder taken is held: its name given to another folder later,
// the program's files are still written and read in the folder that was
// checked, and programs started in it start there, while messages name it
// as the user named it.
TEST(WorkFolder, WhatIsMadeInItLandsInTheFolderThatWasChecked) {
  TempDir dir;
  const fs::path work = dir.path() / "work", moved = dir.path() / "moved";
  fs::create_directory(work);
  ASSERT_TRUE(hold_work_folder(work).ok());
  fs::rename(work, moved);
  fs::create_directory(work);

  std::string error;
  ASSERT_TRUE(text::write_bytes_atomic(work / "LMX_PARA.DAT", "held", &error)) << error;
  EXPECT_EQ(read_file(moved / "LMX_PARA.DAT"), "held");
  EXPECT_FALSE(fs::exists(work / "LMX_PARA.DAT"));
  std::string bytes;
  ASSERT_TRUE(text::read_bytes(work / "LMX_PARA.DAT", bytes, &error)) << error;
  EXPECT_EQ(bytes, "held");
  ASSERT_TRUE(text::copy_file_atomic(moved / "LMX_PARA.DAT", work / "copy", &error)) << error;
  EXPECT_TRUE(fs::exists(moved / "copy"));
  EXPECT_FALSE(text::read_bytes(work / "missing", bytes, &error));
  EXPECT_NE(error.find((work / "missing").string()), std::string::npos) << error;

  ASSERT_TRUE(start_program("/bin/sh", {"-c", "pwd -P > here.part && mv here.part here"}, work, &error)) << error;
  ASSERT_TRUE(wait_for_file(moved / "here"));
  EXPECT_EQ(read_file(moved / "here"), moved.string() + "\n");
}

// Files another user left in a work folder of the user's while it was open
// to others (his request, a link of his to a file of his), now closed, are
// not the programs' own files: none is read, and the user's own files
// there still are.
TEST(WorkFolder, AFileAnotherUserLeftThereIsNotRead) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
  TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  write_file(work / "LMX_PARA.DAT", "GET_ELEM\r\n", false);
  write_file(work / "his.txt", "his", false);
  fs::create_symlink("his.txt", work / "temp.dxf");
  write_file(work / "LUMAREX6.MNU", "own", false);
  for (const char* name : {"LMX_PARA.DAT", "his.txt", "temp.dxf"})
    ASSERT_EQ(::lchown((work / name).c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  ::chmod(work.c_str(), 0755);
  ASSERT_TRUE(hold_work_folder(work).ok());
  for (const char* name : {"LMX_PARA.DAT", "temp.dxf"}) {
    SCOPED_TRACE(name);
    std::string bytes, error;
    text::ReadFault fault = text::ReadFault::none;
    EXPECT_FALSE(text::read_bytes(work / name, bytes, &error, &fault));
    EXPECT_EQ(fault, text::ReadFault::denied) << error;
    EXPECT_EQ(bytes, "");
  }
  std::string bytes;
  EXPECT_TRUE(text::read_bytes(work / "LUMAREX6.MNU", bytes));
  EXPECT_EQ(bytes, "own");
  // A file he left is replaced by the user's when written.
  ASSERT_TRUE(text::write_bytes_atomic(work / "LMX_PARA.DAT", "COMPLETE\r\n"));
  EXPECT_TRUE(text::read_bytes(work / "LMX_PARA.DAT", bytes));
  EXPECT_EQ(bytes, "COMPLETE\r\n");
}

TEST(RuntimeDir, WhatIsMadeInItLandsInTheFolderThatWasChecked) {
  TempDir dir;
  const fs::path tmp = dir.path() / "tmp";
  fs::create_directory(tmp);
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp.string());
  const fs::path run = runtime_dir();
  const fs::path pictures = runtime_subdir("lmx-pictures");
  ASSERT_FALSE(pictures.empty());

  const fs::path mine = tmp / ("lmx-" + std::to_string(::getuid()));
  fs::rename(mine, tmp / "moved");
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere / "lmx-pictures");
  fs::create_directory_symlink(elsewhere, mine);

  write_file(pictures / "pal_lmx.xpm", "picture", false);
  write_file(run / "note", "note", false);
  EXPECT_EQ(read_file(tmp / "moved" / "lmx-pictures" / "pal_lmx.xpm"), "picture");
  EXPECT_EQ(read_file(tmp / "moved" / "note"), "note");
  EXPECT_FALSE(fs::exists(elsewhere / "lmx-pictures" / "pal_lmx.xpm"));
  EXPECT_FALSE(fs::exists(elsewhere / "note"));
}

// The program folder is where the program file lies, however it was
// started; the start folder is that of the path it was started by.
TEST(ProgramDir, IsTheProgramFilesFolderAndTheStartFolderThatOfTheLink) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_TRUE(fs::equivalent(program_dir(), exe.parent_path()));
  EXPECT_TRUE(fs::equivalent(start_dir(), exe.parent_path()));

  TempDir dir;
  const fs::path link = dir.path() / "Orrick";
  fs::create_symlink(exe, link);
  struct Case {
    const char* name;
    std::function<bool(const fs::path& out)> start;
    fs::path started_from;
  };
  const Case cases[] = {
      {"by the link's full path",
       [&](const fs::path&) { return start_program(link, {}, "/"); }, dir.path()},
      {"by name through PATH",
       [&](const fs::path&) {
         ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
         return start_program("/bin/sh", {"-c", "exec Orrick"}, "/");
       },
       exe.parent_path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / "program_dir.txt";
    ScopedEnv child("LMX_PROC_TEST_PROGRAM_DIR_OUT", out.string());
    ASSERT_TRUE(c.start(out));
    ASSERT_TRUE(wait_for_file(out));
    std::istringstream lines(read_file(out));
    std::string program, started;
    std::getline(lines, program);
    std::getline(lines, started);
    EXPECT_TRUE(fs::equivalent(program, exe.parent_path())) << program;
    EXPECT_TRUE(fs::equivalent(started, c.started_from)) << started;
    fs::remove(out);
  }
}

// A folder is the start folder only when the walk takes it as the user's
// own: a folder others can write, or a link another user made there under
// the program's name (one he left in a folder of the user's while others
// could write it too), never makes it so, however the program was started
// (by its full path from there, or through that link). The program folder
// serves then.
TEST(ProgramDir, AStartFolderIsTakenOnlyWhenTheWalkTakesItAsTheUsersOwn) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const std::string name = exe.filename().string();
  TempDir dir;
  const fs::path open = dir.path() / "open", shared = dir.path() / "shared", own = dir.path() / "own";
  for (const fs::path& p : {open, shared, own}) fs::create_directory(p);
  ::chmod(open.c_str(), 0777);
  ::chmod(shared.c_str(), 01777);
  const fs::path left = dir.path() / "left";  // the user's, with his link from when it was open
  fs::create_directory(left);
  for (const fs::path& p : {open, shared, own, left}) fs::create_symlink(exe, p / name);
  const bool root = test_support::can_switch_users();
  if (root) {
    for (const fs::path& p : {shared, left})
      ASSERT_EQ(::lchown((p / name).c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  }
  struct Case {
    const char* name;
    fs::path folder;
    bool through_link;  // started as folder/name, else by the program's own path
    bool taken;
  };
  const Case cases[] = {
      {"the user's own folder, by the full path", own, false, true},
      {"the user's own folder, through the link", own, true, true},
      {"a folder others can write, by the full path", open, false, false},
      {"a folder others can write, through the link", open, true, false},
      {"a sticky folder with another user's link, by the full path", shared, false, false},
      {"a sticky folder with another user's link, through it", shared, true, false},
      {"the user's own folder with another user's link, by the full path", left, false, !root},
      {"the user's own folder with another user's link, through it", left, true, !root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / "program_dir.txt";
    ScopedEnv child("LMX_PROC_TEST_PROGRAM_DIR_OUT", out.string());
    const fs::path started = c.through_link ? c.folder / name : exe;
    ASSERT_TRUE(start_program("/bin/sh", {"-c", "exec \"$0\"", started.string()}, c.folder));
    ASSERT_TRUE(wait_for_file(out));
    std::istringstream lines(read_file(out));
    std::string program, start;
    std::getline(lines, program);
    std::getline(lines, start);
    EXPECT_TRUE(same_folder(start, c.taken ? c.folder : exe.parent_path())) << start;
    fs::remove(out);
  }
}

// Started otherwise (through PATH, or from a folder that is not its own),
// a link program works in its program folder only when nobody else can
// write that: in one others can write, sticky or not, another user could
// put a request there or read what is exported into it, so there is none.
TEST(ProgramDir, TheProgramFolderServesOnlyWhenNobodyElseCanWriteIt) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  TempDir dir;
  struct Case {
    const char* name;
    mode_t mode;
    bool taken;
  };
  const Case cases[] = {
      {"the user's own folder", 0755, true},
      {"a folder others can write", 0777, false},
      {"a sticky folder others can write", 01777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / std::to_string(c.mode);
    fs::create_directory(folder);
    const fs::path copy = folder / "Orrick";
    ASSERT_TRUE(fs::copy_file(exe, copy));
    ::chmod(folder.c_str(), c.mode);
    for (const bool by_path : {true, false}) {
      SCOPED_TRACE(by_path ? "by its full path" : "by its name alone");
      const fs::path out = dir.path() / "program_dir.txt";
      ScopedEnv child("LMX_PROC_TEST_PROGRAM_DIR_OUT", out.string());
      ASSERT_TRUE(start_program("/bin/bash", {"-c", by_path ? "exec \"$0\"" : "exec -a Orrick \"$0\"", copy.string()},
                                "/"));
      ASSERT_TRUE(wait_for_file(out));
      std::istringstream lines(read_file(out));
      std::string program, start;
      std::getline(lines, program);
      std::getline(lines, start);
      EXPECT_TRUE(same_folder(program, folder)) << program;
      if (c.taken)
        EXPECT_TRUE(same_folder(start, folder)) << start;
      else
        EXPECT_EQ(start, "");
      fs::remove(out);
    }
  }
}

// A started program is ended alone, TERM first, so that it can save: a
// stopped one is let go on to take it, one that ignores it is killed once
// the wait for TERM has passed. What it started in its group goes on.
TEST(StartProgram, EndingAStartedProgramEndsItAloneTermFirst) {
  struct Case {
    const char* what;
    const char* on_term;
    bool stopped;
  };
  for (const Case c : {Case{"takes TERM", "echo saved > saved; exit 0", false},
                       Case{"stopped", "echo saved > saved; exit 0", true}, Case{"ignores TERM", "", false}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string error;
    Started running;
    const std::string script = std::string("trap '") + c.on_term +
                               "' TERM; sleep 100000 & echo $! > child.tmp; mv child.tmp child; "
                               "while :; do wait; done";
    ASSERT_TRUE(start_program("/bin/sh", {"-c", script}, dir.path(), &error, &running)) << error;
    ASSERT_TRUE(wait_for_file(dir.path() / "child"));
    const pid_t child = static_cast<pid_t>(std::stol(read_file(dir.path() / "child")));
    ASSERT_GT(running.pid(), 0);
    if (c.stopped) ::kill(running.pid(), SIGSTOP);
    EXPECT_FALSE(running.wait_ended(0));
    const bool saves = *c.on_term != '\0';
    EXPECT_TRUE(running.end(saves ? 30000 : 200, 30000, &error)) << error;
    EXPECT_TRUE(running.ended());
    EXPECT_EQ(read_file(dir.path() / "saved"), saves ? "saved\n" : "");
    // The child, adopted by init, goes on.
    EXPECT_EQ(::kill(child, 0), 0);
    ::kill(child, SIGKILL);
  }
  Started none;
  EXPECT_EQ(none.pid(), 0);
  EXPECT_FALSE(none.end(0, 0));
}

}  // namespace
}  // namespace lmx::proc
