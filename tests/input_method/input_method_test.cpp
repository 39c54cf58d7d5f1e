// Japanese typed through a real input method (ibus with its Anthy engine) on
// an Xvfb screen under openbox: "nihon", Space and Return give 日本 in the
// save dialog's comment and in the toolbar's balloon text, which the files
// saved keep, and every modal dialog
// closed by Return or by Esc with the input method running leaves the
// program running. The test starts itself again on that screen; the user's
// half runs only there.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/main_window/form1.h"
#include "main_program/main_window/palette.h"
#include "platform/qt/form_window.h"
#include "tests/main_program/main_window/on_screen_start.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wm_screen.h"
#include "tests/toolbar/toolbar_world.h"

#include <xcb/xcb.h>

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test_support::ChildProcess;
using test_support::eventually;

const char* const kChild = "LMX_IME_CHILD";

// ---- The user's half, on the input method's screen ----

// Events are handled until `ok` holds, for at most `ms`.
bool handled_until(const std::function<bool()>& ok, int ms = 20000) {
    return eventually(ok, ms, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

// The input method's events as the widgets take them: how many, the
// preedit the last one shows, and all of them for a failure's message.
class ImeEvents : public QObject {
 public:
    ImeEvents() { qApp->installEventFilter(this); }
    ~ImeEvents() override { qApp->removeEventFilter(this); }
    int seen = 0;
    QString preedit;
    std::string log;

 protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::InputMethod) return false;
        const auto* ie = static_cast<QInputMethodEvent*>(e);
        ++seen;
        preedit = ie->preeditString();
        log += " [" + preedit.toStdString() + "|" + ie->commitString().toStdString() + "]";
        return false;
    }
};

// What the user does, step by step, from the program's own event loop (the
// loop of a modal dialog while one is up): each step runs once the one
// before it is done; an xdotool step is done when xdotool has ended.
class User : public QObject {
 public:
    User() {
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(10);
    }
    // Waits until `ready` holds, or `ms` have passed.
    User& wait(std::function<bool()> ready, int ms = 20000) {
        steps_.push_back({std::move(ready), {}, ms});
        return *this;
    }
    User& run(std::function<void()> act) {
        return wait([act = std::move(act)] {
            act();
            return true;
        });
    }
    // Runs xdotool with the arguments `args` gives when the step comes.
    User& xdotool(std::function<std::vector<std::string>()> args) {
        steps_.push_back({{}, std::move(args), 0});
        return *this;
    }
    User& keys(std::vector<std::string> keys) {
        keys.insert(keys.begin(), {"key", "--delay", "60"});
        return xdotool([keys] { return keys; });
    }
    // Keys the input method takes, each sent once the box has what the one
    // before it brought: the input method takes keys asynchronously, and one
    // sent before it is done with the one before can be lost or overtake it.
    User& ime_keys(const ImeEvents& ime, const std::vector<std::string>& keys) {
        for (const std::string& k : keys) {
            auto before = std::make_shared<int>();
            run([&ime, before] { *before = ime.seen; }).keys({k}).wait([&ime, before] { return ime.seen > *before; });
        }
        return *this;
    }
    // "nihon" and Space, each key once the one before it shows, then Return
    // once the preedit shows 日本.
    User& nihon(const ImeEvents& ime) {
        return ime_keys(ime, {"n", "i", "h", "o", "n", "space"})
            .wait([&ime] { return ime.preedit == QString::fromUtf8("日本"); })
            .ime_keys(ime, {"Return"});
    }
    // A click at the middle of the widget `w` gives.
    User& click(std::function<QWidget*()> w) {
        return xdotool([w] {
            const QWidget* at = w();
            const QPoint p = at->mapToGlobal(at->rect().center());
            return std::vector<std::string>{"mousemove", std::to_string(p.x()), std::to_string(p.y()),
                                            "click", "1"};
        });
    }
    bool done() const { return steps_.empty() && !running_; }
    std::size_t left() const { return steps_.size(); }
    std::vector<int> statuses;  // xdotool's, in order

