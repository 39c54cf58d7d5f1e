#include "platform/qt/form_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusFrame>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOption>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

#include "platform/forms/application.h"
#include "platform/pictures.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/raster_canvas.h"
#include "platform/text.h"
#include "platform/qt/screen_place.h"

namespace lmx::qtbind {

using namespace lmx::forms;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// A scroll bar whose Min exceeds its Max is shown on negated values.
int scroll_sign(const ScrollBar& s) { return s.min() > s.max() ? -1 : 1; }

QPixmap to_pixmap(const Picture& p) {
  if (!p.file.empty()) {
    QPixmap px(qs(p.file));
    if (!px.isNull()) return px;
  }
  if (p.fill) {
    QPixmap px(std::max(1, p.width), std::max(1, p.height));
    px.fill(to_qcolor(*p.fill));
    QPainter g(&px);
    g.setPen(QColor(96, 96, 96));
    g.drawRect(0, 0, px.width() - 1, px.height() - 1);
    return px;
  }
  return {};
}

// A button's picture with its caption centred below it, as one picture.
QPixmap picture_over_caption(const QPixmap& px, const QString& caption, const QWidget& w) {
  const QFontMetrics fm(w.font());
  QPixmap out(std::max(px.width(), fm.horizontalAdvance(caption)), px.height() + fm.height());
  out.fill(Qt::transparent);
  QPainter g(&out);
  g.drawPixmap((out.width() - px.width()) / 2, 0, px);
  g.setFont(w.font());
  g.setPen(w.palette().color(QPalette::ButtonText));
  g.drawText(QRect(0, px.height(), out.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, caption);
  return out;
}

// Whether a picture of `size` shows whole on the button `w`.
bool fits_button(const QSize& size, const QPushButton& w) {
  QStyleOptionButton opt;
  opt.initFrom(&w);
  opt.rect = QRect(QPoint(0, 0), w.size());
  const QRect room = w.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &w);
  return size.width() <= room.width() && size.height() <= room.height();
}

// The hot spot a cursor picture's XPM file gives, if any.
std::optional<std::pair<int, int>> cursor_hot_spot(const Picture& icon) {
  std::string xpm;
  if (!icon.file.ends_with(".xpm") || !text::read_bytes(icon.file, xpm)) return std::nullopt;
  return pictures::xpm_hot_spot(xpm);
}

Qt::Alignment to_align(Alignment a) {
  switch (a) {
    case Alignment::Right: return Qt::AlignRight;
    case Alignment::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

QRect to_px(const Rect& r) {
  return QRect(twips_to_px(r.left), twips_to_px(r.top), twips_to_px(r.width), twips_to_px(r.height));
}

// Only what the font sets: the rest comes from the form (or the system).
QFont to_qfont(const std::optional<Font>& font) {
  QFont f;
  if (!font) return f;
  if (!font->name.empty()) f.setFamily(qs(font->name));
  // Points at 96 dots per inch, as the twips are laid out.
  if (font->size > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(font->size * 4 / 3))));
  if (font->bold) f.setBold(true);
  if (font->underline) f.setUnderline(true);
  return f;
}

// The caption a button or label shows: "&" marks the access key, as in Qt.
QString caption_text(const std::string& s) { return qs(s); }

template <class T>
void set_items(T* w, const std::vector<std::string>& items) {
  QStringList now;
  for (int i = 0; i < w->count(); ++i) {
    if constexpr (std::is_same_v<T, QListWidget>)
      now << w->item(i)->text();
    else
      now << w->itemText(i);
  }
  QStringList want;
  for (const auto& s : items) want << qs(s);
  if (now == want) return;
  w->clear();
  w->addItems(want);
}

}  // namespace

QCursor to_cursor(MousePointer p, const Picture& icon) {
  switch (p) {
    case MousePointer::Arrow: return Qt::ArrowCursor;
    case MousePointer::Cross: return Qt::CrossCursor;
    case MousePointer::IBeam: return Qt::IBeamCursor;
    case MousePointer::SizeAll: return Qt::SizeAllCursor;
    case MousePointer::SizeNESW: return Qt::SizeBDiagCursor;
    case MousePointer::SizeNS: return Qt::SizeVerCursor;
    case MousePointer::SizeNWSE: return Qt::SizeFDiagCursor;
    case MousePointer::SizeWE: return Qt::SizeHorCursor;
    case MousePointer::UpArrow: return Qt::UpArrowCursor;
    case MousePointer::Hourglass: return Qt::WaitCursor;
    case MousePointer::NoDrop: return Qt::ForbiddenCursor;
    case MousePointer::ArrowHourglass: return Qt::BusyCursor;
    case MousePointer::ArrowQuestion: return Qt::WhatsThisCursor;
    case MousePointer::Hand: return Qt::PointingHandCursor;
    case MousePointer::Custom: {
      QPixmap px = to_pixmap(icon);
      if (px.isNull()) return Qt::CrossCursor;
      const auto hot = cursor_hot_spot(icon);
      return hot ? QCursor(px, hot->first, hot->second) : QCursor(px, px.width() / 2, px.height() / 2);
    }
    default: return Qt::ArrowCursor;
  }
}

int vb_key_code(int k) {
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return kKeyF1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return kKeyBack;
    case Qt::Key_Tab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyReturn;
    case Qt::Key_Shift: return kKeyShift;
    case Qt::Key_Control: return kKeyControl;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Delete: return kKeyDelete;
    default: return 0;
  }
}

int vb_shift(Qt::KeyboardModifiers m) {
  int s = 0;
  if (m & Qt::ShiftModifier) s |= kShiftMask;
  if (m & Qt::ControlModifier) s |= kCtrlMask;
  if (m & Qt::AltModifier) s |= kAltMask;
  return s;
}

int vb_buttons(Qt::MouseButtons b) {
  int v = 0;
  if (b & Qt::LeftButton) v |= kLeftButton;
  if (b & Qt::RightButton) v |= kRightButton;
  if (b & Qt::MiddleButton) v |= kMiddleButton;
  return v;
}

// ---- ControlView: one control's widget (or menu action) ----

class ControlView : public QObject, public ControlObserver {
 public:
  ControlView(FormWindow& win, Control& c) : win_(win), c_(&c) {}
  ~ControlView() override { detach(); }

  Control* control() const { return c_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(c_);
  }
  QWidget* widget() const { return w_; }
  QAction* action() const { return a_; }
  void set_widget(QWidget* w) {
    w_ = w;
    if (w_ && c_->kind() != ControlKind::PictureBox) w_->installEventFilter(this);
  }
  void set_action(QAction* a) { a_ = a; }
  void detach() {
    if (c_) c_->set_observer(nullptr);
    c_ = nullptr;
    if (auto* cw = dynamic_cast<CanvasWidget*>(w_)) cw->detach();
  }
  bool syncing() const { return syncing_; }
  // True while an input method composes in the widget: its preedit, and
  // the selection it replaces, are not the control's text until it ends.
  // Asked of the widget each time: a preedit ends also where no input
  // method's event says so (Qt ends it itself when the caret is clicked
  // elsewhere).
  bool composing() const;
  // Whether a change of the widget's text is the user's edit: not the
  // program's own, nor a preedit's or what an input method's event brings
  // (taken once the event is handled).
  bool user_edits() const { return !syncing_ && !in_input_ && !composing(); }
  // Watches the widget an input method writes into (a list's edit).
  void watch_input(QWidget* w) { w->installEventFilter(this); }

