// The virtual controls. Each holds its state and runs its handlers
// synchronously (see form.h for the event rules). The window system calls the
// user_* methods for what the user does; program code calls the setters.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/canvas.h"
#include "platform/forms/control.h"
#include "platform/forms/types.h"

namespace lmx::forms {

enum class ButtonStyle { Standard, Graphical };

class CommandButton : public Control {
 public:
  CommandButton(Container& parent, std::string name, Rect place, std::string caption = {});
  ControlKind kind() const override { return ControlKind::CommandButton; }

  ButtonStyle style() const { return props_.style; }
  void set_style(ButtonStyle s);
  const Picture& picture() const { return props_.picture; }
  void set_picture(const Picture& p);
  // The default button takes Enter, the cancel button Esc; one of each a form.
  bool is_default() const { return props_.is_default; }
  void set_default(bool v);
  bool is_cancel() const { return props_.is_cancel; }
  void set_cancel(bool v);
  // False for a button whose click needs no typed text taken first (one
  // that ends the program): its click runs past a refused box.
  bool causes_validation() const { return causes_validation_; }
  void set_causes_validation(bool v) { causes_validation_ = v; }

  // Presses the button from code: its click runs.
  void click() { fire(on_click); }
  // The user's click: runs only when the button is enabled and shown, and
  // once a box typed into has taken its text (Application::check_edits).
  bool user_click();

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    ButtonStyle style = ButtonStyle::Standard;
    Picture picture;
    bool is_default = false;
    bool is_cancel = false;
  };
  Props props_, design_;
  bool causes_validation_ = true;
};

class OptionButton : public Control {
 public:
  OptionButton(Container& parent, std::string name, Rect place, std::string caption = {});
  ControlKind kind() const override { return ControlKind::OptionButton; }

  bool value() const { return props_.value; }
  // True: the other option buttons of the container are unset (nothing runs
  // for them) and this one's click runs, also when it was already set.
  // False: unsets it; nothing runs. A group may have none set.
  void set_value(bool v);
  ButtonStyle style() const { return props_.style; }
  void set_style(ButtonStyle s);
  const Picture& picture() const { return props_.picture; }
  void set_picture(const Picture& p);

  bool user_click();

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    bool value = false;
    ButtonStyle style = ButtonStyle::Standard;
    Picture picture;
  };
  Props props_, design_;
};

class CheckBox : public Control {
 public:
  CheckBox(Container& parent, std::string name, Rect place, std::string caption = {});
  ControlKind kind() const override { return ControlKind::CheckBox; }

  // 0 unticked, 1 ticked, 2 grey.
  int value() const { return props_.value; }
  // Runs the click when the value changes; a value outside 0..2 is refused.
  bool set_value(int v);
  ButtonStyle style() const { return props_.style; }
  void set_style(ButtonStyle s);
  const Picture& picture() const { return props_.picture; }
  void set_picture(const Picture& p);

  // The user's click: ticked becomes unticked, anything else ticked.
  bool user_click();

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    int value = 0;
    ButtonStyle style = ButtonStyle::Standard;
    Picture picture;
  };
  Props props_, design_;
};

class TextBox : public Control {
 public:
  TextBox(Container& parent, std::string name, Rect place, std::string text = {});
  ~TextBox() override;
  ControlKind kind() const override { return ControlKind::TextBox; }

  const std::string& text() const { return props_.text; }
  // Runs on_change when the text changes; the caret goes to the start. Set
  // while the user's edit of the box is handled, the text stands for what
  // he typed and is selected: his next key replaces it.
  void set_text(const std::string& v);
  // Selection in characters.
  int sel_start() const { return props_.sel_start; }
  int sel_length() const { return props_.sel_length; }
  void set_sel_start(int v);
  void set_sel_length(int v);
  std::string sel_text() const;
  bool multi_line() const { return props_.multi_line; }
  void set_multi_line(bool v);
  bool locked() const { return props_.locked; }
  void set_locked(bool v);
  Alignment alignment() const { return props_.alignment; }
  void set_alignment(Alignment a);

  std::function<void()> on_change;
  // For a box whose text is taken as it is typed: runs once the user, having
  // typed into it, leaves it, presses Enter in it or acts elsewhere in the
  // program (Application::check_edits). False refuses the text: the check
  // has said why and focused the box, and the user's act does not happen.
  std::function<bool()> on_check;

