/*
 * Tests the DXF exchange of a Program: dxfin reads temp.dxf from the work directory into the
 * figure tables, dxfin_sect reads it into the revolve profile, and make_dxf and make_pline_dxf
 * write the edit buffer out as tempout.dxf or rudwick_temp.dxf. Each test gets its own empty work
 * directory and a fresh Program. A scripted prompter records every message; tests queue the
 * messages and answers they expect on it and check that none stay pending. A reading with no
 * new_reading before it is an add reading that appends to the rows already held, and a refused
 * reading must leave tables and files as they were.
 */
#include "main_program/cad_exchange/dxf_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

#include "dxf_check.h"
#include "dxf_test_util.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "main_program/program.h"
#include "platform/forms/prompter.h"
#include "platform/text.h"

namespace lmx {
namespace {

using namespace dxf::testutil;
using forms::MsgIcon;
using forms::MsgResult;

class DxfExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id and the test name, so parallel test processes
        // and separate tests do not share files; remove_all first clears what an aborted earlier
        // run left.
        dir_ = std::filesystem::temp_directory_path() /
               ("lmx_dxf_exchange_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        p_ = std::make_unique<Program>();
        // The readers and writers under test find temp.dxf and put their output in this directory.
        p_->link.work_dir = dir_.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The name defaults to the file dxfin and dxfin_sect read.
    void put_temp(const std::string& text, const char* name = "temp.dxf") {
        ASSERT_TRUE(text::write_bytes_atomic(dir_ / name, text));
    }
    std::string read_file(const char* name) {
        std::string bytes;
        // EXPECT rather than ASSERT lets the test go on after a failed read.
        EXPECT_TRUE(text::read_bytes(dir_ / name, bytes));
        return bytes;
    }
    // The new-figure completion: tables emptied, base point set.
    void new_reading(double bx, double by) {
        // Zeroing sel_cnt is what makes the next dxfin a new reading; between calls without it the
        // rows are kept and the reading appends.
        p_->fig.sel_cnt = 0;
        p_->fig.cir_cnt = 0;
        p_->fig.base_pt = {bx, by, 0};
    }
    void fill_ebuf(const std::vector<dxf::OutLine>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i);
            // Columns 1-4 take the end points and 6 the colour; column 0 is left for the writers,
            // which put the chain codes there.
            p_->edit.ebuf(r, 1) = rows[i].x1;
            p_->edit.ebuf(r, 2) = rows[i].y1;
            p_->edit.ebuf(r, 3) = rows[i].x2;
            p_->edit.ebuf(r, 4) = rows[i].y2;
            p_->edit.ebuf(r, 6) = rows[i].color;
        }
        p_->edit.ebuf_cnt = static_cast<std::int16_t>(rows.size());
    }

    std::filesystem::path dir_;
    std::unique_ptr<Program> p_;
    forms::ScriptedPrompter ui_;
};

