// The output dialog: loading from the settings, pending and committed
// choices, gathering and scaling of the shown layers, refusals, the writer
// variant, the hand-off and the not-yet-output mark; the real window
// (offscreen) pressed and its tempout.dxf re-read by an independent reader.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "main_program/cad_exchange/link_requests.h"
#include "main_program/main_window/menu_defaults.h"
#include "main_program/program.h"
#include "platform/clock.h"
#include "platform/forms/application.h"
#include "platform/items.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "platform/text.h"
#include "tests/main_program/cad_exchange/dxf_check.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;

struct Window : DrawDlgWindow {
    std::array<bool, kLayers> layers{true, true, true, true};
    int unloads = 0;
    int shows = 0;
    bool dlayer(int layer) const override { return layers[layer]; }
    void unload_drawing_window() override { ++unloads; }
    void show_drawing_window() override { ++shows; }
};

class DrawDlgTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lmx_drawdlg_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        prog->link.work_dir = dir.string() + "/";
        prog->link.cad_name = "AutoCAD";
        prog->xchg.fix_unout = -1;
        dlg.send_dxfin = [this] {
            ++dxfin_sent;
            busy_at_send = app.busy_pointer();
            file_before_send = fs::exists(dir / "tempout.dxf");
            return dxfin_result;
        };
        dlg.send_to_illustrator = [this] {
            ++illust_sent;
            return true;
        };
    }
    void TearDown() override { fs::remove_all(dir); }

    // Appends a line of colour `color` to a layer.
    void fix_line(int layer, double x1, double y1, double x2, double y2, double color = 7) {
        auto r = prog->fig.fix_dat[layer].row(prog->fig.fix_cnt[layer]++);
        r[0] = 0;
        r[1] = x1;
        r[2] = y1;
        r[3] = x2;
        r[4] = y2;
        r[5] = 0.25;
        r[6] = color;
    }
    std::string tempout() {
        std::string t;
        return text::read_text_file(dir / "tempout.dxf", t) ? t : std::string();
    }

    ManualClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"LUMAREX6"};
    Window win;
    draw_dlg dlg{app, *prog, win};
    fs::path dir;
    int dxfin_sent = 0;
    int illust_sent = 0;
    bool dxfin_result = true;
    bool file_before_send = false;
    std::optional<forms::MousePointer> busy_at_send;
};

TEST_F(DrawDlgTest, LoadShowsTheSettingsAndLeavesTheOutputMark) {
    MenuSettings& s = prog->settings;
    s.out_layer_no = 8;
    s.out_layer = "外形";
    s.out_scale_no = 3;
    s.out_scale_mul = 2.5;
    s.pline_all = 1;
    s.pl_width_val = 0.75f;
    dlg.load();
    EXPECT_EQ(dlg.caption(), "AutoCADに作図");
    EXPECT_TRUE(dlg.Option1(8).value());
    EXPECT_TRUE(dlg.l_name.enabled());
    EXPECT_EQ(dlg.l_name.text(), "外形");
    EXPECT_EQ(dlg.out_layer_name_sel, "外形");
    EXPECT_TRUE(dlg.scale_op(3).value());
    EXPECT_FALSE(dlg.scale1.enabled());
    EXPECT_TRUE(dlg.scale08.enabled());
    EXPECT_EQ(dlg.scale1.text(), "2.5");
    EXPECT_EQ(dlg.scale08.text(), "2.5");
    EXPECT_EQ(dlg.out_scale_mul_sel, 2.5);
    EXPECT_EQ(dlg.pline_draw.value(), 1);
    EXPECT_TRUE(dlg.pl_width.enabled());
    EXPECT_EQ(dlg.pl_width.text(), "0.75");
    EXPECT_EQ(prog->xchg.fix_unout, -1);  // opening is no output
    dlg.unload();

    s.out_layer_no = 3;
    s.out_scale_no = 0;
    s.pline_all = 0;
    dlg.load();
    EXPECT_TRUE(dlg.Option1(3).value());
    EXPECT_FALSE(dlg.l_name.enabled());
    EXPECT_FALSE(dlg.scale1.enabled());
    EXPECT_FALSE(dlg.scale08.enabled());
    EXPECT_EQ(dlg.pline_draw.value(), 0);
    EXPECT_FALSE(dlg.pl_width.enabled());
}

