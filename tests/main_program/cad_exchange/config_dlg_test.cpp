#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/cad_exchange/illust_draw.h"
#include "main_program/projection/geometry.h"
#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/text.h"
#include "tests/support/other_user.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;

const std::string kAngleSum = "基準角度 XY の和が９０度を超えてはいけません。";
const std::string kAngleRange = "基準角度 XY は、０より大きく９０未満の値を入力してください。";
const std::string kAngleMissing = "基準角度を入れてください。";
const std::string kCount = "直線補完の分割数には、４以上の整数を入力してください";
const std::string kCountOver = "直線補完の分割数には、３２７６７以下の整数を入力してください";
const std::string kArcAngle = "直線補完の円弧の中心角は、０以上３６０未満の角度を入力";
const std::string kOver100 = "一般的には、直線補完で１００以上の値はお勧めできません。ご注意下さい。";
const std::string kDiffer = "一般的には、直線補完での２つの分割数が異なることはお勧めできません。ご注意下さい。";
const std::string kArcOver100 = "円弧の直線補完で１００以上の値はお勧めできません。ご注意下さい。";
const std::string kArcCount = "円弧の分割数が無効です。\r1 以上 32767 以下の整数を指定してください。";

struct Window : DrawingWindowPort {
    explicit Window(forms::Application& a) : a(a) {}
    forms::Application& app() override { return a; }
    void tick_dlayer(int) override {}
    void set_Label3(const std::string& caption) override { label3 = caption; }
    void Wrt_MenuDefault() override { ++menu_writes; }
    forms::Application& a;
    std::string label3 = "基準軸の角度 Y=30 X=30";
    int menu_writes = 0;
};

std::vector<std::string> lines_of(const fs::path& p) {
    std::string utf8;
    EXPECT_TRUE(text::read_text_file(p, utf8)) << p;
    return text::split_lines(utf8);
}

class ConfigDlgTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lmx_config_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        prog->link.app_dir = dir.string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opens the dialog, lets `edit` work it, presses OK with the messages
    // expected; true when the dialog closed.
    template <class Edit>
    bool ok_with(Edit edit, const std::vector<std::pair<std::string, MsgIcon>>& messages,
                 const std::vector<std::string>& at_load = {}) {
        for (const std::string& m : at_load) app.script().expect(m);
        dlg.load();
        edit();
        const std::size_t before = app.script().log().size();
        for (const auto& m : messages) app.script().expect(m.first);
        dlg.ok.click();
        EXPECT_EQ(app.script().pending(), 0);
        const auto& log = app.script().log();
        for (std::size_t i = 0; i < messages.size() && before + i < log.size(); ++i)
            EXPECT_EQ(log[before + i].message.icon, messages[i].second) << messages[i].first;
        return !dlg.loaded();
    }
    // Every setting the dialog edits is as it was.
    void expect_settings(const MenuSettings& before) const {
        const MenuSettings& s = prog->settings;
        EXPECT_EQ(s.snap_tol, before.snap_tol);
        EXPECT_EQ(s.isom_tol, before.isom_tol);
        EXPECT_EQ(s.hide_ext_off, before.hide_ext_off);
        EXPECT_EQ(s.file_io_std, before.file_io_std);
        EXPECT_EQ(s.cir_div, before.cir_div);
        EXPECT_EQ(s.dev_tyuu_num, before.dev_tyuu_num);
        EXPECT_EQ(s.arc_dev_on, before.arc_dev_on);
        EXPECT_EQ(s.arc_dev_num, before.arc_dev_num);
        EXPECT_EQ(s.lim_ang, before.lim_ang);
        EXPECT_EQ(s.lim_rad, before.lim_rad);
        EXPECT_EQ(s.lim_len, before.lim_len);
        EXPECT_EQ(s.org_ang_no, before.org_ang_no);
        EXPECT_EQ(s.cen_pt_size, before.cen_pt_size);
        EXPECT_EQ(s.center_add, before.center_add);
    }
    void user_angles(const std::string& x, const std::string& y) {
        dlg.orijinal_angle(5).set_value(true);
        dlg.x_org_ang.set_text(x);
        dlg.y_org_ang.set_text(y);
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    Window win{app};
    config_dlg dlg{app, *prog, win};
    fs::path dir;
};

