// The drawing window's refusals through the real windows: an angle's scroll
// bar pressed while a field holds a text it refuses steps nothing, brings one
// box and stops with it; a refusal while the window is minimized shows the
// window with the field it names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

#include "platform/qt/form_window.h"
#include "tests/main_program/main_window/on_screen_start.h"
#include "tests/support/box_user.h"

namespace lmx {
namespace {

using test::OnScreenStart;
using test::ProgramFolder;
using test_support::BoxUser;
using test_support::repeat_of;

// The drawing window active, `text` typed over the field's text by keys.
struct Typed {
    Typed(OnScreenStart& start, forms::TextBox& field, const std::string& text) : win(start.host.window(start.form1)) {
        win->activateWindow();
        for (int i = 0; i < 100 && QApplication::activeWindow() != win; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(field.set_focus());
        field.set_sel_start(0);
        field.set_sel_length(static_cast<int>(field.text().size()));
        for (char c : text) QTest::keyClick(win->windowHandle(), c);
        EXPECT_EQ(field.text(), text);
    }
    qtbind::FormWindow* win;
};

// Type "abc" into "Y 角度" (or "x" into "ｸﾞﾘｯﾄﾞｻｲｽﾞ X"), then press an arrow of
// the angle's scroll bar and let go while the box is up: one box, the angle
// as it was, the arrow no longer repeating.
TEST(OnScreenRefusal, AnArrowOfAnAngleBarPressedWhileAFieldRefusesStepsNothingAndStops) {
    struct Case {
        forms::TextBox Form1::*field;
        const char* typed;
        forms::VScrollBar Form1::*bar;
        QStyle::SubControl arrow;
        const char* said;
    };
    const Case cases[] = {
        {&Form1::y_sl_ang, "abc", &Form1::VScroll_y, QStyle::SC_ScrollBarAddLine,
         "Y 角度が無効です。\r-90 以上 90 以下の値を指定してください。"},
        {&Form1::y_sl_ang, "abc", &Form1::VScroll_z, QStyle::SC_ScrollBarSubLine,
         "Y 角度が無効です。\r-90 以上 90 以下の値を指定してください。"},
        {&Form1::GridX, "x", &Form1::VScroll_y, QStyle::SC_ScrollBarSubLine,
         "ｸﾞﾘｯﾄﾞｻｲｽﾞ Xが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
        {&Form1::GridX, "x", &Form1::VScroll_z, QStyle::SC_ScrollBarAddLine,
         "ｸﾞﾘｯﾄﾞｻｲｽﾞ Xが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.said));
        ProgramFolder app_dir{"arrow"};
        OnScreenStart start(app_dir);
        Form1& f = start.form1;
        Program& p = *start.prog;
        Typed typed(start, f.*c.field, c.typed);
        auto* bar = qobject_cast<QScrollBar*>(typed.win->widget(f.*c.bar));
        ASSERT_TRUE(bar);
        const QPoint arrow = bar->mapTo(typed.win, test_support::scroll_bar_part(bar, c.arrow).center());
        QWindow* window = typed.win->windowHandle();
        BoxUser user;
        // The release goes to the box.
        user.meanwhile = [&](QMessageBox*) { QTest::mouseRelease(window, Qt::LeftButton, {}, arrow); };
        QTest::mousePress(window, Qt::LeftButton, {}, arrow);
        user.wait_for_a_box();
        EXPECT_EQ(user.said, std::vector<std::string>{c.said});
        EXPECT_EQ(repeat_of(bar), QAbstractSlider::SliderNoAction);
        EXPECT_EQ((f.*c.bar).value(), 0);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(p.proj.y_rot, 0);
        EXPECT_EQ(p.proj.z_rot, 0);
        EXPECT_TRUE((f.*c.field).has_focus());
        EXPECT_EQ((f.*c.field).text(), c.typed);

        // Mended, the arrow steps the angle once.
        (f.*c.field).set_sel_start(0);
        (f.*c.field).set_sel_length(static_cast<int>((f.*c.field).text().size()));
        QTest::keyClick(window, '5');
        const int before = (f.*c.bar).value();
        QTest::mouseClick(window, Qt::LeftButton, {}, arrow);
        EXPECT_EQ(user.said.size(), 1u);
        EXPECT_EQ(std::abs((f.*c.bar).value() - before), 1);
    }
}

// The rotation tab, whose click starts the window's timer for the rotation
// dialog, and a drag on the canvas, pressed while a field refuses: one box
// each, no timer armed, no press reaching the canvas.
TEST(OnScreenRefusal, NoTimerOrDragStartsWhileAFieldRefuses) {
    ProgramFolder app_dir{"timer"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    Typed typed(start, f.CircleDia, "1e400");
    QWindow* window = typed.win->windowHandle();
    int downs = 0;
    const auto down = f.Picture1.on_mouse_down;
    f.Picture1.on_mouse_down = [&](const forms::MouseEvent& e) {
        ++downs;
        down(e);
    };
    const std::string refusal = "円の直径が無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。";
    {
        BoxUser user;
        QWidget* tab = typed.win->widget(f.OptTabStrip1(3));
        QTest::mouseClick(window, Qt::LeftButton, {}, tab->mapTo(typed.win, tab->rect().center()));
        user.wait_for_a_box();
        EXPECT_EQ(user.said, std::vector<std::string>{refusal});
        EXPECT_FALSE(f.Timer1.timer_enabled());
        EXPECT_TRUE(f.OptTabStrip1(0).value());
    }
    {
        BoxUser user;
        QWidget* canvas = typed.win->widget(f.Picture1);
        const QPoint at = canvas->mapTo(typed.win, canvas->rect().center());
        user.meanwhile = [&](QMessageBox*) { QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(40, 30)); };
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at + QPoint(40, 30));
        user.wait_for_a_box();
        EXPECT_EQ(user.said, std::vector<std::string>{refusal});
        EXPECT_EQ(downs, 0);
    }
    EXPECT_TRUE(f.CircleDia.has_focus());
    f.Picture1.on_mouse_down = down;
}

// Ctrl+Z, Ctrl+Y and an Esc that ends a tool, pressed in the real window
// while "X 角度" refuses its text: one box, nothing undone, the tool kept,
// the field with the focus and the text.
TEST(OnScreenRefusal, KeysThatActBringOneBoxAndDoNothingWhileAFieldRefuses) {
    ProgramFolder app_dir{"keys"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    int acts = 0;
    f.undo_keys.undo_fiX = [&] { ++acts; };
    f.undo_keys.redo_fiX = [&] { ++acts; };
    struct Key {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    for (const Key& k : {Key{"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier}, Key{"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
                         Key{"Esc", Qt::Key_Escape, Qt::NoModifier}}) {
        SCOPED_TRACE(k.what);
        f.OptRotX.set_value(true);
        ASSERT_EQ(start.prog->mode.cmd_word, "rot_x");
        Typed typed(start, f.x_sl_ang, "5a");
        BoxUser user;
        QTest::keyClick(typed.win->windowHandle(), k.key, k.mods);
        user.wait_for_a_box();
        EXPECT_EQ(user.said, std::vector<std::string>{"X 角度が無効です。\r-90 以上 90 以下の値を指定してください。"});
        EXPECT_EQ(acts, 0);
        EXPECT_EQ(start.prog->mode.cmd_word, "rot_x");
        EXPECT_TRUE(f.x_sl_ang.has_focus());
        EXPECT_EQ(f.x_sl_ang.text(), "5a");
        QTest::keyClick(typed.win->windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(typed.win->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(user.said.size(), 1u);
    }
}

// A field left refusing, the drawing window minimized, a button of the
// palette pressed: the box names the field on the window shown again.
TEST(OnScreenRefusal, ARefusalWhileTheDrawingWindowIsMinimizedShowsItAgain) {
    ProgramFolder app_dir{"minimized"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    Typed typed(start, f.GridX, "x");
    typed.win->showMinimized();
    for (int i = 0; i < 100 && f.window_state() != forms::WindowState::Minimized; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(f.window_state(), forms::WindowState::Minimized);
    BoxUser user;
    bool shown = false;
    user.meanwhile = [&](QMessageBox*) { shown = !typed.win->isMinimized() && typed.win->isVisible(); };
    auto* button = qobject_cast<QPushButton*>(start.host.window(start.palette)->widget(start.palette.BtnUtl(0)));
    ASSERT_TRUE(button);
    button->click();
    user.wait_for_a_box();
    EXPECT_EQ(user.said, std::vector<std::string>{
                             "ｸﾞﾘｯﾄﾞｻｲｽﾞ Xが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"});
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.window_state(), forms::WindowState::Normal);
    EXPECT_TRUE(f.GridX.has_focus());
}

// "終了" ends the program whatever dialog of it is still open: the
// perspective settings, minimized or not, are not left as its only window.
TEST(OnScreenRefusal, TheEndLeavesNoDialogOfTheProgramOpen) {
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimized" : "shown");
        ProgramFolder app_dir{"end"};
        OnScreenStart start(app_dir);
        int quits = 0;
        start.host.on_quit = [&] { ++quits; };
        PersSetting& pers = start.palette.pers_setting;
        pers.show();
        if (minimized) pers.set_window_state(forms::WindowState::Minimized);
        BoxUser user;  // "はい" to unoutput figures
        start.palette.BtnEnd(0).user_click();
        for (const forms::Form* f : start.app.forms()) EXPECT_FALSE(f->loaded()) << f->name();
        EXPECT_EQ(quits, 1);
    }
}

// "ｸﾞﾘｯﾄﾞｻｲｽﾞ Y" composed through an input method over its text: the number
// committed is the field's and taken; a word committed stays in it and is
// refused when the user acts, the preedit opened after it never seen.
TEST(OnScreenRefusal, WhatAnInputMethodCommitsIntoAFieldIsItsTextAndChecked) {
    ProgramFolder app_dir{"compose"};
    OnScreenStart start(app_dir);
    Form1& f = start.form1;
    Typed typed(start, f.GridY, "1");
    auto* edit = qobject_cast<QLineEdit*>(typed.win->widget(f.GridY));
    ASSERT_TRUE(edit);
    const auto send = [edit](const QString& preedit, const QString& commit, int replaced) {
        QInputMethodEvent e(preedit, {});
        if (!commit.isEmpty()) e.setCommitString(commit, -replaced, replaced);
        QCoreApplication::sendEvent(edit, &e);
    };
    send("ご", {}, 0);
    send({}, "5", 0);
    EXPECT_EQ(f.GridY.text(), "15");
    EXPECT_EQ(edit->text(), "15");
    EXPECT_TRUE(start.app.check_edits());
    EXPECT_EQ(f.redraw_state.grid.grid_y, 15);

    send("にほん", {}, 0);
    send({}, "日本", 2);
    EXPECT_EQ(f.GridY.text(), "日本");
    send("ご", {}, 0);
    BoxUser user;
    QTimer::singleShot(0, [&] { EXPECT_FALSE(start.app.check_edits()); });
    user.wait_for_a_box();
    EXPECT_EQ(user.said, std::vector<std::string>{
                             "ｸﾞﾘｯﾄﾞｻｲｽﾞ Yが無効です。\r-1000000 より大きく 1000000 より小さい値を指定してください。"});
    EXPECT_EQ(f.GridY.text(), "日本");
    EXPECT_EQ(f.redraw_state.grid.grid_y, 15);
}

}  // namespace
}  // namespace lmx
