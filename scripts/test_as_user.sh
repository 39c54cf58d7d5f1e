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
# - the account gets a folder of its own in /tmp, under a name nobody can
#   tell before, for its temporary folder and home (closed to others; both
#   must be empty after the tests), its screenshots and a copy of CTest's test
#   lists, beside which CTest writes its logs (build/ stays root's);
# - the account's processes get no terminal of root's: a session of their
#   own, their output copied by root;
# - a process of the account's run (the run's cgroup holds them all) still
#   running after the tests fails the run and is ended.
# Each change is written down in /var/lib/lmx-test-as-user before it is made,
# and taken back at the end of the run whatever ends it (INT, TERM and HUP at
# once); what a run ended by KILL or a crash of the machine left, the next run
# takes back, and what could not be taken back stays written down for the
# next run. A run holds a lock on its record while it lives, so two runs at
# once leave each other alone; one named account serves one run at a time.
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

# The processes of a run's account: those in the run's cgroup, which none of
# them can leave; where no cgroup could be made, by its user id for an
# account of the run's own, by the run's mark in their environment for one
# named.
processes() { # KIND UID RUN CGROUP
  if [ "$1" = made ]; then
    { ps -u "$2" -o pid=,stat= || true; } | awk '$2 !~ /^Z/ { print $1 }'
  fi
  if [ -n "$4" ]; then
    cat "$4/cgroup.procs" 2>/dev/null || true
  elif [ "$1" != made ]; then
    { grep -lsxz "LMX_TEST_RUN=$3" /proc/[0-9]*/environ || true; } | cut -d/ -f3
  fi
}

