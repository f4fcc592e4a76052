# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Per user, failures: an uninstall that fails after the service has been stopped is
# rolled back (the service answers again; with none running before, none after), and
# a newer version whose install fails (what Wine then leaves is reported).
start_context user
echo "== per user: an uninstall that fails is rolled back"
check "failing.msi installs" msi /i "$packages/failing.msi"
check "the service answers" waits_for answering
before=$(pid)
check "failing.msi FAILUNINSTALL=1 fails" fails msi /x "$packages/failing.msi" FAILUNINSTALL=1
check "the service answers again" waits_for answering
check "a copy started again by the rollback" [ "$(pid)" != "$before" ]
check "files still there" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
check "the Run value still there" [ -n "$(run_value HKCU)" ]
check "the folder back on the PATH, as a string" [ "$(path_value HKCU)" = \
    "${found_path[HKCU]}${found_path[HKCU]:+;}$(windows_path "$folder")\\" ]
# Installed again (Wine may have dropped the registration), the service stopped: its
# rolled-back removal starts none.
check "failing.msi installs again" msi /i "$packages/failing.msi"
# The copy that install starts (without waiting for it) is there before the stop.
check "the service answers" waits_for answering
check "stopped" ctl stop
check "none running" waits_for "not running"
check "failing.msi FAILUNINSTALL=1 fails, the service stopped" fails msi /x "$packages/failing.msi" FAILUNINSTALL=1
check "no copy started by a rollback where none ran" fails waits_for answering
# Wine (8 and 10) rolls an uninstall back only in part: it restores the files and the
# registry values but not the product's registration, so the entry is not checked
# and the prefix is left as it is.

echo "== per user: a newer version whose install fails (on Windows the older one stays)"
check "failing.msi uninstalls" msi /x "$packages/failing.msi"
check "older-user.msi installs" msi /i "$packages/older-user.msi"
check "the older version answers" waits_for answering
check "failing-newer.msi FAILINSTALL=1 fails" fails msi /i "$packages/failing-newer.msi" FAILINSTALL=1
# Windows rolls the older version's removal back with the failed install (the table
# test checks that the removal lies inside the transaction). Wine (8 and 10) runs
# the removal as an uninstall of its own that the failure does not roll back: what
# it leaves is reported here, not checked, and a new install recovers.
echo "under Wine, after the failed upgrade: files $(test -e "$folder/timeprov.exe" && echo kept || echo gone)," \
     "Run value $([ -n "$(run_value HKCU)" ] && echo kept || echo gone), $(entries) entries," \
     "service $(ctl status 2>/dev/null || true)"
check "user.msi installs after it" msi /i "$packages/user.msi"
check "the service answers" waits_for answering
check "user.msi uninstalls" msi /x "$packages/user.msi"

