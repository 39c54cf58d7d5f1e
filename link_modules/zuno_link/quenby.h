// Quenby, the Zuno 2D CAD link: one request from LMX_PARA.DAT in its own
// folder, carried out in the running CAD through its automation object,
// answered in the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link_modules/zuno_link/zuno_automation.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "platform/forms/prompter.h"
#include "platform/winbus.h"

namespace lmx::quenby {

inline constexpr std::string_view kZwCadIni = "zwCAD.INI";

// Results of the run and its steps; a negative one is written after "ERROR".
enum Result : std::int16_t {
  kDone = 0,
  kNotGiven = -1,        // no CAD window; nothing picked; a point not given
  kPickManyFailed = -2,  // failure while picking several figures
  kPickOneFailed = -3,   // failure while picking one figure
  kCommandFailed = -4,   // failure of a figure or point request outside its pick and writer
  kDistFailed = -5,      // failure while taking the distance
  kTempDxfFailed = -6,   // temp.dxf not written
  kConnectFailed = -9,   // automation failure while connecting
  kTempOutFailed = -10,  // tempout.dxf not read
  kInsertFailed = -11,   // failure while adding the figures or writing the answer
  kFileFailed = -12,     // LMX_PARA.DAT or zwCAD.INI could not be read
};

inline constexpr const char* kNoCadMessage = "起動している図脳2DCADが見つかりません。";
inline constexpr const char* kNoCadTitle = "Quenby";
inline constexpr const char* kNoLinkMessage = "図脳2DCADとの通信ができません.";
inline constexpr const char* kNoLinkTitle = "QUENBY";
inline constexpr const char* kIdlePrompt = "コマンドを選択してください";
// The CAD's main window: the title begins so.
inline constexpr std::string_view kZunoTitlePrefix = "図脳";

// The figure tables. The layer column is filled by the reader of tempout.dxf.
struct LineRow {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int16_t layer = 0;
};
struct CircleRow {
  double cx = 0, cy = 0, r = 0;
  std::int16_t layer = 0;
};
struct ArcRow {
  double cx = 0, cy = 0, r = 0, start = 0, end = 0;  // angles in degrees
  std::int16_t layer = 0;
};
struct FigTables {
  std::vector<LineRow> lines;
  std::vector<CircleRow> circles;
  std::vector<ArcRow> arcs;
  void clear() {
    lines.clear();
    circles.clear();
    arcs.clear();
  }
};

// What the program works with.
struct Environment {
  winbus::WindowSystem& windows;
  forms::Prompter& prompter;
  std::filesystem::path program_dir;
  ObjectFactory create_object;
  // Processes the program's pending window messages; may be empty.
  std::function<void()> pump_messages;
};

// The running link.
struct Link {
  const Environment& env;
  std::string link_dir;  // the program folder, ending with "/"
  std::shared_ptr<ZunoApp> zuno_app;
  std::shared_ptr<ZunoDoc> zuno_doc;
  winbus::Handle zuno_wnd = 0;
  std::int16_t msg_flag = 0;  // 0: prompts are also shown in message boxes
  FigTables fig_tbl;
  // What a step that ends with kNotGiven met: a cause word of the parameter
  // file, written after the code.
  std::string_view cause = {};
  // Figures the insertion has added to the drawing.
  std::int32_t drawn = 0;

  // The result a step has until it is done: kNotGiven for `why`.
  void not_done(std::int16_t& result, std::string_view why) {
    cause = why;
    result = kNotGiven;
  }

  ZunoDoc& doc() { return *zuno_doc; }
  // Processes pending window messages, then sleeps 100 ms.
  void pause();
  void pump();
  // The text as the CAD's prompt and, while msg_flag is 0, in a
  // system-modal box with an OK button and no icon.
  void prompt(const std::string& text, const std::string& title);
  // Brings the CAD's window to the front.
  void foreground();
};

// Creates the automation object, takes its application and document and
// finds the CAD's window (the last top-level window whose title begins with
// "図脳"): 0, -1 (no window; said in a message box) or -9.
void zuno_connect(Link& link, std::int16_t& result);
// One window of the enumeration: it becomes zuno_wnd when its title begins
// with "図脳".
void zuno_find_proc(Link& link, winbus::Handle window);

// msg_flag from zwCAD.INI of the link folder: 0 when there is no such file;
// false when the file is there but its second line holds no 16-bit number.
bool read_msg_flag(const std::string& link_dir, std::int16_t& msg_flag);

// The whole run: connect, read the request, carry it out, write the error
// answer when the result is negative. Returns the final result.
std::int16_t run(const Environment& env);

}  // namespace lmx::quenby
