# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per machine, installed by the system account (the installing user standing for it):
# the copy stopped in its session before the older version's removal and started
# again there (never for the installing account), on an upgrade from the first
# releases' package (its stopper alone in a folder of its own, both gone after; in
# its folder, and in another: the upgrade stays there, whatever folder it is given)
# and from 0.9.0 (the same); a first install and its removal leaving a copy from
# elsewhere running (the log says so).
host_needs wine "Wine has no system account: the installing user stands for it" || return 0
start_context machine
drive=$(host_folder drive)
# (The log of a first msiexec names the installing user, whom the packages take for
# the system account.)
check "machine.msi ALLUSERS=\"\" is refused" refused /i "$packages/machine.msi" 'ALLUSERS=""'
system_account_packages
echo "== per machine by the system account: upgrade from the first releases' package"
check "first.msi ALLUSERS=1 installs" msi /i "$packages/first.msi" ALLUSERS=1
check "its service answers" waits_for answering
older=$(pid)
ctl lock >/dev/null || true
check "system.msi installs over it, needing no restart" msi /i "$dir/system.msi"
signed_in=$(session_of)
check "the copy ended in its session before the older version's removal" \
    before_in_log '^StopEverySession: session [0-9]+: ended$' 'Action start .*: RemoveExistingProducts\.'
check "the installed program started there again" started_there "$signed_in"
check "nothing started for the installing account itself" fails logged 'Action start .*: StartService\.'
check "a new copy answers" waits_for answering
check "the older copy has ended, one process of the service" [ "$(pid)" != "$older" -a "$(processes)" = 1 ]
check "the stopper alone in a folder of its own under the Windows folder's Temp" logged \
    '^StopEverySession: the stopper, alone in a folder of its own: C:\\[Ww]indows\\Temp\\timeprovmsi-[0-9a-f]{32}\\timeprovmsi\.dll$'
check "no stopper left behind" no_stopper_left
check "system.msi uninstalls" msi /x "$dir/system.msi"

echo "== per machine by the system account: a first install beside a copy from elsewhere"
start_copy
check "the archive's copy answers" waits_for answering
before=$(pid)
check "system.msi installs" msi /i "$dir/system.msi"
check "nothing stopped, nothing started" fails logged '^(Stop|Start)EverySession: session'
check "the archive's copy still answers" [ "$(pid)" = "$before" ]
check "system.msi uninstalls" msi /x "$dir/system.msi"
check "the removal says it left that copy, not the package's program" logged \
    "^FindSessionCopies: none of this package's programs runs; left running: session $signed_in's $(archive) \\(not this package's program\\)\$"
check "nothing stopped, nothing started" fails logged '^(Stop|Start)EverySession: session'
check "the archive's copy still answers" [ "$(pid)" = "$before" ]
ctl stop >/dev/null || true
check "no process of the service" [ "$(processes)" = 0 ]

echo "== per machine by the system account: upgrade from 0.9.0"
check "older-system.msi installs" msi /i "$dir/older-system.msi"
start_copy "$folder/timeprov.exe"
check "its copy answers" waits_for answering
before=$(pid)
check "system.msi installs over it" msi /i "$dir/system.msi"
check "stopped and the installed program started again in the session" started_there "$signed_in"
check "a new copy answers" waits_for answering
check "the older copy has ended, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]

echo "== per machine by the system account: upgrade from 0.9.0 in another folder"
# The older version's program, wherever it was installed, is one the upgrade stops;
# the upgrade goes into that folder, whatever folder it is given, and starts its own
# program there again (the older version's own removal would end it too, but start
# nothing).
check "system.msi uninstalls" msi /x "$dir/system.msi"
elsewhere=$drive/Tools/Time\ Prov
upgrade_elsewhere() { # upgrade_elsewhere OLDER.msi [PROPERTY=VALUE...]: installed in $elsewhere, upgraded there
    local older_package=$1
    shift
    check "$(basename "$older_package") $* installs into another folder" msi /i "$older_package" "$@" \
        "INSTALLDIR=$(windows_path "$elsewhere")\\"
    start_copy "$elsewhere/timeprov.exe"
    check "its copy answers" waits_for answering
    before=$(pid)
    check "system.msi installs over it, given the default folder" msi /i "$dir/system.msi" \
        "INSTALLDIR=$(windows_path "$folder")\\"
    check "that copy stopped and the installed program started again in the session" \
        started_there "$signed_in" "$elsewhere"
    check "a new copy answers" waits_for answering
    check "the older copy has ended, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]
    check "the upgrade's programs in that folder, nothing in the default one" \
        test -f "$elsewhere/timeprov.exe" -a ! -e "$folder"
    check "system.msi uninstalls" msi /x "$dir/system.msi"
    check "nothing left in that folder" test ! -e "$elsewhere"
}
upgrade_elsewhere "$dir/older-system.msi"
check "nor the folder above it, which 0.9.0 made" test ! -e "$drive/Tools"

echo "== per machine by the system account: upgrade from the first releases' package in another folder"
upgrade_elsewhere "$packages/first.msi" ALLUSERS=1
# (The first releases' package remembered nothing of the folder above it.)
rm -rf "$drive/Tools"

