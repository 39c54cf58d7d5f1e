#include "platform/winbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <spawn.h>
#include <thread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/pid_namespace.h"
#include "tests/support/scoped_env.h"

extern char** environ;

namespace lmx::winbus {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- the owner process of the two-process test ------------------------------
//
// Started again from the test binary with LMX_WINBUS_TEST_CHILD set: plays an
// AutoCAD with a main window, a text window and its command-line child on
// the bus of $LMX_WINBUS, until killed.
int run_acad_child() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::mutex m;
  std::string cmdline = "コマンド: ";

  WindowCallbacks acad;
  acad.copy_data = [&](std::uint32_t dw, std::string_view bytes) -> std::int64_t {
    const auto typed = text::cp932_to_utf8(bytes);
    if (dw != 1 || !typed) return 0;
    std::lock_guard lock(m);
    cmdline += *typed;
    return static_cast<std::int64_t>(bytes.size());
  };
  acad.character = [&](std::uint32_t code) {
    std::lock_guard lock(m);
    cmdline += "<char " + std::to_string(code) + ">";
  };
  WindowCallbacks command_line;
  command_line.text = [&] {
    std::lock_guard lock(m);
    return cmdline;
  };

  BusHost host;
  if (!host.ok()) return 2;
  const Handle main = host.add_window("AutoCAD 2000 - [Drawing1.dwg]", 0, acad);
  const Handle text_window = host.add_window("AutoCAD テキスト ウィンドウ - Drawing1.dwg");
  host.add_window("MountTam", text_window, command_line);
  host.set_iconic(main, true);
  // Serves until the test kills it (or the test process ends).
  std::this_thread::sleep_for(20s);
  return 3;
}

// Started as another user: serves the socket $LMX_WINBUS_TEST_SOCK as a
// program that answers anyone would, every request with the result 7.
int run_rogue_child() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (socket_address_op(fd, std::getenv("LMX_WINBUS_TEST_SOCK"), true) != 0 || ::listen(fd, 8) != 0) return 2;
  for (;;) {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    char request[512];
    [[maybe_unused]] ssize_t n = ::read(c, request, sizeof request);
    const std::uint32_t length = 8;
    const std::int64_t result = 7;
    char reply[12];
    std::memcpy(reply, &length, 4);
    std::memcpy(reply + 4, &result, 8);
    n = ::write(c, reply, sizeof reply);
    ::close(c);
  }
}

[[maybe_unused]] const bool child_mode = [] {
  const char* role = std::getenv("LMX_WINBUS_TEST_CHILD");
  if (!role) return false;
  const std::string r = role;
  std::_Exit(r == "acad" ? run_acad_child() : r == "rogue" ? run_rogue_child() : 4);
}();

// ---- helpers --------------------------------------------------------------------

class TempDir {
 public:
  explicit TempDir(const std::string& sub = {}) {
    char name[] = "/tmp/lmx-wb-XXXXXX";
    root_ = ::mkdtemp(name);
    path_ = sub.empty() ? root_ : root_ / sub;
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path root_, path_;
};

// What callbacks saw; callbacks of the bus run on the host's thread.
class Log {
 public:
  void add(std::string s) {
    std::lock_guard lock(m_);
    items_.push_back(std::move(s));
  }
  std::vector<std::string> items() {
    std::lock_guard lock(m_);
    return items_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> items_;
};

// One world of windows with its owner's controls and the window system
// programs use to reach them.
class World {
 public:
  virtual ~World() = default;
  virtual Handle add(std::string title, Handle parent = 0, WindowCallbacks callbacks = {}) = 0;
  virtual bool remove(Handle window) = 0;
  virtual bool retitle(Handle window, std::string title) = 0;
  virtual bool iconify(Handle window, bool iconic) = 0;
  virtual std::uint32_t owner_pid() const = 0;
  virtual WindowSystem& ws() = 0;
};

class MemoryWorld final : public World {
 public:
  Handle add(std::string title, Handle parent, WindowCallbacks cb) override {
    return mem_.create_window(4242, std::move(title), parent, std::move(cb));
  }
  bool remove(Handle w) override { return mem_.destroy_window(w); }
  bool retitle(Handle w, std::string t) override { return mem_.set_title(w, std::move(t)); }
  bool iconify(Handle w, bool i) override { return mem_.set_iconic(w, i); }
  std::uint32_t owner_pid() const override { return 4242; }
  WindowSystem& ws() override { return mem_; }

