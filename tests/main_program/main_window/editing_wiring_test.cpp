// The editing tools reached through the drawing window: an erase click on
// the canvas, then undo and redo by button and by key code.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "main_program/editing/plan_view.h"
#include "main_program/projection/view_fit.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

struct Folder {
    test::TempDir dir{"editwire"};
    Folder() { test::put_cadlink(dir); }
};

struct EditingWiringTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    EditingWiringTest() {
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            ViewState& v = p.view;
            v.view_cx = 20, v.view_cy = 5, v.ext_w = 100, v.ext_h = 0, v.zoom_fact = 1;
            v.bb_min = {0, -30, 5, 0, 0};
            v.bb_max = {0, 70, 5, 0, 0};
            v.pic_w = f.Picture1.width(), v.pic_h = f.Picture1.height();
            EXPECT_TRUE(set_view_scale(v, f.Picture1.canvas()));
            v.scale_set = 1;
            p.fig.fix_dat[0].append({0, 0, 0, 40, 0, 0, 15});
            p.fig.fix_dat[0].append({0, 0, 10, 40, 10, 0, 15});
            p.edit.fix_exist = 1;
        }();
    }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
};

TEST_F(EditingWiringTest, EraseClickThenUndoAndRedoByButtonAndKey) {
    f.mode_erase();
    ASSERT_EQ(p.mode.cmd_word, "erase");
    f.Picture1.mouse_move(0, 0, 20.0f, 9.0f);
    f.Picture1.mouse_down(1, 0, 20.0f, 9.0f);
    f.Picture1.mouse_up(1, 0, 20.0f, 9.0f);
    ASSERT_EQ(p.fig.fix_cnt[0], 1);
    EXPECT_DOUBLE_EQ(p.fig.fix_dat[0](0, 2), 0.0);  // the line at y = 10 went
    EXPECT_TRUE(f.BtnUndo.enabled());

    f.BtnUndo.click();
    EXPECT_EQ(p.fig.fix_cnt[0], 2);
    EXPECT_TRUE(f.BtnRedo.enabled());

    f.BtnRedo.click();
    EXPECT_EQ(p.fig.fix_cnt[0], 1);

    int key = 26;  // Ctrl+Z as a key code
    f.Form_KeyPress(key);
    EXPECT_EQ(p.fig.fix_cnt[0], 2);
    key = 25;  // Ctrl+Y
    f.Form_KeyPress(key);
    EXPECT_EQ(p.fig.fix_cnt[0], 1);
}

}  // namespace
}  // namespace lmx

namespace lmx {
namespace {

// 定義, 輪郭 and 平面ビュー open their dialogs modally, one instance each for
// the run.
TEST_F(EditingWiringTest, TheEditingDialogsOpenFromTheirButtons) {
    for (int i = 0; i < 3; ++i) {
        p.fig.fig_line.append({0, 0, 0, 10.0 * i, 10, 0, 0});
        for (int c = 0; c < 6; ++c) p.fig.fig_save(i, c) = p.fig.fig_line(i, c);
    }
    p.fig.sel_cnt = p.fig.proj_cnt = 3;
    std::vector<forms::Form*> shown;
    const auto close = [&](forms::Form& dlg) {
        shown.push_back(&dlg);
        dlg.unload();
    };
    auto& script = s.app.script();
    script.run_form("pre_defind", close).run_form("pre_defind", close);
    f.BtnTeigi.click();
    f.BtnTeigi.click();
    script.run_form("auto_pt", close);
    f.BtnOutline.click();
    script.run_form("PlanView", close);
    f.Command5.click();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[2]->name(), "auto_pt");
    EXPECT_EQ(shown[3]->name(), "PlanView");
    EXPECT_EQ(script.pending(), 0);
}

}  // namespace
}  // namespace lmx

namespace lmx {
namespace {

// Every command of the window that takes an undo snapshot leaves the Undo
// button as the snapshots are: "平面ビューから選択" with its "確定", "確・回"
// and "確・鏡".
TEST_F(EditingWiringTest, TheUndoButtonFollowsTheSnapshots) {
    auto& script = s.app.script();
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"平面ビューから選択",
         [&] {
             script.run_form("PlanView", [](forms::Form& d) { static_cast<PlanView&>(d).Command3.click(); });
             f.Command5.click();
         }},
        {"確・回", [&] { f.BtnFrotate.click(); }},
        {"確・鏡", [&] { f.ChkFmirror.set_value(f.ChkFmirror.value() == 1 ? 0 : 1); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        f.clear_undo();
        ASSERT_FALSE(f.BtnUndo.enabled());
        const int before = p.edit.undo_cnt;
        command();
        EXPECT_EQ(script.pending(), 0);
        EXPECT_EQ(p.edit.undo_cnt, before + 1);
        EXPECT_TRUE(f.BtnUndo.enabled());
    }
}

}  // namespace
}  // namespace lmx
