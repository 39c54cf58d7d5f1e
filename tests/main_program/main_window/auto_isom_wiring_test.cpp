// The three-view road through the real windows: the palette's "３面" opens
// the three-view dialog, each view is picked in a link program played
// in-process, and the dialog's "自動ｱｲｿﾒ" runs the automatic isometric in the
// drawing window.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main_program/cad_exchange/link_requests.h"
#include "tests/main_program/cad_exchange/dxf_test_util.h"
#include "tests/main_program/cad_exchange/link_double.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using dxf::testutil::entities;
using dxf::testutil::line_ent;
using linktest::LinkDouble;

std::string square(double w, double h) {
    return line_ent(0, 0, w, 0) + line_ent(w, 0, w, h) + line_ent(w, h, 0, h) + line_ent(0, h, 0, 0);
}

// A w x h rectangle cut into `slabs` layers by lines across it.
std::string slabs(double w, double h, int layers) {
    std::string out = square(w, h);
    for (int k = 1; k < layers; ++k) out += line_ent(0, h * k / layers, w, h * k / layers);
    return out;
}

// The program-wide clock for a run: every reading moves the application's
// clock on by 20 ms, so the run finds its last yield old enough at every
// look and the application's timers fire when it yields.
class RunningClock : public Clock {
public:
    explicit RunningClock(ManualClock& app_clock) : app_(app_clock) {}
    std::int64_t now() override {
        app_.advance(20);
        return app_.now();
    }
    void sleep_ms(int ms) override { app_.advance(ms); }

private:
    ManualClock& app_;
};

class AutoIsomWiring : public ::testing::Test {
protected:
    AutoIsomWiring() {
        test::put_cadlink(dir);
        started = std::make_unique<test::Started>(dir);
    }
    void SetUp() override {
        ASSERT_EQ(started->palette.start_status(), StartStatus::ok);
        work = p().link.work_dir;
        const fs::path exe = fs::path(work) / p().link.link_exe;
        ASSERT_TRUE(text::write_bytes_atomic(exe, "#!/bin/sh\n"));
        fs::permissions(exe, fs::perms::owner_all);
        // A 20 x 10 x 10 block: every pick exports the view the dialog asked for.
        link_program.on_start = [this](const LinkDouble::Start&) {
            const std::string view = p().three.view3_kind == 2 ? square(10, 10) : square(20, 10);
            text::write_bytes_atomic(fs::path(work) / "temp.dxf", entities(view));
            linktest::answer_complete(work);
        };
    }

    Program& p() { return *started->prog; }
    Form1& form1() { return started->form1; }
    MainPalette& palette() { return started->palette; }
    Select_3V& dialog() { return palette().select_3v; }
    void tick() { started->app.timers().advance(kLinkPollMs); }
    int drawn_lines() {
        auto& canvas = dynamic_cast<forms::RecordingCanvas&>(form1().Picture1.canvas());
        int n = 0;
        for (const auto& op : canvas.shown())
            if (op.kind == forms::CanvasOp::Line) ++n;
        return n;
    }
    // One view picked from the shown dialog and completed by the poll.
    void pick(forms::CommandButton& view_button) {
        ASSERT_TRUE(view_button.user_click());
        EXPECT_FALSE(dialog().visible());
        tick();
        EXPECT_TRUE(dialog().visible());
    }

    test::TempDir dir{"auto_isom_wiring"};
    std::unique_ptr<test::Started> started;
    std::string work;
    LinkDouble link_program;
};

