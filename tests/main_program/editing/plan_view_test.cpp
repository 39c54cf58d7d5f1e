#include "main_program/editing/plan_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "main_program/main_window/window_services.h"
#include "platform/forms/application.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_host.h"
#include "tests/support/qt_app.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

namespace fs = std::filesystem;

struct Seg {
    double x1, y1, x2, y2;
};

class PlanViewTest : public ::testing::Test {
protected:
    std::unique_ptr<Program> p = std::make_unique<Program>();
    forms::Application app{"Lumarex6"};
    PlanView dlg{app, *p};
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("lmx_plan_view_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        p->link.work_dir = dir.string() + "/";
        p->view.view_half = 10;
        p->mode.act_plane = 2;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Face lines of face 2; display-list row i is line i moved by (100, 0).
    void face(const std::vector<Seg>& segs) {
        FigTable& t = p->fig.pbox_line[2];
        int i = 0;
        for (const Seg& s : segs) {
            t(i, 1) = s.x1, t(i, 2) = s.y1, t(i, 3) = s.x2, t(i, 4) = s.y2;
            FigTable& d = p->fig.tmp_dat;
            d(i, 1) = s.x1 + 100, d(i, 2) = s.y1, d(i, 3) = s.x2 + 100, d(i, 4) = s.y2;
            ++i;
        }
        p->fig.pbox_cnt[2] = static_cast<std::int16_t>(i);
        p->fig.tmp_cnt = static_cast<std::int16_t>(i);
    }
    void move(float x, float y) { dlg.Picture1.mouse_move(held ? forms::kLeftButton : 0, 0, x, y); }
    void down(int button, float x, float y) {
        held = button == forms::kLeftButton;
        dlg.Picture1.mouse_down(button, 0, x, y);
    }
    void up(int button, float x, float y) {
        held = false;
        dlg.Picture1.mouse_up(button, 0, x, y);
    }
    // Hover at the first point, drag through the others, release.
    void drag(const std::vector<std::pair<float, float>>& path) {
        move(path[0].first, path[0].second);
        down(forms::kLeftButton, path[0].first, path[0].second);
        for (std::size_t i = 1; i < path.size(); ++i) move(path[i].first, path[i].second);
        up(forms::kLeftButton, path.back().first, path.back().second);
    }
    std::vector<int> chain() const {
        return std::vector<int>(p->edit.trace_idx.begin(), p->edit.trace_idx.begin() + p->edit.trace_cnt);
    }
    std::vector<int> selection() const {
        return std::vector<int>(dlg.plan_sel.begin(), dlg.plan_sel.begin() + dlg.plan_sel_cnt);
    }
    bool held = false;
};

using Ints = std::vector<int>;

// A polyline A-B-C: A along the bottom, B up the right, C back along the top.
const std::vector<Seg> kPolyline = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}};

TEST_F(PlanViewTest, ChainsFollowConnectedLines) {
    face(kPolyline);
    dlg.show();
    EXPECT_EQ(dlg.plan_face, 2);

    // A click without moving adds the line under the pointer; again adds it again.
    drag({{5, 1}});
    drag({{5, 1}});
    EXPECT_EQ(selection(), (Ints{0, 0}));

    // Along the polyline and back onto B: the last line is dropped.
    dlg.plan_sel_cnt = 0;
    move(9, 5);  // a hover elsewhere starts a new chain
    drag({{5, 1}, {9.5f, 5}, {5, 9.5f}, {9.5f, 6}});
    EXPECT_EQ(chain(), (Ints{0, 1}));
    EXPECT_EQ(selection(), (Ints{0, 1}));
}

