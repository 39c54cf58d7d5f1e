// The automatic isometric run: rebuilds a 3D wireframe from the captured
// front, side and top views and shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main_program/projection/drawing.h"

namespace lmx {

inline constexpr const char* kAutoIsomTitle = "自動アイソメ";
inline constexpr const char* kAutoIsomTooComplex = "この図形は複雑すぎて自動アイソメはできません";
inline constexpr const char* kAutoIsomNothing =
    "自動アイソメ図形が生成できませんでしたので３面取り込みに移行します．";

// What the run needs of the drawing window and the palette.
class AutoIsomHost {
public:
    virtual ~AutoIsomHost() = default;
    // Set-up: disables the figure-angle options and the mirror check, shows
    // the window and runs reset_cmd.
    virtual void begin_run() = 0;
    virtual void show_cancel(bool on) = 0;      // BtnAutoIsomCancel
    virtual void show_progress(bool on) = 0;    // ProgressBar1 (0..100)
    virtual void set_progress(int value) = 0;
    virtual void clear_canvas() = 0;            // Picture1
    virtual void do_events() = 0;               // lets pending events run
    // Edge phases begin: BtnAutoIsomClr off; BtnTeigi, BtnOutline, OptGon,
    // OptGoff and the palette's BtnSelect_add/BtnSelect_base(0..4) on.
    virtual void edges_begin() = 0;
    // Result on show: BtnTeigi, BtnOutline, OptGon, OptGoff, the palette's
    // add and base buttons, WorkPlane_off, OtherView_off, CenterLCheck off.
    virtual void result_controls() = 0;
    virtual void autoisom_clr() = 0;            // BtnAutoIsomClr_Click
    virtual void reproject() = 0;               // proj_xyz_Click
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
};

// A host of plain values that records what the run asked (tests, benchmarks).
class PlainAutoIsomHost : public AutoIsomHost {
public:
    std::vector<int> progress;          // every value set
    std::vector<std::string> messages;  // "W:" or "I:" + text
    bool cancel_shown = false, bar_shown = false;
    int clr_clicks = 0, reprojects = 0, edges_begun = 0, result_set = 0;
    int cancel_at = -1;                 // progress value at which the user cancels
    ThreeViewTables* three = nullptr;   // needed for cancel_at

    void begin_run() override {}
    void show_cancel(bool on) override { cancel_shown = on; }
    void show_progress(bool on) override { bar_shown = on; }
    void set_progress(int v) override;
    void clear_canvas() override {}
    void do_events() override {}
    void edges_begin() override { ++edges_begun; }
    void result_controls() override { ++result_set; }
    void autoisom_clr() override { ++clr_clicks; }
    void reproject() override { ++reprojects; }
    void warning(const std::string&, const std::string& t) override { messages.push_back("W:" + t); }
    void information(const std::string&, const std::string& t) override {
        messages.push_back("I:" + t);
    }
};

// Lets the window system run inside a long phase. A phase calls it at
// every step of its loops; every so many calls it looks at the clock and,
// when the last yield is older than kGapMs, yields (pending events, then the
// cancel test). Phases stop with false once the run is cancelled.
class Pacer {
public:
    // `yield` runs pending events and returns false on cancel; without one
    // the pacer never yields.
    explicit Pacer(std::function<bool()> yield = {});
    bool operator()() {
        if (++calls_ < kCallsPerLook) return !cancelled_;
        calls_ = 0;
        return look();
    }
    // Yields now (a progress step, a pass of a phase).
    bool yield_now();
    bool cancelled() const { return cancelled_; }

    static constexpr int kCallsPerLook = 32;
    static constexpr std::int64_t kGapMs = 50;

private:
    bool look();
    std::function<bool()> yield_;
    std::int64_t last_ = 0;
    int calls_ = 0;
    bool cancelled_ = false;
};

// How a run ended.
enum class AutoIsomEnd { Shown, NothingBuilt, Cancelled, TooComplex, Busy };

// The run (AutoIsom_Init of the drawing window).
AutoIsomEnd AutoIsom_Init(Drawing p, AutoIsomHost& host);

// ---- Phases, callable on their own ----

// Working views from the captured ones (left-view turn, bottom mirror) and
// their extents.
void views_from_captured(Drawing p);
// Arc runs out of the lines into v3_arc; circle chords dropped. False when full.
bool take_arc_runs(Drawing p);
// Merges lines that continue one another end to end. False when cancelled.
bool merge_continuations(Drawing p, Pacer& pace);
// Shifts the views to the common origin.
void align_views(Drawing p);
// All four above in order, never yielding. False when a table is full.
bool prepare_views(Drawing p);
// The phases below stop with false too when their Pacer says the run was
// cancelled (a default Pacer never yields).
// Splits the lines of views 1..3 at ends and crossings. False when a view is full.
bool split_view_lines(Drawing p, Pacer& pace);
// Circle records of one view (1 front, 2 side, 3 top). False past 10000 records.
bool circles_of_view(Drawing p, int view, Pacer& pace);
// Keeps circles found twice; yields after each filter pass.
bool circles_double_find(Drawing p, Pacer& pace);
// Three-view edge matching driven by one view (1, 3 or 2). False when full.
bool edges_from_view(Drawing p, int view, Pacer& pace);
// Removal of edges lying on another edge; yields after each deletion.
bool remove_covered_edges(Drawing p, Pacer& pace);
// Two-view edges driven by one view (loose modes). False when full.
bool two_view_edges(Drawing p, int view, Pacer& pace);
// Arc edges of one view. False when a table is full.
bool arc_edges_of_view(Drawing p, int view, Pacer& pace);
// Deletes edges through the recorded arc centres.
bool remove_edges_at_arc_centres(Drawing p, Pacer& pace);
// Circle chords into edge3d. False when full.
bool circle_chords(Drawing p);
// Drops flat circles and fills cyl3d. False when the display list would overflow.
bool circles_to_cylinders(Drawing p);

}  // namespace lmx