 private:
    struct Step {
        std::function<bool()> ready;
        std::function<std::vector<std::string>()> args;
        int ms;
    };
    void step() {
        if (running_) {
            const std::optional<int> status = running_->wait(0);
            if (!status) return;
            statuses.push_back(*status);
            running_.reset();
        }
        if (steps_.empty()) return;
        Step& s = steps_.front();
        if (s.ready) {
            if (!since_) since_ = std::chrono::steady_clock::now();
            if (!s.ready() && std::chrono::steady_clock::now() < *since_ + std::chrono::milliseconds(s.ms)) return;
            since_.reset();
            steps_.pop_front();
            return;
        }
        const std::vector<std::string> args = s.args();
        steps_.pop_front();
        running_.emplace("xdotool", args, out_.path(), std::vector<std::string>{}, out_ / "xdotool.out");
    }
    test::TempDir out_{"lmx_ime_user"};
    QTimer tick_;
    std::deque<Step> steps_;
    std::optional<ChildProcess> running_;
    std::optional<std::chrono::steady_clock::time_point> since_;
};

// The dialog's window once it is shown, active and holds the keyboard.
qtbind::FormWindow* up(test::OnScreenStart& start, const char* form) {
    forms::Form* f = start.app.find_form(form);
    qtbind::FormWindow* w = f ? start.host.window(*f) : nullptr;
    return w && w->isVisible() && w->isActiveWindow() && w->windowHandle()->isExposed() ? w : nullptr;
}

// The drawing program on the screen with its drawing window active.
struct Started {
    Started() : app_dir{"lmx_ime"}, start(app_dir) {
        [&] {
            ASSERT_EQ(start.palette.start_status(), StartStatus::ok);
            start.form1.activate();
            ASSERT_TRUE(handled_until([&] { return QApplication::activeWindow() == start.host.window(start.form1); }));
        }();
    }
    test::ProgramFolder app_dir;
    test::OnScreenStart start;
};

// A message box the program shows is noted and answered by its default
// button.
struct BoxAnswer {
    BoxAnswer() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            said.push_back(box->text().toStdString());
            box->defaultButton()->click();
        });
        timer.start(10);
    }
    QTimer timer;
    std::vector<std::string> said;
};

// Opens the dialog `form` by `open` and lets `user` work it; a dialog the
// user could not close is closed after a while, as a failure.
void work_dialog(Started& s, const char* form, const std::function<void()>& open, User& user) {
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the dialog stayed up, " << user.left() << " steps left";
        if (forms::Form* d = s.start.app.find_form(form)) d->hide();
    });
    stuck.start(120000);
    open();
    handled_until([&] { return user.done(); }, 30000);
    for (int st : user.statuses) EXPECT_EQ(st, 0) << "xdotool failed";
}

// Clicks into the box `field` of the dialog `form` once it is up.
User& click_into(User& user, Started& s, const char* form, const std::function<forms::TextBox&()>& field) {
    return user.wait([&s, form] { return up(s.start, form) != nullptr; })
        .click([&s, form, field] { return up(s.start, form)->widget(field()); })
        .wait([field] { return field().has_focus(); });
}

// Types "nihon", Space and Return into each box of `form` the user can
// reach, its text chosen first: each keeps 日本, then its text is put
// back. Returns the boxes that did not keep it.
std::vector<std::string> compose_in_each_box(forms::Form& form, qtbind::FormWindow* win) {
    std::vector<std::string> lost;
    for (forms::Control* c : form.controls()) {
        auto* box = dynamic_cast<forms::TextBox*>(c);
        QWidget* w = box ? win->widget(*box) : nullptr;
        if (!w || !w->isVisible() || !w->isEnabled() || box->locked()) continue;
        const std::string before = box->text();
        ImeEvents ime;
        User user;
        user.click([w] { return w; })
            .wait([box] { return box->has_focus(); })
            .keys({"ctrl+a"})
            .wait([box] { return box->text().empty() || (box->sel_start() == 0 && box->sel_length() > 0); })
            .nihon(ime)
            .wait([box] { return box->text() == "日本"; });
        handled_until([&] { return user.done(); }, 60000);
        if (box->text() != "日本") lost.push_back(box->name() + ": " + box->text() + ", input method:" + ime.log);
        box->set_text(before);
    }
    return lost;
}