TEST_F(DrawDlgTest, OutputsTheTickedLayersInStoredOrderAndSendsDxfin) {
    fix_line(0, 0, 0, 10, 0);
    fix_line(0, 10, 0, 10, 10);
    fix_line(0, 50, 50, 60, 50);
    fix_line(1, 900, 900, 901, 901);  // hidden layer
    fix_line(2, 10, 10, 0, 10, 12);
    fix_line(2, 70, 70, 80, 80, 12);
    win.layers = {true, false, true, true};
    dlg.load();
    dlg.Command1.click();

    ASSERT_EQ(prog->edit.ebuf_cnt, 5);
    const double want[5][2] = {{0, 0}, {10, 0}, {50, 50}, {10, 10}, {70, 70}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(prog->edit.ebuf(i, 1), want[i][0]) << i;
        EXPECT_EQ(prog->edit.ebuf(i, 2), want[i][1]) << i;
    }
    EXPECT_EQ(prog->edit.ebuf(3, 6), 12);
    EXPECT_EQ(dxfin_sent, 1);
    EXPECT_TRUE(file_before_send);
    // Written and sent under the wait pointer, which is gone afterwards.
    EXPECT_EQ(busy_at_send, forms::MousePointer::Hourglass);
    EXPECT_EQ(app.busy_pointer(), std::nullopt);
    EXPECT_EQ(prog->settings.out_layer, "0");
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(win.unloads, 1);
    EXPECT_EQ(clock_.now(), 100);  // the pause before the hand-off
    EXPECT_EQ(prog->xchg.fix_unout, -1);  // the CAD's answer clears it
    // Plain variant: lines of layer 0 chain, layer 2's first line is a lone one.
    const std::string t = tempout();
    EXPECT_NE(t.find("POLYLINE"), std::string::npos);
    EXPECT_EQ(t.find(" 40\r\n"), std::string::npos);
}

TEST_F(DrawDlgTest, ScalesByTheChosenOption) {
    struct Case {
        int option;
        const char* multiplier;  // typed into the option's box
        double x2;
        double width;  // column 5 kept only when copied unchanged
    };
    const double iso = std::sqrt(0.5) / std::cos(30.0 * std::atan(1.0) * 4 / 180);
    const Case cases[] = {
        {0, nullptr, 100, 0.25},
        {1, nullptr, 100 * iso, 0},
        {2, "1", 100, 0.25},
        {2, "3", 300, 0},
        {3, "2", 200 * iso, 0},
    };
    fix_line(0, 0, 0, 100, 0, 4);
    for (const Case& c : cases) {
        prog->edit.ebuf.row(0)[5] = 0;
        dlg.load();
        dlg.scale_op(c.option).set_value(true);
        if (c.multiplier) (c.option == 2 ? dlg.scale1 : dlg.scale08).set_text(c.multiplier);
        dlg.Command1.click();
        ASSERT_EQ(prog->edit.ebuf_cnt, 1) << c.option;
        EXPECT_NEAR(prog->edit.ebuf(0, 3), c.x2, 1e-9) << c.option;
        EXPECT_EQ(prog->edit.ebuf(0, 5), c.width) << c.option;
        EXPECT_EQ(prog->edit.ebuf(0, 6), 4) << c.option;
        EXPECT_EQ(prog->settings.out_scale_no, c.option);
    }
    EXPECT_NEAR(100 * iso, 81.65, 0.005);
    EXPECT_NEAR(200 * iso, 163.3, 0.005);
    EXPECT_NE(tempout().find(" 11\r\n163.29931618554"), std::string::npos);
}

