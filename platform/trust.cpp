#include "platform/trust.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/text.h"
#include "platform/user_folders.h"

namespace lmx::proc {
namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool trusted_owner(uid_t uid) { return uid == ::getuid() || uid == 0; }

// Whether `id` is the overflow id the kernel shows (`overflow`:
// /proc/sys/kernel/overflowuid or overflowgid) for every id the user
// namespace this process runs in does not map (`map`: its uid_map or
// gid_map), when it leaves ids unmapped: in a sandbox of the user's,
// root's files show so, and so do those of every account it does not map.
// One that maps subordinate ids (as podman does) may map the id itself to
// one of hers: it is taken as the overflow id all the same, since nothing
// tells the two apart.
bool overflow_id(unsigned long long id, const char* overflow, const char* map) {
  std::ifstream shown(overflow);
  unsigned long long value = 0;
  if (!(shown >> value) || id != value) return false;
  std::ifstream ranges(map);
  unsigned long long inside = 0, outside = 0, count = 0;
  bool mapped = false, whole = false, others = false;
  while (ranges >> inside >> outside >> count) {
    mapped = mapped || (id >= inside && id - inside < count);
    whole = whole || (inside == 0 && outside == 0 && count == 4294967295ULL);
    others = others || count > 1;
  }
  return !whole && (!mapped || others);
}

bool unmapped_owner(uid_t uid) { return overflow_id(uid, "/proc/sys/kernel/overflowuid", "/proc/self/uid_map"); }

bool unmapped_group(gid_t gid) { return overflow_id(gid, "/proc/sys/kernel/overflowgid", "/proc/self/gid_map"); }

// Whether `at` (a folder or link on a way, as walked) lies above the user's
// home as named: no link is followed for the comparison.
bool above_home(const fs::path& at) {
  const fs::path home = lock_home();
  if (home.empty()) return false;
  const std::string folder = at.lexically_normal().string(), inside = home.lexically_normal().string();
  if (folder == "/") return true;
  return inside.size() > folder.size() && inside.compare(0, folder.size(), folder) == 0 &&
         inside[folder.size()] == '/';
}

// Whether `at` is the user's home as named, or lies above it.
bool home_or_above(const fs::path& at) {
  const fs::path home = lock_home();
  return above_home(at) || (!home.empty() && at.lexically_normal() == home.lexically_normal());
}

// Whether `at` is the folder of the running program, one on the way to it,
// or an entry of that folder.
bool on_program_way(const fs::path& at) {
  const fs::path program = program_dir().lexically_normal();
  const fs::path entry = at.lexically_normal();
  if (entry == program || entry.parent_path() == program) return true;
  const std::string folder = entry.string(), inside = program.string();
  return folder == "/" || (inside.size() > folder.size() && inside.compare(0, folder.size(), folder) == 0 &&
                           inside[folder.size()] == '/');
}

// The folders of the system's PATH, and the folders on the way to them.
bool system_program_folder(const fs::path& at, bool way_too) {
  static constexpr std::string_view kPath[] = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",        "/usr/bin",
                                               "/sbin",           "/bin",           "/usr/local/games", "/usr/games"};
  static constexpr std::string_view kWay[] = {"/", "/usr", "/usr/local"};
  const std::string& folder = at.native();
  return std::find(std::begin(kPath), std::end(kPath), folder) != std::end(kPath) ||
         (way_too && std::find(std::begin(kWay), std::end(kWay), folder) != std::end(kWay));
}

// Whether `at` is one of the system's program folders, the way to them, an
// entry of one of them or a link there to a name beside it (`to`: where a
// link leads), or /bin or /sbin as the link of a merged /usr ("usr/bin").
// On any machine those are root's, and who owns them owns the machine: in
// a sandbox of the user's their owner cannot be told from another
// account's, but no other account can own them without owning the machine
// already. Nothing deeper, nothing elsewhere.
bool standard_system_place(const fs::path& at, bool link, const fs::path& to) {
  const fs::path entry = at.lexically_normal(), folder = entry.parent_path();
  const std::string name = entry.filename().string();
  if (!link) return system_program_folder(entry, true) || system_program_folder(folder, false);
  if (folder == "/") return (name == "bin" || name == "sbin") && to.native() == "usr/" + name;
  const std::string target = to.native();
  return system_program_folder(folder, false) && !target.empty() && target.find('/') == std::string::npos &&
         target != "." && target != "..";
}

