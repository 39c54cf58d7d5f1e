/*
 * Tests for the figure tables a Program holds: their bounds and counts when fresh, checked access,
 * appends that advance a count stored beside the table, refusal at a limit, and the display
 * queries and start values. SetUp builds a new Program for each test and installs a limit reporter
 * that records "name@limit" strings in reports, so a test can count how many overflows were
 * reported and at which limit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "main_program/projection/figure_tables.h"
#include "main_program/program.h"

namespace lmx {
namespace {

class ModelTest : public testing::Test {
protected:
    void SetUp() override {
        prog = std::make_unique<Program>();
        prog->set_limit_reporter([this](const FigTable& t, int limit) {
            reports.push_back(t.name() + "@" + std::to_string(limit));
        });
    }
    std::unique_ptr<Program> prog;
    std::vector<std::string> reports;
};

TEST_F(ModelTest, BoundsAndCountsOfAFreshProgram) {
    struct Case {
        const FigTable* t;
        int rows, cols, first;
    };
    const FigureTables& f = prog->fig;
    // Each case gives rows, columns and first record row. Only v3_cir and cir_prev start at row 1.
    // Reading zero at (rows-1, cols-1) shows that the table's whole extent exists and starts
    // zeroed.
    const Case cases[] = {
        {&f.fig_line, 10002, 7, 0},   {&f.fig_save, 10002, 6, 0},  {&f.cir_tbl, 151, 6, 0},
        {&f.wk_dat, 10002, 6, 0},     {&f.pti, 10002, 6, 0},       {&f.ptid, 10002, 6, 0},
        {&f.pta, 10002, 6, 0},        {&f.mir_dat, 10002, 6, 0},   {&f.tmp_dat, 10002, 6, 0},
        {&f.fix_dat[3], 10001, 7, 0}, {&prog->edit.ebuf, 10002, 7, 0},
        {&prog->solids.rot_sect, 1001, 6, 0}, {&prog->solids.outl_line, 1001, 5, 0},
        {&prog->three.v3_line[3], 10001, 7, 0}, {&prog->three.v3_cir[1], 1001, 4, 1},
        {&prog->pers.pers_wire[2], 10002, 7, 0}, {&prog->mode.cir_prev, 101, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t->name());
        EXPECT_EQ(c.t->rows(), c.rows);
        EXPECT_EQ(c.t->cols(), c.cols);
        EXPECT_EQ(c.t->first_row(), c.first);
        EXPECT_EQ(c.t->count(), 0);
        EXPECT_EQ((*c.t)(c.rows - 1, c.cols - 1), 0.0);
    }
    EXPECT_EQ(f.fix_dat[0].limit(), kFixMaxLines);
    EXPECT_EQ(f.cur_color, 15);
    EXPECT_EQ(prog->solids.cen_axis.size(), 13u);
}

TEST_F(ModelTest, CheckedAccessRefusesOutsideTheBounds) {
    FigTable& t = prog->fig.cir_tbl;
    // The table has 151 rows and 6 columns, so (150, 5) is its last cell. One step past it in
    // either index throws, and so does a negative row.
    EXPECT_NO_THROW(t(150, 5) = 1.0);
    EXPECT_THROW(t(151, 0), std::out_of_range);
    EXPECT_THROW(t(-1, 0), std::out_of_range);
    EXPECT_THROW(t(0, 6), std::out_of_range);  // cir_tbl has columns 0..5
    // fix_dat tables have rows 0..10000, and row() gives the 7 columns of one row.
    EXPECT_THROW(prog->fig.fix_dat[0].row(10001), std::out_of_range);
    EXPECT_EQ(prog->fig.fix_dat[0].row(10000).size(), 7u);
}

TEST_F(ModelTest, ClearKeepsStaleRowsAndCountsStayBesideTheirTables) {
    FigureTables& f = prog->fig;
    ASSERT_TRUE(f.fig_line.append({1, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(f.fig_line.append_line(10, 20, 30, 40));
    EXPECT_EQ(f.proj_cnt, 2);
    // clear only resets the attached count (proj_cnt here). The values already written stay in the
    // rows.
    f.fig_line.clear();
    EXPECT_EQ(f.proj_cnt, 0);
    EXPECT_EQ(f.fig_line(0, 6), 7.0);
    EXPECT_EQ(f.fig_line(1, 3), 30.0);

    // An append writes only the columns it names.
    ASSERT_TRUE(f.fig_line.append_line(-1, -2, -3, -4));
    // The second append reused row 0 and wrote -1..-4 into columns 1..4. Columns 0 and 5 keep the
    // stale 1 and 6 from the first append.
    EXPECT_EQ(f.fig_line(0, 0), 1.0);
    EXPECT_EQ(f.fig_line(0, 1), -1.0);
    EXPECT_EQ(f.fig_line(0, 5), 6.0);

    // The working and projected tables share wk_cnt.
    f.wk_dat.append_line(0, 0, 1, 1);
    EXPECT_EQ(f.wk_cnt, 1);
    EXPECT_EQ(f.pti.count(), 1);
    EXPECT_EQ(f.ptid.count(), 1);
    f.wk_cnt = 0;  // direct writes are seen by the tables
    EXPECT_EQ(f.pta.count(), 0);

    // A table whose records start at row 1 appends there.
    ThreeViewTables& v = prog->three;
    ASSERT_TRUE(v.v3_cir[2].append({0, 5, 6, 2.5}));
    EXPECT_EQ(v.v3_cir_cnt[2], 1);
    EXPECT_EQ(v.v3_cir[2](1, 3), 2.5);
}

TEST_F(ModelTest, BoundedAppendRefusesAtTheLimitAndReportsOnce) {
    struct Case {
        FigTable* t;
        std::int16_t* cnt;
        int limit;
    };
    const Case cases[] = {
        {&prog->fig.fix_dat[2], &prog->fig.fix_cnt[2], 10000},  // one spare row stays
        {&prog->fig.tmp_dat, &prog->fig.tmp_cnt, 10002},
        {&prog->fig.cir_tbl, &prog->fig.cir_cnt, 151},
        {&prog->fig.pbox_cir[1], &prog->fig.pbox_cir_cnt[1], 1000},  // rows 1..1000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t->name());
        reports.clear();
        *c.cnt = static_cast<std::int16_t>(c.limit - 1);
        // This is the row the final allowed append fills. For pbox_cir it is 1 + 1000 - 1 = 1000.
        // For fix_dat[2] it is 0 + 10000 - 1 = 9999, which leaves row 10000 spare.
        const int last = c.t->first_row() + c.limit - 1;
        ASSERT_TRUE(c.t->append_line(1, 2, 3, 4));
        EXPECT_EQ((*c.t)(last, 4), 4.0);
        EXPECT_EQ(*c.cnt, c.limit);
        // Three refused append_line calls plus one refused append_row make the four refusals
        // counted below, yet reports gets only one entry.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(c.t->append_line(9, 9, 9, 9));
        EXPECT_TRUE(c.t->append_row().empty());
        EXPECT_EQ(*c.cnt, c.limit);
        EXPECT_EQ(c.t->refused(), 4);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.t->name() + "@" + std::to_string(c.limit));
        // For tmp_dat the limit equals its 10002 rows, so last + 1 lies outside the table. The
        // check is skipped there.
        if (last + 1 < c.t->rows()) {
            EXPECT_EQ((*c.t)(last + 1, 1), 0.0);
        }

        // After the table is emptied a new overflow is reported again.
        c.t->clear();
        *c.cnt = static_cast<std::int16_t>(c.limit);
        // clear re-arms the report. With the count set straight to the limit, the next refusal is
        // reported a second time.
        EXPECT_FALSE(c.t->append_line(0, 0, 0, 0));
        EXPECT_EQ(reports.size(), 2u);
    }
}

TEST_F(ModelTest, AppendUnderAnotherCountAndLimit) {
    FigureTables& f = prog->fig;
    f.sel_cnt = 9999;
    // This overload uses the count and limit it is given. Here it advances sel_cnt, leaves
    // proj_cnt alone and returns the row so the caller can write into it.
    auto r = f.fig_line.append_row(f.sel_cnt, 10000);
    ASSERT_FALSE(r.empty());
    r[1] = 42;
    EXPECT_EQ(f.fig_line(9999, 1), 42.0);
    EXPECT_EQ(f.sel_cnt, 10000);
    EXPECT_EQ(f.proj_cnt, 0);
    EXPECT_TRUE(f.fig_line.append_row(f.sel_cnt, 10000).empty());
    EXPECT_EQ(reports.size(), 1u);
    // A limit above the rows is held to the rows.
    f.sel_cnt = 10002;
    // The limit of 20000 is held to the table's 10002 rows, so a count of 10002 is already full.
    EXPECT_TRUE(f.fig_line.append_row(f.sel_cnt, 20000).empty());
    // A negative count is refused, not written below row 0.
    f.tmp_cnt = -3;
    EXPECT_FALSE(f.tmp_dat.append_line(1, 1, 1, 1));
}

TEST_F(ModelTest, TableWithoutCountRefusesToAppend) {
    // These tables have no attached count, so an append without one throws std::logic_error.
    EXPECT_THROW(prog->edit.out_pt.append_row(), std::logic_error);
    EXPECT_THROW(prog->three.iso3d_seg.append_line(0, 0, 1, 1), std::logic_error);
}

TEST_F(ModelTest, NoReporterOnlyRecords) {
    // A FigureTables built on its own has no reporter. Its refusal is still counted in refused().
    auto bare = std::make_unique<FigureTables>();
    bare->cir_cnt = 151;
    EXPECT_FALSE(bare->cir_tbl.append_line(0, 0, 0, 0));
    EXPECT_EQ(bare->cir_tbl.refused(), 1);
}

TEST_F(ModelTest, HasFigCntFollowsTheDisplayListOnly) {
    FigureTables& f = prog->fig;
    // A count on a fix_dat layer does not make has_fig_cnt true. Only the tmp_dat display list
    // does.
    f.fix_cnt[0] = 5;
    EXPECT_FALSE(f.has_fig_cnt());
    f.tmp_dat.append_line(0, 0, 1, 0);
    EXPECT_TRUE(f.has_fig_cnt());
    f.tmp_dat.clear();
    EXPECT_FALSE(f.has_fig_cnt());
}

TEST_F(ModelTest, HasShownFigCountsTickedLayersOnly) {
    FigureTables& f = prog->fig;
    const std::array<bool, 4> all{true, true, true, true};
    EXPECT_FALSE(f.has_shown_fig(all));
    f.fix_dat[2].append_line(0, 0, 1, 1);
    std::array<bool, 4> shown{true, true, false, true};
    // Layer 2 holds a line, but it is not ticked, so no shown figure is found.
    EXPECT_FALSE(f.has_shown_fig(shown));
    shown[2] = true;
    EXPECT_TRUE(f.has_shown_fig(shown));
    // Setting fix_cnt[2] straight to zero hides the line, because the query reads the count and
    // not the rows.
    f.fix_cnt[2] = 0;
    EXPECT_FALSE(f.has_shown_fig(shown));
}

TEST_F(ModelTest, StartValues) {
    EXPECT_EQ(prog->mode.act_plane, 1);
    EXPECT_EQ(prog->mode.tmeth, 1);
    EXPECT_EQ(prog->mode.cmd_word, "");
    EXPECT_EQ(prog->settings.cir_div, 36);
    EXPECT_EQ(prog->settings.out_layer, "0");
    EXPECT_EQ(prog->link.tmp_prefix, "LUMAREX_TMP_");
    EXPECT_EQ(prog->link.form1_top, 720.0f);
    EXPECT_EQ(prog->solids.sect_div, 12);
    EXPECT_EQ(prog->solids.sect_turn, 1.0);
    EXPECT_EQ(prog->pers.pers_rot, 45.0);
    EXPECT_EQ(prog->pal.pal_col[kColBackground], 0x000000u);
    EXPECT_EQ(prog->pal.pal_col[kColContrast], 0xFFFFFFu);
    EXPECT_EQ(prog->view.zoom_fact, 1.0);
    EXPECT_EQ(prog->axis.ratio_x, 1.0);
}

}  // namespace
}  // namespace lmx
