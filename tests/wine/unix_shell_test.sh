#!/usr/bin/env bash
# timeprovctl under Wine as a Unix shell starts it, its standard handles made from
# the shell's descriptors: a pipe whose reader has gone (| head) ends it quietly with
# its own exit status; output and messages to one file (>f 2>&1), one pipe
# (2>&1 | cat) or one terminal keep their order; a non-blocking pipe that is full is
# waited on; a full disk is named as the system names it, and no bad line after
# output that never arrived; a closed standard input is said to be one.
#   unix_shell_test.sh SESSION_DIR PROGRAM_DIR
set -euo pipefail
session=$1 programs=$2
# shellcheck disable=SC1091
. "$session/env"
ctl=$programs/timeprovctl.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "$*"
    failed=1
}
# Wine's own lines on standard error, which are not the tool's.
ours() { grep -v -e '^[0-9a-f]*:\(fixme\|err\|warn\):' "$@" || true; }

seq 0 200000 >"$work/numbers"
for command in "decode -" "--help"; do
    status=0
    # shellcheck disable=SC2086
    wine "$ctl" $command <"$work/numbers" 2>"$work/err" |
        head -c 1 >/dev/null || status=${PIPESTATUS[0]}
    if [ "$command" = "--help" ]; then
        # The help may fit the pipe before head has gone: either way, no message.
        [[ "$status" =~ ^(0|10)$ ]] || fail "$command | head: exit $status, not 0 or 10"
    elif [ "$status" != 10 ]; then
        fail "$command | head: exit $status, not 10"
    fi
    [ -z "$(ours "$work/err")" ] || fail "$command | head: a message: $(cat "$work/err")"
done

printf '0\nx\n1\n' >"$work/mixed"
expected=$(printf '%s\n' "2060-01-01 00:00:00" \
    'timeprovctl decode: line 2: not a 32-bit time value: "x"' "2060-01-01 00:00:01")
wine "$ctl" decode - <"$work/mixed" >"$work/one" 2>&1 || true
[ "$(ours "$work/one" | tr -d '\r')" = "$expected" ] || fail ">f 2>&1: $(cat "$work/one")"
piped=$(wine "$ctl" decode - <"$work/mixed" 2>&1 | cat || true)
[ "$(echo "$piped" | ours | tr -d '\r')" = "$expected" ] || fail "2>&1 | cat: $piped"
# A terminal of its own; what it shows is read without the terminal's escapes.
script -qc "wine '$ctl' decode - <'$work/mixed'" /dev/null >"$work/terminal" </dev/null || true
shown=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/terminal" | tr -d '\r' | ours | grep .)
[ "$shown" = "$expected" ] || fail "a terminal: $shown"

# A slow reader of a non-blocking pipe: every byte arrives.
python3 "$(dirname "$0")/slow_reader.py" "$ctl" "$work/numbers" || failed=1

status=0
wine "$ctl" decode - <"$work/numbers" >/dev/full 2>"$work/err" || status=$?
[ "$status" = 3 ] || fail ">/dev/full: exit $status, not 3"
message=$(ours "$work/err" | tr -d '\r')
[[ "$message" =~ ^"timeprovctl decode: cannot write output: ".+" (112)"$ ]] ||
    fail ">/dev/full: $message"

# Bad lines after output that never arrived are not reported: the failure alone.
for _ in $(seq 2000); do printf '0\nx\n'; done >"$work/alternating"
wine "$ctl" decode - <"$work/alternating" >/dev/full 2>"$work/err" || true
message=$(ours "$work/err" | tr -d '\r')
[[ "$message" =~ ^"timeprovctl decode: cannot write output: "[^$'\n']+$ ]] ||
    fail ">/dev/full after bad lines: $message"

# A standard input the shell closed, or a folder: said so, with the read status.
for input in "<&-" "</"; do
    status=0
    eval "wine \"\$ctl\" decode - $input 2>\"\$work/err\"" || status=$?
    [ "$status" = 4 ] || fail "$input: exit $status, not 4"
    message=$(ours "$work/err" | tr -d '\r')
    [[ "$message" == "timeprovctl decode: cannot read input: standard input is closed or is not a file or pipe that can be read; "* ]] ||
        fail "$input: $message"
done

[ "$failed" = 0 ] && echo "timeprovctl keeps order, waits and fails as a Unix shell expects"
exit "$failed"
