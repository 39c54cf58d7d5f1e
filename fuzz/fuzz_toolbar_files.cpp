// Fuzzes the toolbar's readers: the sketch export (a DXF of lines) and
// BALLOON.MNU. The first byte picks the file.
#include <cmath>

#include "fuzz_util.h"
#include "main_program/projection/figure_tables.h"
#include "platform/forms/types.h"
#include "platform/vbfmt.h"
#include "toolbar/draxel_cmd.h"

using namespace lmx::draxel;

namespace {

// The table is static, so it is not made anew for each input; the count must be between 0 and
// kSegMax after every read.
void sketch(std::string_view text) {
    static SegTable seg;
    read_seg_dxf(fuzz::as_file(text, "sketch.dxf"), seg);
    fuzz::check(seg.count >= 0 && seg.count <= kSegMax, "segment count in range");
}

void balloon(std::string_view text) {
    // read_balloon_mnu takes the folder with a trailing slash and reads BALLOON.MNU from it, the
    // name as_file writes the input under.
    const std::string dir = fuzz::scratch().string() + "/";
    fuzz::as_file(text, "BALLOON.MNU");
    BalloonSettings a;
    if (!read_balloon_mnu(dir, a)) return;
    const double twips = lmx::forms::kPlaceLimitTwips;
    fuzz::check(std::fabs(a.left) <= twips && std::fabs(a.top) <= twips, "BALLOON.MNU place on a screen");
    // A size text that is not numeric passes; a numeric one must give a value drawing_value_ok
    // accepts.
    for (const std::string* t : {&a.height, &a.diameter, &a.arrow_len, &a.arrow_ang, &a.scale, &a.draft_len})
        fuzz::check(!lmx::vb::is_numeric(*t) || lmx::drawing_value_ok(lmx::vb::val(*t)), "BALLOON.MNU sizes within a drawing's bound");
    for (int tick : {a.inc, a.no_arrow, a.no_circle, a.draft_true}) fuzz::check(tick >= 0 && tick <= 2, "BALLOON.MNU ticks");
    // A text with a double quote cannot be written in the quoted form, so such settings skip the
    // round trip.
    for (const std::string* t : {&a.text, &a.height, &a.diameter, &a.arrow_len, &a.arrow_ang, &a.scale})
        if (!fuzz::storable(*t)) return;
    // A folder of its own, so the written file does not replace the input's BALLOON.MNU before it
    // is read back.
    const auto again = fuzz::scratch() / "again";
    std::filesystem::create_directories(again);
    if (!write_balloon_mnu(again.string() + "/", a)) return;
    BalloonSettings b;
    fuzz::check(read_balloon_mnu(again.string() + "/", b), "a written BALLOON.MNU reads back");
    // Only these six texts are compared after the round trip.
    fuzz::check(b.text == a.text && b.height == a.height && b.diameter == a.diameter && b.arrow_len == a.arrow_len &&
                    b.arrow_ang == a.arrow_ang && b.scale == a.scale,
                "BALLOON.MNU texts kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    // The first byte picks the reader by its parity and is not part of the file; an empty input
    // does nothing.
    if (data[0] % 2 == 0)
        sketch(text);
    else
        balloon(text);
    return 0;
}
