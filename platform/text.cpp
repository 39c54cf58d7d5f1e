#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lmx::text {
namespace {

void set_error(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// Decodes one UTF-8 sequence at s[pos]. Returns its length (1..4) and the code
// point, or 0 when the bytes there are not valid UTF-8 (overlong forms,
// surrogates and values above U+10FFFF are invalid).
std::size_t decode_u8(std::string_view s, std::size_t pos, char32_t& cp) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = at(pos);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (pos + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = at(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string describe_char(std::string_view s, std::size_t pos) {
  char32_t cp = 0;
  const std::size_t len = decode_u8(s, pos, cp);
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  std::string out = buf;
  // Printable characters are named with their own text as well.
  if (len > 0 && cp >= 0x20 && !(cp >= 0xE0000 && cp <= 0xE007F)) {
    out += " '";
    out += s.substr(pos, len);
    out += "'";
  }
  return out;
}

// Characters that iconv would drop or turn into an ASCII character of another
// meaning (the yen sign would become the path separator).
bool refused_for_cp932(char32_t cp) {
  return cp == 0x00A5 || cp == 0x203E || (cp >= 0xE0000 && cp <= 0xE007F);
}

// One cached conversion descriptor per thread and direction.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input. On failure returns false with errno_out and the
  // input offset where conversion stopped.
  bool run(std::string_view in, std::string& out, int& errno_out, std::size_t& offset) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 3 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    std::size_t used = 0;
    for (;;) {
      char* op = out.data() + used;
      std::size_t ol = out.size() - used;
      const std::size_t r = il ? iconv(cd_, &ip, &il, &op, &ol) : iconv(cd_, nullptr, nullptr, &op, &ol);
      used = static_cast<std::size_t>(op - out.data());
      if (r != static_cast<std::size_t>(-1)) {
        if (il == 0) {
          out.resize(used);
          return true;
        }
        continue;
      }
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      errno_out = errno;
      offset = static_cast<std::size_t>(ip - in.data());
      out.clear();
      return false;
    }
  }

 private:
  iconv_t cd_;
};

Converter& decoder() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}

Converter& encoder() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

std::string errno_text(int e) { return std::strerror(e); }

bool all_ascii(std::string_view s) {
  std::size_t pos = 0;
  std::uint64_t word;
  for (; pos + 8 <= s.size(); pos += 8) {
    std::memcpy(&word, s.data() + pos, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; pos < s.size(); ++pos)
    if (static_cast<unsigned char>(s[pos]) >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> cp932_to_utf8(std::string_view bytes, std::string* error) {
  Converter& c = decoder();
  if (!c.ok()) {
    set_error(error, "CP932 conversion is not available (iconv)");
    return std::nullopt;
  }
  std::string out;
  int e = 0;
  std::size_t off = 0;
  if (c.run(bytes, out, e, off)) return out;
  std::string bytes_text = hex_byte(static_cast<unsigned char>(bytes[off]));
  if (off + 1 < bytes.size()) bytes_text += " " + hex_byte(static_cast<unsigned char>(bytes[off + 1]));
  if (e == EINVAL)
    set_error(error, "truncated CP932 character " + bytes_text + " at byte offset " + std::to_string(off));
  else
    set_error(error, "invalid CP932 bytes " + bytes_text + " at byte offset " + std::to_string(off));
  return std::nullopt;
}

std::string cp932_to_utf8_lenient(std::string_view bytes) {
  Converter& c = decoder();
  std::string out, part;
  while (!bytes.empty()) {
    int e = 0;
    std::size_t off = 0;
    if (!c.ok()) return out + std::string(bytes.size(), '?');
    if (c.run(bytes, part, e, off)) return out + part;
    // The bytes before the fault decode; the byte at it is shown replaced.
    std::size_t unused = 0;
    if (off > 0 && c.run(bytes.substr(0, off), part, e, unused)) out += part;
    out += "\u3013";
    bytes.remove_prefix(std::min(bytes.size(), off + 1));
  }
  return out;
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8, std::string* error) {
  // ASCII is the same in CP932: runs of it are checked eight bytes at a time
  // and copied; the rest goes through iconv run by run (CP932 keeps no
  // state between characters).
  const auto ascii_end = [&](std::size_t pos) {
    std::uint64_t word;
    while (pos + 8 <= utf8.size()) {
      std::memcpy(&word, utf8.data() + pos, 8);
      if (word & 0x8080808080808080u) break;
      pos += 8;
    }
    while (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) < 0x80) ++pos;
    return pos;
  };
  if (all_ascii(utf8)) return std::string(utf8);
  for (std::size_t pos = ascii_end(0); pos < utf8.size(); pos = ascii_end(pos)) {
    char32_t cp = 0;
    const std::size_t len = decode_u8(utf8, pos, cp);
    if (len == 0) {
      set_error(error, "invalid UTF-8 byte " + hex_byte(static_cast<unsigned char>(utf8[pos])) +
                           " at byte offset " + std::to_string(pos));
      return std::nullopt;
    }
    if (refused_for_cp932(cp)) {
      set_error(error, "character " + describe_char(utf8, pos) + " at byte offset " + std::to_string(pos) +
                           " cannot be written in CP932");
      return std::nullopt;
    }
    pos += len;
  }
  Converter& c = encoder();
  if (!c.ok()) {
    set_error(error, "CP932 conversion is not available (iconv)");
    return std::nullopt;
  }
  std::string out;
  out.reserve(utf8.size());
  std::string part;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t ascii = ascii_end(pos);
    out.append(utf8.substr(pos, ascii - pos));
    pos = ascii;
    std::size_t run = pos;  // whole characters: every byte of one is >= 0x80
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) >= 0x80) ++run;
    if (run == pos) continue;
    int e = 0;
    std::size_t off = 0;
    if (!c.run(utf8.substr(pos, run - pos), part, e, off)) {
      set_error(error, "character " + describe_char(utf8, pos + off) + " at byte offset " +
                           std::to_string(pos + off) + " cannot be written in CP932");
      return std::nullopt;
    }
    out += part;
    pos = run;
  }
  return out;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::size_t u8_length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n) {
    char32_t cp;
    const std::size_t len = decode_u8(utf8, pos, cp);
    pos += len ? len : 1;
  }
  return n;
}