 private:
  MemoryWindowSystem mem_;
};

// The bus folder's path is longer than a socket address can hold, so the
// sockets are reached the long way round.
class BusWorld final : public World {
 public:
  BusWorld() : dir_(std::string(120, 'f')), host_(dir_.path()), client_(dir_.path()) {
    EXPECT_GT(dir_.path().string().size(), 108u);
    EXPECT_TRUE(host_.ok()) << host_.error();
    client_.set_timeout_ms(2000);
  }
  Handle add(std::string title, Handle parent, WindowCallbacks cb) override {
    return host_.add_window(std::move(title), parent, std::move(cb));
  }
  bool remove(Handle w) override { return host_.remove_window(w); }
  bool retitle(Handle w, std::string t) override { return host_.set_title(w, std::move(t)); }
  bool iconify(Handle w, bool i) override { return host_.set_iconic(w, i); }
  std::uint32_t owner_pid() const override { return static_cast<std::uint32_t>(::getpid()); }
  WindowSystem& ws() override { return client_; }

 private:
  TempDir dir_;
  BusHost host_;
  BusClient client_;
};

// ---- the same behaviour from both window systems -------------------------------

template <typename W>
class WindowSystemTest : public ::testing::Test {
 protected:
  W world;
  WindowSystem& ws = world.ws();
};

using Worlds = ::testing::Types<MemoryWorld, BusWorld>;
class WorldNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryWorld> ? "Memory" : "Bus";
  }
};
TYPED_TEST_SUITE(WindowSystemTest, Worlds, WorldNames);

TYPED_TEST(WindowSystemTest, EnumeratesInRegistrationOrderAndDepthFirst) {
  World& w = this->world;
  WindowSystem& ws = this->ws;
  const Handle a = w.add("AutoCAD 2000 - [Drawing1.dwg]");
  const Handle b = w.add("AutoCAD テキスト ウィンドウ - Drawing1.dwg");
  const Handle a1 = w.add("a1", a);
  const Handle b1 = w.add("MountTam", b);
  const Handle a1x = w.add("a1x", a1);
  const Handle c = w.add("Adobe Illustrator");
  const Handle a2 = w.add("a2", a);
  for (Handle h : {a, b, a1, b1, a1x, c, a2}) ASSERT_NE(h, 0u);
  EXPECT_EQ(std::set<Handle>({a, b, a1, b1, a1x, c, a2}).size(), 7u);

  EXPECT_EQ(ws.top_windows(), (std::vector<Handle>{a, b, c}));
  EXPECT_EQ(ws.descendants(a), (std::vector<Handle>{a1, a1x, a2}));
  EXPECT_EQ(ws.descendants(b), (std::vector<Handle>{b1}));
  EXPECT_TRUE(ws.descendants(c).empty());
  EXPECT_EQ(ws.parent(a1x), a1);
  EXPECT_EQ(ws.parent(a), 0u);
  EXPECT_EQ(ws.title(b), "AutoCAD テキスト ウィンドウ - Drawing1.dwg");
  EXPECT_EQ(ws.title(b1), "MountTam");
  EXPECT_EQ(ws.process_id(b1), w.owner_pid());
  EXPECT_TRUE(ws.is_window(a1x));

  // A parent that is no window is refused.
  EXPECT_EQ(w.add("orphan", 0x7777), 0u);

  // Titles change in place; removing a window removes its descendants.
  ASSERT_TRUE(w.retitle(c, "Adobe Illustrator CS - [図面 1]\nline two\\"));
  EXPECT_EQ(ws.title(c), "Adobe Illustrator CS - [図面 1]\nline two\\");
  ASSERT_TRUE(w.remove(a));
  EXPECT_EQ(ws.top_windows(), (std::vector<Handle>{b, c}));
  for (Handle gone : {a, a1, a1x, a2}) {
    EXPECT_FALSE(ws.is_window(gone));
    EXPECT_EQ(ws.title(gone), "");
  }
  EXPECT_FALSE(w.remove(a));
  const Handle d = w.add("later");
  EXPECT_EQ(ws.top_windows(), (std::vector<Handle>{b, c, d}));
}

