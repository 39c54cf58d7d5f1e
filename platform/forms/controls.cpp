/*
 * Concrete controls on top of Control. Each keeps its own property block beside the common one,
 * reports edits through changed(), copies the block in save_design and puts it back in
 * restore_design. Setters called by the program fire events directly. The user_ entry points model
 * a user's action: most first require the control to be usable and shown, then ask the application
 * to check pending edits, and return false when the action is refused. Text positions count UTF-8
 * characters, and the directory and file lists read the file system on refresh.
 */
#include "platform/forms/controls.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "platform/forms/application.h"
#include "platform/forms/form.h"

namespace lmx::forms {

namespace {

// UTF-8 helpers: positions of a text box are characters.
bool is_lead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Counts the bytes that are not continuation bytes (10xxxxxx), that is, characters: "aé" is three
// bytes and two characters.
int char_count(const std::string& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return is_lead(static_cast<unsigned char>(c)); }));
}

// Byte offset of character `n` (clamped to the end).
std::size_t byte_offset(const std::string& s, int n) {
  // Returns the byte index of the n-th lead byte. An n at or past the count gives the string size,
  // so the end position maps onto the end.
  std::size_t i = 0;
  int seen = 0;
  for (; i < s.size(); ++i) {
    if (is_lead(static_cast<unsigned char>(s[i]))) {
      if (seen == n) return i;
      ++seen;
    }
  }
  return s.size();
}

