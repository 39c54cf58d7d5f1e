// Fixing the preview lines into the current layer, drawing the fixed
// figures, the new drawing "白紙" and the clear-all of the fixed figures, on
// the started program without a window system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main_program/cad_exchange/fix_transform.h"
#include "main_program/projection/redraw.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;
using forms::MsgResult;

// Compared verbatim against the recorded messages, so the text, including its \r line break, must
// match exactly.
constexpr const char* kLimitMsg = "確定図形が最大値 10000 を超えました\r幾つかの図形は無視されました。";

// Declared as FixTest's first member, so the temporary folder exists and holds the cadlink setup
// before the program is started in it.
struct Folder {
    test::TempDir dir{"fix"};
    Folder() { test::put_cadlink(dir); }
};

struct FixTest : ::testing::Test {
    // ASSERT_TRUE may only return from a void function, so it runs inside a lambda; if the start
    // fails, the lambda returns early and the window is never shown.
    FixTest() { [&] { ASSERT_TRUE(test::started(s)); f.show_at_remembered(); }(); }

    // `n` preview lines (i, 0)-(i, 1) in the display list.
    void preview(int n) {
        // Resetting tmp_cnt first makes every call replace the preview instead of adding to it.
        // Line i is stored as {0, i, 0, i, 1}, so column 1 holds i and column 4 holds 1, as the
        // fix tests check.
        p.fig.tmp_cnt = 0;
        for (int i = 0; i < n; ++i) ASSERT_TRUE(p.fig.tmp_dat.append({0, double(i), 0, double(i), 1}));
    }
    // `n` fixed lines in `layer`.
    void fill(int layer, int n, double colour = 3) {
        // Appends to whatever the layer already holds. Column 6 is the colour, and the lines run
        // from (i, 5) to (i, 6).
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(p.fig.fix_dat[static_cast<std::size_t>(layer)].append({0, double(i), 5, double(i), 6, 0, colour}));
    }
    void load_square() { test::load_square(f); }
    std::array<int, 4> counts() const {
        // Copies all four layer counts, so the whole fixed state can be checked with one
        // EXPECT_EQ.
        return {p.fig.fix_cnt[0], p.fig.fix_cnt[1], p.fig.fix_cnt[2], p.fig.fix_cnt[3]};
    }
    forms::ScriptedPrompter& script() { return s.app.script(); }
    forms::RecordingCanvas& canvas() { return *f.Picture1.recording(); }
    // Snapshot n lives in the test folder, so the first snapshot is LUMAREX_TMP_U1.lx$.
    fs::path undo_file(int n) const { return folder.dir / ("LUMAREX_TMP_U" + std::to_string(n) + ".lx$"); }

    Folder folder;
    // Relies on member order: folder is built before s uses its path, and f and p are only valid
    // while s lives.
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
};

TEST_F(FixTest, APreviewIsAppendedUpToTenThousandLinesWithOneMessage) {
    struct Case {
        int before, preview, after;
        bool message;
    };
    // 9990 + 20 overflows by 10 and gets the message. 9990 + 10 lands exactly on 10000 and stays
    // silent. 2 + 3 is far from the limit.
    const Case cases[] = {{9990, 20, 10000, true}, {9990, 10, 10000, false}, {2, 3, 5, false}};
    for (const Case& c : cases) {
        // The fixture is shared by all cases, so counts and messages carry over from one case to
        // the next; the trace shows which case failed.
        SCOPED_TRACE(c.before + c.preview);
        // The message count is taken as a baseline because earlier cases may already have added a
        // message.
        const std::size_t messages = s.messages().size();
        FigTable& layer = p.fig.fix_dat[1];
        p.fig.cur_layer = 1;
        p.fig.cur_color = 12;
        // Only the count is set. The rows below it are not filled, which is enough because the fix
        // writes from row `before` onward.
        p.fig.fix_cnt[1] = static_cast<std::int16_t>(c.before);
        layer(c.before + 1, 0) = 4;  // kind and auxiliary value of a row are kept
        layer(c.before + 1, 5) = 0.5;
        preview(c.preview);
        f.fix_bt.click();

        EXPECT_EQ(p.fig.fix_cnt[1], c.after);
        // Each appended row takes its coordinates from preview line i and its colour from
        // cur_color 12, whatever the preview held there.
        for (int i = 0; i < c.after - c.before; ++i) {
            EXPECT_EQ(layer(c.before + i, 1), i);
            EXPECT_EQ(layer(c.before + i, 4), 1);
            EXPECT_EQ(layer(c.before + i, 6), 12);
        }
        EXPECT_EQ(layer(c.before + 1, 0), 4);
        EXPECT_EQ(layer(c.before + 1, 5), 0.5);
        EXPECT_EQ(layer(10000, 1), 0);  // the spare row is never written
        const std::vector<std::string> m = s.messages();
        // Overflowing gives exactly one message per fix, not one per dropped line.
        ASSERT_EQ(m.size(), messages + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(m.back(), kLimitMsg);
            EXPECT_EQ(script().last_message()->icon, MsgIcon::Critical);
        }
        EXPECT_EQ(p.fig.tmp_cnt, c.preview);  // the display list is kept
    }
}