std::string u8_last(std::string_view utf8, std::size_t n) {
  const std::size_t total = u8_length(utf8);
  if (n >= total) return std::string(utf8);
  std::size_t skip = total - n;
  std::size_t pos = 0;
  while (skip-- > 0) {
    char32_t cp;
    const std::size_t len = decode_u8(utf8, pos, cp);
    pos += len ? len : 1;
  }
  return std::string(utf8.substr(pos));
}

std::string read_fault_text(ReadFault fault) {
  switch (fault) {
    case ReadFault::none: return {};
    case ReadFault::missing: return "ファイルがありません。";
    case ReadFault::not_regular: return "通常のファイルではありません。";
    case ReadFault::denied: return "読み取りの許可がありません。";
    case ReadFault::failed: return "読み込み中にエラーが起きました。";
    case ReadFault::not_cp932: return "Shift-JISのテキストとして正しくない文字があります。";
    case ReadFault::bad_content: return "内容が正しくありません。";
    case ReadFault::too_large: return "ファイルが大きすぎます。";
    case ReadFault::read_only: return "読み取り専用のファイルです。";
  }
  return {};
}

std::string unreadable_file_message(const std::filesystem::path& path, ReadFault fault) {
  return "設定ファイルを読み込めません：" + excerpt(path.string(), 200) + "\r\n" + read_fault_text(fault);
}

namespace {

ReadFault fault_of_errno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return ReadFault::missing;
    case EACCES:
    case EPERM: return ReadFault::denied;
    case ENXIO:
    case ENODEV:
    case EISDIR: return ReadFault::not_regular;
    default: return ReadFault::failed;
  }
}

// The folders held: by hold_folder() (the key is the name as given,
// without a trailing separator) and by hold_for_life() (the key as given,
// or none).
struct HeldFolder {
  std::string key;
  int fd;
  bool for_life;
  dev_t dev;
  ino_t ino;
  std::filesystem::path name;
};
std::mutex held_mutex;
std::vector<HeldFolder>& held() {
  static std::vector<HeldFolder> folders;
  return folders;
}

