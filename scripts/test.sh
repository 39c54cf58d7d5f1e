#!/usr/bin/env bash
# Builds everything and runs every test: the drawing program's floor check,
# unit and end-to-end tests through CTest, then each fuzz target for a bounded
# time.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/check_floors.py
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 300
scripts/fuzz.sh "${LMX_FUZZ_SECONDS:-20}"
