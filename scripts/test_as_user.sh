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
#   the user cannot pass is covered by a tmpfs holding only the way there.
# Whatever ends the round (INT, TERM and HUP at once, KILL, a crash), its
# processes end with its PID namespace, and its mounts and IPC objects with
# them: it leaves nothing on the machine.
#
# test_as_user.sh --check says whether the tools it needs are there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
round=/tmp/lmx-round

# In the namespaces, as their first process (root still): the mounts, then
# the tests as the user.
if [ "${1:-}" = --inside ]; then
  uid=$2 gid=$3 groups=$4 home=$5 user=$6
  as_user() { setpriv --reuid="$uid" --regid="$gid" "$groups" "$@"; }
  # A network of its own: the loopback alone.
  ip link set lo up
  stage=/dev/shm
  mount -t tmpfs -o mode=700 lmx-stage "$stage"
  mkdir "$stage/checkout"
  mount --bind "$root" "$stage/checkout"
  mount -o remount,bind,ro "$stage/checkout"
  # The build as it is, and what the tests write into it (their locales) in
  # the round's own folder: build/ is the user's here.
  mkdir "$stage/build" "$stage/build-work"
  mount -t overlay -o lowerdir="$root/build",upperdir="$stage/build",workdir="$stage/build-work" lmx-build \
    "$stage/checkout/build"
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
  else
    home=$round/home
    mkdir -m 700 "$home"
  fi
  # An id with no account gets one, and a group of its own, in this mount
  # namespace alone: the tests look up their user and group.
  if [ "$groups" = --clear-groups ]; then
    { cat /etc/passwd && echo "$user:x:$uid:$gid::$home:/usr/sbin/nologin"; } >"$stage/passwd"
    { cat /etc/group && echo "$user:x:$gid:"; } >"$stage/group"
    mount --bind "$stage/passwd" /etc/passwd
    mount --bind "$stage/group" /etc/group
  fi
  mount -t tmpfs -o mode=1777 lmx-round /dev/shm
  mkdir "$round/tests" "$round/screenshots"
  (cd build && find . -name CTestTestfile.cmake -exec cp --parents {} "$round/tests" \;)
  chown -R "$uid:$gid" "$home" "$round"/*
  if ! as_user test -r CMakeLists.txt -a -r build/CTestTestfile.cmake -a -x build/bin/Lumarex6; then
    echo "User $uid cannot read the checkout $root or its build (were they made with a umask closed to others?)." >&2
    exit 1
  fi
  code=0
  # What the round did not mount for itself it reads only: the files of an
  # account named stay as they are outside the round.
  findmnt -rn -o TARGET | while read -r mounted; do
    mounted=$(printf '%b' "$mounted")
    case $mounted in
      /proc | /proc/* | /tmp | /tmp/* | /var/tmp | /run | /run/lock | /dev/shm | /dev/mqueue | /dev/pts | /dev/ptmx) ;;
      "$root"/build) ;;
      "$home") ;;
      *) mount -o remount,bind,ro "$mounted" 2>/dev/null || true ;;
    esac
  done
  # A session keyring of its own, and no descriptor of the caller's but
  # the standard three.
  if ! setsid setpriv --reuid="$uid" --regid="$gid" "$groups" --no-new-privs --inh-caps=-all --bounding-set=-all \
    keyctl session - env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" TMPDIR=/tmp LANG="$LANG" USER="$user" \
    LOGNAME="$user" LMX_SHOT_DIR="$round/screenshots" ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
    bash -c 'for fd in $(ls /proc/$$/fd); do [ "$fd" -le 2 ] || eval "exec $fd>&-"; done 2>/dev/null
      umask 002 && exec scripts/test.sh --built "$1"' _ "$round/tests" 2>&1 |
    grep --line-buffered -v '^Joined session keyring: '; then
    code=1
  fi
  # The keys an id nobody has kept in the kernel's keyrings of its user.
  if [ "$groups" = --clear-groups ]; then
    as_user keyctl clear @u >/dev/null 2>&1 || true
    as_user keyctl clear @us >/dev/null 2>&1 || true
  fi
  left=$({ ps -u "$uid" -o pid=,stat=,args= || true; } | awk '$2 !~ /^Z/')
  if [ -n "$left" ]; then
    echo "The tests left processes running (ended with the round):" >&2
    sed 's/^/  /' <<<"$left" >&2
    code=1
  fi
  exit "$code"
fi

# A signal ends the round's first process, and with it every process of the
# round; the round ends once they all have. A crash or KILL of this script
# ends it too (unshare, and the first process with it, die with their parent).
ns=
halt() {
  trap '' INT TERM HUP
  while [ -n "$ns" ] && kill -0 "$ns" 2>/dev/null; do
    kill -KILL $(ps -o pid= --ppid "$ns") 2>/dev/null || sleep 0.05
  done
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
[ "${1:-}" != --check ] || exit 0
if [ ! -f build/CTestTestfile.cmake ]; then
  echo "No tests are built in $root/build: run scripts/test.sh first." >&2
  exit 1
fi

# What versions that made accounts left: records in $old of accounts
# lmx-t-… (marked with their run), their ACL entries, cgroups and folders.
# Taken back once, trusting only what root alone could have written; then
# the folder goes.
old=/var/lib/lmx-test-as-user
roots_only() { [ ! -L "$1" ] && [ "$(stat -c %u "$1")" = 0 ] && (((8#$(stat -c %a "$1") & 8#22) == 0)); }
undo_old() { # RECORD
  local line kind rest uid prior mask path
  tac "$1" | while IFS= read -r line; do
    kind=${line%% *} rest=${line#* }
    case $kind in
      account)
        read -r name uid how run <<<"$rest"
        [ "$how" = made ] && [[ $name == lmx-t-* ]] || continue
        [ "$(getent passwd "$name" | cut -d: -f1,3,5)" = "$name:$uid:lmx-test-as-user $run" ] || continue
        pkill -KILL -U "$uid" || true
        userdel "$name" || true
        [ "$(getent group "$name" | cut -d: -f3)" != "$uid" ] || groupdel "$name" || true ;;
      acl)
        uid=${rest%% *} rest=${rest#* } prior=${rest%% *} rest=${rest#* } mask=${rest%% *} path=${rest#* }
        [[ $mask =~ ^(-|[-r][-w][-x])$ ]] || { path=$mask${rest#"$mask"} mask=-; }
        [[ $uid =~ ^[0-9]+$ ]] && [ -d "$path" ] && [ ! -L "$path" ] || continue
        if [ "$prior" = - ]; then setfacl -x "u:$uid" "$path"; else setfacl -n -m "u:$uid:$prior" "$path"; fi
        if [ "$mask" != - ]; then
          setfacl -n -m "m::$mask" "$path"
        elif ! getfacl -pcn "$path" | grep -qE '^(user|group):[^:]+:'; then
          setfacl -x m:: "$path"
        fi ;;
      cgroup) [[ $rest != /sys/fs/cgroup/*/lmx-test-as-user.* ]] || rmdir "$rest" ;;
      folder)
        for path in "$rest"*; do
          [[ $path == /tmp/lmx-test-as-user.* ]] && [ -d "$path" ] && roots_only "$path" && rm -rf "$path"
        done ;;
    esac 2>/dev/null || true
  done
}
had_records=
[ ! -e "$old" ] && [ ! -L "$old" ] || had_records=1
if [ -d "$old" ] && roots_only "$old" && [[ $(stat -c %a "$old") =~ ^7(00|55)$ ]]; then
  exec {held}>>"$old/lock"
  if flock -n "$held"; then
    live=
    for record in "$old"/run.*; do
      [ -f "$record" ] || continue
      if ! roots_only "$record" || [ "$(stat -c %h "$record")" != 1 ]; then
        echo "$record was not written by root alone: not acted on." >&2
      elif ! flock -n "$record" true; then
        live=1 # a round of an earlier version, going on
      else
        echo "Taking back what a round of an earlier version left on the machine:"
        sed 's/^/  /' "$record"
        undo_old "$record"
      fi
    done
    [ -n "$live" ] || rm -rf "$old"
  fi
  exec {held}>&-
