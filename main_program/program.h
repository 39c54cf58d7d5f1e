// The one program object of the drawing program: every program-wide table and
// value, grouped by the subsystem that owns it. Create it on the heap
// (std::make_unique<Program>()); it is neither copied nor moved.
#pragma once

#include "main_program/projection/three_view_tables.h"
#include "main_program/cad_exchange/exchange_state.h"
#include "main_program/editing/edit_state.h"
#include "main_program/projection/mode_state.h"
#include "main_program/projection/pers_state.h"
#include "main_program/projection/drawing_state.h"
#include "main_program/projection/figure_tables.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/solids_tables.h"
#include "main_program/program/redraw_chain.h"

#include <utility>

namespace lmx {

struct Program {
    Program() { set_limit_reporter(nullptr); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Figure model.
    FigureTables fig;
    ProjState proj;
    ViewState view;
    Palette pal;
    AxisState axis;
    GeomRecords geo;

    // Main window: modes, settings, start-up and CAD-link values.
    ModeState mode;
    MenuSettings settings;
    LinkState link;

    ExchangeState xchg;
    EditState edit;
    SolidsTables solids;
    ThreeViewTables three;
    PersState pers;

    // The re-project and the canvas redraw that every Redraw made from the
    // program calls.
    ProgramRedrawChain redraw_chain{*this};

    // Called when a table refuses an append at its limit (once per episode).
    // Set it through set_limit_reporter so every table sees it.
    TableLimitReporter limit_reporter;

    void set_limit_reporter(TableLimitReporter reporter) {
        limit_reporter = std::move(reporter);
        for_each_table([this](FigTable& t) { t.set_reporter(&limit_reporter); });
    }

    template <class F>
    void for_each_table(F&& f) {
        fig.for_each_table(f);
        mode.for_each_table(f);
        edit.for_each_table(f);
        solids.for_each_table(f);
        three.for_each_table(f);
        pers.for_each_table(f);
    }
};

}  // namespace lmx
