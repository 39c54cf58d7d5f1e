// Text composed through an input method: the preedit is shown in the box and
// never taken as its text; what is committed lands in the control once and
// stays, in every kind of editable control the binding builds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/form_window.h"
#include "tests/platform/qt/demo_form.h"

namespace lmx::qtbind {
namespace {

// One of each editable control; the refusing box refuses any text but a
// number when the user leaves it.
class Editables : public forms::Form {
 public:
  explicit Editables(forms::Application& app) : Form(app, "Editables", "入力", {1500, 1500, 6000, 4500}) {
    memo.set_multi_line(true);
    for (forms::TextBox* t : {&line, &memo, &number})
      t->on_change = [this, t] {
        changes.push_back(t->text());
        // As the drawing window's angles: emptied, the box holds 0.
        if (t == &line && t->text().empty()) t->set_text("0");
      };
    combo.on_change = [this] { changes.push_back(combo.text()); };
    number.on_check = [this] {
      checked.push_back(number.text());
      return !number.text().empty() && number.text().find_first_not_of("0123456789") == std::string::npos;
    };
  }
  std::vector<std::string> changes;
  std::vector<std::string> checked;

  forms::TextBox line{*this, "line", {120, 120, 3000, 300}};
  forms::TextBox memo{*this, "memo", {120, 540, 3000, 900}};
  forms::ComboBox combo{*this, "combo", {120, 1560, 3000, 330}};
  forms::TextBox number{*this, "number", {120, 2040, 3000, 300}};
};

// An editable control as the test reaches it: its model's text and the
// widget the input method writes into.
struct Field {
  const char* name;
  std::function<std::string(Editables&)> model;
  std::function<QWidget*(FormWindow&, Editables&)> editor;
  std::function<QString(QWidget*)> shown;
  // Whether the program can lock it.
  std::function<forms::TextBox*(Editables&)> box = [](Editables&) { return nullptr; };
};

QString line_text(QWidget* w) { return static_cast<QLineEdit*>(w)->text(); }

bool read_only(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isReadOnly();
  return static_cast<QPlainTextEdit*>(w)->isReadOnly();
}

const Field kFields[] = {
    {"one-line box", [](Editables& f) { return f.line.text(); },
     [](FormWindow& win, Editables& f) { return win.widget(f.line); }, line_text,
     [](Editables& f) { return &f.line; }},
    {"multi-line box", [](Editables& f) { return f.memo.text(); },
     [](FormWindow& win, Editables& f) { return win.widget(f.memo); },
     [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); },
     [](Editables& f) { return &f.memo; }},
    {"combo's edit", [](Editables& f) { return f.combo.text(); },
     [](FormWindow& win, Editables& f) -> QWidget* {
       return static_cast<QComboBox*>(win.widget(f.combo))->lineEdit();
     },
     line_text},
    {"refusing box", [](Editables& f) { return f.number.text(); },
     [](FormWindow& win, Editables& f) { return win.widget(f.number); }, line_text,
     [](Editables& f) { return &f.number; }},
};

void preedit(QWidget* w, const QString& text) {
  QInputMethodEvent e(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, text.size(), 1)});
  QCoreApplication::sendEvent(w, &e);
}

// Commits `text` in place of `replaced` characters before the caret.
void commit(QWidget* w, const QString& text, int replaced = 0) {
  QInputMethodEvent e;
  e.setCommitString(text, -replaced, replaced);
  QCoreApplication::sendEvent(w, &e);
}

void cancel(QWidget* w) {
  QInputMethodEvent e;
  QCoreApplication::sendEvent(w, &e);
}

struct InputMethodEvents : testing::HostedTest {
  // Runs `body` on each kind of control of a fresh form, the control having
  // the keyboard.
  void each_field(const std::function<void(const Field&, Editables&, QWidget*)>& body) {
    for (const Field& field : kFields) {
      SCOPED_TRACE(field.name);
      Editables f(app);
      f.show();
      FormWindow* win = host.window(f);
      ASSERT_NE(win, nullptr);
      win->activateWindow();
      QWidget* editor = field.editor(*win, f);
      ASSERT_NE(editor, nullptr);
      editor->setFocus();
      QCoreApplication::processEvents();
      body(field, f, editor);
      f.unload();
      QCoreApplication::processEvents();
    }
  }
};