std::string folder_key(const std::filesystem::path& folder) {
  std::string key = folder.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// Where a path is opened: relative to a held folder, or by its name.
struct Place {
  int at = AT_FDCWD;
  std::string name;
};

Place place_of(const std::filesystem::path& path) {
  if (path.has_filename() && path.has_parent_path()) {
    const int fd = held_folder(path.parent_path());
    if (fd >= 0) return {fd, path.filename().string()};
  }
  return {AT_FDCWD, path.string()};
}

constexpr const char* kForeignLinkText = "reached through a link another user made to a file not his";
constexpr const char* kLeftFileText = "another user's file in a folder of the user's own";

struct Opened {
  int fd = -1;
  int err = 0;                // errno of a failed open; 0 when the name kept changing
  const char* refused = nullptr;  // why it was refused though it opened: see open_by_name
};

// Opens `path` for reading without blocking (a named pipe without a writer
// would hold open() for ever), `st` describing what was opened. A symbolic
// link that another user made is followed only to a file of his: one that
// leads to a file of somebody else's (this user's above all) could make the
// program copy out what he cannot read. The name is looked at before and
// after the open, so a link put in its place meanwhile is not taken for what
// was looked at. In a held folder (a work folder, which nobody else can
// write) a file of another user's is refused too: he left it there while
// the folder was open to others, and it is none of the programs' files.
Opened open_by_name(const std::filesystem::path& path, struct stat& st) {
  const Place place = place_of(path);
  const int at = place.at;
  const char* const name = place.name.c_str();
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat before {}, after {};
    const bool named = ::fstatat(at, name, &before, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {-1, errno, nullptr};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      return {-1, e, nullptr};
    }
    const bool link = named && S_ISLNK(before.st_mode);
    if (named && ::fstatat(at, name, &after, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(before, after) && (link || same_inode(before, st))) {
      if (link && before.st_uid != ::getuid() && before.st_uid != 0 && before.st_uid != st.st_uid) {
        ::close(fd);
        return {-1, 0, kForeignLinkText};
      }
      if (at != AT_FDCWD && st.st_uid != ::getuid() && st.st_uid != 0) {
        ::close(fd);
        return {-1, 0, kLeftFileText};
      }
      return {fd, 0, nullptr};
    }
    ::close(fd);
  }
  return {-1, 0, nullptr};
}

// The files held by FileHold: name as given (without a trailing
// separator), the hold's number, a descriptor of the file of the hold's own
// (-1 when it could not be opened) and how the open went.
struct HeldFile {
  std::string key;
  std::uint64_t id;
  int fd;
  Opened opened;
};
std::mutex held_files_mutex;
std::vector<HeldFile>& held_files() {
  static std::vector<HeldFile> files;
  return files;
}

// Lets go of the holds of `path`, or of the hold `id` alone.
void let_go(const std::string& key, std::uint64_t id = 0) {
  std::lock_guard lock(held_files_mutex);
  std::erase_if(held_files(), [&](const HeldFile& h) {
    const bool gone = id ? h.id == id : h.key == key;
    if (gone && h.fd >= 0) ::close(h.fd);
    return gone;
  });
}

// A held file opened anew (an offset of its own), when `path` is held.
std::optional<Opened> open_held(const std::filesystem::path& path, struct stat& st) {
  const std::string key = folder_key(path);
  std::lock_guard lock(held_files_mutex);
  for (const HeldFile& h : held_files()) {
    if (h.key != key) continue;
    if (h.fd < 0) return h.opened;
    int fd = ::open(("/proc/self/fd/" + std::to_string(h.fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT && (fd = ::fcntl(h.fd, F_DUPFD_CLOEXEC, 0)) >= 0) ::lseek(fd, 0, SEEK_SET);
    if (fd < 0) return Opened{-1, errno, nullptr};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      return Opened{-1, e, nullptr};
    }
    return Opened{fd, 0, nullptr};
  }
  return std::nullopt;
}

// A held file through its hold, any other by its name.
Opened open_for_reading(const std::filesystem::path& path, struct stat& st) {
  if (std::optional<Opened> held = open_held(path, st)) return *held;
  return open_by_name(path, st);
}

// Reads a regular file into `bytes_out`: all of it, refused as too large
// past `limit` bytes (whole), or only its first `limit` bytes (!whole).
bool read_regular(const std::filesystem::path& path, std::string& bytes_out, std::uintmax_t limit, bool whole,
                  std::string* error, ReadFault* fault) {
  bytes_out.clear();
  const auto refuse = [&](ReadFault f, const std::string& why) {
    if (fault) *fault = f;
    set_error(error, path.string() + ": " + why);
    return false;
  };
  const auto too_large = [&] {
    return refuse(ReadFault::too_large, "larger than " + std::to_string(limit) + " bytes, more than the file can hold");
  };
  if (fault) *fault = ReadFault::none;
  struct stat st {};
  const Opened opened = open_for_reading(path, st);
  if (opened.fd < 0) {
    if (opened.refused) return refuse(ReadFault::denied, opened.refused);
    return refuse(opened.err == 0 ? ReadFault::failed : fault_of_errno(opened.err),
                  opened.err == 0 ? "changed while it was opened" : errno_text(opened.err));
  }
  const int fd = opened.fd;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(ReadFault::not_regular, S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
  }
  const auto size = static_cast<std::uintmax_t>(std::max<off_t>(st.st_size, 0));
  if (whole && size > limit) {
    ::close(fd);
    return too_large();
  }
  // One byte past the limit tells a file that grew, or whose size the
  // system does not give, from one that ends at the limit.
  const std::uintmax_t stop = whole && limit < kNoSizeLimit ? limit + 1 : limit;
  bytes_out.reserve(static_cast<std::size_t>(std::min(size, stop)));
  char buf[65536];
  while (bytes_out.size() < stop) {
    const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buf, stop - bytes_out.size()));
    const ssize_t n = ::read(fd, buf, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      bytes_out.clear();
      return refuse(ReadFault::failed, errno_text(e));
    }
    bytes_out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (whole && bytes_out.size() > limit) {
    bytes_out.clear();
    bytes_out.shrink_to_fit();
    return too_large();
  }
  return true;
}

}  // namespace