TEST_F(DxfExchange, ReadsTheExportIntoTheSourceFigures) {
    std::string bytes;
    // The golden export fixture is read back; its one circle makes dxfin ask the centre-line
    // question, answered Yes here.
    ASSERT_TRUE(text::read_bytes(fixture("export_r12.dxf"), bytes));
    put_temp(bytes);
    new_reading(100, 200);
    ui_.answer(MsgResult::Yes);
    EXPECT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::ok);
    // Exactly one message: the question, with its title, YesNo buttons and information icon.
    ASSERT_EQ(ui_.log().size(), 1u);
    const forms::MessageRequest& q = ui_.log()[0].message;
    EXPECT_EQ(q.text, "円に中心線を追加しますか？");
    EXPECT_EQ(q.title, "中心線追加処理");
    EXPECT_EQ(q.buttons, forms::MsgButtons::YesNo);
    EXPECT_EQ(q.icon, MsgIcon::Information);

    FigureTables& f = p_->fig;
    EXPECT_EQ(f.sel_cnt, 89);
    EXPECT_EQ(f.proj_cnt, 89);
    EXPECT_EQ(f.fig_line(0, 0), 0);
    EXPECT_EQ(f.fig_line(0, 1), 10);
    EXPECT_EQ(f.fig_line(0, 2), 5);
    EXPECT_EQ(f.fig_line(0, 3), 50);
    EXPECT_EQ(f.fig_line(0, 4), 5);
    // cir_tbl keeps one row per circle read.
    EXPECT_EQ(f.cir_cnt, 1);
    EXPECT_EQ(f.cir_tbl(0, 0), 2);
    EXPECT_EQ(f.cir_tbl(0, 1), 400);
    EXPECT_EQ(f.cir_tbl(0, 2), 300);
    EXPECT_EQ(f.cir_tbl(0, 5), 10);
    // After a reading fig_save mirrors fig_line in columns 0 to 5 for every row.
    for (int i = 0; i < f.sel_cnt; ++i)
        for (int c = 0; c <= 5; ++c) ASSERT_EQ(f.fig_save(i, c), f.fig_line(i, c)) << i << "," << c;
}

// An add reading appends; the rows kept take part in the snap and are saved again.
TEST_F(DxfExchange, AddReadingSnapsAgainstTheRowsKept) {
    put_temp(entities(line_ent(0, 0, 10, 0)));
    new_reading(0, 0);
    // The first reading holds the single line from (0,0) to (10,0).
    dxfin(*p_, ui_);
    ASSERT_EQ(p_->fig.sel_cnt, 1);

    put_temp(entities(line_ent(10.0005, 0.0005, 20, 0) + line_ent(20.001, 0, 30, 0)));
    // No new_reading in between, so this is an add reading: the new rows are appended after row 0
    // and snap against it.
    dxfin(*p_, ui_);
    FigureTables& f = p_->fig;
    ASSERT_EQ(f.sel_cnt, 3);
    EXPECT_EQ(f.fig_line(1, 1), 10);  // 0.0005 apart: takes the earlier row's point
    EXPECT_EQ(f.fig_line(1, 2), 0);
    EXPECT_EQ(f.fig_line(2, 1), 20.001);  // 0.001 apart: stays
    EXPECT_EQ(f.fig_save(1, 1), 10);
    // proj_cnt follows sel_cnt, and no message comes since there is no circle.
    EXPECT_EQ(f.proj_cnt, 3);
    EXPECT_TRUE(ui_.log().empty());
}

TEST_F(DxfExchange, CentreLineSettingsAndThreeViewAskNothing) {
    const std::string two = entities(circle_ent(0, 0, 10) + circle_ent(50, 0, 10));
    put_temp(two);
    // Mode 1 adds centre lines without asking: each circle gives 38 rows, its own 36 and 2 centre
    // lines.
    p_->settings.center_add = 1;
    new_reading(0, 0);
    dxfin(*p_, ui_);
    EXPECT_EQ(p_->fig.sel_cnt, 2 * 38);

    // Mode 2 adds none: 36 rows a circle. new_reading resets the tables, so this reading replaces
    // the last.
    p_->settings.center_add = 2;
    new_reading(0, 0);
    dxfin(*p_, ui_);
    EXPECT_EQ(p_->fig.sel_cnt, 2 * 36);

    p_->settings.center_add = 0;
    // With view3_kind 2 even mode 0 asks nothing: the arc gives rows 0-13, and the circle the 36
    // after them with no centre lines.
    p_->three.view3_kind = 2;
    put_temp(entities(arc_ent(0, 0, 200, 10, 45) + circle_ent(0, 0, 10)));
    new_reading(0, 0);
    dxfin(*p_, ui_);
    FigureTables& f = p_->fig;
    EXPECT_EQ(f.sel_cnt, 14 + 36);
    EXPECT_EQ(f.fig_line(0, 0), 2);
    EXPECT_EQ(f.fig_line(0, 5), 0);  // the centre
    EXPECT_EQ(f.fig_line(13, 0), 4);
    EXPECT_EQ(f.fig_line(14, 0), 5);
    EXPECT_EQ(f.fig_save(0, 5), 0);
    EXPECT_TRUE(ui_.log().empty());
}

