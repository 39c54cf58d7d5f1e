// Fuzzes the drawing program's settings readers: CADLINK.INI, LUMAREX6.MNU,
// Lumarex.ini and LMX_Ill.INI. The first byte picks the file. What a reader
// takes, written again and read back, settles after one round.
#include <memory>

#include "fuzz_util.h"
#include "main_program/cad_exchange/config_dlg.h"
#include "main_program/main_window/menu_defaults.h"
#include "main_program/main_window/startup.h"

using namespace lmx;

namespace {

void cadlink(std::string_view text) {
    LinkState a;
    if (!read_cadlink_cache(fuzz::as_file(text, "CADLINK.INI"), a)) return;
    fuzz::check(a.cadlink_row_cnt >= 0 && a.cadlink_row_cnt <= kCadLinkCacheRows, "at most 100 rows cached");
    LinkState rec;
    (void)read_cadlink_record(fuzz::scratch() / "CADLINK.INI", rec);
    const auto again = fuzz::scratch() / "again.ini";
    if (!write_cadlink(again, a)) return;
    LinkState b;
    fuzz::check(read_cadlink_cache(again, b), "a written CADLINK.INI reads back");
    fuzz::check(b.cadlink_sel == a.cadlink_sel && b.cadlink_row_cnt == a.cadlink_row_cnt &&
                    b.cadlink_rows == a.cadlink_rows && b.cadlink_rows_beyond == a.cadlink_rows_beyond,
                "CADLINK.INI rows kept");
}

void menu_defaults(std::string_view text) {
    static auto p = std::make_unique<Program>();
    set_menu_default_values(*p);
    PalettePlace place;
    read_menu_defaults_at_start(*p, MenuLines::from_text(text), place);
    const MenuControls controls;
    const std::string once = format_menu_defaults(*p, place, controls);
    read_menu_defaults_at_start(*p, MenuLines::from_text(once), place);
    fuzz::check(format_menu_defaults(*p, place, controls) == once, "LUMAREX6.MNU settles after one round");
}

void lumarex_ini(std::string_view text) {
    static auto p = std::make_unique<Program>();
    p->link.work_dir = fuzz::scratch().string() + "/";
    fuzz::as_file(text, lumarex_ini_path(*p).filename().string());
    read_ini_general(*p);
}

void illust_ini(std::string_view text) {
    const IllustList a = read_illust_list(fuzz::as_file(text, "LMX_Ill.ini"));
    fuzz::check(a.illust_cnt >= 0 && a.illust_cnt < kIllustRows, "at most 10 modules");
    for (int row = 1; row <= a.illust_cnt; ++row)
        if (!fuzz::storable(a.illust_names[row]) || !fuzz::storable(a.illust_exes[row])) return;
    const auto again = fuzz::scratch() / "again_ill.ini";
    if (!write_illust_list(again, a, a.position)) return;
    const IllustList b = read_illust_list(again);
    fuzz::check(b.illust_cnt == a.illust_cnt && b.illust_names == a.illust_names && b.illust_exes == a.illust_exes,
                "LMX_Ill.ini modules kept");
}

}  // namespace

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
