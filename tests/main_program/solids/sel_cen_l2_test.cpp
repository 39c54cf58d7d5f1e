/*
 * Tests the sel_cen_l2 dialog, which sets the centre axis in p->solids.cen_axis either from the
 * angle typed in its box or from two picked points. Each test drives the dialog's controls and
 * then checks three things: cen_axis, the redraw count, and whether the dialog is still loaded.
 * Messages the dialog should show are queued with app.script().expect, and a pending() of 0
 * confirms each queued message was shown.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "main_program/program.h"
#include "main_program/projection/geometry.h"
#include "main_program/solids/sel_cen_l2.h"
#include "platform/forms/application.h"

namespace lmx {
namespace {

class SelCenTest : public testing::Test {
protected:
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    int redraws = 0;
    // The first callback counts redraws, so tests can tell whether OK took the angle; the second
    // is left null.
    sel_cen_l2 dlg{app, *p, SelCenCalls{[this] { ++redraws; }, nullptr}};
};

TEST_F(SelCenTest, AngleGivesTheAxisThroughTheBasePoint) {
    dlg.load();
    // With the default angle, cen_axis[3..4] holds a direction of length 10 along x, and OK
    // unloads the dialog.
    dlg.Command1.click();  // untouched: along x
    EXPECT_EQ(p->solids.cen_axis[3], 10);
    EXPECT_EQ(p->solids.cen_axis[4], 0);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(dlg.loaded());
    dlg.load();
    dlg.angle.set_text("90");
    dlg.Command1.click();
    // cos of 90 degrees in radians is not exactly zero, so the x part is compared within 1e-12.
    EXPECT_NEAR(p->solids.cen_axis[3], 0, 1e-12);
    EXPECT_NEAR(p->solids.cen_axis[4], 10, 1e-12);
}

TEST_F(SelCenTest, BadAnglesAreRefused) {
    dlg.load();
    dlg.angle.set_text("45");
    // A text that is no number brings no message while typing, and cen_ang keeps 45 degrees
    // (atan(1)).
    dlg.angle.set_text("abc");  // ignored silently
    EXPECT_NEAR(dlg.cen_ang, std::atan(1.0), 1e-12);
    // An out-of-range angle brings the range message. OK then judges the text again, not the
    // stored 45 degrees, and refuses it.
    app.script().expect("０以上３６０度以下を指定してください");
    dlg.angle.set_text("400");
    app.script().expect("角度を指定してください");
    dlg.Command1.click();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_TRUE(dlg.loaded());
    EXPECT_EQ(redraws, 0);

    // The box as it shows: a text that is no angle, typed after one, is no
    // angle at the button either.
    dlg.show();
    // "1e400" overflows a double. Each text is refused at OK after 45 was typed first, and focus
    // goes back to the angle box.
    for (const char* text : {"abc", "", "1e400"}) {
        dlg.angle.set_text("45");
        dlg.angle.set_text(text);
        app.script().expect("角度を指定してください");
        dlg.Command1.click();
        EXPECT_EQ(app.script().pending(), 0) << text;
        EXPECT_TRUE(dlg.loaded());
        EXPECT_TRUE(dlg.angle.has_focus());
    }
    EXPECT_EQ(redraws, 0);
}

// The check while typing and OK judge one number: the text at the 15 digits
// the settings files keep.
TEST_F(SelCenTest, TypingAndOkJudgeOneNumber) {
    const std::string typing = "０以上３６０度以下を指定してください";
    struct Case {
        const char* text;
        bool refused_typing;
        bool taken;
        double degrees;
    };
    // Both checks read the text at 15 significant digits. "360.0000000000001" rounds to 360 and is
    // taken, while "360.000000000001" stays above 360 and is refused. "1e309" and "９０°" pass the
    // typing check but fail at OK. Full-width digits and surrounding spaces are read as plain
    // numbers.
    const Case cases[] = {
        {"360.0000000000001", false, true, 360}, {"360", false, true, 360},
        {"360.000000000001", true, false, 0},    {"-0.0000000000000001", true, false, 0},
        {"-0", false, true, 0},                  {"1e309", false, false, 0},
        {"１２", false, true, 12},                {" 90 ", false, true, 90},
        {"３６１", true, false, 0},                {"９０°", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        redraws = 0;
        dlg.load();
        dlg.show();
        if (c.refused_typing) app.script().expect(typing);
        dlg.angle.set_text(c.text);
        EXPECT_EQ(app.script().pending(), 0);
        if (!c.taken) app.script().expect("角度を指定してください");
        dlg.Command1.click();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(dlg.loaded(), !c.taken);
        EXPECT_EQ(redraws, c.taken ? 1 : 0);
        if (!c.taken) {
            // A refused case leaves the dialog loaded, so it is unloaded before the next case
            // loads it afresh.
            dlg.unload();
            continue;
        }
        EXPECT_EQ(dlg.cen_ang, deg2rad(c.degrees));
        EXPECT_NEAR(p->solids.cen_axis[3], 10 * std::cos(deg2rad(c.degrees)), 1e-12);
    }
}

TEST_F(SelCenTest, TwoPickedPointsRelativeToTheBasePoint) {
    p->three.view3_kind = 1;
    dlg.load();
    EXPECT_FALSE(dlg.Command2.enabled());
    p->fig.base_pt = {100, 50, 0};
    p->link.pick_str = "110,50,0";
    dlg.Command2_Click_T1();  // the request fails without a link: nothing waits
    EXPECT_EQ(p->link.pick_str1, "110,50,0");
    p->link.pick_str = "110,80,0";
    dlg.Command2_Click_T2();
    // With base (100,50,0), picks (110,50,0) and (110,80,0) give cen_axis[1..2] = first pick minus
    // base = (10,0) and cen_axis[3..4] = second pick minus base = (10,30).
    EXPECT_EQ((std::array<double, 4>{p->solids.cen_axis[1], p->solids.cen_axis[2], p->solids.cen_axis[3],
                                     p->solids.cen_axis[4]}),
              (std::array<double, 4>{10, 0, 10, 30}));
    EXPECT_EQ(redraws, 1);
}

}  // namespace
}  // namespace lmx
