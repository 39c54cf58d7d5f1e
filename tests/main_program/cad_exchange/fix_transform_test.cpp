/*
 * Checks the fixed-figure transforms: rotate_fixed turns each fixed figure 30° about the origin,
 * and mirror_fixed negates x. fix_mirror and fix_rotate30 add an undo snapshot, the unoutput mark
 * and a redraw around them, and refuse a turn that would pass the drawing limit. pfix_check sets
 * fix_exist from the layers. The fixture's work folder receives the snapshot files that the undo
 * test reads back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "main_program/cad_exchange/fix_transform.h"
#include "platform/forms/prompter.h"
#include "main_program/program.h"
#include "platform/items.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;

const double kCos30 = std::cos(std::numbers::pi / 6);
const double kSin30 = 0.5;

class FixTransformTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lmx_fixtf_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Undo snapshots are written into this work folder.
        prog->link.work_dir = dir.string() + "/";
        canvas.resize(785, 537);
    }
    void TearDown() override { fs::remove_all(dir); }

    void fixed(int layer, double x1, double y1, double x2, double y2) {
        ASSERT_TRUE(prog->fig.fix_dat[layer].append({0, x1, y1, x2, y2, 0, 15}));
    }
    std::vector<double> ends() const {
        // Collects x1, y1, x2 and y2 of every figure, layer by layer, so even indexes hold x and
        // odd indexes hold y.
        std::vector<double> v;
        for (int l = 0; l < kLayers; ++l)
            for (int i = 0; i < prog->fig.fix_cnt[l]; ++i)
                for (int c = 1; c <= 4; ++c) v.push_back(prog->fig.fix_dat[l](i, c));
        return v;
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    RedrawOf<Exchange> r{*prog, canvas, win};
    forms::ScriptedPrompter ui;
    fs::path dir;
};

TEST_F(FixTransformTest, TurnMapsThePointsOfTheExamples) {
    // Turned by 30°, (1,0) goes to (cos30, sin30) and (0,2) goes to (−2·sin30, 2·cos30), which is
    // (−1, 1.732…).
    fixed(0, 1, 0, 0, 2);
    fixed(3, -1, 0, 0, 0);
    rotate_fixed(prog->fig, std::numbers::pi / 6);
    const FigTable& a = prog->fig.fix_dat[0];
    const FigTable& b = prog->fig.fix_dat[3];
    EXPECT_NEAR(a(0, 1), kCos30, 1e-12);
    EXPECT_NEAR(a(0, 2), kSin30, 1e-12);
    EXPECT_NEAR(a(0, 3), -1, 1e-12);
    EXPECT_NEAR(a(0, 4), 2 * kCos30, 1e-12);
    EXPECT_NEAR(b(0, 1), -kCos30, 1e-12);
    EXPECT_NEAR(b(0, 2), -kSin30, 1e-12);
    EXPECT_EQ(b(0, 3), 0);  // the origin stays
    EXPECT_EQ(b(0, 4), 0);
}

TEST_F(FixTransformTest, TwelveTurnsAndTwoMirrorsGiveTheDrawingBack) {
    // The fixed seed gives the same drawing on each run: 50 random figures on every layer.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-500, 500);
    for (int l = 0; l < kLayers; ++l)
        for (int i = 0; i < 50; ++i) fixed(l, u(rng), u(rng), u(rng), u(rng));
    fixed(1, 0, 5, 0, -5);  // on the y axis
    const std::vector<double> before = ends();

    // 12 × 30° = 360°, so the points come back to where they started, within rounding.
    for (int k = 0; k < 12; ++k) rotate_fixed(prog->fig, std::numbers::pi / 6);
    const std::vector<double> turned = ends();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(turned[i], before[i], 1e-9) << i;

    // Mirroring is exact, so equality is checked, and a second mirror restores the turned values
    // bit for bit; the figure on the y axis covers x = 0.
    mirror_fixed(prog->fig);
    const std::vector<double> mirrored = ends();
    for (std::size_t i = 0; i < before.size(); i += 2) {
        EXPECT_EQ(mirrored[i], -turned[i]);          // x negated
        EXPECT_EQ(mirrored[i + 1], turned[i + 1]);   // y untouched
    }
    mirror_fixed(prog->fig);
    EXPECT_EQ(ends(), turned);
}

TEST_F(FixTransformTest, MirrorAndTurnAreUndoableChangesNotYetOutput) {
    fixed(2, 10, 20, 30, 40);
    // fix_unout is cleared so that the change can be seen setting it to −1.
    prog->xchg.fix_unout = 0;
    fix_mirror(r, ui);
    EXPECT_EQ(prog->edit.undo_cnt, 1);
    EXPECT_EQ(prog->xchg.fix_unout, -1);
    EXPECT_EQ(prog->fig.fix_dat[2](0, 1), -10);

    prog->xchg.fix_unout = 0;
    fix_rotate30(r, ui);
    EXPECT_EQ(prog->edit.undo_cnt, 2);
    EXPECT_EQ(prog->xchg.fix_unout, -1);

    // Each snapshot holds the drawing as it was before its change.
    auto snapshot_x1 = [&](int n) {
        // Snapshot n is the file LUMAREX_TMP_Un.lx$ in the work folder: a header item, then each
        // layer's count followed by its values.
        auto rd = items::ItemReader::open(dir / ("LUMAREX_TMP_U" + std::to_string(n) + ".lx$"));
        EXPECT_TRUE(rd.has_value());
        rd->next_item();                                  // header
        for (int l = 0; l < 2; ++l) rd->next_int16();     // layers 0, 1: empty
        EXPECT_EQ(rd->next_int16().value_or(-1), 1);      // layer 2
        return rd->next_number().value_or(0);
    };
    // Snapshot 1 was taken before the mirror (x1 = 10) and snapshot 2 before the turn (x1 = −10).
    EXPECT_EQ(snapshot_x1(1), 10);
    EXPECT_EQ(snapshot_x1(2), -10);

    // The canvas was cleared and the fixed figures drawn again.
    ASSERT_EQ(canvas.persistent().size(), 1u);
    EXPECT_NEAR(canvas.persistent()[0].x1, prog->fig.fix_dat[2](0, 1), 1e-12);
}

// A turn that would carry a value past the drawing limit says so and changes
// nothing: no snapshot, no redraw.
TEST_F(FixTransformTest, ATurnPastTheDrawingLimitChangesNothing) {
    fixed(0, 1, 2, 3, 4);
    fixed(3, 9e14, 9e14, 0, 0);  // turned, y would be 1.23E+15
    const std::vector<double> before = ends();
    prog->xchg.fix_unout = 0;
    ui.expect("この操作では確定図形の値が扱える範囲を超えます。\r\n図形は変更されませんでした。");
    // The check comes before any change, so the ends, the undo count, the mark and the canvas all
    // stay as they were.
    fix_rotate30(r, ui);
    EXPECT_EQ(ui.pending(), 0);
    EXPECT_EQ(ui.last_message()->icon, forms::MsgIcon::Critical);
    EXPECT_EQ(ends(), before);
    EXPECT_EQ(prog->edit.undo_cnt, 0);
    EXPECT_EQ(prog->xchg.fix_unout, 0);
    EXPECT_TRUE(canvas.ops().empty());
}

TEST_F(FixTransformTest, FixedFigureMarks) {
    prog->edit.fix_exist = 1;
    prog->xchg.fix_unout = -1;
    // With no figures, fix_exist is cleared.
    pfix_check(*prog);
    EXPECT_EQ(prog->edit.fix_exist, 0);
    EXPECT_EQ(prog->xchg.fix_unout, -1);  // left as it was

    prog->xchg.fix_unout = 0;
    fixed(3, 0, 0, 1, 1);
    // One figure on layer 3 sets fix_exist and also sets the unoutput mark to −1.
    pfix_check(*prog);
    EXPECT_EQ(prog->edit.fix_exist, 1);
    EXPECT_EQ(prog->xchg.fix_unout, -1);
}

}  // namespace
}  // namespace lmx
