/*
 * Tests of the auto_pt dialog, which traces an outline through the figure's line list, lets lines
 * be deleted, undone and reset, and writes a confirmed outline back into the line table. The
 * fixture fills fig_line the way the outline dialog does, drives the dialog's picture with pointer
 * moves and button presses, and records each drawing-window callback by name so a test can check
 * their order on closing. The last test shows the dialog in a real Qt window, works it from a
 * zero-delay timer inside the modal loop and saves a screenshot.
 */
#include "main_program/editing/auto_pt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

// One line's two ends, in the order of fig_line columns 1 to 4.
struct Seg {
    double x1, y1, x2, y2;
};

class AutoPtTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    std::vector<std::string> calls;
    // Each of the four callbacks appends its own name to calls, so a test compares the exact
    // sequence the dialog triggered.
    auto_pt dlg{app, *p,
                DrawingWindowCalls{[this] { calls.push_back("Change_View_mode"); },
                                   [this] { calls.push_back("clear_canvas"); },
                                   [this] { calls.push_back("proj_xyz_Click"); },
                                   [this] { calls.push_back("Wrt_MenuDefault"); }}};

    // The line list as outline_dlg fills it.
    void lines(const std::vector<Seg>& segs) {
        int i = 0;
        for (const Seg& s : segs) {
            p->fig.fig_line(i, 0) = 0;
            p->fig.fig_line(i, 1) = s.x1;
            p->fig.fig_line(i, 2) = s.y1;
            p->fig.fig_line(i, 3) = s.x2;
            p->fig.fig_line(i, 4) = s.y2;
            ++i;
        }
        // Both the working count and the selection count are set to the number of lines, so the
        // dialog starts with every line present.
        p->fig.wk_cnt = p->fig.sel_cnt = static_cast<std::int16_t>(i);
    }
    Seg line(int i) const {
        const FigTable& f = p->fig.fig_line;
        return {f(i, 1), f(i, 2), f(i, 3), f(i, 4)};
    }
    // click moves first so the pointer tracking has already searched the spot before the button
    // goes down.
    void move(float x, float y, int shift = 0) { dlg.Picture1.mouse_move(0, shift, x, y); }
    void click(int button, float x, float y) {
        move(x, y);
        dlg.Picture1.mouse_down(button, 0, x, y);
    }
    int circles() {
        int n = 0;
        for (const forms::CanvasOp& op : dlg.Picture1.recording()->persistent()) n += op.kind == forms::CanvasOp::Circle;
        return n;
    }
};

