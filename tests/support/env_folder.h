// A temporary folder that a test program makes at its start and names in an
// environment variable, for itself and the programs it starts; removed when
// the program that made it ends (a forked child leaves it alone).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace lmx::test_support {

class EnvFolder {
 public:
  // A folder <prefix>-XXXXXX in the temporary folder with `mode`, named in
  // `variable`; with `inherited_wins` nothing is made when the variable is
  // set already.
  EnvFolder(const char* variable, const char* prefix, mode_t mode, bool inherited_wins) {
    if (inherited_wins && ::getenv(variable)) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()) || ::chmod(tmpl.c_str(), mode) != 0) return;
    path_ = tmpl;
    ::setenv(variable, path_.c_str(), 1);
  }
  ~EnvFolder() {
    if (path_.empty() || ::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Empty when it could not be made or an inherited one was kept.
  const std::filesystem::path& path() const { return path_; }
  EnvFolder(const EnvFolder&) = delete;
  EnvFolder& operator=(const EnvFolder&) = delete;

 private:
  std::filesystem::path path_;
  pid_t owner_ = ::getpid();
};

}  // namespace lmx::test_support
