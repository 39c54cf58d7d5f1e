// The toolbar's shared module: the isometric view of the axis angles, the
// small geometry library, the number texts of typed command lines, the sketch
// reader and the files of the link folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "main_program/cad_exchange/link_params.h"
#include "platform/text.h"

namespace lmx::draxel {

namespace fs = std::filesystem;

inline constexpr double kPi = 3.14159265358979;

inline constexpr std::string_view kBalloonFile = "BALLOON.MNU";

// ---- geometry ---------------------------------------------------------------

double to_deg(double x);
double to_rad(double x);
// atan(x / sqrt(1 - x^2)), radians; defined for -1 < x < 1.
double utl_asin(double x);
// Direction of (dx, dy) in degrees, -180 < angle <= 180; 0 for the zero
// vector. A |dx| below 1e-10 counts as 0.
double ang_deg(double dx, double dy);

// Intersection of the infinite lines A1A2 and B1B2: 0 none, 1 found, 2 found
// and x within the x ranges of both segments. Coordinates below 1e-8 in
// magnitude are set to 0 first, in the caller's variables too.
int utl_line_cross(double& x, double& y, double& ax1, double& ay1, double& ax2, double& ay2, double& bx1,
                   double& by1, double& bx2, double& by2);

// The view of the axis angles a (X axis) and b (Y axis), degrees.
struct View {
  double ang_a = 30, ang_b = 30;
  // D1..D5 (index 0 unused): bisectors D1, D2 and the paper directions of the
  // X (D3), Z (D4) and Y (D5) axes.
  std::array<double, 6> axis_ang{};
  double view_phi = 0, view_theta = 0;  // degrees
  // "0,0,0" and the unit points U1..U4 as "x,y,z".
  std::array<std::string, 5> ucs_pts;
};

// True when 0 < a, 0 < b and a + b < 90.
bool angles_valid(double a, double b);
View make_view(double a, double b);

// Direction in 0..180: below 0 add 360, then above 360 subtract 360, then
// above 180 subtract 180.
double normalise_dir(double deg);
// Normalises and snaps to D3, D4 or D5; the result is exactly one of them.
double axis_snap(double deg, const View& v);

// Unit vector of a direction in degrees.
struct Vec {
  double x = 0, y = 0;
};
Vec dir(double deg);

// ---- number texts of typed lines ------------------------------------------
// A value that is no finite number is never typed: each form below throws
// NotFinite for it, before the line that would hold it is typed.

struct NotFinite : std::domain_error {
  NotFinite() : std::domain_error("a value that is no finite number") {}
};

// Plain number form: ".25", "-3", "1E-05".
std::string num(double v);
// Pattern "#.######": "3.", ".25", ".".
std::string fmt_hash6(double v);
// Pattern "0.0#####": "3.0", "0.25", "0.0".
std::string fmt_zero6(double v);
// A point "x,y" in plain number form / in pattern "#.######" (a coordinate
// that rounds to zero as "0").
std::string pt(double x, double y);
std::string pt_hash6(double x, double y);

// ---- the sketch file -------------------------------------------------------

inline constexpr int kSegMax = 1000;

struct SegTable {
  int count = 0;
  std::array<double, kSegMax + 1> x1{}, y1{}, x2{}, y2{};
};

// Reads the LINE, POLYLINE and LWPOLYLINE objects of the ENTITIES section as
// segments into entries 1..count; the other entries keep their values. A
// missing file or one without "ENTITIES" gives 0 segments; segments past
// entry 1000 are passed over.
void read_seg_dxf(const fs::path& file, SegTable& seg);

// ---- the link folder -------------------------------------------------------
// Its files are found without regard to letter case (exchange_file of the
// main program's exchange files), removed with lmx::remove_link_files and
// typed into AutoCAD as lmx::typed_path gives them.

// The first input item of LMX_PARA.DAT ("" for an empty or unreadable file);
// nullopt when there is no such file.
std::optional<std::string> para_first_item(const std::string& dir);
// The two angles of a "UTL" request; nullopt when the file holds another
// word, or the angles are missing, not numbers or out of range.
std::optional<std::pair<double, double>> read_utl_angles(const std::string& dir);

// BALLOON.MNU: the window place and the controls' values, one a line.
struct BalloonSettings {
  double left = 0, top = 0;  // twips
  std::string text = "1";    // TxtM
  std::string height = "4", diameter = "8", arrow_len = "3", arrow_ang = "30", scale = "1";  // TxtH TxtR TxtL TxtA TxtBai
  int inc = 0, no_arrow = 0, no_circle = 0;  // ChkInc ChkArrow ChkMaru
  std::string draft_len = "100";              // TxtDL
  int draft_true = 0;                         // ChkDraftL
};

// Reads the file over `s`: each line that is there and holds a value of its
// kind replaces the value in `s`; the balloon text is its whole line. False
// when there is no file.
bool read_balloon_mnu(const std::string& dir, BalloonSettings& s, text::ReadFault* fault = nullptr);
// Never over a file that exists and cannot be read or that the user made
// read-only (`fault` tells which); `error` gets the reason of a failure.
bool write_balloon_mnu(const std::string& dir, const BalloonSettings& s, std::string* error = nullptr,
                       text::ReadFault* fault = nullptr);

}  // namespace lmx::draxel
