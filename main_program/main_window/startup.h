// Start of the drawing program: the single-instance test, the program and
// work folders, the link settings CADLINK.INI with its work copy, and the
// drawing-data file named on the command line.
//
// CADLINK.INI: line 1 the selection number n (1-based), then one row per CAD
// program of five quoted texts separated by commas: display name, link
// program, bitmap of the CAD-output button, drawing-utility program, bitmap of
// the palette's utility buttons. Row n is the CAD of this run.
//
// Work folder on this system: the program folder when it is the user's own,
// nobody else can write it and its CADLINK.INI can be rewritten; otherwise a
// folder of the user's own (LUMAREX6 in the XDG data folder), which then
// keeps a work copy of CADLINK.INI whose chosen CAD (the user's choice in the
// launcher: the CAD its selected row names) wins and stays, with the program
// folder's rows. So users sharing a program folder never share settings or
// exchange files.
// LUMAREX_APP_DIR and LUMAREX_WORK_DIR name the program folder and force the
// user's folder (tests).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "main_program/program.h"
#include "platform/forms/prompter.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace lmx {

inline constexpr const char* kCadLinkIni = "CADLINK.INI";
inline constexpr int kCadLinkCacheRows = 100;
inline constexpr const char* kUserFolderName = "LUMAREX6";

// Messages of a failed start.
inline constexpr const char* kNoCadLinkMsg = "CADリンク情報がありません。";
inline constexpr const char* kStartAbortMsg = "LUMAREX起動条件に異常がありましたので終了します．";
inline constexpr const char* kNoTempMsg = "Windowsの一時ファイルのパスが見つかりません";
inline constexpr const char* kNoTempTitle = "Tempフォルダ検索";
inline constexpr const char* kWorkDirMsg = "作業フォルダの設定に失敗しました";
inline constexpr const char* kWorkDirTitle = "制限ユーザー用作業フォルダ設定";
inline constexpr const char* kWorkDirRefusedMsg = "次のフォルダは作業フォルダに使えません：";
inline constexpr const char* kWorkDirInsteadMsg = "代わりに次のフォルダを使います：";
// A file of the program folder that is not read, with the reason.
inline constexpr const char* kProgramFileRefusedMsg = "次のファイルは読み込みません：";
// Messages of a second start while the program runs.
inline constexpr const char* kAlreadyRunningMsg = "LUMAREXは既に起動しています。";
inline constexpr const char* kHandOverFailedMsg = "起動中のLUMAREXにファイルを渡せませんでした：";
inline constexpr const char* kHandedOverMsg = "起動中のLUMAREXにファイルを渡しました：";
inline constexpr const char* kHandOverRefusedMsg = "起動中のLUMAREXはファイルを開けませんでした：";
// Said after either when the running program is shown where `where`
// (elsewhere_text()) says: on another screen, or in another session (on a
// window bus of its own).
std::string running_elsewhere_msg(std::string_view where);

// A folder text with its trailing separator.
std::string with_separator(std::string dir);
// The file `name` in `folder`, found whatever the letter case of its name;
// folder/name when there is none.
std::filesystem::path file_in_folder(const std::string& folder, std::string_view name);
// file_in_folder() of the program folder, when it may be read: the folder
// reached with no link or folder of another user on the way (the folder
// itself may be open to others or another user's), the entry, when there is
// one, the user's, root's or the folder owner's, and the file it is (what a
// link leads to) too, which nobody else can write (other_writers()).
// Otherwise empty, and `refused` names the folder or file with the reason.
// The file judged is opened once and, with `held`, held there: the readers
// read it through the descriptor judged, never by its name again, while
// `held` lives.
std::filesystem::path program_folder_file(const std::string& folder, std::string_view name, std::string* refused,
                                          text::FileHold* held = nullptr);

// The folders a start works with.
struct StartupPaths {
    std::string app_dir;    // the program folder
    std::string user_dir;   // the user's own work folder of the rule
    bool force_user = false;  // use user_dir even when the program folder is writable
};
// LUMAREX_APP_DIR, else the program's folder; LUMAREX_WORK_DIR (forcing it),
// else <XDG data folder>/LUMAREX6, forced when the program folder is not
// the user's own or others can write it.
StartupPaths startup_paths_from_env();

