// The window bus across processes: registration files and the owner's socket.
//
// Files in the bus folder, all named after the owning host
// "<pid>-<process start time>-<host number>":
//   <name>.reg   the host's windows, replaced whole on every change:
//                  lmx-winbus 1
//                  s <screen>                              (the host's screen)
//                  w <handle> <parent> <order> <title>     (one per window)
//                screen and titles with "\" , CR and LF escaped as \\ \r \n
//   <name>.sock  the socket the host answers on
//   order.seq    the registration counter, taken under flock
// The process start time in the name tells a live owner from a process that
// got a dead owner's id; files of dead owners are removed by any client
// (names of exactly these forms, and a registration's temporary name, only).
// An owner the client cannot see by its id (another PID namespace: a sandbox
// or a container sharing the folder) is asked through its socket: one that
// takes the connection lives.
// Only files of the user's own are taken, and a socket is used only when the
// process at its other end runs as the user.
//
// Socket protocol, one request per connection, integers in host order:
//   request  u32 length of the rest, u8 op, u64 handle, u32 argument, payload
//   reply    u32 length of the rest, i64 result, payload
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/proc.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "platform/winbus_table.h"

namespace lmx::winbus {
namespace fs = std::filesystem;

namespace {

enum Op : std::uint8_t { kText = 1, kCopyData, kChar, kIconic, kOpenIcon, kForeground };

constexpr std::uint32_t kMaxMessage = 64u << 20;
constexpr int kHostIoTimeoutMs = 2000;
constexpr const char* kMagic = "lmx-winbus 1";

using SteadyTime = std::chrono::steady_clock::time_point;

SteadyTime deadline_after(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

int remaining_ms(SteadyTime deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// ---- process identity -------------------------------------------------------

// No process has the id `pid` now.
bool process_absent(long pid) {
  struct stat st {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 && errno == ENOENT;
}

enum class Owner { alive, ended, unknown };

// Whether process `pid` started at `start` lives. A state that cannot be
// read (no descriptor left, a read refused) is not an end: only a process
// that is not there, has ended or is another one now has.
Owner owner_state(long pid, std::uint64_t start) {
  bool ended = false;
  const auto started = proc::process_start_time(static_cast<pid_t>(pid), &ended);
  if (started) return ended || *started != start ? Owner::ended : Owner::alive;
  return process_absent(pid) ? Owner::ended : Owner::unknown;
}

enum class BusFile { none, reg, sock, reg_temporary };

// What a file of the bus folder is by its name: "<pid>-<start>-<host>" with
// ".reg" or ".sock", or the registration's temporary name; none for any
// other name. `base` is the "<pid>-<start>-<host>" part.
BusFile parse_name(std::string_view file, long& pid, std::uint64_t& start, std::string& base) {
  const bool hidden = file.starts_with('.');
  const std::string_view s = file.substr(hidden ? 1 : 0);
  const std::string_view head = s.substr(0, s.find('.'));
  std::uint64_t parts[3];
  const char* p = head.data();
  const char* const end = head.data() + head.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (p == end || *p++ != '-')) return BusFile::none;
    if (p == end || *p < '0' || *p > '9') return BusFile::none;
    const auto r = std::from_chars(p, end, parts[i]);
    if (r.ec != std::errc()) return BusFile::none;
    p = r.ptr;
  }
  if (p != end || parts[0] == 0 || parts[0] > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
    return BusFile::none;
  pid = static_cast<long>(parts[0]);
  start = parts[1];
  base = std::string(head);
  const std::string_view ext = s.substr(head.size());
  if (hidden) return text::is_temporary_name(file, base + ".reg") ? BusFile::reg_temporary : BusFile::none;
  return ext == ".reg" ? BusFile::reg : ext == ".sock" ? BusFile::sock : BusFile::none;
}

// The status of a file of the user's own (a link is not followed); nullopt
// for any other.
std::optional<struct stat> own_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return std::nullopt;
  return st;
}

// Whether a socket of the user's own in `folder` of the process `pid`
// started at `start` (any start when 0) takes a connection: its owner
// lives, seen by its id here or not. Unknown when a socket cannot be tried
// (no descriptor left); ended when none listens.
Owner socket_state(const fs::path& folder, long pid, std::uint64_t start) {
  std::error_code ec;
  Owner state = Owner::ended;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    long p = 0;
    std::uint64_t s = 0;
    std::string base;
    if (parse_name(it->path().filename().string(), p, s, base) != BusFile::sock || p != pid ||
        (start != 0 && s != start))
      continue;
    const auto st = own_file(it->path());
    if (!st || !S_ISSOCK(st->st_mode)) continue;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Owner::unknown;
    int rc;
    while ((rc = socket_address_op(fd, it->path(), false)) != 0 && errno == EINTR) {
    }
    const int why = errno;
    ::close(fd);
    // Taken, or waiting in a full queue: someone listens.
    if (rc == 0 || why == EAGAIN || why == EINPROGRESS) return Owner::alive;
    if (why != ECONNREFUSED && why != ENOENT) state = Owner::unknown;
  }
  return ec ? Owner::unknown : state;
}

// The owner's state as its process shows it; one that has ended there, or
// whose id is another process's, may live where the client cannot see it
// and is asked through its socket.
Owner owner_state(const fs::path& folder, long pid, std::uint64_t start) {
  const Owner seen = owner_state(pid, start);
  return seen == Owner::ended ? socket_state(folder, pid, start) : seen;
}

// ---- registration files -----------------------------------------------------

std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

namespace detail {

std::string registration_text(const std::vector<WindowEntry>& entries, const std::string& screen) {
  std::string out = std::string(kMagic) + "\n";
  out += "s " + escape(screen) + "\n";
  for (const auto& e : entries)
    out += "w " + std::to_string(e.handle) + " " + std::to_string(e.parent) + " " + std::to_string(e.order) + " " +
           escape(e.title) + "\n";
  return out;
}

std::vector<WindowEntry> parse_registration(const std::string& content, long pid) {
  std::vector<WindowEntry> out;
  std::istringstream in(content);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return out;
  std::string screen;
  while (std::getline(in, line)) {
    if (line.starts_with("s ")) {
      screen = normal_screen(unescape(line.substr(2)));  // as written by any build
      for (auto& e : out) e.screen = screen;
    }
    if (line.size() < 2 || line[0] != 'w' || line[1] != ' ') continue;
    std::size_t pos = 2;
    std::uint64_t nums[3];
    bool good = true;
    for (auto& n : nums) {
      const auto sp = line.find(' ', pos);
      if (sp == std::string::npos) {
        good = false;
        break;
      }
      const std::string tok = line.substr(pos, sp - pos);
      if (tok.empty() || tok.find_first_not_of("0123456789") != std::string::npos) good = false;
      n = std::strtoull(tok.c_str(), nullptr, 10);
      pos = sp + 1;
    }
    if (!good || nums[0] == 0 || (nums[0] >> 32) != static_cast<std::uint64_t>(pid)) continue;
    out.push_back({nums[0], nums[1], nums[2], static_cast<std::uint32_t>(pid), unescape(line.substr(pos)), screen});
  }
  return out;
}

}  // namespace detail

namespace {

using detail::parse_registration;
using detail::registration_text;

struct HostFiles {
  long pid = 0;
  std::uint64_t start = 0;
  std::string base;
  std::vector<detail::WindowEntry> windows;
};

// The live hosts of the folder (only those of process `only_pid` when it is
// not 0), from the registrations of the user's own. Files of owners that
// have ended are removed on the way; an owner whose state cannot be read is
// taken as living. Files of other users are left alone.
std::vector<HostFiles> load_hosts(const fs::path& folder, long only_pid = 0) {
  std::vector<HostFiles> hosts;
  std::error_code ec;
  std::map<std::pair<long, std::uint64_t>, Owner> owners;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    long pid = 0;
    std::uint64_t start = 0;
    std::string base;
    const BusFile kind = parse_name(it->path().filename().string(), pid, start, base);
    if (kind == BusFile::none || (only_pid != 0 && pid != only_pid)) continue;
    const auto st = own_file(it->path());
    if (!st) continue;
    const auto key = std::make_pair(pid, start);
    auto found = owners.find(key);
    if (found == owners.end()) found = owners.emplace(key, owner_state(folder, pid, start)).first;
    if (found->second == Owner::ended) {
      ::unlink(it->path().c_str());
      continue;
    }
    if (kind != BusFile::reg || !S_ISREG(st->st_mode)) continue;
    std::string content;
    if (!text::read_bytes(it->path(), content, nullptr, nullptr, text::kSettingsFileMax)) continue;
    hosts.push_back({pid, start, base, parse_registration(content, pid)});
  }
  return hosts;
}

std::vector<detail::WindowEntry> all_windows(const std::vector<HostFiles>& hosts) {
  std::vector<detail::WindowEntry> all;
  for (const auto& h : hosts) all.insert(all.end(), h.windows.begin(), h.windows.end());
  return all;
}

const HostFiles* host_of(const std::vector<HostFiles>& hosts, Handle window) {
  for (const auto& h : hosts)
    for (const auto& w : h.windows)
      if (w.handle == window) return &h;
  return nullptr;
}

std::optional<detail::WindowEntry> find_entry(const fs::path& folder, Handle window) {
  if (window == 0) return std::nullopt;
  for (const auto& h : load_hosts(folder, static_cast<long>(window >> 32)))
    for (const auto& w : h.windows)
      if (w.handle == window) return w;
  return std::nullopt;
}

std::uint64_t next_order(const fs::path& folder) {
  const fs::path path = folder / "order.seq";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::uint64_t value = n > 0 ? std::strtoull(buf, nullptr, 10) : 0;
  ++value;
  std::snprintf(buf, sizeof buf, "%020llu", static_cast<unsigned long long>(value));
  [[maybe_unused]] ssize_t w = ::pwrite(fd, buf, 20, 0);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return value;
}

}  // namespace

// ---- sockets ------------------------------------------------------------------

int socket_address_op(int fd, const fs::path& path, bool bind) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const auto run = [&](const std::string& p) {
    if (p.size() >= sizeof addr.sun_path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
    return bind ? ::bind(fd, sa, sizeof addr) : ::connect(fd, sa, sizeof addr);
  };
  const std::string direct = path.string();
  if (direct.size() < sizeof addr.sun_path) return run(direct);
  const int dir = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int rc = run("/proc/self/fd/" + std::to_string(dir) + "/" + path.filename().string());
  const int saved = errno;
  ::close(dir);
  errno = saved;
  return rc;
}

namespace {

bool wait_ready(int fd, short events, SteadyTime deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool write_all(int fd, std::string_view data, SteadyTime deadline) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool read_all(int fd, char* out, std::size_t size, SteadyTime deadline) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n > 0) {
      out += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      return false;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(fd, POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool take(std::string_view& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

// One length-prefixed message.
bool read_message(int fd, std::string& body, SteadyTime deadline) {
  std::uint32_t len = 0;
  if (!read_all(fd, reinterpret_cast<char*>(&len), sizeof len, deadline) || len > kMaxMessage) return false;
  body.assign(len, '\0');
  return read_all(fd, body.data(), len, deadline);
}

bool write_message(int fd, const std::string& body, SteadyTime deadline) {
  std::string msg;
  put(msg, static_cast<std::uint32_t>(body.size()));
  msg += body;
  return write_all(fd, msg, deadline);
}

std::atomic<std::uint32_t> next_window_number{1};
std::atomic<std::uint32_t> next_host_number{0};

}  // namespace

fs::path bus_dir() {
  // A folder another user can write or owns could hold his windows and
  // sockets: the private default takes its place.
  const char* env = std::getenv("LMX_WINBUS");
  struct stat st {};
  if (env && *env && (proc::is_own_folder(env, false) || (::lstat(env, &st) != 0 && errno == ENOENT))) return env;
  return proc::runtime_subdir("lmx-winbus");
}

namespace {

// The host of a display reached over TCP in one form: lower case, an IPv6
// address in brackets as inet_ntop writes it; no host is the local host.
std::string tcp_host(std::string_view host) {
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string h(host);
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (h.empty()) return "localhost";
  in6_addr v6{};
  char text[INET6_ADDRSTRLEN] = {};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) == 1 && ::inet_ntop(AF_INET6, &v6, text, sizeof text))
    return "[" + std::string(text) + "]";
  return h;
}

}  // namespace

std::string normal_screen(std::string_view display) {
  const auto colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  // "tcp/host:1", "unix/:1": the way to the server goes before the host.
  bool by_socket = false, by_tcp = false;
  if (const auto slash = host.find('/'); slash != std::string_view::npos) {
    const std::string_view way = host.substr(0, slash);
    by_socket = way == "unix";
    by_tcp = way == "tcp" || way == "inet" || way == "inet6";
    if (by_socket || by_tcp) host.remove_prefix(slash + 1);
  }
  const std::string_view rest = display.substr(colon + 1);
  const auto dot = rest.find('.');
  std::string_view number = rest.substr(0, dot);
  std::string_view screen = dot == std::string_view::npos ? "0" : rest.substr(dot + 1);
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(number) || !digits(screen)) return std::string(display);
  // ":0380" is display 380, as the X libraries read it.
  const auto decimal = [](std::string_view s) { return s.substr(std::min(s.find_first_not_of('0'), s.size() - 1)); };
  number = decimal(number);
  screen = decimal(screen);
  // The X libraries take the local socket for "unix/", no host and the host
  // "unix"; any other name goes over TCP, to a server that may be another
  // machine's even through this machine's own name or a loopback address
  // (ssh's X11 forwarding listens on localhost:10 and up).
  const std::string at = std::string(":") + std::string(number) + "." + std::string(screen);
  if (by_socket || (!by_tcp && (host.empty() || host == "unix"))) return at;
  // A host named "unix" keeps its way, or it would read back as the socket.
  const std::string tcp = tcp_host(host);
  return (tcp == "unix" ? "tcp/" : "") + tcp + at;
}


namespace {

// The bus folder a process with these variables in the working folder
// `cwd` reaches, named as the folder it is: links followed, ".", ".." and
// doubled or trailing slashes gone, so that one folder spelled two ways is
// one bus.
std::string bus_folder(const char* winbus, const char* runtime, const char* tmp, const fs::path& cwd) {
  fs::path folder;
  if (winbus && *winbus)
    folder = winbus;
  else if (runtime && *runtime)
    folder = fs::path(runtime) / "lmx-winbus";
  else
    folder = fs::path(tmp && *tmp ? tmp : "/tmp") / ("lmx-" + std::to_string(::getuid())) / "lmx-winbus";
  if (folder.is_relative()) folder = cwd / folder;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  if (ec) real = folder.lexically_normal();
  std::string name = real.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

std::string screen_of(const char* display, const char* wayland) {
  if (display && *display) return normal_screen(display);
  if (wayland && *wayland) return std::string("wayland:") + wayland;
  return {};
}

}  // namespace

std::string this_screen() { return screen_of(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")); }

Place this_place() {
  std::error_code ec;
  return {this_screen(), bus_folder(std::getenv("LMX_WINBUS"), std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"),
                                    fs::current_path(ec))};
}

std::optional<Place> place_of_process(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string path = "/proc/" + std::to_string(pid) + "/environ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string env;
  char buf[4096];
  ssize_t n;
  while (env.size() < (1u << 20) && ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) env.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  if (env.empty()) return std::nullopt;  // none readable (another's, or a zombie)
  std::map<std::string, std::string> vars;
  for (std::size_t at = 0; at < env.size();) {
    const std::size_t end = std::min(env.find('\0', at), env.size());
    const std::string_view item(env.data() + at, end - at);
    if (const auto eq = item.find('='); eq != std::string_view::npos)
      vars.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    at = end + 1;
  }
  const auto get = [&](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
  // A path of its environment leads from its own working folder.
  const fs::path cwd = "/proc/" + std::to_string(pid) + "/cwd";
  return Place{screen_of(get("DISPLAY"), get("WAYLAND_DISPLAY")),
               bus_folder(get("LMX_WINBUS"), get("XDG_RUNTIME_DIR"), get("TMPDIR"), cwd)};
}

bool peer_is_this_user(int socket_fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return ::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::geteuid();
}

// ---- host ---------------------------------------------------------------------

struct BusHost::Impl {
  fs::path folder;
  fs::path reg_path;
  fs::path sock_path;
  std::string screen = this_screen();
  std::string error;
  bool ok = false;
  long pid = 0;
  detail::WindowTable table;
  std::mutex file_mutex;
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::thread thread;

  bool publish();
  void serve();
  void answer(int fd);
};

bool BusHost::Impl::publish() {
  std::lock_guard lock(file_mutex);
  std::string why;
  if (text::write_bytes_atomic(reg_path, registration_text(table.entries(), screen), &why)) return true;
  error = why;
  return false;
}

void BusHost::Impl::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        // Out of descriptors or the like: do not spin on it.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      answer(fd);
      ::close(fd);
    }
  }
}

void BusHost::Impl::answer(int fd) {
  if (!peer_is_this_user(fd)) return;

  const SteadyTime deadline = deadline_after(kHostIoTimeoutMs);
  std::string body;
  if (!read_message(fd, body, deadline)) return;
  std::string_view in = body;
  std::uint8_t op = 0;
  Handle window = 0;
  std::uint32_t arg = 0;
  if (!take(in, op) || !take(in, window) || !take(in, arg)) return;

  std::int64_t result = 0;
  std::string payload;
  bool char_accepted = false;
  switch (op) {
    case kText: {
      bool found = false;
      payload = table.text(window, &found);
      result = found ? 1 : 0;
      break;
    }
    case kCopyData:
      result = table.copy_data(window, arg, in);
      break;
    case kChar:
      char_accepted = table.accept_char(window);
      result = char_accepted ? 1 : 0;
      break;
    case kIconic:
      result = table.is_iconic(window) ? 1 : 0;
      break;
    case kOpenIcon:
      result = table.open_icon(window) ? 1 : 0;
      break;
    case kForeground:
      result = table.set_foreground(window) ? 1 : 0;
      break;
    default:
      return;
  }
  std::string reply;
  put(reply, result);
  reply += payload;
  write_message(fd, reply, deadline);
  // A posted character is handled after its sender has been answered.
  if (char_accepted) table.run_char(window, arg);
}

BusHost::BusHost(fs::path folder) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.folder = std::move(folder);
  d.pid = static_cast<long>(::getpid());
  std::error_code ec;
  if (!fs::is_directory(d.folder, ec) && !proc::make_folders(d.folder, 0700)) {
    d.error = d.folder.string() + ": cannot be made";
    return;
  }
  if (!proc::is_own_folder(d.folder, false)) {
    d.error = d.folder.string() + ": not a folder of this user's own that only this user can write";
    return;
  }
  const auto self = proc::process_start_time(static_cast<pid_t>(d.pid));
  const std::string base = std::to_string(d.pid) + "-" + std::to_string(self.value_or(0)) + "-" +
                           std::to_string(next_host_number++);
  d.reg_path = d.folder / (base + ".reg");
  d.sock_path = d.folder / (base + ".sock");