  // The user types `text` at the caret, replacing the selection, one
  // character at a time (each a change).
  void type(const std::string& text);
  // The user's Backspace: removes the selection, or the character before the caret.
  void backspace();
  // The window system's edit: the user made the text `v`, caret at `caret`.
  void user_edit(const std::string& v, int caret);
  // True while on_change runs for the user's edit (not for a text set by code).
  bool typing() const { return typing_; }

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    std::string text;
    int sel_start = 0;
    int sel_length = 0;
    bool multi_line = false;
    bool locked = false;
    Alignment alignment = Alignment::Left;
  };
  Props props_, design_;
  bool typing_ = false;
};

class Label : public Control {
 public:
  Label(Container& parent, std::string name, Rect place, std::string caption = {});
  ControlKind kind() const override { return ControlKind::Label; }

  Alignment alignment() const { return props_.alignment; }
  void set_alignment(Alignment a);
  bool border() const { return props_.border; }
  void set_border(bool v);

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    Alignment alignment = Alignment::Left;
    bool border = false;
  };
  Props props_, design_;
};

class Frame : public Control, public Container {
 public:
  Frame(Container& parent, std::string name, Rect place, std::string caption = {});
  ControlKind kind() const override { return ControlKind::Frame; }
  Control* container_control() override { return this; }
  Form& container_form() override { return form(); }

  // A frame without border is a plain holder of controls.
  bool border() const { return props_.border; }
  void set_border(bool v);

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    bool border = true;
  };
  Props props_, design_;
};

// A picture box: a container with a canvas. Mouse events deliver the
// canvas's user units. The canvas comes from the window system (a raster in
// the Qt binding, a RecordingCanvas without one) when first used.
class PictureBox : public Control, public Container {
 public:
  PictureBox(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::PictureBox; }
  Control* container_control() override { return this; }
  Form& container_form() override { return form(); }

  Canvas& canvas();
  // The canvas if it is a RecordingCanvas (tests).
  RecordingCanvas* recording();
  void set_canvas(std::unique_ptr<Canvas> c);
  bool has_canvas() const { return canvas_ != nullptr; }

  const Picture& picture() const { return props_.picture; }
  void set_picture(const Picture& p);
  bool auto_redraw() const;
  void set_auto_redraw(bool v);
  void set_back_color(std::optional<Color> c) override;
  void set_fore_color(std::optional<Color> c) override;
  // Drawing area in pixels.
  int pixel_width() const { return twips_to_px(width()); }
  int pixel_height() const { return twips_to_px(height()); }

  // The wheel under the pointer; nullptr lets the form take it.
  std::function<void(const WheelEvent&)> on_wheel;

  // The user's mouse at a pixel of the drawing area (window system): the
  // events get user units.
  void pixel_mouse_down(int button, int shift, double px, double py);
  void pixel_mouse_move(int buttons, int shift, double px, double py);
  void pixel_mouse_up(int button, int shift, double px, double py);
  // The second press of a double click: its DblClick, dropped with its
  // release while a typed box refuses its text.
  void pixel_dbl_click();
  // The wheel at a pixel: this box's handler, else the form's.
  void pixel_wheel(int delta, int shift, double px, double py);

  void save_design() override;
  void restore_design() override;

 protected:
  void place_changed() override;

 private:
  bool press_dropped_ = false;
  struct Props {
    Picture picture;
    bool auto_redraw = false;
  };
  Props props_, design_;
  std::unique_ptr<Canvas> canvas_;
};

// An image control: shows a picture (also a holder of cursor pictures).
class Image : public Control {
 public:
  Image(Container& parent, std::string name, Rect place, Picture picture = {});
  ControlKind kind() const override { return ControlKind::Image; }

  const Picture& picture() const { return props_.picture; }
  void set_picture(const Picture& p);
  bool stretch() const { return props_.stretch; }
  void set_stretch(bool v);

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    Picture picture;
    bool stretch = false;
  };
  Props props_, design_;
};