// Where, in a sandbox of the user's, the overflow owner counts as the
// system's: a folder above her home, or on the way to the running program
// and an entry of its folder (whoever owns that folder could change the
// program itself), or a standard_system_place(); never another link, nor
// an entry of a folder others can write (`in_open`), where every other
// account's file shows so too.
bool system_place(const fs::path& at, bool in_open, bool link, const fs::path& to = {}) {
  if (in_open) return false;
  return standard_system_place(at, link, to) || (!link && (above_home(at) || on_program_way(at)));
}

// Who may own a folder, link or file at `at` on a way: this user or root;
// and in a sandbox of the user's, the overflow owner at a system_place()
// (`to`: where a link leads). What else asks for a folder nobody else can
// write, asks it still.
bool trusted_owner(uid_t uid, const fs::path& at, bool in_open = false, bool link = false, const fs::path& to = {}) {
  return trusted_owner(uid) || (unmapped_owner(uid) && system_place(at, in_open, link, to));
}

}  // namespace

bool ends_with_exe(std::string_view name) {
  return name.size() > 4 && iequals(name.substr(name.size() - 4), ".exe");
}

std::string distrust_text(const Verdict& v) {
  const bool middle = !v.at.empty();
  std::string text;
  switch (v.why) {
    case Distrust::none: return {};
    case Distrust::missing: text = "見つかりません。"; break;
    case Distrust::not_folder: text = "フォルダではありません。"; break;
    case Distrust::cannot_open: text = middle ? "途中のフォルダを開けません。" : "開けません。"; break;
    case Distrust::not_file: text = "実行できる通常のファイルではありません。"; break;
    case Distrust::foreign_link:
      text = middle ? "途中に他のユーザーが作ったリンクがあります。" : "他のユーザーが作ったリンクです。";
      break;
    case Distrust::foreign_owner:
      text = middle ? "途中に他のユーザーのものがあります。" : "他のユーザーのものです。";
      break;
    case Distrust::unknown_link:
      text = middle ? "途中に持ち主を確かめられないリンクがあります。" : "持ち主を確かめられないリンクです。";
      break;
    case Distrust::unknown_owner:
      text = middle ? "途中に持ち主を確かめられないものがあります。" : "持ち主を確かめられないものです。";
      break;
    case Distrust::unknown_shared:
      text = middle ? "途中に持ち主を確かめられない共有フォルダがあります。" : "持ち主を確かめられない共有フォルダです。";
      break;
    case Distrust::open_to_others: text = "他のユーザーも書き込めます。"; break;
    case Distrust::in_open_folder: text = "他のユーザーも書き込めるフォルダにあります。"; break;
    case Distrust::up_after_link: text = "リンクの後に「..」があります。"; break;
    case Distrust::too_long: text = "パスが長すぎます。"; break;
    case Distrust::too_many_links: text = "途中のリンクが多すぎます。"; break;
  }
  const bool unknown = v.why == Distrust::unknown_link || v.why == Distrust::unknown_owner;
  const std::string note =
      unknown ? "サンドボックスの中では、システムのものと他のユーザーのものを見分けられません"
      : v.why == Distrust::unknown_shared
          ? "サンドボックスの中では、共有フォルダがシステムのものか他のユーザーのものか見分けられないため、"
            "その下のホームフォルダは使えません"
          : v.writers;
  std::string said = v.at.string();
  if (!note.empty()) said += (said.empty() ? "" : "：") + note;
  return said.empty() ? text : text + "（" + said + "）";
}

Distrust not_trusted(uid_t owner, bool link) {
  if (unmapped_owner(owner)) return link ? Distrust::unknown_link : Distrust::unknown_owner;
  return link ? Distrust::foreign_link : Distrust::foreign_owner;
}

std::string distrust_message(const fs::path& p, const Verdict& v) { return p.string() + "\r\n" + distrust_text(v); }

namespace {

std::mutex user_db_mutex;

std::string user_name(uid_t uid) {
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == 0 && result) return pw.pw_name;
  return std::to_string(uid);
}

