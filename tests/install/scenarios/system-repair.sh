# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per machine, installed by the system account (the installing user standing for it):
# a repair (one that replaces nothing stops nothing; one that replaces every file
# stops the copy in its session and starts it again), a failed removal rolled back
# with the copy started again, and a removal.
host_needs wine "Wine has no system account: the installing user stands for it" || return 0
start_context machine
# (The log of a first msiexec names the installing user, whom the packages take for
# the system account.)
check "machine.msi ALLUSERS=\"\" is refused" refused /i "$packages/machine.msi" 'ALLUSERS=""'
system_account_packages
check "system.msi installs" msi /i "$dir/system.msi"
start_copy "$folder/timeprov.exe"
check "its copy answers" waits_for answering

echo "== per machine by the system account: a repair"
before=$(pid)
check "system.msi REINSTALL=ALL REINSTALLMODE=vomus" msi /i "$dir/system.msi" REINSTALL=ALL REINSTALLMODE=vomus
check "a repair that replaces nothing stops nothing" fails logged '^(Stop|Start)EverySession: session'
check "the copy is left alone" [ "$(pid)" = "$before" ]
check "system.msi REINSTALL=ALL REINSTALLMODE=vamus" msi /i "$dir/system.msi" REINSTALL=ALL REINSTALLMODE=vamus
signed_in=$(session_of)
check "the log names the session it stopped the copy in" [ -n "$signed_in" ]
check "stopped and started again in the session" started_there "$signed_in"
check "a new copy answers, one process" waits_for answering
check "the copy before has ended, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]

echo "== per machine by the system account: an uninstall that fails after the stop is rolled back"
check "system-failing.msi installs over it" msi /i "$dir/system-failing.msi"
check "the service answers" waits_for answering
before=$(pid)
check "system-failing.msi FAILUNINSTALL=1 fails" fails msi /x "$dir/system-failing.msi" FAILUNINSTALL=1
check "the copy started again in the session by the rollback" started_there "$signed_in"
check "a new copy answers" waits_for answering
check "it is not the one before, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]
# Wine dropped the registration with the rolled-back removal (see the per-user case).
check "system-failing.msi installs again" msi /i "$dir/system-failing.msi"

echo "== per machine by the system account: uninstall"
check "the service answers" waits_for answering
check "system-failing.msi uninstalls" msi /x "$dir/system-failing.msi"
check "the copy ended in its session" logged "^StopEverySession: session $signed_in: ended\$"
check "nothing started after the removal" fails logged '^StartEverySession: session'
removed_cleanly "$folder" HKLM
check "no stopper left behind" no_stopper_left