TYPED_TEST(WindowSystemTest, TextAndCopyDataReachTheOwner) {
  World& w = this->world;
  WindowSystem& ws = this->ws;
  Log log;
  std::string cmdline = "コマンド: ";
  const Handle text_window = w.add("AutoCAD テキスト ウィンドウ");
  WindowCallbacks command_line;
  command_line.text = [&] { return cmdline; };
  const Handle mount = w.add("MountTam", text_window, command_line);
  WindowCallbacks acad;
  acad.copy_data = [&](std::uint32_t dw, std::string_view bytes) -> std::int64_t {
    log.add(std::to_string(dw) + ":" + std::string(bytes));
    if (bytes == "rename") w.retitle(mount, "renamed");
    return dw == 1 ? static_cast<std::int64_t>(bytes.size()) : -5;
  };
  acad.character = [&](std::uint32_t code) { log.add("char " + std::to_string(code)); };
  const Handle main = w.add("AutoCAD 2000 - [Drawing1.dwg]", 0, acad);

  // The text is the owner's; without a text of its own a window gives its title.
  EXPECT_EQ(ws.text(mount), "コマンド: ");
  EXPECT_EQ(ws.text_length(mount), 6u);
  EXPECT_EQ(ws.text(text_window), "AutoCAD テキスト ウィンドウ");
  EXPECT_EQ(ws.text_length(text_window), 18u);

  // Bytes travel unchanged (NUL, CP932 and UTF-16 bytes alike); the owner's
  // result comes back.
  const std::string cp932 = *text::utf8_to_cp932("_LAYER 図面\r") + std::string(1, '\0');
  const std::string utf16("_\0i\0d\0\r\0\0\0", 10);
  EXPECT_EQ(ws.copy_data(main, 1, cp932), static_cast<std::int64_t>(cp932.size()));
  EXPECT_EQ(ws.copy_data(main, 1, utf16), 10);
  EXPECT_EQ(ws.copy_data(main, 7, ""), -5);
  // A window without a copy-data handler answers 0.
  EXPECT_EQ(ws.copy_data(mount, 1, "x"), 0);

  // A posted character is handled in order with the messages around it.
  EXPECT_TRUE(ws.post_char(main, 0));
  EXPECT_EQ(ws.copy_data(main, 1, "rename"), 6);
  EXPECT_EQ(log.items(), (std::vector<std::string>{"1:" + cp932, "1:" + utf16, "7:", "char 0", "1:rename"}));
  // The owner changed a title from inside its handler.
  EXPECT_EQ(ws.title(mount), "renamed");
}

TYPED_TEST(WindowSystemTest, IconicRestoreAndForeground) {
  World& w = this->world;
  WindowSystem& ws = this->ws;
  Log log;
  WindowCallbacks cb;
  cb.restored = [&] { log.add("restored"); };
  cb.foreground = [&] { log.add("foreground"); };
  const Handle main = w.add("AutoCAD 2000 - [Drawing1.dwg]", 0, cb);
  const Handle other = w.add("other");

  EXPECT_FALSE(ws.is_iconic(main));
  ASSERT_TRUE(w.iconify(main, true));
  EXPECT_TRUE(ws.is_iconic(main));
  EXPECT_FALSE(ws.is_iconic(other));
  EXPECT_TRUE(ws.open_icon(main));
  EXPECT_FALSE(ws.is_iconic(main));
  EXPECT_TRUE(ws.set_foreground(main));
  EXPECT_TRUE(ws.set_foreground(other));
  EXPECT_EQ(log.items(), (std::vector<std::string>{"restored", "foreground"}));
}

TYPED_TEST(WindowSystemTest, NoWindowGivesNeutralAnswers) {
  World& w = this->world;
  WindowSystem& ws = this->ws;
  const Handle gone = w.add("gone");
  w.remove(gone);
  for (Handle h : {Handle{0}, gone, Handle{0x123456789}}) {
    EXPECT_FALSE(ws.is_window(h));
    EXPECT_EQ(ws.title(h), "");
    EXPECT_EQ(ws.text(h), "");
    EXPECT_EQ(ws.text_length(h), 0u);
    EXPECT_EQ(ws.copy_data(h, 1, "x"), 0);
    EXPECT_FALSE(ws.post_char(h, 0));
    EXPECT_EQ(ws.process_id(h), 0u);
    EXPECT_EQ(ws.parent(h), 0u);
    EXPECT_TRUE(ws.descendants(h).empty());
    EXPECT_FALSE(ws.is_iconic(h));
    EXPECT_FALSE(ws.open_icon(h));
    EXPECT_FALSE(ws.set_foreground(h));
  }
  EXPECT_TRUE(ws.top_windows().empty());
}

// ---- the bus only ------------------------------------------------------------------

TEST(WindowBus, OrderAcrossHostsIsRegistrationOrder) {
  TempDir dir;
  BusHost first(dir.path()), second(dir.path());
  ASSERT_TRUE(first.ok() && second.ok());
  const Handle x = first.add_window("x");
  const Handle y = second.add_window("y");
  const Handle z = first.add_window("z");
  BusClient client(dir.path());
  EXPECT_EQ(client.top_windows(), (std::vector<Handle>{x, y, z}));
}

