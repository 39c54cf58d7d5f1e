#!/usr/bin/env bash
# Builds everything and runs every test: the drawing program's floor check,
# unit and end-to-end tests through CTest, then each fuzz target for a bounded
# time. The tests get a temporary folder of their own (TMPDIR) and a home
# folder of their own (HOME, with the XDG folders in it), so the user's own
# folders stay as they were; both must be empty again when the tests end:
# whatever a test leaves there fails the run.
#
# Run as root, it then runs the tests it built once more as a user who is
# not root (scripts/test_as_user.sh), as CI does. Where that round cannot be
# had, it is skipped: the line saying why comes before the build and again
# as the run's last line, and the run's status is that of the rest.
#
# Every process the run starts carries its mark in its environment, and
# each CTest test also its name (LMX_TEST_NAME): a test that leaves a
# process running, or a mount in the run's folders, fails the run, named.
#
# test.sh --built TESTS runs only the CTest tests, built already, whose lists
# are in the folder TESTS (scripts/test_as_user.sh gives such a copy).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=build built= watcher=
if [ "${1:-}" != --watch ]; then
  LMX_TEST_RUN=$(cat /proc/sys/kernel/random/uuid)
  export LMX_TEST_RUN
  # A run started by a test is no test of this run's until its CTest names one.
  unset LMX_TEST_NAME
fi
marked() { # the run's processes: PIDs, those that have the pattern PATTERN in their environment too
  local files=(/proc/[0-9]*/environ)
  { grep -lzxF "LMX_TEST_RUN=$LMX_TEST_RUN" "${files[@]}" 2>/dev/null || true; } |
    { if [ -n "${1:-}" ]; then xargs -r grep -lz -- "$1" 2>/dev/null || true; else cat; fi; } | cut -d/ -f3
}