// Makes one string per character: a lead byte together with the continuation bytes that follow it.
std::vector<std::string> split_chars(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i + 1;
    while (j < s.size() && !is_lead(static_cast<unsigned char>(s[j]))) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Lowers byte by byte with std::tolower, so the case-insensitive compares below work per byte.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- CommandButton ----

CommandButton::CommandButton(Container& parent, std::string name, Rect place, std::string caption)
    : Control(parent, std::move(name), place, std::move(caption)) {}

// The style and picture setters always report, even when the value is unchanged.
void CommandButton::set_style(ButtonStyle s) {
  props_.style = s;
  changed(Change::Style);
}

void CommandButton::set_picture(const Picture& p) {
  props_.picture = p;
  changed(Change::Picture);
}

// A form has only one default button. Setting the flag clears it on every other command button of
// the same form, and only this button's observer is told.
void CommandButton::set_default(bool v) {
  if (v) {
    for (Control* c : form().controls())
      if (c != this && c->kind() == ControlKind::CommandButton) static_cast<CommandButton*>(c)->props_.is_default = false;
  }
  props_.is_default = v;
  changed(Change::Style);
}

// Same rule for the cancel button.
void CommandButton::set_cancel(bool v) {
  if (v) {
    for (Control* c : form().controls())
      if (c != this && c->kind() == ControlKind::CommandButton) static_cast<CommandButton*>(c)->props_.is_cancel = false;
  }
  props_.is_cancel = v;
  changed(Change::Style);
}

// A user's press is refused when the button cannot be reached, or when it causes validation and
// the edit check fails. Otherwise click() runs.
bool CommandButton::user_click() {
  if (!usable() || !shown()) return false;
  if (causes_validation() && !app().check_edits()) return false;
  click();
  return true;
}

// Base first, then the own block. restore_design reverses the order, so the base's Change::All
// comes after every value is back.
void CommandButton::save_design() {
  Control::save_design();
  design_ = props_;
}

void CommandButton::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- OptionButton ----

OptionButton::OptionButton(Container& parent, std::string name, Rect place, std::string caption)
    : Control(parent, std::move(name), place, std::move(caption)) {}

// False clears only this button. True clears every other option button in the same container, each
// reporting its own change, then sets this one. on_click fires even when the button was already
// set.
void OptionButton::set_value(bool v) {
  if (!v) {
    if (!props_.value) return;
    props_.value = false;
    changed(Change::Value);
    return;
  }
  if (Container* group = container()) {
    for (Control* c : group->children()) {
      if (c == this || c->kind() != ControlKind::OptionButton) continue;
      auto* other = static_cast<OptionButton*>(c);
      if (other->props_.value) {
        other->props_.value = false;
        other->changed(Change::Value);
      }
    }
  }
  if (!props_.value) {
    props_.value = true;
    changed(Change::Value);
  }
  fire(on_click);
}

void OptionButton::set_style(ButtonStyle s) {
  props_.style = s;
  changed(Change::Style);
}

void OptionButton::set_picture(const Picture& p) {
  props_.picture = p;
  changed(Change::Picture);
}

// An option button always runs the edit check before it takes the value.
bool OptionButton::user_click() {
  if (!usable() || !shown() || !app().check_edits()) return false;
  set_value(true);
  return true;
}

void OptionButton::save_design() {
  Control::save_design();
  design_ = props_;
}

void OptionButton::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- CheckBox ----

CheckBox::CheckBox(Container& parent, std::string name, Rect place, std::string caption)
    : Control(parent, std::move(name), place, std::move(caption)) {}

// Only 0, 1 and 2 are accepted; anything else returns false and changes nothing. on_click fires
// only on a real change.
bool CheckBox::set_value(int v) {
  if (v < 0 || v > 2) return false;
  if (v == props_.value) return true;
  props_.value = v;
  changed(Change::Value);
  fire(on_click);
  return true;
}

void CheckBox::set_style(ButtonStyle s) {
  props_.style = s;
  changed(Change::Style);
}

void CheckBox::set_picture(const Picture& p) {
  props_.picture = p;
  changed(Change::Picture);
}

bool CheckBox::user_click() {
  if (!usable() || !shown() || !app().check_edits()) return false;
  // A click turns 1 into 0 and any other value, including 2, into 1.
  set_value(props_.value == 1 ? 0 : 1);
  return true;
}

void CheckBox::save_design() {
  Control::save_design();
  design_ = props_;
}

void CheckBox::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- TextBox ----

TextBox::TextBox(Container& parent, std::string name, Rect place, std::string text)
    : Control(parent, std::move(name), place, {}) {
  // The text is stored directly, so no change event fires during construction.
  props_.text = std::move(text);
}

// Tells the application to forget this box before it goes.
TextBox::~TextBox() { app().forget_edit(*this); }

// A program's assignment puts the caret at the start. While on_change of a user edit runs
// (typing_), the whole new text is selected; otherwise the selection is empty.
void TextBox::set_text(const std::string& v) {
  if (v == props_.text) return;
  props_.text = v;
  props_.sel_start = 0;
  props_.sel_length = typing_ ? char_count(v) : 0;
  changed(Change::Text);
  fire(on_change);
}

// The start is clamped to 0..length, and the length is cut so the selection ends at the text's end
// at the latest. In "hello" with length 3, start 4 leaves length 1.
void TextBox::set_sel_start(int v) {
  int len = char_count(props_.text);
  props_.sel_start = std::clamp(v, 0, len);
  props_.sel_length = std::min(props_.sel_length, len - props_.sel_start);
  changed(Change::Selection);
}

void TextBox::set_sel_length(int v) {
  int len = char_count(props_.text);
  // Clamped to what remains after the start; a negative value gives 0.
  props_.sel_length = std::clamp(v, 0, len - props_.sel_start);
  changed(Change::Selection);
}

std::string TextBox::sel_text() const {
  // Character positions become byte offsets, so the substring never splits a multibyte character.
  std::size_t a = byte_offset(props_.text, props_.sel_start);
  std::size_t b = byte_offset(props_.text, props_.sel_start + props_.sel_length);
  return props_.text.substr(a, b - a);
}

void TextBox::set_multi_line(bool v) {
  props_.multi_line = v;
  changed(Change::Style);
}

void TextBox::set_locked(bool v) {
  props_.locked = v;
  changed(Change::Style);
}

void TextBox::set_alignment(Alignment a) {
  props_.alignment = a;
  changed(Change::Style);
}

// Each character replaces the current selection and the caret moves one past it. Each character is
// its own user edit, so on_change fires once per character.
void TextBox::type(const std::string& text) {
  for (const std::string& ch : split_chars(text)) {
    std::size_t a = byte_offset(props_.text, props_.sel_start);
    std::size_t b = byte_offset(props_.text, props_.sel_start + props_.sel_length);
    std::string next = props_.text.substr(0, a) + ch + props_.text.substr(b);
    user_edit(next, props_.sel_start + 1);
  }
}

// With no selection, the character before the caret is selected first, so both cases delete the
// selection. At position 0 with no selection, nothing happens.
void TextBox::backspace() {
  if (props_.sel_length == 0) {
    if (props_.sel_start == 0) return;
    props_.sel_start -= 1;
    props_.sel_length = 1;
  }
  std::size_t a = byte_offset(props_.text, props_.sel_start);
  std::size_t b = byte_offset(props_.text, props_.sel_start + props_.sel_length);
  user_edit(props_.text.substr(0, a) + props_.text.substr(b), props_.sel_start);
}

// Common path of typed edits: the caret is clamped and the selection emptied. An edit that leaves
// the text equal reports only a selection change. Otherwise the application is told of the edit,
// and on_change runs with typing_ set, which set_text reads.
void TextBox::user_edit(const std::string& v, int caret) {
  int len = char_count(v);
  props_.sel_start = std::clamp(caret, 0, len);
  props_.sel_length = 0;
  if (v == props_.text) {
    changed(Change::Selection);
    return;
  }
  props_.text = v;
  changed(Change::Text);
  app().edited(*this);
  const bool was = typing_;
  typing_ = true;
  // typing_ is restored on both the normal and the exception path, so a throwing handler does not
  // leave later program assignments treated as typing.
  try {
    fire(on_change);
  } catch (...) {
    typing_ = was;
    throw;
  }
  typing_ = was;
}

void TextBox::save_design() {
  Control::save_design();
  design_ = props_;
}

void TextBox::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- Label, Frame, Image ----

Label::Label(Container& parent, std::string name, Rect place, std::string caption)
    : Control(parent, std::move(name), place, std::move(caption)) {}

void Label::set_alignment(Alignment a) {
  props_.alignment = a;
  changed(Change::Style);
}

void Label::set_border(bool v) {
  props_.border = v;
  changed(Change::Style);
}

void Label::save_design() {
  Control::save_design();
  design_ = props_;
}

void Label::restore_design() {
  props_ = design_;
  Control::restore_design();
}

Frame::Frame(Container& parent, std::string name, Rect place, std::string caption)
    : Control(parent, std::move(name), place, std::move(caption)) {}

void Frame::set_border(bool v) {
  props_.border = v;
  changed(Change::Style);
}

void Frame::save_design() {
  Control::save_design();
  design_ = props_;
}

void Frame::restore_design() {
  props_ = design_;
  Control::restore_design();
}

Image::Image(Container& parent, std::string name, Rect place, Picture picture)
    : Control(parent, std::move(name), place, {}) {
  props_.picture = std::move(picture);
}

void Image::set_picture(const Picture& p) {
  props_.picture = p;
  changed(Change::Picture);
}

void Image::set_stretch(bool v) {
  props_.stretch = v;
  changed(Change::Style);
}

void Image::save_design() {
  Control::save_design();
  design_ = props_;
}

void Image::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- PictureBox ----

namespace {
// Canvas colours used when the control has no colour of its own.
constexpr Color kDefaultBack = Color::rgb(240, 240, 240);
constexpr Color kDefaultFore = Color::rgb(0, 0, 0);
}  // namespace

PictureBox::PictureBox(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}) {}

