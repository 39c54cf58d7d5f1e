// Fuzzes the drawing program's settings readers: CADLINK.INI, LUMAREX6.MNU,
// Lumarex.ini and LMX_Ill.INI. The first byte picks the file. What a reader
// takes, written again and read back, settles after one round.
#include <array>
#include <cmath>
#include <memory>

#include "fuzz_util.h"
#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/main_window/menu_defaults.h"
#include "main_program/main_window/startup.h"
#include "main_program/projection/value_ranges.h"
#include "platform/forms/types.h"

using namespace lmx;

namespace {

// A fresh LinkState each run; once the cache reader accepts the input, the row count must lie in
// 0..kCadLinkCacheRows.
void cadlink(std::string_view text) {
    LinkState a;
    if (!read_cadlink_cache(fuzz::as_file(text, "CADLINK.INI"), a)) return;
    fuzz::check(a.cadlink_row_cnt >= 0 && a.cadlink_row_cnt <= kCadLinkCacheRows, "at most 100 rows cached");
    LinkState rec;
    (void)read_cadlink_record(fuzz::scratch() / "CADLINK.INI", rec);
    const auto again = fuzz::scratch() / "again.ini";
    // A refused write ends the run; otherwise selection, count, cached rows and the rows beyond
    // the cache must all come back equal.
    if (!write_cadlink(again, a)) return;
    LinkState b;
    fuzz::check(read_cadlink_cache(again, b), "a written CADLINK.INI reads back");
    fuzz::check(b.cadlink_sel == a.cadlink_sel && b.cadlink_row_cnt == a.cadlink_row_cnt &&
                    b.cadlink_rows == a.cadlink_rows && b.cadlink_rows_beyond == a.cadlink_rows_beyond,
                "CADLINK.INI rows kept");
}

// Both bounds are inclusive, and a NaN fails both comparisons, so any NaN value fails a check
// built on within.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Every value the start-up reader takes lies in the range its dialog allows.
void check_menu_ranges(const Program& p, const PalettePlace& place) {
    const MenuSettings& s = p.settings;
    const double twips = forms::kPlaceLimitTwips;
    fuzz::check(within(place.left, -twips, twips) && within(place.top, -twips, twips) &&
                    within(place.width, 0, twips) && within(place.height, 0, twips),
                "palette place on a screen");
    fuzz::check(within(p.link.form1_left, -twips, twips) && within(p.link.form1_top, -twips, twips),
                "drawing window place on a screen");
    fuzz::check(within(s.org_ang_no, 0, 5), "axis preset 0..5");
    // The two axis angles must each be positive and add to less than 90: 30 and 30 pass, 45 and 45
    // fail.
    fuzz::check(p.axis.org_ang_x > 0 && p.axis.org_ang_y > 0 && p.axis.org_ang_x + p.axis.org_ang_y < 90,
                "axis angles above 0, their sum below 90");
    fuzz::check(ranges::kChords.contains(s.cir_div) && ranges::kChords.contains(s.dev_tyuu_num), "4 chords or more");
    fuzz::check(ranges::kTolerance.contains(s.snap_tol) && ranges::kTolerance.contains(s.isom_tol),
                "tolerances above 0");
    fuzz::check(within(s.arc_dev_on, 0, 1), "arc rule 0 or 1");
    fuzz::check(ranges::kArcChords.contains(s.arc_dev_num), "arc chords 1 or more");
    // The centre angle must be finite even with the arc rule off; its range applies only while
    // arc_dev_on is 1.
    fuzz::check(std::isfinite(s.lim_ang) && (s.arc_dev_on == 0 || ranges::kArcAngle.contains(s.lim_ang)),
                "centre angle 0..360 while the rule is on");
    fuzz::check(ranges::kArcSize.contains(s.lim_rad) && ranges::kArcSize.contains(s.lim_len), "arc limits");
    fuzz::check(within(s.isom_mode_run, 0, 2) && within(s.isom_mode, 0, 2), "strictness 0..2");
    fuzz::check(within(s.hide_ext_off, 0, 1) && within(s.file_io_std, 0, 1) && within(s.pline_all, 0, 1),
                "switches 0 or 1");
    fuzz::check(within(s.out_layer_no, 0, 8) && within(s.out_scale_no, 0, 3) && !s.out_layer.empty(), "output options");
    fuzz::check(ranges::kOutScaleMul.contains(s.out_scale_mul), "multiplier inside 0.001..1000");
    fuzz::check(ranges::kPolylineWidth.contains(s.pl_width_val), "polyline width 0 or more");
    fuzz::check(ranges::kExtrudeDepth.contains(p.proj.op_depth), "extrude depth 0 or more");
    fuzz::check(within(p.fig.cur_layer, 0, kLayers - 1) && within(p.fig.cur_color, 0, 15), "layer and colour");
    fuzz::check(within(p.mode.act_plane, 1, 3) && within(p.proj.fig_ang_no, 1, 4), "face and figure angle");
    fuzz::check(within(s.autopt_h, 0, twips) && within(s.autopt_w, 0, twips), "outline dialog size");
    fuzz::check(within(s.cen_pt_size, 0, 2) && within(s.center_add, 0, 2), "centre options 0..2");
    // The six perspective values go to pers_value_ok by index, so their order here decides which
    // range each is held to.
    const std::array<double, 6> pers = {p.pers.pers_rot,    p.pers.pers_dist,     p.pers.pers_side,
                                        p.pers.pers_height, p.pers.pers_view_ang, p.pers.pers_target};
    for (std::size_t k = 0; k < 6; ++k)
        fuzz::check(pers_value_ok(k, pers[k]), "perspective values the dialog takes");
}

void menu_defaults(std::string_view text) {
    static auto p = std::make_unique<Program>();
    // The program is shared between runs, so it is reset to the defaults before each read rather
    // than starting from the last input's values.
    set_menu_default_values(*p);
    PalettePlace place;
    read_menu_defaults_at_start(*p, MenuLines::from_text(text), place);
    check_menu_ranges(*p, place);
    const MenuControls controls;
    // The first formatting may differ from the input; reading it back into the same program and
    // place and formatting again must give the identical text.
    const std::string once = format_menu_defaults(*p, place, controls);
    read_menu_defaults_at_start(*p, MenuLines::from_text(once), place);
    fuzz::check(format_menu_defaults(*p, place, controls) == once, "LUMAREX6.MNU settles after one round");
}

void lumarex_ini(std::string_view text) {
    static auto p = std::make_unique<Program>();
    // Pointing work_dir at the scratch folder makes lumarex_ini_path name a file there, which
    // as_file then fills with the input.
    p->link.work_dir = fuzz::scratch().string() + "/";
    fuzz::as_file(text, lumarex_ini_path(*p).filename().string());
    // SearchMax starts at an in-range 500, so the check after the read holds the reader to its
    // range whether it changes the value or not.
    p->settings.search_max = 500;
    read_ini_general(*p);
    fuzz::check(within(p->settings.search_max, 0, kSearchMaxLimit), "SearchMax 0..1000");
    // Whenever read_general_int16 returns a value for either key, that value must not be negative.
    for (const char* key : {"Formwidth", "Formheight"})
        if (const auto v = read_general_int16(lumarex_ini_path(*p), key, "800", 0)) fuzz::check(*v >= 0, "sizes 0 or more");
}

void illust_ini(std::string_view text) {
    const IllustList a = read_illust_list(fuzz::as_file(text, "LMX_Ill.ini"));
    // The module count must lie between 0 and one less than kIllustRows; rows are numbered from 1,
    // and a name or program text that fuzz::storable refuses stops the run.
    fuzz::check(a.illust_cnt >= 0 && a.illust_cnt < kIllustRows, "at most 10 modules");
    for (int row = 1; row <= a.illust_cnt; ++row)
        if (!fuzz::storable(a.illust_names[row]) || !fuzz::storable(a.illust_exes[row])) return;
    const auto again = fuzz::scratch() / "again_ill.ini";
    // The list is written with its own position; the count and both text arrays read back must
    // equal the first read in full.
    if (!write_illust_list(again, a, a.position)) return;
    const IllustList b = read_illust_list(again);
    fuzz::check(b.illust_cnt == a.illust_cnt && b.illust_names == a.illust_names && b.illust_exes == a.illust_exes,
                "LMX_Ill.ini modules kept");
}

}  // namespace

// An empty input returns before data[0] is read; the first byte modulo 4 picks the file, so 0x06
// gives 2 and Lumarex.ini.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: cadlink(text); break;
        case 1: menu_defaults(text); break;
        case 2: lumarex_ini(text); break;
        default: illust_ini(text); break;
    }
    return 0;
}
