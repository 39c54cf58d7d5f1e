// The program as the window system sees it: its title, its forms and the
// active one, the screen, the prompter, the timers, and the window system
// (host) that shows the forms. Without a host everything runs virtually:
// forms are shown and activated in state only, picture boxes get recording
// canvases and timers tick when a test advances the clock.
//
// Tests drive timers deterministically:
//   lmx::ManualClock clock;
//   Application app("LUMAREX6", &clock);
//   ... form.Timer1.set_enabled(true);
//   app.timers().advance(100);   // fires what is due within 100 ms, in order
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/forms/canvas.h"
#include "platform/forms/prompter.h"

namespace lmx::forms {

class Control;
class Form;
class TextBox;
class Timer;

// What a window system does for the forms (the Qt binding implements it).
class FormHost {
 public:
  virtual ~FormHost() = default;
  // Makes the form's window (at its first show after a load); it appears at
  // shown().
  virtual void show(Form& form) = 0;
  // The form's show is done (its Resize and Activate ran): its window
  // appears laid out, unless the form was hidden meanwhile.
  virtual void shown(Form& form) = 0;
  virtual void hide(Form& form) = 0;
  // The form was unloaded: its window goes.
  virtual void unload(Form& form) = 0;
  // Brings the form's window to the front (its activation was decided).
  virtual void raise(Form& form) = 0;
  virtual void set_topmost(Form& form, bool on) = 0;
  // Handles pending window events (DoEvents).
  virtual void do_events() = 0;
  virtual std::unique_ptr<Canvas> make_canvas() = 0;
  // The timers' schedule changed; the host re-arms its event-loop timer.
  virtual void timers_changed() = 0;
  // Every form is unloaded: the program ends.
  virtual void quit() = 0;
  // A task was posted (from any thread): the host runs the application's
  // posted tasks on the forms' thread soon, once no modal window is up and
  // nothing is busy.
  virtual void posted() = 0;
  // The program's busy pointer changed (Application::busy_pointer).
  virtual void busy_changed() = 0;
  // True when the place (twips) lies whole on one of the screens' areas.
  virtual bool on_a_screen(const Rect& place) const = 0;
};

// Runs the forms' timers from a clock.
class TimerScheduler {
 public:
  explicit TimerScheduler(Clock& clock) : clock_(&clock) {}

  Clock& clock() const { return *clock_; }
  std::int64_t now() const { return clock_->now(); }
  // When the next armed timer is due; nullopt when none is armed.
  std::optional<std::int64_t> next_due() const;
  // Fires every timer whose time has come, earliest first.
  void run_due();
  // Tests (the clock must be a ManualClock): moves the time on by `ms`,
  // firing each timer when its time comes, in time order.
  void advance(std::int64_t ms);

  // Told when a timer is armed, re-armed or stopped.
  std::function<void()> on_changed;

  // Timer's side.
  void add(Timer* t);
  void remove(Timer* t);
  void changed();

 private:
  Timer* earliest(std::int64_t limit) const;
  Clock* clock_;
  std::vector<Timer*> timers_;
};

class Application {
 public:
  // `clock` drives the timers (the program-wide clock when nullptr).
  explicit Application(std::string title, Clock* clock = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The program's title: the default title of its message boxes.
  const std::string& title() const { return title_; }
  void set_title(const std::string& t);

  // Questions to the user. Without a prompter of its own the application
  // answers from its built-in script (script()), which fails on anything
  // not scripted.
  Prompter& prompter() const { return *prompter_; }
  void set_prompter(Prompter* p);
  ScriptedPrompter& script() { return script_; }
  MsgResult msg_box(const std::string& text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                    const std::string& title = {}) {
    return prompter_->msg_box(text, buttons, icon, title);
  }

  FormHost* host() const { return host_; }
  void set_host(FormHost* h);

  const std::vector<Form*>& forms() const { return forms_; }
  Form* find_form(const std::string& name) const;
  // The program's active form; nullptr when none of its forms is.
  Form* active_form() const { return active_; }
  // Activates the shown form whose caption is `caption`; false when none.
  bool app_activate(const std::string& caption);
  // The window system saw the user activate a form's window. Activate runs
  // only when the form was not already the active form, so a return from a
  // message box or from another program runs nothing.
  void window_activated(Form& form);
  // Handles pending window events; without a host, runs the timers that are
  // due and, unless busy, the posted tasks.
  void do_events();
  // Runs `task` on the forms' thread: from the host's event loop once no
  // modal window is up and no long work holds a busy pointer (as the user
  // could act), or without a host at the next such do_events(). May be
  // called from any thread.
  void post(std::function<void()> task);
  // Runs the tasks posted so far, in order (the forms' thread).
  void run_posted();

  // A box that checks its text (TextBox::on_check) and was typed into, or
  // given a text its check must see, since its text was last taken.
  void edited(TextBox& box);
  void forget_edit(const TextBox& box);
  // Every act of the user that leaves the box asks this first: true when no
  // box waits or its text is taken; false when it was refused (the check
  // said why and the box holds the focus), and the act is dropped.
  bool check_edits();
  // The focus went to `to`: when that is a box or list (whose use runs no
  // click that would check), the box left is checked once the event is done.
  void focus_moved(Control& to);

  // Screen size in twips.
  int screen_width() const { return screen_w_; }
  int screen_height() const { return screen_h_; }
  void set_screen_size(int width, int height) {
    screen_w_ = width;
    screen_h_ = height;
  }
  // True when the place (twips) lies whole on a screen: the host's screens,
  // or without a host the screen size above.
  bool on_a_screen(const Rect& place) const;
  int twips_per_pixel_x() const { return kTwipsPerPixel; }
  int twips_per_pixel_y() const { return kTwipsPerPixel; }

  // The pointer every window of the program shows while long work is under
  // way (the latest BusyPointer's); nullopt when none is.
  std::optional<MousePointer> busy_pointer() const;

  TimerScheduler& timers() { return timers_; }
  // A canvas for a picture box: the host's, or a RecordingCanvas.
  std::unique_ptr<Canvas> make_canvas();

 private:
  friend class Form;
  friend class BusyPointer;
  void add_form(Form* f);
  void remove_form(Form* f);
  // Makes f (or nobody) the active form: Deactivate of the old one, then Activate.
  void set_active(Form* f);
  void form_gone(Form* f);

  std::string title_;
  ScriptedPrompter script_;
  Prompter* prompter_;
  FormHost* host_ = nullptr;
  std::vector<Form*> forms_;
  Form* active_ = nullptr;
  TextBox* edited_ = nullptr;
  bool checking_ = false;
  int screen_w_ = 1920 * kTwipsPerPixel;
  int screen_h_ = 1080 * kTwipsPerPixel;
  TimerScheduler timers_;
  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<MousePointer> busy_;
};

// Long work under way: while it lives, every window of the program shows the
// wait pointer (or `pointer`) in place of its own; the windows' own pointers
// come back when it goes, however the work ends. Message boxes and dialogs
// asked meanwhile show their usual pointers.
//   forms::BusyPointer busy(app());
class BusyPointer {
 public:
  explicit BusyPointer(Application& app, MousePointer pointer = MousePointer::Hourglass);
  ~BusyPointer();
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  Application& app_;
};

}  // namespace lmx::forms
