/*
 * Checks the undo snapshot files and the undo and redo steps that swap them with the four fixed
 * layers. make_undo writes the layers to a U file and raises undo_cnt; undo_fiX writes the current
 * state to an R file, reads the newest U file back and moves one from undo_cnt to redo_cnt, and
 * redo_fiX does the reverse, both setting the window's undo and redo buttons from the counts.
 * Snapshots are CP932 text with CRLF ends: a header line, then for each layer a count followed by
 * six values a row. Unreadable and oversized files, the count bound and clearing are covered too.
 */
#include <gtest/gtest.h>

#include "main_program/editing/erase.h"
#include "main_program/editing/undo.h"
#include "platform/text.h"
#include "tests/support/big_file.h"
#include "tests/main_program/editing/edit_test_util.h"

namespace lmx::test {
namespace {

class UndoTest : public EditTest {
protected:
    // Paths come from the link settings, so the tests read and write the very files the program
    // uses.
    fs::path file(char letter, int n) const { return snapshot_path(prog->link, letter, n); }
    std::vector<std::string> file_lines(const fs::path& f) const {
        std::string bytes;
        EXPECT_TRUE(text::read_bytes(f, bytes)) << f;
        // Every snapshot must use CRLF line ends; a file that fails CP932 conversion reads as no
        // lines at all.
        EXPECT_NE(bytes.find("\r\n"), std::string::npos);
        return text::split_lines(text::cp932_to_utf8(bytes).value_or(""));
    }
    void write_file(const fs::path& f, const std::string& utf8) const {
        ASSERT_TRUE(text::write_text_file(f, utf8));
    }
};

TEST_F(UndoTest, MakeMakeUndoUndoRedo) {
    fixed(0, {{0, 0, 1, 1}});
    ASSERT_TRUE(make_undo(p(), win));  // U1: one line
    fixed(1, {{2, 2, 3, 3}});          // first change
    ASSERT_TRUE(make_undo(p(), win));  // U2: the first change's result
    fixed(0, {{4, 4, 5, 5}});          // second change
    EXPECT_TRUE(win.undo_on);
    EXPECT_FALSE(win.redo_on);

    undo_fiX(r, win);
    // The first undo reads U2, taken after the first change, so layer 0 loses the second change
    // while layer 1 keeps its line.
    EXPECT_EQ(layer_lines(0), (std::vector<Line>{{0, 0, 1, 1}}));
    EXPECT_EQ(layer_lines(1), (std::vector<Line>{{2, 2, 3, 3}}));
    undo_fiX(r, win);
    EXPECT_EQ(layer_lines(1), std::vector<Line>{});
    EXPECT_EQ(p().edit.undo_cnt, 0);
    EXPECT_EQ(p().edit.redo_cnt, 2);
    EXPECT_FALSE(win.undo_on);
    EXPECT_TRUE(win.redo_on);

    redo_fiX(r, win);
    // The redo wrote U1 again and R1 and R2 remain from the two undos, so all four files exist.
    for (const auto& f : {file('U', 1), file('U', 2), file('R', 1), file('R', 2)}) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(p().edit.undo_cnt, 1);
    EXPECT_EQ(p().edit.redo_cnt, 1);
    EXPECT_EQ(layer_lines(0), (std::vector<Line>{{0, 0, 1, 1}}));  // the first change's result
    EXPECT_EQ(layer_lines(1), (std::vector<Line>{{2, 2, 3, 3}}));
    // U1 was rewritten by the redo with the state before it: layer 1 empty.
    const std::vector<std::string> u1 = file_lines(file('U', 1));
    ASSERT_GE(u1.size(), 9u);
    EXPECT_EQ(u1[0], "LUMAREX6 UNDO情報データファイル");
    EXPECT_EQ(u1[1], " 1");
    EXPECT_EQ(u1[8], " 0");
    EXPECT_EQ(file_lines(file('R', 1))[0], "LUMAREX6 REDO情報データファイル");
    EXPECT_TRUE(win.undo_on);
    EXPECT_TRUE(win.redo_on);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UndoTest, SnapshotLayout) {
    ASSERT_TRUE(make_undo(p()));
    // An empty figure gives the header and one zero count for each of the four layers.
    EXPECT_EQ(file_lines(file('U', 1)),
              (std::vector<std::string>{"LUMAREX6 UNDO情報データファイル", " 0", " 0", " 0", " 0"}));

    // Columns 1..6 in print form; column 0 is not kept.
    ASSERT_TRUE(prog->fig.fix_dat[2].append({7, 0.5, -3, 12.5, 0.001, 2, 9}));
    ASSERT_TRUE(make_undo(p()));
    // Layer 2's count of 1 is followed by its six values, positive ones with a leading space and
    // no zero before the point, then layer 3's count.
    EXPECT_EQ(file_lines(file('U', 2)), (std::vector<std::string>{"LUMAREX6 UNDO情報データファイル", " 0", " 0", " 1",
                                                                    " .5", "-3", " 12.5", " .001", " 2", " 9", " 0"}));
}

TEST_F(UndoTest, UndoAndRedoAtZeroOnlyRefreshTheButtons) {
    fixed(0, {{0, 0, 1, 1}});
    // Both buttons are forced on so the calls can be seen turning them off at zero counts without
    // touching the layer, writing a file or drawing.
    win.undo_on = win.redo_on = true;
    undo_fiX(r, win);
    EXPECT_FALSE(win.undo_on);
    EXPECT_FALSE(win.redo_on);
    win.undo_on = win.redo_on = true;
    redo_fiX(r, win);
    EXPECT_FALSE(win.undo_on);
    EXPECT_EQ(layer_lines(0).size(), 1u);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(canvas.ops().empty());
}

TEST_F(UndoTest, AChangeAfterAnUndoKeepsTheRedo) {
    ASSERT_TRUE(make_undo(p()));
    fixed(0, {{0, 0, 1, 1}});  // state A
    undo_fiX(r, win);          // R1 = A; layers empty
    ASSERT_TRUE(make_undo(p(), win));
    fixed(3, {{9, 9, 8, 8}});  // state B
    // make_undo after an undo leaves redo_cnt and R1 alone, so the redo still brings back state A
    // while U2 takes B.
    EXPECT_EQ(p().edit.redo_cnt, 1);
    EXPECT_TRUE(win.redo_on);
    redo_fiX(r, win);  // B becomes U2, A comes back
    EXPECT_EQ(layer_lines(0), (std::vector<Line>{{0, 0, 1, 1}}));
    EXPECT_TRUE(layer_lines(3).empty());
    EXPECT_EQ(p().edit.undo_cnt, 2);
    undo_fiX(r, win);
    EXPECT_EQ(layer_lines(3), (std::vector<Line>{{9, 9, 8, 8}}));
}

TEST_F(UndoTest, UndoRestoresCountsAndSixColumnsOnly) {
    ASSERT_TRUE(prog->fig.fix_dat[0].append({3, 1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(make_undo(p()));
    FigTable& t = prog->fig.fix_dat[0];
    // After the snapshot, row 0's columns 0 and 6 change and a second row is added.
    t(0, 0) = 8;
    t(0, 6) = 1;
    ASSERT_TRUE(t.append({4, 9, 9, 9, 9, 9, 9}));
    undo_fiX(r, win);
    EXPECT_EQ(prog->fig.fix_cnt[0], 1);
    EXPECT_EQ(t(0, 0), 8);  // column 0 keeps what it held
    EXPECT_EQ(t(0, 5), 5);
    EXPECT_EQ(t(0, 6), 6);
    EXPECT_EQ(t(1, 1), 9);  // rows above the count keep theirs
}

TEST_F(UndoTest, UndoInEraseOrTrimModeReloadsTheBuffer) {
    for (const char* word : {"erase", "trim", "line"}) {
        SCOPED_TRACE(word);
        prog->fig.fix_cnt.fill(0);
        clear_undo(p());
        fixed(0, {{0, 0, 1, 1}});
        ASSERT_TRUE(make_undo(p()));
        fixed(0, {{2, 2, 3, 3}});
        prog->mode.cmd_word = word;
        ebuf_load(r);
        EXPECT_EQ(prog->edit.ebuf_cnt, 2);
        undo_fiX(r, win);
        // Only erase and trim reload the buffer from the restored layer, which then holds one
        // line; the line tool's buffer keeps its two.
        EXPECT_EQ(prog->edit.ebuf_cnt, std::string(word) == "line" ? 2 : 1);
    }
}

TEST_F(UndoTest, AnUnreadableSnapshotChangesNothing) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
    };
    // Each case breaks U1 in one way: absent, a non-number value, ending before all four layers, a
    // count of 10001 or a negative count.
    const Case cases[] = {
        {"missing", nullptr},
        {"not a number", "LUMAREX6 UNDO情報データファイル\n 1\n 1\n 2\n x\n 4\n 0\n 15\n 0\n 0\n 0\n"},
        {"cut short", "LUMAREX6 UNDO情報データファイル\n 1\n 1\n 2\n"},
        {"count past the limit", "LUMAREX6 UNDO情報データファイル\n 10001\n"},
        {"negative count", "LUMAREX6 UNDO情報データファイル\n-1\n 0\n 0\n 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_undo(p());
        prog->fig.fix_cnt.fill(0);
        fixed(1, {{5, 5, 6, 6}});
        ASSERT_TRUE(make_undo(p()));
        fs::remove(file('U', 1));
        if (c.text) write_file(file('U', 1), c.text);
        script.answer(forms::MsgResult::Ok);
        undo_fiX(r, win);
        ASSERT_FALSE(messages().empty());
        // rfind from position 0 checks that the message starts with this prefix.
        EXPECT_EQ(messages().back().rfind("元に戻す情報ファイルを読み込めませんでした：", 0), 0u);
        EXPECT_EQ(script.last_message()->icon, forms::MsgIcon::Critical);
        // A failed read leaves both counts and the layers as they were, and writes no R1.
        EXPECT_EQ(p().edit.undo_cnt, 1);
        EXPECT_EQ(p().edit.redo_cnt, 0);
        EXPECT_FALSE(fs::exists(file('R', 1)));
        EXPECT_EQ(layer_lines(1), (std::vector<Line>{{5, 5, 6, 6}}));
        EXPECT_TRUE(layer_lines(0).empty());
    }
}

// A snapshot far larger than four full layers is refused before it is read,
// and the message names the reason.
TEST_F(UndoTest, AHugeSnapshotIsRefusedUnread) {
    fixed(1, {{5, 5, 6, 6}});
    ASSERT_TRUE(make_undo(p()));
    // The sparse file has a valid header, so only its size can refuse it; bytes_read_by counts
    // what the undo reads from disk.
    ASSERT_TRUE(test_support::make_sparse_file(file('U', 1), test_support::kHugeFileSize, "LUMAREX6 UNDO情報データファイル\r\n"));
    script.answer(forms::MsgResult::Ok);
    const auto read = test_support::bytes_read_by([&] { undo_fiX(r, win); });
    EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(),
              "元に戻す情報ファイルを読み込めませんでした：" + file('U', 1).string() + "\r\nファイルが大きすぎます。");
    EXPECT_EQ(p().edit.undo_cnt, 1);
    EXPECT_EQ(layer_lines(1), (std::vector<Line>{{5, 5, 6, 6}}));
}

TEST_F(UndoTest, TheCountersStopAtTheirBoundByDroppingTheOldest) {
    write_file(file('U', 1), "oldest\n");
    write_file(file('U', 2), "second\n");
    write_file(file('U', kUndoMax), "newest\n");
    // Only U1, U2 and U at kUndoMax exist, so the shift shows as U2's text moving to U1 and the
    // newest text moving down one.
    prog->edit.undo_cnt = kUndoMax;
    fixed(0, {{1, 2, 3, 4}});
    // At undo_cnt kUndoMax the new snapshot drops U1, moves each later file down one number and
    // goes in at kUndoMax, so the count stays put.
    ASSERT_TRUE(make_undo(p(), win));
    EXPECT_EQ(p().edit.undo_cnt, kUndoMax);
    EXPECT_EQ(file_lines(file('U', 1)), std::vector<std::string>{"second"});
    EXPECT_EQ(file_lines(file('U', kUndoMax - 1)), std::vector<std::string>{"newest"});
    EXPECT_EQ(file_lines(file('U', kUndoMax))[1], " 1");
    EXPECT_FALSE(fs::exists(file('U', kUndoMax + 1)));

    // The undo of that snapshot raises redo_cnt the same way.
    prog->edit.redo_cnt = kUndoMax;
    prog->fig.fix_cnt.fill(0);
    undo_fiX(r, win);
    // The R files shift the same way while undo_cnt falls by one, and layer 0, emptied just
    // before, comes back from the newest snapshot.
    EXPECT_EQ(p().edit.redo_cnt, kUndoMax);
    EXPECT_EQ(p().edit.undo_cnt, kUndoMax - 1);
    EXPECT_EQ(layer_lines(0), (std::vector<Line>{{1, 2, 3, 4}}));
}

TEST_F(UndoTest, ClearUndoDeletesEverySnapshotFileOnly) {
    ASSERT_TRUE(make_undo(p()));
    ASSERT_TRUE(make_undo(p()));
    undo_fiX(r, win);
    // The lower-case lumarex_tmp_U9.LX$ is deleted with the snapshots, while files that share only
    // the prefix or only the extension stay.
    write_file(dir / "lumarex_tmp_U9.LX$", "old run");
    write_file(dir / "LUMAREX_TMP_keep.lx6", "drawing");
    write_file(dir / "other.lx$", "other");
    win.undo_on = win.redo_on = true;
    clear_undo(p(), win);
    EXPECT_EQ(p().edit.undo_cnt, 0);
    EXPECT_EQ(p().edit.redo_cnt, 0);
    EXPECT_FALSE(win.undo_on);
    EXPECT_FALSE(win.redo_on);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"LUMAREX_TMP_keep.lx6", "other.lx$"}));
}

}  // namespace
}  // namespace lmx::test
