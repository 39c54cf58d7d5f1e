#include "platform/qt/qt_host.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/forms/console_prompter.h"
#include "platform/qt/form_window.h"
#include "platform/qt/raster_canvas.h"
#include "platform/qt/screen_place.h"
#include "platform/winbus.h"

namespace lmx::qtbind {

using namespace lmx::forms;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// "desc|*.a|desc2|*.b;*.c" -> "desc (*.a);;desc2 (*.b *.c)"
QString qt_filter(const std::string& filter) {
  QStringList parts = qs(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i];
    QString pats = parts[i + 1];
    pats.replace(';', ' ');
    if (!desc.contains('(')) desc += " (" + pats + ")";
    else desc = desc.left(desc.indexOf('(')).trimmed() + " (" + pats + ")";
    out << desc;
  }
  return out.join(";;");
}

// The standard buttons' captions, whether or not Qt's translations are there.
QString button_text(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return "OK";
    case QMessageBox::Cancel: return "キャンセル";
    case QMessageBox::Yes: return "はい";
    case QMessageBox::No: return "いいえ";
    case QMessageBox::Abort: return "中止";
    case QMessageBox::Retry: return "再試行";
    case QMessageBox::Ignore: return "無視";
    default: return {};
  }
}

// A text taller than half the screen scrolls inside the box, so the box and
// its buttons stay on the screen.
void bound_text(QMessageBox& box) {
  QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  const int width = std::max(200, std::min(avail.width() - 480, 1000));
  const QRect need = QFontMetrics(box.font()).boundingRect(QRect(0, 0, width, 1 << 20),
                                                           Qt::TextWordWrap | Qt::TextWrapAnywhere, box.text());
  const int max_height = avail.height() / 2;
  if (need.height() <= max_height) return;
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!label || !grid) return;
  int row, col, rows, cols;
  grid->getItemPosition(grid->indexOf(label), &row, &col, &rows, &cols);
  grid->removeWidget(label);
  label->hide();
  auto* text = new QTextEdit(&box);
  text->setPlainText(box.text());
  text->setObjectName("lmx_msgbox_text");
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->viewport()->setAutoFillBackground(false);
  text->setFixedSize(std::min(width, need.width() + text->verticalScrollBar()->sizeHint().width() + 8), max_height);
  grid->addWidget(text, row, col, rows, cols);
}

// A message box or file dialog placed once its size is known: centred on
// its owner, or with no owner shown mid-screen clear of the program's
// windows.
template <class Dialog>
class HostPlaced : public Dialog {
 public:
  template <class... Args>
  explicit HostPlaced(const QtHost& host, Args&&... args) : Dialog(std::forward<Args>(args)...), host_(host) {}

  // Over every other window, also another program's that stays on top.
  void stay_on_top() { on_top_ = true; }

 protected:
  void showEvent(QShowEvent* e) override {
    Dialog::showEvent(e);
    // On the window itself: the dialog sets its widget's flags anew when shown.
    if (on_top_) this->windowHandle()->setFlag(Qt::WindowStaysOnTopHint);
    const QMargins frame = framed(*this) ? frame_margins(*this) : host_.frame_seen();
    const QSize outer = this->size().grownBy(frame);
    QWidget* owner = host_.owner_window();
    place_frame(*this,
                owner ? host_.centred_place(outer, frame_rect(*owner).center(), this, owner)
                      : host_.free_place(outer, this),
                frame);
  }

 private:
  const QtHost& host_;
  bool on_top_ = false;
};

// What a window on the bus does when another program makes it the
// foreground window: called on the bus's thread, it has the window raised
// on the program's own (shown again when minimized).
std::function<void()> raised_from_bus(QWidget* window) {
  return [shown = QPointer<QWidget>(window)] {
    QMetaObject::invokeMethod(
        qApp,
        [shown] {
          if (!shown) return;
          if (shown->isMinimized()) shown->showNormal();
          shown->raise();
          shown->activateWindow();
        },
        Qt::QueuedConnection);
  };
}

}  // namespace

// ---- QtPrompter ----

