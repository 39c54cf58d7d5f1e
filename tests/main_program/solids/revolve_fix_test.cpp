/*
 * Tests of the fixed hidden-line pass for revolved solids. A profile is written to rot_sect with
 * its copy behind, and redraw_rot builds the preview. rot_hidden_fiX then fills rot_vis and the
 * display list. Column 0 of each rot_vis row carries a tag that the tests count; in these cases it
 * matches the profile's x ends. The last test drives rot_vis_clip alone, on a square outline built
 * by hand.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "main_program/projection/geometry.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/solids/revolve_fix.h"
#include "main_program/solids/solids_entry.h"

namespace lmx {
namespace {

class RevolveFixTest : public testing::Test {
protected:
    void SetUp() override {
        canvas.resize(785, 537);
        win.work_plane_off = true;
        prog->mode.tmeth = 3;
    }
    // Each row is written at i and again at n+i, the copy behind that the profile dialog leaves.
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
    // Counts the rot_vis rows whose column 0 equals tag exactly.
    int tagged(double tag) const {
        int n = 0;
        for (int i = 0; i < prog->solids.rot_vis_cnt; ++i) n += prog->solids.rot_vis(i, 0) == tag;
        return n;
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    RedrawOf<Editing> r{*prog, canvas, win};
};

TEST_F(RevolveFixTest, OneCylinderIsArcWholeRingAndTwoTangents) {
    for (int face = 1; face <= 3; ++face) {
        SCOPED_TRACE(face);
        prog->mode.act_plane = static_cast<std::int16_t>(face);
        // One line from x = 30 to x = 0 at radius 10, which revolves into a single cylinder.
        profile({{0, 30, 10, 0, 10}});
        redraw_rot(r);
        // tmp_cnt is cleared so that the count at the end reflects only what rot_hidden_fiX
        // writes.
        prog->fig.tmp_cnt = 0;
        std::vector<std::pair<bool, int>> progress;
        // Records each progress call's visible flag and value; the last call must hide the bar
        // with value 0.
        prog->solids.hooks.progress = [&](bool v, int, int value) { progress.emplace_back(v, value); };
        rot_hidden_fiX(r);
        const int n = prog->settings.dev_tyuu_num;
        // Ring 2 whole (its chords), two tangents and about half of ring 1.
        EXPECT_EQ(tagged(0), n);
        // Two of the lines tagged 30 are the tangents. The rest must be within two of half a ring:
        // for n = 24, 10 to 14 chords.
        const int ring1 = tagged(30) - 2;
        EXPECT_GE(ring1, n / 2 - 2);
        EXPECT_LE(ring1, n / 2 + 2);
        EXPECT_EQ(prog->fig.tmp_cnt, prog->solids.rot_vis_cnt);
        EXPECT_EQ(prog->fig.tmp_dat(0, 0), prog->solids.rot_vis(0, 0));
        EXPECT_EQ(progress.back(), (std::pair<bool, int>{false, 0}));
    }
}

TEST_F(RevolveFixTest, NearerBodyHidesWhatLiesBehindItsSilhouette) {
    prog->mode.act_plane = 3;
    // A thin cylinder behind a thick one, joined by a disc.
    profile({{0, 40, 5, 20, 5}, {0, 20, 5, 20, 10}, {0, 20, 10, 0, 10}});
    redraw_rot(r);
    rot_hidden_fiX(r);
    const auto& s = prog->solids;
    const EdgeTable outl(s.outl_line);
    int behind = 0;
    for (int i = 0; i < s.rot_vis_cnt; ++i) {
        if (s.rot_vis(i, 0) != 40) continue;
        ++behind;
        const double mx = (s.rot_vis(i, 1) + s.rot_vis(i, 3)) / 2;
        const double my = (s.rot_vis(i, 2) + s.rot_vis(i, 4)) / 2;
        // The midpoint of each row tagged 40 must lie outside the first outl_cnt outline lines.
        EXPECT_TRUE(out_chk_t1(outl, s.outl_cnt, mx, my)) << i;
    }
    EXPECT_GT(behind, 0);  // the part beyond the thick cylinder stays
}

TEST_F(RevolveFixTest, DiscSilhouetteIsTheLargerRing) {
    prog->mode.act_plane = 2;
    const int n = prog->settings.dev_tyuu_num;
    // Growing: ring 1 inside ring 2 is dropped. Shrinking: both rings stay.
    // No tangent lines either way.
    const std::array<std::pair<std::array<double, 5>, int>, 2> cases = {
        {{{0, 20, 3, 20, 10}, n}, {{0, 20, 10, 20, 3}, 2 * n}}};
    for (const auto& [row, lines] : cases) {
        profile({row});
        redraw_rot(r);
        rot_hidden_fiX(r);
        EXPECT_EQ(prog->solids.outl_cnt, n);
        EXPECT_EQ(prog->solids.rot_vis_cnt, lines);
    }
}

TEST_F(RevolveFixTest, ClipKeepsEarlierPositionsAndCutsAtTheFirstEdge) {
    auto& s = prog->solids;
    s.outl_line.clear();
    s.outl_line.append_line(0, 0, 10, 0);
    s.outl_line.append_line(10, 0, 10, 10);
    s.outl_line.append_line(10, 10, 0, 10);
    s.outl_line.append_line(0, 10, 0, 0);
    s.rot_vis.clear();
    s.rot_vis.append({0.5, 2, 2, 8, 8});   // inside, tagged before the segment: kept
    s.rot_vis.append({1, 2, 2, 8, 8});     // inside: dropped
    s.rot_vis.append({1, 5, 5, 15, 5});    // leaves: cut at x = 10
    s.rot_vis.append({1, -5, 5, 15, 5});   // crosses twice: kept whole
    // Row 0's tag 0.5 lies below the threshold, so it is kept without being tested against the
    // outline.
    rot_vis_clip(prog->solids, 1.0 + 5e-10);  // within 1e-9: clipped
    // Four rows go in and three come out: only the second row, lying wholly inside, is removed.
    ASSERT_EQ(s.rot_vis_cnt, 3);
    EXPECT_EQ(s.rot_vis(0, 0), 0.5);
    // (5,5)→(15,5) leaves the square at x = 10, so the kept part starts at (10,5).
    EXPECT_EQ((std::array<double, 4>{s.rot_vis(1, 1), s.rot_vis(1, 2), s.rot_vis(1, 3), s.rot_vis(1, 4)}),
              (std::array<double, 4>{10, 5, 15, 5}));
    EXPECT_EQ(s.rot_vis(2, 1), -5);
}

}  // namespace
}  // namespace lmx
