// The generators of the predefined shapes: each turns the values of the
// predefined-shape dialog into the segments of one shape in the preview list
// pre_line/pre_cnt (face coordinates relative to the base point), circles and
// arcs as cir_div chords. The circle generators also write circle records at
// cir_tbl rows cir_cnt.. (committed only when the dialog adds the shape).
#pragma once

#include <cstdint>
#include <string>

#include "main_program/editing/editing.h"

namespace lmx {

// The dialog's parameter values; several tabs share one value.
struct ShapeValues {
    double base_len = 0.0;      // rectangle base, slot centre distance, key width
    double height = 0.0;        // rectangle height, tooth height, key height
    double off_x = 0.0;
    double off_y = 0.0;
    double ary_base_len = 0.0;  // rectangle array
    double ary_height = 0.0;
    double ary_off_x = 0.0;     // rectangle array and circle array
    double ary_off_y = 0.0;
    double copies_x = 0.0;
    double copies_y = 0.0;
    double space_x = 0.0;
    double space_y = 0.0;
    double dia = 0.0;
    double ary_dia = 0.0;
    std::int16_t ary_copies = 0;
    double ary_rad = 0.0;
    std::int16_t teeth = 0;
    double inc_ang = 0.0;       // degrees; the keyed hole writes its arc angle in radians
    double radius = 0.0;        // the circle generators write half their diameter
    int next_cir = 0;           // the circle-table row after the preview's records
};

// What a generator did. Anything but Built leaves the preview as it was.
enum class ShapeResult {
    Built,
    Unchanged,       // nothing to build (a keyed hole not wider than its key, no chords)
    TooManyRows,     // more segments than the preview list holds
    TooManyCircles,  // circle records past the end of the circle table
    ArrayTooWide,    // an array radius beyond the accepted lengths
    KeyTooWide,      // a key wider than the hole
};

// The message a refused generator shows; empty for Built and Unchanged.
std::string shape_message(ShapeResult r);

ShapeResult make_rec(Editing p, ShapeValues& v);
ShapeResult make_rec_ary(Editing p, ShapeValues& v);
ShapeResult make_cir(Editing p, ShapeValues& v);
ShapeResult make_cir_ary(Editing p, ShapeValues& v);
ShapeResult make_arc(Editing p, ShapeValues& v);
ShapeResult make_obl(Editing p, ShapeValues& v);
ShapeResult make_gia(Editing p, ShapeValues& v);
ShapeResult make_key(Editing p, ShapeValues& v);

// The generator of tab 0..7 (rectangle, rectangle array, circle, circle
// array, arc, slot, gear, keyed hole).
ShapeResult make_shape(Editing p, ShapeValues& v, int tab);

}  // namespace lmx
