// Shows the virtual forms as real Qt windows. One QtHost serves one
// Application: it builds each form's window at its first show, feeds the
// user's input back into the virtual controls, shows message boxes and file
// dialogs, runs modal forms in a nested event loop and drives the timers
// from the event loop.
//
//   QApplication qapp(argc, argv);
//   lmx::forms::Application app("LUMAREX6");
//   lmx::qtbind::QtHost host(app);      // before the forms draw anything
//   MainForm palette(app);
//   palette.show();
//   return qapp.exec();                  // ends when every form is unloaded
#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/prompter.h"
#include "platform/qt/held_keys.h"
#include "platform/winbus.h"

class QAbstractNativeEventFilter;
class QKeyEvent;
class QTranslator;
class QWidget;

namespace lmx::qtbind {

class FormWindow;
class QtHost;

// Message boxes and file dialogs as Qt dialogs; modal forms in a nested loop.
// LMX_TERMINAL_BOXES asks for each message box on the standard error stream
// too (forms::tell_on_terminal): "only" on a screen nobody sees, where a box
// that only tells is then not shown; any other value beside the box.
class QtPrompter : public forms::Prompter {
 public:
  explicit QtPrompter(QtHost& host) : host_(host) {}

  // Each message box is a window on the window bus while it waits (titled
  // as the box), which another program brings to the front by making it
  // the foreground window: a program without windows of its own that
  // waits for the user is then never hidden by one that waits for it.
  void set_boxes_on_bus(bool on) { boxes_on_bus_ = on; }

 protected:
  forms::MsgResult ask_message(const forms::MessageRequest& request) override;
  std::optional<std::string> ask_file(const forms::FileRequest& request) override;
  void drive_modal(forms::Form& form) override;

 private:
  QtHost& host_;
  bool boxes_on_bus_ = false;
};

class QtHost : public QObject, public forms::FormHost {
 public:
  // Becomes the application's host and prompter; takes the screen size and
  // sets the Japanese user-interface font. Needs a QApplication. What the
  // window system tells of the keys comes under X from its own events, or
  // else through `keys_told` when one is given (a test tells them).
  explicit QtHost(forms::Application& app, HeldKeys* keys_told = nullptr);
  ~QtHost() override;

  forms::Application& app() const { return app_; }
  QtPrompter& prompter() { return prompter_; }
  // The window of a loaded and shown form (nullptr otherwise).
  FormWindow* window(const forms::Form& form) const;
  // The window of the active form.
  QWidget* active_window() const;
  // The window a question is asked over: the active form's when it is shown
  // and no palette (a tool window that stays on top and is not modal: it is
  // not covered); else nullptr.
  QWidget* owner_window() const;
  // The parent of a message box or file dialog: the owner, else a shown
  // window of the program (the box stays in front of it), else nullptr.
  QWidget* dialog_parent() const;
  // Where a window of outer `size` opens with no owner shown: mid-screen on
  // the screen of the program's shown windows (other than `self`), clear of
  // them.
  QPoint free_place(const QSize& size, const QWidget* self = nullptr) const;
  // Where a window of outer `size` centred on `centre` opens: there on the
  // screen holding it, clear of the program's shown windows that stay on
  // top other than `owner` (a palette is not covered).
  QPoint centred_place(const QSize& size, const QPoint& centre, const QWidget* self,
                       const QWidget* owner) const;
  // The window system's frame round a shown window of the program; none
  // before one is framed.
  QMargins frame_seen() const;
  // The frames of the program's shown windows that stay on top, other than
  // `self`.
  QList<QRect> on_top_frames(const QWidget* self) const;
  // Whether `w` is a palette: a tool window that stays on top and is not
  // modal.
  static bool is_palette(const QWidget& w);
  // The title-bar buttons of the program's shown windows other than `self`
  // and its palettes, and with `menus` their menu bars' titles too: what
  // the dialogs, and a palette at its first place, leave free.
  QList<QRect> title_controls(const QWidget* self, bool menus) const;
  // Where a palette of outer `size` stands at the place the program did not
  // choose (its form's StartUpPosition::WindowsDefault): the top right of
  // its screen, moved left along the top edge until clear of the other
  // windows' title-bar buttons and menu titles.
  QPoint palette_place(const QSize& size, const QWidget* self) const;
  // The palettes at that place take it again (another window was shown or
  // framed).
  void place_palettes();

  // Runs when every form is unloaded; QCoreApplication::quit by default.
  std::function<void()> on_quit;

  // FormHost.
  void show(forms::Form& form) override;
  void shown(forms::Form& form) override;
  void hide(forms::Form& form) override;
  void unload(forms::Form& form) override;
  void raise(forms::Form& form) override;
  void set_topmost(forms::Form& form, bool on) override;
  void do_events() override;
  std::unique_ptr<forms::Canvas> make_canvas() override;
  void timers_changed() override;
  void quit() override;
  void posted() override;
  void busy_changed() override { show_busy(); }
  bool on_a_screen(const forms::Rect& place) const override;

