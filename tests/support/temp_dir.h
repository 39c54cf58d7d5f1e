// A temporary folder for a test, removed with everything in it when the
// object goes, and whole-file reads and writes of raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/text.h"
#include "platform/user_folders.h"

namespace lmx::test_support {

class TempDir {
 public:
  // A new folder <prefix>-XXXXXX in the system's temporary folder, or in
  // `parent`.
  explicit TempDir(std::string_view prefix) : TempDir(prefix, std::filesystem::temp_directory_path()) {}
  TempDir(std::string_view prefix, const std::filesystem::path& parent) {
    std::string tmpl = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Where the folders of a test that starts a sandbox of the user's go:
// straight in /tmp. In such a sandbox a folder of root's in a sticky one
// (the run's own temporary folder in /tmp, as root runs the tests) shows as
// any account's, and everything under it is refused.
inline const std::filesystem::path kSandboxTemp = "/tmp";

// A folder for a test whose user starts a sandbox of hers with her home (or
// $LMX_LOCK_SCOPE) in it, with no folder on its way that others can write:
// in such a sandbox one above the home is refused (/tmp among them), its
// owner there being no different from another user's. As root, a folder of
// root's (0755) made in /run; otherwise one of the user's in her account's
// home. Removed with all in it when the object goes. Where the folder it
// would be made in, or one on the way to it, is not root's or the user's
// and closed to others, path() is empty and why() says so.
class SandboxPlace {
 public:
  SandboxPlace() {
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;
    const fs::path parent = root ? fs::path("/run") : proc::account_home();
    if (parent.empty() || !parent.is_absolute()) {
      why_ = "the user's account has no home folder to make a folder in for a sandbox of hers";
      return;
    }
    fs::path way = "/";
    for (const fs::path& part : parent.relative_path()) {
      way /= part;
      struct stat st {};
      if (::lstat(way.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::getuid()) ||
          (st.st_mode & 022) != 0) {
        why_ = way.string() + " is missing or no folder of root's or the user's closed to others: a home under " +
               parent.string() + " is refused in a sandbox of hers";
        return;
      }
    }
    dir_.emplace("lmx-place", parent);
    ::chmod(dir_->path().c_str(), 0755);
  }
  const std::filesystem::path& path() const { return dir_ ? dir_->path() : none_; }
  const std::string& why() const { return why_; }

 private:
  std::optional<TempDir> dir_;
  std::filesystem::path none_;
  std::string why_;
};

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::string bytes;
  text::read_bytes(p, bytes);
  return bytes;
}

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  ASSERT_TRUE(text::write_bytes_atomic(p, bytes));
}

}  // namespace lmx::test_support
