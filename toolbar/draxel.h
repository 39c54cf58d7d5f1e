// Draxel: the drawing-utility toolbar. A small floating window that types
// command lines into the running AutoCAD and follows AutoCAD's command-line
// text on 100 ms timers; each command is a small state machine that draws
// isometric construction aids from the user's sketches and picks.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link_modules/acad_driver/acad_driver.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/projection/figure_tables.h"
#include "platform/forms/forms.h"
#include "platform/forms/value_box.h"
#include "platform/value_range.h"
#include "platform/winbus.h"
#include "toolbar/draxel_cmd.h"

namespace lmx::draxel {

inline constexpr const char* kCaption = "作図ﾕｰﾃｨﾘﾃｨ";
// Said, with where it runs, when a copy runs where this start cannot see it.
inline constexpr const char* kRunningMsg = "作図ﾕｰﾃｨﾘﾃｨは既に起動しています。";
inline constexpr const char* kNoAcadMessage = "起動しているAutoCADが見つかりません.";
inline constexpr const char* kBalloonTitle = "バルーン記入";
// Added to a box's message when the box is refused at the draw.
inline constexpr const char* kBalloonNotDrawn = "バルーンは作図しませんでした。";
inline constexpr const char* kDraftNotDrawn = "下書き線は作図しませんでした。";
// The ranges of the value boxes: a size above 0, a length or an angle, each
// within what a drawing holds.
inline constexpr ValueRange kToolSize{0, kDrawingValueLimit, true, false};
inline constexpr ValueRange kToolLength{-kDrawingValueLimit, kDrawingValueLimit};
// A size typed into AutoCAD (a box's value times the scale), and a drawn
// arrow's length: one decimal of a typed coordinate at least.
inline constexpr ValueRange kTypedSize{1e-300, kDrawingValueLimit};
inline constexpr ValueRange kDrawnArrow{0.000001, kDrawingValueLimit};
// A draft line's length: as long as a drawn arrow at least, either way.
inline constexpr ValueRange kDraftBack{-kDrawingValueLimit, -0.000001};

// "a 以上 b 以下か、" and the second range in words: a value of either.
std::string either_range_words(const ValueRange& first, const ValueRange& second);
// The window's height with the balloon settings shown, twips.
inline constexpr int kExpandedHeight = 2085;

// The toolbar's buttons in their order, with their tooltips.
struct ToolButton {
  const char* key;
  const char* tool_tip;
};
const std::vector<ToolButton>& tool_buttons();

// What a running command is.
enum class Command {
  draft_line, line_2p, line_3p, line_4p, line_cross, zukei, get_elli, dim, balloon, text_xz, text_yz, text_xy, text_yx,
};

class Draxel : public forms::Form {
 public:
  // `program_dir` is the toolbar's own folder, the link folder; `icon_dir`
  // (when not empty) is where the button pictures are written.
  Draxel(forms::Application& app, winbus::WindowSystem& windows, std::filesystem::path program_dir,
         std::filesystem::path icon_dir = {});

  forms::ImageList ImageList1{*this, "ImageList1"};
  forms::Toolbar Toolbar1{*this, "Toolbar1", {0, 0, 6165, 420}};
  forms::Label Label7{*this, "Label7", {120, 480, 1035, 255}, "下書き線長さ"};
  forms::TextBox TxtDL{*this, "TxtDL", {1200, 450, 495, 270}, "100"};
  forms::CheckBox ChkDraftL{*this, "ChkDraftL", {1800, 480, 735, 255}, "実寸"};
  forms::Label Label3{*this, "Label3", {2640, 480, 1275, 255}, "ﾊﾞﾙｰﾝ記入文字"};
  forms::TextBox TxtM{*this, "TxtM", {3960, 450, 375, 270}, "1"};
  forms::CheckBox ChkInc{*this, "ChkInc", {4440, 480, 1305, 255}, "自動ｲﾝｸﾘﾒﾝﾄ"};
  forms::CommandButton BtnHit{*this, "BtnHit", {5760, 480, 330, 270}, ">>"};
  forms::Frame Frame1{*this, "Frame1", {120, 840, 5895, 855}, "バルーン設定"};
  forms::Label Label4{Frame1, "Label4", {120, 300, 840, 195}, "矢印長さ"};
  forms::TextBox TxtL{Frame1, "TxtL", {120, 510, 735, 270}, "3"};
  forms::Label Label1{Frame1, "Label1", {960, 300, 1035, 195}, "矢印開き角"};
  forms::TextBox TxtA{Frame1, "TxtA", {1080, 510, 735, 270}, "30"};
  forms::Label Label2{Frame1, "Label2", {2040, 300, 855, 195}, "ﾊﾞﾙｰﾝ径"};
  forms::TextBox TxtR{Frame1, "TxtR", {2040, 510, 735, 270}, "8"};
  forms::Label Label5{Frame1, "Label5", {3000, 300, 855, 195}, "文字高さ"};
  forms::TextBox TxtH{Frame1, "TxtH", {3000, 510, 735, 270}, "4"};
  forms::Label Label6{Frame1, "Label6", {3960, 300, 735, 195}, "倍率"};
  forms::TextBox TxtBai{Frame1, "TxtBai", {3960, 510, 735, 270}, "1"};
  forms::CheckBox ChkArrow{Frame1, "ChkArrow", {4800, 300, 975, 240}, "矢印無"};
  forms::CheckBox ChkMaru{Frame1, "ChkMaru", {4800, 540, 975, 240}, "丸無"};

