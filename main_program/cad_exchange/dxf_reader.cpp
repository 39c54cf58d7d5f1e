/*
 * Turns the entity section of DXF text into figure rows and circle records handed to a FigureSink,
 * and snaps row end points together. read_figure_file loads the bytes, and read_figures runs one
 * FigureReader. Its run walks the group pairs: begin_entity, field and end_entity gather each
 * entity's values, and the row makers number rows from first_row on, passing to the sink only rows
 * within first_row..last_row while counting every row. A value or made figure beyond the drawing
 * limit stops the reading, and the result then reports only the starting counts. snap_ends works
 * on its own span of end points, through a double loop or a cell grid that finds the same pairs.
 */
#include "main_program/cad_exchange/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "main_program/cad_exchange/dxf_groups.h"
#include "main_program/projection/figure_tables.h"
#include "main_program/projection/geometry.h"
#include "platform/text.h"

namespace lmx::dxf {

// The number of chords for an arc of radius r sweeping theta radians. With arc_dev_on set, a sweep
// of at most lim_ang degrees, a radius of at least lim_rad and an arc length of at least lim_len,
// the fixed arc_dev_num is used. Otherwise it is cir_div chords per full turn, rounded down, plus
// one. even_step then takes the next even number above half: a half turn at cir_div 4 gives
// floor(2) + 1 = 3, and (1 + 1) * 2 = 4.
int arc_chord_count(const ArcRule& rule, double r, double theta, bool even_step) {
    const double sweep = std::fabs(theta);
    double n = 0.0;
    if (rule.arc_dev_on != 0 && sweep <= deg2rad(rule.lim_ang) && r >= rule.lim_rad &&
        r * sweep >= rule.lim_len) {
        n = rule.arc_dev_num;
    } else {
        n = std::floor(sweep * rule.cir_div / (2.0 * kPi)) + 1.0;
    }
    if (even_step) n = (std::floor(n / 2.0) + 1.0) * 2.0;
    // A sweep is at most a full turn, so only a broken value gets here big.
    if (!(n >= 1.0)) return 1;
    return n > 1e6 ? 1000000 : static_cast<int>(n);
}

namespace {

// none is the state between entities; skip marks an entity whose groups are ignored.
enum class Entity { none, skip, line, arc, circle, poly_head, vertex, lwpolyline };

struct Vertex {
    // A nonzero bulge b makes the segment from this vertex an arc of 4·atan(b) radians; 0 makes it
    // straight.
    double x, y, bulge;
};

// Reads the entity section into rows; one object per reading.
class FigureReader {
public:
    // count_ and circles_ start at the first row and circle, so new rows are numbered after those
    // already held. center_ can turn from ask into add or skip once it has been asked.
    FigureReader(const ReadSettings& s, FigureSink& sink)
        : s_(s), sink_(sink), count_(s.first_row), circles_(s.first_circle), center_(s.center) {}

    ReadResult run(std::string_view text);

private:
    // ---- the drawing limit ----
    // Takes a coordinate or radius of the value line just read; one beyond
    // the drawing limit stops the reading.
    void take(std::string_view value, double& out);
    // The values of a row or record made: the reading stops when one is
    // beyond the limit.
    bool fits(std::initializer_list<double> values);

    // ---- pairs ----
    void begin_entity(std::string_view type);
    void end_entity();
    void field(const Group& g);
    void finish_polyline();

    // ---- rows ----
    void put(int kind, double x1, double y1, double x2, double y2);
    void put_centre(int kind, double x1, double y1, double x2, double y2, double cx, double cy);
    int chord_kind(int i, int n) const;
    void arc_rows(double cx, double cy, double r, double s, double e);
    void circle_chords(double cx, double cy, double r);
    void segment_rows(const Vertex& p1, const Vertex& p2);
    void bulge_arc_chords(double x1, double y1, double x2, double y2, double b);

