#!/usr/bin/env bash
# The install test's layer (host.sh) in a dry run: each form's commands, for one use
# of each of its functions as the scenarios use them, against those written out in
# host_test.expected (the Windows form cannot run here: this is what shows that its
# msiexec, reg.exe and tasklist.exe get the arguments they take), and what it makes of
# the programs' answers (a reg query, a tasklist CSV).
#   host_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Git Bash's path conversion, for the drive form of a runner's paths.
cygpath() { # cygpath -w|-u PATH
    local path=$2
    if [ "$1" = -w ]; then
        path=${path#/c}
        echo "C:${path//\//\\}"
    else
        path=${path#[Cc]:}
        echo "/c${path//\\//}"
    fi
}
mkdir "$scratch/answers"
printf '\r\nHKEY_CURRENT_USER\\Environment\r\n    PATH    REG_EXPAND_SZ    C:\\Tools;C:\\Time Prov\\\r\n\r\n' \
    >"$scratch/answers/reg"
printf 'msiexec exit code: 1603\r\n' >"$scratch/answers/cmd"
printf '1603\r\n' >"$scratch/answers/powershell.exe"
printf '"timeprov.exe","4242","Console","1","6,012 K"\r\n"timeprov.exe","4343","Console","1","5,990 K"\r\n' \
    >"$scratch/answers/tasklist.exe"
uses() { # uses FORM: each function once, its commands and answers into $scratch/FORM
    local form=$1 out=$scratch/$1
    (
        export INSTALL_HOST=$form HOST_DRY_RUN=$out HOST_DRY_ANSWERS=$scratch/answers
        export WINEPREFIX=/prefix LOCALAPPDATA='C:\Users\runner\AppData\Local'
        # shellcheck source=tests/install/host.sh
        . "$here/tests/install/host.sh"
        said() { echo "  answer: $*" >>"$out"; }
        host_start /c/state/upgrade/host
        said "$(host_needs wine 'a reason')" "$?"
        said "$(host_path '/c/Program Files (x86)/Timeprovider/timeprov.exe')"
        said "$(host_file_path /c/state/packages/user.msi)"
        said "$(host_folder local-programs)" "$(host_folder program-files)" "$(host_folder temp)"
        # shellcheck disable=SC1003 # (a folder's trailing backslash)
        said "$(host_msiexec /c/state/upgrade/logs/1.log /i 'C:\state\packages\user.msi' \
            'INSTALLDIR=C:\Tools\Time Prov\' "INSTALLDIR=C:\\it's\\" 'ALLUSERS=""' REINSTALL=ALL)"
        said "$(host_reg query 'HKCU\Environment' /v PATH | sed -n 's/.*REG_[A-Z_]*SZ *//p')"
        host_reg add 'HKCU\Software\Wine' /v Version /d vista /f >/dev/null
        host_run /c/build/timeprovctl.exe status >/dev/null
        host_start_program /c/build/timeprovctl.exe start --program 'C:\Tools\timeprov.exe'
        host_entries >/dev/null
        said "$(host_service_pids | tr '\n' ' ')"
        said "$(host_hold_service stop 4242 2>&1)" "$?"
        host_stop
    ) || { echo "FAILED: the $form form's dry run"; exit 1; }
    sed -e "s|$here|TREE|g" -e "s|/users/$(id -un)/|/users/USER/|" "$out"
}
{
    echo "== wine"
    uses wine
    echo "== windows"
    uses windows
} >"$scratch/said"
check "both forms run the commands expected, and read their answers" \
    diff -u "$here/tests/install/host_test.expected" "$scratch/said"
[ "$failures" = 0 ]
