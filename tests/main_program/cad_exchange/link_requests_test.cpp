#include "main_program/cad_exchange/link_requests.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dxf_test_util.h"
#include "link_double.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "platform/clock.h"
#include "platform/forms/forms.h"
#include "platform/proc.h"
#include "platform/winbus.h"
#include "tests/support/child_process.h"
#include "tests/support/link_runs.h"
#include "tests/support/lock_holder.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace {

using dxf::testutil::circle_ent;
using dxf::testutil::entities;
using dxf::testutil::line_ent;
using forms::MsgIcon;
using forms::MsgResult;
using linktest::LinkDouble;
using linktest::WorkFolder;
using test_support::ChildProcess;
using Log = std::vector<std::string>;

// The windows as the requests see them: every call logged, the poll a real
// Timer1 of a palette form, the re-projection the real one on a recording
// canvas, the completions of the other windows recorded with pick_str.
class FakeWindows : public LinkWindows {
public:
    class Palette : public forms::Form {
    public:
        explicit Palette(forms::Application& app) : Form(app, "main", "LUMAREXﾒﾆｭｰ", {0, 0, 4620, 1080}) {}
        forms::Timer Timer1{*this, "Timer1", kLinkPollMs, false};
    };

    FakeWindows(Program& p, forms::Application& app) : palette(app), p_(p), app_(app) {
        palette.load();
        canvas.resize(785, 537);
        redraw_win.work_plane_off = true;
    }

    forms::Application& app() override { return app_; }
    void set_poll(bool on) override {
        note(on ? "poll on" : "poll off");
        palette.Timer1.set_enabled(on);
    }
    void set_windows_Top() override { note("set_windows_Top"); }
    void set_palette_topmost(bool on) override { note(on ? "palette topmost" : "palette not topmost"); }
    void activate_palette() override { note("activate_palette"); }
    void hide_form1() override {
        note("hide_form1");
        form1_shown = false;
    }
    void show_form1() override {
        note("show_form1");
        form1_shown = true;
    }
    void untick_globe() override { note("untick_globe"); }
    void zero_face_rotation() override { note("zero_face_rotation"); }
    void reset_figure_angle() override { note("reset_figure_angle"); }
    void Wrt_MenuDefault() override { note("Wrt_MenuDefault"); }
    void tmeth1_select() override {
        note("tmeth1_select");
        p_.mode.tmeth = 1;
    }
    void Init_non3ViewLoad() override { note("Init_non3ViewLoad"); }
    void proj_xyz_Click() override {
        note("proj_xyz_Click");
        busy_at_redraw.push_back(app_.busy_pointer());
        lmx::proj_xyz_Click(Redraw{p_, canvas, redraw_win});
    }
    void select3v_clear() override { note("select3v_clear"); }
    void select3v_show_modal() override { note("select3v_show_modal"); }
    void select3v_set_topmost(bool on) override { note(on ? "3v topmost" : "3v not topmost"); }
    void select3v_take_view() override { note("select3v_take_view"); }
    void run_completion(std::int16_t step) override {
        note("T" + std::to_string(step));
        completed.push_back({step, p_.link.pick_str});
        if (on_completion) on_completion(step);
    }

    bool poll_on() const { return palette.Timer1.enabled(); }
    bool called(const std::string& what) const { return std::find(log.begin(), log.end(), what) != log.end(); }
    // The lines drawn in the preview colour since the canvas log was cleared.
    int preview_lines() const {
        int n = 0;
        for (const auto& op : canvas.ops())
            if (op.kind == forms::CanvasOp::Line && op.pen.color == pal_color(p_, kColPreview)) ++n;
        return n;
    }

    Log log;
    std::string fail_on;  // this call throws (a failing step)
    bool form1_shown = true;
    std::vector<std::pair<int, std::string>> completed;
    std::vector<std::optional<forms::MousePointer>> busy_at_redraw;
    std::function<void(std::int16_t)> on_completion;
    Palette palette;
    forms::RecordingCanvas canvas;
    PlainRedrawWindow redraw_win;

private:
    void note(const std::string& what) {
        log.push_back(what);
        if (what == fail_on) throw std::runtime_error(what);
    }
    Program& p_;
    forms::Application& app_;
};

class LinkRequestsTest : public ::testing::Test {
protected:
    LinkRequestsTest() {
        p->link.work_dir = wf.dir();
        p->link.link_exe = "Orrick.exe";
        p->link.utl_exe = "Draxel.exe";
        p->settings.center_add = 2;
        wf.add_program("Orrick");
        wf.add_program("Draxel");
        win.palette.Timer1.on_timer = [this] { link.Timer1_Timer(); };
    }

    std::string para() const { return wf.bytes("LMX_PARA.DAT"); }
    void tick(int times = 1) { app.timers().advance(kLinkPollMs * times); }
    void put_temp_dxf(const std::string& body) { wf.put("temp.dxf", entities(body)); }
    // One fixed figure on layer 1, not yet drawn into the CAD.
    void fixed_figure_not_output() {
        p->fig.fix_cnt[1] = 1;
        p->fig.fix_dat[1](0, 3) = 5;
        p->xchg.fix_unout = -1;
    }
    // A one-view import with two lines, base point 100,50.
    void import_two_lines() {
        link.select_new();
        put_temp_dxf(line_ent(100, 50, 150, 50) + line_ent(150, 50, 150, 80));
        linktest::answer_point(wf.dir(), "100,50,0");
        tick();
        ASSERT_EQ(p->fig.sel_cnt, 2);
        win.log.clear();
        win.canvas.clear_log();
        starter.starts.clear();
    }

    // A real Orrick, started as a program, that takes its lock and then
    // runs `rest` (Python, in the work folder); its lock file.
    std::filesystem::path add_locking_orrick(const std::string& rest) {
        const std::filesystem::path lock = proc::lock_folder() / proc::lock_file_name("Orrick");
        EXPECT_FALSE(lock.parent_path().empty());
        wf.put("lockpath", lock.string());
        set_program_starter(nullptr);
        wf.add_program("Orrick",
                       "#!/usr/bin/env python3\n"
                       "import fcntl, os, time\n"
                       "f = open(open('lockpath').read(), 'a')\n"
                       "fcntl.flock(f, fcntl.LOCK_EX)\n" +
                           rest);
        return lock;
    }

    WorkFolder wf;
    std::unique_ptr<Program> p = std::make_unique<Program>();
    ManualClock clock;
    forms::Application app{"LUMAREX6", &clock};
    FakeWindows win{*p, app};
    LinkRequests link{*p, win};
    LinkDouble starter;
};

TEST_F(LinkRequestsTest, SendersWriteTheRequestThenStartTheProgramFromTheWorkFolder) {
    struct Case {
        LinkSender send;
        std::string request;
        std::string program;
    };
    p->settings.out_layer = "A,B";
    const Case cases[] = {
        {link_get_elem_point, "GET_ELEM_POINT\r\n", "Orrick"}, {link_get_elem, "GET_ELEM\r\n", "Orrick"},
        {link_get_elem_si, "GET_ELEM_SI\r\n", "Orrick"},       {link_get_point, "GET_POINT\r\n", "Orrick"},
        {link_get_dist, "GET_DIST\r\n", "Orrick"},             {link_dxfin, "DXFIN\r\nA,B\r\n", "Orrick"},
        {link_utl, "UTL\r\n 30\r\n 30\r\n", "Draxel"},
    };
    for (const Case& c : cases) {
        starter.starts.clear();
        std::string message;
        ASSERT_TRUE(c.send(*p, &message)) << c.request << message;
        ASSERT_EQ(starter.starts.size(), 1u);
        const LinkDouble::Start& s = starter.starts[0];
        // The request was complete before the program started.
        EXPECT_EQ(s.request, c.request);
        EXPECT_EQ(s.exe, wf.path() / c.program);
        EXPECT_EQ(s.working_dir, wf.path());
        EXPECT_TRUE(s.args.empty());
    }
}

// "１面": the request, the poll waiting while the link program works, then
// the figures of temp.dxf placed relative to the picked base point, shown in
// the drawing window and drawn on its canvas.
TEST_F(LinkRequestsTest, NewOneViewImportPlacesTheFiguresAndShowsTheDrawingWindow) {
    p->three.view3_kind = 2;  // left over from a three-view import
    p->pers.pers_mode = 1;
    p->mode.tmeth = 2;
    p->edit.out_fixed = 1;
    p->settings.center_add = 0;  // the reader asks about centre lines

    link.select_new();
    EXPECT_EQ(win.log, (Log{"select3v_clear", "hide_form1", "untick_globe", "zero_face_rotation",
                            "Wrt_MenuDefault", "poll on"}));
    EXPECT_EQ(p->edit.out_fixed, 0);
    EXPECT_EQ(p->link.link_step, 1);
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].request, "GET_ELEM_POINT\r\n");

    // The request word, then no file at all: the poll keeps waiting silently.
    tick(3);
    std::filesystem::remove(wf.path() / "LMX_PARA.DAT");
    tick(3);
    EXPECT_TRUE(win.poll_on());
    EXPECT_FALSE(win.form1_shown);
    EXPECT_EQ(p->fig.sel_cnt, 0);
    EXPECT_TRUE(app.script().log().empty());

    // The link program exports the selection, then answers with the base point.
    put_temp_dxf(line_ent(100, 50, 150, 50) + line_ent(150, 50, 150, 80) + circle_ent(120, 60, 5));
    linktest::answer_point(wf.dir(), "100,50,0");
    app.script().expect("円に中心線を追加しますか？", MsgResult::No);
    win.log.clear();
    tick();

    EXPECT_FALSE(win.poll_on());
    EXPECT_EQ(win.log, (Log{"poll off", "show_form1", "tmeth1_select", "Init_non3ViewLoad", "proj_xyz_Click",
                            "poll off"}));
    // Read and drawn under the wait pointer, which is gone afterwards.
    EXPECT_EQ(win.busy_at_redraw, (std::vector<std::optional<forms::MousePointer>>{forms::MousePointer::Hourglass}));
    EXPECT_EQ(app.busy_pointer(), std::nullopt);
    EXPECT_EQ(p->link.pick_str, "100,50,0");
    EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{100, 50, 0}));
    EXPECT_EQ(p->xchg.one_view_taken, 1);
    EXPECT_EQ(p->three.view3_kind, 0);
    EXPECT_EQ(p->pers.pers_mode, 0);
    // Two lines and the circle's 36 chords, relative to the base point.
    ASSERT_EQ(p->fig.sel_cnt, 2 + p->settings.cir_div);
    EXPECT_EQ(p->fig.proj_cnt, p->fig.sel_cnt);
    EXPECT_EQ(p->fig.fig_line(0, 1), 0);
    EXPECT_EQ(p->fig.fig_line(0, 3), 50);
    EXPECT_EQ(p->fig.fig_line(1, 4), 30);
    ASSERT_EQ(p->fig.cir_cnt, 1);
    EXPECT_EQ(p->fig.cir_tbl(0, 1), 20);
    EXPECT_EQ(p->fig.cir_tbl(0, 2), 10);
    // Every source line is on the canvas and in the display list.
    EXPECT_EQ(p->fig.tmp_cnt, p->fig.sel_cnt);
    EXPECT_EQ(win.preview_lines(), p->fig.sel_cnt);
    EXPECT_EQ(app.script().pending(), 0);

    // The answer stays in the file; nothing runs again.
    win.log.clear();
    tick(5);
    EXPECT_TRUE(win.log.empty());
}

TEST_F(LinkRequestsTest, FailingStepOfTheNewImportMakesThePaletteTopmostAndGoesOn) {
    win.fail_on = "untick_globe";
    link.select_new();
    EXPECT_EQ(win.log, (Log{"select3v_clear", "hide_form1", "untick_globe", "set_windows_Top",
                            "zero_face_rotation", "Wrt_MenuDefault", "poll on"}));
    EXPECT_EQ(starter.starts.size(), 1u);
}

