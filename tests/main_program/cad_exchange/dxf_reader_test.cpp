#include "main_program/cad_exchange/dxf_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "dxf_test_util.h"
#include "main_program/projection/geometry.h"
#include "platform/text.h"

namespace lmx::dxf {
namespace {

using namespace testutil;

ReadResult read(const std::string& text, VecSink& sink, const ReadSettings& s = defaults()) {
    sink.first = s.first_row;
    return read_figures(text, s, sink);
}

TEST(DxfChordCount, ArcRule) {
    struct Case {
        int on, num, div;
        double r, deg;
        bool even;
        int want;
    } cases[] = {
        {1, 12, 36, 200, 35, true, 14},   // small-arc rule, raised to the next even number
        {1, 12, 36, 200, 35, false, 12},  // section reader: not raised
        {0, 12, 36, 200, 35, true, 6},    // Int(3.5) + 1 = 4 -> 6
        {1, 12, 36, 50, 35, true, 6},     // radius below the limit
        {1, 12, 36, 200, 95, true, 12},   // Int(9.5) + 1 = 10 -> 12
        {1, 12, 36, 200, 46, true, 6},    // sweep above the limit
        {1, 12, 36, 10, 45, true, 6},     // arc length 7.85 below the limit
        {0, 12, 36, 200, 5, false, 1},    // one chord
        {1, 0, 36, 200, 35, false, 1},    // a chord count below 1 becomes 1
        {1, -5, 36, 200, 35, true, 1},
    };
    for (const Case& c : cases) {
        ArcRule rule;
        rule.arc_dev_on = c.on;
        rule.arc_dev_num = c.num;
        rule.cir_div = c.div;
        EXPECT_EQ(arc_chord_count(rule, c.r, deg2rad(c.deg), c.even), c.want) << c.r << " " << c.deg;
        EXPECT_EQ(arc_chord_count(rule, c.r, -deg2rad(c.deg), c.even), c.want);
    }
    EXPECT_EQ(arc_chord_count(ArcRule{}, NAN, NAN, true), 1);
}

TEST(DxfReader, LineRelativeToTheBasePoint) {
    VecSink sink;
    ReadSettings s = defaults();
    s.base_x = 100;
    s.base_y = 200;
    const ReadResult r = read(entities(line_ent(110, 205, 150, 205)), sink, s);
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.rows, 1);
    ASSERT_EQ(sink.rows.size(), 1u);
    const FigureRow& row = sink.rows[0];
    EXPECT_EQ(row.kind, kRowLine);
    EXPECT_EQ(row.x1, 10);
    EXPECT_EQ(row.y1, 5);
    EXPECT_EQ(row.x2, 50);
    EXPECT_EQ(row.y2, 5);
    EXPECT_FALSE(row.has_centre);
}

TEST(DxfReader, ArcChordsRunCounterClockwiseFromStartToEnd) {
    VecSink sink;
    // 350 degrees to 10 degrees: a 20-degree arc through 0.
    read(entities(arc_ent(5, 5, 200, 350, 10) + arc_ent(0, 0, 200, 10, 45)), sink);
    ASSERT_EQ(sink.rows.size(), 14u + 14u);
    const double s = deg2rad(350), e = deg2rad(10);
    EXPECT_NEAR(sink.rows[0].x1, 5 + 200 * std::cos(s), 1e-9);
    EXPECT_NEAR(sink.rows[0].y1, 5 + 200 * std::sin(s), 1e-9);
    EXPECT_DOUBLE_EQ(sink.rows[13].x2, 5 + 200 * std::cos(e));
    EXPECT_DOUBLE_EQ(sink.rows[13].y2, 5 + 200 * std::sin(e));
    expect_connected(sink.rows, 0, 14);
    for (const FigureRow& r : sink.rows) {
        EXPECT_EQ(r.kind, kRowChord);
        EXPECT_FALSE(r.has_centre);
    }
    for (std::size_t i = 0; i < 14; ++i)  // every chord point on the circle, x rising through 0 degrees
        EXPECT_NEAR(std::hypot(sink.rows[i].x2 - 5, sink.rows[i].y2 - 5), 200, 1e-9);
}

TEST(DxfReader, BulgeArcs) {
    // A bulge of 1: a half circle about the midpoint; -1 the other half.
    for (double b : {1.0, -1.0}) {
        VecSink sink;
        read(entities(lwpoly({{0, 0, b}, {100, 0}}, "")), sink);
        ASSERT_EQ(sink.rows.size(), 20u);  // Int(180 * 36 / 360) + 1 = 19 -> 20
        EXPECT_EQ(sink.rows.front().x1, 0);
        EXPECT_EQ(sink.rows.back().x2, 100);
        EXPECT_EQ(sink.rows.back().y2, 0);
        expect_connected(sink.rows, 0, sink.rows.size());
        for (const FigureRow& r : sink.rows) {
            EXPECT_EQ(r.kind, kRowChord);
            EXPECT_NEAR(std::hypot(r.x2 - 50, r.y2), 50, 1e-9);
            EXPECT_TRUE(b > 0 ? r.y2 <= 1e-9 : r.y2 >= -1e-9);  // counter-clockwise from (0,0) runs below
        }
    }
    // The same sweep either way round gives the same count; the centre lies
    // on the side the bulge says, at the radius the chord and sweep give.
    for (double b : {0.25, -0.25, 3.0, -3.0}) {
        VecSink sink;
        read(entities(lwpoly({{0, 0, b}, {100, 0}}, "")), sink);
        const double theta = 4 * std::atan(b);
        const double r = std::fabs(50 / std::sin(theta / 2));
        const double d = std::fabs(50 / std::tan(theta / 2));
        const bool left = (b > 0 && b < 1) || b < -1;
        const double cy = left ? d : -d;
        EXPECT_EQ(sink.rows.size(), static_cast<std::size_t>(arc_chord_count(ArcRule{}, r, theta, true))) << b;
        for (const FigureRow& row : sink.rows) EXPECT_NEAR(std::hypot(row.x2 - 50, row.y2 - cy), r, 1e-9) << b;
    }
    VecSink neg, pos;
    read(entities(lwpoly({{0, 0, -0.3}, {100, 0}}, "")), neg);
    read(entities(lwpoly({{0, 0, 0.3}, {100, 0}}, "")), pos);
    EXPECT_EQ(neg.rows.size(), pos.rows.size());
}

TEST(DxfReader, PolylineSegments) {
    VecSink sink;
    // Closed triangle: three straight rows, the last back to the start; a bulge of 0 is straight.
    read(entities(lines({"  0", "LWPOLYLINE", " 90", "3", " 70", "     1", " 10", "0", " 20", "0", " 42", "0.0",
                         " 10", "10", " 20", "0", " 10", "10", " 20", "10"})),
         sink);
    ASSERT_EQ(sink.rows.size(), 3u);
    for (const FigureRow& r : sink.rows) EXPECT_EQ(r.kind, kRowPolySeg);
    EXPECT_EQ(sink.rows[2].x1, 10);
    EXPECT_EQ(sink.rows[2].y1, 10);
    EXPECT_EQ(sink.rows[2].x2, 0);
    EXPECT_EQ(sink.rows[2].y2, 0);

    // The same as POLYLINE with VERTEX records; a bulge on the last vertex
    // shapes the closing segment.
    VecSink heavy;
    read(entities(polyline({{0, 0}, {10, 0}, {10, 10, 1}}, "     1")), heavy);
    ASSERT_EQ(heavy.rows.size(), 2u + 20u);
    EXPECT_EQ(heavy.rows[1].kind, kRowPolySeg);
    EXPECT_EQ(heavy.rows[2].x1, 10);
    EXPECT_EQ(heavy.rows[2].y1, 10);
    EXPECT_EQ(heavy.rows.back().x2, 0);
    EXPECT_EQ(heavy.rows.back().y2, 0);

    // One vertex: nothing when open, a segment to itself when closed; no vertex: nothing.
    VecSink one;
    read(entities(lwpoly({{5, 5}}, "") + lwpoly({{7, 7}}, "1") + lwpoly({}, "1") + polyline({}, "1")), one);
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0].x1, 7);
    EXPECT_EQ(one.rows[0].x2, 7);
}

