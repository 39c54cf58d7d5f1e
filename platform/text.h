// Text at the file boundary: CP932 <-> UTF-8, line splitting, UTF-8 character
// helpers and whole-file reading and atomic writing.
//
// Inside the programs every text is UTF-8. Files the programs share are CP932
// with CR LF line ends; this module is the one place that converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace lmx::text {

// CP932 bytes to UTF-8. Invalid or truncated CP932 gives nullopt and an error
// naming the byte offset.
std::optional<std::string> cp932_to_utf8(std::string_view bytes, std::string* error = nullptr);

// CP932 bytes to UTF-8 for text that is only shown (a drawing's comment):
// each byte that starts no CP932 character becomes "〓" (U+3013, which CP932
// holds, so the text as shown can be written back), and decoding goes on
// after it.
std::string cp932_to_utf8_lenient(std::string_view bytes);

// UTF-8 to CP932. A character CP932 cannot hold gives nullopt and an error
// naming the character; nothing is dropped or replaced silently. The usual
// Japanese compatibility forms (〜 − ‖ ¢ £ ¬ —) are written as their CP932
// full-width counterparts, as the Windows code page does. Invalid UTF-8
// gives nullopt and the byte offset.
std::optional<std::string> utf8_to_cp932(std::string_view utf8, std::string* error = nullptr);

// Lines of a text ended by CR LF, LF or a lone CR (as the item readers end
// them). A last line without a line end is kept; a final line end does not
// make an empty last line.
std::vector<std::string> split_lines(std::string_view text);

// Number of characters (code points) of a UTF-8 text; a byte that is not
// valid UTF-8 counts as one character.
std::size_t u8_length(std::string_view utf8);

// The last n characters of a UTF-8 text (the whole text when it is shorter).
std::string u8_last(std::string_view utf8, std::size_t n);

// Why a file could not be read.
enum class ReadFault {
  none,
  missing,      // no such file (or no such folder on its path)
  not_regular,  // a folder, pipe, device or socket: never opened for reading
  denied,       // no permission
  failed,       // any other error of the system
  not_cp932,    // bytes that are no CP932 text
  bad_content,  // read, but its content is not what the reader takes
  too_large,    // larger than its format can hold: refused before it is read
  read_only,    // a settings file the user made read-only: kept as it is
};

// A short Japanese phrase for a fault, for messages ("読み取りの許可がありません").
std::string read_fault_text(ReadFault fault);

// The message of a settings file that exists but cannot be read:
// "設定ファイルを読み込めません：<path>" and the reason on a line of its own.
std::string unreadable_file_message(const std::filesystem::path& path, ReadFault fault);

// Size bounds of the readers. Each reader names the largest file its format
// can hold, generously; a larger file is refused before it is read
// (ReadFault::too_large), so a huge file costs neither time nor memory.
// Files another program may make as large as it likes (the CAD program's
// DXF exports) are read without a bound.
inline constexpr std::uintmax_t kNoSizeLimit = std::numeric_limits<std::uintmax_t>::max();
// Settings, exchange and log files of the programs: a few hundred lines at
// most, each a number, a name, a typed comment or a folder path (at most
// 4096 bytes).
inline constexpr std::uintmax_t kSettingsFileMax = std::uintmax_t{1} << 20;