TEST_F(LinkRequestsTest, ErrorStopsThePollAndForgetsTheRequest) {
    link.select_new();
    linktest::answer_error(wf.dir(), -3);
    win.log.clear();
    app.script().expect("CADプログラムから図形を取り込めませんでした。\r\n連携プログラム Orrick.exe の応答：ERROR -3");
    tick();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(win.log, (Log{"poll off", "set_windows_Top", "show_form1"}));
    EXPECT_EQ(p->link.link_step, 0);

    // A late answer finds nothing pending: the poll stops at once.
    win.log.clear();
    put_temp_dxf(line_ent(0, 0, 1, 1));
    linktest::answer_point(wf.dir(), "1,1,0");
    win.set_poll(true);
    tick(2);
    EXPECT_FALSE(win.poll_on());
    EXPECT_EQ(p->fig.sel_cnt, 0);
    EXPECT_FALSE(win.called("show_form1"));
}

// A request that failed on a work folder the CAD program cannot be told
// (the link program's ERROR) says why, and the window comes back.
TEST_F(LinkRequestsTest, AnErrorOnAWorkFolderTheCadCannotBeToldSaysWhy) {
    const std::string cafe = wf.dir() + "café/";
    std::filesystem::create_directories(cafe);
    std::filesystem::copy_file(wf.path() / "Orrick", std::filesystem::path(cafe) / "Orrick");
    p->link.work_dir = cafe;
    link.select_new();
    ASSERT_TRUE(win.poll_on());
    linktest::answer_error(cafe, -12);
    win.log.clear();
    app.script().expect(std::string("CADプログラムから図形を取り込めませんでした。\r\n") + kWorkDirNotForCadMsg + cafe +
                        "\r\nCADプログラムに渡せない文字が含まれています：é");
    tick();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(win.log, (Log{"poll off", "set_windows_Top", "show_form1"}));
    EXPECT_EQ(p->link.link_step, 0);
}

TEST_F(LinkRequestsTest, CompletionsOfTheOtherWindowsByRequestCode) {
    // Codes without a completion: the poll stops, pick_str stays.
    for (std::int16_t step : {0, 4, 11, 12, 13, 20}) {
        p->link.link_step = step;
        p->link.pick_str = "kept";
        linktest::answer_distance(wf.dir(), 50);
        win.set_poll(true);
        tick();
        EXPECT_FALSE(win.poll_on()) << step;
        EXPECT_EQ(p->link.pick_str, "kept") << step;
    }
    EXPECT_TRUE(win.completed.empty());

    for (std::int16_t step : {5, 6, 9}) {
        ASSERT_TRUE(send_link_request(*p, win, step, link_get_dist));
        linktest::answer_distance(wf.dir(), -12.5);
        tick();
    }
    ASSERT_TRUE(send_link_request(*p, win, 10, link_get_elem_si));
    linktest::answer_complete(wf.dir());
    tick();
    EXPECT_EQ(win.completed, (std::vector<std::pair<int, std::string>>{{5, "-12.5"}, {6, "-12.5"}, {9, "-12.5"},
                                                                        {10, ""}}));
    EXPECT_FALSE(win.poll_on());
}

// A first-point completion asks for the second point; the poll has stopped
// before it runs, so the completion's new request keeps the poll on.
TEST_F(LinkRequestsTest, TwoPointPicksReArmForTheSecondPoint) {
    win.on_completion = [this](std::int16_t step) {
        if (step == 7 || step == 14 || step == 16) {
            p->link.pick_str1 = p->link.pick_str;
            send_link_request(*p, win, static_cast<std::int16_t>(step + 1), link_get_point);
        }
    };
    for (std::int16_t first : {7, 14, 16}) {
        win.completed.clear();
        ASSERT_TRUE(send_link_request(*p, win, first, link_get_point));
        linktest::answer_point(wf.dir(), "1,2,0");
        tick();
        EXPECT_TRUE(win.poll_on()) << first;
        EXPECT_EQ(p->link.link_step, first + 1);
        EXPECT_EQ(p->link.pick_str1, "1,2,0");
        EXPECT_EQ(para(), "GET_POINT\r\n");
        tick(3);  // the second point is not there yet
        linktest::answer_point(wf.dir(), "5,2,0");
        tick();
        EXPECT_FALSE(win.poll_on());
        EXPECT_EQ(win.completed,
                  (std::vector<std::pair<int, std::string>>{{first, "1,2,0"}, {first + 1, "5,2,0"}}));
    }
}

