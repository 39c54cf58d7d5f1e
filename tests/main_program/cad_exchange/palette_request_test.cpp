// A CAD request through the real windows: the palette's buttons and its
// Timer1, the drawing window Form1, a link program played in-process.
#include <gtest/gtest.h>

#include <string>

#include "dxf_test_util.h"
#include "link_double.h"
#include "main_program/cad_exchange/link_requests.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using dxf::testutil::circle_ent;
using dxf::testutil::entities;
using dxf::testutil::line_ent;
using linktest::LinkDouble;

class PaletteRequest : public ::testing::Test {
protected:
    PaletteRequest() {
        test::put_cadlink(dir);
        started = std::make_unique<test::Started>(dir);
    }
    void SetUp() override {
        ASSERT_EQ(started->palette.start_status(), StartStatus::ok);
        work = started->prog->link.work_dir;
        ASSERT_FALSE(work.empty());
        // The link program of the chosen CAD, in the work folder.
        const std::filesystem::path exe = std::filesystem::path(work) / started->prog->link.link_exe;
        ASSERT_TRUE(text::write_bytes_atomic(exe, "#!/bin/sh\n"));
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    }

    Program& p() { return *started->prog; }
    Form1& form1() { return started->form1; }
    MainPalette& palette() { return started->palette; }
    void tick(int n = 1) { started->app.timers().advance(kLinkPollMs * n); }
    int drawn_preview_lines() {
        auto& canvas = dynamic_cast<forms::RecordingCanvas&>(form1().Picture1.canvas());
        int n = 0;
        for (const auto& op : canvas.shown())
            if (op.kind == forms::CanvasOp::Line && op.pen.color == pal_color(p(), kColPreview)) ++n;
        return n;
    }

    test::TempDir dir{"palette_request"};
    std::unique_ptr<test::Started> started;
    std::string work;
    LinkDouble link_program;
};

// "１面" pressed: the drawing window hides, the link program is started for
// GET_ELEM_POINT, exports the figures and answers; the next tick of the
// palette's poll places them and shows the drawing window with them drawn.
TEST_F(PaletteRequest, NewOneViewImportEndsWithTheFiguresInTheDrawingWindow) {
    palette().BtnLmx[0].click();
    ASSERT_TRUE(form1().visible());

    link_program.on_start = [this](const LinkDouble::Start&) {
        text::write_bytes_atomic(std::filesystem::path(work) / "temp.dxf",
                                 entities(line_ent(10, 10, 60, 10) + line_ent(60, 10, 60, 40) +
                                          circle_ent(30, 20, 5)));
        linktest::answer_point(work, "10,10,0");
    };
    palette().BtnSelect_new[1].click();

    ASSERT_EQ(link_program.starts.size(), 1u);
    EXPECT_EQ(link_program.starts[0].request, "GET_ELEM_POINT\r\n");
    EXPECT_EQ(link_program.starts[0].working_dir.string() + "/", work);
    EXPECT_FALSE(form1().visible());
    EXPECT_TRUE(palette().Timer1.enabled());
    EXPECT_EQ(p().fig.sel_cnt, 0);

    // The reader asks about centre lines for the circle.
    started->app.script().expect("円に中心線を追加しますか？", forms::MsgResult::No);
    tick();
    EXPECT_EQ(started->app.script().pending(), 0);
    EXPECT_FALSE(palette().Timer1.enabled());
    EXPECT_TRUE(form1().visible());
    EXPECT_EQ(p().xchg.one_view_taken, 1);
    ASSERT_EQ(p().fig.sel_cnt, 2 + p().settings.cir_div);
    EXPECT_EQ(p().fig.fig_line(1, 3), 50);
    EXPECT_EQ(p().fig.fig_line(1, 4), 30);
    EXPECT_EQ(p().fig.cir_cnt, 1);
    EXPECT_EQ(p().fig.tmp_cnt, p().fig.sel_cnt);
    EXPECT_EQ(drawn_preview_lines(), p().fig.sel_cnt);

    // "基点" next: the figures follow the new base point.
    link_program.on_start = [this](const LinkDouble::Start&) { linktest::answer_point(work, "20,10,0"); };
    palette().BtnSelect_base[2].click();
    EXPECT_FALSE(form1().visible());
    tick();
    EXPECT_TRUE(form1().visible());
    EXPECT_EQ(p().fig.fig_line(1, 3), 40);
    EXPECT_EQ(p().fig.fig_save(1, 3), 40);
}

// "追加" and "基点" untick "circles as spheres" before the pick; the window's
// activation when the answer shows it again keeps it unticked.
TEST_F(PaletteRequest, AddedFiguresAndANewBasePointKeepSpheresOff) {
    link_program.on_start = [this](const LinkDouble::Start&) {
        text::write_bytes_atomic(std::filesystem::path(work) / "temp.dxf",
                                 entities(line_ent(10, 10, 60, 10) + line_ent(60, 10, 60, 40)));
        linktest::answer_point(work, "10,10,0");
    };
    palette().BtnSelect_new[0].click();
    tick();
    ASSERT_TRUE(form1().active());
    for (forms::ControlArray<forms::CommandButton>* button : {&palette().BtnSelect_add, &palette().BtnSelect_base}) {
        SCOPED_TRACE((*button)[0].name());
        ASSERT_TRUE(form1().globe.user_click());  // ticked by the user
        ASSERT_EQ(form1().globe.value(), 1);
        palette().activate();
        (*button)[0].user_click();
        EXPECT_EQ(form1().globe.value(), 0);
        tick();
        ASSERT_TRUE(form1().active());
        EXPECT_EQ(form1().globe.value(), 0);
    }
}

// "ERROR" is said, with what failed, and the drawing window comes back; the
// palette is idle.
TEST_F(PaletteRequest, ErrorIsSaidAndTheDrawingWindowComesBack) {
    link_program.on_start = [this](const LinkDouble::Start&) { linktest::answer_error(work, -2); };
    palette().BtnSelect_new[0].click();
    ASSERT_FALSE(form1().visible());
    tick();
    ASSERT_FALSE(started->messages().empty());
    EXPECT_EQ(started->messages().back(), link_failed_message(p().link, kReqElemPoint) + "\r\n" +
                                              link_answer_message(p().link.link_exe, "ERROR -2"));
    EXPECT_FALSE(palette().Timer1.enabled());
    EXPECT_TRUE(form1().visible());
    EXPECT_EQ(p().link.link_step, 0);
    EXPECT_EQ(p().fig.sel_cnt, 0);
}

// A link program that cannot be started is reported, and the drawing window
// comes back instead of a poll waiting for ever.
TEST_F(PaletteRequest, LinkProgramThatCannotStartIsReported) {
    palette().BtnLmx[0].click();
    link_program.refuse = true;
    palette().BtnSelect_new[0].click();
    EXPECT_EQ(started->messages().back(), link_not_started_message(p().link.link_exe));
    EXPECT_FALSE(palette().Timer1.enabled());
    EXPECT_TRUE(form1().visible());
    EXPECT_TRUE(palette().topmost());
}

}  // namespace
}  // namespace lmx
