# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per machine: the package asked for the user alone (ALLUSERS="") refused, an upgrade
# from the first releases' package installed per machine, NOLOGONSTART=1, and a
# folder of the installer's choice through repair, upgrade and removal.
start_context machine
echo "== per machine: the package asked for the user alone"
check "machine.msi ALLUSERS=\"\" is refused" refused /i "$packages/machine.msi" 'ALLUSERS=""'
check "nothing installed" [ "$(entries)" = 0 ]

echo "== per machine: upgrade from the first releases' package installed per machine"
upgrades "$packages/first.msi" "$packages/machine.msi" ALLUSERS=1
check "the files and the HKLM Run value in place" test -f "$folder/timeprov.exe" -a -n "$(run_value HKLM)"
check "nothing in the user's programs folder" test ! -e "$local_programs"
check "machine.msi uninstalls" msi /x "$packages/machine.msi"
removed_cleanly "$folder" HKLM

echo "== per machine: NOLOGONSTART=1"
check "machine.msi NOLOGONSTART=1 installs" msi /i "$packages/machine.msi" NOLOGONSTART=1
check "no start-up entry for any user" [ -z "$(run_value HKLM)" ]
check "the choice remembered" host_reg query 'HKLM\Software\Timeprovider' /v NoLogonStart
check "machine.msi uninstalls" msi /x "$packages/machine.msi"
removed_cleanly "$folder" HKLM
check "no key of its own for every user" no_key 'HKLM\Software\Timeprovider'

echo "== per machine: a folder of the installer's choice"
chosen_folder "$packages/machine.msi" HKLM "$packages/older-machine.msi" "$packages/release-1.2.0-machine.msi"
