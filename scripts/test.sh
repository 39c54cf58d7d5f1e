#!/usr/bin/env bash
# Builds everything and runs every test: the drawing program's floor check,
# unit and end-to-end tests through CTest, then each fuzz target for a bounded
# time. The tests get a temporary folder of their own (TMPDIR) and a home
# folder of their own (HOME, with the XDG folders in it), so the user's own
# folders stay as they were; both must be empty again when the tests end:
# whatever a test leaves there fails the run. They lie in the run's folder,
# in TMPDIR where every user can pass to it, else in /tmp.
#
# Run as root, it then runs the tests it built once more as a user who is
# not root (scripts/test_as_user.sh), as CI does. Where that round cannot be
# had, it is skipped: the line saying why comes before the build and again
# as the run's last line, and the run's status is that of the rest.
#
# Each step runs in a PID namespace of its own where one can be made (as
# root), else as the child subreaper of a shell of its own, which every
# process it leaves comes back to: whatever a step leaves ends with it. A
# CTest test that leaves a process running, or a mount in the run's folders,
# fails the run, named (each CTest test has its name in its environment,
# LMX_TEST_NAME).
#
# test.sh --built TESTS runs only the CTest tests, built already, whose lists
# are in the folder TESTS (scripts/test_as_user.sh gives such a copy).
set -euo pipefail
cd "$(dirname "$0")/.."
# A run started by a test is no test of this run's until its CTest names one.
unset LMX_TEST_NAME
tests=build built= step=
now_ms() { local t=${EPOCHREALTIME//[!0-9]/}; echo $((10#$t / 1000)); }
# SIGNAL PID...: the signal to each process that is still this shell's child,
# held by a pidfd while that is checked, so that it reaches no other.
to_children() {
  python3 -c 'import os, signal, sys
for pid in map(int, sys.argv[3:]):
    if pid == os.getpid(): continue
    try:
        fd = os.pidfd_open(pid)
    except OSError:
        continue
    try:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[1] == sys.argv[2]:
                signal.pidfd_send_signal(fd, getattr(signal, "SIG" + sys.argv[1]))
    except OSError:
        pass
    os.close(fd)' "$1" $$ "${@:2}"
}

# test.sh --step FOLDER CHECK COMMAND...: a step, as the first process of its
# PID namespace or as a subreaper. Once COMMAND ended, with CHECK 1, what it
# left running and what it left mounted in FOLDER is named; then what is left
# ends: with the namespace, or each process while it is this shell's child,
# those it started coming back to it in turn.
if [ "${1:-}" = --step ]; then
  folder=$2 check=$3
  shift 3
  ours() { # the processes that descend from this shell, but those listing them
    local me=$BASHPID
    ps -e -o pid=,ppid=,stat= | awk -v top=$$ -v me="$me" '$3 !~ /^Z/ && $1 != me && $2 != me { up[$1] = $2 }
      END { for (p in up) { for (q = up[p]; q in up && q != top; q = up[q]) ; if (q == top) print p } }'
  }
  end_all() {
    local kids
    # The first process of a PID namespace takes every other one with it.
    [ $$ -ne 1 ] || return 0
    while kids= && { read -r kids <"/proc/$$/task/$$/children" || true; } && [ -n "$kids" ]; do
      to_children KILL $kids
      sleep 0.02
    done
  }
  # The shell would tell the end of the step by the signal as a job's line.
  ended() { trap '' INT TERM HUP; end_all 2>/dev/null; exit "$1"; }
  trap 'ended 130' INT
  trap 'ended 143' TERM
  trap 'ended 129' HUP
  code=0
  (trap - INT QUIT && exec "$@") </dev/null &
  wait "$!" || code=$?
  if [ "$check" = 1 ]; then
    # A process on its way out is given a second.
    since=$(now_ms)
    while left=$(ours) && [ -n "$left" ] && [ $(($(now_ms) - since)) -lt 1000 ]; do sleep 0.05; done
    if [ -n "$left" ]; then
      for pid in $left; do
        name=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | sed -n 's/^LMX_TEST_NAME=//p' || true)
        echo "${name:--} $pid"
      done | sort | awk '$1 != name { name = $1
          print name == "-" ? "A test whose processes name no test (their environment cleared) left processes running:" \
                            : "The test " name " left processes running:" }
        { print $2 }' |
        while read -r line; do
          case $line in
            The\ test\ * | A\ test\ *) echo "$line" ;;
            *) ps -o pid=,args= -p "$line" | sed 's/^ */  /' ;;
          esac
        done
      code=1
    fi
    # A mount a test left in the run's folders (FUSE's too), taken off.
    mounts=
    while read -r _ _ _ _ mounted _; do
      printf -v mounted %b "${mounted//\\/\\0}" # its octal escapes
      if [[ $mounted == "$folder"/* ]]; then mounts=$mounted$'\n'$mounts; fi
    done </proc/self/mountinfo
    if [ -n "$mounts" ]; then
      mounts=$(sort -ru <<<"${mounts%$'\n'}")
      while IFS= read -r mounted; do
        echo "The tests left a mount: $mounted"
        umount -l "$mounted" 2>/dev/null || fusermount3 -uz "$mounted" 2>/dev/null || fusermount -uz "$mounted" 2>/dev/null || true
      done <<<"$mounts"
      code=1
    fi
  fi
  trap '' INT TERM HUP
  end_all
  exit "$code"
fi

# How the steps are held. Where no PID namespace can be made, a step's shell
# is made the subreaper of what it starts (a prctl, through python).
if unshare --pid --fork --mount-proc --kill-child=KILL true 2>/dev/null; then
  # A step ends with the first process of its namespace, which ends with
  # unshare: unshare itself takes no INT or TERM.
  hold=(unshare --pid --fork --mount-proc --kill-child=KILL) end_step=KILL dies=KILL
else
  why=$(unshare --pid --fork --mount-proc true 2>&1 | head -n 1) || true
  echo "No PID namespace can be made here (${why:-unshare failed}): each step's processes are held by a shell they come back to."
  hold=(python3 -c 'import ctypes, os, sys
if ctypes.CDLL(None).prctl(36, 1, 0, 0, 0) != 0: sys.exit("test.sh: a subreaper cannot be made here")
os.execvp(sys.argv[1], sys.argv[1:])') end_step=TERM dies=TERM
fi
# Each step runs in the background, waited for, so that Ctrl+C, TERM and HUP
# are acted on at once (the shell would act on them only once a step in
# front of it ended): the step, this script's child, is ended, and with it
# all it started; the run ends with the signal's status. However this
# script ends (KILL of it alone too), the kernel ends the step with it.
run() { # CHECK COMMAND...: a step
  local code=0
  (trap - INT QUIT && exec setpriv --pdeathsig "$dies" "${hold[@]}" scripts/test.sh --step "${run_dir:-}" "$@") </dev/null &
  step=$!
  wait "$step" || code=$?
  step=
  return "$code"
}
stop() {
  set +e
  trap '' INT TERM HUP
  # The shell would tell the step's end by the signal as a job's line.
  if [ -n "$step" ]; then
    { to_children "$end_step" "$step"; wait "$step"; } 2>/dev/null
  fi
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP

# every_user_passes FOLDER: every folder on the way to FOLDER lets any user
# pass.
every_user_passes() {
  local way
  way=$(cd "$1" 2>/dev/null && pwd -P && echo .) || return 1
  way=${way%$'\n.'}
  while :; do
    (((8#$(stat -c %a -- "${way:-/}") & 1) == 1)) || return 1
    [ -n "$way" ] || return 0
    way=${way%/*}
  done
}
# The run's folder lies in TMPDIR (or /tmp) where the tests can use it, else
# in /tmp or /var/tmp, said before anything is built: some tests run programs
# as another user, who must reach the tests' TMPDIR in it (a TMPDIR of the
# user's own, as libpam-tmpdir gives each login, is closed to others), and
# CTest takes a backslash in its path for a folder separator.
run_base=
for base in "${TMPDIR:-/tmp}" /tmp /var/tmp; do
  if [ "${base#/}" = "$base" ]; then
    why="it is no absolute path"
  elif [[ $base == *\\* ]]; then
    why="its path holds a backslash, which CTest takes for a folder separator"
  elif ! [ -d "$base" ] || ! [ -w "$base" ]; then
    why="this user cannot make a folder in it"
  elif ! every_user_passes "$base"; then
    why="other users, as whom some tests run, cannot pass to it"
  else
    run_base=$base
    break
  fi
  [ -n "${first_why:-}" ] || first_why=$why
done
first="TMPDIR (${TMPDIR:-})"
[ -n "${TMPDIR:-}" ] || first=/tmp
if [ -z "$run_base" ]; then
  echo "This run cannot keep its folder in $first, /tmp or /var/tmp: $first_why." >&2
  echo "Set TMPDIR to a folder every user can pass to and start again." >&2
  exit 1
fi
[ "$run_base" = "${TMPDIR:-/tmp}" ] || echo "This run keeps its folder in $run_base, not in $first: $first_why."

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
  run 0 python3 scripts/check_floors.py
  run 0 scripts/build.sh
fi
export QT_QPA_PLATFORM=offscreen
# The run's folders lie in one of its own, which holds a lock while the run
# lives (its steps inherit it): what a run ended by KILL left, the next run
# of the user takes back, never what a live one holds.
for left in "$run_base"/lmx-tests.*; do
  if [ -d "$left" ] && [ ! -L "$left" ] && [ -O "$left" ] && [ -f "$left/.live" ] &&
     flock -n "$left/.live" true 2>/dev/null; then
    rm -rf "$left"
  fi
done
run_dir=$(mktemp -d "$run_base/lmx-tests.XXXXXX")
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
# outlive the run. A test that needs one starts its own. What a test left
# running or mounted is named with the test, and ended.
TMPDIR=$tests_tmp HOME=$tests_home DBUS_SESSION_BUS_ADDRESS=disabled: run 1 \
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME "${no_locale[@]}" \
  ctest --test-dir "$test_dir" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300 || failed=1
# The fuzz build takes the user's compiler cache.
[ -n "$built" ] || TMPDIR=$tests_tmp run 0 scripts/fuzz.sh "${LMX_FUZZ_SECONDS:-20}" || failed=1
shopt -s nullglob dotglob
left=("$tests_tmp"/* "$tests_home"/*)
shopt -u nullglob dotglob
if [ ${#left[@]} -gt 0 ] && [ -n "$(ls -A "$tests_tmp")" ]; then
  echo "The tests left in TMPDIR:"
  ls -A "$tests_tmp" | sed 's/^/  /'
  failed=1
fi
if [ ${#left[@]} -gt 0 ] && [ -n "$(ls -A "$tests_home")" ]; then
  echo "The tests left in HOME:"
  (cd "$tests_home" && find . -mindepth 1 | sed 's|^\./|  |')
  failed=1
fi
if [ -z "$built" ] && [ "$(id -u)" -eq 0 ]; then
  if [ -n "$skipped" ]; then
    echo "$skipped"
  else
    # The round has no hold on the run's lock. It holds its own processes in
    # namespaces of its own, ends them on TERM, and ends with this script,
    # however this ends, taking back what its id kept first.
    (trap - INT QUIT && exec setpriv --pdeathsig TERM scripts/test_as_user.sh) {live}>&- </dev/null &
    step=$! end_step=TERM
    wait "$step" || failed=1
    step=
  fi
fi
exit "$failed"
