#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "main_program/program.h"
#include "main_program/solids/cen_line.h"

namespace lmx {
namespace {

using Line = std::array<double, 4>;

class CenLineTest : public testing::Test {
protected:
    void outline(std::initializer_list<Line> rows) {
        auto& f = prog->fig.fig_line;
        f.clear();
        for (const auto& r : rows) f.append({0, r[0], r[1], r[2], r[3]});
    }
    void section(std::initializer_list<Line> rows) {
        auto& t = prog->solids.rot_sect;
        int i = 0;
        for (const auto& r : rows) {
            t(i, 0) = 0;
            for (int c = 0; c < 4; ++c) t(i, c + 1) = r[c];
            ++i;
        }
        prog->solids.rot_sect_cnt = static_cast<std::int16_t>(i);
    }
    std::vector<Line> profile() const {
        std::vector<Line> out;
        const auto& t = prog->solids.rot_sect;
        for (int i = 0; i < prog->solids.rot_sect_cnt; ++i) {
            Line l{t(i, 1), t(i, 2), t(i, 3), t(i, 4)};
            for (double& v : l) v = std::round(v * 1e9) / 1e9 + 0.0;
            out.push_back(l);
        }
        return out;
    }
    void expect_copy_behind() const {
        const auto& t = prog->solids.rot_sect;
        const int n = prog->solids.rot_sect_cnt;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c <= 4; ++c) EXPECT_EQ(t(n + i, c), t(i, c));
    }

    std::unique_ptr<Program> prog = std::make_unique<Program>();
};

TEST_F(CenLineTest, OutlineOnOneSideKeepsTheHalfOfItsPoints) {
    // Clockwise rectangle above the x axis (inside on the right): reversed at load.
    outline({{0, 0, 0, 5}, {0, 5, 10, 5}, {10, 5, 10, 0}, {10, 0, 0, 0}});
    cen_load_profile(*prog);
    EXPECT_EQ(profile()[0], (Line{0, 0, 10, 0}));
    cen_axis_transform(*prog, 0);  // the bottom line is the axis
    EXPECT_FALSE(cen_side_test(*prog));
    EXPECT_EQ(prog->solids.axis_side, 1);
    cen_keep_half(*prog);
    // Upper half: the top line (toward -x); the upward vertical and the
    // closing vertical (the last line) are dropped.
    EXPECT_EQ(profile(), (std::vector<Line>{{10, 5, 0, 5}}));
    expect_copy_behind();
}

TEST_F(CenLineTest, AxisIsTurnedOntoXFromItsLeftEnd) {
    section({{4, 4, 0, 0}, {0, 0, -3, 3}});
    prog->solids.rot_sect_cnt = 2;
    // Axis given as row n from its right end: swapped, moved, turned by -45 degrees.
    auto& t = prog->solids.rot_sect;
    t(2, 1) = 4; t(2, 2) = 4; t(2, 3) = 0; t(2, 4) = 0;
    cen_axis_transform(*prog, 2);
    const double s2 = std::sqrt(2.0);
    EXPECT_NEAR(t(0, 1), 4 * s2, 1e-9);
    EXPECT_NEAR(t(0, 2), 0, 1e-9);
    EXPECT_NEAR(t(1, 3), 0, 1e-9);
    EXPECT_NEAR(t(1, 4), 3 * s2, 1e-9);
}

TEST_F(CenLineTest, CrossingProfileIsCutAtTheAxis) {
    // Diamond crossing the x axis, inside on the left.
    section({{10, 0, 5, 5}, {5, 5, 0, 0}, {0, 0, 5, -5}, {5, -5, 10, 0}});
    EXPECT_TRUE(cen_side_test(*prog));
    prog->solids.axis_side = 1;
    cen_keep_half(*prog);
    EXPECT_EQ(profile(), (std::vector<Line>{{10, 0, 5, 5}, {5, 5, 0, 0}}));
    section({{10, 2, 0, -2}});  // crossing line cut at y = 0
    prog->solids.axis_side = 1;
    cen_keep_half(*prog);
    EXPECT_EQ(profile(), (std::vector<Line>{{10, 2, 5, 0}}));
    section({{0, -2, 10, 2}});
    prog->solids.axis_side = -1;
    cen_keep_half(*prog);
    EXPECT_EQ(profile(), (std::vector<Line>{{0, -2, 5, 0}}));
}

TEST_F(CenLineTest, SectionEditsAndAccept) {
    section({{0, 0, 5, 5}, {5, 5, 10, 5}});
    sect_to_origin(*prog);
    EXPECT_EQ(profile().back(), (Line{-5, 0, 0, 0}));
    sect_mirror(*prog);
    EXPECT_EQ(profile()[0], (Line{-10, 5, -5, 0}));
    sect_rotate(*prog);  // +90 degrees
    EXPECT_EQ(profile()[0], (Line{-5, -10, 0, -5}));
    sect_reverse(*prog);
    EXPECT_EQ(profile(), (std::vector<Line>{{0, 0, 0, -5}, {0, -5, -5, -10}}));
    // OK: starts right of its end already; the downward vertical stays.
    sect_accept(*prog);
    EXPECT_EQ(profile(), (std::vector<Line>{{0, 0, 0, -5}, {0, -5, -5, -10}}));
    expect_copy_behind();
    // A section starting left of its end is reversed first; the vertical then
    // runs upward and is dropped.
    section({{0, 0, 5, 1}, {5, 1, 10, 1}, {10, 1, 10, -3}});
    sect_accept(*prog);
    EXPECT_EQ(profile(), (std::vector<Line>{{10, 1, 5, 1}, {5, 1, 0, 0}}));
}

}  // namespace
}  // namespace lmx
