// A file far larger than its reader takes, made without writing its bytes
// (a sparse file), and the count of bytes this process has read, which
// shows that a reader refused such a file without reading it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace lmx::test_support {

// The size of the huge files of the tests: 210 MB.
inline constexpr std::uintmax_t kHugeFileSize = 210'000'000;

// Makes `path` a file of `size` bytes: `head`, then zero bytes that take no
// room on the disk. False when the system refuses.
inline bool make_sparse_file(const std::filesystem::path& path, std::uintmax_t size, std::string_view head = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  return ::close(fd) == 0 && ok;
}

// Bytes this process has taken in through read calls so far (rchar of
// /proc/self/io); nullopt where the system does not count them.
inline std::optional<std::uint64_t> bytes_read_so_far() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return std::nullopt;
}

// Bytes read while `read` runs; nullopt where the system does not count them.
template <class F>
std::optional<std::uint64_t> bytes_read_by(F&& read) {
  const std::optional<std::uint64_t> before = bytes_read_so_far();
  read();
  const std::optional<std::uint64_t> after = bytes_read_so_far();
  if (!before || !after) return std::nullopt;
  return *after - *before;
}

// Whether the bytes read (where the system counts them) stay below `most`,
// by default a twentieth of a huge file: it was not read.
inline bool read_little(const std::optional<std::uint64_t>& read, std::uint64_t most = kHugeFileSize / 20) {
  return !read || *read < most;
}

}  // namespace lmx::test_support