// The insertion's answer decides whether the fixed figures count as output:
// only its "COMPLETE" for the figures as they were sent clears the mark; a
// failure, or an answer of another kind, says what the link program
// answered. The drawing window, closed by the output, comes back after a
// failure only.
TEST_F(LinkRequestsTest, TheInsertionsAnswerDecidesTheOutputMark) {
    p->link.cad_name = "AutoCAD";
    const std::string failed = "AutoCADに作図できませんでした。確定図形は未出力のままです。\r\n";
    const std::string not_moved = "AutoCADに図面が原点に挿入されましたが、移動されていません。確定図形は未出力のままです。\r\n"
                                  "もう一度作図する前に、AutoCADの図面を確かめてください。";
    const std::string maybe = "AutoCADに図面が原点に挿入されたまま、移動されていない可能性があります。確定図形は未出力のままです。\r\n"
                              "もう一度作図する前に、AutoCADの図面を確かめてください。";
    struct Case {
        const char* what;
        std::function<void()> answer;
        std::string message;  // empty: none
        std::int16_t mark;
    };
    const Case cases[] = {
        {"taken", [&] { linktest::answer_complete(wf.dir()); }, "", 0},
        {"taken, but the figures changed meanwhile",
         [&] {
             p->fig.fix_dat[1](0, 3) += 1;
             linktest::answer_complete(wf.dir());
         },
         "", -1},
        {"a point", [&] { linktest::answer_point(wf.dir(), "1,2,0"); },
         failed + "連携プログラム Orrick.exe から予期しない応答がありました：COMPLETE POINT 1,2,0", -1},
        {"no AutoCAD", [&] { linktest::answer_error(wf.dir(), -2); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -2", -1},
        {"layer refused", [&] { linktest::answer_error(wf.dir(), -1, "LAYER_REFUSED"); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -1\r\n出力先の画層名はAutoCADで使えません。", -1},
        // The figures stay not output: a cancel is told too.
        {"cancelled", [&] { linktest::answer_error(wf.dir(), -1, "CANCELLED"); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -1\r\nAutoCADで操作が取り消されました。", -1},
        {"a command unknown to AutoCAD", [&] { linktest::answer_error(wf.dir(), -1, "UNKNOWN_COMMAND"); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -1\r\nAutoCADに、入力したコマンドがありませんでした。", -1},
        // Stopped part way: what is in the CAD's drawing already is said.
        {"stopped after three figures", [&] { linktest::answer_error(wf.dir(), -11, "3"); },
         "AutoCADへの作図が途中で止まりました。止まるまでに 3 個の図形がAutoCADに作図されています。"
         "確定図形は未出力のままです。\r\nもう一度作図する前に、AutoCADの図面を確かめてください。\r\n"
         "連携プログラム Orrick.exe の応答：ERROR -11",
         -1},
        {"stopped before the first figure", [&] { linktest::answer_error(wf.dir(), -11); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -11", -1},
        {"stopped, with a count that is none", [&] { linktest::answer_error(wf.dir(), -11, "-3"); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -11", -1},
        // In the CAD's drawing at the origin, not placed: said so, with why
        // when the link program knows.
        {"inserted, its move refused", [&] { linktest::answer_error(wf.dir(), -14, "UNKNOWN_COMMAND"); },
         not_moved + "\r\n連携プログラム Orrick.exe の応答：ERROR -14\r\nAutoCADに、入力したコマンドがありませんでした。", -1},
        // Silent once the command that inserts was typed: it may be there.
        {"maybe inserted, AutoCAD silent", [&] { linktest::answer_error(wf.dir(), -14, "NOT_ANSWERING"); },
         maybe + "\r\n連携プログラム Orrick.exe の応答：ERROR -14\r\nAutoCADが応答しないまま、待てる時間を過ぎました。", -1},
        {"maybe inserted, AutoCAD in a command of the user's",
         [&] { linktest::answer_error(wf.dir(), -14, "OTHER_COMMAND"); },
         maybe + "\r\n連携プログラム Orrick.exe の応答：ERROR -14\r\n"
                 "AutoCADが別のコマンドの途中だったため、入力したコマンドを実行できませんでした。",
         -1},
        {"maybe inserted, without a sign", [&] { linktest::answer_error(wf.dir(), -14); },
         maybe + "\r\n連携プログラム Orrick.exe の応答：ERROR -14", -1},
        // Still there, busy or hung: said so, not as gone.
        {"AutoCAD not answering", [&] { linktest::answer_error(wf.dir(), -3, "NOT_ANSWERING"); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -3\r\nAutoCADが応答しないまま、待てる時間を過ぎました。", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixed_figure_not_output();
        win.log.clear();
        ASSERT_TRUE(send_dxfin_request(*p, win));
        EXPECT_EQ(p->link.link_step, kDxfinStep);
        EXPECT_EQ(para(), "DXFIN\r\n0\r\n");
        tick(3);  // the link program works
        EXPECT_TRUE(win.poll_on());
        EXPECT_EQ(p->xchg.fix_unout, -1);
        c.answer();
        if (!c.message.empty()) app.script().expect(c.message);
        const std::size_t told = app.script().log().size();
        tick();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(app.script().log().size(), told + (c.message.empty() ? 0 : 1));
        EXPECT_FALSE(win.poll_on());
        EXPECT_EQ(p->xchg.fix_unout, c.mark);
        EXPECT_EQ(win.called("show_form1"), !c.message.empty());
    }

    // Sent while an older request waits: the answer is the insertion's and
    // completes nothing else; the base point stays.
    import_two_lines();
    link.select_base();
    ASSERT_TRUE(win.poll_on());
    ASSERT_TRUE(send_dxfin_request(*p, win));
    linktest::answer_complete(wf.dir());
    tick(2);
    EXPECT_FALSE(win.poll_on());
    EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{100, 50, 0}));
    EXPECT_EQ(p->xchg.fix_unout, 0);
}

// A request that cannot be sent is reported; nothing waits for an answer and
// the window that was hidden comes back.
TEST_F(LinkRequestsTest, RequestThatCannotBeSentIsReportedAndTheWindowComesBack) {
    struct Case {
        const char* what;
        std::function<void()> break_it;
        std::string message;
    };
    std::vector<Case> cases = {
        {"no such program", [this] { p->link.link_exe = "Missing.exe"; },
         "連携プログラム Missing.exe を起動できませんでした。"},
        {"start refused", [this] { starter.refuse = true; }, "連携プログラム Orrick.exe を起動できませんでした。"},
        {"file not written", [this] { p->link.work_dir = wf.dir() + "gone/"; },
         "パラメータファイル LMX_PARA.DAT に書き込めませんでした。"},
    };
    // A program another user left in the work folder is not started: named
    // with why.
    const std::filesystem::path planted = std::filesystem::path(wf.dir()) / "Planted.exe";
    if (test_support::can_switch_users())
        cases.push_back({"another user's program",
                         [&] {
                             wf.add_program("Planted.exe");
                             ASSERT_TRUE(test_support::give_to(planted, test_support::kOtherUser, 0755));
                             p->link.link_exe = "Planted.exe";
                         },
                         "連携プログラム Planted.exe を起動できませんでした。\r\n" +
                             proc::distrust_message(planted, proc::Distrust::foreign_owner)});
    app.script().set_auto_ok(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->link.link_exe = "Orrick.exe";
        p->link.work_dir = wf.dir();
        starter.refuse = false;
        c.break_it();
        win.log.clear();
        link.select_new();
        ASSERT_NE(app.script().last_message(), nullptr);
        EXPECT_EQ(app.script().last_message()->text, c.message);
        EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
        EXPECT_EQ(p->link.link_step, 0);
        EXPECT_FALSE(win.poll_on());
        EXPECT_TRUE(win.called("set_windows_Top"));
        EXPECT_TRUE(win.form1_shown);
        // An answer that comes all the same completes nothing, even when the
        // poll is switched on again.
        if (std::filesystem::exists(p->link.work_dir)) {
            put_temp_dxf(line_ent(0, 0, 1, 1));
            linktest::answer_point(p->link.work_dir, "9,9,9");
            win.set_poll(true);
            tick(3);
            EXPECT_FALSE(win.poll_on());
            EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{0, 0, 0}));
            EXPECT_EQ(p->fig.sel_cnt, 0);
        }
    }

    // The same for a view of a three-view import: the dialog comes back.
    p->link.work_dir = wf.dir();
    p->link.link_exe = "Missing.exe";
    p->three.view3_kind = 1;
    win.log.clear();
    link.Select_ent_3V();
    EXPECT_EQ(app.script().last_message()->text, "連携プログラム Missing.exe を起動できませんでした。");
    EXPECT_EQ(win.log, (Log{"3v not topmost", "palette not topmost", "palette topmost", "poll off",
                            "set_windows_Top", "select3v_take_view"}));
}

TEST_F(LinkRequestsTest, AddAndBaseAreRefusedBeforeAnImportAndInThreeViewMode) {
    app.script().set_auto_ok(true);
    link.select_add();
    link.select_base();
    EXPECT_EQ(app.script().messages(), (std::vector<std::string>{"初めは新規を実行", "初めは新規を実行"}));
    EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
    EXPECT_EQ(app.script().last_message()->title, "LUMAREX6");
    // "追加" clears the three-view selection first, "基点" does not.
    EXPECT_EQ(win.log, (Log{"select3v_clear", "activate_palette", "activate_palette"}));
    EXPECT_TRUE(starter.starts.empty());
    EXPECT_FALSE(std::filesystem::exists(wf.path() / "LMX_PARA.DAT"));

    p->xchg.one_view_taken = 1;
    p->three.view3_kind = 3;
    p->edit.out_fixed = 1;
    win.log.clear();
    link.select_add();
    link.select_base();
    EXPECT_EQ(app.script().messages().back(), "３面図を取り込んでいるため使用できません");
    EXPECT_EQ(app.script().messages().size(), 4u);
    EXPECT_EQ(win.log, (Log{"activate_palette", "activate_palette"}));
    EXPECT_EQ(p->edit.out_fixed, 1);
    EXPECT_TRUE(starter.starts.empty());
}

TEST_F(LinkRequestsTest, NewBaseShiftsLinesAndCircles) {
    p->xchg.one_view_taken = 1;
    p->fig.base_pt = {0, 0, 0};
    FigTable& save = p->fig.fig_save;
    save.append({3, 1, 2, 3, 4, 77});
    save.append({1, -5, 0, 5, 0, 88});
    p->fig.sel_cnt = 2;
    p->fig.fig_line(0, 6) = 9;
    p->fig.cir_tbl.append({2, 7, 8, 0, 0, 6});

    link.select_base();
    EXPECT_EQ(win.log, (Log{"untick_globe", "hide_form1", "Wrt_MenuDefault", "poll on"}));
    EXPECT_EQ(para(), "GET_POINT\r\n");
    linktest::answer_point(wf.dir(), "10,20,0");
    win.log.clear();
    tick();

    EXPECT_EQ(win.log, (Log{"poll off", "show_form1", "proj_xyz_Click", "poll off"}));
    const double want[2][5] = {{3, -9, -18, -7, -16}, {1, -15, -20, -5, -20}};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(save(i, c), want[i][c]) << i << "," << c;
            EXPECT_EQ(p->fig.fig_line(i, c), c == 0 ? 0 : want[i][c]) << i << "," << c;  // col 0 not copied
        }
    EXPECT_EQ(save(0, 5), 77);
    EXPECT_EQ(p->fig.fig_line(0, 6), 9);
    EXPECT_EQ(p->fig.cir_tbl(0, 1), -3);
    EXPECT_EQ(p->fig.cir_tbl(0, 2), -12);
    EXPECT_EQ(p->fig.cir_tbl(0, 5), 6);
    EXPECT_EQ(link.prev_base, (std::array<double, 2>{0, 0}));
    EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{10, 20, 0}));
}

// A base point that would carry a line or a circle past the drawing limit
// is refused with a message; the figures and the base point stay.
TEST_F(LinkRequestsTest, ANewBasePastTheDrawingLimitChangesNothing) {
    const char* const picks[] = {"-1E+15,0,0", "0,-9E+14,0", "1E+300,0,0"};
    for (const bool circle : {false, true}) {
        for (const char* pick : picks) {
            SCOPED_TRACE(std::string(pick) + (circle ? " circle" : " line"));
            p->xchg.one_view_taken = 1;
            p->fig.base_pt = {5, 0, 0};
            p->fig.sel_cnt = 0;
            p->fig.cir_cnt = 0;
            if (circle) {
                p->fig.cir_tbl.append({2, 0, 2e14, 0, 0, 6});
            } else {
                p->fig.fig_save.append({3, 1, 2e14, 3, 4, 77});
                p->fig.fig_line(0, 1) = 1;
            }
            link.select_base();
            linktest::answer_point(wf.dir(), pick);
            win.log.clear();
            app.script().expect(std::string(kMsgSelectedBeyondLimit));
            tick();
            EXPECT_EQ(app.script().pending(), 0);
            ASSERT_NE(app.script().last_message(), nullptr);
            EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
            EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{5, 0, 0}));
            if (circle) {
                EXPECT_EQ(p->fig.cir_tbl(0, 1), 0);
                EXPECT_EQ(p->fig.cir_tbl(0, 2), 2e14);
            } else {
                EXPECT_EQ(p->fig.fig_save(0, 1), 1);
                EXPECT_EQ(p->fig.fig_save(0, 2), 2e14);
                EXPECT_EQ(p->fig.fig_line(0, 1), 1);
            }
            EXPECT_EQ(win.log, (Log{"poll off", "show_form1", "poll off"}));  // nothing projected
        }
    }
}

TEST_F(LinkRequestsTest, AddedFiguresFollowTheFiguresAlreadyThere) {
    import_two_lines();
    // The projection works on fig_line; the saved copy is what comes back.
    p->fig.fig_line(0, 1) = 999;
    p->mode.tmeth = 22;
    link.select_add();
    EXPECT_EQ(win.log, (Log{"select3v_clear", "hide_form1", "untick_globe", "Wrt_MenuDefault", "poll on"}));
    EXPECT_EQ(starter.starts.size(), 1u);

    // Picked at the place of the old base point, moved by 1000 in the CAD drawing.
    put_temp_dxf(line_ent(1100, 1050, 1100, 1000));
    linktest::answer_point(wf.dir(), "1000,1000,0");
    win.log.clear();
    tick();
    EXPECT_EQ(win.log, (Log{"poll off", "show_form1", "tmeth1_select", "proj_xyz_Click", "poll off"}));
    ASSERT_EQ(p->fig.sel_cnt, 3);
    EXPECT_EQ(p->fig.fig_line(0, 1), 0);
    EXPECT_EQ(p->fig.fig_line(1, 3), 50);
    EXPECT_EQ(p->fig.fig_line(2, 1), 100);
    EXPECT_EQ(p->fig.fig_line(2, 2), 50);
    EXPECT_EQ(p->fig.fig_line(2, 4), 0);
    EXPECT_EQ(link.prev_base, (std::array<double, 2>{100, 50}));
    EXPECT_EQ(win.preview_lines(), 3);
}

TEST_F(LinkRequestsTest, ThreeViewImportFillsThePickedView) {
    p->proj.fig_ang_no = 3;
    p->proj.fig_ang = 1.5;
    p->proj.fig_mirror = 1;
    link.select_new3();
    EXPECT_EQ(win.log, (Log{"hide_form1", "reset_figure_angle", "zero_face_rotation", "Wrt_MenuDefault",
                            "select3v_show_modal"}));
    EXPECT_EQ(p->proj.fig_ang_no, 1);
    EXPECT_EQ(p->proj.fig_ang, 0);
    EXPECT_EQ(p->proj.fig_mirror, 0);
    EXPECT_TRUE(starter.starts.empty());

    // The top view button: view 3 pending, then the palette's pick.
    p->three.view3_kind = 3;
    p->fig.base_pt = {5, 5, 0};
    p->three.v3_cir[3](0, 1) = -1;
    win.log.clear();
    link.Select_ent_3V();
    EXPECT_EQ(win.log, (Log{"3v not topmost", "palette not topmost", "palette topmost", "poll on"}));
    EXPECT_EQ(p->link.link_step, 18);
    EXPECT_EQ(para(), "GET_ELEM\r\n");

    put_temp_dxf(line_ent(0, 0, 40, 0) + line_ent(40, 0, 40, 30) + circle_ent(10, 10, 2) + circle_ent(20, 10, 3) +
                 circle_ent(30, 10, 4));
    linktest::answer_complete(wf.dir());
    win.log.clear();
    tick();
    EXPECT_EQ(win.log, (Log{"poll off", "poll off", "select3v_take_view"}));
    const ThreeViewTables& t = p->three;
    EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{0, 0, 0}));
    const int lines = 2 + 3 * p->settings.cir_div;
    ASSERT_EQ(t.v3_cnt[3], lines);
    EXPECT_EQ(t.v3_cnt_org[3], lines);
    EXPECT_EQ(t.v3_line[3](1, 3), 40);
    EXPECT_EQ(t.v3_line[3](1, 4), 30);
    EXPECT_EQ(t.v3_line_org[3](1, 4), 30);
    EXPECT_EQ(t.v3_line[3](2, 0), kKindCircleChord);
    ASSERT_EQ(t.v3_cir_cnt[3], 3);
    EXPECT_EQ(t.v3_cir_cnt_org[3], 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(t.v3_cir[3](k, 1), 10.0 * k);
        EXPECT_EQ(t.v3_cir[3](k, 2), 10);
        EXPECT_EQ(t.v3_cir[3](k, 3), k + 1.0);
        EXPECT_EQ(t.v3_cir_org[3](k, 3), k + 1.0);
    }
    EXPECT_EQ(t.v3_cir[3](0, 1), -1);  // row 0 untouched
    EXPECT_EQ(t.v3_cnt[1], 0);
    EXPECT_EQ(t.v3_pick_done, 1);
}

// A link program that ends without an answer (it failed, or it was refused
// as a second copy): the poll sees it gone and gives up as on an error, with
// a message, and brings back the window the request hid.
TEST_F(LinkRequestsTest, LinkProgramThatEndsWithoutAnAnswerEndsTheWait) {
    set_program_starter(nullptr);
    wf.add_program("Orrick", "#!/bin/sh\nexit 3\n");
    struct Case {
        const char* what;
        std::function<void()> request;
        Log back;
        const char* failed;
    };
    const char* const figures = "CADプログラムから図形を取り込めませんでした。\r\n";
    const Case cases[] = {
        {"palette pick", [&] { link.select_new(); }, {"poll off", "set_windows_Top", "show_form1"}, figures},
        {"three-view pick", [&] { link.Select_ent_3V(); }, {"poll off", "set_windows_Top", "select3v_take_view"},
         figures},
        {"section pick of the modal dialog", [&] { send_link_request(*p, win, 10, link_get_elem_si); },
         {"poll off", "set_windows_Top"}, figures},
        {"distance of the drawing window", [&] { send_link_request(*p, win, 5, link_get_dist); },
         {"poll off", "set_windows_Top", "show_form1"}, "CADプログラムから距離を取得できませんでした。\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.request();
        ASSERT_TRUE(win.poll_on());
        win.log.clear();
        app.script().expect(c.failed + link_ended_message("Orrick.exe"));
        // The poll runs until it has seen the program gone; a generous bound
        // only keeps a broken poll from running for ever.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (win.poll_on() && std::chrono::steady_clock::now() < give_up) {
            tick();
            if (win.poll_on()) SystemClock().sleep_ms(10);
        }
        EXPECT_FALSE(win.poll_on());
        EXPECT_EQ(win.log, c.back);
        EXPECT_EQ(p->link.link_step, 0);
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(para().find("COMPLETE"), std::string::npos);
    }
}

// An answer written in two writes (a foreign link program's) is waited for
// until it is whole; a link program that ends with half an answer, or one
// too long to be read, is told with what it wrote, never taken and never
// said to have ended without an answer.
TEST_F(LinkRequestsTest, AnAnswerIsTakenOnlyWholeAndALongOneIsToldAsAnAnswer) {
    import_two_lines();
    for (const char* half : {"COMPLETE\r\nPOINT\r\n\"10.5", "COMPLETE\r\nPOINT\r\n"}) {
        SCOPED_TRACE(half);
        link.select_base();
        wf.put("LMX_PARA.DAT", half);
        tick(3);
        EXPECT_TRUE(win.poll_on());
        EXPECT_EQ(p->fig.base_pt[0], 100);
        EXPECT_EQ(p->fig.base_pt[1], 50);
        wf.put("LMX_PARA.DAT", "COMPLETE\r\nPOINT\r\n\"10.5,20,0\"\r\n");
        tick();
        EXPECT_FALSE(win.poll_on());
        EXPECT_EQ(p->fig.base_pt[0], 10.5);
        EXPECT_EQ(p->fig.base_pt[1], 20);
        link.select_base();
        linktest::answer_point(wf.dir(), "100,50,0");
        tick();
        ASSERT_EQ(p->fig.base_pt[0], 100);
    }
    // The requests of the other windows, by the answer each takes.
    struct Request {
        std::int16_t step;
        LinkSender sender;
        std::vector<std::string> halves;
        std::string whole, value;
    };
    const Request requests[] = {
        {7, link_get_point, {"COMPLETE\r\nPOINT\r\n\"10.5", "COMPLETE\r\nPOINT\r\n10.5,2", "COMPLETE\r\nPOINT\r\n"},
         "COMPLETE\r\nPOINT\r\n\"10.5,20,0\"\r\n", "10.5,20,0"},
        {5, link_get_dist, {"COMPLETE\r\nDISTANCE\r\n 12", "COMPLETE\r\nDISTANCE\r\n"}, "COMPLETE\r\nDISTANCE\r\n 12.5\r\n",
         "12.5"},
        {10, link_get_elem_si, {"COMPLETE", "COMPLETE\r\nDXF"}, "COMPLETE\r\n", ""},
    };
    for (const Request& r : requests) {
        for (const std::string& half : r.halves) {
            SCOPED_TRACE(half);
            win.completed.clear();
            ASSERT_TRUE(send_link_request(*p, win, r.step, r.sender));
            wf.put("LMX_PARA.DAT", half);
            tick(3);
            EXPECT_TRUE(win.poll_on());
            EXPECT_TRUE(win.completed.empty());
            wf.put("LMX_PARA.DAT", r.whole);
            tick();
            EXPECT_FALSE(win.poll_on());
            EXPECT_EQ(win.completed, (std::vector<std::pair<int, std::string>>{{r.step, r.value}}));
        }
    }

    set_program_starter(nullptr);
    const std::string point = "CADプログラムから点を取得できませんでした。\r\n";
    struct Case {
        const char* what;
        std::string writes;  // Python
        std::string told;
    };
    const Case cases[] = {
        {"half an answer", "f.write(b'COMPLETE\\r\\nPOINT\\r\\n\"10.5')\n",
         point + link_unexpected_message("Orrick.exe", "COMPLETE POINT")},
        {"an answer past 64 KB", "f.write(b'COMPLETE\\r\\nPOINT\\r\\n\"1,2,0\"\\r\\n' + b' ' * 70000 + b'\\r\\n')\n",
         point + link_unexpected_message("Orrick.exe", "COMPLETE POINT 1,2,0")},
        // A garbled answer: a NUL byte, bytes that are no CP932 text.
        {"a NUL in the status", "f.write(b'COMPLETE\\x00\\r\\nPOINT\\r\\n\"1,2,0\"\\r\\n')\n",
         point + link_unexpected_message("Orrick.exe", "COMPLETE POINT 1,2,0")},
        {"a NUL alone", "f.write(b'\\x00')\n", point + link_unexpected_message("Orrick.exe", "")},
        {"a NUL in the value", "f.write(b'COMPLETE\\r\\nPOINT\\r\\n\"1,\\x002,0\"\\r\\n')\n",
         point + link_unexpected_message("Orrick.exe", "COMPLETE POINT 1,2,0")},
        {"a NUL after a line end", "f.write(b'\\r\\n\\x00')\n", point + link_unexpected_message("Orrick.exe", "")},
        {"no CP932", "f.write(b'COMPLETE\\r\\nPOINT\\r\\n\\x82')\n",
         point + link_unexpected_message("Orrick.exe", "COMPLETE POINT 〓")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wf.add_program("Orrick", "#!/usr/bin/env python3\nf = open('LMX_PARA.DAT', 'wb')\n" + c.writes);
        link.select_base();
        ASSERT_TRUE(win.poll_on());
        app.script().expect(c.told);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (win.poll_on() && std::chrono::steady_clock::now() < give_up) {
            tick();
            if (win.poll_on()) SystemClock().sleep_ms(10);
        }
        EXPECT_FALSE(win.poll_on());
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(p->fig.base_pt[0], 100);
        EXPECT_EQ(p->fig.base_pt[1], 50);
    }
}

// An answer a link program writes a line at a time is taken only once it
// holds every line its request needs: "COMPLETE" alone never completes a
// point request, "ERROR" alone waits for its code. The line an "ERROR" -1
// (its cause) or -11 (its count) may leave out is waited for while its
// writer runs; once it has ended the answer is what it wrote. Here the
// writer is the link program, which runs until the test lets it end.
TEST_F(LinkRequestsTest, AnAnswerWrittenALineAtATimeIsTakenOnlyWithEveryLineItsRequestNeeds) {
    import_two_lines();
    p->link.cad_name = "図脳2DCAD";
    fixed_figure_not_output();
    set_program_starter(nullptr);
    // Each run ends once it has taken an "end" of its own.
    wf.add_program("Orrick",
                   "#!/bin/sh\n"
                   "i=0\n"
                   "until mv end ended 2>/dev/null || [ $i -ge 6000 ]; do sleep 0.02; i=$((i+1)); done\n");
    const std::string drawing = "図脳2DCADに作図できませんでした。確定図形は未出力のままです。\r\n";
    const std::string answer = "連携プログラム Orrick.exe の応答：";
    struct Case {
        const char* what;
        std::function<void()> request;
        std::vector<std::string> halves;  // each waited for while the writer runs
        std::string last;                 // then this; "" ends the writer on the last half
        std::string told;                 // "" no box
        bool base_taken;                  // the base point became 10.5,20
    };
    const Case cases[] = {
        {"COMPLETE alone to a point request", [&] { link.select_base(); }, {"COMPLETE\r\n", "COMPLETE\r\nPOINT\r\n"},
         "COMPLETE\r\nPOINT\r\n\"10.5,20,0\"\r\n", "", true},
        {"ERROR alone, then the cancel", [&] { link.select_base(); }, {"ERROR\r\n", "ERROR\r\n-1\r\n"},
         "ERROR\r\n-1\r\nCANCELLED\r\n", "", false},
        {"ERROR -11, then its count", [&] { send_dxfin_request(*p, win); }, {"ERROR\r\n", "ERROR\r\n-11\r\n"},
         "ERROR\r\n-11\r\n2\r\n", dxfin_stopped_message(p->link, 2) + "\r\n" + answer + "ERROR -11", false},
        {"ERROR -11 of a writer that ends without a count", [&] { send_dxfin_request(*p, win); },
         {"ERROR\r\n-11\r\n"}, "", drawing + answer + "ERROR -11", false},
        {"COMPLETE alone of a writer that ends, to a point request", [&] { link.select_base(); }, {"COMPLETE\r\n"},
         "", "図脳2DCADから点を取得できませんでした。\r\n" + link_unexpected_message("Orrick.exe", "COMPLETE"), false},
    };
    const auto end_writer = [&] {
        wf.put("end", "");
        EXPECT_TRUE(test_support::eventually([&] { return !std::filesystem::exists(wf.path() / "end"); }, 120000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t told = app.script().log().size();
        c.request();
        ASSERT_TRUE(win.poll_on());
        for (const std::string& half : c.halves) {
            wf.put("LMX_PARA.DAT", half);
            tick(3);
            EXPECT_TRUE(win.poll_on()) << half;
            EXPECT_EQ(app.script().log().size(), told) << half;
            EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{100, 50, 0})) << half;
        }
        if (!c.told.empty()) app.script().expect(c.told);
        if (!c.last.empty()) {
            wf.put("LMX_PARA.DAT", c.last);
            tick();
        }
        end_writer();
        EXPECT_TRUE(test_support::eventually([&] { return !win.poll_on(); }, 120000, [&] { tick(); }));
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(p->xchg.fix_unout, -1);
        const std::array<double, 3> base = c.base_taken ? std::array<double, 3>{10.5, 20, 0}
                                                        : std::array<double, 3>{100, 50, 0};
        EXPECT_EQ(p->fig.base_pt, base);
        EXPECT_EQ(app.script().log().size(), told + (c.told.empty() ? 0 : 1));
        if (c.base_taken) {
            link.select_base();
            linktest::answer_point(wf.dir(), "100,50,0");
            tick();
            end_writer();
            ASSERT_EQ(p->fig.base_pt[0], 100);
        }
    }
}

// Waits until a link program started for real has answered `status` in the
// work folder; a generous bound only keeps a broken program from hanging the
// test.
bool await_link_answer(const std::string& dir, const std::string& status) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (read_link_answer(dir).status != status)
        if (std::chrono::steady_clock::now() > give_up) return false;
        else SystemClock().sleep_ms(10);
    return true;
}

// While the link program of an earlier request still runs (here the
// insertion waiting for its placement), no door sends a new request: the
// program's answer would be taken for the new one. The user is told, nothing
// changes, and the answer, when it comes, is taken for its own request.
TEST_F(LinkRequestsTest, NoRequestGoesOutWhileTheLinkProgramOfAnEarlierOneRuns) {
    import_two_lines();
    set_program_starter(nullptr);
    // Each run answers once it is told, by a "go" it takes for itself: a
    // distance to a distance request, else a plain answer.
    wf.add_program("Orrick",
                   "#!/bin/sh\n"
                   "until mv go taken 2>/dev/null; do sleep 0.02; done\n"
                   "if grep -q GET_DIST LMX_PARA.DAT; then printf 'COMPLETE\\r\\nDISTANCE\\r\\n 5\\r\\n'; "
                   "else printf 'COMPLETE\\r\\n'; fi > part.tmp\n"
                   "mv part.tmp LMX_PARA.DAT\n"
                   "while [ -e hold ]; do sleep 0.02; done\n");
    wf.put("hold", "");
    fixed_figure_not_output();
    ASSERT_TRUE(send_dxfin_request(*p, win));
    const std::string request = para();
    put_temp_dxf(line_ent(0, 0, 7, 7));  // an older pick's figures
    const double first_x = p->fig.fig_line(0, 1);
    p->edit.out_fixed = 1;
    win.log.clear();

    struct Door {
        const char* what;
        std::function<void()> press;
        Log back;  // the three-view dialog comes back
    };
    const Door doors[] = {
        {"１面", [&] { link.select_new(); }, {}},
        {"追加", [&] { link.select_add(); }, {}},
        {"基点", [&] { link.select_base(); }, {}},
        {"３面", [&] { link.select_new3(); }, {}},
        {"a view of ３面", [&] { link.Select_ent_3V(); }, {"select3v_take_view"}},
        {"a pick of the drawing window", [&] { EXPECT_FALSE(send_link_request(*p, win, 5, link_get_dist)); }, {}},
        {"CADに作図 again", [&] { EXPECT_FALSE(send_dxfin_request(*p, win)); }, {}},
    };
    for (const Door& d : doors) {
        SCOPED_TRACE(d.what);
        app.script().expect(link_busy_message("Orrick.exe"));
        d.press();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(win.log, d.back);
        EXPECT_EQ(para(), request);
        EXPECT_EQ(p->link.link_step, kDxfinStep);
        EXPECT_TRUE(win.poll_on());
        EXPECT_EQ(p->edit.out_fixed, 1);
        EXPECT_EQ(p->fig.sel_cnt, 2);
        win.log.clear();
    }

    wf.put("go", "");
    ASSERT_TRUE(await_link_answer(wf.dir(), "COMPLETE"));
    tick();
    EXPECT_FALSE(win.poll_on());
    EXPECT_EQ(p->xchg.fix_unout, 0);
    ASSERT_EQ(p->fig.sel_cnt, 2);
    EXPECT_EQ(p->fig.fig_line(0, 1), first_x);
    EXPECT_FALSE(win.called("show_form1"));

    // Its answer taken, the program may still be ending: the next request,
    // as a two-point pick sends its second at once, goes out.
    ASSERT_TRUE(send_link_request(*p, win, 5, link_get_dist));
    EXPECT_EQ(para(), "GET_DIST\r\n");
    std::filesystem::remove(wf.path() / "hold");
    wf.put("go", "");
    ASSERT_TRUE(await_link_answer(wf.dir(), "COMPLETE"));
    tick();
    EXPECT_TRUE(win.called("T5"));
    EXPECT_EQ(app.script().pending(), 0);
}

// The real thing: a program of the work folder started without a shell,
// which finds the request in its own folder and answers there.
TEST_F(LinkRequestsTest, RealLinkProgramAnswersFromTheWorkFolder) {
    set_program_starter(nullptr);
    wf.add_program("Orrick",
                   "#!/bin/sh\n"
                   "read word < LMX_PARA.DAT\n"
                   "printf '  0\\r\\nSECTION\\r\\n  2\\r\\nENTITIES\\r\\n  0\\r\\nLINE\\r\\n 10\\r\\n3\\r\\n 20\\r\\n4\\r\\n"
                   " 11\\r\\n13\\r\\n 21\\r\\n4\\r\\n  0\\r\\nENDSEC\\r\\n  0\\r\\nEOF\\r\\n' > temp.dxf\n"
                   "printf 'COMPLETE\\r\\nPOINT\\r\\n\"1,2,0\"\\r\\n%s\\r\\n' \"$word\" > part.tmp\n"
                   "mv part.tmp LMX_PARA.DAT\n");
    link.select_new();
    ASSERT_TRUE(win.poll_on());
    ASSERT_EQ(p->link.link_step, 1);
    ASSERT_TRUE(await_link_answer(wf.dir(), "COMPLETE"));
    tick();
    EXPECT_FALSE(win.poll_on());
    ASSERT_EQ(p->fig.sel_cnt, 1);
    EXPECT_EQ(p->fig.fig_line(0, 1), 2);
    EXPECT_EQ(p->fig.fig_line(0, 3), 12);
    // The program saw the request word in its folder.
    EXPECT_NE(para().find("GET_ELEM_POINT"), std::string::npos);
}


// Every request, answered "ERROR" or with an answer of a kind it does not
// take: the user is told what failed and what the link program answered,
// nothing of the answer is taken, the window the request hid comes back, and
// the insertion keeps the output mark.
TEST_F(LinkRequestsTest, AFailedOrUnexpectedAnswerToAnyRequestIsSaidAndItsWindowComesBack) {
    import_two_lines();
    p->link.cad_name = "AutoCAD";
    fixed_figure_not_output();
    const std::string figures = "AutoCADから図形を取り込めませんでした。\r\n";
    const std::string point = "AutoCADから点を取得できませんでした。\r\n";
    const std::string distance = "AutoCADから距離を取得できませんでした。\r\n";
    const std::string drawing = "AutoCADに作図できませんでした。確定図形は未出力のままです。\r\n";
    struct Door {
        const char* what;
        std::function<void()> press;
        bool takes_point;  // else a distance or a plain answer
        std::string failed;
        Log back;
    };
    const Door doors[] = {
        {"１面", [&] { link.select_new(); }, true, figures, {"set_windows_Top", "show_form1"}},
        {"追加", [&] { link.select_add(); }, true, figures, {"set_windows_Top", "show_form1"}},
        {"基点", [&] { link.select_base(); }, true, point, {"set_windows_Top", "show_form1"}},
        {"a view of ３面", [&] { link.Select_ent_3V(); }, false, figures, {"set_windows_Top", "select3v_take_view"}},
        {"a depth of the drawing window", [&] { send_link_request(*p, win, 5, link_get_dist); }, false, distance,
         {"set_windows_Top", "show_form1"}},
        {"a cone's first point", [&] { send_link_request(*p, win, 7, link_get_point); }, true, point,
         {"set_windows_Top", "show_form1"}},
        {"a section of the revolve dialog", [&] { send_link_request(*p, win, 10, link_get_elem_si); }, false, figures,
         {"set_windows_Top"}},
        {"an axis point", [&] { send_link_request(*p, win, 14, link_get_point); }, true, point,
         {"set_windows_Top", "show_form1"}},
        {"CADに作図", [&] { send_dxfin_request(*p, win); }, false, drawing, {"set_windows_Top", "show_form1"}},
    };
    put_temp_dxf(line_ent(0, 0, 7, 7));  // what a pick would take
    const double first_x = p->fig.fig_line(0, 1);
    const auto base = p->fig.base_pt;
    for (const Door& d : doors) {
        for (const bool error : {true, false}) {
            SCOPED_TRACE(std::string(d.what) + (error ? ", ERROR" : ", another kind"));
            d.press();
            ASSERT_TRUE(win.poll_on());
            win.log.clear();
            if (error) {
                linktest::answer_error(wf.dir(), -2);
                app.script().expect(d.failed + "連携プログラム Orrick.exe の応答：ERROR -2");
            } else if (d.takes_point) {
                linktest::answer_distance(wf.dir(), 3);
                app.script().expect(d.failed + "連携プログラム Orrick.exe から予期しない応答がありました：COMPLETE DISTANCE 3");
            } else {
                linktest::answer_point(wf.dir(), "1,2,3");
                app.script().expect(d.failed +
                                    "連携プログラム Orrick.exe から予期しない応答がありました：COMPLETE POINT 1,2,3");
            }
            tick();
            EXPECT_EQ(app.script().pending(), 0);
            ASSERT_NE(app.script().last_message(), nullptr);
            EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
            Log back{"poll off"};
            back.insert(back.end(), d.back.begin(), d.back.end());
            EXPECT_EQ(win.log, back);
            EXPECT_FALSE(win.poll_on());
            EXPECT_EQ(p->link.link_step, 0);
            EXPECT_TRUE(win.completed.empty());
            EXPECT_EQ(p->fig.sel_cnt, 2);
            EXPECT_EQ(p->fig.fig_line(0, 1), first_x);
            EXPECT_EQ(p->fig.base_pt, base);
            EXPECT_EQ(p->xchg.fix_unout, -1);
            // Nothing is left waiting: a later answer completes nothing.
            win.log.clear();
            linktest::answer_complete(wf.dir());
            tick(2);
            EXPECT_TRUE(win.log.empty());
        }
    }
}

namespace {

// Whether the process has ended (gone, or a zombie not yet reaped).
bool process_gone(pid_t pid) {
    std::string stat;
    if (!text::read_bytes("/proc/" + std::to_string(pid) + "/stat", stat)) return true;
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

using test_support::KillAtEnd;
using test_support::lock_holder;
using test_support::pid_in;

// A user who, while the first question is on the screen, does `during`
// elsewhere, then answers as scripted.
struct ActsWhileAsked : forms::ScriptedPrompter {
    std::function<void()> during;
    MsgResult ask_message(const forms::MessageRequest& r) override {
        if (during) std::exchange(during, nullptr)();
        return ScriptedPrompter::ask_message(r);
    }
};

// The windows of other programs as the requests see them while it lives,
// one of them another program's.
struct OtherWindows {
    OtherWindows() {
        set_link_window_system(&windows);
        windows.create_window(12345, "LUMAREXﾒﾆｭｰ");
    }
    ~OtherWindows() { set_link_window_system(nullptr); }
    winbus::MemoryWindowSystem windows;
};

// A link program that waits for ever, with its process id in "pid".
constexpr const char* kStuckLink = "#!/bin/sh\necho $$ > pid\nexec sleep 100000\n";

}  // namespace

// A link program that runs on past every wait of its own keeps the doors
// shut only until the user ends it: the door then asks, "いいえ" leaves it
// running, "はい" ends the process and its request is given up without a
// further word; the figures and the output mark stay, the window the request
// hid comes back, and the doors are open again. The program here is stopped.
// The time is the test's own.
TEST_F(LinkRequestsTest, ALinkProgramPastItsOwnWaitsMayBeEndedByTheUser) {
    ScopedClock time(clock);
    import_two_lines();
    fixed_figure_not_output();
    set_program_starter(nullptr);
    wf.add_program("Orrick", kStuckLink);
    ASSERT_TRUE(send_dxfin_request(*p, win));
    const pid_t pid = pid_in(wf.path() / "pid");
    KillAtEnd guard{pid};
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGSTOP);  // stopped, it answers nothing and still ends
    const std::string request = para();
    const double first_x = p->fig.fig_line(0, 1);
    win.log.clear();

    // Within its waits: the door only says so.
    clock.advance(kLinkStuckMs - 1);
    app.script().expect(link_busy_message("Orrick.exe"));
    link.select_new();
    // Past them: asked; "いいえ" changes nothing.
    clock.advance(1);
    app.script().expect(link_stuck_question("Orrick.exe", pid), MsgResult::No);
    link.select_new();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_FALSE(process_gone(pid));
    EXPECT_TRUE(win.log.empty());
    tick(3);
    EXPECT_TRUE(win.poll_on());
    EXPECT_EQ(p->link.link_step, kDxfinStep);
    EXPECT_EQ(para(), request);

    // "はい": the process ends; the door itself does nothing more.
    app.script().expect(link_stuck_question("Orrick.exe", pid), MsgResult::Yes);
    link.select_add();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(win.log.empty());
    EXPECT_EQ(para(), request);
    // The poll gives its request up without a word and brings the window back.
    const std::size_t told = app.script().log().size();
    tick();
    EXPECT_EQ(app.script().log().size(), told);
    EXPECT_EQ(win.log, (Log{"poll off", "set_windows_Top", "show_form1"}));
    EXPECT_EQ(p->link.link_step, 0);
    EXPECT_EQ(p->xchg.fix_unout, -1);
    EXPECT_EQ(p->fig.sel_cnt, 2);
    EXPECT_EQ(p->fig.fig_line(0, 1), first_x);
    EXPECT_EQ(p->fig.fix_cnt[1], 1);
    EXPECT_EQ(p->fig.fix_dat[1](0, 3), 5);
    // Open again.
    EXPECT_FALSE(link_busy(p->link, app.prompter()));
    EXPECT_EQ(app.script().log().size(), told);
}

// A copy of the link program that holds its one-copy lock would make every
// request of this run fail: a box of its own that waits on this screen is
// brought to the front; else each door names it for what is known of it,
// with its process id, and offers to end it: a copy the main program's
// record names, whose run has ended, was left by an earlier run; any other
// is another copy that runs. "いいえ" sends nothing; "はい" ends it and the
// request goes out.
TEST_F(LinkRequestsTest, ACopyOfTheLinkProgramIsNamedForWhatIsKnownOfItAndMayBeEnded) {
    const std::filesystem::path lock = proc::lock_folder() / proc::lock_file_name("Orrick");
    ASSERT_FALSE(lock.parent_path().empty());
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "left by an earlier run" : "another copy");
        starter.starts.clear();
        std::filesystem::remove(wf.path() / "LMX_PARA.DAT");
        ChildProcess earlier = lock_holder(lock, wf.path() / "earlier");
        const pid_t pid = pid_in(wf.path() / "earlier");
        ASSERT_GT(pid, 0) << test_support::read_file(wf.path() / "earlier.out");
        std::filesystem::remove(wf.path() / "earlier");
        // Recorded by a main program that no longer runs (none holds its lock).
        if (left) {
            ASSERT_TRUE(test_support::plant_link_run(proc::program_lock_name("Orrick"), pid, 0, clock.now()));
        }
        const std::string question = left ? link_other_copy_question("Orrick.exe", pid)
                                          : link_running_copy_question("Orrick.exe", pid);

        // Its box still waits for the user: brought to the front, none of
        // ours over it, nothing sent.
        OtherWindows bus;
        winbus::MemoryWindowSystem& windows = bus.windows;
        const winbus::Handle box = windows.create_window(static_cast<std::uint32_t>(pid), "ORRICK");
        const std::size_t told = app.script().log().size();
        link.select_new();
        EXPECT_EQ(app.script().log().size(), told);
        EXPECT_EQ(windows.foreground(), box);
        EXPECT_TRUE(starter.starts.empty());
        EXPECT_TRUE(win.log.empty());
        windows.destroy_window(box);

        app.script().expect(question, MsgResult::No);
        link.select_new();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_TRUE(starter.starts.empty());
        EXPECT_TRUE(win.log.empty());
        EXPECT_FALSE(std::filesystem::exists(wf.path() / "LMX_PARA.DAT"));
        EXPECT_FALSE(earlier.wait(0));

        app.script().expect(question, MsgResult::Yes);
        link.select_new();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_TRUE(earlier.wait(30000));
        ASSERT_EQ(starter.starts.size(), 1u);
        EXPECT_EQ(starter.starts[0].request, "GET_ELEM_POINT\r\n");
        EXPECT_TRUE(win.poll_on());
        EXPECT_EQ(p->link.link_step, 1);
        put_temp_dxf(line_ent(0, 0, 7, 7));
        linktest::answer_point(wf.dir(), "0,0,0");
        tick();
        win.log.clear();
    }
    std::filesystem::remove(lock);
}

// A copy that lets its lock go while the user is asked keeps nothing from
// starting any more: "はい" then ends no process (the process id may
// already be another program's), and the request goes out.
TEST_F(LinkRequestsTest, YesEndsOnlyTheCopyThatStillHoldsTheLock) {
    const std::filesystem::path lock = proc::lock_folder() / proc::lock_file_name("Orrick");
    ASSERT_FALSE(lock.parent_path().empty());
    // Holds the lock until "let-go" appears, then runs on without it.
    ChildProcess copy = test_support::lock_holder(lock, wf.path() / "copy", true);
    const pid_t pid = pid_in(wf.path() / "copy");
    ASSERT_GT(pid, 0) << test_support::read_file(wf.path() / "copy.out");
    KillAtEnd guard{pid};
    ActsWhileAsked ui;
    ui.during = [&] {
        wf.put("copy.let-go", "");
        ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(wf.path() / "copy.free"); }, 30000));
    };
    ui.expect(link_running_copy_question("Orrick.exe", pid), MsgResult::Yes);
    EXPECT_FALSE(link_busy(p->link, ui));
    EXPECT_EQ(ui.pending(), 0);
    EXPECT_FALSE(copy.wait(0));
    EXPECT_FALSE(process_gone(pid));
    std::filesystem::remove(lock);
}