TEST_F(DrawDlgTest, MultiplierTakesOnlyValuesStrictlyBetweenItsBounds) {
    dlg.load();
    const std::pair<const char*, double> typed[] = {
        {"0.001", 1.0}, {"1000", 1.0}, {"abc", 1.0}, {"", 1.0},
        // At the 15 digits the settings file keeps.
        {"999.9999999999999", 1.0}, {"0.001000000000000001", 1.0}, {"999.999999999999", 999.999999999999},
        {"1e309", 1.0}, {"-0", 1.0}, {"１２", 12.0}, {"１０００", 1.0}, {" 2 ", 2.0},
        {"0.0011", 0.0011}, {"999.9", 999.9},
    };
    for (const auto& [text, want] : typed) {
        dlg.out_scale_mul_sel = 1.0;
        dlg.scale1.set_text(text);
        EXPECT_EQ(dlg.out_scale_mul_sel, want) << text;
    }
    // Both boxes share the value while typed; the output takes the chosen
    // option's box as it shows, not the last value typed into the other.
    dlg.scale08.set_text("4");
    EXPECT_EQ(dlg.out_scale_mul_sel, 4);
    dlg.scale_op(2).set_value(true);
    fix_line(0, 0, 0, 1, 0);
    dlg.Command1.click();
    EXPECT_EQ(prog->settings.out_scale_mul, 999.9);
    EXPECT_EQ(prog->edit.ebuf(0, 3), 999.9);
}

// Typed key by key, "5000" passes "500" on its way; the output refuses what
// the chosen option's box shows when it is no number inside the range,
// focuses the box and writes nothing, for the CAD and for Illustrator.
TEST_F(DrawDlgTest, AMultiplierBoxOutsideTheRangeIsRefusedAtOutput) {
    fix_line(0, 0, 0, 1, 0);
    const char* const shown[] = {"5000", "1e20", "0.001", "1000", "abc", "", "-2", "999.9999999999999"};
    for (const int option : {2, 3}) {
        for (const char* text : shown) {
            for (const bool illustrator : {false, true}) {
                SCOPED_TRACE(std::string(text) + " option " + std::to_string(option));
                dlg.show();
                dlg.scale_op(option).set_value(true);
                forms::TextBox& box = option == 2 ? dlg.scale1 : dlg.scale08;
                box.set_text("");
                for (const char c : std::string(text)) box.set_text(box.text() + c);  // key by key
                // A text read at 15 digits as the bound says so.
                app.script().expect(std::string("倍率が無効です。\r0.001 より大きく 1000 より小さい値を指定してください。") +
                                    (std::string(text) == "999.9999999999999" ? "\r（1000 として判断しました）" : ""));
                (illustrator ? dlg.Command2 : dlg.Command1).click();
                EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
                EXPECT_TRUE(dlg.loaded());
                EXPECT_TRUE(box.has_focus());
                EXPECT_EQ(prog->settings.out_scale_no, 0);  // nothing committed
                dlg.unload();
            }
        }
    }
    // The other options never look at the boxes.
    dlg.load();
    dlg.scale1.set_text("5000");
    dlg.scale_op(1).set_value(true);
    dlg.Command1.click();
    EXPECT_EQ(dxfin_sent, 1);
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_FALSE(fs::exists(dir / "rudwick_temp.dxf"));
    EXPECT_EQ(illust_sent, 0);
}

