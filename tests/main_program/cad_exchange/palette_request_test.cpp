// A CAD request through the real windows: the palette's buttons and its
// Timer1, the drawing window Form1, a link program played in-process.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "dxf_test_util.h"
#include "link_double.h"
#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/link_requests.h"
#include "platform/clock.h"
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

// An insertion the CAD took at its origin and did not move: the next
// "CADに作図" asks first. "いいえ" sends nothing and keeps the figures not
// output; "はい" sends; an output the CAD took ends the asking.
TEST_F(PaletteRequest, AnInsertionLeftAtTheOriginIsNotDrawnAgainUnasked) {
    ASSERT_TRUE(p().fig.fix_dat[0].append({0, 0, 0, 10, 10, 0, 15}));
    p().xchg.fix_unout = -1;
    auto& script = started->app.script();
    const std::string again = dxfin_again_question(p().link.cad_name);
    bool kept_open = false;
    const auto output = [&](forms::Form& dlg) { static_cast<draw_dlg&>(dlg).Command1.click(); };
    // "いいえ" leaves the dialog open; the user closes it.
    const auto output_refused = [&](forms::Form& dlg) {
        auto& d = static_cast<draw_dlg&>(dlg);
        d.Command1.click();
        kept_open = d.loaded();
        d.cansel.click();
    };
    // "CAD" pressed, the dialog worked by `drive`, the question when asked
    // answered `asked`; the link program answers `answer`'s cause with a
    // -14, or takes the drawing when it is empty.
    const auto cad_out = [&](std::function<void(forms::Form&)> drive, const std::string& answer,
                             std::optional<forms::MsgResult> asked = std::nullopt) {
        link_program.on_start = [&, answer](const LinkDouble::Start&) {
            if (answer.empty()) linktest::answer_complete(work);
            else linktest::answer_error(work, -14, answer);
        };
        script.run_form("draw_dlg", drive);
        if (asked) script.expect(again, *asked);
        form1().BtnCadOut.click();
        tick();
    };

    cad_out(output, "UNKNOWN_COMMAND");
    ASSERT_EQ(link_program.starts.size(), 1u);
    EXPECT_EQ(started->messages().back().rfind(dxfin_not_moved_message(p().link, kCauseUnknownCommand), 0), 0u);
    EXPECT_EQ(p().xchg.fix_unout, -1);

    // Asked; "いいえ": nothing goes to the CAD, the mark stays.
    cad_out(output_refused, "", forms::MsgResult::No);
    EXPECT_EQ(script.pending(), 0);
    EXPECT_TRUE(kept_open);
    EXPECT_EQ(link_program.starts.size(), 1u);
    EXPECT_EQ(p().link.link_step, 0);
    EXPECT_EQ(p().xchg.fix_unout, -1);

    // Asked again; "はい": sent, and the CAD takes it.
    cad_out(output, "", forms::MsgResult::Yes);
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(link_program.starts.size(), 2u);
    EXPECT_EQ(p().xchg.fix_unout, 0);

    // Taken: the next output asks nothing.
    const std::size_t said = started->messages().size();
    cad_out(output, "");
    EXPECT_EQ(started->messages().size(), said);
    EXPECT_EQ(link_program.starts.size(), 3u);
}

// While the CAD is waited for past a few seconds the palette shows it: a
// busy pointer, and its buttons' tips name the CAD; both go with the answer.
// The output's drawing window stays hidden until then, "終了" answered
// "いいえ" included.
TEST_F(PaletteRequest, AWaitNamesTheCadAndKeepsTheDrawingWindowHidden) {
    ScopedClock time(started->clock);
    ASSERT_FALSE(p().link.cad_name.empty());
    ASSERT_TRUE(p().fig.fix_dat[0].append({0, 0, 0, 10, 10, 0, 15}));
    p().fig.fix_cnt[0] = 1;
    p().xchg.fix_unout = -1;
    auto& script = started->app.script();
    script.run_form("draw_dlg", [](forms::Form& dlg) { static_cast<draw_dlg&>(dlg).Command1.click(); });
    form1().BtnCadOut.click();
    ASSERT_EQ(link_program.starts.size(), 1u);
    ASSERT_TRUE(palette().Timer1.enabled());
    ASSERT_FALSE(form1().visible());
    const std::string own_tip = palette().BtnEnd[0].tool_tip();
    const auto shows_wait = [&] {
        bool named = true;
        for (auto* buttons : {&palette().BtnSelect_new, &palette().BtnLmx, &palette().BtnEnd})
            buttons->for_each([&](int, forms::CommandButton& b) {
                named = named && b.tool_tip().find(link_waiting_text(p().link)) != std::string::npos;
            });
        return named && palette().mouse_pointer() == forms::MousePointer::ArrowHourglass;
    };

    tick();
    EXPECT_FALSE(shows_wait());
    EXPECT_EQ(palette().mouse_pointer(), forms::MousePointer::Default);
    tick(static_cast<int>(kLinkWaitShownMs / kLinkPollMs));
    EXPECT_TRUE(shows_wait());
    EXPECT_NE(link_waiting_text(p().link).find(p().link.cad_name), std::string::npos);

    script.expect(kQuitUnoutMsg, forms::MsgResult::No);
    palette().BtnEnd[0].click();
    EXPECT_EQ(script.pending(), 0);
    EXPECT_FALSE(form1().visible());
    EXPECT_TRUE(palette().Timer1.enabled());

    linktest::answer_complete(work);
    tick();
    EXPECT_FALSE(palette().Timer1.enabled());
    EXPECT_EQ(p().xchg.fix_unout, 0);
    EXPECT_EQ(palette().mouse_pointer(), forms::MousePointer::Default);
    EXPECT_EQ(palette().BtnEnd[0].tool_tip(), own_tip);
    // Nothing awaited: "いいえ" brings the drawing window back, as ever.
    p().xchg.fix_unout = -1;
    script.expect(kQuitUnoutMsg, forms::MsgResult::No);
    palette().BtnEnd[0].click();
    EXPECT_EQ(script.pending(), 0);
    EXPECT_TRUE(form1().visible());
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
