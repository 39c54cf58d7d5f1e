/*
 * Exercises the drawing-file chooser FileIO in its open mode (dlg_mode 0) and save mode (1), the
 * preview_view helper that frames its preview, the open command that feeds the chosen file into
 * the drawing, and the folder the first dialogs start in. Each fixture test builds a fresh
 * temporary folder of sample files and points prog->xchg.dlg_dir at it. It then creates and loads
 * the dialog, selects or types, and clicks a button, in that order. Prompts are scripted in
 * advance through the application's ScriptedPrompter and checked afterwards through pending(),
 * last_message() and log().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/cad_exchange/file_io_dlg.h"
#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/text.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;
using forms::MsgResult;

TEST(PreviewView, HalfSizeIsSixTenthsOfTheLargerExtent) {
    // Rows hold x1, y1, x2, y2 at indexes 1 to 4; the only points here are (0,0) and (10,0), so
    // the centre is (5,0) and half is 0.6 times the 10-unit width.
    auto v = preview_view({{0, 0, 0, 10, 0, 0, 15}});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->cx, 5);
    EXPECT_EQ(v->cy, 0);
    EXPECT_EQ(v->half, 6);
    // The start point of the first figure counts like every other end point.
    v = preview_view({{0, -4, 8, 0, 0, 0, 15}, {0, 0, 0, 10, 0, 0, 15}});
    ASSERT_TRUE(v);
    // Points (-4,8), (0,0), (0,0) and (10,0) span x from -4 to 10 and y from 0 to 8, giving centre
    // (3,4) and half 0.6 × 14, the larger extent.
    EXPECT_EQ(v->cx, 3);
    EXPECT_EQ(v->cy, 4);
    EXPECT_NEAR(v->half, 0.6 * 14, 1e-12);
    // An empty list gives no view, as does a list whose points have zero extent.
    EXPECT_FALSE(preview_view({}));
    EXPECT_FALSE(preview_view({{0, 2, 2, 2, 2, 0, 15}}));  // all end points in one place
}

class FileIOTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so concurrent runs and tests
        // do not share files; any leftover is removed first.
        dir = fs::temp_directory_path() /
              ("lmx_fileio_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trailing slash matches the form of dlg_dir, which later checks join directly with
        // dlg_file.
        folder = dir.string() + "/";
        prog->xchg.dlg_dir = folder;
        // The samples are a Ver6.0 drawing with a comment line and one figure in section M=0, and
        // a Ver5.0 drawing whose figure follows the header directly. There is also a text file
        // that is no drawing, a drawing of an unknown later version, and a .txt file with a
        // drawing header that must not be listed.
        write("with_comment.lx6", "LUMAREX Ver6.0\n部品A, 第2版\nM=0\n 0\n 0\n 0\n 10\n 0\n 0\n 12\nM=1\nM=2\nM=3\n");
        write("no_comment.lmx", "LUMAREX Ver5.0 qvd-00001\nM=0\n 0\n 1\n 1\n 2\n 2\n 0\n 3\nM=1\nM=2\nM=3\n");
        write("notes.lmx", "shopping list\nmilk\n");
        write("future.lx6", "LUMAREX Ver9.0\nnext\nM=0\n");
        write("other.txt", "LUMAREX Ver6.0\nnot listed\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& utf8) {
        ASSERT_TRUE(text::write_text_file(dir / name, utf8));
    }
    std::unique_ptr<FileIO> dialog(int mode) {
        // The mode is set before the dialog is built and loaded; 0 opens and 1 saves, as the
        // captions checked below show.
        prog->xchg.dlg_mode = static_cast<std::int16_t>(mode);
        auto d = std::make_unique<FileIO>(app, *prog);
        d->load();
        return d;
    }
    static void click(FileIO& d, const std::string& name) {
        const auto& items = d.File1.items();
        // Selects a list entry by its name; a missing name ends only this helper, with the name in
        // the failure text.
        const auto it = std::find(items.begin(), items.end(), name);
        ASSERT_NE(it, items.end()) << name;
        d.File1.set_list_index(static_cast<int>(it - items.begin()));
    }
    forms::ScriptedPrompter& script() { return app.script(); }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    fs::path dir;
    std::string folder;
};

TEST_F(FileIOTest, OpenModeListsDataFilesAndShowsTheirComments) {
    auto d = dialog(0);
    EXPECT_EQ(d->caption(), "既存データを開く");
    EXPECT_EQ(d->BtnOK.caption(), "開く(&O)");
    EXPECT_FALSE(d->TxtFile.enabled());
    EXPECT_FALSE(d->TxtCom.enabled());
    // Only .lx6 and .lmx files are listed, in name order; other.txt stays out even though its
    // header is a drawing's.
    EXPECT_EQ(d->File1.items(), (std::vector<std::string>{"future.lx6", "no_comment.lmx", "notes.lmx",
                                                          "with_comment.lx6"}));

    click(*d, "with_comment.lx6");
    EXPECT_EQ(d->TxtFile.text(), "with_comment.lx6");
    EXPECT_EQ(d->TxtCom.text(), "部品A, 第2版");  // the comment line whole
    EXPECT_EQ(prog->xchg.dlg_dir, folder);
    // The preview of (0,0)-(10,0): half size 6 around (5,0), y up.
    forms::RecordingCanvas* c = d->PicPrev.recording();
    ASSERT_NE(c, nullptr);
    // left = 5 − 6, top = 0 + 6, width = 2 × 6; the negative height makes y grow upward.
    EXPECT_EQ(c->scale_left(), -1);
    EXPECT_EQ(c->scale_top(), 6);
    EXPECT_EQ(c->scale_width(), 12);
    EXPECT_EQ(c->scale_height(), -12);
    ASSERT_EQ(c->persistent().size(), 1u);
    // The pen colour matches the figure's last value, which is 12 in the sample file.
    EXPECT_EQ(c->persistent()[0].pen.color, forms::Color::qb(12));

    click(*d, "no_comment.lmx");
    EXPECT_EQ(d->TxtCom.text(), "コメント無し");
    EXPECT_EQ(c->persistent().size(), 1u);  // cleared, then its one figure

    // A file without the drawing header gets an empty comment and an empty preview, with no prompt
    // at selection.
    click(*d, "notes.lmx");
    EXPECT_EQ(d->TxtCom.text(), "");
    EXPECT_TRUE(c->persistent().empty());

    // An unknown version is reported as soon as the file is clicked, yet its second line is still
    // shown as the comment.
    script().expect("LUMAREXファイルではありません");
    click(*d, "future.lx6");
    EXPECT_EQ(d->TxtCom.text(), "next");
    EXPECT_TRUE(c->persistent().empty());
    EXPECT_EQ(script().pending(), 0);
}

TEST_F(FileIOTest, OpenModeRefusesFilesThatAreNoDrawings) {
    auto d = dialog(0);
    // Selecting notes.lmx raises no prompt; the refusal comes at OK, titled with the open caption,
    // and the dialog stays loaded.
    click(*d, "notes.lmx");
    script().expect("選択したファイルはLUMAREXのデータファイルではありません．");
    d->BtnOK.click();
    EXPECT_TRUE(d->loaded());
    EXPECT_EQ(script().last_message()->title, "既存データを開く");
    EXPECT_EQ(script().last_message()->icon, MsgIcon::Exclamation);

    // A real drawing closes the dialog and leaves its folder and name in xchg for the caller.
    click(*d, "with_comment.lx6");
    d->BtnOK.click();
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(prog->xchg.dlg_dir + prog->xchg.dlg_file, folder + "with_comment.lx6");
}

// A drawing whose comment is no Shift-JIS text is listed, shown and opened.
TEST_F(FileIOTest, ADrawingWithAForeignCommentIsOpened) {
    // The file uses CRLF line ends. The dialog still shows the comment in the form expected below
    // and keeps the preview, and opening raises no prompt, so the log stays empty.
    ASSERT_TRUE(text::write_bytes_atomic(dir / "utf8.lx6", "LUMAREX Ver6.0\r\ncaf\xC3\xA9 \x82\r\nM=0\r\n"
                                                          " 0\r\n 0\r\n 0\r\n 10\r\n 0\r\n 0\r\n 12\r\n"));
    auto d = dialog(0);
    click(*d, "utf8.lx6");
    EXPECT_EQ(d->TxtCom.text(), "cafﾃｩ 〓");
    ASSERT_NE(d->PicPrev.recording(), nullptr);
    EXPECT_EQ(d->PicPrev.recording()->persistent().size(), 1u);
    d->BtnOK.click();
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(prog->xchg.dlg_dir + prog->xchg.dlg_file, folder + "utf8.lx6");
    EXPECT_EQ(script().pending(), 0);
    EXPECT_TRUE(script().log().empty());
}

// A file that cannot be read is named with why, not called no drawing; a
// comment is its whole line, a lone CR in it (another editor's) included.
TEST_F(FileIOTest, TheChooserTellsWhatIsWrongWithAFileAndReadsTheCommentWhole) {
    write("locked.lx6", "LUMAREX Ver6.0\nc\nM=0\n");
    // The rights are removed after writing, so the file is listed but cannot be read; at OK the
    // message is the read-fault text naming the path, with the denied reason.
    ASSERT_TRUE(test_support::make_unreadable(dir / "locked.lx6"));
    auto d = dialog(0);
    click(*d, "locked.lx6");
    script().expect(cannot_read_text(dir / "locked.lx6", text::ReadFault::denied));
    d->BtnOK.click();
    EXPECT_TRUE(d->loaded());
    EXPECT_EQ(script().pending(), 0);
    d->btnCancel.click();

    ASSERT_TRUE(text::write_bytes_atomic(dir / "cr.lx6", "LUMAREX Ver6.0\r\npart\rB\r\nM=0\r\n"
                                                         " 0\r\n 0\r\n 0\r\n 10\r\n 0\r\n 0\r\n 12\r\n"));
    // Save mode lists .lx6 files only, and the lone CR survives into the shown comment.
    d = dialog(1);  // picked again in the save dialog
    click(*d, "with_comment.lx6");
    EXPECT_EQ(d->TxtCom.text(), "部品A, 第2版");
    click(*d, "cr.lx6");
    EXPECT_EQ(d->TxtCom.text(), "part\rB");
    d->btnCancel.click();

    // Reading the file directly with the first-line header rule gives the same comment and the one
    // figure, with x2 = 10.
    const DrawingData data = read_drawing_file(dir / "cr.lx6", HeaderRule::first_line);
    EXPECT_EQ(data.status, DrawingStatus::ok);
    EXPECT_EQ(data.comment, "part\rB");
    ASSERT_EQ(data.figures.size(), 1u);
    EXPECT_EQ(data.figures[0].v[3], 10);
    EXPECT_EQ(script().pending(), 0);
}

TEST_F(FileIOTest, SaveModeAsksOnceForADrawingAndTwiceForAnyOtherFile) {
    // The save preview draws this fixed figure on layer 1.
    ASSERT_TRUE(prog->fig.fix_dat[1].append({0, 0, 0, 4, 3, 0, 10}));
    auto d = dialog(1);
    EXPECT_EQ(d->caption(), "現データを保存する");
    EXPECT_EQ(d->BtnOK.caption(), "保存(&S)");
    EXPECT_EQ(d->File1.items(), (std::vector<std::string>{"future.lx6", "with_comment.lx6"}));
    EXPECT_EQ(d->PicPrev.recording()->persistent().size(), 1u);  // the fixed figures

    // A new name: ".lx6" appended, no question.
    d->TxtFile.set_text("plan");
    d->TxtCom.set_text("試作");
    d->BtnOK.click();
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(prog->xchg.dlg_file, "plan.lx6");
    EXPECT_EQ(prog->xchg.dlg_comment, "試作");
    EXPECT_TRUE(script().log().empty());

    const std::string q1 = "同名のファイルがあります．上書きしてもよろしいですか？";
    const std::string q2 = "元のファイルはLUMAREXのデータファイルではありません．\r\n本当に上書きしてもよろしいですか？";
    // Each case gives the typed name, the questions expected in order with the answer to give, and
    // whether OK closes the dialog.
    struct Case {
        std::string typed;
        std::vector<std::pair<std::string, MsgResult>> questions;
        bool closes;
    };
    // A name without an extension gets .lx6 and hits the existing drawing, so only the overwrite
    // question comes. notes.lmx exists but is no drawing, so a second question follows. Cancelling
    // either question keeps the dialog open.
    const Case cases[] = {
        {"with_comment", {{q1, MsgResult::Ok}}, true},
        {"with_comment.lx6", {{q1, MsgResult::Cancel}}, false},
        {"notes.lmx", {{q1, MsgResult::Ok}, {q2, MsgResult::Ok}}, true},
        {"notes.lmx", {{q1, MsgResult::Ok}, {q2, MsgResult::Cancel}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        d = dialog(1);
        d->TxtFile.set_text(c.typed);
        for (const auto& [text, answer] : c.questions) script().expect(text, answer);
        d->BtnOK.click();
        EXPECT_EQ(script().pending(), 0);
        EXPECT_EQ(d->loaded(), !c.closes);
    }
    // The log keeps every prompt in order: entry 0 is the first case's overwrite question, and
    // entries 2 and 3 are the third case's two questions. This shows that the no-drawing question
    // is the one given the Critical icon.
    EXPECT_EQ(script().log()[0].message.icon, MsgIcon::Exclamation);
    EXPECT_EQ(script().log()[3].message.icon, MsgIcon::Critical);
}

TEST_F(FileIOTest, SaveModeRefusesNamesOutsideTheFolderAndUnstorableComments) {
    struct Case {
        std::string name, comment, message;
    };
    // An empty name, a parent step, a subfolder, a comment with a line break and one with a
    // character the file cannot store each get their own message.
    const Case cases[] = {
        {"", "", "ファイル名がありません．"},
        {"../escape", "", "ファイル名に使用できない文字（/ \\ .. など）が含まれています．"},
        {"sub/plan", "", "ファイル名に使用できない文字（/ \\ .. など）が含まれています．"},
        {"plan", "一行目\n二行目", "コメントに改行や保存できない文字が含まれています．"},
        {"plan", "😀", "コメントに改行や保存できない文字が含まれています．"},
    };
    // One dialog serves all the cases, because each refusal leaves it loaded.
    auto d = dialog(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.comment);
        d->TxtFile.set_text(c.name);
        d->TxtCom.set_text(c.comment);
        script().expect(c.message);
        d->BtnOK.click();
        EXPECT_TRUE(d->loaded());
        EXPECT_EQ(script().last_message()->title, "現データを保存する");
    }
    // Nothing was written beside the test folder under the escaping name.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.lx6"));

    // Cancel closes the dialog with no file chosen.
    d->btnCancel.click();
    EXPECT_FALSE(d->loaded());
    EXPECT_EQ(prog->xchg.dlg_file, "");
}

// The drawing window as the open command sees it.
struct OpenWindow : DrawingWindowPort {
    // Only app() does anything here; the layer, label and menu hooks are empty.
    explicit OpenWindow(forms::Application& a) : a(a) {}
    forms::Application& app() override { return a; }
    void tick_dlayer(int) override {}
    void set_Label3(const std::string&) override {}
    void Wrt_MenuDefault() override {}
    forms::Application& a;
};

// The drawing window's open command.
struct OpenCommand {
    // canvas and rw are declared before r, so they are already built when r is made from them.
    OpenCommand(Program& p, forms::Application& a) : win(a), r{p, canvas, rw} {}
    void run() { open_fiX(r, win); }
    forms::RecordingCanvas canvas;
    PlainRedrawWindow rw;
    OpenWindow win;
    RedrawOf<Exchange> r;
};

TEST_F(FileIOTest, TheOpenCommandTakesTheFileChosenInFileIO) {
    OpenCommand open(*prog, app);
    prog->link.work_dir = folder;

    // The scripted handler runs when the command shows FileIO; it checks that the list starts in
    // dlg_dir, the test folder, and then picks the drawing.
    script().run_form("FileIO", [this](forms::Form& f) {
        auto& d = static_cast<FileIO&>(f);
        EXPECT_EQ(d.File1.path() + "/", folder);
        click(d, "with_comment.lx6");
        d.BtnOK.click();
    });
    open.run();
    // The file's one figure lands on layer 0, with x2 = 10.
    EXPECT_EQ(prog->fig.fix_cnt[0], 1);
    EXPECT_EQ(prog->fig.fix_dat[0](0, 3), 10);

    // Cancel in FileIO ends the command.
    script().run_form("FileIO", [](forms::Form& f) { static_cast<FileIO&>(f).btnCancel.click(); });
    open.run();
    EXPECT_EQ(prog->fig.fix_cnt[0], 1);
    EXPECT_EQ(script().pending(), 0);
}

// A folder the settings file cannot hold serves for the run; the user is
// told once for each such folder that it will not be remembered.
TEST_F(FileIOTest, AFolderTheSettingsCannotHoldIsUsedAndToldOnceForEachFolder) {
    OpenCommand open(*prog, app);
    prog->link.work_dir = folder;
    // These are two folders whose names hold accented letters, each given one drawing a.lx6.
    const std::string cafe = folder + "café/", naive = folder + "naïve/";
    for (const std::string& d : {cafe, naive}) {
        fs::create_directories(d);
        // parent_path() drops the trailing separator, so filename() yields the folder's own name,
        // and the file is written relative to dir.
        write(fs::path(d).parent_path().filename().string() + "/a.lx6",
              "LUMAREX Ver6.0\nc\nM=0\n 0\n 0\n 0\n 10\n 0\n 0\n 12\nM=1\nM=2\nM=3\n");
    }
    // The order is café, café again, naïve, then café: the notice comes only on the first visit to
    // each folder, even when another folder was used in between.
    const std::pair<std::string, bool> opens[] = {{cafe, true}, {cafe, false}, {naive, true}, {cafe, false}};
    for (const auto& [from, told] : opens) {
        SCOPED_TRACE(from);
        prog->xchg.dlg_dir = from;
        script().run_form("FileIO", [this](forms::Form& f) {
            auto& d = static_cast<FileIO&>(f);
            click(d, "a.lx6");
            d.BtnOK.click();
        });
        // The notice is the fixed text followed by the folder path.
        if (told) script().expect(kDirNotKeptMsg + from);
        open.run();
        EXPECT_EQ(prog->xchg.dlg_dir, from);
        EXPECT_EQ(script().pending(), 0);
    }
    // Each open adds its one figure to layer 0, so four opens give four figures.
    EXPECT_EQ(prog->fig.fix_cnt[0], 4);
}

// At the first start, with no folder remembered, every file dialog, the
// program's own and the standard one, opening and saving, opens in a
// folder the user may write in: the folder the program was started from,
// else her home folder, else the work folder; never a program folder
// shared by all users (closed to writing, for root too).
TEST_F(FileIOTest, TheFirstDialogsOpenInAFolderTheUserMayWriteIn) {
    OpenCommand open(*prog, app);
    const fs::path started = dir / "started", home = dir / "home", work = dir / "work";
    for (const fs::path& f : {started, home, work}) fs::create_directories(f);
    // work_dir and app_dir point into the test folder; HOME is set for this test, and the current
    // folder is moved to started.
    prog->link.work_dir = work.string() + "/";
    prog->link.app_dir = started.string() + "/";
    test_support::ScopedEnv home_env("HOME", home.string());
    const fs::path was = fs::current_path();
    fs::current_path(started);
    struct Case {
        const char* what;
        bool started_writable, home_writable;
        fs::path opens_in;
    };
    const Case cases[] = {
        {"started from a folder of the user's", true, true, started},
        {"started from a shared program folder", false, true, home},
        {"neither that nor the home folder writable", false, false, work},
    };
    // A writable folder gives the owner full rights; a closed one gives read and search rights to
    // everyone and write rights to no one.
    const auto closed = [](const fs::path& f, bool writable) {
        fs::permissions(f, writable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_exec |
                                                                  fs::perms::group_read | fs::perms::group_exec |
                                                                  fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::replace);
    };
    for (const Case& c : cases) {
        closed(started, c.started_writable);
        closed(home, c.home_writable);
        for (const bool standard : {false, true}) {
            for (const bool save : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (standard ? ", standard dialog" : ", own dialog") +
                             (save ? ", save" : ", open"));
                // An empty dlg_dir is the state with no folder remembered.
                prog->xchg.dlg_dir.clear();
                prog->settings.file_io_std = standard ? 1 : 0;
                std::string shown;
                // The standard dialog is answered with a cancel and its initial folder is read
                // from the log; the program's own dialog reports the path its list shows and then
                // cancels.
                if (standard) {
                    script().cancel_file();
                } else {
                    script().run_form("FileIO", [&](forms::Form& f) {
                        auto& d = static_cast<FileIO&>(f);
                        shown = d.File1.path();
                        d.btnCancel.click();
                    });
                }
                // Cancel makes choose_drawing_file return false in every combination.
                EXPECT_FALSE(choose_drawing_file(*prog, open.win, save));
                if (standard) shown = script().log().back().file.initial_dir;
                while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
                EXPECT_EQ(fs::path(shown), c.opens_in);
                EXPECT_EQ(script().pending(), 0);
            }
        }
    }
    // The rights and the current folder are restored so that TearDown can remove the tree.
    closed(started, true);
    closed(home, true);
    fs::current_path(was);
}

}  // namespace
}  // namespace lmx