    // Groups 210, 220 and 230: the entity's extrusion direction.
    void read_extrusion(std::string_view code, std::string_view value) {
        double v = 0;
        if (!to_number(value, v)) return;
        if (code == "210") ext_x_ = v;
        else if (code == "220") ext_y_ = v;
        else if (code == "230") ext_z_ = v;
    }
    // An extrusion pointing down z, with x and y under 1/64 in size, means the entity is seen from
    // below, and its x values are then negated.
    bool mirrored() const {
        return ext_z_ < 0.0 && std::fabs(ext_x_) < 1.0 / 64.0 && std::fabs(ext_y_) < 1.0 / 64.0;
    }
    // Rows outside first_row..last_row are still counted, so later numbers stay the same; they are
    // just not handed to the sink.
    bool stores(long row) const { return row >= s_.first_row && row <= s_.last_row; }
    double rel_x(double x) const { return x - s_.base_x; }
    double rel_y(double y) const { return y - s_.base_y; }
    static bool closed_flag(std::string_view value);

    const ReadSettings& s_;
    FigureSink& sink_;
    long count_;
    long circles_;
    CenterLines center_;

    long line_ = 0;                 // the value line of the group being read
    long fig_line_ = 0;             // the type line of the figure whose rows are made
    std::string_view fig_type_;     // its type
    // On out_of_range, stop_line_ and stop_text_ name the value line. On figure_out_of_range they
    // name the type line of the figure. stop_text_ views into the text and is copied into the
    // result by run.
    ReadStatus stop_ = ReadStatus::ok;  // out of range: the reading stops
    long stop_line_ = 0;
    std::string_view stop_text_;
    bool stop_centre_lines_ = false;

