#!/usr/bin/env bash
# test_as_user.sh [ACCOUNT]: for root; scripts/test.sh runs it after its own
# run, as root. The tests built in build/ run once more as a user who is not
# root, with umask 002, as scripts/test.sh --built runs them: as an account
# made for the run under a name nobody has (lmx-t-…, with a group of its own),
# or as ACCOUNT, an existing one, which is told first what it is granted.
# Nothing is built again and the machine stays as it was:
# - a folder on the way to the checkout that the account cannot pass (a clone
#   in /root, say) lets the account pass for the run, by an ACL entry of its
#   own; where a folder takes none the round is skipped (opening the folder
#   to every user is not done);
# - the account gets a folder of its own in /tmp for its temporary folder and
#   home (both must be empty after the tests), its screenshots and a copy of
#   CTest's test lists, beside which CTest writes its logs (build/ stays
#   root's);
# - a process of the account's run still running after the tests fails the
#   run and is ended.
# Each change is written down in /var/lib/lmx-test-as-user before it is made,
# and taken back at the end of the run whatever ends it (INT, TERM and HUP at
# once); what a run ended by KILL or a crash of the machine left, the next run
# takes back. A run holds a lock on its record while it lives, so two runs at
# once leave each other alone.
#
# test_as_user.sh --check says whether the tools it needs are there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Root from a plain su has no sbin folders on its way.
PATH=$PATH:/usr/sbin:/sbin
records=/var/lib/lmx-test-as-user
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/test_as_user.sh is for root; any other user runs the tests with scripts/test.sh." >&2
  exit 1
fi
missing=
for tool in useradd userdel groupadd groupdel getent setfacl getfacl setpriv flock ps; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
if [ -n "$missing" ]; then
  echo "scripts/test_as_user.sh needs$missing, which root cannot find (PATH=$PATH): install them (scripts/setup.sh)." >&2
  exit 1
fi
[ "${1:-}" != --check ] || exit 0
if [ ! -f build/CTestTestfile.cmake ]; then
  echo "No tests are built in $root/build: run scripts/test.sh first." >&2
  exit 1
fi

# A command that a signal must not cut short (the accounts' files, ACLs):
# the signal is acted on when it ends.
whole() { (trap '' INT TERM HUP && exec "$@"); }

# The processes of a run's account: by its user id for an account of the
# run's own, by the run's mark in their environment for one named.
processes() { # KIND UID RUN
  if [ "$1" = made ]; then
    { ps -u "$2" -o pid=,stat= || true; } | awk '$2 !~ /^Z/ { print $1 }'
  else
    { grep -lsxz "LMX_TEST_RUN=$3" /proc/[0-9]*/environ || true; } | cut -d/ -f3
  fi
}