  void control_changed(Control&, Change what) override { sync(what); }
  void control_destroyed(Control&) override {
    c_ = nullptr;
    if (auto* cw = dynamic_cast<CanvasWidget*>(w_)) cw->forget();
  }

  void sync(Change what = Change::All);

 protected:
  // The mouse on a control other than a picture box: its MouseDown, Move, Up
  // in twips. Passive widgets keep the press from reaching their container.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!c_) return false;
    if (watched == editor()) {
      if (e->type() == QEvent::InputMethod) {
        // A locked box takes no text of an input method's but what ends a
        // preedit begun before the lock (an input method may commit what it
        // still holds as the lock comes).
        if (!composing() && c_->kind() == ControlKind::TextBox && as<TextBox>()->locked()) return true;
        // What the program set during a preedit wins over that preedit alone:
        // an event that commits it and begins the next is taken as two, the
        // program's text applied between them.
        auto* im = static_cast<QInputMethodEvent*>(e);
        if (held_ && !im->preeditString().isEmpty() &&
            (!im->commitString().isEmpty() || im->replacementLength() > 0)) {
          QInputMethodEvent commit;
          commit.setCommitString(im->commitString(), im->replacementStart(), im->replacementLength());
          input_method(watched, &commit);
          QInputMethodEvent next(im->preeditString(), im->attributes());
          input_method(watched, &next);
          return true;
        }
        input_method(watched, e);
        return true;
      }
      // What the program set during a preedit waits for its end, however
      // it ends: looked at again after each event of the widget.
      if (held_ && !settle_posted_) {
        settle_posted_ = true;
        QTimer::singleShot(0, this, [this] {
          settle_posted_ = false;
          if (held_ && !composing()) preedit_ended();
        });
      }
    }
    if (watched != w_) return false;
    auto type = e->type();
    if (type == QEvent::FocusIn) {
      const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
      win_.show_focus_frame(why == Qt::TabFocusReason || why == Qt::BacktabFocusReason ? w_ : nullptr);
      if (!c_->has_focus()) c_->set_focus();
      return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
      return false;
    if (win_.host_.ending_press()) return false;  // the widget's own
    auto* me = static_cast<QMouseEvent*>(e);
    float x = static_cast<float>(win_.to_twips(me->position().x()));
    float y = static_cast<float>(win_.to_twips(me->position().y()));
    int shift = vb_shift(me->modifiers());
    Control* c = c_;
    if (type == QEvent::MouseButtonPress)
      c->mouse_down(vb_buttons(me->button()), shift, x, y);
    else if (type == QEvent::MouseButtonRelease)
      c->mouse_up(vb_buttons(me->button()), shift, x, y);
    else
      c->mouse_move(vb_buttons(me->buttons()), shift, x, y);
    auto k = c->kind();
    return k == ControlKind::Label || k == ControlKind::Image || k == ControlKind::Frame;
  }

 private:
  void sync_common(Change what);
  void sync_kind();
  void sync_menu();
  void rebuild_toolbar(QToolBar* bar);

  // The widget an input method writes into: a combo's edit, else the
  // widget itself.
  QWidget* editor() const {
    if (auto* cb = qobject_cast<QComboBox*>(w_)) return cb->lineEdit();
    return w_;
  }
  // Handled here, so what the widget changes meanwhile is known as the
  // input method's; once no preedit is left the control takes it.
  void input_method(QObject* editor, QEvent* e) {
    in_input_ = true;
    editor->event(e);
    in_input_ = false;
    if (!composing()) preedit_ended();
  }
  // The program set the control during a preedit (`text`: its text too).
  void hold(bool text) {
    held_ = true;
    held_text_ = held_text_ || text;
  }
  // No preedit is left: what the program set meanwhile is applied, its text
  // winning over the commit; else the control takes what the user committed.
  void preedit_ended() {
    const bool held = std::exchange(held_, false);
    if (!std::exchange(held_text_, false)) take_edit();
    if (held) sync(Change::All);
  }

  // The widget's text as the user's edit, when it is not the control's.
  void take_edit() {
    if (!c_ || composing()) return;
    if (auto* e = dynamic_cast<QLineEdit*>(w_)) {
      if (e->text() != QString::fromStdString(as<TextBox>()->text()))
        as<TextBox>()->user_edit(e->text().toStdString(), e->cursorPosition());
    } else if (auto* p = dynamic_cast<QPlainTextEdit*>(w_)) {
      if (p->toPlainText() != QString::fromStdString(as<TextBox>()->text()))
        as<TextBox>()->user_edit(p->toPlainText().toStdString(), p->textCursor().position());
    } else if (auto* cb = dynamic_cast<QComboBox*>(w_); cb && cb->lineEdit()) {
      if (cb->lineEdit()->text() != QString::fromStdString(as<ComboBox>()->text()))
        as<ComboBox>()->set_text(cb->lineEdit()->text().toStdString());
    }
  }

  FormWindow& win_;
  Control* c_;
  QWidget* w_ = nullptr;
  QAction* a_ = nullptr;
  bool syncing_ = false;
  bool in_input_ = false;  // an input method's event is being handled
  bool held_ = false;      // the program set the control during a preedit
  bool held_text_ = false;  // its text among what it set
  bool settle_posted_ = false;
};

bool ControlView::composing() const {
  QWidget* e = editor();
  if (auto* p = qobject_cast<QPlainTextEdit*>(e)) {
    const QTextLayout* layout = p->textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
  }
  // The place past the end of what the one-line box shows counts the preedit.
  if (auto* l = qobject_cast<QLineEdit*>(e))
    return l->cursorPositionAt(QPoint(1 << 20, l->height() / 2)) > l->text().size();
  return false;
}

void ControlView::sync(Change what) {
  if (!c_ || syncing_) return;
  syncing_ = true;
  if (a_) {
    sync_menu();
  } else if (w_) {
    sync_common(what);
    sync_kind();
  }
  syncing_ = false;
}

void ControlView::sync_common(Change what) {
  Control& c = *c_;
  QRect g = win_.to_window_px(c.place());
  if (c.kind() == ControlKind::Toolbar && static_cast<Toolbar&>(c).align_top() && w_->parentWidget())
    g = QRect(0, 0, w_->parentWidget()->width(), g.height());
  if (w_->geometry() != g) w_->setGeometry(g);
  if (w_->isVisibleTo(w_->parentWidget()) != c.visible()) w_->setVisible(c.visible());
  w_->setEnabled(c.enabled());
  w_->setToolTip(qs(c.tool_tip()));
  if (what == Change::All || what == Change::Colors) {
    // Every role explicit: a container's colours do not pass to its controls.
    QPalette pal = QApplication::palette(w_);
    pal.setResolveMask(~QPalette::ResolveMask(0));
    bool custom = false;
    if (c.back_color()) {
      QColor bc = to_qcolor(*c.back_color());
      for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, bc);
      custom = true;
    }
    if (c.fore_color()) {
      QColor fc = to_qcolor(*c.fore_color());
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, fc);
      custom = true;
    }
    w_->setPalette(pal);
    auto k = c.kind();
    w_->setAutoFillBackground(custom && (k == ControlKind::Label || k == ControlKind::Frame ||
                                         k == ControlKind::CheckBox || k == ControlKind::OptionButton));
  }
  if (what == Change::All || what == Change::Font) w_->setFont(win_.scaled_font(c.font()));
  if (c.mouse_pointer() == MousePointer::Default)
    w_->unsetCursor();
  else
    w_->setCursor(to_cursor(c.mouse_pointer(), c.mouse_icon()));
  if (what == Change::Focus && c.has_focus() && !w_->hasFocus())
    w_->setFocus(win_.keyboard_focus() ? Qt::TabFocusReason : Qt::OtherFocusReason);
  if (what == Change::Focus) win_.show_return_button();
}