// Scroll bars. Min may exceed Max (the value then runs the other way).
class ScrollBar : public Control {
 public:
  int min() const { return props_.min; }
  int max() const { return props_.max; }
  int value() const { return props_.value; }
  // Refuses (false, value unchanged, nothing runs) a value outside the range
  // between Min and Max; runs on_change when the value changes.
  bool set_value(int v);
  // A value left outside the new range is moved to its nearer end (a change).
  void set_min(int v);
  void set_max(int v);
  int small_change() const { return props_.small_change; }
  void set_small_change(int v) { props_.small_change = v; }
  int large_change() const { return props_.large_change; }
  void set_large_change(int v) { props_.large_change = v; }
  bool in_range(int v) const;

  std::function<void()> on_change;
  // Runs while the user drags the thumb; value() is the thumb's place.
  std::function<void()> on_scroll;

  // The user drags the thumb to v (Scroll), or lets it go / clicks an arrow
  // or the track at v (Change).
  void user_scroll(int v);
  void user_change(int v);

  void save_design() override;
  void restore_design() override;

 protected:
  ScrollBar(Container& parent, std::string name, Rect place);

 private:
  void clamp_into_range();
  struct Props {
    int min = 0;
    int max = 32767;
    int value = 0;
    int small_change = 1;
    int large_change = 1;
  };
  Props props_, design_;
  bool dragged_ = false;
  int drag_from_ = 0;  // the value before the drag
};

class VScrollBar : public ScrollBar {
 public:
  VScrollBar(Container& parent, std::string name, Rect place) : ScrollBar(parent, std::move(name), place) {}
  ControlKind kind() const override { return ControlKind::VScrollBar; }
};

class HScrollBar : public ScrollBar {
 public:
  HScrollBar(Container& parent, std::string name, Rect place) : ScrollBar(parent, std::move(name), place) {}
  ControlKind kind() const override { return ControlKind::HScrollBar; }
};

// Items and the selected index of a list or combo box.
class ListControl : public Control {
 public:
  void add_item(const std::string& text, int index = -1);
  void remove_item(int index);
  void clear();
  int list_count() const { return static_cast<int>(props_.items.size()); }
  const std::string& list(int index) const { return props_.items.at(index); }
  const std::vector<std::string>& items() const { return props_.items; }
  // -1 when nothing is selected.
  int list_index() const { return props_.list_index; }
  // Selects item `index` (-1 none); runs the click when it changes. An index
  // outside -1..count-1 is refused.
  bool set_list_index(int index);
  // The user picks item `index` (a click, a key, the wheel): once a box typed
  // into has taken its text (Application::check_edits); false leaves the
  // selection as it was.
  bool user_select(int index);

  void save_design() override;
  void restore_design() override;

 protected:
  ListControl(Container& parent, std::string name, Rect place);
  virtual void selection_changed() {}

  struct Props {
    std::vector<std::string> items;
    int list_index = -1;
  };
  Props props_, design_;
};

class ListBox : public ListControl {
 public:
  ListBox(Container& parent, std::string name, Rect place) : ListControl(parent, std::move(name), place) {}
  ControlKind kind() const override { return ControlKind::ListBox; }
  // The selected item's text ("" when none).
  std::string text() const { return list_index() < 0 ? std::string() : list(list_index()); }
};

enum class ComboStyle { DropdownCombo, SimpleCombo, DropdownList };

class ComboBox : public ListControl {
 public:
  ComboBox(Container& parent, std::string name, Rect place, ComboStyle style = ComboStyle::DropdownCombo);
  ControlKind kind() const override { return ControlKind::ComboBox; }

  ComboStyle style() const { return style_; }
  const std::string& text() const { return text_; }
  // Editable styles: runs on_change when the text changes. A drop-down list
  // takes only the text of one of its items, and selects it.
  bool set_text(const std::string& v);
  std::function<void()> on_change;

  void save_design() override;
  void restore_design() override;

 protected:
  void selection_changed() override;

 private:
  ComboStyle style_;
  std::string text_, design_text_;
};

// A list of pictures for image combos and toolbars; indices from 1.
class ImageList : public Control {
 public:
  struct Entry {
    std::string key;
    Picture picture;
  };
  ImageList(Container& parent, std::string name);
  ControlKind kind() const override { return ControlKind::ImageList; }

  void add(const std::string& key, const Picture& picture);
  int count() const { return static_cast<int>(images_.size()); }
  const Entry& image(int index) const { return images_.at(index - 1); }
  // Index of the image with `key`; 0 when none.
  int index_of(const std::string& key) const;