# Takes back what the record FILE says its run did, the last change first.
# Each step does nothing when what it undoes is not there (a step taken back
# already, a change not made): the record is written before each change.
undo() {
  local kind rest name id how run prior path pids owner acl
  local -
  set +e
  while read -r kind rest; do
    case $kind in
      account)
        read -r name id how run <<<"$rest"
        [[ $id =~ ^[0-9]+$ ]] || continue
        # Only an account that holds the run's mark is the run's; its user
        # id with no account is still the run's.
        owner=$(getent passwd "$id" | cut -d: -f1,5)
        if [ "$how" = made ] && [ -n "$owner" ] && [ "$owner" != "$name:lmx-test-as-user $run" ]; then
          continue
        fi
        for _ in $(seq 100); do
          pids=$(processes "$how" "$id" "$run")
          [ -n "$pids" ] || break
          if [ "$how" = made ]; then
            setpriv --reuid="$id" --regid="$id" --clear-groups sh -c 'kill -KILL -1' 2>/dev/null
          else
            kill -KILL $pids 2>/dev/null
          fi
          sleep 0.1
        done
        [ "$how" = made ] || continue
        [ -z "$owner" ] || whole userdel "$name" 2>/dev/null
        if [ "$(getent group "$name" | cut -d: -f3)" = "$id" ] && [ -z "$(getent passwd "$name")" ]; then
          whole groupdel "$name"
        fi ;;
      acl)
        read -r id prior path <<<"$rest"
        [[ $id =~ ^[0-9]+$ ]] && [ -e "$path" ] || continue
        if [ "$prior" = - ]; then
          whole setfacl -x "u:$id" "$path" 2>/dev/null
        else
          whole setfacl -m "u:$id:$prior" "$path" 2>/dev/null
        fi
        # The mask the entry brought goes when no entry needs it and it takes
        # nothing from the group.
        acl=$(getfacl -pcn "$path" 2>/dev/null)
        if ! grep -qE '^(user|group):[^:]+:' <<<"$acl" &&
          [ "$(sed -n 's/^mask::\(...\).*/\1/p' <<<"$acl")" = "$(sed -n 's/^group::\(...\).*/\1/p' <<<"$acl")" ]; then
          whole setfacl -b "$path" 2>/dev/null
        fi ;;
      folder)
        path=$rest
        case $path in /tmp/lmx-test-as-user.*) ;; *) continue ;; esac
        [ -d "$path" ] && [ ! -L "$path" ] && [ "$(stat -c %u "$path")" = 0 ] && rm -rf "$path" ;;
    esac
  done < <(tac "$1")
  return 0
}

# The record of the run's changes, written and on the disk before each change.
note() { echo "$*" >>"$record" && sync "$record"; }

# What earlier runs left, whose runs no longer live (they held the lock); a
# record that never got its name holds no change.
mkdir -p -m 700 "$records"
chown root:root "$records" && chmod 700 "$records"
for old in "$records"/run.* "$records"/new.*; do
  [ -f "$old" ] || continue
  { exec {held}<"$old"; } 2>/dev/null || continue
  if flock -n "$held" && [ -s "$old" ]; then
    echo "Taking back what an earlier run, ended before its end, left on the machine:"
    sed 's/^/  /' "$old"
    undo "$old"
    rm -f "$old"
  elif flock -n "$held"; then
    rm -f "$old"
  fi
  exec {held}<&-
done

# The run's record, locked before it bears its name.
record= lock= account= uid= gid= kind= base= round= status= finishing= undoing=
run=$(od -An -tx1 -N6 /dev/urandom | tr -d " \n")
draft=$(mktemp "$records/new.XXXXXX")
exec {lock}<"$draft"
flock -n "$lock"
record=$records/run.$run
mv "$draft" "$record"
sync "$records"

finish() {
  local code=$?
  # A signal now waits for what is taken back: it is noted for the status.
  trap 'status=130' INT
  trap 'status=143' TERM
  trap 'status=129' HUP
  [ -z "$finishing" ] || return 0
  finishing=1
  set +e
  [ -z "$round" ] || { kill -KILL "$round" && wait "$round"; } 2>/dev/null
  if [ -n "$record" ] && [ -f "$record" ]; then
    (trap '' INT TERM HUP && undo "$record" && rm -f "$record") &
    undoing=$!
    until wait "$undoing"; do kill -0 "$undoing" 2>/dev/null || break; done
  fi
  [ -z "$round" ] || wait "$round" 2>/dev/null
  if [ -n "$account" ] && [ "$kind" = made ] && [ -n "$(getent passwd "$account")" ]; then
    echo "The account $account, made for the run, could not be removed." >&2
    code=1
  fi
  [ -z "$status" ] || code=$status
  exit "$code"
}
trap finish EXIT
trap 'status=130; exit 130' INT
trap 'status=143; exit 143' TERM
trap 'status=129; exit 129' HUP

if [ -n "${1:-}" ]; then
  account=$1 kind=named
  if ! uid=$(id -u "$account" 2>/dev/null) || ! gid=$(id -g "$account" 2>/dev/null); then
    echo "There is no account $account." >&2
    exit 1
  fi
  if [ "$uid" -eq 0 ]; then
    echo "$account is root: name an account that is not." >&2
    exit 1
  fi
  note "account $account $uid named $run"
