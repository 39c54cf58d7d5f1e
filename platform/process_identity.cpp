#include "platform/process_identity.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/text.h"
#include "platform/trust.h"
#include "platform/user_folders.h"

namespace lmx::proc {

namespace {

void set_error(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

void tell(LockSteps* steps, LockStep step) {
  if (steps) steps->at(step);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A number that names a process in /proc; 0 for anything else.
pid_t pid_named(const char* name) {
  pid_t pid = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (*c - '0');
  }
  return pid;
}

// The process that took the flock a row of a descriptor's fdinfo tells
// ("lock:\t1: FLOCK  ADVISORY  WRITE 123 fe:00:456 0 EOF"); 0 when the
// row tells none (a process waiting for the lock, "->", holds none), -1
// when the taker is not told. The file's numbers there are not looked at:
// on btrfs and overlay they are not those stat gives.
pid_t flock_taker(const char* row) {
  if (std::strncmp(row, "lock:", 5) != 0) return 0;
  char number[32], kind[32], mode[32], access[32];
  long taker = -1;
  const int got = std::sscanf(row + 5, "%31s %31s %31s %31s %ld", number, kind, mode, access, &taker);
  if (got < 2 || std::strcmp(kind, "FLOCK") != 0) return 0;
  return got == 5 && taker > 0 ? static_cast<pid_t>(taker) : -1;
}

// What the descriptors of process `pid` show of the flocks it holds: on the
// file `st` describes (`taker`: the process that took it, as the lock row
// tells it; -1: not told), or on another file of its inode number. A
// descriptor leads to a file as stat through /proc gives it, which is what
// stat gives, on every filesystem; it holds a flock when its lock rows tell
// one. A process whose descriptors this start may not read (another
// user's, one not dumpable, or one outside the user namespace the start
// runs in) shows nothing: `unread`.
struct FlocksHeld {
  bool unread = false;
  pid_t taker = 0;      // of a flock on that very file; 0: it holds none
  bool alike = false;   // it holds one on another file of that number
};

FlocksHeld flocks_held(pid_t pid, const struct stat& st) {
  FlocksHeld held;
  const std::string at = "/proc/" + std::to_string(pid);
  DIR* fds = ::opendir((at + "/fd").c_str());
  if (!fds) {
    held.unread = errno == EACCES;
    return held;
  }
  while (held.taker == 0) {
    const dirent* e = ::readdir(fds);
    if (!e) break;
    struct stat target {};
    if (e->d_name[0] == '.') continue;
    if (::fstatat(::dirfd(fds), e->d_name, &target, 0) != 0) {
      held.unread = held.unread || errno == EACCES;
      continue;
    }
    if (target.st_ino != st.st_ino) continue;
    std::FILE* info = std::fopen((at + "/fdinfo/" + e->d_name).c_str(), "re");
    if (!info) continue;
    pid_t took = 0;
    char row[512];
    while (took == 0 && std::fgets(row, sizeof row, info)) took = flock_taker(row);
    std::fclose(info);
    if (took != 0 && target.st_dev == st.st_dev) held.taker = took;
    held.alike = held.alike || (took != 0 && target.st_dev != st.st_dev);
  }
  ::closedir(fds);
  if (held.taker != 0) held.unread = false;
  return held;
}

// Whether the process `pid` holds a flock on the file `st` describes
// through a descriptor of its own, as its descriptors show (never one whose
// descriptors cannot be read). `taker` gets the process that took it.
bool holds_flock(pid_t pid, const struct stat& st, pid_t* taker = nullptr) {
  const pid_t took = flocks_held(pid, st).taker;
  if (taker) *taker = took;
  return took != 0;
}

// The user's own processes that hold a flock on the file `st` describes
// through a descriptor of their own, the one that took it first (a process
// it forked shares it); nullopt when the system does not show this
// process's descriptors (nothing to go by). Another user's processes are
// never looked at (with /proc mounted hidepid=2 they are not even seen).
std::optional<std::vector<pid_t>> own_holders(const struct stat& st) {
  if (::access("/proc/self/fdinfo", R_OK | X_OK) != 0) return std::nullopt;
  DIR* procs = ::opendir("/proc");
  if (!procs) return std::nullopt;
  std::vector<pid_t> out;
  const uid_t me = ::getuid();
  while (const dirent* e = ::readdir(procs)) {
    const pid_t pid = pid_named(e->d_name);
    if (pid <= 0 || process_uid(pid) != me) continue;
    pid_t taker = 0;
    if (!holds_flock(pid, st, &taker)) continue;
    out.insert(taker == pid ? out.begin() : out.end(), pid);
  }
  ::closedir(procs);
  return out;
}

// The files of the lock `name`, in the order they are taken: those the
// previous builds took (a copy of such a build may still run, and its
// starts look at its file only), then its own.
std::vector<std::string> lock_files(const LockName& name) {
  std::vector<std::string> files;
  for (const std::string& former : name.former)
    if (!former.empty() && former.find('/') == std::string::npos && former != "." && former != "..")
      files.push_back(former);
  files.push_back(lock_file_name(name.name));
  return files;
}

// The files of the lock `name` as they stand in the lock folder now.
std::vector<struct stat> lock_files_now(const LockName& name) {
  std::vector<struct stat> found;
  int dir = -1;
  if (!name.name.empty()) lock_folder(&dir);
  if (dir < 0) return found;
  for (const std::string& file : lock_files(name)) {
    struct stat st {};
    if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        std::none_of(found.begin(), found.end(), [&](const struct stat& f) { return text::same_inode(f, st); }))
      found.push_back(st);
  }
  ::close(dir);
  return found;
}

// Whether the name `file` in `dir` leads to a file one of `fds` is open on.
bool held_here(int dir, const std::string& file, const std::vector<int>& fds) {
  struct stat st {}, held {};
  if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  return std::any_of(fds.begin(), fds.end(), [&](int fd) { return ::fstat(fd, &held) == 0 && text::same_inode(held, st); });
}

// Whether a process of this user holds a flock on the file `st` describes;
// true too when that cannot be told (the lock then stays with its holder).
bool held_by_own(const struct stat& st) {
  const auto holders = own_holders(st);
  return !holders || !holders->empty();
}

// Who holds the flock on a lock file, as a start can tell: a process of the
// user's (named when she can read its descriptors); another user's, seen;
// one this start cannot see (in a PID namespace out of its sight, or on
// another computer); or the start cannot tell whose it is (`why` says
// why).
enum class Holder { own, others, unseen, untold };

// The device of the filesystem the file open as `fd` lies on, as the
// kernel keeps it and names it in its list of locks (mountinfo's): on
// btrfs not the subvolume's device stat gives, nor on an overlay of
// several filesystems; nullopt when it cannot be read.
std::optional<dev_t> filesystem_device(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return std::nullopt;
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (!mounts) return std::nullopt;
  std::optional<dev_t> dev;
  char row[4096];
  unsigned long long id = 0;
  unsigned major_no = 0, minor_no = 0;
  while (!dev && std::fgets(row, sizeof row, mounts))
    if (std::sscanf(row, "%llu %*u %u:%u", &id, &major_no, &minor_no) == 3 && id == sx.stx_mnt_id)
      dev = makedev(major_no, minor_no);
  std::fclose(mounts);
  return dev;
}

// This process runs in a namespace `kind` ("pid", "user") other than the
// system's first, which the kernel names `first`.
bool own_namespace(const char* kind, const char* first) {
  char link[64];
  const ssize_t n = ::readlink((std::string("/proc/self/ns/") + kind).c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  link[n] = '\0';
  return std::strcmp(link, first) != 0;
}

// This start runs in a PID namespace of its own (a container or a sandbox
// with processes of its own).
bool own_pid_namespace() { return own_namespace("pid", "pid:[4026531836]"); }

// The folder open as `fd` lies on a filesystem of the network, which other
// computers share.
bool on_network(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x01021997:  // 9P
    case 0x73757245:  // Coda
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x0BD00BD0:  // Lustre
    case 0x65735546:  // FUSE (sshfs and the like)
      return true;
    default: return false;
  }
}

// This start runs in a user namespace of its own (a sandbox of the user's).
bool own_user_namespace() { return own_namespace("user", "user:[4026531837]"); }

// Whether process `pid` is wholly the user's: its real, effective, saved
// and filesystem ids hers (readable when its descriptors are not).
bool wholly_own(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
  if (!f) return false;
  bool own = false;
  char row[256];
  while (std::fgets(row, sizeof row, f))
    if (std::strncmp(row, "Uid:", 4) == 0) {
      unsigned long ids[4];
      const uid_t me = ::getuid();
      own = std::sscanf(row + 4, "%lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) == 4 &&
            std::all_of(ids, ids + 4, [&](unsigned long id) { return id == me; });
      break;
    }
  std::fclose(f);
  return own;
}

// Whether the system knows process `pid` by the name of the program whose
// lock file is `file` (its program file's name, cut to 15 characters),
// which a copy shows of itself even when its descriptors cannot be read.
bool named_as_program(pid_t pid, const std::string& file) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
  if (!f) return false;
  char row[64] = "";
  const bool read = std::fgets(row, sizeof row, f) != nullptr;
  std::fclose(f);
  std::string name(row), lock;
  if (!read || name.size() < 2 || name.back() != '\n') return false;
  name.pop_back();
  for (const char c : file) lock += ascii_lower(c);
  const std::string program = lock_file_name(name);
  constexpr std::size_t kNameMax = 15;
  if (program == lock) return true;
  // Cut: the name the program's begins with.
  const std::string_view stem = std::string_view(program).substr(0, program.size() - (sizeof ".lock" - 1));
  return name.size() == kNameMax && lock.ends_with(".lock") && lock.starts_with(stem);
}

// The holder of the flock on the lock file `st` describes, open as `fd`.
// The user's processes that hold that very file through a descriptor of
// their own come first. Else the system's list of locks is read: a flock
// it names by the file's device and number, taken by a process this start
// can see. Where stat gives the filesystem's device the list names the
// file alone: its taker decides, read or not (one that handed the lock on,
// holding it no more, is nobody of the user's: hers were all looked at
// first). Elsewhere
// (btrfs subvolumes, the layers of an overlay) files of other folders share
// its number there, and a taker counts only once its descriptors show it
// holds that very file: one whose descriptors cannot be read leaves the
// holder untold, unless every such process listed is wholly the user's and
// one is known by the name of the program of the lock file `file`: then a
// copy of hers runs, as far as can be known (never named, pinned or ended:
// it may hold the other file). Nothing listed: the holder is out of this
// start's sight, when it can be (the start runs in a PID namespace of its
// own, or the folder is shared over the network).
Holder holder_of(const struct stat& st, int fd, const std::string& file, std::string& why) {
  const auto own = own_holders(st);
  if (!own) {
    why = "プロセスの一覧（/proc）を読めません。";
    return Holder::untold;
  }
  if (!own->empty()) return Holder::own;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) {
    why = "システムのロックの一覧（/proc/locks）を読めません。";
    return Holder::untold;
  }
  const std::optional<dev_t> device = filesystem_device(fd);
  const bool alone = device && *device == st.st_dev;
  const uid_t me = ::getuid();
  std::optional<Holder> found;
  bool unconfirmed = false, others_unconfirmed = false, copy_unread = false;
  char row[256], kind[16];
  long taker = 0;
  unsigned major_no = 0, minor_no = 0;
  unsigned long long inode = 0;
  while (!found && std::fgets(row, sizeof row, locks)) {
    if (std::sscanf(row, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &taker, &major_no, &minor_no, &inode) != 5 ||
        std::strcmp(kind, "FLOCK") != 0 || taker <= 0 || inode != st.st_ino ||
        (device && makedev(major_no, minor_no) != *device))
      continue;
    const pid_t pid = static_cast<pid_t>(taker);
    const FlocksHeld held = flocks_held(pid, st);
    const bool mine = process_uid(pid) == me;
    if (held.taker != 0 || (alone && held.unread))
      found = mine ? Holder::own : Holder::others;
    else if (alone)
      found = Holder::others;  // handed on: the number proves nothing, only the descriptor held by
    else if (held.unread || !held.alike) {
      unconfirmed = true;
      const bool hers_unread = held.unread && wholly_own(pid);
      copy_unread = copy_unread || (hers_unread && named_as_program(pid, file));
      others_unconfirmed = others_unconfirmed || !hers_unread;
    }
  }
  std::fclose(locks);
  if (found) return *found;
  if (unconfirmed && copy_unread && !others_unconfirmed) return Holder::own;
  if (unconfirmed) {
    why = "ロックの一覧ではこのファイルと同じ番号の別のファイルと区別できず、"
          "それを保持しているプロセスの開いているファイルも読めません。";
    if (own_user_namespace())
      why += "この起動はサンドボックス（ユーザー名前空間）の中で行われていて、"
             "その外のプロセスの開いているファイルはここからは読めません。";
    return Holder::untold;
  }
  if (own_pid_namespace() || on_network(fd)) return Holder::unseen;
  why = "保持しているプロセスがシステムのロックの一覧に見当たりません。";
  return Holder::untold;
}

int pidfd_of(pid_t pid) { return pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1; }

bool signal_through(int pidfd, int sig) { return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0; }

// Whether the process behind the descriptor has ended, waiting at most
// `wait_ms` (real time: a process ends in real time, whatever clock the
// program is given) for it.
bool process_ended(int pidfd, int wait_ms) {
  using namespace std::chrono;
  const auto until = steady_clock::now() + milliseconds(std::max(wait_ms, 0));
  for (;;) {
    pollfd p{pidfd, POLLIN, 0};
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    const int rc = ::poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (rc > 0) return (p.revents & (POLLIN | POLLHUP)) != 0;
    if (rc == 0 || errno != EINTR) return false;
  }
}

// The first number of the row `field` ("Uid:", "PPid:") of the status of
// process `pid`; nullopt when it cannot be read.
std::optional<long> status_number(pid_t pid, const char* field) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
  if (!f) return std::nullopt;
  const std::size_t length = std::strlen(field);
  std::optional<long> number;
  char row[256];
  while (!number && std::fgets(row, sizeof row, f))
    if (std::strncmp(row, field, length) == 0) number = std::strtol(row + length, nullptr, 10);
  std::fclose(f);
  return number;
}

