// The toolbar's geometry, number texts, sketch reader and settings file.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "tests/support/comma_locale.h"
#include "tests/support/big_file.h"

#include "tests/toolbar/toolbar_world.h"
#include "toolbar/draxel_cmd.h"

namespace lmx::draxel {
namespace {

using test::dxf_file;
using test::dxf_line;
using test::dxf_lwpolyline;
using test::dxf_polyline;
using test::TempDir;
using test::write_file;

// With both angles at 30 the axes lie at 30, 90 and 150 degrees, and each pair is an input and its
// expected snap. The split falls between 60 and 61 and between 120 and 121. Inputs of -30 and 200
// snap to 150 and 30, so a direction and its reverse snap alike.
TEST(ToolbarGeometry, AxisSnapTurnsADirectionIntoTheNearestAxis) {
  const View v = make_view(30, 30);
  const std::pair<double, double> cases[] = {{5, 30},   {60, 30},   {61, 90},  {120, 90},
                                             {121, 150}, {175, 150}, {-30, 150}, {200, 30}};
  for (auto [in, out] : cases) EXPECT_EQ(axis_snap(in, v), out) << in;
}

// The first argument is x: (-1, 0) gives 180 and (0, -2) gives -90. The zero vector gives 0, and x
// = 1e-11 beside y = 1 must give 90 to within a few units in the last place, so a tiny x counts as
// none.
TEST(ToolbarGeometry, AngDegCoversTheAxesAndTheZeroVector) {
  EXPECT_EQ(ang_deg(0, 0), 0);
  EXPECT_DOUBLE_EQ(ang_deg(-1, 0), 180);
  EXPECT_DOUBLE_EQ(ang_deg(0, -2), -90);
  EXPECT_DOUBLE_EQ(ang_deg(1e-11, 1), 90);
  EXPECT_NEAR(ang_deg(-1, -1), -135, 1e-12);
}

// The result names the case: 0 for parallel lines (a vertical pair included), 2 when the lines
// cross on both segments, and 1 when they meet beyond them. The crossing goes into x and y, here
// (5, 5).
TEST(ToolbarGeometry, LineCrossFindsCrossingsAndRefusesParallels) {
  double x = 0, y = 0;
  double p[8] = {0, 0, 10, 0, 0, 5, 10, 5};  // parallel
  EXPECT_EQ(utl_line_cross(x, y, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]), 0);
  double v[8] = {1, 0, 1, 5, 3, 0, 3, 5};  // both vertical
  EXPECT_EQ(utl_line_cross(x, y, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), 0);
  double c[8] = {0, 0, 10, 10, 0, 10, 10, 0};
  EXPECT_EQ(utl_line_cross(x, y, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), 2);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  // Beyond the segments, with one vertical line and tiny coordinates zeroed.
  double o[8] = {1e-9, 0, 1e-9, 1, 2, 2, 3, 3};
  EXPECT_EQ(utl_line_cross(x, y, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]), 1);
  // The 1e-9 is zeroed in the caller's own array, so the endpoints are taken by reference and
  // changed; x = 0 then meets y = x at y = 0.
  EXPECT_EQ(o[0], 0);
  EXPECT_DOUBLE_EQ(y, 0);
}

// num drops a leading zero and uses E notation for tiny or huge values; fmt_hash6 and fmt_zero6
// round to six digits and differ only in the tail of a whole number or zero. -1e-9 and 2.3e-308
// keep their E form in num but are zero in both six-digit forms, while subnormals, and values
// whose 15-digit text reads back subnormal, are zero in all three.
TEST(ToolbarNumbers, ThreeTextFormsOfTypedNumbers) {
  struct Case {
    double v;
    const char *plain, *hash6, *zero6;
  } cases[] = {{12.5, "12.5", "12.5", "12.5"},   {3, "3", "3.", "3.0"},
               {0.25, ".25", ".25", "0.25"},      {-0.25, "-.25", "-.25", "-0.25"},
               {0, "0", ".", "0.0"},              {0.7071068, ".7071068", ".707107", "0.707107"},
               {-1e-9, "-1E-09", ".", "0.0"},    {4.9e-324, "0", ".", "0.0"},
               {-2.2e-308, "0", ".", "0.0"},      {2.3e-308, "2.3E-308", ".", "0.0"},
               // Normal, but its text at 15 digits reads back subnormal.
               {2.2250738585072014e-308, "0", ".", "0.0"}, {-2.2250738585072014e-308, "0", ".", "0.0"}};
  // The same under a locale whose decimal point is a comma, which the
  // toolbar takes as a Qt program.
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "comma locale" : "C locale");
    // The comma locale lives only through the second pass, and both passes expect the same texts.
    std::optional<test_support::ScopedCommaLocale> locale;
    if (comma) locale.emplace();
    for (const Case& c : cases) {
      EXPECT_EQ(num(c.v), c.plain) << c.v;
      EXPECT_EQ(fmt_hash6(c.v), c.hash6) << c.v;
      EXPECT_EQ(fmt_zero6(c.v), c.zero6) << c.v;
    }
  }
}