    Entity ent_ = Entity::none;
    // Values as last read; a value that is no number leaves them as they were.
    double lx1_ = 0, ly1_ = 0, lx2_ = 0, ly2_ = 0;  // LINE
    double cx_ = 0, cy_ = 0, r_ = 0, a1_ = 0, a2_ = 0;  // ARC, CIRCLE
    bool curve_ready_ = false;                      // the ARC's " 51" or the CIRCLE's " 40" was read
    double ext_x_ = 0, ext_y_ = 0, ext_z_ = 1;      // extrusion direction of the entity
    // Polylines.
    bool poly_open_ = false;   // a POLYLINE waits for its SEQEND
    bool poly_closed_ = false;
    bool poly_mirrored_ = false;
    bool lw_has_vertex_ = false;
    // LWPOLYLINE vertices come as repeated 10/20/42 groups in one entity, so a vertex waits here
    // until the next " 10" or the entity's end.
    bool vertex_pending_ = false;
    double vx_ = 0, vy_ = 0, vb_ = 0;
    std::vector<Vertex> verts_;
};

ReadResult FigureReader::run(std::string_view text) {
    ReadResult res;
    // Without an EOF group the file counts as cut short, and nothing at all is read.
    if (!has_eof(text)) {
        res.status = ReadStatus::truncated;
        res.rows = s_.first_row;
        res.circles = s_.first_circle;
        return res;
    }
    GroupReader groups(text);
    Group g;
    bool in_entities = false;
    bool after_section = false;  // the group before was ("  0", "SECTION")
    while (stop_ == ReadStatus::ok && groups.next(g)) {
        line_ = static_cast<long>(groups.line_number());
        // Groups before an entity section are passed over. After an ENDSEC the walk looks for
        // another SECTION/ENTITIES pair.
        if (!in_entities) {
            in_entities = after_section && g.is("  2", "ENTITIES");
            after_section = g.is("  0", "SECTION");
            continue;
        }
        // Only the line "  0" starts an entity. A 0 code padded otherwise reaches field, where it
        // matches none of the codes compared.
        if (g.code == "  0") {
            // Ending the previous entity first turns its gathered values into rows. ENDSEC also
            // ends a POLYLINE whose SEQEND never came.
            end_entity();
            if (g.value == "ENDSEC") {
                finish_polyline();
                in_entities = false;
                after_section = false;
                ent_ = Entity::none;
            } else {
                begin_entity(g.value);
            }
            continue;
        }
        field(g);
    }
    // A text that ends inside the entity section still has its last entity and any open polyline
    // made into rows.
    if (stop_ == ReadStatus::ok) {
        end_entity();
        finish_polyline();
    }
    // After a stop the counts are the starting ones, so the caller adds nothing, although rows
    // made before the stop have already gone to the sink.
    if (stop_ != ReadStatus::ok) {
        res.status = stop_;
        res.rows = s_.first_row;
        res.circles = s_.first_circle;
        res.line = stop_line_;
        res.text = std::string(stop_text_);
        res.centre_lines = stop_centre_lines_;
        return res;
    }
    res.rows = count_;
    res.circles = circles_;
    return res;
}

void FigureReader::take(std::string_view value, double& out) {
    double v = 0.0;
    if (!to_number(value, v)) return;  // not a number: the value stays
    if (drawing_value_ok(v))
        out = v;
    else if (stop_ == ReadStatus::ok)
        stop_ = ReadStatus::out_of_range, stop_line_ = line_, stop_text_ = value;
}

// Once the reading has stopped, every later row and record is dropped here.
bool FigureReader::fits(std::initializer_list<double> values) {
    if (stop_ != ReadStatus::ok) return false;
    for (double v : values) {
        if (drawing_value_ok(v)) continue;
        stop_ = ReadStatus::figure_out_of_range, stop_line_ = fig_line_, stop_text_ = fig_type_;
        return false;
    }
    return true;
}

void FigureReader::begin_entity(std::string_view type) {
    // The extrusion goes back to (0, 0, 1) for each entity, so an entity without 210-230 groups is
    // never mirrored.
    ext_x_ = 0.0;
    ext_y_ = 0.0;
    ext_z_ = 1.0;
    curve_ready_ = false;
    // VERTEX and SEQEND count only inside a POLYLINE, and elsewhere they are skipped. A VERTEX
    // leaves fig_line_ and fig_type_ alone, so a figure beyond the limit names the POLYLINE's
    // line.
    if (type == "VERTEX" && poly_open_) {
        ent_ = Entity::vertex;
        vb_ = 0.0;
        return;
    }
    if (type == "SEQEND" && poly_open_) {
        finish_polyline();
        ent_ = Entity::skip;
        return;
    }
    // Any other entity ends a polyline whose SEQEND is missing.
    finish_polyline();
    fig_line_ = line_;
    fig_type_ = type;
    if (type == "LINE") {
        ent_ = Entity::line;
    } else if (type == "ARC") {
        ent_ = Entity::arc;
    } else if (type == "CIRCLE" && !s_.section) {
        ent_ = Entity::circle;
    } else if (type == "POLYLINE") {
        ent_ = Entity::poly_head;
        poly_open_ = true;
        poly_closed_ = false;
        verts_.clear();
    } else if (type == "LWPOLYLINE") {
        ent_ = Entity::lwpolyline;
        poly_closed_ = false;
        lw_has_vertex_ = false;
        vertex_pending_ = false;
        vb_ = 0.0;
        verts_.clear();
    } else {
        ent_ = Entity::skip;
    }
}

void FigureReader::end_entity() {
    switch (ent_) {
    case Entity::arc:
        // An ARC becomes rows only after its " 51" and a CIRCLE only after its " 40"; without
        // those the entity makes nothing.
        if (curve_ready_) {
            double cx = cx_;
            double s = deg2rad(a1_);
            double e = deg2rad(a2_);
            // Example: start 0° and end 90° become start 180° - 90° = 90° and end 180°, so the
            // quarter in the first quadrant lands in the second.
            if (mirrored()) {
                // Seen from below: x runs the other way and so does the arc.
                cx = -cx;
                const double s0 = s;
                s = kPi - e;
                e = kPi - s0;
            }
            arc_rows(rel_x(cx), rel_y(cy_), r_, s, e);
        }
        break;
    case Entity::circle:
        if (curve_ready_) circle_chords(rel_x(mirrored() ? -cx_ : cx_), rel_y(cy_), r_);
        break;
    case Entity::poly_head:
        // Taken when the header ends, since each VERTEX resets the extrusion.
        poly_mirrored_ = mirrored();
        break;
    case Entity::vertex:
        // Every VERTEX adds a point, holding its values as last read even if it had no 10 or 20
        // group.
        verts_.push_back({vx_, vy_, vb_});
        break;
    case Entity::lwpolyline:
        // The last LWPOLYLINE vertex is only added here. Setting poly_open_ lets finish_polyline
        // make the rows.
        if (vertex_pending_) verts_.push_back({vx_, vy_, vb_});
        vertex_pending_ = false;
        poly_mirrored_ = mirrored();
        poly_open_ = true;
        finish_polyline();
        break;
    default:
        break;
    }
    ent_ = Entity::none;
}

// Bit 1 of a whole 70 value from 0 to 65535: "3" and "1" close the polyline, while "2", "1.5" and
// "-1" do not.
bool FigureReader::closed_flag(std::string_view value) {
    double v = 0.0;
    if (!to_number(value, v) || v < 0.0 || v > 65535.0 || v != std::floor(v)) return false;
    return (static_cast<std::int32_t>(v) & 1) != 0;
}

void FigureReader::field(const Group& g) {
    const std::string_view c = g.code;
    // Only three-character code lines are compared, so an unpadded "10" is ignored.
    if (c.size() != 3) return;
    double v = 0.0;
    switch (ent_) {
    case Entity::line:
        if (c == " 10") {
            take(g.value, lx1_);
        } else if (c == " 20") {
            take(g.value, ly1_);
        } else if (c == " 11") {
            take(g.value, lx2_);
        } else if (c == " 21") {
            // A LINE row is made at each " 21", with the values as last read. A LINE without " 21"
            // makes no row, and values missing from a LINE are those of the LINE before, since
            // they are never reset.
            take(g.value, ly2_);
            put(kRowLine, rel_x(lx1_), rel_y(ly1_), rel_x(lx2_), rel_y(ly2_));
        }
        break;
    case Entity::arc:
    case Entity::circle:
        if (c == " 10") {
            take(g.value, cx_);
        } else if (c == " 20") {
            take(g.value, cy_);
        } else if (c == " 40") {
            take(g.value, r_);
            if (ent_ == Entity::circle) curve_ready_ = true;
        } else if (c == " 50") {
            if (ent_ == Entity::arc && to_number(g.value, v)) a1_ = v;
        } else if (c == " 51") {
            if (ent_ == Entity::arc) {
                if (to_number(g.value, v)) a2_ = v;
                // The arc counts as ready even when its " 51" value is no number; the end angle
                // then stays as it was.
                curve_ready_ = true;
            }
        } else {
            read_extrusion(c, g.value);
        }
        break;
    case Entity::poly_head:
        if (c == " 70") {
            poly_closed_ = closed_flag(g.value);
        } else {
            read_extrusion(c, g.value);
        }
        break;
    case Entity::vertex:
        if (c == " 10") {
            take(g.value, vx_);
        } else if (c == " 20") {
            take(g.value, vy_);
        } else if (c == " 42") {
            if (to_number(g.value, v)) vb_ = v;
        }
        break;
    case Entity::lwpolyline:
        if (c == " 10") {
            // Each " 10" after the first adds the vertex gathered so far, and then starts the next
            // with a zero bulge.
            if (vertex_pending_) verts_.push_back({vx_, vy_, vb_});
            vertex_pending_ = true;
            lw_has_vertex_ = true;
            vb_ = 0.0;
            take(g.value, vx_);
        } else if (c == " 20") {
            take(g.value, vy_);
        } else if (c == " 42") {
            if (to_number(g.value, v)) vb_ = v;
        } else if (c == " 70") {
            // A 70 group is taken only before the first vertex.
            if (!lw_has_vertex_) poly_closed_ = closed_flag(g.value);
        } else {
            read_extrusion(c, g.value);
        }
        break;
    default:
        break;
    }
}

// Vertices are made relative to the base point, and mirrored if needed, only here. An open
// polyline of n vertices gives n - 1 segments, and a closed one adds the segment from last to
// first, which uses the last vertex's bulge. One vertex gives no row.
void FigureReader::finish_polyline() {
    if (!poly_open_) return;
    poly_open_ = false;
    const std::size_t n = verts_.size();
    if (n == 0) return;
    // Seen from below, x runs the other way and every bulge turns round.
    std::vector<Vertex> v;
    v.reserve(n);
    for (const Vertex& p : verts_) {
        if (poly_mirrored_)
            v.push_back({rel_x(-p.x), rel_y(p.y), -p.bulge});
        else
            v.push_back({rel_x(p.x), rel_y(p.y), p.bulge});
    }
    for (std::size_t i = 0; i + 1 < n; ++i) segment_rows(v[i], v[i + 1]);
    if (poly_closed_) segment_rows(v[n - 1], v[0]);
    verts_.clear();
    poly_mirrored_ = false;
}

// ---- rows ----

void FigureReader::put(int kind, double x1, double y1, double x2, double y2) {
    // A row beyond the limit is neither stored nor counted.
    if (!fits({x1, y1, x2, y2})) return;
    if (stores(count_)) {
        FigureRow r;
        r.kind = kind;
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        sink_.row(count_, r);
    }
    ++count_;
}

void FigureReader::put_centre(int kind, double x1, double y1, double x2, double y2, double cx,
                              double cy) {
    if (!fits({x1, y1, x2, y2, cx, cy})) return;
    if (stores(count_)) {
        FigureRow r;
        r.kind = kind;
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        r.has_centre = true;
        r.cx = cx;
        r.cy = cy;
        sink_.row(count_, r);
    }
    ++count_;
}

int FigureReader::chord_kind(int i, int n) const {
    // In three-view readings the first and last chords of an arc are marked, and the first carries
    // the centre. A one-chord arc counts as first, since i == 0 is tested first.
    if (s_.section || !s_.three_view) return kRowChord;
    if (i == 0) return kRowArcFirst;
    if (i == n - 1) return kRowArcLast;
    return kRowChord;
}

void FigureReader::arc_rows(double cx, double cy, double r, double s, double e) {
    s = ang_norm(s);
    e = ang_norm(e);
    // After normalising, a start of 300° and an end of 30° wrap: theta = 360° + 30° - 300° = 90°.
    const double theta = s <= e ? e - s : 2.0 * kPi + e - s;
    const int n = arc_chord_count(s_.rule, r, theta, !s_.section);
    // count_ only grows from first_row, so a first chord not stored lies past last_row, and every
    // chord after it does too.
    if (!stores(count_)) {  // nothing of it would be stored
        count_ += n;
        return;
    }
    const double step = theta / n;
    double px = pol_x(cx, s, r);
    double py = pol_y(cy, s, r);
    for (int i = 0; i < n; ++i) {
        double qx = 0.0;
        double qy = 0.0;
        // The last chord ends on the point computed from e itself, so steps that do not add up
        // exactly leave no gap.
        if (i == n - 1) {
            qx = pol_x(cx, e, r);
            qy = pol_y(cy, e, r);
        } else {
            qx = pol_x(cx, s + (i + 1) * step, r);
            qy = pol_y(cy, s + (i + 1) * step, r);
        }
        const int kind = chord_kind(i, n);
        if (kind == kRowArcFirst)
            put_centre(kind, px, py, qx, qy, cx, cy);
        else
            put(kind, px, py, qx, qy);
        px = qx;
        py = qy;
    }
}

void FigureReader::bulge_arc_chords(double x1, double y1, double x2, double y2, double b) {
    // theta keeps the bulge's sign, so a negative bulge steps clockwise. r is the radius and d the
    // distance from the chord's midpoint to the centre. With b = 1, theta is π and the centre is
    // the midpoint itself, with r = c / 2.
    const double c = dist_2p(x1, y1, x2, y2);
    const double theta = 4.0 * std::atan(b);
    const double r = std::fabs((c / 2.0) / std::sin(theta / 2.0));
    const double d = std::fabs((c / 2.0) / std::tan(theta / 2.0));
    const double alpha = ang_2p(x1, y1, x2, y2);
    double cx = (x1 + x2) / 2.0;
    double cy = (y1 + y2) / 2.0;
    if (b != 1.0 && b != -1.0) {
        // A bulge in (0, 1) or below -1 puts the centre left of the chord's direction; other
        // bulges put it to the right.
        const double dir = ((b > 0.0 && b < 1.0) || b < -1.0) ? alpha + kPi / 2.0 : alpha - kPi / 2.0;
        cx = pol_x(cx, dir, d);
        cy = pol_y(cy, dir, d);
    }
    const int n = arc_chord_count(s_.rule, r, theta, !s_.section);
    if (!stores(count_)) {
        count_ += n;
        return;
    }
    const double s = ang_norm(ang_2p(cx, cy, x1, y1));
    const double step = theta / n;
    double px = x1;
    double py = y1;
    for (int i = 0; i < n; ++i) {
        // The last chord ends exactly on the segment's end vertex.
        double qx = x2;
        double qy = y2;
        if (i < n - 1) {
            qx = pol_x(cx, s + (i + 1) * step, r);
            qy = pol_y(cy, s + (i + 1) * step, r);
        }
        const int kind = chord_kind(i, n);
        if (kind == kRowArcFirst)
            put_centre(kind, px, py, qx, qy, cx, cy);
        else
            put(kind, px, py, qx, qy);
        px = qx;
        py = qy;
    }
}

void FigureReader::segment_rows(const Vertex& p1, const Vertex& p2) {
    // A segment's shape comes from the bulge of its first vertex.
    if (p1.bulge == 0.0)
        put(kRowPolySeg, p1.x, p1.y, p2.x, p2.y);
    else
        bulge_arc_chords(p1.x, p1.y, p2.x, p2.y, p1.bulge);
}

void FigureReader::circle_chords(double cx, double cy, double r) {
    // A negative cir_div counts as 0. whole holds when all n chords fall within the stored rows.
    const long n = std::max(0, s_.rule.cir_div);
    const bool whole = stores(count_) && (n == 0 || stores(count_ + n - 1));
    if (stores(count_)) {
        const double step = 2.0 * kPi / static_cast<double>(n);
        const int kind = s_.three_view ? kRowCircleChord : kRowChord;
        for (long i = 0; i < n; ++i) {
            const double a = i * step;
            const double b = (i + 1) * step;
            put(kind, cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(b),
                cy + r * std::sin(b));
        }
    } else {
        count_ += n;
    }
    // A circle record is kept only when the centre and radius fit, all its chords were stored, and
    // there is room up to last_circle.
    if (!fits({cx, cy, r})) return;
    if (whole && circles_ <= s_.last_circle) {
        if (circles_ >= s_.first_circle) sink_.circle(circles_, cx, cy, r);
        ++circles_;
    }
    if (s_.three_view) return;
    // The question is asked at most once per reading, at the first circle, and the answer holds
    // for every later circle.
    if (center_ == CenterLines::ask) center_ = sink_.ask_center_lines() ? CenterLines::add : CenterLines::skip;
    if (center_ == CenterLines::add) {
        // Each line reaches 1.2 radii past the centre on both sides: a circle of radius 10 at (0,
        // 0) gets a line from (12, 0) to (-12, 0).
        put(kRowLine, cx + 1.2 * r, cy, cx - 1.2 * r, cy);
        put(kRowLine, cx, cy + 1.2 * r, cx, cy - 1.2 * r);
        // A failed circle has already returned at fits, so a stop here comes from the centre
        // lines.
        stop_centre_lines_ = stop_ != ReadStatus::ok;
    }
}

}  // namespace

ReadResult read_figures(std::string_view text, const ReadSettings& settings, FigureSink& sink) {
    FigureReader reader(settings, sink);
    return reader.run(text);
}

ReadResult read_figure_file(const std::filesystem::path& path, const ReadSettings& settings,
                            FigureSink& sink) {
    std::string bytes;
    // A file that cannot be read reports the starting counts, like any failed reading.
    if (!text::read_bytes(path, bytes)) {
        ReadResult res;
        res.status = ReadStatus::unreadable;
        res.rows = settings.first_row;
        res.circles = settings.first_circle;
        return res;
    }
    return read_figures(bytes, settings, sink);
}

// ---- end-point snap ----

namespace {

// Grid of cells of the snap size over the end points. Two points closer than
// the snap size in x and y lie at most two cells apart (one, save rounding).
class SnapGrid {
public:
    // Cells are tol wide; inv_ turns a coordinate into a cell index.
    explicit SnapGrid(double tol) : inv_(1.0 / tol) {}