using text::same_inode;

// Puts a fresh locked file under `name` in `dir` in place of whatever `old`
// describes (a file, a pipe, a folder, a link...); its descriptor, or -1
// when the name led elsewhere by then or could not be swapped. What was
// there is removed, or left aside under the fresh file's name when it
// cannot be (another user's folder with his files in it). `old_fd`, open
// on the old file when it is the user's own, is locked once the fresh
// file stands under the name: a start of the user's that took the old
// file before the swap holds it as the lock, and the old file goes back
// under the name; after the swap none can.
int replace_lock_file(int dir, const std::string& name, const struct stat& old, int old_fd = -1,
                      LockSteps* steps = nullptr) {
  std::string fresh;
  int fd = -1;
  for (int n = 0; fd < 0 && n < 16; ++n) {
    fresh = name + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    fd = ::openat(dir, fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  ::fchmod(fd, 0600);
  struct stat was {};
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (locked) tell(steps, LockStep::swapping);
  bool swapped = locked && ::renameat2(dir, fresh.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0;
  const bool theirs =
      swapped && (::fstatat(dir, fresh.c_str(), &was, AT_SYMLINK_NOFOLLOW) != 0 || !same_inode(was, old));
  // Another start of the user's replaced it first, or one holds the old
  // file: the old one goes back.
  const bool held = swapped && !theirs && old_fd >= 0 && ::flock(old_fd, LOCK_EX | LOCK_NB) != 0 && held_by_own(old);
  if (held) tell(steps, LockStep::giving_back);
  if (theirs || held) {
    ::renameat2(dir, fresh.c_str(), dir, name.c_str(), RENAME_EXCHANGE);
    swapped = false;
  }
  if (::unlinkat(dir, fresh.c_str(), 0) != 0) ::unlinkat(dir, fresh.c_str(), AT_REMOVEDIR);
  if (!swapped) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whatever but the user's own regular file stands under the name is moved
// aside; false with the reason when it cannot be.
bool move_aside(int dir, const std::string& name, const struct stat& st, std::string& why) {
  const int fd = replace_lock_file(dir, name, st);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  struct stat now {};
  if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(now, st)) {
    why = S_ISREG(st.st_mode) ? "他のユーザーのファイルを置き換えられません。" : "通常のファイルではなく、置き換えられません。";
    return false;
  }
  return true;  // changed meanwhile: looked at again
}

bool own_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::getuid(); }

// A flock on `fd`, not waited for; 0, or -1 with errno.
int try_lock(int fd) {
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return rc;
}

}  // namespace

std::string program_lock_name(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  if (ends_with_exe(file_name)) file_name.remove_suffix(4);
  std::string name;
  for (const char c : file_name) name += ascii_lower(c);
  return name;
}

std::string lock_file_name(std::string_view name) {
  std::string file;
  for (const char c : program_lock_name(name)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    file += plain ? c : '_';
  }
  return file + ".lock";
}

std::optional<uid_t> process_uid(pid_t pid) {
  const std::optional<long> uid = status_number(pid, "Uid:");
  return uid ? std::optional<uid_t>(static_cast<uid_t>(*uid)) : std::nullopt;
}

std::optional<unsigned long long> process_start_time(pid_t pid, bool* ended) {
  if (pid <= 0) return std::nullopt;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (!f) return std::nullopt;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The name in parentheses may hold anything: the fields follow the last ')'.
  const char* at = std::strrchr(text, ')');
  if (!at) return std::nullopt;
  // Field 3, the state, looked at; 4 to 21 skipped, 22 read.
  for (int field = 3; field <= 22; ++field) {
    while (*at && *at != ' ') ++at;
    while (*at == ' ') ++at;
    if (!*at) return std::nullopt;
    if (field == 3 && ended) *ended = *at == 'Z' || *at == 'X' || *at == 'x';
  }
  char* end = nullptr;
  const unsigned long long ticks = std::strtoull(at, &end, 10);
  if (end == at) return std::nullopt;
  return ticks;
}

LockTaken take_lock_file(int dir, const std::string& name, int& fd_out, std::string& why, LockSteps* steps) {
  fd_out = -1;
  for (int round = 0; round < 8; ++round) {
    struct stat st {}, now {};
    // Anything but a regular file (a pipe, a folder, a link, a device) is
    // moved aside before it is opened: opening it could wait for ever.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
      if (!move_aside(dir, name, st, why)) return LockTaken::failed;
      continue;
    }
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !own_file(st)) {
      // Another user's file closed to the user, or changed meanwhile.
      if (!move_aside(dir, name, st, why)) return LockTaken::failed;
      continue;
    }
    if (fd < 0) {
      why = std::strerror(errno);
      return LockTaken::failed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // Put there between the look and the open.
      ::close(fd);
      if (!move_aside(dir, name, st, why)) return LockTaken::failed;
      continue;
    }
    int rc = try_lock(fd);
    int e = rc != 0 ? errno : 0;
    if (e == EWOULDBLOCK) {
      tell(steps, LockStep::refused);
      // Held by a copy of the user's; or by another user's process, whose
      // file is replaced. A holder not seen or not told may have ended
      // since: the lock is tried again; else it is one this start cannot
      // see, almost surely the user's own (in another PID namespace or on
      // another computer), or one it cannot tell: its file is left as it is.
      Holder holder = holder_of(st, fd, name, why);
      if (holder == Holder::unseen || holder == Holder::untold) {
        tell(steps, LockStep::none_seen);
        rc = try_lock(fd);
        e = rc != 0 ? errno : 0;
        if (e == EWOULDBLOCK) holder = holder_of(st, fd, name, why);
      }
      if (e == EWOULDBLOCK && holder != Holder::others) {
        ::close(fd);
        if (holder == Holder::untold) return LockTaken::untold;
        return holder == Holder::own ? LockTaken::busy : LockTaken::unseen;
      }
    }
    if (e != 0 && e != EWOULDBLOCK) {
      ::close(fd);
      why = std::strerror(e);
      return LockTaken::failed;
    }
    if (rc != 0 || st.st_uid != ::getuid()) {
      // Held by somebody else, or another user's file: replaced.
      const int old_fd = fd;
      fd = replace_lock_file(dir, name, st, st.st_uid == ::getuid() ? old_fd : -1, steps);
      ::close(old_fd);
      // A start of the user's took the old file meanwhile: it is looked at
      // again, not taken as held. That start may have found the fresh file
      // under the name and given up, as this one gives the fresh file up.
      if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        continue;
      }
    }
    tell(steps, LockStep::taken);
    // A file replaced meanwhile is not the lock any more.
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_inode(now, st)) {
      ::close(fd);
      continue;
    }
    ::fremovexattr(fd, "system.posix_acl_access");
    if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    fd_out = fd;
    return LockTaken::held;
  }
  why = "ロックのファイルが変わり続けます。";
  return LockTaken::failed;
}

