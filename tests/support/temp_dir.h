// A temporary folder for a test, removed with everything in it when the
// object goes, and whole-file reads and writes of raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/text.h"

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