void ControlView::sync_kind() {
  switch (c_->kind()) {
    case ControlKind::CommandButton: {
      auto& b = *as<CommandButton>();
      auto* w = static_cast<QPushButton*>(w_);
      QPixmap px = to_pixmap(b.picture());
      // A graphical button shows its picture above its caption; the picture
      // alone, with the caption heading its tip, when both do not fit it.
      const bool stacked = !px.isNull() && b.style() == ButtonStyle::Graphical && !b.caption().empty() &&
                           b.caption().find('&') == std::string::npos;
      if (stacked) {
        const QPixmap both = picture_over_caption(px, qs(b.caption()), *w);
        if (fits_button(both.size(), *w)) {
          px = both;
        } else {
          const QString tip = qs(b.tool_tip());
          w->setToolTip(tip.isEmpty() ? qs(b.caption()) : qs(b.caption()) + "\n" + tip);
        }
      }
      w->setText(stacked ? QString() : caption_text(b.caption()));
      w->setAccessibleName(stacked ? qs(b.caption()) : QString());
      w->setIcon(px.isNull() ? QIcon() : QIcon(px));
      if (!px.isNull()) w->setIconSize(px.size());
      w->setDefault(win_.presses_on_return(b));
      break;
    }
    case ControlKind::OptionButton: {
      auto& o = *as<OptionButton>();
      auto* w = static_cast<QAbstractButton*>(w_);
      w->setText(caption_text(o.caption()));
      QPixmap px = to_pixmap(o.picture());
      w->setIcon(px.isNull() ? QIcon() : QIcon(px));
      w->setChecked(o.value());
      break;
    }
    case ControlKind::CheckBox: {
      auto& o = *as<CheckBox>();
      w_->setProperty("text", caption_text(o.caption()));
      if (auto* box = dynamic_cast<QCheckBox*>(w_)) {
        box->setCheckState(o.value() == 1 ? Qt::Checked : o.value() == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
      } else {
        auto* b = static_cast<QAbstractButton*>(w_);
        QPixmap px = to_pixmap(o.picture());
        b->setIcon(px.isNull() ? QIcon() : QIcon(px));
        b->setChecked(o.value() != 0);
      }
      break;
    }
    case ControlKind::TextBox: {
      auto& t = *as<TextBox>();
      if (composing()) {
        // The text, caret and lock wait until the preedit ends.
        auto* e = dynamic_cast<QLineEdit*>(w_);
        auto* p = dynamic_cast<QPlainTextEdit*>(w_);
        hold(qs(t.text()) != (e ? e->text() : p ? p->toPlainText() : qs(t.text())));
      } else if (auto* e = dynamic_cast<QLineEdit*>(w_)) {
        if (e->text() != qs(t.text())) e->setText(qs(t.text()));
        e->setReadOnly(t.locked());
        e->setAlignment(to_align(t.alignment()) | Qt::AlignVCenter);
        if (t.sel_length() > 0)
          e->setSelection(t.sel_start(), t.sel_length());
        else if (e->cursorPosition() != t.sel_start() || e->hasSelectedText())
          e->setCursorPosition(t.sel_start());
      } else if (auto* p = dynamic_cast<QPlainTextEdit*>(w_)) {
        if (p->toPlainText() != qs(t.text())) p->setPlainText(qs(t.text()));
        p->setReadOnly(t.locked());
      }
      break;
    }
    case ControlKind::Label: {
      auto& l = *as<Label>();
      auto* w = static_cast<QLabel*>(w_);
      w->setText(caption_text(l.caption()));
      w->setAlignment(to_align(l.alignment()) | Qt::AlignTop);
      w->setFrameShape(l.border() ? QFrame::Box : QFrame::NoFrame);
      break;
    }
    case ControlKind::Frame:
      if (auto* g = dynamic_cast<QGroupBox*>(w_)) g->setTitle(caption_text(c_->caption()));
      break;
    case ControlKind::PictureBox:
      w_->update();
      break;
    case ControlKind::Image: {
      auto& i = *as<Image>();
      auto* w = static_cast<QLabel*>(w_);
      w->setScaledContents(i.stretch());
      w->setPixmap(to_pixmap(i.picture()));
      break;
    }
    case ControlKind::VScrollBar:
    case ControlKind::HScrollBar: {
      auto& s = *as<ScrollBar>();
      auto* w = static_cast<QScrollBar*>(w_);
      // The bar shows Min at its top (left) end even when Min > Max; a
      // reversed bar runs on negated values so its arrows step toward Min
      // and Max as they point.
      const int sign = scroll_sign(s);
      w->setRange(sign * s.min(), sign * s.max());
      w->setSingleStep(std::max(1, s.small_change()));
      w->setPageStep(std::max(1, s.large_change()));
      w->setValue(sign * s.value());
      break;
    }
    case ControlKind::ListBox:
    case ControlKind::FileListBox: {
      auto& l = *as<ListControl>();
      auto* w = static_cast<QListWidget*>(w_);
      set_items(w, l.items());
      w->setCurrentRow(l.list_index());
      break;
    }
    case ControlKind::ComboBox: {
      auto& cb = *as<ComboBox>();
      auto* w = static_cast<QComboBox*>(w_);
      if (composing()) {
        // The list and the edit's text wait until the preedit ends.
        hold(w->currentText() != qs(cb.text()));
        break;
      }
      set_items(w, cb.items());
      w->setCurrentIndex(cb.list_index());
      if (w->isEditable() && w->currentText() != qs(cb.text())) w->setEditText(qs(cb.text()));
      break;
    }
    case ControlKind::ImageCombo: {
      auto& ic = *as<ImageCombo>();
      auto* w = static_cast<QComboBox*>(w_);
      w->clear();
      for (int i = 1; i <= ic.item_count(); ++i) {
        const auto& it = ic.item(i);
        QPixmap px;
        if (ic.image_list() && it.image >= 1 && it.image <= ic.image_list()->count())
          px = to_pixmap(ic.image_list()->image(it.image).picture);
        w->addItem(px.isNull() ? QIcon() : QIcon(px), qs(it.text));
      }
      w->setCurrentIndex(ic.selected() - 1);
      break;
    }
    case ControlKind::Toolbar:
      rebuild_toolbar(static_cast<QToolBar*>(w_));
      break;
    case ControlKind::TabStrip: {
      auto& t = *as<TabStrip>();
      auto* w = static_cast<QTabBar*>(w_);
      while (w->count() > t.tab_count()) w->removeTab(w->count() - 1);
      for (int i = 1; i <= t.tab_count(); ++i) {
        if (w->count() < i) w->addTab(QString());
        w->setTabText(i - 1, caption_text(t.tab(i).caption));
        w->setTabToolTip(i - 1, qs(t.tab(i).tool_tip));
      }
      w->setCurrentIndex(t.selected() - 1);
      break;
    }
    case ControlKind::ProgressBar: {
      auto& p = *as<ProgressBar>();
      auto* w = static_cast<QProgressBar*>(w_);
      w->setRange(static_cast<int>(p.min()), static_cast<int>(p.max()));
      w->setValue(static_cast<int>(p.value()));
      break;
    }
    case ControlKind::DriveListBox: {
      auto& d = *as<DriveListBox>();
      auto* w = static_cast<QComboBox*>(w_);
      set_items(w, d.drives());
      w->setCurrentText(qs(d.drive()));
      break;
    }
    case ControlKind::DirListBox: {
      auto& d = *as<DirListBox>();
      auto* w = static_cast<QListWidget*>(w_);
      std::vector<std::string> shown;
      int current = -1;
      for (const auto& e : d.entries()) {
        if (e.current) current = static_cast<int>(shown.size());
        shown.push_back(std::string(2 * e.depth, ' ') + (e.current ? "▾ " : "▸ ") + e.name);
      }
      set_items(w, shown);
      w->setCurrentRow(current);
      break;
    }
    default:
      break;
  }
}

void ControlView::rebuild_toolbar(QToolBar* bar) {
  auto& t = *as<Toolbar>();
  // The buttons' keys and styles make the bar; state changes only update it.
  QStringList shape;
  for (int i = 1; i <= t.button_count(); ++i)
    shape << qs(t.button(i).key) + "/" + QString::number(static_cast<int>(t.button(i).style));
  if (shape != bar->property("lmx_shape").toStringList()) {
    for (QAction* a : bar->actions()) {
      bar->removeAction(a);
      a->deleteLater();
    }
    for (int i = 1; i <= t.button_count(); ++i) {
      const ToolbarButton& b = t.button(i);
      if (b.style == ToolbarButtonStyle::Separator || b.style == ToolbarButtonStyle::Placeholder) {
        bar->addSeparator();
        continue;
      }
      QAction* a = bar->addAction(QString());
      a->setObjectName(qs(b.key));
      std::string key = b.key;
      QObject::connect(a, &QAction::triggered, bar, [this, key] {
        if (!c_ || syncing_) return;
        as<Toolbar>()->user_click(key);
        sync(Change::Items);
      });
    }
    bar->setProperty("lmx_shape", shape);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  }
  QList<QAction*> actions = bar->actions();
  for (int i = 1; i <= t.button_count() && i <= actions.size(); ++i) {
    const ToolbarButton& b = t.button(i);
    QAction* a = actions[i - 1];
    a->setVisible(b.visible);
    if (b.style == ToolbarButtonStyle::Separator || b.style == ToolbarButtonStyle::Placeholder) continue;
    QPixmap px;
    if (t.image_list() && b.image >= 1 && b.image <= t.image_list()->count())
      px = to_pixmap(t.image_list()->image(b.image).picture);
    a->setIcon(px.isNull() ? QIcon() : QIcon(px));
    a->setText(qs(b.caption));
    a->setToolTip(qs(b.tool_tip.empty() ? b.caption : b.tool_tip));
    a->setCheckable(b.style != ToolbarButtonStyle::Default);
    a->setChecked(b.value != 0);
    a->setEnabled(b.enabled);
  }
}

void ControlView::sync_menu() {
  auto& m = *as<MenuItem>();
  a_->setVisible(m.visible());
  a_->setEnabled(m.enabled());
  if (!m.separator()) {
    a_->setText(caption_text(m.caption()));
    a_->setCheckable(m.checked());
    a_->setChecked(m.checked());
    if (!m.shortcut().empty()) a_->setShortcut(QKeySequence(qs(m.shortcut().text())));
  }
}

// ---- CanvasWidget ----

CanvasWidget::CanvasWidget(PictureBox& box, QWidget* parent) : QWidget(parent), box_(&box) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  box.canvas().on_update = [this] { update(); };
}