// Every fix past the limit says so, the second into a full layer too (an
// import of more than 10000 lines fixed on one face, then on another).
TEST_F(FixTest, EveryFixPastTheLimitSaysSo) {
    p.fig.cur_layer = 0;
    // Exactly 10000 lines fill layer 0 to the limit with no message.
    preview(10000);
    f.fix_bt.click();
    EXPECT_EQ(p.fig.fix_cnt[0], 10000);
    EXPECT_TRUE(s.messages().empty());
    for (int again = 1; again <= 3; ++again) {
        // The third round has a single line, so even one line into a full layer gives the message.
        // The list then holds `again` copies of kLimitMsg.
        preview(again == 3 ? 1 : 10000);
        f.fix_bt.click();
        EXPECT_EQ(p.fig.fix_cnt[0], 10000);
        EXPECT_EQ(s.messages(), std::vector<std::string>(static_cast<std::size_t>(again), kLimitMsg));
    }
}

// A preview line past the drawing limit (figures moved far by the base
// point) is never fixed: the fix says so and changes nothing.
TEST_F(FixTest, AFixPastTheDrawingLimitSaysSoAndChangesNothing) {
    p.fig.cur_layer = 2;
    // Three rows already in layer 2 show that a refused fix neither adds rows nor clears them.
    fill(2, 3);
    for (const double far : {1.5e15, -2e15, 1e300}) {
        SCOPED_TRACE(far);
        preview(4);
        // Only one coordinate of the third line is far out, yet none of the four lines is fixed.
        p.fig.tmp_dat(2, 3) = far;
        script().expect(std::string(kMsgFixedBeyondLimit));
        f.fix_bt.click();
        // No prompt is left over, so the expected beyond-limit message really appeared.
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 3, 0}));
        EXPECT_EQ(p.fig.fix_dat[2](3, 1), 0);  // no row written past the count
    }
}

TEST_F(FixTest, FixingIntoAHiddenLayerTicksItAndShowsOnlyTheFixedFigures) {
    // Both flags start cleared so the fix is seen setting them: fix_unout becomes -1 and fix_exist
    // becomes 1.
    p.xchg.fix_unout = 0;
    p.edit.fix_exist = 0;
    p.fig.cur_layer = 2;
    p.fig.cur_color = 9;
    // Layer 2 starts unticked, and the fix must tick it again.
    f.dlayer(2).set_value(0);
    f.hintbox.set_text("hint");
    preview(2);
    f.fix_bt.click();

    EXPECT_EQ(f.dlayer(2).value(), 1);
    EXPECT_EQ(p.fig.fix_cnt[2], 2);
    EXPECT_EQ(p.xchg.fix_unout, -1);
    EXPECT_EQ(p.edit.fix_exist, 1);
    EXPECT_EQ(f.hintbox.text(), "");
    // Only the fixed lines are on the canvas, without the preview.
    const std::vector<forms::CanvasOp>& kept = canvas().persistent();
    ASSERT_GE(kept.size(), 2u);
    for (const auto& op : kept) {
        EXPECT_EQ(op.kind, forms::CanvasOp::Line);
        // Lines fixed with cur_color 9 come out with this pen; any preview line would show up here
        // with a different pen.
        EXPECT_EQ(op.pen.color, forms::Color::rgb(0, 0, 255));
        EXPECT_EQ(op.pen.width, 2);
    }

    // Pressed again without a redraw (here from the menu): the same lines again.
    f.mnuFix.click();
    EXPECT_EQ(p.fig.fix_cnt[2], 4);
    EXPECT_EQ(p.fig.fix_dat[2](3, 1), 1);
}

