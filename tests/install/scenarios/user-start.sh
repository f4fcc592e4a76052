# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per user, what starts the service: NOSTART=0 and an empty NOSTART start it,
# NOSTART=1 does not (and an uninstall leaves a copy from the archive running, said in
# the log), NOLOGONSTART=1 leaves no start-up entry and is kept by an upgrade.
start_context user
echo "== per user: NOSTART=0 and an empty NOSTART start it, as none does"
# A public property means yes only as "1".
for given in NOSTART=0 NOSTART=; do
    check "user.msi $given installs" msi /i "$packages/user.msi" "$given"
    check "the service answers" waits_for answering
    check "user.msi uninstalls" msi /x "$packages/user.msi"
    removed_cleanly "$folder" HKCU
done

echo "== per user: installed with NOSTART=1, removed beside a copy from the archive"
check "user.msi NOSTART=1 installs" msi /i "$packages/user.msi" NOSTART=1
check "nothing started" fails logged 'Action start .*: StartService\.'
check "no service runs" [ "$(processes)" = 0 ]
check "the Run value still starts it at the next log-on" [ -n "$(run_value HKCU)" ]
host_start_program "$bin/timeprovctl.exe" start >/dev/null 2>&1
check "the archive's copy answers" waits_for answering
before=$(pid)
check "user.msi uninstalls" msi /x "$packages/user.msi"
check "the removal left that copy running, and says so" logged \
    "^StopService: left running process $before \\($(archive), not this package's program\\)\$"
check "it still answers" [ "$(pid)" = "$before" ]
ctl stop >/dev/null || true

echo "== per user: NOLOGONSTART=1, remembered by an upgrade"
check "user.msi NOLOGONSTART=1 installs" msi /i "$packages/user.msi" NOLOGONSTART=1
check "no start-up entry" [ -z "$(run_value HKCU)" ]
check "the service answers, started by the install" waits_for answering
check "the programs there" test -f "$folder/timeprov.exe"
check "the folder on the PATH" on_path HKCU "$folder"
check "rebuilt-user.msi installs over it, not told again" msi /i "$packages/rebuilt-user.msi"
check "still no start-up entry" [ -z "$(run_value HKCU)" ]
check "user.msi NOLOGONSTART=0 installs over that" msi /i "$packages/user.msi" NOLOGONSTART=0
check "the start-up entry is back" [ -n "$(run_value HKCU)" ]
check "rebuilt-user.msi installs over it again" msi /i "$packages/rebuilt-user.msi"
check "the entry stays" [ -n "$(run_value HKCU)" ]
check "rebuilt-user.msi uninstalls" msi /x "$packages/rebuilt-user.msi"
removed_cleanly "$folder" HKCU

