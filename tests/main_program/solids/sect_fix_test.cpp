#include <gtest/gtest.h>

#include <memory>

#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/solids/sect_fix.h"
#include "main_program/solids/solids_entry.h"
#include "platform/forms/prompter.h"

namespace lmx {
namespace {

class SectFixTest : public testing::Test {
protected:
    void SetUp() override {
        canvas.resize(785, 537);
        win.work_plane_off = true;
        prog->mode.tmeth = 3;
        prog->solids.sect_mode = 1;
        auto& f = prog->fig.fig_line;
        f.clear();
        f.append({0, 0, 0, 10, 0});
        f.append({0, 10, 0, 10, 10});
        f.append({0, 10, 10, 0, 10});
        f.append({0, 0, 10, 0, 0});
    }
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
    int tagged(double tag) const {
        int n = 0;
        for (int i = 0; i < prog->solids.rot_vis_cnt; ++i) n += prog->solids.rot_vis(i, 0) == tag;
        return n;
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
    forms::RecordingCanvas canvas;
    PlainRedrawWindow win;
    Redraw r{*prog, canvas, win};
    forms::ScriptedPrompter ui;
};

TEST_F(SectFixTest, StraightSweepOfASquareIsABox) {
    profile({{0, 30, 0, 0, 0}});
    redraw_rot(r);
    const int proj = prog->fig.proj_cnt;
    rot_sect_fiX(r, ui);
    // Ring 2 whole, two far pieces and three side edges, as for a box.
    EXPECT_EQ(tagged(0), 4);
    EXPECT_EQ(tagged(30), 5);
    EXPECT_EQ(prog->fig.tmp_cnt, 9);
    // The silhouette of the box is a hexagon; the working figures are back.
    EXPECT_EQ(prog->solids.outl_cnt, 6);
    EXPECT_EQ(prog->fig.wk_cnt, 4);
    EXPECT_EQ(prog->fig.proj_cnt, proj);
    EXPECT_EQ(prog->fig.fig_line(1, 1), 10);
}

TEST_F(SectFixTest, PerpendicularLineOutputsRingOneWholeWithoutEdges) {
    // A step: the section grows at x = 20 and runs on to 0.
    profile({{0, 20, 0, 20, 3}, {0, 20, 3, 0, 3}});
    redraw_rot(r);
    rot_sect_fiX(r, ui);
    // First segment: ring 1 whole (no side edges), ring 2 not output
    // (the next line starts there); then the second segment's lines.
    EXPECT_GE(tagged(20), 4);
    EXPECT_EQ(tagged(0), 4);
}

}  // namespace
}  // namespace lmx