// The centre-line question is asked of a reading that brings figures, after
// it: a file refused after its first circle asks nothing, and the answer
// decides the rows of the one reading taken.
TEST_F(DxfExchange, TheCentreLineQuestionComesOnlyForAFileThatIsTaken) {
    p_->settings.center_add = 0;
    put_temp(entities(circle_ent(5, 5, 1) + circle_ent(9e14, 0, 9e14)));
    new_reading(0, 0);
    ui_.expect((dir_ / "temp.dxf").string() + " の 16 行目の図形が扱える範囲を超えています：CIRCLE\r図形は読み込まれませんでした。");
    // The refusal is the only message: no question was asked for the circle read before it, and
    // nothing is kept.
    EXPECT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::figure_out_of_range);
    EXPECT_EQ(ui_.pending(), 0);
    EXPECT_EQ(ui_.log().size(), 1u);
    EXPECT_EQ(p_->fig.sel_cnt, 0);

    // A circle then a line: the question comes only once the whole file is taken.
    put_temp(entities(circle_ent(5, 5, 1) + line_ent(0, 0, 1, 0)));
    for (const MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        new_reading(0, 0);
        ui_.expect("円に中心線を追加しますか？", answer);
        EXPECT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::ok);
        EXPECT_EQ(ui_.pending(), 0);
        // Yes adds 2 centre lines after the circle's 36 rows, moving the line from row 36 to 38;
        // its column 3 holds its x2 of 1.
        const int centre_lines = answer == MsgResult::Yes ? 2 : 0;
        ASSERT_EQ(p_->fig.sel_cnt, 36 + centre_lines + 1);
        EXPECT_EQ(p_->fig.cir_cnt, 1);
        EXPECT_EQ(p_->fig.fig_line(36 + centre_lines, 3), 1);  // the line after them
    }
}

// A circle within the drawing limit whose centre lines (1.2 radii from its
// centre) reach past it: taken without the lines; refused with them, saying
// the centre lines are why, asked for or added by the setting.
TEST_F(DxfExchange, CentreLinesPastTheLimitAreSaidToBeWhyTheFileIsRefused) {
    const std::string refused = (dir_ / "temp.dxf").string() +
                                " の 6 行目の図形に加える中心線が扱える範囲を超えています：CIRCLE\r図形は読み込まれませんでした。";
    // The circle ends at 5e14 + 4.5e14 = 9.5e14, within the limit; centre lines of 1.2 radii reach
    // 5e14 + 5.4e14 = 1.04e15, past it.
    put_temp(entities(circle_ent(5e14, 0, 4.5e14)));
    const struct {
        std::int16_t mode;  // 0 asks, 1 adds, 2 does not add
        MsgResult answer;
        bool taken;
    } cases[] = {{0, MsgResult::No, true}, {2, MsgResult::No, true}, {0, MsgResult::Yes, false}, {1, MsgResult::No, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.answer == MsgResult::Yes ? " yes" : ""));
        p_->settings.center_add = c.mode;
        new_reading(0, 0);
        // In mode 0 the question comes first and the refusal after it, so both are queued in that
        // order.
        if (c.mode == 0) ui_.expect("円に中心線を追加しますか？", c.answer);
        if (!c.taken) ui_.expect(refused);
        EXPECT_EQ(dxfin(*p_, ui_), c.taken ? dxf::ReadStatus::ok : dxf::ReadStatus::figure_out_of_range);
        EXPECT_EQ(ui_.pending(), 0);
        EXPECT_EQ(p_->fig.sel_cnt, c.taken ? 36 : 0);
        EXPECT_EQ(p_->fig.cir_cnt, c.taken ? 1 : 0);
    }
}