// Who but `owner` and this user is in the group: "" when nobody is. The
// overflow group of a sandbox is never looked up by name (the system's
// group of that number is another): with `system` it is the system's, as
// its owner is there; else it is others, named by its number.
std::string group_writers(gid_t gid, uid_t owner, bool system = false) {
  if (unmapped_group(gid)) return system ? std::string() : "グループ " + std::to_string(gid);
  struct group gr {};
  struct group* found = nullptr;
  std::vector<char> buf(16384);
  int rc;
  while ((rc = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 24))
    buf.resize(buf.size() * 2);
  if (rc != 0 || !found) return "グループ " + std::to_string(gid);
  const uid_t me = ::getuid();
  const std::string owner_name = user_name(owner);
  const std::string my_name = user_name(me);
  std::vector<std::string> others;
  bool own_in = false;
  {
    std::lock_guard lock(user_db_mutex);
    ::setpwent();
    struct passwd pw {};
    struct passwd* entry = nullptr;
    std::vector<char> pbuf(16384);
    while (::getpwent_r(&pw, pbuf.data(), pbuf.size(), &entry) == 0 && entry) {
      if (pw.pw_gid != gid) continue;
      if (pw.pw_uid == owner || pw.pw_uid == me)
        own_in = true;
      else
        others.emplace_back(pw.pw_name);
    }
    ::endpwent();
  }
  for (char** m = gr.gr_mem; m && *m; ++m) {
    if (*m == owner_name || *m == my_name)
      own_in = true;
    else if (std::find(others.begin(), others.end(), *m) == others.end())
      others.emplace_back(*m);
  }
  if (own_in && others.empty()) return {};
  std::string text = std::string("グループ ") + gr.gr_name;
  for (std::size_t i = 0; i < others.size(); ++i) text += (i == 0 ? "（" : "、") + others[i];
  return others.empty() ? text : text + "）";
}

// The entries of an access list (system.posix_acl_access).
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};
constexpr std::uint16_t kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10, kAclOther = 0x20;
constexpr std::uint16_t kAclWrite = 2;

// Reads the list `name` of the file open as `fd` (O_PATH will do).
ssize_t read_list(int fd, const char* name, char* buf, std::size_t size) {
  const ssize_t n = ::fgetxattr(fd, name, buf, size);
  if (n >= 0 || errno != EBADF) return n;
  return ::getxattr(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, buf, size);  // opened with O_PATH
}

// The access list (or with `made`, the default list for what is made in a
// folder) of the file open as `fd` into `entries`, empty when it has none.
// False when it cannot be told: the list cannot be read or does not parse.
bool access_list(int fd, std::vector<AclEntry>& entries, bool made = false) {
  const char* name = made ? "system.posix_acl_default" : "system.posix_acl_access";
  entries.clear();
  std::vector<char> buf;
  ssize_t n = -1;
  for (int round = 0; round < 4; ++round) {
    n = read_list(fd, name, nullptr, 0);
    if (n < 0) break;
    buf.resize(static_cast<std::size_t>(n));
    n = read_list(fd, name, buf.data(), buf.size());
    if (n >= 0 || errno != ERANGE) break;  // grown meanwhile: asked again
  }
  if (n < 0) return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
  std::uint32_t version = 0;
  if (n < 4 || (n - 4) % 8 != 0) return false;
  std::memcpy(&version, buf.data(), 4);
  if (version != 2) return false;
  for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(n); at += 8) {
    AclEntry e{};
    std::memcpy(&e.tag, buf.data() + at, 2);
    std::memcpy(&e.perm, buf.data() + at + 2, 2);
    std::memcpy(&e.id, buf.data() + at + 4, 4);
    entries.push_back(e);
  }
  return true;
}

// Who can write is not known when the list cannot be read: taken as others.
constexpr const char* kListUnread = "アクセスリストを読めません";

}  // namespace

std::string other_writers(mode_t mode, uid_t owner, gid_t group) {
  if (mode & S_IWOTH) return "すべてのユーザー";
  if (mode & S_IWGRP) return group_writers(group, owner);
  return {};
}