TEST_F(FixTest, AnEmptyFixStillTakesASnapshotAndMarksTheDrawingUnoutput) {
    p.xchg.fix_unout = 0;
    // With nothing in the preview, the snapshot file, the enabled undo button and the unoutput
    // flag still appear.
    p.fig.tmp_cnt = 0;
    ASSERT_EQ(p.edit.undo_cnt, 0);
    f.fix_bt.click();
    EXPECT_EQ(p.edit.undo_cnt, 1);
    EXPECT_TRUE(fs::exists(undo_file(1)));
    EXPECT_TRUE(f.BtnUndo.enabled());
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(p.xchg.fix_unout, -1);
}

TEST_F(FixTest, RevolveFixAsksBeforeASectionThatChangesTooMuch) {
    std::vector<std::string> passes;
    // The hooks stand in for the two passes and only record their order. An empty list means
    // neither pass ran.
    f.fix_hooks.rot_hidden_fiX = [&] { passes.push_back("hidden"); };
    f.fix_hooks.rot_sect_fiX = [&] { passes.push_back("sect"); };
    // Revolve (tmeth 3) with sect_mode and sect_warn both set is the only setup here that asks the
    // question.
    p.mode.tmeth = 3;
    p.solids.sect_mode = 1;
    p.solids.sect_warn = 1;
    preview(3);
    // Answering No skips both passes, but the lines are still fixed.
    script().expect("この図形に対しては、断面の変化が大きすぎます\r隠線処理が行えませんが実行しますか", MsgResult::No);
    f.fix_bt.click();
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(p.fig.fix_cnt[0], 3);  // fixed as it stands
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Question);

    script().expect("この図形に対しては、断面の変化が大きすぎます\r隠線処理が行えませんが実行しますか", MsgResult::Yes);
    // Yes runs the section pass. With sect_warn 0 the section pass runs without asking. With
    // sect_mode 0 the hidden-line pass runs instead, which gives sect, sect, hidden.
    f.fix_bt.click();
    p.solids.sect_warn = 0;
    f.fix_bt.click();
    p.solids.sect_mode = 0;
    f.fix_bt.click();
    EXPECT_EQ(passes, (std::vector<std::string>{"sect", "sect", "hidden"}));
    EXPECT_EQ(script().pending(), 0);
}

// The solids reach this window's angle fields, message box, cursor and
// progress bar as the running program binds them.
TEST_F(FixTest, ATurnTooLargeForASolidPutsTheAngleFieldBackToZero) {
    load_square();
    p.proj.op_depth = 50;
    // rot_sect_cnt counts one segment while rows 0 and 1 are both filled with the same line.
    p.solids.rot_sect_cnt = 1;  // a one-line revolve profile and its copy
    for (int r : {0, 1}) {
        const double row[5] = {0, 30, 10, 0, 10};
        for (int c = 0; c < 5; ++c) p.solids.rot_sect(r, c) = row[c];
    }
    ASSERT_EQ(p.mode.act_plane, 1);  // left face
    // The same refusal is expected for extrusion and for revolve.
    for (std::int16_t method : {2, 3}) {  // extrusion, revolve
        SCOPED_TRACE(method);
        p.mode.tmeth = method;
        const std::size_t before = s.messages().size();
        // Setting the text alone fires the field's handler. It must pop exactly one critical
        // message, then put the field, y_rot and the scroll bar back to zero and leave no
        // hourglass cursor behind.
        f.y_sl_ang.set_text("-60");
        ASSERT_EQ(s.messages().size(), before + 1);
        EXPECT_EQ(script().last_message()->text, "回転角度が大きすぎます");
        EXPECT_EQ(script().last_message()->icon, MsgIcon::Critical);
        EXPECT_EQ(f.y_sl_ang.text(), "0");
        EXPECT_EQ(p.proj.y_rot, 0.0);
        EXPECT_EQ(f.VScroll_y.value(), 0);
        EXPECT_NE(f.Picture1.mouse_pointer(), forms::MousePointer::Hourglass);
    }
}