TEST_F(DxfExchange, MoreThan10000RowsAreCappedWithTheMessage) {
    std::string body;
    // 10001 lines, one past the cap of 10000 rows.
    for (int i = 0; i < 10001; ++i) body += line_ent(i, 0, i, 1);
    put_temp(entities(body));
    new_reading(0, 0);
    ui_.expect("選択図形が最大値 10000 を超えました\r幾つかの図形は無視されました。\r\r「ﾃﾞｰﾀｸﾘｱ」をお勧めします。");
    dxfin(*p_, ui_);
    EXPECT_EQ(ui_.pending(), 0);
    EXPECT_EQ(ui_.last_message()->icon, MsgIcon::Critical);
    EXPECT_EQ(ui_.last_message()->buttons, forms::MsgButtons::Ok);
    // The first 10000 are kept: row 9999 is the line at x 9999, so the 10001st was dropped.
    EXPECT_EQ(p_->fig.sel_cnt, 10000);
    EXPECT_EQ(p_->fig.proj_cnt, 10000);
    EXPECT_EQ(p_->fig.fig_line(9999, 1), 9999);
    EXPECT_EQ(p_->fig.fig_save(9999, 1), 9999);
}

TEST_F(DxfExchange, MissingOrTruncatedFileAddsNothingAndSaysSo) {
    // No temp.dxf exists yet, so the reading fails as unreadable and adds nothing.
    new_reading(0, 0);
    ui_.expect(dxf_unreadable_message(dxf::ReadStatus::unreadable));
    EXPECT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::unreadable);
    EXPECT_EQ(p_->fig.sel_cnt, 0);
    EXPECT_EQ(p_->fig.proj_cnt, 0);

    put_temp(entities(line_ent(0, 0, 1, 1)));
    dxfin(*p_, ui_);
    ASSERT_EQ(p_->fig.sel_cnt, 1);
    const std::string whole = entities(circle_ent(5, 5, 1) + line_ent(2, 2, 3, 3));
    // Half the text cuts the file inside its entities; this add reading must leave only the one
    // row kept from before, and no circle is counted.
    put_temp(whole.substr(0, whole.size() / 2));
    ui_.expect(dxf_unreadable_message(dxf::ReadStatus::truncated));
    EXPECT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::truncated);  // no centre-line question either
    EXPECT_EQ(ui_.pending(), 0);
    EXPECT_EQ(p_->fig.sel_cnt, 1);
    EXPECT_EQ(p_->fig.proj_cnt, 1);
    EXPECT_EQ(p_->fig.cir_cnt, 0);
    EXPECT_EQ(ui_.last_message()->icon, MsgIcon::Critical);
}

