#!/usr/bin/env bash
# build.sh [TARGET...]: configures and builds into build/, everything or the
# targets named ("programs": the programs and the stand-ins), after any other
# build of build/ has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_lock.sh
. scripts/checkout_path.sh
buildable_path "$PWD"
build_lock build
# Compiler cache entries are shared between checkouts in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cache_base "$PWD")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 8>&-
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${1:+--target "$@"} 8>&-
