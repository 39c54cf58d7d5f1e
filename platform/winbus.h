// Window messages between programs: the window search, window texts and the
// copy-data and character messages that the CAD drivers and window searches
// use, behind one interface.
//
// MemoryWindowSystem keeps windows in-process for unit tests. Across
// processes, a program that owns windows registers them with a BusHost, and
// any program reads and messages them through a BusClient:
//
// - The bus folder is $LMX_WINBUS, else the user's own folder lmx-winbus in
//   the runtime folder (mode 0700); a host takes only a folder of the user's
//   own that nobody else can write. Each host writes one registration file
//   there (its windows' handles, parents, titles and registration order),
//   replaced whole on every change, and serves a Unix socket beside it.
// - Registrations and sockets of other users are passed over, and a socket
//   is used only when the process at its other end runs as the user: the
//   programs of one user never see or message another user's windows.
// - Titles, parents, process ids and the enumeration come from the
//   registration files, so they need nothing from the owner. Texts,
//   copy-data, characters, iconic state, restore and foreground go through
//   the owner's socket.
// - A host serves its socket on a thread of its own. The owner's callbacks
//   run on that thread, one request at a time in arrival order; a posted
//   character's callback runs after the sender was answered and before the
//   host takes the next request. Callbacks may call the host (change titles,
//   add or remove windows) but must not destroy it; a callback that messages
//   a window of its own host through a client waits for itself and gets the
//   time-out answer. Owners guard the state they share between callbacks and
//   their own thread.
// - A client gives up on an owner that does not answer within its time-out
//   (copy-data result 0, empty text). Registrations of processes that have
//   ended are ignored and their files removed.
//
// Handles are unique across processes: the owner's process id in the high
// 32 bits and a per-process counter in the low bits. 0 is no window.
//
// Each window carries the screen its owner shows it on (this_screen() of
// the owner): a window of another screen is one the user here does not see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace lmx::winbus {

using Handle = std::uint64_t;

// What the owner of a window answers. Every member may be left empty.
struct WindowCallbacks {
  // WM_GETTEXT: the window's text (UTF-8). Empty: the title.
  std::function<std::string()> text;
  // WM_COPYDATA: dwData and the bytes; the result is the window's answer.
  // Empty: 0, as a window that does not take copy-data answers.
  std::function<std::int64_t(std::uint32_t dw_data, std::string_view bytes)> copy_data;
  // WM_CHAR: a posted character code.
  std::function<void(std::uint32_t code)> character;
  // OpenIcon restored the window (it is no longer iconic when this runs).
  std::function<void()> restored;
  // SetForegroundWindow brought the window to the front.
  std::function<void()> foreground;
};

// The window operations the programs use. A handle that names no window
// gives the neutral answer: empty text, 0, false.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // EnumWindows: the top-level windows, earliest registered first.
  virtual std::vector<Handle> top_windows() = 0;
  // EnumChildWindows: all descendants, depth-first; children of one parent
  // in the order they were registered.
  virtual std::vector<Handle> descendants(Handle window) = 0;
  virtual Handle parent(Handle window) = 0;
  // GetWindowText: the title (UTF-8).
  virtual std::string title(Handle window) = 0;
  // WM_GETTEXT: the text (UTF-8); for the AutoCAD command-line window its
  // command-line text.
  virtual std::string text(Handle window) = 0;
  // WM_GETTEXTLENGTH: the length of text() in characters.
  virtual std::size_t text_length(Handle window) = 0;
  // WM_COPYDATA, sent and waited for: the window's result.
  virtual std::int64_t copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes) = 0;
  // The same, nullopt when the owner gave no answer (it did not answer in
  // time: it may still take the record later; or it was not reached).
  virtual std::optional<std::int64_t> copy_data_answer(Handle window, std::uint32_t dw_data, std::string_view bytes) {
    return copy_data(window, dw_data, bytes);
  }
  // WM_CHAR, posted: true when the window took it into its queue.
  virtual bool post_char(Handle window, std::uint32_t code) = 0;
  // GetWindowThreadProcessId: the owner's process id, 0 for no window.
  virtual std::uint32_t process_id(Handle window) = 0;
  virtual bool is_window(Handle window) = 0;
  virtual bool is_iconic(Handle window) = 0;
  // OpenIcon: restores a minimised window.
  virtual bool open_icon(Handle window) = 0;
  virtual bool set_foreground(Handle window) = 0;
  // The screen the window is shown on, as this_screen() gives it in its
  // owner; empty for no window, or an owner with no screen.
  virtual std::string screen(Handle window) = 0;
  // Whether the process that showed `window` has ended: false while it
  // lives, and while that cannot be told. A window a scan did not list
  // while its owner lives has not gone.
  virtual bool owner_ended(Handle window) = 0;
};

// The screen this process shows its windows on: the X display it talks to
// ($DISPLAY) in the form normal_screen() gives, else the Wayland display
// ("wayland:" and $WAYLAND_DISPLAY); empty when it has none.
std::string this_screen();
// An X display name in one form for each screen: numbers lose their
// leading zeros and a screen number left out is screen 0. The local socket
// ("unix/", no host, the host "unix") is one screen however it is spelled:
// ":342", ":0342.0", "unix:342.0" and "unix/:342" all give ":342.0". A
// display reached over TCP is a screen of its own, even through the local
// host (a forwarded server may be another machine's): its host lower-cased,
// an IPv6 address in brackets, "tcp/" left out, so "LocalHost:0342" and
// "tcp/localhost:342" give "localhost:342.0", never ":342.0"; a host named
// "unix" in any case keeps "tcp/" ("UNIX:1" gives "tcp/unix:1.0"), so that
// every form given reads back as itself. A name of another form is kept as
// it is.
std::string normal_screen(std::string_view display);

