// The CAD-link parameter file LMX_PARA.DAT of the work folder: the requests
// the main program writes for a link module (or the drawing utility) and the
// answer it reads back.
//
// Request: the request word as a Print item, then its argument lines:
//   GET_ELEM_POINT, GET_ELEM, GET_ELEM_SI, GET_POINT, GET_DIST   (none)
//   DXFIN   the target layer name, written unchanged
//   UTL     the X and the Y axis angle in degrees
// Answer, written by the link module over the request:
//   COMPLETE                      plain
//   COMPLETE / POINT / "x,y,z"    point (a Write item)
//   COMPLETE / DISTANCE / d       distance
//   ERROR / code [/ cause]        failure (a negative code); a -1 says on
//                                 its third line what the link module met,
//                                 a -3 that the CAD did not answer,
//                                 an insertion stopped part way (-11) how
//                                 many figures the CAD drew before, one
//                                 inserted and not moved (-14) why
//
// Every writer replaces the whole file through a temporary name, so a reader
// never sees half a request or half an answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lmx {

inline constexpr std::string_view kLinkParaFile = "LMX_PARA.DAT";
// The largest parameter file read: three lines, a request word, a layer name
// or a point text.
inline constexpr std::uintmax_t kLinkParaMax = std::uintmax_t{1} << 16;

// Request words.
inline constexpr std::string_view kReqElemPoint = "GET_ELEM_POINT";
inline constexpr std::string_view kReqElem = "GET_ELEM";
inline constexpr std::string_view kReqElemSi = "GET_ELEM_SI";
inline constexpr std::string_view kReqPoint = "GET_POINT";
inline constexpr std::string_view kReqDist = "GET_DIST";
inline constexpr std::string_view kReqDxfin = "DXFIN";
inline constexpr std::string_view kReqUtl = "UTL";

// Answer words.
inline constexpr std::string_view kAnsComplete = "COMPLETE";
inline constexpr std::string_view kAnsError = "ERROR";
// The code of an "ERROR" answer that both the user's cancel in the CAD
// program and several failures give: its cause follows on the next line.
// A reader of three items takes the cause as the value; an answer without
// one (an older link module's) may be either.
inline constexpr std::string_view kAnsNotDone = "-1";
inline constexpr std::string_view kCauseCancelled = "CANCELLED";              // the user cancelled
inline constexpr std::string_view kCauseUnknownCommand = "UNKNOWN_COMMAND";   // the CAD knew no command typed
inline constexpr std::string_view kCauseLayerRefused = "LAYER_REFUSED";       // the layer name cannot be typed
inline constexpr std::string_view kCauseNoWindow = "NO_WINDOW";               // no window of the CAD
inline constexpr std::string_view kCauseNothingSelected = "NOTHING_SELECTED"; // no figure selected or touched
inline constexpr std::string_view kCauseNothingTaken = "NOTHING_TAKEN";       // none of the figures is of a kind taken
// The CAD took what was typed as input of another command (the user's own):
// it refused an entry as a command it does not know.
inline constexpr std::string_view kCauseOtherCommand = "OTHER_COMMAND";
// After a time-out (-3), or a drawing not moved (-14): the CAD, still there,
// answered nothing for the link program's bound (busy or hung).
inline constexpr std::string_view kCauseNotAnswering = "NOT_ANSWERING";
inline constexpr std::string_view kAnsTimedOut = "-3";
// The code of an insertion that failed while adding the figures; a third
// line, when there is one, is the number of figures added before.
inline constexpr std::string_view kAnsInsertStopped = "-11";
// The code of an insertion the CAD took whole at the origin and did not
// move; a third line, when there is one, is the cause, as for a -1.
inline constexpr std::string_view kAnsInsertedNotMoved = "-14";
inline constexpr std::string_view kAnsPoint = "POINT";
inline constexpr std::string_view kAnsDistance = "DISTANCE";

// The longest a link program waits by itself in one step of a request: the
// insertion's wait for the layer command's echo (600 s). A pick step
// without progress (300 s) and a CAD that stays silent (120 s) end sooner.
// Each link program checks its own bounds against it.
inline constexpr std::int64_t kLinkOwnWaitMs = 600000;

