// The base of every virtual control: name, place in twips, the common
// properties, the common events, the observer a window system binds, and
// the designed values that an unload restores. Control arrays too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/forms/types.h"

namespace lmx::forms {

class Application;
class Container;
class Control;
class Form;

enum class ControlKind {
  Form,
  CommandButton,
  OptionButton,
  CheckBox,
  TextBox,
  Label,
  Frame,
  PictureBox,
  Image,
  VScrollBar,
  HScrollBar,
  ListBox,
  ComboBox,
  ImageList,
  ImageCombo,
  Toolbar,
  TabStrip,
  ProgressBar,
  Timer,
  MenuItem,
  DriveListBox,
  DirListBox,
  FileListBox,
};

// What changed in a control, for its observer.
enum class Change {
  Caption,
  Text,
  Value,
  Enabled,
  Visible,
  Geometry,
  Colors,
  Font,
  Pointer,
  Picture,
  ToolTip,
  Items,
  Selection,
  Style,
  Focus,
  All,
};

// A window system's view of one control; told of every change of state.
class ControlObserver {
 public:
  virtual ~ControlObserver() = default;
  virtual void control_changed(Control& control, Change what) = 0;
  // The control is being destroyed; the view lets go of it.
  virtual void control_destroyed(Control& control) = 0;
};

// Something that holds controls: the form, a frame, a picture box.
// Option buttons are grouped by their container.
class Container {
 public:
  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  virtual ~Container();

  // The controls placed directly in this container, in creation order.
  const std::vector<Control*>& children() const { return children_; }
  // The control this container is (a frame or picture box); nullptr for a form.
  virtual Control* container_control() = 0;
  virtual Form& container_form() = 0;

 private:
  friend class Control;
  std::vector<Control*> children_;
};

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  virtual ControlKind kind() const = 0;
  const std::string& name() const { return name_; }
  // Index in its control array; -1 when the control is not in one.
  int index() const { return index_; }
  // The container it sits in; nullptr for a form (and for menu entries the form).
  Container* container() const { return container_; }
  Form& form() const { return *form_; }
  Application& app() const;

  // Place in twips, relative to the container.
  int left() const { return common_.place.left; }
  int top() const { return common_.place.top; }
  int width() const { return common_.place.width; }
  int height() const { return common_.place.height; }
  const Rect& place() const { return common_.place; }
  void set_left(int v) { move({v, top(), width(), height()}); }
  void set_top(int v) { move({left(), v, width(), height()}); }
  void set_width(int v) { move({left(), top(), v, height()}); }
  void set_height(int v) { move({left(), top(), width(), v}); }
  virtual void move(const Rect& place);

  const std::string& caption() const { return common_.caption; }
  virtual void set_caption(const std::string& v);
  bool enabled() const { return common_.enabled; }
  virtual void set_enabled(bool v);
  bool visible() const { return common_.visible; }
  virtual void set_visible(bool v);
  const std::string& tool_tip() const { return common_.tool_tip; }
  void set_tool_tip(const std::string& v);
  // Colours; nullopt is the system's colour.
  const std::optional<Color>& back_color() const { return common_.back_color; }
  virtual void set_back_color(std::optional<Color> c);
  const std::optional<Color>& fore_color() const { return common_.fore_color; }
  virtual void set_fore_color(std::optional<Color> c);
  // Font; nullopt is the form's font (the system's for a form).
  const std::optional<Font>& font() const { return common_.font; }
  void set_font(std::optional<Font> f);
  MousePointer mouse_pointer() const { return common_.pointer; }
  void set_mouse_pointer(MousePointer p);
  const Picture& mouse_icon() const { return common_.mouse_icon; }
  void set_mouse_icon(const Picture& p);

  // Enabled and visible here and in every container up to the form.
  bool usable() const;
  bool shown() const;
  // Gives the control the keyboard focus (GotFocus/LostFocus run). False,
  // and nothing changes, when it cannot take the focus (hidden, disabled, or
  // its form is not shown).
  bool set_focus();
  bool has_focus() const;
  // Place in its form's tab order (creation order at first). Setting it
  // moves the control there and the others after it one on, so the form's
  // indices stay 0, 1, 2, ...
  int tab_index() const { return tab_index_; }
  void set_tab_index(int index);