TEST(ToolbarView, AxisAnglesViewAndUnitPoints) {
  const View v = make_view(30, 30);
  EXPECT_NEAR(v.view_phi, 35.26439, 1e-5);
  EXPECT_NEAR(v.view_theta, 45, 1e-9);
  // ucs_pts[0] is the origin and the others are unit points written at six digits, with 0.0 for a
  // zero x.
  EXPECT_EQ(v.ucs_pts[0], "0,0,0");
  EXPECT_EQ(v.ucs_pts[1], "0.707107,0.408248,0.57735");
  EXPECT_EQ(v.ucs_pts[2], "-0.707107,0.408248,0.57735");
  EXPECT_EQ(v.ucs_pts[3], "0.0,0.816497,-0.57735");
  EXPECT_EQ(v.ucs_pts[4], "0.707107,-0.408248,-0.57735");

  // For 15-30, axis_ang[3] to [5] are 15, 90 and 150, and [1] and [2] lie midway between
  // neighbours: (15 + 90) / 2 = 52.5 and (90 + 150) / 2 = 120.
  const View w = make_view(15, 30);
  const double want[] = {0, 52.5, 120, 15, 90, 150};
  for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(w.axis_ang[i], want[i]);
  EXPECT_FALSE(angles_valid(50, 40));
  EXPECT_FALSE(angles_valid(0, 30));
}

class SketchFile : public ::testing::Test {
 protected:
  // Each call rewrites tempout.dxf in the fixture's folder and fills a fresh table.
  SegTable read(const std::string& entities) {
    write_file(dir_.path() / "tempout.dxf", dxf_file(entities));
    SegTable s;
    read_seg_dxf(dir_.path() / "tempout.dxf", s);
    return s;
  }
  TempDir dir_;
};

// Segments count from index 1: the closing segment of a closed three-vertex polyline is the third,
// from (10, 5) back to (0, 0), and flag 129 adds none.
TEST_F(SketchFile, ClosedLightPolylineGetsItsClosingSegmentAndFlag129StaysOpen) {
  const SegTable closed = read(dxf_lwpolyline({{0, 0}, {10, 0}, {10, 5}}, 1));
  ASSERT_EQ(closed.count, 3);
  EXPECT_EQ(closed.x1[3], 10);
  EXPECT_EQ(closed.y1[3], 5);
  EXPECT_EQ(closed.x2[3], 0);
  EXPECT_EQ(closed.y2[3], 0);
  EXPECT_EQ(read(dxf_lwpolyline({{0, 0}, {10, 0}, {10, 5}}, 129)).count, 2);
}

// One line, an open three-vertex polyline and a closed one give 1 + 2 + 3 = 6 segments in file
// order: 1 is the line, 2 and 3 the open polyline, 4 to 6 the closed one.
TEST_F(SketchFile, ObjectsComeInFileOrder) {
  const SegTable s = read(dxf_line(1, 2, 3, 4) + dxf_polyline({{5, 6}, {7, 8}, {9, 10}}) +
                          dxf_polyline({{0, 0}, {1, 0}, {1, 1}}, 1));
  ASSERT_EQ(s.count, 6);
  EXPECT_EQ(s.x1[1], 1);
  EXPECT_EQ(s.y2[1], 4);
  EXPECT_EQ(s.x1[2], 5);
  EXPECT_EQ(s.x2[3], 9);
  EXPECT_EQ(s.y2[3], 10);
  EXPECT_EQ(s.x2[6], 0);  // the heavy polyline closed with flag 1
}