MsgResult QtPrompter::ask_message(const MessageRequest& request) {
  if (const char* terminal = std::getenv("LMX_TERMINAL_BOXES"); terminal && *terminal) {
    forms::tell_on_terminal(request);
    if (std::string_view(terminal) == "only" && request.buttons == MsgButtons::Ok) return MsgResult::Ok;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (request.icon) {
    case MsgIcon::Critical: icon = QMessageBox::Critical; break;
    case MsgIcon::Question: icon = QMessageBox::Question; break;
    case MsgIcon::Exclamation: icon = QMessageBox::Warning; break;
    case MsgIcon::Information: icon = QMessageBox::Information; break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    MsgResult result;
  };
  std::vector<Choice> choices;
  switch (request.buttons) {
    case MsgButtons::Ok: choices = {{QMessageBox::Ok, MsgResult::Ok}}; break;
    case MsgButtons::OkCancel: choices = {{QMessageBox::Ok, MsgResult::Ok}, {QMessageBox::Cancel, MsgResult::Cancel}}; break;
    case MsgButtons::AbortRetryIgnore:
      choices = {{QMessageBox::Abort, MsgResult::Abort}, {QMessageBox::Retry, MsgResult::Retry},
                 {QMessageBox::Ignore, MsgResult::Ignore}};
      break;
    case MsgButtons::YesNoCancel:
      choices = {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No},
                 {QMessageBox::Cancel, MsgResult::Cancel}};
      break;
    case MsgButtons::YesNo: choices = {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}}; break;
    case MsgButtons::RetryCancel:
      choices = {{QMessageBox::Retry, MsgResult::Retry}, {QMessageBox::Cancel, MsgResult::Cancel}};
      break;
  }
  QtHost::Asking asking(host_);
  HostPlaced<QMessageBox> box(host_, icon, qs(request.title), qs(request.text), QMessageBox::NoButton,
                              host_.dialog_parent());
  for (const auto& c : choices) box.addButton(c.button)->setText(button_text(c.button));
  box.setDefaultButton(choices.front().button);
  bound_text(box);
  // With no window of the program shown (a second start's message) nothing
  // of another program's may cover the box.
  if (request.system_modal || !host_.dialog_parent()) box.stay_on_top();
  box.setWindowModality(Qt::ApplicationModal);
  // Declared after the box: it stops serving before the box goes.
  std::optional<winbus::BusHost> bus;
  if (boxes_on_bus_) {
    winbus::WindowCallbacks calls;
    calls.text = [text = request.text] { return text; };
    calls.foreground = raised_from_bus(&box);
    bus.emplace();
    if (bus->ok()) bus->add_window(request.title, 0, calls);
  }
  int answer = box.exec();
  for (const auto& c : choices)
    if (answer == c.button) return c.result;
  // Closed by its close box: the last (cautious) choice.
  return choices.back().result;
}

