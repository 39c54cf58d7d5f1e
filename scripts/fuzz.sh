#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds,
# as many at once as CTEST_PARALLEL_LEVEL says (else as there are cores),
# each from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_lock.sh
. scripts/checkout_path.sh
buildable_path "$PWD"
# Compiler cache entries are shared between checkouts in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cache_base "$PWD")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
seconds="${1:-20}"
command -v clang++ >/dev/null || { echo "fuzz: clang++ missing, skipped"; exit 0; }
ls fuzz/*.cpp >/dev/null 2>&1 || { echo "fuzz: no targets"; exit 0; }
build_lock build-fuzz
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 8>&-
cmake --build build-fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" 8>&-
exec 8>&-

run_one() {
  exe=$1 seconds=$2
  name=$(basename "$exe")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  if "$exe" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$work" >"$work.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $name ran clean, $runs inputs in ${seconds}s"
    rm -rf "$work" "$work.log"
  else
    tail -n 60 "$work.log"
    echo "fuzz: $name found a fault"
    return 1
  fi
}
export -f run_one

ls build-fuzz/fuzz_* | xargs -P "${CTEST_PARALLEL_LEVEL:-$(nproc)}" -I{} bash -c 'run_one "$@"' _ {} "$seconds" \
  || { echo "fuzz: a target found a fault"; exit 1; }
echo "fuzz: all targets ran clean"
