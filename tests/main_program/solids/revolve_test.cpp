#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/solids/revolve.h"
#include "main_program/solids/solids_entry.h"

namespace lmx {
namespace {

class RevolveTest : public testing::Test {
protected:
    void SetUp() override {
        canvas.resize(785, 537);
        win.work_plane_off = true;
        prog->mode.tmeth = 3;
    }
    // The profile as the dialog leaves it: rows 0..n-1 and their copy behind.
    void profile(std::initializer_list<std::array<double, 5>> rows) {
        auto& t = prog->solids.rot_sect;
        const int n = static_cast<int>(rows.size());
        int i = 0;
        for (const auto& r : rows) {
            for (int c = 0; c < 5; ++c) t(i, c) = t(n + i, c) = r[c];
            ++i;
        }
        prog->solids.rot_sect_cnt = static_cast<std::int16_t>(n);
    }
    int rings() const { return prog->solids.rot_vis_cnt / 12; }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    RedrawOf<Editing> r{*prog, canvas, win};
};

TEST_F(RevolveTest, PreviewRingCounts) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 5>> rows;
        int rings;
    };
    const std::vector<Case> cases = {
        {"one line", {{0, 10, 5, 0, 5}}, 2},
        {"two joined lines", {{0, 10, 5, 5, 5}, {0, 5, 5, 0, 8}}, 3},
        {"gap", {{0, 10, 5, 5, 5}, {0, 4, 5, 0, 8}}, 4},
        {"arc chords", {{1, 10, 5, 8, 6}, {1, 8, 6, 6, 6.5}, {1, 6, 6.5, 4, 6}, {0, 4, 6, 0, 5}}, 3},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& t = prog->solids.rot_sect;
        const int n = static_cast<int>(c.rows.size());
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 5; ++k) t(i, k) = t(n + i, k) = c.rows[i][k];
        prog->solids.rot_sect_cnt = static_cast<std::int16_t>(n);
        redraw_rot(r);
        EXPECT_EQ(prog->solids.rot_vis_cnt % 12, 0);
        EXPECT_EQ(rings(), c.rings);
        EXPECT_EQ(prog->proj.loop_i, n);
    }
}

TEST_F(RevolveTest, RingRadiusAndPlaceFollowTheProfile) {
    prog->mode.act_plane = 3;  // top face: depth straight down the screen
    profile({{0, 30, 10, 0, 10}});
    redraw_rot(r);
    ASSERT_EQ(rings(), 2);
    // Each ring is a closed 12-gon whose vertices lie on an ellipse around its
    // centre; the two rings are 30 apart along the depth direction.
    auto centre = [&](int ring) {
        double x = 0, y = 0;
        for (int i = 0; i < 12; ++i) {
            x += prog->solids.rot_vis(12 * ring + i, 1);
            y += prog->solids.rot_vis(12 * ring + i, 2);
        }
        return std::array<double, 2>{x / 12, y / 12};
    };
    const auto c0 = centre(0), c1 = centre(1);
    EXPECT_NEAR(c0[0], c1[0], 1e-9);
    EXPECT_NEAR(std::fabs(c0[1] - c1[1]), 30, 1e-9);
}

TEST_F(RevolveTest, NormalisationStartsAtTheLargestXAndRepeats) {
    // Saved upper half running toward -x is already normal; the lower half is reversed.
    profile({{0, 0, 5, 10, 5}, {0, 10, 5, 10, 0}});
    prog->solids.axis_side = -1;
    rot_sect_norm(*prog);
    auto& t = prog->solids.rot_sect;
    EXPECT_EQ((std::array<double, 4>{t(0, 1), t(0, 2), t(0, 3), t(0, 4)}),
              (std::array<double, 4>{10, 5, 0, 5}));
    EXPECT_EQ((std::array<double, 4>{t(1, 1), t(1, 2), t(1, 3), t(1, 4)}),
              (std::array<double, 4>{10, 0, 10, 5}));
    // Mirrored: x negated, the smallest saved x first, and again the same.
    prog->proj.fig_mirror = 1;
    for (int pass = 0; pass < 2; ++pass) {
        rot_sect_norm(*prog);
        EXPECT_EQ((std::array<double, 4>{t(0, 1), t(0, 2), t(0, 3), t(0, 4)}),
                  (std::array<double, 4>{0, 5, -10, 5}));
    }
}

TEST_F(RevolveTest, SectionOffsetGrowsTheOutlineAndWarnsWhenItTurnsRound) {
    // Square with its inside on the left; a positive offset moves it outward.
    auto& f = prog->fig.fig_line;
    f.clear();
    f.append({0, 0, 0, 10, 0});
    f.append({0, 10, 0, 10, 10});
    f.append({0, 10, 10, 0, 10});
    f.append({0, 0, 10, 0, 0});
    prog->solids.sect_mode = 1;
    prog->solids.ring_ofs = 2;
    sect_ring_make(*prog);
    ASSERT_EQ(prog->fig.wk_cnt, 4);
    auto& wk = prog->fig.wk_dat;
    EXPECT_NEAR(wk(0, 1), -2, 1e-9);
    EXPECT_NEAR(wk(0, 2), -2, 1e-9);
    EXPECT_NEAR(wk(0, 3), 12, 1e-9);
    EXPECT_NEAR(wk(0, 4), -2, 1e-9);
    EXPECT_EQ(prog->solids.sect_warn, 0);
    prog->solids.ring_ofs = -7;  // shrinks past the centre: lines turn round
    sect_ring_make(*prog);
    EXPECT_EQ(prog->solids.sect_warn, 1);
}

TEST_F(RevolveTest, FixRingHasCentreRowAndMarksZeroRadius) {
    profile({{0, 10, 0, 0, 5}});
    prog->proj.loop_i = 0;
    prog->solids.ring_rad = 5;
    fix_ring_make(*prog);
    EXPECT_EQ(prog->fig.wk_cnt, prog->settings.dev_tyuu_num + 1);
    EXPECT_EQ(prog->fig.wk_dat(0, 1), 0);
    EXPECT_EQ(prog->fig.wk_dat(0, 3), 0);
    EXPECT_NEAR(prog->fig.wk_dat(1, 1), 5, 1e-12);
    EXPECT_EQ(prog->solids.rad0_start, 1);
    EXPECT_EQ(prog->solids.rad0_end, 0);
}

}  // namespace
}  // namespace lmx
