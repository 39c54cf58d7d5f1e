/*
 * Implements a form's lifecycle, window state and keyboard routing on top of Control, reporting
 * each change to the Application and, when one is present, to its host window system. load saves
 * the designed values of the form and its controls once, before the first Load, and unload
 * restores them, so every load starts from the design. show loads first, and show_modal wraps show
 * in the Prompter's run. A keystroke passes through press_key in a fixed order: menu shortcut,
 * KeyDown, the Enter/Esc/Tab keys, KeyPress, then typing into a focused text box. Handlers may
 * hide or unload the form mid-call, so steps recheck loaded_ and visibility after firing.
 */
#include "platform/forms/form.h"

#include <algorithm>

#include "platform/forms/application.h"
#include "platform/forms/controls.h"

namespace lmx::forms {

Form::Form(Application& app, std::string name, std::string caption, Rect place)
    : Control(nullptr, std::move(name), place, std::move(caption)), app_(&app) {
  // The base Control was given no parent, so the form sets its own form link to itself.
  form_ = this;
  // A new form starts hidden; show makes it visible and tells the host.
  common_.visible = false;
  app.add_form(this);
}

Form::~Form() {
  // The host is asked to drop the window only for a form that is still loaded.
  if (loaded_ && app_->host()) app_->host()->unload(*this);
  app_->remove_form(this);
}

bool Form::active() const { return app_->active_form() == this; }

// Removes every reference the form holds to the control, including the focus, so none is left
// pointing at it.
void Form::forget(Control* c) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
  menu_bar_.erase(std::remove(menu_bar_.begin(), menu_bar_.end(), c), menu_bar_.end());
  if (focused_ == c) focused_ = nullptr;
}

Control* Form::find(const std::string& name, int index) const {
  for (Control* c : controls_)
    if (c->name() == name && c->index() == index) return c;
  return nullptr;
}

void Form::load() {
  if (loaded_) return;
  // Designed values are captured only on the first load, so later loads restore the values from
  // before the first Load, not those of the previous session.
  if (!design_saved_) {
    for (Control* c : controls_) c->save_design();
    save_design();
    design_saved_ = true;
  }
  loaded_ = true;
  shown_since_load_ = false;
  // Timers restart on every load, after the design is saved.
  for (Control* c : controls_)
    if (c->kind() == ControlKind::Timer) static_cast<Timer*>(c)->restart();
  fire(on_load);
}

void Form::show() {
  load();
  if (!loaded_) return;  // the form unloaded itself in its Load
  bool first = !shown_since_load_;
  shown_since_load_ = true;
  // The window appears once Resize and Activate have laid the form out,
  // however they end.
  struct Appear {
    Form* form = nullptr;
    ~Appear() {
      if (form && form->loaded_ && form->common_.visible && form->app_->host()) form->app_->host()->shown(*form);
    }
  } appear;
  if (!common_.visible) {
    common_.visible = true;
    if (app_->host()) app_->host()->show(*this);
    changed(Change::Visible);
    // Only set when this call made the form visible, so raising an already visible form does not
    // report it as shown again.
    appear.form = this;
  } else if (app_->host()) {
    app_->host()->raise(*this);
  }
  // Resize runs only on the first show after each load.
  if (first) fire(on_resize);
  // Resize may have unloaded or hidden the form; then it does not become active.
  if (!loaded_ || !common_.visible) return;
  app_->set_active(this);
}

void Form::show_modal() {
  Form* before = app_->active_form();
  // A form shown modally while already active has no earlier form to return to.
  if (before == this) before = nullptr;
  modal_ = true;
  struct ModalScope {  // also when the prompter throws (a test's unexpected form)
    bool& flag;
    ~ModalScope() { flag = false; }
  } scope{modal_};
  show();
  if (loaded_ && common_.visible) app_->prompter().run_modal(*this);
  modal_ = false;
  // The earlier form may have been unloaded or hidden while this one ran.
  if (before && before->loaded() && before->visible()) app_->set_active(before);
}

void Form::hide() {
  if (!common_.visible) return;
  common_.visible = false;
  // The host hears of the hide only for a loaded form; the application hears of it either way.
  if (loaded_ && app_->host()) app_->host()->hide(*this);
  changed(Change::Visible);
  app_->form_gone(this);
}