TEST_F(ConfigDlgTest, UserAxisAnglesAreCheckedInOrder) {
    struct Case {
        std::string x, y, refusal;
    };
    const Case cases[] = {
        {"45", "45", kAngleSum},  {"0", "30", kAngleRange}, {"90", "30", kAngleRange},
        {"30", "-5", kAngleRange}, {"abc", "30", kAngleMissing},
        // An angle the settings file's digits would keep as 90.
        {"1e-300", "89.99999999999999", kAngleRange + "\r（90 として判断しました）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + "/" + c.y);
        EXPECT_FALSE(ok_with([&] { user_angles(c.x, c.y); }, {{c.refusal, MsgIcon::Critical}}));
        EXPECT_EQ(prog->axis.org_ang_x, 30);  // nothing stored
        EXPECT_EQ(prog->settings.org_ang_no, 0);
    }
    EXPECT_EQ(win.menu_writes, 0);

    EXPECT_TRUE(ok_with([&] { user_angles("44.9", "45"); }, {}));
    EXPECT_EQ(win.label3, "基準軸の角度 Y=45 X=44");
    EXPECT_EQ(prog->settings.org_ang_no, 5);
    EXPECT_EQ(prog->axis.org_ang_x, 44.9);
    EXPECT_EQ(prog->axis.org_ang_y, 45);
    EXPECT_DOUBLE_EQ(prog->axis.ang_x, deg2rad(44.9));
    EXPECT_DOUBLE_EQ(prog->axis.ang_y, -deg2rad(45));
    EXPECT_EQ(win.menu_writes, 1);

    // A preset disables the angle boxes and needs no angle check.
    EXPECT_TRUE(ok_with(
        [&] {
            dlg.orijinal_angle(3).set_value(true);
            EXPECT_FALSE(dlg.x_org_ang.enabled());
            EXPECT_EQ(dlg.x_org_ang.text(), "40");
            dlg.x_org_ang.set_text("abc");
        },
        {}));
    EXPECT_EQ(win.label3, "基準軸の角度 Y=10 X=40");
    EXPECT_EQ(prog->settings.org_ang_no, 3);

    dlg.load();  // the stored preset is selected again, and its angles shown
    EXPECT_TRUE(dlg.orijinal_angle(3).value());
    EXPECT_EQ(dlg.y_org_ang.text(), "10");
    EXPECT_FALSE(dlg.Label2.enabled());
    dlg.cansel.click();
}

TEST_F(ConfigDlgTest, ChordCountsAreCheckedAndWarnedAbout) {
    struct Case {
        std::string dev, dev_tyuu;
        std::vector<std::pair<std::string, MsgIcon>> messages;
        bool accepted;
        int cir_div, dev_tyuu_num;
    };
    const Case cases[] = {
        {"3.5", "36", {{kCount, MsgIcon::Critical}}, false, 36, 36},
        {"36", "2", {{kCount, MsgIcon::Critical}}, false, 36, 36},
        // Past what the setting holds: the message names the upper limit.
        {"40000", "36", {{kCountOver, MsgIcon::Critical}}, false, 36, 36},
        {"36", "32768", {{kCountOver, MsgIcon::Critical}}, false, 36, 36},
        // What is stored is what the boxes show: a count that is no whole
        // number, or no number, is refused too.
        {"4.7", "4", {{kCount, MsgIcon::Critical}}, false, 36, 36},
        {"36", "36.9", {{kCount, MsgIcon::Critical}}, false, 36, 36},
        {"100", "36", {{kOver100, MsgIcon::Information}}, true, 100, 36},
        {"36", "32", {{kDiffer, MsgIcon::Information}}, true, 36, 32},
        {"36", "abc", {{kCount, MsgIcon::Critical}}, false, 36, 32},
        {"32767", "32767", {{kOver100, MsgIcon::Information}}, true, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dev + "/" + c.dev_tyuu);
        const bool closed = ok_with(
            [&] {
                dlg.dev.set_text(c.dev);
                dlg.dev_tyuu.set_text(c.dev_tyuu);
            },
            c.messages);
        EXPECT_EQ(closed, c.accepted);
        if (!closed) dlg.cansel.click();
        EXPECT_EQ(prog->settings.cir_div, c.cir_div);
        EXPECT_EQ(prog->settings.dev_tyuu_num, c.dev_tyuu_num);
    }
}

TEST_F(ConfigDlgTest, ArcRuleValues) {
    struct Case {
        bool ticked;
        std::string count, angle;
        std::vector<std::pair<std::string, MsgIcon>> messages;
        bool accepted;
        int arc_num;
        double lim_ang;
    };
    const Case cases[] = {
        {true, "12", "360", {{kArcAngle, MsgIcon::Critical}}, false, 12, 45},
        {true, "12", "-1", {{kArcAngle, MsgIcon::Critical}}, false, 12, 45},
        {true, "2.5", "0", {{kArcCount, MsgIcon::Critical}}, false, 12, 45},
        {true, "0", "30", {{kArcCount, MsgIcon::Critical}}, false, 12, 45},
        {true, "-3", "30", {{kArcCount, MsgIcon::Critical}}, false, 12, 45},
        {true, "2", "0", {}, true, 2, 0},
        {true, "150", "30", {{kArcOver100, MsgIcon::Information}}, true, 150, 30},
        {false, "150", "360", {}, true, 150, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count + "/" + c.angle);
        const bool closed = ok_with(
            [&] {
                dlg.ArcDevChk.set_value(1);
                dlg.ArcDevTxt.set_text(c.count);
                dlg.LimAngTxt.set_text(c.angle);
                dlg.LimRadTxt.set_text("50");
                dlg.ArcDevChk.set_value(c.ticked ? 1 : 0);
            },
            c.messages);
        EXPECT_EQ(closed, c.accepted);
        if (!closed) dlg.cansel.click();
        EXPECT_EQ(prog->settings.arc_dev_num, c.arc_num);
        EXPECT_EQ(prog->settings.lim_ang, c.lim_ang);
    }
    EXPECT_EQ(prog->settings.arc_dev_on, 0);
    EXPECT_EQ(prog->settings.lim_rad, 50);

    // The rule off: the boxes are disabled and keep their design texts.
    dlg.load();
    EXPECT_EQ(dlg.ArcDevChk.value(), 0);
    EXPECT_FALSE(dlg.ArcDevTxt.enabled());
    EXPECT_FALSE(dlg.LimLbl3.enabled());
    EXPECT_EQ(dlg.ArcDevTxt.text(), "12");
    dlg.cansel.click();
}

// The first opening with the rule off: ticking it and OK store what the
// boxes show, radius and length included.
TEST_F(ConfigDlgTest, TickingTheArcRuleStoresWhatTheBoxesShow) {
    prog->settings.arc_dev_on = 0;
    prog->settings.lim_rad = 7;
    prog->settings.lim_len = 7;
    EXPECT_TRUE(ok_with(
        [&] {
            dlg.ArcDevChk.set_value(1);
            EXPECT_EQ(dlg.LimRadTxt.text(), "100");
            EXPECT_EQ(dlg.LimLenTxt.text(), "10");
        },
        {}));
    const MenuSettings& s = prog->settings;
    EXPECT_EQ(s.arc_dev_on, 1);
    EXPECT_EQ(s.arc_dev_num, 12);
    EXPECT_EQ(s.lim_ang, 45);
    EXPECT_EQ(s.lim_rad, 100);
    EXPECT_EQ(s.lim_len, 10);
}

// Every value box at OK: a text that is not, as a whole, a number in the
// range of its value is refused with a message naming the box and the
// range, the box focused, nothing stored; typed key by key, a box whose
// prefix was a number ("1e40" on the way to "1e400") stores nothing either.
TEST_F(ConfigDlgTest, EveryBoxIsTakenAsItShowsOrRefused) {
    const std::string snap = "強制補正する最小サイズが無効です。\r0 より大きく 1E+15 以下の値を指定してください。";
    const std::string isom =
        "三面図間で同一とする座標誤差範囲が無効です。\r0 より大きく 1E+15 以下の値を指定してください。";
    const std::string radius = "円弧の半径が無効です。\r0 以上 1E+15 以下の値を指定してください。";
    const std::string length = "円弧長が無効です。\r0 以上 1E+15 以下の値を指定してください。";
    struct Case {
        forms::TextBox config_dlg::*box;
        std::string text, refusal;
    };
    const Case cases[] = {
        {&config_dlg::Text1, "1e400", snap},          {&config_dlg::Text1, "-5", snap},
        {&config_dlg::Text1, "abc", snap},            {&config_dlg::Text1, "1e40", snap},
        {&config_dlg::TxtIsomGosa, "0", isom},        {&config_dlg::TxtIsomGosa, "1e400", isom},
        {&config_dlg::LimRadTxt, "1e400", radius},    {&config_dlg::LimRadTxt, "-5", radius},
        {&config_dlg::LimLenTxt, "abc", length},      {&config_dlg::ArcDevTxt, "1e400", kArcCount},
        {&config_dlg::LimAngTxt, "abc", kArcAngle},   {&config_dlg::dev, "1e400", kCount},
        {&config_dlg::dev_tyuu, "-5", kCount},
        // Texts at the bounds, judged at the 15 digits the file keeps; the
        // refusal names the number judged where the text reads otherwise.
        {&config_dlg::Text1, "1.7976931348623157e308", snap}, {&config_dlg::Text1, "-0", snap},
        {&config_dlg::Text1, "－１２", snap},              {&config_dlg::Text1, " ", snap},
        {&config_dlg::LimAngTxt, "359.9999999999999", kArcAngle + "\r（360 として判断しました）"},
        // Read as 0 already: refused as not above 0, and the note says so.
        {&config_dlg::Text1, "1e-400", snap + "\r（0 として判断しました）"},
    };
    const MenuSettings before = prog->settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        forms::TextBox& box = dlg.*c.box;
        EXPECT_FALSE(ok_with(
            [&] {
                dlg.show();
                box.set_text("");
                for (const char ch : c.text) box.set_text(box.text() + ch);  // key by key
            },
            {{c.refusal, MsgIcon::Critical}}));
        EXPECT_TRUE(box.has_focus());
        dlg.cansel.click();
        expect_settings(before);
    }
    EXPECT_EQ(win.menu_writes, 0);

    // The boxes as they show, stored exactly.
    EXPECT_TRUE(ok_with(
        [&] {
            dlg.Text1.set_text("1E+15");
            dlg.TxtIsomGosa.set_text(" 0.25 ");
            dlg.LimRadTxt.set_text("0");
            dlg.LimLenTxt.set_text("1E+15");
            dlg.LimRadTxt.set_text("１２．５");  // full-width, as an input method types it
        },
        {}));
    EXPECT_EQ(prog->settings.snap_tol, 1e15);
    EXPECT_EQ(prog->settings.isom_tol, 0.25);
    EXPECT_EQ(prog->settings.lim_rad, 12.5);
    EXPECT_EQ(prog->settings.lim_len, 1e15);
}