CanvasWidget::~CanvasWidget() { detach(); }

void CanvasWidget::detach() {
  if (box_ && box_->has_canvas()) box_->canvas().on_update = nullptr;
  box_ = nullptr;
}

QPointF CanvasWidget::to_box(QPointF p) const {
  if (!box_ || width() <= 0 || height() <= 0) return p;
  return {p.x() * box_->pixel_width() / width(), p.y() * box_->pixel_height() / height()};
}

void CanvasWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!box_) return;
  // The canvas keeps its pixels; a window shown smaller shows them smaller.
  const QSize full(box_->pixel_width(), box_->pixel_height());
  if (!full.isEmpty() && full != size()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(double(width()) / full.width(), double(height()) / full.height());
  }
  auto* raster = dynamic_cast<RasterCanvas*>(&box_->canvas());
  if (raster && !raster->image().isNull()) {
    p.drawImage(0, 0, raster->image());
  } else {
    p.fillRect(QRect(QPoint(0, 0), full), to_qcolor(box_->canvas().back_color()));
  }
  QPixmap px = to_pixmap(box_->picture());
  if (!px.isNull()) p.drawPixmap(0, 0, px);
  if (raster && !raster->overlay().isNull()) p.drawImage(0, 0, raster->overlay());
}

// Reached by Tab, the box shows the window's focus frame as the other
// controls do; any other focus moves the frame away from where it was.
void CanvasWidget::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  const bool by_tab = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  if (auto* win = dynamic_cast<FormWindow*>(window())) win->show_focus_frame(by_tab ? this : nullptr);
}

void CanvasWidget::mousePressEvent(QMouseEvent* e) {
  if (box_) {
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) setFocus(Qt::MouseFocusReason);
    const QPointF at = to_box(e->position());
    box_->pixel_mouse_down(vb_buttons(e->button()), vb_shift(e->modifiers()), at.x(), at.y());
  }
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!box_) return;
  const QPointF at = to_box(e->position());
  box_->pixel_mouse_move(vb_buttons(e->buttons()), vb_shift(e->modifiers()), at.x(), at.y());
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* e) {
  auto* win = dynamic_cast<FormWindow*>(window());
  if (!box_ || (win && win->host().ending_press())) return;
  const QPointF at = to_box(e->position());
  box_->pixel_mouse_up(vb_buttons(e->button()), vb_shift(e->modifiers()), at.x(), at.y());
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent*) {
  if (box_) box_->pixel_dbl_click();
}

void CanvasWidget::wheelEvent(QWheelEvent* e) {
  if (!box_) return;
  const QPointF at = to_box(e->position());
  box_->pixel_wheel(e->angleDelta().y(), vb_shift(e->modifiers()), at.x(), at.y());
  e->accept();
}

// ---- FormWindow ----

FormWindow::FormWindow(Form& form, QtHost& host) : QWidget(nullptr), form_(&form), host_(host) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  Qt::WindowFlags flags = Qt::Window;
  switch (form.border_style()) {
    case BorderStyle::FixedToolWindow:
    case BorderStyle::SizableToolWindow: flags = Qt::Tool; break;
    case BorderStyle::FixedDialog: flags = Qt::Dialog; break;
    case BorderStyle::None: flags = Qt::Window | Qt::FramelessWindowHint; break;
    default: break;
  }
  if (!form.control_box()) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  } else if (!form.min_button() || !form.max_button()) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.min_button()) flags |= Qt::WindowMinimizeButtonHint;
    if (form.max_button()) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (form.topmost()) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  if (form.modal()) setWindowModality(Qt::ApplicationModal);

  area_ = new QWidget(this);
  if (!form.menu_bar().empty()) {
    menu_bar_ = new QMenuBar(this);
    build_menus();
  }
  form.set_observer(this);
  menu_full_ = menu_height();
  scale_ = fitting_scale();
  build(form, area_);
  follow_tab_order();
  for (auto& v : views_) v->sync();

  place_at_start();
  sync_form();
}

FormWindow::~FormWindow() { detach(); }

