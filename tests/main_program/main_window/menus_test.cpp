// The drawing window's menus, each pressing its control, and the command
// buttons: CAD output, settings, outline, defined figures, base reset, the
// automatic-isometric clear, the correction and the clean-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/cad_exchange/draw_dlg.h"
#include "main_program/projection/redraw.h"
#include "tests/main_program/main_window/main_window_test_util.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;
using forms::Shortcut;

// Holds the test's own temporary directory, named "menus", with the CAD link file placed in it by
// test::put_cadlink.
struct Folder {
    test::TempDir dir{"menus"};
    Folder() { test::put_cadlink(dir); }
};

struct MenusTest : ::testing::Test {
    // The fatal assertion sits in a lambda so that a failed start returns from the lambda and
    // skips show_at_remembered; the fixture itself is still built.
    MenusTest() { [&] { ASSERT_TRUE(test::started(s)); f.show_at_remembered(); }(); }

    // Source lines as an import leaves them (fig_save and fig_line), projected.
    void load(const std::vector<std::array<double, 4>>& ls) {
        // The import's selection and projection counts restart at zero before the new segments go
        // in.
        FigureTables& t = p.fig;
        t.sel_cnt = t.proj_cnt = 0;
        for (const auto& l : ls) {
            // Each row is a leading 0 followed by x1, y1, x2 and y2; save_row reads back only
            // those last four columns.
            ASSERT_TRUE(t.fig_save.append({0, l[0], l[1], l[2], l[3]}));
            ASSERT_TRUE(t.fig_line.append({0, l[0], l[1], l[2], l[3]}));
        }
        f.Init_non3ViewLoad();
        proj_xyz_Click(f.rd());
    }
    // Four edges of a closed 40 x 40 square, each one ending where the next begins.
    void load_square() { load({{0, 0, 40, 0}, {40, 0, 40, 40}, {40, 40, 0, 40}, {0, 40, 0, 0}}); }
    std::array<double, 4> save_row(int i) const {
        const FigTable& t = p.fig.fig_save;
        return {t(i, 1), t(i, 2), t(i, 3), t(i, 4)};
    }
    forms::ScriptedPrompter& script() { return s.app.script(); }
    // The menu file in the test folder. Tests delete it and then check that a command has written
    // it again.
    fs::path mnu() const { return folder.dir / "LUMAREX6.MNU"; }

    // The folder is declared first, so its directory and CAD link exist before Started is built on
    // folder.dir.
    Folder folder;
    test::Started s{folder.dir};
    Form1& f = s.form1;
    Program& p = *s.prog;
};

