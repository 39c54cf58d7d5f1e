// The scenario file of the stand-in AutoCAD: which AutoCAD it plays, the
// drawing it starts with and what its user does. One setting or action a
// line; "#" starts a comment line. See README.md beside this file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/acad_standin/command_line.h"
#include "testing/acad_standin/drawing.h"

namespace lmx::standin {

struct Scenario {
  std::string version = "2000";  // R14, 2000, 2007, MEC, LT, LT2000
  std::string title;             // main window title; empty: the version's own
  bool unicode = false;          // copy-data only in the UTF-16 form (the ANSI form is answered 0)
  bool iconic = false;           // the main window starts minimised
  std::set<std::string> unknown; // command words answered "そのようなコマンド"
  std::set<std::string> ends;    // command words at which AutoCAD ends
  std::set<std::string> mute;    // command words after which the command line shows nothing new
  std::map<std::string, int> busy;  // command words after which AutoCAD answers nothing for so many ms
  std::vector<std::string> typed;   // what the user typed at the command line before, each with Enter
  // What the user typed, with Enter, right after a line holding the word
  // was typed into AutoCAD: the word, the text; each once.
  std::vector<std::pair<std::string, std::string>> typed_after;
  int pause_ms = 300;            // the user acts this long after the prompt was first read,
  int unread_pause_ms = 3000;    // or this long after the prompt appeared when nobody read it
  std::vector<Entity> objects;   // the drawing at the start
  std::vector<UserAction> actions;
  // Once the actions are used up, the user's answer at every selection, at
  // every other point prompt and at the move's destination (none: no answer).
  std::optional<UserAction> every_select, every_point, every_destination;
  std::filesystem::path log;     // event log (empty: none)
  std::filesystem::path dump;    // the drawing is written here on SIGUSR1 and at the end
};

// Reads a scenario file; relative paths in it are taken from its folder.
// nullopt with a message naming the line when something is wrong.
std::optional<Scenario> read_scenario(const std::filesystem::path& file, std::string& error);

// The version's main window title, text window title and $ACADVER.
std::string main_title(const std::string& version);
std::string text_window_title(const std::string& version);
std::string acadver_of(const std::string& version);

}  // namespace lmx::standin