// The drawing utility runs one copy at a time: while one runs, "UTL" starts
// none. Its toolbar is brought to the front; one that answers nothing
// (stopped, or hanging) is named with its process id as another copy that
// runs and may be ended, after which the new one starts. The utility
// installed under a name in lower case, as CADLINK.INI names it otherwise,
// is found all the same, and so is a copy of the previous build, which
// locked the file named as the program is written.
TEST_F(LinkRequestsTest, TheDrawingUtilityThatRunsComesToTheFrontOrIsNamed) {
    const struct {
        const char* installed;
        std::string lock_file;
    } cases[] = {{"Draxel", proc::lock_file_name("Draxel")},
                 {"draxel", proc::lock_file_name("Draxel")},
                 {"Draxel", "Draxel.lock"}};
    for (const auto& [installed, lock_file] : cases) {
        SCOPED_TRACE(std::string(installed) + " " + lock_file);
        std::filesystem::remove(wf.path() / "Draxel");
        wf.add_program(installed);
        EXPECT_FALSE(utl_busy(p->link, app.prompter()));
        const std::filesystem::path lock = proc::lock_folder() / lock_file;
        ASSERT_FALSE(lock.parent_path().empty());
        ChildProcess running = lock_holder(lock, wf.path() / "running");
        const pid_t pid = pid_in(wf.path() / "running");
        ASSERT_GT(pid, 0) << test_support::read_file(wf.path() / "running.out");
        std::filesystem::remove(wf.path() / "running");
        OtherWindows bus;
        winbus::MemoryWindowSystem& windows = bus.windows;
        const winbus::Handle toolbar = windows.create_window(static_cast<std::uint32_t>(pid), "作図ﾕｰﾃｨﾘﾃｨ");

        const std::size_t told = app.script().log().size();
        EXPECT_TRUE(utl_busy(p->link, app.prompter()));
        EXPECT_EQ(app.script().log().size(), told);
        EXPECT_EQ(windows.foreground(), toolbar);

        windows.destroy_window(toolbar);
        app.script().expect(link_running_copy_question("Draxel.exe", pid), MsgResult::No);
        EXPECT_TRUE(utl_busy(p->link, app.prompter()));
        EXPECT_FALSE(running.wait(0));
        app.script().expect(link_running_copy_question("Draxel.exe", pid), MsgResult::Yes);
        EXPECT_FALSE(utl_busy(p->link, app.prompter()));
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_TRUE(running.wait(30000));
        std::filesystem::remove(wf.path() / installed);
        std::filesystem::remove(lock);
    }
}