TEST_F(MenusTest, EveryMenuEntryPressesItsControl) {
    struct Entry {
        forms::MenuItem* menu;
        forms::Control* control;  // nullptr: the fix runs directly
        Shortcut key;
    };
    const Entry entries[] = {
        {&f.mnuNew, &f.BtnNew, Shortcut::ctrl('N')},
        {&f.mnuOpen, &f.BtnOpen, Shortcut::ctrl('O')},
        {&f.mnuSave, &f.BtnSave, Shortcut::ctrl('S')},
        {&f.mnuTransfer, &f.BtnCadOut, {}},
        {&f.mnuZoom, &f.OptZoom, {}},
        {&f.mnuPan, &f.OptPan, {}},
        {&f.mnuZoomA, &f.BtnZoomA, {}},
        {&f.mnuProjYZ, &f.OptProj_yz, Shortcut::ctrl('L')},
        {&f.mnuProjXZ, &f.OptProj_xz, Shortcut::ctrl('R')},
        {&f.mnuProjXY, &f.OptProj_xy, Shortcut::ctrl('T')},
        {&f.mnuGon, &f.OptGon, Shortcut::ctrl('G')},
        {&f.mnuGoff, &f.OptGoff, Shortcut::ctrl('F')},
        {&f.mnuGosa, &f.BtnGosa, {}},
        {&f.mnuClean, &f.BtnClean, {}},
        {&f.mnuTeigi, &f.BtnTeigi, {}},
        {&f.mnuOutline, &f.BtnOutline, {}},
        {&f.mnuAng0, &f.OptAng_0, {}},
        {&f.mnuAng90, &f.OptAng_90, {}},
        {&f.mnuAng180, &f.OptAng_180, {}},
        {&f.mnuAng270, &f.OptAng_270, {}},
        {&f.mnuMirror, &f.ChkTmirror, {}},
        {&f.mnuSetting, &f.BtnSetting, {}},
        {&f.mnuFmirror, &f.ChkFmirror, {}},
        {&f.mnuFrotate, &f.BtnFrotate, {}},
        {&f.mnuPlaneProj, &f.OptTabStrip1(0), {}},
        {&f.mnuEntyuu, &f.OptTabStrip1(4), {}},
        {&f.mnuEnsui, &f.OptTabStrip1(5), {}},
        {&f.mnuNonProj, &f.OptTabStrip1(6), {}},
        {&f.mnuExt, &f.OptTabStrip1(1), {}},
        {&f.mnuSub, &f.OptTabStrip1(2), {}},
        {&f.mnuRot, &f.OptTabStrip1(3), {}},
        {&f.mnuFix, nullptr, {}},
        {&f.mnuUndo, &f.BtnUndo, Shortcut::ctrl('Z')},
        {&f.mnuRndo, &f.BtnRedo, Shortcut::ctrl('Y')},
        {&f.mnuBaseMove, &f.OptBaseMove, Shortcut::ctrl('B')},
        {&f.mnuMove, &f.OptMove, Shortcut::ctrl('M')},
        {&f.mnuTrace, &f.OptTrace, {}},
        {&f.mnuSline, &f.OptSline, {}},
        {&f.mnuSrec, &f.OptSrec, {}},
        {&f.mnuCircle, &f.OptScircle, {}},
        {&f.mnuLine, &f.OptLine, {}},
        {&f.mnuErase, &f.OptErase, {}},
        {&f.mnuTrim, &f.OptTrim, {}},
    };

    // The table holds every entry of the menu bar that is not a separator.
    std::set<const forms::MenuItem*> listed;
    // A set of the table's menu pointers lets each leaf found in the menu bar be checked against
    // the table.
    for (const Entry& e : entries) listed.insert(e.menu);
    int leaves = 0;
    for (forms::MenuItem* top : {&f.mnuFile, &f.mnuView, &f.mnuSelection, &f.mnuTool, &f.mnuDraw})
        for (const forms::MenuItem* m : top->items()) {
            if (m->separator()) continue;
            ++leaves;
            EXPECT_TRUE(listed.count(m)) << m->name() << " is not in the table";
        }
    // Together with the check above, the count matching the table's size shows the table has no
    // entries beyond those menus.
    EXPECT_EQ(leaves, static_cast<int>(std::size(entries)));

    std::map<const forms::Control*, int> pressed;
    // Each control's click is replaced by a counter keyed on that control, so a press is recorded
    // but its command does not run.
    for (const Entry& e : entries)
        if (e.control) e.control->on_click = [&pressed, c = e.control] { ++pressed[c]; };

    // An entry with a shortcut is driven through its key; any other entry is driven by clicking
    // the menu item.
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.menu->name());
        EXPECT_EQ(e.menu->shortcut(), e.key);
        pressed.clear();
        const int undo_before = p.edit.undo_cnt;
        if (!e.key.empty())
            f.press_key(e.key.key, e.key.shift);
        else
            e.menu->click();
        // mnuFix has no control. Its run shows up only as one more undo step and fix_unout set to
        // -1.
        if (!e.control) {
            EXPECT_TRUE(pressed.empty());
            EXPECT_EQ(p.edit.undo_cnt, undo_before + 1);  // the fix ran
            EXPECT_EQ(p.xchg.fix_unout, -1);
            continue;
        }
        // Exactly one press, and only of the entry's own control; a press of any other control
        // would appear in the map.
        EXPECT_EQ(pressed, (std::map<const forms::Control*, int>{{e.control, 1}}));
        if (auto* o = dynamic_cast<forms::OptionButton*>(e.control)) {
            EXPECT_TRUE(o->value());
        }
        // The first press ticks the box to 1 and a second click clears it to 0, which makes two
        // counted presses.
        if (auto* b = dynamic_cast<forms::CheckBox*>(e.control)) {
            // The mirror entries toggle their box.
            EXPECT_EQ(b->value(), 1);
            e.menu->click();
            EXPECT_EQ(b->value(), 0);
            EXPECT_EQ(pressed[e.control], 2);
        }
    }
}

