// The stand-in AutoCAD's command line: typed characters, the commands that
// the AutoCAD link types, the scripted user's picks and the command-line text
// that the link reads back. Not thread-safe: the caller serialises calls.
//
// Model (what the link relies on, kept as simple as that allows):
// - Typed text is type-ahead: it waits in a queue and is taken entry by entry
//   as the prompts ask for it. An entry ends at CR (or LF); at most prompts
//   also at a blank, and a blank directly followed by CR ends one entry only.
//   File-name and block-name prompts take blanks as part of the entry; double
//   quotes around an entry are removed. ESC cancels the running command
//   ("*キャンセル*") at once.
// - Each prompt starts a new line; an entry is echoed after it. A command's
//   last output stays at the end of the text: the "コマンド:" prompt is
//   written only when the next command is typed.
// - At a selection prompt typed selection words (ALL, P, R, A, SI, ?) are
//   taken. When they have selected objects, any other typed entry ends the
//   selection and goes on to the next prompt. Otherwise the selection is the
//   user's: typed entries wait until the user has picked and ended it.
// - Point prompts take a typed point ("x,y", after an optional "non") when
//   there is typed text, else the user's pick.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/acad_standin/drawing.h"

namespace lmx::standin {

// One action of the scripted user.
struct UserAction {
  enum class Kind { select, point, cancel };
  Kind kind = Kind::cancel;
  std::vector<int> ids;  // select: object numbers (none: just Enter)
  double x = 0, y = 0, z = 0;
  std::string describe() const;
};

struct CommandLineSettings {
  std::string acadver = "AC1015";       // $ACADVER of exported files
  bool utf8_files = false;              // exported DXF in UTF-8 (else CP932)
  std::set<std::string> unknown;        // command words answered as unknown (upper case)
  std::filesystem::path folder;         // relative file names are taken from here
};

class CommandLine {
 public:
  CommandLine(Drawing& drawing, CommandLineSettings settings);

  // Characters typed into AutoCAD (UTF-8).
  void type(std::string_view chars);
  // The whole command-line text so far (its start is dropped when it grows long).
  const std::string& text() const { return text_; }
  // Changes of the text so far; a new value means new output.
  std::uint64_t text_version() const { return version_; }

  // True when a prompt waits for the user's pick (nothing typed can go on).
  bool waiting_for_user() const;
  // Carries out the user's action at the prompt; false (and nothing done)
  // when the action does not fit the prompt.
  bool perform(const UserAction& action);

  // New output text, and events worth a log line.
  std::function<void(std::string_view)> on_output;
  std::function<void(std::string_view)> on_event;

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
  };
  enum class Entry { value, text, select, point };

  // What a selection is for.
  enum class SelectFor { select_command, dxfout, move };

  Entry entry_kind() const;
  void pump();
  // Splits the next entry off the queue; false when no whole entry is there.
  bool next_entry(std::string& entry, std::size_t& length) const;
  void take(const std::string& entry);
  void escape();

  void out(std::string_view s);
  void event(std::string_view s);
  void prompt(State s);
  void echo(std::string_view entry);
  void end_command();

  void start_command(const std::string& word);
  void start_select(SelectFor purpose);
  bool select_word(const std::string& word);  // a typed selection word taken
  void end_select();
  void pick(const std::vector<int>& ids);
  bool point_entry(const std::string& entry, double& x, double& y);
  void point_done(double x, double y, double z);

  void export_dxf(const std::string& name, const std::vector<int>& ids);
  bool import_dxf(const std::string& name, const Placement& placement);
  std::filesystem::path file_path(std::string name, bool add_dxf) const;

  Drawing& drawing_;
  CommandLineSettings settings_;
  std::string text_;
  std::uint64_t version_ = 0;
  std::string queue_;

  State state_ = State::idle;
  std::string command_;
  int filedia_ = 1;
  bool layer_silent_ = false;

  // Selection in progress.
  SelectFor select_for_ = SelectFor::select_command;
  std::vector<int> selection_;
  std::vector<int> previous_;
  bool removing_ = false;
  bool single_ = false;
  bool typed_selected_ = false;
  bool export_selection_ = false;

  // Values gathered by the running command.
  std::string file_;
  double base_x_ = 0, base_y_ = 0;
  Placement insert_;
};

}  // namespace lmx::standin
