// A form: a window of the program with its controls, menus and lifecycle.
//
// Writing a form: derive from Form, declare the controls as members named as
// the form names them, with their designed places in twips and captions;
// bind the handlers in the constructor. Members of the derived class are the
// form-level variables: they outlive an unload, while the controls return to
// their designed values (the values they hold when the form is first loaded).
//
//   class Form1 : public lmx::forms::Form {
//    public:
//     explicit Form1(lmx::forms::Application& app)
//         : Form(app, "Form1", "LUMAREX6", {0, 0, 15405, 10980}) {
//       set_key_preview(true);
//       on_load = [this] { Form_Load(); };
//       on_activate = [this] { Form_Activate(); };
//       fix_bt.on_click = [this] { fix_bt_Click(); };
//       Picture1.on_mouse_down = [this](const MouseEvent& e) { Picture1_MouseDown(e.button, e.shift, e.x, e.y); };
//       for (int i = 0; i < 4; ++i) dlayer.add(i, FrmCheck1, Rect{120, 240 + 300 * i, 900, 255}, "");
//       dlayer.bind(&CheckBox::on_click, [this](int i) { dlayer_Click(i); });
//       mnuFix.on_click = [this] { fix_bt_Click(); };
//     }
//     Frame FrmCheck1{*this, "FrmCheck1", {12840, 8760, 2400, 1455}};
//     CommandButton fix_bt{*this, "fix_bt", {12840, 0, 855, 375}, "確定"};
//     PictureBox Picture1{*this, "Picture1", {120, 1200, 11775, 8055}};
//     ControlArray<CheckBox> dlayer{"dlayer"};
//     MenuItem mnuDraw{*this, "mnuDraw", "作図(&D)"};
//     MenuItem mnuFix{mnuDraw, "mnuFix", "確定(&F)"};
//     int activated_once = 0;  // a form-level variable
//    private:
//     void Form_Load();
//     ...
//   };
//
// Controls declared inside a frame or picture box take it as their parent:
// `OptionButton OptGon{Picture_Grid, "OptGon", {...}, "ON"};`. Option buttons
// of one container form one group.
//
// Event rules: setting a value from code runs the control's handler at once,
// nested inside the caller; an unchanged value runs nothing; setting an
// option button to true runs its click even when it was already set; an
// out-of-range value is refused (the setter returns false, the value stays).
// Activate runs when the form becomes the program's active form: its first
// show, a return from another form of the program, the close of a modal form
// shown over it; not after a message box nor on a return from another
// program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace lmx::forms {

class MenuItem;

// The frame and caption of a sizable window as the forms were designed with
// them: a border of 60 twips round it and a caption of 285 twips.
inline constexpr int kDesignedFrameWidth = 120;
inline constexpr int kDesignedFrameHeight = 405;

enum class BorderStyle { None, FixedSingle, Sizable, FixedDialog, FixedToolWindow, SizableToolWindow };
enum class WindowState { Normal, Minimized, Maximized };
enum class StartUpPosition { Manual, CenterOwner, CenterScreen, WindowsDefault };

class Form : public Control, public Container {
 public:
  // `place` is the window's place on the screen and its outer size, twips.
  Form(Application& app, std::string name, std::string caption, Rect place);
  ~Form() override;

  ControlKind kind() const override { return ControlKind::Form; }
  Application& app() const { return *app_; }
  Control* container_control() override { return nullptr; }
  Form& container_form() override { return *this; }

  // Lifecycle.
  bool loaded() const { return loaded_; }
  // Loads the form (Load runs) unless it is loaded; a form that is referred
  // to while unloaded is loaded first.
  void load();
  // Loads and shows the form and makes it the active form.
  void show();
  // Shows the form modally and returns when it is hidden or unloaded; the
  // Prompter runs the form (a real event loop, or a test's script). The form
  // that was active before becomes active again.
  void show_modal();
  void hide();
  // Unload runs; the window goes; the controls return to their designed values.
  void unload();
  // The user closes the window (its close box): QueryUnload runs and may
  // cancel; else the form unloads. True when the form is unloaded after it.
  bool close_by_user();
  bool modal() const { return modal_; }
  bool active() const;
  // Makes the form the program's active form (the user activated its window,
  // or the program activated it by title).
  void activate();
  void set_visible(bool v) override;

