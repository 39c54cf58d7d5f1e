// The stand-in AutoCAD's command line: typed characters, the commands that
// the AutoCAD link and the toolbar type, the scripted user's actions and the
// command-line text they read back. Not thread-safe: the caller serialises
// calls.
//
// Model (what the link and the toolbar rely on, kept as simple as that allows):
// - The text is the history of the command line: a prompt shows in it once
//   it is answered (by a typed entry, the user's action or a cancel), as the
//   text window lists it. So the text ends with the last answered prompt or
//   the last output, never with a prompt still waiting.
// - Typed text is type-ahead: it waits in a queue and is taken entry by entry
//   as the prompts ask for it. An entry ends at CR (or LF) and, at most
//   prompts, at a blank; a blank and a CR are two entries. File-name, block
//   name and text prompts take blanks as part of the entry; double quotes
//   around a file or block name are removed. ESC cancels the running command
//   ("*キャンセル*") at once. An empty entry at the command prompt repeats the
//   last command.
// - An entry is echoed after its prompt. The "コマンド:" prompt is written
//   when the next command is typed.
// - At a selection prompt typed selection words (ALL, L, P, R, A, SI, ?) are
//   taken. When they have selected objects, any other typed entry ends the
//   selection and goes on to the next prompt. Otherwise the selection is the
//   user's: typed entries wait until the user has picked and ended it.
// - Point prompts take a typed point ("x,y" or "x,y,z", after an optional
//   "non") when there is typed text, else the user's pick. Points are taken
//   in the current coordinate system and kept in world coordinates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/acad_standin/drawing.h"

namespace lmx::standin {

// One action of the scripted user.
struct UserAction {
  // stall: AutoCAD hangs (the stand-in answers nothing more); never performed
  // by the command line.
  enum class Kind { select, point, cancel, enter, stall };
  Kind kind = Kind::cancel;
  std::vector<int> ids;  // select: object numbers (none: just Enter)
  double x = 0, y = 0, z = 0;
  std::string text;      // enter: what the user types before Enter
  std::string describe() const;
};

struct CommandLineSettings {
  std::string acadver = "AC1015";       // $ACADVER of exported files
  bool utf8_files = false;              // exported DXF in UTF-8 (else CP932)
  std::set<std::string> unknown;        // command words answered as unknown (upper case)
  std::set<std::string> ends;           // command words at which AutoCAD ends (upper case)
  std::set<std::string> mute;           // command words after which the text stops growing (upper case)
  std::map<std::string, int> busy;      // command words after which AutoCAD is busy, for so many ms (upper case)
  std::filesystem::path folder;         // relative file names are taken from here
};

class CommandLine {
 public:
  CommandLine(Drawing& drawing, CommandLineSettings settings);

  // Characters typed into AutoCAD (UTF-8).
  void type(std::string_view chars);
  // The command-line text so far (its start is dropped when it grows long).
  // After a command of `mute` it stays as it was when that command was typed.
  const std::string& text() const { return muted_ ? muted_text_ : text_; }
  // Changes of the command line so far (new text or a new prompt).
  std::uint64_t text_version() const { return version_; }

  // True when a prompt waits for the user (nothing typed can go on).
  bool waiting_for_user() const;
  // True at a selection prompt; at the point that places what MOVE moves.
  bool at_selection() const { return state_ == State::select; }
  bool at_move_destination() const { return state_ == State::move_to; }
  // Carries out the user's action at the prompt; false (and nothing done)
  // when the action does not fit the prompt.
  bool perform(const UserAction& action);

  // New output for a person watching (prompts as soon as they are asked),
  // and events worth a log line.
  std::function<void(std::string_view)> on_output;
  std::function<void(std::string_view)> on_event;
  // AutoCAD goes away: a command of `ends` was typed.
  std::function<void()> on_end;
  // AutoCAD is busy for so many milliseconds: a command of `busy` was typed.
  std::function<void(int)> on_busy;


 private:
  enum class State {
    idle,
    filedia,
    dxfout_file, dxfout_precision, dxfout_precision_after_select,
    dxfin_file,
    layer_option, layer_new, layer_set,
    insert_name, insert_point, insert_scale, insert_rotation,
    move_base, move_to,
    id_point,
    dist_first, dist_second,
    select,
    ucs_option, ucs_origin, ucs_x_axis, ucs_xy_plane,
    zoom_first, zoom_second,
    pline_start, pline_next,
    line_first, line_next,
    circle_center, circle_radius,
    ellipse_first, ellipse_second, ellipse_third,
    text_start, text_justify, text_middle, text_height, text_angle, text_string,
    dim_mode, dim_first, dim_second, dim_line, dim_text, dim_oblique,
    lastpoint,
  };
  enum class Entry { value, text, select, point };

  // What a selection is for.
  enum class SelectFor { select_command, dxfout, move, erase, oblique };

  struct Point {
    double x = 0, y = 0, z = 0;
  };

  Entry entry_kind() const;
  bool asks_user() const;
  void pump();
  // Splits the next entry off the queue; false when no whole entry is there.
  bool next_entry(std::string& entry, std::size_t& length) const;
  void take(const std::string& entry);
  void escape();

  void out(std::string_view s);
  void complete_line();
  void event(std::string_view s);
  void prompt(State s);
  std::string prompt_text(State s) const;
  void echo(std::string_view entry);
  void end_command();
  void finish_drawing();

  void start_command(const std::string& word);
  void start_select(SelectFor purpose);
  bool select_word(const std::string& word);  // a typed selection word taken
  void end_select();
  void pick(const std::vector<int>& ids);
  bool point_entry(const std::string& entry, Point& p) const;
  // A word or an empty entry at a point prompt; false when it is not taken.
  bool point_word(const std::string& upper_entry);
  void point_done(const Point& p);
  void value_entry(const std::string& entry, const std::string& upper_entry);
  Point to_world(const Point& p) const;
  int add(Entity e);

  void export_dxf(const std::string& name, const std::vector<int>& ids);
  bool import_dxf(const std::string& name, const Placement& placement);
  std::filesystem::path file_path(std::string name, bool add_dxf) const;

  Drawing& drawing_;
  CommandLineSettings settings_;
  std::string text_;
  std::string pending_;  // the prompt asked and not answered yet
  std::uint64_t version_ = 0;
  std::string queue_;

  State state_ = State::idle;
  std::string command_;
  std::string last_command_;  // the word that started the last command
  int filedia_ = 1;
  bool layer_silent_ = false;
  bool muted_ = false;
  bool ended_ = false;
  std::string muted_text_;

  // Selection in progress.
  SelectFor select_for_ = SelectFor::select_command;
  std::vector<int> selection_;
  std::vector<int> previous_;
  bool removing_ = false;
  bool single_ = false;
  bool typed_selected_ = false;

  // Values gathered by the running command.
  std::string file_;
  double base_x_ = 0, base_y_ = 0;
  Placement insert_;
  std::vector<Point> points_;  // polyline vertices, line and ellipse points, ...
  Entity making_;              // the text or dimension being made
  Point last_point_;           // LASTPOINT, as entered
  bool in_place_ = false;      // the user types the text in the drawing: no echo

  // The user coordinate system: origin and unit axes in world coordinates.
  Point ucs_o_, ucs_x_{1, 0, 0}, ucs_y_{0, 1, 0}, ucs_z_{0, 0, 1};
};

}  // namespace lmx::standin
