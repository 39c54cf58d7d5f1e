#include "link_modules/acad_link/drawing_insert.h"

#include <exception>
#include <system_error>

#include "link_modules/acad_link/pick_commands.h"
#include "main_program/cad_exchange/dxf_groups.h"
#include "main_program/cad_exchange/dxf_writer.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace lmx::orrick {
namespace {

using acad::kCr;

bool layer_echo_seen(std::string_view t) {
  return text::u8_last(t, 10).find("_LAYER") != std::string::npos ||
         text::u8_last(t, 50).find("-LAYER") != std::string::npos;
}

// Versions that read the drawing with DXFIN and want the header in front.
bool reads_with_dxfin(std::string_view ver) { return ver == "R14" || ver == "LT"; }
bool wants_header(std::string_view ver) { return ver == "R14" || ver == "LT" || ver == "MEC"; }
bool inserts(std::string_view ver) {
  return ver == "2000" || ver == "LT2000" || ver == "MEC" || ver == "2007";
}

class Insertion {
 public:
  Insertion(Link& link, const std::string& layer, std::int16_t& result)
      : link_(link), layer_(layer), result_(result) {}

  void run() {
    result_ = 0;
    const auto tempout = exchange_file(link_.link_dir, kTempOutDxf);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tempout, ec)) return fail(kNoTempOut);
    std::string bytes;
    if (!text::read_bytes(tempout, bytes, nullptr, nullptr, kTempOutDxfMax)) return fail(kInsertFailed);
    if (!dxf::has_readable_entities(bytes)) return fail(kBadTempOut);
    // A name AutoCAD would end early, refuse, evaluate or run as a command
    // is never typed.
    if (!cad_layer_name_ok(layer_)) return not_done(kCauseLayerRefused);
    const auto drawing = typed_path(link_.link_dir, kAcadDrawDxf);
    if (!drawing) return fail(kFileFailed);

    type(esc_esc("-LAYER"));
    for (int cycle = 0;; ++cycle) {
      drv().acad_scan();
      if (drv().acad_count == 0 || drv().acad_silent()) return fail(kNoAcad);
      const std::string& t = drv().acad_cmdline;
      if (result_ == 0 && unknown_command_seen(t)) {
        if (!reads_with_dxfin(drv().acad_ver)) return not_done(kCauseUnknownCommand);
        type(esc_esc("_LAYER"));
        result_ = 1;
      }
      if (layer_echo_seen(t)) return insert(bytes, *drawing);
      if (cancel_seen(t)) return not_done(kCauseCancelled);
      if (cycle >= kLayerWaitLimit) return fail(kTimedOut);
      lmx::clock().sleep_ms(kLayerCycleMs);
    }
  }

 private:
  acad::AcadDriver& drv() { return link_.drv; }
  void type(std::string_view line) { drv().acad_send_line(drv().acad_hwnd, line); }
  void fail(Result code) { result_ = code; }
  void not_done(std::string_view cause) { link_.not_done(result_, cause); }

  void insert(const std::string& bytes, const std::string& drawing) {
    type("M " + layer_ + kCr);
    result_ = 2;

    // The version word as it stands now: a send that fell back to UTF-16
    // since the last scan has made it "2007".
    if (!text::write_bytes_atomic(exchange_file(link_.link_dir, kAcadDrawDxf),
                                  acaddraw_bytes(bytes, wants_header(drv().acad_ver))))
      return fail(kInsertFailed);

    type(esc_esc("Select all "));
    if (reads_with_dxfin(drv().acad_ver)) {
      type("_filedia 0 DXFIN " + drawing);
      type("filedia 1");
    } else if (inserts(drv().acad_ver)) {
      type("-INSERT *" + drawing + " " + kCr + "non 0,0 1 0");
    }
    lmx::clock().sleep_ms(kLayerCycleMs);
    type("MOVE ALL R P  non 0,0");
    if (!write_complete_answer(link_.link_dir)) fail(kInsertFailed);
  }

  Link& link_;
  const std::string& layer_;
  std::int16_t& result_;
};

}  // namespace

std::string acaddraw_bytes(std::string_view tempout, bool with_header) {
  std::string out;
  if (with_header) out = dxf::r12_header_section();
  // CP932 never has CR or LF inside a character, so the bytes split safely.
  for (const std::string& line : text::split_lines(tempout)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void acad_dxfin(Link& link, const std::string& dxfin_layer, std::int16_t& link_result) {
  try {
    Insertion(link, dxfin_layer, link_result).run();
  } catch (const std::exception&) {
    link_result = kInsertFailed;
  }
}

}  // namespace lmx::orrick
