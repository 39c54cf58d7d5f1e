/*
 * Checks how drawings are saved to and read from their text files: file-name rules, the per-layer
 * layout, replacing the old file only when the write fully succeeds, value range and size bounds,
 * every header version, cut-short files, layer limits, and command-line and dialog paths. The
 * DrawingFileTest fixture builds a Program, a scripted Application, a recording canvas and a
 * TestWindow. The save_fiX and open_fiX commands then run through scripted file dialogs and
 * messages, while parse_drawing, read_drawing_file, append_drawing and write_drawing_file are also
 * called directly. Parsing always finishes before append_drawing runs, so a file that fails adds
 * nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "main_program/cad_exchange/drawing_file.h"
#include "main_program/editing/undo.h"
#include "main_program/program.h"
#include "platform/forms/application.h"
#include "platform/text.h"
#include "tests/support/big_file.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;
using forms::MsgIcon;

// Fixtures are read in place from the source tree through the LMX_SOURCE_DIR macro, so the build
// must define it.
const fs::path kFixtures = fs::path(LMX_SOURCE_DIR) / "tests/main_program/cad_exchange/fixtures/drawing";

// The drawing window as the file commands see it.
struct TestWindow : DrawingWindowPort {
    // Keeps references only: the fixture declares app and rw before win, so both exist before it
    // is built and outlive it.
    TestWindow(forms::Application& a, PlainRedrawWindow& rw) : a(a), rw(rw) {}
    forms::Application& app() override { return a; }
    // Records both the redraw window's layer flag and the order of ticks, so an open can be
    // checked for which layers it switched on and how often.
    void tick_dlayer(int layer) override {
        rw.layers[layer] = true;
        ticked.push_back(layer);
    }
    // Keeps only the last caption.
    void set_Label3(const std::string& caption) override { label3 = caption; }
    // Counts menu writes: one save writes the menu twice, and a save stopped before the redraw
    // writes it once.
    void Wrt_MenuDefault() override { ++menu_writes; }

    forms::Application& a;
    PlainRedrawWindow& rw;
    std::vector<int> ticked;
    std::string label3;
    int menu_writes = 0;
};

// Uses EXPECT rather than ASSERT so a missing file still returns lines to compare. It demands CRLF
// line ends, converts CP932 to UTF-8 and splits into lines without their ends; a failed conversion
// yields an empty string.
std::vector<std::string> file_lines(const fs::path& p) {
    std::string bytes;
    EXPECT_TRUE(text::read_bytes(p, bytes)) << p;
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    std::string utf8 = text::cp932_to_utf8(bytes).value_or("");
    return text::split_lines(utf8);
}

class DrawingFileTest : public testing::Test {
protected:
    // Gives each test its own folder, named with the process id and the test name, so parallel
    // runs and tests don't share files; remove_all first clears leftovers from an aborted run.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lmx_drawing_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trailing slash matters because file names such as the undo snapshot are appended
        // straight onto work_dir.
        prog->link.work_dir = dir.string() + "/";
        prog->settings.file_io_std = 1;  // the standard file dialog: a scripted path
        // Records each layer-limit report as "name@limit", e.g. "fix_dat[2]@10000", so the limit
        // tests can compare strings.
        prog->set_limit_reporter([this](const FigTable& t, int limit) {
            limit_reports.push_back(t.name() + "@" + std::to_string(limit));
        });
        canvas.resize(785, 537);
        // Four flags, one per layer, all off so each open's ticks show up.
        rw.layers = {false, false, false, false};
        // Confirmation prompts are answered OK unless a test turns this off and scripts each
        // answer.
        app.script().set_auto_ok(true);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The ASSERT only leaves this helper, not the calling test. A list shorter than a row leaves
    // the other columns to the table; callers that rely on them set them afterwards.
    void fixed(int layer, std::initializer_list<double> cols) {
        ASSERT_TRUE(prog->fig.fix_dat[layer].append(cols));
    }
    // Sums the per-layer figure counts, the quickest check that a failed read added nothing
    // anywhere.
    int total() const {
        int n = 0;
        for (int c : prog->fig.fix_cnt) n += c;
        return n;
    }
    std::vector<std::string> messages() { return app.script().messages(); }
    // Opens `path` through the open command (standard file dialog).
    void open(const fs::path& path) {
        // The scripted answer must be queued before open_fiX asks for a file.
        app.script().choose_file(path.string());
        open_fiX(r, win);
    }

    // The members below take prog, canvas, rw and app by reference in their initialisers, so this
    // declaration order must stay.
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    forms::RecordingCanvas canvas;
    PlainRedrawWindow rw;
    TestWindow win{app, rw};
    RedrawOf<Exchange> r{*prog, canvas, rw};
    fs::path dir;
    std::vector<std::string> limit_reports;
};

// The extension check ignores case, and a bare "lx6" has no extension, so it gains ".lx6". The
// header depends on the saved name only: ".lmx" gives the older header, everything else the Ver6
// one.
TEST(DrawingFileNames, SaveNameAndHeaderFollowTheExtension) {
    struct Case {
        const char* chosen;
        const char* saved;
        std::string_view header;
    };
    const Case cases[] = {
        {"drawing.txt", "drawing.txt.lx6", kLx6Header},
        {"old.LMX", "old.LMX", kLmxHeader},
        {"plan.Lx6", "plan.Lx6", kLx6Header},
        {"lx6", "lx6.lx6", kLx6Header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(drawing_save_name(c.chosen), c.saved);
        EXPECT_EQ(drawing_header_for(drawing_save_name(c.chosen)), c.header);
    }
}

// Accepts spaces and non-ASCII letters. Rejects empty names, either kind of separator, any "..",
// even inside a name, and control characters such as tab.
TEST(DrawingFileNames, TypedNamesStayInTheShownFolder) {
    EXPECT_TRUE(plain_file_name("plan.lx6"));
    EXPECT_TRUE(plain_file_name("部品 1.lx6"));
    for (const char* bad : {"", "../plan.lx6", "a/b.lx6", "..", "a\\b", "x..y", "a\tb"})
        EXPECT_FALSE(plain_file_name(bad)) << bad;
}

// Layer 2 gets two figures, the first built from five values plus columns 5 and 6 set afterwards.
TEST_F(DrawingFileTest, SaveWritesTheLayoutWithEmptyLayers) {
    fixed(2, {0, 1, -2.5, 0.5, 1e15});
    fixed(2, {1, 3, 4, 5, 6, 0.25, 12});
    prog->fig.fix_dat[2](0, 5) = 7;
    prog->fig.fix_dat[2](0, 6) = 15;

    // "drawing.txt" has no drawing extension, so the file written is "drawing.txt.lx6" and the
    // chosen name is never created.
    app.script().choose_file((dir / "drawing.txt").string());
    save_fiX(r, win);

    EXPECT_FALSE(fs::exists(dir / "drawing.txt"));
    const std::vector<std::string> lines = file_lines(dir / "drawing.txt.lx6");
    // Header, the empty comment, then an "M=k" line for every layer even when empty, each followed
    // by its figures' seven values. Non-negatives get a leading space, fractions lose the leading
    // zero (" .5") and large values take exponent form (" 1E+15").
    const std::vector<std::string> want = {
        "LUMAREX Ver6.0", "", "M=0", "M=1", "M=2",
        " 0", " 1", "-2.5", " .5", " 1E+15", " 7", " 15",
        " 1", " 3", " 4", " 5", " 6", " .25", " 12",
        "M=3"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(win.menu_writes, 2);
    EXPECT_TRUE(messages().empty());

    // The same figures saved under an upper-case ".LMX" name keep that name and take the Ver5
    // header.
    app.script().choose_file((dir / "old.LMX").string());
    save_fiX(r, win);
    EXPECT_EQ(file_lines(dir / "old.LMX").front(), "LUMAREX Ver5.0");
}

TEST_F(DrawingFileTest, SaveWithNothingFixedOnlyWarns) {
    save_fiX(r, win);
    // Exactly one message: the warning, with its title and icon checked below.
    ASSERT_EQ(messages().size(), 1u);
    const forms::MessageRequest* m = app.script().last_message();
    EXPECT_EQ(m->text, "保存する確定されたデータがありません！");
    EXPECT_EQ(m->title, "現データ保存");
    EXPECT_EQ(m->icon, MsgIcon::Exclamation);
    EXPECT_EQ(app.script().pending(), 0);  // no file dialog was asked
}

// The target file, the unstorable comments and the failing targets all exercise the rule that the
// old file survives every failed write.
TEST_F(DrawingFileTest, AFailedSaveLeavesTheOldFile) {
    const fs::path target = dir / "keep.lx6";
    ASSERT_TRUE(text::write_text_file(target, "old contents\n"));
    // One figure, so a good save later writes 2 + 4 + 7 lines.
    fixed(0, {0, 1, 2, 3, 4, 0, 15});

    // A comment the file cannot hold: nothing is written.
    EXPECT_FALSE(write_drawing_file(target, prog->fig, "注記 😀"));
    EXPECT_FALSE(write_drawing_file(target, prog->fig, "two\nlines"));
    EXPECT_FALSE(comment_storable("a\rb"));
    // Half-width katakana, a comma and full-width letters are all storable.
    EXPECT_TRUE(comment_storable("ｺﾒﾝﾄ, 全角"));
    EXPECT_EQ(file_lines(target), std::vector<std::string>{"old contents"});

    // The file cannot be replaced (a folder of that name), the folder went
    // away after it was chosen: the message names the file and why.
    fs::create_directory(dir / "folder.lx6");
    app.script().choose_file((dir / "folder.lx6").string());
    save_fiX(r, win);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(app.script().last_message()->text, "ｴﾗｰ：データの保存ができませんでした。\r\n" +
                                                     (dir / "folder.lx6").string() +
                                                     "\r\ncannot replace the file: Is a directory");
    EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
    EXPECT_TRUE(fs::is_directory(dir / "folder.lx6"));
    // The count is 1 rather than 2, since the failure stops the command before its redraw.
    EXPECT_EQ(win.menu_writes, 1);  // stopped before the redraw
    // The folder "gone" was never created, so even the temporary file next to the target cannot be
    // made.
    app.script().choose_file((dir / "gone" / "plan.lx6").string());
    save_fiX(r, win);
    ASSERT_EQ(messages().size(), 2u);
    // The path and the reason as long messages are cut (a long temporary folder).
    EXPECT_EQ(app.script().last_message()->text,
              "ｴﾗｰ：データの保存ができませんでした。\r\n" +
                  text::write_failure_detail(dir / "gone" / "plan.lx6", "cannot create a temporary file in " +
                                                                         (dir / "gone").string() +
                                                                         ": No such file or directory"));

    // A good save replaces the old file and leaves no temporary file behind.
    app.script().choose_file(target.string());
    save_fiX(r, win);
    // 2 header lines + 4 layer lines + 7 values of the one figure = 13.
    EXPECT_EQ(file_lines(target).size(), 2u + 4u + 7u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    // The two entries are keep.lx6 and the folder.lx6 directory: no temporary file from either
    // failed or successful save remains.
    EXPECT_EQ(entries, 2);
}

// A save past the largest file the system lets the program write: the write
// fails, the save's message says so and the old file stays; the program
// goes on.
TEST_F(DrawingFileTest, ASavePastTheFileSizeLimitFailsWithTheMessage) {
    const fs::path target = dir / "big.lx6";
    ASSERT_TRUE(text::write_text_file(target, "old contents\n"));
    // 200 figures of seven value lines each come to far more than the 1024 bytes allowed below.
    for (int i = 0; i < 200; ++i) fixed(0, {0, 1, 2, 3, static_cast<double>(i), 0, 15});
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered, so the old limit can be restored afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    app.script().choose_file(target.string());
    // The limit is restored straight after the save and before any ASSERT, so a failing check
    // can't leave the small limit on for later tests.
    save_fiX(r, win);
    ::setrlimit(RLIMIT_FSIZE, &before);

    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(app.script().last_message()->text,
              "ｴﾗｰ：データの保存ができませんでした。\r\n" + target.string() + "\r\nwrite failed: File too large");
    EXPECT_EQ(file_lines(target), std::vector<std::string>{"old contents"});
    // Only big.lx6 is left: the partly written temporary file was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A value the reader would refuse is never written: the save says so before
// it asks for a name, and the old file stays as it was.
TEST_F(DrawingFileTest, ASaveRefusesValuesTheReaderWouldRefuse) {
    const fs::path target = dir / "keep.lx6";
    const std::string old = "LUMAREX Ver6.0\r\nold\r\n";
    ASSERT_TRUE(text::write_bytes_atomic(target, old));
    fixed(0, {0, 0, 0, 1, 1, 0, 15});
    fixed(2, {0, 1, 2, 3, 4, 0, 15});
    fixed(2, {0, 1, 2, 3, 4, 0, 15});
    const double inf = std::numeric_limits<double>::infinity();
    // nextafter gives the smallest double above 1e15, showing the limit itself is allowed but
    // nothing past it; -2e15, 1e300, both infinities and NaN are refused too.
    const double beyond[] = {std::nextafter(1e15, 2e15), -2e15, 1e300, inf, -inf, std::nan("")};
    for (std::size_t i = 0; i < std::size(beyond); ++i) {
        // Index modulo kRowCols walks the bad value across successive columns of the second figure
        // in layer 2.
        const int column = static_cast<int>(i) % kRowCols;  // any column, the kind and the colour too
        SCOPED_TRACE(beyond[i]);
        prog->fig.fix_dat[2](1, column) = beyond[i];
        save_fiX(r, win);
        ASSERT_NE(app.script().last_message(), nullptr);
        // The layer number and the 1-based line number in the message follow from the row index 1
        // of layer 2.
        EXPECT_EQ(app.script().last_message()->text,
                  "ｴﾗｰ：データの保存ができませんでした。\r\nレイヤ２ の 2 本目の線に扱える範囲を超える値があります。");
        EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
        EXPECT_FALSE(write_drawing_file(target, prog->fig, ""));
        // Put back to an in-range value so the next pass tests only one bad value.
        prog->fig.fix_dat[2](1, column) = 1;
    }
    // One log entry per attempt, each being the error message alone, shows the check runs before
    // any dialog.
    EXPECT_EQ(app.script().log().size(), std::size(beyond));  // no file dialog was shown
    std::string now;
    ASSERT_TRUE(text::read_bytes(target, now));
    EXPECT_EQ(now, old);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left

    // At the limit itself the drawing is saved and opens again.
    prog->fig.fix_dat[2](1, 3) = -1e15;
    app.script().choose_file(target.string());
    save_fiX(r, win);
    // The count is unchanged, so the save at the limit raised no message.
    EXPECT_EQ(messages().size(), std::size(beyond));
    const DrawingData d = read_drawing_file(target, HeaderRule::first_line);
    ASSERT_TRUE(d.ok());
    // One figure from layer 0 plus two from layer 2.
    ASSERT_EQ(d.figures.size(), 3u);
    EXPECT_EQ(d.figures[2].v[3], -1e15);
}

// Each fixture is appended to a fresh Program whose tables have column 5 of row 0 preset to 7.
// Versions that store column 5 overwrite it with 0, while the five-value Ver4 and Ver1 rows leave
// the 7 and get colour 15.
TEST_F(DrawingFileTest, EveryHeaderVersionIsRead) {
    struct Case {
        const char* file;
        int layer;       // the layer of the first figure
        int count;       // figures read into all layers
        double colour;   // column 6 of the first figure
        double col5;     // column 5 of the first figure
        double x2;       // column 3 of the first figure
    };
    const Case cases[] = {
        {"ver6.lx6", 0, 2, 12, 0, 10.5},
        {"ver5.lmx", 0, 1, 4, 0, 5},
        {"ver5_qvd.lmx", 1, 1, 9, 0, 2},
        {"ver4.lmx", 1, 1, 15, 7, 30},  // 5 values: colour 15, column 5 as the row held it
        {"ver1_qvd.lmx", 0, 2, 15, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto fresh = std::make_unique<Program>();
        for (auto& t : fresh->fig.fix_dat) t(0, 5) = 7;
        const DrawingData d = read_drawing_file(kFixtures / c.file, HeaderRule::first_line);
        ASSERT_TRUE(d.ok()) << static_cast<int>(d.status);
        // append_drawing returns how many figures it could not add, so 0 means all went in.
        EXPECT_EQ(append_drawing(fresh->fig, d), 0);
        int n = 0;
        for (int k : fresh->fig.fix_cnt) n += k;
        EXPECT_EQ(n, c.count);
        const FigTable& t = fresh->fig.fix_dat[c.layer];
        ASSERT_GE(t.count(), 1);
        EXPECT_EQ(t(0, 6), c.colour);
        EXPECT_EQ(t(0, 5), c.col5);
        EXPECT_EQ(t(0, 3), c.x2);
    }
}

TEST_F(DrawingFileTest, NumbersOfOlderVersionsReadBack) {
    // The second figure's lines are " .5", "-.5", " 1E+15" and "2 ": no leading zero, exponent
    // form and a trailing space are all accepted.
    const DrawingData d = read_drawing_file(kFixtures / "ver6.lx6", HeaderRule::first_line);
    ASSERT_TRUE(d.ok());
    // The CP932 comment line arrives converted to UTF-8.
    EXPECT_EQ(d.comment, "部品図（正面）");
    ASSERT_EQ(d.figures.size(), 2u);
    const DrawingFigure& f = d.figures[1];  // " .5", "-.5", " 1E+15", "2 "
    EXPECT_EQ(f.layer, 3);
    EXPECT_EQ(f.v[1], 0.5);
    EXPECT_EQ(f.v[2], -0.5);
    EXPECT_EQ(f.v[3], 1e15);
    EXPECT_EQ(f.v[4], 2.0);
}

TEST_F(DrawingFileTest, OpeningAppendsTicksFitsAndClearsTheHistory) {
    // The saved file holds only this layer-0 figure; the layer-3 figure is added after the save
    // and is never in the file.
    fixed(0, {0, 0, 0, 100, 50, 0, 15});
    app.script().choose_file((dir / "a.lx6").string());
    save_fiX(r, win);
    fixed(3, {0, 0, 0, 1, 1, 0, 2});
    // The snapshot exists so the open can be seen clearing the history and deleting the snapshot
    // file.
    make_undo(*prog);

    rw.pic_width = 11775;
    rw.pic_height = 8055;
    open(dir / "a.lx6");
    open(dir / "a.lx6");
    // Layer 0 holds 1 + 1 + 1 figures.
    EXPECT_EQ(prog->fig.fix_cnt[0], 3);  // opening twice doubles
    EXPECT_EQ(prog->fig.fix_cnt[3], 1);
    // Layer 3 is ticked although the file has no layer-3 figures. So each open ticks the layers
    // holding fixed figures after the append, in ascending order, not the layers in the file.
    EXPECT_EQ(win.ticked, (std::vector<int>{0, 3, 0, 3}));
    EXPECT_EQ(prog->edit.fix_exist, 1);
    EXPECT_EQ(prog->edit.undo_cnt, 0);
    EXPECT_FALSE(fs::exists(dir / "LUMAREX_TMP_U1.lx$"));
    // Fitted to the fixed figures: x 0..100, y 0..50.
    EXPECT_NEAR(canvas.scale_left(), -50, 1e-9);
    EXPECT_NEAR(canvas.scale_left() + canvas.scale_width(), 150, 1e-9);
    // Three layer-0 copies plus the layer-3 figure.
    EXPECT_EQ(canvas.persistent().size(), 4u);  // cleared, then the four lines drawn
    EXPECT_TRUE(messages().empty());
}

TEST_F(DrawingFileTest, LayerLinesSwitchLayersAndCutFiguresShort) {
    const DrawingData d = read_drawing_file(kFixtures / "layers_2_then_0.lx6", HeaderRule::first_line);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(append_drawing(prog->fig, d), 0);
    // One figure before any layer line goes to layer 0, and one more follows "M=0".
    EXPECT_EQ(prog->fig.fix_cnt[0], 2);  // before any layer line, and after "M=0"
    EXPECT_EQ(prog->fig.fix_cnt[2], 1);
    EXPECT_EQ(prog->fig.fix_dat[0](1, 6), 3);

    // Three values, then the next layer line: no figure from them.
    const DrawingData cut = parse_drawing(
        "LUMAREX Ver6.0\r\nc\r\nM=0\r\n 0\r\n 1\r\n 2\r\nM=1\r\n 0\r\n 1\r\n 2\r\n 3\r\n 4\r\n 0\r\n 5\r\n",
        HeaderRule::first_line);
    ASSERT_TRUE(cut.ok());
    ASSERT_EQ(cut.figures.size(), 1u);
    EXPECT_EQ(cut.figures[0].layer, 1);
    EXPECT_EQ(cut.figures[0].v[0], 0);
    EXPECT_EQ(cut.figures[0].v[6], 5);
}

// A file that ends inside a figure (cut short by a copy or a full disk) keeps
// the figures before it and says where it ends. A last line without its line
// end may itself be cut: its figure is not kept either.
TEST_F(DrawingFileTest, AFileCutShortKeepsTheFiguresBeforeItAndSaysSo) {
    // The whole file is ten lines: header, comment, "M=1" and one figure.
    const std::string whole = "LUMAREX Ver6.0\r\nc\r\nM=1\r\n 0\r\n 1\r\n 2\r\n 3\r\n 4\r\n 0\r\n 15\r\n";
    struct Case {
        std::string text;
        int line;  // the last line of the file
    };
    const Case cases[] = {
        {whole + " 0\r\n 5\r\n 6\r\n", 13},
        {whole + " 0\r\n 5\r\n 6\r\n 7\r\n 8\r\n 0\r\n 1", 17},
        {whole + " 0\r\n 5\r\n 6\r\n 7\r\n 8\r\n 0", 16},
    };
    const fs::path file = dir / "cut.lx6";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(text::write_bytes_atomic(file, c.text));
        const std::string said = "ファイルが途中で終わっています：" + file.string() + " の " + std::to_string(c.line) +
                                 " 行目\r\n最後の図形は読み込まれませんでした。";
        const int before = prog->fig.fix_cnt[1];
        open(file);
        EXPECT_EQ(prog->fig.fix_cnt[1], before + 1);
        EXPECT_EQ(prog->fig.fix_dat[1](before, 6), 15);
        ASSERT_NE(app.script().last_message(), nullptr);
        EXPECT_EQ(app.script().last_message()->text, said);
        EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Exclamation);
        // Drawn figures equal the layer's count, so the warning does not stop the redraw.
        EXPECT_EQ(canvas.persistent().size(), static_cast<std::size_t>(before + 1));  // shown

        // The command-line path returns true despite the warning, adds the same whole figure again
        // and gives the same message.
        EXPECT_TRUE(read_start_file(*prog, file, app.prompter()));
        EXPECT_EQ(prog->fig.fix_cnt[1], before + 2);
        EXPECT_EQ(app.script().last_message()->text, said);
    }
    // Whole files and a figure cut short by the next layer line say nothing.
    const std::size_t said = messages().size();
    // The partial figure is cut by "M=3", and the file ends with a line end, so no warning.
    ASSERT_TRUE(text::write_bytes_atomic(file, whole + "M=2\r\n 0\r\n 1\r\nM=3\r\n"));
    EXPECT_TRUE(read_start_file(*prog, file, app.prompter()));
    EXPECT_EQ(messages().size(), said);
}

// A file far larger than the format can hold is refused before it is read.
TEST_F(DrawingFileTest, AHugeFileIsRefusedUnread) {
    const fs::path file = dir / "huge.lx6";
    // A sparse file reaches kHugeFileSize without using disk space, and its valid header shows the
    // refusal comes from the size alone.
    ASSERT_TRUE(test_support::make_sparse_file(file, test_support::kHugeFileSize, "LUMAREX Ver6.0\r\nc\r\nM=0\r\n"));
    const std::string said = "ファイルを読み込めません：" + file.string() + "\r\nファイルが大きすぎます。";
    // bytes_read_by measures what the call reads; read_little confirms the refusal came before
    // reading the body.
    const std::optional<std::uint64_t> read =
        test_support::bytes_read_by([&] { EXPECT_FALSE(read_start_file(*prog, file, app.prompter())); });
    EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
    ASSERT_NE(app.script().last_message(), nullptr);
    EXPECT_EQ(app.script().last_message()->text, said);
    EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);

    open(file);
    EXPECT_EQ(app.script().last_message()->text, said);
    // The open command gives the same message as the command line, and total() shows neither added
    // anything.
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(total(), 0);
}

// The largest drawing the program holds, every value in its longest printed
// form and the longest comment, stays within the reader's bound.
TEST_F(DrawingFileTest, TheLargestDrawingIsWithinTheReadBound) {
    // The negative of the smallest normal double, printed with the most characters a value can
    // take.
    const double longest = -2.2250738585072014e-308;  // "-2.2250738585072014E-308"
    for (auto& t : prog->fig.fix_dat)
        for (int i = 0; i < kFixMaxLines; ++i) std::ranges::fill(t.append_row(), longest);
    const std::string comment(kDrawingCommentMax, 'c');
    const fs::path file = dir / "largest.lx6";
    ASSERT_TRUE(write_drawing_file(file, prog->fig, comment));
    EXPECT_LE(fs::file_size(file), kDrawingFileMax);
    // The lower bound keeps kDrawingFileMax from being set far above the largest real file.
    EXPECT_GT(fs::file_size(file), kDrawingFileMax / 2);  // and the bound is no wider than it needs
    const DrawingData d = read_drawing_file(file, HeaderRule::first_line);
    ASSERT_TRUE(d.ok());
    // Every layer is filled to kFixMaxLines, all read back.
    EXPECT_EQ(d.figures.size(), std::size_t{kLayers} * kFixMaxLines);
    EXPECT_EQ(d.figures.back().v[6], longest);
    // kDrawingCommentMax is the longest comment accepted; one character more is refused.
    EXPECT_FALSE(comment_storable(comment + "c"));
}

TEST_F(DrawingFileTest, ParseFailuresAreFoundBeforeAnythingIsAdded) {
    struct Case {
        const char* text;
        DrawingStatus status;
        int line;
    };
    // Each case gives the status and the 1-based file line where parsing stopped. A trailing space
    // after the header fails the exact header match. An empty value line is no number. A layer
    // above 3 is refused. 1E+308 and a value just below -1e15 are out of range.
    const Case cases[] = {
        {"", DrawingStatus::not_lumarex, 1},
        {"CAD DATA\r\nM=0\r\n", DrawingStatus::not_lumarex, 1},
        {"LUMAREX Ver7.0\r\nc\r\nM=0\r\n", DrawingStatus::unknown_header, 1},
        {"LUMAREX Ver6.0 \r\nc\r\n", DrawingStatus::unknown_header, 1},
        {"LUMAREX Ver6.0\r\nc\r\nM=0\r\n 1\r\nabc\r\n", DrawingStatus::not_number, 5},
        {"LUMAREX Ver6.0\r\nc\r\nM=0\r\n 1\r\n\r\n", DrawingStatus::not_number, 5},
        {"LUMAREX Ver6.0\r\nc\r\nM=4\r\n", DrawingStatus::bad_layer_line, 3},
        // Values the program cannot work with.
        {"LUMAREX Ver6.0\r\nc\r\nM=0\r\n 1E+308\r\n", DrawingStatus::out_of_range, 4},
        {"LUMAREX Ver6.0\r\nc\r\nM=0\r\n 1\r\n-1.000000000000001E+15\r\n", DrawingStatus::out_of_range, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DrawingData d = parse_drawing(c.text, HeaderRule::first_line);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.line, c.line);
        // On any failure no figures are returned, so the append adds nothing.
        EXPECT_TRUE(d.figures.empty());
        EXPECT_EQ(append_drawing(prog->fig, d), 0);
    }
    EXPECT_EQ(total(), 0);
}

TEST_F(DrawingFileTest, AFailedOpenAddsNothingAndKeepsTheSnapshot) {
    struct Case {
        std::string file;
        std::string text;  // file contents ("" = no file)
        std::string message;
        MsgIcon icon;
    };
    const Case cases[] = {
        {"missing.lx6", "",
         "確定図形の要素数がオーバーしている可能性があります：53\r\nファイルが見つかりません：" + (dir / "missing.lx6").string(),
         MsgIcon::None},
        {"bad.lx6", "LUMAREX Ver6.0\nc\nM=0\n 0\n 1\n 2\n 3\n 4\n 0\n 15\n 0\nx\n",
         "確定図形の要素数がオーバーしている可能性があります：13\r\n" + (dir / "bad.lx6").string() +
             " の 12 行目が数値ではありません：x",
         MsgIcon::None},
        {"other.lx6", "AutoCAD\n", "LUMAREX以外のファイルが選択されました", MsgIcon::Critical},
        {"newer.lx6", "LUMAREX Ver7.0\nc\n",
         "このバージョンのLUMAREXデータファイルは読み込めません：LUMAREX Ver7.0", MsgIcon::Critical},
        {"huge.lx6", "LUMAREX Ver6.0\nc\nM=0\n 1E+308\n",
         (dir / "huge.lx6").string() + " の 4 行目の値が扱える範囲を超えています： 1E+308", MsgIcon::Critical},
    };
    fixed(1, {0, 1, 1, 2, 2, 0, 15});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.text.empty()) {
            ASSERT_TRUE(text::write_text_file(dir / c.file, c.text));
        }
        const int undo_before = prog->edit.undo_cnt;
        open(dir / c.file);
        EXPECT_EQ(total(), 1);
        // Every failed open still took its undo snapshot first, so undo_cnt rises by one per case.
        EXPECT_EQ(prog->edit.undo_cnt, undo_before + 1);
        ASSERT_NE(app.script().last_message(), nullptr);
        EXPECT_EQ(app.script().last_message()->text, c.message);
        EXPECT_EQ(app.script().last_message()->icon, c.icon);
    }
    EXPECT_EQ(messages().size(), 5u);
    // No case reached the redraw.
    EXPECT_TRUE(canvas.ops().empty());  // nothing redrawn
}

// Opening adds to the fixed figures: without its undo snapshot nothing is read.
TEST_F(DrawingFileTest, AnOpenWithoutAnUndoSnapshotAddsNothing) {
    fixed(1, {0, 1, 1, 2, 2, 0, 15});
    const fs::path file = dir / "good.lx6";
    ASSERT_TRUE(text::write_text_file(file, "LUMAREX Ver6.0\nc\nM=0\n 0\n 1\n 2\n 3\n 4\n 0\n 15\n"));
    // A regular file stands where the work folder should be, so the undo snapshot cannot be
    // written beneath it.
    const fs::path blocked = dir / "blocked";
    ASSERT_TRUE(text::write_text_file(blocked, "x"));
    prog->link.work_dir = blocked.string() + "/";
    app.script().choose_file(file.string());
    // The expected message must be queued before the command shows it.
    app.script().expect("元に戻す情報ファイルを保存できませんでした：" + (blocked / "LUMAREX_TMP_U1.lx$").string());
    open_fiX(r, win);
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(total(), 1);
    // No snapshot was made and the figure count is unchanged, so the read never began.
    EXPECT_EQ(prog->edit.undo_cnt, 0);
}

TEST_F(DrawingFileTest, ALayerStopsAt10000Lines) {
    // Builds a file of identical figures whose column 1 holds their index, so the last kept row
    // can be identified.
    auto file_with = [](int layer, int figures) {
        std::string s = "LUMAREX Ver6.0\n\nM=" + std::to_string(layer) + "\n";
        for (int i = 0; i < figures; ++i) s += " 0\n " + std::to_string(i) + "\n 0\n 1\n 1\n 0\n 15\n";
        return s;
    };
    // The file alone holds one figure too many.
    DrawingData d = parse_drawing(file_with(2, 10001), HeaderRule::first_line);
    ASSERT_TRUE(d.ok());
    // 10001 figures: 10000 fit and the return value 1 counts the one dropped. The row at index
    // 9999 is the 10000th figure, and the limit is reported once.
    EXPECT_EQ(append_drawing(prog->fig, d), 1);
    EXPECT_EQ(prog->fig.fix_cnt[2], 10000);
    EXPECT_EQ(prog->fig.fix_dat[2](9999, 1), 9999);
    EXPECT_EQ(limit_reports, std::vector<std::string>{"fix_dat[2]@10000"});

    // The layer already holds lines: the file's figures fill it up to 10000.
    limit_reports.clear();
    // Setting the count directly makes the layer hold 9995 lines, so only 5 of the file's 10
    // figures fit.
    prog->fig.fix_cnt[1] = 9995;
    d = parse_drawing(file_with(1, 10), HeaderRule::first_line);
    EXPECT_EQ(append_drawing(prog->fig, d), 5);
    EXPECT_EQ(prog->fig.fix_cnt[1], 10000);
    EXPECT_EQ(limit_reports, std::vector<std::string>{"fix_dat[1]@10000"});

    // Opening it once more into the full layer reports again.
    limit_reports.clear();
    // The layer is already full, so all 10 are dropped and the limit is still reported once per
    // append, not once per figure.
    EXPECT_EQ(append_drawing(prog->fig, d), 10);
    EXPECT_EQ(limit_reports.size(), 1u);
}

TEST_F(DrawingFileTest, RandomDrawingsRoundTripBitForBit) {
    // A fixed seed makes each run draw the same drawings.
    std::mt19937_64 rng(20261214);
    std::uniform_int_distribution<int> count(0, 60);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-30, 30);
    std::uniform_int_distribution<int> pick(0, 9);
    // The largest values a file may hold (kDrawingValueLimit) among them.
    const double specials[] = {0.0, -0.0, 0.1, 1.0 / 3.0, 1e-300, kDrawingValueLimit,
                               std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                               -kDrawingValueLimit, 123456789012345.678};
    // About one value in ten is a special, one an integer within ±1000, and the rest a mantissa in
    // (-1, 1) scaled by a power of two from -30 to 30.
    auto value = [&]() {
        switch (pick(rng)) {
        // Reuses the 0..60 count draw as an index; modulo the ten specials, index 0 comes up
        // slightly more often.
        case 0: return specials[static_cast<std::size_t>(count(rng)) % std::size(specials)];
        case 1: return std::round(mant(rng) * 1000);
        default: return std::ldexp(mant(rng), expo(rng));
        }
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Program& p = *prog;
        // Empties every layer so each round starts from only its own random figures.
        for (auto& t : p.fig.fix_dat) t.clear();
        for (int layer = 0; layer < kLayers; ++layer) {
            const int n = count(rng);
            for (int i = 0; i < n; ++i) {
                std::span<double> row = p.fig.fix_dat[layer].append_row();
                for (double& v : row) v = value();
            }
        }
        std::vector<std::vector<double>> before(kLayers);
        for (int layer = 0; layer < kLayers; ++layer)
            for (int i = 0; i < p.fig.fix_cnt[layer]; ++i)
                for (double v : p.fig.fix_dat[layer].row(i)) before[layer].push_back(v);

        const fs::path file = dir / "round.lx6";
        ASSERT_TRUE(write_drawing_file(file, p.fig, "往復"));
        // The tables are emptied between write and read, so every value compared afterwards came
        // from the file.
        for (auto& t : p.fig.fix_dat) t.clear();
        const DrawingData d = read_drawing_file(file, HeaderRule::first_line);
        ASSERT_TRUE(d.ok()) << d.line << ": " << d.text;
        ASSERT_EQ(append_drawing(p.fig, d), 0);
        for (int layer = 0; layer < kLayers; ++layer) {
            std::vector<double> after;
            for (int i = 0; i < p.fig.fix_cnt[layer]; ++i)
                for (double v : p.fig.fix_dat[layer].row(i)) after.push_back(v);
            ASSERT_EQ(after.size(), before[layer].size());
            // memcmp compares bits, so -0.0 against 0.0, denormals and the last digit of each
            // value must all survive the text form.
            EXPECT_EQ(std::memcmp(after.data(), before[layer].data(), after.size() * sizeof(double)), 0)
                << "layer " << layer;
        }
    }
}

TEST_F(DrawingFileTest, CommandLineFilesOfEveryKindAreRead) {
    // Read one after another with no window. Layer 0 gains 1 from ver6, 2 from the layers file and
    // 1 from the preamble file; ver4 and ver6 supply layers 1 and 3.
    ASSERT_TRUE(read_start_file(*prog, kFixtures / "ver6.lx6", app.prompter()));
    ASSERT_TRUE(read_start_file(*prog, kFixtures / "ver4.lmx", app.prompter()));
    ASSERT_TRUE(read_start_file(*prog, kFixtures / "layers_2_then_0.lx6", app.prompter()));
    ASSERT_TRUE(read_start_file(*prog, kFixtures / "preamble.lx6", app.prompter()));
    EXPECT_EQ(prog->fig.fix_cnt[0], 1 + 2 + 1);
    EXPECT_EQ(prog->fig.fix_cnt[1], 1);
    EXPECT_EQ(prog->fig.fix_dat[1](0, 6), 15);  // Ver4.0: five values, colour 15
    EXPECT_EQ(prog->fig.fix_cnt[2], 1);
    EXPECT_EQ(prog->fig.fix_cnt[3], 1);
    // Index 3 is the last layer-0 figure, the one that follows the preamble.
    EXPECT_EQ(prog->fig.fix_dat[0](3, 6), 5);  // after the preamble
    EXPECT_TRUE(messages().empty());

    // The window's part: ticks, fit, drawing.
    auto fresh = std::make_unique<Program>();
    RedrawOf<Exchange> r2{*fresh, canvas, rw};
    EXPECT_TRUE(open_start_file(r2, win, kFixtures / "layers_2_then_0.lx6"));
    EXPECT_EQ(win.ticked, (std::vector<int>{0, 2}));
    EXPECT_EQ(fresh->edit.fix_exist, 1);
    EXPECT_EQ(canvas.persistent().size(), 3u);
}

// A comment that is no Shift-JIS text (UTF-8 from another editor, a lone
// lead byte) does not stop the drawing: its figures are read, the bytes that
// are no characters are shown as "〓", and a save writes the comment as shown.
TEST_F(DrawingFileTest, ACommentThatIsNoShiftJisStillOpens) {
    // One layer-0 figure with colour 5, after a comment line that is not valid CP932.
    const std::string figure = "M=0\r\n 0\r\n 1\r\n 2\r\n 3\r\n 4\r\n 0\r\n 5\r\n";
    const struct {
        std::string comment;  // bytes
        std::string shown;
    } cases[] = {
        {"\xE9\x83\xA8\xE5\x93\x81 \xF0\x9F\x98\x80", "驛ｨ蜩〓 \uE05E〓〓"},  // UTF-8 "部品 😀"
        {"note \x82", "note 〓"},                                               // a lone lead byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const fs::path file = dir / "foreign.lx6";
        ASSERT_TRUE(text::write_bytes_atomic(file, "LUMAREX Ver6.0\r\n" + c.comment + "\r\n" + figure));
        const DrawingData d = read_drawing_file(file, HeaderRule::first_line);
        ASSERT_TRUE(d.ok());
        // The comment is decoded with each byte that forms no character shown as "〓", and the
        // figures are unaffected.
        EXPECT_EQ(d.comment, c.shown);
        ASSERT_EQ(d.figures.size(), 1u);
        EXPECT_EQ(d.figures[0].v[6], 5);

        // The open command and the command line read it.
        for (FigTable& t : prog->fig.fix_dat) t.clear();
        open(file);
        EXPECT_EQ(prog->fig.fix_cnt[0], 1);
        // Each path adds one figure and neither raises a message about the comment.
        EXPECT_TRUE(read_start_file(*prog, file, app.prompter()));
        EXPECT_EQ(prog->fig.fix_cnt[0], 2);
        EXPECT_TRUE(messages().empty());

        // The comment as shown is saved and reads back.
        const fs::path saved = dir / "saved.lx6";
        // The comment as shown is storable, and writing and reading it gives the same text back.
        ASSERT_TRUE(comment_storable(d.comment));
        ASSERT_TRUE(write_drawing_file(saved, prog->fig, d.comment));
        EXPECT_EQ(read_drawing_file(saved, HeaderRule::first_line).comment, c.shown);
    }
}

TEST_F(DrawingFileTest, CommandLineFailuresAddNothingAndSaySo) {
    struct Case {
        std::string file;
        std::string text;
        std::string message;
    };
    // Every case uses the same name; the file is removed first, so an empty text means the file is
    // missing.
    const std::string p = (dir / "x.lx6").string();
    const Case cases[] = {
        {"x.lx6", "", "ファイルが見つかりません：" + p},
        {"x.lx6", "just text\n", "LUMAREXのデータファイルではありません：" + p},
        {"x.lx6", "LUMAREX Ver9.9\n", "このバージョンのLUMAREXデータファイルは読み込めません：LUMAREX Ver9.9"},
        {"x.lx6", "LUMAREX Ver6.0\nc\nM=0\n 0\n 1\n 1\n 2\n 2\n 0\n 3\n1,5\n",
         p + " の 11 行目が数値ではありません：1,5"},
        {"x.lx6", "LUMAREX Ver6.0\nc\nM=0\n 0\n 1\n 1\n 2\n 2\n 0\n 3\nM=5\n",
         p + " の 11 行目のレイヤ指定が正しくありません：M=5"},
        // File text in a message is one short line: a lone CR ends a line,
        // a 10 MB first line, a long value line.
        {"x.lx6", "LUMAREX Ver6.0\rc\rM=0\r1,5\r 2\r", p + " の 4 行目が数値ではありません：1,5"},
        {"x.lx6", "LUMAREX " + std::string(10'000'000, '9') + "\n",
         "このバージョンのLUMAREXデータファイルは読み込めません：LUMAREX " + std::string(52, '9') + "…"},
        {"x.lx6", "LUMAREX Ver6.0\nc\nM=0\n" + std::string(1000, 'x') + "\n",
         p + " の 4 行目が数値ではありません：" + std::string(60, 'x') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove(dir / c.file);
        if (!c.text.empty()) {
            ASSERT_TRUE(text::write_text_file(dir / c.file, c.text));
        }
        EXPECT_FALSE(read_start_file(*prog, dir / c.file, app.prompter()));
        EXPECT_EQ(total(), 0);
        ASSERT_NE(app.script().last_message(), nullptr);
        EXPECT_EQ(app.script().last_message()->text, c.message);
        EXPECT_EQ(app.script().last_message()->icon, MsgIcon::Critical);
    }
}

// The standard dialog asks about "plan"; ".lx6" is appended, and the file
// really written is asked about before it is replaced.
TEST_F(DrawingFileTest, StandardDialogAsksAboutTheNameReallyWritten) {
    using forms::MsgResult;
    fixed(0, {0, 1, 1, 2, 2, 0, 15});
    const fs::path plan = dir / "plan.lx6";
    const std::string old = "LUMAREX Ver6.0\r\nold\r\n";
    ASSERT_TRUE(text::write_bytes_atomic(plan, old));
    // Turns off automatic OK, so every prompt needs a scripted answer and an unexpected prompt
    // leaves one pending.
    app.script().set_auto_ok(false);

    // "plan" is saved as plan.lx6, which already exists; the dialog saw only "plan", so the
    // command itself asks before replacing.
    app.script().choose_file((dir / "plan").string());
    app.script().expect("同名のファイルがあります．上書きしてもよろしいですか？", MsgResult::Cancel);
    save_fiX(r, win);
    EXPECT_EQ(app.script().pending(), 0);
    std::string now;
    ASSERT_TRUE(text::read_bytes(plan, now));
    // Cancel leaves the old bytes exactly.
    EXPECT_EQ(now, old);

    app.script().choose_file((dir / "plan").string());
    app.script().expect("同名のファイルがあります．上書きしてもよろしいですか？", MsgResult::Ok);
    save_fiX(r, win);
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(read_drawing_file(plan, HeaderRule::first_line).figures.size(), 1u);

    // A name that already ends in ".lx6" was asked about by the dialog itself.
    app.script().choose_file(plan.string());
    save_fiX(r, win);
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(app.script().messages().size(), 2u);
}

TEST_F(DrawingFileTest, ACancelledStandardDialogDoesNothing) {
    fixed(0, {0, 1, 1, 2, 2, 0, 15});
    // Each cancelled dialog ends its command with nothing written or read.
    app.script().cancel_file();
    save_fiX(r, win);
    app.script().cancel_file();
    open_fiX(r, win);
    EXPECT_TRUE(messages().empty());
    // No snapshot: a cancelled open stops before the step where a failed open still takes one.
    EXPECT_EQ(prog->edit.undo_cnt, 0);
    EXPECT_EQ(total(), 1);
    const auto& log = app.script().log();
    ASSERT_EQ(log.size(), 2u);
    // The save dialog lists .lx6 then .lmx and asks before overwriting; the open dialog accepts
    // only existing files.
    EXPECT_EQ(log[0].file.mode, forms::FileRequest::Mode::Save);
    EXPECT_EQ(log[0].file.filter, "LUMAREX6ファイル (*.lx6)|*.lx6|Ver5以下 (*.lmx)|*.lmx");
    EXPECT_TRUE(log[0].file.overwrite_prompt);
    EXPECT_EQ(log[1].file.mode, forms::FileRequest::Mode::Open);
    EXPECT_TRUE(log[1].file.file_must_exist);
}

}  // namespace
}  // namespace lmx