// A flag with bit 1 set is closed, whatever else it carries and however it is padded.
TEST(DxfReader, ClosedFlag) {
    struct Case {
        const char* flag;
        bool closed;
    } cases[] = {{"     1", true}, {"   129", true}, {"1", true}, {"     0", false},
                 {"   128", false}, {"", false},    {"x", false}, {"1.5", false}};
    const std::vector<V> tri = {{0, 0}, {10, 0}, {10, 10}};
    for (const Case& c : cases) {
        VecSink lw, heavy;
        read(entities(lwpoly(tri, c.flag)), lw);
        read(entities(polyline(tri, c.flag)), heavy);
        EXPECT_EQ(lw.rows.size(), c.closed ? 3u : 2u) << c.flag;
        EXPECT_EQ(heavy.rows.size(), c.closed ? 3u : 2u) << c.flag;
    }
    // An LWPOLYLINE's " 70" counts only before its first vertex.
    VecSink late;
    read(entities(lines({"  0", "LWPOLYLINE", " 10", "0", " 20", "0", " 70", "     1", " 10", "10", " 20", "0",
                         " 10", "10", " 20", "10"})),
         late);
    EXPECT_EQ(late.rows.size(), 2u);
}

TEST(DxfReader, CirclesRecordsAndCentreLines) {
    const std::string three = entities(circle_ent(0, 0, 10) + circle_ent(100, 0, 5) + circle_ent(0, 100, 1));
    // Asked once for the whole reading; No adds no centre lines anywhere.
    VecSink no(false);
    ReadResult r = read(three, no, defaults(CenterLines::ask));
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(r.rows, 3 * 36);
    EXPECT_EQ(r.circles, 3);
    ASSERT_EQ(no.circles.size(), 3u);
    EXPECT_EQ(no.circles[1].index, 1);
    EXPECT_EQ(no.circles[1].cx, 100);
    EXPECT_EQ(no.circles[1].r, 5);
    for (std::size_t i = 0; i < no.rows.size(); ++i) {
        const Circle& c = no.circles[i / 36];
        EXPECT_EQ(no.rows[i].kind, kRowChord);
        EXPECT_NEAR(std::hypot(no.rows[i].x1 - c.cx, no.rows[i].y1 - c.cy), c.r, 1e-9);
    }
    expect_connected(no.rows, 0, 36);
    EXPECT_NEAR(no.rows[35].x2, 10, 1e-9);  // the last chord closes the circle

    // Yes: two centre lines after each circle's chords.
    VecSink yes(true);
    r = read(three, yes, defaults(CenterLines::ask));
    EXPECT_EQ(yes.asked, 1);
    EXPECT_EQ(r.rows, 3 * 38);
    const FigureRow& h = yes.rows[36];
    const FigureRow& v = yes.rows[37];
    EXPECT_EQ(h.kind, kRowLine);
    EXPECT_EQ(h.x1, 12);
    EXPECT_EQ(h.x2, -12);
    EXPECT_EQ(h.y1, 0);
    EXPECT_EQ(v.y1, 12);
    EXPECT_EQ(v.y2, -12);
    EXPECT_EQ(yes.rows[38 + 36].x1, 106);

    // The settings decide without a question.
    for (CenterLines c : {CenterLines::add, CenterLines::skip}) {
        VecSink sink(true);
        r = read(three, sink, defaults(c));
        EXPECT_EQ(sink.asked, 0);
        EXPECT_EQ(r.rows, c == CenterLines::add ? 3 * 38 : 3 * 36);
    }
}