TEST_F(ConfigDlgTest, CancelLeavesEverySettingAsItWas) {
    const MenuSettings before = prog->settings;
    dlg.load();
    EXPECT_EQ(dlg.Text1.text(), "0.001");
    dlg.Text1.set_text("0");  // not above 0: ignored
    EXPECT_EQ(prog->settings.snap_tol, 0.001);
    dlg.Text1.set_text("-1");
    EXPECT_EQ(prog->settings.snap_tol, 0.001);
    dlg.Text1.set_text("0.5");  // stored at once
    EXPECT_EQ(prog->settings.snap_tol, 0.5);
    dlg.TxtIsomGosa.set_text("0.25");
    dlg.ChkHideExt.set_value(1);
    dlg.ChkFileIO.set_value(1);
    EXPECT_EQ(prog->settings.file_io_std, 1);
    user_angles("20", "20");
    dlg.dev.set_text("48");
    dlg.ArcDevChk.set_value(0);
    dlg.Option1(2).set_value(true);
    dlg.OptCenterAdd(1).set_value(true);
    dlg.cansel.click();

    EXPECT_FALSE(dlg.loaded());
    expect_settings(before);
    const MenuSettings& s = prog->settings;
    EXPECT_EQ(prog->axis.org_ang_x, 30);
    EXPECT_EQ(win.menu_writes, 0);
    EXPECT_EQ(win.label3, "基準軸の角度 Y=30 X=30");
    EXPECT_FALSE(fs::exists(dir / "LMX_Ill.ini"));
    EXPECT_TRUE(app.script().log().empty());

    // OK stores them all.
    EXPECT_TRUE(ok_with(
        [&] {
            dlg.Text1.set_text("0.5");
            dlg.ChkFileIO.set_value(1);
            dlg.Option1(2).set_value(true);
            dlg.OptCenterAdd(1).set_value(true);
        },
        {}));
    EXPECT_EQ(s.snap_tol, 0.5);
    EXPECT_EQ(s.file_io_std, 1);
    EXPECT_EQ(s.cen_pt_size, 2);
    EXPECT_EQ(s.center_add, 1);

    // Escape is "ｷｬﾝｾﾙ".
    const MenuSettings kept = s;
    dlg.show();
    dlg.Text1.set_text("0.75");
    dlg.press_key(forms::kKeyEscape);
    EXPECT_FALSE(dlg.loaded());
    expect_settings(kept);
}