  // Events common to the controls.
  std::function<void()> on_click;
  std::function<void()> on_dbl_click;
  std::function<void()> on_got_focus;
  std::function<void()> on_lost_focus;
  std::function<void(const MouseEvent&)> on_mouse_down;
  std::function<void(const MouseEvent&)> on_mouse_move;
  std::function<void(const MouseEvent&)> on_mouse_up;
  // KeyDown: the key code may be set to 0 to swallow the key.
  std::function<void(int& key_code, int shift)> on_key_down;
  // KeyPress: the character may be set to 0 to swallow it.
  std::function<void(int& key_ascii)> on_key_press;

  // The user's mouse on the control (the window system or a test calls these).
  virtual void mouse_down(int button, int shift, float x, float y);
  virtual void mouse_move(int button, int shift, float x, float y);
  virtual void mouse_up(int button, int shift, float x, float y);
  virtual void dbl_click();

  // The window system's view; one per control.
  void set_observer(ControlObserver* o) { observer_ = o; }
  ControlObserver* observer() const { return observer_; }

  // Designed values: taken when the form is first loaded, put back at unload.
  virtual void save_design();
  virtual void restore_design();

  // Sets the array index; used by ControlArray.
  void set_index(int i) { index_ = i; }

 protected:
  // A control in a container.
  Control(Container& parent, std::string name, Rect place, std::string caption);
  // A form (no container) or a menu entry (kept by its form, no place).
  Control(Form* form, std::string name, Rect place, std::string caption);

  void changed(Change what);
  // Called after the place changed (picture boxes resize their canvas).
  virtual void place_changed() {}

  template <class F, class... A>
  static void fire(const F& handler, A&&... args) {
    if (handler) handler(std::forward<A>(args)...);
  }

 private:
  friend class Container;
  friend class Form;
  struct Common {
    Rect place;
    std::string caption;
    bool enabled = true;
    bool visible = true;
    std::string tool_tip;
    std::optional<Color> back_color;
    std::optional<Color> fore_color;
    std::optional<Font> font;
    MousePointer pointer = MousePointer::Default;
    Picture mouse_icon;
  };

  std::string name_;
  int index_ = -1;
  Container* container_ = nullptr;
  Form* form_ = nullptr;
  ControlObserver* observer_ = nullptr;
  int tab_index_ = 0;
  Common common_;
  Common design_;
};

// A control array: elements by index (indices need not be contiguous), each
// created in its own container.
//
//   ControlArray<CheckBox> dlayer{"dlayer"};
//   dlayer.add(0, FrmCheck1, {120, 240, 900, 255}, "標準");
//   dlayer.bind(&CheckBox::on_click, [this](int i) { dlayer_Click(i); });
//   dlayer(2).set_value(1);
template <class T>
class ControlArray {
 public:
  explicit ControlArray(std::string name) : name_(std::move(name)) {}

  // Creates element `index` as T(parent, name, args...).
  template <class... A>
  T& add(int index, Container& parent, A&&... args) {
    auto c = std::make_unique<T>(parent, name_, std::forward<A>(args)...);
    c->set_index(index);
    T& ref = *c;
    items_[index] = std::move(c);
    return ref;
  }

  T& operator()(int index) const { return *items_.at(index); }
  T& operator[](int index) const { return *items_.at(index); }
  bool contains(int index) const { return items_.count(index) != 0; }
  int count() const { return static_cast<int>(items_.size()); }
  int lbound() const { return items_.empty() ? 0 : items_.begin()->first; }
  int ubound() const { return items_.empty() ? -1 : items_.rbegin()->first; }
  const std::string& name() const { return name_; }

  // Binds one event of every element to a handler that takes the index
  // first, e.g. bind(&CheckBox::on_click, [this](int i) { dlayer_Click(i); }).
  template <class C, class... Args, class F>
  void bind(std::function<void(Args...)> C::*event, F handler) {
    static_assert(std::is_base_of_v<C, T>);
    for (auto& [i, c] : items_) {
      int index = i;
      (static_cast<C&>(*c).*event) = [handler, index](Args... a) { handler(index, std::forward<Args>(a)...); };
    }
  }

  template <class F>
  void for_each(F f) const {
    for (auto& [i, c] : items_) f(i, *c);
  }

 private:
  std::string name_;
  std::map<int, std::unique_ptr<T>> items_;
};

}  // namespace lmx::forms
