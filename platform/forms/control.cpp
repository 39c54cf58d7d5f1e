/*
 * Base control bookkeeping. On construction a control joins its container's children and its
 * form's control list, and its destructor takes it out of both. Each property setter compares,
 * stores into the common block and tells the observer only when the value differs. usable and
 * shown walk up the containers to the form, and the tab order is renumbered as a whole.
 * save_design and restore_design copy the common block aside and back.
 */
#include "platform/forms/control.h"

#include <algorithm>

#include "platform/forms/application.h"
#include "platform/forms/form.h"

namespace lmx::forms {

// A child may outlive its container. Clearing its back pointer keeps the child's destructor from
// erasing itself from a vector that is gone.
Container::~Container() {
  for (Control* c : children_) c->container_ = nullptr;
}

Control::Control(Container& parent, std::string name, Rect place, std::string caption)
    : name_(std::move(name)), container_(&parent), form_(&parent.container_form()) {
  common_.place = place;
  common_.caption = std::move(caption);
  parent.children_.push_back(this);
  // The tab index is the form's control count before this one, so indices follow creation order:
  // the third control gets 2.
  tab_index_ = static_cast<int>(form_->controls_.size());
  form_->controls_.push_back(this);
}

Control::Control(Form* form, std::string name, Rect place, std::string caption)
    : name_(std::move(name)), form_(form) {
  common_.place = place;
  common_.caption = std::move(caption);
  // With a null form the tab index stays 0 and no list holds the control.
  if (form) {
    tab_index_ = static_cast<int>(form->controls_.size());
    form->controls_.push_back(this);
  }
}

Control::~Control() {
  if (observer_) observer_->control_destroyed(*this);
  if (container_) {
    auto& v = container_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  // A form is itself a Control, so it must not ask itself to forget itself while it is being
  // destroyed.
  if (form_ && static_cast<Control*>(form_) != this) form_->forget(this);
}

Application& Control::app() const { return form_->app(); }

void Control::changed(Change what) {
  if (observer_) observer_->control_changed(*this, what);
}

void Control::move(const Rect& place) {
  if (place == common_.place) return;
  common_.place = place;
  place_changed();
  changed(Change::Geometry);
}

void Control::set_caption(const std::string& v) {
  if (v == common_.caption) return;
  common_.caption = v;
  changed(Change::Caption);
}

void Control::set_enabled(bool v) {
  if (v == common_.enabled) return;
  common_.enabled = v;
  changed(Change::Enabled);
}

void Control::set_visible(bool v) {
  if (v == common_.visible) return;
  common_.visible = v;
  changed(Change::Visible);
}

void Control::set_tool_tip(const std::string& v) {
  if (v == common_.tool_tip) return;
  common_.tool_tip = v;
  changed(Change::ToolTip);
}

void Control::set_back_color(std::optional<Color> c) {
  if (c == common_.back_color) return;
  common_.back_color = c;
  changed(Change::Colors);
}

void Control::set_fore_color(std::optional<Color> c) {
  if (c == common_.fore_color) return;
  common_.fore_color = c;
  changed(Change::Colors);
}

void Control::set_font(std::optional<Font> f) {
  if (f == common_.font) return;
  common_.font = std::move(f);
  changed(Change::Font);
}

void Control::set_mouse_pointer(MousePointer p) {
  if (p == common_.pointer) return;
  common_.pointer = p;
  changed(Change::Pointer);
}

void Control::set_mouse_icon(const Picture& p) {
  if (p == common_.mouse_icon) return;
  common_.mouse_icon = p;
  changed(Change::Pointer);
}

bool Control::usable() const {
  const Control* form = form_;
  // Walks up through the container controls. A container with no control continues at the form,
  // whose flag ends the walk. A control with no container, such as a menu entry, takes the form's
  // flag.
  for (const Control* c = this; c;) {
    if (!c->common_.enabled) return false;
    if (c == form) return true;
    Container* k = c->container_;
    if (!k) return form->common_.enabled;
    Control* kc = k->container_control();
    c = kc ? kc : form;
  }
  return true;
}

bool Control::shown() const {
  const Control* form = form_;
  // Same walk as usable, but it stops before the form. The form counts only when it is loaded and
  // visible.
  for (const Control* c = this; c != form;) {
    if (!c->common_.visible) return false;
    Container* k = c->container_;
    if (!k) break;
    Control* kc = k->container_control();
    c = kc ? kc : form;
  }
  return form_->loaded() && form->common_.visible;
}

void Control::set_tab_index(int index) {
  if (!form_ || static_cast<Control*>(form_) == this) return;
  // The others are stably sorted by index, this control is inserted at the clamped spot, and all
  // are renumbered from 0. With A0 B1 C2, setting C to 0 gives C0 A1 B2.
  std::vector<Control*> order;
  for (Control* c : form_->controls_)
    if (c != this) order.push_back(c);
  std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) { return a->tab_index_ < b->tab_index_; });
  index = std::clamp(index, 0, static_cast<int>(order.size()));
  order.insert(order.begin() + index, this);
  for (std::size_t i = 0; i < order.size(); ++i) order[i]->tab_index_ = static_cast<int>(i);
}

bool Control::set_focus() {
  switch (kind()) {
    case ControlKind::Label:
    case ControlKind::Frame:
    case ControlKind::Image:
    case ControlKind::ImageList:
    case ControlKind::Timer:
    case ControlKind::MenuItem:
    case ControlKind::Form:
      return false;
    default:
      break;
  }
  if (!shown() || !usable()) return false;
  // Already focused: the window system's focus, which a click on a canvas
  // may have taken, comes back.
  if (form_->focused() == this) changed(Change::Focus);
  form_->set_focus_to(this);
  return true;
}

bool Control::has_focus() const { return form_->focused() == this; }

void Control::mouse_down(int button, int shift, float x, float y) { fire(on_mouse_down, MouseEvent{button, shift, x, y}); }
void Control::mouse_move(int button, int shift, float x, float y) { fire(on_mouse_move, MouseEvent{button, shift, x, y}); }
void Control::mouse_up(int button, int shift, float x, float y) { fire(on_mouse_up, MouseEvent{button, shift, x, y}); }
void Control::dbl_click() { fire(on_dbl_click); }

void Control::save_design() { design_ = common_; }

void Control::restore_design() {
  // The whole block returns at once, so the observer hears Change::All once instead of a change
  // for each property.
  common_ = design_;
  place_changed();
  changed(Change::All);
}

}  // namespace lmx::forms