// A figure beyond the drawing limit is refused with the file and the line,
// and nothing of the reading is kept: what is imported can be saved and
// opened again.
TEST_F(DxfExchange, FiguresBeyondTheDrawingLimitAreRefusedWhole) {
    const std::string path = (dir_ / "temp.dxf").string();
    const std::string tail = "\r図形は読み込まれませんでした。";
    struct Case {
        std::string body;
        std::string message;
        bool section;  // the section reader reads it too (it passes circles over)
    };
    // A good LINE comes first (lines 5-20); the figure under test begins at
    // line 21: a LINE's x1 is line 26, a CIRCLE's type line 22, its radius
    // line 30.
    const Case cases[] = {
        {line_ent(1e300, 0, 1, 1), path + " の 26 行目の値が扱える範囲を超えています：1E+300" + tail, true},
        {circle_ent(5, 5, 1e308), path + " の 30 行目の値が扱える範囲を超えています：1E+308" + tail, false},
        {circle_ent(-2e15, 0, 1), path + " の 26 行目の値が扱える範囲を超えています：-2E+15" + tail, false},
        // Values within the limit whose figure reaches past it.
        {circle_ent(9e14, 0, 9e14) + line_ent(0, 0, 1, 1),
         path + " の 22 行目の図形が扱える範囲を超えています：CIRCLE" + tail, false},
        {lwpoly({{0, 0, 1e300}, {1, 0}}, ""), path + " の 22 行目の図形が扱える範囲を超えています：LWPOLYLINE" + tail,
         true},
    };
    // The base reading holds a line and a circle giving 36 rows in mode 2: 37 rows and one circle,
    // which every refused case must leave as they are.
    put_temp(entities(line_ent(0, 0, 10, 0) + circle_ent(50, 50, 5)));
    new_reading(0, 0);
    p_->settings.center_add = 2;
    ASSERT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::ok);
    ASSERT_EQ(p_->fig.sel_cnt, 37);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case is an add reading led by a good line; the refusal must drop that line too.
        put_temp(entities(line_ent(20, 0, 30, 0) + c.body));
        ui_.expect(c.message);
        EXPECT_NE(dxfin(*p_, ui_), dxf::ReadStatus::ok);  // an add reading
        EXPECT_EQ(ui_.pending(), 0);
        EXPECT_EQ(ui_.last_message()->icon, MsgIcon::Critical);
        EXPECT_EQ(p_->fig.sel_cnt, 37);
        EXPECT_EQ(p_->fig.proj_cnt, 37);
        EXPECT_EQ(p_->fig.cir_cnt, 1);

        if (!c.section) continue;
        // The section reader gets the same file and the same message for the cases whose figure it
        // reads.
        p_->solids.rot_sect_cnt = 0;
        ui_.expect(c.message);
        EXPECT_NE(dxfin_sect(*p_, ui_), dxf::ReadStatus::ok);
        EXPECT_EQ(p_->solids.rot_sect_cnt, 0);
    }
    // Relative to a far base point a figure can reach past the limit too.
    p_->fig.base_pt = {-6e14, 0, 0};
    put_temp(entities(line_ent(5e14, 0, 1, 1)));
    ui_.expect(path + " の 6 行目の図形が扱える範囲を超えています：LINE" + tail);
    dxfin(*p_, ui_);
    EXPECT_EQ(ui_.pending(), 0);
    EXPECT_EQ(p_->fig.sel_cnt, 37);
}

TEST_F(DxfExchange, FileNameInAnyCase) {
    // Only the upper-case name is present in the work directory, and it is still read.
    put_temp(entities(line_ent(0, 0, 1, 1)), "TEMP.DXF");
    new_reading(0, 0);
    EXPECT_EQ(dxfin(*p_, ui_), dxf::ReadStatus::ok);
    EXPECT_EQ(p_->fig.sel_cnt, 1);
}

TEST_F(DxfExchange, SectionIntoTheRevolveProfile) {
    p_->fig.base_pt = {100, 200, 0};
    put_temp(entities(circle_ent(0, 0, 5) + line_ent(120, 250, 180, 250)));
    p_->solids.rot_sect_cnt = 0;
    p_->solids.rot_sect(0, 5) = 77;  // column 5 is not written
    EXPECT_EQ(dxfin_sect(*p_, ui_), dxf::ReadStatus::ok);
    EXPECT_EQ(p_->solids.rot_sect_cnt, 1);
    EXPECT_EQ(p_->solids.rot_sect(0, 0), 0);
    EXPECT_EQ(p_->solids.rot_sect(0, 1), 20);
    EXPECT_EQ(p_->solids.rot_sect(0, 2), 50);
    EXPECT_EQ(p_->solids.rot_sect(0, 3), 80);
    EXPECT_EQ(p_->solids.rot_sect(0, 5), 77);
    EXPECT_EQ(p_->fig.sel_cnt, 0);  // the source figures are not touched

    // A file of circles only gives no profile rows and no message.
    put_temp(entities(circle_ent(0, 0, 5)));
    p_->solids.rot_sect_cnt = 0;
    dxfin_sect(*p_, ui_);
    EXPECT_EQ(p_->solids.rot_sect_cnt, 0);

    // The profile stops at its last row and its count at 1001.
    std::string body;
    // 1200 lines; only the first 1001 are kept, and row 1000 is the line at x 1100, 1000 from the
    // base. The cap brings no message.
    for (int i = 0; i < 1200; ++i) body += line_ent(100 + i, 200, 101 + i, 200);
    put_temp(entities(body));
    p_->solids.rot_sect_cnt = 0;
    dxfin_sect(*p_, ui_);
    EXPECT_EQ(p_->solids.rot_sect_cnt, 1001);
    EXPECT_EQ(p_->solids.rot_sect(1000, 1), 1000);
    EXPECT_TRUE(ui_.log().empty());

    // Without the file the section reader reports unreadable and leaves the count at 0.
    std::filesystem::remove(dir_ / "temp.dxf");
    p_->solids.rot_sect_cnt = 0;
    ui_.expect(dxf_unreadable_message(dxf::ReadStatus::unreadable));
    EXPECT_EQ(dxfin_sect(*p_, ui_), dxf::ReadStatus::unreadable);
    EXPECT_EQ(p_->solids.rot_sect_cnt, 0);
}