TEST(UnderInputMethod, ACommentTypedInJapaneseIsSaved) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "runs on the input method's screen only";
    Started s;
    if (::testing::Test::HasFatalFailure()) return;
    Form1& f = s.start.form1;
    test::TempDir folder("lmx_ime_saved");
    BoxAnswer boxes;
    ImeEvents ime;
    auto dialog = [&] { return static_cast<FileIO*>(s.start.app.find_form("FileIO")); };
    auto comment = [&]() -> forms::TextBox& { return dialog()->TxtCom; };
    User user;
    user.wait([&] { return up(s.start, "FileIO") != nullptr; }).run([&] {
        test::open_folder(dialog()->Dir1, folder.path());
        dialog()->TxtFile.set_text("jp");
    });
    click_into(user, s, "FileIO", comment)
        .run([&] {
            comment().set_sel_start(0);
            comment().set_sel_length(static_cast<int>(comment().text().size()));
        })
        .nihon(ime)
        .wait([&] { return comment().text() == "日本"; })
        .keys({"Return"});
    work_dialog(s, "FileIO", [&] { f.BtnSave.user_click(); }, user);
    EXPECT_TRUE(boxes.said.empty()) << boxes.said.front();
    const std::string saved = test_support::read_file(folder / "jp.lx6");
    EXPECT_NE(saved.find("\x93\xfa\x96\x7b"), std::string::npos)
        << "日本 in CP932 in: " << saved.substr(0, 200) << "\ninput method:" << ime.log;
}

// Every box of the drawing window keeps what is committed into it.
TEST(UnderInputMethod, EveryBoxOfTheDrawingWindowKeepsWhatIsCommitted) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "runs on the input method's screen only";
    Started s;
    if (::testing::Test::HasFatalFailure()) return;
    BoxAnswer boxes;
    EXPECT_EQ(compose_in_each_box(s.start.form1, s.start.host.window(s.start.form1)), std::vector<std::string>{});
    EXPECT_TRUE(boxes.said.empty()) << boxes.said.front();
}

// Every box of the toolbar keeps 日本 typed into it; typed into the balloon
// text, then the end button: the settings file keeps it (CP932).
TEST(UnderInputMethod, EveryBoxOfTheToolbarKeepsJapaneseAndItsBalloonTextIsSaved) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "runs on the input method's screen only";
    test_support::qt_app();
    draxel::test::ToolbarWorld w;
    qtbind::QtHost host(w.app);
    host.on_quit = [] {};
    w.load();
    qtbind::FormWindow* win = host.window(*w.form);
    ASSERT_TRUE(win);
    win->activateWindow();
    ASSERT_TRUE(handled_until([&] { return QApplication::activeWindow() == win && win->windowHandle()->isExposed(); }));
    // Every box of the window with its settings shown keeps what is committed.
    w.form->BtnHit.click();
    ASSERT_TRUE(handled_until([&] { return win->widget(w.form->TxtBai)->isVisible(); }));
    EXPECT_EQ(compose_in_each_box(*w.form, win), std::vector<std::string>{});
    forms::TextBox& text = w.form->TxtM;
    ImeEvents ime;
    User user;
    user.click([&] { return win->widget(text); })
        .wait([&] { return text.has_focus(); })
        .run([&] {
            text.set_sel_start(0);
            text.set_sel_length(static_cast<int>(text.text().size()));
        })
        .nihon(ime)
        .wait([&] { return text.text() == "日本"; });
    handled_until([&] { return user.done(); }, 60000);
    for (int st : user.statuses) EXPECT_EQ(st, 0) << "xdotool failed";
    EXPECT_EQ(text.text(), "日本") << "input method:" << ime.log;
    w.press("filedia1");
    w.press("utl_end");
    const std::string kept = test_support::read_file(w.dir() / "BALLOON.MNU");
    EXPECT_NE(kept.find("\r\n\x93\xfa\x96\x7b\r\n"), std::string::npos) << kept;
}

