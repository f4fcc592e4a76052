#!/usr/bin/env bash
# timeprovctl as a coprocess (one line written, its answer awaited, then the next)
# against the least program that answers at all: cat natively, a minimal Windows cat
# under Wine (bench/minimal_cat.c); and encode - with an offset against encode -
# without. Each pair in turns in one harness (bench/pipe_harness.c), natively, under
# Wine 8 (a wine-session.sh session) and Wine 10 (scripts/wine10.sh's root). Prints
# the median and spread of a line's round trip and the ratios to the goals.
#   bench/coprocess_bench.sh NATIVE_TIMEPROVCTL HARNESS [WINDOWS_BIN_DIR [WINE_SESSION_DIR [wine10 [LINES]]]]
set -euo pipefail
native=${1:?the native timeprovctl}
harness=${2:?bench/pipe_harness.c built natively}
windows=${3:-}
session=${4:-}
wine10=${5:-}
lines=${6:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plain="2024-07-01 12:00:00"
offset="2024-07-01T12:00:00+05:45"

# pairs KIND HARNESS CAT CTL [WINE]: each pair four times in turns, a quarter of the
# lines each; a line "KIND PAIR SIDE MICROSECONDS" for every round trip.
pairs() {
    local kind=$1 harness=$2 cat=$3 ctl=$4 wine=${5:-}
    for _ in 1 2 3 4; do
        "$harness" roundtrip $((lines / 4)) 7919 ${wine:+"$wine"} "$cat" | sed "s/^/$kind cat floor /"
        "$harness" roundtrip $((lines / 4)) 7919 ${wine:+"$wine"} "$ctl" decode - | sed "s/^/$kind cat ours /"
        "$harness" roundtrip $((lines / 4)) "$plain" ${wine:+"$wine"} "$ctl" encode - | sed "s/^/$kind offset floor /"
        "$harness" roundtrip $((lines / 4)) "$offset" ${wine:+"$wine"} "$ctl" encode - | sed "s/^/$kind offset ours /"
    done
}
{
    pairs native "$harness" cat "$native"
    if [ -n "$windows" ] && [ -n "$session" ]; then
        (
            # shellcheck disable=SC1091
            . "$session/env"
            pairs wine8 "$harness" "$windows/minimal_cat.exe" "$windows/timeprovctl.exe" wine
        )
    fi
} >"$work/times"
if [ -n "$windows" ] && [ "$wine10" = wine10 ]; then
    # Wine 10's root sees one folder: the programs and the harness go there.
    mkdir -p "$work/wine10"
    cp "$windows/timeprovctl.exe" "$windows/minimal_cat.exe" "$harness" "$work/wine10/"
    "$(dirname "$0")/../scripts/wine10.sh" script "$work/wine10" "$(declare -f pairs)
        lines=$lines plain='$plain' offset='$offset'
        pairs wine10 ./pipe_harness minimal_cat.exe timeprovctl.exe wine 2>/dev/null" |
        grep '^wine10 ' >>"$work/times"
fi

python3 "$(dirname "$0")/coprocess_table.py" "$work/times" "$lines"