// The canvas is made by the application on first use, so a box that is never drawn on has none.
Canvas& PictureBox::canvas() {
  if (!canvas_) set_canvas(app().make_canvas());
  return *canvas_;
}

// Null when the application's canvas is not a RecordingCanvas.
RecordingCanvas* PictureBox::recording() { return dynamic_cast<RecordingCanvas*>(&canvas()); }

// A new canvas takes the control's current size, redraw mode and colours before observers hear
// that the picture changed.
void PictureBox::set_canvas(std::unique_ptr<Canvas> c) {
  canvas_ = std::move(c);
  canvas_->resize(pixel_width(), pixel_height());
  canvas_->set_auto_redraw(props_.auto_redraw);
  canvas_->set_fore_color(fore_color().value_or(kDefaultFore));
  canvas_->set_back_color(back_color().value_or(kDefaultBack));
  changed(Change::Picture);
}

void PictureBox::set_picture(const Picture& p) {
  props_.picture = p;
  changed(Change::Picture);
}

// Once a canvas exists its own mode wins; save_design copies it back into the block.
bool PictureBox::auto_redraw() const { return canvas_ ? canvas_->auto_redraw() : props_.auto_redraw; }

void PictureBox::set_auto_redraw(bool v) {
  props_.auto_redraw = v;
  if (canvas_) canvas_->set_auto_redraw(v);
}

void PictureBox::set_back_color(std::optional<Color> c) {
  Control::set_back_color(c);
  if (canvas_) canvas_->set_back_color(c.value_or(kDefaultBack));
}

void PictureBox::set_fore_color(std::optional<Color> c) {
  Control::set_fore_color(c);
  if (canvas_) canvas_->set_fore_color(c.value_or(kDefaultFore));
}

void PictureBox::place_changed() {
  if (canvas_) canvas_->resize(pixel_width(), pixel_height());
}

void PictureBox::pixel_mouse_down(int button, int shift, double px, double py) {
  // A press while a typed box refuses its text is dropped with its drag.
  press_dropped_ = !app().check_edits();
  if (press_dropped_) return;
  // Window pixels become user coordinates through the canvas, so handlers get positions in the
  // box's own scale.
  PointF p = canvas().to_user(px, py);
  mouse_down(button, shift, static_cast<float>(p.x), static_cast<float>(p.y));
}

void PictureBox::pixel_mouse_move(int buttons, int shift, double px, double py) {
  // After a dropped press, moves with a button held belong to that drag and are ignored. The first
  // move with no button ends the drop.
  if (press_dropped_ && buttons != 0) return;
  press_dropped_ = false;
  PointF p = canvas().to_user(px, py);
  mouse_move(buttons, shift, static_cast<float>(p.x), static_cast<float>(p.y));
}