void Form::set_visible(bool v) {
  if (v)
    show();
  else
    hide();
}

void Form::unload() {
  if (!loaded_) return;
  // Unload runs while the form is still loaded, so its handler can read the controls.
  fire(on_unload);
  if (!loaded_) return;  // unloaded again from inside Unload
  loaded_ = false;
  shown_since_load_ = false;
  common_.visible = false;
  focused_ = nullptr;
  app_->form_gone(this);
  if (app_->host()) app_->host()->unload(*this);
  // Controls return to their designed values after the window is gone.
  for (Control* c : controls_) c->restore_design();
  restore_design();
  app_->timers().changed();
  if (app_->host()) {
    // The host quits once no form of the application is loaded.
    bool any = std::any_of(app_->forms().begin(), app_->forms().end(), [](Form* f) { return f->loaded(); });
    if (!any) app_->host()->quit();
  }
}

bool Form::close_by_user() {
  if (!loaded_) return true;
  bool cancel = false;
  fire(on_query_unload, cancel);
  if (!cancel) unload();
  // Reports the outcome, not `cancel`: the handler may have unloaded the form itself while also
  // setting cancel.
  return !loaded_;
}

void Form::activate() {
  if (!loaded_ || !common_.visible) return;
  if (app_->host()) app_->host()->raise(*this);
  app_->set_active(this);
}

void Form::move(const Rect& place) {
  // Taken before the move changes width(); moving a 4800x3600 form to a new left at the same size
  // gives false, so Resize does not run.
  bool resized = place.width != width() || place.height != height();
  if (place == this->place()) return;
  Control::move(place);
  if (resized && loaded_) fire(on_resize);
}

void Form::set_frame(int width, int height) {
  if (width == state_.frame_w && height == state_.frame_h) return;
  state_.frame_w = width;
  state_.frame_h = height;
  changed(Change::Geometry);
}

// Goes through move so Resize runs; a user move below keeps the size and skips that check.
void Form::resized_by_user(int width, int height) { move({left(), top(), width, height}); }

void Form::moved_by_user(int left, int top) { Control::move({left, top, width(), height()}); }

void Form::set_window_state(WindowState s) {
  if (s == state_.window_state) return;
  state_.window_state = s;
  changed(Change::Geometry);
  // A window-state change runs Resize even though the place is unchanged.
  if (loaded_) fire(on_resize);
}

void Form::set_topmost(bool v) {
  // The value is kept even while unloaded; the host is told only for a loaded form.
  state_.topmost = v;
  if (loaded_ && app_->host()) app_->host()->set_topmost(*this, v);
}

void Form::set_focus_to(Control* c) {
  if (focused_ == c) return;
  Control* old = focused_;
  focused_ = c;
  if (old) {
    old->changed(Change::Focus);
    fire(old->on_lost_focus);
  }
  // LostFocus may have moved the focus elsewhere; GotFocus then does not run for c.
  if (c && focused_ == c) {
    c->changed(Change::Focus);
    fire(c->on_got_focus);
  }
  // The application hears of the move only if GotFocus left the focus on c.
  if (c && focused_ == c) app_->focus_moved(*c);
}

// The first available menu item in creation order with this shortcut takes the key; it is taken
// even when check_edits refuses, and then the click does not run.
bool Form::run_shortcut(int key_code, int shift) {
  Shortcut s{key_code, shift};
  for (Control* c : controls_) {
    if (c->kind() != ControlKind::MenuItem) continue;
    auto* m = static_cast<MenuItem*>(c);
    if (m->shortcut() == s && m->available()) {
      if (app_->check_edits()) m->click();
      return true;
    }
  }
  return false;
}

int Form::key_down(int key_code, int shift) {
  if (state_.key_preview && on_key_down) {
    on_key_down(key_code, shift);
    // The preview handler can set the key code to 0 to keep the focused control's handler from
    // running.
    if (key_code == 0) return 0;
  }
  if (focused_ && focused_->on_key_down) focused_->on_key_down(key_code, shift);
  return key_code;
}