else
  # A name and a number nobody has, for the account and its group.
  kind=made
  for _ in $(seq 20); do
    account=lmx-t-$(od -An -tx1 -N4 /dev/urandom | tr -d " \n")
    uid=$((1000 + SRANDOM % 59000)) gid=$uid
    [ -z "$(getent passwd "$account" "$uid")$(getent group "$account" "$uid")" ] || continue
    note "account $account $uid made $run"
    whole groupadd -g "$gid" "$account" 2>/dev/null || continue
    whole useradd -u "$uid" -g "$gid" -c "lmx-test-as-user $run" --no-create-home \
      --home-dir "/tmp/lmx-test-as-user.$run/home" --shell /usr/sbin/nologin "$account" && break
  done
  if [ "$(getent passwd "$account" | cut -d: -f5)" != "lmx-test-as-user $run" ]; then
    echo "No account could be made for the run." >&2
    exit 1
  fi
fi
as_account() {
  setpriv --reuid="$uid" --regid="$gid" --init-groups "$@"
}

# A way to the checkout: each folder on it the account cannot pass gets an
# ACL entry for the account alone.
way=
IFS=/ read -ra parts <<<"${root#/}"
for part in "${parts[@]}"; do
  way+=/$part
  as_account test -x "$way" && continue
  [ "$kind" = made ] || echo "$account may pass $way for the run (an ACL entry)."
  prior=$(getfacl -pcn "$way" 2>/dev/null | sed -n "s/^user:$uid:\([-rwx]*\).*/\1/p")
  note "acl $uid ${prior:--} $way"
  if ! whole setfacl -m "u:$uid:x" "$way" 2>/dev/null; then
    echo "$way takes no ACL entry, and opening it to every user is not done: the tests do not run again as a user who is not root (skipped)."
    exit 0
  fi
done
if ! as_account test -r CMakeLists.txt -a -r build/CTestTestfile.cmake -a -x build/bin/Lumarex6; then
  echo "$account cannot read the checkout $root or its build (were they made with a umask closed to others?)." >&2
  exit 1
fi

# The account's own folders, in one of its own (a file dialog of the tests
# lists every folder on the way); the copy of the test lists keeps their
# layout.
base=/tmp/lmx-test-as-user.$run
note "folder $base"
mkdir -m 755 "$base"
mkdir "$base/tmp" "$base/home" "$base/screenshots" "$base/tests"
(cd build && find . -name CTestTestfile.cmake -exec cp --parents {} "$base/tests" \;)
chown -R "$uid:$gid" "$base/tmp" "$base/home" "$base/screenshots" "$base/tests"

echo "The tests again, as $account (uid $uid), umask 002:"
# In the background, waited for, so that the run acts on a signal at once.
# The account gets no terminal of root's, not even as its controlling one: a
# session of its own, its input from /dev/null, its output through a pipe
# that root copies to his.
(trap - INT QUIT && exec setsid setpriv --reuid="$uid" --regid="$gid" --init-groups \
  env -i PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" USER="$account" LOGNAME="$account" \
  HOME="$base/home" TMPDIR="$base/tmp" LMX_SHOT_DIR="$base/screenshots" LMX_TEST_RUN="$run" \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL="$CTEST_PARALLEL_LEVEL"} \
  bash -c 'umask 002 && exec scripts/test.sh --built "$1"' _ "$base/tests") {lock}<&- </dev/null > >(cat) 2>&1 &
round=$!
code=0
wait "$round" || code=1
round=
# What the run left running of the account's.
left=$(processes "$kind" "$uid" "$run")
if [ -n "$left" ]; then
  echo "The tests left processes of $account running:" >&2
  ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" | sed 's/^/  /' >&2
  code=1
fi
for folder in tmp home; do
  if [ -n "$(ls -A "$base/$folder")" ]; then
    echo "The run as $account left in its $folder folder:"
    ls -A "$base/$folder" | sed 's/^/  /'
    code=1
  fi
done
exit "$code"
