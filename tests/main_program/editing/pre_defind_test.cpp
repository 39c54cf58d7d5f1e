#include "main_program/editing/pre_defind.h"
#include "main_program/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "platform/forms/application.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

class PreDefindTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    int redraws = 0;
    pre_defind dlg{app, *p, [this] { ++redraws; }};

    // Source lines: n short lines along y = 0.
    void source_lines(int n) {
        for (int i = 0; i < n; ++i) {
            p->fig.fig_line(i, 0) = 0;
            p->fig.fig_line(i, 1) = i;
            p->fig.fig_line(i, 3) = i + 0.5;
        }
        p->fig.sel_cnt = static_cast<std::int16_t>(n);
    }
    void tab(int t) { ASSERT_TRUE(dlg.TabStrip1.user_select(t + 1)); }
    double preview(int row, int col) const { return p->fig.pre_line(row, col); }
    forms::ScriptedPrompter& script() { return app.script(); }
};

TEST_F(PreDefindTest, OpensOnTheRectangleWithTheViewFitted) {
    dlg.show();
    EXPECT_EQ(dlg.TabStrip1.selected(), 1);
    EXPECT_TRUE(dlg.Frame1(0).visible());
    EXPECT_FALSE(dlg.Frame1(1).visible());
    ASSERT_EQ(p->fig.pre_cnt, 4);
    EXPECT_EQ(preview(2, 1), 50);
    EXPECT_EQ(preview(2, 2), 30);
    // No source lines: the box of the rectangle, half size 0.52 x 50.
    EXPECT_DOUBLE_EQ(p->view.view_half, 26);
    EXPECT_DOUBLE_EQ(p->view.view_cx, 25);
    EXPECT_DOUBLE_EQ(p->view.view_cy, 15);
    EXPECT_DOUBLE_EQ(dlg.Picture1.canvas().scale_left(), -1);
    EXPECT_EQ(dlg.rec_b2->text(), "10");
    EXPECT_EQ(dlg.key_h1->text(), "3");
    EXPECT_TRUE(script().log().empty());  // the defaults pass the cross tests
}

TEST_F(PreDefindTest, BoxesKeepTheirLastAcceptedValue) {
    dlg.show();
    dlg.rec_b1->set_text("abc");
    EXPECT_EQ(preview(1, 1), 50);
    dlg.rec_b1->set_text("-50");
    EXPECT_EQ(preview(1, 1), -50);

    tab(4);
    EXPECT_EQ(p->fig.pre_cnt, 10);
    for (const char* ignored : {"360", "0"}) {
        dlg.arc_inc_ang->set_text(ignored);
        EXPECT_EQ(dlg.val.inc_ang, 90);
    }
    dlg.arc_inc_ang->set_text("359.9");
    EXPECT_EQ(dlg.val.inc_ang, 359.9);
    EXPECT_EQ(p->fig.pre_cnt, 36);

    // A count is a whole number: a fraction is not drawn as another count.
    tab(1);
    ASSERT_EQ(p->fig.pre_cnt, 16);  // 2 x 2 rectangles
    for (const char* fraction : {"2.5", "1.5"}) {
        dlg.rec_xcopy->set_text(fraction);
        EXPECT_EQ(dlg.val.copies_x, 2) << fraction;
        EXPECT_EQ(p->fig.pre_cnt, 16) << fraction;
    }
    dlg.rec_xcopy->set_text("3");
    EXPECT_EQ(p->fig.pre_cnt, 24);

    tab(3);
    const struct {
        const char* text;
        int copies;
    } copies[] = {{"2.5", 6}, {"4", 4}, {"3.5", 4}, {"21", 4}};
    for (const auto& c : copies) {
        dlg.cir_ncopy->set_text(c.text);
        EXPECT_EQ(dlg.val.ary_copies, c.copies) << c.text;
        EXPECT_EQ(p->fig.pre_cnt, 36 * c.copies) << c.text;
    }

    // An empty box on a new tab leaves the value another tab shared.
    tab(5);
    EXPECT_EQ(dlg.val.base_len, 20);
    dlg.rec_b1->set_text("");
    tab(0);
    EXPECT_EQ(preview(1, 1), 20);
}

