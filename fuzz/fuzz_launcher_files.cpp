// Fuzzes the launcher's readers: CADLINK.INI as the CAD list, LMX6.MNU and
// UPDATE.INI. The first byte picks the file. What a reader takes, written
// again, reads back the same.
#include <cmath>

#include "fuzz_util.h"
#include "launcher/launcher_files.h"
#include "platform/forms/types.h"

using namespace lmx::launcher;
using lmx::launcher::MenuSettings;

namespace {

// The two lists are static, so they are reused from run to run; the input goes to a file named
// CADLINK.INI, and a list the reader refuses ends the run without checks.
void cad_list(std::string_view text) {
    static CadList a, b;
    if (!read_cad_list(fuzz::as_file(text, "CADLINK.INI"), a)) return;
    // Only rows 1 up to the smaller of cad_cnt and kCadRows are looked at; if any of a row's five
    // texts fails fuzz::storable, the run stops before writing.
    for (int n = 1; n <= a.cad_cnt() && n <= kCadRows; ++n)
        for (const std::string* t : {&a.row(n).name, &a.row(n).link_exe, &a.row(n).cad_bmp, &a.row(n).utl_exe, &a.row(n).utl_bmp})
            if (!fuzz::storable(*t)) return;
    const auto again = fuzz::scratch() / "again.ini";
    // A write that fails ends the run quietly; one that succeeds must read back with the same
    // count, selection and five texts in every row looked at.
    if (!write_cad_list(again, a)) return;
    fuzz::check(read_cad_list(again, b), "a written CAD list reads back");
    fuzz::check(b.cad_cnt() == a.cad_cnt() && b.cad_sel() == a.cad_sel(), "CAD list counts kept");
    for (int n = 1; n <= a.cad_cnt() && n <= kCadRows; ++n)
        fuzz::check(b.row(n).name == a.row(n).name && b.row(n).link_exe == a.row(n).link_exe &&
                        b.row(n).cad_bmp == a.row(n).cad_bmp && b.row(n).utl_exe == a.row(n).utl_exe &&
                        b.row(n).utl_bmp == a.row(n).utl_bmp,
                    "CAD rows kept");
}

// Compares the five fields that menu_settings checks after its second round.
bool same(const MenuSettings& a, const MenuSettings& b) {
    return b.left == a.left && b.top == a.top && b.chk_end == a.chk_end && b.ext_assoc_on == a.ext_assoc_on &&
           b.chk_icon_menu == a.chk_icon_menu;
}

// The places are single-precision numbers printed with seven digits, so
// they settle after one round.
void menu_settings(std::string_view text) {
    MenuSettings a;
    if (!read_menu_settings(fuzz::as_file(text, "LMX6.MNU"), a)) return;
    const double twips = lmx::forms::kPlaceLimitTwips;
    // Places are bounded by kPlaceLimitTwips on either side of zero; a NaN place fails, since any
    // comparison with it is false.
    fuzz::check(std::fabs(a.left) <= twips && std::fabs(a.top) <= twips, "LMX6.MNU place on a screen");
    for (int tick : {a.chk_end, a.ext_assoc_on, a.chk_icon_menu})
        fuzz::check(tick == 0 || tick == 1, "LMX6.MNU ticks 0 or 1");
    const auto again = fuzz::scratch() / "again.mnu";
    // a itself is not compared after the round: only the second round, b to c, must leave the
    // values unchanged.
    if (!write_menu_settings(again, a)) return;
    MenuSettings b;
    fuzz::check(read_menu_settings(again, b), "a written LMX6.MNU reads back");
    fuzz::check(write_menu_settings(again, b), "LMX6.MNU written again");
    MenuSettings c;
    fuzz::check(read_menu_settings(again, c) && same(b, c), "LMX6.MNU settles after one round");
}

void update_settings(std::string_view text) {
    UpdateSettings a;
    if (!read_update_settings(fuzz::as_file(text, "UPDATE.INI"), a)) return;
    fuzz::check((a.auto_update_on == 0 || a.auto_update_on == 1) && a.update_interval_no >= 0 &&
                    a.update_interval_no <= kUpdateIntervalMax,
                "UPDATE.INI values in range");
    (void)update_interval_days(a.update_interval_no);
    const auto again = fuzz::scratch() / "again_upd.ini";
    if (!write_update_settings(again, a)) return;
    UpdateSettings b;
    fuzz::check(read_update_settings(again, b), "a written UPDATE.INI reads back");
    fuzz::check(b.auto_update_on == a.auto_update_on && b.update_interval_no == a.update_interval_no &&
                    b.update_last == a.update_last,
                "UPDATE.INI values kept");
}

}  // namespace

// An empty input returns before data[0] is read; the first byte modulo 3 picks the file, so 0x05
// gives 2 and UPDATE.INI.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: cad_list(text); break;
        case 1: menu_settings(text); break;
        default: update_settings(text); break;
    }
    return 0;
}
