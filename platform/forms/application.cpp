/*
 * Runs the forms' timers and tracks the forms, the active one, pending text checks, posted tasks
 * and busy pointers. Timers fire earliest first in run_due, or step by step along a ManualClock in
 * advance. An edited box is checked when the user leaves it: focus_moved posts the check and
 * check_edits runs on_check once, keeping the box on refusal. Without a host, do_events runs the
 * timers and posted tasks.
 */
#include "platform/forms/application.h"

#include <algorithm>

#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace lmx::forms {

// ---- timers ----

void TimerScheduler::add(Timer* t) { timers_.push_back(t); }

void TimerScheduler::remove(Timer* t) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
  changed();
}

void TimerScheduler::changed() {
  if (on_changed) on_changed();
}

Timer* TimerScheduler::earliest(std::int64_t limit) const {
  Timer* best = nullptr;
  for (Timer* t : timers_) {
    // Skips unarmed timers, one already mid-tick and any due after limit; on a tie the strict <
    // keeps the earlier one in timers_.
    if (!t->armed() || t->running_ || t->due_ > limit) continue;
    if (!best || t->due_ < best->due_) best = t;
  }
  return best;
}

std::optional<std::int64_t> TimerScheduler::next_due() const {
  std::optional<std::int64_t> due;
  for (Timer* t : timers_)
    if (t->armed() && !t->running_ && (!due || t->due_ < *due)) due = t->due_;
  return due;
}

void TimerScheduler::run_due() {
  std::int64_t now = clock_->now();
  // Each timer fires at most once a call, so a zero interval cannot spin.
  std::vector<Timer*> fired;
  while (Timer* t = earliest(now)) {
    // Meeting a timer already fired this pass ends the pass, even if another is due; that one
    // waits for the next run_due.
    if (std::find(fired.begin(), fired.end(), t) != fired.end()) break;
    fired.push_back(t);
    t->tick();
  }
  changed();
}

void TimerScheduler::advance(std::int64_t ms) {
  auto* manual = dynamic_cast<ManualClock*>(clock_);
  std::int64_t target = clock_->now() + ms;
  while (manual) {
    Timer* t = earliest(target);
    if (!t) break;
    // With a ManualClock the time jumps to each due in turn before the tick, so the timer sees
    // now() equal to its due; a due already passed ticks at the present time.
    if (t->due_ > manual->now()) manual->advance(t->due_ - manual->now());
    t->tick();
  }
  // now() then ends exactly at target, and run_due fires anything still due and reports the
  // change.
  if (manual && manual->now() < target) manual->advance(target - manual->now());
  run_due();
}

// ---- application ----

Application::Application(std::string title, Clock* clock)
    : title_(std::move(title)), prompter_(&script_), timers_(clock ? *clock : lmx::clock()) {
  script_.set_default_title(title_);
}

Application::~Application() = default;

void Application::set_title(const std::string& t) {
  title_ = t;
  script_.set_default_title(t);
  prompter_->set_default_title(t);
}

void Application::set_prompter(Prompter* p) {
  prompter_ = p ? p : &script_;
  prompter_->set_default_title(title_);
}

void Application::set_host(FormHost* h) {
  host_ = h;
  timers_.changed();
}

void Application::add_form(Form* f) { forms_.push_back(f); }

void Application::remove_form(Form* f) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
  if (active_ == f) active_ = nullptr;
}

Form* Application::find_form(const std::string& name) const {
  for (Form* f : forms_)
    if (f->name() == name) return f;
  return nullptr;
}

void Application::set_active(Form* f) {
  if (f == active_) return;
  Form* old = active_;
  active_ = f;
  if (old && old->on_deactivate) old->on_deactivate();
  // A Deactivate handler may have moved the activation on.
  if (f && active_ == f && f->on_activate) f->on_activate();
}

void Application::form_gone(Form* f) {
  if (active_ == f) active_ = nullptr;
  // A box whose form goes away must not be checked later, so its pending edit is dropped.
  if (edited_ && &edited_->form() == f) edited_ = nullptr;
}

void Application::edited(TextBox& box) {
  if (box.on_check) edited_ = &box;
}

void Application::forget_edit(const TextBox& box) {
  if (edited_ == &box) edited_ = nullptr;
}

void Application::focus_moved(Control& to) {
  if (!edited_ || &to == edited_) return;
  switch (to.kind()) {
    case ControlKind::TextBox:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::ImageCombo:
    case ControlKind::DriveListBox:
    case ControlKind::DirListBox:
    case ControlKind::FileListBox:
      break;
    default:
      return;
  }
  // Posting defers the check until the focus event is done, and it runs only if the box still
  // lacks the focus then.
  post([this] {
    if (edited_ && !edited_->has_focus()) check_edits();
  });
}

bool Application::check_edits() {
  if (checking_) return false;  // an act while the refusal is shown
  TextBox* box = edited_;
  if (!box) return true;
  // edited_ is cleared first, so a box that is hidden, unloaded or disabled is just forgotten; a
  // refused text puts the box back, so the next act asks again.
  edited_ = nullptr;
  if (!box->on_check || !box->form().loaded() || !box->shown() || !box->usable()) return true;
  checking_ = true;
  const bool taken = box->on_check();
  checking_ = false;
  if (!taken) edited_ = box;
  return taken;
}

bool Application::on_a_screen(const Rect& place) const {
  if (host_) return host_->on_a_screen(place);
  return place.left >= 0 && place.top >= 0 && place.left + place.width <= screen_w_ &&
         place.top + place.height <= screen_h_;
}

bool Application::app_activate(const std::string& caption) {
  for (Form* f : forms_) {
    if (f->loaded() && f->visible() && f->caption() == caption) {
      f->activate();
      return true;
    }
  }
  return false;
}

void Application::window_activated(Form& form) {
  if (!form.loaded() || !form.visible()) return;
  set_active(&form);
}

void Application::do_events() {
  if (host_) {
    host_->do_events();
    return;
  }
  timers_.run_due();
  // Posted tasks wait while any BusyPointer lives, as they do under a host.
  if (!busy_pointer()) run_posted();
}

void Application::post(std::function<void()> task) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
  }
  if (host_) host_->posted();
}

void Application::run_posted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(posted_mutex_);
    // Tasks run after the lock is let go, so one may post again; such a task waits for the next
    // run.
    tasks.swap(posted_);
  }
  for (const auto& task : tasks) task();
}

std::optional<MousePointer> Application::busy_pointer() const {
  if (busy_.empty()) return std::nullopt;
  // BusyPointers nest; the latest one's pointer shows until it goes.
  return busy_.back();
}

BusyPointer::BusyPointer(Application& app, MousePointer pointer) : app_(app) {
  app_.busy_.push_back(pointer);
  if (app_.host_) app_.host_->busy_changed();
}

BusyPointer::~BusyPointer() {
  app_.busy_.pop_back();
  if (app_.host_) app_.host_->busy_changed();
}

std::unique_ptr<Canvas> Application::make_canvas() {
  if (host_) return host_->make_canvas();
  return std::make_unique<RecordingCanvas>();
}

}  // namespace lmx::forms
