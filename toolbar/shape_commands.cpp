// Isometric squares, rectangles and circles from a two-segment sketch, and
// the axes of an ellipse picked as a closed polyline.
#include <cmath>

#include "toolbar/draxel.h"

namespace lmx::draxel {
namespace {

struct P {
  double x = 0, y = 0;
};

P along(P s, double l, double deg) { return {s.x + l * dir(deg).x, s.y + l * dir(deg).y}; }
std::string pt(P p) { return draxel::pt(p.x, p.y); }
bool near(double a, double b) { return std::fabs(a - b) <= 0.001; }

}  // namespace

// Reads segments 1 and 2 of seg_tbl as two sides from one corner. The drawn length of side 2 is
// kept only when zukei_kind is 2. For any other kind, side 2 gets the true length of side 1. Kind
// 3 draws the circle inscribed in that face; every other kind draws the four-sided outline.
void Draxel::zukei_draw() {
  const double a = view.axis_ang[3], z = view.axis_ang[4];
  const double phi = to_rad(view.view_phi), theta = to_rad(view.view_theta);

  double len[3], ang[3];
  bool flipped[3];
  char letter[3];
  for (int j = 1; j <= 2; ++j) {
    const double dx = seg_tbl.x2[j] - seg_tbl.x1[j], dy = seg_tbl.y2[j] - seg_tbl.y1[j];
    len[j] = std::hypot(dx, dy);
    double g = ang_deg(dx, dy);
    if (g < 0) g += 360;
    if (g > 360) g -= 360;
    flipped[j] = g > 180;
    if (flipped[j]) g -= 180;
    ang[j] = axis_snap(g, view);
    // The letter is found by exact comparison with the view's angles 3 and 4; any other snapped
    // angle counts as Y.
    letter[j] = ang[j] == a ? 'X' : ang[j] == z ? 'Z' : 'Y';
  }

  double l2 = len[2];
  double r = 0;
  if (zukei_kind != 2) {
    // The true length of side 1, given to side 2 as well.
    double t = 0;
    // Undoes the projection on the drawn side 1 to find its length in space, t.
    if (letter[1] == 'X') t = len[1] * std::cos(to_rad(ang[1])) / std::cos(theta);
    if (letter[1] == 'Z') t = len[1] / std::cos(phi);
    if (letter[1] == 'Y') t = len[1] * std::cos(to_rad(ang[1])) / std::cos(theta + to_rad(90));
    // The projected length of a side of true length t lying at angle th in the ground plane,
    // tilted by phi.
    const auto drawn = [&](double th) { return std::hypot(t * std::cos(th), t * std::sin(th) * std::sin(phi)); };
    if (letter[2] == 'X') l2 = drawn(theta);
    if (letter[2] == 'Z') l2 = t * std::cos(phi);
    if (letter[2] == 'Y') l2 = drawn(theta + to_rad(90));
    l2 = std::fabs(l2);
    // Half the true side, so the circle touches the middle of each side of the square.
    r = std::fabs(t) / 2;
  }
  for (int j = 1; j <= 2; ++j)
    if (flipped[j]) ang[j] += 180;

  const P p1{seg_tbl.x1[1], seg_tbl.y1[1]};
  const P p2 = along(p1, len[1], ang[1]);
  const P p3 = along(p2, l2, ang[2]);
  // Stepping back along side 1 from p3 closes the parallelogram.
  const P p4 = along(p3, -len[1], ang[1]);

  if (zukei_kind != 3) {
    // NON before each point turns off object snap for that pick, and C closes the outline.
    type("\x1b\x1b_PLINE NON " + pt(p1) + " NON " + pt(p2) + " NON " + pt(p3) + " NON " + pt(p4) + " C ");
    util_state = 1;
    return;
  }

  // The circle of radius r on the face of the two axes, seen on paper.
  const std::string face{std::min(letter[1], letter[2]), std::max(letter[1], letter[2])};
  const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  double rmax = 0, rmin = 0, b1 = 0, b2 = 0;
  // Samples the circle at 1° steps into pt_x, pt_y 1..360 and projects each sample onto the paper.
  // The farthest and nearest projected samples give the semi-axes and their directions. If both
  // letters are the same, no face matches and the circle is kept unprojected.
  for (int j = 1; j <= 360; ++j) {
    const double x = r * std::cos(to_rad(j)), y = r * std::sin(to_rad(j));
    double xp = x, yp = y;
    if (face == "XY") xp = ct * x - st * y, yp = (st * x + ct * y) * sp;
    if (face == "XZ") xp = ct * x, yp = st * x * sp + cp * y;
    if (face == "YZ") xp = -st * x, yp = ct * x * sp + cp * y;
    pt_x[j] = xp;
    pt_y[j] = yp;
    const double d = std::hypot(xp, yp);
    if (j == 1 || d > rmax) rmax = d, b1 = ang_deg(xp, yp);
    if (j == 1 || d < rmin) rmin = d, b2 = ang_deg(xp, yp);
  }
  // The centre of the face is the midpoint of the diagonal p1–p3.
  const P c{(p1.x + p3.x) / 2, (p1.y + p3.y) / 2};
  type("\x1b\x1b_ellipse NON " + pt(along(c, -rmax, b1)) + " NON " + pt(along(c, rmax, b1)) + " NON " +
       pt(along(c, rmin, b2)));
  util_state = 1;
}

// Advances one step each time new prompt text t arrives. It exports the selection to a temporary
// DXF, waits for the export, then reads the segments back. It always returns to step 1 afterwards.
void Draxel::get_elli_step(const std::string& t) {
  switch (util_state) {
    case 1: {
      remove_link_files(link_dir, kTempOutDxf);
      const auto path = typed_path(link_dir, kTempOutDxf);
      // If the exchange path cannot be built, the command stops with code -3.
      if (!path) return stop(Command::get_elli, -3);
      type("\x1b\x1b_filedia 0 DXFOUT " + *path + "\r" + "o");
      util_state = 2;
      return;
    }
    case 2:
      if (select_prompt_at_end(t)) {
        type("16");
        util_state = 3;
      }
      return;
    case 3:
      if (export_done(t)) util_state = 4;
      return;
    case 4:
      read_seg_dxf(exchange_file(link_dir, kTempOutDxf), seg_tbl);
      if (seg_tbl.count == 0)
        beep();
      else
        draw_ellipse_axes();
      util_state = 1;
      return;
    default:
      return;
  }
}

void Draxel::draw_ellipse_axes() {
  const SegTable& s = seg_tbl;
  const int n = s.count;
  // Chains of segments end to start, each tried from one start segment,
  // until one closes. The chain lives in pt_x, pt_y 1..; entry 0 becomes the
  // centre. A chain longer than the table is given up.
  const int limit = static_cast<int>(pt_x.size()) - 1;
  int m = 0;
  bool closed = false;
  for (int i = 1; i <= n && !closed; ++i) {
    m = 2;
    pt_x[1] = s.x1[i], pt_y[1] = s.y1[i];
    pt_x[2] = s.x2[i], pt_y[2] = s.y2[i];
    bool appended = true, too_long = false;
    while (appended && !closed && m <= n && !too_long) {
      appended = false;
      // The chain's end moves as points are added, so one sweep can append several segments in
      // order.
      for (int j = 1; j <= n; ++j) {
        if (!near(pt_x[m], s.x1[j]) || !near(pt_y[m], s.y1[j])) continue;
        if (m >= limit) {
          too_long = true;
          break;
        }
        ++m;
        pt_x[m] = s.x2[j], pt_y[m] = s.y2[j];
        appended = true;
      }
      // The chain is closed when its last point lies within 0.001 of its first.
      closed = !too_long && near(pt_x[1], pt_x[m]) && near(pt_y[1], pt_y[m]);
    }
  }
  if (!closed) return beep();

  // The last point repeats the first and stays in the table after the chain.
  --m;
  double cx = 0, cy = 0;
  for (int j = 1; j <= m; ++j) cx += pt_x[j], cy += pt_y[j];
  // The centre is the plain mean of the vertices, not the area centroid.
  cx /= m, cy /= m;
  pt_x[0] = cx, pt_y[0] = cy;
  const auto r = [&](int j) { return std::hypot(pt_x[j] - cx, pt_y[j] - cy); };
  int imax = 1, imin = 1;
  double rmax = r(1), rmin = rmax;
  for (int j = 2; j <= m; ++j) {
    if (r(j) > rmax) rmax = r(j), imax = j;
    if (r(j) < rmin) rmin = r(j), imin = j;
  }
  // An extreme shared by two neighbouring points lies between them.
  const auto refine = [&](int i, double radius) {
    P p{pt_x[i], pt_y[i]};
    // For i = 1, i - 1 is entry 0, the centre, whose radius is 0, so it rarely matches. For i = m,
    // i + 1 is the repeated first point.
    if (std::fabs(r(i - 1) - radius) <= 1e-8) p = {(pt_x[i - 1] + p.x) / 2, (pt_y[i - 1] + p.y) / 2};
    if (std::fabs(r(i + 1) - radius) <= 1e-8) p = {(p.x + pt_x[i + 1]) / 2, (p.y + pt_y[i + 1]) / 2};
    return ang_deg(p.x - cx, p.y - cy);
  };
  const double b1 = refine(imax, rmax), b2 = refine(imin, rmin);
  const P c{cx, cy};
  // The two spaces end the first polyline and repeat the command, so each axis is drawn as its own
  // line.
  type("\x1b\x1b_PLINE NON " + pt(along(c, -rmax, b1)) + " NON " + pt(along(c, rmax, b1)) + "  " + " NON " +
       pt(along(c, -rmin, b2)) + " NON " + pt(along(c, rmin, b2)) + " ");
}

}  // namespace lmx::draxel