    // The grid needs a tol whose inverse is finite, and every coordinate divided by tol under 1e15
    // in size, so cell indices fit in 64 bits. NaN fails this test too.
    static bool usable(std::span<const SegEnds> rows, double tol) {
        if (!(tol > 0.0) || !std::isfinite(1.0 / tol)) return false;
        for (const SegEnds& s : rows)
            for (double v : {s.x1, s.y1, s.x2, s.y2})
                if (!(std::fabs(v / tol) < 1e15)) return false;
        return true;
    }

    void add(std::uint32_t ref, double x, double y) { cells_[key(x, y)].push_back(ref); }
    void move(std::uint32_t ref, double ox, double oy, double nx, double ny) {
        const std::uint64_t from = key(ox, oy);
        const std::uint64_t to = key(nx, ny);
        if (from == to) return;
        auto& list = cells_[from];
        list.erase(std::find(list.begin(), list.end(), ref));
        cells_[to].push_back(ref);
    }
    // Every point reference within two cells of (x, y).
    template <class F>
    void near(double x, double y, F&& f) const {
        const std::int64_t gx = cell(x);
        const std::int64_t gy = cell(y);
        for (std::int64_t dx = -2; dx <= 2; ++dx)
            for (std::int64_t dy = -2; dy <= 2; ++dy) {
                const auto it = cells_.find(pack(gx + dx, gy + dy));
                if (it == cells_.end()) continue;
                for (std::uint32_t ref : it->second) f(ref);
            }
    }

private:
    std::int64_t cell(double v) const { return static_cast<std::int64_t>(std::floor(v * inv_)); }
    static std::uint64_t pack(std::int64_t gx, std::int64_t gy) {
        // Different cells may share a key, and that only adds candidates, which close then tests.
        return (static_cast<std::uint64_t>(gx) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(gy);
    }
    std::uint64_t key(double x, double y) const { return pack(cell(x), cell(y)); }

    double inv_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

inline bool close(double ax, double ay, double bx, double by, double tol) {
    // Strictly closer than tol in both x and y: a square, not a circle.
    return std::fabs(ax - bx) < tol && std::fabs(ay - by) < tol;
}

// The four tests of one pair, in their order.
inline void snap_pair(const SegEnds& a, SegEnds& b, double tol) {
    if (close(a.x1, a.y1, b.x1, b.y1, tol)) b.x1 = a.x1, b.y1 = a.y1;
    if (close(a.x2, a.y2, b.x2, b.y2, tol)) b.x2 = a.x2, b.y2 = a.y2;
    if (close(a.x1, a.y1, b.x2, b.y2, tol)) b.x2 = a.x1, b.y2 = a.y1;
    if (close(a.x2, a.y2, b.x1, b.y1, tol)) b.x1 = a.x2, b.y1 = a.y2;
}

}  // namespace

// For each i in ascending order, the points of every later row j within tol of row i's points move
// onto them; a row is only ever moved by earlier rows.
void snap_ends(std::span<SegEnds> rows, double tol) {
    const std::size_t n = rows.size();
    if (n < 2 || !(tol > 0.0)) return;  // no pair can pass
    // The double loop is used when the grid cannot index the points, or when row * 2 + 1 would not
    // fit in 32 bits.
    if (!SnapGrid::usable(rows, tol) || n > 0x7FFFFFFF) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) snap_pair(rows[i], rows[j], tol);
        return;
    }
    // Only rows with an end near an end of row i can pass a test with it, and
    // a row's points move only onto points of lower rows, so a grid that
    // follows the moves finds every pair the plain double loop would.
    // Point reference: row * 2 + (0 start, 1 end).
    SnapGrid grid(tol);
    for (std::size_t i = 0; i < n; ++i) {
        grid.add(static_cast<std::uint32_t>(i * 2), rows[i].x1, rows[i].y1);
        grid.add(static_cast<std::uint32_t>(i * 2 + 1), rows[i].x2, rows[i].y2);
    }
    // For one i the pairs (i, j) touch only row j, so their order among
    // themselves does not matter; only i must run in ascending order.
    std::vector<std::uint32_t> cand;
    // seen[j] == i marks a row already collected for this i, so a row near both of i's points is
    // tested once.
    std::vector<std::uint32_t> seen(n, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < n; ++i) {
        const SegEnds a = rows[i];
        const auto ii = static_cast<std::uint32_t>(i);
        cand.clear();
        const auto collect = [&](std::uint32_t ref) {
            const std::uint32_t j = ref / 2;
            if (j > ii && seen[j] != ii) {
                seen[j] = ii;
                cand.push_back(j);
            }
        };
        grid.near(a.x1, a.y1, collect);
        grid.near(a.x2, a.y2, collect);
        for (std::uint32_t j : cand) {
            SegEnds& b = rows[j];
            const SegEnds before = b;
            snap_pair(a, b, tol);
            // The grid follows each move, so later rows find b where it now lies.
            grid.move(j * 2, before.x1, before.y1, b.x1, b.y1);
            grid.move(j * 2 + 1, before.x2, before.y2, b.x2, b.y2);
        }
    }
}

}  // namespace lmx::dxf
