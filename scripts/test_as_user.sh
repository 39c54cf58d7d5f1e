#!/usr/bin/env bash
# test_as_user.sh [ACCOUNT]: for root; scripts/test.sh runs it after its own
# run, as root. The tests built in build/ run once more as a user who is not root, with umask
# 002, as scripts/test.sh --built runs them: ACCOUNT, or lmx-tester, made for
# the run with a group of its own and removed after. Nothing is built again
# and the machine stays as it was:
# - a folder on the way to the checkout that the account cannot pass (a clone
#   in /root, say) lets it pass for the run: an ACL entry, or its mode where
#   ACLs do not work, taken back at the end;
# - the account gets a folder of its own in /tmp, removed at the end, for its
#   temporary folder and home (both must be empty after the tests), its
#   screenshots and a copy of CTest's test lists, beside which CTest writes
#   its logs (build/ stays root's);
# - a process of the account's run still running after the tests fails the
#   run and is ended.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/test_as_user.sh is for root; any other user runs the tests with scripts/test.sh." >&2
  exit 1
fi
if [ ! -f build/CTestTestfile.cmake ]; then
  echo "No tests are built in $root/build: run scripts/test.sh first." >&2
  exit 1
fi
account=${1:-lmx-tester}
made= base= kept= acls=() modes=()

finish() {
  local code=$? entry left
  trap '' INT TERM HUP
  set +e
  # What the run left running of the account's (the account has no other);
  # one that has ended and waits for the system to reap it runs no more.
  left=
  [ -z "$made" ] || left=$(ps -u "$account" -o pid=,stat= | awk '$2 !~ /^Z/ { print $1 }')
  if [ -n "$left" ]; then
    echo "The tests left processes of $account running:" >&2
    ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" | sed 's/^/  /' >&2
    kill -KILL $left 2>/dev/null
    code=1
  fi
  # The account goes once the system has reaped its processes (10 s at most).
  for _ in $(seq 100); do
    [ -n "$made" ] && [ -n "$(ps -u "$account" -o pid=)" ] || break
    sleep 0.1
  done
  for entry in "${acls[@]}"; do setfacl --restore="$entry"; done
  for entry in "${modes[@]}"; do chmod "${entry%%:*}" "${entry#*:}"; done
  [ -z "$base" ] || rm -rf "$base"
  [ -z "$kept" ] || rm -rf "$kept"
  if [ -n "$made" ] && ! userdel "$account"; then
    echo "The account $account, made for the run, could not be removed." >&2
    code=1
  fi
  exit "$code"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

base=$(mktemp -d /tmp/lmx-test-as-user.XXXXXX)
# The folders' ACLs as they were, where only root can change them.
kept=$(mktemp -d)
if ! id -u "$account" >/dev/null 2>&1; then
  useradd --user-group --no-create-home --home-dir "$base/home" --shell /usr/sbin/nologin "$account"
  made=1
fi
if [ "$(id -u "$account")" -eq 0 ]; then
  echo "$account is root: name an account that is not." >&2
  exit 1
fi
as_account() {
  setpriv --reuid="$(id -u "$account")" --regid="$(id -g "$account")" --init-groups "$@"
}

# A way to the checkout: each folder on it the account cannot pass.
way=
IFS=/ read -ra parts <<<"${root#/}"
for part in "${parts[@]}"; do
  way+=/$part
  as_account test -x "$way" && continue
  saved=$kept/acl.$((${#acls[@]} + 1))
  if getfacl -p "$way" >"$saved" 2>/dev/null && setfacl -m "u:$account:x" "$way" 2>/dev/null; then
    acls+=("$saved")
  else
    modes+=("$(stat -c %a "$way"):$way")
    chmod o+x "$way"
  fi
done
if ! as_account test -r CMakeLists.txt -a -r build/CTestTestfile.cmake -a -x build/bin/Lumarex6; then
  echo "$account cannot read the checkout $root or its build (were they made with a umask closed to others?)." >&2
  exit 1
fi

# The account's own folders, in one of its own (a file dialog of the tests
# lists every folder on the way); the copy of the test lists keeps their
# layout.
mkdir "$base/tmp" "$base/home" "$base/screenshots" "$base/tests"
(cd build && find . -name CTestTestfile.cmake -exec cp --parents {} "$base/tests" \;)
chown -R "$account:$(id -g "$account")" "$base"

echo "The tests again, as $account (uid $(id -u "$account")), umask 002:"
status=0
as_account env -i PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" USER="$account" LOGNAME="$account" \
  HOME="$base/home" TMPDIR="$base/tmp" LMX_SHOT_DIR="$base/screenshots" \
  ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL="$CTEST_PARALLEL_LEVEL"} \
  bash -c 'umask 002 && exec scripts/test.sh --built "$1"' _ "$base/tests" || status=1
for folder in tmp home; do
  if [ -n "$(ls -A "$base/$folder")" ]; then
    echo "The run as $account left in its $folder folder:"
    ls -A "$base/$folder" | sed 's/^/  /'
    status=1
  fi
done
exit "$status"
