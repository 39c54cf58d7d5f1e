#!/usr/bin/env bash
# test_as_user.sh [ACCOUNT]: for root; scripts/test.sh runs it after its own
# run. The tests built in build/ run once more, as scripts/test.sh --built
# runs them, as a user who is not root: ACCOUNT, or a user id that no
# account, group or process has. With umask 002 and an environment of their
# own, in mount, PID and IPC namespaces of the round's own, which see:
# - fresh tmpfs over /tmp, /var/tmp, /dev/shm, /run/lock and the home; the
#   round's folder (CTest's lists and what CTest writes) in the new /tmp;
# - the checkout at its own path, read-only, but for build/, whose writes
#   (the tests' locales) go to the round's own folder; a folder on the way
#   the user cannot pass is covered by a tmpfs holding only the way there;
# - for an id with no account, a copy of /etc that names it, which no
#   rewrite of the machine's account files during the round touches.
# Whatever ends the round (INT, TERM and HUP at once, KILL, a crash), its
# processes end with its PID namespace, and its mounts and IPC objects with
# them; the keys its id kept go too: it leaves nothing on the machine.
# Where the round cannot be had (no namespaces, no id to draw), it is
# skipped with a line saying why, and ends with status 0.
#
# test_as_user.sh --check says whether the tools it needs are there (status
# 1 if not) and whether the round would be skipped (its line, status 77).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P && echo .) root=${root%$'\n.'}
here=$(pwd && echo .) here=${here%$'\n.'}
# The paths the checkout is also known by (a link on the way), as the test
# lists may name it: the one this was started by, the one it was built by.
aliases=$(
  { pwd; sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' build/CMakeCache.txt 2>/dev/null || true; } |
    sort -u | while IFS= read -r alias; do [ "$alias" = "$root" ] || echo "$alias"; done
)
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
round=/tmp/lmx-round

# The keys and keyrings an id kept in the kernel, invalidated as that id by
# their numbers in /proc/keys: naming @u or @us would make them.
clear_keys() { # UID
  local id
  for id in $(setpriv --reuid="$1" --regid="$1" --clear-groups awk -v u="$1" '$6 == u { print $1 }' /proc/keys); do
    setpriv --reuid="$1" --regid="$1" --clear-groups keyctl invalidate "$((16#$id))" 2>/dev/null || true
  done
}

# In the namespaces, as their first process (root still): the mounts, then
# the tests as the user.
if [ "${1:-}" = --inside ]; then
  uid=$2 gid=$3 groups=$4 home=$5 user=$6 told=$7 aliases=$8
  # How the round ended, told once, after the line saying it began.
  said=
  tell() { said=1; echo "$1" >&"$told"; }
  echo began >&"$told"
  # Ended from outside (the script that started it ended, however), it
  # ends its processes and takes back its id's keys before it goes.
  # Its output may have gone with the caller: no write ends it before that.
  ended() {
    trap '' TERM PIPE
    kill -KILL -1 2>/dev/null || true
    wait
    [ "$groups" != --clear-groups ] || clear_keys "$uid"
    echo "The round was ended from outside." >&2 || true
    tell 143
    exit 143
  }
  trap ended TERM
  # A step of the set-up that fails ends the round (set -e), told so.
  failed=
  set_up_failed() {
    [ -z "$said" ] || return 0
    local step="a step"
    [ -z "$failed" ] || step="\"$failed\""
    echo "The round could not be set up: $step failed (status $1)." >&2
    [ "$groups" != --clear-groups ] || clear_keys "$uid"
    tell 1
    exit 1
  }
  trap 'failed=$BASH_COMMAND' ERR
  trap 'set_up_failed $?' EXIT
  as_user() { setpriv --reuid="$uid" --regid="$gid" "$groups" "$@"; }
  ours() { # FOLDER: on a file system the round mounted for itself
    case $(findmnt -n -o SOURCE -T "$1") in lmx-*) ;; *) return 1 ;; esac
  }
  # A network of its own: the loopback alone.
  ip link set lo up
  stage=/dev/shm
  mount -t tmpfs -o mode=700 lmx-stage "$stage"
  mkdir "$stage/checkout"
  mount --bind "$root" "$stage/checkout"
  mount -o remount,bind,ro "$stage/checkout"
  # The build as it is, and what the tests write into it (their locales) in
  # the round's own folder: build/ is the user's here. The overlay's options
  # cannot hold every path (a comma, a colon): it is given the build at a
  # path of the stage.
  mkdir "$stage/lower" "$stage/build" "$stage/build-work"
  mount --bind "$root/build" "$stage/lower"
  mount -t overlay -o lowerdir="$stage/lower",upperdir="$stage/build",workdir="$stage/build-work" lmx-build \
    "$stage/checkout/build"
  umount "$stage/lower"
  chown "$uid:$gid" "$stage/checkout/build"
  # The locales root's run made are read; those it did not, the user adds.
  [ ! -d "$stage/checkout/build/made_locales" ] || chown "$uid:$gid" "$stage/checkout/build/made_locales"
  for d in /tmp /var/tmp; do
    [ ! -d "$d" ] || mount -t tmpfs -o mode=1777 lmx-round "$d"
  done
  # Not root's /run, where his programs listen, nor the terminals of others.
  if [ -d /run ]; then
    mount -t tmpfs -o mode=755 lmx-round /run
    mkdir -m 1777 /run/lock
  fi
  if mount -t devpts -o newinstance,ptmxmode=0666,mode=620 lmx-round /dev/pts 2>/dev/null; then
    mount --bind /dev/pts/ptmx /dev/ptmx
  fi
  ! mountpoint -q /dev/mqueue || mount -t mqueue lmx-round /dev/mqueue
  way=
  IFS=/ read -ra parts <<<"${root#/}"
  for part in "${parts[@]::${#parts[@]}-1}"; do
    way+=/$part
    if [ ! -d "$way" ]; then
      mkdir -m 755 "$way"
    elif ! as_user test -x "$way"; then
      mount -t tmpfs -o mode=755 lmx-way "$way"
    fi
  done
  mkdir -p "$root"
  mount --move "$stage/checkout" "$root"
  cd "$root"
  mkdir -m 755 "$round"
  if [ -n "$home" ] && [ -d "$home" ] && [[ $root/ != "$home"/* ]]; then
    mount -t tmpfs -o mode=700,uid="$uid",gid="$gid" lmx-home "$home"
  elif [ -d /run ]; then
    # In the round's own /run: no folder others can write lies above it, as
    # a sandbox of the user's asks (one under /tmp is refused there).
    home=/run/lmx-round-home
    mkdir -m 700 "$home"
  else
    home=$round/home
    mkdir -m 700 "$home"
  fi
  # An id with no account gets one, and a group of its own, in this mount
  # namespace alone: the tests look up their user and group. A copy of the
  # whole /etc holds them: a file mounted over the machine's would be lost
  # to the first rename over it (useradd, passwd).
  if [ "$groups" = --clear-groups ]; then
    mkdir "$stage/etc" "$stage/accounts"
    # What root here cannot read (an id the namespace does not map) the
    # user could not either: said, and left out.
    if ! why=$(cp -a /etc/. "$stage/etc" 2>&1); then
      echo "Not all of /etc was copied for the round (its user could not read the rest either):" >&2
      head -n 5 <<<"$why" | sed 's/^/  /' >&2
    fi
    # Written beside and renamed over: the copy of a link would lead a write
    # to the machine's own file.
    cat /etc/passwd - <<<"$user:x:$uid:$gid::$home:/usr/sbin/nologin" >"$stage/accounts/passwd"
    cat /etc/group - <<<"$user:x:$gid:" >"$stage/accounts/group"
    mv -fT "$stage/accounts/passwd" "$stage/etc/passwd"
    mv -fT "$stage/accounts/group" "$stage/etc/group"
    mount --bind "$stage/etc" /etc
  fi
  # The lists may name the checkout by a link the user cannot reach here (in
  # the fresh /tmp, or in a folder the user cannot pass): it is made again,
  # in folders of the round's own, or the round is skipped saying why.
  while IFS= read -r alias; do
    [ -n "$alias" ] || continue
    [ "$(as_user sh -c 'cd "$1" 2>/dev/null && pwd -P' _ "$alias")" != "$root" ] || continue
    why=
    way=
    IFS=/ read -ra parts <<<"${alias#/}"
    for part in "${parts[@]::${#parts[@]}-1}"; do
      way+=/$part
      if [ -L "$way" ]; then
        why="$way is a link"
      elif [ ! -e "$way" ]; then
        ours "${way%/*}" && mkdir -m 755 "$way" || why="$way is not there"
      elif [ ! -d "$way" ]; then
        why="$way is no folder"
      elif ! as_user test -x "$way"; then
        mount -t tmpfs -o mode=755 lmx-way "$way"
      fi
      [ -z "$why" ] || break
    done
    if [ -z "$why" ] && [ ! -e "$alias" ] && [ ! -L "$alias" ] && ours "${alias%/*}"; then
      ln -s "$root" "$alias"
    fi
    if [ -z "$why" ] && [ "$(as_user sh -c 'cd "$1" 2>/dev/null && pwd -P' _ "$alias")" != "$root" ]; then
      why="$alias leads elsewhere here"
    fi
    if [ -n "$why" ]; then
      echo "The checkout is also named $alias, which the round cannot give its user ($why):" \
        "the tests do not run again as a user who is not root (skipped)."
      [ "$groups" != --clear-groups ] || clear_keys "$uid"
      tell 0
      exit 0
    fi
  done <<<"$aliases"
  mount -t tmpfs -o mode=1777 lmx-round /dev/shm
  mkdir "$round/tests" "$round/screenshots"
  (cd build && find . -name CTestTestfile.cmake -exec cp --parents {} "$round/tests" \;)
  chown -R "$uid:$gid" "$home" "$round"/*
  if ! as_user test -r CMakeLists.txt -a -r build/CTestTestfile.cmake -a -x build/bin/Lumarex6; then
    echo "User $uid cannot read the checkout $root or its build (were they made with a umask closed to others?)." >&2
    [ "$groups" != --clear-groups ] || clear_keys "$uid"
    tell 1
    exit 1
  fi
  code=0
  # What the round did not mount for itself it reads only: the files of an
  # account named stay as they are outside the round.
  findmnt -rn -o TARGET | while read -r mounted; do
    printf -v mounted %b "$mounted"
    case $mounted in
      /proc | /proc/* | /tmp | /tmp/* | /var/tmp | /run | /run/lock | /dev/shm | /dev/mqueue | /dev/pts | /dev/ptmx) ;;
      "$root"/build) ;;
      "$home") ;;
      *) mount -o remount,bind,ro "$mounted" 2>/dev/null || true ;;
    esac
  done
  # A session keyring of its own, and no descriptor of the caller's but
  # the standard three.
  { setsid setpriv --reuid="$uid" --regid="$gid" "$groups" --no-new-privs --inh-caps=-all --bounding-set=-all \
    keyctl session - env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" TMPDIR=/tmp LANG="$LANG" USER="$user" \
    LOGNAME="$user" LMX_SHOT_DIR="$round/screenshots" ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
    bash -c 'for fd in $(ls /proc/$$/fd); do [ "$fd" -le 2 ] || eval "exec $fd>&-"; done 2>/dev/null
      umask 002 && exec scripts/test.sh --built "$1"' _ "$round/tests" 2>&1 |
    grep --line-buffered -v '^Joined session keyring: '; } &
  wait "$!" || code=1
  # Those a test started with its environment cleared (test.sh finds the
  # others by it); the test is named where it can be.
  left=$({ ps -u "$uid" -o pid=,stat=,args= || true; } | awk '$2 !~ /^Z/')
  if [ -n "$left" ]; then
    echo "The tests left processes running (ended with the round):" >&2
    while read -r pid _ args; do
      test=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | sed -n 's/^LMX_TEST_NAME=//p')
      echo "  $pid $args${test:+ (the test $test)}"
    done <<<"$left" >&2
    code=1
  fi
  kill -KILL -1 2>/dev/null || true
  [ "$groups" != --clear-groups ] || clear_keys "$uid"
  tell "$code"
  exit "$code"
fi

# A signal ends the round's first process, and with it every process of the
# round; the round ends once they all have. A crash or KILL of this script
# ends it too (unshare, and the first process with it, die with their parent).
ns=
halt() {
  trap '' INT TERM HUP
  # unshare, this script's child, takes the round's first process with it
  if [ -n "$ns" ]; then
    kill -KILL "$ns" 2>/dev/null
    wait "$ns" || true
  fi
  [ -z "$ns" ] || [ "$groups" != --clear-groups ] || clear_keys "$uid"
  [ -z "$ns" ] || echo "The round was ended from outside (SIG$(kill -l "$1"))." >&2
  exit "$1"
}
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/test_as_user.sh is for root; any other user runs the tests with scripts/test.sh." >&2
  exit 1
fi
for tool in unshare:util-linux setpriv:util-linux findmnt:util-linux mount:mount ps:procps keyctl:keyutils ip:iproute2; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "scripts/test_as_user.sh needs ${tool%%:*}: install the package ${tool#*:} (apt-get install ${tool#*:})." >&2; exit 1; }
done

# An id the user namespace maps (as uid and as gid) that no account, group
# or process has: from 2000000000 up where those are mapped (as outside any
# container), else from 1000 up.
draw_id() {
  local ranges total=0 pick lo hi tries=0
  ranges=$(awk 'NR == FNR { ulo[NR] = $1; uhi[NR] = $1 + $3; n = NR; next }
    { for (i = 1; i <= n; i++) {
        lo = ulo[i] > $1 ? ulo[i] : $1; hi = uhi[i] < $1 + $3 ? uhi[i] : $1 + $3
        if (lo < hi) { m++; mlo[m] = lo; mhi[m] = hi } } }
    function band(a, b,   i, lo, hi, found) {
      for (i = 1; i <= m; i++) {
        lo = mlo[i] > a ? mlo[i] : a; hi = mhi[i] < b ? mhi[i] : b
        if (lo < hi) { printf "%.0f %.0f\n", lo, hi; found = 1 } }
      return found }
    END { if (!band(2000000000, 2100000000)) { band(1000, 65534); band(65536, 4294967295) } }' \
    /proc/self/uid_map /proc/self/gid_map)
  while read -r lo hi; do [ -z "$lo" ] || total=$((total + hi - lo)); done <<<"$ranges"
  while [ "$total" -gt 0 ] && [ "$tries" -lt 1000 ]; do
    tries=$((tries + 1))
    pick=$(((SRANDOM >> 1 << 32 | SRANDOM) % total))
    while read -r lo hi; do
      [ "$pick" -ge $((hi - lo)) ] || { pick=$((lo + pick)); break; }
      pick=$((pick - (hi - lo)))
    done <<<"$ranges"
    if [ -z "$(getent passwd "$pick")$(getent group "$pick")$(ps -o pid= -u "$pick")" ]; then
      echo "$pick"
      return 0
    fi
  done
  return 1
}
# The ids a map of this user namespace maps, as "FIRST-LAST, ...".
ranges() {
  awk '{ printf "%s%.0f-%.0f", (NR > 1 ? ", " : ""), $1, $1 + $3 - 1 }' "$1"
}
# Why the round cannot be had here, if it cannot.
unfit() {
  local why
  if ! why=$(unshare --mount --pid --ipc --net --fork true 2>&1); then
    echo "Namespaces cannot be made here ($why): the tests do not run again as a user who is not root (skipped)."
  elif [ -z "${1:-}" ] && { [ ! -r /etc/passwd ] || [ ! -r /etc/group ]; }; then
    echo "The account files /etc/passwd and /etc/group cannot both be read here: the tests do not run again as" \
      "a user who is not root (skipped)."
  elif [[ $root$here == *$'\n'* ]]; then
    why=$root
    [[ $root == *$'\n'* ]] || why=$here
    echo "The checkout's path holds a line break ($(printf %q "$why")), which the round cannot give its tests:" \
      "the tests do not run again as a user who is not root (skipped)."
  elif [ -z "${1:-}" ] && ! draw_id >/dev/null; then
    echo "No id is mapped here, as a user and as a group, that no account or group has (this user namespace maps" \
      "the user ids $(ranges /proc/self/uid_map) and the group ids $(ranges /proc/self/gid_map)):" \
      "the tests do not run again as a user who is not root (skipped)."
  else
    return 1
  fi
}
if [ "${1:-}" = --check ]; then
  ! unfit || exit 77
  exit 0
fi
if [ ! -f build/CTestTestfile.cmake ]; then
  echo "No tests are built in $root/build: run scripts/test.sh first." >&2
  exit 1
fi
# The user: the account named, or an id nobody has.
if [ -n "${1:-}" ]; then
  if ! uid=$(id -u "$1" 2>/dev/null) || [ "$uid" -eq 0 ]; then
    echo "There is no account $1 other than root's." >&2
    exit 1
  fi
  gid=$(id -g "$1") groups=--init-groups home=$(getent passwd "$1" | cut -d: -f6) user=$1
fi
# A round that cannot be had is skipped.
! unfit "${1:-}" || exit 0
if [ -z "${1:-}" ]; then
  uid=$(draw_id)
  gid=$uid groups=--clear-groups home= user=lmx-round-$uid
fi

# Until here a signal ends the script as it comes (a trap run while the
# shell still reads its commands may be misread).
trap 'halt 130' INT
trap 'halt 143' TERM
trap 'halt 129' HUP
echo "The tests again, as $user (uid $uid), umask 002:"
# The first process tells how it ended in a file only root had a name for.
# It runs in a session of its own: a KILL to the caller's process group ends
# it through unshare's end, with a TERM it takes to clear its id's keys.
tell=$(mktemp)
exec {told}<>"$tell"
rm "$tell"
setsid setpriv --pdeathsig KILL env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
  unshare --mount --pid --ipc --net --fork --kill-child=TERM --mount-proc \
  "$root/scripts/test_as_user.sh" --inside "$uid" "$gid" "$groups" "$home" "$user" "$told" "$aliases" </dev/null > >(exec cat) 2>&1 &
ns=$!
code=0
wait "$ns" || code=$?
said=$(cat "/proc/$$/fd/$told")
if [ -z "$said" ]; then
  echo "The round could not be set up: its namespaces were not made (status $code)." >&2
  [ "$code" -ne 0 ] || code=1
elif [ "$said" = began ]; then
  # Killed: unshare ends by the same signal (or, for KILL, with status 1).
  [ "$code" -gt 128 ] || code=137
  echo "The round was ended from outside: its first process was ended by SIG$(kill -l "$code")." >&2
  [ "$groups" != --clear-groups ] || clear_keys "$uid"
fi
exit "$code"