void FormWindow::place_at_start() {
  StartUpPosition start = form_->start_up_position();
  if (start != StartUpPosition::CenterScreen && start != StartUpPosition::CenterOwner) return;
  const QList<QRect> screens = screen_areas();
  const QWidget* owner_win = host_.owner_window();
  QRect g(QPoint(0, 0), window_size() + frame_extra());
  if (screens.isEmpty()) {
    const Application& app = host_.app();
    g.moveCenter(QRect(0, 0, twips_to_px(app.screen_width()), twips_to_px(app.screen_height())).center());
  } else if (owner_win && owner_win != this) {
    const QRect around = frame_rect(*owner_win);
    const QRect screen = screen_of(around, screens);
    g.moveTopLeft(host_.centred_place(
        g.size(), start == StartUpPosition::CenterOwner ? around.center() : screen.center(), this, owner_win));
  } else {
    // No owner shown: mid-screen, clear of the program's windows.
    g.moveTopLeft(host_.free_place(g.size(), this));
  }
  form_->moved_by_user(px_to_twips(g.x()), px_to_twips(g.y()));
}

QRect FormWindow::on_screen(QRect asked) const {
  // The frame around the client area counts.
  asked.setSize(asked.size() + frame_extra());
  const QList<QRect> screens = screen_areas();
  if (screens.isEmpty()) return asked;
  if (!well_placed(asked, screens)) {
    QRect designed = to_px(form_->design_place());
    designed.setSize(asked.size());
    if (well_placed(designed, screens)) asked = designed;
  }
  return fit_on(asked, screen_of(asked, screens));
}

QSize FormWindow::frame_extra() const {
  const QSize seen = frame_rect(*this).size() - size();
  if (isVisible() && seen.width() > 0 && seen.height() > 0) return seen;
  const QMargins m = host_.frame_seen();
  return QSize(m.left() + m.right(), m.top() + m.bottom());
}

QRect FormWindow::screen_area() const {
  const QList<QRect> screens = screen_areas();
  if (screens.isEmpty()) return {};
  return screen_of(QRect(QPoint(twips_to_px(form_->left()), twips_to_px(form_->top())), window_size()), screens);
}

QSize FormWindow::rounding_slack() const {
  // At a fractional scale the frame's edges are rounded to whole pixels one
  // by one: a window that fits exactly may lie a pixel past the screen.
  const double ratio = devicePixelRatioF();
  return ratio == std::floor(ratio) ? QSize(0, 0) : QSize(1, 1);
}

bool FormWindow::sizable() const {
  return form_->border_style() == BorderStyle::Sizable || form_->border_style() == BorderStyle::SizableToolWindow;
}

double FormWindow::fitting_scale() const {
  if (form_->window_state() != WindowState::Normal) return scale_;
  const Rect& base = sizable() ? form_->design_place() : form_->place();
  const double w = double(base.width - form_->frame_width()) / kTwipsPerPixel;
  const double h = double(base.height - form_->frame_height()) / kTwipsPerPixel;
  const QRect screen = screen_area();
  if (screen.isEmpty() || w <= 0 || h <= 0) return 1.0;
  // The menu bar at full size: it shrinks less than the font.
  const QSize room = screen.size() - frame_extra() - rounding_slack() - QSize(0, menu_full_);
  return std::clamp(std::min(room.width() / w, room.height() / h), kSmallestScale, 1.0);
}

void FormWindow::update_scale() {
  const double s = fitting_scale();
  if (s == scale_) return;
  scale_ = s;
  for (auto& v : views_) v->sync();
}

bool FormWindow::fit_size(const QSize& size) {
  if (fitting_ || !sizable() || form_->window_state() != WindowState::Normal) return false;
  const QRect screen = screen_area();
  if (screen.isEmpty()) return false;
  const QSize want = size.boundedTo(screen.size() - frame_extra() - rounding_slack());
  if (want == size) return false;
  fitting_ = true;
  form_->resized_by_user(static_cast<int>(std::lround(to_twips(want.width()))) + form_->frame_width(),
                         static_cast<int>(std::lround(to_twips(want.height() - menu_height()))) +
                             form_->frame_height());
  fitting_ = false;
  return true;
}

QRect FormWindow::to_window_px(const Rect& r) const {
  if (scale_ >= 1.0) return to_px(r);
  // Edges rounded one by one: controls that meet still meet, none overlap.
  const auto at = [this](int twips) { return static_cast<int>(std::lround(twips * scale_ / kTwipsPerPixel)); };
  const int left = at(r.left), top = at(r.top);
  return QRect(left, top, at(r.left + r.width) - left, at(r.top + r.height) - top);
}

QFont FormWindow::scaled_font(const std::optional<Font>& font, bool window) const {
  QFont f = to_qfont(font);
  if (scale_ >= 1.0) return f;
  double px = 0;  // the size the font has at full scale
  if (font && font->size > 0) {
    px = font->size * 4 / 3;
  } else if (window) {
    const QFont base = QApplication::font();
    px = base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF() * 4 / 3;
  }
  if (px > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale_))));
  return f;
}

void FormWindow::show_focus_frame(QWidget* w) {
  if (!w && !focus_frame_) return;
  if (!focus_frame_) focus_frame_ = new QFocusFrame(this);
  focus_frame_->setWidget(w);
}

bool FormWindow::presses_on_return(const CommandButton& b) const {
  const Control* focused = form_ ? form_->focused() : nullptr;
  if (focused && focused->kind() == ControlKind::CommandButton) return focused == &b;
  return b.is_default();
}

void FormWindow::show_return_button() {
  for (auto& v : views_) {
    Control* c = v->control();
    if (!c || c->kind() != ControlKind::CommandButton) continue;
    if (auto* b = qobject_cast<QPushButton*>(v->widget())) b->setDefault(presses_on_return(*v->as<CommandButton>()));
  }
}

void FormWindow::follow_tab_order() {
  if (!form_) return;
  std::vector<Control*> order = form_->controls();
  std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) { return a->tab_index() < b->tab_index(); });
  QWidget* before = nullptr;
  for (Control* c : order) {
    QWidget* w = widget(*c);
    if (!w || w->focusPolicy() == Qt::NoFocus) continue;
    if (before) QWidget::setTabOrder(before, w);
    before = w;
  }
}

void FormWindow::detach() {
  for (auto& v : views_) v->detach();
  if (form_) form_->set_observer(nullptr);
  form_ = nullptr;
}