TEST_F(MenusTest, CadOutputAndSettingsOpenTheirDialogsKeptForTheRun) {
    f.BtnCadOut.click();
    // With no fixed figures at all, output is refused with a critical message.
    ASSERT_EQ(s.messages(), (std::vector<std::string>{"確定されたデータがありません！"}));
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Critical);

    // Figures only in a hidden layer do not count.
    ASSERT_TRUE(p.fig.fix_dat[2].append({0, 0, 0, 10, 10, 0, 15}));
    // The figure is in layer 2, and that layer is unticked, so output is still refused and a
    // second message is added.
    f.dlayer(2).set_value(0);
    f.BtnCadOut.click();
    EXPECT_EQ(s.messages().size(), 2u);

    f.dlayer(2).set_value(1);
    f.OptZoom.set_value(true);
    fs::remove(mnu());
    std::vector<forms::Form*> shown;
    // Inside the dialog the command word is already empty while OptZoom stays pressed, and the
    // menu file has been rewritten before the dialog appeared.
    const auto cancel_output = [&](forms::Form& dlg) {
        EXPECT_EQ(p.mode.cmd_word, "");
        EXPECT_TRUE(f.OptZoom.value());  // the tool options are left
        EXPECT_TRUE(fs::exists(mnu()));
        shown.push_back(&dlg);
        static_cast<draw_dlg&>(dlg).cansel.click();
    };
    script().run_form("draw_dlg", cancel_output).run_form("draw_dlg", cancel_output);
    f.mnuTransfer.click();
    f.BtnCadOut.click();
    ASSERT_EQ(shown.size(), 2u);
    // The menu entry and the button show the same form object, so the dialog lives on between
    // openings.
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_TRUE(f.visible());  // shown again by the dialog's cancel

    fs::remove(mnu());
    const auto cancel_settings = [&](forms::Form& dlg) {
        EXPECT_TRUE(fs::exists(mnu()));
        shown.push_back(&dlg);
        static_cast<config_dlg&>(dlg).cansel.click();
    };
    script().run_form("config_dlg", cancel_settings).run_form("config_dlg", cancel_settings);
    f.BtnSetting.click();
    f.mnuSetting.click();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], shown[3]);
    // Both scripted settings dialogs were used up, one by the button and one by the menu entry.
    EXPECT_EQ(script().pending(), 0);
}

