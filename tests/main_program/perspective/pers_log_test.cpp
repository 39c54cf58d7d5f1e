/*
 * Tests the perspective setting log. `pers_log_write_file` and `pers_log_read_file` keep a header
 * line, a comment line and six values, and write them with CRLF endings. The `FilePers` dialog
 * opens logs in mode 0 and saves them in mode 1. A `ScriptedPrompter` drives its message boxes:
 * `expect` queues the text due next and the answer to give, and `pending` counts what was never
 * shown. Each test works in a fresh folder of its own, which the dialog lists.
 */
#include "main_program/perspective/pers_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/projection/geometry.h"
#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/text.h"
#include "tests/support/big_file.h"
#include "tests/support/other_user.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;
using forms::MsgResult;

// The folder name carries the process id and the test name, so runs of other tests or processes do
// not meet. It is emptied before each test and removed after it.
struct PersLog : testing::Test {
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lmx_perslog_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trailing slash lets the tests join file names straight onto `folder`, as every call
        // below does.
        folder = dir.string() + "/";
        prog->xchg.dlg_dir = folder;
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& utf8) {
        ASSERT_TRUE(text::write_text_file(dir / name, utf8));
    }
    void set_values(double a, double b, double c, double d, double e, double f) {
        PersState& s = prog->pers;
        s.pers_rot = a, s.pers_dist = b, s.pers_side = c, s.pers_height = d, s.pers_view_ang = e,
        s.pers_target = f;
    }
    // The mode is stored in `xchg.dlg_mode` before the dialog is made and loaded. The captions
    // checked below show that 0 opens and 1 saves.
    std::unique_ptr<FilePers> dialog(int mode) {
        prog->xchg.dlg_mode = static_cast<std::int16_t>(mode);
        auto d = std::make_unique<FilePers>(app, *prog);
        d->load();
        return d;
    }
    // The test stops if the name is not listed, so it never selects another entry by mistake.
    // Selecting an entry by its index is what previews it.
    static void click(FilePers& d, const std::string& name) {
        const auto& items = d.File1.items();
        const auto it = std::find(items.begin(), items.end(), name);
        ASSERT_NE(it, items.end()) << name;
        d.File1.set_list_index(static_cast<int>(it - items.begin()));
    }
    forms::ScriptedPrompter& script() { return app.script(); }

    // `s` binds into `*prog`, so `prog` has to be declared, and so built, before it.
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    PersState& s = prog->pers;
    forms::Application app{"Lumarex6"};
    fs::path dir;
    std::string folder;
};