TEST_F(ConfigDlgTest, IllustratorModuleListFile) {
    // No file: only "使用しない", selected; OK writes position 0.
    EXPECT_TRUE(ok_with([&] {
        EXPECT_EQ(dlg.combIllust.items(), std::vector<std::string>{"使用しない"});
        EXPECT_EQ(dlg.combIllust.list_index(), 0);
    }, {}));
    EXPECT_EQ(lines_of(dir / "LMX_Ill.ini"), (std::vector<std::string>{"0", "0"}));
    fs::remove(dir / "LMX_Ill.ini");

    // The file as installed, in other letter case: its row 2 is chosen.
    const fs::path installed = dir / "LMX_Ill.INI";
    ASSERT_TRUE(text::write_text_file(
        installed, "2\n2\n\"Illustrator 10\",\"fennick10.Exe\"\n\"Illustrator CS\",\"fennick11.Exe\"\n"));
    EXPECT_TRUE(ok_with([&] { EXPECT_EQ(dlg.combIllust.list_index(), 2); }, {}));
    EXPECT_EQ(dlg.illust_name, "Illustrator CS");
    EXPECT_EQ(dlg.illust_exe, "fennick11.Exe");
    EXPECT_EQ(lines_of(installed),
              (std::vector<std::string>{"2", "2", "\"Illustrator 10\",\"fennick10.Exe\"",
                                        "\"Illustrator CS\",\"fennick11.Exe\""}));
    EXPECT_FALSE(fs::exists(dir / "LMX_Ill.ini"));  // one file, whatever the case

    // A position beyond the rows: nothing selected; OK stores no module and -1.
    ASSERT_TRUE(text::write_text_file(installed, "5\n5\n\"Illustrator 10\",\"fennick10.Exe\"\n"));
    EXPECT_TRUE(ok_with([&] {
        EXPECT_EQ(dlg.combIllust.list_count(), 2);
        EXPECT_EQ(dlg.combIllust.list_index(), -1);
    }, {}));
    EXPECT_EQ(dlg.illust_name, "");
    EXPECT_EQ(lines_of(installed)[0], "-1");
    EXPECT_EQ(lines_of(installed)[1], "-1");

    // A file that cannot be read is named and kept; the dialog goes on
    // without modules.
    const std::string bad = "1\r\n1\r\n\"Illustrator \x81\x20\",\"fennick10.Exe\"\r\n";
    ASSERT_TRUE(text::write_bytes_atomic(installed, bad));
    EXPECT_TRUE(ok_with([&] { EXPECT_EQ(dlg.combIllust.items(), std::vector<std::string>{"使用しない"}); },
                        {}, {text::unreadable_file_message(installed, text::ReadFault::not_cp932)}));
    std::string now;
    ASSERT_TRUE(text::read_bytes(installed, now));
    EXPECT_EQ(now, bad);
}

