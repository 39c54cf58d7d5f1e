/*
 * Saves the menu and window settings as a list of items, one per line, and reads them back at
 * start-up, together with the General keys of Lumarex.ini. The writer fixes each value's line
 * number. MenuLines reads a line by that number as text, number, single, or 16- or 32-bit integer.
 * apply_setting_line and read_menu_defaults_at_start copy a value only when it parses and lies in
 * range, so a missing or bad line leaves the target as it was, which at start-up is what
 * set_menu_default_values gave. Lines are applied in rising order because some checks read values
 * set by earlier lines.
 */
#include "main_program/main_window/menu_defaults.h"

#include <cmath>

#include "main_program/main_window/startup.h"
#include "main_program/projection/axis_map.h"
#include "main_program/projection/figure_tables.h"
#include "main_program/projection/geometry.h"
#include "main_program/projection/value_ranges.h"
#include "platform/forms/types.h"
#include "platform/items.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace fs = std::filesystem;

namespace lmx {

namespace {

// Section name used for every Lumarex.ini key read and written below.
constexpr const char* kGeneral = "General";

}  // namespace

// Both files lie in the work folder: the menu file holds the numbered items, the ini holds the
// General keys.
fs::path menu_defaults_path(const Program& p) { return file_in_folder(p.link.work_dir, kMenuDefaultsFile); }

fs::path lumarex_ini_path(const Program& p) { return file_in_folder(p.link.work_dir, kLumarexIni); }

// ---- Writing ----

namespace {

// Prints one item per line. The trailing numbers are the line numbers the readers below use, so
// inserting, dropping or reordering an item shifts every later number and must be matched in
// apply_setting_line and read_menu_defaults_at_start.
items::ItemWriter menu_defaults_items(const Program& p, const PalettePlace& palette, const MenuControls& c) {
    const MenuSettings& s = p.settings;
    items::ItemWriter w;
    w.print_text(kMenuHeader);                         // 1
    w.print_single(palette.left);                      // 2
    w.print_single(palette.top);                       // 3
    w.print_single(palette.width);                     // 4
    w.print_single(palette.height);                    // 5
    w.print_int(s.org_ang_no);                         // 6
    w.print_num(p.axis.org_ang_x);                     // 7
    w.print_num(p.axis.org_ang_y);                     // 8
    w.print_int(s.cir_div);                            // 9
    w.print_int(s.dev_tyuu_num);                       // 10
    w.print_num(s.snap_tol);                           // 11
    w.print_int(s.arc_dev_on);                         // 12
    w.print_int(s.arc_dev_num);                        // 13
    w.print_num(s.lim_ang);                            // 14
    w.print_num(s.lim_rad);                            // 15
    w.print_num(s.lim_len);                            // 16
    w.print_num(s.isom_tol);                           // 17
    w.print_int(s.isom_mode_run);                      // 18
    w.print_int(s.hide_ext_off);                       // 19
    w.print_int(s.file_io_std);                        // 20
    w.print_int(s.out_layer_no);                       // 21
    w.print_text_item(s.out_layer);                    // 22
    w.print_int(s.out_scale_no);                       // 23
    w.print_num(s.out_scale_mul);                      // 24
    w.print_single(s.pl_width_val);                    // 25
    w.print_int(s.pline_all);                          // 26
    w.print_single(p.link.form1_top);                  // 27
    w.print_single(p.link.form1_left);                 // 28
    w.print_text_item(p.xchg.dlg_dir);                 // 29
    w.print_int(c.off_chk);                            // 30
    w.print_int(c.poff_chk);                           // 31
    w.print_int(c.copy_chk);                           // 32
    w.print_int(c.proj_chk);                           // 33
    w.print_int(c.globe);                              // 34
    w.print_text_item(c.depth_b);                      // 35
    w.print_text_item(c.en_rad_size);                  // 36
    w.print_text_item(c.sui_ang_size);                 // 37
    w.print_text_item(c.op_size);                      // 38
    w.print_int(p.fig.cur_layer);                      // 39
    // The items after this keep their numbers only while dlayer holds exactly four entries.
    for (int v : c.dlayer) w.print_int(v);             // 40..43
    w.print_text_item(c.y_sl_ang);                     // 44
    w.print_text_item(c.z_sl_ang);                     // 45
    w.print_text_item(c.x_sl_ang);                     // 46
    w.print_int(p.mode.act_plane);                     // 47
    w.print_int(p.proj.fig_ang_no);                    // 48
    w.print_int(s.autopt_h);                           // 49
    w.print_int(s.autopt_w);                           // 50
    w.print_int(p.fig.cur_color);                      // 51
    w.print_int(c.WorkPlane_off);                      // 52
    w.print_int(c.OtherView_off);                      // 53
    w.print_int(s.cen_pt_size);                        // 54
    w.print_int(s.center_add);                         // 55
    w.print_num(p.pers.pers_rot);                      // 56
    w.print_num(p.pers.pers_dist);                     // 57
    w.print_num(p.pers.pers_side);                     // 58
    w.print_num(p.pers.pers_height);                   // 59
    w.print_num(p.pers.pers_view_ang);                 // 60
    w.print_num(p.pers.pers_target);                   // 61
    return w;
}

}  // namespace

std::string format_menu_defaults(const Program& p, const PalettePlace& palette, const MenuControls& c) {
    return menu_defaults_items(p, palette, c).text();
}

// The result is true when the save succeeds, and also when it fails while reporting a read fault;
// only a failure that leaves fault at none gives false.
bool write_menu_defaults(const fs::path& path, const Program& p, const PalettePlace& palette,
                         const MenuControls& controls, std::string* error) {
    text::ReadFault fault = text::ReadFault::none;
    return menu_defaults_items(p, palette, controls).save_settings(path, error, &fault) ||
           fault != text::ReadFault::none;
}

// ---- Reading ----

std::optional<MenuLines> MenuLines::read(const fs::path& path, text::ReadFault* fault) {
    std::string utf8;
    // A file that cannot be read or exceeds kSettingsFileMax gives no lines at all, and the reason
    // is left in fault for the caller.
    if (!text::read_text_file(path, utf8, nullptr, fault, text::kSettingsFileMax)) return std::nullopt;
    return from_text(utf8);
}

MenuLines MenuLines::from_text(std::string_view utf8) {
    MenuLines f;
    // Lines are stored from index 0; every accessor takes a 1-based line and subtracts one.
    f.lines_ = text::split_lines(utf8);
    return f;
}

std::optional<std::string> MenuLines::text(int line) const {
    // A line before 1 or after the last gives no value, so a short file reads as missing lines.
    if (line < 1 || line > count()) return std::nullopt;
    const std::string& l = lines_[static_cast<std::size_t>(line - 1)];
    if (l.empty()) return std::string();  // an empty line is an empty text
    // Otherwise the whole line is parsed as a text item by the item reader.
    return items::ItemReader::from_text(l).next_text_line();
}

std::optional<double> MenuLines::number(int line) const {
    if (line < 1 || line > count()) return std::nullopt;
    items::ItemReader r = items::ItemReader::from_text(lines_[static_cast<std::size_t>(line - 1)]);
    // Only the first number on the line is read; a line with no number gives none.
    const std::optional<double> v = r.next_number();
    if (!v) return std::nullopt;
    // At the digits the file is written with, as the boxes take a value; a
    // number those digits make too large for a double is none.
    const double written = vb::as_written(*v);
    if (!std::isfinite(written)) return std::nullopt;
    return written;
}

std::optional<float> MenuLines::single(int line) const {
    const std::optional<double> v = number(line);
    // Magnitudes above 3.4e38 are refused so the cast to float cannot overflow: for example, 1e39
    // gives no value rather than infinity.
    if (!v || std::fabs(*v) > 3.4e38) return std::nullopt;
    return static_cast<float>(*v);
}

std::optional<std::int16_t> MenuLines::int16(int line) const {
    const std::optional<double> v = number(line);
    std::int16_t out;
    // A value that vb::cint cannot fit into 16 bits makes the line read as missing.
    if (!v || !vb::cint(*v, out)) return std::nullopt;
    return out;
}

std::optional<std::int32_t> MenuLines::int32(int line) const {
    const std::optional<double> v = number(line);
    std::int32_t out;
    // The same holds for 32 bits through vb::clng.
    if (!v || !vb::clng(*v, out)) return std::nullopt;
    return out;
}

namespace {

template <class T, class V>
void take(T& target, const std::optional<V>& v) {
    // An absent value leaves target untouched; a present one is cast without any range check.
    if (v) target = static_cast<T>(*v);
}

// A value outside the range its dialog allows is no value the program
// wrote: the line counts as missing and the value keeps what it has (at
// start-up its default).
template <class T, class V>
void take_in_range(T& target, const std::optional<V>& v, double lo, double hi) {
    // Both bounds are inclusive: with 0..5, a 5 is taken and a 6 is not.
    if (v && *v >= lo && *v <= hi) target = static_cast<T>(*v);
}

// A value in the range its box takes.
template <class T, class V>
void take_in_range(T& target, const std::optional<V>& v, const ValueRange& range) {
    if (v && range.contains(*v)) target = static_cast<T>(*v);
}

}  // namespace

// Gives the settings held in the menu file (the palette's place aside) their built-in defaults,
// plus isom_mode and circle_dia, which the file does not hold.
void set_menu_default_values(Program& p) {
    MenuSettings& s = p.settings;
    s.org_ang_no = 0;
    p.axis.org_ang_x = kDefaultAxisAngle;
    p.axis.org_ang_y = kDefaultAxisAngle;
    s.cir_div = 36;
    s.dev_tyuu_num = 36;
    s.snap_tol = 0.001;
    s.arc_dev_on = 1;
    s.arc_dev_num = 12;
    s.lim_ang = 45.0;
    s.lim_rad = 100.0;
    s.lim_len = 10.0;
    s.isom_tol = 0.001;
    s.isom_mode_run = 0;
    s.hide_ext_off = 0;
    s.file_io_std = 0;
    s.out_layer_no = 0;
    s.out_layer.assign(1, '0');  // = "0" here trips a false -Wrestrict in GCC 12
    s.out_scale_no = 0;
    s.out_scale_mul = 1.0;
    s.pl_width_val = 0.5f;
    s.pline_all = 0;
    p.link.form1_top = 720.0f;
    p.link.form1_left = 0.0f;
    p.xchg.dlg_dir.clear();
    p.proj.op_depth = 50.0;
    p.fig.cur_layer = 0;
    p.mode.act_plane = 1;
    p.proj.fig_ang_no = 1;
    s.autopt_h = 0;
    s.autopt_w = 0;
    p.fig.cur_color = 15;
    s.cen_pt_size = 0;
    s.center_add = 0;
    const std::array<double*, 6> values = p.pers.stored_values();
    // The six stored perspective values take kPersDefaults in the order stored_values lists them.
    for (std::size_t k = 0; k < 6; ++k) *values[k] = kPersDefaults[k];
    // Besides the file's own values.
    p.pers.pers_rot_r = deg2rad(p.pers.pers_rot);
    p.pers.pers_view_ang_r = deg2rad(p.pers.pers_view_ang);
    s.isom_mode = 0;
    p.mode.circle_dia = 10.0;
}

// Applies one numbered line and returns whether the switch knows that line; an unknown line
// returns false and changes nothing. A known line that is absent or out of range still returns
// true and keeps the old value.
bool apply_setting_line(Program& p, const MenuLines& f, int line) {
    MenuSettings& s = p.settings;
    switch (line) {
    case 6: take_in_range(s.org_ang_no, f.int16(line), 0, 5); return true;
    case 7: take(p.axis.org_ang_x, f.number(line)); return true;
    case 8:
        // The two axis angles are checked as a pair, as the dialog's OK does.
        take(p.axis.org_ang_y, f.number(line));
        if (!axis_angles_valid(p.axis.org_ang_x, p.axis.org_ang_y)) {
            p.axis.org_ang_x = kDefaultAxisAngle;
            p.axis.org_ang_y = kDefaultAxisAngle;
        }
        return true;
    case 9: take_in_range(s.cir_div, f.number(line), ranges::kChords); return true;
    case 10: take_in_range(s.dev_tyuu_num, f.number(line), ranges::kChords); return true;
    case 11: take_in_range(s.snap_tol, f.number(line), ranges::kTolerance); return true;
    case 12: take_in_range(s.arc_dev_on, f.int16(line), 0, 1); return true;
    case 13: take_in_range(s.arc_dev_num, f.number(line), ranges::kArcChords); return true;
    case 14:
        // The dialog checks the centre angle only while the rule is on.
        if (s.arc_dev_on == 1)
            take_in_range(s.lim_ang, f.number(line), ranges::kArcAngle);
        else
            take(s.lim_ang, f.number(line));
        return true;
    case 15: take_in_range(s.lim_rad, f.number(line), ranges::kArcSize); return true;
    case 16: take_in_range(s.lim_len, f.number(line), ranges::kArcSize); return true;
    case 17: take_in_range(s.isom_tol, f.number(line), ranges::kTolerance); return true;
    case 18: take_in_range(s.isom_mode_run, f.int16(line), 0, 2); return true;
    case 19: take_in_range(s.hide_ext_off, f.int16(line), 0, 1); return true;
    case 20: take_in_range(s.file_io_std, f.int16(line), 0, 1); return true;
    case 21: take_in_range(s.out_layer_no, f.int16(line), 0, 8); return true;
    case 22:
        // The output refuses an empty layer name: such a line counts as missing.
        if (const std::optional<std::string> t = f.text(line); t && !t->empty()) s.out_layer = *t;
        return true;
    case 23: take_in_range(s.out_scale_no, f.int16(line), 0, 3); return true;
    case 24: take_in_range(s.out_scale_mul, f.number(line), ranges::kOutScaleMul); return true;
    case 25: take_in_range(s.pl_width_val, f.single(line), ranges::kPolylineWidth); return true;
    case 26: take_in_range(s.pline_all, f.int16(line), 0, 1); return true;
    case 29:
        // A NUL names no folder. An empty line, written for a folder the file
        // cannot hold, leaves that folder for the rest of the run.
        if (const std::optional<std::string> t = f.text(line);
            t && t->find('\0') == std::string::npos && (!t->empty() || items::storable(p.xchg.dlg_dir)))
            p.xchg.dlg_dir = *t;
        return true;
    case 39: take_in_range(p.fig.cur_layer, f.int16(line), 0, kLayers - 1); return true;
    case 47: take_in_range(p.mode.act_plane, f.int16(line), 1, 3); return true;
    case 48: take_in_range(p.proj.fig_ang_no, f.int16(line), 1, 4); return true;
    // Both auto-place sizes are read as 32-bit integers and capped at the window-place limit.
    case 49: take_in_range(s.autopt_h, f.int32(line), 0, forms::kPlaceLimitTwips); return true;
    case 50: take_in_range(s.autopt_w, f.int32(line), 0, forms::kPlaceLimitTwips); return true;
    case 51: take_in_range(p.fig.cur_color, f.int16(line), 0, 15); return true;
    case 54: take_in_range(s.cen_pt_size, f.int16(line), 0, 2); return true;
    case 55: take_in_range(s.center_add, f.int16(line), 0, 2); return true;
    default: return false;
    }
}

std::optional<float> MenuLines::place(int line, bool size) const {
    const std::optional<float> v = single(line);
    // Positions may go down to minus the limit; with size set the lower bound is 0. So a width of
    // -10 gives no value, while a left of -10 is taken.
    if (!v || *v > forms::kPlaceLimitTwips || *v < (size ? 0.0 : -forms::kPlaceLimitTwips)) return std::nullopt;
    return v;
}

std::optional<int> MenuLines::tick(int line) const {
    const std::optional<std::int16_t> v = int16(line);
    // A check box state: only 0 or 1 is accepted.
    if (!v || *v < 0 || *v > 1) return std::nullopt;
    return *v;
}

std::optional<double> MenuLines::in_range(int line, const ValueRange& range) const {
    const std::optional<double> v = number(line);
    if (!v || !range.contains(*v)) return std::nullopt;
    return v;
}

std::optional<std::string> MenuLines::field(int line, const ValueRange& range) const {
    const std::optional<std::string> t = text(line);
    // The line must be a text whose written number lies in range. The text itself is returned, not
    // the number, so the box gets the characters as stored.
    const std::optional<double> v = t ? vb::written_number(*t) : std::nullopt;
    if (!v || !range.contains(*v)) return std::nullopt;
    return t;
}

void read_menu_defaults_at_start(Program& p, const MenuLines& f, PalettePlace& palette) {
    take(palette.left, f.place(2));
    take(palette.top, f.place(3));
    take(palette.width, f.place(4, true));
    take(palette.height, f.place(5, true));
    for (int line = 6; line <= 55; ++line) apply_setting_line(p, f, line);
    p.settings.isom_mode = p.settings.isom_mode_run;
    // Lines 30..37, 40..46, 52 and 53 belong to the window's controls: the
    // window's load resets them, so the start-up passes them over.
    take(p.proj.op_depth, f.in_range(38, ranges::kExtrudeDepth));
    const std::array<double*, 6> values = p.pers.stored_values();
    for (std::size_t k = 0; k < 6; ++k)
        if (const std::optional<double> v = f.number(56 + static_cast<int>(k)); v && pers_value_ok(k, *v)) *values[k] = *v;
    // Recomputed after the loop so the radian copies match whichever degree values ended up in
    // place.
    p.pers.pers_rot_r = deg2rad(p.pers.pers_rot);
    p.pers.pers_view_ang_r = deg2rad(p.pers.pers_view_ang);
    take(p.link.form1_left, f.place(28));
    take(p.link.form1_top, f.place(27));
}

// ---- Lumarex.ini ----

std::optional<std::int16_t> read_general_int16(const fs::path& ini, std::string_view key,
                                                std::string_view default_text, int lowest) {
    // An absent key yields default_text, which then goes through the same checks as a stored
    // value.
    const std::string text = profile::get_string(ini, kGeneral, key, default_text);
    std::int16_t out;
    // Empty, non-numeric or beyond-16-bit text gives no value, and the caller keeps its setting.
    if (text.empty() || !vb::is_numeric(text) || !vb::cint(vb::val(text), out)) return std::nullopt;
    // Below lowest, the default text's value is used instead: for SearchMax, "-3" becomes 500.
    if (out < lowest) return static_cast<std::int16_t>(vb::val(default_text));
    return out;
}

text::ReadFault read_ini_general(Program& p) {
    const fs::path ini = lumarex_ini_path(p);
    std::string content;
    text::ReadFault fault = text::ReadFault::none;
    // The file is read only to learn whether it can be read; its content is not used here.
    text::read_text_file(ini, content, nullptr, &fault, text::kSettingsFileMax);
    if (fault != text::ReadFault::none) return fault;  // the defaults stay
    take(p.settings.search_max, read_general_int16(ini, "SearchMax", "500", 0));
    // A SearchMax above kSearchMaxLimit is cut down to it after reading.
    if (p.settings.search_max > kSearchMaxLimit) p.settings.search_max = kSearchMaxLimit;
    take(p.settings.mouse_icon, read_general_int16(ini, "MouseICON", "0"));
    return fault;
}

void tell_unreadable_settings(forms::Prompter& ui, const fs::path& path, text::ReadFault fault) {
    // A missing file gives no message; every other fault does.
    if (fault == text::ReadFault::none || fault == text::ReadFault::missing) return;
    ui.msg_box(text::unreadable_file_message(path, fault), forms::MsgButtons::Ok, forms::MsgIcon::Exclamation);
}

// Returns true without writing when the ini cannot be read or is read-only, so false comes only
// from a failed profile write.
bool write_form_size(const Program& p, int width, int height, std::string* error) {
    const fs::path ini = lumarex_ini_path(p);
    std::string content;
    text::ReadFault fault = text::ReadFault::none;
    // Only a read failure other than a missing file stops the write; a missing file goes on to the
    // writes.
    if (!text::read_text_file(ini, content, nullptr, &fault, text::kSettingsFileMax) &&
        fault != text::ReadFault::missing)
        return true;
    if (text::read_only_file(ini)) return true;  // kept, as told at the start
    // Formheight is written only when Formwidth succeeded; either failure gives false.
    return profile::write_string(ini, kGeneral, "Formwidth", std::to_string(width), error) &&
           profile::write_string(ini, kGeneral, "Formheight", std::to_string(height), error);
}

}  // namespace lmx
