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

python3 - "$work/times" "$lines" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    kind, pair, side, us = line.split()
    times.setdefault((kind, pair, side), []).append(float(us))
names = {"native": "natively", "wine8": "Wine 8", "wine10": "Wine 10"}
floors = {"native": "cat", "wine8": "minimal cat", "wine10": "minimal cat"}
goals = {("native", "cat"): 2, ("wine8", "cat"): 3, ("wine10", "cat"): 3,
         ("wine8", "offset"): 1.5, ("wine10", "offset"): 1.5}
pairs = {"cat": (None, "timeprovctl decode -"),
         "offset": ("encode -, no offset", "encode -, with +05:45")}
print(f"| {int(sys.argv[2]):,} lines one at a time | setting | against | its median (25th-75th) | timeprovctl's | ratio of medians | goal | |")
print("|---|---|---|---|---|---|---|---|")
for pair in ("cat", "offset"):
    for kind in ("native", "wine8", "wine10"):
        if (kind, pair, "ours") not in times:
            continue
        fa, fb = [statistics.quantiles(times[(kind, pair, side)], n=4) for side in ("floor", "ours")]
        ratio = fb[1] / fa[1]
        goal = goals.get((kind, pair))
        verdict = "" if goal is None else ("met" if ratio <= goal else "**missed**")
        print(f"| {pairs[pair][1]} | {names[kind]} | {pairs[pair][0] or floors[kind]} | {fa[1]:.1f} µs ({fa[0]:.1f}-{fa[2]:.1f}) | "
              f"{fb[1]:.1f} µs ({fb[0]:.1f}-{fb[2]:.1f}) | {ratio:.2f} | "
              f"{'' if goal is None else f'<= {goal}'} | {verdict} |")
PY
