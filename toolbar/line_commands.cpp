// Isometric lines: draft lines, single, L-shaped, Z-shaped and cross lines.
#include <cmath>
#include <optional>

#include "platform/text.h"
#include "platform/vbfmt.h"
#include "toolbar/draxel.h"

namespace lmx::draxel {
namespace {

struct P {
  double x = 0, y = 0;
};

P operator+(P a, Vec d) { return {a.x + d.x, a.y + d.y}; }
P operator-(P a, Vec d) { return {a.x - d.x, a.y - d.y}; }
Vec operator*(double k, Vec d) { return {k * d.x, k * d.y}; }
double dist(P a, P b) { return std::hypot(b.x - a.x, b.y - a.y); }
double dir_of(P s, P e) { return ang_deg(e.x - s.x, e.y - s.y); }
std::string pt(P p) { return draxel::pt(p.x, p.y); }

P start_of(const SegTable& s, int i) { return {s.x1[i], s.y1[i]}; }
P end_of(const SegTable& s, int i) { return {s.x2[i], s.y2[i]}; }

// The end of a line of length l from s along the axis: the candidate nearer
// to `near`; a tie takes the one ahead.
P nearer_end(P s, double axis, double l, P near) {
  const P ahead = s + l * dir(axis);
  const P back = s - l * dir(axis);
  return dist(back, near) < dist(ahead, near) ? back : ahead;
}

// The crossing k of the lines a1-a2 and b1-b2; false when they do not meet.
// Tiny coordinates of the four points are set to 0, as the points are then
// typed.
bool cross(P& k, P& a1, P& a2, P& b1, P& b2) {
  return utl_line_cross(k.x, k.y, a1.x, a1.y, a2.x, a2.y, b1.x, b1.y, b2.x, b2.y) != 0;
}

}  // namespace

std::optional<double> Draxel::draft_length(bool at_draw) {
  const std::optional<double> l = forms::box_number(TxtDL);
  if (l && (kDrawnArrow.contains(*l) || kDraftBack.contains(*l))) return l;
  if (at_draw) show();
  const std::string tail = at_draw ? std::string("\r") + kDraftNotDrawn : std::string();
  forms::refuse(TxtDL, {forms::bad_value_message(Label7.caption(), either_range_words(kDraftBack, kDrawnArrow)) + tail,
                        kCaption, forms::MsgIcon::Exclamation});
  return std::nullopt;
}

void Draxel::draft_line_step(const std::string& t) {
  if (util_state == 2) {
    if (text::u8_last(t, 30).find("目的点") != std::string::npos) util_state = 1;
    return;
  }
  if (util_state != 1) return;

  // The window is hidden, but the length is taken by its rule at each set.
  Tmr_DraftLine.set_enabled(false);
  const std::optional<double> length = draft_length(true);
  if (!length) return stop(Command::draft_line, -4);
  Tmr_DraftLine.set_enabled(true);
  const double l = *length;
  const double phi = to_rad(view.view_phi), theta = to_rad(view.view_theta);
  P p1, p3, p5;
  if (ChkDraftL.value() == 1) {
    p1 = P{} + l * dir(view.axis_ang[3]);
    p3 = P{} + l * dir(view.axis_ang[4]);
    p5 = P{} + l * dir(view.axis_ang[5]);
  } else {
    p1 = {-l * std::cos(theta), -l * std::sin(theta) * std::sin(phi)};
    p3 = {0, l * std::cos(phi)};
    p5 = {-l * std::sin(theta), l * std::cos(theta) * std::sin(phi)};
  }
  const P p2{-p1.x, -p1.y}, p4{-p3.x, -p3.y}, p6{-p5.x, -p5.y};
  const P pts[] = {p1, p2, p3, p4, p5, p6};
  for (int i = 0; i < 6; ++i) pt_x[i + 1] = pts[i].x, pt_y[i + 1] = pts[i].y;

  Clock& clock = app().timers().clock();
  type("\x1b\x1b_ZOOM NON " + pt(p1) + " NON " + pt(p2));
  clock.sleep_ms(50);
  type("_LINE NON " + pt(p1) + " NON " + pt(p2) + "  SELECT L ");
  clock.sleep_ms(50);
  type("_LINE NON " + pt(p3) + " NON " + pt(p4) + "  SELECT P A L ");
  clock.sleep_ms(50);
  type("_LINE NON " + pt(p5) + " NON " + pt(p6) + "  SELECT P A L ");
  clock.sleep_ms(50);
  type("_ZOOM P _MOVE P  NON 0,0");
  util_state = 2;
}

void Draxel::line_2p_draw() {
  const P s1 = start_of(seg_tbl, 1), e1 = end_of(seg_tbl, 1);
  const double axis = axis_snap(dir_of(s1, e1), view);
  const P e = nearer_end(s1, axis, dist(s1, e1), e1);
  type("\x1b\x1b_PLINE NON " + pt(s1) + " NON " + pt(e) + "\r");
  util_state = 1;
}

void Draxel::line_3p_draw() {
  P s1 = start_of(seg_tbl, 1), e2 = end_of(seg_tbl, 2);
  const P e1 = end_of(seg_tbl, 1), s2 = start_of(seg_tbl, 2);
  const double a1 = axis_snap(dir_of(s1, e1), view);
  const double a2 = axis_snap(dir_of(s2, e2), view);
  if (a1 == a2) {
    const P e = nearer_end(s1, a1, dist(s1, e2), e1);
    type("\x1b\x1b_PLINE NON " + pt(s1) + " NON " + pt(e) + "\r");
  } else {
    P a = s1 + 10 * dir(a1), b = e2 - 10 * dir(a2), k;
    if (!cross(k, s1, a, b, e2)) return stop(Command::line_3p, -4);
    type("\x1b\x1b_PLINE NON " + pt(s1) + " NON " + pt(k) + " NON " + pt(e2) + "\r");
  }
  util_state = 1;
}

void Draxel::line_4p_draw() {
  P s1 = start_of(seg_tbl, 1), e3 = end_of(seg_tbl, 3);
  const P e1 = end_of(seg_tbl, 1), s2 = start_of(seg_tbl, 2), e2 = end_of(seg_tbl, 2), s3 = start_of(seg_tbl, 3);
  const double a1 = axis_snap(dir_of(s1, e1), view);
  const double a2 = axis_snap(dir_of(s2, e2), view);
  const double a3 = axis_snap(dir_of(s3, e3), view);
  P a = s1 + 10 * dir(a1);
  P b = e3 - 10 * dir(a3);
  if (a1 == a2 && a2 == a3) {
    const P e = nearer_end(s1, a1, dist(s1, e3), e1);
    type("\x1b\x1b_PLINE NON " + pt(s1) + " NON " + pt(e) + "\r");
  } else if (a1 == a2 || a2 == a3) {
    P k;
    if (!cross(k, s1, a, b, e3)) return stop(Command::line_4p, -4);
    type("\x1b\x1b_PLINE NON " + pt(s1) + " NON " + pt(k) + " NON " + pt(e3) + "\r");
  } else {
    // The middle segment runs through the midpoint of the sketched one.
    P m{(s2.x + e2.x) / 2, (s2.y + e2.y) / 2};
    P m2 = m + 10 * dir(a2);
    P k1, k2;
    if (!cross(k1, s1, a, m, m2) || !cross(k2, b, e3, m, m2)) return stop(Command::line_4p, -4);
    type("\x1b\x1b_PLINE NON " + pt(s1) + " NON " + pt(k1) + " NON " + pt(k2) + " NON " + pt(e3) + "\r");
  }
  util_state = 1;
}

void Draxel::line_cross_step(const std::string& t) {
  // A line 2l long centred on the sketch's start, along its snapped direction.
  const auto centred_line = [this] {
    const P s1 = start_of(seg_tbl, 1), e1 = end_of(seg_tbl, 1);
    const double axis = axis_snap(dir_of(s1, e1), view);
    const double l = dist(s1, e1);
    type("\x1b\x1b_PLINE NON " + pt(s1 + l * dir(axis)) + " NON " + pt(s1 - l * dir(axis)) + "\r");
  };
  if (util_state <= 6) {
    if (!sketch_step(Command::line_cross, {20, 1, true, 1, 1}, 0, t)) return;
    centred_line();
    util_state = 7;
  } else if (util_state == 7) {
    type("\x1b\x1b_PLINE NON " + pt(start_of(seg_tbl, 1)));
    util_state = 8;
  } else {
    // The second sketch needs one segment at least: it gives the direction.
    if (!sketch_step(Command::line_cross, {20, 1, true, 1, 10}, 6, t)) return;
    centred_line();
    util_state = 1;
  }
}

}  // namespace lmx::draxel