// Each modal dialog, a box of it clicked (with nothing typed, a preedit
// typed and cancelled, or one committed where the box takes any text),
// closed by Return, by Esc and by the window manager's close (Alt+F4): the dialog goes, the program goes on and no
// box comes.
TEST(UnderInputMethod, EveryModalDialogClosesByReturnEscOrTheCloseKey) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "runs on the input method's screen only";
    Started s;
    if (::testing::Test::HasFatalFailure()) return;
    Form1& f = s.start.form1;
    test::TempDir folder("lmx_ime_closed");
    int saves = 0;
    struct Dialog {
        const char* form;
        std::function<void()> open;
        std::function<forms::TextBox&()> field;
        bool takes_any_text;
    };
    const Dialog dialogs[] = {
        {"config_dlg", [&] { f.cmd_setting(); },
         [&]() -> forms::TextBox& { return static_cast<config_dlg*>(s.start.app.find_form("config_dlg"))->dev; },
         false},
        {"FileIO", [&] { f.BtnSave.user_click(); },
         [&]() -> forms::TextBox& { return static_cast<FileIO*>(s.start.app.find_form("FileIO"))->TxtCom; },
         true},
    };
    struct Typed {
        const char* what;
        std::vector<std::string> keys;
    };
    const Typed typed[] = {
        {"nothing typed", {}},
        // At the end of the box's text: a preedit replaces the text chosen.
        {"a preedit cancelled", {"n", "i", "Escape"}},
        {"a preedit committed", {"n", "i", "space", "Return"}},
    };
    for (const Dialog& d : dialogs)
        for (const Typed& t : typed)
            for (const char* close : {"Return", "Escape", "alt+F4"}) {
                if (!t.keys.empty() && t.keys.back() == "Return" && !d.takes_any_text) continue;
                SCOPED_TRACE(std::string(d.form) + ", " + t.what + ", " + close);
                BoxAnswer boxes;
                User user;
                if (std::string(d.form) == "FileIO")
                    user.wait([&] { return up(s.start, d.form) != nullptr; }).run([&] {
                        auto* io = static_cast<FileIO*>(s.start.app.find_form("FileIO"));
                        test::open_folder(io->Dir1, folder.path());
                        io->TxtFile.set_text("closed" + std::to_string(++saves));
                    });
                click_into(user, s, d.form, d.field);
                ImeEvents ime;
                if (!t.keys.empty())
                    user.keys({"End"})
                        .wait([&] {
                            auto* e = qobject_cast<QLineEdit*>(up(s.start, d.form)->widget(d.field()));
                            return e && !e->hasSelectedText() && e->cursorPosition() == e->text().size();
                        })
                        .ime_keys(ime, t.keys);
                user.keys({close}).wait([&] {
                    forms::Form* form = s.start.app.find_form(d.form);
                    return !form || !form->visible();
                });
                work_dialog(s, d.form, d.open, user);
                EXPECT_TRUE(boxes.said.empty()) << boxes.said.front() << "\ninput method:" << ime.log;
                ASSERT_TRUE(handled_until([&] { return !QApplication::activeModalWidget(); }));
            }
}

// Return goes down after the server has given "設定" the keyboard and before
// the program has handled that: the server's word on the keys at that
// moment has Return down, though its press is still on its way. The press
// answers the dialog: it is no repeat of a key held.
TEST(UnderInputMethod, AReturnPressedAsADialogTakesTheKeyboardAnswersIt) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "runs on the input method's screen only";
    Started s;
    if (::testing::Test::HasFatalFailure()) return;
    Form1& f = s.start.form1;
    BoxAnswer boxes;
    // Sees the server's focus coming to the dialog before the program
    // handles it, and presses Return then.
    struct FocusCome : QAbstractNativeEventFilter {
        std::function<quint32()> dialog;
        bool pressed = false;
        int status = -1;
        test::TempDir out{"lmx_ime_focus"};
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (pressed || type != "xcb_generic_event_t") return false;
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7f) != XCB_FOCUS_IN) return false;
            const auto* in = reinterpret_cast<const xcb_focus_in_event_t*>(e);
            if (in->event != dialog() || in->mode != XCB_NOTIFY_MODE_NORMAL) return false;
            pressed = true;
            ChildProcess key("xdotool", {"keydown", "Return"}, out.path(), {}, out / "xdotool.out");
            status = key.wait(20000).value_or(-1);
            return false;
        }
    } focus;
    focus.dialog = [&]() -> quint32 {
        forms::Form* d = s.start.app.find_form("config_dlg");
        qtbind::FormWindow* w = d ? s.start.host.window(*d) : nullptr;
        return w && w->windowHandle() ? static_cast<quint32>(w->winId()) : 0;
    };
    qApp->installNativeEventFilter(&focus);
    const auto gone = [&] {
        forms::Form* d = s.start.app.find_form("config_dlg");
        return !d || !d->visible();
    };
    User user;
    user.wait([&] { return focus.pressed; })
        .wait(gone, 15000)
        .xdotool([] { return std::vector<std::string>{"keyup", "Return"}; })
        .run([&] {
            if (gone()) return;
            ADD_FAILURE() << "the dialog took the Return for a repeat and stayed up";
            s.start.app.find_form("config_dlg")->hide();
        });
    work_dialog(s, "config_dlg", [&] { f.cmd_setting(); }, user);
    qApp->removeNativeEventFilter(&focus);
    EXPECT_TRUE(focus.pressed) << "the focus never came";
    EXPECT_EQ(focus.status, 0) << "xdotool failed";
    EXPECT_TRUE(boxes.said.empty()) << boxes.said.front();
}