  d.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (d.listen_fd < 0) {
    d.error = std::string("socket: ") + std::strerror(errno);
    return;
  }
  ::unlink(d.sock_path.c_str());
  if (socket_address_op(d.listen_fd, d.sock_path, true) != 0 || ::listen(d.listen_fd, 64) != 0) {
    d.error = d.sock_path.string() + ": " + std::strerror(errno);
    return;
  }
  if (::pipe2(d.wake, O_CLOEXEC) != 0) {
    d.error = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  if (!d.publish()) return;
  d.thread = std::thread([&d] { d.serve(); });
  d.ok = true;
}

BusHost::~BusHost() {
  Impl& d = *impl_;
  if (d.thread.joinable()) {
    const char stop = 1;
    [[maybe_unused]] ssize_t n = ::write(d.wake[1], &stop, 1);
    d.thread.join();
  }
  for (int fd : {d.listen_fd, d.wake[0], d.wake[1]})
    if (fd >= 0) ::close(fd);
  if (!d.reg_path.empty()) ::unlink(d.reg_path.c_str());
  if (!d.sock_path.empty() && d.listen_fd >= 0) ::unlink(d.sock_path.c_str());
}

bool BusHost::ok() const { return impl_->ok; }

const std::string& BusHost::error() const { return impl_->error; }

Handle BusHost::add_window(std::string title, Handle parent, WindowCallbacks callbacks) {
  Impl& d = *impl_;
  if (!d.ok) return 0;
  const Handle h = (static_cast<Handle>(d.pid) << 32) | next_window_number++;
  detail::WindowEntry entry{h, parent, next_order(d.folder), static_cast<std::uint32_t>(d.pid), std::move(title),
                            d.screen};
  if (!d.table.add(std::move(entry), std::move(callbacks))) return 0;
  if (!d.publish()) {
    d.table.remove(h);
    return 0;
  }
  return h;
}

bool BusHost::remove_window(Handle window) {
  if (!impl_->table.remove(window)) return false;
  impl_->publish();
  return true;
}

bool BusHost::set_title(Handle window, std::string title) {
  if (!impl_->table.set_title(window, std::move(title))) return false;
  return impl_->publish();
}

bool BusHost::set_iconic(Handle window, bool iconic) { return impl_->table.set_iconic(window, iconic); }

bool BusHost::is_iconic(Handle window) const { return impl_->table.is_iconic(window); }

// ---- client -------------------------------------------------------------------

struct BusClient::Request {
  std::uint8_t op;
  std::uint32_t arg;
  std::string_view payload;
};

BusClient::BusClient(fs::path folder) : folder_(std::move(folder)) {}

bool BusClient::call(Handle window, const Request& request, std::int64_t& result, std::string* payload) {
  result = 0;
  if (window == 0) return false;
  const auto hosts = load_hosts(folder_, static_cast<long>(window >> 32));
  const HostFiles* host = host_of(hosts, window);
  if (!host) return false;

  const SteadyTime deadline = deadline_after(timeout_ms_);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  const fs::path sock = folder_ / (host->base + ".sock");
  if (const auto st = own_file(sock); !st || !S_ISSOCK(st->st_mode)) return false;
  for (;;) {
    if (socket_address_op(fd, sock, false) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      int err = 0;
      socklen_t len = sizeof err;
      if (!wait_ready(fd, POLLOUT, deadline) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err)
        return false;
      break;
    }
    // A full queue of waiting connections: try again until the time is up.
    if (errno != EAGAIN || remaining_ms(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!peer_is_this_user(fd)) return false;

  std::string body;
  put(body, request.op);
  put(body, window);
  put(body, request.arg);
  body += request.payload;
  std::string reply;
  if (!write_message(fd, body, deadline) || !read_message(fd, reply, deadline)) return false;
  std::string_view in = reply;
  if (!take(in, result)) return false;
  if (payload) *payload = std::string(in);
  return true;
}

std::vector<Handle> BusClient::top_windows() {
  const auto hosts = load_hosts(folder_);
  for (const auto& h : hosts) starts_[h.pid] = h.start;
  return detail::top_level_of(all_windows(hosts));
}

std::vector<Handle> BusClient::descendants(Handle window) {
  if (window == 0) return {};
  const auto hosts = load_hosts(folder_, static_cast<long>(window >> 32));
  const HostFiles* host = host_of(hosts, window);
  return host ? detail::descendants_of(host->windows, window) : std::vector<Handle>{};
}

Handle BusClient::parent(Handle window) {
  const auto e = find_entry(folder_, window);
  return e ? e->parent : 0;
}

std::string BusClient::title(Handle window) {
  const auto e = find_entry(folder_, window);
  return e ? e->title : std::string();
}

std::string BusClient::text(Handle window) {
  std::int64_t result = 0;
  std::string payload;
  if (!call(window, {kText, 0, {}}, result, &payload) || result == 0) return {};
  return payload;
}

std::size_t BusClient::text_length(Handle window) { return text::u8_length(text(window)); }

std::int64_t BusClient::copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes) {
  return copy_data_answer(window, dw_data, bytes).value_or(0);
}

std::optional<std::int64_t> BusClient::copy_data_answer(Handle window, std::uint32_t dw_data, std::string_view bytes) {
  std::int64_t result = 0;
  if (!call(window, {kCopyData, dw_data, bytes}, result, nullptr)) return std::nullopt;
  return result;
}

bool BusClient::post_char(Handle window, std::uint32_t code) {
  std::int64_t result = 0;
  return call(window, {kChar, code, {}}, result, nullptr) && result != 0;
}

std::uint32_t BusClient::process_id(Handle window) {
  const auto e = find_entry(folder_, window);
  return e ? e->pid : 0;
}

bool BusClient::is_window(Handle window) { return find_entry(folder_, window).has_value(); }

bool BusClient::is_iconic(Handle window) {
  std::int64_t result = 0;
  return call(window, {kIconic, 0, {}}, result, nullptr) && result != 0;
}

bool BusClient::open_icon(Handle window) {
  std::int64_t result = 0;
  return call(window, {kOpenIcon, 0, {}}, result, nullptr) && result != 0;
}

bool BusClient::set_foreground(Handle window) {
  std::int64_t result = 0;
  return call(window, {kForeground, 0, {}}, result, nullptr) && result != 0;
}

std::string BusClient::screen(Handle window) {
  const auto e = find_entry(folder_, window);
  return e ? e->screen : std::string();
}

bool BusClient::owner_ended(Handle window) {
  const long pid = static_cast<long>(window >> 32);
  if (pid <= 0) return true;
  const auto seen = starts_.find(pid);
  if (seen == starts_.end()) return process_absent(pid) && socket_state(folder_, pid, 0) == Owner::ended;
  return owner_state(folder_, pid, seen->second) == Owner::ended;
}

}  // namespace lmx::winbus