namespace {

// other_writers(); with `system`, the overflow group counts as the system's.
std::string writers_of(const struct stat& st, int fd, bool system) {
  if (st.st_mode & S_IWOTH) return "すべてのユーザー";
  // With an access list the group bits are its mask: without write there,
  // no entry of it lets anybody write.
  if (!(st.st_mode & S_IWGRP) || S_ISLNK(st.st_mode)) return {};
  std::vector<AclEntry> acl;
  if (!access_list(fd, acl)) return kListUnread;
  if (acl.empty()) return group_writers(st.st_gid, st.st_uid, system);
  std::uint16_t mask = 7;
  for (const AclEntry& e : acl)
    if (e.tag == kAclMask) mask = e.perm;
  std::vector<std::string> writers;
  for (const AclEntry& e : acl) {
    if (!(e.perm & mask & kAclWrite)) continue;
    std::string w;
    if (e.tag == kAclGroupObj)
      w = group_writers(st.st_gid, st.st_uid, system);
    else if (e.tag == kAclUser && e.id != st.st_uid && e.id != ::getuid())
      w = "ユーザー " + user_name(e.id);
    else if (e.tag == kAclGroup)
      w = group_writers(e.id, st.st_uid, system);
    if (!w.empty() && std::find(writers.begin(), writers.end(), w) == writers.end()) writers.push_back(w);
  }
  std::string text;
  for (const std::string& w : writers) text += (text.empty() ? "" : "、") + w;
  return text;
}

// The writers of what `st` describes at `at` on a way: in a sandbox of the
// user's, the overflow group of what the overflow owner has above her home
// or on the program's way counts as the system's (a root install under
// umask 002); on the system's PATH folders a group writing (staff) is
// others.
std::string writers_at(const struct stat& st, int fd, const fs::path& at, bool in_open) {
  const bool install = !in_open && (above_home(at) || on_program_way(at));
  return writers_of(st, fd, unmapped_owner(st.st_uid) && install);
}

// writers_at() of a folder; a sticky one is made for others' files, so its
// overflow group counts as others, whoever owns it (root's installs under
// umask 002 make no sticky folders).
std::string sticky_writers(const struct stat& st, int fd, const fs::path& at, bool in_open) {
  return (st.st_mode & S_ISVTX) ? writers_of(st, fd, false) : writers_at(st, fd, at, in_open);
}

}  // namespace

std::string other_writers(const struct stat& st, int fd) { return writers_of(st, fd, false); }

namespace {

// Who other than the owner and this user gets write to the files made in
// the folder open as `fd`, by its default access list. The owning group's
// entry goes to the group the files get: the folder's when it is setgid,
// the maker's (this user's) otherwise.
std::string made_writers(const struct stat& st, int fd) {
  std::vector<AclEntry> acl;
  if (!access_list(fd, acl, true)) return kListUnread;
  std::uint16_t mask = 7;
  for (const AclEntry& e : acl)
    if (e.tag == kAclMask) mask = e.perm;
  std::vector<std::string> writers;
  for (const AclEntry& e : acl) {
    std::string w;
    if (e.tag == kAclOther && (e.perm & kAclWrite))
      w = "すべてのユーザー";
    else if (e.tag == kAclUser && (e.perm & mask & kAclWrite) && e.id != st.st_uid && e.id != ::getuid())
      w = "ユーザー " + user_name(e.id);
    else if (e.tag == kAclGroup && (e.perm & mask & kAclWrite))
      w = group_writers(e.id, st.st_uid);
    else if (e.tag == kAclGroupObj && (e.perm & mask & kAclWrite))
      w = group_writers((st.st_mode & S_ISGID) ? st.st_gid : ::getegid(), st.st_uid);
    if (!w.empty() && std::find(writers.begin(), writers.end(), w) == writers.end()) writers.push_back(w);
  }
  std::string text;
  for (const std::string& w : writers) text += (text.empty() ? "" : "、") + w;
  return text;
}

// Links followed on one way at most, as the system itself allows.
constexpr int kMaxLinks = 40;

}  // namespace