// What the program sets in a box while the user composes in it waits for the
// preedit's end: a text wins over what is committed; a lock, the preedit
// cancelled, leaves the box locked.
TEST(UnderInputMethod, WhatTheProgramSetsDuringAPreeditIsAppliedAfterIt) {
    if (!std::getenv(kChild)) GTEST_SKIP() << "runs on the input method's screen only";
    Started s;
    if (::testing::Test::HasFatalFailure()) return;
    BoxAnswer boxes;
    Form1& f = s.start.form1;
    qtbind::FormWindow* win = s.start.host.window(f);
    forms::TextBox* box = nullptr;
    for (forms::Control* c : f.controls()) {
        auto* t = dynamic_cast<forms::TextBox*>(c);
        QWidget* w = t ? win->widget(*t) : nullptr;
        if (w && w->isVisible() && w->isEnabled() && !t->locked() && qobject_cast<QLineEdit*>(w)) {
            box = t;
            break;
        }
    }
    ASSERT_NE(box, nullptr);
    auto* edit = qobject_cast<QLineEdit*>(win->widget(*box));
    const std::string before = box->text();
    struct Case {
        const char* what;
        bool lock;
        std::vector<std::string> ending;  // the keys that end the preedit
        std::string text;
    };
    const Case cases[] = {
        {"a text, committed", false, {"space", "Return"}, "5"},
        {"a lock, cancelled", true, {"Escape"}, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->set_locked(false);
        box->set_text("12");
        ImeEvents ime;
        User user;
        user.click([&] { return edit; })
            .wait([&] { return box->has_focus(); })
            .keys({"End"})
            .wait([&] { return edit->cursorPosition() == edit->text().size(); })
            .ime_keys(ime, {"n", "i"})
            .wait([&] { return !ime.preedit.isEmpty(); })
            .run([&] {
                if (c.lock)
                    box->set_locked(true);
                else
                    box->set_text("5");
            })
            .ime_keys(ime, c.ending)
            .wait([&] { return ime.preedit.isEmpty() && edit->text().toStdString() == c.text; });
        handled_until([&] { return user.done(); }, 60000);
        for (int st : user.statuses) EXPECT_EQ(st, 0) << "xdotool failed";
        EXPECT_EQ(box->text(), c.text) << "input method:" << ime.log;
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_EQ(edit->isReadOnly(), c.lock);
    }
    box->set_locked(false);
    box->set_text(before);
    EXPECT_TRUE(boxes.said.empty()) << boxes.said.front();
}

// ---- The starting half ----

// Each test of the user's half, a test of its own on a screen of its own,
// so that each ends well within the suite's bound under load.
std::vector<std::string> users_half() {
    std::vector<std::string> names;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
        if (std::string(suite.name()) == "UnderInputMethod")
            for (int j = 0; j < suite.total_test_count(); ++j) names.push_back(suite.GetTestInfo(j)->name());
    }
    return names;
}

class InputMethod : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Each, InputMethod, ::testing::ValuesIn(users_half()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(InputMethod, JapaneseTypedThroughIbusStaysAndNoDialogEndsTheProgram) {
    if (std::getenv(kChild)) GTEST_SKIP() << "the user's half";
    test::TempDir root("lmx_ime");
    test_support::InputMethodScreen screen(root.path());
    if (!screen.ready()) GTEST_SKIP() << screen.why_not();
    std::vector<std::string> env = screen.env();
    env.push_back(std::string(kChild) + "=1");
    const fs::path out = root / "child.out";
    ChildProcess child(fs::read_symlink("/proc/self/exe"), {"--gtest_filter=UnderInputMethod." + GetParam()},
                       root.path(), env, out);
    const std::optional<int> status = child.wait(240000);
    std::printf("%s", test_support::read_file(out).c_str());
    EXPECT_EQ(status, 0) << "see the output above";
}

}  // namespace
}  // namespace lmx
