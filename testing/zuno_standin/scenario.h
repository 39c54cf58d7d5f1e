// The scenario file of the stand-in Zuno 2D CAD: its windows, its figures
// and what its user does. One setting, figure or action a line (UTF-8); "#"
// starts a comment line. See README.md beside this file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link_modules/zuno_link/zuno_memory.h"

namespace lmx::zuno_standin {

inline constexpr const char* kDefaultTitle = "図脳2DCAD - [図面1]";

struct Scenario {
  std::vector<std::string> titles;  // top-level windows, registered in this order
  bool object = true;               // false: the automation object cannot be created
  int pause_ms = 200;               // the user takes this long for a touch or a point
  // Calls that fail: member -> the numbers (from 1) of its calls that fail.
  std::map<std::string, std::set<int>, std::less<>> fail;
  // Calls in which the CAD stalls: it says nothing more until it is stopped.
  std::map<std::string, std::set<int>, std::less<>> stall;
  // Calls at which the CAD ends: the call fails and the CAD goes away.
  std::map<std::string, std::set<int>, std::less<>> end;
  std::filesystem::path log;        // event log (empty: none)
};

// Reads a scenario file: settings into the result, figures and the user's
// actions into the CAD. Relative paths are taken from the file's folder.
// nullopt with a message naming the line when something is wrong.
std::optional<Scenario> read_scenario(const std::filesystem::path& file, quenby::MemoryZuno& cad,
                                      std::string& error);

}  // namespace lmx::zuno_standin