TEST(WindowBus, OwnerThatDoesNotAnswerInTimeGivesZero) {
  TempDir dir;
  BusHost host(dir.path());
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  WindowCallbacks slow;
  slow.copy_data = [&](std::uint32_t, std::string_view) -> std::int64_t {
    std::unique_lock lock(m);
    cv.wait_for(lock, 3s, [&] { return released; });
    return 7;
  };
  const Handle busy = host.add_window("busy", 0, slow);
  BusClient client(dir.path());
  client.set_timeout_ms(100);
  EXPECT_EQ(client.copy_data(busy, 1, "x"), 0);
  {
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  // The host serves again once its owner is back.
  client.set_timeout_ms(2000);
  EXPECT_EQ(client.copy_data(busy, 1, "x"), 7);
}

TEST(WindowBus, RegistrationsOfEndedProcessesAreIgnoredAndRemoved) {
  TempDir dir;
  BusHost host(dir.path());
  const Handle live = host.add_window("live");

  // A process that has ended, and a live process id whose start time differs
  // (the id was given to another process).
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const auto fake = [&](long pid, const std::string& start) {
    const std::string base = std::to_string(pid) + "-" + start + "-0";
    const Handle h = (static_cast<Handle>(pid) << 32) | 0xFFFFFF;
    std::ofstream(dir.path() / (base + ".reg")) << "lmx-winbus 1\nw " << h << " 0 0 AutoCAD 2000 - [old.dwg]\n";
    std::ofstream(dir.path() / (base + ".sock"));
    std::ofstream(dir.path() / ("." + base + ".reg.1234abcd.tmp"));
    return h;
  };
  const Handle dead = fake(ended, "1");
  const Handle reused = fake(::getpid(), "1");

  BusClient client(dir.path());
  EXPECT_EQ(client.top_windows(), (std::vector<Handle>{live}));
  EXPECT_FALSE(client.is_window(dead));
  EXPECT_FALSE(client.is_window(reused));
  EXPECT_EQ(client.copy_data(dead, 1, "x"), 0);
  // Left: the counter and the live host's registration and socket.
  std::set<std::string> kinds;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "order.seq" || name.starts_with(std::to_string(::getpid()) + "-")) << name;
    EXPECT_FALSE(name.find("-1-0.") != std::string::npos) << name;
    kinds.insert(e.path().extension().string());
  }
  EXPECT_EQ(kinds, (std::set<std::string>{".seq", ".reg", ".sock"}));
}

// An owner whose state cannot be read (here: no descriptor left to read it
// with) has not ended: its registration stays, and the next scan lists it.
TEST(WindowBus, AnOwnerThatCannotBeReadIsNotTakenAsEnded) {
  TempDir dir;
  BusHost host(dir.path());
  const Handle live = host.add_window("AutoCAD 2000 - [a.dwg]");
  BusClient client(dir.path());
  ASSERT_EQ(client.top_windows(), (std::vector<Handle>{live}));

  // Descriptors limited to the lowest free one: the folder is opened, the
  // owner's process state and its registration are not.
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::vector<Handle> short_of_files = client.top_windows();
  const bool owner_ended = client.owner_ended(live);
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(short_of_files.empty() || short_of_files == std::vector<Handle>{live});
  EXPECT_FALSE(owner_ended);

  EXPECT_EQ(client.top_windows(), (std::vector<Handle>{live}));
  EXPECT_EQ(client.title(live), "AutoCAD 2000 - [a.dwg]");
  EXPECT_FALSE(client.owner_ended(live));
}

// A window's owner has ended once its process is gone, or its id names
// another process now; not while it lives, shown or not.
TEST(WindowBus, AWindowsOwnerEndsWithItsProcess) {
  TempDir dir;
  BusHost host(dir.path());
  const Handle live = host.add_window("live");
  BusClient client(dir.path());
  ASSERT_EQ(client.top_windows(), (std::vector<Handle>{live}));
  host.remove_window(live);
  EXPECT_TRUE(client.top_windows().empty());
  EXPECT_FALSE(client.owner_ended(live));

  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  EXPECT_TRUE(client.owner_ended((static_cast<Handle>(ended) << 32) | 1));
}

TEST(WindowBus, HostRemovesItsFilesWhenItEnds) {
  TempDir dir;
  {
    BusHost host(dir.path());
    host.add_window("w");
  }
  EXPECT_TRUE(BusClient(dir.path()).top_windows().empty());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"order.seq"}));
}

// ---- two processes -------------------------------------------------------------------

// This test program started again as `argv` (by default itself), with the
// LMX_WINBUS values of `env` in place of the test's.
pid_t start_child(std::vector<std::string> env, std::vector<std::string> argv = {"/proc/self/exe"}) {
  const std::size_t given = env.size();
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    const auto named = [&](std::size_t i) { return v.starts_with(env[i].substr(0, env[i].find('=') + 1)); };
    bool replaced = false;
    for (std::size_t i = 0; i < given && !replaced; ++i) replaced = named(i);
    if (!v.starts_with("LMX_WINBUS") && !replaced) env.emplace_back(v);
  }
  std::vector<char*> envp, args;
  for (auto& s : env) envp.push_back(s.data());
  for (auto& s : argv) args.push_back(s.data());
  envp.push_back(nullptr);
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return 0;
  return pid;
}

pid_t start_child(const fs::path& bus, const std::string& display = ":342") {
  return start_child({"LMX_WINBUS_TEST_CHILD=acad", "LMX_WINBUS=" + bus.string(), "DISPLAY=" + display});
}