TEST_F(PreDefindTest, GearAndKeyProportionsAreRefused) {
    dlg.show();
    tab(6);
    script().expect("歯の高さに対して直径が小さすぎます");
    dlg.gia_dia->set_text("4");  // 4 <= 2 x 2.4
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(dlg.val.dia, 20);
    EXPECT_EQ(script().last_message()->icon, forms::MsgIcon::Critical);
    dlg.gia_dia->set_text("5");
    EXPECT_EQ(dlg.val.dia, 5);
    EXPECT_EQ(p->fig.pre_cnt, 48);

    // Typed digit by digit: the message at each value that is too small.
    dlg.gia_dia->set_text("");
    script().expect("歯の高さに対して直径が小さすぎます");
    dlg.gia_dia->type("12");
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(dlg.val.dia, 12);

    tab(7);
    script().expect("キーの幅に対して直径が小さすぎます");
    dlg.key_b1->set_text("20");
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(dlg.val.base_len, 4);
}

// A tab shown again re-reads its boxes: a diameter left too small for its
// partner box is told once for the click, not once for each of the pair.
TEST_F(PreDefindTest, ATabShownAgainTellsAProportionRefusedOnce) {
    struct Case {
        int tab;
        forms::TextBox* pre_defind::*box;
        const char* typed;
        const char* said;
    };
    const Case cases[] = {
        {6, &pre_defind::gia_dia, "4", "歯の高さに対して直径が小さすぎます"},
        {7, &pre_defind::key_dia, "4", "キーの幅に対して直径が小さすぎます"},
    };
    dlg.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        tab(c.tab);
        script().expect(c.said);
        (dlg.*c.box)->set_text(c.typed);
        EXPECT_EQ(script().pending(), 0);
        tab(0);
        // A second message would be unexpected.
        script().expect(c.said);
        tab(c.tab);
        EXPECT_EQ(script().pending(), 0);
        EXPECT_GT(p->fig.pre_cnt, 0);  // the tab's preview built all the same
        (dlg.*c.box)->set_text("20");
    }
}

TEST_F(PreDefindTest, AddAppendsThePreviewOnceWithItsCircleRecords) {
    source_lines(2);
    p->fig.cir_cnt = 1;  // a circle read from the CAD program
    dlg.show();
    dlg.Command2.click();
    EXPECT_EQ(p->fig.sel_cnt, 6);
    EXPECT_EQ(p->fig.fig_line(2, 1), 0);
    EXPECT_EQ(p->fig.fig_line(3, 1), 50);
    EXPECT_EQ(p->fig.pre_cnt, 0);
    EXPECT_EQ(p->fig.cir_cnt, 1);
    dlg.Command2.click();  // the emptied preview adds nothing
    EXPECT_EQ(p->fig.sel_cnt, 6);

    tab(2);
    dlg.Command2.click();
    EXPECT_EQ(p->fig.sel_cnt, 42);
    EXPECT_EQ(p->fig.cir_cnt, 2);
    EXPECT_EQ(p->fig.cir_tbl(1, 5), 5);
    dlg.Command2.click();
    EXPECT_EQ(p->fig.cir_cnt, 2);

    tab(3);
    dlg.Command2.click();
    EXPECT_EQ(p->fig.cir_cnt, 8);

    // A circle previewed, then the rectangle added: no record joins.
    tab(2);
    tab(0);
    dlg.Command2.click();
    EXPECT_EQ(p->fig.cir_cnt, 8);
    EXPECT_EQ(p->fig.proj_cnt, 0);  // unchanged before "< 戻る"
}