 private:
  std::vector<Entry> images_;
};

// A combo box whose items carry a key and a picture of an image list.
// Item indices from 1; 0 means none.
class ImageCombo : public Control {
 public:
  struct Item {
    std::string key;
    std::string text;
    int image = 0;
  };
  ImageCombo(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::ImageCombo; }

  void set_image_list(ImageList* list);
  ImageList* image_list() const { return images_; }
  void add_item(const std::string& key, const std::string& text, int image);
  void clear();
  int item_count() const { return static_cast<int>(props_.items.size()); }
  const Item& item(int index) const { return props_.items.at(index - 1); }
  int selected() const { return props_.selected; }
  const Item* selected_item() const { return props_.selected > 0 ? &item(props_.selected) : nullptr; }
  // Runs the click when the selection changes; an index outside 0..count is refused.
  bool set_selected(int index);
  bool select_key(const std::string& key);
  // The user picks item `index`, as ListControl::user_select.
  bool user_select(int index);

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    std::vector<Item> items;
    int selected = 0;
  };
  Props props_, design_;
  ImageList* images_ = nullptr;
};

enum class ToolbarButtonStyle { Default, Check, ButtonGroup, Separator, Placeholder };

struct ToolbarButton {
  std::string key;
  ToolbarButtonStyle style = ToolbarButtonStyle::Default;
  int image = 0;  // index in the toolbar's image list, 0 none
  std::string caption;
  std::string tool_tip;
  int value = 0;  // 1 pressed
  bool enabled = true;
  bool visible = true;
};

// A toolbar of keyed buttons (indices from 1). Changing a button from code
// runs nothing; the user's press runs on_button_click.
class Toolbar : public Control {
 public:
  Toolbar(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::Toolbar; }

  void set_image_list(ImageList* list);
  ImageList* image_list() const { return images_; }
  // Toolbars along the top edge take the form's width.
  bool align_top() const { return align_top_; }
  void set_align_top(bool v);

  void add_button(const std::string& key, ToolbarButtonStyle style = ToolbarButtonStyle::Default, int image = 0,
                  const std::string& caption = {}, const std::string& tool_tip = {});
  int button_count() const { return static_cast<int>(props_.buttons.size()); }
  const ToolbarButton& button(int index) const { return props_.buttons.at(index - 1); }
  // Index of the button with `key`; 0 when none.
  int find(const std::string& key) const;
  const ToolbarButton& button(const std::string& key) const { return button(find_or_throw(key)); }
  bool set_button_value(const std::string& key, int value);
  bool set_button_visible(const std::string& key, bool v);
  bool set_button_enabled(const std::string& key, bool v);

  std::function<void(const ToolbarButton&)> on_button_click;
  // The user presses a button: a check button toggles, a group button is
  // pressed and its group released; then on_button_click runs.
  bool user_click(const std::string& key);

  void save_design() override;
  void restore_design() override;

 private:
  int find_or_throw(const std::string& key) const;
  struct Props {
    std::vector<ToolbarButton> buttons;
  };
  Props props_, design_;
  ImageList* images_ = nullptr;
  bool align_top_ = false;
};

// A tab strip (indices from 1). Selecting a tab from code runs nothing; the
// user's choice runs the click.
class TabStrip : public Control {
 public:
  struct Tab {
    std::string key;
    std::string caption;
    std::string tool_tip;
  };
  TabStrip(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::TabStrip; }

  void add_tab(const std::string& key, const std::string& caption, const std::string& tool_tip = {});
  int tab_count() const { return static_cast<int>(props_.tabs.size()); }
  const Tab& tab(int index) const { return props_.tabs.at(index - 1); }
  int selected() const { return props_.selected; }
  std::string selected_key() const { return props_.selected > 0 ? tab(props_.selected).key : std::string(); }
  bool set_selected(int index);
  bool select_key(const std::string& key);
  bool user_select(int index);

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    std::vector<Tab> tabs;
    int selected = 0;
  };
  Props props_, design_;
};

class ProgressBar : public Control {
 public:
  ProgressBar(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::ProgressBar; }

  double min() const { return props_.min; }
  double max() const { return props_.max; }
  double value() const { return props_.value; }
  // Refuses a value outside Min..Max.
  bool set_value(double v);
  void set_range(double min, double max);

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    double min = 0;
    double max = 100;
    double value = 0;
  };
  Props props_, design_;
};

