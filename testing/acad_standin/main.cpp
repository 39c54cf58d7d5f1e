// acad_standin SCENARIO: plays a running AutoCAD on the window bus for the
// AutoCAD link and the toolbar. Ends on SIGTERM or SIGINT; SIGUSR1 writes the
// drawing to the scenario's dump file.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "link_modules/acad_driver/payload.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "testing/acad_standin/command_line.h"
#include "testing/acad_standin/scenario.h"

namespace {

using namespace lmx;
using namespace lmx::standin;

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_dump = 0;

void on_stop(int) { g_stop = 1; }
void on_dump(int) { g_dump = 1; }

// Control characters of a typed line shown readably in the log.
std::string readable(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\x1b')
      out += "\\e";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

class StandIn {
 public:
  explicit StandIn(Scenario s)
      : scenario_(std::move(s)),
        actions_(scenario_.actions.begin(), scenario_.actions.end()),
        line_(drawing_, settings()) {
    for (const Entity& e : scenario_.objects) drawing_.add(e);
    if (!scenario_.log.empty()) log_.open(scenario_.log, std::ios::app);
    line_.on_output = [](std::string_view s) {
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fflush(stdout);
    };
    line_.on_event = [this](std::string_view e) { log(e); };
    line_.on_end = [] { g_stop = 1; };
    line_.on_busy = [this](int ms) { busy_until_ = lmx::clock().now() + ms; };
    // What the user typed before any request, as she typed it.
    for (const std::string& t : scenario_.typed) {
      log("user typed " + t);
      line_.type(t + "\r");
    }
    changed_at_ = lmx::clock().now();
  }

  bool open_windows(std::string& error) {
    if (!host_.ok()) {
      error = host_.error();
      return false;
    }
    winbus::WindowCallbacks main_cb;
    main_cb.copy_data = [this](std::uint32_t dw, std::string_view bytes) { return copy_data(dw, bytes); };
    main_cb.restored = [this] { log("restored"); };
    main_cb.foreground = [this] { log("foreground"); };
    const std::string title = scenario_.title.empty() ? main_title(scenario_.version) : scenario_.title;
    const auto main = host_.add_window(title, 0, main_cb);
    const auto text_window = host_.add_window(text_window_title(scenario_.version));
    winbus::WindowCallbacks line_cb;
    line_cb.text = [this] {
      hang_when_stalled();
      std::lock_guard lock(mutex_);
      if (read_version_ != line_.text_version()) {
        read_version_ = line_.text_version();
        read_at_ = lmx::clock().now();
      }
      return line_.text();
    };
    const auto cmdline = host_.add_window("MountTam", text_window, line_cb);
    if (!main || !text_window || !cmdline) {
      error = "cannot register the windows";
      return false;
    }
    if (scenario_.iconic) host_.set_iconic(main, true);
    log("ready " + title);
    return true;
  }

  // Runs until stopped: the scripted user acts when a prompt waits for it.
  void run() {
    while (!g_stop) {
      if (g_dump) {
        g_dump = 0;
        dump();
      }
      act();
      lmx::clock().sleep_ms(20);
    }
    dump();
    log("stopped");
  }

 private:
  CommandLineSettings settings() const {
    CommandLineSettings c;
    c.acadver = acadver_of(scenario_.version);
    c.utf8_files = scenario_.version == "2007";
    c.unknown = scenario_.unknown;
    c.ends = scenario_.ends;
    c.mute = scenario_.mute;
    c.busy = scenario_.busy;
    c.folder = std::filesystem::current_path();
    return c;
  }

  // A hung AutoCAD: the window's owner takes no more requests until it is
  // stopped; a busy one until its time is up. A request that came in while
  // it was busy is taken once it is no longer.
  void hang_when_stalled() {
    while ((stalled_ || lmx::clock().now() < busy_until_) && !g_stop) lmx::clock().sleep_ms(10);
  }

  std::int64_t copy_data(std::uint32_t dw, std::string_view bytes) {
    hang_when_stalled();
    std::lock_guard lock(mutex_);
    if (dw != 1) return 0;
    const bool wide = acad::is_utf16_payload(bytes);
    if (scenario_.unicode && !wide) {
      log("refused ansi");
      return 0;
    }
    const auto text = acad::payload_text(bytes);
    if (!text) {
      log("refused bytes");
      return 0;
    }
    log(std::string(wide ? "typed-utf16 " : "typed ") + readable(*text));
    line_.type(*text);
    // The user typing while the link types.
    for (auto t = scenario_.typed_after.begin(); t != scenario_.typed_after.end(); ++t)
      if (text->find(t->first) != std::string::npos) {
        log("user typed " + t->second);
        line_.type(t->second + "\r");
        scenario_.typed_after.erase(t);
        break;
      }
    return 1;
  }

  void act() {
    std::lock_guard lock(mutex_);
    const std::int64_t now = lmx::clock().now();
    if (line_.text_version() != seen_version_) {
      seen_version_ = line_.text_version();
      changed_at_ = now;
    }
    const std::optional<UserAction> standing = actions_.empty() ? standing_answer() : std::nullopt;
    if ((actions_.empty() && !standing) || !line_.waiting_for_user()) return;
    const bool read = read_version_ == seen_version_ && now - read_at_ >= scenario_.pause_ms;
    if (!read && now - changed_at_ < scenario_.unread_pause_ms) return;
    if (standing) {
      line_.perform(*standing);
      return;
    }
    const UserAction a = actions_.front();
    actions_.pop_front();
    if (a.kind == UserAction::Kind::stall) {
      log("stalled");
      stalled_ = true;
      return;
    }
    if (!line_.perform(a)) log("user action does not fit the prompt, dropped: " + a.describe());
  }

  // The scenario's answer for the prompt that waits, once the actions are
  // used up.
  std::optional<UserAction> standing_answer() const {
    if (line_.at_move_destination()) return scenario_.every_destination;
    if (line_.at_selection()) return scenario_.every_select;
    return scenario_.every_point;
  }

  void dump() {
    if (scenario_.dump.empty()) return;
    std::lock_guard lock(mutex_);
    std::vector<const Entity*> all;
    for (const Entity& e : drawing_.entities()) all.push_back(&e);
    const std::string dxf = write_dxf(all, acadver_of(scenario_.version));
    const auto bytes = text::utf8_to_cp932(dxf);
    if (bytes && text::write_bytes_atomic(scenario_.dump, *bytes))
      log("dumped " + std::to_string(all.size()) + " layer " + drawing_.current_layer);
    else
      log("dump failed");
  }

  // Called with mutex_ held or from the owner's thread before serving starts.
  void log(std::string_view line) {
    std::lock_guard lock(log_mutex_);
    if (!log_.is_open()) return;
    log_ << line << '\n';
    log_.flush();
  }

  Scenario scenario_;
  std::deque<UserAction> actions_;
  Drawing drawing_;
  CommandLine line_;
  std::mutex mutex_;
  std::mutex log_mutex_;
  std::ofstream log_;
  std::uint64_t read_version_ = ~0ull;
  std::uint64_t seen_version_ = ~0ull;
  std::int64_t changed_at_ = 0;  // when the text last changed
  std::int64_t read_at_ = 0;     // when the text as it is now was first read
  std::atomic<bool> stalled_{false};
  std::atomic<std::int64_t> busy_until_{0};
  winbus::BusHost host_;  // last: stops serving before the rest goes
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: acad_standin SCENARIO\n");
    return 2;
  }
  std::string error;
  auto scenario = read_scenario(argv[1], error);
  if (!scenario) {
    std::fprintf(stderr, "acad_standin: %s\n", error.c_str());
    return 2;
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  struct sigaction dump {};
  dump.sa_handler = on_dump;
  sigaction(SIGUSR1, &dump, nullptr);

  StandIn standin(std::move(*scenario));
  if (!standin.open_windows(error)) {
    std::fprintf(stderr, "acad_standin: %s\n", error.c_str());
    return 1;
  }
  standin.run();
  return 0;
}