// The work folder a start uses: `wanted` (made when missing) when it is a
// folder of the user's own that nobody else can write; otherwise the user
// is told which folder and why, and the private default
// (<XDG data folder>/LUMAREX6, made when missing and closed to others when
// it is the user's) takes its place. Empty when neither serves, or when
// `wanted` cannot be made (no message then).
std::string settle_work_folder(const std::string& wanted, forms::Prompter& ui);

// A work folder the CAD program cannot be told (cad_path_fault): when it is
// the program folder, the user is told which folder and why, with `instead`
// named in its place, and false is returned.
bool program_folder_for_cad(const std::string& folder, const std::string& instead, forms::Prompter& ui);
// The same for a settled work folder: the private default is settled in its
// place (empty when that fails). The private default itself is kept, the
// user told that the CAD program cannot be reached through it.
std::string work_folder_for_cad(const std::string& settled, forms::Prompter& ui);
inline constexpr const char* kWorkDirNoCadMsg = "次の作業フォルダはCADプログラムに渡せないため、CADとの連携はできません：";

// ---- CADLINK.INI ----

// Fills the cache (cadlink_sel, rows 1..100, rows beyond them) from the file;
// false when it cannot be read.
bool read_cadlink_cache(const std::filesystem::path& path, LinkState& link, text::ReadFault* fault = nullptr);
// Reads the selected row into the CAD record: rows 1..n while the file has
// them, the last one read stays. n <= 0 selects nothing. n goes to
// `selection` when given. False when the file cannot be read.
bool read_cadlink_record(const std::filesystem::path& path, LinkState& link, text::ReadFault* fault = nullptr,
                         std::int16_t* selection = nullptr);
// Writes the cache: the selection number, then every cached row unchanged;
// never over a file that exists and cannot be read.
bool write_cadlink(const std::filesystem::path& path, const LinkState& link, std::string* error = nullptr);
// The five fields of a row as the readers take them (Input items, missing
// ones empty).
std::array<std::string, 5> cadlink_row_fields(const std::string& row);
// The cached row n (1-based; the rows past the 100th counted on); empty
// beyond them.
std::string cadlink_row(const LinkState& link, int n);
// The CAD a work copy chose is found again among the program folder's rows
// by what its row names, its caption and link program (the letter case and
// ".exe" of the program aside): the first row that names it gives the
// record and the selection. Said, when none does, with the CAD used
// instead (the program folder's record). A copy that chooses no CAD (a
// number of 0 or less) keeps its number and the program folder's record;
// one without rows takes the program folder's selection.
void take_chosen_cad(LinkState& link, const LinkState& copy, const std::filesystem::path& list, forms::Prompter& ui);
std::string chosen_cad_gone_message(const std::array<std::string, 5>& chosen, const std::filesystem::path& list,
                                    const LinkState& instead);

enum class StartStatus {
    ok,
    another_instance,  // a copy of the program runs for this user: hand over to it
    failed,            // messages shown: end
};

// The start-up procedure: single instance (`lock` keeps it for the process;
// a lock that cannot be made ends the start), program folder, CADLINK.INI
// and its record, work folder. Failures show their messages through
// `prompter`.
StartStatus cadlink_init(Program& p, forms::Prompter& prompter, const StartupPaths& paths,
                         proc::InstanceLock& lock);

// ---- Command line ----

// The arguments after the program name joined by blanks: the whole command
// line as one text.
std::string join_command_line(int argc, char** argv);
// The command line's file taken relative to the folder the program was
// started from: one leading and one trailing double quote removed, and
// `start_folder` put before a name that is not absolute ("/...", "\...",
// "C:..."). Empty stays empty.
std::string command_line_file(std::string_view command_line, const std::string& start_folder);
// Takes the command line as one drawing-data file path: one leading and one
// trailing double quote removed, split at the last separator ("\" or "/")
// into dlg_dir and dlg_file; start_dir and start_file pending when a file
// name was given with its folder.
void take_command_line(Program& p, std::string_view command_line);

}  // namespace lmx
