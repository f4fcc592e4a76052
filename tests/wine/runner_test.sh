#!/usr/bin/env bash
# The session runner as a README's reader tries the tool through it: standard input
# reaches the program, standard output and standard error stay apart and arrive as
# they are written, a pipe's reader that goes (| head) gives the program's own exit
# status, and the runner returns once the program has ended.
#   runner_test.sh RUNNER SESSION_DIR PROGRAM_DIR
set -uo pipefail
runner=$1 session=$2 programs=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
ctl=$programs/timeprovctl.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
run() { timeout 120 "$runner" run "$session" "$ctl" "$@"; }
# Wine's own lines on standard error, which are not the tool's; no carriage returns.
ours() { tr -d '\r' <"$1" | grep -v -e '^[0-9a-f]*:\(fixme\|err\|warn\):' || true; }

status=0
printf '0\nx\n5\n' | run decode - >"$work/out" 2>"$work/err" || status=$?
check "piped input is converted" test "$(ours "$work/out")" = $'2060-01-01 00:00:00\n2060-01-01 00:00:05'
check "the bad line's message is on standard error only" \
    test "$(ours "$work/err")" = 'timeprovctl decode: line 2: not a 32-bit time value: "x"'
check "the program's exit status (2)" test "$status" -eq 2

seq 0 200000 >"$work/numbers"
run decode - <"$work/numbers" 2>"$work/err" | head -1 >"$work/out"
status=${PIPESTATUS[0]}
check "| head -1 gives the program's exit status for a reader that went (10)" test "$status" -eq 10
check "and nothing is said" test -z "$(ours "$work/err")"

# Output and messages arrive while the program still runs: the input is held open
# until both have come.
mkfifo "$work/release"
{
    printf 'x\n0\n'
    read -r _ <"$work/release"
} | run decode - >"$work/out" 2>"$work/err" &
program=$!
for _ in $(seq 600); do
    grep -q '2060-01-01 00:00:00' "$work/out" && grep -q 'line 1:' "$work/err" && break
    sleep 0.1
done
check "output arrives while the program runs" grep -q '2060-01-01 00:00:00' "$work/out"
check "a message arrives while the program runs" grep -q 'line 1: not a 32-bit' "$work/err"
check "the program was still running then" kill -0 "$program"
echo >"$work/release"
wait "$program"
check "it ends once its input ends (status 2 for the bad line)" test $? -eq 2
[ "$failures" -eq 0 ]
