# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per user: a first install (the files, the HKCU Run value, the service answering,
# the folder on the user's PATH, timeprovctl by name, the entry's link and icon, the
# page's detection rules), a log-on's start as a second copy, the same package again
# and repairs, the package for every user refused beside it, and an uninstall while
# the service runs locked.
start_context user
echo "== per user: install"
check "no Programs folder in a fresh prefix" test ! -e "$local_programs"
installs "$packages/user.msi" HKCU HKLM
first=$(pid)

echo "== per user: the Run value's command line, as at a log-on"
quoted=${value#\"}
program=$(host_unix_path "${quoted%%\"*}")
read -r -a arguments <<<"${value#\"*\" }"
check "the second copy ends with exit code 0" run "$program" "${arguments[@]}"
check "the second copy ended and the first still answers" [ "$(pid)" = "$first" ]

echo "== per user: the same package again, and repairs"
# A re-run with nothing to change (a deployment tool enforcing the install), and a
# repair that replaces only what is missing or older, leave the running copy and its
# locks alone; a repair that replaces every file stops and starts it.
ctl lock >/dev/null || true
check "user.msi again" msi /i "$packages/user.msi"
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "the running copy was left alone" [ "$(pid)" = "$first" ]
check "nothing stopped" fails logged 'Action start .*: StopService\.'
check "user.msi REINSTALL=ALL REINSTALLMODE=omus" msi /i "$packages/user.msi" REINSTALL=ALL REINSTALLMODE=omus
check "the running copy was left alone by the repair" [ "$(pid)" = "$first" ]
check "user.msi REINSTALL=ALL REINSTALLMODE=amus" msi /i "$packages/user.msi" REINSTALL=ALL REINSTALLMODE=amus
check "a repair that replaces every file starts a new copy" waits_for answering
check "the copy before has ended" [ "$(pid)" != "$first" ]

echo "== per user: the package for every user beside it"
check "machine.msi is refused" refused /i "$packages/machine.msi"
check "the log names what is installed and what to do" logged \
    "^Refused: Timeprovider is installed for you alone \\(per user\\)\\. Remove it, or upgrade it with "
check "one entry, the service answers" one_entry_answering
check "no HKLM Run value" [ -z "$(run_value HKLM)" ]

echo "== per user: uninstall while running and locked"
ctl lock >/dev/null || true
ctl lock >/dev/null || true
check "user.msi uninstalls" msi /x "$packages/user.msi"
removed_cleanly "$folder" HKCU
check "the folder off the user's PATH" fails on_path HKCU "$folder"

