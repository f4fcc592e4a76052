# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per machine: a first install (the files in Program Files, the HKLM Run value, the
# machine's PATH, the entry), the user package refused beside it, a repair, a re-run
# and a removal given another INSTALLDIR leaving everything where it was, an uninstall
# while it runs locked, and one without the installed timeprovctl.exe.
start_context machine
drive=$(host_folder drive)
echo "== per machine: install"
installs "$packages/machine.msi" HKLM HKCU
check "nothing in the user's programs folder" test ! -e "$local_programs"

echo "== per machine: the user package beside it"
check "user.msi is refused" refused /i "$packages/user.msi"
check "one entry, the service answers" one_entry_answering
check "nothing in the user's programs folder" test ! -e "$local_programs"

echo "== per machine: a repair, a re-run and a removal given another folder"
# The machine's product is managed: its maintenance runs elevated whoever starts it,
# and a standard user may pass INSTALLDIR. The install stays where it is.
elsewhere=$drive/users/Public/elsewhere
moved_to="INSTALLDIR=$(windows_path "$elsewhere")\\"
stays_put() { # stays_put: the files, the Run value, the remembered folder and the PATH as installed
    check "the programs where they were" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
    check "nothing in the folder given" test ! -e "$elsewhere"
    check "the Run value as it was" [ "$(run_value HKLM)" = "$value" ]
    check "the remembered folder as it was" [ "$(remembered_folder HKLM)" = "$(windows_path "$folder")\\" ]
    check "the machine's PATH as it was" [ "$(path_value HKLM)" = "$installed_path" ]
    check "the log says the folder given is not used, and how to move it" logged \
        "^UseInstalledFolder: INSTALLDIR=.*elsewhere\\\\ is not used: Timeprovider is installed in .* and stays there; to move it, remove it and install it again with INSTALLDIR\$"
}
installed_path=$(path_value HKLM)
check "machine.msi repairs every file, given $moved_to" \
    msi /i "$packages/machine.msi" REINSTALL=ALL REINSTALLMODE=amus "$moved_to"
stays_put
check "machine.msi again, given $moved_to" msi /i "$packages/machine.msi" "$moved_to"
stays_put
check "the service answers" waits_for answering

echo "== per machine: uninstall while running and locked"
ctl lock >/dev/null || true
check "machine.msi uninstalls" msi /x "$packages/machine.msi"
removed_cleanly "$folder" HKLM
check "nothing in the user's programs folder" test ! -e "$local_programs"
check "the folder off the machine's PATH" fails on_path HKLM "$folder"

echo "== per machine: uninstall without the installed timeprovctl.exe"
check "machine.msi installs" msi /i "$packages/machine.msi"
check "the service answers" waits_for answering
rm "$folder/timeprovctl.exe"
check "machine.msi uninstalls" msi /x "$packages/machine.msi"
removed_cleanly "$folder" HKLM

echo "== per machine: a removal given another folder"
check "machine.msi installs" msi /i "$packages/machine.msi"
check "machine.msi uninstalls, given $moved_to" msi /x "$packages/machine.msi" "$moved_to"
removed_cleanly "$folder" HKLM
check "nothing in the folder given" test ! -e "$elsewhere"

