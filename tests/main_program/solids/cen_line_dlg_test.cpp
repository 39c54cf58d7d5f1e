#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "main_program/program.h"
#include "main_program/solids/cen_line_dlg.h"
#include "platform/forms/application.h"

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
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    std::vector<std::string> calls;
    CenLine_dlg dlg{app, *p, CenLineCalls{[this] { calls.push_back("proj_xyz_Click"); }, {}, {}, nullptr}};
};

TEST_F(CenLineDlgTest, ClickOnALineMakesItTheAxisAndCloses) {
    dlg.load();
    EXPECT_FALSE(dlg.ok_b.enabled());
    EXPECT_EQ(p->solids.rot_sect_cnt, 4);
    dlg.Picture1.mouse_move(0, 0, 5.0f, 0.2f);  // nearest: the bottom line
    EXPECT_EQ(p->mode.near_idx, 0);
    dlg.Picture1.mouse_down(1, 0, 5.0f, 0.2f);
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(calls, std::vector<std::string>{"proj_xyz_Click"});
    EXPECT_EQ(p->solids.axis_side, 1);
    ASSERT_EQ(p->solids.rot_sect_cnt, 1);
    EXPECT_EQ(p->solids.rot_sect(0, 1), 10);
    EXPECT_EQ(p->solids.rot_sect(0, 3), 0);
}

TEST_F(CenLineDlgTest, CrossingAxisAsksForTheHalf) {
    dlg.load();
    // The figure's own X axis through the middle of a shifted rectangle.
    for (int i = 0; i < 4; ++i) {
        p->solids.rot_sect(i, 2) -= 2.5;
        p->solids.rot_sect(i, 4) -= 2.5;
    }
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
    const auto dir = std::filesystem::temp_directory_path() / "cen_line_dlg_test";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / "temp.dxf");
    p->link.work_dir = dir.string() + "/";
    dlg.load();
    app.script().set_auto_ok(true);
    dlg.sel_b_Click_T();
    const auto msgs = app.script().messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back(), "サポートされていない図形です。\r線分 か 円弧、ポリラインを選択してください");
    EXPECT_EQ(p->solids.sect_mode, 0);
    EXPECT_EQ(p->solids.sect_saved, 1);
    EXPECT_FALSE(dlg.ok_b.enabled());
    EXPECT_TRUE(dlg.loaded());
}

TEST_F(CenLineDlgTest, SectionPickEnablesTheSectionButtons) {
    const auto dir = std::filesystem::temp_directory_path() / "cen_line_dlg_test2";
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "temp.dxf");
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

}  // namespace
}  // namespace lmx
