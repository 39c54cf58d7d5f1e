/*
 * Runs a small toolbar form that drives a running AutoCAD by typing command lines into it and
 * reading its command-line text on timers. A button click looks for AutoCAD, returns it to the
 * world UCS, sets util_state to 1 and enables only that command's timer, turning off the Tmr_Chk
 * watcher. Each tick goes through command_tick, then common_start, which checks the para file
 * word, whether AutoCAD is alive, and cancel or unknown-command text, then command_step. Sketch
 * commands share sketch_step, which exports the user's polyline to a DXF and reads its segments
 * into seg_tbl. util_state, text_active and zukei_kind carry progress between ticks, and a
 * negative util_state means the command has stopped.
 */
#include "toolbar/draxel.h"

#include <cmath>
#include <optional>
#include <tuple>

#include "platform/pictures.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx::draxel {
namespace {

using forms::MsgButtons;
using forms::MsgIcon;

// An empty tail always matches; a tail longer than s never does.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Holds each Command value once, in enum order, so a loop over it wires or stops every command
// timer.
constexpr Command kCommands[] = {Command::draft_line, Command::line_2p, Command::line_3p, Command::line_4p,
                                 Command::line_cross, Command::zukei,   Command::get_elli, Command::dim,
                                 Command::balloon,    Command::text_xz, Command::text_yz,  Command::text_xy,
                                 Command::text_yx};

// The order here is the toolbar order. Each key is also the image-list key, the picture file name
// (key + ".xpm") and the string Toolbar1_ButtonClick tests. filedia1 and utl_end have no Command
// and are handled directly.
const std::vector<ToolButton> kButtons = {
    {"filedia1", "filediaを１に戻します"},
    {"draftline", "下書き線を作図します"},
    {"line1", "アイソメ単線を作図します"},
    {"line2", "アイソメＬ字線を作図します"},
    {"line3", "アイソメＺ字線を作図します"},
    {"line4", "アイソメ十字線を作図します"},
    {"zukei1", "アイソメ正方形を作図します"},
    {"zukei2", "アイソメ長方形を作図します"},
    {"zukei3", "アイソメ円を作図します"},
    {"get_elli", "LUMAREX楕円に長短軸を作図します"},
    {"dim1", "アイソメ寸法線を作図します"},
    {"balloon", "バルーンを作図します"},
    {"text_xz", "ＸＺ面に文字を記入します"},
    {"text_yz", "ＹＺ面に文字を記入します"},
    {"text_xy", "ＸＹ面にＸ軸基準の文字を記入します"},
    {"text_yx", "ＸＹ面にＹ軸基準の文字を記入します"},
    {"utl_end", "作図ユーティリティを閉じます"},
};

// The three zukei keys share one Command; the shape is kept apart in zukei_kind. filedia1, utl_end
// and unknown keys give nullopt.
std::optional<Command> command_of(const std::string& key) {
  if (key == "draftline") return Command::draft_line;
  if (key == "line1") return Command::line_2p;
  if (key == "line2") return Command::line_3p;
  if (key == "line3") return Command::line_4p;
  if (key == "line4") return Command::line_cross;
  if (key == "zukei1" || key == "zukei2" || key == "zukei3") return Command::zukei;
  if (key == "get_elli") return Command::get_elli;
  if (key == "dim1") return Command::dim;
  if (key == "balloon") return Command::balloon;
  if (key == "text_xz") return Command::text_xz;
  if (key == "text_yz") return Command::text_yz;
  if (key == "text_xy") return Command::text_xy;
  if (key == "text_yx") return Command::text_yx;
  return std::nullopt;
}

// Text commands search a longer tail for a cancel and, when stopped, also reset text_active and
// the UCS.
bool is_text_command(Command c) {
  return c == Command::text_xz || c == Command::text_yz || c == Command::text_xy || c == Command::text_yx;
}

// The position of the n-th character after byte `at` (or the end).
std::size_t chars_on(std::string_view s, std::size_t at, int n) {
  // Steps over UTF-8 continuation bytes so `at` lands on a lead byte. Example: "幅W" is 3 + 1
  // bytes; at = 0, n = 1 moves to 1, skips bytes 1 and 2, and returns 3. It stops at s.size() if
  // fewer than n characters remain.
  while (n-- > 0 && at < s.size()) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

}  // namespace

// ---- tests on the command-line text --------------------------------------------

int count_pline_prompts(std::string_view t, int n) {
  // Only the last n characters are searched, so prompts left from earlier commands are not
  // counted.
  const std::string tail = text::u8_last(t, static_cast<std::size_t>(n));
  const auto count = [&](std::string_view prompt) {
    int found = 0;
    std::size_t from = 0;
    // Counting caps at 6. After each hit the search resumes 6 characters past the hit's start, so
    // one prompt is never counted twice.
    while (found < 6) {
      const auto at = tail.find(prompt, from);
      if (at == std::string::npos) break;
      ++found;
      from = chars_on(tail, at, 6);
    }
    return found;
  };
  // The second prompt form is searched only when the first is not found at all.
  const int k = count("/幅(W)]:");
  return k > 0 ? k : count("W=幅/<終点>:");
}

bool select_prompt_at_end(std::string_view t) {
  // Both the half-width and full-width katakana forms are accepted. Matching only at the very end
  // means AutoCAD is waiting on that prompt now.
  return ends_with(t, "ｵﾌﾞｼﾞｪｸﾄを選択:") || ends_with(t, "オブジェクトを選択:");
}

// The "16" case is the text ending with the reply that sketch_step types at its select prompt.
bool export_done(std::string_view t) { return ends_with(t, "コマンドを使用します。") || ends_with(t, "16"); }

bool cancel_seen(std::string_view t, int n) {
  const std::string tail = text::u8_last(t, static_cast<std::size_t>(n));
  return tail.find("ｷｬﾝｾﾙ") != std::string::npos || tail.find("キャンセル") != std::string::npos;
}

// Unlike cancel_seen, this searches the whole text, not a tail.
bool unknown_command_seen(std::string_view t) {
  return t.find("そのようなｺﾏﾝﾄﾞ") != std::string_view::npos || t.find("そのようなコマンド") != std::string_view::npos;
}

// ---- the form -----------------------------------------------------------------

Draxel::Draxel(forms::Application& app, winbus::WindowSystem& windows, std::filesystem::path program_dir,
               std::filesystem::path icon_dir)
    : Form(app, "Draxel", kCaption, {0, 0, 6165, 780}),
      drv(windows, acad::AcadDriver::Options{.title_2007 = false}),
      program_dir_(std::move(program_dir)) {
  set_border_style(forms::BorderStyle::FixedToolWindow);
  set_min_button(false);
  set_max_button(false);
  Toolbar1.set_align_top(true);
  fill_toolbar(icon_dir);
  // ChkInc starts checked, but Form_Load overwrites it from the settings.
  ChkInc.set_value(1);

  on_load = [this] { Form_Load(); };
  on_unload = [this] { Form_Unload(); };
  Toolbar1.on_button_click = [this](const forms::ToolbarButton& b) { Toolbar1_ButtonClick(b.key); };
  BtnHit.on_click = [this] { BtnHit_Click(); };
  Tmr_Chk.on_timer = [this] { Tmr_Chk_Timer(); };
  // Every command timer calls the same tick routine with its own command, so which command runs
  // depends only on which timer is enabled.
  for (Command c : kCommands)
    timer_of(c).on_timer = [this, c] { command_tick(c); };
}

const std::vector<ToolButton>& tool_buttons() { return kButtons; }

// Example: first = {1, 5, false, true} reads "1 以上 5 より小さいか、" followed by the second range's
// words.
std::string either_range_words(const ValueRange& first, const ValueRange& second) {
  return vb::cstr(first.low) + (first.low_open ? " より大きく " : " 以上 ") + vb::cstr(first.high) +
         (first.high_open ? " より小さいか、" : " 以下か、") + second.words();
}

void Draxel::fill_toolbar(const std::filesystem::path& icon_dir) {
  // A picture is added only when icon_dir is set and writing the file succeeds. Otherwise the
  // button uses whatever index_of gives for a missing key.
  for (const ToolButton& b : kButtons)
    if (const auto file = icon_dir.empty() ? std::nullopt : pictures::write(icon_dir, std::string(b.key) + ".xpm"))
      ImageList1.add(b.key, forms::Picture::from_file(file->string()));
  // The image list is attached before the buttons are added, so their image indexes refer to it.
  Toolbar1.set_image_list(&ImageList1);
  for (const ToolButton& b : kButtons)
    Toolbar1.add_button(b.key, forms::ToolbarButtonStyle::Default, ImageList1.index_of(b.key), {}, b.tool_tip);
}

// The return after the switch is reached only by a value outside the enum.
forms::Timer& Draxel::timer_of(Command c) {
  switch (c) {
    case Command::draft_line: return Tmr_DraftLine;
    case Command::line_2p: return Tmr_IsomLine_2P;
    case Command::line_3p: return Tmr_IsomLine_3P;
    case Command::line_4p: return Tmr_IsomLine_4P;
    case Command::line_cross: return Tmr_IsomLine_Cross;
    case Command::zukei: return Tmr_IsomZukei;
    case Command::get_elli: return Tmr_GetElli;
    case Command::dim: return Tmr_IsomDim;
    case Command::balloon: return Tmr_BALLOON;
    case Command::text_xz: return Tmr_Text_XZ;
    case Command::text_yz: return Tmr_Text_YZ;
    case Command::text_xy: return Tmr_Text_XY;
    case Command::text_yx: return Tmr_Text_YX;
  }
  return Tmr_DraftLine;
}

// Sends to the window found by the last acad_scan, so a scan must come first.
void Draxel::type(std::string_view line) { drv.acad_send_line(drv.acad_hwnd, line); }

void Draxel::beep() {
  if (on_beep) on_beep();
}

void Draxel::end_program() {
  // ended_ is set first so that queued ticks and Form_Unload see the program has ended.
  ended_ = true;
  Tmr_Chk.set_enabled(false);
  for (Command c : kCommands)
    timer_of(c).set_enabled(false);
  if (on_end) on_end();
}

void Draxel::Form_Load() {
  // Every exchange file below is read and written in link_dir.
  link_dir = link_dir_of(program_dir_);

  BalloonSettings s;  // without the file: every check box cleared, the window at 0, 0
  text::ReadFault fault = text::ReadFault::none;
  // A missing file is silent; any other read fault is reported, and loading goes on with the
  // defaults.
  const bool have_file = read_balloon_mnu(link_dir, s, &fault);
  if (!have_file && fault != text::ReadFault::missing)
    app().msg_box(text::unreadable_file_message(exchange_file(link_dir, kBalloonFile), fault), MsgButtons::Ok,
                  MsgIcon::Exclamation, kCaption);
  // Text boxes change only when the file was read. The check boxes and the position are set either
  // way, from the defaults when there is no file.
  if (have_file) {
    TxtM.set_text(s.text);
    TxtH.set_text(s.height);
    TxtR.set_text(s.diameter);
    TxtL.set_text(s.arrow_len);
    TxtA.set_text(s.arrow_ang);
    TxtBai.set_text(s.scale);
    TxtDL.set_text(s.draft_len);
  }
  ChkInc.set_value(s.inc);
  ChkArrow.set_value(s.no_arrow);
  ChkMaru.set_value(s.no_circle);
  ChkDraftL.set_value(s.draft_true);
  move({static_cast<int>(std::lround(s.left)), static_cast<int>(std::lround(s.top)), width(), height()});

  // Taken before any expansion; BtnHit_Click compares the height against it.
  base_height = height();
  utl_topmost(-1);

  // Angles that give no view (outside 0 < a, b and a + b < 90) are not taken.
  double a = 30, b = 30;
  // Falls back to 30 and 30 when no angles are read.
  if (const auto angles = read_utl_angles(link_dir)) std::tie(a, b) = *angles;
  set_caption(std::string(kCaption) + " (角度=" + num(a) + "-" + num(b) + "度)");
  view = make_view(a, b);

  // While no command runs, Tmr_Chk watches the para file.
  Tmr_Chk.set_enabled(true);
  text_active = 0;
}

void Draxel::Form_Unload() {
  // end_program ends with no unload run, so this keeps the exit commands from being typed twice.
  if (ended_) return;
  // The escapes cancel any running AutoCAD command before filedia and the world UCS are restored.
  type("\x1b\x1b_filedia 1");
  type("_UCS W");
}

// Only -1 makes the window topmost; any other value clears it.
void Draxel::utl_topmost(int mode) { set_topmost(mode == -1); }

void Draxel::BtnHit_Click() {
  // At or below the base height the window expands, otherwise it collapses back.
  if (base_height >= height()) {
    set_height(kExpandedHeight);
    BtnHit.set_caption("<<");
  } else {
    set_height(base_height);
    BtnHit.set_caption(">>");
  }
}

// After this only the watcher runs, so at most one command timer is on after a click.
void Draxel::Timer_Stop() {
  for (Command c : kCommands)
    timer_of(c).set_enabled(false);
  Tmr_Chk.set_enabled(true);
}

void Draxel::Tmr_Chk_Timer() {
  const auto word = para_first_item(link_dir);
  // A missing word leaves the toolbar running; only a word other than "UTL" ends it.
  if (word && *word != "UTL") end_program();
}

// Mirrors the fields Form_Load fills, so the balloon file is written back the same way it was
// read.
BalloonSettings Draxel::settings_from_controls() const {
  BalloonSettings s;
  s.left = left();
  s.top = top();
  s.text = TxtM.text();
  s.height = TxtH.text();
  s.diameter = TxtR.text();
  s.arrow_len = TxtL.text();
  s.arrow_ang = TxtA.text();
  s.scale = TxtBai.text();
  s.inc = ChkInc.value();
  s.no_arrow = ChkArrow.value();
  s.no_circle = ChkMaru.value();
  s.draft_len = TxtDL.text();
  s.draft_true = ChkDraftL.value();
  return s;
}

void Draxel::Toolbar1_ButtonClick(const std::string& key) {
  if (key == "utl_end") {
    // Settings that cannot be kept are said lost; a file named unreadable at
    // the load is kept without another word.
    std::string error;
    text::ReadFault kept = text::ReadFault::none;
    if (!write_balloon_mnu(link_dir, settings_from_controls(), &error, &kept) &&
        (kept == text::ReadFault::none || kept == text::ReadFault::read_only))
      app().msg_box(text::unwritable_file_message(exchange_file(link_dir, kBalloonFile), error), MsgButtons::Ok,
                    MsgIcon::Exclamation, kCaption);
    // The exit command is typed whether or not the save succeeded.
    type("\x1b\x1b_filedia 1");
    end_program();
    return;
  }

  // Rescans before every command so acad_hwnd is current, then brings AutoCAD to the front.
  drv.acad_scan();
  drv.windows().set_foreground(drv.acad_hwnd);
  // Stops any command still running and turns the watcher back on; the watcher is turned off again
  // once a command's timer starts.
  Timer_Stop();
  if (drv.acad_count == 0) {
    app().msg_box(kNoAcadMessage, MsgButtons::Ok, MsgIcon::Critical, kCaption);
    return;
  }
  // A text command left AutoCAD at a prompt, so extra escapes clear it first.
  if (text_active == 1) {
    type("\x1b\x1b");
    text_active = 0;
  }
  type("\x1b\x1b_UCS W");
  // State 1 is the first step of every command.
  util_state = 1;

  if (key == "filedia1") {
    type("\x1b\x1b_filedia 1");
    return;
  }
  // Invalid balloon or draft values start nothing; the refusal message comes from the check
  // itself.
  if (key == "balloon" && !balloon_values(false)) return;
  if (key == "draftline") {
    if (!draft_length(false)) return;
    // The draft line hides the toolbar; cancel_action or losing AutoCAD shows it again.
    hide();
  }
  if (key == "zukei1") zukei_kind = 1;
  if (key == "zukei2") zukei_kind = 2;
  if (key == "zukei3") zukei_kind = 3;

  // utl_end and filedia1 have already returned, so nullopt here means an unknown key.
  const auto c = command_of(key);
  if (!c) return;
  timer_of(*c).set_enabled(true);
  Tmr_Chk.set_enabled(false);
}

// ---- a tick of a running command ---------------------------------------------------

void Draxel::command_tick(Command c) {
  if (ended_) return;
  // Returns false only when the program has ended.
  if (!common_start(c)) return;
  // States 0 and below (idle, cancelled, stopped, AutoCAD lost) skip the step.
  if (util_state >= 1) {
    try {
      command_step(c, drv.acad_cmdline);
    } catch (const NotFinite&) {
      // A value past every number: the line was not typed, the command ends.
      stop(c, -4);
      beep();
    }
  }
  // Lets the form handle waiting messages between ticks.
  if (!ended_) app().do_events();
}

bool Draxel::common_start(Command c) {
  // The same test Tmr_Chk runs, needed here because the watcher is off while a command runs.
  const auto word = para_first_item(link_dir);
  if (word && *word != "UTL") {
    end_program();
    return false;
  }

  drv.acad_scan();
  const std::string& t = drv.acad_cmdline;
  // AutoCAD gone, or hung (not answering for acad::kSilenceMs).
  if (drv.acad_count == 0 || drv.acad_silent()) {
    // -2 marks AutoCAD as lost; the step is skipped because util_state is below 1.
    util_state = -2;
    timer_of(c).set_enabled(false);
    if (c == Command::draft_line) show();
    return true;
  }
  // Only states above 1, after the command's first line was typed, look for a cancel, so older
  // text cannot stop a new command. Text commands search 30 characters, the rest 10.
  if (util_state > 1 && cancel_seen(t, is_text_command(c) ? 30 : 10)) {
    cancel_action(c);
    return true;
  }
  // Draft line and dim never take the unknown-command path.
  if (util_state > 1 && c != Command::draft_line && c != Command::dim && unknown_command_seen(t)) unknown_action(c);
  return true;
}

void Draxel::cancel_action(Command c) {
  if (is_text_command(c)) {
    type("_UCS W");
    util_state = 0;
    text_active = 0;
  } else if (c == Command::draft_line) {
    // Erases the previous selection set; the hidden toolbar is shown again.
    type("_ERASE P ");
    util_state = -1;
    show();
  } else if (c == Command::dim) {
    util_state = -1;
  } else {
    // Sketch commands set filedia to 0, so their cancel restores it.
    type("_filedia 1");
    util_state = -1;
  }
  timer_of(c).set_enabled(false);
}

void Draxel::unknown_action(Command c) {
  if (is_text_command(c)) {
    type("\x1b\x1b_UCS W");
    text_active = 0;
  } else {
    type("_filedia 1");
  }
  util_state = -1;
  timer_of(c).set_enabled(false);
}

void Draxel::command_step(Command c, const std::string& t) {
  switch (c) {
    case Command::draft_line: return draft_line_step(t);
    case Command::line_2p:
      // Line_2p needs at least 1 prompt in the last 20 characters and exactly one segment. Line_3p
      // and zukei need exactly 2 prompts in 120 characters and 2 segments.
      if (sketch_step(c, {20, 1, true, 1, 1}, 0, t)) line_2p_draw();
      return;
    case Command::line_3p:
      if (sketch_step(c, {120, 2, false, 2, 2}, 0, t)) line_3p_draw();
      return;
    case Command::line_4p:
      if (sketch_step(c, {180, 3, false, 3, 3}, 0, t)) line_4p_draw();
      return;
    case Command::line_cross: return line_cross_step(t);
    case Command::zukei:
      if (sketch_step(c, {120, 2, false, 2, 2}, 0, t)) zukei_draw();
      return;
    case Command::get_elli: return get_elli_step(t);
    case Command::dim: return dim_step(t);
    case Command::balloon:
      if (sketch_step(c, {20, 1, true, 1, 1}, 0, t)) balloon_draw();
      return;
    case Command::text_xz:
    case Command::text_yz:
    case Command::text_xy:
    case Command::text_yx:
      return text_step(c, t);
  }
}

void Draxel::stop(Command c, int state) {
  util_state = state;
  timer_of(c).set_enabled(false);
}

// ---- the sketch export --------------------------------------------------------------

bool Draxel::start_export(std::string_view words) {
  // When the folder cannot be typed, nothing is sent.
  const auto path = typed_path(link_dir, kTempOutDxf);
  if (!path) return false;
  // The carriage return ends the file name; `words` then answers DXFOUT's next prompts.
  type("\x1b\x1b_DXFOUT " + *path + "\r" + std::string(words));
  return true;
}

bool Draxel::sketch_step(Command c, const SketchRule& rule, int base, const std::string& t) {
  // States are relative to `base`, and each call moves at most one state. Only state 6 with a
  // segment count in range returns true, and util_state is left at base + 6 for the caller.
  switch (util_state - base) {
    case 1:
      // filedia 0 makes DXFOUT take its file name from the command line instead of a dialog.
      type("\x1b\x1b_filedia 0");
      type("\x1b\x1b_PLINE");
      util_state = base + 2;
      return false;
    case 2: {
      const int k = count_pline_prompts(t, rule.n);
      // Example: line_4p waits until exactly 3 prompts appear in the last 180 characters.
      if (rule.at_least ? k >= rule.prompts : k == rule.prompts) util_state = base + 3;
      return false;
    }
    case 3:
      // The old DXF is removed first, so a failed export cannot leave a stale file to be read.
      remove_link_files(link_dir, kTempOutDxf);
      // A folder that cannot be typed safely gives no sketch file.
      if (!start_export("o l ")) {
        stop(c, -3);
        return false;
      }
      util_state = base + 4;
      return false;
    case 4:
      if (select_prompt_at_end(t)) {
        type("16");
        util_state = base + 5;
      }
      return false;
    case 5:
      if (export_done(t)) {
        // Removes the sketch polyline once it has been exported.
        type("_ERASE L ");
        util_state = base + 6;
      }
      return false;
    case 6:
      if (!select_prompt_at_end(t)) return false;
      read_seg_dxf(exchange_file(link_dir, kTempOutDxf), seg_tbl);
      // A segment count outside the rule's range stops the command with -3, the same code used
      // when the folder cannot be typed.
      if (seg_tbl.count < rule.min_segs || seg_tbl.count > rule.max_segs) {
        stop(c, -3);
        return false;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace lmx::draxel