fi
# Accounts an earlier version made for a round and that no record names (a
# round ended by KILL before it wrote one): named and marked by it in the
# account list, which root alone writes. Where records were found, what
# they name waits for a run that finds none.
if [ -z "$had_records" ]; then
  while IFS=: read -r name _ uid _ gecos _; do
    [[ $name =~ ^lmx-t-[0-9a-f]+$ && $uid =~ ^[0-9]+$ && $gecos =~ ^lmx-test-as-user\ ([0-9a-f]+)$ ]] || continue
    # An id of its own, as those rounds drew: no other account shares it.
    [ "$uid" -ge 1000 ] && [ "$uid" -ne 65534 ] && [ "$(cut -d: -f3 /etc/passwd | grep -cx "$uid")" = 1 ] || continue
    mark=${BASH_REMATCH[1]}
    echo "Taking back the account $name (uid $uid) that a round of an earlier version left."
    pkill -KILL -U "$uid" 2>/dev/null || true
    userdel "$name" 2>/dev/null || true
    [ "$(getent group "$name" | cut -d: -f3)" != "$uid" ] || groupdel "$name" 2>/dev/null || true
    for path in /tmp/lmx-test-as-user."$mark".*; do
      if [ -d "$path" ] && roots_only "$path"; then rm -rf "$path"; fi
    done
  done </etc/passwd
fi

# The user: the account named, or an id nobody has.
if [ -n "${1:-}" ]; then
  if ! uid=$(id -u "$1" 2>/dev/null) || [ "$uid" -eq 0 ]; then
    echo "There is no account $1 other than root's." >&2
    exit 1
  fi
  gid=$(id -g "$1") groups=--init-groups home=$(getent passwd "$1" | cut -d: -f6) user=$1
else
  while uid=$((2000000000 + SRANDOM % 100000000)); [ -n "$(getent passwd "$uid")$(getent group "$uid")$(ps -o pid= -u "$uid")" ]; do :; done
  gid=$uid groups=--clear-groups home= user=lmx-round-$uid
fi

# The namespaces: a round that cannot have them is skipped.
if ! why=$(unshare --mount --pid --ipc --net --fork true 2>&1); then
  echo "Namespaces cannot be made here ($why): the tests do not run again as a user who is not root (skipped)."
  exit 0
fi

# Until here a signal ends the script as it comes (a trap run while the
# shell still reads its commands may be misread).
trap 'halt 130' INT
trap 'halt 143' TERM
trap 'halt 129' HUP
echo "The tests again, as $user (uid $uid), umask 002:"
setpriv --pdeathsig KILL env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
  unshare --mount --pid --ipc --net --fork --kill-child --mount-proc \
  "$root/scripts/test_as_user.sh" --inside "$uid" "$gid" "$groups" "$home" "$user" </dev/null > >(exec cat) 2>&1 &
ns=$!
wait "$ns"
