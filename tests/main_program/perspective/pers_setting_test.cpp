#include "main_program/perspective/pers_setting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "main_program/perspective/pers_log.h"
#include "main_program/perspective/pers_redraw.h"
#include "main_program/perspective/pers_transform.h"
#include "main_program/program.h"
#include "main_program/projection/geometry.h"
#include "platform/forms/application.h"
#include "platform/vbfmt.h"

namespace lmx {
namespace {

struct Setting : testing::Test {
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    PersState& s = prog->pers;
    forms::Application app{"Lumarex6"};
    std::vector<std::string> calls;
    std::unique_ptr<PersSetting> d;

    void SetUp() override {
        // Front and side views, no top: the model gets a substitute lid.
        auto& t = prog->three;
        t.v3_line[1].append_line(0, 0, 40, 0);
        t.v3_line[1].append_line(40, 0, 40, 30);
        t.v3_line[2].append_line(0, 0, 20, 0);
        t.v3_line[2].append_line(20, 0, 20, 30);
        t.v3_front = t.v3_right = 1;
        s.pers_rot = 30;
        s.pers_rot_r = deg2rad(30);
        PersSettingPort port;
        port.set_palette_topmost = [this](std::int16_t f) { calls.push_back("topmost " + std::to_string(f)); };
        port.show_form1 = [this] { calls.push_back("show_form1"); };
        port.ini_3view = [this] { calls.push_back("ini_3view"); };
        port.show_select_3v = [this] { calls.push_back("select_3v"); };
        d = std::make_unique<PersSetting>(app, *prog, port);
        d->load();
    }
};

TEST_F(Setting, LoadFillsTheBoxesAndBuildsTheModel) {
    EXPECT_EQ(d->caption(), "透視図設定");
    EXPECT_EQ(d->Text1.text(), "30");
    EXPECT_EQ(d->Text2.text(), "100");
    EXPECT_EQ(d->Text5.text(), "20");
    EXPECT_TRUE(d->Option1(0).value());
    EXPECT_EQ(s.pers_outside, 1);
    EXPECT_EQ(s.pers_rebuild, 0);
    EXPECT_EQ(prog->three.v3_top, 1);
    EXPECT_EQ(s.pers_wire_cnt[3], 4);
    EXPECT_EQ(s.pers_model_size, 40);
    EXPECT_DOUBLE_EQ(s.pers_rot_c, deg2rad(60));
    EXPECT_EQ(d->refreshes, 1);
}

TEST_F(Setting, ShortcutsAndBoxChanges) {
    const int before = d->refreshes;
    d->Command5_Click();  // "1点透視"
    EXPECT_EQ(d->Text5.text(), "0");
    EXPECT_EQ(d->Text1.text(), "0");
    EXPECT_EQ(d->refreshes, before + 2);
    EXPECT_EQ(s.pers_rot, 0);
    EXPECT_EQ(s.pers_view_ang_r, 0);

    d->Text2.set_text("");
    d->Text3.set_text("150");  // blocked while Text2 is empty
    EXPECT_EQ(d->refreshes, before + 2);
    EXPECT_EQ(s.pers_height, 100);
    d->Text2.set_text("80");
    EXPECT_EQ(d->refreshes, before + 3);
    EXPECT_EQ(s.pers_dist, 80);
    EXPECT_EQ(s.pers_height, 150);
    d->Text2.set_text("abc");
    EXPECT_EQ(d->refreshes, before + 3);
}

TEST_F(Setting, InteriorRebuildsTheModel) {
    d->Option1(1).set_value(true);
    EXPECT_EQ(s.pers_outside, 0);
    EXPECT_EQ(s.pers_wire[3](0, 3), 0);  // the floor
    d->Option1(0).set_value(true);
    EXPECT_EQ(s.pers_wire[3](0, 3), 30);
}

TEST_F(Setting, OkHandsOverAndCancelGoesBack) {
    d->Command2_Click();
    EXPECT_EQ(s.pers_mode, 1);
    EXPECT_EQ(prog->view.v3_changed, 1);
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(calls, (std::vector<std::string>{"topmost 0", "topmost -1", "show_form1", "ini_3view"}));
    EXPECT_EQ(s.vp_code, 123);

    calls.clear();
    d->load();
    d->Command1_Click();
    EXPECT_EQ(s.pers_mode, 0);
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(calls, std::vector<std::string>{"select_3v"});
}

// The drawing window is shown and set up with the vanishing points of the
// values just accepted, not those of the session before.
TEST_F(Setting, OkComputesTheVanishingPointsBeforeTheWindowIsShown) {
    d->Command5_Click();  // a one-point session first
    d->Command2_Click();
    EXPECT_EQ(s.vp_code, 1);

    std::vector<int> seen;
    PersSettingPort port;
    port.show_form1 = [&] { seen.push_back(s.vp_code); };
    port.ini_3view = [&] { seen.push_back(s.vp_code); };
    PersSetting again(app, *prog, port);
    again.load();
    again.Text1.set_text("30");
    again.Text5.set_text("20");
    again.Command2_Click();
    EXPECT_EQ(seen, (std::vector<int>{123, 123}));
}

// A new wire model marks the drawing window's inactive faces for rebuilding,
// so a second session does not show the lines of the first model there.
TEST_F(Setting, ASecondSessionRebuildsTheInactiveFacesFromItsModel) {
    d->Command2_Click();
    s.pers_other_dirty = 0;  // the first session's redraw rebuilt them
    prog->three.v3_line[1](1, 1) = prog->three.v3_line[1](1, 3) = 70;  // a wider front view
    prog->three.v3_line[1](0, 3) = 70;
    d->load();
    d->Command2_Click();
    EXPECT_EQ(s.pers_other_dirty, 1);
    prog->mode.act_plane = 3;
    pers_other_lines(*prog);
    ASSERT_EQ(s.pers_line_cnt[1], s.pers_wire_cnt[1]);
    for (int i = 0; i < s.pers_wire_cnt[1]; ++i)
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(s.pers_line[1](i, c), s.pers_wire[1](i, c)) << i << "," << c;
}

// A box that is no value of its range is refused at OK, the box focused and
// perspective mode not entered: the sight angle must lie strictly between
// -90 and 90 (straight down the picture plane lies flat), every other value
// within a drawing's bound. Every turn and sight angle OK takes gives
// vanishing points and a picture within that bound; a turn by a whole
// multiple of 90 degrees has the one central vanishing point of 0 and 90.
TEST_F(Setting, EveryTurnAndSightAngleTheOkTakesGivesAFinitePicture) {
    const std::string tilt = "視線角度が無効です。\r-90 より大きく 90 より小さい値を指定してください。";
    const std::string dist = "距離が無効です。\r-1E+15 以上 1E+15 以下の値を指定してください。";
    struct Case {
        std::string rot, tilt, dist, refusal;
        int vp_code;
    };
    const Case cases[] = {
        {"30", "90", "100", tilt, 0},     {"30", "-90", "100", tilt, 0},   {"30", "90.5", "100", tilt, 0},
        {"30", "180", "100", tilt, 0},    {"30", "270", "100", tilt, 0},   {"30", "1e400", "100", tilt, 0},
        {"30", "20", "1e20", dist, 0},    {"30", "20", "abc", dist, 0},
        // A sight angle the settings file would write as 90, an eye distance
        // below the normal doubles.
        {"30", "89.99999999999999", "100", tilt + "\r（90 として判断しました）", 0}, {"30", "20", "1e-310", "", -1},
        {"30", "89.9", "100", "", 123},   {"30", "-89.9", "100", "", 123}, {"30", "89.99999", "100", "", 123},
        {"30", "0", "100", "", 12},       {"0", "20", "100", "", 13},      {"90", "20", "100", "", 13},
        {"180", "20", "100", "", 13},     {"270", "20", "100", "", 13},    {"-90", "20", "100", "", 13},
        {"450", "-20", "100", "", 13},    {"360", "0", "100", "", 1},      {"180", "0", "100", "", 1},
        {"135", "20", "100", "", 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rot + "/" + c.tilt + "/" + c.dist);
        s.pers_mode = 0;
        d->show();
        d->Text1.set_text(c.rot);
        d->Text5.set_text(c.tilt);
        d->Text2.set_text(c.dist);
        if (!c.refusal.empty()) app.script().expect(c.refusal);
        d->Command2_Click();
        EXPECT_EQ(app.script().pending(), 0);
        if (!c.refusal.empty()) {
            EXPECT_TRUE(d->loaded());
            EXPECT_EQ(s.pers_mode, 0);
            EXPECT_TRUE((c.refusal.starts_with(tilt) ? d->Text5 : d->Text2).has_focus());
            EXPECT_TRUE(s.pers_view_ang > -90 && s.pers_view_ang < 90 && std::fabs(s.pers_dist) <= 1e15);
            d->unload();
            continue;
        }
        EXPECT_EQ(s.pers_mode, 1);
        if (c.vp_code >= 0) EXPECT_EQ(s.vp_code, c.vp_code);
        // Each value taken reads back the same from the settings file's form.
        for (double* v : s.stored_values()) EXPECT_EQ(vb::val(vb::str(*v)), *v) << *v;
        for (double v : {s.vp1_x, s.vp1_y, s.vp2_x, s.vp2_y, s.vp3_x, s.vp3_y}) EXPECT_TRUE(drawing_value_ok(v)) << v;
        // A line on the left face and one on the top face.
        for (const std::array<double, 6>& l : {std::array<double, 6>{0, 0, 0, 0, 40, 30},
                                                std::array<double, 6>{0, 0, 0, 40, 20, 0}}) {
            pers_seg(*prog, l[0], l[1], l[2], l[3], l[4], l[5]);
            for (int k = 1; k <= 4; ++k) EXPECT_TRUE(std::isfinite(s.pers_seg_res[k])) << s.pers_seg_res[k];
        }
    }
}

TEST_F(Setting, PlanDrags) {
    struct Case {
        float hover_x, hover_y, x, y;
        const forms::TextBox* box;
        std::string want;
    };
    const Case cases[] = {
        {10, 10, 100, 60, &d->Text1, "30"},
        {10, 10, 100, -10, &d->Text1, "0"},
        {10, 10, -5, 10, &d->Text1, "90"},
        {0, -50, 3, -50.3f, &d->Text2, "51"},
        {0, -50, 3, 10.2f, &d->Text2, "-10"},
    };
    for (const Case& c : cases) {
        d->Picture3_MouseMove(c.hover_x, c.hover_y);
        d->Picture3_MouseDown(c.hover_x, c.hover_y);
        d->Picture3_MouseMove(c.x, c.y);
        EXPECT_EQ(c.box->text(), c.want) << c.x << "," << c.y;
        d->Picture3_MouseUp();
        EXPECT_EQ(d->lock_rot + d->lock_dist + d->lock_side, 0);
    }
    // Lateral: started at x = 12 with the box at 5.
    d->Text2.set_text("100");
    d->Text4.set_text("5");
    d->Picture3_MouseMove(50, -100);
    ASSERT_EQ(d->hot_side, 1);
    d->Picture3_MouseDown(12, -100);
    d->Picture3_MouseMove(20.5f, -100);
    EXPECT_EQ(d->Text4.text(), "13");
    // A move that does not change the position does not refresh.
    const int n = d->refreshes;
    d->Picture3_MouseMove(20.5f, -100);
    EXPECT_EQ(d->refreshes, n);
    d->Picture3_MouseUp();

    // The drag starts from the number the box stands for, as OK would take
    // it: at 15 digits, and for a text OK refuses the value in force (the
    // one the box took last).
    float x = 12;
    for (const auto& [text, want] : {std::pair{"4.999999999999999", "5"}, {"1e16", "5"}}) {
        d->Text4.set_text(text);
        d->Picture3_MouseMove(50, -100);
        ASSERT_EQ(d->hot_side, 1);
        ++x;
        d->Picture3_MouseDown(x, -100);
        d->Picture3_MouseMove(x, -100);  // not moved from where it started
        EXPECT_EQ(d->Text4.text(), want) << text;
        d->Picture3_MouseUp();
    }
}

TEST_F(Setting, SideDrags) {
    // Eye at (100, 100), target 100 away at 20 degrees down.
    const double mx = 100 - 50 * std::cos(deg2rad(20)), my = 100 - 50 * std::sin(deg2rad(20));
    struct Case {
        float x, y;
        std::string want;
    };
    for (const Case& c : {Case{0, 40, "30"}, Case{150, 130, "-89"}, Case{150, 70, "89"}}) {
        d->Picture4_MouseMove(static_cast<float>(mx), static_cast<float>(my));
        ASSERT_EQ(d->hot_tilt, 1);
        d->Picture4_MouseDown(0, 0);
        d->Picture4_MouseMove(c.x, c.y);
        EXPECT_EQ(d->Text5.text(), c.want);
        d->Picture4_MouseUp();
        d->Text5.set_text("20");
    }
    // Over the eye: the height handle.
    d->Picture4_MouseMove(101, 99);
    EXPECT_EQ(d->hot_height, 1);
    d->Picture4_MouseDown(101, 99);
    d->Picture4_MouseMove(0, 140.7f);
    EXPECT_EQ(d->Text3.text(), "140");
    EXPECT_EQ(s.pers_height, 140);
    d->Picture4_MouseUp();
    // The target handle ignores positions right of the eye.
    const double tx = 100 - 100 * std::cos(deg2rad(20)), ty = 140 - 100 * std::sin(deg2rad(20));
    d->Picture4_MouseMove(static_cast<float>(tx), static_cast<float>(ty));
    ASSERT_EQ(d->hot_target, 1);
    d->Picture4_MouseDown(0, 0);
    d->Picture4_MouseMove(40, 0);
    EXPECT_EQ(d->Text6.text(), "60");
    d->Picture4_MouseMove(120, 0);
    EXPECT_EQ(d->Text6.text(), "60");
    d->Picture4_MouseUp();
}

TEST_F(Setting, LogOpenFillsTheBoxesOnlyWhenAFileWasChosen) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lmx_pers_setting_log";
    std::filesystem::create_directories(dir);
    prog->xchg.dlg_dir = dir.string() + "/";
    PersState other;
    other.pers_rot = 15;
    other.pers_target = 250;
    ASSERT_TRUE(pers_log_write_file(prog->xchg.dlg_dir + "k.lxg", other, "c"));

    app.script().run_form("FilePers", [](forms::Form& f) { static_cast<FilePers&>(f).btnCancel.click(); });
    d->LogOpen.click();
    EXPECT_EQ(d->Text1.text(), "30");

    app.script().run_form("FilePers", [](forms::Form& f) {
        auto& fp = static_cast<FilePers&>(f);
        const auto& items = fp.File1.items();
        const auto it = std::find(items.begin(), items.end(), "k.lxg");
        ASSERT_NE(it, items.end());
        fp.File1.set_list_index(static_cast<int>(it - items.begin()));
        fp.BtnOK.click();
    });
    const int before = d->refreshes;
    d->LogOpen.click();
    EXPECT_EQ(d->Text1.text(), "15");
    EXPECT_EQ(d->Text6.text(), "250");
    EXPECT_EQ(d->refreshes, before + 1);  // filled under their locks, then one refresh
    EXPECT_EQ(app.script().pending(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lmx