int open_walked(const fs::path& p, Want want, Verdict& v, Walked* walked) {
  v = Verdict();
  std::error_code ec;
  const fs::path whole = p.is_absolute() ? p : fs::absolute(p, ec);
  // The path as named, to tell its own last entry from one a link led to.
  fs::path named = whole.lexically_normal();
  if (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
  if (ec || whole.empty()) {
    v = Distrust::missing;
    return -1;
  }
  if (whole.native().size() >= PATH_MAX) {
    v = Distrust::too_long;
    return -1;
  }
  const bool want_folder =
      want == Want::folder || want == Want::closed_folder || want == Want::program_folder || want == Want::way;
  const bool want_own = want == Want::folder || want == Want::closed_folder;
  struct Step {
    int fd;
    fs::path path;
    bool sticky_open;  // sticky and writable by others: its entries must be ours
    // Above the home, writable by others and showing the overflow owner: in
    // a sandbox of the user's it may be another user's shared folder put in
    // place of one on that way, so the way to the home does not pass it.
    bool hidden_shared = false;
  };
  std::vector<Step> way;
  const auto unwind = [&](std::size_t keep) {
    while (way.size() > keep) {
      ::close(way.back().fd);
      way.pop_back();
    }
  };
  const auto refuse = [&](Verdict why) {
    unwind(0);
    v = std::move(why);
    return -1;
  };
  const auto hidden_shared = [](const struct stat& st, int fd, const fs::path& at) {
    return !trusted_owner(st.st_uid) && unmapped_owner(st.st_uid) && above_home(at) &&
           !writers_of(st, fd, false).empty();
  };
  // A folder on the way, or (last) the folder asked for, open as `fd`; an
  // entry of a folder others can write when `in_open`.
  const auto folder_verdict = [&](const struct stat& st, int fd, const fs::path& at, bool last, bool& sticky_open,
                                  bool in_open) {
    Verdict f;
    if (!trusted_owner(st.st_uid, at, in_open)) {
      f.why = not_trusted(st.st_uid);
    } else if (last && want_own && st.st_uid != ::getuid()) {
      f.why = Distrust::foreign_owner;
    } else if (std::string w = sticky_writers(st, fd, at, in_open); !w.empty()) {
      if ((!last || want == Want::way) && (st.st_mode & S_ISVTX)) {
        sticky_open = true;
        return f;
      }
      f.why = last ? Distrust::open_to_others : Distrust::in_open_folder;
      f.writers = std::move(w);
    }
    if (!last && f.why != Distrust::none) f.at = at;
    return f;
  };

  const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (root < 0 || ::fstat(root, &st) != 0) {
    if (root >= 0) ::close(root);
    v = Distrust::missing;
    return -1;
  }
  way.push_back({root, "/", false, hidden_shared(st, root, "/")});
  {
    bool sticky = false;
    Verdict f = folder_verdict(st, root, "/", false, sticky, false);
    way.back().sticky_open = sticky;
    if (!f.ok()) return refuse(f);
  }
  struct Name {
    std::string name;
    bool named;  // of the path as written, not of a link's target
  };
  std::vector<Name> todo;  // the names still to walk, the next one last
  for (const fs::path& part : whole.relative_path()) todo.insert(todo.begin(), {part.string(), true});
  std::size_t named_left = todo.size();
  bool after_link = false;  // the last name of the path as written was a link
  fs::path named_way;
  int links = 0;
  while (!todo.empty()) {
    const Name next = todo.back();
    todo.pop_back();
    const std::string& name = next.name;
    if (next.named) --named_left;
    const bool named_end = next.named && named_left == 0;
    if (name.empty() || name == ".") {
      if (named_end) named_way = way.back().path;
      continue;
    }
    if (name == "..") {
      if (next.named && after_link) {
        Verdict f = Distrust::up_after_link;
        return refuse(f);
      }
      if (way.size() > 1) unwind(way.size() - 1);
      if (named_end) named_way = way.back().path;
      continue;
    }
    const bool last =
        std::all_of(todo.begin(), todo.end(), [](const Name& n) { return n.name.empty() || n.name == "."; });
    const Step& here = way.back();
    const fs::path at = here.path / name;
    if (named_end) named_way = at;
    if (here.hidden_shared && home_or_above(at)) {
      Verdict f = Distrust::unknown_shared;
      f.at = here.path;
      return refuse(f);
    }
    const int fd = ::openat(here.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return refuse(Distrust::missing);
      // The folder before it cannot be passed (EACCES), or the like.
      Verdict f = errno == EACCES ? Distrust::cannot_open : Distrust::not_folder;
      if (errno == EACCES) f.at = here.path;
      return refuse(f);
    }
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return refuse(Distrust::missing);
    }
    const bool link = S_ISLNK(st.st_mode);
    if (next.named) after_link = link;
    char target[PATH_MAX];
    const ssize_t n = link ? ::readlinkat(fd, "", target, sizeof target - 1) : 0;
    const fs::path to(std::string(target, static_cast<std::size_t>(std::max<ssize_t>(n, 0))));
    if (!trusted_owner(st.st_uid, at, here.sticky_open, link, to) && (link || here.sticky_open)) {
      ::close(fd);
      Verdict f = not_trusted(st.st_uid, link);
      if (!last || (link && at != named)) f.at = at;
      return refuse(f);
    }
    if (link) {
      ::close(fd);
      if (n <= 0) return refuse(Distrust::missing);
      if (++links > kMaxLinks) return refuse(Distrust::too_many_links);
      if (to.is_absolute()) unwind(1);
      std::vector<Name> parts;
      for (const fs::path& part : to.relative_path()) parts.push_back({part.string(), false});
      // A link at the end of a folder's way leads to a folder: "x/" walks as "x".
      todo.insert(todo.end(), parts.rbegin(), parts.rend());
      continue;
    }
    if (S_ISDIR(st.st_mode) && (!last || want_folder)) {
      bool sticky = false;
      Verdict f = folder_verdict(st, fd, at, last, sticky, here.sticky_open);
      if (!last || f.why != Distrust::open_to_others || want != Want::closed_folder) {
        if (!f.ok()) {
          ::close(fd);
          return refuse(f);
        }
      }
      way.push_back({fd, at, sticky, hidden_shared(st, fd, at)});
      continue;
    }
    if (!last) {
      ::close(fd);
      return refuse(Distrust::missing);
    }
    if (want_folder) {
      ::close(fd);
      return refuse(Distrust::not_folder);
    }
    const bool runnable = want != Want::program || ::faccessat(here.fd, name.c_str(), X_OK, 0) == 0;
    Verdict f;
    if (!S_ISREG(st.st_mode) || !runnable)
      f = Distrust::not_file;
    else if (!trusted_owner(st.st_uid, at, here.sticky_open))
      f = not_trusted(st.st_uid);
    else if (std::string w = writers_at(st, fd, at, here.sticky_open); !w.empty())
      f.why = Distrust::open_to_others, f.writers = std::move(w);
    if (!f.ok()) {
      ::close(fd);
      return refuse(f);
    }
    if (walked) *walked = {named_way.empty() ? at : named_way, at};
    unwind(0);
    return fd;
  }
  // The way ended in a folder: judged again as its end (one reached by a
  // ".." or "/" was judged as a folder on the way).
  if (!want_folder) return refuse(Distrust::not_file);
  bool sticky = false;
  if (::fstat(way.back().fd, &st) != 0) return refuse(Distrust::missing);
  const int dir = ::openat(way.back().fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return refuse(errno == EACCES ? Distrust::cannot_open : Distrust::missing);
  Verdict f = folder_verdict(st, dir, way.back().path, true, sticky, way.size() > 1 && way[way.size() - 2].sticky_open);
  // The work folder: who may write what the programs make in it counts too.
  if (f.ok() && want == Want::folder) {
    if (std::string w = made_writers(st, dir); !w.empty()) f.why = Distrust::open_to_others, f.writers = std::move(w);
  }
  // A folder of the user's asked to be closed is closed: mode and access
  // lists; what it makes inherits no access list.
  if (f == Distrust::open_to_others && want == Want::closed_folder) {
    ::fremovexattr(dir, "system.posix_acl_access");
    ::fremovexattr(dir, "system.posix_acl_default");
    f = ::fchmod(dir, st.st_mode & 07700) == 0 ? Verdict() : f;
  } else if (f.ok() && want == Want::closed_folder && ((st.st_mode & 077) != 0 || !made_writers(st, dir).empty())) {
    ::fremovexattr(dir, "system.posix_acl_default");
    ::fchmod(dir, st.st_mode & 07700);
  }
  if (!f.ok()) {
    ::close(dir);
    return refuse(f);
  }
  if (walked) *walked = {named_way.empty() ? way.back().path : named_way, way.back().path};
  unwind(0);
  return dir;
}

int open_trusted_file(const fs::path& p, bool executable, Verdict* why, Walked* walked) {
  Verdict v;
  const int fd = open_walked(p, executable ? Want::program : Want::file, v, walked);
  if (why) *why = v;
  return fd;
}

Verdict file_trust(const fs::path& p, bool executable) {
  Verdict v;
  const int fd = open_trusted_file(p, executable, &v);
  if (fd >= 0) ::close(fd);
  return v;
}

namespace {

// Room a work folder leaves for the names of the files made in it.
constexpr std::size_t kFileNameRoom = NAME_MAX + 1;

int open_work_folder(const fs::path& p, Verdict& v) {
  if (p.native().size() + kFileNameRoom >= PATH_MAX) {
    v = Distrust::too_long;
    return -1;
  }
  return open_walked(p, Want::folder, v);
}

}  // namespace

Verdict work_folder_trust(const fs::path& p) {
  Verdict v;
  const int fd = open_work_folder(p, v);
  if (fd >= 0) ::close(fd);
  return v;
}

Verdict hold_work_folder(const fs::path& p) {
  Verdict v;
  const int fd = open_work_folder(p, v);
  if (fd >= 0) text::hold_folder(p, fd);
  return v;
}

Verdict program_folder_trust(const fs::path& p) {
  Verdict v;
  const int fd = open_walked(p, Want::program_folder, v);
  if (fd >= 0) ::close(fd);
  return v;
}

bool is_own_folder(const fs::path& p, bool follow_link) {
  const int held = held_descriptor(p);
  struct stat st {};
  if (held >= 0)
    return ::fstat(held, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && other_writers(st, held).empty();
  // The whole way is walked, as for the work folder; without follow_link
  // the folder itself must be no link.
  struct stat named {};
  if (!follow_link && (::lstat(p.c_str(), &named) != 0 || !S_ISDIR(named.st_mode))) return false;
  Verdict v;
  const int fd = open_walked(p, Want::folder, v);
  const bool own = fd >= 0 && ::fstat(fd, &st) == 0 &&
                   (follow_link || (st.st_dev == named.st_dev && st.st_ino == named.st_ino));
  if (fd >= 0) ::close(fd);
  return own;
}

std::optional<fs::path> resolve_program(const fs::path& folder, std::string_view windows_name, std::string* refused) {
  if (windows_name.empty()) return std::nullopt;
  const std::string name(windows_name);
  // The installed form is the name without ".exe".
  const std::string bare = ends_with_exe(name) ? name.substr(0, name.size() - 4) : name;
  const std::string exe = ends_with_exe(name) ? name : name + ".exe";

  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::pair<int, std::string>> found;  // rank, entry
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    if (entry == bare)
      found.emplace_back(0, entry);
    else if (iequals(entry, bare))
      found.emplace_back(1, entry);
    else if (entry == exe)
      found.emplace_back(2, entry);
    else if (iequals(entry, exe))
      found.emplace_back(3, entry);
  }
  std::sort(found.begin(), found.end());
  std::optional<std::string> first_refused;
  for (const auto& [rank, entry] : found) {
    const Verdict d = file_trust(folder / entry);
    if (d.ok()) return folder / entry;
    if (!first_refused) first_refused = distrust_message(folder / entry, d);
  }
  if (first_refused && refused) *refused = *first_refused;
  return std::nullopt;
}

fs::path file_in_folder(const fs::path& folder, std::string_view name) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  struct stat dir_st {};
  const bool have_dir = ::stat(dir.c_str(), &dir_st) == 0;
  // The overflow owner of a sandbox is no owner of the folder's: every
  // account it does not map shows so.
  const auto counts = [&](const std::string& entry) {
    struct stat st {};
    return ::lstat((dir / entry).c_str(), &st) == 0 &&
           (trusted_owner(st.st_uid) || (have_dir && st.st_uid == dir_st.st_uid && !unmapped_owner(st.st_uid)));
  };
  const std::string exact(name);
  if (counts(exact)) return folder / exact;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry != exact && iequals(entry, exact) && counts(entry)) return folder / entry;
  }
  return folder / exact;
}