std::optional<std::string> QtPrompter::ask_file(const FileRequest& request) {
  QtHost::Asking asking(host_);
  HostPlaced<QFileDialog> dialog(host_, host_.dialog_parent(), qs(request.title), qs(request.initial_dir),
                                 qt_filter(request.filter));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  bool save = request.mode == FileRequest::Mode::Save;
  dialog.setLabelText(QFileDialog::LookIn, "ファイルの場所:");
  dialog.setLabelText(QFileDialog::FileName, "ファイル名:");
  dialog.setLabelText(QFileDialog::FileType, "ファイルの種類:");
  dialog.setLabelText(QFileDialog::Accept, save ? "保存" : "開く");
  dialog.setLabelText(QFileDialog::Reject, "キャンセル");
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save || !request.file_must_exist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save && !request.overwrite_prompt) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  QStringList filters = dialog.nameFilters();
  if (request.filter_index >= 1 && request.filter_index <= filters.size())
    dialog.selectNameFilter(filters[request.filter_index - 1]);
  if (!request.file_name.empty()) dialog.selectFile(qs(request.file_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void QtPrompter::drive_modal(Form& form) {
  QtHost::Asking asking(host_);
  QEventLoop loop;
  host_.push_modal(&loop);
  while (form.loaded() && form.visible()) loop.exec();
  host_.pop_modal();
}

// ---- QtHost ----

QtHost::QtHost(Application& app, HeldKeys* keys_told) : app_(app), prompter_(*this), held_keys_(keys_told) {
  on_quit = [] { QCoreApplication::quit(); };
  // The program ends when its last form is unloaded (quit()), never because
  // no window the window system counts is left shown: a tool window such as
  // the palette does not count, and a message box closed over it alone
  // would start the quit.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  app_.set_host(this);
  app_.set_prompter(&prompter_);
  if (const QList<QRect> screens = screen_areas(); !screens.isEmpty())
    app_.set_screen_size(screens.front().width() * kTwipsPerPixel, screens.front().height() * kTwipsPerPixel);
  // Qt's own texts (file dialogs, context menus) in Japanese where the
  // system has Qt's translations.
  translator_ = std::make_unique<QTranslator>();
  if (translator_->load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator_.get());
  // The forms' fonts by the names the forms give them. The font database
  // names a font as the locale does: in a Japanese one, by its Japanese name.
  struct Named {
    const char* form;
    QStringList names;
  };
  const Named fonts[] = {
      {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPA Pゴシック"}},
      {"ＭＳ ゴシック", {"IPAGothic", "IPAゴシック"}},
      {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPA P明朝"}},
      {"ＭＳ 明朝", {"IPAMincho", "IPA明朝"}},
  };
  for (const Named& f : fonts) QFont::insertSubstitutions(f.form, f.names);
  // The forms' captions are Japanese: a CJK user-interface font, the first
  // of the forms' Gothics there is, in any locale.
  const QStringList families = QFontDatabase::families();
  for (const Named& f : {fonts[0], fonts[1]}) {
    const auto have = std::find_if(f.names.begin(), f.names.end(), [&](const QString& n) { return families.contains(n); });
    if (have == f.names.end()) continue;
    QFont font(*have);
    font.setPixelSize(12);
    QApplication::setFont(font);
    break;
  }
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { app_.timers().run_due(); });
  app_.timers().on_changed = [this] { timers_changed(); };
  qApp->installEventFilter(this);
  if (!held_keys_) {
    x_held_keys_ = std::make_unique<HeldKeys>();
    x_keys_ = x_key_events(*x_held_keys_);
    if (x_keys_) {
      qApp->installNativeEventFilter(x_keys_.get());
      held_keys_ = x_held_keys_.get();
    } else {
      x_held_keys_.reset();
    }
  }
  // The window system's activation tells the window it leaves first and
  // the program last, after the forms' Activate and the window's widgets
  // have run (which may handle events meanwhile).
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
    if (!activations_.empty()) activations_.pop_back();
    if (activations_.empty() && !leaving_.empty())
      QMetaObject::invokeMethod(this, [this] { reap(); }, Qt::QueuedConnection);
  });
  timers_changed();
}

QtHost::~QtHost() {
  if (shown_busy_) QGuiApplication::restoreOverrideCursor();
  qApp->removeEventFilter(this);
  if (x_keys_) qApp->removeNativeEventFilter(x_keys_.get());
  QCoreApplication::removeTranslator(translator_.get());
  app_.timers().on_changed = nullptr;
  for (auto& [form, win] : windows_) {
    win->detach();
    delete win;
  }
  windows_.clear();
  // Deleted here, not by events that would come after the host.
  for (Leaving& l : std::exchange(leaving_, {})) {
    if (l.turn) {
      l.turn->disconnect(this);
      delete l.turn.data();
    }
    delete l.window;
  }
  if (app_.host() == this) app_.set_host(nullptr);
  app_.set_prompter(nullptr);
}

FormWindow* QtHost::window(const Form& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second;
}

QWidget* QtHost::active_window() const {
  Form* f = app_.active_form();
  return f ? window(*f) : nullptr;
}

QWidget* QtHost::owner_window() const {
  QWidget* w = active_window();
  if (!w || !w->isVisible()) return nullptr;
  return is_palette(*w) ? nullptr : w;
}

bool QtHost::is_palette(const QWidget& w) {
  return w.windowType() == Qt::Tool && w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
         w.windowModality() == Qt::NonModal;
}

QList<QRect> QtHost::on_top_frames(const QWidget* self) const {
  QList<QRect> out;
  for (const auto& [form, win] : windows_)
    if (win != self && win->isVisible() && win->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      out << frame_rect(*win);
  return out;
}

QList<QRect> QtHost::title_controls(const QWidget* self, bool menus) const {
  QList<QRect> out;
  for (const auto& [form, win] : windows_) {
    if (win == self || !win->isVisible() || is_palette(*win)) continue;
    const QRect buttons = title_buttons(frame_rect(*win), frame_margins(*win));
    if (!buttons.isEmpty()) out << buttons;
    const QMenuBar* bar = menus ? win->menu_bar() : nullptr;
    if (!bar || !bar->isVisible()) continue;
    QRect titles;
    for (QAction* a : bar->actions())
      if (a->isVisible()) titles |= bar->actionGeometry(a);
    if (!titles.isEmpty()) out << QRect(bar->mapToGlobal(titles.topLeft()), titles.size());
  }
  return out;
}

QPoint QtHost::palette_place(const QSize& size, const QWidget* self) const {
  const QList<QRect> screens = screen_areas();
  if (screens.isEmpty()) return {};
  const QRect screen = self ? screen_of(frame_rect(*self), screens) : screens.front();
  return top_right_clear_of(size, screen, title_controls(self, true));
}

void QtHost::place_palettes() {
  for (const auto& [form, win] : windows_) win->place_by_default();
}

QWidget* QtHost::dialog_parent() const {
  if (QWidget* w = owner_window()) return w;
  for (const auto& [form, win] : windows_)
    if (win->isVisible()) return win;
  return nullptr;
}

QPoint QtHost::free_place(const QSize& size, const QWidget* self) const {
  return clear_place(size, std::nullopt, self, nullptr, false);
}

QPoint QtHost::centred_place(const QSize& size, const QPoint& centre, const QWidget* self,
                             const QWidget* owner) const {
  return clear_place(size, centre, self, owner, true);
}

QPoint QtHost::clear_place(const QSize& size, const std::optional<QPoint>& centre, const QWidget* self,
                           const QWidget* owner, bool only_on_top) const {
  QList<QRect> shown, on_top;
  QRect all;
  for (const auto& [form, win] : windows_) {
    if (win == self || win == owner || !win->isVisible()) continue;
    all |= frame_rect(*win);
    const bool stays = win->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (!only_on_top || stays) shown << frame_rect(*win);
    if (stays) on_top << frame_rect(*win);
  }
  // The title-bar buttons stay free, the owner's too.
  const QList<QRect> buttons = title_controls(self, false);
  shown << buttons;
  on_top << buttons;
  const QList<QRect> screens = screen_areas();
  if (screens.isEmpty()) return {};
  QRect wanted(QPoint(0, 0), size);
  const QRect screen = centre ? screen_of(QRect(*centre, QSize(1, 1)), screens)
                       : all.isEmpty() ? screens.front()
                                       : screen_of(all, screens);
  wanted.moveCenter(centre ? *centre : screen.center());
  const QRect placed = place_clear_of(wanted, screen, shown);
  // With no room clear of every window, clear of those that stay on top.
  const auto covers = [&](const QRect& r) { return r.intersects(placed); };
  if (std::any_of(on_top.begin(), on_top.end(), covers)) return place_clear_of(wanted, screen, on_top).topLeft();
  return placed.topLeft();
}

QMargins QtHost::frame_seen() const {
  for (const auto& [form, win] : windows_) {
    const QMargins m = frame_margins(*win);
    if (win->isVisible() && m.left() + m.right() > 0 && m.top() + m.bottom() > 0) return m;
  }
  return {};
}

FormWindow* QtHost::window_of_widget(QWidget* w) const {
  return w ? dynamic_cast<FormWindow*>(w->window()) : nullptr;
}

void QtHost::show(Form& form) {
  FormWindow* win = window(form);
  if (!win) {
    win = new FormWindow(form, *this);
    windows_[&form] = win;
  }
  win->setWindowModality(form.modal() ? Qt::ApplicationModal : Qt::NonModal);
}

void QtHost::shown(Form& form) {
  FormWindow* win = window(form);
  if (!win || win->isVisible()) return;
  // A form that made another the active one in its Activate stays behind it.
  const bool active = app_.active_form() == &form;
  win->setAttribute(Qt::WA_ShowWithoutActivating, !active);
  win->show_placed();
  win->refit();
  place_palettes();
  if (!active) return;
  win->raise();
  win->activateWindow();
}

void QtHost::hide(Form& form) {
  if (FormWindow* win = window(form)) win->hide();
  wake_modal_loops();
}

void QtHost::unload(Form& form) {
  auto it = windows_.find(&form);
  if (it != windows_.end()) {
    FormWindow* win = it->second;
    windows_.erase(it);
    win->detach();
    win->hide();
    // Its turn comes as a deferred deletion's would: once the event loop
    // that unloaded it is back.
    auto* turn = new QObject;
    connect(turn, &QObject::destroyed, this, [this] { reap(); });
    turn->deleteLater();
    leaving_.push_back({win, turn});
  }
  wake_modal_loops();
}

void QtHost::reap() {
  if (activating()) return;
  std::vector<FormWindow*> now;
  std::erase_if(leaving_, [&](const Leaving& l) {
    if (l.turn) return false;
    now.push_back(l.window);
    return true;
  });
  for (FormWindow* win : now) delete win;
}

void QtHost::note_activation(QObject* window, QEvent::Type type) {
  if (!window->isWindowType()) return;
  if (type == QEvent::FocusAboutToChange) {
    activations_.push_back({});
  } else if (type == QEvent::FocusIn) {
    // The window the latest activation brings the focus to; else the focus
    // comes from no window, an activation of its own.
    if (!activations_.empty() && !activations_.back().entered)
      activations_.back().entered = true;
    else
      activations_.push_back({true});
  }
}

void QtHost::raise(Form& form) {
  if (FormWindow* win = window(form)) {
    win->raise();
    win->activateWindow();
  }
}

void QtHost::set_topmost(Form& form, bool on) {
  FormWindow* win = window(form);
  if (!win) return;
  bool shown = win->isVisible();
  win->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) win->show_placed();  // a change of flags hides the window
}

void QtHost::do_events() { QCoreApplication::processEvents(); }

std::unique_ptr<Canvas> QtHost::make_canvas() { return std::make_unique<RasterCanvas>(); }

void QtHost::timers_changed() {
  auto due = app_.timers().next_due();
  if (!due) {
    timer_.stop();
    return;
  }
  std::int64_t wait = std::max<std::int64_t>(0, *due - app_.timers().now());
  timer_.start(static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
}

bool QtHost::on_a_screen(const forms::Rect& place) const {
  const QRect r(twips_to_px(place.left), twips_to_px(place.top), twips_to_px(place.width), twips_to_px(place.height));
  const QList<QRect> screens = screen_areas();
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(r); });
}

