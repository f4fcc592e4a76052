#!/usr/bin/env bash
# The two packages installed, repaired, upgraded and removed, a scenario a file in
# tests/install/scenarios (each says what it covers at its top). Every scenario has a
# system of its own (a fresh Wine prefix with its own Xvfb, or Windows itself:
# tests/install/host.sh) and a folder of its own that every program runs in, never
# the caller's (a relative path that reached msiexec would be taken from there), and
# that must hold nothing at its end; a failure names its scenario and ends it alone.
# The packages are made once for all of them (tests/install/msi_lib.sh).
#   msi_test.sh [BIN_FOLDER VERSION STATE_FOLDER] [SCENARIO...]
# BIN_FOLDER holds timeprov.exe, timeprovctl.exe and timeprovmsi.dll (by default the
# windows preset's build, the project's version and build/windows/install-test).
# Without a scenario, every one, MSI_TEST_JOBS at a time (by default half the
# processors, 2 to 6; on Windows one); each one's output in STATE_FOLDER/SCENARIO.log, printed in
# turn once all have ended, and its files in STATE_FOLDER/SCENARIO. INSTALL_HOST=windows
# runs them through Windows itself (host.sh; the packages are made with msitools still).
#   msi_test.sh --list    the scenarios' names
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scenarios=$here/tests/install/scenarios
names=()
for file in "$scenarios"/*.sh; do names+=("$(basename "$file" .sh)"); done
if [ "${1:-}" = --list ]; then printf '%s\n' "${names[@]}"; exit 0; fi
if [[ $# -ge 3 && (-d $1 || $1 == */*) ]]; then # (a scenario's name holds no slash)
    bin=$1 version=$2 state=$3
    shift 3
else
    bin=$here/build/windows/bin
    version=$(sed -n 's/^project(timeprovider VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
    state=$here/build/windows/install-test
fi
[ -d "$bin" ] || {
    echo "msi_test.sh: no folder $bin: build first (cmake --preset windows && cmake --build --preset windows)," \
        "or give BIN_FOLDER VERSION STATE_FOLDER" >&2
    exit 2
}
bin=$(cd "$bin" && pwd)
for name in "$@"; do
    [ -f "$scenarios/$name.sh" ] || {
        echo "msi_test.sh: no scenario $name; give one of ${names[*]}, or none for all" >&2
        exit 2
    }
done
if [ $# = 0 ]; then
    # The longest first, for the shortest run in all: by its seconds in the last run
    # where its log is left, else by its lines.
    mapfile -t names < <(for name in "${names[@]}"; do
        took=$(sed -n 's/^[a-z0-9-]*: .* (\([0-9]*\) s)$/\1/p' "$state/$name.log" 2>/dev/null | tail -n 1 || true)
        echo "${took:-$(wc -l <"$scenarios/$name.sh")} $name"
    done | sort -k1,1nr -k2 | cut -d' ' -f2)
else
    names=("$@")
fi

rm -rf "$state"
mkdir -p "$state"
state=$(cd "$state" && pwd)
packages=$state/packages
(
    # shellcheck source=tests/install/msi_lib.sh
    . "$here/tests/install/msi_lib.sh"
    make_packages "$packages"
)

run_scenario() { # run_scenario NAME: in a subshell; its status that of its checks
    set -euo pipefail
    SECONDS=0
    dir=$state/$1
    work=$dir/work
    mkdir -p "$dir/logs" "$work"
    cd "$work"
    # shellcheck source=tests/install/msi_lib.sh
    . "$here/tests/install/msi_lib.sh"
    # (Its status in a file for the caller, however it ends.)
    trap 'status=$?; host_stop; echo "$status" >"$dir.status"' EXIT
    scenario=$1
    trap 'echo "$scenario: ended by a command that failed (${BASH_SOURCE[0]##*/}, line $LINENO, status $?)"' ERR
    echo "== scenario $1"
    # shellcheck disable=SC1090
    . "$scenarios/$1.sh"
    check "$1: the folder every program ran in holds nothing" [ -z "$(ls -A "$work")" ]
    [ "$failures" = 0 ] || { echo "$1: $failures checks failed ($SECONDS s)"; exit 1; }
    echo "$1: all checks passed ($SECONDS s)"
}

if [ ${#names[@]} = 1 ]; then
    # Alone: its output as it comes. (Not as a condition: a command that fails in it
    # must end it.)
    set +e
    (run_scenario "${names[0]}")
    set -e
else
    jobs=${MSI_TEST_JOBS:-$(($(nproc) / 2))}
    [ "$jobs" -ge 2 ] || jobs=2
    [ "$jobs" -le 6 ] || jobs=6
    [ "${INSTALL_HOST:-wine}" = wine ] || jobs=1 # (Windows itself is one system)
    running=0
    for name in "${names[@]}"; do
        if [ "$running" -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        (run_scenario "$name") >"$state/$name.log" 2>&1 &
        running=$((running + 1))
    done
    wait
    for name in "${names[@]}"; do cat "$state/$name.log"; done
fi
failed=()
for name in "${names[@]}"; do
    [ "$(cat "$state/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done
if [ ${#failed[@]} != 0 ]; then
    echo "failed: ${failed[*]} (one alone: $0 $bin $version $state ${failed[0]})"
    exit 1
fi
echo "all install checks passed: ${names[*]}"