  forms::Timer Tmr_Chk{*this, "Tmr_Chk", 100, false};
  forms::Timer Tmr_DraftLine{*this, "Tmr_DraftLine", 100, false};
  forms::Timer Tmr_IsomLine_2P{*this, "Tmr_IsomLine_2P", 100, false};
  forms::Timer Tmr_IsomLine_3P{*this, "Tmr_IsomLine_3P", 100, false};
  forms::Timer Tmr_IsomLine_4P{*this, "Tmr_IsomLine_4P", 100, false};
  forms::Timer Tmr_IsomLine_Cross{*this, "Tmr_IsomLine_Cross", 100, false};
  forms::Timer Tmr_IsomZukei{*this, "Tmr_IsomZukei", 100, false};
  forms::Timer Tmr_GetElli{*this, "Tmr_GetElli", 100, false};
  forms::Timer Tmr_IsomDim{*this, "Tmr_IsomDim", 100, false};
  forms::Timer Tmr_BALLOON{*this, "Tmr_BALLOON", 100, false};
  forms::Timer Tmr_Text_XZ{*this, "Tmr_Text_XZ", 100, false};
  forms::Timer Tmr_Text_YZ{*this, "Tmr_Text_YZ", 100, false};
  forms::Timer Tmr_Text_XY{*this, "Tmr_Text_XY", 100, false};
  forms::Timer Tmr_Text_YX{*this, "Tmr_Text_YX", 100, false};

  // Form data.
  int util_state = 0;
  int text_active = 0;
  int zukei_kind = 0;
  int base_height = 0;
  std::array<double, 1001> pt_x{}, pt_y{};

  // Program-wide values of the toolbar.
  std::string link_dir;
  View view;
  SegTable seg_tbl;
  acad::AcadDriver drv;

  // Handlers and public procedures.
  void Form_Load();
  void Form_Unload();
  void Toolbar1_ButtonClick(const std::string& key);
  void BtnHit_Click();
  void Tmr_Chk_Timer();
  void Timer_Stop();
  void utl_topmost(int mode);

  // The program ends at once (no unload runs); the main program quits.
  std::function<void()> on_end;
  // A beep of the system.
  std::function<void()> on_beep;
  bool ended() const { return ended_; }

 private:
  forms::Timer& timer_of(Command c);
  void command_tick(Command c);
  bool common_start(Command c);
  void cancel_action(Command c);
  void unknown_action(Command c);
  void command_step(Command c, const std::string& t);
  void end_program();
  void type(std::string_view line);
  void beep();
  BalloonSettings settings_from_controls() const;
  void fill_toolbar(const std::filesystem::path& icon_dir);

  // The sketch export (states first .. first + 5 of a sketch command).
  struct SketchRule {
    int n = 20;           // characters of the text whose prompts are counted
    int prompts = 1;      // prompts wanted
    bool at_least = true; // at least that many, else exactly
    int min_segs = 1, max_segs = 1;
  };
  bool sketch_step(Command c, const SketchRule& rule, int base, const std::string& t);
  bool start_export(std::string_view words);
  void stop(Command c, int state);

  // The commands' steps.
  void draft_line_step(const std::string& t);
  void line_2p_draw();
  void line_3p_draw();
  void line_4p_draw();
  void line_cross_step(const std::string& t);
  void zukei_draw();
  void get_elli_step(const std::string& t);
  void draw_ellipse_axes();
  void dim_step(const std::string& t);
  // The balloon's values as the boxes show them, each checked by its box's
  // rule and the scaled sizes within the bounds of their boxes; nullopt once
  // a box has been refused (named, focused). The boxes stay editable while
  // AutoCAD waits, so the draw checks them again (`at_draw`: the message
  // adds that nothing was drawn).
  struct BalloonValues {
    double height = 0, diameter = 0, scale = 0, arrow_len = 0, arrow_ang = 0;
    double text_height = 0, radius = 0, arrow = 0;  // as typed: times the scale
    std::string words;  // the text without control characters
  };
  std::optional<BalloonValues> balloon_values(bool at_draw);
  void balloon_draw();
  // The draft-line length by the same rule.
  std::optional<double> draft_length(bool at_draw);
  void text_step(Command c, const std::string& t);

  std::filesystem::path program_dir_;
  bool ended_ = false;
};

// Tests on AutoCAD's command-line text.
int count_pline_prompts(std::string_view t, int n);
bool select_prompt_at_end(std::string_view t);
bool export_done(std::string_view t);
bool cancel_seen(std::string_view t, int n);
bool unknown_command_seen(std::string_view t);
// The point AutoCAD shows after the last "_id": x and y.
bool read_id_point(std::string_view t, double& x, double& y);
// The last point AutoCAD shows for LASTPOINT in the last 60 characters.
bool read_lastpoint(std::string_view t, double& x, double& y);
// The balloon text after one balloon: a number counts up, a letter steps on.
std::string increment_text(const std::string& s);

}  // namespace lmx::draxel