void PictureBox::pixel_mouse_up(int button, int shift, double px, double py) {
  // The release of a dropped press is swallowed and clears the flag.
  if (press_dropped_) {
    press_dropped_ = false;
    return;
  }
  PointF p = canvas().to_user(px, py);
  mouse_up(button, shift, static_cast<float>(p.x), static_cast<float>(p.y));
}

void PictureBox::pixel_dbl_click() {
  press_dropped_ = !app().check_edits();
  if (!press_dropped_) dbl_click();
}

void PictureBox::pixel_wheel(int delta, int shift, double px, double py) {
  PointF p = canvas().to_user(px, py);
  WheelEvent e{delta, shift, static_cast<float>(p.x), static_cast<float>(p.y)};
  // A box without its own wheel handler passes the wheel to its form.
  if (on_wheel)
    on_wheel(e);
  else
    form().wheel(e);
}

void PictureBox::save_design() {
  Control::save_design();
  // The canvas's redraw mode goes into the block before it is saved.
  if (canvas_) props_.auto_redraw = canvas_->auto_redraw();
  design_ = props_;
}

void PictureBox::restore_design() {
  props_ = design_;
  Control::restore_design();
  // reset clears the drawing, and the canvas gets the designed mode and colours again.
  if (canvas_) {
    canvas_->reset();
    canvas_->set_auto_redraw(props_.auto_redraw);
    canvas_->set_fore_color(fore_color().value_or(kDefaultFore));
    canvas_->set_back_color(back_color().value_or(kDefaultBack));
  }
}

// ---- ScrollBar ----

ScrollBar::ScrollBar(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}) {}

// Min may be above max; the range is checked in either order, so min 10 and max 0 accept 5.
bool ScrollBar::in_range(int v) const {
  return v >= std::min(props_.min, props_.max) && v <= std::max(props_.min, props_.max);
}

bool ScrollBar::set_value(int v) {
  if (!in_range(v)) return false;
  if (v == props_.value) return true;
  props_.value = v;
  changed(Change::Value);
  fire(on_change);
  return true;
}

// Style is reported on every min or max change. The value is clamped, and on_change fires, only
// when it falls outside the new range.
void ScrollBar::clamp_into_range() {
  changed(Change::Style);
  if (in_range(props_.value)) return;
  int lo = std::min(props_.min, props_.max), hi = std::max(props_.min, props_.max);
  props_.value = std::clamp(props_.value, lo, hi);
  changed(Change::Value);
  fire(on_change);
}

void ScrollBar::set_min(int v) {
  props_.min = v;
  clamp_into_range();
}

void ScrollBar::set_max(int v) {
  props_.max = v;
  clamp_into_range();
}

// A drag in progress: the first scroll remembers the value before it and later ones keep it. Only
// on_scroll fires.
void ScrollBar::user_scroll(int v) {
  if (!in_range(v)) return;
  if (!dragged_) drag_from_ = props_.value;
  dragged_ = true;
  props_.value = v;
  changed(Change::Value);
  fire(on_scroll);
}

// End of a user change. A repeated value with no drag is ignored. If the edit check fails, a drag
// goes back to where it began and the observer redraws the bar; otherwise the value is taken and
// on_change fires.
void ScrollBar::user_change(int v) {
  if (!in_range(v)) return;
  if (v == props_.value && !dragged_) return;
  if (!app().check_edits()) {
    if (dragged_) props_.value = drag_from_;
    dragged_ = false;
    changed(Change::Value);  // the bar back where it was
    return;
  }
  dragged_ = false;
  props_.value = v;
  changed(Change::Value);
  fire(on_change);
}

void ScrollBar::save_design() {
  Control::save_design();
  design_ = props_;
}

void ScrollBar::restore_design() {
  props_ = design_;
  // No drag survives an unload.
  dragged_ = false;
  Control::restore_design();
}

// ---- ListControl, ListBox, ComboBox ----

ListControl::ListControl(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}) {}

// An out-of-range index appends. A selection at or after the insertion point moves one on to stay
// on its item: with item 2 selected, inserting at 1 selects 3.
void ListControl::add_item(const std::string& text, int index) {
  auto& items = props_.items;
  if (index < 0 || index > list_count()) index = list_count();
  items.insert(items.begin() + index, text);
  if (props_.list_index >= index) ++props_.list_index;
  changed(Change::Items);
}

void ListControl::remove_item(int index) {
  if (index < 0 || index >= list_count()) return;
  props_.items.erase(props_.items.begin() + index);
  // Removing the selected item leaves no selection and lets a subclass follow (a combo box empties
  // its text). A later selection moves down one.
  if (props_.list_index == index) {
    props_.list_index = -1;
    selection_changed();
  } else if (props_.list_index > index) {
    --props_.list_index;
  }
  changed(Change::Items);
}

// A clear always reports a selection change to subclasses, even when nothing was selected.
void ListControl::clear() {
  props_.items.clear();
  props_.list_index = -1;
  selection_changed();
  changed(Change::Items);
}