void FormWindow::build(Container& container, QWidget* parent) {
  std::vector<Control*> kids = container.children();
  std::vector<ControlView*> made;
  for (Control* c : kids) {
    auto view = std::make_unique<ControlView>(*this, *c);
    ControlView* v = view.get();
    QWidget* w = nullptr;
    switch (c->kind()) {
      case ControlKind::CommandButton: {
        auto* b = new QPushButton(parent);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, b, [v] {
          if (v->control()) v->as<CommandButton>()->user_click();
        });
        w = b;
        break;
      }
      case ControlKind::OptionButton: {
        QAbstractButton* b;
        if (static_cast<OptionButton*>(c)->style() == ButtonStyle::Graphical) {
          b = new QPushButton(parent);
          b->setCheckable(true);
        } else {
          b = new QRadioButton(parent);
        }
        b->setAutoExclusive(false);
        connect(b, &QAbstractButton::clicked, b, [v] {
          if (!v->control()) return;
          v->as<OptionButton>()->user_click();
          v->sync(Change::Value);
        });
        w = b;
        break;
      }
      case ControlKind::CheckBox: {
        QAbstractButton* b;
        if (static_cast<CheckBox*>(c)->style() == ButtonStyle::Graphical) {
          b = new QPushButton(parent);
          b->setCheckable(true);
        } else {
          auto* box = new QCheckBox(parent);
          box->setTristate(true);
          b = box;
        }
        connect(b, &QAbstractButton::clicked, b, [v] {
          if (!v->control()) return;
          v->as<CheckBox>()->user_click();
          v->sync(Change::Value);
        });
        w = b;
        break;
      }
      case ControlKind::TextBox: {
        auto* t = static_cast<TextBox*>(c);
        if (t->multi_line()) {
          auto* e = new QPlainTextEdit(parent);
          connect(e, &QPlainTextEdit::textChanged, e, [v, e] {
            if (!v->control() || !v->user_edits()) return;
            v->as<TextBox>()->user_edit(ss(e->toPlainText()), e->textCursor().position());
          });
          w = e;
        } else {
          auto* e = new QLineEdit(parent);
          e->setFrame(true);
          connect(e, &QLineEdit::textEdited, e, [v, e](const QString& text) {
            if (!v->control() || !v->user_edits()) return;
            v->as<TextBox>()->user_edit(ss(text), e->cursorPosition());
          });
          auto selection = [v, e] {
            if (!v->control() || v->syncing()) return;
            auto* box = v->as<TextBox>();
            // An input method's commit moves the caret before the edit is
            // told: the edit brings its caret with it.
            if (e->text() != qs(box->text())) return;
            int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            int len = e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
            if (start != box->sel_start() || len != box->sel_length()) {
              box->set_sel_start(start);
              box->set_sel_length(len);
            }
          };
          connect(e, &QLineEdit::selectionChanged, e, selection);
          connect(e, &QLineEdit::cursorPositionChanged, e, selection);
          w = e;
        }
        break;
      }
      case ControlKind::Label: {
        auto* l = new QLabel(parent);
        l->setWordWrap(true);
        w = l;
        break;
      }
      case ControlKind::Frame:
        if (static_cast<Frame*>(c)->border()) {
          w = new QGroupBox(parent);
        } else {
          auto* f = new QFrame(parent);
          f->setFrameShape(QFrame::NoFrame);
          w = f;
        }
        break;
      case ControlKind::PictureBox:
        w = new CanvasWidget(*static_cast<PictureBox*>(c), parent);
        break;
      case ControlKind::Image:
        w = new QLabel(parent);
        break;
      case ControlKind::VScrollBar:
      case ControlKind::HScrollBar: {
        auto* s = new QScrollBar(c->kind() == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal, parent);
        s->setTracking(false);
        connect(s, &QScrollBar::sliderMoved, s, [v](int value) {
          if (!v->control() || v->syncing()) return;
          auto* bar = v->as<ScrollBar>();
          bar->user_scroll(scroll_sign(*bar) * value);
        });
        const auto change = [v](int value) {
          if (!v->control() || v->syncing()) return;
          auto* bar = v->as<ScrollBar>();
          bar->user_change(scroll_sign(*bar) * value);
          v->sync(Change::Value);
        };
        connect(s, &QScrollBar::valueChanged, s, change);
        // The thumb let go where the drag showed it: the drag's change.
        connect(s, &QScrollBar::sliderReleased, s, [s, change] { change(s->value()); });
        w = s;
        break;
      }
      case ControlKind::ListBox:
      case ControlKind::FileListBox: {
        auto* l = new QListWidget(parent);
        connect(l, &QListWidget::currentRowChanged, l, [v](int row) {
          if (!v->control() || v->syncing()) return;
          // A row refused stays unpicked.
          if (!v->as<ListControl>()->user_select(row)) v->sync(Change::Selection);
        });
        connect(l, &QListWidget::itemDoubleClicked, l, [v] {
          if (v->control()) v->control()->dbl_click();
        });
        w = l;
        break;
      }
      case ControlKind::ComboBox: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(static_cast<ComboBox*>(c)->style() != ComboStyle::DropdownList);
        connect(cb, &QComboBox::activated, cb, [v](int i) {
          if (!v->control()) return;
          // The item in force is shown while the pick is judged: a refusal
          // leaves the list as it was throughout.
          v->sync(Change::Selection);
          v->as<ComboBox>()->user_select(i);
          v->sync(Change::Selection);
        });
        if (cb->lineEdit()) {
          connect(cb->lineEdit(), &QLineEdit::textEdited, cb, [v](const QString& text) {
            if (v->control() && v->user_edits()) v->as<ComboBox>()->set_text(ss(text));
          });
          v->watch_input(cb->lineEdit());
        }
        w = cb;
        break;
      }
      case ControlKind::ImageCombo: {
        auto* cb = new QComboBox(parent);
        connect(cb, &QComboBox::activated, cb, [v](int i) {
          if (!v->control()) return;
          v->sync(Change::Selection);  // as the list above
          v->as<ImageCombo>()->user_select(i + 1);
          v->sync(Change::Selection);
        });
        w = cb;
        break;
      }
      case ControlKind::Toolbar:
        w = new QToolBar(parent);
        break;
      case ControlKind::TabStrip: {
        auto* t = new QTabBar(parent);
        t->setDrawBase(true);
        connect(t, &QTabBar::currentChanged, t, [v](int i) {
          if (!v->control() || v->syncing()) return;
          v->as<TabStrip>()->user_select(i + 1);
          v->sync(Change::Selection);
        });
        w = t;
        break;
      }
      case ControlKind::ProgressBar:
        w = new QProgressBar(parent);
        static_cast<QProgressBar*>(w)->setTextVisible(false);
        break;
      case ControlKind::DriveListBox: {
        auto* cb = new QComboBox(parent);
        connect(cb, &QComboBox::activated, cb, [v, cb](int i) {
          if (!v->control()) return;
          v->as<DriveListBox>()->set_drive(ss(cb->itemText(i)));
          v->sync(Change::Selection);
        });
        w = cb;
        break;
      }
      case ControlKind::DirListBox: {
        auto* l = new QListWidget(parent);
        // Opened after the list's own signal is done: the list is rebuilt.
        connect(l, &QListWidget::itemDoubleClicked, l, [this, v, l](QListWidgetItem* item) {
          int row = l->row(item);
          QTimer::singleShot(0, this, [v, row] {
            if (v->control()) v->as<DirListBox>()->user_open(row);
          });
        });
        w = l;
        break;
      }
      default:
        break;  // timers and image lists have no window
    }
    if (!w) continue;
    w->setObjectName(qs(c->index() >= 0 ? c->name() + "(" + std::to_string(c->index()) + ")" : c->name()));
    v->set_widget(w);
    c->set_observer(v);
    by_control_[c] = v;
    by_widget_[w] = v;
    made.push_back(v);
    views_.push_back(std::move(view));
    if (c->kind() == ControlKind::Frame) build(*static_cast<Frame*>(c), w);
    if (c->kind() == ControlKind::PictureBox) build(*static_cast<PictureBox*>(c), w);
  }
  // A label's access key moves the focus to the control created after it.
  for (std::size_t i = 0; i + 1 < made.size(); ++i)
    if (auto* l = dynamic_cast<QLabel*>(made[i]->widget()); l && made[i]->control()->kind() == ControlKind::Label)
      l->setBuddy(made[i + 1]->widget());
}