// "追 加" adds what the shown tab's boxes show: a box that holds no number of
// its range is refused naming it and the range, one whose number the
// proportions refused gets their message again; the box is focused and
// nothing is added.
TEST_F(PreDefindTest, AddTakesTheBoxesAsTheyShowOrRefuses) {
    struct Case {
        int tab;
        forms::TextBox* pre_defind::*box;
        const char* text;
        std::string refusal;
    };
    const std::string length = "が無効です。\r-1000000 以上 1000000 以下の値を指定してください。";
    const Case cases[] = {
        {0, &pre_defind::rec_b1, "abc", "底辺の長さ：Ｘ" + length},
        {0, &pre_defind::rec_h1, "1e400", "高さ：Ｙ" + length},
        {1, &pre_defind::rec_xcopy, "11", "ｺﾋﾟｰ数：Ｘが無効です。\r1 以上 10 以下の整数を指定してください。"},
        {1, &pre_defind::rec_ycopy, "2.5", "ｺﾋﾟｰ数：Ｙが無効です。\r1 以上 10 以下の整数を指定してください。"},
        {3, &pre_defind::cir_ncopy, "4.5", "ｺﾋﾟｰ数が無効です。\r1 以上 20 以下の整数を指定してください。"},
        {6, &pre_defind::gia_n1, "12.5", "歯数が無効です。\r8 以上 60 以下の整数を指定してください。"},
        {3, &pre_defind::cir_rcopy, "1e300", "配列半径が無効です。\r-1E+15 以上 1E+15 以下の値を指定してください。"},
        {4, &pre_defind::arc_inc_ang, "360", "中心角：θが無効です。\r0 より大きく 360 より小さい値を指定してください。"},
        {6, &pre_defind::gia_dia, "4", "歯の高さに対して直径が小さすぎます"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dlg.show();
        tab(c.tab);
        forms::TextBox& box = *(dlg.*c.box);
        if (c.box == &pre_defind::gia_dia) script().expect(c.refusal);  // typed, then refused at the add again
        box.set_text(c.text);
        script().expect(c.refusal);
        dlg.Command2.click();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(script().last_message()->icon, forms::MsgIcon::Critical);
        EXPECT_TRUE(box.has_focus());
        EXPECT_EQ(p->fig.sel_cnt, 0);
        dlg.unload();
    }
}

TEST_F(PreDefindTest, TooManySourceLinesRefuseTheAdd) {
    source_lines(9990);
    dlg.show();
    tab(2);
    script().expect("選択図形が多すぎます。");
    dlg.Command2.click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(p->fig.sel_cnt, 9990);
    EXPECT_EQ(p->fig.pre_cnt, 0);
    EXPECT_EQ(p->fig.cir_cnt, 0);
    dlg.Command2.click();  // nothing left to add: no circle record either
    EXPECT_EQ(p->fig.cir_cnt, 0);

    tab(4);
    dlg.arc_inc_ang->set_text("80");
    ASSERT_EQ(p->fig.pre_cnt, 9);
    dlg.Command2.click();
    EXPECT_EQ(p->fig.sel_cnt, 9999);
}

TEST_F(PreDefindTest, CircleRecordsBeyondTheTableAreRefused) {
    p->fig.cir_cnt = 150;
    dlg.show();
    tab(2);
    EXPECT_EQ(p->fig.pre_cnt, 36);
    script().expect("円の数が多すぎます。");
    tab(3);
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(p->fig.pre_cnt, 36);
}

TEST_F(PreDefindTest, BackAndTheCloseBoxHandTheLinesOn) {
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "< 戻る");
        redraws = 0;
        source_lines(3);
        p->fig.proj_cnt = 3;
        dlg.show();
        dlg.Command2.click();
        if (close_box)
            dlg.unload();
        else
            dlg.Command1.click();
        EXPECT_FALSE(dlg.loaded());
        EXPECT_EQ(p->fig.proj_cnt, 7);
        EXPECT_EQ(p->fig.fig_save(6, 1), 0);
        EXPECT_EQ(p->fig.fig_save(4, 1), 50);
        EXPECT_EQ(redraws, 1);
    }
}

// ---- The real window ----

QApplication* widgets_app() { return &test_support::qt_app(); }

TEST_F(PreDefindTest, RealWindowShowsTheTabsAndThePreview) {
    if (widgets_app() == nullptr) GTEST_SKIP() << "the program runs without widgets";
    qtbind::QtHost host(app);
    host.on_quit = [] {};
    source_lines(0);
    p->fig.fig_line(0, 1) = -20;
    p->fig.fig_line(0, 2) = -10;
    p->fig.fig_line(0, 3) = 70;
    p->fig.fig_line(0, 4) = 40;
    p->fig.fig_line(1, 1) = 70;
    p->fig.fig_line(1, 2) = -10;
    p->fig.fig_line(1, 3) = -20;
    p->fig.fig_line(1, 4) = 40;
    p->fig.sel_cnt = 2;

    const std::string dir = test_support::shot_path("");
    bool shot = false;
    QTimer::singleShot(0, [&] {
        qtbind::FormWindow* w = host.window(dlg);
        if (w == nullptr) {
            ADD_FAILURE() << "no window";
            dlg.unload();
            return;
        }
        QCoreApplication::processEvents();
        shot = w->grab().save(QString::fromStdString(dir + "lmx_pre_defind.png"));
        dlg.TabStrip1.user_select(7);
        QCoreApplication::processEvents();
        w->grab().save(QString::fromStdString(dir + "lmx_pre_defind_gear.png"));
        dlg.TabStrip1.user_select(2);
        QCoreApplication::processEvents();
        w->grab().save(QString::fromStdString(dir + "lmx_pre_defind_array.png"));
        dlg.Command1.click();
    });
    dlg.show_modal();
    EXPECT_TRUE(shot);
    EXPECT_EQ(redraws, 1);
}

}  // namespace
}  // namespace lmx