// -1 means no selection and is valid; on_click fires only on a real change.
bool ListControl::set_list_index(int index) {
  if (index < -1 || index >= list_count()) return false;
  if (index == props_.list_index) return true;
  props_.list_index = index;
  selection_changed();
  changed(Change::Selection);
  fire(on_click);
  return true;
}

// The edit check runs only when the choice would change, and before the selection moves.
bool ListControl::user_select(int index) {
  if (index < -1 || index >= list_count() || !usable() || !shown()) return false;
  if (index == props_.list_index) return true;
  if (!app().check_edits()) return false;
  return set_list_index(index);
}

void ListControl::save_design() {
  Control::save_design();
  design_ = props_;
}

void ListControl::restore_design() {
  props_ = design_;
  Control::restore_design();
}

ComboBox::ComboBox(Container& parent, std::string name, Rect place, ComboStyle style)
    : ListControl(parent, std::move(name), place), style_(style) {}

// The combo's text mirrors the selected item, or is empty when there is none.
void ComboBox::selection_changed() { text_ = list_index() < 0 ? std::string() : list(list_index()); }

// A drop-down list takes only texts that are items, by selecting the first match. Other styles
// accept any text and point list_index at the first equal item or -1, without on_click.
bool ComboBox::set_text(const std::string& v) {
  auto it = std::find(items().begin(), items().end(), v);
  int found = it == items().end() ? -1 : static_cast<int>(it - items().begin());
  if (style_ == ComboStyle::DropdownList) return found >= 0 && set_list_index(found);
  if (v == text_) return true;
  text_ = v;
  props_.list_index = found;
  changed(Change::Text);
  fire(on_change);
  return true;
}

void ComboBox::save_design() {
  ListControl::save_design();
  design_text_ = text_;
}

// Text first; the base then puts back the items and the selection.
void ComboBox::restore_design() {
  text_ = design_text_;
  ListControl::restore_design();
}

// ---- ImageList, ImageCombo ----

ImageList::ImageList(Container& parent, std::string name) : Control(parent, std::move(name), {}, {}) {}

// Keys may repeat; index_of finds the first.
void ImageList::add(const std::string& key, const Picture& picture) { images_.push_back(Entry{key, picture}); }

// One-based index of the first image with the key, 0 when there is none.
int ImageList::index_of(const std::string& key) const {
  for (std::size_t i = 0; i < images_.size(); ++i)
    if (images_[i].key == key) return static_cast<int>(i) + 1;
  return 0;
}

ImageCombo::ImageCombo(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}) {}

void ImageCombo::set_image_list(ImageList* list) {
  images_ = list;
  changed(Change::Items);
}

void ImageCombo::add_item(const std::string& key, const std::string& text, int image) {
  props_.items.push_back(Item{key, text, image});
  changed(Change::Items);
}

void ImageCombo::clear() {
  props_.items.clear();
  // Selection 0 means none; items are numbered from 1.
  props_.selected = 0;
  changed(Change::Items);
}

// Accepts 0 (no selection) up to the item count.
bool ImageCombo::set_selected(int index) {
  if (index < 0 || index > item_count()) return false;
  if (index == props_.selected) return true;
  props_.selected = index;
  changed(Change::Selection);
  fire(on_click);
  return true;
}

bool ImageCombo::user_select(int index) {
  if (index < 0 || index > item_count() || !usable() || !shown()) return false;
  if (index == props_.selected) return true;
  if (!app().check_edits()) return false;
  return set_selected(index);
}

// Selects the first item with the key; false when no item has it.
bool ImageCombo::select_key(const std::string& key) {
  for (int i = 1; i <= item_count(); ++i)
    if (item(i).key == key) return set_selected(i);
  return false;
}

void ImageCombo::save_design() {
  Control::save_design();
  design_ = props_;
}

void ImageCombo::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- Toolbar ----

Toolbar::Toolbar(Container& parent, std::string name, Rect place) : Control(parent, std::move(name), place, {}) {}

void Toolbar::set_image_list(ImageList* list) {
  images_ = list;
  changed(Change::Items);
}

void Toolbar::set_align_top(bool v) {
  align_top_ = v;
  changed(Change::Geometry);
}

void Toolbar::add_button(const std::string& key, ToolbarButtonStyle style, int image, const std::string& caption,
                         const std::string& tool_tip) {
  ToolbarButton b;
  b.key = key;
  b.style = style;
  b.image = image;
  b.caption = caption;
  b.tool_tip = tool_tip;
  props_.buttons.push_back(b);
  changed(Change::Items);
}

// One-based position of the first button with the key, 0 when absent. find_or_throw turns 0 into
// std::out_of_range.
int Toolbar::find(const std::string& key) const {
  for (std::size_t i = 0; i < props_.buttons.size(); ++i)
    if (props_.buttons[i].key == key) return static_cast<int>(i) + 1;
  return 0;
}