// The square in both variants: chain codes in column 0, the file through the
// independent reader, the Illustrator name while illust_mode is set.
TEST_F(DxfExchange, WritesTheOutputBuffer) {
    const std::vector<dxf::OutLine> square = {
        {0, 0, 10, 0, 2}, {10, 0, 10, 10, 2}, {10, 10, 0, 10, 2}, {0, 10, 0, 0, 20}};
    fill_ebuf(square);
    p_->settings.out_layer = "外形";
    p_->settings.pl_width_val = 0.75f;
    std::vector<WrittenFile> written;

    // The plain variant writes tempout.dxf and marks the rows 2, 3, 3, 4 in column 0.
    EXPECT_EQ(make_dxf(*p_, ui_), DxfWriteResult::ok);
    EXPECT_EQ(p_->edit.ebuf(0, 0), 2);
    EXPECT_EQ(p_->edit.ebuf(3, 0), 4);
    const std::string plain = read_file("tempout.dxf");
    // No doubled carriage return: each line ends in a single CR LF.
    EXPECT_EQ(plain.find("\r\r"), std::string::npos);
    EXPECT_NE(plain.find("\r\n  8\r\n\x8a\x4f\x8c\x60\r\n"), std::string::npos);  // the layer in CP932
    // Copied because the colour case below overwrites tempout.dxf before the checker reads the
    // files.
    std::filesystem::copy_file(dir_ / "tempout.dxf", dir_ / "plain.dxf");
    const std::vector<int> plain_codes = {2, 3, 3, 4};
    written.push_back({dir_ / "plain.dxf", expected_entities(square, plain_codes, "外形", false, 0.75f)});

    // With the flag set the polyline variant writes rudwick_temp.dxf instead and marks the rows 5,
    // 3, 3, 6.
    EXPECT_EQ(make_pline_dxf(*p_, ui_, 1), DxfWriteResult::ok);
    EXPECT_EQ(p_->edit.ebuf(0, 0), 5);
    EXPECT_EQ(p_->edit.ebuf(3, 0), 6);
    EXPECT_EQ(read_file("tempout.dxf"), plain);  // untouched
    const std::vector<int> pline_codes = {5, 3, 3, 6};
    written.push_back({dir_ / "rudwick_temp.dxf", expected_entities(square, pline_codes, "外形", true, 0.75f)});
    // The width 0.75 is written as both group 40 and group 41.
    EXPECT_NE(read_file("rudwick_temp.dxf").find(" 40\r\n0.75\r\n 41\r\n0.75\r\n"), std::string::npos);

    // A colour outside 0..15 is written as 7.
    fill_ebuf({{0, 0, 1, 1, 20}});
    EXPECT_EQ(make_dxf(*p_, ui_), DxfWriteResult::ok);
    EXPECT_NE(read_file("tempout.dxf").find(" 62\r\n     7\r\n 10"), std::string::npos);

    EXPECT_TRUE(ui_.log().empty());
    // The skip comes after every other check, so those run without python3-ezdxf too.
    if (!ezdxf_available()) GTEST_SKIP() << "python3-ezdxf missing: files not re-read";
    EXPECT_TRUE(ezdxf_reads(written));
}

