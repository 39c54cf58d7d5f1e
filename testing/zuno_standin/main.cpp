// zuno_standin SCENARIO: plays a running Zuno 2D CAD for the Zuno link: its
// main window on the window bus and its automation object on a socket in
// the bus folder. Ends on SIGTERM or SIGINT.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "link_modules/zuno_link/zuno_memory.h"
#include "link_modules/zuno_link/zuno_rpc.h"
#include "platform/clock.h"
#include "platform/winbus.h"
#include "testing/zuno_standin/scenario.h"

namespace {

using namespace lmx;

// Atomic because it is set by the signal handler and by before_call, and read by every waiting
// loop and by the RPC serving loop.
std::atomic<bool> g_stop{false};

void on_stop(int) { g_stop = true; }

class StandIn {
 public:
  StandIn(zuno_standin::Scenario s, quenby::MemoryZuno& cad) : scenario_(std::move(s)), cad_(cad) {
    if (!scenario_.log.empty()) log_.open(scenario_.log, std::ios::app);
    cad_.before_call = [this](const std::string& call) { before_call(call); };
  }

  // Windows are top-level (parent 0) and are registered in the scenario's order. Registration
  // stops at the first failure.
  bool open_windows(std::string& error) {
    if (!host_.ok()) {
      error = host_.error();
      return false;
    }
    for (const std::string& title : scenario_.titles) {
      winbus::WindowCallbacks cb;
      cb.foreground = [this, title] { log("foreground " + title); };
      if (!host_.add_window(title, 0, cb)) {
        error = "cannot register the window " + title;
        return false;
      }
    }
    return true;
  }

  // Without the object, only the windows exist until a signal arrives. Otherwise calls are served
  // from the CAD's factory on the bus folder's socket until g_stop is set.
  int run() {
    if (!scenario_.object) {
      log("ready without object");
      while (!g_stop) lmx::clock().sleep_ms(50);
    } else {
      quenby::RpcListener listener;
      std::string error;
      if (!listener.listen(quenby::rpc_socket(winbus::bus_dir()), &error)) {
        std::fprintf(stderr, "zuno_standin: %s\n", error.c_str());
        return 1;
      }
      log("ready");
      listener.serve(cad_.factory(), g_stop);
    }
    log("stopped");
    return 0;
  }

 private:
  // Every call: logged; the user takes his time to touch or give a point,
  // the CAD saying meanwhile that it waits; the calls the scenario names
  // stall or fail.
  void before_call(const std::string& call) {
    log("call " + call);
    // The member is the call's first word.
    const std::string member = call.substr(0, call.find(' '));
    if (member == "SetMessage") {
      std::printf("%s\n", call.substr(member.size() + 1).c_str());
      std::fflush(stdout);
    }
    // Counts each member's calls from 1, so a scenario's N means the member's Nth call. Stall is
    // checked before end, end before the pause, and the pause before fail.
    const int n = ++count_[member];
    if (const auto s = scenario_.stall.find(member); s != scenario_.stall.end() && s->second.count(n)) {
      log("stalled " + call);
      while (!g_stop) lmx::clock().sleep_ms(10);
      throw quenby::AutomationError("the CAD is closing");
    }
    if (const auto e = scenario_.end.find(member); e != scenario_.end.end() && e->second.count(n)) {
      log("ended at " + call);
      // Setting g_stop ends the serving loop, so the CAD goes away after this call fails.
      g_stop = true;
      throw quenby::AutomationError("the CAD has ended");
    }
    if (member == "GetTouchPrimitive" || member == "GetSnapPoint") {
      // Waits in 10 ms steps and tells the caller it is still waiting at each step: a pause_ms of
      // 200 gives 20 steps.
      for (int waited = 0; waited < scenario_.pause_ms && !g_stop; waited += 10) {
        quenby::rpc_still_waiting();
        lmx::clock().sleep_ms(10);
      }
      if (g_stop) throw quenby::AutomationError("the CAD is closing");
    }
    // Failing comes after the pause, so a refused touch or point still takes the user's time.
    const auto f = scenario_.fail.find(member);
    if (f != scenario_.fail.end() && f->second.count(n)) {
      log("refused " + call);
      throw quenby::AutomationError("call refused");
    }
  }

  void log(const std::string& line) {
    // Lines can come from window callbacks and from served calls. Each line is flushed at once so
    // tests polling the file, for "ready" for instance, see it.
    std::lock_guard lock(log_mutex_);
    if (!log_.is_open()) return;
    log_ << line << '\n';
    log_.flush();
  }

  zuno_standin::Scenario scenario_;
  quenby::MemoryZuno& cad_;
  std::map<std::string, int> count_;
  std::mutex log_mutex_;
  std::ofstream log_;
  winbus::BusHost host_;  // last: stops serving before the rest goes
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuno_standin SCENARIO\n");
    return 2;
  }
  // sa_flags stays zero, so SA_RESTART is not set and blocking calls interrupted by these signals
  // return EINTR instead of restarting.
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  // A client that vanishes mid-answer then makes the write fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  lmx::quenby::MemoryZuno cad;
  // Fills the CAD with the scenario's figures and actions while reading the settings.
  auto scenario = lmx::zuno_standin::read_scenario(argv[1], cad, error);
  if (!scenario) {
    std::fprintf(stderr, "zuno_standin: %s\n", error.c_str());
    return 2;
  }
  StandIn standin(std::move(*scenario), cad);
  if (!standin.open_windows(error)) {
    std::fprintf(stderr, "zuno_standin: %s\n", error.c_str());
    return 1;
  }
  return standin.run();
}