FileHold::FileHold(const std::filesystem::path& path) {
  static std::atomic<std::uint64_t> next{0};
  const Opened opened = open_by_name(path, st_);
  fd_ = opened.fd;
  const int own = fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd_ >= 0 && own < 0) return;  // not held: read by its name
  id_ = ++next;
  std::lock_guard lock(held_files_mutex);
  held_files().push_back({folder_key(path), id_, own, opened});
}

FileHold::~FileHold() { release(); }

FileHold::FileHold(FileHold&& other) noexcept : id_(other.id_), fd_(other.fd_), st_(other.st_) {
  other.id_ = 0;
  other.fd_ = -1;
}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
  if (this != &other) {
    release();
    id_ = other.id_;
    fd_ = other.fd_;
    st_ = other.st_;
    other.id_ = 0;
    other.fd_ = -1;
  }
  return *this;
}

void FileHold::release() {
  if (id_) let_go({}, id_);
  if (fd_ >= 0) ::close(fd_);
  id_ = 0;
  fd_ = -1;
}

void hold_folder(const std::filesystem::path& folder, int fd) {
  const std::string key = folder_key(folder);
  std::lock_guard lock(held_mutex);
  auto& folders = held();
  // A held folder removed since is let go.
  std::erase_if(folders, [&](const HeldFolder& h) {
    struct stat st {};
    const bool gone = !h.for_life && (h.key == key || ::fstat(h.fd, &st) != 0 || st.st_nlink == 0);
    if (gone) ::close(h.fd);
    return gone;
  });
  folders.push_back({key, fd, false, 0, 0, {}});
}

int held_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return -1;
  const std::string key = folder_key(folder);
  std::lock_guard lock(held_mutex);
  for (const HeldFolder& h : held())
    if (!h.for_life && h.key == key) return h.fd;
  return -1;
}

int hold_for_life(int fd, const std::string& key, const std::filesystem::path& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fd;
  std::lock_guard lock(held_mutex);
  auto& folders = held();
  const auto same = std::find_if(folders.begin(), folders.end(), [&](const HeldFolder& h) {
    return h.for_life && h.dev == st.st_dev && h.ino == st.st_ino;
  });
  if (same != folders.end()) {
    ::close(fd);
    fd = same->fd;
  }
  if (same == folders.end() || !key.empty()) folders.push_back({key, fd, true, st.st_dev, st.st_ino, name});
  return fd;
}

int held_for_life(const std::string& key, std::filesystem::path* name) {
  if (key.empty()) return -1;
  std::lock_guard lock(held_mutex);
  for (const HeldFolder& h : held()) {
    if (!h.for_life || h.key != key) continue;
    if (name) *name = h.name;
    return h.fd;
  }
  return -1;
}