TEST(DxfReader, ThreeViewKinds) {
    VecSink sink(true);
    ReadSettings s = defaults(CenterLines::ask);
    s.three_view = true;
    s.base_x = 1;
    read(entities(arc_ent(11, 0, 200, 10, 45) + circle_ent(1, 0, 10) + lwpoly({{1, 0, 0.5}, {101, 0}}, "")), sink,
         s);
    EXPECT_EQ(sink.asked, 0);
    ASSERT_EQ(sink.rows.size(), 14u + 36u + 12u);  // 106.26 degrees: Int(10.6) + 1 = 11 -> 12
    EXPECT_EQ(sink.rows[0].kind, kRowArcFirst);
    EXPECT_TRUE(sink.rows[0].has_centre);
    EXPECT_EQ(sink.rows[0].cx, 10);
    EXPECT_EQ(sink.rows[0].cy, 0);
    for (int i = 1; i < 13; ++i) EXPECT_EQ(sink.rows[i].kind, kRowChord);
    EXPECT_EQ(sink.rows[13].kind, kRowArcLast);
    for (int i = 14; i < 50; ++i) EXPECT_EQ(sink.rows[i].kind, kRowCircleChord);
    // The bulge arc: centre 37.5 above the chord's midpoint (d = 50 / tan(2 atan 0.5)).
    EXPECT_EQ(sink.rows[50].kind, kRowArcFirst);
    EXPECT_NEAR(sink.rows[50].cx, 50, 1e-9);
    EXPECT_NEAR(sink.rows[50].cy, 37.5, 1e-9);
    EXPECT_EQ(sink.rows[61].kind, kRowArcLast);
}