// A box or a toolbar counts as seen only on this screen. A link program of
// this run, another copy of it, or the drawing utility waiting at a window
// on another display of the user (a run started there earlier) is not
// brought to the front there: the door names the program and that screen,
// and offers to end it; "いいえ" leaves it and sends nothing, "はい" ends it.
TEST_F(LinkRequestsTest, AWindowOnAnotherScreenIsNamedNotTakenAsSeen) {
    test_support::ScopedEnv here("DISPLAY", ":343");
    const std::filesystem::path orrick_lock = proc::lock_folder() / proc::lock_file_name("Orrick");
    const std::filesystem::path draxel_lock = proc::lock_folder() / proc::lock_file_name("Draxel");
    ASSERT_FALSE(orrick_lock.parent_path().empty());
    enum class Who { ours, other_copy, utility };
    for (const Who who : {Who::ours, Who::other_copy, Who::utility}) {
        SCOPED_TRACE(static_cast<int>(who));
        OtherWindows bus;
        std::unique_ptr<ChildProcess> holder;
        pid_t pid = -1;
        std::filesystem::remove(wf.path() / "pid");
        if (who == Who::ours) {
            set_program_starter(nullptr);
            wf.add_program("Orrick", kStuckLink);
            link.select_new();
            pid = pid_in(wf.path() / "pid");
        } else {
            holder.reset(new ChildProcess(lock_holder(who == Who::utility ? draxel_lock : orrick_lock, wf.path() / "pid")));
            pid = pid_in(wf.path() / "pid");
        }
        ASSERT_GT(pid, 0);
        KillAtEnd guard{pid};
        const std::string program = who == Who::utility ? "Draxel.exe" : "Orrick.exe";
        const winbus::Handle box = bus.windows.create_window(static_cast<std::uint32_t>(pid), "ORRICK");
        bus.windows.set_screen(box, ":342.0");
        win.log.clear();
        const auto press = [&] { return who == Who::utility ? utl_busy(p->link, app.prompter()) : link_busy(p->link, app.prompter()); };

        // The drawing utility runs there (it waits for nobody's answer).
        const std::string question = who == Who::utility ? utl_where_question(program, pid, "別の画面（:342.0）")
                                                         : link_elsewhere_question(program, pid, "別の画面（:342.0）");
        app.script().expect(question, MsgResult::No);
        EXPECT_TRUE(press());
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(bus.windows.foreground(), 0u);
        EXPECT_FALSE(process_gone(pid));

        app.script().expect(question, MsgResult::Yes);
        const bool busy = press();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_TRUE(test_support::eventually([&] { return process_gone(pid); }, 30000));
        EXPECT_EQ(busy, who == Who::ours);  // its request is given up at the poll's next tick
        if (who == Who::ours) {
            const std::size_t told = app.script().log().size();
            tick();
            EXPECT_EQ(app.script().log().size(), told);
            EXPECT_EQ(p->link.link_step, 0);
        }
    }
    std::filesystem::remove(orrick_lock);
    std::filesystem::remove(draxel_lock);
}

