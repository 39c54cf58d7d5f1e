// A Zuno 2D CAD in memory with its main window on the in-memory window
// system, a temporary link folder, scripted message boxes and an instant
// clock: the world of the link's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "link_modules/zuno_link/quenby.h"
#include "link_modules/zuno_link/zuno_memory.h"
#include "platform/clock.h"
#include "platform/forms/prompter.h"
#include "platform/text.h"
#include "platform/winbus.h"
#include "tests/support/temp_dir.h"

namespace lmx::quenby::test {

namespace fs = std::filesystem;

// This suite's temporary folders: lmx-zuno-XXXXXX.
struct TempDir : test_support::TempDir {
  TempDir() : test_support::TempDir("lmx-zuno") {}
};
using test_support::read_file;
using test_support::write_file;

class ZunoWorld {
 public:
  ZunoWorld() {
    window = ws.create_window(200, "図脳2DCAD - [図面1]");
    prompter.set_auto_ok(true);
  }

  const fs::path& folder() const { return dir_.path(); }
  std::string answer() const { return read_file(folder() / "LMX_PARA.DAT"); }
  bool has(const std::string& name) const { return fs::exists(folder() / name); }

  // The whole run for a request ("" keeps the parameter file as it is).
  std::int16_t run(const std::string& request) {
    if (!request.empty()) write_file(folder() / "LMX_PARA.DAT", request);
    return quenby::run(env);
  }

  // A link connected to the CAD, for the steps.
  Link& connect() {
    std::int16_t r = -99;
    zuno_connect(link, r);
    EXPECT_EQ(r, 0);
    return link;
  }

  // The prompts shown in message boxes.
  std::vector<std::string> boxes() const { return prompter.messages(); }

  // Makes the calls of a member fail from its n-th call on (from 1).
  void fail_from(const std::string& member, int n = 1) {
    cad.before_call = [this, member, n, seen = 0](const std::string& call) mutable {
      if (call.compare(0, member.size(), member) == 0 && (call.size() == member.size() || call[member.size()] == ' ') &&
          ++seen >= n)
        throw AutomationError("refused");
    };
  }

  MemoryZuno cad;
  winbus::MemoryWindowSystem ws;
  winbus::Handle window = 0;
  ManualClock clock;
  ScopedClock use_clock{clock};
  forms::ScriptedPrompter prompter;

 private:
  TempDir dir_;

 public:
  Environment env{ws, prompter, dir_.path(), cad.factory(), {}};
  Link link{env, {}, {}, {}, 0, 0, {}};
};

}  // namespace lmx::quenby::test