void QtHost::quit() {
  if (on_quit) on_quit();
}

void QtHost::posted() {
  QMetaObject::invokeMethod(this, [this] { run_posted_when_free(); }, Qt::QueuedConnection);
}

void QtHost::run_posted_when_free() {
  if (QApplication::activeModalWidget() || app_.busy_pointer()) {
    QTimer::singleShot(100, this, [this] { run_posted_when_free(); });
    return;
  }
  app_.run_posted();
}

void QtHost::show_busy() {
  const std::optional<MousePointer> want = asking_ > 0 ? std::nullopt : app_.busy_pointer();
  if (want == shown_busy_) return;
  if (shown_busy_) QGuiApplication::restoreOverrideCursor();
  if (want) QGuiApplication::setOverrideCursor(to_cursor(*want, {}));
  shown_busy_ = want;
}

void QtHost::wake_modal_loops() {
  for (QEventLoop* loop : modal_loops_) loop->quit();
}

void QtHost::end_held_act() {
  drop_repeats_ = true;
  QPointer<QWidget> held = std::exchange(pressed_, nullptr);
  if (!held) return;
  // Let go away from the widget: a button pressed is not clicked by it.
  const QPointF away(-1, -1);
  QMouseEvent release(QEvent::MouseButtonRelease, away, held->mapToGlobal(away), pressed_button_, Qt::NoButton,
                      Qt::NoModifier);
  ending_press_ = true;
  QCoreApplication::sendEvent(held, &release);
  ending_press_ = false;
}

