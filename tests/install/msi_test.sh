#!/usr/bin/env bash
# The MSI under Wine, each kind of install in a fresh prefix with Wine's defaults:
#   per user: the files, the HKCU Run value, the service answering, a log-on's start
#     as a second copy, the same version again (one entry), an uninstall while the
#     service runs locked (nothing left, the user's Programs folder included), an
#     upgrade from a lower version (and the lower one refused after it), an uninstall
#     that fails after the service has been stopped (rolled back: the service answers
#     again, nothing removed), a newer version whose install fails (what Wine then
#     leaves is reported);
#   per machine (ALLUSERS=1, and ALLUSERS=2 with MSIINSTALLPERUSER=""): the files in
#     Program Files, the HKLM Run value, the service answering, an uninstall while it
#     runs locked.
# Also the Windows Installer's rules on the tables (ice_test.sh).
#   msi_test.sh BIN_FOLDER VERSION STATE_FOLDER
set -euo pipefail
bin=$(cd "${1:?folder with timeprov.exe and timeprovctl.exe}" && pwd)
version=${2:?version}
state=${3:?state folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
session=$here/scripts/wine-session.sh

rm -rf "$state"
mkdir -p "$state"
state=$(cd "$state" && pwd)
"$here/scripts/make-msi.sh" "$version" "$bin" "$state/current.msi" 2>/dev/null
"$here/scripts/make-msi.sh" 0.9.0 "$bin" "$state/older.msi" 2>/dev/null
# A package for this test only: its uninstall fails, when asked to with FAILUNINSTALL,
# between the service's stop and the removal of the files.
sed -e '/<\/InstallExecuteSequence>/i <Custom Action="FailForTheTest" Sequence="3495">REMOVE="ALL" AND FAILUNINSTALL</Custom>' \
    -e '/<InstallUISequence>/i <CustomAction Id="FailForTheTest" FileKey="timeprovctl.exe" ExeCommand="no-such-command" Execute="deferred" Impersonate="yes" Return="check"/>' \
    "$here/packaging/timeprovider.wxs.in" >"$state/failing.wxs.in"
grep -q FailForTheTest "$state/failing.wxs.in"
"$here/scripts/make-msi.sh" "$version" "$bin" "$state/failing.msi" "$state/failing.wxs.in" 2>/dev/null
# And a newer version whose install fails after its files are in place, when asked
# to with FAILINSTALL.
sed -e '/<\/InstallExecuteSequence>/i <Custom Action="FailForTheTest" Sequence="4001">NOT REMOVE AND FAILINSTALL</Custom>' \
    -e '/<InstallUISequence>/i <CustomAction Id="FailForTheTest" FileKey="timeprovctl.exe" ExeCommand="no-such-command" Execute="deferred" Impersonate="yes" Return="check"/>' \
    "$here/packaging/timeprovider.wxs.in" >"$state/failing-newer.wxs.in"
grep -q FailForTheTest "$state/failing-newer.wxs.in"
"$here/scripts/make-msi.sh" 99.0.0 "$bin" "$state/failing-newer.msi" "$state/failing-newer.wxs.in" 2>/dev/null
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
echo "== the Windows Installer's rules"
"$here/tests/install/ice_test.sh" "$state/current.msi" || failures=$((failures + 1))

current=""
start_prefix() { # start_prefix NAME: a fresh Wine prefix of its own
    [ -z "$current" ] || "$session" stop "$current"
    current=$state/$1
    "$session" start "$current" defaults
    # shellcheck disable=SC1091
    . "$current/env"
}
trap '[ -z "$current" ] || "$session" stop "$current"' EXIT
run() { "$session" run "$current" "$@" | tr -d '\r'; }
# The build's own timeprovctl: the installed one goes with an uninstall.
ctl() { run "$bin/timeprovctl.exe" "$@"; }
run_value() { # run_value HKCU|HKLM
    run reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" /v Timeprovider 2>/dev/null |
        sed -n 's/.*REG_SZ *//p'
}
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
windows_path() { run winepath -w "$1"; }
fails() { ! "$@"; }

user=$(id -un)
start_prefix per-user
local_programs=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs
folder=$local_programs/Timeprovider
echo "== per user: install"
check "no Programs folder in a fresh prefix" test ! -e "$local_programs"
check "msiexec /i current.msi" run msiexec /i "$state/current.msi" /qn
check "files installed" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
value=$(run_value HKCU)
echo "Run value: $value"
check "the HKCU Run value starts it with /C /I" [ "$value" = "\"$(windows_path "$folder/timeprov.exe")\" /C /I" ]
check "no HKLM Run value" [ -z "$(run_value HKLM)" ]
check "the service answers after the install" waits_for answering
first=$(pid)

echo "== per user: the Run value's command line, as at a log-on"
quoted=${value#\"}
program=$(winepath -u "${quoted%%\"*}")
read -r -a arguments <<<"${value#\"*\" }"
check "the second copy ends with exit code 0" run "$program" "${arguments[@]}"
check "the second copy ended and the first still answers" [ "$(pid)" = "$first" ]

echo "== per user: the same version again"
check "msiexec /i current.msi, again" run msiexec /i "$state/current.msi" /qn
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "the service answers" waits_for answering

echo "== per user: uninstall while running and locked"
ctl lock >/dev/null || true
ctl lock >/dev/null || true
check "msiexec /x current.msi" run msiexec /x "$state/current.msi" /qn
check "no service" waits_for "not running"
check "no files, no folder" test ! -e "$folder"
check "no Run value" [ -z "$(run_value HKCU)" ]
check "no entry in the installed programs" [ "$(entries)" = 0 ]

echo "== per user: upgrade from 0.9.0"
check "msiexec /i older.msi" run msiexec /i "$state/older.msi" /qn
check "the older version answers" waits_for answering
older=$(pid)
ctl lock >/dev/null || true
check "msiexec /i current.msi" run msiexec /i "$state/current.msi" /qn
check "a new copy answers" waits_for answering
check "the older copy has ended" [ "$(pid)" != "$older" ]
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "one Run value" [ "$(run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' | grep -c Timeprovider)" = 1 ]
newer=$(pid)
check "the older package is refused over the newer version" fails run msiexec /i "$state/older.msi" /qn
check "the newer version still answers, one entry" [ "$(pid)" = "$newer" -a "$(entries)" = 1 ]
check "msiexec /x current.msi" run msiexec /x "$state/current.msi" /qn
check "clean after the last uninstall, no Programs folder" test ! -e "$local_programs"

echo "== per user: an uninstall that fails is rolled back"
check "msiexec /i failing.msi" run msiexec /i "$state/failing.msi" /qn
check "the service answers" waits_for answering
before=$(pid)
check "msiexec /x failing.msi FAILUNINSTALL=1 fails" fails run msiexec /x "$state/failing.msi" FAILUNINSTALL=1 /qn
check "the service answers again" waits_for answering
check "a copy started again by the rollback" [ "$(pid)" != "$before" ]
check "files still there" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
check "the Run value still there" [ -n "$(run_value HKCU)" ]
# Wine (8 and 10) rolls an uninstall back only in part: it restores the files and the
# registry values but not the product's registration, so the entry is not checked
# and the prefix is left as it is.

echo "== per user: a newer version whose install fails (on Windows the older one stays)"
check "msiexec /x failing.msi" run msiexec /x "$state/failing.msi" /qn
check "msiexec /i older.msi" run msiexec /i "$state/older.msi" /qn
check "the older version answers" waits_for answering
older=$(pid)
check "msiexec /i failing-newer.msi FAILINSTALL=1 fails" fails run msiexec /i "$state/failing-newer.msi" FAILINSTALL=1 /qn
# Windows rolls the older version's removal back with the failed install (the table
# test checks that the removal lies inside the transaction). Wine (8 and 10) runs
# the removal as an uninstall of its own that the failure does not roll back: what
# it leaves is reported here, not checked, and a new install recovers.
echo "under Wine, after the failed upgrade: files $(test -e "$folder/timeprov.exe" && echo kept || echo gone)," \
     "Run value $([ -n "$(run_value HKCU)" ] && echo kept || echo gone), $(entries) entries," \
     "service $(ctl status 2>/dev/null || true)"
check "msiexec /i current.msi after it" run msiexec /i "$state/current.msi" /qn
check "the service answers" waits_for answering
check "msiexec /x current.msi" run msiexec /x "$state/current.msi" /qn

for properties in "ALLUSERS=1" "ALLUSERS=2 MSIINSTALLPERUSER="; do
    start_prefix "per-machine-${properties%% *}"
    local_programs=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs
    folder=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Timeprovider
    echo "== per machine ($properties): install"
    read -r -a extra <<<"$properties"
    check "msiexec /i current.msi $properties" run msiexec /i "$state/current.msi" "${extra[@]}" /qn
    check "files in the 32-bit Program Files" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
    value=$(run_value HKLM)
    echo "Run value: $value"
    check "the HKLM Run value starts it with /C /I" [ "$value" = "\"$(windows_path "$folder/timeprov.exe")\" /C /I" ]
    check "no HKCU Run value" [ -z "$(run_value HKCU)" ]
    check "nothing in the user's programs folder" test ! -e "$local_programs"
    check "the service answers after the install" waits_for answering
    echo "== per machine ($properties): uninstall while running and locked"
    ctl lock >/dev/null || true
    check "msiexec /x current.msi" run msiexec /x "$state/current.msi" /qn
    check "no service" waits_for "not running"
    check "no files, no folder" test ! -e "$folder"
    check "nothing in the user's programs folder" test ! -e "$local_programs"
    check "no Run value" [ -z "$(run_value HKLM)" ]
    check "no entry in the installed programs" [ "$(entries)" = 0 ]
done

[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all install checks passed"
