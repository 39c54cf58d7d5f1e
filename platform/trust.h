// Whether a file or folder is the user's own: the one walk from "/" that
// every check goes through, its verdicts in the words of the messages, and
// the rule of who else can write (mode bits and access lists).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace lmx::text {
class FileHold;
}

namespace lmx::proc {

// Why a file or folder is not taken as one of the user's own (none: it is).
enum class Distrust {
  none,
  missing,
  not_folder,
  cannot_open,      // it, or a folder on its way, may not be opened (passed) by the user
  not_file,         // not a regular file, or not executable where a program is asked for
  foreign_link,     // a symbolic link another user made
  foreign_owner,    // it belongs to another user
  unknown_link,     // a link whose maker a sandbox of the user's hides (root or another user)
  unknown_owner,    // it shows the owner a sandbox of the user's gives root and other users alike
  unknown_shared,   // above the home, a folder others can write whose owner a sandbox of the user's hides
  open_to_others,   // another user can write it
  in_open_folder,   // it lies in a folder another user can write (not sticky)
  up_after_link,    // ".." follows a link in the path as written
  too_long,         // the path is longer than the system takes
  too_many_links,   // more links on the way than the system follows
};

// A judgement of a path: why it is refused, and where on its way.
struct Verdict {
  Verdict(Distrust d = Distrust::none) : why(d) {}  // NOLINT: a plain reason is a verdict
  Distrust why;
  // The link or folder on the way that is refused, when it is not the path
  // itself (a link or folder in the middle).
  std::filesystem::path at;
  // Who else can write what is refused: "すべてのユーザー", "グループ team（bob、carol）",
  // "ユーザー bob".
  std::string writers;
  bool ok() const { return why == Distrust::none; }
  friend bool operator==(const Verdict& v, Distrust d) { return v.why == d; }
};

// Why what `owner` has is refused as not the user's or root's: another
// user's (foreign_link, foreign_owner), or, in a sandbox of the user's
// where root and other users show as that owner alike, one whose owner
// cannot be told (unknown_link, unknown_owner).
Distrust not_trusted(uid_t owner, bool link = false);

// The reason in the words of the programs' messages, with the entry on the
// way and who else can write it in brackets.
std::string distrust_text(const Verdict& v);
// "<path>" and the reason on a line of its own.
std::string distrust_message(const std::filesystem::path& p, const Verdict& v);

// Who other than the owner and this user can write a file or folder of this
// mode, owner and group, by its mode bits alone: empty when nobody can. A
// group counts as its owner's own when the owner (or this user) is its one
// member: nobody else has it as primary group and its member list holds
// nobody else. A group the system does not know, or one without members,
// is taken as others.
std::string other_writers(mode_t mode, uid_t owner, gid_t group);

// The same for the file or folder open as `fd` (O_PATH will do) that `st`
// describes, its access list included: a named user or group whose entry
// lets it write (after the mask) is another writer, named; the owning
// group is judged as above.
std::string other_writers(const struct stat& st, int fd);

// What is walked for.
enum class Want {
  folder,         // a folder of this user that nobody else can write
  closed_folder,  // a folder of this user, closed to everybody else when it is not
  program_folder, // a folder of this user or root that nobody else can write
  way,            // a folder that may lie on such a way: as program_folder, or sticky
  file,           // a regular file of this user or root that nobody else can write
  program,        // such a file that can be run
};

// Where a walk ended.
struct Walked {
  // The folder the last entry of the path was found in, as walked (links on
  // the way followed), with that entry's name: what the path names.
  std::filesystem::path named;
  // Where the walk ended, every link followed.
  std::filesystem::path real;
};

// The whole way to a path is looked at, from "/": every folder on it must be
// this user's or root's and closed to others, or sticky (and then the next
// entry must be this user's or root's); every link on it must be this
// user's or root's, and the path it holds is walked the same way. Each
// entry is opened relative to the folder before it and looked at through
// its descriptor, so what was looked at is what the descriptor holds. A
// ".." right after a link in the path as written is refused (the system
// takes it from the link's target, the text seems to say otherwise).
//
// Returns the descriptor of the end (a folder opened for reading, a file
// with O_PATH; close-on-exec), or -1 with the reason in `v`.
int open_walked(const std::filesystem::path& p, Want want, Verdict& v, Walked* walked = nullptr);

// Whether a file may be run or copied as one of the user's programs: a
// regular file owned by this user or root that nobody else can write, on a
// way as open_walked() asks. With `executable` it must also be executable.
Verdict file_trust(const std::filesystem::path& p, bool executable = true);

// The file file_trust() takes, opened with O_PATH (close-on-exec); -1 with
// the reason otherwise. `walked` gets where it was found.
int open_trusted_file(const std::filesystem::path& p, bool executable, Verdict* why = nullptr,
                      Walked* walked = nullptr);

// Whether `p` may serve as the user's work folder: a folder owned by this
// user that nobody else can write, on a way as file_trust() asks, whose
// path leaves room for a file name within the system's bound.
Verdict work_folder_trust(const std::filesystem::path& p);

// work_folder_trust(), and when the folder is taken it is held open from
// then on: the file readers and writers of lmx::text open the files named
// in it relative to the folder that was checked (text::hold_folder), and
// programs started in it are started in that folder.
Verdict hold_work_folder(const std::filesystem::path& p);

// Whether the program folder `p` may be read from: a folder of this user or
// root that nobody else can write, on a way as file_trust() asks.
Verdict program_folder_trust(const std::filesystem::path& p);

// A folder owned by this user that nobody else can write (other_writers()),
// on a way as work_folder_trust() asks (open_walked()); with follow_link
// false a link is none. A folder held by runtime_dir() is looked at through
// its descriptor.
bool is_own_folder(const std::filesystem::path& p, bool follow_link = true);

// Finds the executable file in `folder` that a Windows program name such as
// "Orrick.exe" stands for: letter case is ignored and the ".exe" ending may be
// present or not on either side, so "Orrick", "orrick", "ORRICK.EXE" and
// "Orrick.exe" all match. Only files that file_trust() takes count. When
// several match, the installed form wins: the name without ".exe" as asked,
// then in other case, then with ".exe" as asked, then in other case. When a
// matching file is refused and none taken, `refused` gets
// distrust_message() of the first refused.
std::optional<std::filesystem::path> resolve_program(const std::filesystem::path& folder,
                                                     std::string_view windows_name,
                                                     std::string* refused = nullptr);

// The file `name` in `folder` as Windows finds it, without regard to the
// case of the letters A-Z: the exact name first, then a name that differs
// in case only. Only a file of this user, of root or of the folder's owner
// counts, so that a name another user added to a folder others can write
// is passed over. Without such a file, folder/name.
std::filesystem::path file_in_folder(const std::filesystem::path& folder, std::string_view name);

// Whether a program's Windows name ends in ".exe", in any letter case.
bool ends_with_exe(std::string_view name);

// file_in_folder() of the program folder, when it may be read: the folder
// reached with no link or folder of another user on the way (the folder
// itself may be open to others or another user's), the entry, when there is
// one, the user's, root's or the folder owner's, and the file it is (what a
// link leads to) too, which nobody else can write (other_writers()).
// Otherwise empty, and `refused` names the file with the reason, and the
// folder on its way that is refused. A `name` with folders ("tut_html/
// tut_top.htm") is looked for in them as file_in_folder() finds each; a
// folder in the program folder is taken as the program folder is, but
// never when it is another user's. A name from "/" or with a "." or ".."
// part is refused: it could lead out of the program folder.
// The file judged is opened once and, with `held`, held there: the readers
// read it through the descriptor judged, never by its name again, while
// `held` lives. Without `held` the name is handed on (to a program, or to
// be read later): then a folder open to others is refused too, since
// another user could put his file under that name meanwhile.
std::filesystem::path program_folder_file(const std::filesystem::path& folder, std::string_view name,
                                          std::string* refused, text::FileHold* held = nullptr);

}  // namespace lmx::proc
