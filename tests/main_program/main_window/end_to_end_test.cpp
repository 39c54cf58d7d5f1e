// The main program in-process from an import to the end: figures arrive in
// the source tables as a one-view import leaves them, a face is chosen, the
// preview is fixed and cleaned up, and the end button asks about the
// unoutput figures, first answered No, then Yes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "main_program/main_window/palette.h"
#include "platform/forms/types.h"
#include "platform/text.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

using forms::MsgResult;

// A DXF file of LINE entities, CR LF.
std::string dxf_lines(std::initializer_list<std::array<double, 4>> ls) {
    std::string s = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    for (const auto& l : ls) {
        s += "  0\r\nLINE\r\n  8\r\n0\r\n";
        const char* codes[4] = {" 10", " 20", " 11", " 21"};
        for (int k = 0; k < 4; ++k) s += std::string(codes[k]) + "\r\n" + std::to_string(l[static_cast<std::size_t>(k)]) + "\r\n";
    }
    return s + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(EndToEnd, ImportChooseAFaceFixCleanUpAndQuit) {
    test::TempDir dir{"e2e"};
    test::put_cadlink(dir);
    test::Started s{dir};
    ASSERT_EQ(s.palette.start_status(), StartStatus::ok);
    Program& p = *s.prog;
    Form1& f = s.form1;
    forms::ScriptedPrompter& script = s.app.script();
    ASSERT_FALSE(f.visible());

    // The link program's answer to "１面": the picked figures (one line
    // twice) and the base point; the poll then runs the completion.
    ASSERT_TRUE(text::write_bytes_atomic(dir / "temp.dxf",
                                         dxf_lines({{5, 5, 15, 5}, {15, 5, 15, 25}, {5, 5, 15, 5}})));
    p.link.pick_str = "5,5,0";
    p.link.link_step = 1;
    s.palette.links().select_new_T();
    ASSERT_TRUE(f.visible());
    ASSERT_EQ(p.fig.sel_cnt, 3);
    EXPECT_EQ(p.fig.fig_save(1, 4), 20);  // relative to the base point

    // The right face (Ctrl+R), then 確定.
    f.press_key('R', forms::kCtrlMask);
    EXPECT_EQ(p.mode.act_plane, 2);
    ASSERT_EQ(p.fig.tmp_cnt, 3);
    const double x = p.fig.tmp_dat(0, 3), y = p.fig.tmp_dat(0, 4);
    EXPECT_NEAR(x, 10 * std::cos(std::acos(-1.0) / 6), 1e-9);  // along X at 30 degrees
    EXPECT_NEAR(y, 5, 1e-9);
    f.fix_bt.click();
    EXPECT_EQ(p.fig.fix_cnt[0], 3);
    EXPECT_EQ(p.fig.fix_dat[0](0, 3), x);
    EXPECT_EQ(p.xchg.fix_unout, -1);

    // ｸﾘｰﾝ removes the line that came twice.
    f.BtnClean.click();
    EXPECT_EQ(f.hintbox.text(), "重なった図形は、1 本削除されました。");
    EXPECT_EQ(p.fig.fix_cnt[0], 2);

    // 終了 with unoutput figures: No keeps the program going.
    script.expect(kQuitUnoutMsg, MsgResult::No);
    f.hide();
    s.palette.BtnEnd[0].click();
    EXPECT_EQ(script.last_message()->title, kQuitTitle);
    EXPECT_EQ(script.last_message()->icon, forms::MsgIcon::Exclamation);
    EXPECT_TRUE(s.palette.loaded());
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(p.fig.fix_cnt[0], 2);

    script.expect(kQuitUnoutMsg, MsgResult::Yes);
    s.palette.BtnEnd[0].click();
    EXPECT_FALSE(f.loaded());
    EXPECT_FALSE(s.palette.loaded());
    EXPECT_EQ(script.pending(), 0);
    // Nothing was saved or output on the way.
    EXPECT_FALSE(std::filesystem::exists(dir / "tempout.dxf"));
}

}  // namespace
}  // namespace lmx