// Kills and reaps a child when the test ends.
struct Reaper {
  pid_t pid;
  ~Reaper() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

Handle find_top(WindowSystem& ws, std::string_view prefix) {
  for (int i = 0; i < 500; ++i) {
    for (Handle h : ws.top_windows())
      if (ws.title(h).starts_with(prefix)) return h;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(WindowBus, TwoProcesses) {
  TempDir dir;
  const pid_t child = start_child(dir.path());
  ASSERT_GT(child, 0);
  Reaper reaper{child};

  BusClient client(dir.path());
  client.set_timeout_ms(2000);
  const Handle acad = find_top(client, "AutoCAD 20");
  ASSERT_NE(acad, 0u);
  EXPECT_EQ(client.title(acad), "AutoCAD 2000 - [Drawing1.dwg]");
  EXPECT_EQ(client.process_id(acad), static_cast<std::uint32_t>(child));
  // Its windows are on its display, whatever the reader's.
  {
    test_support::ScopedEnv here("DISPLAY", ":343");
    EXPECT_EQ(client.screen(acad), ":342.0");
  }

  // The child registers its text window and its child after the main window.
  Handle text_window = 0;
  for (int i = 0; i < 500; ++i) {
    for (Handle h : client.top_windows())
      if (client.title(h).find("テキスト") != std::string::npos) text_window = h;
    if (text_window != 0 && !client.descendants(text_window).empty()) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(text_window, 0u);
  EXPECT_EQ(client.process_id(text_window), static_cast<std::uint32_t>(child));
  const auto kids = client.descendants(text_window);
  ASSERT_EQ(kids.size(), 1u);
  const Handle mount = kids[0];
  EXPECT_EQ(client.title(mount), "MountTam");
  EXPECT_EQ(client.text(mount), "コマンド: ");

  // A typed command line in the ANSI form: the owner's result is returned.
  const std::string line = *text::utf8_to_cp932("-LAYER M 図面\r");
  EXPECT_EQ(client.copy_data(acad, 1, line + std::string(1, '\0')), static_cast<std::int64_t>(line.size() + 1));
  EXPECT_TRUE(client.post_char(acad, 0));
  EXPECT_EQ(client.text(mount), std::string("コマンド: -LAYER M 図面\r") + '\0' + "<char 0>");

  EXPECT_TRUE(client.is_iconic(acad));
  EXPECT_TRUE(client.open_icon(acad));
  EXPECT_FALSE(client.is_iconic(acad));
  EXPECT_TRUE(client.set_foreground(acad));

  // The owner dies without a word: its windows are gone at once, messages to
  // them give 0 and its files are cleaned away.
  ::kill(child, SIGKILL);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !client.is_window(acad);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
  ::waitpid(child, nullptr, 0);
  reaper.pid = 0;
  EXPECT_EQ(client.copy_data(acad, 1, line), 0);
  EXPECT_EQ(client.text(mount), "");
  EXPECT_TRUE(client.top_windows().empty());
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "order.seq") << e.path();
}

// One form for each screen, so that a window is seen as on the reader's
// screen however the local socket was written: leading zeros, "unix", a
// screen number left out. A server reached over TCP may be another
// machine's forwarded here (ssh's X11 forwarding listens on localhost:10),
// even through this machine's own name or a loopback address: it is a
// screen of its own, in a form of its own, never the local socket's.
TEST(WindowBus, OnlyTheLocalSocketsSpellingsAreOneScreen) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string own = host;
  for (char& c : own) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An address of one of this machine's own interfaces, when it has one
  // besides the loopback.
  std::string own_address;
  if (ifaddrs* all = nullptr; ::getifaddrs(&all) == 0) {
    for (ifaddrs* a = all; a && own_address.empty(); a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
        own_address = text;
    }
    ::freeifaddrs(all);
  }
  const std::string own_name = std::string(host) + ":380", own_normal = own + ":380.0";
  const std::string address = own_address + ":380", address_normal = own_address + ":380.0";
  const std::pair<const char*, const char*> cases[] = {
      // The local socket.
      {":342", ":342.0"},           {":342.0", ":342.0"},     {"unix:342", ":342.0"},
      {":342.1", ":342.1"},         {":0380", ":380.0"},      {":380.00", ":380.0"},
      {":0", ":0.0"},               {":00", ":0.0"},          {"unix:0380", ":380.0"},
      {"unix/:380", ":380.0"},      {"unix/somehost:380", ":380.0"},
      // TCP, each name its own screen.
      {"host:7", "host:7.0"},       {"host:7.2", "host:7.2"}, {"host:07.01", "host:7.1"},
      {"Host.Example.ORG:7", "host.example.org:7.0"},         {"tcp/otherhost:380", "otherhost:380.0"},
      {"localhost:380", "localhost:380.0"},  {"LocalHost:0380.0", "localhost:380.0"},
      {"tcp/localhost:380", "localhost:380.0"}, {"tcp/:380", "localhost:380.0"},
      {"localhost.localdomain:380", "localhost.localdomain:380.0"},
      {"127.0.0.1:380", "127.0.0.1:380.0"},  {"127.example.org:10", "127.example.org:10.0"},
      {"[::1]:3", "[::1]:3.0"},     {"::1:380", "[::1]:380.0"}, {"inet6/[::1]:380", "[::1]:380.0"},
      {"[0:0::1]:380", "[::1]:380.0"},
      // A host named "unix" in another case, or reached over TCP by its way:
      // written so that it reads back as that TCP screen.
      {"UNIX:0380", "tcp/unix:380.0"}, {"tcp/unix:1", "tcp/unix:1.0"}, {"inet/Unix:1.2", "tcp/unix:1.2"},
      {own_name.c_str(), own_normal.c_str()},
      // No X display name.
      {":lmx-offscreen", ":lmx-offscreen"}, {"", ""},         {"wayland-0", "wayland-0"},
  };
  for (const auto& [given, normal] : cases) {
    EXPECT_EQ(normal_screen(given), normal) << given;
    EXPECT_EQ(normal_screen(normal), normal) << given;
  }
  if (!own_address.empty()) EXPECT_EQ(normal_screen(address), address_normal);
  {
    test_support::ScopedEnv x("DISPLAY", "unix:5"), w("WAYLAND_DISPLAY", "wayland-1");
    EXPECT_EQ(this_screen(), ":5.0");
  }
  {
    test_support::ScopedEnv x("DISPLAY", std::nullopt), w("WAYLAND_DISPLAY", "wayland-1");
    EXPECT_EQ(this_screen(), "wayland:wayland-1");
  }
  test_support::ScopedEnv x("DISPLAY", std::nullopt), w("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_EQ(this_screen(), "");
  // The in-memory windows are on the screen of their making unless moved.
  test_support::ScopedEnv here("DISPLAY", ":7");
  MemoryWindowSystem mem;
  const Handle h = mem.create_window(1, "w");
  EXPECT_EQ(mem.screen(h), ":7.0");
  EXPECT_TRUE(mem.set_screen(h, ":8.0"));
  EXPECT_EQ(mem.screen(h), ":8.0");
  EXPECT_EQ(mem.screen(0), "");
}

// A bus is the folder it is, however a process's environment spells it: a
// doubled or trailing slash, "." or "..", a link to it, a path from its
// working folder. Another folder is another bus.
TEST(WindowBus, ABusIsTheFolderItIsNotItsSpelling) {
  TempDir dir;
  const std::string d = dir.path().string();
  fs::create_directories(dir.path() / "bus");
  fs::create_directories(dir.path() / "other");
  fs::create_directory_symlink(dir.path() / "bus", dir.path() / "link");
  struct Case {
    const char* here_winbus;  // this process's $LMX_WINBUS, else $XDG_RUNTIME_DIR is the folder
    std::vector<std::string> there;
    bool same;
  };
  const Case cases[] = {
      {"/bus", {"LMX_WINBUS=" + d + "//bus"}, true},
      {"/bus", {"LMX_WINBUS=" + d + "/bus/"}, true},
      {"/bus", {"LMX_WINBUS=" + d + "/other/../bus"}, true},
      {"/bus", {"LMX_WINBUS=" + d + "/./link"}, true},
      {"/bus", {"LMX_WINBUS=bus"}, true},
      {"/bus", {"LMX_WINBUS=" + d + "/other"}, false},
      {"/bus", {"LMX_WINBUS=", "XDG_RUNTIME_DIR=" + d + "/bus"}, false},
      {nullptr, {"LMX_WINBUS=", "XDG_RUNTIME_DIR=" + d + "/bus//"}, true},
      {nullptr, {"LMX_WINBUS=", "XDG_RUNTIME_DIR=" + d + "/link"}, true},
      {nullptr, {"LMX_WINBUS=", "XDG_RUNTIME_DIR=" + d + "/other"}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.there.back());
    test_support::ScopedEnv winbus("LMX_WINBUS", c.here_winbus ? std::optional<std::string>(d + c.here_winbus)
                                                               : std::nullopt);
    test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", d + "/bus");
    // Its environment is read once it runs the program it was started as.
    const fs::path ready = dir.path() / ("ready" + std::to_string(++n));
    test_support::ChildProcess there("python3",
                                     {"-c",
                                      "import os, sys, time\n"
                                      "open(sys.argv[1] + '.tmp', 'w').write(str(os.getpid()))\n"
                                      "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                                      "time.sleep(600)\n",
                                      ready.string()},
                                     dir.path(), c.there, dir.path() / "out");
    pid_t pid = 0;
    ASSERT_TRUE(test_support::eventually([&] { return (std::ifstream(ready) >> pid) && pid > 0; }, 30000));
    const std::optional<Place> place = place_of_process(pid);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->bus == this_place().bus, c.same) << place->bus << " " << this_place().bus;
  }
}

// ---- a look from a sandbox ----------------------------------------------------------

// What a program sees of the bus from a sandbox or a container that shares
// the user's bus folder but not her processes (a PID namespace of its own):
// an owner it cannot see is asked through its socket, and one that answers
// lives; its windows stay for every program on the desktop. The files of an
// owner that has ended still go.
TEST(WindowBus, AnOwnerInAnotherPidNamespaceIsAskedNotRemoved) {
  TempDir dir;
  BusHost host(dir.path());
  ASSERT_TRUE(host.ok()) << host.error();
  WindowCallbacks acad;
  acad.text = [] { return std::string("コマンド: "); };
  const Handle live = host.add_window("AutoCAD 2000 - [a.dwg]", 0, acad);
  ASSERT_NE(live, 0u);
  // An owner that has ended, its socket left bound with nobody listening.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended) + "-1-0";
  std::ofstream(dir.path() / (dead + ".reg"))
      << "lmx-winbus 1\nw " << ((static_cast<Handle>(ended) << 32) | 1) << " 0 0 AutoCAD 2000 - [old.dwg]\n";
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(socket_address_op(fd, dir.path() / (dead + ".sock"), true), 0);
    ::close(fd);
  }

  const std::string seen = test_support::in_own_pid_namespace([&] {
    if (fs::exists("/proc/" + std::to_string(live >> 32)))
      return std::string(1, '\0') + "the host's id is taken in the namespace made here too";
    BusClient client(dir.path());
    client.set_timeout_ms(5000);
    std::string got;
    for (Handle h : client.top_windows()) got += client.title(h) + "|" + client.text(h) + ";";
    return got + (client.owner_ended(live) ? " ended" : " lives");
  });
  if (!seen.empty() && seen[0] == '\0') GTEST_SKIP() << seen.substr(1);
  EXPECT_EQ(seen, "AutoCAD 2000 - [a.dwg]|コマンド: ; lives");

  BusClient client(dir.path());
  EXPECT_EQ(client.top_windows(), std::vector<Handle>{live});
  EXPECT_EQ(client.text(live), "コマンド: ");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().extension().string());
  EXPECT_EQ(left, (std::set<std::string>{".seq", ".reg", ".sock"}));
}

