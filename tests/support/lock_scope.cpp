// Linked into every test program: the single-instance locks that the test
// and the programs it starts take are its own, apart from those of tests
// running beside it and of programs the user runs, and nothing is left in
// the user's home. Their folder is open to all but sticky, as /tmp is, so
// that programs a test runs as another user keep their locks there too; it
// goes when the test program ends.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class LockScope {
 public:
  LockScope() {
    if (::getenv("LMX_LOCK_SCOPE")) return;  // a program a test started keeps its test's locks
    std::string tmpl = (fs::temp_directory_path() / "lmx_test_locks-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()) || ::chmod(tmpl.c_str(), 01777) != 0) return;
    path_ = tmpl;
    ::setenv("LMX_LOCK_SCOPE", path_.c_str(), 1);
  }
  ~LockScope() {
    if (path_.empty() || ::getpid() != owner_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  fs::path path_;
  pid_t owner_ = ::getpid();
};

const LockScope lock_scope;

}  // namespace