InstanceLock::~InstanceLock() {
  for (auto fd = fds_.rbegin(); fd != fds_.rend(); ++fd) ::close(*fd);
}

bool InstanceLock::acquire(const LockName& name, LockSteps* steps) {
  if (held()) return true;
  error_.clear();
  unseen_file_.clear();
  if (name.name.empty()) {
    error_ = "empty lock name";
    return false;
  }
  int dir = -1;
  const std::filesystem::path folder = lock_folder(&dir, &error_);
  if (dir < 0) return false;
  // Every file of the lock, always in one order: two starts never wait on
  // each other's.
  std::vector<int> held;
  LockTaken taken = LockTaken::held;
  for (const std::string& file : lock_files(name)) {
    // A file held already under another name (a folder that does not tell
    // case apart) is not taken twice: its second lock would be refused.
    if (held_here(dir, file, held)) continue;
    std::string why;
    int fd = -1;
    taken = take_lock_file(dir, file, fd, why, steps);
    if (taken == LockTaken::failed)
      error_ = "次のファイルはロックに使えません：" + (folder / file).string() + "\r\n" + why;
    if (taken == LockTaken::unseen) {
      unseen_file_ = (folder / file).string();
      unseen_where_ = {own_pid_namespace(), on_network(dir)};
    }
    if (taken == LockTaken::untold)
      error_ = "次のファイルのロックを保持しているプロセスを確かめられません：" + (folder / file).string() + "\r\n" + why;
    if (taken != LockTaken::held) break;
    held.push_back(fd);
  }
  ::close(dir);
  if (taken != LockTaken::held) {
    for (const int fd : held) ::close(fd);
    return false;
  }
  fds_ = std::move(held);
  return true;
}

