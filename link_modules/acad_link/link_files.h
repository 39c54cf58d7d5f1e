// What Orrick shares with the main program and with AutoCAD: the files of the
// link folder and the result codes. The parameter file's requests and answers
// are those of main_program/cad_exchange/link_params.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link_modules/acad_driver/acad_driver.h"
#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"

namespace lmx::orrick {

inline constexpr std::string_view kAcadDrawDxf = "ACADDRAW.dxf";

// Results of the connect step and the commands; a negative one is written
// after "ERROR".
enum Result : std::int16_t {
  kDone = 0,
  kCancelled = -1,     // cancelled in AutoCAD, command unknown to it, an entry taken by a command
                       // of the user's, layer refused or not typable
  kNoAcad = -2,        // no AutoCAD found, or it went away (its windows ended)
  kTimedOut = -3,      // no progress for too long, or AutoCAD not answering (acad::kSilenceMs)
  kNoTempOut = -7,     // DXFIN without tempout.dxf
  kInsertFailed = -8,  // run-time failure while inserting
  kConnectFailed = -9, // run-time failure while connecting
  kFileFailed = -12,   // a file of the link folder could not be read, removed or written,
                       // or the folder cannot be typed into AutoCAD
  kBadTempOut = -13,   // DXFIN with a tempout.dxf that is empty or has no entity section
  kInsertedNotMoved = -14,  // DXFIN: AutoCAD may hold the drawing at 0,0 (the command that
                            // inserts was typed) and did not take the MOVE that places it
};

// A command line that first cancels whatever command AutoCAD is running.
inline std::string esc_esc(std::string_view line) { return "\x1b\x1b" + std::string(line); }

// FILEDIA as a request left it: off from the line that set it 0 until the
// line that sets it 1 again. A request that ends in between without
// AutoCAD's answer gives it back: what AutoCAD runs cancelled, then FILEDIA
// 1 (an AutoCAD not answering takes it once it answers again).
class FileDialogs {
 public:
  bool off() const { return off_; }
  void turned_off() { off_ = true; }
  // AutoCAD answered the line that set it 1.
  void turned_on() { off_ = false; }
  // Types "_filedia 1" as the next command of AutoCAD's (its own command
  // ended), when a line of the request set it 0.
  void set_back(acad::AcadDriver& drv);
  // Types it after ESC ESC, when a line of the request set it 0.
  void give_back(acad::AcadDriver& drv);

 private:
  bool off_ = false;
};

// The running link: the driver, the link folder (ending with "/") and what
// a command met when it ended with kCancelled (a cause word of the
// parameter file).
struct Link {
  acad::AcadDriver& drv;
  std::string link_dir;
  std::string_view cause = {};

  void not_done(std::int16_t& result, std::string_view why) {
    cause = why;
    result = kCancelled;
  }
};

// The link folder's files are removed with lmx::remove_link_files and typed
// into AutoCAD as lmx::typed_path gives them.

}  // namespace lmx::orrick
