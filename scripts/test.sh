#!/usr/bin/env bash
# Builds everything and runs every test: the drawing program's floor check,
# unit and end-to-end tests through CTest, then each fuzz target for a bounded
# time. The tests get a temporary folder of their own (TMPDIR) and a home
# folder of their own (HOME, with the XDG folders in it), so the user's own
# folders stay as they were; both must be empty again when the tests end:
# whatever a test leaves there fails the run.
#
# Run as root, it then runs the tests it built once more as a user who is
# not root (scripts/test_as_user.sh), as CI does.
#
# test.sh --built TESTS runs only the CTest tests, built already, whose lists
# are in the folder TESTS (scripts/test_as_user.sh gives such a copy).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=build built=

# Each step runs in the background, waited for, so that Ctrl+C, TERM and HUP
# are acted on at once (the shell would act on them only once a step in
# front of it ended): they go to every process the run started, which get a
# few seconds to end and are then killed; the run ends with the signal's
# status once none is left. The steps stay in the run's process group, which
# a signal to the group (a terminal's, a CI's time limit) reaches whole.
started() { # the processes this script started, and theirs (not this subshell's)
  ps -e -o pid=,ppid= | awk -v top=$$ -v me=$BASHPID '{ up[$1] = $2 }
    END { for (p in up) for (q = p; q in up && q != me; q = up[q]) if (up[q] == top) { print p; break } }'
}
living() { # PID...: those of them still running
  [ $# -eq 0 ] || ps -o pid=,stat= -p "$(IFS=,; echo "$*")" | awk '$2 !~ /^Z/ { print $1 }'
}
stop() {
  local pids tries=0
  set +e
  trap '' INT TERM HUP
  pids=$(started)
  kill -"$1" $pids 2>/dev/null
  while pids="$pids $(started)" && pids=$(living $pids) && [ -n "$pids" ] && [ "$tries" -lt 150 ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  exit "$2"
}
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
run() {
  (trap - INT QUIT && exec "$@") </dev/null &
  wait "$!"
}

if [ "${1:-}" = --built ]; then
  tests=$2 built=1
else
  # Root runs the tests again as another user: what that needs is looked
  # for before anything is built.
  [ "$(id -u)" -ne 0 ] || scripts/test_as_user.sh --check
  run python3 scripts/check_floors.py
  run scripts/build.sh
fi
export QT_QPA_PLATFORM=offscreen
# The run's folders lie in one of its own, which holds a lock while the run
# lives (its steps inherit it): what a run ended by KILL left, the next run
# of the user takes back, never what a live one holds.
for left in "${TMPDIR:-/tmp}"/lmx-tests.*; do
  if [ -d "$left" ] && [ ! -L "$left" ] && [ -O "$left" ] && [ -f "$left/.live" ] &&
     flock -n "$left/.live" true 2>/dev/null; then
    rm -rf "$left"
  fi
done
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/lmx-tests.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT
chmod 711 "$run_dir"
# Locked before it has the name another run looks for.
exec {live}>"$run_dir/.live.new"
flock "$live"
mv "$run_dir/.live.new" "$run_dir/.live"
# Open to all like /tmp: some tests run programs as another user. Its name
# holds a blank and Japanese characters, as the user's may.
tests_tmp=$(mktemp -d "$run_dir/tests tmpdir 一時.XXXXXX")
chmod 1777 "$tests_tmp"
tests_home=$(mktemp -d "$run_dir/tests-home.XXXXXX")
# The first round runs with no locale set, as for a login that sets none;
# the tests built already run in the locale they are given (the account
# round's is the caller's, or C.UTF-8).
no_locale=()
if [ -z "$built" ]; then
  no_locale=(-u LANG -u LANGUAGE)
  for v in $(compgen -e | grep '^LC_' || true); do no_locale+=(-u "$v"); done
fi
failed=0
# No session bus is started on demand for a program a test shows: it would
# outlive the run. A test that needs one starts its own.
TMPDIR=$tests_tmp HOME=$tests_home DBUS_SESSION_BUS_ADDRESS=disabled: run \
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME "${no_locale[@]}" \
  ctest --test-dir "$tests" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300 || failed=1
# The fuzz build takes the user's compiler cache.
[ -n "$built" ] || TMPDIR=$tests_tmp run scripts/fuzz.sh "${LMX_FUZZ_SECONDS:-20}" || failed=1
if [ -n "$(ls -A "$tests_tmp")" ]; then
  echo "The tests left in TMPDIR:"
  ls -A "$tests_tmp" | sed 's/^/  /'
  failed=1
fi
if [ -n "$(ls -A "$tests_home")" ]; then
  echo "The tests left in HOME:"
  (cd "$tests_home" && find . -mindepth 1 | sed 's|^\./|  |')
  failed=1
fi
if [ -z "$built" ] && [ "$(id -u)" -eq 0 ]; then
  # The round has no hold on the run's lock.
  # It ends with this script, however this ends.
  run setpriv --pdeathsig KILL scripts/test_as_user.sh {live}>&- || failed=1
fi
exit "$failed"
