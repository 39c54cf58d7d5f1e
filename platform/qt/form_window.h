// The real window of one virtual form: a widget for each control at its
// designed place (15 twips = 1 pixel, less in a window shown smaller to fit
// its screen), the menu bar, and a view per control that mirrors the
// control's state and hands the user's input to it.
#pragma once

#include <QWidget>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/forms/controls.h"
#include "platform/forms/form.h"

class QAction;
class QFocusFrame;
class QMenuBar;

namespace lmx::qtbind {

class ControlView;
class QtHost;

// Draws a picture box's canvas and passes its mouse and wheel on in pixels.
class CanvasWidget : public QWidget {
 public:
  CanvasWidget(forms::PictureBox& box, QWidget* parent);
  ~CanvasWidget() override;
  forms::PictureBox* box() const { return box_; }
  // A point of the widget on the canvas's pixels (a window shown smaller
  // shows the canvas smaller).
  QPointF to_box(QPointF p) const;
  // Stops drawing the box's canvas (the widget goes, the box stays).
  void detach();
  // The box is being destroyed: only forget it.
  void forget() { box_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // A double click takes the place of the second press.
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  forms::PictureBox* box_;
};

class FormWindow : public QWidget, public forms::ControlObserver {
 public:
  FormWindow(forms::Form& form, QtHost& host);
  ~FormWindow() override;

  forms::Form* form() const { return form_; }
  QtHost& host() const { return host_; }
  // The client area below the menu bar; controls are placed in it.
  QWidget* area() const { return area_; }
  QMenuBar* menu_bar() const { return menu_bar_; }
  QWidget* widget(const forms::Control& c) const;
  QAction* action(const forms::MenuItem& m) const;
  // The control shown by `w` or by a widget `w` sits in.
  forms::Control* control_at(QWidget* w) const;
  // Lets go of the form and its controls (the form was unloaded).
  void detach();
  // Fits the window to its screen again (its frame is known once shown).
  void refit() { sync_form(); }
  // Fits the window again soon when its frame changed since the last fit.
  void refit_for_frame();
  // Shows the window at the form's place: its frame there as far as the
  // frame is known, and placed again once the window system has framed it;
  // until then its moves and sizes are the window system's.
  void show_placed();
  // Checks soon whether the shown window's frame stands where it was put.
  void settle_soon();
  // A palette whose form's place the program did not choose (its
  // StartUpPosition::WindowsDefault, until the user moves it) takes
  // QtHost::palette_place; nothing for another window.
  void place_by_default();
  // Whether place_by_default() places this window.
  bool placed_by_default() const;

  // Keyboard of the focused widget (called by the host's event filter):
  // true when the key was swallowed.
  bool key_pressed(QKeyEvent* e);
  // True while the focus moves by the keyboard (Tab).
  bool keyboard_focus() const { return keyboard_focus_; }
  // The style's focus frame round `w`, the control the keyboard moved the
  // focus to (some controls draw no focus of their own: a default button,
  // a list without a current line); none for nullptr.
  void show_focus_frame(QWidget* w);
  // The button Return presses (the focused command button, else the form's
  // default one) is the one drawn as the default button.
  bool presses_on_return(const forms::CommandButton& b) const;
  void show_return_button();

  // The window's pixels per pixel of the forms (15 twips): 1, or less for a
  // window whose designed size is larger than its screen, which shows it
  // smaller, controls and fonts alike.
  double scale() const { return scale_; }
  // A control's place in its container, in the window's pixels.
  QRect to_window_px(const forms::Rect& r) const;
  // The window's pixels as twips.
  double to_twips(double px) const { return px * forms::kTwipsPerPixel / scale_; }
  // A control's font at the window's scale; with `window` the form's, whose
  // size without a font of its own is the program's.
  QFont scaled_font(const std::optional<forms::Font>& font, bool window = false) const;

  void control_changed(forms::Control& control, forms::Change what) override;
  void control_destroyed(forms::Control& control) override;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  friend class ControlView;
  void build(forms::Container& container, QWidget* parent);
  // The first focus and the toolkit's focus chain follow the tab order.
  void follow_tab_order();
  void build_menus();
  // The keys go to the control with the focus again, not to the menu bar.
  void keys_to_focused_control();
  void sync_form();
  void layout_area();
  int menu_height() const;
  // The window's size: the form's less the frame it counts, with the menu bar.
  QSize window_size() const;
  // What the window system's frame adds round the window (a guess until the
  // window is shown).
  QSize frame_extra() const;
  // Room left at the screen's edges for the rounding of the frame.
  QSize rounding_slack() const;
  bool sizable() const;
  // The screen area the form's place lies on.
  QRect screen_area() const;
  // The scale at which the form fits its screen: a sizable form's designed
  // size, a fixed one's own size.
  double fitting_scale() const;
  // Takes the fitting scale; the controls follow when it changed.
  void update_scale();
  // A sizable form larger than its screen is sized to it (once; its Resize
  // may keep a size of its own); true when the form was resized.
  bool fit_size(const QSize& outer);
  // Centres a form that starts centred on its owner or on the screen.
  void place_at_start();
  // Where a window asked at `asked` (pixels) is shown: there when it is well
  // on a screen, else at the form's designed place, else moved onto a screen.
  QRect on_screen(QRect asked) const;
  // The window's outer place: its frame, or the frame it is expected to get.
  QRect outer_rect() const;
  void settle();
  // Moves a dialog (any window but a palette or a sizable main window) off
  // the program's windows that stay on top; true when it was moved.
  bool clear_of_on_top();
  // Keeps the window over the program's windows that stay on top.
  void over_palette();

  forms::Form* form_;
  QtHost& host_;
  QWidget* area_ = nullptr;
  QMenuBar* menu_bar_ = nullptr;
  std::vector<std::unique_ptr<ControlView>> views_;
  std::map<const forms::Control*, ControlView*> by_control_;
  std::map<const QWidget*, ControlView*> by_widget_;
  std::map<const forms::MenuItem*, QAction*> actions_;
  std::vector<QPoint> asked_pos_;
  std::vector<QSize> asked_size_;
  bool syncing_ = false;
  bool placing_ = false;
  bool fitting_ = false;
  bool keyboard_focus_ = false;
  double scale_ = 1.0;
  QFocusFrame* focus_frame_ = nullptr;
  int menu_full_ = 0;  // the menu bar's height at full size
  QPoint shown_at_{INT_MIN, INT_MIN};  // twips
  QSize shown_size_;                   // pixels
  QSize frame_used_;                   // the frame the window was fitted with
  bool settling_ = false;              // shown, not yet seen framed where put
  int settle_tries_ = 0;
};

// The pointer the window system shows for a form's pointer and its picture.
QCursor to_cursor(forms::MousePointer p, const forms::Picture& icon);

// Key code and character of a Qt key event in the old system's terms.
int vb_key_code(int qt_key);
int vb_shift(Qt::KeyboardModifiers m);
int vb_buttons(Qt::MouseButtons b);

}  // namespace lmx::qtbind
