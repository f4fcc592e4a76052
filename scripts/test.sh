#!/usr/bin/env bash
# Every test: native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, their coverage (build/coverage/coverage.md), bounded fuzzing
# runs, the Windows build's tests under Wine (GCC with the installer, also under
# Wine 10 in a Debian 13 root file system; then clang with lld; then the 64-bit
# clients against the 32-bit service), the release (reproducible, and signed with a
# throwaway certificate), and the static checks (formatting, the shell scripts,
# clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# What the tests write goes into build/: the work tree is left as it was.
tree_before=$(git status --porcelain)

jobs=$(nproc)
run_preset() { # run_preset PRESET TEST_JOBS [CACHE_SETTINGS...]
    echo "== $1"
    cmake --preset "$1" "${@:3}" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
    ctest --preset "$1" -j "$2"
}
run_preset native "$jobs"
run_preset sanitize "$jobs"
echo "== coverage"
scripts/coverage.sh build/coverage/coverage.md
run_preset fuzz "$jobs"
# The Wine tests share one desktop and one log-on: they run one at a time.
# (Made on the first run: its progress first, then the line with both versions.)
wine10=$(scripts/wine10.sh version)
echo "== Wine: $(wine --version) here, $wine10 in Debian 13"
run_preset windows 1
run_preset windows-clang 1
# The 64-bit clients against the service just built and tested.
run_preset windows64 1 -DTP_SERVICE_EXE="$PWD/build/windows/bin/timeprov.exe"
echo "== release"
tests/release/release_test.sh build/release-test
scripts/check.sh
if [ "$(git status --porcelain)" != "$tree_before" ]; then
    echo "the tests changed the work tree:" >&2
    diff <(echo "$tree_before") <(git status --porcelain) >&2 || true
    exit 1
fi
echo "== all tests passed"