std::string InstanceLock::failure_message() const {
  return "二重起動を確認できませんでしたので終了します．\n" + error_;
}

std::string unseen_holder_words(const UnseenWhere& where) {
  std::string words, places;
  if (where.start_sandboxed) words += "この起動はコンテナかサンドボックスの中で行われています。";
  if (where.network) words += "ロックのフォルダはネットワーク上にあり、別のコンピューターと共有されています。";
  if (where.start_sandboxed && where.network)
    places = "このコンテナやサンドボックスの外、別のコンテナやサンドボックス、または別のコンピューター";
  else if (where.start_sandboxed)
    places = "このコンテナやサンドボックスの外か、別のコンテナやサンドボックス";
  else if (where.network)
    places = "別のコンピューター";
  else
    places = "別のコンテナやサンドボックス";
  words += "起動中のものは、ここからは見えない所（" + places + "）で動いています。";
  words += where.start_sandboxed || !where.network
               ? "そちらで終了するか、そのコンテナやサンドボックスを終了してから起動してください。"
               : "そちらで終了してから起動してください。";
  return words;
}

std::string InstanceLock::unseen_holder_message() const {
  return unseen_holder_words(unseen_where_) + "\r\nロックのファイル：" + unseen_file_;
}

std::optional<pid_t> instance_holder(const LockName& name) {
  for (const struct stat& st : lock_files_now(name)) {
    const auto holders = own_holders(st);
    if (holders && !holders->empty()) return holders->front();
  }
  return std::nullopt;
}

