// Fuzzes the perspective-settings log reader: every value it takes lies
// within a drawing's bound, and written again reads back the same.
#include <array>
#include <memory>

#include "fuzz_util.h"
#include "main_program/perspective/pers_log.h"
#include "main_program/program.h"

using namespace lmx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program is static, so stored values carry over from run to run.
    static auto prog = std::make_unique<Program>();
    PersState& s = prog->pers;
    const PersLogRead got = pers_log_read_file(fuzz::as_file(fuzz::as_text(data, size), "in.lxg").string(), s);
    const std::array<double*, 6> values = s.stored_values();
    // This check comes before the status test, so even a read that fails must leave all six values
    // in range.
    for (std::size_t k = 0; k < 6; ++k) fuzz::check(pers_value_ok(k, *values[k]), "values the dialog takes");
    if (got != PersLogRead::ok) return 0;

    const std::string path = (fuzz::scratch() / "again.lxg").string();
    fuzz::check(pers_log_write_file(path, s, "fuzz"), "log written");
    fuzz::check(pers_log_read_file(path, s) == PersLogRead::ok, "a written log reads back");
    // The summary is taken after the first read-back; a second write and read must give the same
    // summary.
    const std::string once = pers_log_summary(s);
    fuzz::check(pers_log_write_file(path, s, "fuzz"), "log written again");
    fuzz::check(pers_log_read_file(path, s) == PersLogRead::ok, "a log reads back twice");
    fuzz::check(pers_log_summary(s) == once, "a log settles after one round");
    return 0;
}
