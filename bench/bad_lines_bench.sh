#!/usr/bin/env bash
# What a bad line costs timeprovctl decode - beside a good one: 10^6 good values,
# 10^6 empty lines (each a bad item with its message) and 10^6 lines of which every
# tenth is bad, from a file; output and messages to two files, to one file (2>&1)
# and to /dev/null. Best of a few runs; the time per line and its ratio to good
# lines. Natively, or in a Wine session (scripts/wine-session.sh start DIR) for the
# Windows build. A bad line costs in proportion to the bytes of its message, about
# three times a good line's output: the tables show that, with no goal of their own.
#   bench/bad_lines_bench.sh TIMEPROVCTL [COUNT [WINE_SESSION_DIR]]
set -euo pipefail
ctl=${1:?timeprovctl}
count=${2:-1000000}
shift $(($# < 2 ? $# : 2))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TP_COUNT=$count
python3 "$(dirname "$0")/bad_lines.py" "$work" "$ctl" "$@"