int Toolbar::find_or_throw(const std::string& key) const {
  int i = find(key);
  if (i == 0) throw std::out_of_range("no toolbar button " + key);
  return i;
}

bool Toolbar::set_button_value(const std::string& key, int value) {
  int i = find(key);
  if (i == 0 || value < 0 || value > 1) return false;
  auto& bs = props_.buttons;
  ToolbarButton& b = bs[i - 1];
  if (b.style == ToolbarButtonStyle::ButtonGroup && value == 1) {
    // A group is a run of group buttons; pressing one releases the others.
    auto is_group = [&](int k) { return k >= 0 && k < static_cast<int>(bs.size()) && bs[k].style == ToolbarButtonStyle::ButtonGroup; };
    // k walks outward from the neighbours (zero-based i-2 and i) while they are group buttons, so
    // a separator ends the run. With buttons G G S G and the first pressed, only the second is
    // cleared.
    for (int k = i - 2; is_group(k); --k) bs[k].value = 0;
    for (int k = i; is_group(k); ++k) bs[k].value = 0;
  }
  b.value = value;
  changed(Change::Items);
  return true;
}

bool Toolbar::set_button_visible(const std::string& key, bool v) {
  int i = find(key);
  if (i == 0) return false;
  props_.buttons[i - 1].visible = v;
  changed(Change::Items);
  return true;
}

bool Toolbar::set_button_enabled(const std::string& key, bool v) {
  int i = find(key);
  if (i == 0) return false;
  props_.buttons[i - 1].enabled = v;
  changed(Change::Items);
  return true;
}

bool Toolbar::user_click(const std::string& key) {
  int i = find(key);
  if (i == 0 || !usable() || !shown()) return false;
  const ToolbarButton& b = props_.buttons[i - 1];
  // The edit check runs only for an enabled, visible button; other buttons are refused without it.
  if (b.enabled && b.visible && !app().check_edits()) return false;
  if (!b.enabled || !b.visible || b.style == ToolbarButtonStyle::Separator ||
      b.style == ToolbarButtonStyle::Placeholder)
    return false;
  // Check buttons toggle and group buttons press. The event gets a copy taken afterwards, so it
  // carries the new value.
  if (b.style == ToolbarButtonStyle::Check) set_button_value(key, b.value ? 0 : 1);
  if (b.style == ToolbarButtonStyle::ButtonGroup) set_button_value(key, 1);
  ToolbarButton pressed = props_.buttons[i - 1];
  fire(on_button_click, pressed);
  return true;
}

void Toolbar::save_design() {
  Control::save_design();
  design_ = props_;
}

void Toolbar::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- TabStrip ----

TabStrip::TabStrip(Container& parent, std::string name, Rect place) : Control(parent, std::move(name), place, {}) {}

void TabStrip::add_tab(const std::string& key, const std::string& caption, const std::string& tool_tip) {
  props_.tabs.push_back(Tab{key, caption, tool_tip});
  // The first tab added becomes selected; tabs are numbered from 1.
  if (props_.selected == 0) props_.selected = 1;
  changed(Change::Items);
}

// Unlike user_select, a program's selection raises no on_click.
bool TabStrip::set_selected(int index) {
  if (index < 1 || index > tab_count()) return false;
  if (index != props_.selected) {
    props_.selected = index;
    changed(Change::Selection);
  }
  return true;
}

bool TabStrip::select_key(const std::string& key) {
  for (int i = 1; i <= tab_count(); ++i)
    if (tab(i).key == key) return set_selected(i);
  return false;
}

// The edit check runs only for a real change; on_click follows.
bool TabStrip::user_select(int index) {
  if (index < 1 || index > tab_count() || !usable() || !shown()) return false;
  if (index == props_.selected) return true;
  if (!app().check_edits()) return false;
  props_.selected = index;
  changed(Change::Selection);
  fire(on_click);
  return true;
}

void TabStrip::save_design() {
  Control::save_design();
  design_ = props_;
}

void TabStrip::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- ProgressBar ----

ProgressBar::ProgressBar(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}) {}

// Values outside min..max are refused. No event fires.
bool ProgressBar::set_value(double v) {
  if (v < props_.min || v > props_.max) return false;
  if (v == props_.value) return true;
  props_.value = v;
  changed(Change::Value);
  return true;
}

// The value is clamped into the range, taken in either order.
void ProgressBar::set_range(double min, double max) {
  props_.min = min;
  props_.max = max;
  props_.value = std::clamp(props_.value, std::min(min, max), std::max(min, max));
  changed(Change::Value);
}

void ProgressBar::save_design() {
  Control::save_design();
  design_ = props_;
}

void ProgressBar::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- Timer ----

