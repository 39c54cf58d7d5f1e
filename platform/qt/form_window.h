// The real window of one virtual form: a widget for each control at its
// designed place (15 twips = 1 pixel), the menu bar, and a view per control
// that mirrors the control's state and hands the user's input to it.
#pragma once

#include <QWidget>
#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "platform/forms/controls.h"
#include "platform/forms/form.h"

class QAction;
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

 private:
  forms::PictureBox* box_;
};

class FormWindow : public QWidget, public forms::ControlObserver {
 public:
  FormWindow(forms::Form& form, QtHost& host);
  ~FormWindow() override;

  forms::Form* form() const { return form_; }
  // The client area below the menu bar; controls are placed in it.
  QWidget* area() const { return area_; }
  QMenuBar* menu_bar() const { return menu_bar_; }
  QWidget* widget(const forms::Control& c) const;
  QAction* action(const forms::MenuItem& m) const;
  // The control shown by `w` or by a widget `w` sits in.
  forms::Control* control_at(QWidget* w) const;
  // Lets go of the form and its controls (the form was unloaded).
  void detach();

  // Keyboard of the focused widget (called by the host's event filter):
  // true when the key was swallowed.
  bool key_pressed(QKeyEvent* e);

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
  void build_menus();
  void sync_form();
  void layout_area();
  int menu_height() const;
  // The window's size: the form's less the frame it counts, with the menu bar.
  QSize window_size() const;
  // Centres a form that starts centred on its owner or on the screen.
  void place_at_start();
  // Where a window asked at `asked` (pixels) is shown: there when it is well
  // on a screen, else at the form's designed place, else moved onto a screen.
  QRect on_screen(QRect asked) const;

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
  QPoint shown_at_{INT_MIN, INT_MIN};  // twips
};

// The pointer the window system shows for a form's pointer and its picture.
QCursor to_cursor(forms::MousePointer p, const forms::Picture& icon);

// Key code and character of a Qt key event in the old system's terms.
int vb_key_code(int qt_key);
int vb_shift(Qt::KeyboardModifiers m);
int vb_buttons(Qt::MouseButtons b);

}  // namespace lmx::qtbind
