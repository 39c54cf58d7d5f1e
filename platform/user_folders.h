// The user's folders: where the programs keep their settings and data (XDG),
// the runtime folder, the lock folder (the locks in it: process_identity.h),
// and the folders a program finds itself in. All are found through the walk
// of trust.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lmx::proc {

// The folder that holds the user's locks: .local/share/LUMAREX6/lock in the
// home folder of the user's account entry ($HOME and the XDG variables do
// not count, so every start agrees). Missing folders on the way are made
// (mode 0700). It is found through open_walked(): every folder on the way
// root's or the user's and nobody else can write it (or it is sticky),
// links on the way root's or the user's; the lock folder itself must be
// the user's, and is closed to everybody else when it is not. `fd` gets its
// descriptor (the caller closes it). Otherwise the path is empty, `fd` -1
// and `why` names the folder and the reason in the words of the programs'
// messages.
// $LMX_LOCK_SCOPE, when it is an absolute path, stands for the home folder
// and the lock folder is <scope>/<account_uid()> (tests keep their locks
// apart so). In a sandbox of the user's (a user namespace) every start
// finds the folder her starts outside find.
std::filesystem::path lock_folder(int* fd = nullptr, std::string* why = nullptr);

// The user's id as her account has it: getuid(), or in a user namespace
// that maps her to another id (a sandbox of hers run as root in it), the
// id it maps from outside: the one whose account's home is hers.
uid_t account_uid();

// The home folder in the account entry of account_uid(); empty when none.
std::filesystem::path account_home();

// The folder the lock folder is found in: $LMX_LOCK_SCOPE when it is an
// absolute path, else account_home().
std::filesystem::path lock_home();

// Makes the folder `p` and the folders missing on its way: the last with
// `mode`, those before it 0755, less what the umask takes; so none is
// writable by the group or others, whatever the umask. Nothing but
// missing folders is made or changed. True when `p` is a folder then.
bool make_folders(const std::filesystem::path& p, mode_t mode = 0755);

// The user's home folder: $HOME, else the one of the account entry; "/"
// when neither names one.
std::filesystem::path home_folder();

// True when the user may make files in the folder `p`: its mode grants
// her writing as its owner, as one of its group or as anyone else (root's
// power over every folder aside, so a folder closed to writing counts as
// closed for root too), and the system lets her (no read-only mount).
bool user_may_write(const std::filesystem::path& p);

// $XDG_DATA_HOME, or ~/.local/share; $XDG_CONFIG_HOME, or ~/.config (the
// variables count only when they hold absolute paths). Not created here.
std::filesystem::path data_home();
std::filesystem::path config_home();

// data_home()/<app>. Not created here.
std::filesystem::path user_data_dir(std::string_view app);

// $TMPDIR when it is an absolute path, else /tmp. No trailing separator.
std::filesystem::path temp_dir();

// $XDG_RUNTIME_DIR when it is a folder of this user (not a link) that nobody
// else can write and this user can, on a way open_walked() takes; else a
// folder of this user under temp_dir() (lmx-<uid>, made with mode 0700; one
// held by another user or open to others is passed over for lmx-<uid>-1,
// ... -15). When all those names are taken, a folder is made under a name
// nobody can foresee (lmx-<uid>-XXXXXX, as mkdtemp makes it). A folder
// other than lmx-<uid> is named in a file of the lock folder, where the
// user's other programs find it first from then on, as long as it serves
// (a name passed over may be freed meanwhile). Empty when there is none.
// The folder is opened once without following links and checked through
// that descriptor, which stays open for the life of the process; the path
// returned names the folder through it (/proc/self/fd/N), so that whatever
// is made or opened in it later lands in the folder that was checked, even
// when its name has since been given to something else.
std::filesystem::path runtime_dir();

// Why there is no runtime folder, for the user: the folders looked at
// ($XDG_RUNTIME_DIR when set, the first fallback folder, or the temporary
// folder when it is missing) with the reason each was passed over, after a
// line that says what is lost. Empty when runtime_dir() has a folder.
std::string runtime_dir_refusal();

// The folder `name` in runtime_dir() for files of the programs' own: made
// with mode 0700 when missing, taken only when it is a folder of this user
// (never through a link) and closed to others when it was not. Made and
// opened relative to the runtime folder's descriptor, and named through a
// descriptor of its own as runtime_dir() is. Empty when there is none.
std::filesystem::path runtime_subdir(std::string_view name);

// The descriptor behind a path that names a held folder (/proc/self/fd/N,
// see runtime_dir()); -1 for any other path.
int held_descriptor(const std::filesystem::path& p);

// Folder of the running program file (/proc/self/exe), where its own files
// lie, however it was started: through a link, by a full path or through
// $PATH.
std::filesystem::path program_dir();

// The folder a link program works in: the folder it was started in when
// the running program stands there under the name it was started by (the
// programs start it so, in the work folder that holds it); else the folder
// the path it was started by names (argv[0] holding a "/"); else
// program_dir(). Either of the first two counts only when open_walked()
// takes it as a work folder of the user's own, so that no entry another
// user made (a link of the program's name in a folder he can write) decides
// it; the program folder only when the walk takes it as one nobody else
// can write (the user's or root's); else there is none (empty). The folder
// taken is held (text::hold_folder), as a work folder is.
std::filesystem::path start_dir();

// Why start_dir() is none, naming the program folder; empty when there is one.
std::string start_dir_refusal();

}  // namespace lmx::proc
