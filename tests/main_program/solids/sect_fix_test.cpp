#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "main_program/main_window/form1.h"
#include "main_program/main_window/window_services.h"
#include "main_program/program.h"
#include "main_program/projection/redraw.h"
#include "main_program/solids/revolve_fix.h"
#include "main_program/solids/sect_fix.h"
#include "main_program/solids/solids_entry.h"
#include "platform/forms/application.h"
#include "platform/forms/prompter.h"
#include "tests/support/temp_dir.h"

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
    RedrawOf<Editing> r{*prog, canvas, win};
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

// The clip with its point tests filed by height against the plain clip, on
// random silhouettes (level, upright and zero-length edges, vertices shared)
// and lines whose ends fall on vertices, on edges, near and away from them.
TEST(SectVisClip, KeepsTheLinesThePlainClipKeeps) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> coord(-10.0, 10.0), unit(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 9);
    auto a = std::make_unique<Program>();
    auto b = std::make_unique<Program>();
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // A polygon on a coarse grid, so that level and upright edges and
        // repeated vertices are common.
        const int corners = 3 + round % 12;
        std::vector<std::array<double, 2>> v;
        for (int i = 0; i < corners; ++i) {
            const double ang = 2 * std::numbers::pi * i / corners;
            const double r = 3 + 5 * unit(gen);
            v.push_back(round % 3 == 0 ? std::array<double, 2>{std::round(r * std::cos(ang)), std::round(r * std::sin(ang))}
                                       : std::array<double, 2>{r * std::cos(ang), r * std::sin(ang)});
        }
        for (Program* p : {a.get(), b.get()}) {
            p->solids.rot_vis.clear();
            p->solids.outl_line.clear();
            for (int i = 0; i < corners; ++i) {
                const auto& s = v[static_cast<std::size_t>(i)];
                const auto& e = v[static_cast<std::size_t>((i + 1) % corners)];
                p->solids.outl_line.append_line(s[0], s[1], e[0], e[1]);
            }
            if (round % 7 == 0) p->solids.outl_line.append_line(v[0][0], v[0][1], v[0][0], v[0][1]);
        }
        // Line ends: a vertex, a point along an edge, a grid point, anywhere.
        auto end = [&] {
            const auto& s = v[static_cast<std::size_t>(pick(gen) % corners)];
            const auto& e = v[static_cast<std::size_t>((pick(gen) + 1) % corners)];
            switch (pick(gen) % 5) {
                case 0: return s;
                case 1: {
                    const double t = unit(gen);
                    return std::array<double, 2>{s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1])};
                }
                case 2: return std::array<double, 2>{std::round(coord(gen)), std::round(coord(gen))};
                case 3: return std::array<double, 2>{s[0] + 1e-10 * pick(gen), s[1] - 1e-10 * pick(gen)};
                default: return std::array<double, 2>{coord(gen), coord(gen)};
            }
        };
        for (int i = 0; i < 60; ++i) {
            const auto p1 = end(), p2 = end();
            const double tag = pick(gen) < 2 ? -1.0 : 0.0;
            for (Program* p : {a.get(), b.get()}) p->solids.rot_vis.append({tag, p1[0], p1[1], p2[0], p2[1]});
        }
        rot_vis_clip(a->solids, 0.0);
        sect_vis_clip(*b, 0.0);
        ASSERT_EQ(a->solids.rot_vis_cnt, b->solids.rot_vis_cnt);
        for (int i = 0; i < a->solids.rot_vis_cnt; ++i)
            for (int c = 0; c <= 4; ++c) ASSERT_EQ(a->solids.rot_vis(i, c), b->solids.rot_vis(i, c)) << i << "," << c;
    }
}

// A sweep whose lines cannot all be kept is refused through the fix button:
// one message with the limit, and neither the display list nor the layer
// takes a line.
TEST(SectSweepFix, ASweepPastTheTableIsRefusedWithTheLimit) {
    test_support::TempDir dir("lmx_sect");
    forms::Application app{"LUMAREX6"};
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    app.script().set_auto_ok(true);
    install_limit_messages(p, app);
    Form1 form{app, p};
    p.link.work_dir = dir.path().string() + "/";
    form.fix_hooks.rot_sect_fiX = [&] { rot_sect_fiX(form.rd(), app.prompter()); };
    // A 100-chord circle swept straight along 100 chords of a profile arc
    // (the preview shows the rings at its two ends only).
    for (int i = 0; i < 100; ++i) {
        const double a1 = 2 * std::numbers::pi * i / 100, a2 = 2 * std::numbers::pi * (i + 1) / 100;
        p.fig.fig_line.append({0, 20 * std::cos(a1), 20 * std::sin(a1), 20 * std::cos(a2), 20 * std::sin(a2)});
    }
    p.mode.tmeth = 3;
    p.mode.act_plane = 2;
    p.solids.sect_mode = 1;
    for (int k = 0; k < 100; ++k)
        for (int row : {k, 100 + k}) {
            p.solids.rot_sect(row, 0) = kKindChord;
            p.solids.rot_sect(row, 1) = 60 - 0.6 * k;
            p.solids.rot_sect(row, 3) = 60 - 0.6 * (k + 1);
        }
    p.solids.rot_sect_cnt = 100;
    redraw_rot(form.rd());
    const int before = p.fig.tmp_cnt;
    const std::size_t asked = app.script().messages().size();
    form.fix_bt.click();
    const std::vector<std::string> said = app.script().messages();
    ASSERT_EQ(said.size(), asked + 1) << said.back();
    EXPECT_EQ(said.back(), "図形が最大値 10002 を超えました\r図形は確定されませんでした。");
    EXPECT_EQ(app.script().last_message()->icon, forms::MsgIcon::Critical);
    EXPECT_EQ(p.fig.tmp_cnt, before);
    EXPECT_EQ(p.fig.fix_cnt[0], 0);
}

}  // namespace
}  // namespace lmx
