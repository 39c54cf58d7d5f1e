#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main_program/auto_isometric/select_3v.h"
#include "main_program/program.h"
#include "platform/forms/application.h"

namespace lmx {
namespace {

struct Host : Select3VHost {
    std::vector<std::string> calls;
    void Select_ent_3V() override { calls.push_back("pick"); }
    void palette_to_front() override { calls.push_back("palette"); }
    void show_drawing_window() override { calls.push_back("form1"); }
    void ini_3view() override { calls.push_back("ini_3view"); }
    void show_pers_setting() override { calls.push_back("pers"); }
    void AutoIsom_Init() override { calls.push_back("auto"); }
    void clear_windows() override { calls.push_back("clear"); }
};

struct Dialog {
    forms::Application app{"Lumarex6"};
    std::unique_ptr<Program> p = std::make_unique<Program>();
    Host host;
    Select_3V dlg{app, *p, host};
    Dialog() { dlg.load(); }

    // A view button, then the pick's completion.
    void take(forms::CommandButton& b) {
        b.on_click();
        p->three.v3_pick_done = 1;
        dlg.Button_cont();
    }
    std::string enabled() const {
        std::string s;
        for (const forms::CommandButton* b :
             {&dlg.Command1, &dlg.Command2, &dlg.BtnAutoIsom, &dlg.Command3, &dlg.Top_v,
              &dlg.Hidari_v, &dlg.Front_v, &dlg.Migi_v, &dlg.Bottom_v})
            s += b->enabled() ? '1' : '0';
        return s;
    }
};

TEST(Select3V, IsometricButtonIsFirstInTheTabOrder) {
    Dialog d;
    EXPECT_EQ(d.dlg.Command2.tab_index(), 0);
    EXPECT_EQ(d.dlg.Command1.tab_index(), 1);  // the others move one on
    EXPECT_EQ(d.dlg.OptIsom(2).tab_index(), 13);
    d.dlg.show();
    // Nothing taken: Tab goes to the first usable control, the top view.
    d.dlg.press_key(forms::kKeyTab);
    EXPECT_EQ(d.dlg.focused(), &d.dlg.Top_v);
    // A view taken: from the last control Tab comes round to "アイソメ",
    // then "クリア", then past the disabled buttons to the top view.
    d.take(d.dlg.Front_v);
    d.dlg.show();  // back from the pick
    ASSERT_TRUE(d.dlg.OptIsom(2).set_focus());
    for (const forms::Control* want : {static_cast<forms::Control*>(&d.dlg.Command2),
                                       static_cast<forms::Control*>(&d.dlg.Command1),
                                       static_cast<forms::Control*>(&d.dlg.Top_v)}) {
        d.dlg.press_key(forms::kKeyTab);
        EXPECT_EQ(d.dlg.focused(), want);
    }
}

// Order: クリア アイソメ 自動 透視図 | 上面 左 正面 右 底面
TEST(Select3V, ButtonStatesFollowTheStoredViews) {
    Dialog d;
    EXPECT_EQ(d.dlg.caption(), "３面図の取り込み");
    EXPECT_EQ(d.enabled(), "000011111");
    d.take(d.dlg.Hidari_v);
    EXPECT_EQ(d.p->three.v3_left, 1);
    EXPECT_EQ(d.enabled(), "110010101");
    d.take(d.dlg.Front_v);
    EXPECT_EQ(d.enabled(), "110110001");  // two views: perspective, no automatic run
    d.take(d.dlg.Bottom_v);
    EXPECT_EQ(d.p->three.v3_bottom, 1);
    EXPECT_EQ(d.p->three.v3_bottom_flip, 1);
    EXPECT_EQ(d.enabled(), "111100000");
    EXPECT_EQ(d.host.calls, (std::vector<std::string>{"pick", "pick", "pick"}));
}

TEST(Select3V, StalePickRequestIsNotConverted) {
    Dialog d;
    d.dlg.Front_v.on_click();  // pick fails: no completion
    d.take(d.dlg.Top_v);
    EXPECT_EQ(d.p->three.v3_front, 0);
    EXPECT_EQ(d.p->three.v3_top, 1);
    EXPECT_EQ(d.p->three.v3_bottom_flip, 0);
}

TEST(Select3V, AutomaticRunAndReopenAndClear) {
    Dialog d;
    d.take(d.dlg.Front_v);
    d.take(d.dlg.Migi_v);
    d.take(d.dlg.Top_v);
    d.dlg.OptIsom(1).set_value(true);
    EXPECT_EQ(d.p->settings.isom_mode, 1);
    d.p->fig.wk_cnt = 5;
    d.dlg.BtnAutoIsom.on_click();
    EXPECT_EQ(d.p->three.isom_on, 1);
    EXPECT_EQ(d.p->three.view3_kind, 0);
    EXPECT_EQ(d.p->fig.wk_cnt, 0);
    EXPECT_EQ(d.p->view.v3_changed, 1);
    EXPECT_EQ(d.host.calls.back(), "auto");
    // Reopened with a result on show: only missing views, clear and the modes.
    d.p->three.edge3d_cnt = 12;
    d.dlg.load();
    EXPECT_EQ(d.enabled(), "100000000");
    EXPECT_TRUE(d.dlg.OptIsom(1).value());
    d.dlg.Command1.on_click();
    EXPECT_EQ(d.host.calls.back(), "clear");
    EXPECT_EQ(d.p->three.edge3d_cnt, 0);
    EXPECT_EQ(d.p->three.isom_on, 0);
    EXPECT_EQ(d.p->three.v3_has_front, 0);
    EXPECT_EQ(d.enabled(), "000011111");
}

TEST(Select3V, ManualAndPerspectiveStarts) {
    Dialog d;
    d.take(d.dlg.Front_v);
    d.p->three.edge3d_cnt = 3;
    d.dlg.Command2.on_click();
    EXPECT_EQ(d.p->three.edge3d_cnt, 0);
    EXPECT_EQ(d.p->pers.pers_mode, 0);
    EXPECT_EQ(d.host.calls.back(), "ini_3view");
    d.dlg.load();
    d.take(d.dlg.Migi_v);
    d.dlg.Command3.on_click();
    EXPECT_EQ(d.p->pers.pers_mode, 1);
    EXPECT_EQ(d.host.calls.back(), "pers");
}

}  // namespace
}  // namespace lmx
