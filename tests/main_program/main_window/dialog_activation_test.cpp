// What a dialog or the user sets survives the activation of the window that
// follows it: the folder chosen in the file dialogs, the values of a
// perspective log, and the drawing window's layer, colour, layer ticks and
// place across a switch to the palette. A first start with no settings, the
// working directory elsewhere; the dialogs are worked through their controls
// and closed as modal forms, so the activation at their close is the one the
// window system runs.
#include <gtest/gtest.h>

#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/perspective/pers_log.h"
#include "main_program/projection/geometry.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace fs = std::filesystem;
namespace {

using test::Started;
using test::TempDir;

struct DialogActivation : ::testing::Test {
    DialogActivation() { test::put_cadlink(app_dir); }
    // Line `n` (1-based) of LUMAREX6.MNU.
    std::string mnu_line(int n) const {
        const std::vector<std::string> l = test::read_lines(app_dir / "LUMAREX6.MNU");
        return n <= static_cast<int>(l.size()) ? l[static_cast<std::size_t>(n - 1)] : "(no line)";
    }
    TempDir app_dir{"prog"};
    TempDir elsewhere{"cwd"};
    TempDir other{"drawings"};
    test::ScopedCwd cwd{elsewhere.path()};
};

TEST_F(DialogActivation, FileIOOpensTheFileOfTheFolderChosen) {
    fs::copy_file(test::fixture("ver6.lx6"), other / "ver6.lx6");
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    ASSERT_EQ(mnu_line(29), "");  // no folder remembered yet
    s.palette.BtnLmx(0).user_click();
    s.app.script().run_form("FileIO", [&](forms::Form& f) {
        auto& d = static_cast<FileIO&>(f);
        test::open_folder(d.Dir1, other.path());
        test::click_file(d.File1, "ver6.lx6");
        d.BtnOK.user_click();
    });
    s.form1.BtnOpen.user_click();
    EXPECT_TRUE(s.messages().empty()) << s.messages().front();
    EXPECT_EQ(s.prog->fig.fix_cnt[0], 4);
    EXPECT_EQ(s.prog->xchg.dlg_dir, other.str());
    EXPECT_EQ(mnu_line(29), other.str());
}

TEST_F(DialogActivation, TheFolderOfTheCommandLineDrawingIsTheOneRemembered) {
    fs::copy_file(test::fixture("ver6.lx6"), other / "ver6.lx6");
    Started s(app_dir, (other / "ver6.lx6").string());
    ASSERT_TRUE(test::started(s));
    ASSERT_TRUE(s.form1.active());  // shown with the drawing
    EXPECT_EQ(s.prog->fig.fix_cnt[0], 4);
    EXPECT_EQ(s.prog->xchg.dlg_dir, other.str());
    EXPECT_EQ(mnu_line(29), other.str());
}

TEST_F(DialogActivation, FileIOSavesIntoTheFolderChosen) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    s.palette.BtnLmx(0).user_click();
    ASSERT_TRUE(s.prog->fig.fix_dat[0].append({0, 0, 0, 10, 0, 0, 15}));
    s.app.script().run_form("FileIO", [&](forms::Form& f) {
        auto& d = static_cast<FileIO&>(f);
        test::open_folder(d.Dir1, other.path());
        d.TxtFile.type("saved");
        d.BtnOK.user_click();
    });
    s.form1.BtnSave.user_click();
    EXPECT_TRUE(s.messages().empty()) << s.messages().front();
    EXPECT_TRUE(fs::exists(other / "saved.lx6"));
    EXPECT_FALSE(fs::exists(elsewhere / "saved.lx6"));
    EXPECT_EQ(mnu_line(29), other.str());
}

TEST_F(DialogActivation, ThePerspectiveLogDialogGivesItsValuesAndKeepsItsFolder) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    // Front and side views to look at.
    ThreeViewTables& t = s.prog->three;
    t.v3_line[1].append_line(0, 0, 40, 0);
    t.v3_line[1].append_line(40, 0, 40, 30);
    t.v3_line[2].append_line(0, 0, 20, 0);
    t.v3_line[2].append_line(20, 0, 20, 30);
    t.v3_front = t.v3_right = 1;
    t.view3_kind = 1;
    PersState log;
    log.pers_rot = 45;
    log.pers_view_ang = 20;
    ASSERT_TRUE(pers_log_write_file((other / "eye.lxg").string(), log, "右前"));
    PersState& p = s.prog->pers;
    p.pers_rot = 30;
    p.pers_rot_r = deg2rad(30);
    p.pers_view_ang = 15;
    p.pers_view_ang_r = deg2rad(15);

    PersSetting& d = s.palette.pers_setting;
    d.show();  // as the three-view dialog's "透視図" shows it
    ASSERT_EQ(d.Text1.text(), "30");
    s.app.script().run_form("FilePers", [&](forms::Form& f) {
        auto& fp = static_cast<FilePers&>(f);
        test::open_folder(fp.Dir1, other.path());
        test::click_file(fp.File1, "eye.lxg");
        fp.BtnOK.user_click();
    });
    d.LogOpen.user_click();
    EXPECT_EQ(d.Text1.text(), "45");
    EXPECT_EQ(d.Text5.text(), "20");
    EXPECT_DOUBLE_EQ(p.pers_rot, 45);
    EXPECT_DOUBLE_EQ(p.pers_view_ang, 20);

    // Saved into a folder of its own; OK shows the drawing window.
    fs::create_directory(other / "logs");
    s.app.script().run_form("FilePers", [&](forms::Form& f) {
        auto& fp = static_cast<FilePers&>(f);
        test::open_folder(fp.Dir1, other / "logs");
        fp.TxtFile.type("copy");
        fp.BtnOK.user_click();
    });
    d.LogSave.user_click();
    EXPECT_TRUE(fs::exists(other / "logs" / "copy.lxg"));
    d.Command2.user_click();
    ASSERT_TRUE(s.form1.active());
    EXPECT_EQ(s.prog->xchg.dlg_dir, (other / "logs").string() + "/");
    EXPECT_EQ(mnu_line(29), (other / "logs").string() + "/");
    EXPECT_DOUBLE_EQ(p.pers_rot, 45);
    EXPECT_EQ(s.app.script().pending(), 0);
}

TEST_F(DialogActivation, TheDrawingWindowKeepsWhatTheUserChoseAcrossThePalette) {
    Started s(app_dir);
    ASSERT_TRUE(test::started(s));
    Form1& f = s.form1;
    s.palette.BtnLmx(0).user_click();
    ASSERT_TRUE(f.active());
    f.Combo1.set_list_index(2);         // "レイヤ２"
    f.ImageCombo1.set_selected(16 - 5);  // "濃いマゼンタ", colour 5
    f.dlayer(1).user_click();           // layer 1 hidden
    f.moved_by_user(3000, 1500);

    s.palette.activate();  // the user's click on the palette
    f.activate();          // and back on the drawing window
    EXPECT_EQ(s.prog->fig.cur_layer, 2);
    EXPECT_EQ(f.Combo1.list_index(), 2);
    EXPECT_EQ(s.prog->fig.cur_color, 5);
    EXPECT_EQ(f.ImageCombo1.selected_item()->text, "濃いマゼンタ");
    EXPECT_EQ(f.dlayer(1).value(), 0);
    EXPECT_EQ(f.left(), 3000);
    EXPECT_EQ(f.top(), 1500);
}

}  // namespace
}  // namespace lmx