TEST(DxfReader, CodeLinesAreComparedWhole) {
    VecSink sink;
    // "10" without its blank is no x1, "0" is no entity start: the LINE keeps
    // its earlier x1, and the " 10" after "0"/"LINE" still belongs to it.
    read(entities(lines({"  0", "LINE", " 10", "1", " 20", "2", "10", "99", " 11", "3", " 21", "4", "0", "LINE",
                         " 10", "5", " 21", "6"})),
         sink);
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[0].x1, 1);
    EXPECT_EQ(sink.rows[1].x1, 5);
    EXPECT_EQ(sink.rows[1].y2, 6);
    // A lower-case type or a padded one is another type.
    VecSink other;
    read(entities(lines({"  0", "line", " 10", "1", " 20", "2", " 11", "3", " 21", "4", "  0", " LINE", " 21",
                         "4"})),
         other);
    EXPECT_TRUE(other.rows.empty());
}

TEST(DxfReader, ValueThatIsNoNumberKeepsTheLastValue) {
    VecSink sink;
    read(entities(line_ent(1, 2, 3, 4) + lines({"  0", "LINE", " 10", "x", " 20", "2.5", " 11", "", " 21", "?"})),
         sink);
    ASSERT_EQ(sink.rows.size(), 2u);  // the row is still made
    EXPECT_EQ(sink.rows[1].x1, 1);
    EXPECT_EQ(sink.rows[1].y1, 2.5);
    EXPECT_EQ(sink.rows[1].x2, 3);
    EXPECT_EQ(sink.rows[1].y2, 4);
}

// Lines that are neither codes nor values are passed over one at a time, so
// the reader finds its step again and the end marker is still seen.
TEST(DxfReader, StrayLinesArePassedOver) {
    const std::string first = line_ent(1, 2, 3, 4);
    const std::string second = line_ent(5, 6, 7, 8);
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"no stray line", first + second},
        {"one stray line", first + lines({"stray"}) + second},
        {"two stray lines", first + lines({"stray", "more stray"}) + second},
        {"stray lines in an entity", lines({"  0", "LINE", "stray", " 10", "1", " 20", "2", "x y", " 11", "3",
                                             " 21", "4"}) + lines({"stray"}) + second},
    };
    for (const Case& c : cases) {
        VecSink sink;
        const ReadResult r = read(entities(c.body), sink);
        EXPECT_EQ(r.status, ReadStatus::ok) << c.what;
        ASSERT_EQ(sink.rows.size(), 2u) << c.what;
        EXPECT_EQ(sink.rows[0].x1, 1) << c.what;
        EXPECT_EQ(sink.rows[0].y2, 4) << c.what;
        EXPECT_EQ(sink.rows[1].x1, 5) << c.what;
        EXPECT_EQ(sink.rows[1].y2, 8) << c.what;
    }
    // A stray line between a code and its value is taken as that value (no
    // number: the coordinate keeps its last value); the value line after it
    // is no code line and is passed over, and the rest of the entity is read.
    VecSink sink;
    read(entities(first + lines({"  0", "LINE", " 10", "stray", "5.5", " 20", "6.5", " 11", "7.5", " 21", "8.5"})),
         sink);
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[1].x1, 1);
    EXPECT_EQ(sink.rows[1].y1, 6.5);
    EXPECT_EQ(sink.rows[1].y2, 8.5);
}