TEST_F(InputMethodEvents, ACommitLandsInTheControlOnceAndStays) {
  each_field([](const Field& field, Editables& f, QWidget* w) {
    // Composed over the whole text chosen: the text stays the control's
    // until the commit replaces it.
    commit(w, "0");
    f.changes.clear();
    QMetaObject::invokeMethod(w, "selectAll");
    preedit(w, "にほん");
    EXPECT_EQ(field.model(f), "0");
    EXPECT_TRUE(f.changes.empty());
    preedit(w, "日本");
    commit(w, "日本");
    QCoreApplication::processEvents();
    EXPECT_EQ(field.model(f), "日本");
    EXPECT_EQ(field.shown(w), "日本");
    EXPECT_EQ(f.changes, std::vector<std::string>{"日本"});

    // Composed again after it, converted, then committed over the last
    // character in place of the preedit.
    preedit(w, "ご");
    EXPECT_EQ(field.model(f), "日本");
    commit(w, "語", 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(field.model(f), "日語");
    EXPECT_EQ(field.shown(w), "日語");
    EXPECT_EQ(f.changes, (std::vector<std::string>{"日本", "日語"}));
  });
}

TEST_F(InputMethodEvents, ACancelledPreeditLeavesTheControlAsItWas) {
  each_field([](const Field& field, Editables& f, QWidget* w) {
    commit(w, "12");
    f.changes.clear();
    preedit(w, "さん");
    cancel(w);
    QCoreApplication::processEvents();
    EXPECT_EQ(field.model(f), "12");
    EXPECT_EQ(field.shown(w), "12");
    EXPECT_TRUE(f.changes.empty());
    // Typed on after it, at the caret.
    commit(w, "3");
    EXPECT_EQ(field.model(f), "123");
  });
}

TEST_F(InputMethodEvents, APreeditIsNeverCheckedOrRefused) {
  each_field([this](const Field& field, Editables& f, QWidget* w) {
    commit(w, "7");
    preedit(w, "あ");
    // The user acts elsewhere while composing: the check sees the text
    // committed, which the refusing box takes.
    EXPECT_TRUE(app.check_edits());
    EXPECT_EQ(field.model(f), "7");
    if (&field == &kFields[3]) {
      EXPECT_EQ(f.checked, std::vector<std::string>{"7"});
    }
    EXPECT_TRUE(f.changes == std::vector<std::string>{"7"});
  });
}

// However a preedit ends, what is typed after it reaches the control: the
// input method's commit or cancel, or a click that moves the caret (Qt
// ends the preedit itself, with no event of the input method's).
TEST_F(InputMethodEvents, WhatIsTypedAfterAPreeditEndsReachesTheControl) {
  struct Ending {
    const char* how;
    std::function<void(QWidget* w)> end;
  };
  const Ending endings[] = {
      {"committed", [](QWidget* w) { commit(w, "3"); }},
      {"cancelled", [](QWidget* w) { cancel(w); }},
      {"a click at the text's start",
       [](QWidget* w) {
         QWidget* at = qobject_cast<QPlainTextEdit*>(w) ? static_cast<QPlainTextEdit*>(w)->viewport() : w;
         QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(2, 4));
       }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.how);
    each_field([&](const Field& field, Editables& f, QWidget* w) {
      commit(w, "12");
      preedit(w, "さん");
      e.end(w);
      QTest::keyClick(w, '4');
      QCoreApplication::processEvents();
      EXPECT_NE(field.shown(w).indexOf('4'), -1);
      EXPECT_EQ(field.model(f), field.shown(w).toStdString());
    });
  }
}

// What the program sets while the user composes (a text, a lock) waits for
// the preedit to end and is applied then: its text wins over the commit; a
// lock lets the commit land, then locks the box.
TEST_F(InputMethodEvents, WhatTheProgramSetsDuringAPreeditIsAppliedAfterIt) {
  struct Case {
    const char* what;
    bool lock;  // else the program sets the text "5"
    bool committed;
    std::string model;
  };
  const Case cases[] = {
      {"a text, committed", false, true, "5"},
      {"a text, cancelled", false, false, "5"},
      {"a lock, committed", true, true, "123"},
      {"a lock, cancelled", true, false, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    each_field([&](const Field& field, Editables& f, QWidget* w) {
      forms::TextBox* box = field.box(f);
      if (c.lock && !box) return;
      commit(w, "12");
      preedit(w, "さん");
      if (c.lock)
        box->set_locked(true);
      else if (box)
        box->set_text("5");
      else
        f.combo.set_text("5");
      // The preedit stays the input method's meanwhile.
      EXPECT_EQ(field.shown(w), "12");
      if (c.committed)
        commit(w, "3");
      else
        cancel(w);
      QCoreApplication::processEvents();
      EXPECT_EQ(field.model(f), c.model);
      EXPECT_EQ(field.shown(w).toStdString(), c.model);
      if (box) {
        EXPECT_EQ(read_only(w), c.lock);
      }
    });
  }
}

// The program's text wins only over the preedit it met: an input method
// that commits it and begins the next in one event (typing "4" on "3") has
// the next preedit, and its commit, land on the program's text.
TEST_F(InputMethodEvents, TheProgramsTextWinsOnlyOverThePreeditItMet) {
  each_field([&](const Field& field, Editables& f, QWidget* w) {
    commit(w, "12");
    preedit(w, "さん");
    if (forms::TextBox* box = field.box(f))
      box->set_text("5");
    else
      f.combo.set_text("5");
    QInputMethodEvent next("よん", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    next.setCommitString("3");
    QCoreApplication::sendEvent(w, &next);
    QCoreApplication::processEvents();
    EXPECT_EQ(field.model(f), "5");
    commit(w, "4");
    QCoreApplication::processEvents();
    const std::string shown = field.shown(w).toStdString();
    EXPECT_EQ(field.model(f), shown);
    EXPECT_TRUE(shown == "45" || shown == "54") << shown;
  });
}

}  // namespace
}  // namespace lmx::qtbind