// The other way round: a host in a sandbox, whose id there is another
// process's out here, is found by the programs outside while it lives.
TEST(WindowBus, AHostInASandboxIsFoundFromOutside) {
  TempDir dir;
  const fs::path ready = dir.path() / "ready", looked = dir.path() / "looked";
  std::atomic<bool> back{false};
  std::string said;
  std::thread sandbox([&] {
    said = test_support::in_own_pid_namespace([&] {
      BusHost host(dir.path());
      WindowCallbacks cad;
      cad.text = [] { return std::string("コマンド: "); };
      if (!host.ok() || host.add_window("Zuno CAD", 0, cad) == 0) return "no host: " + host.error();
      std::ofstream(ready) << ::getpid();
      return test_support::eventually([&] { return fs::exists(looked); }, 120000) ? std::string("served")
                                                                                  : std::string("never looked at");
    });
    back = true;
  });
  struct Joiner {
    std::thread& t;
    const fs::path& looked;
    ~Joiner() {
      std::ofstream(looked).flush();
      t.join();
    }
  } joiner{sandbox, looked};
  ASSERT_TRUE(test_support::eventually([&] { return back || fs::exists(ready); }, 60000));
  if (back && !said.empty() && said[0] == '\0') GTEST_SKIP() << said.substr(1);
  ASSERT_TRUE(fs::exists(ready)) << said;

  BusClient client(dir.path());
  client.set_timeout_ms(5000);
  const auto tops = client.top_windows();
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(client.title(tops[0]), "Zuno CAD");
  EXPECT_EQ(client.text(tops[0]), "コマンド: ");
  EXPECT_FALSE(client.owner_ended(tops[0]));
  EXPECT_EQ(client.top_windows(), tops);
}