TEST(DxfReader, OnlyTheEntitySectionAndTheFiveTypes) {
    const std::string text =
        lines({"  0", "SECTION", "  2", "BLOCKS"}) + line_ent(9, 9, 9, 9) + lines({"  0", "ENDSEC"}) +
        lines({"  0", "SECTION", "  2", "ENTITIES"}) +
        lines({"  0", "TEXT", " 10", "5", " 20", "5", " 11", "6", " 21", "6", "  1", "  0"}) +
        lines({"  0", "INSERT", "  2", "B", " 10", "1", " 20", "1"}) + line_ent(1, 1, 2, 2) +
        lines({"  0", "ENDSEC"}) + lines({"  0", "SECTION", "  2", "OBJECTS"}) + line_ent(8, 8, 8, 8) +
        lines({"  0", "ENDSEC", "  0", "EOF"});
    VecSink sink;
    EXPECT_EQ(read(text, sink).rows, 1);
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0].x1, 1);

    VecSink none;
    const ReadResult r = read(lines({"  0", "SECTION", "  2", "HEADER", "  0", "ENDSEC", "  0", "EOF"}), none);
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.rows, 0);
}

// Entities drawn seen from below (extrusion 0,0,-1) come back where they lie.
TEST(DxfReader, MirroredEntitiesAreReadInPlace) {
    VecSink below, plain;
    read(entities(arc_ent(10, 5, 200, 10, 45, true)), below);
    // Seen from below, 10..45 degrees about (10, 5) is 135..170 degrees about (-10, 5).
    read(entities(arc_ent(-10, 5, 200, 135, 170)), plain);
    ASSERT_EQ(below.rows.size(), plain.rows.size());
    for (std::size_t i = 0; i < plain.rows.size(); ++i) {
        EXPECT_NEAR(below.rows[i].x1, plain.rows[i].x1, 1e-9);
        EXPECT_NEAR(below.rows[i].y1, plain.rows[i].y1, 1e-9);
    }
    VecSink cb, cp;
    read(entities(circle_ent(10, 5, 3, true)), cb);
    read(entities(circle_ent(-10, 5, 3)), cp);
    ASSERT_EQ(cb.circles.size(), 1u);
    EXPECT_EQ(cb.circles[0].cx, -10);
    EXPECT_NEAR(cb.rows[9].x1, cp.rows[9].x1, 1e-12);

    VecSink lb, lp;
    read(entities(lwpoly({{0, 0, 0.5}, {10, 0}, {10, 10}}, "", true)), lb);
    read(entities(lwpoly({{0, 0, -0.5}, {-10, 0}, {-10, 10}}, "")), lp);
    ASSERT_EQ(lb.rows.size(), lp.rows.size());
    for (std::size_t i = 0; i < lp.rows.size(); ++i) {
        EXPECT_NEAR(lb.rows[i].x2, lp.rows[i].x2, 1e-9);
        EXPECT_NEAR(lb.rows[i].y2, lp.rows[i].y2, 1e-9);
    }
}

TEST(DxfReader, RowsPastTheBoundAreCountedNotStored) {
    std::string body;
    for (int i = 0; i < 10; ++i) body += line_ent(i, 0, i, 1);
    body += circle_ent(0, 0, 1);  // its chords run past the bound: no record
    body += line_ent(99, 0, 99, 1);
    VecSink sink;
    ReadSettings s = defaults();
    s.first_row = 4;
    s.last_row = 20;
    const ReadResult r = read(entities(body), sink, s);
    EXPECT_EQ(r.rows, 4 + 10 + 36 + 1);
    EXPECT_EQ(sink.rows.size(), 17u);  // rows 4..20
    EXPECT_EQ(r.circles, 0);
    EXPECT_TRUE(sink.circles.empty());

    // Records stop at their bound; the chords go on.
    std::string many;
    for (int i = 0; i < 4; ++i) many += circle_ent(i, 0, 1);
    VecSink c;
    s = defaults();
    s.first_circle = 149;
    s.last_circle = 150;
    const ReadResult rc = read(entities(many), c, s);
    EXPECT_EQ(rc.circles, 151);
    EXPECT_EQ(c.circles.size(), 2u);
    EXPECT_EQ(rc.rows, 4 * 36);
}