TEST_F(PersLog, RoundTripAndFileForm) {
    set_values(30, 150.5, -12, 80, 25, 0.001);
    ASSERT_TRUE(pers_log_write_file(folder + "a.lxg", s, "居間"));
    std::string text;
    ASSERT_TRUE(text::read_text_file(dir / "a.lxg", text));
    // The log is header, comment, then rotation, distance, side, height, sight angle and target,
    // one per line. A value that is not negative gets a leading space, a negative one its minus,
    // and 0.001 is written as ".001".
    EXPECT_EQ(text, "LUMAREX Ver5 PersSetting Data\r\n居間\r\n 30\r\n 150.5\r\n-12\r\n 80\r\n 25\r\n .001\r\n");
    set_values(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(pers_log_read_file(folder + "a.lxg", s), PersLogRead::ok);
    EXPECT_EQ(s.pers_dist, 150.5);
    EXPECT_EQ(s.pers_side, -12);
    EXPECT_EQ(s.pers_target, 0.001);
    // Reading also fills the radian copies of the rotation and the sight angle.
    EXPECT_DOUBLE_EQ(s.pers_rot_r, deg2rad(30));
    EXPECT_DOUBLE_EQ(s.pers_view_ang_r, deg2rad(25));
}

TEST_F(PersLog, RecordsAndBadFiles) {
    const std::string rec1 = "LUMAREX Ver5 PersSetting Data\nx\n1\n2\n3\n4\n5\n6\n";
    const std::string rec2 = "LUMAREX Ver5 PersSetting Data\ny\n 10 \n20\n30\n40\n50\n60\n";
    write("two.lxg", rec1 + rec2);
    // The file holds two whole records back to back, one with spaces around a value; the second
    // one's values are the ones kept.
    EXPECT_EQ(pers_log_read_file(folder + "two.lxg", s), PersLogRead::ok);
    EXPECT_EQ(s.pers_rot, 10);  // the last record wins
    EXPECT_EQ(s.pers_target, 60);
    // An empty line after the values starts a record that is not one; the
    // values stay taken.
    write("tail.lxg", rec1 + "\n");
    EXPECT_EQ(pers_log_read_file(folder + "tail.lxg", s), PersLogRead::not_log);
    EXPECT_EQ(s.pers_target, 6);
    write("short.lxg", "LUMAREX Ver5 PersSetting Data\nz\n7\nabc\n");
    // "abc" follows the "7" and the file ends after it. The read reports a short record, and the
    // values from `tail.lxg` stay.
    EXPECT_EQ(pers_log_read_file(folder + "short.lxg", s), PersLogRead::short_record);
    EXPECT_EQ(s.pers_rot, 1);  // a record that cannot be read changes nothing
    EXPECT_EQ(s.pers_dist, 2);
    // A file that does not exist is reported as unreadable.
    EXPECT_EQ(pers_log_read_file(folder + "none.lxg", s), PersLogRead::unreadable);
    // A value beyond what a drawing holds is taken as its default, and said.
    write("far.lxg", "LUMAREX Ver5 PersSetting Data\nw\n1E+300\n2\n3\n-1E+16\n5\n6\n");
    std::string why;
    EXPECT_EQ(pers_log_read_file(folder + "far.lxg", s, &why), PersLogRead::ok);
    EXPECT_EQ(why, value_beyond_limit_text(folder + "far.lxg", 3, "1E+300") + "\r\n既定値 45 を使います。\r\n" +
                       value_beyond_limit_text(folder + "far.lxg", 6, "-1E+16") + "\r\n既定値 100 を使います。");
    EXPECT_EQ(s.pers_rot, 45);
    EXPECT_EQ(s.pers_height, 100);
    EXPECT_EQ(s.pers_side, 3);
    EXPECT_DOUBLE_EQ(s.pers_rot_r, deg2rad(45));
    // So is a sight angle the dialog refuses: straight up or down and beyond.
    // A number is judged at the 15 digits the dialog and the log keep.
    for (const char* tilt : {"90", "-90", "180", "89.99999999999999", "-89.99999999999999"}) {
        write("down.lxg", std::string("LUMAREX Ver5 PersSetting Data\nw\n1\n2\n3\n4\n") + tilt + "\n6\n");
        EXPECT_EQ(pers_log_read_file(folder + "down.lxg", s), PersLogRead::ok);
        // Each refused sight angle becomes the default 20, while the other values of the record,
        // such as the height 4, are taken as written.
        EXPECT_EQ(s.pers_view_ang, 20) << tilt;
        EXPECT_DOUBLE_EQ(s.pers_view_ang_r, deg2rad(20));
        EXPECT_EQ(s.pers_height, 4);
    }
}

// "開く" on a log that cannot be read (a number that is none, cut short,
// too large, not readable, gone) names the file and the reason; the dialog
// stays open and the values are as they were.
TEST_F(PersLog, OpenSaysWhyALogCannotBeRead) {
    write("word.lxg", "LUMAREX Ver5 PersSetting Data\nc\n 1\n 2\nabc\n 4\n 5\n 6\n");
    write("cut.lxg", "LUMAREX Ver5 PersSetting Data\nc\n 1\n 2\n");
    ASSERT_TRUE(test_support::make_sparse_file(folder + "huge.lxg", test_support::kHugeFileSize,
                                               "LUMAREX Ver5 PersSetting Data\r\nc\r\n 1\r\n"));
    write("locked.lxg", "LUMAREX Ver5 PersSetting Data\nc\n 1\n 2\n 3\n 4\n 5\n 6\n");
    ASSERT_TRUE(test_support::make_unreadable(dir / "locked.lxg"));
    write("gone.lxg", "LUMAREX Ver5 PersSetting Data\nc\n 1\n 2\n 3\n 4\n 5\n 6\n");
    const std::pair<std::string, std::string> cases[] = {
        {"word.lxg", folder + "word.lxg の 5 行目が数値ではありません：abc"},
        {"cut.lxg", "ファイルが途中で終わっています：" + folder + "cut.lxg の 5 行目"},
        {"huge.lxg", "ファイルを読み込めません：" + folder + "huge.lxg\r\nファイルが大きすぎます。"},
        {"locked.lxg", "ファイルを読み込めません：" + folder + "locked.lxg\r\n読み取りの許可がありません。"},
        {"gone.lxg", "ファイルを読み込めません：" + folder + "gone.lxg\r\nファイルがありません。"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        // Every value is set to 9 before each case, so any value the failed open took would show.
        set_values(9, 9, 9, 9, 9, 9);
        auto d = dialog(0);
        click(*d, name);  // the preview shows nothing
        if (name == "gone.lxg") {
            set_values(9, 9, 9, 9, 9, 9);  // the preview took it; then it went
            fs::remove(dir / name);
        }
        // After the click, `pending` at 0 shows the expected message was shown. The dialog stays
        // loaded and the values stay 9.
        script().expect(message);
        d->BtnOK_Click();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(script().last_message()->icon, MsgIcon::Exclamation);
        EXPECT_TRUE(d->loaded());
        EXPECT_EQ(s.pers_rot, 9);
        EXPECT_EQ(s.pers_dist, 9);
    }
}

// A log far larger than its eight lines is refused before it is read.
TEST_F(PersLog, AHugeLogIsRefusedUnread) {
    ASSERT_TRUE(test_support::make_sparse_file(folder + "huge.lxg", test_support::kHugeFileSize,
                                               "LUMAREX Ver5 PersSetting Data\r\nc\r\n 1\r\n"));
    PersLogRead got = PersLogRead::ok;
    // `bytes_read_by` counts the bytes read while the call runs. Only a little may be read from a
    // file of `kHugeFileSize`, and the result is still unreadable.
    const auto read = test_support::bytes_read_by([&] { got = pers_log_read_file(folder + "huge.lxg", s); });
    EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
    EXPECT_EQ(got, PersLogRead::unreadable);
}

TEST_F(PersLog, OpenModePreviewsTheChosenLog) {
    write("b.lxg", "LUMAREX Ver5 PersSetting Data\nM=0\n 45\n 100\n 0\n 100\n 20\n 100\n");
    write("junk.lxg", "LUMAREX data\nhello\n");
    auto d = dialog(0);
    EXPECT_EQ(d->caption(), "設定ログファイルを開く");
    EXPECT_EQ(d->BtnOK.caption(), "開く(&O)");
    EXPECT_FALSE(d->TxtFile.enabled());
    set_values(0, 0, 0, 0, 0, 0);
    click(*d, "b.lxg");
    EXPECT_EQ(d->TxtCom.text(), "コメント無し");
    EXPECT_EQ(s.pers_rot, 45);  // choosing already loads it
    // The preview puts each value on a line of its own, with an empty line between them, and the
    // two angles get "度".
    EXPECT_EQ(d->Label3.caption(),
              "回転角度 =  45 度\r\n\r\n距離     =  100\r\n\r\n横の位置 =  0\r\n\r\n高さ     =  100"
              "\r\n\r\n視線角度 =  20 度\r\n\r\nターゲット距離= 100");
    // A file whose first line is not the log header is refused with `kPersLogNotLog` as soon as it
    // is chosen.
    script().expect(kPersLogNotLog);
    click(*d, "junk.lxg");
    EXPECT_EQ(script().pending(), 0);
    d->btnCancel_Click();
    // Cancel leaves no file name behind for the caller.
    EXPECT_EQ(prog->xchg.dlg_file, "");
}

TEST_F(PersLog, SaveAppendsExtensionAndAsksBeforeOverwriting) {
    write("old.lxg", "LUMAREX Ver5 PersSetting Data\nc\n1\n2\n3\n4\n5\n6\n");
    write("alien.LXG", "something else\n");
    set_values(1, 2, 3, 4, 5, 6);
    struct Case {
        std::string typed, saved;
        std::vector<std::pair<std::string, MsgResult>> questions;
        bool written;
    };
    const std::string over = "同名のファイルがあります．上書きしてもよろしいですか？";
    const std::string alien = "元のファイルはLUMAREXのデータファイルではありません．\r\n本当に上書きしてもよろしいですか？";
    // A name with no extension is saved with ".lxg", and "alien.LXG" is kept as typed. An existing
    // file asks before it is overwritten. A file that is not a log asks a second time. A Cancel to
    // either question keeps the dialog open and the old file as it was.
    const Case cases[] = {
        {"new", "new.lxg", {}, true},
        {"old", "old.lxg", {{over, MsgResult::Cancel}}, false},
        {"old.lxg", "old.lxg", {{over, MsgResult::Ok}}, true},
        {"alien.LXG", "alien.LXG", {{over, MsgResult::Ok}, {alien, MsgResult::Cancel}}, false},
        {"alien.LXG", "alien.LXG", {{over, MsgResult::Ok}, {alien, MsgResult::Ok}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto d = dialog(1);
        EXPECT_EQ(d->caption(), "設定ログをファイルに保存する");
        d->TxtFile.set_text(c.typed);
        d->TxtCom.set_text("memo");
        for (const auto& [text, answer] : c.questions) script().expect(text, answer);
        d->BtnOK_Click();
        EXPECT_EQ(script().pending(), 0);
        // The dialog stays loaded exactly when nothing was written.
        EXPECT_EQ(d->loaded(), !c.written);
        if (c.written) {
            EXPECT_EQ(prog->xchg.dlg_file, c.saved);
            PersState back;
            // Reading the saved file back checks that the last value, the target 6, was written.
            EXPECT_EQ(pers_log_read_file(folder + c.saved, back), PersLogRead::ok);
            EXPECT_EQ(back.pers_target, 6);
        }
    }
}

// Three refusals in turn: no name, a name with path characters such as "..", and a comment with a
// line break. Each shows its own message and writes nothing.
TEST_F(PersLog, Refusals) {
    auto d = dialog(1);
    script().expect("ファイル名がありません．");
    d->BtnOK_Click();
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Exclamation);
    d->TxtFile.set_text("../up");
    script().expect("ファイル名に使用できない文字（/ \\ .. など）が含まれています．");
    d->BtnOK_Click();
    d->TxtFile.set_text("ok");
    d->TxtCom.set_text("two\nlines");
    script().expect("コメントに改行や保存できない文字が含まれています．");
    d->BtnOK_Click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_TRUE(d->loaded());
    EXPECT_FALSE(fs::exists(dir / "ok.lxg"));
}

TEST_F(PersLog, ALogThatCannotBeWrittenIsReportedAndTheDialogStays) {
    // With a folder in the file's place, both questions are answered Ok and the save itself then
    // fails.
    fs::create_directories(dir / "taken.lxg");  // a folder where the file would go
    set_values(1, 2, 3, 4, 5, 6);
    auto d = dialog(1);
    d->TxtFile.set_text("taken");
    d->TxtCom.set_text("memo");
    script().expect("同名のファイルがあります．上書きしてもよろしいですか？", MsgResult::Ok);
    script().expect("元のファイルはLUMAREXのデータファイルではありません．\r\n本当に上書きしてもよろしいですか？", MsgResult::Ok);
    script().answer(MsgResult::Ok);
    d->BtnOK_Click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Critical);
    // The file and the reason follow on lines of their own.
    const std::string said = script().last_message()->text;
    const std::string head = "ｴﾗｰ：設定ログの保存ができませんでした。\r\n" + folder + "taken.lxg\r\n";
    // The message must go on after the file line, so some reason for the failure has to follow.
    EXPECT_TRUE(said.starts_with(head) && said.size() > head.size()) << said;
    EXPECT_TRUE(d->loaded());
}

// "開く" on a log with a value the dialog does not take opens it with the
// default in its place and says which line and why.
TEST_F(PersLog, OpenSaysWhichValuesBecameTheirDefaults) {
    write("far.lxg", "LUMAREX Ver5 PersSetting Data\nw\n1\n2E+15\n3\n4\n5\n6\n");
    set_values(9, 9, 9, 9, 9, 9);
    auto d = dialog(0);
    click(*d, "far.lxg");
    script().expect(value_beyond_limit_text(folder + "far.lxg", 4, "2E+15") + "\r\n既定値 100 を使います。");
    d->BtnOK_Click();
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Exclamation);
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(s.pers_rot, 1);
    EXPECT_EQ(s.pers_dist, 100);
}

}  // namespace
}  // namespace lmx