TEST_F(AutoIsomWiring, ThreeViewsPickedThenAutomaticRunShowsTheWireframe) {
    // "３面": the dialog opens modally with only the view buttons usable; the
    // front view is picked from it.
    bool ran = false;
    started->app.script().run_form("Select_3V", [&](forms::Form&) {
        ran = true;
        EXPECT_FALSE(form1().visible());
        EXPECT_FALSE(dialog().BtnAutoIsom.enabled());
        EXPECT_FALSE(dialog().Command1.enabled());
        ASSERT_TRUE(dialog().Front_v.user_click());
    });
    palette().BtnSelect_new3[0].click();
    ASSERT_TRUE(ran);
    ASSERT_EQ(link_program.starts.size(), 1u);
    EXPECT_EQ(link_program.starts[0].request, "GET_ELEM\r\n");
    tick();
    ASSERT_TRUE(dialog().visible());
    EXPECT_EQ(p().three.v3_front, 1);
    EXPECT_EQ(p().three.v3_cnt_org[1], 4);

    pick(dialog().Migi_v);
    EXPECT_TRUE(dialog().Command3.enabled());
    EXPECT_FALSE(dialog().BtnAutoIsom.enabled());
    pick(dialog().Top_v);
    EXPECT_EQ(link_program.starts.size(), 3u);
    EXPECT_EQ(p().three.v3_cnt_org[2], 4);
    EXPECT_EQ(p().three.v3_cnt_org[3], 4);

    // The run's steps show under the busy pointer; its cancel button stays usable.
    struct Watch : forms::ControlObserver {
        explicit Watch(forms::Application& a) : app(a) {}
        void control_changed(forms::Control&, forms::Change) override { seen.push_back(app.busy_pointer()); }
        void control_destroyed(forms::Control&) override {}
        forms::Application& app;
        std::vector<std::optional<forms::MousePointer>> seen;
    } watch(started->app);
    forms::ControlObserver* const before = form1().ProgressBar1.observer();
    form1().ProgressBar1.set_observer(&watch);
    ASSERT_TRUE(dialog().BtnAutoIsom.user_click());
    form1().ProgressBar1.set_observer(before);
    ASSERT_FALSE(watch.seen.empty());
    for (const auto& pointer : watch.seen) EXPECT_EQ(pointer, forms::MousePointer::ArrowHourglass);
    EXPECT_EQ(started->app.busy_pointer(), std::nullopt);
    EXPECT_FALSE(dialog().loaded());
    EXPECT_TRUE(form1().visible());
    // The block's twelve edges, projected and drawn.
    EXPECT_EQ(p().three.edge3d_cnt, 12);
    EXPECT_EQ(p().three.isom_on, 1);
    EXPECT_EQ(p().three.view3_kind, 0);
    bool projected = false;
    for (int i = 0; i < p().three.edge3d_cnt; ++i)
        for (int c = 0; c < 4; ++c) projected = projected || p().three.iso3d_seg(i, c) != 0.0;
    EXPECT_TRUE(projected);
    EXPECT_GE(drawn_lines(), 12);
    // The run's controls: cancel and bar hidden, the result's clear on,
    // figure editing and the palette's requests off.
    EXPECT_FALSE(form1().BtnAutoIsomCancel.visible());
    EXPECT_FALSE(form1().ProgressBar1.visible());
    EXPECT_TRUE(form1().BtnAutoIsomClr.enabled());
    EXPECT_FALSE(form1().BtnTeigi.enabled());
    EXPECT_FALSE(form1().OptAng_90.enabled());
    EXPECT_FALSE(palette().BtnSelect_add[0].enabled());
    EXPECT_TRUE(started->messages().empty());

    // The white paper's "clear the selection" presses the dialog's "クリア":
    // the result and the views go, the requests come back.
    started->app.script().answer(forms::MsgResult::Yes);
    form1().new_Click();
    EXPECT_EQ(started->app.script().pending(), 0);
    EXPECT_EQ(p().three.edge3d_cnt, 0);
    EXPECT_EQ(p().three.isom_on, 0);
    EXPECT_EQ(p().three.v3_has_front, 0);
    EXPECT_TRUE(palette().BtnSelect_add[0].enabled());
    EXPECT_FALSE(form1().BtnAutoIsomClr.enabled());
}

TEST_F(AutoIsomWiring, CancelInTheTwoViewPhaseEndsTheRunWithTheViewsRestored) {
    // A block of ten slabs: the split views give the loose two-view phase
    // hundreds of rows.
    link_program.on_start = [this](const LinkDouble::Start&) {
        const int kind = p().three.view3_kind;
        const std::string view = kind == 1 ? slabs(20, 10, 10) : kind == 2 ? slabs(10, 10, 10) : square(20, 10);
        text::write_bytes_atomic(fs::path(work) / "temp.dxf", entities(view));
        linktest::answer_complete(work);
    };
    started->app.script().run_form("Select_3V", [&](forms::Form&) { ASSERT_TRUE(dialog().Front_v.user_click()); });
    palette().BtnSelect_new3[0].click();
    tick();
    pick(dialog().Migi_v);
    pick(dialog().Top_v);
    ASSERT_TRUE(dialog().OptIsom(1).user_click());  // "あまい"

    // The user presses the cancel button at the second time the window
    // system runs while the bar shows 55: the step's own yield is the first,
    // so the second comes from inside the two-view phase.
    int yields_at_55 = 0, highest = 0;
    forms::Timer user{form1(), "UserTimer", 10};
    user.on_timer = [&] {
        const int bar = static_cast<int>(form1().ProgressBar1.value());
        if (!form1().ProgressBar1.visible()) return;
        highest = std::max(highest, bar);
        if (bar == 55 && ++yields_at_55 == 2) EXPECT_TRUE(form1().BtnAutoIsomCancel.user_click());
    };
    RunningClock running(started->clock);
    ScopedClock scoped(running);
    ASSERT_TRUE(dialog().BtnAutoIsom.user_click());

    EXPECT_EQ(yields_at_55, 2);
    EXPECT_EQ(highest, 55);  // the bar never reached the phase's 59
    EXPECT_EQ(p().three.isom_cancel, 1);
    // The cancel end: cancel button and bar hidden, no result, the captured
    // views back for manual three-view work.
    EXPECT_FALSE(form1().BtnAutoIsomCancel.visible());
    EXPECT_FALSE(form1().ProgressBar1.visible());
    EXPECT_EQ(p().three.edge3d_cnt, 0);
    EXPECT_EQ(p().three.isom_on, 0);
    for (int v = 1; v <= 3; ++v) {
        EXPECT_EQ(p().three.v3_cnt[v], p().three.v3_cnt_org[v]) << v;
        EXPECT_EQ(p().three.v3_line[v](0, 3), p().three.v3_line_org[v](0, 3)) << v;
    }
    EXPECT_EQ(p().three.v3_cnt_org[1], 13);
    EXPECT_TRUE(started->messages().empty());
}

}  // namespace
}  // namespace lmx