# The fields of a record's line; the path comes last and is kept as it is
# (blanks at its end too).
fields() { # LINE COUNT: sets f[0..COUNT-1], the last one the rest of the line
  local rest=$1 i
  f=()
  for ((i = 1; i < $2; i++)); do
    f+=("${rest%% *}")
    rest=${rest#* }
  done
  f+=("$rest")
}

# The mask of a folder's ACL, or - where it has none.
mask_of() {
  local mask
  mask=$(getfacl -pcn "$1" 2>/dev/null | sed -n 's/^mask::\(...\).*/\1/p')
  echo "${mask:--}"
}

# The acl line another run's record holds for PATH, their records but FILE.
other_acl() { # FILE PATH
  local other line
  for other in "$records"/run.*; do
    [ "$other" != "$1" ] && [ -f "$other" ] || continue
    while IFS= read -r line; do
      [ "${line%% *}" = acl ] || continue
      fields "$line" 5
      [ "${f[4]}" != "$2" ] || { printf '%s\n' "$line"; return 0; }
    done <"$other"
  done
  return 1
}

# Ends the processes of a record's account; says whether none are left.
end_processes() { # KIND UID RUN CGROUP
  local pids
  for _ in $(seq 100); do
    pids=$(processes "$@")
    [ -n "$pids" ] || return 0
    if [ "$1" = made ]; then
      setpriv --reuid="$2" --regid="$2" --clear-groups sh -c 'kill -KILL -1' 2>/dev/null
    fi
    kill -KILL $pids 2>/dev/null
    sleep 0.1
  done
  [ -z "$(processes "$@")" ]
}

# Takes back what the record FILE says its run did: first its account's
# processes end, then each change goes, the last first. Each step does
# nothing when what it undoes is not there (a step taken back already, a
# change not made): the record is written before each change. What could not
# be taken back stays in the record, for the next run; FILE is removed when
# nothing stays. The caller holds the records' lock.
undo() {
  local lines line kind rest i kept=() owner acl mask prior path folders cgroup= how= id= run= err
  local -
  set +e
  mapfile -t lines <"$1"
  for line in "${lines[@]}"; do
    case ${line%% *} in
      cgroup) cgroup=${line#cgroup } ;;
      account) fields "${line#account }" 4; id=${f[1]} how=${f[2]} run=${f[3]} ;;
    esac
  done
  if [[ $id =~ ^[0-9]+$ ]] && ! end_processes "$how" "$id" "$run" "$cgroup"; then
    echo "Processes of user $id would not end." >&2
  fi
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    line=${lines[i]} kind=${lines[i]%% *} rest=${lines[i]#* }
    case $kind in
      account)
        fields "$rest" 4
        [ "${f[2]}" = made ] && [[ ${f[1]} =~ ^[0-9]+$ ]] || continue
        # Only an account that holds the run's mark is the run's; its user
        # id with no account is still the run's.
        owner=$(getent passwd "${f[1]}" | cut -d: -f1,5)
        [ -z "$owner" ] || [ "$owner" = "${f[0]}:lmx-test-as-user ${f[3]}" ] || continue
        for _ in 1 2 3 4 5; do
          [ -n "$(getent passwd "${f[0]}")" ] || break
          err=$(whole userdel "${f[0]}" 2>&1) || sleep 1
        done
        if [ "$(getent group "${f[0]}" | cut -d: -f3)" = "${f[1]}" ] && [ -z "$(getent passwd "${f[0]}")" ]; then
          err=$(whole groupdel "${f[0]}" 2>&1)
        fi
        if [ -n "$(getent passwd "${f[0]}")" ] || [ "$(getent group "${f[0]}" | cut -d: -f3)" = "${f[1]}" ]; then
          echo "The account ${f[0]}, made for a run, could not be removed${err:+ ($err)}." >&2
          kept=("$line" "${kept[@]}")
        fi ;;
      acl)
        fields "$rest" 4
        id=${f[0]} prior=${f[1]} mask=${f[2]} path=${f[3]}
        # An earlier version's line holds no mask.
        [[ $mask =~ ^(-|[-r][-w][-x])$ ]] || { fields "$rest" 3 && mask=- path=${f[2]}; }
        [[ $id =~ ^[0-9]+$ ]] && [ -e "$path" ] || continue
        if [ "$prior" = - ]; then
          whole setfacl -x "u:$id" "$path" 2>/dev/null
        else
          whole setfacl -n -m "u:$id:$prior" "$path" 2>/dev/null
        fi
        # The mask as it was, with x while another run's entry needs it.
        acl=$(getfacl -pcn "$path" 2>/dev/null)
        if [ "$mask" = - ]; then
          grep -qE '^(user|group):[^:]+:' <<<"$acl" || whole setfacl -n -x m:: "$path" 2>/dev/null
        elif other_acl "$1" "$path" >/dev/null; then
          whole setfacl -n -m "m::${mask:0:2}x" "$path" 2>/dev/null
        else
          whole setfacl -n -m "m::$mask" "$path" 2>/dev/null
        fi
        acl=$(getfacl -pcn "$path" 2>/dev/null)
        if [ "$(sed -n "s/^user:$id:\([-rwx]*\).*/\1/p" <<<"$acl")" != "${prior#-}" ]; then
          echo "The ACL entry of user $id on $path could not be taken back." >&2
          kept=("$line" "${kept[@]}")
        fi ;;
      cgroup)
        [[ $rest == /sys/fs/cgroup/*/lmx-test-as-user.* ]] || continue
        if [ -d "$rest" ] && ! rmdir "$rest" 2>/dev/null; then
          echo "The cgroup $rest could not be removed." >&2
          kept=("$line" "${kept[@]}")
        fi ;;
      folder)
        # The run's folder: a name with this beginning, made by root.
        case $rest in
          /tmp/lmx-test-as-user.*.) folders=("$rest"*) ;;
          /tmp/lmx-test-as-user.*) folders=("$rest") ;; # an earlier version's
          *) continue ;;
        esac
        for path in "${folders[@]}"; do
          [ -d "$path" ] && [ ! -L "$path" ] && [ "$(stat -c %u "$path")" = 0 ] || continue
          rm -rf "$path" 2>/dev/null
          if [ -e "$path" ]; then
            echo "The folder $path could not be removed." >&2
            kept=("$line" "${kept[@]}")
            break
          fi
        done ;;
    esac
  done
  if [ ${#kept[@]} -eq 0 ]; then
    rm -f "$1" 2>/dev/null
    [ ! -e "$1" ] && return 0
  fi
  # The same file (its lock stays with it), with what stays.
  printf '%s\n' "${kept[@]}" >"$1" && sync "$1"
  echo "What was not taken back stays in $1, for the next run to take back." >&2
  return 1
}

# The record of the run's changes, written and on the disk before each change.
note() { printf '%s\n' "$*" >>"$record" && sync "$record"; }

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
else
  account= kind=made
fi
case $root in
  *$'\n'*) echo "The checkout's path $root holds a line break: move it to a path that does not." >&2; exit 1 ;;
esac

# The records' lock, held while records are taken back, made, or their ACL
# entries changed: a run never sees another's record half made.
mkdir -p -m 700 "$records"
chown root:root "$records" && chmod 700 "$records"
exec {records_lock}>>"$records/lock"
if ! flock -w 600 "$records_lock"; then
  echo "Another run has held $records/lock for 10 minutes: see what runs there (fuser -v $records/lock)." >&2
  exit 1
fi

# What earlier runs left, whose runs no longer live (they held the lock); a
# draft seen here is a dead run's, made before its record had its name.
for old in "$records"/run.* "$records"/new.*; do
  [ -f "$old" ] || continue
  { exec {held}<"$old"; } 2>/dev/null || continue
  if flock -n "$held"; then
    if [ -s "$old" ]; then
      echo "Taking back what an earlier run, ended before its end, left on the machine:"
      sed 's/^/  /' "$old"
      undo "$old" || true
    else
      rm -f "$old"
    fi
  fi
  exec {held}<&-
done

# The run's record, locked before it bears its name.
record= lock= uid=${uid:-} gid=${gid:-} base= round= status= finishing= undoing= cgroup=
run=$(od -An -tx1 -N6 /dev/urandom | tr -d " \n")
draft=$(mktemp "$records/new.XXXXXX")
exec {lock}<"$draft"
if ! flock -n "$lock"; then
  echo "The run's record $draft could not be locked." >&2
  exit 1
fi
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
  trap - ERR
  [ -z "$round" ] || { kill -KILL "$round" && wait "$round"; } 2>/dev/null
  if [ -n "$record" ] && [ -f "$record" ]; then
    (trap '' INT TERM HUP && flock "$records_lock" && undo "$record") &
    undoing=$!
    until wait "$undoing"; do
      kill -0 "$undoing" 2>/dev/null || { code=1; break; }
    done
  fi
  [ -z "$round" ] || wait "$round" 2>/dev/null
  [ -z "$status" ] || code=$status
  exit "$code"
}
# A second signal on the way to finish (Ctrl+C reaches this script from its
# terminal and again from scripts/test.sh) is noted, never an exit from
# within what takes the changes back.
on_signal() {
  status=$1
  [ -n "$exiting" ] && return
  exiting=1
  exit "$1"
}
exiting=
trap finish EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP
trap 'echo "scripts/test_as_user.sh: $BASH_COMMAND failed (line $LINENO)." >&2' ERR

# One run at a time as a named account: the other's ACL entries are its own.
if [ "$kind" = named ]; then
  for other in "$records"/run.*; do
    [ "$other" != "$record" ] || continue
    while IFS= read -r line; do
      fields "$line" 5
      if [ "${f[0]}" = account ] && [ "${f[1]}" = "$account" ] && [ "${f[3]}" = named ]; then
        echo "A run of the tests as $account is going on already: run this one when it has ended." >&2
        exit 1
      fi
    done <"$other"
  done
  note "account $account $uid named $run"
fi

# The run's folder, under a name nobody can tell before it is made.
note "folder /tmp/lmx-test-as-user.$run."
base=$(mktemp -d "/tmp/lmx-test-as-user.$run.XXXXXX")
flock -u "$records_lock"

if [ "$kind" = made ]; then
  # A name and a number nobody has, for the account and its group.
  for _ in $(seq 20); do
    account=lmx-t-$(od -An -tx1 -N4 /dev/urandom | tr -d " \n")
    uid=$((1000 + SRANDOM % 59000)) gid=$uid
    [ -z "$(getent passwd "$account" "$uid")$(getent group "$account" "$uid")" ] || continue
    note "account $account $uid made $run"
    whole groupadd -g "$gid" "$account" 2>/dev/null || continue
    whole useradd -u "$uid" -g "$gid" -c "lmx-test-as-user $run" --no-create-home \
      --home-dir "$base/home" --shell /usr/sbin/nologin "$account" && break
  done
  if [ "$(getent passwd "$account" | cut -d: -f5)" != "lmx-test-as-user $run" ]; then
    echo "No account could be made for the run." >&2
    exit 1
  fi
fi
as_account() {
  setpriv --reuid="$uid" --regid="$gid" --init-groups "$@"
}

# A cgroup of the run's own, that the account's processes cannot leave.
for controller in pids freezer unified; do
  [ -w "/sys/fs/cgroup/$controller/cgroup.procs" ] || continue
  note "cgroup /sys/fs/cgroup/$controller/lmx-test-as-user.$run"
  if mkdir "/sys/fs/cgroup/$controller/lmx-test-as-user.$run" 2>/dev/null; then
    cgroup=/sys/fs/cgroup/$controller/lmx-test-as-user.$run
    break
  fi
done

# A way to the checkout: each folder on it the account cannot pass gets an
# ACL entry for the account alone, and the mask x more (the mask as it was
# before any run's entry is the one taken back).
way=
IFS=/ read -ra parts <<<"${root#/}"
flock "$records_lock"
for part in "${parts[@]}"; do
  way+=/$part
  as_account test -x "$way" && continue
  [ "$kind" = made ] || echo "$account may pass $way for the run (an ACL entry)."
  prior=$(getfacl -pcn "$way" 2>/dev/null | sed -n "s/^user:$uid:\([-rwx]*\).*/\1/p")
  if line=$(other_acl "$record" "$way"); then
    fields "$line" 5
    mask=${f[3]}
  else
    mask=$(mask_of "$way")
  fi
  note "acl $uid ${prior:--} $mask $way"
  now=$(mask_of "$way")
  if [ "$now" = - ]; then
    whole setfacl -m "u:$uid:x" "$way" 2>/dev/null
  else
    whole setfacl -n -m "u:$uid:x,m::${now:0:2}x" "$way" 2>/dev/null
  fi || {
    echo "$way takes no ACL entry, and opening it to every user is not done: the tests do not run again as a user who is not root (skipped)."
    exit 0
  }
done
flock -u "$records_lock"
if ! as_account test -r CMakeLists.txt -a -r build/CTestTestfile.cmake -a -x build/bin/Lumarex6; then
  echo "$account cannot read the checkout $root or its build (were they made with a umask closed to others?)." >&2
  exit 1
fi

# The account's own folders, in one of its own (a file dialog of the tests
# lists every folder on the way); the copy of the test lists keeps their
# layout.
# Root's, listed by the account's file dialogs on the way to its folders;
# those are closed to others, but for the tests' temporary folder, which
# they may pass.
chmod 755 "$base"
mkdir -m 700 "$base/home" "$base/screenshots"
mkdir -m 711 "$base/tmp"
mkdir "$base/tests"
(cd build && find . -name CTestTestfile.cmake -exec cp --parents {} "$base/tests" \;)
chown -R "$uid:$gid" "$base/tmp" "$base/home" "$base/screenshots" "$base/tests"

echo "The tests again, as $account (uid $uid), umask 002:"
# In the background, waited for, so that the run acts on a signal at once.
# The account gets no terminal of root's, not even as its controlling one: a
# session of its own, its input from /dev/null, its output through a pipe
# that root copies to his.
(trap - INT QUIT ERR && { [ -z "$cgroup" ] || echo "$BASHPID" >"$cgroup/cgroup.procs"; } &&
  exec setsid setpriv --reuid="$uid" --regid="$gid" --init-groups \
  env -i PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" USER="$account" LOGNAME="$account" \
  HOME="$base/home" TMPDIR="$base/tmp" LMX_SHOT_DIR="$base/screenshots" LMX_TEST_RUN="$run" \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL="$CTEST_PARALLEL_LEVEL"} \
  bash -c 'umask 002 && exec scripts/test.sh --built "$1"' _ "$base/tests") {lock}<&- {records_lock}<&- </dev/null > >(exec cat {lock}<&- {records_lock}<&-) 2>&1 &
round=$!
code=0
wait "$round" || code=1
round=
# What the run left running of the account's.
left=$(processes "$kind" "$uid" "$run" "$cgroup" | sort -u)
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