Pinned::~Pinned() {
  if (fd_ >= 0) ::close(fd_);
}

Pinned::Pinned(Pinned&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pid_(std::exchange(other.pid_, 0)), lock_(std::move(other.lock_)) {}

Pinned& Pinned::operator=(Pinned&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pid_ = std::exchange(other.pid_, 0);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

std::optional<unsigned long long> Pinned::start_time() const {
  if (fd_ < 0) return std::nullopt;
  const auto ticks = process_start_time(pid_);
  return alive() ? ticks : std::nullopt;
}

bool Pinned::alive() const { return fd_ >= 0 && !process_ended(fd_, 0); }

bool Pinned::wait_ended(int wait_ms) const { return fd_ >= 0 && process_ended(fd_, wait_ms); }

// What /proc tells of the id is the pinned process's only while that
// process lives: it is looked at first, and the process found alive after.
bool Pinned::holds_lock(const LockName& lock_name) const {
  if (fd_ < 0 || process_uid(pid_) != ::getuid()) return false;
  for (const struct stat& st : lock_files_now(lock_name))
    if (holds_flock(pid_, st)) return alive();
  return false;
}

bool Pinned::descends_from(pid_t ancestor) const {
  if (fd_ < 0 || ancestor <= 0) return false;
  pid_t p = pid_;
  for (int depth = 0; depth < 4096 && p > 0; ++depth) {
    if (p == ancestor) return alive();
    if (p == 1) break;
    p = static_cast<pid_t>(status_number(p, "PPid:").value_or(0));
  }
  return false;
}

bool Pinned::in_session(pid_t session) const {
  return fd_ >= 0 && session > 0 && ::getsid(pid_) == session && alive();
}

bool Pinned::end(int term_wait_ms, int kill_wait_ms, std::string* error) {
  const std::string who = "process " + std::to_string(pid_);
  if (fd_ < 0) {
    set_error(error, "no process pinned");
    return false;
  }
  // Pinned as a holder: one that has let go of the lock keeps nothing
  // from starting and is no longer the copy named; it is left alone.
  if (!alive() || (!lock_.name.empty() && !holds_lock(lock_))) return true;
  signal_through(fd_, SIGTERM);
  signal_through(fd_, SIGCONT);
  // So is one that lets go of it meanwhile (it runs another program in its
  // place): looked at again just before KILL.
  using namespace std::chrono;
  const auto until = steady_clock::now() + milliseconds(std::max(term_wait_ms, 0));
  for (;;) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    if (process_ended(fd_, static_cast<int>(std::clamp<decltype(left)>(left, 0, 100)))) return true;
    if (!lock_.name.empty() && !holds_lock(lock_)) return true;
    if (left <= 0) break;
  }
  signal_through(fd_, SIGKILL);
  if (process_ended(fd_, kill_wait_ms)) return true;
  set_error(error, who + " did not end within " + std::to_string(std::max(term_wait_ms, 0) + std::max(kill_wait_ms, 0)) + " ms");
  return false;
}

std::optional<Pinned> pin_instance_holder(const LockName& lock_name) {
  // The holder may end, or hand its lock on, while it is pinned: it is
  // looked for again a few times.
  for (int round = 0; round < 4; ++round) {
    const std::optional<pid_t> holder = instance_holder(lock_name);
    if (!holder) return std::nullopt;
    Pinned p;
    p.fd_ = pidfd_of(*holder);
    if (p.fd_ < 0) continue;
    p.pid_ = *holder;
    p.lock_ = lock_name;
    if (p.holds_lock(lock_name)) return p;
  }
  return std::nullopt;
}

}  // namespace lmx::proc