void FormWindow::build_menus() {
  std::function<void(QMenu*, MenuItem&)> fill = [&](QMenu* menu, MenuItem& parent) {
    for (MenuItem* it : parent.items()) {
      auto view = std::make_unique<ControlView>(*this, *it);
      ControlView* v = view.get();
      QAction* a;
      if (it->separator()) {
        a = menu->addSeparator();
      } else if (!it->items().empty()) {
        QMenu* sub = menu->addMenu(qs(it->caption()));
        a = sub->menuAction();
        fill(sub, *it);
      } else {
        a = menu->addAction(qs(it->caption()));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [v] {
          if (!v->control()) return;
          v->as<MenuItem>()->user_click();
          v->sync(Change::Value);
        });
      }
      v->set_action(a);
      it->set_observer(v);
      by_control_[it] = v;
      actions_[it] = a;
      views_.push_back(std::move(view));
    }
  };
  for (MenuItem* top : form_->menu_bar()) {
    QMenu* menu = menu_bar_->addMenu(qs(top->caption()));
    auto view = std::make_unique<ControlView>(*this, *top);
    ControlView* v = view.get();
    v->set_action(menu->menuAction());
    // Opening a menu of the bar is its click; a click refused leaves it shut,
    // and the keyboard with the control that has the focus: a bar opened by
    // the keyboard would go on taking the keys for menus it no longer shows.
    connect(menu, &QMenu::aboutToShow, this, [this, v, menu] {
      if (!v->control() || v->as<MenuItem>()->user_click()) return;
      QTimer::singleShot(0, menu, [this, menu] {
        menu->close();
        keys_to_focused_control();
      });
    });
    top->set_observer(v);
    by_control_[top] = v;
    actions_[top] = menu->menuAction();
    views_.push_back(std::move(view));
    fill(menu, *top);
  }
}

void FormWindow::keys_to_focused_control() {
  if (!menu_bar_ || !form_) return;
  // Its focus taken, the bar leaves its keyboard mode.
  if (menu_bar_->hasFocus()) menu_bar_->clearFocus();
  const Control* focused = form_->focused();
  if (QWidget* w = focused ? widget(*focused) : nullptr; w && !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
}

QWidget* FormWindow::widget(const Control& c) const {
  auto it = by_control_.find(&c);
  return it == by_control_.end() ? nullptr : it->second->widget();
}

QAction* FormWindow::action(const MenuItem& m) const {
  auto it = actions_.find(&m);
  return it == actions_.end() ? nullptr : it->second;
}

Control* FormWindow::control_at(QWidget* w) const {
  for (; w && w != this; w = w->parentWidget()) {
    auto it = by_widget_.find(w);
    if (it != by_widget_.end()) return it->second->control();
  }
  return nullptr;
}

int FormWindow::menu_height() const { return menu_bar_ ? menu_bar_->sizeHint().height() : 0; }

QSize FormWindow::window_size() const {
  const Rect client{0, 0, form_->width() - form_->frame_width(), form_->height() - form_->frame_height()};
  return to_window_px(client).size() + QSize(0, menu_height());
}

void FormWindow::layout_area() {
  const int mb = menu_height();
  if (menu_bar_) menu_bar_->setGeometry(0, 0, width(), mb);
  area_->setGeometry(0, mb, width(), std::max(0, height() - mb));
}

void FormWindow::sync_form() {
  if (!form_) return;
  update_scale();
  QRect g(QPoint(twips_to_px(form_->left()), twips_to_px(form_->top())), window_size());
  // A form larger than its screen takes the screen's size, and syncs again.
  if (fit_size(g.size())) return;
  // A place or size set from code is checked; the user's own are taken.
  const QPoint at(form_->left(), form_->top());
  const bool changed = at != shown_at_ || g.size() != shown_size_ || frame_extra() != frame_used_;
  if (!placing_ && changed && form_->window_state() == WindowState::Normal) {
    QRect placed = on_screen(g);
    if (placed.topLeft() != g.topLeft()) {
      // The form takes the place it is shown at, and syncs again from it.
      placing_ = true;
      form_->moved_by_user(px_to_twips(placed.x()), px_to_twips(placed.y()));
      placing_ = false;
      return;
    }
  }
  shown_at_ = at;
  frame_used_ = frame_extra();
  shown_size_ = g.size();
  syncing_ = true;
  setWindowTitle(qs(form_->caption()));
  setFont(scaled_font(form_->font(), true));
  area_->setEnabled(form_->enabled());
  if (menu_bar_) menu_bar_->setEnabled(form_->enabled());
  // Remember what was asked: the window system's echo is no user action.
  // Sized first: a window is made at its own size, never the toolkit's.
  if (size() != g.size()) {
    asked_size_.push_back(g.size());
    resize(g.size());
  }
  if (outer_rect().topLeft() != g.topLeft()) {
    asked_pos_.push_back(g.topLeft());
    place_frame(*this, g.topLeft(), host_.frame_seen());
  }
  switch (form_->border_style()) {
    case BorderStyle::Sizable:
    case BorderStyle::SizableToolWindow:
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      break;
    default:  // fixed borders: the user cannot resize
      setFixedSize(g.size());
      break;
  }
  if (asked_pos_.size() > 16) asked_pos_.erase(asked_pos_.begin());
  if (asked_size_.size() > 16) asked_size_.erase(asked_size_.begin());
  layout_area();
  if (form_->mouse_pointer() == MousePointer::Default)
    unsetCursor();
  else
    setCursor(to_cursor(form_->mouse_pointer(), form_->mouse_icon()));
  if (form_->back_color()) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, to_qcolor(*form_->back_color()));
    setPalette(pal);
  }
  if (isVisible()) {
    Qt::WindowStates want = form_->window_state() == WindowState::Minimized   ? Qt::WindowMinimized
                            : form_->window_state() == WindowState::Maximized ? Qt::WindowMaximized
                                                                             : Qt::WindowNoState;
    if (windowState() != want) setWindowState(want);
  }
  syncing_ = false;
}

void FormWindow::control_changed(Control& control, Change) {
  if (&control == form_) sync_form();
}

void FormWindow::control_destroyed(Control& control) {
  if (&control == form_) form_ = nullptr;
}

bool FormWindow::key_pressed(QKeyEvent* e) {
  if (!form_ || !form_->loaded()) return false;
  // Shift+Tab moves the focus back as Tab moves it on: a box that refuses its
  // text keeps it.
  if (e->key() == Qt::Key_Backtab) return !form_->app().check_edits();
  int code = vb_key_code(e->key());
  int shift = vb_shift(e->modifiers());
  if (code == 0 || code == kKeyShift || code == kKeyControl) return false;
  Form* form = form_;
  if (form->key_down(code, shift) == 0) return true;
  int ascii = 0;
  if ((shift & kCtrlMask) && code >= 'A' && code <= 'Z') {
    ascii = code - 'A' + 1;
  } else if (e->text().size() == 1 && e->text()[0].unicode() >= 8 && e->text()[0].unicode() < 128) {
    ascii = e->text()[0].unicode();
  } else if (code == kKeyReturn || code == kKeyEscape || code == kKeyBack) {
    ascii = code;
  }
  if (ascii == 0 || !form->loaded()) return false;
  if (ascii == kKeyTab) {
    // The focus moved by the keyboard shows as the style draws keyboard focus.
    keyboard_focus_ = true;
    const bool moved = form->default_key(ascii);
    keyboard_focus_ = false;
    if (moved) {
      setAttribute(Qt::WA_KeyboardFocusChange);
      if (QWidget* focus = QApplication::focusWidget()) focus->update();
      return true;
    }
  } else if (form->default_key(ascii)) {
    return true;
  }
  return form->key_press(ascii) == 0;
}

