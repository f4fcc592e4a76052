#!/usr/bin/env bash
# Every test: native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, their coverage (docs/coverage.md), bounded fuzzing
# runs, the Windows build's tests under Wine (GCC with the installer, also under
# Wine 10 in a Debian 13 root file system; then clang with lld; then the 64-bit
# clients against the 32-bit service), the release (reproducible, and signed with a
# throwaway certificate), and the static checks (formatting, the shell scripts,
# clang-tidy).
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
echo "== coverage"
scripts/coverage.sh
run_preset fuzz "$jobs"
# The Wine tests share one desktop and one log-on: they run one at a time.
echo "== Wine: $(wine --version) here, $(scripts/wine10.sh version) in Debian 13"
run_preset windows 1
run_preset windows-clang 1
run_preset windows64 1
echo "== release"
tests/release/release_test.sh build/release-test
scripts/check.sh
echo "== all tests passed"