Timer::Timer(Container& parent, std::string name, int interval_ms, bool enabled)
    : Control(parent, std::move(name), {}, {}) {
  // The base set_enabled is called directly, so Timer::set_enabled's restart does not run before
  // the timer joins the application's timer set.
  props_.interval = interval_ms;
  Control::set_enabled(enabled);
  app().timers().add(this);
}

// The timer leaves the application's timer set when destroyed.
Timer::~Timer() { app().timers().remove(this); }

// A timer runs only when it is enabled, its interval is positive and its form is loaded.
bool Timer::armed() const { return enabled() && props_.interval > 0 && form().loaded(); }

// The next due time is now plus the interval, and the timer set is told of it.
void Timer::restart() {
  due_ = app().timers().now() + props_.interval;
  app().timers().changed();
}

void Timer::set_enabled(bool v) {
  if (v == enabled()) return;
  Control::set_enabled(v);
  restart();
}

void Timer::set_interval(int ms) {
  if (ms == props_.interval) return;
  props_.interval = ms;
  restart();
}

// running_ keeps tick from re-entering while on_timer runs. The next due time is set before the
// handler, so it counts from the tick's start.
void Timer::tick() {
  if (!armed() || running_) return;
  due_ = app().timers().now() + props_.interval;
  running_ = true;
  fire(on_timer);
  running_ = false;
}

void Timer::save_design() {
  Control::save_design();
  design_ = props_;
}

void Timer::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- MenuItem ----

MenuItem::MenuItem(Form& form, std::string name, std::string caption)
    : Control(&form, std::move(name), {}, std::move(caption)) {
  // A top-level entry is listed in the form's menu bar.
  form.menu_bar_.push_back(this);
}

MenuItem::MenuItem(MenuItem& menu, std::string name, std::string caption, Shortcut shortcut)
    : Control(&menu.form(), std::move(name), {}, std::move(caption)), menu_(&menu) {
  props_.shortcut = shortcut;
  // A submenu entry belongs to its parent menu's form and is listed among that menu's items.
  menu.items_.push_back(this);
}