TEST_F(DxfExchange, WriterFailuresAreReportedAndLeaveTheOldFile) {
    // This old file must survive each failure below.
    put_temp("old", "tempout.dxf");
    p_->edit.ebuf_cnt = 0;
    ui_.expect("エラーが発生しました。");
    // An empty buffer is refused before any file is written.
    EXPECT_EQ(make_dxf(*p_, ui_), DxfWriteResult::empty);
    EXPECT_EQ(ui_.last_message()->icon, MsgIcon::Critical);
    EXPECT_EQ(read_file("tempout.dxf"), "old");

    // One row more than the full buffer below: refused from the count alone, with no rows filled.
    p_->edit.ebuf_cnt = 10003;
    ui_.expect(dxf_too_many_message());
    EXPECT_EQ(make_pline_dxf(*p_, ui_), DxfWriteResult::too_many);
    EXPECT_EQ(read_file("tempout.dxf"), "old");

    // A full buffer is written whole.
    std::vector<dxf::OutLine> rows;
    // 10002 rows, the most the writer takes; counting the LINE entities shows none is dropped.
    for (int i = 0; i < 10002; ++i) rows.push_back({i * 2.0, 0, i * 2.0 + 1, 0, 15});
    fill_ebuf(rows);
    EXPECT_EQ(make_dxf(*p_, ui_), DxfWriteResult::ok);
    const std::string full = read_file("tempout.dxf");
    std::size_t count = 0;
    for (std::size_t at = full.find("\r\nLINE\r\n"); at != std::string::npos; at = full.find("\r\nLINE\r\n", at + 1))
        ++count;
    EXPECT_EQ(count, 10002u);

    // A file that cannot be replaced: the message names it and the reason.
    std::filesystem::create_directories(dir_ / "rudwick_temp.dxf" / "x");
    // The error message is answered in advance.
    ui_.answer(MsgResult::Ok);
    EXPECT_EQ(make_dxf(*p_, ui_, 1), DxfWriteResult::failed);
    const std::string said = ui_.last_message()->text;
    // The message holds the path on its own line and the system's reason text.
    EXPECT_TRUE(said.starts_with("エラーが発生しました。\r\n" + (dir_ / "rudwick_temp.dxf").string() + "\r\n")) << said;
    EXPECT_NE(said.find("Is a directory"), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "rudwick_temp.dxf" / "x"));
    EXPECT_EQ(ui_.pending(), 0);
}

TEST_F(DxfExchange, ValuesThatAreNotFiniteAreNeverWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<dxf::OutLine>> cases = {
        {{0, 0, 1, 1, 7}, {nan, nan, nan, nan, 7}},
        {{0, 0, inf, 1, 7}},
        {{0, 0, 1, -inf, 7}},
    };
    for (const auto& rows : cases) {
        // Both output names are checked: 0 writes tempout.dxf, 1 rudwick_temp.dxf.
        for (const std::int16_t illust : {std::int16_t{0}, std::int16_t{1}}) {
            const char* name = illust ? "rudwick_temp.dxf" : "tempout.dxf";
            put_temp("old", name);
            fill_ebuf(rows);
            ui_.answer(MsgResult::Ok);
            ASSERT_EQ(make_pline_dxf(*p_, ui_, illust), DxfWriteResult::failed);
            EXPECT_TRUE(ui_.last_message()->text.starts_with("エラーが発生しました。"));
            // The old contents stay, so one non-finite value fails the whole write.
            EXPECT_EQ(read_file(name), "old");
        }
    }
    EXPECT_EQ(ui_.pending(), 0);
}

}  // namespace
}  // namespace lmx
