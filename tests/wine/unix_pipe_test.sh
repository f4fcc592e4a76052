#!/usr/bin/env bash
# timeprovctl under Wine as a Unix shell starts it: a pipe whose reader has gone
# (| head) ends it quietly with its own exit status, whatever error the system gives
# for such a pipe.
#   unix_pipe_test.sh SESSION_DIR PROGRAM_DIR
set -euo pipefail
session=$1 programs=$2
# shellcheck disable=SC1091
. "$session/env"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seq 0 200000 >"$work/numbers"
failed=0
for command in "decode -" "--help"; do
    status=0
    # shellcheck disable=SC2086
    wine "$programs/timeprovctl.exe" $command <"$work/numbers" 2>"$work/err" |
        head -c 1 >/dev/null || status=${PIPESTATUS[0]}
    if [ "$command" = "--help" ]; then
        # The help may fit the pipe before head has gone: either way, no message.
        [[ "$status" =~ ^(0|10)$ ]] || { echo "$command | head: exit $status, not 0 or 10"; failed=1; }
    elif [ "$status" != 10 ]; then
        echo "$command | head: exit $status, not 10"
        failed=1
    fi
    if grep -v -e '^[0-9a-f]*:\(fixme\|err\|warn\):' "$work/err" | grep -q .; then
        echo "$command | head: a message: $(cat "$work/err")"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "a reader that has gone ends timeprovctl quietly"
exit "$failed"
