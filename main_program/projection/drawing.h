// What the projection floor works on: references to the program's figure
// tables, drawing state, modes and settings and the tables it draws, under the
// program's member names. A Drawing binds to any object that has them (the
// program object or a bigger bundle) and is passed by value.
#pragma once

#include "main_program/projection/drawing_state.h"
#include "main_program/projection/figure_tables.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/mode_state.h"
#include "main_program/projection/pers_state.h"
#include "main_program/projection/solids_tables.h"
#include "main_program/projection/three_view_tables.h"

namespace lmx {

struct Drawing {
    template <class Whole>
    Drawing(Whole& w)  // NOLINT(google-explicit-constructor): binds wherever a Drawing is asked
        : fig(w.fig), proj(w.proj), view(w.view), pal(w.pal), axis(w.axis), geo(w.geo),
          mode(w.mode), settings(w.settings), three(w.three), pers(w.pers), solids(w.solids),
          limit_reporter(w.limit_reporter) {}

    FigureTables& fig;
    ProjState& proj;
    ViewState& view;
    Palette& pal;
    AxisState& axis;
    GeomRecords& geo;
    ModeState& mode;
    MenuSettings& settings;
    ThreeViewTables& three;
    PersState& pers;
    SolidsTables& solids;
    TableLimitReporter& limit_reporter;
};

}  // namespace lmx