TEST_F(PlanViewTest, BranchesAndLoops) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        std::vector<std::pair<float, float>> path;
        Ints chain;
    };
    const std::vector<Case> cases = {
        // A-B straight on, C up from the joint: onto C switches B for C.
        {"junction", {{0, 0, 10, 0}, {10, 0, 20, 0}, {10, 0, 10, 10}}, {{5, 1}, {15, 1}, {11, 6}}, {0, 2}},
        // Round a square: the first line comes again at the end.
        {"loop of four", {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}},
         {{5, 1}, {9, 5}, {5, 9}, {1, 5}, {5, 1}}, {0, 1, 2, 3, 0}},
        // In a triangle every line joins the first: the third switches for the second.
        {"loop of three", {{0, 0, 10, 0}, {10, 0, 5, 8}, {5, 8, 0, 0}}, {{5, 1}, {7.5f, 3.5f}, {2.5f, 3.5f}}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face(c.lines);
        dlg.show();
        drag(c.path);
        EXPECT_EQ(chain(), c.chain);
        EXPECT_EQ(selection(), c.chain);
        dlg.Command1.click();
    }
}

TEST_F(PlanViewTest, WindowSelectsWholeLinesOnly) {
    face({{0, 0, 10, 0}, {0, 5, 30, 5}, {2, 8, 4, 8}});
    dlg.show();
    down(forms::kRightButton, -1, -1);
    up(forms::kRightButton, -1, -1);
    move(12, 9);
    up(forms::kLeftButton, 12, 9);
    EXPECT_EQ(selection(), (Ints{0, 2}));  // line 1 has one end outside
    // Corners on one x select nothing.
    down(forms::kRightButton, 3, -1);
    up(forms::kRightButton, 3, -1);
    up(forms::kRightButton, 3, 20);
    EXPECT_EQ(selection(), (Ints{0, 2}));

    // The selection holds at most 1001 entries.
    for (int i = 0; i < 600; ++i) {
        down(forms::kRightButton, -1, -1);
        up(forms::kRightButton, -1, -1);
        up(forms::kRightButton, 12, 9);
    }
    EXPECT_EQ(dlg.plan_sel_cnt, PlanView::kSelMax);
}

TEST_F(PlanViewTest, WheelZoomsThePlanAndFullViewRestoresIt) {
    face(kPolyline);
    dlg.show();
    EXPECT_EQ(p->mode.wheel_target, 1);
    const double fitted = dlg.Picture1.canvas().scale_width();
    for (int i = 0; i < 2; ++i) wheel_wnd_proc(p->mode, forms::WheelEvent{-120});  // towards the user
    EXPECT_NEAR(dlg.Picture1.canvas().scale_width(), fitted * 1.44, 1e-9);
    dlg.BtnZClr.click();
    EXPECT_DOUBLE_EQ(dlg.plan_factor, 1.1);
    EXPECT_NEAR(dlg.Picture1.canvas().scale_width(), fitted, 1e-9);
    dlg.Command1.click();
    EXPECT_EQ(p->mode.wheel_target, 0);
}

TEST_F(PlanViewTest, ConfirmAppendsTheImagesOfTheLines) {
    face(kPolyline);
    p->fig.cur_layer = 1;
    p->fig.cur_color = 12;
    dlg.show();
    drag({{5, 1}, {9.5f, 5}});
    dlg.plan_sel[dlg.plan_sel_cnt++] = 7;  // no display-list row of that index
    dlg.Command3.click();
    EXPECT_FALSE(dlg.loaded());
    EXPECT_EQ(p->edit.undo_cnt, 1);
    ASSERT_EQ(p->fig.fix_cnt[1], 2);
    const FigTable& f = p->fig.fix_dat[1];
    EXPECT_EQ(f(0, 1), 100);
    EXPECT_EQ(f(1, 3), 110);
    EXPECT_EQ(f(1, 4), 10);
    EXPECT_EQ(f(1, 6), 12);
    EXPECT_EQ(p->edit.fix_exist, 1);

    // Nothing picked: a snapshot all the same, no line.
    dlg.show();
    dlg.Command3.click();
    EXPECT_EQ(p->edit.undo_cnt, 2);
    EXPECT_EQ(p->fig.fix_cnt[1], 2);
    EXPECT_TRUE(fs::exists(dir / "LUMAREX_TMP_U2.lx$"));
}

