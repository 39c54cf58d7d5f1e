#!/usr/bin/env bash
# take_back_old_rounds.sh: for root; scripts/test_as_user.sh runs it before
# its round. Earlier versions of the round made accounts lmx-t-… and kept
# records of what they made in /var/lib/lmx-test-as-user; what a round of
# theirs ended by KILL left, this takes back: the accounts (marked with their
# run in the account list), their processes, ACL entries, cgroups and
# folders. Taken back once, trusting only what root alone could have
# written; then the records' folder goes.
set -euo pipefail
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
[ "$(id -u)" -eq 0 ] || { echo "scripts/take_back_old_rounds.sh is for root." >&2; exit 1; }

old=/var/lib/lmx-test-as-user
roots_only() { [ ! -L "$1" ] && [ "$(stat -c %u "$1")" = 0 ] && (((8#$(stat -c %a "$1") & 8#22) == 0)); }
# Ends the account's processes and, once none runs (a killed one may take a
# while to end; userdel refuses an account in use), removes the account.
take_back_account() { # NAME UID
  local tries=0 why
  while ps -U "$2" -o stat= | grep -qv '^Z'; do
    ((tries++ < 1200)) || break # one that never ends: userdel tells it
    pkill -KILL -U "$2" || true
    sleep 0.05
  done
  if ! why=$(userdel "$1" 2>&1); then
    echo "The account $1 (uid $2) could not be taken back: $why" >&2
    return 1
  fi
  [ "$(getent group "$1" | cut -d: -f3)" != "$2" ] || groupdel "$1" || true
}
undo_old() { # RECORD
  local line kind rest uid prior mask path
  tac "$1" | while IFS= read -r line; do
    kind=${line%% *} rest=${line#* }
    case $kind in
      account)
        read -r name uid how run <<<"$rest"
        [ "$how" = made ] && [[ $name == lmx-t-* ]] || continue
        [ "$(getent passwd "$name" | cut -d: -f1,3,5)" = "$name:$uid:lmx-test-as-user $run" ] || continue
        take_back_account "$name" "$uid" 2>&3 || exit 1 ;;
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
        undo_old "$record" 3>&2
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
    take_back_account "$name" "$uid"
    for path in /tmp/lmx-test-as-user."$mark".*; do
      if [ -d "$path" ] && roots_only "$path"; then rm -rf "$path"; fi
    done
  done </etc/passwd
fi
