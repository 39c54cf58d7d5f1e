// A copy of the running test program put in a folder of the test's, started
// as a user there, outside any sandbox or in one she runs (unshare, bwrap):
// it judges files of its own folder as the programs do and says how.
#pragma once

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/proc.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace lmx::test_support {

// Started as such a copy ($LMX_JUDGE_NAMES holds the names, separated by
// '/'): a line for its folder, then for each name how it is run (as a
// program) and read (as a file of the program folder), then for each path
// of $LMX_JUDGE_FOLDERS (a line each) how it is taken as a program folder
// ("way <verdict>"), on standard output; the program ends before its tests
// run. With $LMX_JUDGE_FILES (a path a line), a line "file <path> <verdict>"
// each, judged as a program to run; $LMX_JUDGE_RUN (a path) run with
// "-c 'exit 7'": "ran <path> <status or why not>"; with $LMX_JUDGE_PATH set
// as PATH, for each name of $LMX_JUDGE_FIND (separated by '/') "found <name>
// <path or none>", and for each folder of $LMX_JUDGE_KEEPS (a line each)
// whether a program it starts keeps it on its PATH: "keeps <folder> yes".
inline const bool judged_copy = [] {
  // Started by a copy to tell whether its PATH holds a folder.
  if (const char* folder = std::getenv("LMX_JUDGE_PATH_HAS")) {
    const std::string path = std::string(":") + (std::getenv("PATH") ? std::getenv("PATH") : "") + ":";
    std::_Exit(path.find(std::string(":") + folder + ":") != std::string::npos ? 0 : 3);
  }
  const char* names = std::getenv("LMX_JUDGE_NAMES");
  if (!names) return false;
  namespace fs = std::filesystem;
  const auto said = [](const proc::Verdict& v) { return v.ok() ? std::string("ok") : proc::distrust_text(v); };
  const fs::path folder = proc::program_dir();
  std::string out = "folder " + said(proc::program_folder_trust(folder)) + "\n";
  std::istringstream list(names);
  for (std::string name; std::getline(list, name, '/');) {
    std::string refused;
    const std::optional<fs::path> run = proc::resolve_program(folder, name, &refused);
    out += name + " run " + (run ? std::string("ok") : refused.substr(refused.find('\n') + 1)) + "\n";
    refused.clear();
    text::FileHold held;
    const fs::path read = proc::program_folder_file(folder, name, &refused, &held);
    out += name + " read " + (read.empty() ? refused.substr(refused.find('\n') + 1) : std::string("ok")) + "\n";
  }
  std::istringstream folders(std::getenv("LMX_JUDGE_FOLDERS") ? std::getenv("LMX_JUDGE_FOLDERS") : "");
  for (std::string path; std::getline(folders, path);) out += "way " + said(proc::program_folder_trust(path)) + "\n";
  const auto listed = [](const char* name) { return std::getenv(name) ? std::string(std::getenv(name)) : ""; };
  std::istringstream files(listed("LMX_JUDGE_FILES"));
  for (std::string path; std::getline(files, path);)
    out += "file " + path + " " + said(proc::file_trust(path, true)) + "\n";
  if (const std::string run = listed("LMX_JUDGE_RUN"); !run.empty()) {
    std::string error;
    const std::optional<int> status = proc::run_program(run, {"-c", "exit 7"}, &error);
    out += "ran " + run + " " + (status ? std::to_string(*status) : error) + "\n";
  }
  if (const char* path = std::getenv("LMX_JUDGE_PATH")) ::setenv("PATH", path, 1);
  std::istringstream find(listed("LMX_JUDGE_FIND"));
  for (std::string name; std::getline(find, name, '/');) {
    const std::optional<fs::path> found = proc::find_on_path(name);
    out += "found " + name + " " + (found ? found->string() : std::string("none")) + "\n";
  }
  std::istringstream keeps(listed("LMX_JUDGE_KEEPS"));
  for (std::string kept; std::getline(keeps, kept);) {
    ::setenv("LMX_JUDGE_PATH_HAS", kept.c_str(), 1);
    std::string error;
    const std::optional<int> status = proc::run_program(folder / "judge", {}, &error);
    out += "keeps " + kept + " " + (status == 0 ? "yes" : status == 3 ? "no" : error) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}();

// How a user starts a program in a sandbox of hers: the program and the
// arguments put before the one started; none, outside any sandbox.
struct Sandbox {
  const char* what;
  std::vector<std::string> wrapper;
};

inline const std::vector<Sandbox>& user_sandboxes() {
  static const std::vector<Sandbox> all = {
      {"outside any sandbox", {}},
      {"unshare --user --map-root-user", {"unshare", "--user", "--map-root-user"}},
      {"unshare --user --map-root-user --pid", {"unshare", "--user", "--map-root-user", "--pid", "--fork"}},
      {"unshare --user --map-current-user", {"unshare", "--user", "--map-current-user"}},
      {"bwrap --unshare-user --unshare-pid",
       {"bwrap", "--unshare-user", "--unshare-pid", "--bind", "/", "/", "--dev", "/dev", "--proc", "/proc"}},
      {"bwrap --unshare-all", {"bwrap", "--unshare-all", "--bind", "/", "/", "--dev", "/dev", "--proc", "/proc"}},
  };
  return all;
}

// Whether `uid` can pass every folder on the way to `p`.
inline bool reaches(uid_t uid, const std::filesystem::path& p) {
  const pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0 &&
                    ::access(p.c_str(), X_OK) == 0
                ? 0
                : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of this test program as `folder`/judge, of `owner` with `mode`.
inline bool put_judge(const std::filesystem::path& folder, uid_t owner, mode_t mode) {
  std::error_code ec;
  const std::filesystem::path copy = folder / "judge";
  std::filesystem::copy_file("/proc/self/exe", copy, ec);
  return !ec && ::chown(copy.c_str(), owner, owner) == 0 && ::chmod(copy.c_str(), mode) == 0;
}

// What the copy in `folder` says of `names` (as lines "name run ...",
// "name read ...", after "folder ...") and of `folders` ("way ..." each),
// started by `user` (switched to by setpriv when the test runs as root)
// in `box`. Empty when it could not be started there: `why` says why.
inline std::string judged_by_copy(const std::filesystem::path& folder, uid_t user, const Sandbox& box,
                                  const std::vector<std::string>& names, std::string& why,
                                  const std::vector<std::filesystem::path>& folders = {},
                                  const std::vector<std::string>& env = {}) {
  std::string joined, ways;
  for (const std::string& n : names) joined += (joined.empty() ? "" : "/") + n;
  for (const std::filesystem::path& f : folders) ways += f.string() + "\n";
  std::vector<std::string> line = box.wrapper;
  line.push_back((folder / "judge").string());
  const bool switched = ::geteuid() != user;
  if (switched && !can_switch_users()) {
    why = "the user is switched to by setpriv's means";
    return {};
  }
  const std::filesystem::path exe = switched ? "setpriv" : line.front();
  std::vector<std::string> args = switched ? as_user(user, line.front(), {line.begin() + 1, line.end()})
                                           : std::vector<std::string>(line.begin() + 1, line.end());
  TempDir out_dir("lmx-judged");
  const std::filesystem::path out = out_dir.path() / "out";
  // Started from a process that takes in what the sandbox leaves behind
  // (its helpers end after the one that started them) and reaps it all.
  const pid_t keeper = ::fork();
  if (keeper == 0) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    bool ended = false;
    {
      std::vector<std::string> judge_env = {"LMX_JUDGE_NAMES=" + joined, "LMX_JUDGE_FOLDERS=" + ways};
      judge_env.insert(judge_env.end(), env.begin(), env.end());
      ChildProcess p(exe, args, "/", judge_env, out);
      const std::optional<int> status = p.wait(120000);
      ended = status && *status == 0;
    }
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    ::_exit(ended ? 0 : 1);
  }
  int status = 0;
  const bool ended = keeper > 0 && ::waitpid(keeper, &status, 0) == keeper && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
  const std::string said = read_file(out);
  if (!ended || !said.starts_with("folder ")) {
    why = box.what + std::string(" cannot be made here: ") + said;
    return {};
  }
  return said;
}

// The line `name` `how` ("run", "read") of what the copy said; "folder"
// alone for its folder; a name "file <path>" and the like for the others.
inline std::string judged_line(const std::string& said, const std::string& name, const std::string& how = "") {
  const std::string head = how.empty() ? name + " " : name + " " + how + " ";
  std::istringstream lines(said);
  for (std::string l; std::getline(lines, l);)
    if (l.starts_with(head)) return l.substr(head.size());
  return "(none)";
}

}  // namespace lmx::test_support
