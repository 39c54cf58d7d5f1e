/*
 * Makes depth-offset copies of projected line tables. Each entry point picks or keeps a screen
 * direction ofs_ang and a length ofs_len in ProjState. translate then adds that one vector to both
 * ends of the first wk_cnt rows of a source table and writes the result into a destination.
 * take_face_axis overwrites both values from the active face's axis. The other paths first scale
 * the caller's ofs_len by ofs_d, so ofs_len must be set before they run.
 */
#include "main_program/projection/depth_offset.h"

#include <algorithm>
#include <cmath>

#include "main_program/projection/geometry.h"
#include "main_program/projection/turned_face.h"

namespace lmx {

namespace {

// ofs_ang, ofs_len := the face axis and face ratio x ofs_d.
void take_face_axis(Drawing p) {
    const AxisState& a = p.axis;
    ProjState& s = p.proj;
    // An act_plane outside 1..3 leaves ofs_ang and ofs_len as they were.
    switch (p.mode.act_plane) {
        case 1:
            s.ofs_ang = a.ang_x;
            s.ofs_len = a.ratio_x * s.ofs_d;
            break;
        case 2:
            s.ofs_ang = a.ang_y + deg2rad(180.0);
            s.ofs_len = a.ratio_y * s.ofs_d;
            break;
        case 3:
            s.ofs_ang = deg2rad(-90.0);
            s.ofs_len = a.ratio_z * s.ofs_d;
            break;
        default:
            break;
    }
}

// Every end moves by the same step (what pol_x and pol_y add).
void translate(Drawing p, const FigTable& src, FigTable& dst) {
    // A negative wk_cnt copies nothing, and the count never runs past the rows of either table.
    const int n = std::clamp<int>(p.fig.wk_cnt, 0, std::min(src.rows(), dst.rows()));
    const double ang = p.proj.ofs_ang, len = p.proj.ofs_len;
    const double dx = len * std::cos(ang), dy = len * std::sin(ang);
    for (int i = 0; i < n; ++i) {
        // All four ends are read before any is written, so src and dst may be the same table.
        // Example: ofs_ang 0 and ofs_len 5 give dx 5, dy 0.
        const double x1 = src(i, 1), y1 = src(i, 2), x2 = src(i, 3), y2 = src(i, 4);
        dst(i, 1) = x1 + dx;
        dst(i, 2) = y1 + dy;
        dst(i, 3) = x2 + dx;
        dst(i, 4) = y2 + dy;
    }
}

}  // namespace

void ofs_pti_ptid(Drawing p) {
    take_face_axis(p);
    translate(p, p.fig.pti, p.fig.ptid);
}

void ofs_pti_ptid2(Drawing p) {
    // The multiply is applied on every call, so calling this twice without resetting ofs_len
    // compounds the factor.
    p.proj.ofs_len *= p.proj.ofs_d;
    translate(p, p.fig.pti, p.fig.ptid);
}

void ofs_pti_self(Drawing p) {
    take_face_axis(p);
    translate(p, p.fig.pti, p.fig.pti);
}

void ofs_pta_ptid(Drawing p, bool off_chk) {
    p.proj.ofs_len *= p.proj.ofs_d;
    // With off_chk set, take_face_axis replaces the ofs_len just scaled.
    if (off_chk) take_face_axis(p);
    translate(p, p.fig.pta, p.fig.ptid);
}

void ofs_pta_ptid_cc(Drawing p, bool off_chk) {
    p.proj.ofs_len *= p.proj.ofs_d;
    // The caller's direction is kept only when off_chk is clear and the face is turned.
    if (off_chk || !face_turned(p)) take_face_axis(p);
    translate(p, p.fig.pta, p.fig.ptid);
}

void ofs_pta_pti(Drawing p, bool off_chk) {
    // Restored on exit, so the face axis taken under off_chk does not outlive the call; ofs_len
    // stays changed.
    const double entry_ang = p.proj.ofs_ang;
    p.proj.ofs_len *= p.proj.ofs_d;
    if (off_chk) take_face_axis(p);
    translate(p, p.fig.pta, p.fig.pti);
    p.proj.ofs_ang = entry_ang;
}

}  // namespace lmx
