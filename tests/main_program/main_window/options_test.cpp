// Face, method and orientation options: the method kept across a face
// change, the plane kinds, the deferred revolve dialog and its refusals, the
// figure turn without preview lines, the offset boxes and the sphere box.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "main_program/projection/redraw.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

struct Folder {
    test::TempDir dir{"options"};
    Folder() { test::put_cadlink(dir); }
};

struct OptionsTest : ::testing::Test {
    // The program started, or the test fails with what it said.
    OptionsTest() {
        [&] {
            ASSERT_TRUE(test::started(s));
            f.show_at_remembered();
            f.solid_dialogs.CenLine_dlg = [this] { ++revolve_dialogs; };
            f.solid_dialogs.sel_cen_l2 = [this] { ++axis_dialogs; };
        }();
    }
    // A 10 x 10 square of source figures, projected into preview lines.
    void preview_square() {
        for (const auto& l : {std::array<double, 4>{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}}) {
            p.fig.fig_line.append({0, l[0], l[1], l[2], l[3]});
            p.fig.fig_save.append({0, l[0], l[1], l[2], l[3]});
        }
        proj_xyz_Click(f.rd());
        ASSERT_GT(p.fig.tmp_cnt, 0);
    }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
    int revolve_dialogs = 0;
    int axis_dialogs = 0;
};

TEST_F(OptionsTest, AFaceChangeKeepsTheMethodExceptCylinderAndCone) {
    struct Case {
        int option;  // OptTabStrip1 index chosen before the face change
        int tmeth, kind, option_after;
    };
    const Case cases[] = {
        {0, 1, 1, 0},   // plane
        {4, 1, 1, 0},   // cylinder falls back to plane
        {5, 1, 1, 0},   // cone falls back to plane
        {6, 1, 4, 6},   // none survives
        {1, 2, 1, 1},   // extrude survives
        {2, 22, 1, 2},  // hollow survives
    };
    preview_square();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        f.OptProj_yz.set_value(true);
        f.OptTabStrip1(c.option).set_value(true);
        f.OptProj_xz.set_value(true);  // 右面
        EXPECT_EQ(p.mode.act_plane, 2);
        EXPECT_EQ(p.mode.tmeth, c.tmeth);
        EXPECT_EQ(p.mode.tmeth1_kind, c.kind);
        EXPECT_TRUE(f.OptTabStrip1(c.option_after).value());
    }
    // The cylinder asked for its axis each time it was chosen.
    EXPECT_EQ(axis_dialogs, 1);
    EXPECT_EQ(f.en_rad_size_l.caption(), "円錐半径");
}

TEST_F(OptionsTest, RevolveDialogOpensOnlyAfterTheClickHandlersReturned) {
    preview_square();
    p.edit.out_fixed = 1;
    f.OptTabStrip1(3).user_click();
    EXPECT_EQ(p.mode.tmeth, 3);
    EXPECT_EQ(revolve_dialogs, 0);
    s.app.timers().advance(10);
    EXPECT_EQ(revolve_dialogs, 1);
    EXPECT_FALSE(f.Timer1.timer_enabled());
    s.app.timers().advance(100);
    EXPECT_EQ(revolve_dialogs, 1);

    // A face change leaves the revolve method.
    f.OptProj_xy.set_value(true);
    EXPECT_EQ(p.mode.act_plane, 3);
    EXPECT_EQ(p.mode.tmeth, 3);
    EXPECT_TRUE(f.OptTabStrip1(3).value());
    EXPECT_TRUE(s.messages().empty());
}

TEST_F(OptionsTest, RevolveWithoutOutlineOrInThreeViewModeReturnsToPlane) {
    preview_square();
    p.edit.out_fixed = 0;
    f.OptTabStrip1(3).user_click();
    s.app.timers().advance(10);
    EXPECT_EQ(revolve_dialogs, 0);
    EXPECT_EQ(s.messages(), std::vector<std::string>{"[輪郭線作成]で輪郭線を作成してください"});
    EXPECT_EQ(s.app.script().log().back().message.icon, forms::MsgIcon::Critical);
    EXPECT_EQ(p.mode.tmeth, 1);
    EXPECT_TRUE(f.OptTabStrip1(0).value());

    p.three.view3_kind = 1;
    p.edit.out_fixed = 1;
    f.OptTabStrip1(3).user_click();
    s.app.timers().advance(10);
    EXPECT_EQ(revolve_dialogs, 0);
    EXPECT_EQ(s.messages().back(), "３面図モードでは、この機能は使用できません");
    EXPECT_EQ(s.app.script().log().back().message.icon, forms::MsgIcon::None);
    EXPECT_EQ(p.mode.tmeth, 1);
    EXPECT_TRUE(f.OptTabStrip1(0).value());
}

TEST_F(OptionsTest, FigureTurnNeedsPreviewLinesButAlwaysRefitsTheView) {
    p.view.zoom_fact = 3.0;
    f.OptAng_90.set_value(true);
    EXPECT_EQ(p.proj.fig_ang_no, 1);
    EXPECT_EQ(p.view.zoom_fact, 1.0);

    preview_square();
    f.OptAng_90.set_value(true);
    EXPECT_EQ(p.proj.fig_ang_no, 2);
    EXPECT_DOUBLE_EQ(p.proj.fig_ang, deg2rad(90.0));
    f.ChkTmirror.set_value(1);
    EXPECT_EQ(p.proj.fig_mirror, 1);

    // Refused in three-view mode.
    p.three.view3_kind = 1;
    f.OptAng_180.set_value(true);
    EXPECT_FALSE(f.OptAng_180.value());
    EXPECT_EQ(p.proj.fig_ang_no, 2);
}

TEST_F(OptionsTest, AtMostOneOffsetBoxAndTheDepthFieldFollowsThem) {
    f.poff_chk.set_value(1);
    EXPECT_TRUE(f.depth_b.enabled());
    f.off_chk.set_value(1);
    EXPECT_EQ(f.poff_chk.value(), 0);
    EXPECT_TRUE(f.depth_b.enabled());
    EXPECT_TRUE(f.copy_chk.enabled());
    EXPECT_DOUBLE_EQ(p.proj.plane_depth, 50.0);
    f.off_chk.set_value(0);
    EXPECT_FALSE(f.depth_b.enabled());
    EXPECT_FALSE(f.depth_bp.enabled());
    EXPECT_FALSE(f.copy_chk.enabled());
}

TEST_F(OptionsTest, SpheresTakeTheCircleRecordsAndGiveTheSelectionBack) {
    preview_square();
    p.fig.cir_cnt = 0;
    f.globe.set_value(1);
    EXPECT_EQ(p.proj.globe_mode, 1);
    EXPECT_EQ(p.fig.proj_cnt, 0);
    f.globe.set_value(0);
    EXPECT_EQ(p.fig.proj_cnt, 4);
    EXPECT_EQ(p.fig.fig_line(2, 1), 10.0);
}

}  // namespace
}  // namespace lmx