// A timer: runs on_timer every Interval milliseconds while Enabled and its
// form is loaded. Enabling it or changing the interval starts the count anew.
class Timer : public Control {
 public:
  Timer(Container& parent, std::string name, int interval_ms = 0, bool enabled = true);
  ~Timer() override;
  ControlKind kind() const override { return ControlKind::Timer; }

  int interval() const { return props_.interval; }
  void set_interval(int ms);
  void set_enabled(bool v) override;
  bool timer_enabled() const { return enabled(); }

  std::function<void()> on_timer;

  // Scheduler's side.
  bool armed() const;
  void restart();
  void tick();

  void save_design() override;
  void restore_design() override;

 private:
  friend class TimerScheduler;
  struct Props {
    int interval = 0;
  };
  Props props_, design_;
  std::int64_t due_ = 0;
  bool running_ = false;
};

// A menu entry; caption "-" is a separator. Entries of the menu bar take
// the form, sub-entries their menu.
class MenuItem : public Control {
 public:
  MenuItem(Form& form, std::string name, std::string caption);
  MenuItem(MenuItem& menu, std::string name, std::string caption, Shortcut shortcut = {});
  ~MenuItem() override;
  ControlKind kind() const override { return ControlKind::MenuItem; }

  MenuItem* menu() const { return menu_; }
  const std::vector<MenuItem*>& items() const { return items_; }
  bool separator() const { return caption() == "-"; }
  const Shortcut& shortcut() const { return props_.shortcut; }
  void set_shortcut(Shortcut s);
  bool checked() const { return props_.checked; }
  void set_checked(bool v);
  // Enabled and visible, and so is every menu above it.
  bool available() const;

  void click() { fire(on_click); }
  bool user_click();

  void save_design() override;
  void restore_design() override;

 private:
  struct Props {
    Shortcut shortcut;
    bool checked = false;
  };
  Props props_, design_;
  MenuItem* menu_ = nullptr;
  std::vector<MenuItem*> items_;
};

// Drive list: the roots of the file system ("/" here).
class DriveListBox : public Control {
 public:
  DriveListBox(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::DriveListBox; }

  const std::vector<std::string>& drives() const { return drives_; }
  void set_drives(std::vector<std::string> d);
  const std::string& drive() const { return drive_; }
  // Takes the drive that `text` begins with; false (unchanged) when none.
  // Runs on_change when the drive changes.
  bool set_drive(const std::string& text);
  std::function<void()> on_change;

  void restore_design() override;

 private:
  std::vector<std::string> drives_;
  std::string drive_;
};

// Folder list: the chain of folders down to the current one, then its
// subfolders.
class DirListBox : public Control {
 public:
  struct Entry {
    std::string path;  // full path
    std::string name;  // shown text
    int depth = 0;
    bool current = false;
  };
  DirListBox(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::DirListBox; }

  // Current folder, without trailing separator (except the root).
  const std::string& path() const { return path_; }
  // False (unchanged) when `p` is no folder; runs on_change when it changes.
  bool set_path(const std::string& p);
  const std::vector<Entry>& entries() const { return entries_; }
  void refresh();
  std::function<void()> on_change;
  // The user opens entry i.
  bool user_open(int i);

  void restore_design() override;

 private:
  std::string path_;
  std::vector<Entry> entries_;
};

// File list: the files of a folder matching a pattern ("*.lmx;*.lx6",
// matched without regard to case), sorted by name.
class FileListBox : public ListControl {
 public:
  FileListBox(Container& parent, std::string name, Rect place);
  ControlKind kind() const override { return ControlKind::FileListBox; }

  const std::string& path() const { return path_; }
  bool set_path(const std::string& p);
  const std::string& pattern() const { return pattern_; }
  void set_pattern(const std::string& p);
  // The selected file name ("" when none).
  std::string file_name() const { return list_index() < 0 ? std::string() : list(list_index()); }
  void refresh();
  std::function<void()> on_path_change;
  std::function<void()> on_pattern_change;

  void save_design() override;
  void restore_design() override;

 private:
  std::string path_;
  std::string pattern_ = "*.*";
  std::string design_pattern_ = "*.*";
};

}  // namespace lmx::forms
