#!/usr/bin/env bash
# Every test: native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, bounded fuzzing runs, and the Windows build's tests
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
run_preset() {
    echo "== $1"
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
    ctest --preset "$1" -j "$2"
}
run_preset native "$jobs"
run_preset sanitize "$jobs"
run_preset fuzz "$jobs"
# The Wine tests share one desktop and one log-on: they run one at a time.
run_preset windows 1
echo "== all tests passed"
