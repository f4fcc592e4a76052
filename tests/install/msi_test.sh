#!/usr/bin/env bash
# The MSI under Wine, in a fresh prefix: a silent install (files, the Run value, the
# service answering), a log-on's start as a second copy, an uninstall while the
# service runs locked, and an upgrade from a lower version.
#   msi_test.sh BIN_FOLDER VERSION STATE_FOLDER
set -euo pipefail
bin=$(cd "${1:?folder with timeprov.exe and timeprovctl.exe}" && pwd)
version=${2:?version}
state=${3:?state folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
session=$here/scripts/wine-session.sh

rm -rf "$state"
mkdir -p "$state"
"$here/scripts/make-msi.sh" "$version" "$bin" "$state/current.msi" 2>/dev/null
"$here/scripts/make-msi.sh" 0.9.0 "$bin" "$state/older.msi" 2>/dev/null
"$session" start "$state/session" defaults
trap '"$session" stop "$state/session"' EXIT
# shellcheck disable=SC1091
. "$state/session/env"

failures=0
check() { # check WHAT COMMAND...: the command must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
run() { "$session" run "$state/session" "$@" | tr -d '\r'; }
user=$(id -un)
folder=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/Timeprovider
# The build's own timeprovctl: the installed one goes with an uninstall.
ctl() { run "$bin/timeprovctl.exe" "$@"; }
run_value() { run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Timeprovider 2>/dev/null | sed -n 's/.*REG_SZ *//p'; }
entries() { (run uninstaller --list || true) | grep -c Timeprovider || true; }
waits_for() { # waits_for TEXT: timeprovctl status says TEXT within 10 s
    local said
    for _ in $(seq 50); do
        said=$(ctl status 2>/dev/null || true)
        [[ $said == *"$1"* ]] && return 0
        sleep 0.2
    done
    return 1
}
pid() { (ctl status || true) | sed -n 's/answering (process \([0-9]*\))/\1/p'; }

echo "== install"
check "msiexec /i current.msi" run msiexec /i "$state/current.msi" /qn
check "files installed" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
value=$(run_value)
echo "Run value: $value"
check "the Run value starts it with /C /I" [ "$value" = "\"C:\\users\\$user\\AppData\\Local\\Programs\\Timeprovider\\timeprov.exe\" /C /I" ]
check "the service answers after the install" waits_for answering
first=$(pid)

echo "== the Run value's command line, as at a log-on"
quoted=${value#\"}
program=$(winepath -u "${quoted%%\"*}")
read -r -a arguments <<<"${value#\"*\" }"
check "the second copy ends with exit code 0" run "$program" "${arguments[@]}"
check "the second copy ended and the first still answers" [ "$(pid)" = "$first" ]

echo "== uninstall while running and locked"
ctl lock >/dev/null
ctl lock >/dev/null
check "msiexec /x current.msi" run msiexec /x "$state/current.msi" /qn
check "no service" waits_for "not running"
check "no files, no folder" test ! -e "$folder"
check "no Run value" [ -z "$(run_value)" ]
check "no entry in the installed programs" [ "$(entries)" = 0 ]

echo "== upgrade from 0.9.0"
check "msiexec /i older.msi" run msiexec /i "$state/older.msi" /qn
check "the older version answers" waits_for answering
older=$(pid)
ctl lock >/dev/null
check "msiexec /i current.msi" run msiexec /i "$state/current.msi" /qn
check "a new copy answers" waits_for answering
check "the older copy has ended" [ "$(pid)" != "$older" ]
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "one Run value" [ "$(run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' | grep -c Timeprovider)" = 1 ]
check "msiexec /x current.msi" run msiexec /x "$state/current.msi" /qn
check "clean after the last uninstall" test ! -e "$folder"

[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all install checks passed"
