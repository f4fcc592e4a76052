# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per user, the install folder: an uninstall after the installed timeprovctl.exe was
# deleted, a folder of the installer's choice through repair, upgrade and removal
# (and the 1.2.0 package in a folder of its own upgraded there), and an uninstall
# beside another program's machine Run value of the same name.
start_context user
echo "== per user: uninstall without the installed timeprovctl.exe"
check "user.msi installs" msi /i "$packages/user.msi"
check "the service answers" waits_for answering
rm "$folder/timeprovctl.exe"
check "user.msi uninstalls" msi /x "$packages/user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: a folder of the installer's choice (winget install --location)"
chosen_folder "$packages/user.msi" HKCU "$packages/older-user.msi" "$packages/release-1.2.0-user.msi"

echo "== per user: uninstall beside another program's machine Run value of the same name"
check "user.msi installs" msi /i "$packages/user.msi"
other='"C:\Other\other.exe" /background'
host_reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v Timeprovider /d "$other" /f >/dev/null
check "user.msi uninstalls" msi /x "$packages/user.msi"
removed_cleanly "$folder" HKCU
check "the other program's value is left as it was" [ "$(run_value HKLM)" = "$other" ]
host_reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v Timeprovider /f >/dev/null