namespace {

// Keys that change others: pressed while one is held, they stop no repeat
// and are no key pressed afresh.
bool is_modifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool QtHost::key_is_repeat(const QKeyEvent& key) {
  const bool guessed = key_is_repeat_untold(key);
  if (!held_keys_ || key.nativeScanCode() == 0) return guessed;
  // The window system sends no release between a held key's repeats.
  if (key.type() == QEvent::KeyRelease) return false;
  return held_keys_->repeat(key.nativeScanCode(), key.timestamp()).value_or(guessed);
}

bool QtHost::key_is_repeat_untold(const QKeyEvent& key) {
  const int k = key.key();
  const quint64 t = key.timestamp();
  if (key.type() == QEvent::KeyRelease) {
    if (key.isAutoRepeat()) return true;
    // Let go, or the first half of a repeat; the same release seen again on
    // its way to the window's widgets tells nothing new.
    if (t == 0 || k != released_key_ || t != released_at_) {
      released_held_ = k == held_key_;
      released_key_ = k;
      released_at_ = t;
    }
    if (k == held_key_) held_key_ = 0;
    return false;
  }
  // The window system repeats a held key as a release and a press at one
  // time; the pair is not always marked a repeat.
  const bool pair = t != 0 && released_held_ && k == released_key_ && t == released_at_;
  // A press marked a repeat continues the key last pressed, not let go since,
  // and pressed or repeated within kRepeatGapMs: the mark of a key whose
  // release went elsewhere (to another program, or to a box that closed on
  // the press) is stale, and the press a fresh one.
  const bool held = k == held_key_ && (t == 0 || held_at_ == 0 || t <= held_at_ + kRepeatGapMs);
  const bool repeat = pair || (key.isAutoRepeat() && held);
  if (!is_modifier(k)) {
    held_key_ = k;
    held_at_ = t;
  }
  return repeat;
}

bool QtHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // The widget pressed, not the containers the press passes on to.
      if (auto* w = qobject_cast<QWidget*>(watched); w && !(pressed_ && w->isAncestorOf(pressed_))) {
        pressed_ = w;
        pressed_button_ = static_cast<QMouseEvent*>(event)->button();
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (watched->isWidgetType() && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) pressed_ = nullptr;
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key_is_repeat(*key)) {
        if (drop_repeats_) {
          // Taken, so no shortcut runs for it either.
          event->accept();
          return true;
        }
      } else if (event->type() != QEvent::KeyRelease && !is_modifier(key->key())) {
        drop_repeats_ = false;  // a key pressed afresh
      }
      break;
    }
    case QEvent::FocusAboutToChange:
      // Sent to the window left as the activation begins, then the focus
      // to the window it comes to.
    case QEvent::FocusIn:
      note_activation(watched, event->type());
      return false;
    case QEvent::ApplicationStateChange:
      // Another program has the keyboard: the keys held are let go there.
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        held_key_ = 0;
        released_held_ = false;
      }
      return false;
    case QEvent::WindowStateChange:
      // While the user is asked something no window of the program stays
      // minimized: the question's, or one it stands for that the window
      // manager minimizes with it, would leave nothing he can reach.
      if (auto* w = qobject_cast<QWidget*>(watched); w && asking_ > 0 && w->isWindow() && w->isMinimized())
        QTimer::singleShot(0, w, [w] {
          if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        });
      return false;
    default:
      break;
  }
  if (event->type() == QEvent::Expose && watched->isWindowType()) {
    // Shown and framed: the window looks whether it stands where it was put.
    // A palette at its first place takes it again, also a little later: the
    // window system may tell its frame after the window is shown.
    for (const auto& [form, win] : windows_)
      if (win->windowHandle() == watched) {
        win->settle_soon();
        if (win->placed_by_default())
          for (const int ms : {0, 250, 1000, 3000}) QTimer::singleShot(ms, win, [win] { win->place_by_default(); });
      }
    return false;
  }
  // Keys go to the form of the focused widget: key preview, KeyDown,
  // KeyPress and the default and cancel buttons (menu shortcuts were taken
  // by Qt before the key press).
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  QWidget* focus = QApplication::focusWidget();
  if (focus ? w != focus : w != w->window()) return false;
  FormWindow* win = window_of_widget(w);
  return win && win->key_pressed(static_cast<QKeyEvent*>(event));
}

std::unique_ptr<winbus::BusHost> put_on_bus(QtHost& host, const forms::Form& form) {
  QWidget* window = host.window(form);
  if (!window) return nullptr;
  auto bus = std::make_unique<winbus::BusHost>();
  winbus::WindowCallbacks calls;
  calls.foreground = raised_from_bus(window);
  if (!bus->ok() || !bus->add_window(window->windowTitle().toStdString(), 0, std::move(calls))) return nullptr;
  return bus;
}

}  // namespace lmx::qtbind