# Each step runs in the background, waited for, so that Ctrl+C, TERM and HUP
# are acted on at once (the shell would act on them only once a step in
# front of it ended): they go to every process the run started, which get a
# few seconds to end and are then killed; the run ends with the signal's
# status once none is left. The steps stay in the run's process group, which
# a signal to the group (a terminal's, a CI's time limit) reaches whole.
started() { # the processes this script started, and theirs (not this subshell's, nor the watcher's)
  ps -e -o pid=,ppid= | awk -v top=$$ -v me=$BASHPID -v watcher="$watcher" '{ up[$1] = $2 }
    END { for (p in up) for (q = p; q in up && q != me && q != watcher; q = up[q]) if (up[q] == top) { print p; break } }'
}
living() { # PID...: those of them still running
  [ $# -eq 0 ] || ps -o pid=,stat= -p "$(IFS=,; echo "$*")" | awk '$2 !~ /^Z/ { print $1 }'
}
# Grace and bounds are kept by the clock, not by rounds of the loops, which
# a loaded machine makes slow.
now_ms() { local t=${EPOCHREALTIME//[!0-9]/}; echo $((10#$t / 1000)); }
stop() {
  local pids since
  set +e
  trap '' INT TERM HUP
  pids=$(started)
  kill -"$1" $pids 2>/dev/null
  since=$(now_ms)
  while pids="$pids $(started)" && pids=$(living $pids) && [ -n "$pids" ] && [ $(($(now_ms) - since)) -lt 15000 ]; do
    [ $(($(now_ms) - since)) -lt 5000 ] || kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  unwatch
  exit "$2"
}
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
run() {
  (trap - INT QUIT && exec "$@") </dev/null &
  wait "$!"
}
# However this script ends (KILL of it alone too), a watcher in a session of
# its own, told by the kernel, ends what still carries the run's mark.
sweep() { # PID: ends the run's processes but PID
  local pids since
  since=$(now_ms)
  while pids=$(marked | grep -vx "$1" || true) && [ -n "$pids" ] && [ $(($(now_ms) - since)) -lt 15000 ]; do
    kill -"$([ $(($(now_ms) - since)) -lt 5000 ] && echo TERM || echo KILL)" $pids 2>/dev/null || true
    sleep 0.1
  done
}
unwatch() { # ends the watcher, then the run's processes that left its steps
  kill -KILL "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  sweep "$watcher"
}
if [ "${1:-}" = --watch ]; then
  trap '' INT HUP
  trap 'sweep $$; exit 0' TERM
  # This script's end came before the watch began.
  [ "$PPID" = "$2" ] || kill -0 "$2" 2>/dev/null || { sweep $$; exit 0; }
  while :; do sleep 3600 & wait $!; done
fi
setsid setpriv --pdeathsig TERM scripts/test.sh --watch $$ </dev/null >/dev/null 2>&1 &
watcher=$!

if [ "${1:-}" = --built ]; then
  tests=$2 built=1
else
  # Root runs the tests again as another user: what that needs is looked
  # for before anything is built.
  if [ "$(id -u)" -eq 0 ]; then
    checked=0
    skipped=$(scripts/test_as_user.sh --check) || checked=$?
    [ "$checked" -eq 0 ] || [ "$checked" -eq 77 ] || exit "$checked"
    [ -z "$skipped" ] || echo "$skipped"
  fi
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
# CTest runs the tests from a list of its own that names each in its
# environment; the lists built stay as they are.
test_dir=$tests
if [ -f "$tests/CTestTestfile.cmake" ]; then
  test_dir=$run_dir/tests
  mkdir "$test_dir"
  cat >"$test_dir/CTestTestfile.cmake" <<EOF
function(add_test)
  set(call "_add_test([==[\${ARGV0}]==] /usr/bin/env [==[LMX_TEST_NAME=\${ARGV0}]==]")
  math(EXPR last "\${ARGC} - 1")
  foreach(i RANGE 1 \${last})
    string(APPEND call " [==[\${ARGV\${i}}]==]")
  endforeach()
  cmake_language(EVAL CODE "\${call})")
endfunction()
subdirs([==[$(cd "$tests" && pwd -P)]==])
EOF
fi
# No session bus is started on demand for a program a test shows: it would
# outlive the run. A test that needs one starts its own.
TMPDIR=$tests_tmp HOME=$tests_home DBUS_SESSION_BUS_ADDRESS=disabled: run \
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME "${no_locale[@]}" \
  ctest --test-dir "$test_dir" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300 || failed=1
# What a test left running: a process on its way out is given a few
# seconds; those still there are named with their test, and ended.
since=$(now_ms)
while left=$(marked '^LMX_TEST_NAME=') && [ -n "$left" ] && [ $(($(now_ms) - since)) -lt 5000 ]; do
  sleep 0.1
done
if [ -n "$left" ]; then
  for pid in $left; do
    echo "$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | sed -n 's/^LMX_TEST_NAME=//p') $pid"
  done | sort | awk '$1 != name { name = $1; print "The test " name " left processes running:" } { print $2 }' |
    while read -r line; do
      case $line in
        The\ test\ *) echo "$line" ;;
        *) ps -o pid=,args= -p "$line" | sed 's/^ */  /' ;;
      esac
    done
  kill -KILL $left 2>/dev/null || true
  failed=1
fi
# A mount a test left in the run's folders (FUSE's too), taken off.
mounts=$(findmnt -rn -o TARGET | while read -r mounted; do
  mounted=$(printf '%b' "$mounted")
  if [[ $mounted == "$run_dir"/* ]]; then echo "$mounted"; fi
done | sort -r)
if [ -n "$mounts" ]; then
  while IFS= read -r mounted; do
    echo "The tests left a mount: $mounted"
    umount -l "$mounted" 2>/dev/null || fusermount3 -uz "$mounted" 2>/dev/null || fusermount -uz "$mounted" 2>/dev/null || true
  done <<<"$mounts"
  failed=1
fi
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
  if [ -n "$skipped" ]; then
    echo "$skipped"
  else
    # The round has no hold on the run's lock. It ends with this script,
    # however this ends, and takes back what its id kept first.
    run setpriv --pdeathsig TERM scripts/test_as_user.sh {live}>&- || failed=1
  fi
fi
unwatch
exit "$failed"
