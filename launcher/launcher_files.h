// The launcher's values and files: the CAD list of CADLINK.INI (read and
// written by the drawing program's own reader and writer), the window
// settings LMX6.MNU, the update schedule UPDATE.INI, version.txt for the
// live-update program, the UTL request of LMX_PARA.DAT, the files copied
// into a per-user work folder, and the per-user folder rule.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main_program/projection/mode_state.h"
#include "platform/text.h"

namespace lmx::launcher {

inline constexpr const char* kMenuFile = "LMX6.MNU";
inline constexpr const char* kUpdateFile = "UPDATE.INI";
inline constexpr const char* kVersionFile = "version.txt";
inline constexpr const char* kParaFile = "LMX_PARA.DAT";
inline constexpr const char* kMainProgram = "LUMAREX6.EXE";
inline constexpr const char* kUpdateProgram = "Tovey.exe";

// The launcher's own version (major.minor.revision).
inline constexpr int kVersionMajor = 6;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 3;

// Program-wide values of the launcher, settled at start-up.
struct LauncherState {
    std::string app_dir;   // program folder, trailing separator
    std::string work_dir;  // work folder, trailing separator
    std::int16_t work_redirect = 0;  // -1: per-user work folder
    std::int16_t vista_flag = 0;     // -1: system version 6 with the program on drive C:
    std::int16_t ext_assoc_on = 1;   // 1: keep the .lx6 association
    std::int16_t auto_update_on = 0;
    std::int16_t update_interval_no = 0;  // 0..5
    std::chrono::sys_days update_last{};
    std::string version_text;  // set by the version dialog
};

// ---- CADLINK.INI ----

struct CadRow {
    std::string name;      // display name
    std::string link_exe;  // link module, started by the drawing program
    std::string cad_bmp;   // CAD-output bitmap of the drawing program
    std::string utl_exe;   // drawing utility, started from the work folder
    std::string utl_bmp;   // utility bitmap
};

inline constexpr int kCadRows = 100;
inline constexpr int kUpdateIntervalMax = 5;

// The CAD list: the file as the drawing program caches it (the selected
// number and the row texts, rows past the 100th kept for the rewrite) and
// the five fields of rows 1..cad_cnt().
struct CadList {
    LinkState file;
    std::array<CadRow, kCadRows + 1> rows{};

    std::int16_t cad_cnt() const { return file.cadlink_row_cnt; }
    std::int16_t cad_sel() const { return file.cadlink_sel; }
    void set_cad_sel(std::int16_t n) { file.cadlink_sel = n; }
    const CadRow& row(int n) const { return rows.at(static_cast<std::size_t>(n)); }
};

// Replaces the list by the file's; false (list emptied) when it cannot be
// read, with the reason in `fault`. The writers of the three settings files
// below never replace a file that exists and cannot be read.
bool read_cad_list(const std::filesystem::path& path, CadList& list, text::ReadFault* fault = nullptr);
bool write_cad_list(const std::filesystem::path& path, const CadList& list, std::string* error = nullptr);

// ---- LMX6.MNU ----

struct MenuSettings {
    float left = 0;  // twips
    float top = 0;
    int chk_end = 0;
    int ext_assoc_on = 1;
    int chk_icon_menu = 0;
};

// Reads the values the file holds over `s`, in order, stopping at its end
// (missing trailing lines keep what `s` held). False when it cannot be read.
bool read_menu_settings(const std::filesystem::path& path, MenuSettings& s, text::ReadFault* fault = nullptr);
bool write_menu_settings(const std::filesystem::path& path, const MenuSettings& s, std::string* error = nullptr,
                         text::ReadFault* fault = nullptr);

// ---- UPDATE.INI ----

struct UpdateSettings {
    std::int16_t auto_update_on = 0;
    std::int16_t update_interval_no = 0;
    std::chrono::sys_days update_last{};
};

// Days between update checks for an interval index (beyond 0..5 the nearest
// choice): index x 5, 0 taken as 1 and more than 20 as 30.
int update_interval_days(int index);
// Reads the file over `s`; a value that is missing or cannot be read keeps
// what `s` held, an interval index beyond 0..5 is the nearest choice. False
// when the file cannot be read.
bool read_update_settings(const std::filesystem::path& path, UpdateSettings& s, text::ReadFault* fault = nullptr);
bool write_update_settings(const std::filesystem::path& path, const UpdateSettings& s, std::string* error = nullptr);
// The short date form of the files: "2024/03/05".
std::string short_date(std::chrono::sys_days d);
// A date "y/m/d" (also with "-" or "."); nullopt when it is none.
std::optional<std::chrono::sys_days> parse_short_date(std::string_view text);

// ---- version.txt, LMX_PARA.DAT ----

inline constexpr const char* kSiteUrl = "https://www.tindrel.example/";
inline constexpr const char* kProductUrl = "https://www.tindrel.example/lumarex6/";
inline constexpr const char* kUpdateInfoUrl = "https://www.tindrel.example/lumarex6/update.txt";
inline constexpr const char* kSupportMail = "support@tindrel.example";

bool write_version_file(const std::filesystem::path& path, std::string* error = nullptr);
// The UTL request: "UTL", then the axis angles 30 and 30.
bool write_utl_request(const std::filesystem::path& path, std::string* error = nullptr);

// ---- Per-user work folder ----

// Files copied from the program folder into a per-user work folder, in order.
extern const std::array<const char*, 23> kCopyFiles;

// Copies every file of the table found in app_dir (names matched without
// regard to case, programs also without ".exe") into work_dir under its own
// name, replacing a copy there. Only files proc::file_trust takes are
// copied; each one passed over for that is named with why in `refused`.
// False with the reason at the first failure.
bool copy_program_files(const std::string& app_dir, const std::string& work_dir, std::string* error = nullptr,
                        std::vector<std::string>* refused = nullptr);

// The program folder is the root of a drive or of the file system.
bool is_root_folder(std::string_view app_dir);
// System version 6 with the work folder on drive C:.
bool vista_rule(int major_version, std::string_view work_dir);
// The per-user work folder made of the system's temporary-files path by the
// Windows rule: a trailing "TEMP" or "TMP" folder (any case) cut, then
// "Application Data" unless `vista`, then "LUMAREX6". Returns the folders
// to make, in order, each with its trailing separator (the path's own
// separator, "\" or "/").
std::vector<std::string> windows_user_folders(std::string temp_path, bool vista);

}  // namespace lmx::launcher