// With a work folder of the user's own beside the program folder the choice
// is kept there and read from there first; the installed list stays as it
// is. A choice that cannot be written is said to be lost.
TEST_F(ConfigDlgTest, TheModuleChoiceIsKeptInTheUsersWorkFolder) {
    const fs::path work = dir / "work";
    fs::create_directories(work);
    prog->link.work_dir = work.string() + "/";
    const fs::path installed = dir / "LMX_Ill.INI";
    const std::string rows = "0\n0\n\"Illustrator 10\",\"fennick10.Exe\"\n\"Illustrator CS\",\"fennick11.Exe\"\n";
    ASSERT_TRUE(text::write_text_file(installed, rows));
    std::string before;
    ASSERT_TRUE(text::read_bytes(installed, before));

    EXPECT_TRUE(ok_with([&] {
        EXPECT_EQ(dlg.combIllust.list_index(), 0);
        dlg.combIllust.set_list_index(2);
    }, {}));
    std::string after;
    ASSERT_TRUE(text::read_bytes(installed, after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(lines_of(work / "LMX_Ill.ini"),
              (std::vector<std::string>{"2", "2", "\"Illustrator 10\",\"fennick10.Exe\"",
                                        "\"Illustrator CS\",\"fennick11.Exe\""}));
    EXPECT_EQ(illust_list_file(prog->link), work / "LMX_Ill.ini");
    EXPECT_EQ(chosen_illust_module(read_illust_list(illust_list_file(prog->link))).illust_exe, "fennick11.Exe");
    EXPECT_TRUE(ok_with([&] { EXPECT_EQ(dlg.combIllust.list_index(), 2); }, {}));

    // A work folder the file cannot be written into.
    fs::remove_all(work);
    std::ofstream(work) << "not a folder";
    const fs::path lost = work / "LMX_Ill.ini";
    dlg.load();
    EXPECT_EQ(dlg.combIllust.list_index(), 0);  // the installed list again
    dlg.combIllust.set_list_index(1);
    app.script().answer(forms::MsgResult::Ok);
    dlg.ok.click();
    EXPECT_EQ(app.script().pending(), 0);
    ASSERT_NE(app.script().last_message(), nullptr);
    const std::string said = app.script().last_message()->text;
    EXPECT_TRUE(said.starts_with(text::unwritable_file_message(lost) + "\r\n")) << said;  // and the reason
    EXPECT_TRUE(said.ends_with(kIllustNotKeptMsg)) << said;
}

// In a program folder others can write, a module list another user put
// there is not taken: no module of his choosing is listed or started, and
// the list is named as not read.
TEST_F(ConfigDlgTest, AModuleListAnotherUserPutInTheProgramFolderIsNotTaken) {
    if (!test_support::can_switch_users()) GTEST_SKIP() << "handing files to another user needs root";
    const fs::path work = dir / "work";
    fs::create_directories(work);
    prog->link.work_dir = work.string() + "/";
    const fs::path installed = dir / "LMX_Ill.INI";
    ASSERT_TRUE(text::write_text_file(installed, "1\n1\n\"Illustrator CS\",\"fennick11.Exe\"\n"));
    ASSERT_TRUE(test_support::give_to(installed, test_support::kOtherUser, 0644));
    ::chmod(dir.c_str(), 0777);
    text::ReadFault fault = text::ReadFault::none;
    fs::path file;
    const IllustList list = read_illust_settings(prog->link, &fault, &file);
    EXPECT_EQ(list.illust_cnt, 0);
    EXPECT_EQ(chosen_illust_module(list).illust_exe, "");
    EXPECT_EQ(fault, text::ReadFault::denied);
    EXPECT_EQ(file, installed);
}

// A copy of the user's written while no module was installed hides none
// installed later: the rows come from the installed file, the choice from
// the user's copy.
TEST_F(ConfigDlgTest, ModulesInstalledAfterTheUsersCopyAreListed) {
    const fs::path work = dir / "work";
    fs::create_directories(work);
    prog->link.work_dir = work.string() + "/";
    EXPECT_TRUE(ok_with([] {}, {}));
    EXPECT_EQ(lines_of(work / "LMX_Ill.ini"), (std::vector<std::string>{"0", "0"}));

    ASSERT_TRUE(text::write_text_file(
        dir / "LMX_Ill.INI", "1\n1\n\"Illustrator 10\",\"fennick10.Exe\"\n\"Illustrator CS\",\"fennick11.Exe\"\n"));
    EXPECT_TRUE(ok_with([&] {
        EXPECT_EQ(dlg.combIllust.items(),
                  (std::vector<std::string>{"使用しない", "Illustrator 10", "Illustrator CS"}));
        EXPECT_EQ(dlg.combIllust.list_index(), 0);  // the user's choice
        dlg.combIllust.set_list_index(2);
    }, {}));
    EXPECT_EQ(dlg.illust_exe, "fennick11.Exe");
    EXPECT_EQ(lines_of(work / "LMX_Ill.ini")[1], "2");
    EXPECT_EQ(lines_of(dir / "LMX_Ill.INI")[1], "1");
}

// A copy the user made read-only keeps its choice: OK says so with the reason.
TEST_F(ConfigDlgTest, AReadOnlyModuleFileIsKeptAndSaid) {
    const fs::path installed = dir / "LMX_Ill.INI";
    ASSERT_TRUE(text::write_text_file(installed, "0\n0\n\"Illustrator 10\",\"fennick10.Exe\"\n"));
    std::string before;
    ASSERT_TRUE(text::read_bytes(installed, before));
    fs::permissions(installed, fs::perms::owner_read);
    EXPECT_TRUE(ok_with([&] { dlg.combIllust.set_list_index(1); },
                        {{text::unwritable_file_message(installed, installed.string() + ": 読み取り専用のファイルです。") +
                              "\r\n" + kIllustNotKeptMsg,
                          MsgIcon::Exclamation}}));
    std::string after;
    ASSERT_TRUE(text::read_bytes(installed, after));
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace lmx
