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
# it ends).
set -euo pipefail
cd "$(dirname "$0")/.."
# What every part needs, installed before the lanes start, which would otherwise wait
# on each other for the package manager.
packages=(ccache gcovr clang-format clang-tidy shellcheck osslsigncode openssl python3-yaml)
command -v npm >/dev/null || packages+=(npm)
command -v debootstrap >/dev/null || packages+=(debootstrap)
scripts/setup.sh "${packages[@]}"
# What the tests write goes into build/: the work tree is left as it was.
tree_before=$(git status --porcelain)

# Compilations are kept between runs, so that a run recompiles what changed. The
# release is always compiled afresh (release.sh).
export CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/timeprovider/ccache
export CCACHE_BASEDIR=$PWD CCACHE_MAXSIZE=1G
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

jobs=$(nproc)
configure_and_build() { # configure_and_build PRESET [CACHE_SETTINGS...]
    echo "== $1"
    cmake --preset "$1" "${@:2}" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}
run_preset() { # run_preset PRESET TEST_JOBS [CACHE_SETTINGS...]
    configure_and_build "$1" "${@:3}"
    ctest --preset "$1" -j "$2"
}

windows_lane() {
    # (Made on the first run: its progress first, then the line with both versions.)
    local wine10
    wine10=$(scripts/wine10.sh version)
    echo "== Wine: $(wine --version) here, $wine10 in Debian 13"
    configure_and_build windows
    configure_and_build windows-clang
    # The 64-bit clients against the service the GCC build made.
    configure_and_build windows64 -DTP_SERVICE_EXE="$PWD/build/windows/bin/timeprov.exe"
    # Each Wine session has a prefix, a wineserver and a display of its own: the three
    # builds' sessions, the installer's and Wine 10's all run at once, and the static
    # checks (which read the clang build's compile commands) beside them.
    scripts/node-clients.sh fetch
    local preset status=0
    local -A pids
    for preset in windows windows-clang windows64; do
        ctest --preset "$preset" -j 4 >"$logs/$preset.tests.log" 2>&1 &
        pids[$preset]=$!
    done
    scripts/check.sh || status=1
    for preset in windows windows-clang windows64; do
        echo "== $preset: tests under Wine"
        wait "${pids[$preset]}" || status=1
        cat "$logs/$preset.tests.log"
    done
    return $status
}

native_lane() {
    run_preset native "$jobs"
    run_preset sanitize "$jobs"
    echo "== coverage"
    scripts/coverage.sh build/coverage/coverage.md
    run_preset fuzz "$jobs"
    echo "== release"
    tests/release/release_test.sh build/release-test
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
[ "$native_status" -eq 0 ] || { echo "the native lane failed (above the Windows lane's log)" >&2; exit 1; }
[ "$windows_status" -eq 0 ] || { echo "the Windows lane failed" >&2; exit 1; }
if [ "$(git status --porcelain)" != "$tree_before" ]; then
    echo "the tests changed the work tree:" >&2
    diff <(echo "$tree_before") <(git status --porcelain) >&2 || true
    exit 1
fi
echo "== all tests passed"
