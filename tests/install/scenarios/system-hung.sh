# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per machine, installed by the system account (the installing user standing for it):
# a removal going on past a copy that its stop in the session does not end (the
# system account ends it itself).
host_needs wine "Wine has no system account: the installing user stands for it" || return 0
start_context machine
# (The log of a first msiexec names the installing user, whom the packages take for
# the system account.)
check "machine.msi ALLUSERS=\"\" is refused" refused /i "$packages/machine.msi" 'ALLUSERS=""'
system_account_packages
check "system.msi installs" msi /i "$dir/system.msi"
start_copy "$folder/timeprov.exe"
check "its copy answers" waits_for answering

check "system.msi REINSTALL=ALL REINSTALLMODE=vamus" msi /i "$dir/system.msi" REINSTALL=ALL REINSTALLMODE=vamus
signed_in=$(session_of)
check "stopped and started again in the session" started_there "$signed_in"
check "a new copy answers" waits_for answering

echo "== per machine by the system account: a copy that its stop does not end"
# Stopped by its Unix process: its window stays, its thread answers nothing; Wine
# calls it hung once it has not looked at its queue for five seconds. The stop in the
# session then fails, which decides nothing (it runs as the session's user): the
# system account lists the processes itself, ends the package's copy, and goes on.
mapfile -t hung < <(host_service_pids)
echo "the service's processes: ${hung[*]}"
host_hold_service stop "${hung[@]}"
sleep 6
check "the removal goes on" msi /x "$dir/system.msi"
check "the log names what the stop in the session said" \
    logged "^StopEverySession: session $signed_in: a copy is left: "
check "and the copy the system account ended itself" logged \
    "^StopEverySession: session $signed_in: $(windows_path "$folder/timeprov.exe" | sed 's/[\\.()]/\\&/g') was still running: ended by the system account\$"
host_hold_service go "${hung[@]}" 2>/dev/null || true
no_process_within() { # no_process_within SECONDS: none of the service's processes left by then
    for _ in $(seq $(($1 * 5))); do
        [ "$(processes)" = 0 ] && return 0
        sleep 0.2
    done
    return 1
}
check "no process of the service" no_process_within 10
removed_cleanly "$folder" HKLM
check "no stopper left behind" no_stopper_left