  // What the user still holds of the act that led to a question ends, as the
  // question takes the mouse and the keyboard: the widget the mouse was
  // pressed on lets the press go (an arrow or track of a scroll bar stops
  // repeating; the forms see no release), and the keys held repeat into
  // nothing until a key is pressed afresh, as does a key held that answered
  // the question.
  void end_held_act();
  // True while a press is let go by end_held_act: the release is the
  // widget's alone.
  bool ending_press() const { return ending_press_; }

  // True while the window system's activation passes from one window to
  // another: the window left may not go until it has passed.
  bool activating() const { return !activations_.empty(); }

  // Modal loops wait until their form is hidden or unloaded.
  void push_modal(QEventLoop* loop) { modal_loops_.push_back(loop); }
  void pop_modal() { modal_loops_.pop_back(); }

  // While one lives the program asks the user something (a message box, a
  // file dialog, a modal form): the busy pointer gives way, and the act that
  // led to the question ends (end_held_act).
  class Asking {
   public:
    explicit Asking(QtHost& host) : host_(host) {
      ++host_.asking_;
      host_.show_busy();
      host_.end_held_act();
    }
    ~Asking() {
      --host_.asking_;
      host_.show_busy();
      // A key held that answered the question repeats into nothing.
      host_.drop_repeats_ = true;
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

   private:
    QtHost& host_;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void wake_modal_loops();
  // Runs the posted tasks, or looks again shortly while a modal window is up.
  void run_posted_when_free();
  // The application's busy pointer over every window unless the user is
  // being asked something.
  void show_busy();
  FormWindow* window_of_widget(QWidget* w) const;
  // A window of `size` centred on `centre` (on the screen of the program's
  // shown windows when none is given), clear of the shown windows other
  // than `self` and `owner`: all of them, or only those that stay on top.
  QPoint clear_place(const QSize& size, const std::optional<QPoint>& centre, const QWidget* self,
                     const QWidget* owner, bool only_on_top) const;

  // Deletes the windows of unloaded forms whose turn has come, unless an
  // activation is passing.
  void reap();
  // Notes the window system's activations as they begin and end.
  void note_activation(QObject* window, QEvent::Type type);

  forms::Application& app_;
  QtPrompter prompter_;
  std::map<const forms::Form*, FormWindow*> windows_;
  // The windows of unloaded forms, each to be deleted once its turn has
  // come (the deferred deletion posted at the unload: every handler that
  // was running then has returned) and no activation passes.
  struct Leaving {
    FormWindow* window;
    QPointer<QObject> turn;  // gone when the turn has come
  };
  std::vector<Leaving> leaving_;
  // The activations begun and not yet passed, the latest last: each begins
  // at its window's FocusAboutToChange, or at the focus coming to a window
  // from none, and ends at the window system's focusWindowChanged, the
  // latest first (an activation handles events, others pass within it).
  struct Activation {
    bool entered = false;  // the window it brings the focus to was told
  };
  std::vector<Activation> activations_;
  QTimer timer_;
  std::vector<QEventLoop*> modal_loops_;
  std::unique_ptr<QTranslator> translator_;
  int asking_ = 0;
  std::optional<forms::MousePointer> shown_busy_;
  QPointer<QWidget> pressed_;  // the widget a mouse button is held on
  Qt::MouseButton pressed_button_ = Qt::NoButton;
  bool ending_press_ = false;
  // Whether a key event repeats a key held down, not a press afresh or a key
  // let go; notes what it needs of each key event. What the window system
  // told of the key decides; for a key it did not tell of (no X, a key sent
  // by the program itself), a key counts as held from its press until it is
  // let go or another program takes the keyboard.
  bool key_is_repeat(const QKeyEvent& key);
  bool key_is_repeat_untold(const QKeyEvent& key);
  // Without the window system's word: the longest wait between a key's
  // press and its next repeat (the repeat delay) that counts it as still
  // held.
  static constexpr quint64 kRepeatGapMs = 1000;
  HeldKeys* held_keys_ = nullptr;  // null when nothing tells the keys
  std::unique_ptr<HeldKeys> x_held_keys_;
  std::unique_ptr<QAbstractNativeEventFilter> x_keys_;

  bool drop_repeats_ = false;  // keys held at a question repeat into nothing
  int held_key_ = 0;           // the key last pressed and not let go, and when
  quint64 held_at_ = 0;
  int released_key_ = 0;       // the last key let go, and when
  quint64 released_at_ = 0;
  bool released_held_ = false;  // it was the key held
};

// Puts the shown window of `form` on the window bus, titled as it, while
// the host returned lives: another program brings it to the front by making
// it the foreground window. Null without a bus, or when it is not shown.
std::unique_ptr<winbus::BusHost> put_on_bus(QtHost& host, const forms::Form& form);

}  // namespace lmx::qtbind
