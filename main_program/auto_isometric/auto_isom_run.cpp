/*
 * Drives the automatic isometric. AutoIsom_Init marks the tables busy and hands the drawing to a
 * Run. Its go calls the phases in a fixed order, setting the host's progress after each phase and
 * yielding. All phases share one Pacer, whose yield runs the host's events and then tests
 * isom_cancel; the host sets that flag when the user cancels during those events. When a phase
 * returns false, the run ends as cancelled or too complex, and both ends call autoisom_clr.
 */
#include "main_program/auto_isometric/auto_isom_run.h"

#include "platform/clock.h"

namespace lmx {

Pacer::Pacer(std::function<bool()> yield)
    : yield_(std::move(yield)), last_(yield_ ? clock().now() : 0) {}

bool Pacer::look() {
    // A cancel latches, so every later call returns false without yielding again.
    if (cancelled_ || !yield_) return !cancelled_;
    // Example: last_ = 1000, now = 1030, which is under 50 ms, so no events run and the call
    // returns true.
    if (clock().now() - last_ < kGapMs) return true;
    return yield_now();
}

bool Pacer::yield_now() {
    if (!yield_) return true;
    if (!yield_()) cancelled_ = true;
    // The gap restarts even after a cancel.
    last_ = clock().now();
    return !cancelled_;
}

void PlainAutoIsomHost::set_progress(int v) {
    progress.push_back(v);
    // This simulates a cancel click: at the step of value cancel_at, the Run's yield sees
    // isom_cancel == 1 and the run ends Cancelled. Without three the value is only recorded.
    if (v == cancel_at && three) {
        three->isom_cancel = 1;
        three->isom_on = 0;
    }
}

namespace {

class Run {
public:
    Run(Drawing p, AutoIsomHost& host)
        : p_(p), t_(p.three), h_(host), pace_([this] {
              h_.do_events();
              // Events run before the test, so a cancel handled in them is seen by the same yield.
              return t_.isom_cancel != 1;
          }) {}

    AutoIsomEnd go() {
        // Set-up.
        h_.begin_run();
        h_.show_cancel(true);
        // Cleared before the first events, so a cancel left from an earlier run cannot stop this
        // one.
        t_.isom_cancel = 0;
        h_.do_events();
        // The phases read isom_mode_run, so the mode is fixed here for the whole run.
        p_.settings.isom_mode_run = p_.settings.isom_mode;
        const bool strict = p_.settings.isom_mode_run == 0;

        // Working views.
        views_from_captured(p_);
        h_.show_progress(true);
        h_.set_progress(0);
        h_.clear_canvas();
        h_.do_events();
        // This phase takes no pacer, so its false can only mean a full table.
        if (!take_arc_runs(p_)) return too_complex();
        if (!step(5)) return cancelled();
        if (!merge_continuations(p_, pace_)) return stopped();
        if (!step(10)) return cancelled();
        align_views(p_);
        if (!step(15)) return cancelled();
        // Loose modes split lines before the circle phases; strict mode splits them after
        // circles_double_find.
        if (!strict && !split_view_lines(p_, pace_)) return stopped();

        // Circles.
        t_.cir3d_cnt = 0;
        // Indexed by view; entry 0 is unused.
        const int circle_bar[4] = {0, 20, 25, 30};
        for (int v = 1; v <= 3; ++v) {
            if (!circles_of_view(p_, v, pace_)) return stopped();
            if (!step(circle_bar[v])) return cancelled();
        }
        // This phase returns false only on a cancel.
        if (!circles_double_find(p_, pace_)) return cancelled();
        if (!step(35)) return cancelled();
        if (strict) {
            if (!split_view_lines(p_, pace_)) return stopped();
            if (!step(40)) return cancelled();
        }

        // Straight edges.
        t_.edge3d_cnt = 0;
        h_.edges_begin();
        const int edge_bar[3] = {45, 50, 55};
        // The driving views run front, top, then side.
        const int order[3] = {1, 3, 2};
        for (int i = 0; i < 3; ++i) {
            if (!edges_from_view(p_, order[i], pace_)) return stopped();
            if (!step(edge_bar[i])) return cancelled();
        }
        if (!strict) {
            if (!two_view_edges(p_, 1, pace_)) return stopped();
            if (!step(59)) return cancelled();
            if (!two_view_edges(p_, 3, pace_)) return stopped();
            if (!step(62)) return cancelled();
            if (!two_view_edges(p_, 2, pace_)) return stopped();
        }
        if (!step(65)) return cancelled();
        if (strict && !remove_covered_edges(p_, pace_)) return cancelled();
        if (!step(70)) return cancelled();

        // Arcs.
        t_.arc_cen_cnt = 0;
        const int arc_bar[4] = {0, 75, 80, 85};
        for (int v : {1, 2, 3}) {
            if (!arc_edges_of_view(p_, v, pace_)) return stopped();
            if (!step(arc_bar[v])) return cancelled();
        }
        if (!remove_edges_at_arc_centres(p_, pace_)) return cancelled();
        if (!step(90)) return cancelled();

        // Circles to chords and cylinders.
        if (!circle_chords(p_)) return too_complex();
        if (!step(95)) return cancelled();
        if (!circles_to_cylinders(p_)) return too_complex();

        // End.
        h_.set_progress(100);
        h_.do_events();
        h_.show_cancel(false);
        h_.show_progress(false);
        if (t_.edge3d_cnt < 1) {
            // The message appears only if some captured view had lines.
            if (t_.v3_cnt_org[1] + t_.v3_cnt_org[2] + t_.v3_cnt_org[3] >= 1) {
                h_.information(kAutoIsomTitle, kAutoIsomNothing);
                h_.autoisom_clr();
            }
            return AutoIsomEnd::NothingBuilt;
        }
        h_.result_controls();
        h_.reproject();
        return AutoIsomEnd::Shown;
    }

private:
    // Progress value, pending events, then the cancel test.
    bool step(int value) {
        h_.set_progress(value);
        // A step always yields, whatever the time since the last yield.
        return pace_.yield_now();
    }
    // A phase stopped: cancelled inside, or a table bound reached.
    AutoIsomEnd stopped() { return pace_.cancelled() ? cancelled() : too_complex(); }
    AutoIsomEnd cancelled() {
        h_.show_cancel(false);
        h_.autoisom_clr();
        h_.show_progress(false);
        return AutoIsomEnd::Cancelled;
    }
    // A table bound was reached: the message, then back to the captured views
    // as after a cancel, so no half-built state is left on show.
    AutoIsomEnd too_complex() {
        h_.warning(kAutoIsomTitle, kAutoIsomTooComplex);
        h_.show_cancel(false);
        h_.show_progress(false);
        h_.autoisom_clr();
        return AutoIsomEnd::TooComplex;
    }

    Drawing p_;
    ThreeViewTables& t_;
    AutoIsomHost& h_;
    Pacer pace_;
};

}  // namespace

AutoIsomEnd AutoIsom_Init(Drawing p, AutoIsomHost& host) {
    // A second call made during the run's events returns Busy; go returns on every path, so the
    // flag is cleared.
    if (p.three.isom_running == 1) return AutoIsomEnd::Busy;
    p.three.isom_running = 1;
    const AutoIsomEnd end = Run(p, host).go();
    p.three.isom_running = 0;
    return end;
}

}  // namespace lmx
