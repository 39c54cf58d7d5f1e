# Sourced by the build scripts. build_lock FOLDER holds the lock of a build
# folder on descriptor 8 until the script ends: a build of that folder that
# runs already, a start's or a test run's, is waited for.
build_lock() {
  if ! mkdir -p "$1" 2>/dev/null || ! { : >>"$1/.build.lock"; } 2>/dev/null; then
    echo "This user cannot write $PWD/$1, where the programs are built: build in a clone of your own." >&2
    exit 1
  fi
  exec 8<>"$1/.build.lock"
  if ! flock -n 8; then
    echo "Another build of this checkout runs (process $(head -n 1 <&8 || true)); this one waits for it to end." >&2
    flock 8
  fi
  echo $$ >"$1/.build.lock"
}
