// The rotation-angle inputs: the text rules, the scroll bars and their echo
// marks (one re-projection per step), the tilt kept to one in-plane axis per
// face, the normal axis turning the figures, and the reset button.
#include <gtest/gtest.h>

#include <string>

#include "main_program/projection/redraw.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::CanvasOp;

struct Folder {
    test::TempDir dir{"rotation"};
    Folder() { test::put_cadlink(dir); }
};

struct RotationTest : ::testing::Test {
    RotationTest() { [&] { ASSERT_TRUE(test::started(s)); f.show_at_remembered(); }(); }
    // Canvas clears since the log was emptied: with no figures and no fixed
    // figures, one per re-projection.
    int reprojections() {
        int n = 0;
        for (const CanvasOp& op : f.Picture1.recording()->ops())
            if (op.kind == CanvasOp::Clear) ++n;
        return n;
    }
    void clear_log() { f.Picture1.recording()->clear_log(); }

    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
};

TEST_F(RotationTest, TypedAnglesAreCheckedClampedAndApplied) {
    struct Case {
        const char* typed;
        const char* text;  // the field afterwards
        int scroll;
        double degrees;    // x_rot
        bool message;
    };
    const Case cases[] = {
        {"90", "90", 90, 89.999999, false},
        {"90.0", "90.0", 90, 90.0, false},
        {"45.5", "45.5", 46, 45.5, false},
        {"-44.5", "-44.5", -44, -44.5, false},
        {"100", "90", 90, 89.999999, true},
        {"-95", "-90", -90, -89.999999, true},
        {"1e3", "90", 90, 89.999999, true},
        {"", "0", 0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.x_sl_ang.set_text("12");
        const std::size_t before = s.messages().size();
        f.x_sl_ang.set_text(c.typed);
        EXPECT_EQ(f.x_sl_ang.text(), c.text);
        EXPECT_EQ(f.VScroll_x.value(), c.scroll);
        EXPECT_DOUBLE_EQ(p.proj.x_rot, deg2rad(c.degrees));
        ASSERT_EQ(s.messages().size() - before, c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(s.messages().back(), "回転角度が大きすぎます。-90ﾟ～90ﾟの範囲で設定してください。");
            EXPECT_EQ(s.app.script().log().back().message.icon, forms::MsgIcon::Critical);
        }
        EXPECT_EQ(f.ang_text_echo, 0);
        EXPECT_EQ(f.ang_scroll_echo, 0);
    }
    // Texts that are not yet numbers are left alone.
    f.x_sl_ang.set_text("30");
    for (const char* partial : {"-", ".", "3x"}) {
        f.x_sl_ang.set_text(partial);
        EXPECT_DOUBLE_EQ(p.proj.x_rot, deg2rad(30.0));
    }
}

// Cleared by the user, an angle box gets its "0" back, selected: the digits
// he types next are the angle, on each axis, with no box.
TEST_F(RotationTest, DigitsTypedIntoAClearedAngleAreTheAngle) {
    struct Axis {
        const char* name;
        forms::TextBox& text;
        const double& radians;
    };
    const Axis axes[] = {{"X", f.x_sl_ang, p.proj.x_rot}, {"Y", f.y_sl_ang, p.proj.y_rot}, {"Z", f.z_sl_ang, p.proj.z_rot}};
    for (const Axis& a : axes)
        for (const char* typed : {"1", "5", "45", "-30"}) {
            SCOPED_TRACE(std::string(a.name) + " " + typed);
            a.text.set_text("30");
            const std::size_t before = s.messages().size();
            a.text.set_sel_start(0);
            a.text.set_sel_length(2);
            a.text.backspace();
            EXPECT_EQ(a.text.text(), "0");
            EXPECT_DOUBLE_EQ(a.radians, 0.0);
            a.text.type(typed);
            EXPECT_EQ(a.text.text(), typed);
            EXPECT_DOUBLE_EQ(a.radians, deg2rad(std::stod(typed)));
            EXPECT_EQ(s.messages().size(), before);
        }
}

TEST_F(RotationTest, EachScrollStepOrTypedAngleReprojectsOnce) {
    ASSERT_EQ(p.fig.proj_cnt, 0);
    for (int value : {1, 2, 15, -90, 0}) {
        SCOPED_TRACE(value);
        p.view.skip_fit = 0;
        clear_log();
        f.VScroll_y.set_value(value);
        EXPECT_EQ(reprojections(), 1);
        EXPECT_EQ(f.y_sl_ang.text(), std::to_string(value));
        EXPECT_EQ(p.view.skip_fit, 1);  // the view is kept
    }
    clear_log();
    f.y_sl_ang.set_text("33.3");
    EXPECT_EQ(reprojections(), 1);
    EXPECT_EQ(f.VScroll_y.value(), 33);
    // A typed angle whose rounding leaves the scroll bar where it is.
    clear_log();
    f.y_sl_ang.set_text("33.4");
    EXPECT_EQ(reprojections(), 1);
    EXPECT_EQ(f.ang_text_echo, 0);
    EXPECT_DOUBLE_EQ(p.proj.y_rot, deg2rad(33.4));
}

TEST_F(RotationTest, AFaceKeepsOneTiltAndItsNormalTurnsTheFigures) {
    p.mode.act_plane = 2;
    f.x_sl_ang.set_text("20");
    f.z_sl_ang.set_text("30");
    EXPECT_EQ(f.x_sl_ang.text(), "0");
    EXPECT_DOUBLE_EQ(p.proj.x_rot, 0.0);
    EXPECT_DOUBLE_EQ(p.proj.z_rot, deg2rad(30.0));
    f.x_sl_ang.set_text("20");
    EXPECT_EQ(f.z_sl_ang.text(), "0");

    // Y is the normal of face 2: it turns the figures on top of the 90ﾟ turn.
    p.proj.fig_ang_no = 2;
    f.y_sl_ang.set_text("15");
    EXPECT_DOUBLE_EQ(p.proj.fig_ang, deg2rad(90.0) + deg2rad(15.0));
    EXPECT_EQ(f.x_sl_ang.text(), "20");

    // On face 1 a Z text of 0.0 still counts as a tilt and resets Y.
    p.mode.act_plane = 1;
    f.y_sl_ang.set_text("10");
    f.z_sl_ang.set_text("0.0");
    EXPECT_EQ(f.y_sl_ang.text(), "0");
}

TEST_F(RotationTest, PerspectiveBaseMoveKeepsTheAnglesAtZero) {
    p.pers.pers_mode = 1;
    p.mode.cmd_word = "base_move";
    f.z_sl_ang.set_text("25");
    EXPECT_EQ(f.z_sl_ang.text(), "0");
    f.VScroll_z.set_value(10);
    EXPECT_EQ(f.z_sl_ang.text(), "0");
    EXPECT_DOUBLE_EQ(p.proj.z_rot, 0.0);
}

TEST_F(RotationTest, ResetButtonZeroesTheAnglesAndReleasesTheToolButtons) {
    f.x_sl_ang.set_text("10");
    f.OptRotX.set_value(true);
    f.BtnAngReset.click();
    EXPECT_EQ(f.x_sl_ang.text(), "0");
    EXPECT_EQ(f.VScroll_x.value(), 0);
    EXPECT_DOUBLE_EQ(p.proj.x_rot, 0.0);
    EXPECT_FALSE(f.OptRotX.value());
    EXPECT_EQ(p.mode.cmd_word, "rot_x");
}

}  // namespace
}  // namespace lmx