// ---- files and users the bus does not take -------------------------------------------

// The clean-up of dead owners removes the bus's own files only: names of
// exactly its pattern, a registration, its temporary name or a socket.
TEST(WindowBus, CleanUpRemovesOnlyTheBusOwnFiles) {
  TempDir dir;
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended) + "-1-0";
  const std::vector<std::string> removed = {dead + ".reg", dead + ".sock", "." + dead + ".reg.1234abcd.tmp"};
  const std::vector<std::string> kept = {
      "2023-01-15.pdf", "1-2-3.txt",   "." + dead + ".reg",        dead + ".reg.bak", dead + ".txt",
      dead + "x.reg",   "+" + dead + ".reg", "." + dead + ".reg.1234abcd.tmp~", "." + dead + ".sock.1234abcd.tmp",
  };
  for (const auto* names : {&removed, &kept})
    for (const std::string& name : *names) std::ofstream(dir.path() / name);

  EXPECT_TRUE(BusClient(dir.path()).top_windows().empty());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>(kept.begin(), kept.end()));
}

// LMX_WINBUS is taken when it names a folder of the user's own that nobody
// else can write, or none yet (the host makes it); any other folder gives
// way to the private default.
TEST(WindowBus, AFolderNotTheUsersOwnGivesWayToThePrivateDefault) {
  TempDir dir;
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  const fs::path fallback = dir.path() / "lmx-winbus";
  // The private default is named through the descriptor it was opened by.
  const auto same = [](const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return a == b || fs::equivalent(a, b, ec);
  };
  const uid_t me = ::geteuid();
  const gid_t mine = ::getegid();
  const uid_t other = test_support::kOtherUser;
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool taken;
    bool as_root;  // the user's group is his private one (root's), or another user's
  } cases[] = {
      {"own", me, mine, 0700, true, false},
      {"readable", me, mine, 0755, true, false},
      {"writable by the user's private group", me, mine, 0770, true, true},
      {"writable by another user's group", me, other, 0770, false, true},
      {"shared", me, mine, 01777, false, false},
      {"other-users", other, other, 0700, false, true},
  };
  for (const auto& c : cases) {
    if (c.as_root && !test_support::can_switch_users()) continue;
    const fs::path folder = dir.path() / c.name;
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    test_support::ScopedEnv bus("LMX_WINBUS", folder.string());
    EXPECT_TRUE(same(bus_dir(), c.taken ? folder : fallback)) << c.name << ": " << bus_dir();
    if (!c.taken) {
      EXPECT_FALSE(BusHost(folder).ok()) << c.name;
    }
  }
  fs::create_symlink(dir.path() / "own", dir.path() / "link");
  for (const char* name : {"missing", "link"}) {
    test_support::ScopedEnv bus("LMX_WINBUS", (dir.path() / name).string());
    EXPECT_TRUE(same(bus_dir(), std::string(name) == "missing" ? dir.path() / name : fallback)) << name;
  }
}