TEST_F(PlanViewTest, FullLayerKeepsTenThousandLines) {
    face(kPolyline);
    p->fig.fix_cnt[0] = 9999;
    dlg.show();
    drag({{5, 1}, {9.5f, 5}});
    app.script().expect("確定図形が最大値 10000 を超えました\r幾つかの図形は無視されました。");
    dlg.Command3.click();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(p->fig.fix_cnt[0], 10000);
}

TEST_F(PlanViewTest, ConfirmWithoutAnUndoSnapshotAddsNothing) {
    face(kPolyline);
    // The work folder is a file: no snapshot can be written.
    const fs::path blocked = dir / "blocked";
    { std::ofstream(blocked) << "x"; }
    p->link.work_dir = blocked.string() + "/";
    dlg.show();
    drag({{5, 1}, {9.5f, 5}});
    const std::vector<int> picked = selection();
    ASSERT_FALSE(picked.empty());
    app.script().expect("元に戻す情報ファイルを保存できませんでした：" + (blocked / "LUMAREX_TMP_U1.lx$").string());
    dlg.Command3.click();
    EXPECT_EQ(app.script().pending(), 0);
    EXPECT_EQ(p->fig.fix_cnt[0], 0);
    EXPECT_EQ(p->edit.undo_cnt, 0);
    EXPECT_EQ(p->edit.fix_exist, 0);
    // The dialog stays with its picks for another try or a cancel.
    EXPECT_TRUE(dlg.loaded());
    EXPECT_EQ(selection(), picked);
}

// ---- The real window ----

QApplication* widgets_app() { return &test_support::qt_app(); }

// The view buttons show drawn pictures only; the canvas shows the drawn pick
// pointer, and the window-zoom pointer while the window zoom is ticked.
TEST_F(PlanViewTest, ViewButtonsAndPointersAreDrawnPictures) {
    const auto name = [](const forms::Picture& pic) { return fs::path(pic.file).filename().string(); };
    EXPECT_EQ(dlg.ChkZoom.caption(), "");
    EXPECT_EQ(dlg.BtnZClr.caption(), "");
    EXPECT_EQ(name(dlg.ChkZoom.picture()), "zoom_window.xpm");
    EXPECT_EQ(name(dlg.BtnZClr.picture()), "zoom_all.xpm");
    face(kPolyline);
    dlg.load();
    EXPECT_EQ(dlg.Picture1.mouse_pointer(), forms::MousePointer::Custom);
    EXPECT_EQ(name(dlg.Picture1.mouse_icon()), "cur_pick.xpm");
    dlg.ChkZoom.set_value(1);
    EXPECT_EQ(name(dlg.Picture1.mouse_icon()), "cur_zoom_window.xpm");
    EXPECT_TRUE(fs::is_regular_file(dlg.Picture1.mouse_icon().file));
    dlg.unload();
}

TEST_F(PlanViewTest, RealWindowShowsTheFaceAndThePicks) {
    if (widgets_app() == nullptr) GTEST_SKIP() << "the program runs without widgets";
    qtbind::QtHost host(app);
    host.on_quit = [] {};
    face({{0, 0, 40, 0}, {40, 0, 40, 25}, {40, 25, 0, 25}, {0, 25, 0, 0}, {10, 5, 30, 5}, {30, 5, 30, 20},
          {30, 20, 10, 20}, {10, 20, 10, 5}});
    p->fig.cur_color = 14;
    const std::string shot = test_support::shot_path("lmx_plan_view.png");
    bool saved = false;
    QTimer::singleShot(0, [&] {
        qtbind::FormWindow* w = host.window(dlg);
        if (w == nullptr) {
            ADD_FAILURE() << "no window";
            dlg.unload();
            return;
        }
        drag({{20, 1}, {39, 12}});  // bottom and right sides picked
        move(20, 6);                // hover on the inner rectangle
        QCoreApplication::processEvents();
        saved = w->grab().save(QString::fromStdString(shot));
        dlg.Command1.click();
    });
    dlg.show_modal();
    EXPECT_TRUE(saved);
    EXPECT_EQ(p->fig.fix_cnt[0], 0);
}

}  // namespace
}  // namespace lmx