bool held_for_life(int fd) {
  std::lock_guard lock(held_mutex);
  const auto& folders = held();
  return std::any_of(folders.begin(), folders.end(), [&](const HeldFolder& h) { return h.for_life && h.fd == fd; });
}

bool read_bytes(const std::filesystem::path& path, std::string& bytes_out, std::string* error, ReadFault* fault,
                std::uintmax_t max_size) {
  return read_regular(path, bytes_out, max_size, true, error, fault);
}

bool read_head(const std::filesystem::path& path, std::size_t size, std::string& bytes_out, std::string* error,
               ReadFault* fault) {
  return read_regular(path, bytes_out, size, false, error, fault);
}

bool read_text_file(const std::filesystem::path& path, std::string& utf8_out, std::string* error, ReadFault* fault,
                    std::uintmax_t max_size) {
  utf8_out.clear();
  std::string bytes;
  if (!read_bytes(path, bytes, error, fault, max_size)) return false;
  std::string why;
  auto decoded = cp932_to_utf8(bytes, &why);
  if (!decoded) {
    if (fault) *fault = ReadFault::not_cp932;
    set_error(error, path.string() + ": " + why);
    return false;
  }
  utf8_out = std::move(*decoded);
  return true;
}

std::string excerpt(std::string_view text, std::size_t max_chars) {
  std::string out;
  std::size_t kept = 0;
  std::size_t pos = 0;
  bool cut = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\r' || c == '\n') {
      cut = text.find_first_not_of("\r\n", pos) != std::string_view::npos;
      break;
    }
    char32_t cp = 0;
    const std::size_t len = decode_u8(text, pos, cp);
    if (len == 0) {
      ++pos;
      continue;
    }
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
    if (!control || cp == '\t') {
      if (kept == max_chars) {
        cut = true;
        break;
      }
      if (cp == '\t')
        out += ' ';
      else
        out.append(text.substr(pos, len));
      ++kept;
    }
    pos += len;
  }
  if (cut) out += "…";
  return out;
}

