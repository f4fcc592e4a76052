# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh and msi_lib.sh)
# Both packages refused on a Windows older than the floor (packaging/windows-floor.txt),
# with the package's own line in the log. The Windows version is a setting of Wine's.
host_needs wine "the Windows version a package sees is a setting of Wine's" || return 0
older_windows_refused() { # older_windows_refused PACKAGE [PROPERTY=VALUE...]: under Vista
    host_reg add 'HKCU\Software\Wine' /v Version /d vista /f >/dev/null
    check "$(basename "$1") is refused on Windows Vista" refused /i "$@"
    # (Wine's Installer logs no launch condition's message: the package's own line does.)
    check "the log says what it needs" logged "^Refused: Timeprovider needs $(windows_floor name) or later\\. "
    check "nothing installed" [ "$(entries)" = 0 ]
    host_reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null
}
start_context user
echo "== per user: a Windows older than the floor"
older_windows_refused "$packages/user.msi"
echo "== per machine: a Windows older than the floor"
older_windows_refused "$packages/machine.msi" ALLUSERS=1
