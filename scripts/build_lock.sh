# Sourced by the build scripts. build_lock FOLDER holds the lock of a build
# folder on descriptor 8 until the script ends: a build of that folder that
# runs already, a start's or a test run's, is waited for.
build_lock() {
  mkdir -p "$1"
  exec 8<>"$1/.build.lock"
  if ! flock -n 8; then
    echo "Another build of this checkout runs (process $(head -n 1 <&8 || true)); this one waits for it to end." >&2
    flock 8
  fi
  echo $$ >"$1/.build.lock"
}