TEST_F(FixTest, RevolveFixShowsItsProgressUnderTheHourglass) {
    // Records the progress bar's maximum, value and the canvas cursor at every change while the
    // bar is visible, so every visible state can be checked.
    struct Watch : forms::ControlObserver {
        explicit Watch(Form1& w) : f(w) {}
        void control_changed(forms::Control&, forms::Change) override {
            if (f.ProgressBar1.visible())
                seen.push_back({f.ProgressBar1.max(), f.ProgressBar1.value(), f.Picture1.mouse_pointer()});
        }
        void control_destroyed(forms::Control&) override {}
        struct State {
            double max, value;
            forms::MousePointer pointer;
        };
        Form1& f;
        std::vector<State> seen;
    } watch(f);

    load_square();
    test::load_revolve_profile(f);
    forms::ControlObserver* const before = f.ProgressBar1.observer();
    // The observer is swapped in only for the click and then restored, so the local Watch is not
    // left attached after it goes out of scope.
    f.ProgressBar1.set_observer(&watch);
    f.fix_bt.click();
    f.ProgressBar1.set_observer(before);

    ASSERT_FALSE(watch.seen.empty());
    for (const auto& st : watch.seen) {
        // For this two-segment profile, every visible state has maximum 2 and an hourglass cursor.
        // Afterwards the bar is hidden, its value is reset to its minimum and the cursor is back
        // to normal.
        EXPECT_EQ(st.max, 2);
        EXPECT_EQ(st.pointer, forms::MousePointer::Hourglass);
    }
    EXPECT_EQ(watch.seen.back().value, 1);  // the last segment
    EXPECT_FALSE(f.ProgressBar1.visible());
    EXPECT_EQ(f.ProgressBar1.value(), f.ProgressBar1.min());
    EXPECT_NE(f.Picture1.mouse_pointer(), forms::MousePointer::Hourglass);
    EXPECT_GT(p.fig.fix_cnt[0], 0);
}

TEST_F(FixTest, AColourIndexWithoutAStandardColourDrawsInColourFifteen) {
    // Layers 1 to 3 are unticked so only layer 0's four lines reach the canvas, in row order.
    for (int l = 1; l < 4; ++l) f.dlayer(l).set_value(0);
    FigTable& t = p.fig.fix_dat[0];
    ASSERT_TRUE(t.append({0, 0, 0, 1, 1, 0, 12}));   // red
    ASSERT_TRUE(t.append({0, 0, 0, 2, 2, 0, 99}));   // no such colour
    ASSERT_TRUE(t.append({0, 0, 0, 3, 3, 0, -1}));
    ASSERT_TRUE(t.append({0, 0, 0, 4, 4, 0, 1e300}));  // not even a 16-bit number
    const auto colours = [&] {
        // The log is cleared before each draw, so the list holds only this draw's line pens.
        canvas().clear_log();
        f.draw_fiX();
        std::vector<forms::Color> c;
        for (const auto& op : canvas().ops())
            if (op.kind == forms::CanvasOp::Line) c.push_back(op.pen.color);
        return c;
    };
    const forms::Color red = forms::Color::rgb(255, 0, 0);
    const forms::Color white = forms::Color::rgb(255, 255, 255);
    const forms::Color black = forms::Color::rgb(0, 0, 0);
    // Colour 12 is red. 99, -1 and 1e300 all fall back to colour 15, which is white on the black
    // background.
    EXPECT_EQ(colours(), (std::vector<forms::Color>{red, white, white, white}));
    f.swap_bg_color();  // white background: colour 15 is shown in black
    EXPECT_EQ(colours(), (std::vector<forms::Color>{red, black, black, black}));
}