// Coordinates are compared exactly, with no tolerance; the expected ends are the original end
// points the merge keeps.
bool operator==(const Seg& a, const Seg& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

// A triangle whose sides are each split in two at their middles.
const std::vector<Seg> kSplitTriangle = {{0, 0, 5, 0}, {5, 0, 10, 0},  {10, 0, 7.5, 5},
                                         {7.5, 5, 5, 10}, {5, 10, 2.5, 5}, {2.5, 5, 0, 0}};

// The six half-sides form three collinear pairs, so the confirmed outline has three lines, each
// spanning a pair; wheel_target is 2 only while the dialog is open.
TEST_F(AutoPtTest, ConfirmedOutlineMergesCollinearPieces) {
    lines(kSplitTriangle);
    dlg.show();
    EXPECT_EQ(p->mode.wheel_target, 2);
    EXPECT_FALSE(dlg.out_fix.enabled());
    click(forms::kLeftButton, 0.5f, 0.1f);  // near the start of the first piece
    EXPECT_EQ(p->edit.out_result, 1);
    EXPECT_EQ(dlg.out_found, 1);
    ASSERT_TRUE(dlg.out_fix.enabled());
    dlg.out_fix.click();
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(p->fig.proj_cnt, 3);
    EXPECT_EQ(line(0), (Seg{0, 0, 10, 0}));
    EXPECT_EQ(line(1), (Seg{10, 0, 5, 10}));
    EXPECT_EQ(line(2), (Seg{5, 10, 0, 0}));
    EXPECT_EQ(p->edit.out_fixed, 1);
    EXPECT_EQ(p->mode.wheel_target, 0);
    const std::vector<std::string> expected = {"Change_View_mode", "clear_canvas", "proj_xyz_Click",
                                               "Wrt_MenuDefault", "Wrt_MenuDefault"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(p->settings.autopt_h, 1815 + 5655);  // the laid-out size, kept for the next opening
}

// The last piece {0,0,5,0} and the first {5,0,10,0} lie on one line, so the closing edge merges
// into row 0 and the square keeps four lines.
TEST_F(AutoPtTest, ClosingEdgeOnTheFirstLineJoinsIt) {
    // A square whose bottom side is split where the search starts.
    lines({{5, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {0, 0, 5, 0}});
    dlg.show();
    click(forms::kLeftButton, 5.2f, 0.1f);
    ASSERT_EQ(p->edit.out_result, 1);
    dlg.out_fix.click();
    EXPECT_EQ(p->fig.proj_cnt, 4);
    EXPECT_EQ(line(0), (Seg{0, 0, 10, 0}));
}

TEST_F(AutoPtTest, DeletionsUndoAndReset) {
    std::vector<Seg> segs;
    for (int i = 0; i < 12; ++i) segs.push_back({0, i * 2.0, 10, i * 2.0});
    lines(segs);
    dlg.show();
    for (int i = 0; i < 11; ++i) click(forms::kRightButton, 5, 0.1f);  // always the lowest line
    EXPECT_EQ(p->fig.wk_cnt, 1);
    EXPECT_EQ(line(0).y1, 22);
    // Eleven presses against ten undo levels: the count goes from 1 back to 11, not 12, and the
    // button is then disabled; only the reset brings back all twelve lines.
    for (int i = 0; i < 11; ++i) dlg.UndoBtn.user_click();
    EXPECT_EQ(p->fig.wk_cnt, 11);  // ten levels undone
    EXPECT_EQ(line(0).y1, 2);
    EXPECT_FALSE(dlg.UndoBtn.enabled());
    dlg.BtnReset.click();
    EXPECT_EQ(p->fig.wk_cnt, 12);
    EXPECT_EQ(line(0).y1, 0);
    EXPECT_FALSE(dlg.BtnReset.enabled());

    // A right click without moving deletes the line that took the row.
    click(forms::kRightButton, 5.5f, 4.1f);
    // The first click removed the y=4 line, moving y=6 into row 2; this unmoved press removes that
    // line, so row 2 holds y=8 and ten lines remain.
    dlg.Picture1.mouse_down(forms::kRightButton, 0, 5, 4.1f);
    EXPECT_EQ(p->fig.wk_cnt, 10);
    EXPECT_EQ(line(2).y1, 8);
}

// Removing the last line closes the dialog as "back" does, clearing proj_cnt and out_fixed and
// calling Change_View_mode first.
TEST_F(AutoPtTest, DeletingEveryLineClosesAsBack) {
    lines({{0, 0, 10, 0}, {0, 5, 10, 5}});
    p->fig.proj_cnt = 2;
    p->edit.out_fixed = 1;
    dlg.show();
    click(forms::kRightButton, 5, 0.1f);
    click(forms::kRightButton, 5, 5.1f);
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(p->fig.proj_cnt, 0);
    EXPECT_EQ(p->edit.out_fixed, 0);
    EXPECT_EQ(calls.front(), "Change_View_mode");
}

// A deletion after a found outline discards it; "back" then leaves the five remaining lines
// counted and nothing marked fixed.
TEST_F(AutoPtTest, DeletionDropsTheFoundOutline) {
    lines(kSplitTriangle);
    dlg.show();
    click(forms::kLeftButton, 0.5f, 0.1f);
    ASSERT_TRUE(dlg.out_fix.enabled());
    click(forms::kRightButton, 7.5f, 0.1f);
    EXPECT_FALSE(dlg.out_fix.enabled());
    EXPECT_EQ(dlg.out_found, 0);
    dlg.c_back.click();
    EXPECT_EQ(p->fig.proj_cnt, 5);
    EXPECT_EQ(p->edit.out_fixed, 0);
}

// At (3,1) the nearest line is row 0 and its end 1 is chosen; at (8,4) the line at y=5 is nearer,
// and its end 2 at x=10 is taken.
TEST_F(AutoPtTest, PointerMovesTrackTheNearestLine) {
    lines({{0, 0, 10, 0}, {0, 5, 10, 5}});
    dlg.show();
    move(3, 1);
    EXPECT_EQ(dlg.text2.text(), "3");
    EXPECT_EQ(p->mode.near_idx, 0);
    EXPECT_EQ(p->mode.near_end, 1);
    EXPECT_EQ(circles(), 1);
    move(3, 4);  // straight up: the labels change, the red circle stays
    EXPECT_EQ(dlg.text3.text(), "4");
    EXPECT_EQ(p->mode.near_idx, 0);
    move(8, 4);
    EXPECT_EQ(p->mode.near_idx, 1);
    EXPECT_EQ(p->mode.near_end, 2);
    EXPECT_EQ(p->mode.near_x, 10);
    move(9, 4, forms::kShiftMask);  // with Shift: no search
    EXPECT_EQ(circles(), 0);
}

TEST_F(AutoPtTest, KeptSizeLaysTheDialogOut) {
    lines({{0, 0, 10, 0}, {0, 5, 10, 5}});
    p->settings.autopt_h = 9000;
    p->settings.autopt_w = 8000;
    dlg.show();
    // With height 9000 and width 8000, height minus 1815 gives 7185, so the picture is 7185 square
    // and the dialog 7530 wide, which "back" then keeps.
    const int d = 9000 - 1815;  // the smaller side decides
    EXPECT_EQ(dlg.Picture1.width(), d);
    EXPECT_EQ(dlg.Picture1.height(), d);
    EXPECT_EQ(dlg.width(), 345 + d);
    EXPECT_EQ(dlg.UndoBtn.top(), d + 945);
    EXPECT_EQ(dlg.Frame2.left(), d - 2775);
    EXPECT_EQ(dlg.BtnZClr.left(), d - 240);
    dlg.c_back.click();
    EXPECT_EQ(p->settings.autopt_w, 345 + d);
}

// Two lines that are single points give no extent, so the dialog unloads at once and wheel_target
// stays 0.
TEST_F(AutoPtTest, FigureWithoutExtentIsNotShown) {
    lines({{1, 1, 1, 1}, {1, 1, 1, 1}});
    dlg.show();
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(p->mode.wheel_target, 0);
}

// ---- The real window ----

QApplication* widgets_app() { return &test_support::qt_app(); }

TEST_F(AutoPtTest, RealWindowShowsLinesAndOutline) {
    if (widgets_app() == nullptr) GTEST_SKIP() << "the program runs without widgets";
    qtbind::QtHost host(app);
    host.on_quit = [] {};
    std::vector<Seg> segs = kSplitTriangle;
    segs.push_back({-3, 2, 13, 2});  // a line across
    lines(segs);
    const std::string shot = test_support::shot_path("lmx_auto_pt.png");
    bool saved = false;
    // The zero-delay timer fires only once show_modal's loop runs, so the window exists; unloading
    // on failure ends the modal call.
    QTimer::singleShot(0, [&] {
        qtbind::FormWindow* w = host.window(dlg);
        if (w == nullptr) {
            ADD_FAILURE() << "no window";
            dlg.unload();
            return;
        }
        click(forms::kLeftButton, 0.5f, 0.1f);
        move(7.4f, 5.3f);
        QCoreApplication::processEvents();
        // Pending events are processed first so the grab shows the found outline and the pointer's
        // marker.
        saved = w->grab().save(QString::fromStdString(shot));
        dlg.out_fix.click();
    });
    dlg.show_modal();
    EXPECT_TRUE(saved);
    EXPECT_EQ(p->edit.out_fixed, 1);
}

}  // namespace
}  // namespace lmx