TEST(DxfReader, TruncatedOrMissingFileGivesNoRows) {
    const std::string whole = entities(circle_ent(0, 0, 1) + line_ent(0, 0, 1, 1));
    VecSink sink(true);
    ReadSettings s = defaults(CenterLines::ask);
    s.first_row = 7;
    ReadResult r = read(whole.substr(0, whole.size() - 12), sink, s);
    EXPECT_EQ(r.status, ReadStatus::truncated);
    EXPECT_EQ(r.rows, 7);
    EXPECT_EQ(sink.asked, 0);
    EXPECT_TRUE(sink.rows.empty());

    r = read_figure_file("/nonexistent/temp.dxf", s, sink);
    EXPECT_EQ(r.status, ReadStatus::unreadable);
    EXPECT_EQ(r.rows, 7);
    EXPECT_TRUE(sink.rows.empty());
}

TEST(DxfReader, SectionReading) {
    ReadSettings s = defaults(CenterLines::ask);
    s.section = true;
    s.three_view = true;
    s.base_x = 100;
    s.base_y = 200;
    VecSink sink(true);
    read(entities(circle_ent(0, 0, 5) + line_ent(120, 250, 180, 250)), sink, s);
    EXPECT_EQ(sink.asked, 0);
    ASSERT_EQ(sink.rows.size(), 1u);  // the CIRCLE is passed over
    EXPECT_EQ(sink.rows[0].kind, kRowLine);
    EXPECT_EQ(sink.rows[0].x1, 20);
    EXPECT_EQ(sink.rows[0].y1, 50);
    EXPECT_EQ(sink.rows[0].x2, 80);

    VecSink arc;
    s.base_x = s.base_y = 0;
    read(entities(arc_ent(0, 0, 200, 10, 45)), arc, s);
    ASSERT_EQ(arc.rows.size(), 12u);
    for (const FigureRow& r : arc.rows) EXPECT_EQ(r.kind, kRowChord);

    VecSink one;
    s.rule.arc_dev_on = 0;
    read(entities(arc_ent(0, 0, 200, 0, 5)), one, s);
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(one.rows[0].x1, 200);
    EXPECT_DOUBLE_EQ(one.rows[0].x2, 200 * std::cos(deg2rad(5)));

    VecSink poly;
    s.rule.arc_dev_on = 1;
    read(entities(lwpoly({{0, 0, 0.5}, {100, 0}, {100, 50}}, "")), poly, s);
    // 2 atan(0.5) * 2 = 106.26 degrees: Int(10.6) + 1 = 11 chords, then the straight row.
    ASSERT_EQ(poly.rows.size(), 12u);
    EXPECT_EQ(poly.rows[10].kind, kRowChord);
    EXPECT_EQ(poly.rows[11].kind, kRowPolySeg);

    VecSink circle_only;
    EXPECT_EQ(read(entities(circle_ent(0, 0, 5)), circle_only, s).rows, 0);
}