// While a door asks whether to end a link program, the answer poll waits:
// an answer that comes meanwhile is not told over the question, but after
// it. An answer of a kind no request takes, left by a program that ended,
// is told as unexpected; a pick the user cancelled in the CAD program is
// given up without a box, and its window comes back.
TEST_F(LinkRequestsTest, ThePollWaitsForTheQuestionAndNamesWhatItReads) {
    ScopedClock time(clock);
    set_program_starter(nullptr);
    wf.add_program("Orrick", kStuckLink);
    link.select_new();
    const pid_t pid = pid_in(wf.path() / "pid");
    KillAtEnd guard{pid};
    ASSERT_GT(pid, 0);
    clock.advance(kLinkStuckMs);
    ActsWhileAsked ui;
    std::vector<std::string> over;
    app.script().on_unexpected = [&](const std::string& what) { over.push_back(what); };
    ui.during = [&] {
        linktest::answer_error(wf.dir(), -2);
        tick(3);
    };
    ui.expect(link_stuck_question("Orrick.exe", pid), MsgResult::No);
    EXPECT_TRUE(link_busy(p->link, ui));
    EXPECT_EQ(ui.pending(), 0);
    EXPECT_TRUE(over.empty()) << over.front();
    EXPECT_EQ(p->link.link_step, 1);
    app.script().expect("CADプログラムから図形を取り込めませんでした。\r\n" +
                        link_answer_message("Orrick.exe", "ERROR -2"));
    tick();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(p->link.link_step, 0);
    ::kill(pid, SIGKILL);
    app.script().on_unexpected = nullptr;

    // Something no request takes, and the program ended.
    wf.add_program("Orrick", "#!/bin/sh\nprintf 'GARBAGE\\r\\n' > part.tmp\nmv part.tmp LMX_PARA.DAT\n");
    link.select_new();
    app.script().expect("CADプログラムから図形を取り込めませんでした。\r\n" +
                        link_unexpected_message("Orrick.exe", "GARBAGE"));
    ASSERT_TRUE(test_support::eventually([&] { return !win.poll_on(); }, 30000, [&] { tick(); }));
    EXPECT_EQ(app.script().pending(), 0);

    // Cancelled in the CAD program.
    LinkDouble cad;
    win.log.clear();
    const std::size_t told = app.script().log().size();
    link.select_new();
    linktest::answer_error(wf.dir(), -1, "CANCELLED");
    tick();
    EXPECT_EQ(app.script().log().size(), told);
    EXPECT_FALSE(win.poll_on());
    EXPECT_EQ(p->link.link_step, 0);
    EXPECT_TRUE(win.called("show_form1"));
}