int Form::key_press(int key_ascii) {
  if (state_.key_preview && on_key_press) {
    on_key_press(key_ascii);
    if (key_ascii == 0) return 0;
  }
  if (focused_ && focused_->on_key_press) focused_->on_key_press(key_ascii);
  return key_ascii;
}

bool Form::default_key(int key_ascii) {
  // Tab is handled whatever the shift state; ascii_for already turns Shift+Tab into no character.
  if (key_ascii == kKeyTab) return tab_to_next();
  if (key_ascii != kKeyReturn && key_ascii != kKeyEscape) return false;
  // Enter in a box that checks its text applies it: taken, or refused.
  if (key_ascii == kKeyReturn && focused_ && focused_->kind() == ControlKind::TextBox &&
      static_cast<TextBox*>(focused_)->on_check) {
    // A refused edit takes the Enter; an accepted one lets Enter go on to the buttons.
    if (!app_->check_edits()) return true;
  }
  if (key_ascii == kKeyReturn && focused_ && focused_->kind() == ControlKind::CommandButton) {
    static_cast<CommandButton*>(focused_)->user_click();
    return true;
  }
  // The first default (Enter) or cancel (Esc) button in creation order that is usable and shown is
  // clicked.
  for (Control* c : controls_) {
    if (c->kind() != ControlKind::CommandButton) continue;
    auto* b = static_cast<CommandButton*>(c);
    bool match = key_ascii == kKeyReturn ? b->is_default() : b->is_cancel();
    if (match && b->usable() && b->shown()) {
      b->click();
      return true;
    }
  }
  return false;
}

bool Form::tab_to_next() {
  if (!app_->check_edits()) return true;  // the refused box keeps the focus
  // A stable sort keeps creation order among equal tab indexes.
  std::vector<Control*> order = controls_;
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->tab_index() < b->tab_index(); });
  const auto at = std::find(order.begin(), order.end(), focused_);
  // The search starts just after the focused control, or at the first one when none has the focus:
  // with four controls and the focus on the third, it tries the fourth, first and second.
  const std::size_t start = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin()) + 1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    Control* c = order[(start + k) % order.size()];
    // set_focus refuses controls that cannot take the focus, and the search moves on.
    if (c != focused_ && c->set_focus()) return true;
  }
  return false;
}

namespace {

// The character a keystroke types (0 for none).
int ascii_for(int key, int shift) {
  if (key >= 'A' && key <= 'Z') {
    // Ctrl+letter gives a control code, Ctrl+A 1 to Ctrl+Z 26; Alt+letter types nothing.
    if (shift & kCtrlMask) return key - 'A' + 1;
    if (shift & kAltMask) return 0;
    // Key codes of letters are upper case: 'A' stays 'A' with Shift, else it becomes 'a'.
    return (shift & kShiftMask) ? key : key - 'A' + 'a';
  }
  // Any other key with Ctrl or Alt types nothing.
  if (shift & (kCtrlMask | kAltMask)) return 0;
  if (key >= '0' && key <= '9') return key;
  switch (key) {
    case kKeyBack:
    case kKeyReturn:
    case kKeyEscape:
    case kKeySpace:
      return key;
    case kKeyTab:  // forward only: Shift+Tab is not traversed
      return (shift & kShiftMask) ? 0 : key;
    default:
      return 0;
  }
}

}  // namespace

void Form::press_key(int key_code, int shift) {
  if (run_shortcut(key_code, shift)) return;
  if (key_down(key_code, shift) == 0) return;
  int ascii = ascii_for(key_code, shift);
  if (ascii == 0) return;
  if (default_key(ascii)) return;
  ascii = key_press(ascii);
  if (ascii == 0 || !focused_ || focused_->kind() != ControlKind::TextBox) return;
  auto* box = static_cast<TextBox*>(focused_);
  if (box->locked()) return;
  if (ascii == kKeyBack) {
    box->backspace();
  } else if (ascii >= 32 && ascii < 127) {
    box->type(std::string(1, static_cast<char>(ascii)));
  }
}

void Form::save_design() {
  Control::save_design();
  // The form's window state is saved alongside the control's own designed values.
  design_state_ = state_;
}

void Form::restore_design() {
  state_ = design_state_;
  Control::restore_design();
}

}  // namespace lmx::forms
