// A process that holds a one-copy lock as a running copy of its program
// does, for tests of what meets such a copy.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/text.h"
#include "tests/support/child_process.h"

namespace lmx::test_support {

// The process id a process wrote into `file` (a line), once it is there;
// -1 when it never comes.
inline pid_t pid_in(const std::filesystem::path& file) {
  std::string text;
  eventually([&] { return text::read_bytes(file, text) && text.find('\n') != std::string::npos; }, 30000);
  return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
}

// A process of the user's that holds the one-copy lock `lock` as a running
// copy of its program does, with its process id in `file` once it holds it.
inline ChildProcess lock_holder(const std::filesystem::path& lock, const std::filesystem::path& file) {
  return ChildProcess("python3",
                      {"-c",
                       "import fcntl, os, sys, time\n"
                       "f = open(sys.argv[1], 'a')\n"
                       "fcntl.flock(f, fcntl.LOCK_EX)\n"
                       "open(sys.argv[2] + '.tmp', 'w').write(str(os.getpid()) + '\\n')\n"
                       "os.rename(sys.argv[2] + '.tmp', sys.argv[2])\n"
                       "time.sleep(100000)\n",
                       lock.string(), file.string()},
                      file.parent_path(), {}, file.string() + ".out");
}

}  // namespace lmx::test_support