bool FormWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && form_ && form_->loaded() && form_->visible())
    host_.app().window_activated(*form_);
  return QWidget::event(e);
}

void FormWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (form_) form_->close_by_user();
}

void FormWindow::refit_for_frame() {
  // The window system's frame arrives after the show (a window manager
  // frames the window later): the window fits again inside it.
  if (!form_ || !isVisible() || frame_extra() == frame_used_) return;
  QTimer::singleShot(0, this, [this] {
    if (form_ && isVisible() && frame_extra() != frame_used_) sync_form();
  });
}

QRect FormWindow::outer_rect() const {
  return framed(*this) ? frame_rect(*this) : geometry().marginsAdded(host_.frame_seen());
}

void FormWindow::show_placed() {
  settling_ = form_ && form_->window_state() == WindowState::Normal;
  settle_tries_ = 0;
  // Over the palette only while it has no room beside it.
  if (windowHandle() && !windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
  if (settling_) clear_of_on_top();
  if (settling_ && !framed(*this)) {
    // Put by the frame the window system will draw (the program's other
    // windows' frame), or asked of the window system by its frame.
    const QPoint at(twips_to_px(form_->left()), twips_to_px(form_->top()));
    asked_pos_.push_back(at);
    place_frame(*this, at, host_.frame_seen());
  }
  show();
  if (settling_) clear_of_on_top();
  settle();
}

void FormWindow::over_palette() {
  if (!windowHandle()) return;
  windowHandle()->setFlag(Qt::WindowStaysOnTopHint);
  if (isVisible()) raise();
}

void FormWindow::settle_soon() {
  if (settling_) QTimer::singleShot(0, this, [this] { settle(); });
}

bool FormWindow::placed_by_default() const {
  return form_ && form_->start_up_position() == StartUpPosition::WindowsDefault && QtHost::is_palette(*this);
}

void FormWindow::place_by_default() {
  if (!isVisible() || !placed_by_default()) return;
  // Where the window system has it: a move it did not carry out leaves the
  // widget's place ahead of the window's.
  const QRect outer = framed(*this) ? windowHandle()->frameGeometry() : outer_rect();
  const QPoint at = host_.palette_place(outer.size(), this);
  if (at == outer.topLeft()) return;
  if (QPoint(twips_to_px(form_->left()), twips_to_px(form_->top())) != at) {
    form_->moved_by_user(px_to_twips(at.x()), px_to_twips(at.y()));
    return;
  }
  // The form stands there and the window does not: asked again.
  const QMargins m = frame_margins(*this);
  asked_pos_.push_back(at);
  windowHandle()->setPosition(at + QPoint(m.left(), m.top()));
}

void FormWindow::settle() {
  if (!settling_ || !form_ || !isVisible() || !framed(*this)) return;
  if (form_->window_state() != WindowState::Normal) {
    settling_ = false;
    return;
  }
  // Fitted to the frame now known; framed elsewhere or at another size, or
  // larger than expected over a palette, placed again; a window system that
  // keeps it elsewhere has the last word.
  if (++settle_tries_ > 8) {
    settling_ = false;
    return;
  }
  if (frame_extra() != frame_used_) sync_form();
  if (clear_of_on_top()) return;
  place_by_default();
  // At a fractional scale the frame's place comes back rounded.
  const QPoint want(twips_to_px(form_->left()), twips_to_px(form_->top()));
  if ((frame_rect(*this).topLeft() - want).manhattanLength() <= 1 && size() == shown_size_) {
    settling_ = false;
    // Framed where it was put: a palette at its first place keeps clear of it.
    host_.place_palettes();
    return;
  }
  sync_form();
}

bool FormWindow::clear_of_on_top() {
  if (!form_ || form_->border_style() == BorderStyle::Sizable || QtHost::is_palette(*this)) return false;
  const QRect outer(QPoint(twips_to_px(form_->left()), twips_to_px(form_->top())), size() + frame_extra());
  const QList<QRect> on_top = host_.on_top_frames(this);
  if (std::none_of(on_top.begin(), on_top.end(), [&](const QRect& r) { return r.intersects(outer); })) return false;
  const QPoint at = host_.centred_place(outer.size(), outer.center(), this, nullptr);
  // A modal dialog with no room beside the palette goes over it: the
  // palette waits for the dialog and would hide what the dialog asks.
  const QRect placed(at, outer.size());
  if (windowModality() != Qt::NonModal &&
      std::any_of(on_top.begin(), on_top.end(), [&](const QRect& r) { return r.intersects(placed); }))
    over_palette();
  if (at == outer.topLeft()) return false;
  form_->moved_by_user(px_to_twips(at.x()), px_to_twips(at.y()));
  return true;
}

void FormWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  settle_soon();
  refit_for_frame();
  layout_area();
  for (auto& v : views_)
    if (v->control() && v->control()->kind() == ControlKind::Toolbar) v->sync(Change::Geometry);
  auto asked = std::find(asked_size_.begin(), asked_size_.end(), size());
  if (asked != asked_size_.end()) {
    asked_size_.erase(asked_size_.begin(), asked + 1);
    return;
  }
  if (!form_ || syncing_ || !isVisible() || settling_) return;
  if (window_size() != size()) {
    placing_ = true;
    form_->resized_by_user(static_cast<int>(std::lround(to_twips(width()))) + form_->frame_width(),
                           static_cast<int>(std::lround(to_twips(height() - menu_height()))) + form_->frame_height());
    placing_ = false;
  }
}

void FormWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  settle_soon();
  refit_for_frame();
  // The echo of a place asked for; at a fractional scale the frame's place
  // comes back rounded, a pixel off.
  const QRect frame = frame_rect(*this);
  auto asked = std::find_if(asked_pos_.begin(), asked_pos_.end(),
                            [&](const QPoint& p) { return (p - frame.topLeft()).manhattanLength() <= 1; });
  if (asked != asked_pos_.end()) {
    asked_pos_.erase(asked_pos_.begin(), asked + 1);
    return;
  }
  if (!form_ || syncing_ || !isVisible()) return;
  // Until the window system has framed the window where it was put, and
  // while its frame changes, the moves are the window system's own.
  if (settling_ || !framed(*this) || frame_extra() != frame_used_) return;
  if (QPoint(twips_to_px(form_->left()), twips_to_px(form_->top())) != frame.topLeft()) {
    placing_ = true;
    // Put by the user: the place is the user's choice from now on.
    if (form_->start_up_position() == StartUpPosition::WindowsDefault && QtHost::is_palette(*this))
      form_->set_start_up_position(StartUpPosition::Manual);
    form_->moved_by_user(px_to_twips(frame.x()), px_to_twips(frame.y()));
    placing_ = false;
  }
}

void FormWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !form_ || syncing_) return;
  WindowState s = isMinimized() ? WindowState::Minimized : isMaximized() ? WindowState::Maximized : WindowState::Normal;
  form_->set_window_state(s);
}

void FormWindow::wheelEvent(QWheelEvent* e) {
  if (!form_) return;
  QPointF p = area_->mapFrom(this, e->position());
  form_->wheel(WheelEvent{e->angleDelta().y(), vb_shift(e->modifiers()), static_cast<float>(to_twips(p.x())),
                          static_cast<float>(to_twips(p.y()))});
  e->accept();
}

}  // namespace lmx::qtbind
