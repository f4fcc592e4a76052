#!/usr/bin/env bash
# timeprovctl's batch conversions (decode - and encode -) on 1,000,000 random values
# over the whole 32-bit range, one a line, against GNU date -f and Python's datetime
# on the same values in the same run, with their results compared; then its peak
# memory on a line of 300 MB (a coprocess's answers: bench/coprocess_bench.sh); then,
# given the harness, the same batches of 10^7 lines against the least program that
# passes them on (cat natively, bench/minimal_cat.c under Wine), the two in turns,
# from a file to a file, natively and under Wine 8 and Wine 10. Prints the tables.
#   bench/batch_bench.sh TIMEPROVCTL [COUNT]
#   bench/batch_bench.sh TIMEPROVCTL COUNT HARNESS [CAT_LINES [WINDOWS_BIN_DIR
#                        [WINE_SESSION_DIR [wine10]]]]
# HARNESS is bench/pipe_harness.c's program; wine10 runs it in scripts/wine10.sh's root.
# A COUNT of 0 leaves out the tables of date, Python and memory.
set -euo pipefail
ctl=${1:?the native timeprovctl}
count=${2:-1000000}
harness=${3:-}
cat_lines=${4:-10000000}
windows=${5:-}
session=${6:-}
wine10=${7:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The 2060 epoch in Unix seconds, for date's @N input and +%s output.
# The goal: at least this many times as fast as date -f, both ways.
goal=25
export TP_EPOCH=2840140800 TP_COUNT=$count TP_GOAL=$goal TZ=UTC

# COUNT 0: the tables against cat alone.
if [ "$count" -gt 0 ]; then
python3 "$(dirname "$0")/batch_values.py" "$work"

python3 "$(dirname "$0")/batch_against.py" "$work" "$ctl"

python3 "$(dirname "$0")/batch_memory.py" "$ctl"
fi
[ -n "$harness" ] || exit 0
echo

# Against cat: 10^7 lines each way, and encode with an offset (each line's local time
# by the zone's rules), in turns with the cat of the same setting; best of 3 each.
python3 "$(dirname "$0")/cat_values.py" "$work" "$cat_lines"
"$ctl" decode - <"$work/cat.decode" >"$work/cat.encode"
# Date-times with an offset, each an instant whose local time the zone's rules give
# (no value lies within a day of the range's ends).
sed 's/ /T/; s/$/+05:45/' "$work/cat.encode" >"$work/cat.offset"
"$ctl" encode - <"$work/cat.offset" >"$work/native.offset.expected"
cp "$work/cat.decode" "$work/native.encode.expected"
"$ctl" decode - <"$work/cat.decode" >"$work/native.decode.expected"

# run_pairs KIND HARNESS CAT CTL...: the three batches, cat and timeprovctl in turns;
# a line "KIND WAY cat|ours SECONDS" for each run.
run_pairs() {
    local kind=$1 harness=$2 cat=$3 dir=$4
    shift 4
    local way input
    for _ in 1 2 3; do
        for way in decode encode offset; do
            input=$dir/cat.$way
            local command=decode
            [ "$way" = decode ] || command=encode
            echo "$kind $way cat $("$harness" batch "$input" "$dir/$kind.$way.cat" "$@" "$cat")"
            echo "$kind $way ours $("$harness" batch "$input" "$dir/$kind.$way.ours" "$@" "${ctl_of_kind[$kind]}" "$command" -)"
        done
    done
}
declare -A ctl_of_kind=([native]=$ctl)
{
    run_pairs native "$harness" cat "$work"
    if [ -n "$windows" ] && [ -n "$session" ]; then
        ctl_of_kind[wine8]=$windows/timeprovctl.exe
        (
            # shellcheck disable=SC1091
            . "$session/env"
            run_pairs wine8 "$harness" "$windows/minimal_cat.exe" "$work" wine
        )
    fi
} >"$work/times"
if [ -n "$windows" ] && [ "$wine10" = wine10 ]; then
    # Wine 10's root sees one folder: the programs, the harness and the inputs go there.
    mkdir -p "$work/wine10"
    cp "$windows/timeprovctl.exe" "$windows/minimal_cat.exe" "$harness" "$work/wine10/"
    for way in decode encode offset; do mv "$work/cat.$way" "$work/wine10/"; done
    # shellcheck disable=SC2016 # expanded in the root
    "$(dirname "$0")/../scripts/wine10.sh" script "$work/wine10" '
        for _ in 1 2 3; do
            for way in decode encode offset; do
                command=decode
                [ "$way" = decode ] || command=encode
                echo "wine10 $way cat $(./pipe_harness batch cat.$way wine10.$way.cat wine minimal_cat.exe)"
                echo "wine10 $way ours $(./pipe_harness batch cat.$way wine10.$way.ours wine timeprovctl.exe $command -)"
            done
        done 2>/dev/null' | grep '^wine10 ' >>"$work/times"
fi

python3 "$(dirname "$0")/batch_cat_table.py" "$work" "$cat_lines"