// Where a process shows its windows: its screen (in this_screen()'s form)
// and its window bus folder, as its environment gives it ($LMX_WINBUS, else
// lmx-winbus in $XDG_RUNTIME_DIR, else in the runtime folder under $TMPDIR),
// named as the folder it is (links followed, "." and ".." and doubled or
// trailing slashes gone): two processes whose bus folders differ reach no
// window of each other, another session.
struct Place {
  std::string screen;
  std::string bus;
  bool operator==(const Place&) const = default;
};
Place this_place();
// The place of the process `pid` of this user, from the environment it was
// started with; nullopt when that cannot be read.
std::optional<Place> place_of_process(pid_t pid);

namespace detail {
class WindowTable;
}

// In-process windows for tests. Callbacks run synchronously in the caller of
// the operation and may change the windows (titles, new or removed windows).
class MemoryWindowSystem final : public WindowSystem {
 public:
  MemoryWindowSystem();
  ~MemoryWindowSystem() override;

  // A window owned by process `pid` on this_screen(); parent 0 makes a
  // top-level window. Returns 0 when the parent is no window.
  Handle create_window(std::uint32_t pid, std::string title, Handle parent = 0, WindowCallbacks callbacks = {});
  // Moves the window to another screen (a program of another display).
  bool set_screen(Handle window, std::string screen);
  // Removes the window and all its descendants.
  bool destroy_window(Handle window);
  bool set_title(Handle window, std::string title);
  bool set_iconic(Handle window, bool iconic);
  // The window last brought to the front by set_foreground (0 when none).
  Handle foreground() const;

  std::vector<Handle> top_windows() override;
  std::vector<Handle> descendants(Handle window) override;
  Handle parent(Handle window) override;
  std::string title(Handle window) override;
  std::string text(Handle window) override;
  std::size_t text_length(Handle window) override;
  std::int64_t copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes) override;
  bool post_char(Handle window, std::uint32_t code) override;
  std::uint32_t process_id(Handle window) override;
  bool is_window(Handle window) override;
  bool is_iconic(Handle window) override;
  bool open_icon(Handle window) override;
  bool set_foreground(Handle window) override;
  std::string screen(Handle window) override;
  // A window's owner has no life apart from its windows here: it has ended
  // once the window is destroyed.
  bool owner_ended(Handle window) override;

 private:
  std::unique_ptr<detail::WindowTable> table_;
  Handle next_ = 0x10000;
};

// $LMX_WINBUS when it names a folder of the user's own that nobody else can
// write (or nothing yet: the host makes it), else
// proc::runtime_subdir("lmx-winbus") (empty when the user has no such folder).
std::filesystem::path bus_dir();

// Whether the process at the other end of a connected Unix socket runs as
// this user; every connection of the bus folder's sockets asks it.
bool peer_is_this_user(int socket_fd);

// Binds (`bind`) or connects the Unix socket `fd` to the socket file `path`,
// whatever the length of the path: a path too long for a socket address is
// reached through /proc/self/fd of its folder. 0, or -1 with errno set.
int socket_address_op(int fd, const std::filesystem::path& path, bool bind);

// The windows of this process on the bus, on this_screen() as it is when
// the host is made. Construction creates the bus
// folder when missing and starts serving; ok() tells whether that worked.
// Destruction stops serving and removes the registration.
class BusHost {
 public:
  explicit BusHost(std::filesystem::path folder = bus_dir());
  ~BusHost();
  BusHost(const BusHost&) = delete;
  BusHost& operator=(const BusHost&) = delete;

  bool ok() const;
  const std::string& error() const;

  // Registers a window of this process; parent 0 makes a top-level window,
  // otherwise the parent must be a window of this host. The registration is
  // visible to clients when the call returns. Returns 0 on failure.
  Handle add_window(std::string title, Handle parent = 0, WindowCallbacks callbacks = {});
  // Removes the window and all its descendants.
  bool remove_window(Handle window);
  bool set_title(Handle window, std::string title);
  bool set_iconic(Handle window, bool iconic);
  bool is_iconic(Handle window) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The windows of all processes on the bus.
class BusClient final : public WindowSystem {
 public:
  explicit BusClient(std::filesystem::path folder = bus_dir());

  // How long an owner may take to answer one request; default 5000 ms.
  void set_timeout_ms(int ms) { timeout_ms_ = ms; }

  std::vector<Handle> top_windows() override;
  std::vector<Handle> descendants(Handle window) override;
  Handle parent(Handle window) override;
  std::string title(Handle window) override;
  std::string text(Handle window) override;
  std::size_t text_length(Handle window) override;
  std::int64_t copy_data(Handle window, std::uint32_t dw_data, std::string_view bytes) override;
  std::optional<std::int64_t> copy_data_answer(Handle window, std::uint32_t dw_data, std::string_view bytes) override;
  bool post_char(Handle window, std::uint32_t code) override;
  std::uint32_t process_id(Handle window) override;
  bool is_window(Handle window) override;
  bool is_iconic(Handle window) override;
  bool open_icon(Handle window) override;
  bool set_foreground(Handle window) override;
  std::string screen(Handle window) override;
  bool owner_ended(Handle window) override;

 private:
  struct Request;
  bool call(Handle window, const Request& request, std::int64_t& result, std::string* payload);

  std::filesystem::path folder_;
  int timeout_ms_ = 5000;
  // The start time of each process whose registration a scan listed.
  std::map<long, std::uint64_t> starts_;
};

}  // namespace lmx::winbus