// The two fixture exports: an export with handles, subclass markers and
// LWPOLYLINEs, and an R12 export with POLYLINE records.
TEST(DxfReader, FixtureExports) {
    struct Case {
        const char* name;
        long rows;  // without centre lines
    } cases[] = {
        // LINE 1, ARC 14, CIRCLE 36, closed polyline 1 + 20 + 12 + 1, flag 128 open 2, flag 129 closed 3
        {"export_2000.dxf", 1 + 14 + 36 + 34 + 2 + 3},
        // LINE 1, ARC 14, CIRCLE 36, closed polyline 34, open polyline 2
        {"export_r12.dxf", 1 + 14 + 36 + 34 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadSettings s = defaults(CenterLines::ask);
        s.base_x = 100;
        s.base_y = 200;
        VecSink sink(true);
        const ReadResult r = read_figure_file(fixture(c.name), s, sink);
        EXPECT_EQ(r.status, ReadStatus::ok);
        EXPECT_EQ(sink.asked, 1);
        EXPECT_EQ(r.rows, c.rows + 2);
        EXPECT_EQ(r.circles, 1);
        ASSERT_EQ(static_cast<long>(sink.rows.size()), c.rows + 2);
        EXPECT_EQ(sink.rows[0].kind, kRowLine);
        EXPECT_EQ(sink.rows[0].x1, 10);
        EXPECT_EQ(sink.rows[0].y1, 5);
        EXPECT_EQ(sink.rows[0].x2, 50);
        EXPECT_EQ(sink.rows[0].y2, 5);
        // The closed polyline after the circle and its centre lines: (0,0)..(100,0) straight,
        // a half circle about (100,50), a bulge of -0.5, and the closing segment.
        const std::size_t p = 1 + 14 + 38;
        EXPECT_EQ(sink.rows[p].kind, kRowPolySeg);
        EXPECT_EQ(sink.rows[p].x2, 100);
        for (std::size_t i = p + 1; i < p + 21; ++i)
            EXPECT_NEAR(std::hypot(sink.rows[i].x2 - 100, sink.rows[i].y2 - 50), 50, 1e-9);
        EXPECT_EQ(sink.rows[p + 33].kind, kRowPolySeg);
        EXPECT_EQ(sink.rows[p + 33].x2, 0);
        EXPECT_EQ(sink.rows[p + 33].y2, 0);
        expect_connected(sink.rows, p, p + 34);
    }
}

// ---- end-point snap ----

void snap_plain(std::vector<SegEnds>& rows, double tol) {
    const auto close = [tol](double ax, double ay, double bx, double by) {
        return std::fabs(ax - bx) < tol && std::fabs(ay - by) < tol;
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const SegEnds& a = rows[i];
            SegEnds& b = rows[j];
            if (close(a.x1, a.y1, b.x1, b.y1)) b.x1 = a.x1, b.y1 = a.y1;
            if (close(a.x2, a.y2, b.x2, b.y2)) b.x2 = a.x2, b.y2 = a.y2;
            if (close(a.x1, a.y1, b.x2, b.y2)) b.x2 = a.x1, b.y2 = a.y1;
            if (close(a.x2, a.y2, b.x1, b.y1)) b.x1 = a.x2, b.y1 = a.y2;
        }
}

TEST(DxfSnap, LaterRowTakesTheEarlierRowsPoint) {
    std::vector<SegEnds> rows = {{0, 0, 10, 10}, {10.0005, 10.0005, 20, 20}, {20.001, 20, 30, 30}};
    snap_ends(rows, 0.001);
    EXPECT_EQ(rows[1].x1, 10);
    EXPECT_EQ(rows[1].y1, 10);
    EXPECT_EQ(rows[2].x1, 20.001);  // 0.001 apart: not less than the snap size

    // Each test sees the moves before it: the start of row 1 first takes the
    // start of row 0, and the end of row 0 then compares with that.
    std::vector<SegEnds> chain = {{0, 0, 0.0008, 0}, {0.0004, 0, 5, 5}};
    snap_ends(chain, 0.001);
    EXPECT_EQ(chain[1].x1, 0.0008);
    EXPECT_EQ(chain[0].x2, 0.0008);  // the lower row keeps its point
}

TEST(DxfSnap, SameResultAsEveryPairInTurn) {
    std::mt19937 rng(7);
    for (double tol : {0.001, 0.5, 3.0}) {
        std::uniform_real_distribution<double> pos(0, 20);
        std::uniform_real_distribution<double> jit(-tol * 1.5, tol * 1.5);
        std::vector<SegEnds> rows;
        for (int i = 0; i < 3000; ++i) {
            // Points on a coarse lattice plus jitter, so that many lie near one another.
            const double x1 = std::round(pos(rng)) + jit(rng), y1 = std::round(pos(rng)) + jit(rng);
            const double x2 = std::round(pos(rng)) + jit(rng), y2 = std::round(pos(rng)) + jit(rng);
            rows.push_back({x1, y1, x2, y2});
        }
        std::vector<SegEnds> want = rows;
        snap_plain(want, tol);
        snap_ends(rows, tol);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].x1, want[i].x1) << tol << " row " << i;
            ASSERT_EQ(rows[i].y1, want[i].y1) << tol << " row " << i;
            ASSERT_EQ(rows[i].x2, want[i].x2) << tol << " row " << i;
            ASSERT_EQ(rows[i].y2, want[i].y2) << tol << " row " << i;
        }
    }
    // Values the grid cannot hold fall back to the plain loop.
    std::vector<SegEnds> odd = {{1e300, 0, NAN, 1}, {1e300, 0, 2, 2}, {0, 0, 2.0001, 2}};
    std::vector<SegEnds> want = odd;
    snap_plain(want, 0.001);
    snap_ends(odd, 0.001);
    EXPECT_EQ(odd[2].x2, want[2].x2);
    EXPECT_EQ(odd[2].x2, 2);
}

}  // namespace
}  // namespace lmx::dxf