// Another user's program never sees the user's windows' messages nor
// answers them: a registration or a socket file of another user is passed
// over, and so is a socket served by another user.
TEST(WindowBus, FilesAndPeersOfAnotherUserAreNeitherListedNorCalled) {
  if (!test_support::can_switch_users()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  BusHost host(dir.path());
  WindowCallbacks own;
  own.copy_data = [](std::uint32_t, std::string_view) -> std::int64_t { return 1; };
  const Handle window = host.add_window("AutoCAD 2000 - [Drawing1.dwg]", 0, own);
  fs::path reg, sock;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().extension() == ".reg") reg = e.path();
    if (e.path().extension() == ".sock") sock = e.path();
  }
  BusClient client(dir.path());
  client.set_timeout_ms(2000);
  ASSERT_EQ(client.copy_data(window, 1, "x"), 1);

  // Another user's program serves a socket put in the place of the host's.
  const fs::path other = dir.path() / "other";
  fs::create_directory(other);
  ASSERT_TRUE(test_support::give_to(other, test_support::kOtherUser, 0755));
  std::vector<std::string> argv{"/usr/bin/setpriv"};
  for (const std::string& a : test_support::as_user(test_support::kOtherUser, fs::read_symlink("/proc/self/exe")))
    argv.push_back(a);
  Reaper rogue{start_child({"LMX_WINBUS_TEST_CHILD=rogue", "LMX_WINBUS_TEST_SOCK=" + (other / "s").string()}, argv)};
  ASSERT_GT(rogue.pid, 0);
  bool served = false;
  for (int i = 0; i < 3000 && !served; ++i) {
    served = fs::exists(other / "s");
    if (!served) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(served);
  fs::rename(other / "s", sock);

  EXPECT_EQ(client.copy_data(window, 1, "x"), 0);  // the socket file is not the user's
  ASSERT_EQ(::lchown(sock.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_EQ(client.copy_data(window, 1, "x"), 0);  // the user's file, another user at its end
  EXPECT_FALSE(client.post_char(window, 'a'));

  EXPECT_EQ(client.top_windows(), std::vector<Handle>{window});
  ASSERT_EQ(::lchown(reg.c_str(), test_support::kOtherUser, test_support::kOtherUser), 0);
  EXPECT_TRUE(client.top_windows().empty());
  EXPECT_EQ(client.title(window), "");
}

}  // namespace
}  // namespace lmx::winbus