TEST_F(SketchFile, MissingFileOrNoEntitiesGiveNoSegments) {
  SegTable s;
  // Preset so that a missing file must reset the count to 0.
  s.count = 7;
  read_seg_dxf(dir_.path() / "none.dxf", s);
  EXPECT_EQ(s.count, 0);
  write_file(dir_.path() / "header.dxf", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
  read_seg_dxf(dir_.path() / "header.dxf", s);
  EXPECT_EQ(s.count, 0);
}

TEST_F(SketchFile, TableStopsAt1000WhileTheFileIsReadOn) {
  std::vector<std::pair<double, double>> many;
  // 1201 vertices make 1200 segments and a line follows them; the table keeps the first 1000, the
  // last ending at vertex 1000.
  for (int i = 0; i <= 1200; ++i) many.push_back({i, i % 2});
  const SegTable s = read(dxf_lwpolyline(many) + dxf_line(5, 5, 6, 6));
  EXPECT_EQ(s.count, 1000);
  EXPECT_EQ(s.x2[1000], 1000);
}

TEST(ToolbarSettings, BalloonFileRoundTripKeepsACommaAndFallsBackPerLine) {
  TempDir dir;
  const std::string d = link_dir_of(dir.path());
  BalloonSettings none;
  EXPECT_FALSE(read_balloon_mnu(d, none));

  BalloonSettings s;
  s.left = 1500, s.top = 300;
  s.text = "A,1";
  s.height = "0.5";
  s.scale = "2x";
  s.inc = 1, s.no_circle = 1, s.draft_true = 1;
  ASSERT_TRUE(write_balloon_mnu(d, s));
  // Thirteen CRLF lines in a fixed order: whole numbers get a leading space, texts such as A,1 and
  // 2x are stored as typed, and unset fields carry defaults such as 8, 3, 30 and 100.
  EXPECT_EQ(test::read_file(dir.path() / "BALLOON.MNU"),
            " 1500\r\n 300\r\nA,1\r\n0.5\r\n8\r\n3\r\n30\r\n2x\r\n 1\r\n 0\r\n 1\r\n100\r\n 1\r\n");

  BalloonSettings back;
  ASSERT_TRUE(read_balloon_mnu(d, back));
  EXPECT_EQ(back.left, 1500);
  EXPECT_EQ(back.text, "A,1");
  EXPECT_EQ(back.height, "0.5");
  EXPECT_EQ(back.scale, "1");  // not a number: the design value stays
  EXPECT_EQ(back.inc, 1);
  EXPECT_EQ(back.draft_true, 1);

  write_file(dir.path() / "balloon.mnu", " 15\r\n 30\r\n");  // short, other letter case
  // With the upper-case file gone the lower-case one is read; its two lines set left and top, and
  // the eleven missing lines keep their defaults.
  fs::remove(dir.path() / "BALLOON.MNU");
  BalloonSettings shortened;
  ASSERT_TRUE(read_balloon_mnu(d, shortened));
  EXPECT_EQ(shortened.top, 30);
  EXPECT_EQ(shortened.text, "1");
  EXPECT_EQ(shortened.draft_len, "100");

  // A file that cannot be read is told apart from a missing one and kept.
  const std::string bad = " 15\r\n 30\r\n\x81\x20\r\n";
  write_file(dir.path() / "balloon.mnu", bad);
  text::ReadFault fault = text::ReadFault::none;
  EXPECT_FALSE(read_balloon_mnu(d, shortened, &fault));
  EXPECT_EQ(fault, text::ReadFault::not_cp932);
  // After a failed read, writing is refused too, so the file's bytes stay.
  EXPECT_FALSE(write_balloon_mnu(d, s));
  EXPECT_EQ(test::read_file(dir.path() / "balloon.mnu"), bad);

  // A file far larger than its thirteen lines is refused unread and kept; a
  // parameter file as large reads as one without the UTL request.
  ASSERT_TRUE(test_support::make_sparse_file(dir.path() / "balloon.mnu", test_support::kHugeFileSize, " 15\r\n"));
  ASSERT_TRUE(test_support::make_sparse_file(dir.path() / "LMX_PARA.DAT", test_support::kHugeFileSize, "UTL\r\n"));
  std::optional<std::string> first;
  // bytes_read_by counts what the four calls read, and read_little checks that it stays small, so
  // both huge files are judged by size and not read through.
  const auto read = test_support::bytes_read_by([&] {
    EXPECT_FALSE(read_balloon_mnu(d, shortened, &fault));
    EXPECT_FALSE(write_balloon_mnu(d, s));
    first = para_first_item(d);
    EXPECT_FALSE(read_utl_angles(d));
  });
  EXPECT_TRUE(test_support::read_little(read)) << read.value_or(0);
  EXPECT_EQ(fault, text::ReadFault::too_large);
  EXPECT_EQ(first, "");
  EXPECT_EQ(fs::file_size(dir.path() / "balloon.mnu"), test_support::kHugeFileSize);
}

// A box's text as it was stored reads back as the number the box took: at
// 15 digits, a drawing's bound checked after the rounding.
TEST(ToolbarSettings, AStoredBoxTextReadsBackAsTheBoxTookIt) {
  TempDir dir;
  const std::string d = link_dir_of(dir.path());
  // A fresh object's height, which is the value a stored text past the bound leaves in place.
  const std::string kept = BalloonSettings{}.height;
  // 1000000000000000.4 and 1000000000000001 round at 15 digits to 1E+15, on the bound.
  // 1000000000000010 rounds past it, as do the largest double and 1e309, so the default stays.
  const std::pair<const char*, std::string> cases[] = {
      {"1000000000000000.4", "1E+15"}, {"-1000000000000000.4", "-1E+15"}, {"1000000000000001", "1E+15"},
      {"2.0000000000000004", "2"},     {"1000000000000010", kept},        {"1.7976931348623157e308", kept},
      {"1e309", kept},                 {"-0", "0"},
  };
  for (const auto& [typed, back] : cases) {
    SCOPED_TRACE(typed);
    BalloonSettings s;
    s.height = typed;
    ASSERT_TRUE(write_balloon_mnu(d, s));
    BalloonSettings read;
    ASSERT_TRUE(read_balloon_mnu(d, read));
    EXPECT_EQ(read.height, back);
  }
}

}  // namespace
}  // namespace lmx::draxel