// work_dir & "LMX_PARA.DAT": an existing file of that name in any letter
// case, else the name as given.
std::filesystem::path link_para_file(const std::string& work_dir);

// The main program's side.

// Writes a request without arguments (GET_ELEM_POINT ... GET_DIST).
bool write_link_request(const std::string& work_dir, std::string_view word, std::string* error = nullptr);
// DXFIN with the layer name as its own line, unchanged: a reader takes it
// back as an Input item, so "A,B" arrives as "A".
bool write_dxfin_request(const std::string& work_dir, std::string_view layer, std::string* error = nullptr);
// UTL with the two axis angles as Print items.
bool write_utl_request(const std::string& work_dir, double ang_x, double ang_y, std::string* error = nullptr);

// The first three Input items of the file: status, kind (not used) and
// value. A missing, unreadable or empty file gives an empty status; items
// past the end of the file are empty, so "COMPLETE" alone has an empty value.
// `lines` counts the items there (0 to 3); `ended` says every line of the
// file is ended. A file past kLinkParaMax is never ended; its items are those
// of its first kLinkParaMax bytes. A garbled file (a NUL byte, bytes that are
// no CP932 text) is never ended either; its items are read from what can be
// decoded, for the message that tells it.
struct LinkAnswer {
    std::string status;
    std::string kind;
    std::string value;
    int lines = 0;
    bool ended = false;
    bool too_long = false;
    bool garbled = false;
};
LinkAnswer read_link_answer(const std::string& work_dir);

// Whether the answer `a` is whole for the request `word`: every line ended,
// and every line the request needs there. A "COMPLETE" needs its kind and
// value for a point or a distance request, and its value for a kind that
// carries one; an "ERROR" needs its code. The third line an "ERROR" -1, -3
// or -14 (its cause) or -11 (its count) may leave out is waited for while its
// writer runs; once the writer has ended, the answer is what it wrote. An answer
// written a line at a time is so never taken before its last line.
bool answer_whole(const LinkAnswer& a, std::string_view word, bool writer_ended);

// The link module's side.

// A link module's own folder as the work folder it shares with the main
// program: the program folder with one trailing "/".
std::string link_dir_of(const std::filesystem::path& program_dir);

// The request as a link module reads it: item 1, the request word, and for
// DXFIN item 2, the layer name. nullopt when the file cannot be read.
struct LinkRequest {
    std::string word;
    std::string layer;
};
std::optional<LinkRequest> read_link_request(const std::string& work_dir);

// Answers of a link module, each replacing the whole file. False when it
// could not be written.
bool write_complete_answer(const std::string& work_dir);
// The point text (x,y,z) as one Write item, so it arrives in double quotes.
bool write_point_answer(const std::string& work_dir, std::string_view point);
bool write_distance_answer(const std::string& work_dir, double distance);
// The cause, when given, as a third line.
bool write_error_answer(const std::string& work_dir, std::int16_t code, std::string_view cause = {});

// Why the CAD program cannot be told a path of the work folder: the first
// character it cannot receive (one the exchange's code page lacks, a double
// quote, a control character), named in the words the messages use; empty
// when it can.
std::string cad_path_fault(std::string_view path);
// A file of the work folder as it is typed into the CAD program: in double
// quotes when the path holds a blank (a blank would end the input there);
// nullopt when the path cannot be typed at all (cad_path_fault).
std::optional<std::string> typed_path(const std::string& dir, std::string_view name);
// What a request that failed on such a work folder says.
inline constexpr const char* kWorkDirNotForCadMsg = "作業フォルダをCADプログラムに渡せないため、処理できませんでした：";

// A layer name that may be typed at the CAD's layer prompt as it is: not
// empty, no blank or control character, none of the characters AutoCAD does
// not allow in layer names (< > / \ " : ; ? * | = , and the back quote), and
// not beginning with "(" or "!" (evaluated as an expression) or "'" (starts a
// transparent command). Other characters, Japanese ones among them, pass.
bool cad_layer_name_ok(std::string_view name);

// Splits a point text x,y,z at its commas; each part is converted by its
// leading number, a missing part gives 0 and text after a third comma is
// ignored. The coordinates are set in order; a part whose number does not
// fit a double stops there (false), leaving it and the later ones as they
// were.
bool split_xyz(std::string_view text, double& x, double& y, double& z);

}  // namespace lmx