bool is_temporary_name(std::string_view entry, std::string_view name) {
  constexpr std::size_t kHex = 8;
  constexpr std::string_view kEnd = ".tmp";
  if (entry.size() != 1 + name.size() + 1 + kHex + kEnd.size() || entry[0] != '.' ||
      entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' || !entry.ends_with(kEnd))
    return false;
  const std::string_view hex = entry.substr(2 + name.size(), kHex);
  return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

namespace fs = std::filesystem;

// A write past the file-size limit fails with its error instead of ending
// the program: SIGXFSZ is ignored from the program's first write on.
void ignore_file_size_signal() {
  static const bool ignored = [] {
    struct sigaction old {};
    if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
      ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` (relative to `at`) still names the file open as `fd`.
bool names_file(int at, const std::string& name, int fd) {
  struct stat open_st {}, named {};
  return ::fstat(fd, &open_st) == 0 && ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(open_st, named);
}

// Removes the temporaries of `name` in the folder `dir` (relative to `at`)
// that interrupted writes left. A write at work holds a lock on its
// temporary, so that one stays.
void remove_leftovers(int at, const std::string& dir, std::string_view name) {
  const int dfd = ::openat(at, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string tmp = e->d_name;
    struct stat st {};
    if (!is_temporary_name(tmp, name) || ::fstatat(dfd, tmp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    const int fd = ::openat(dfd, tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && names_file(dfd, tmp, fd)) ::unlinkat(dfd, tmp.c_str(), 0);
    ::close(fd);
  }
  ::closedir(d);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// What the writers make: never writable by the group or others, whatever
// the umask, and whatever the file replaced or copied allowed.
constexpr mode_t kMadeFileMode = 0644;
constexpr mode_t kMadeModeMask = 07755;

// A file replaced whole: written to a temporary name in its folder, then
// renamed over it. The temporary is locked through a descriptor of its own
// until it has replaced the file, so that the clean-up of another write
// passes it over. Destruction before commit() removes the temporary.
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { discard(); }

  // Makes the temporary for `target` after removing the leftovers of that
  // file; with `follow_link`, a link is followed to the file it names.
  bool begin(const fs::path& target, bool follow_link, std::string* error);
  int fd() const { return fd_; }
  // The mode of the file replaced, when there is one.
  std::optional<mode_t> old_mode() const { return old_mode_; }
  // Removes the temporary; "<target>: <what>: <reason of e>".
  bool fail(const std::string& what, int e, std::string* error);
  bool commit(Sync sync, std::string* error);

 private:
  bool lock();
  void discard();

  fs::path target_, path_;
  // The file and its temporary: names relative to `at_` (a held folder),
  // or paths.
  int at_ = AT_FDCWD;
  std::string name_, tmp_;
  std::optional<mode_t> old_mode_;
  int fd_ = -1, lock_fd_ = -1;
};

bool Replacement::begin(const fs::path& target, bool follow_link, std::string* error) {
  ignore_file_size_signal();
  target_ = path_ = target;
  struct stat link_st {};
  const Place named = place_of(target);
  if (follow_link && ::fstatat(named.at, named.name.c_str(), &link_st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(link_st.st_mode)) {
    // Only a link of this user's or root's is followed: the rename would
    // replace whatever file another user's link leads to.
    if (link_st.st_uid != ::getuid() && link_st.st_uid != 0) {
      set_error(error, target.string() + ": a link another user made");
      return false;
    }
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(named.at, named.name.c_str(), buf, sizeof buf);
    const fs::path resolved(n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string());
    struct stat again {};
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf ||
        ::fstatat(named.at, named.name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(link_st, again)) {
      set_error(error, target.string() + ": the link changed while it was read");
      return false;
    }
    path_ = resolved.is_absolute() ? resolved : path_.parent_path() / resolved;
  }
  const std::string name = path_.filename().string();
  if (name.empty() || name == "." || name == "..") {
    set_error(error, target.string() + ": not a file name");
    return false;
  }
  const fs::path dir = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
  // In a held folder every name is taken relative to its descriptor.
  const Place place = place_of(path_);
  at_ = place.at;
  name_ = place.name;
  const std::string in = at_ == AT_FDCWD ? dir.string() : std::string(".");
  const auto at_name = [&](const std::string& entry) { return at_ == AT_FDCWD ? (dir / entry).string() : entry; };
  struct stat old_st {};
  if (::fstatat(at_, name_.c_str(), &old_st, 0) == 0 && S_ISREG(old_st.st_mode)) old_mode_ = old_st.st_mode & 07777;
  remove_leftovers(at_, in, name);

  static std::atomic<unsigned> counter{0};
  int e = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char suffix[40];
    const unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u ^
                         static_cast<unsigned>(std::time(nullptr)) ^ (counter++ * 40503u);
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", mix);
    tmp_ = at_name("." + name + suffix);
    fd_ = ::openat(at_, tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMadeFileMode);
    if (fd_ < 0) {
      e = errno;
      if (e != EEXIST) break;
    } else if (!lock()) {
      ::close(fd_);
      fd_ = -1;
      e = EEXIST;
    }
  }
  if (fd_ < 0) {
    tmp_.clear();
    set_error(error, target.string() + ": cannot create a temporary file in " + dir.string() + ": " + errno_text(e));
    return false;
  }
  return true;
}

// False when a clean-up holds the new temporary or has taken it away. One
// that cannot be opened for reading, or on a file system without locks,
// stays unlocked: no clean-up can open or lock it either.
bool Replacement::lock() {
  lock_fd_ = ::openat(at_, tmp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lock_fd_ < 0) return errno != ENOENT;
  const bool held = ::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0;
  if ((held || errno != EWOULDBLOCK) && names_file(at_, tmp_, fd_)) return true;
  if (names_file(at_, tmp_, fd_)) ::unlinkat(at_, tmp_.c_str(), 0);
  ::close(lock_fd_);
  lock_fd_ = -1;
  return false;
}

void Replacement::discard() {
  if (fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) ::unlinkat(at_, tmp_.c_str(), 0);
  if (lock_fd_ >= 0) ::close(lock_fd_);
  fd_ = lock_fd_ = -1;
  tmp_.clear();
}

bool Replacement::fail(const std::string& what, int e, std::string* error) {
  discard();
  set_error(error, target_.string() + ": " + what + ": " + errno_text(e));
  return false;
}

bool Replacement::commit(Sync sync, std::string* error) {
  if (sync == Sync::durable && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS)
    return fail("write failed", errno, error);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail("write failed", errno, error);
  // A rename over an existing file makes ext4 put the new data on the disk
  // first, waiting as a flush would. Unflushed, the two names are swapped
  // instead (the target is never missing) and the old file then removed.
  const bool swapped = sync == Sync::unsynced && old_mode_ &&
                       ::renameat2(at_, tmp_.c_str(), at_, name_.c_str(), RENAME_EXCHANGE) == 0;
  if (!swapped && ::renameat(at_, tmp_.c_str(), at_, name_.c_str()) != 0)
    return fail("cannot replace the file", errno, error);
  if (!swapped) tmp_.clear();
  discard();  // the old file under the temporary name, and the lock
  let_go(folder_key(target_));
  return true;
}

}  // namespace

bool write_bytes_atomic(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                        Sync sync) {
  Replacement r;
  if (!r.begin(target, true, error)) return false;
  if (r.old_mode()) ::fchmod(r.fd(), *r.old_mode() & kMadeModeMask);
  if (!write_all(r.fd(), bytes)) return r.fail("write failed", errno, error);
  return r.commit(sync, error);
}

bool remove_file_if(const std::filesystem::path& path, const std::function<bool(const std::string& bytes)>& drop,
                    std::size_t max_size) {
  struct stat st {};
  const Opened opened = open_for_reading(path, st);
  if (opened.fd < 0) return false;
  std::string bytes;
  bool regular = S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= max_size;
  if (regular) {
    bytes.resize(max_size + 1);
    std::size_t got = 0;
    for (ssize_t n; got < bytes.size() && ((n = ::read(opened.fd, bytes.data() + got, bytes.size() - got)) != 0);) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        regular = false;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(opened.fd);
  if (!regular || bytes.size() > max_size || !drop(bytes)) return false;
  // Taken aside under a name of this process's own, then removed when it is
  // the file judged; another is put back unless a newer one has come since.
  const std::string aside = path.string() + ".drop-" + std::to_string(::getpid());
  if (::rename(path.c_str(), aside.c_str()) != 0) return false;
  struct stat moved {};
  if (::lstat(aside.c_str(), &moved) == 0 && moved.st_dev == st.st_dev && moved.st_ino == st.st_ino) {
    ::unlink(aside.c_str());
    return true;
  }
  if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) ::unlink(aside.c_str());
  return false;
}

bool copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error,
                      Sync sync) {
  struct Source {
    int fd;
    ~Source() {
      if (fd >= 0) ::close(fd);
    }
  };
  struct stat st {};
  const Opened opened = open_for_reading(from, st);
  const Source in{opened.fd};
  if (in.fd < 0) {
    set_error(error, from.string() + ": " +
                         (opened.refused ? std::string(opened.refused)
                          : opened.err == 0   ? std::string("changed while it was opened")
                                              : errno_text(opened.err)));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    set_error(error, from.string() + ": is not a regular file");
    return false;
  }
  Replacement r;
  if (!r.begin(to, false, error)) return false;
  ::fchmod(r.fd(), st.st_mode & kMadeModeMask);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return r.fail("cannot read " + from.string(), errno, error);
    if (!write_all(r.fd(), std::string_view(buf, static_cast<std::size_t>(n))))
      return r.fail("write failed", errno, error);
  }
  return r.commit(sync, error);
}

namespace {

// 0x80 in every byte of w that equals b (in every byte the same), 0 in the others.
std::uint64_t bytes_equal(std::uint64_t w, unsigned char b) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t x = w ^ (0x0101010101010101u * b);
  return ~(((x & low7) + low7) | x | low7);
}

// Offset of the first LF at or after `pos` that has no CR before it, or the
// size of the text. Lines of a DXF text are a few bytes long, so the text is
// looked at eight bytes at a time rather than line by line.
std::size_t lone_lf(std::string_view text, std::size_t pos) {
  static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
  const char* const d = text.data();
  if (pos == 0 && !text.empty()) {
    if (d[0] == '\n') return 0;
    pos = 1;
  }
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t here, before;
    std::memcpy(&here, d + pos, 8);
    std::memcpy(&before, d + pos - 1, 8);
    const std::uint64_t lone = bytes_equal(here, '\n') & ~bytes_equal(before, '\r');
    if (lone) return pos + static_cast<std::size_t>(__builtin_ctzll(lone)) / 8;
  }
  for (; pos < text.size(); ++pos)
    if (d[pos] == '\n' && d[pos - 1] != '\r') return pos;
  return text.size();
}

// Every LF without a CR before it gets one; the text between them is copied a
// run at a time. Returns false (and leaves `out` alone) when the text has no
// such LF, so a text already ended by CR LF is not copied.
bool lf_to_crlf(std::string_view text, std::string& out) {
  std::size_t lf = lone_lf(text, 0);
  if (lf == text.size()) return false;
  out.clear();
  out.reserve(text.size() + text.size() / 16 + 2);
  std::size_t run = 0;
  while (lf != text.size()) {
    out.append(text.substr(run, lf - run));
    out += '\r';
    run = lf;  // the LF starts the next run
    lf = lone_lf(text, lf + 1);
  }
  out.append(text.substr(run));
  return true;
}

}  // namespace

bool write_text_file(const std::filesystem::path& path, std::string_view utf8_text, std::string* error, Sync sync) {
  std::string crlf;
  const std::string_view text = lf_to_crlf(utf8_text, crlf) ? std::string_view(crlf) : utf8_text;
  // ASCII is the same bytes in CP932.
  if (all_ascii(text)) return write_bytes_atomic(path, text, error, sync);
  std::string why;
  auto bytes = utf8_to_cp932(text, &why);
  if (!bytes) {
    set_error(error, path.string() + ": " + why);
    return false;
  }
  return write_bytes_atomic(path, *bytes, error, sync);
}

bool write_settings_file(const std::filesystem::path& path, std::string_view utf8_text, std::string* error,
                         ReadFault* fault) {
  std::string old;
  ReadFault f = ReadFault::none;
  if (fault) *fault = ReadFault::none;
  if (!read_text_file(path, old, error, &f, kSettingsFileMax) && f != ReadFault::missing) {
    if (fault) *fault = f;
    return false;
  }
  if (read_only_file(path)) {
    if (fault) *fault = ReadFault::read_only;
    if (error) *error = path.string() + ": " + read_fault_text(ReadFault::read_only);
    return false;
  }
  return write_text_file(path, utf8_text, error);
}

bool read_only_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0;
}

std::string read_only_settings_message(const std::filesystem::path& path) {
  return "設定ファイルが読み取り専用のため、設定の変更は記憶されません：" + excerpt(path.string(), 200);
}

std::string write_failure_detail(const std::filesystem::path& path, std::string_view error) {
  const std::string name = path.string();
  if (error.starts_with(name + ": ")) error.remove_prefix(name.size() + 2);
  std::string out = excerpt(name, 200);
  if (!error.empty()) out += "\r\n" + excerpt(error, 200);
  return out;
}

std::string unwritable_file_message(const std::filesystem::path& path, std::string_view error) {
  return "設定ファイルに書き込めませんでした：" + write_failure_detail(path, error);
}

namespace {

bool utf8_codeset() {
  const std::string_view set = ::nl_langinfo(CODESET);
  return set == "UTF-8" || set == "utf8";
}

}  // namespace

void use_utf8_character_type() {
  if (::setlocale(LC_CTYPE, "") && utf8_codeset()) return;
  // The environment's locale with the UTF-8 codeset ("ja_JP" for
  // "ja_JP.eucJP"), or C.UTF-8.
  std::string named = ::setlocale(LC_CTYPE, nullptr) ? ::setlocale(LC_CTYPE, nullptr) : "C";
  named = named.substr(0, named.find_first_of(".@"));
  std::string taken;
  for (const std::string& name : {named + ".UTF-8", std::string("C.UTF-8")})
    if (name != "POSIX.UTF-8" && ::setlocale(LC_CTYPE, name.c_str()) && utf8_codeset()) {
      taken = name;
      break;
    }
  if (taken.empty()) return;
  // LC_ALL would override the character type for the programs started: its
  // locale goes to every other category by name instead.
  if (const char* all = std::getenv("LC_ALL"); all && *all) {
    const std::string each = all;
    for (const char* category : {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
                                 "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
      ::setenv(category, each.c_str(), 1);
    ::unsetenv("LC_ALL");
  }
  ::setenv("LC_CTYPE", taken.c_str(), 1);
}

}  // namespace lmx::text