TEST_F(MenusTest, OutlineStartsFromTheFiguresAsReadAndGivesTheMethodBack) {
    std::vector<std::string> opened;
    f.menu_hooks.auto_pt_unload = [&] { opened.push_back("unload"); };
    f.menu_hooks.auto_pt = [&] {
        // Row 1 column 3 is x2 of the edge {40,0,40,40}. It was spoiled to 99 below and must read
        // 40 again when auto_pt starts.
        EXPECT_EQ(p.fig.wk_cnt, p.fig.sel_cnt);
        EXPECT_EQ(p.fig.fig_line(1, 3), 40);  // restored from fig_save
        EXPECT_EQ(p.mode.tmeth, 1);
        EXPECT_TRUE(fs::exists(mnu()));
        opened.push_back("auto_pt");
    };

    // The cylinder method would ask for an axis; the stub answers without showing anything.
    f.solid_dialogs.sel_cen_l2 = [] {};  // the cylinder's axis dialog is not asked here
    load({{0, 0, 40, 0}});
    f.BtnOutline.click();
    // With a single segment the outline command opens nothing.
    EXPECT_TRUE(opened.empty());  // fewer than two figures

    load_square();
    p.fig.fig_line(1, 3) = 99;
    f.OptTabStrip1(4).set_value(true);  // cylinder
    ASSERT_EQ(p.mode.tmeth1_kind, 2);
    fs::remove(mnu());
    // The unload hook runs before auto_pt, and afterwards the tab strip is back on the plane
    // method.
    f.BtnOutline.click();
    EXPECT_EQ(opened, (std::vector<std::string>{"unload", "auto_pt"}));
    EXPECT_TRUE(f.OptTabStrip1(0).value());  // back to the plane method

    f.OptTabStrip1(1).set_value(true);  // extrude
    ASSERT_EQ(p.mode.tmeth, 2);
    // Under extrude (tmeth 2) the menu entry adds another unload and auto_pt pair, making four
    // entries, and extrude stays selected.
    f.mnuOutline.click();
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_TRUE(f.OptTabStrip1(1).value());
    EXPECT_EQ(p.mode.tmeth, 2);

    p.pers.pers_mode = 1;
    // In perspective mode the outline is refused with a plain message and no hook runs.
    f.BtnOutline.click();
    EXPECT_EQ(s.messages().back(), "透視図（パース）モードでは使用できません。");
    EXPECT_EQ(script().last_message()->icon, MsgIcon::None);
    EXPECT_EQ(opened.size(), 4u);
}

TEST_F(MenusTest, DefinedFiguresStartFromTheSavedSelectionWithoutSpheres) {
    load_square();
    // A sphere record turns on the globe view, which makes proj_cnt 1 instead of the square's 4.
    ASSERT_TRUE(p.fig.cir_tbl.append({2, 5, 5, 0, 0, 3}));
    f.globe.set_value(1);
    ASSERT_EQ(p.fig.proj_cnt, 1);
    p.edit.out_fixed = 1;
    bool opened = false;
    // Before the hook runs, the sphere view has been switched off and the four square edges are
    // projected again from fig_save; row 2 column 1 is the 40 of {40,40,0,40}. out_fixed is
    // cleared as well.
    f.menu_hooks.pre_defind = [&] {
        EXPECT_EQ(f.globe.value(), 0);
        EXPECT_EQ(p.fig.proj_cnt, 4);
        EXPECT_EQ(p.fig.fig_line(2, 1), 40);
        EXPECT_EQ(p.edit.out_fixed, 0);
        opened = true;
    };
    f.BtnTeigi.click();
    EXPECT_TRUE(opened);
}

TEST_F(MenusTest, BaseResetUndoesEveryBaseMoveSinceTheLast) {
    load_square();
    ASSERT_TRUE(p.fig.fix_dat[0].append({0, 1, 2, 3, 4, 0, 15}));
    // Three base moves of (10,5), (-3,7) and (20,-1) pile up to an offset of (27,11) on the fixed
    // line.
    for (const auto& move : {std::array<double, 2>{10, 5}, {-3, 7}, {20, -1}}) {
        f.snap_x = move[0];
        f.snap_y = move[1];
        f.base_move_pick(0, 0);
    }
    ASSERT_TRUE(f.BtnBaseReset.enabled());
    ASSERT_NE(p.fig.fix_dat[0](0, 1), 1);
    // The reset takes the line back to (1,2,3,4) within 1e-9, zeroes the offsets and disables the
    // button.
    f.BtnBaseReset.click();
    const FigTable& t = p.fig.fix_dat[0];
    EXPECT_NEAR(t(0, 1), 1, 1e-9);
    EXPECT_NEAR(t(0, 2), 2, 1e-9);
    EXPECT_NEAR(t(0, 3), 3, 1e-9);
    EXPECT_NEAR(t(0, 4), 4, 1e-9);
    EXPECT_EQ(f.base_ofs_x, 0);
    EXPECT_EQ(f.base_ofs_y, 0);
    EXPECT_FALSE(f.BtnBaseReset.enabled());
}