// "ERROR" -1 stands for the user's cancel and for failures alike; the line
// after the code says which. Only a pick the user cancelled is given up
// without a word; every other -1 is told with what the link program met,
// and one that does not say (an older link program's answer) with both.
TEST_F(LinkRequestsTest, AnErrorMinusOneIsToldWithItsCauseUnlessTheUserCancelled) {
    p->link.cad_name = "図脳2DCAD";
    const std::string pick = "図脳2DCADから図形を取り込めませんでした。\r\n連携プログラム Orrick.exe の応答：ERROR -1\r\n";
    const std::string either = "図脳2DCADで操作が取り消されたか、図脳2DCADで要求を実行できませんでした。";
    struct Case {
        const char* cause;     // the line after the code; null: none
        std::string message;   // empty: none
    };
    const Case cases[] = {
        {"CANCELLED", ""},
        {"UNKNOWN_COMMAND", pick + "図脳2DCADに、入力したコマンドがありませんでした。"},
        {"NO_WINDOW", pick + "図脳2DCADのウィンドウが見つかりませんでした。"},
        {"NOTHING_SELECTED", pick + "図脳2DCADで図形が選択されませんでした。"},
        {"NOTHING_TAKEN", pick + "選択された図形に、取り込める図形（線・円・円弧・折れ線）がありませんでした。"},
        {"OTHER_COMMAND", pick + "図脳2DCADが別のコマンドの途中だったため、入力したコマンドを実行できませんでした。"},
        {nullptr, pick + either},
        {"A_CAUSE_OF_A_LATER_VERSION", pick + either},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause ? c.cause : "none");
        win.log.clear();
        const std::size_t told = app.script().log().size();
        link.select_new();
        linktest::answer_error(wf.dir(), -1, c.cause ? c.cause : "");
        if (!c.message.empty()) app.script().expect(c.message);
        tick();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_EQ(app.script().log().size(), told + (c.message.empty() ? 0 : 1));
        EXPECT_FALSE(win.poll_on());
        EXPECT_EQ(p->link.link_step, 0);
        EXPECT_TRUE(win.called("show_form1"));
    }
    // Any other code says nothing more than the answer.
    link.select_new();
    linktest::answer_error(wf.dir(), -3, "CANCELLED");
    app.script().expect("図脳2DCADから図形を取り込めませんでした。\r\n連携プログラム Orrick.exe の応答：ERROR -3");
    tick();
    EXPECT_EQ(app.script().pending(), 0);
}

// An import that brings no figure, whatever the link program answered,
// changes nothing taken before: the user is told why and the window the
// request hid comes back.
TEST_F(LinkRequestsTest, AnImportThatBringsNoFigureKeepsTheFiguresTaken) {
    const std::string failed = "CADプログラムから図形を取り込めませんでした。\r\n";
    const std::string none = failed + "図形ファイル temp.dxf に、取り込める図形（線・円・円弧・折れ線）がありませんでした。";
    const std::string kept = "\r\n取り込み済みの図形はそのままです。";
    struct Case {
        const char* what;
        std::function<void()> answer;
        std::string message;
    };
    const Case cases[] = {
        {"an empty temp.dxf", [&] { put_temp_dxf(""); linktest::answer_point(wf.dir(), "0,0,0"); }, none + kept},
        {"only figures of other kinds",
         [&] {
             put_temp_dxf("  0\r\nTEXT\r\n  8\r\n0\r\n 10\r\n1\r\n 20\r\n1\r\n  1\r\nA\r\n");
             linktest::answer_point(wf.dir(), "0,0,0");
         },
         none + kept},
        {"a temp.dxf cut short",
         [&] { wf.put("temp.dxf", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"); linktest::answer_point(wf.dir(), "0,0,0"); },
         failed + "図形ファイル temp.dxf が途中で終わっています。\r図形は読み込まれませんでした。" + kept},
        {"no temp.dxf",
         [&] { std::filesystem::remove(wf.path() / "temp.dxf"); linktest::answer_point(wf.dir(), "0,0,0"); },
         failed + "図形ファイル temp.dxf を読み込めませんでした。\r図形は読み込まれませんでした。" + kept},
        {"nothing selected", [&] { linktest::answer_error(wf.dir(), -1, "NOTHING_SELECTED"); },
         failed + "連携プログラム Orrick.exe の応答：ERROR -1\r\nCADプログラムで図形が選択されませんでした。"},
    };
    import_two_lines();
    for (const Case& c : cases) {
        for (const bool add : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (add ? " (追加)" : " (１面)"));
            add ? link.select_add() : link.select_new();
            win.log.clear();
            c.answer();
            app.script().expect(c.message);
            tick();
            EXPECT_EQ(app.script().pending(), 0);
            EXPECT_FALSE(win.poll_on());
            EXPECT_EQ(p->link.link_step, 0);
            EXPECT_TRUE(win.form1_shown);
            EXPECT_EQ(p->fig.sel_cnt, 2);
            EXPECT_EQ(p->fig.fig_save(1, 4), 30);
            EXPECT_EQ(p->fig.base_pt, (std::array<double, 3>{100, 50, 0}));
            EXPECT_EQ(p->xchg.one_view_taken, 1);
        }
    }

    // A view of a three-view import keeps what it held.
    p->three.view3_kind = 3;
    p->three.v3_cnt[3] = 1;
    link.Select_ent_3V();
    put_temp_dxf("");
    linktest::answer_complete(wf.dir());
    app.script().expect(none + kept);
    win.log.clear();
    tick();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(p->three.v3_cnt[3], 1);
    EXPECT_EQ(p->three.v3_pick_done, 0);
    EXPECT_TRUE(win.called("select3v_take_view"));
}

namespace {

// A temp.dxf of a few figures drawn at random, many of them near the
// drawing limit: a centre and radius that fit may give chord points that
// do not, a base point far off may carry a figure past it.
struct RandomTempDxf {
    std::mt19937 rng{73};

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    bool one_in(unsigned n) { return rng() % n == 0; }
    double coord() {
        switch (rng() % 4) {
        case 0: return (one_in(2) ? 1 : -1) * uniform(9.0e14, 1.0e15);
        case 1: return uniform(-1.0e14, 1.0e14);
        default: return uniform(-1000, 1000);
        }
    }
    double radius() { return one_in(3) ? uniform(1.0e13, 3.0e14) : uniform(0.5, 500); }
    std::vector<dxf::testutil::V> vertices() {
        std::vector<dxf::testutil::V> vs(2 + rng() % 3);
        for (auto& v : vs) v = {coord(), coord(), one_in(2) ? 0.0 : uniform(-2, 2)};
        return vs;
    }
    std::string figure() {
        using namespace dxf::testutil;
        switch (rng() % 6) {
        case 0: return line_ent(coord(), coord(), coord(), coord());
        case 1: return arc_ent(coord(), coord(), radius(), uniform(0, 360), uniform(0, 360), one_in(4));
        case 2: return circle_ent(coord(), coord(), radius(), one_in(4));
        case 3: return lwpoly(vertices(), one_in(2) ? "1" : "0");
        case 4: return polyline(vertices(), one_in(2) ? "1" : "0");
        default: return lines({"  0", "TEXT", "  8", "0", " 10", num(coord()), " 20", "0", "  1", "A"});
        }
    }
    std::string file() {
        std::string body;
        for (unsigned n = rng() % 4; n > 0; --n) body += figure();
        if (one_in(25)) body += dxf::testutil::line_ent(1.5e15, 0, 0, 0);  // a value past the limit
        const std::string whole = dxf::testutil::entities(body);
        return one_in(30) ? whole.substr(0, whole.size() / 2) : whole;
    }
    std::string base() {
        const double x = one_in(4) ? uniform(-5.0e14, 5.0e14) : uniform(-100, 100);
        return dxf::testutil::num(x) + "," + dxf::testutil::num(uniform(-100, 100)) + ",0";
    }
};

// The source figures of a program, rows and circles as they stand (the
// centre columns of the rows that carry one).
std::vector<double> source_figures(const FigureTables& f) {
    std::vector<double> out{double(f.sel_cnt), double(f.cir_cnt), double(f.proj_cnt)};
    out.insert(out.end(), f.base_pt.begin(), f.base_pt.end());
    for (int i = 0; i < f.sel_cnt; ++i) {
        const int last = f.fig_line(i, 0) == dxf::kRowArcFirst ? 6 : 4;
        for (int c = 0; c <= last; ++c) out.push_back(f.fig_line(i, c));
        for (int c = 0; c <= std::min(last, 5); ++c) out.push_back(f.fig_save(i, c));
    }
    for (int k = 0; k < f.cir_cnt; ++k)
        for (int c = 0; c <= 5; ++c) out.push_back(f.cir_tbl(k, c));
    return out;
}

std::vector<double> view_figures(const ThreeViewTables& t, int v) {
    std::vector<double> out{double(t.v3_cnt[v]), double(t.v3_cir_cnt[v]), double(t.v3_pick_done)};
    for (int i = 0; i < t.v3_cnt[v]; ++i)
        for (int c = 0; c <= 6; ++c) out.push_back(t.v3_line[v](i, c));
    for (int k = 1; k <= t.v3_cir_cnt[v]; ++k)
        for (int c = 1; c <= 3; ++c) out.push_back(t.v3_cir[v](k, c));
    return out;
}

}  // namespace

// An import takes a file only as one whole reading of it shows it: what the
// reader alone (dxfin on a program of its own) makes of the file decides,
// on many generated files. A file it takes gives exactly its figures; a file
// it refuses, or one with no figure, changes no figure of "１面", "追加" or a
// view of "３面" and the window draws nothing new.
TEST_F(LinkRequestsTest, AnImportTakesAFileExactlyAsItsOneReadingDoesOrChangesNothing) {
    RandomTempDxf random;
    app.script().set_auto_ok(true);
    forms::ScriptedPrompter quiet;
    quiet.set_auto_ok(true);
    enum class Door { one_view, add, view };
    int taken = 0, refused = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string file = random.file();
        const std::string base = random.base();
        for (const Door door : {Door::one_view, Door::add, Door::view}) {
            SCOPED_TRACE(std::to_string(n) + (door == Door::one_view ? " １面" : door == Door::add ? " 追加" : " ３面") +
                         "\n" + base + "\n" + file);
            import_two_lines();
            const int v = 2;
            if (door == Door::view) {
                p->three.view3_kind = v;
                p->three.v3_cnt[v] = 0;
                p->three.v3_pick_done = 0;
            }
            const std::vector<double> before = source_figures(p->fig);
            const std::vector<double> view_before = view_figures(p->three, v);

            // What the reader alone makes of the file.
            auto alone = std::make_unique<Program>();
            alone->link.work_dir = wf.dir();
            alone->settings.center_add = p->settings.center_add;
            FigureTables& a = alone->fig;
            if (door == Door::add) {
                a.sel_cnt = p->fig.sel_cnt;
                a.cir_cnt = p->fig.cir_cnt;
                for (int i = 0; i < a.sel_cnt; ++i)
                    for (int c = 0; c <= 6; ++c) {
                        a.fig_line(i, c) = c <= 4 ? p->fig.fig_save(i, c) : p->fig.fig_line(i, c);
                        if (c <= 5) a.fig_save(i, c) = p->fig.fig_save(i, c);
                    }
            }
            if (door == Door::view) alone->three.view3_kind = v;
            else split_xyz(base, a.base_pt[0], a.base_pt[1], a.base_pt[2]);
            const int rows_before = a.sel_cnt, circles_before = a.cir_cnt;
            wf.put("temp.dxf", file);
            const bool takes = dxfin(*alone, quiet) == dxf::ReadStatus::ok &&
                               (a.sel_cnt > rows_before || a.cir_cnt > circles_before);

            switch (door) {
            case Door::one_view: link.select_new(); break;
            case Door::add: link.select_add(); break;
            case Door::view: link.Select_ent_3V(); break;
            }
            ASSERT_TRUE(win.poll_on());
            win.log.clear();
            const std::size_t told = app.script().log().size();
            if (door == Door::view) linktest::answer_complete(wf.dir());
            else linktest::answer_point(wf.dir(), base);
            tick();
            EXPECT_FALSE(win.poll_on());
            if (takes) {
                ++taken;
                EXPECT_EQ(app.script().log().size(), told);
                EXPECT_EQ(source_figures(p->fig), source_figures(a));
                if (door == Door::view) {
                    EXPECT_EQ(p->three.v3_cnt[v], a.sel_cnt);
                    EXPECT_EQ(p->three.v3_pick_done, 1);
                }
                if (HasFailure()) return;
                continue;
            }
            ++refused;
            EXPECT_EQ(app.script().log().size(), told + 1);
            EXPECT_EQ(source_figures(p->fig), before);
            EXPECT_EQ(view_figures(p->three, v), view_before);
            EXPECT_EQ(p->xchg.one_view_taken, 1);
            EXPECT_EQ(p->three.view3_kind, door == Door::view ? v : 0);
            for (const char* drawn : {"proj_xyz_Click", "Init_non3ViewLoad", "tmeth1_select"})
                EXPECT_FALSE(win.called(drawn)) << drawn;
            EXPECT_TRUE(win.called(door == Door::view ? "select3v_take_view" : "show_form1"));
            if (HasFailure()) return;
        }
    }
    // Both ways were met often.
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 100);
}