MenuItem::~MenuItem() {
  // Children lose their parent pointer and this entry leaves its parent's list, so either side may
  // be destroyed first.
  for (MenuItem* m : items_) m->menu_ = nullptr;
  if (menu_) {
    auto& v = menu_->items_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

void MenuItem::set_shortcut(Shortcut s) {
  props_.shortcut = s;
  changed(Change::Style);
}

void MenuItem::set_checked(bool v) {
  if (v == props_.checked) return;
  props_.checked = v;
  changed(Change::Value);
}

// This entry and every parent menu must be enabled and visible; at the top, the form must also be
// enabled.
bool MenuItem::available() const {
  if (!enabled() || !visible()) return false;
  return menu_ ? menu_->available() : form().enabled();
}

bool MenuItem::user_click() {
  if (separator() || !available() || !form().loaded() || !app().check_edits()) return false;
  click();
  return true;
}

void MenuItem::save_design() {
  Control::save_design();
  design_ = props_;
}

void MenuItem::restore_design() {
  props_ = design_;
  Control::restore_design();
}

// ---- DriveListBox ----

DriveListBox::DriveListBox(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}), drives_{"/"}, drive_("/") {}

// When the current drive is not in the new list, it moves to the first one, or becomes empty when
// the list is empty.
void DriveListBox::set_drives(std::vector<std::string> d) {
  drives_ = std::move(d);
  if (std::find(drives_.begin(), drives_.end(), drive_) == drives_.end())
    drive_ = drives_.empty() ? std::string() : drives_.front();
  changed(Change::Items);
}

bool DriveListBox::set_drive(const std::string& text) {
  // The longest drive the text begins with.
  const std::string* best = nullptr;
  // Matching ignores case, and the longest prefix wins: with "/" and "/mnt" listed, "/mnt/x" picks
  // "/mnt".
  for (const auto& d : drives_)
    if (!d.empty() && lower(text).rfind(lower(d), 0) == 0 && (!best || d.size() > best->size())) best = &d;
  if (!best) return false;
  if (*best == drive_) return true;
  drive_ = *best;
  changed(Change::Selection);
  fire(on_change);
  return true;
}

void DriveListBox::restore_design() {
  Control::restore_design();
  // An unload goes back to the first listed drive, not to a saved one.
  drive_ = drives_.empty() ? std::string() : drives_.front();
}

// ---- DirListBox, FileListBox ----

namespace fs = std::filesystem;

namespace {

// An existing folder as a clean absolute path without trailing separator.
std::optional<std::string> folder_path(const std::string& p) {
  // Errors go through ec, so a missing or unreadable path gives nullopt rather than an exception.
  std::error_code ec;
  if (p.empty() || !fs::is_directory(p, ec)) return std::nullopt;
  // lexically_normal removes "." and ".." by text, and the loop strips trailing separators except
  // for the root.
  fs::path abs = fs::absolute(p, ec).lexically_normal();
  std::string s = abs.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string current_folder() {
  std::error_code ec;
  auto p = fs::current_path(ec);
  // Falls back to the root when the working folder cannot be read.
  return ec ? std::string("/") : p.string();
}

bool less_nocase(const std::string& a, const std::string& b) {
  std::string la = lower(a), lb = lower(b);
  // Case-insensitive order with the exact bytes as tie-break, so "a" and "A" keep a fixed order.
  return la != lb ? la < lb : a < b;
}

}  // namespace

DirListBox::DirListBox(Container& parent, std::string name, Rect place)
    : Control(parent, std::move(name), place, {}), path_(current_folder()) {
  // Starts at the process's working folder.
  refresh();
}

// The path is normalised first, so "/tmp/../tmp/" and "/tmp" are the same folder and fire no
// on_change.
bool DirListBox::set_path(const std::string& p) {
  auto clean = folder_path(p);
  if (!clean) return false;
  if (*clean == path_) return true;
  path_ = *clean;
  refresh();
  fire(on_change);
  return true;
}

void DirListBox::refresh() {
  entries_.clear();
  fs::path cur(path_);
  std::string acc;
  int depth = 0;
  // One entry per path component, each one level deeper: "/home/u" gives "/" at 0, "/home" at 1
  // and "/home/u" at 2. The last entry is marked current.
  for (const auto& part : cur) {
    std::string s = part.string();
    if (s == "/") {
      acc = "/";
      entries_.push_back(Entry{"/", "/", depth++, false});
      continue;
    }
    acc = acc == "/" ? "/" + s : acc + "/" + s;
    entries_.push_back(Entry{acc, s, depth++, false});
  }
  if (!entries_.empty()) entries_.back().current = true;
  std::vector<std::string> subs;
  std::error_code ec;
  // Subfolders whose names do not start with a dot are listed one level below the current folder,
  // sorted. A read error ends the listing with what was found so far.
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::error_code ec2;
    if (!n.empty() && n[0] != '.' && it->is_directory(ec2)) subs.push_back(n);
  }
  std::sort(subs.begin(), subs.end(), less_nocase);
  for (const auto& n : subs) entries_.push_back(Entry{path_ == "/" ? "/" + n : path_ + "/" + n, n, depth, false});
  changed(Change::Items);
}

// Opening any entry, ancestor or subfolder, moves the list there.
bool DirListBox::user_open(int i) {
  if (i < 0 || i >= static_cast<int>(entries_.size())) return false;
  return set_path(entries_[i].path);
}

void DirListBox::restore_design() {
  Control::restore_design();
  path_ = current_folder();
  refresh();
}

FileListBox::FileListBox(Container& parent, std::string name, Rect place)
    : ListControl(parent, std::move(name), place), path_(current_folder()) {
  refresh();
}

bool FileListBox::set_path(const std::string& p) {
  // Same normalisation as DirListBox; on_path_change fires only on a real move.
  auto clean = folder_path(p);
  if (!clean) return false;
  if (*clean == path_) return true;
  path_ = *clean;
  refresh();
  fire(on_path_change);
  return true;
}

// on_pattern_change fires after the listing is rebuilt.
void FileListBox::set_pattern(const std::string& p) {
  if (p == pattern_) return;
  pattern_ = p;
  refresh();
  fire(on_pattern_change);
}

void FileListBox::refresh() {
  std::vector<std::string> patterns;
  std::string part;
  // The pattern is split at ';', empty parts are dropped and "*.*" becomes "*" so names without a
  // dot match: "*.txt;*.*" gives "*.txt" and "*".
  for (char c : pattern_ + ";") {
    if (c == ';') {
      if (!part.empty()) patterns.push_back(part == "*.*" ? "*" : part);
      part.clear();
    } else {
      part += c;
    }
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::error_code ec2;
    if (n.empty() || n[0] == '.' || !it->is_regular_file(ec2)) continue;
    for (const auto& pat : patterns) {
      // Matching ignores case, and a name is kept once even if several patterns match.
      if (fnmatch(pat.c_str(), n.c_str(), FNM_CASEFOLD) == 0) {
        names.push_back(n);
        break;
      }
    }
  }
  std::sort(names.begin(), names.end(), less_nocase);
  props_.items = std::move(names);
  // A refresh clears the selection.
  props_.list_index = -1;
  changed(Change::Items);
}

void FileListBox::save_design() {
  ListControl::save_design();
  design_pattern_ = pattern_;
}

void FileListBox::restore_design() {
  ListControl::restore_design();
  // The path returns to the working folder and the pattern to its designed value, then the listing
  // is read again.
  path_ = current_folder();
  pattern_ = design_pattern_;
  refresh();
}

}  // namespace lmx::forms
