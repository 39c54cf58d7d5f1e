#!/usr/bin/env bash
# Builds everything and runs every test: the drawing program's floor check,
# unit and end-to-end tests through CTest, then each fuzz target for a bounded
# time. The tests get a temporary folder of their own (TMPDIR), which must be
# empty again when they end: whatever a test leaves there fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/check_floors.py
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# Open to all like /tmp: some tests run programs as another user.
tests_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tests-tmpdir.XXXXXX")
chmod 1777 "$tests_tmp"
trap 'rm -rf "$tests_tmp"' EXIT
failed=0
TMPDIR=$tests_tmp ctest --test-dir build -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure --timeout 300 || failed=1
TMPDIR=$tests_tmp scripts/fuzz.sh "${LMX_FUZZ_SECONDS:-20}" || failed=1
if [ -n "$(ls -A "$tests_tmp")" ]; then
  echo "The tests left in TMPDIR:"
  ls -A "$tests_tmp" | sed 's/^/  /'
  failed=1
fi
exit "$failed"