namespace {

// The folder as the messages name it.
fs::path shown_folder(const fs::path& folder) {
  fs::path shown = folder.lexically_normal();
  return shown.has_filename() ? shown : shown.parent_path();
}

// program_folder_file() of `folder`, the program folder or (`within`) a
// folder in it.
fs::path folder_file(const fs::path& folder, std::string_view name, std::string* refused, text::FileHold* held,
                     bool within) {
  const Verdict v = program_folder_trust(folder);
  const fs::path shown = shown_folder(folder);
  // The program folder itself may be open to others or another user's (his
  // files in it are read), a folder in it never another user's; a missing
  // folder reads as a missing file. A name handed on is read again later:
  // only where nobody else can swap it.
  const bool taken = v.ok() || (v == Distrust::open_to_others && held) || v == Distrust::missing ||
                     (v == Distrust::foreign_owner && v.at.empty() && !within);
  if (!taken) {
    // The file is named, and the folder on its way that is refused.
    Verdict on_way = v;
    if (on_way.at.empty()) {
      on_way.at = shown;
      if (on_way == Distrust::open_to_others) on_way.why = Distrust::in_open_folder;
    }
    *refused = distrust_message(shown / std::string(name), on_way);
    return {};
  }
  const fs::path file = file_in_folder(folder, name);
  struct stat st {}, dir {};
  const bool have_dir = ::stat(folder.c_str(), &dir) == 0;
  // In a sandbox of the user's the overflow owner is the folder owner's
  // nowhere (every account it does not map shows so); he is the system's
  // where the walk takes him so, in a folder nobody else can write.
  const fs::path at = fs::path(folder) / file.filename();
  const auto trusted = [&](uid_t uid, bool link) {
    return trusted_owner(uid) || (have_dir && uid == dir.st_uid && !unmapped_owner(uid)) ||
           (v.ok() && trusted_owner(uid, at, false, link));
  };
  if (::lstat(file.c_str(), &st) == 0 && !trusted(st.st_uid, S_ISLNK(st.st_mode))) {
    *refused = distrust_message(shown / file.filename(), not_trusted(st.st_uid, S_ISLNK(st.st_mode)));
    return {};
  }
  // What is judged is the file that is read: opened once, what a link
  // leads to looked at through the descriptor, and read through it.
  text::FileHold hold(file);
  if (hold.fd() >= 0 && S_ISREG(hold.info().st_mode)) {
    Verdict open;
    if (!trusted(hold.info().st_uid, false))
      open.why = not_trusted(hold.info().st_uid);
    else if (std::string w = writers_at(hold.info(), hold.fd(), at, !v.ok()); !w.empty())
      open = Distrust::open_to_others, open.writers = std::move(w);
    if (!open.ok()) {
      *refused = distrust_message(shown / file.filename(), open);
      return {};
    }
  }
  if (held) *held = std::move(hold);
  return file;
}

}  // namespace

fs::path program_folder_file(const fs::path& folder, std::string_view name, std::string* refused,
                             text::FileHold* held) {
  const fs::path relative(name);
  // A name read from a file names a file in the folder, never one above it
  // or elsewhere.
  const bool dots = std::any_of(relative.begin(), relative.end(), [](const fs::path& part) {
    return part == "." || part == "..";
  });
  if (relative.has_root_path() || dots) {
    *refused = (relative.has_root_path() ? relative : shown_folder(folder) / relative).string() + "\r\n" +
               (relative.has_root_path() ? "プログラムフォルダの中の名前ではありません。" : "名前に「.」か「..」があります。");
    return {};
  }
  if (!relative.has_parent_path()) return folder_file(folder, name, refused, held, false);
  fs::path in = folder;
  for (const fs::path& part : relative.parent_path()) in = file_in_folder(in, part.string());
  return folder_file(in, relative.filename().string(), refused, held, true);
}

}  // namespace lmx::proc