// A link program may fork a copy of its own that holds its lock and carries
// the request on after it has ended at once: that copy is this request, not
// a copy left by an earlier run. The poll waits for its answer.
TEST_F(LinkRequestsTest, ACopyTheLinkProgramForkedForTheRequestCarriesItOn) {
    const std::filesystem::path lock = add_locking_orrick("if os.fork() == 0:\n"
                   "    open('child.tmp', 'w').write(str(os.getpid()) + '\\n')\n"
                   "    os.rename('child.tmp', 'child')\n"
                   "    while not os.path.exists('go'): time.sleep(0.01)\n"
                   "    open('part.tmp', 'w').write('COMPLETE\\r\\nPOINT\\r\\n\"0,0,0\"\\r\\n')\n"
                   "    os.rename('part.tmp', 'LMX_PARA.DAT')\n"
                   "    os._exit(0)\n"
                   "open('parent.tmp', 'w').write(str(os.getpid()) + '\\n')\n"
                   "os.rename('parent.tmp', 'parent')\n");
    put_temp_dxf(line_ent(0, 0, 7, 7));
    link.select_new();
    const pid_t parent = pid_in(wf.path() / "parent");
    const pid_t child = pid_in(wf.path() / "child");
    KillAtEnd guard_parent{parent}, guard_child{child};
    ASSERT_GT(parent, 0);
    ASSERT_GT(child, 0);
    // The program ends at once, before the poll has seen it run.
    ASSERT_TRUE(test_support::eventually([&] { return process_gone(parent); }, 30000));
    tick(3);
    EXPECT_TRUE(app.script().log().empty());
    EXPECT_TRUE(win.poll_on());
    EXPECT_EQ(p->link.link_step, 1);
    app.script().expect(link_busy_message("Orrick.exe"));
    link.select_add();
    EXPECT_EQ(app.script().pending(), 0);

    wf.put("go", "");
    ASSERT_TRUE(await_link_answer(wf.dir(), "COMPLETE"));
    tick();
    EXPECT_FALSE(win.poll_on());
    EXPECT_EQ(p->fig.sel_cnt, 1);
    EXPECT_EQ(app.script().log().size(), 1u);
    std::filesystem::remove(lock);
}

// The record of a link program's run, beside the locks, is there before the
// program runs, naming the program and this process by their own ids; it
// goes when the request ends. A record that cannot be written starts
// nothing and says why.
TEST_F(LinkRequestsTest, TheRunRecordIsThereBeforeTheLinkProgramRunsOrNothingStarts) {
    const std::filesystem::path record = proc::lock_folder() / "orrick.run";
    ASSERT_FALSE(record.parent_path().empty());
    wf.put("recordpath", record.string());
    set_program_starter(nullptr);
    wf.add_program("Orrick",
                   "#!/bin/sh\n"
                   "cat \"$(cat recordpath)\" > seen.tmp 2>/dev/null || echo none > seen.tmp\n"
                   "echo $$ > pid.tmp\n"
                   "mv pid.tmp pid; mv seen.tmp seen\n");
    link.select_new();
    const pid_t pid = pid_in(wf.path() / "pid");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(wf.path() / "seen"); }, 30000));
    long recorded = 0, owner = 0, session = 0;
    unsigned long long start = 0;
    EXPECT_EQ(std::sscanf(wf.bytes("seen").c_str(), "%ld %llu %ld %ld", &recorded, &start, &session, &owner), 4)
        << wf.bytes("seen");
    EXPECT_EQ(recorded, pid);
    EXPECT_EQ(owner, ::getpid());
    ASSERT_TRUE(test_support::eventually([&] { return process_gone(pid); }, 30000));
    app.script().set_auto_ok(true);
    tick(3);
    EXPECT_EQ(p->link.link_step, 0);
    EXPECT_FALSE(std::filesystem::exists(record));

    // A folder in the record's place: nothing runs, and the user is told.
    std::filesystem::create_directories(record / "in the way");
    std::filesystem::remove(wf.path() / "seen");
    link.select_new();
    ASSERT_NE(app.script().last_message(), nullptr);
    const std::string said = app.script().last_message()->text;
    EXPECT_EQ(said.rfind(link_not_started_message("Orrick.exe") + "\r\n" + link_record_failed_message(""), 0), 0u)
        << said;
    EXPECT_EQ(p->link.link_step, 0);
    EXPECT_FALSE(win.poll_on());
    EXPECT_FALSE(std::filesystem::exists(wf.path() / "seen"));
    std::filesystem::remove_all(record);
}

// A request whose link program a door of another session ended says so,
// and where from, instead of "ended without an answer". The door runs in a
// process of its own, started before the request, with another runtime
// folder and screen.
TEST_F(LinkRequestsTest, ARequestEndedFromAnotherSessionSaysWhereFrom) {
    const std::filesystem::path lock = add_locking_orrick("open('pid.tmp', 'w').write(str(os.getpid()) + '\\n')\n"
                   "os.rename('pid.tmp', 'pid')\n"
                   "time.sleep(100000)\n");
    test_support::TempDir other("lmx-door-session");
    ::chmod(other.path().c_str(), 0700);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t door = ::fork();
    if (door == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) != 1) ::_exit(2);
        ::setenv("XDG_RUNTIME_DIR", other.path().c_str(), 1);
        ::setenv("DISPLAY", ":343", 1);
        forms::ScriptedPrompter ui;
        ui.answer(MsgResult::Yes);
        LinkState state;
        state.work_dir = wf.dir();
        state.link_exe = "Orrick.exe";
        const bool busy = link_busy(state, ui);
        ::_exit(!busy && ui.pending() == 0 ? 0 : 1);
    }
    ::close(go[0]);
    link.select_new();
    const pid_t pid = pid_in(wf.path() / "pid");
    KillAtEnd guard{pid};
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(door, &status, 0), door);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(test_support::eventually([&] { return process_gone(pid); }, 30000));
    app.script().expect(link_failed_message(p->link, kReqElemPoint) + "\r\n" +
                        link_ended_from_message("Orrick.exe", elsewhere_text(":343.0", true)));
    tick(3);
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(p->link.link_step, 0);
    EXPECT_FALSE(std::filesystem::exists(proc::lock_folder() / "orrick.run"));
}

// While the link program waits for the user at a box of its own, a door
// brings that box to the front and shows none of ours over it; once the box
// is gone the door says the program still works.
TEST_F(LinkRequestsTest, TheLinkProgramsOwnBoxComesToTheFrontInsteadOfOurs) {
    winbus::MemoryWindowSystem windows;
    set_link_window_system(&windows);
    struct Restore {
        ~Restore() { set_link_window_system(nullptr); }
    } restore;
    set_program_starter(nullptr);
    wf.add_program("Orrick", kStuckLink);
    link.select_new();
    const pid_t pid = pid_in(wf.path() / "pid");
    KillAtEnd guard{pid};
    ASSERT_GT(pid, 0);
    windows.create_window(12345, "LUMAREXﾒﾆｭｰ");  // another program's window
    const winbus::Handle box = windows.create_window(static_cast<std::uint32_t>(pid), "ORRICK");
    win.log.clear();

    for (const auto& press : std::vector<std::function<void()>>{[&] { link.select_new(); },
                                                                [&] { link.select_new3(); },
                                                                [&] { send_link_request(*p, win, 5, link_get_dist); }}) {
        press();
        EXPECT_TRUE(app.script().log().empty());
        EXPECT_EQ(windows.foreground(), box);
        EXPECT_TRUE(win.log.empty());
        EXPECT_EQ(p->link.link_step, 1);
    }
    // A view of the three-view dialog: the dialog comes back, and the box
    // over it.
    struct DialogToFront : FakeWindows {
        using FakeWindows::FakeWindows;
        void select3v_take_view() override {
            FakeWindows::select3v_take_view();
            if (bus) bus->set_foreground(dialog);
        }
        winbus::MemoryWindowSystem* bus = nullptr;
        winbus::Handle dialog = 0;
    } three_view{*p, app};
    three_view.bus = &windows;
    three_view.dialog = windows.create_window(static_cast<std::uint32_t>(::getpid()), "３面図");
    LinkRequests(*p, three_view).Select_ent_3V();
    EXPECT_TRUE(app.script().log().empty());
    EXPECT_EQ(three_view.log, Log{"select3v_take_view"});
    EXPECT_EQ(windows.foreground(), box);

    windows.destroy_window(box);
    app.script().expect(link_busy_message("Orrick.exe"));
    link.select_new();
    EXPECT_EQ(app.script().pending(), 0);

    // Ended: its request is given up as any other that had no answer.
    ::kill(pid, SIGKILL);
    app.script().expect("CADプログラムから図形を取り込めませんでした。\r\n" + link_ended_message("Orrick.exe"));
    test_support::eventually([&] { return !win.poll_on(); }, 30000, [&] { tick(); });
    EXPECT_EQ(app.script().pending(), 0);
}

}  // namespace
}  // namespace lmx