// Every change of the fixed figures goes with its undo snapshot: when the
// snapshot cannot be written the user is told and nothing changes.
TEST_F(FixTest, CommandsWithoutAnUndoSnapshotChangeNothing) {
    struct Case {
        const char* name;
        const char* question;  // asked before the snapshot, answered Yes
        std::function<void()> act;
    };
    const Case cases[] = {
        {"確定", nullptr, [&] { f.fix_bt.click(); }},
        {"確定図形全クリア", "全ての確定図形をクリアしてもよろしいですか", [&] { f.BtnFixClr.click(); }},
        {"確・鏡", nullptr, [&] { f.ChkFmirror.set_value(1); }},
        {"確・回", nullptr, [&] { f.BtnFrotate.click(); }},
    };
    // A regular file named "blocked" cannot be used as a folder, so any snapshot written under it
    // fails.
    const fs::path blocked = folder.dir / "blocked";
    { std::ofstream(blocked) << "x"; }
    const std::string work = p.link.work_dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The work folder is restored before the reset steps, so they run with the normal folder
        // and only the command itself meets the blocked one.
        p.link.work_dir = work;
        f.ChkFmirror.set_value(0);
        for (int layer = 0; layer < kLayers; ++layer) p.fig.fix_dat[static_cast<std::size_t>(layer)].clear();
        fill(0, 2);
        // The value 7 marks row 1. Any change by fix, clear, mirror or rotate would show here or
        // in column 3.
        p.fig.fix_dat[0](1, 1) = 7;
        p.edit.fix_exist = 1;
        p.xchg.fix_unout = 0;
        preview(3);
        p.link.work_dir = blocked.string() + "/";
        // The expected message names the next snapshot, undo + 1, so the number is read before the
        // command runs.
        const int undo = p.edit.undo_cnt;
        if (c.question) script().expect(c.question, MsgResult::Yes);
        script().expect("元に戻す情報ファイルを保存できませんでした：" +
                        (blocked / ("LUMAREX_TMP_U" + std::to_string(undo + 1) + ".lx$")).string());
        c.act();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(counts(), (std::array<int, 4>{2, 0, 0, 0}));
        EXPECT_EQ(p.fig.fix_dat[0](1, 1), 7);
        EXPECT_EQ(p.fig.fix_dat[0](1, 3), 1);
        EXPECT_EQ(p.xchg.fix_unout, 0);
        EXPECT_EQ(p.edit.undo_cnt, undo);
    }
}

TEST_F(FixTest, ClearAllAsksAndKeepsTheQuitWarningWhenAnsweredNo) {
    // The title is compared with its leading space.
    const std::string title = " 確定図形全クリア";
    // With no fixed figures, the command only warns and asks nothing.
    f.BtnFixClr.click();
    ASSERT_EQ(s.messages(), (std::vector<std::string>{"確定図形がありません"}));
    EXPECT_EQ(script().last_message()->title, title);
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Exclamation);

    fill(0, 2);
    fill(3, 1);
    // Layer 3 is hidden, and the final clear must still empty it.
    f.dlayer(3).set_value(0);
    p.xchg.fix_unout = -1;
    // Answering No must leave counts, the unoutput flag and the undo count untouched.
    script().expect("全ての確定図形をクリアしてもよろしいですか", MsgResult::No);
    f.BtnFixClr.click();
    EXPECT_EQ(script().last_message()->title, title);
    EXPECT_EQ(counts(), (std::array<int, 4>{2, 0, 0, 1}));
    EXPECT_EQ(p.xchg.fix_unout, -1);
    EXPECT_EQ(p.edit.undo_cnt, 0);

    // Zoom mode is switched on before the clear, so the test can see the clear end it: cmd_word is
    // emptied, the zoom option unticked and the arrow cursor restored.
    f.OptZoom.set_value(true);
    ASSERT_EQ(p.mode.cmd_word, "zoom");
    script().expect("全ての確定図形をクリアしてもよろしいですか", MsgResult::Yes);
    f.BtnFixClr.click();
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 0, 0}));  // the hidden layer too
    EXPECT_EQ(p.xchg.fix_unout, 0);
    EXPECT_EQ(p.edit.undo_cnt, 1);
    EXPECT_EQ(p.mode.cmd_word, "");
    EXPECT_FALSE(f.OptZoom.value());
    EXPECT_EQ(f.Picture1.mouse_pointer(), forms::MousePointer::Arrow);
}

