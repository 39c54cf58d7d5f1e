// Every test program runs with a runtime folder of its own, as a desktop
// session gives one: the locks, the drawn pictures and the window bus of the
// programs it runs and starts go there, and not into the user's runtime
// folder or a fallback folder in $TMPDIR. A configuration folder of its own
// lies in it, for what the toolkit keeps there (the file dialogs' state),
// which would otherwise go to the user's. The folder goes when the program
// ends.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class OwnRuntimeDir {
 public:
  OwnRuntimeDir() {
    std::string tmpl = (fs::temp_directory_path() / "lmx_test_runtime-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;  // mode 0700
    path_ = tmpl;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
  }
  ~OwnRuntimeDir() {
    // Only the test program that made it: a forked child leaves it alone.
    if (path_.empty() || ::getpid() != owner_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  fs::path path_;
  pid_t owner_ = ::getpid();
};

const OwnRuntimeDir own_runtime_dir;

}  // namespace
