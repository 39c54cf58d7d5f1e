/*
 * Drives the dialog that picks a revolve axis and section. load copies the fig_line outline into
 * rot_sect and refuses outlines over 500 lines. Hovering sets near_idx, and clicking that line
 * makes it the axis, trims the profile to one side, fires the first callback and closes the
 * dialog. Command2 asks which half to keep when the axis crosses the profile. sel_b_Click_T reads
 * temp.dxf from link.work_dir as a section pick: a supported pick replaces the profile and enables
 * OK, while a failed pick keeps whatever profile was there. The tests use scripted message boxes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "main_program/program.h"
#include "main_program/solids/cen_line_dlg.h"
#include "platform/forms/application.h"
#include "tests/support/temp_dir.h"

namespace lmx {
namespace {

class CenLineDlgTest : public testing::Test {
protected:
    void SetUp() override {
        // Rectangle standing on the x axis, crossing nothing.
        auto& f = p->fig.fig_line;
        f.clear();
        f.append({0, 0, 0, 10, 0});
        f.append({0, 10, 0, 10, 5});
        f.append({0, 10, 5, 0, 5});
        f.append({0, 0, 5, 0, 0});
    }
    // temp.dxf of a fresh exchange folder holding these group lines.
    void pick_file(const std::string& tag, std::initializer_list<const char*> lines) {
        // Each tag gets its own folder, and work_dir ends with a slash, so the dialog's file name
        // can be appended directly.
        const auto dir = work_.path() / ("cen_line_dlg_test_" + tag);
        std::filesystem::create_directories(dir);
        std::ofstream out(dir / "temp.dxf");
        for (const char* l : lines) out << l << "\r\n";
        p->link.work_dir = dir.string() + "/";
    }
    // Flattens columns 0 through 4 of the first n profile rows, so whole profiles can be compared
    // for equality.
    std::vector<double> profile_rows(int n) const {
        std::vector<double> v;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c <= 4; ++c) v.push_back(p->solids.rot_sect(i, c));
        return v;
    }

    test_support::TempDir work_{"cen_line_dlg_test"};  // the exchange folders
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    std::vector<std::string> calls;
    // Only the first callback does anything here, and it logs its name so tests can check it fired
    // exactly once.
    CenLine_dlg dlg{app, *p, CenLineCalls{[this] { calls.push_back("proj_xyz_Click"); }, {}, {}, nullptr}};
};

TEST_F(CenLineDlgTest, ClickOnALineMakesItTheAxisAndCloses) {
    dlg.load();
    EXPECT_FALSE(dlg.ok_b.enabled());
    EXPECT_EQ(p->solids.rot_sect_cnt, 4);
    // The point (5, 0.2) is nearest the bottom edge, which is row 0.
    dlg.Picture1.mouse_move(0, 0, 5.0f, 0.2f);  // nearest: the bottom line
    EXPECT_EQ(p->mode.near_idx, 0);
    dlg.Picture1.mouse_down(1, 0, 5.0f, 0.2f);
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(calls, std::vector<std::string>{"proj_xyz_Click"});
    EXPECT_EQ(p->solids.axis_side, 1);
    // After the bottom edge becomes the axis, a single row remains, running from x 10 to x 0.
    ASSERT_EQ(p->solids.rot_sect_cnt, 1);
    EXPECT_EQ(p->solids.rot_sect(0, 1), 10);
    EXPECT_EQ(p->solids.rot_sect(0, 3), 0);
}

TEST_F(CenLineDlgTest, CrossingAxisAsksForTheHalf) {
    dlg.load();
    // The figure's own X axis through the middle of a shifted rectangle.
    for (int i = 0; i < 4; ++i) {
        // Columns 2 and 4 are the y coordinates. Moving them down 2.5 centres the rectangle on y =
        // 0.
        p->solids.rot_sect(i, 2) -= 2.5;
        p->solids.rot_sect(i, 4) -= 2.5;
    }
    // Answering No to the half question selects the lower half, recorded as axis_side −1.
    app.script().expect("中心線を跨ります。上半分を有効にしますか", forms::MsgResult::No);
    dlg.Command2.click();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(p->solids.axis_side, -1);
    EXPECT_FALSE(dlg.loaded());
    // Lower half: the bottom line (toward +x) only.
    ASSERT_EQ(p->solids.rot_sect_cnt, 1);
    EXPECT_EQ(p->solids.rot_sect(0, 2), -2.5);
}

TEST_F(CenLineDlgTest, SectionPickWithNothingSupportedIsRefused) {
    const auto dir = work_.path() / "cen_line_dlg_test";
    std::filesystem::create_directories(dir);
    // Removing temp.dxf makes the pick find nothing supported.
    std::filesystem::remove(dir / "temp.dxf");
    p->link.work_dir = dir.string() + "/";
    dlg.load();
    app.script().set_auto_ok(true);
    dlg.sel_b_Click_T();
    const auto msgs = app.script().messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back(), "サポートされていない図形です。\r線分 か 円弧、ポリラインを選択してください");
    EXPECT_EQ(p->solids.sect_mode, 0);
    // A refused pick leaves sect_mode at 0 with sect_saved at 1 and keeps the dialog open.
    EXPECT_EQ(p->solids.sect_saved, 1);
    EXPECT_FALSE(dlg.ok_b.enabled());
    EXPECT_TRUE(dlg.loaded());
}

TEST_F(CenLineDlgTest, SectionPickEnablesTheSectionButtons) {
    const auto dir = work_.path() / "cen_line_dlg_test2";
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "temp.dxf");
        // A single LINE entity from (0, 0) to (10, 3).
        for (const char* l : {"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8", "0", " 10", "0",
                              " 20", "0", " 30", "0.0", " 11", "10", " 21", "3", " 31", "0.0", "  0",
                              "ENDSEC", "  0", "EOF"})
            out << l << "\r\n";
    }
    p->link.work_dir = dir.string() + "/";
    dlg.load();
    app.script().set_auto_ok(true);
    dlg.sel_b_Click_T();
    ASSERT_EQ(p->solids.rot_sect_cnt, 1) << testing::PrintToString(app.script().messages());
    EXPECT_EQ(p->solids.sect_mode, 1);
    EXPECT_TRUE(dlg.ok_b.enabled());
    EXPECT_FALSE(dlg.Command1.enabled());
    // Moved so that the end is the origin; OK reverses it to run toward -x.
    EXPECT_EQ(p->solids.rot_sect(0, 3), 0);
    EXPECT_EQ(p->solids.rot_sect(0, 1), -10);
    // The outline went back into fig_line once, oriented.
    EXPECT_EQ(p->fig.fig_line(0, 3), 10);
    dlg.ok_b.click();
    EXPECT_EQ(p->solids.rot_sect(0, 1), 0);
    EXPECT_EQ(p->solids.rot_sect(0, 3), -10);
    EXPECT_EQ(calls, std::vector<std::string>{"proj_xyz_Click"});
}

// Holds only a TEXT entity, which the pick treats as unsupported.
constexpr std::initializer_list<const char*> kTextOnly = {
    "  0", "SECTION", "  2", "ENTITIES", "  0", "TEXT", "  8", "0", " 10", "0", " 20", "0", " 30", "0.0",
    " 40", "2.5", "  1", "abc", "  0", "ENDSEC", "  0", "EOF"};
constexpr std::initializer_list<const char*> kOneLine = {
    "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8", "0", " 10", "0", " 20", "0", " 30", "0.0",
    " 11", "10", " 21", "3", " 31", "0.0", "  0", "ENDSEC", "  0", "EOF"};

TEST_F(CenLineDlgTest, APickThatYieldsNothingLeavesProfileSectionAndButtons) {
    app.script().set_auto_ok(true);
    const std::string unsupported = "サポートされていない図形です。\r線分 か 円弧、ポリラインを選択してください";
    dlg.load();
    // The loaded rectangle is recorded so a refused pick can be shown to leave it exactly as it
    // was.
    const auto outline = profile_rows(4);
    pick_file("text", kTextOnly);
    dlg.sel_b_Click_T();
    EXPECT_EQ(app.script().messages().back(), unsupported);
    ASSERT_EQ(p->solids.rot_sect_cnt, 4);
    EXPECT_EQ(profile_rows(4), outline);
    EXPECT_EQ(p->solids.sect_mode, 0);
    EXPECT_FALSE(dlg.ok_b.enabled());
    EXPECT_TRUE(dlg.Command1.enabled());
    // The axis is still chosen from the whole outline.
    dlg.Picture1.mouse_move(0, 0, 5.0f, 0.2f);
    dlg.Picture1.mouse_down(1, 0, 5.0f, 0.2f);
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(p->solids.rot_sect_cnt, 1);

    // After a section was picked, a failed pick keeps that section.
    dlg.load();
    pick_file("line", kOneLine);
    dlg.sel_b_Click_T();
    ASSERT_EQ(p->solids.rot_sect_cnt, 1);
    const auto section = profile_rows(1);
    pick_file("text", kTextOnly);
    dlg.sel_b_Click_T();
    EXPECT_EQ(app.script().messages().back(), unsupported);
    ASSERT_EQ(p->solids.rot_sect_cnt, 1);
    EXPECT_EQ(profile_rows(1), section);
    EXPECT_EQ(p->solids.sect_mode, 1);
    EXPECT_TRUE(dlg.ok_b.enabled());
    EXPECT_FALSE(dlg.Command1.enabled());

    // So does a section line too long for the profile.
    {
        std::ofstream out(std::filesystem::path(p->link.work_dir) / "temp.dxf");
        out << "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
        // 501 chained unit lines along y = 0, running from x 0 to −501, which is one line more
        // than the section limit.
        for (int i = 0; i < 501; ++i)
            out << "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n" << -i << "\r\n 20\r\n0\r\n 11\r\n" << -i - 1
                << "\r\n 21\r\n0\r\n";
        out << "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    }
    dlg.sel_b_Click_T();
    EXPECT_EQ(app.script().messages().back(), "断面線が最大値 500 を超えました\r選択は無視されました。");
    ASSERT_EQ(p->solids.rot_sect_cnt, 1);
    EXPECT_EQ(profile_rows(1), section);
}

// An outline that the profile and its saved copy cannot hold is refused
// whole, with a word; 500 lines are taken.
TEST_F(CenLineDlgTest, AnOutlineOfMoreThanFiveHundredLinesIsRefusedAtLoad) {
    app.script().set_auto_ok(true);
    for (int n : {500, 501}) {
        SCOPED_TRACE(n);
        auto& f = p->fig.fig_line;
        f.clear();
        // A closed polygon of n sides, radius 50, centred on (100, 100). Appending to fig_line
        // moves proj_cnt, and the assertion below relies on that.
        const double step = 2 * std::numbers::pi / n;
        for (int i = 0; i < n; ++i)
            f.append({0, 100 + 50 * std::cos(i * step), 100 + 50 * std::sin(i * step),
                      100 + 50 * std::cos((i + 1) * step), 100 + 50 * std::sin((i + 1) * step)});
        ASSERT_EQ(p->fig.proj_cnt, n);
        // Presetting 7 shows that a refused load leaves rot_sect_cnt untouched.
        p->solids.rot_sect_cnt = 7;
        const std::size_t before = app.script().messages().size();
        dlg.load();
        if (n == 500) {
            EXPECT_TRUE(dlg.loaded());
            EXPECT_EQ(p->solids.rot_sect_cnt, 500);
            EXPECT_EQ(app.script().messages().size(), before);
            dlg.unload();
        } else {
            EXPECT_FALSE(dlg.loaded());
            EXPECT_EQ(p->solids.rot_sect_cnt, 7);
            ASSERT_EQ(app.script().messages().size(), before + 1);
            EXPECT_EQ(app.script().messages().back(), "輪郭線が最大値 500 を超えました\r回転できません。");
        }
    }
}

}  // namespace
}  // namespace lmx