TEST_F(FixTest, NewDrawingQuestionNamesTheShownLayersAndSparesTheHiddenOnes) {
    fill(0, 2);
    fill(2, 3);
    f.dlayer(1).set_value(0);
    f.dlayer(2).set_value(0);
    p.xchg.fix_unout = -1;
    // An existing snapshot is made first, so its deletion by the new drawing can be observed.
    f.canvas_make_undo();
    ASSERT_TRUE(fs::exists(undo_file(1)));

    // Layers 1 and 2 are unticked, so the question lists only the ticked layers 0 and 3. Yes
    // clears those and keeps layer 2's three rows.
    script().expect("現在表示されている確定図形（ｱｲｿﾒ ,ﾚｲﾔ3）を削除しますか", MsgResult::Yes);
    f.BtnNew.click();
    const forms::PromptRecord& q = script().log().back();
    // The question is asked as a system-modal Yes/No box.
    EXPECT_TRUE(q.message.system_modal);
    EXPECT_EQ(q.message.buttons, forms::MsgButtons::YesNo);
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 3, 0}));
    EXPECT_EQ(p.edit.fix_exist, 1);
    EXPECT_EQ(p.xchg.fix_unout, -1);  // the hidden layer still waits for output
    // Whatever the answers, the undo history is gone.
    EXPECT_EQ(p.edit.undo_cnt, 0);
    EXPECT_FALSE(fs::exists(undo_file(1)));
    EXPECT_FALSE(f.BtnUndo.enabled());

    // No box ticked: empty parentheses, and Yes clears nothing.
    for (int l = 0; l < 4; ++l) f.dlayer(l).set_value(0);
    // With nothing listed, Yes still clears nothing and keeps the unoutput flag.
    script().expect("現在表示されている確定図形（）を削除しますか", MsgResult::Yes);
    f.BtnNew.click();
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 3, 0}));
    EXPECT_EQ(p.xchg.fix_unout, -1);
    EXPECT_EQ(script().pending(), 0);
}

TEST_F(FixTest, NewDrawingAnsweredYesTwiceReturnsToTheStart) {
    load_square();
    ASSERT_GT(p.fig.tmp_cnt, 0);
    fill(1, 2);
    p.xchg.fix_unout = -1;
    // Each of these states is set away from its start value, so the reset back to the start can be
    // seen.
    p.view.scale_set = 1;
    f.BtnAutoIsomClr.set_enabled(true);
    s.palette.BtnSelect_add[3].set_enabled(false);
    s.palette.BtnSelect_base[0].set_enabled(false);
    // The two questions come in order: first the shown fixed figures, then the selected figures.
    script()
        .expect("現在表示されている確定図形（ｱｲｿﾒ ,ﾚｲﾔ1 ,ﾚｲﾔ2 ,ﾚｲﾔ3）を削除しますか", MsgResult::Yes)
        .expect("選択した図形をクリアしますか", MsgResult::Yes);
    f.mnuNew.click();

    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(p.xchg.fix_unout, 0);
    EXPECT_EQ(p.edit.fix_exist, 0);
    const FigureTables& t = p.fig;
    // All five working tables are emptied, along with the fixed layers.
    EXPECT_EQ(t.sel_cnt + t.proj_cnt + t.wk_cnt + t.cir_cnt + t.tmp_cnt, 0);
    EXPECT_EQ(p.view.scale_set, 0);
    EXPECT_FALSE(f.BtnAutoIsomClr.enabled());
    EXPECT_TRUE(s.palette.BtnSelect_add[3].enabled());
    EXPECT_TRUE(s.palette.BtnSelect_base[0].enabled());
    EXPECT_TRUE(f.OptTabStrip1(0).value());
}

TEST_F(FixTest, NewDrawingAnsweredNoKeepsEverythingAndRedraws) {
    load_square();
    fill(0, 1);
    // Both questions are answered No.
    script().answer(MsgResult::No).expect("選択した図形をクリアしますか", MsgResult::No);
    canvas().clear_log();
    f.BtnNew.click();
    EXPECT_EQ(counts(), (std::array<int, 4>{1, 0, 0, 0}));
    EXPECT_EQ(p.fig.sel_cnt, 4);
    // The selection is kept and projected again, giving the four preview lines of the square.
    EXPECT_EQ(p.fig.tmp_cnt, 4);  // re-projected
    EXPECT_FALSE(canvas().persistent().empty());

    // Nothing to ask: no question, a redraw of the fixed figures only.
    p.fig.fix_cnt.fill(0);
    p.fig.sel_cnt = p.fig.proj_cnt = 0;
    const std::size_t asked = script().log().size();
    f.BtnNew.click();
    EXPECT_EQ(script().log().size(), asked);
    EXPECT_EQ(p.fig.tmp_cnt, 0);
}

}  // namespace
}  // namespace lmx