// Whether two stats describe one file (device and inode).
inline bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder checked once and held open from then on (`fd`, a descriptor of
// it, is the folder's now): the readers and writers below open a file named
// directly in `folder` relative to that descriptor, so the file lands in the
// folder that was checked even when the folder's name, or a name on its
// way, has since been given to something else. The paths in messages stay
// as named. Holding the same folder name again replaces the old descriptor.
void hold_folder(const std::filesystem::path& folder, int fd);
// The descriptor `folder` is held by; -1 when it is not held.
int held_folder(const std::filesystem::path& folder);
// Keeps the folder open as `fd` open for the life of the process (never
// let go, whatever is held after) and returns the descriptor it is held by:
// `fd`, or the one that holds the same folder so already (`fd` is then
// closed). With `key` it is found again by held_for_life(key), with `name`.
// These and the folders of hold_folder() are the one registry of the
// folders the programs hold.
int hold_for_life(int fd, const std::string& key = {}, const std::filesystem::path& name = {});
// The descriptor held for life under `key`, and in `name` its name; -1
// when there is none.
int held_for_life(const std::string& key, std::filesystem::path* name = nullptr);
// Whether `fd` is a descriptor held for life.
bool held_for_life(int fd);

// A file opened once as the readers below open it, looked at through its
// descriptor, and read from then on through that descriptor: while the
// object lives, the readers take the bytes of `path` from the file that was
// opened, not from whatever its name leads to by then, so what was judged
// is what is read. A file that could not be opened is held as that failure
// and reads as it. A write of `path` by the writers below lets it go (the
// name then holds the file written).
class FileHold {
 public:
  FileHold() = default;
  // Opens `path` (never waiting on a pipe) and holds it.
  explicit FileHold(const std::filesystem::path& path);
  ~FileHold();
  FileHold(FileHold&& other) noexcept;
  FileHold& operator=(FileHold&& other) noexcept;
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // The descriptor of the file opened (-1 when it could not be), for a
  // look at it; it stays the hold's.
  int fd() const { return fd_; }
  // What it is; valid when fd() is not -1.
  const struct ::stat& info() const { return st_; }

 private:
  void release();
  std::uint64_t id_ = 0;
  int fd_ = -1;
  struct ::stat st_ {};
};

// The single door of every file reader: reads a whole regular file and
// returns its raw bytes. Opening never blocks (a named pipe or device is
// refused, not waited on); anything but a regular file is ReadFault::not_regular.
// A file of more than `max_size` bytes is ReadFault::too_large; its bytes
// are not read. A symbolic link that another user made is followed only to a
// file of his (ReadFault::denied otherwise). In a held folder (hold_folder:
// a work folder nobody else can write) a file of another user's, left there
// while others could write it, is ReadFault::denied too.
bool read_bytes(const std::filesystem::path& path, std::string& bytes_out, std::string* error = nullptr,
                ReadFault* fault = nullptr, std::uintmax_t max_size = kNoSizeLimit);

// Removes the regular file `path` when `drop` accepts its bytes (at most
// `max_size`, read as read_bytes reads them), and only the file judged: one
// renamed over it meanwhile stays (the newest of two, when a third came).
// False when nothing was removed.
bool remove_file_if(const std::filesystem::path& path, const std::function<bool(const std::string& bytes)>& drop,
                    std::size_t max_size);

// Reads a whole CP932 file and decodes it to UTF-8 (line ends unchanged).
bool read_text_file(const std::filesystem::path& path, std::string& utf8_out, std::string* error = nullptr,
                    ReadFault* fault = nullptr, std::uintmax_t max_size = kNoSizeLimit);

// The first `size` bytes of a regular file (the whole of a shorter one),
// opened as read_bytes opens it: for readers that look at a file's first
// lines only.
bool read_head(const std::filesystem::path& path, std::size_t size, std::string& bytes_out,
               std::string* error = nullptr, ReadFault* fault = nullptr);

// Text taken from a file or another program, made fit to be quoted in a
// message: its first line only (ended by CR or LF), tabs as blanks, other
// control characters and bytes that are not UTF-8 dropped, at most
// max_chars characters; "…" marks a cut. Stops reading at the cut, so a
// huge line costs no more than a short one.
inline constexpr std::size_t kExcerptChars = 60;
std::string excerpt(std::string_view text, std::size_t max_chars = kExcerptChars);

// Whether a written file is flushed to the disk before it replaces the old
// one. `durable` (user data: drawings, settings) survives a power loss.
// `unsynced` is for exchange files another program reads at once and that are
// written anew each time: the rename alone keeps a reader from seeing half a
// file, and the flush would cost several ms of waiting on the disk.
enum class Sync { durable, unsynced };

// Writes bytes to a temporary name in the target's folder and renames it over
// the target, so a reader sees either the old or the new file, never half of
// one. On failure the old file is left as it was and no temporary remains.
// Temporaries of the same file that interrupted writes left beside it are
// removed first (a write at work keeps its own). A write past the file-size
// limit fails: from the first write on, the program ignores SIGXFSZ.
// Writing through a symbolic link of this user's or root's replaces the file
// it points to; one that another user made is refused. The file is made
// 0644 (less what the umask takes), or keeps the mode of the file it
// replaces; either way without write for the group or others.
bool write_bytes_atomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                        Sync sync = Sync::durable);

// Copies the regular file `from` over `to` as write_bytes_atomic writes, with
// the permissions of `from` less write for the group and others; a link at
// `to` is replaced itself. Copies made
// at the same time never meet.
bool copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr,
                      Sync sync = Sync::durable);

// Whether `entry` is a temporary name the writers above give the file `name`
// while they write it: "." name "." eight hexadecimal digits ".tmp".
bool is_temporary_name(std::string_view entry, std::string_view name);

// Encodes a UTF-8 text (LF or CR LF line ends) as CP932 with CR LF line ends
// and writes it atomically. Nothing is written when a character cannot be
// encoded.
bool write_text_file(const std::filesystem::path& path, std::string_view utf8_text, std::string* error = nullptr,
                     Sync sync = Sync::durable);

// A settings file written like write_text_file, but never over a file that
// exists and cannot be read as CP932 text of at most kSettingsFileMax bytes:
// such a file is left as it is for the user to mend, so is one the user made
// read-only (read_only_file); `fault` tells why it was not replaced.
bool write_settings_file(const std::filesystem::path& path, std::string_view utf8_text, std::string* error = nullptr,
                         ReadFault* fault = nullptr);

// An existing regular file made read-only: nobody has a write bit on it, or
// it is the user's and his bit is off. Root is bound by the bits too, so a
// file the user froze stays frozen whoever runs the program.
bool read_only_file(const std::filesystem::path& path);

// The notice of a settings file the user made read-only, given once:
// "設定ファイルが読み取り専用のため、設定の変更は記憶されません：<path>".
std::string read_only_settings_message(const std::filesystem::path& path);

// What the message of a failed write adds to the program's own words: the
// file, and on a line of its own the reason the writer gave (`error` of the
// writers above, without the file name in front of it).
std::string write_failure_detail(const std::filesystem::path& path, std::string_view error);

// The message of a settings file that could not be written:
// "設定ファイルに書き込めませんでした：<path>", and the writer's reason when
// it gave one.
std::string unwritable_file_message(const std::filesystem::path& path, std::string_view error = {});

// Makes the C library's character type UTF-8, as every text inside the
// programs is, when the environment gives one of another codeset (no locale
// set at all: POSIX): the environment's own, or else C.UTF-8. The window
// system is then told titles in the characters they have, and the programs
// this one starts, which inherit the character type through the
// environment, take file names as the same text. Nothing else of the
// locale changes: numbers stay as the environment has them (the programs
// format theirs without it). Called first in main(), before any thread.
void use_utf8_character_type();

}  // namespace lmx::text