  // Window.
  void move(const Rect& place) override;
  WindowState window_state() const { return state_.window_state; }
  void set_window_state(WindowState s);
  BorderStyle border_style() const { return state_.border; }
  void set_border_style(BorderStyle b) { state_.border = b; }
  bool control_box() const { return state_.control_box; }
  void set_control_box(bool v) { state_.control_box = v; }
  bool min_button() const { return state_.min_button; }
  void set_min_button(bool v) { state_.min_button = v; }
  bool max_button() const { return state_.max_button; }
  void set_max_button(bool v) { state_.max_button = v; }
  bool show_in_taskbar() const { return state_.show_in_taskbar; }
  void set_show_in_taskbar(bool v) { state_.show_in_taskbar = v; }
  StartUpPosition start_up_position() const { return state_.start_up; }
  void set_start_up_position(StartUpPosition p) { state_.start_up = p; }
  bool topmost() const { return state_.topmost; }
  void set_topmost(bool v);
  // Key preview: the form's KeyDown and KeyPress run before the control's.
  bool key_preview() const { return state_.key_preview; }
  void set_key_preview(bool v) { state_.key_preview = v; }

  // What of Width and Height the frame, caption and menu bar the form was
  // designed with take, twips (none unless set): the window system shows
  // the rest as the client area, below its own menu bar, and draws its own
  // frame outside.
  int frame_width() const { return state_.frame_w; }
  int frame_height() const { return state_.frame_h; }
  void set_frame(int width, int height);

  // The place the form was designed with (its place before the first load).
  const Rect& design_place() const { return design_saved_ ? design_.place : place(); }

  // The window system reports the user's changes of place and size.
  void resized_by_user(int width, int height);
  void moved_by_user(int left, int top);

  // Events.
  std::function<void()> on_load;
  std::function<void()> on_activate;
  std::function<void()> on_deactivate;
  std::function<void()> on_resize;
  std::function<void()> on_unload;
  // The close box was used: set `cancel` to keep the form (the handler may
  // also unload it itself, as a quit path does).
  std::function<void(bool& cancel)> on_query_unload;
  // The wheel over the form where no picture box under the pointer takes it.
  std::function<void(const WheelEvent&)> on_wheel;

  // Keyboard. press_key is one keystroke as the user types it: a menu
  // shortcut takes it whole; else KeyDown (form first with key preview, then
  // the focused control; a key code set to 0 goes no further); Enter and Esc
  // press the default and cancel buttons; else KeyPress (form first with key
  // preview, then the control), and a text box with the focus takes the
  // character.
  void press_key(int key_code, int shift = 0);
  bool run_shortcut(int key_code, int shift);
  // Runs KeyDown and returns the key code left (0 when swallowed).
  int key_down(int key_code, int shift);
  // Runs KeyPress and returns the character left (0 when swallowed).
  int key_press(int key_ascii);
  // Enter (13) presses the default button, Esc (27) the cancel button, Tab
  // (9) moves the focus to the next control in the tab order that can take
  // it; true when the key was taken.
  bool default_key(int key_ascii);
  Control* focused() const { return focused_; }

  // The wheel at a point of the form (window system): the picture box whose
  // handler takes it, else on_wheel.
  void wheel(const WheelEvent& e) { fire(on_wheel, e); }

  // All controls of the form in creation order, and the menu bar.
  const std::vector<Control*>& controls() const { return controls_; }
  const std::vector<MenuItem*>& menu_bar() const { return menu_bar_; }
  Control* find(const std::string& name, int index = -1) const;

  void save_design() override;
  void restore_design() override;

 private:
  friend class Control;
  friend class MenuItem;
  friend class Application;

  struct State {
    WindowState window_state = WindowState::Normal;
    BorderStyle border = BorderStyle::Sizable;
    bool control_box = true;
    bool min_button = true;
    bool max_button = true;
    bool show_in_taskbar = true;
    StartUpPosition start_up = StartUpPosition::Manual;
    bool topmost = false;
    bool key_preview = false;
    int frame_w = 0;
    int frame_h = 0;
  };

  void set_focus_to(Control* c);
  void forget(Control* c);
  bool tab_to_next();

  Application* app_;
  bool loaded_ = false;
  bool design_saved_ = false;
  bool shown_since_load_ = false;
  bool modal_ = false;
  State state_;
  State design_state_;
  Control* focused_ = nullptr;
  std::vector<Control*> controls_;
  std::vector<MenuItem*> menu_bar_;
};

}  // namespace lmx::forms