TEST_F(MenusTest, AutomaticIsometricClearBringsTheCapturedViewsBack) {
    ThreeViewTables& t = p.three;
    t.isom_on = 1;
    t.org3d_x = 4;
    t.edge3d_cnt = 7;
    f.BtnAutoIsomClr.set_enabled(true);
    // With no captured views only isom_on and org3d_x are cleared; the edge count of 7 stays and
    // the button stays enabled.
    f.BtnAutoIsomClr.click();
    // Without captured views only the run's marks go.
    EXPECT_EQ(t.isom_on, 0);
    EXPECT_EQ(t.org3d_x, 0);
    EXPECT_EQ(t.edge3d_cnt, 7);
    EXPECT_TRUE(f.BtnAutoIsomClr.enabled());

    const double front[2][4] = {{0, 0, 30, 0}, {30, 0, 30, 20}};
    for (const auto& l : front) ASSERT_TRUE(t.v3_line_org[1].append({0, l[0], l[1], l[2], l[3]}));
    ASSERT_TRUE(t.v3_line_org[3].append({0, 0, 0, 30, 0}));
    ASSERT_TRUE(t.v3_cir_org[3].append({0, 15, 10, 4}));
    // Stale working values: a zero count and a spoiled coordinate in view 1, which the captured
    // copies must overwrite.
    t.v3_cnt[1] = 0;
    t.v3_line[1](0, 3) = 99;
    s.palette.BtnSelect_add[2].set_enabled(false);
    f.BtnAutoIsomClr.click();

    EXPECT_EQ(t.edge3d_cnt, 0);
    EXPECT_EQ(t.v3_cnt[1], 2);
    EXPECT_EQ(t.v3_cnt[3], 1);
    EXPECT_EQ(t.v3_line[1](0, 3), 30);
    EXPECT_EQ(t.v3_cir_cnt[3], 1);
    EXPECT_EQ(t.v3_cir[3](1, 3), 4);
    EXPECT_NE(t.view3_kind, 0);
    EXPECT_EQ(p.mode.act_plane, 1);
    EXPECT_FALSE(f.BtnAutoIsomClr.enabled());
    EXPECT_TRUE(f.CenterLCheck.enabled());
    EXPECT_TRUE(s.palette.BtnSelect_add[2].enabled());
}

TEST_F(MenusTest, CorrectionJoinsTheSavedSelectionAndReprojects) {
    // Row 1 starts 0.0004 and 0.0003 away from the end (10,0) of row 0 and is joined to it. Row 2
    // starts 0.002 away and is left as it is.
    load({{0, 0, 10, 0}, {10.0004, 0.0003, 10, 5}, {10.002, 0, 10, 5}});
    p.fig.fig_line(1, 1) = 77;  // fig_line takes the corrected rows whatever it held
    f.mnuGosa.click();
    EXPECT_EQ(save_row(1), (std::array<double, 4>{10, 0, 10, 5}));
    EXPECT_EQ(save_row(2)[0], 10.002);
    // fig_line is rewritten from the corrected fig_save, so the planted 77 is replaced by 10.
    EXPECT_EQ(p.fig.fig_line(1, 1), 10);
    EXPECT_EQ(p.fig.fig_line(1, 2), 0);
    EXPECT_EQ(p.fig.proj_cnt, 3);
    EXPECT_EQ(p.fig.tmp_cnt, 3);
    EXPECT_FALSE(f.ProgressBar1.visible());
    EXPECT_EQ(f.ProgressBar1.value(), f.ProgressBar1.min());

    // Sphere mode: fig_line holds the circle records, which stay; the saved
    // lines are corrected over their own count.
    load({{0, 0, 10, 0}, {10.0004, 0.0003, 10, 5}});
    ASSERT_TRUE(p.fig.cir_tbl.append({2, 3, 4, 0, 0, 2}));
    f.globe.set_value(1);
    ASSERT_EQ(p.fig.proj_cnt, 1);
    f.BtnGosa.click();
    EXPECT_EQ(save_row(1), (std::array<double, 4>{10, 0, 10, 5}));
    // In sphere mode row 0 of fig_line still holds the circle record {2,3,...,2}, while only
    // fig_save was corrected.
    EXPECT_EQ(p.fig.fig_line(0, 0), 2);
    EXPECT_EQ(p.fig.fig_line(0, 1), 3);
    EXPECT_EQ(p.fig.fig_line(0, 5), 2);
    EXPECT_EQ(p.fig.proj_cnt, 1);
    f.globe.set_value(0);  // the corrected lines come back
    EXPECT_EQ(p.fig.fig_line(1, 1), 10);
}

