#!/usr/bin/env bash
# A session runner fails a run that meets a function Wine does not implement, also
# when the program itself succeeds, and a called stub ends the program at once
# instead of holding it in Wine's debugger.
#   stub_test.sh RUNNER...   the runner's command line for missing_import.exe
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

status=0
"$@" >"$out" 2>&1 || status=$?
cat "$out"
check "the program loaded and ended well" grep -qx $'loaded\r\\?' "$out"
check "the run failed all the same" test "$status" -ne 0
check "the import Wine lacks is named" grep -qi "No implementation for KERNEL32.dll.TimeproviderNoSuchFunction" "$out"

status=0
timeout 120 "$@" call >"$out" 2>&1 || status=$?
cat "$out"
check "the called stub ended the program (no debugger waits)" test "$status" -ne 0 -a "$status" -ne 124
check "the stub is named" grep -qi "Unimplemented function KERNEL32.dll.TimeproviderNoSuchFunction" "$out"
[ "$failures" -eq 0 ]
