# Sourced by the run scripts. Their locks are files only the user can reach:
# 0600 in FOLDER/.locks, a folder of the user's own closed to everybody else
# (0700), so no other user can open one and hold it.

# lock_folder FOLDER: makes FOLDER/.locks so. One that is not a folder of the
# user's own closed to others is replaced, and so are the lock files of
# earlier versions, which others could open, in FOLDER itself.
lock_folder() {
  local dir=$1/.locks
  if [ -L "$dir" ] || { [ -e "$dir" ] && { ! [ -O "$dir" ] || [ "$(stat -c %a "$dir")" != 700 ]; }; }; then
    rm -rf "$dir"
  fi
  mkdir -m 700 "$dir" 2>/dev/null || [ -d "$dir" ]
  rm -f "$1/.build.lock" "$1/round_trip.lock"
}

# The lock file NAME in FOLDER/.locks, made 0600 when missing.
lock_file() {
  (umask 077 && : >>"$1/.locks/$2") && printf '%s\n' "$1/.locks/$2"
}

# Who holds the lock of the file open on descriptor FD: "process PID of user
# USER: COMMAND". The process the file names when it runs (the holder writes
# it), else one that /proc/locks names for the file.
lock_holder() {
  local inode pid user
  pid=$(head -n 1 "/proc/$$/fd/$1" 2>/dev/null || true)
  if ! [ -d "/proc/${pid:-0}" ]; then
    inode=$(stat -L -c %i "/proc/$$/fd/$1")
    pid=$(awk -v inode="$inode" '!/->/ { split($(NF - 2), at, ":"); if (at[3] == inode) print $(NF - 3) }' /proc/locks |
      while read -r p; do [ -d "/proc/$p" ] && echo "$p" && break; done)
  fi
  user=$(ps -o user:32= -p "${pid:-0}" 2>/dev/null || true)
  if [ -n "$user" ]; then
    echo "process $pid of user ${user// /}: $(ps -ww -o args= -p "$pid")"
  else
    echo "process ${pid:-?}"
  fi
}

# build_lock FOLDER holds the build lock of that build folder on descriptor 8
# until the script ends: a build of that folder that runs already, a start's
# or a test run's, is waited for, and the wait says whose it is.
build_lock() {
  local lock
  if ! mkdir -p "$1" 2>/dev/null || ! lock_folder "$1" 2>/dev/null || ! lock=$(lock_file "$1" build.lock 2>/dev/null); then
    echo "This user cannot write $PWD/$1, where the programs are built: build in a clone of your own." >&2
    exit 1
  fi
  exec 8<>"$lock"
  if ! flock -n 8; then
    echo "Another build of this checkout runs ($(lock_holder 8)); this one waits for it to end." >&2
    echo "Should it never end, end that process, or this one with Ctrl+C." >&2
    flock 8
  fi
  echo $$ >"$lock"
}