TEST_F(MenusTest, CorrectionInThreeViewModeWorksViewByView) {
    ThreeViewTables& t = p.three;
    ASSERT_TRUE(t.v3_line[1].append({0, 0, 0, 10, 0}));
    ASSERT_TRUE(t.v3_line[1].append({0, 10.0004, 0, 10, 5}));
    // This point lies within 0.0002 of view 1's point (10,0), yet it stays as it is because
    // joining happens only inside a view.
    ASSERT_TRUE(t.v3_line[3].append({0, 10.0002, 0, 20, 0}));  // near view 1, but another view
    // This point is 0.0001 away from (20,0), the end of view 3's row 0, so it becomes 20.
    ASSERT_TRUE(t.v3_line[3].append({0, 20.0001, 0, 20, 9}));
    t.view3_kind = 1;
    p.fig.proj_cnt = 2;
    f.BtnGosa.click();
    EXPECT_EQ(t.v3_line[1](1, 1), 10);
    EXPECT_EQ(t.v3_line[3](0, 1), 10.0002);
    EXPECT_EQ(t.v3_line[3](1, 1), 20);
    EXPECT_FALSE(f.ProgressBar1.visible());
    EXPECT_NE(t.view3_kind, 0);
}

TEST_F(MenusTest, CleanUpReportsTheRepeatsInTheHint) {
    FigTable& l0 = p.fig.fix_dat[0];
    // Three identical lines at y = 0 and one at y = 5. Two of the repeats are deleted, which
    // leaves 2 lines and a hint reporting 2.
    for (const double y : {0.0, 0.0, 5.0, 0.0}) ASSERT_TRUE(l0.append({0, 0, y, 10, y, 0, 15}));
    f.BtnClean.click();
    EXPECT_EQ(f.hintbox.text(), "重なった図形は、2 本削除されました。");
    EXPECT_EQ(p.fig.fix_cnt[0], 2);
    EXPECT_EQ(f.mouse_pointer(), forms::MousePointer::Default);
    // A second clean-up finds nothing left to delete and reports 0.
    f.mnuClean.click();
    EXPECT_EQ(f.hintbox.text(), "重なった図形は、0 本削除されました。");
}

TEST_F(MenusTest, CentreMarksAndPlanViewReachThePerspectiveParts) {
    std::vector<std::string> calls;
    f.menu_hooks.Pers_make_dxf3D = [&] { calls.push_back("wire"); };
    f.menu_hooks.Culc_Pers_for_Form1 = [&] { calls.push_back("proj"); };
    f.menu_hooks.PlanView = [&] {
        EXPECT_TRUE(fs::exists(mnu()));
        calls.push_back("plan");
    };
    // Outside perspective mode the tick only sets cen_pt_show; no perspective hook runs.
    f.CenterLCheck.set_value(1);  // outside perspective: the face box rebuilds
    EXPECT_EQ(p.mode.cen_pt_show, 1);
    EXPECT_TRUE(calls.empty());

    p.pers.pers_mode = 1;
    p.pers.pers_other_dirty = 0;
    f.CenterLCheck.set_value(0);
    EXPECT_EQ(p.mode.cen_pt_show, 0);
    // In perspective mode the flag is set and then cleared again by the redraw, so it reads 0
    // afterwards.
    EXPECT_EQ(p.pers.pers_other_dirty, 0);  // marked, then rebuilt by the perspective redraw
    fs::remove(mnu());
    // Command5 rebuilds the 3D wire figure, projects it and then calls the plan view, in that
    // order; by the time the plan view runs, the menu file has been written again.
    f.Command5.click();
    EXPECT_EQ(calls, (std::vector<std::string>{"wire", "proj", "plan"}));
}

}  // namespace
}  // namespace lmx
