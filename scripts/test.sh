#!/usr/bin/env bash
# Every test: native unit tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, their coverage (build/coverage/coverage.md), bounded fuzzing
# runs, the Windows build's tests under Wine (GCC with the installer, also under
# Wine 10 in a Debian 13 root file system; then clang with lld; then the 64-bit
# clients against the 32-bit service), the release (reproducible, and signed with a
# throwaway certificate), and the static checks (formatting, the shell scripts,
# clang-tidy).
#
# Two lanes run side by side: the native one in the foreground, and the Windows
# builds with their Wine tests (which leave the processor idle much of the time) and
# the static checks in the background (build/test-logs/windows.log, printed when
# it ends). Last, a summary of each step's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
# What every part needs, installed before the lanes start, which would otherwise wait
# on each other for the package manager.
packages=(tzdata ccache gcovr clang-format clang-tidy shellcheck osslsigncode openssl python3-yaml
          python3-pefile softhsm2 libengine-pkcs11-openssl opensc imagemagick)
command -v npm >/dev/null || packages+=(npm)
command -v debootstrap >/dev/null || packages+=(debootstrap)
scripts/setup.sh "${packages[@]}"
# Every tool a test may use is there: a test that would do without one fails instead.
export TP_TEST_EVERYTHING=1
# What the tests write goes into build/: the work tree is left as it was.
tree_before=$(git status --porcelain)

# Compilations are kept between runs, so that a run recompiles what changed. The
# release is always compiled afresh (release.sh).
export CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/timeprovider/ccache
export CCACHE_BASEDIR=$PWD CCACHE_MAXSIZE=1G
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

jobs=$(nproc)
# Each step's wall time, for the summary at the end: "LANE<tab>STEP<tab>SECONDS".
timed() { # timed LANE STEP COMMAND...
    local lane=$1 step=$2 start=${EPOCHREALTIME/,/.} status=0
    shift 2
    "$@" || status=$?
    printf '%s\t%s\t%s\t%s\n' "$lane" "$step" "$start" "${EPOCHREALTIME/,/.}" >>"$logs/times.tsv"
    return $status
}
configure_and_build() { # configure_and_build LANE PRESET [CACHE_SETTINGS...]
    echo "== $2"
    timed "$1" "$2: configure" cmake --preset "$2" "${@:3}" >/dev/null
    timed "$1" "$2: build" cmake --build --preset "$2" -j "$jobs"
}
run_preset() { # run_preset LANE PRESET TEST_JOBS [CACHE_SETTINGS...]
    configure_and_build "$1" "$2" "${@:4}"
    timed "$1" "$2: tests" ctest --preset "$2" -j "$3" | tee "$logs/$2.tests.log"
}
# Where the time went: each step of each lane, then the tests of 10 s or more (each
# Wine session is one) with the time ctest gave them.
summary() {
    echo "== where the time went (wall time; the lanes ran side by side)"
    awk -F '\t' '{ printf "%-8s %-44s %7.1f s\n", $1, $2, $4 - $3 }' "$logs/times.tsv"
    local log
    for log in "$logs"/*.tests.log; do
        sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *([A-Za-z*]+[A-Za-z ]*) +([0-9.]+) sec$/\3 \1 \2/p' "$log" |
            awk -v preset="$(basename "$log" .tests.log)" \
                '$1 >= 10 { printf "%-8s %-44s %7.1f s  %s\n", "  test", preset ": " $2, $1, $3 }'
    done
}

windows_lane() {
    # (Made on the first run: its progress first, then the line with both versions.)
    local wine10
    wine10=$(timed windows "Wine 10 root" scripts/wine10.sh version)
    echo "== Wine: $(wine --version) here, $wine10 in Debian 13"
    timed windows "Node.js packages" scripts/node-clients.sh fetch
    # Each build's Wine tests start as soon as it is built, while the next one
    # compiles: the GCC build's first, which are the longest (the installer, Wine 10).
    # Each Wine session has a prefix, a wineserver and a display of its own, so the
    # three builds' sessions, the installer's and Wine 10's all run at once, and the
    # static checks (which read the clang build's compile commands) beside them.
    local preset status=0
    local -A pids
    wine_tests() { # wine_tests PRESET: in the background
        timed windows "$1: tests under Wine" ctest --preset "$1" -j 4 >"$logs/$1.tests.log" 2>&1 &
        pids[$1]=$!
    }
    configure_and_build windows windows
    wine_tests windows
    configure_and_build windows windows-clang
    wine_tests windows-clang
    # The 64-bit clients against the service the GCC build made.
    configure_and_build windows windows64 -DTP_SERVICE_EXE="$PWD/build/windows/bin/timeprov.exe"
    wine_tests windows64
    timed windows "static checks" scripts/check.sh || status=1
    for preset in windows windows-clang windows64; do
        echo "== $preset: tests under Wine"
        wait "${pids[$preset]}" || status=1
        cat "$logs/$preset.tests.log"
    done
    return $status
}

native_lane() {
    run_preset native native "$jobs"
    run_preset native sanitize "$jobs"
    echo "== coverage"
    timed native "coverage" scripts/coverage.sh build/coverage/coverage.md
    run_preset native fuzz "$jobs"
    echo "== release"
    timed native "release" tests/release/release_test.sh build/release-test
}

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
echo "== Windows builds, their Wine tests and the static checks: in the background" \
    "($logs/windows.log, printed at the end)"
windows_lane >"$logs/windows.log" 2>&1 &
windows_pid=$!
native_lane &
native_status=0 windows_status=0
wait $! || native_status=$?
wait "$windows_pid" || windows_status=$?
cat "$logs/windows.log"
summary
[ "$native_status" -eq 0 ] || { echo "the native lane failed (above the Windows lane's log)" >&2; exit 1; }
[ "$windows_status" -eq 0 ] || { echo "the Windows lane failed" >&2; exit 1; }
if [ "$(git status --porcelain)" != "$tree_before" ]; then
    echo "the tests changed the work tree:" >&2
    diff <(echo "$tree_before") <(git status --porcelain) >&2 || true
    exit 1
fi
echo "== all tests passed"