// The width box is taken as it shows, typed key by key, when every line
// becomes a polyline: a text that is no width is refused with the box's
// range (a negative one with the box's own message), the box focused and
// nothing written; a width taken comes back from the settings file.
TEST_F(DrawDlgTest, AWidthBoxIsTakenAsItShowsOrRefused) {
    fix_line(0, 0, 0, 1, 0);
    const std::string range = "ポリラインの線幅が無効です。\r0 以上 1E+15 以下の値を指定してください。";
    struct Case {
        std::string text, refusal;
        float stored;
    };
    const Case cases[] = {
        {"1e400", range, 0}, {"1e20", range, 0}, {"abc", range, 0}, {"", range, 0},
        {"-5", std::string(kMsgBadWidth), 0},   {"1E+15", "", 1e15f}, {"0", "", 0}, {"2.5", "", 2.5f},
        // Widths as the file's 7 digits keep them.
        {"0.1234567891", "", 0.1234568f}, {"16777217", "", 16777220.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dlg.show();
        dlg.pline_draw.set_value(1);
        dlg.pl_width.set_text("");
        for (const char ch : c.text) dlg.pl_width.set_text(dlg.pl_width.text() + ch);  // key by key
        const int sent = dxfin_sent;
        if (!c.refusal.empty()) app.script().expect(c.refusal);
        dlg.Command1.click();
        EXPECT_EQ(app.script().pending(), 0);
        if (!c.refusal.empty()) {
            EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
            EXPECT_TRUE(dlg.loaded());
            EXPECT_TRUE(dlg.pl_width.has_focus());
            EXPECT_EQ(dxfin_sent, sent);
            EXPECT_FALSE(fs::exists(dir / "tempout.dxf"));
            dlg.unload();
            continue;
        }
        EXPECT_EQ(dxfin_sent, sent + 1);
        EXPECT_EQ(prog->settings.pl_width_val, c.stored);
        // What the next start reads back.
        const MenuLines file = MenuLines::from_text(format_menu_defaults(*prog, {}, {}));
        auto next = std::make_unique<Program>();
        set_menu_default_values(*next);
        PalettePlace place;
        read_menu_defaults_at_start(*next, file, place);
        EXPECT_EQ(next->settings.pl_width_val, c.stored);
        fs::remove(dir / "tempout.dxf");
    }
}

TEST_F(DrawDlgTest, RefusalsKeepTheDialogOpenAndWriteNothing) {
    fix_line(0, 0, 0, 1, 0);
    const std::string bad_names[] = {"A,B", "a\"b", "A B", "A\tB", std::string("A\x7f"), "線😀", " "};
    for (const std::string& name : bad_names) {
        dlg.load();
        dlg.Option1(8).set_value(true);
        dlg.l_name.set_text(name);
        app.script().expect(std::string(kMsgBadLayerName));
        dlg.Command1.click();
        EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
        EXPECT_TRUE(dlg.loaded()) << name;
        EXPECT_EQ(prog->settings.out_layer, "0") << name;  // nothing committed
        dlg.unload();
    }

    dlg.load();
    dlg.Option1(8).set_value(true);
    dlg.l_name.set_text("");
    app.script().expect(std::string(kMsgNoLayerName));
    dlg.Command1.click();
    EXPECT_TRUE(dlg.loaded());
    EXPECT_EQ(prog->settings.out_layer_no, 8);  // committed before the check
    dlg.unload();

    prog->settings.pline_all = 1;
    prog->settings.pl_width_val = -1;
    dlg.load();
    app.script().expect(std::string(kMsgBadWidth));
    dlg.Command1.click();
    EXPECT_TRUE(dlg.loaded());

    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_FALSE(fs::exists(dir / "tempout.dxf"));
    EXPECT_EQ(dxfin_sent, 0);
    EXPECT_EQ(win.unloads, 0);
    EXPECT_EQ(prog->xchg.fix_unout, -1);
}

// Names AutoCAD does not allow, and text it would evaluate or run at its
// layer prompt, are refused with the layer-name message before anything is
// written or sent.
TEST_F(DrawDlgTest, LayerNamesTheCadWouldTakeOtherwiseAreRefused) {
    fix_line(0, 0, 0, 1, 0);
    for (const char* name : {"a;b", "'ZOOM", "(princ)", "!x", "a<b", "a>b", "a/b", "a\\b", "a\"b", "a:b", "a?b",
                             "a*b", "a|b", "a=b", "a,b", "a`b", "a b", "a\tb"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(layer_name_ok(name));
        dlg.load();
        dlg.Option1(8).set_value(true);
        dlg.l_name.set_text(name);
        app.script().expect(std::string(kMsgBadLayerName));
        dlg.Command1.click();
        EXPECT_EQ(app.script().pending(), 0);
        EXPECT_TRUE(dlg.loaded());
        EXPECT_EQ(dxfin_sent, 0);
        EXPECT_NE(prog->settings.out_layer, name);
        dlg.unload();
    }
}

TEST_F(DrawDlgTest, AcceptedLayerNameGoesIntoTheFileAndTheRequest) {
    EXPECT_TRUE(layer_name_ok("外形線-1_ｱｲｿﾒ"));
    EXPECT_TRUE(layer_name_ok("A(1)!'$"));  // such characters only after the first
    EXPECT_FALSE(layer_name_ok(""));
    fix_line(0, 0, 0, 1, 0);
    dlg.load();
    dlg.Option1(8).set_value(true);
    dlg.l_name.set_text("外形線-1");
    dlg.Command1.click();
    EXPECT_EQ(prog->settings.out_layer, "外形線-1");
    EXPECT_NE(tempout().find("  8\r\n外形線-1\r\n"), std::string::npos);
    EXPECT_EQ(dxfin_sent, 1);

    // The name shown is the name used, also when it is the box's first text.
    prog->settings.out_layer = "0";
    prog->settings.out_layer_no = 0;
    dlg.out_layer_name_sel.clear();
    dlg.load();
    dlg.Option1(8).set_value(true);
    dlg.Command1.click();
    EXPECT_TRUE(app.script().log().empty());
    EXPECT_EQ(prog->settings.out_layer, "0");
    EXPECT_EQ(dxfin_sent, 2);
}

TEST_F(DrawDlgTest, TooManyLinesAreReportedNotCut) {
    for (int i = 0; i < 10000; ++i) fix_line(0, i, 0, i, 1);
    fix_line(1, 0, 0, 1, 1);
    fix_line(1, 1, 1, 2, 2);
    fix_line(2, 5, 5, 6, 6);
    prog->edit.ebuf_cnt = 7;
    dlg.load();
    app.script().expect(dxf_too_many_message());
    dlg.Command1.click();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_TRUE(dlg.loaded());
    EXPECT_EQ(prog->edit.ebuf_cnt, 7);
    EXPECT_FALSE(fs::exists(dir / "tempout.dxf"));
    EXPECT_EQ(prog->xchg.fix_unout, -1);

    win.layers = {true, true, false, false};  // exactly 10002 lines fit
    dlg.Command1.click();
    EXPECT_EQ(prog->edit.ebuf_cnt, 10002);
    EXPECT_TRUE(fs::exists(dir / "tempout.dxf"));
    EXPECT_EQ(dxfin_sent, 1);
}

TEST_F(DrawDlgTest, NothingIsSentWhenTheWriterFails) {
    fix_line(0, 0, 0, 1, 0);
    fs::create_directories(dir / "tempout.dxf");  // the file cannot be replaced
    dlg.load();
    app.script().expect(std::string(kMsgWriteError) + "\r\n" + (dir / "tempout.dxf").string() +
                        "\r\ncannot replace the file: Is a directory");
    dlg.Command1.click();
    EXPECT_TRUE(dlg.loaded());

    win.layers = {false, true, true, true};  // nothing shown holds lines
    fs::remove(dir / "tempout.dxf");
    app.script().expect(std::string(kMsgWriteError));
    dlg.Command1.click();

    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_TRUE(dlg.loaded());
    EXPECT_EQ(dxfin_sent, 0);
    EXPECT_EQ(win.unloads, 0);
    EXPECT_EQ(prog->xchg.fix_unout, -1);
}

// Sent to the CAD program, the figures count as output only by its answer
// (LinkRequestsTest.TheInsertionsAnswerDecidesTheOutputMark).
TEST_F(DrawDlgTest, OutputMarkIsClearedOnlyByACompletedOutput) {
    fix_line(0, 0, 0, 1, 0);
    dlg.load();
    dlg.scale_op(3).set_value(true);
    dlg.pline_draw.set_value(1);
    dlg.cansel.click();
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(win.shows, 1);
    EXPECT_EQ(prog->xchg.fix_unout, -1);
    EXPECT_EQ(prog->settings.out_scale_no, 0);  // pending, not committed
    EXPECT_EQ(prog->settings.pline_all, 1);     // changed at once; the window reloads its settings

    dxfin_result = false;  // the link module could not be started
    dlg.load();
    dlg.Command1.click();
    EXPECT_EQ(dxfin_sent, 1);
    EXPECT_EQ(prog->xchg.fix_unout, -1);

    dxfin_result = true;
    dlg.load();
    dlg.Command1.click();
    EXPECT_EQ(dxfin_sent, 2);
    EXPECT_EQ(prog->xchg.fix_unout, -1);

    dlg.load();
    dlg.Command2.click();  // an Illustrator module gives no answer
    EXPECT_EQ(illust_sent, 1);
    EXPECT_EQ(prog->xchg.fix_unout, 0);
}

TEST_F(DrawDlgTest, IllustratorOutputNeverCarriesWidths) {
    fix_line(0, 0, 0, 1, 0);
    fix_line(0, 1, 0, 1, 1);
    fix_line(0, 5, 5, 6, 6);
    prog->settings.pline_all = 1;
    dlg.load();
    dlg.Command2.click();
    std::string t;
    ASSERT_TRUE(text::read_text_file(dir / "rudwick_temp.dxf", t));
    EXPECT_EQ(t.find(" 40\r\n"), std::string::npos);
    EXPECT_NE(t.find("LINE\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "tempout.dxf"));
    EXPECT_EQ(illust_sent, 1);
    EXPECT_EQ(dxfin_sent, 0);
    EXPECT_EQ(dlg.illust_mode, 0);
    EXPECT_EQ(prog->xchg.fix_unout, 0);

    // The same lines for the CAD program are all polylines with a width.
    dlg.load();
    dlg.Command1.click();
    EXPECT_NE(tempout().find(" 40\r\n0.5\r\n"), std::string::npos);
    EXPECT_EQ(tempout().find("\nLINE\r\n"), std::string::npos);
}

TEST_F(DrawDlgTest, DefaultSenderWritesDxfinAndStartsTheLinkModule) {
    std::vector<fs::path> started;
    ScopedProgramStarter starter([&](const fs::path& exe, const std::vector<std::string>&, const fs::path&,
                                     std::string*) {
        started.push_back(exe);
        return true;
    });
    draw_dlg real(app, *prog, win);
    prog->link.link_exe = "Orrick.exe";
    const fs::path orrick = dir / "Orrick";
    items::ItemWriter().save(orrick);
    fs::permissions(orrick, fs::perms::owner_all);
    fix_line(0, 0, 0, 1, 0);
    prog->settings.out_layer_no = 5;
    real.load();
    real.Command1.click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].filename(), "Orrick");
    const LinkAnswer request = read_link_answer(prog->link.work_dir);
    EXPECT_EQ(request.status, "DXFIN");
    EXPECT_EQ(request.kind, "5");
    EXPECT_EQ(prog->xchg.fix_unout, -1);  // nothing awaits an answer without the palette
}

// While the link program of an earlier request still runs, "CADに作図" says
// so and writes, closes and sends nothing: the program may still read the
// request and the figures. Once it has ended the output goes.
TEST_F(DrawDlgTest, NothingIsWrittenOrSentWhileTheLinkProgramStillRuns) {
    prog->link.link_exe = "Orrick.exe";
    const fs::path orrick = dir / "Orrick";
    std::ofstream(orrick) << "#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.02; done\n";
    fs::permissions(orrick, fs::perms::owner_all);
    ASSERT_TRUE(link_get_point(*prog));
    fix_line(0, 0, 0, 1, 0);
    dlg.load();
    app.script().expect(link_busy_message("Orrick.exe"));
    dlg.Command1.click();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_TRUE(dlg.loaded());
    EXPECT_FALSE(fs::exists(dir / "tempout.dxf"));
    EXPECT_EQ(read_link_answer(prog->link.work_dir).status, "GET_POINT");
    EXPECT_EQ(dxfin_sent, 0);
    EXPECT_EQ(win.unloads, 0);
    EXPECT_EQ(prog->xchg.fix_unout, -1);

    std::ofstream(dir / "go").put('\n');
    app.script().set_auto_ok(true);
    for (int i = 0; i < 1000 && link_busy(prog->link, app.prompter()); ++i) SystemClock().sleep_ms(10);
    app.script().set_auto_ok(false);
    dlg.Command1.click();
    EXPECT_EQ(dxfin_sent, 1);
    EXPECT_TRUE(fs::exists(dir / "tempout.dxf"));
}

// ---- The real window ----

QApplication* widgets_app() { return &test_support::qt_app(); }

TEST_F(DrawDlgTest, RealWindowOutputIsReadByAnIndependentReader) {
    if (widgets_app() == nullptr) GTEST_SKIP() << "the program runs without widgets";
    if (!dxf::testutil::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf is not installed";
    qtbind::QtHost host(app);
    host.on_quit = [] {};

    // A square on layer 0, a lone line on layer 1, a chain on layer 3.
    fix_line(0, 0, 0, 100, 0, 12);
    fix_line(0, 100, 0, 100, 100, 12);
    fix_line(0, 100, 100, 0, 100, 12);
    fix_line(0, 0, 100, 0, 0, 12);
    fix_line(1, -20.5, 3, 40, 3, 99);  // no palette colour: written as 7
    fix_line(3, 0, 0, 50, 50, 2);
    fix_line(3, 50, 50, 80, 20, 9);
    prog->settings.out_layer_no = 8;
    prog->settings.out_layer = "アイソメ";
    prog->settings.out_scale_no = 1;

    const std::string shot = test_support::shot_path("lmx_draw_dlg.png");
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        qtbind::FormWindow* w = host.window(dlg);
        auto* button = w ? dynamic_cast<QAbstractButton*>(w->widget(dlg.Command1)) : nullptr;
        if (button == nullptr) {
            ADD_FAILURE() << "the dialog has no window or no button";
            dlg.unload();  // ends the modal loop
            return;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QString::fromStdString(shot)));
        EXPECT_EQ(button->text().toStdString(), "CADに作図");
        button->click();
        pressed = true;
    });
    dlg.show_modal();
    ASSERT_TRUE(pressed);
    std::printf("screenshot: %s\n", shot.c_str());

    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(dxfin_sent, 1);
    const int n = prog->edit.ebuf_cnt;
    ASSERT_EQ(n, 7);
    std::vector<dxf::OutLine> rows;
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) {
        const FigTable& b = prog->edit.ebuf;
        rows.push_back({b(i, 1), b(i, 2), b(i, 3), b(i, 4), b(i, 6)});
        codes.push_back(static_cast<int>(b(i, 0)));
    }
    const std::string expected = dxf::testutil::expected_entities(rows, codes, "アイソメ", false, 0.5f);
    EXPECT_NE(expected.find("LINE\tアイソメ\t7\t"), std::string::npos);
    EXPECT_TRUE(dxf::testutil::ezdxf_reads(dir / "tempout.dxf", expected));
}

}  // namespace
}  // namespace lmx
