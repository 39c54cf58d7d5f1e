// Picture of a square wrapped onto a cylinder and a cone on each face, with
// the grid on, drawn on the raster canvas the window shows. The picture is
// saved as surface_screenshot.png in the test temp folder for a look.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "main_program/program.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/grid.h"
#include "main_program/projection/redraw.h"
#include "platform/qt/raster_canvas.h"
#include "tests/support/shots.h"

namespace lmx {
namespace {

constexpr int kWidth = 785;   // the window's picture box, 11775 x 8055 twips
constexpr int kHeight = 537;

// A GUI application for the painter, unless the test program has one.
void ensure_gui_app() {
    static int argc = 1;
    static char name[] = "surface_screenshot_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);  // lives as long as the test program
}

// The square (-40, -40)-(40, 40) around the base point on `face`, projected
// with `kind` (2 cylinder about the vertical face axis, radius 50; 3 cone of
// radius 20 and slope 45 degrees, given as its plan view), grid on.
QImage render(int face, int kind) {
    auto prog = std::make_unique<Program>();
    Program& p = *prog;
    qtbind::RasterCanvas canvas;
    PlainRedrawWindow win;
    Redraw r{p, canvas, win};
    canvas.set_back_color(rgb_color(p.pal.pal_col[kColBackground]));
    canvas.resize(kWidth, kHeight);
    win.proj = kind == 3;

    const double sq[4][4] = {{-40, -40, 40, -40}, {40, -40, 40, 40}, {40, 40, -40, 40}, {-40, 40, -40, -40}};
    for (const auto& l : sq) {
        std::span<double> row = p.fig.fig_line.append_row();
        row[0] = kKindLine;
        for (int c = 0; c < 4; ++c) row[static_cast<std::size_t>(c + 1)] = l[c];
    }
    p.mode.act_plane = static_cast<std::int16_t>(face);
    p.mode.tmeth = 1;
    p.mode.tmeth1_kind = static_cast<std::int16_t>(kind);
    p.proj.cyl_rad = kind == 2 ? 50 : 20;
    p.proj.cone_ang = deg2rad(45);
    p.solids.cen_axis[3] = 0;
    p.solids.cen_axis[4] = 10;  // axis (0, 0)-(0, 10)
    p.view.zoom_fact = 1.3;

    proj_xyz_Click(r);
    win.redraw_state.grid.grid_flag = 1;
    make_grid(r);
    proj_xyz_Click(r);
    return canvas.image();
}

int count_colour(const QImage& img, std::uint32_t rgb) {
    int n = 0;
    const QRgb want = 0xff000000u | rgb;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == want) ++n;
    return n;
}

TEST(SurfaceScreenshot, SquareOnCylinderAndConeWithGrid) {
    ensure_gui_app();
    QImage sheet(3 * kWidth, 2 * kHeight, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    for (int kind : {2, 3}) {
        for (int face = 1; face <= 3; ++face) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " face " << face);
            const QImage img = render(face, kind);
            ASSERT_FALSE(img.isNull());
            EXPECT_GT(count_colour(img, kStdColors[kColPreview]), 200);
            EXPECT_GT(count_colour(img, kStdColors[kColGrid]), 1000);
            EXPECT_GT(count_colour(img, kStdColors[kColWorkPlane]), 1000);
            painter.drawImage((face - 1) * kWidth, (kind - 2) * kHeight, img);
            painter.setPen(Qt::gray);
            painter.drawRect((face - 1) * kWidth, (kind - 2) * kHeight, kWidth - 1, kHeight - 1);
        }
    }
    painter.end();
    const std::string path = test_support::shot_path("surface_screenshot.png");
    EXPECT_TRUE(sheet.save(QString::fromStdString(path)));
    std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace
}  // namespace lmx
