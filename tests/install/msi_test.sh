#!/usr/bin/env bash
# The two packages under Wine, each context in a fresh prefix with Wine's defaults.
# Every msiexec runs silently with /norestart and a log, through "start /wait", whose
# exit code is read whole (Wine's own exit status is that code modulo 256).
#   per user: the files, the HKCU Run value, the service answering, the folder on the
#     user's PATH (timeprovctl by name; the PATH after removal the one the prefix had,
#     as a string), the entry's link and icon, the page's detection rules
#     (docs/deployment.md: they find it after an install and an upgrade, nothing after
#     a removal), NOSTART=0 and an empty NOSTART starting it, install folders that
#     cannot be used refused with why (a relative one, another drive's, none), every
#     refusal's line in the log, a log-on's start
#     as a second copy, the same package again (one entry), an uninstall beside a
#     copy from the archive (left running, said in the log), an uninstall while the
#     service runs locked (nothing left, the user's Programs folder included), an
#     uninstall after the installed timeprovctl.exe was deleted, an uninstall beside
#     another program's machine Run value of the same name, another package of the
#     same version over it (and an older build of it refused over a newer one), an
#     upgrade from a lower version (and the lower one refused
#     after it), an upgrade from the first releases' single package, an uninstall
#     that fails after the service has been stopped (rolled back: the service answers
#     again; with none running before, none after), a newer version whose install fails (what Wine then leaves is
#     reported), the package for every user refused beside it, the package asked
#     for every user (ALLUSERS=1) refused (and ALLUSERS=2 MSIINSTALLPERUSER=1, which
#     Wine makes per machine), NOLOGONSTART=1 without a start-up entry and kept by
#     an upgrade, and refused on a Windows older than the floor
#     (packaging/windows-floor.txt); a folder of the installer's choice through
#     repair, upgrade and removal, the folder above it that the install made removed
#     with it (one that was there, or holds another file, left), and the 1.2.0
#     package in a folder of its own upgraded there;
#   per machine: the files in Program Files, the HKLM Run value, the service answering,
#     the folder on the machine's PATH, the entry's link and icon,
#     an uninstall while it runs locked, an uninstall without the installed
#     timeprovctl.exe, an upgrade from the first releases' single package installed
#     per machine, the user package refused beside it, the package asked for the
#     user alone (ALLUSERS="") refused, and refused on a Windows older than the floor;
#     a repair, a re-run and a removal given another INSTALLDIR leaving the files, the
#     Run value, the remembered folder and the PATH where they were;
#   per machine, installed by the system account (the installing user standing for
#     it): the copy stopped in its session before the older version's removal and
#     started again there (never for the installing account), on an upgrade from the
#     first releases' package (its stopper alone in a folder of its own, both gone
#     after; in its folder, and in another: the upgrade stays there, whatever folder
#     it is given), from 0.9.0 (the same), and on a repair; a first install and its
#     removal leaving a copy from elsewhere running
#     (the log says so); a removal
#     going on past a copy that its stop in the session does not end (the system
#     account ends it itself); a failed removal rolled back with the
#     copy started again; a removal.
# Also the Windows Installer's rules on both packages' tables (ice_test.sh), and their
# components against the first releases' package and the last release's tables
# (tests/install/last-release, component_test.sh).
#   msi_test.sh BIN_FOLDER VERSION STATE_FOLDER
# BIN_FOLDER holds timeprov.exe, timeprovctl.exe and timeprovmsi.dll.
set -euo pipefail
bin=$(cd "${1:?folder with the programs and timeprovmsi.dll}" && pwd)
version=${2:?version}
state=${3:?state folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
session=$here/scripts/wine-session.sh

rm -rf "$state"
mkdir -p "$state/logs"
state=$(cd "$state" && pwd)
# Every Wine process, msiexec among them, runs in a folder of its own, never the
# caller's (the work tree): a relative path that reached msiexec would be taken from
# there. The test ends by checking that nothing was written into it.
mkdir "$state/current"
cd "$state/current"
make_msi() { "$here/packaging/build/make-msi.sh" "$@" 2>/dev/null; }
home=https://timeprovider.example.org/
for context in user machine; do
    make_msi --home "$home" "$context" "$version" "$bin" "$state/$context.msi"
done
make_msi user 0.9.0 "$bin" "$state/older-user.msi"
make_msi machine 0.9.0 "$bin" "$state/older-machine.msi"
# The packages of release 1.2.0, which remembered no install folder.
for context in user machine; do
    "$here/tests/install/release-1.2.0/make-msi.sh" "$context" 1.2.0 "$bin" "$state/release-1.2.0-$context.msi" 2>/dev/null
done
# The first releases' package, one for both contexts.
"$here/tests/install/first-package/make-msi.sh" 1.0.0 "$bin" "$state/first.msi" 2>/dev/null
# Another package of the same version: a timeprovctl.exe with other bytes.
mkdir -p "$state/rebuilt"
cp "$bin"/timeprov.exe "$bin"/timeprovctl.exe "$bin"/timeprovmsi.dll "$state/rebuilt/"
printf 'rebuilt' >>"$state/rebuilt/timeprovctl.exe"
make_msi user "$version" "$state/rebuilt" "$state/rebuilt-user.msi"
# An older build of this version: its sources' time (the package's build) earlier.
SOURCE_DATE_EPOCH=1577836800 make_msi user "$version" "$bin" "$state/older-build-user.msi"
# A package for this test only: its uninstall fails, when asked to with FAILUNINSTALL,
# between the service's stop and the removal of the files.
failing() { # failing SEQUENCE CONDITION OUTPUT.wxs.in: the package with an action that fails
    sed -e "/<\/InstallExecuteSequence>/i <Custom Action=\"FailForTheTest\" Sequence=\"$1\">$2</Custom>" \
        -e '/<InstallUISequence>/i <CustomAction Id="FailForTheTest" FileKey="timeprovctl.exe" ExeCommand="no-such-command" Execute="deferred" Impersonate="yes" Return="check"/>' \
        "$here/packaging/timeprovider.wxs.in" >"$3"
    grep -q FailForTheTest "$3"
}
failing 3495 'REMOVE="ALL" AND FAILUNINSTALL' "$state/failing.wxs.in"
make_msi user "$version" "$bin" "$state/failing.msi" "$state/failing.wxs.in"
# And a newer version whose install fails after its files are in place, when asked
# to with FAILINSTALL.
failing 4001 'NOT REMOVE AND FAILINSTALL' "$state/failing-newer.wxs.in"
make_msi user 99.0.0 "$bin" "$state/failing-newer.msi" "$state/failing-newer.wxs.in"
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
for context in user machine; do
    echo "== the Windows Installer's rules: $context.msi"
    "$here/tests/install/ice_test.sh" "$state/$context.msi" || failures=$((failures + 1))
    echo "== its components against the first releases' package and the last release's"
    "$here/tests/install/component_test.sh" "$state/first.msi" "$state/$context.msi" ||
        failures=$((failures + 1))
    "$here/tests/install/component_test.sh" "$here/tests/install/last-release/$context" \
        "$state/$context.msi" || failures=$((failures + 1))
done

current=""
declare -A found_path # each context's PATH as the fresh prefix has it
start_prefix() { # start_prefix NAME: a fresh Wine prefix of its own
    [ -z "$current" ] || "$session" stop "$current"
    current=$state/$1
    "$session" start "$current" defaults
    # shellcheck disable=SC1091
    . "$current/env"
    found_path[HKCU]=$(path_value HKCU)
    found_path[HKLM]=$(path_value HKLM)
    echo "the prefix's PATHs: user \"${found_path[HKCU]}\", machine \"${found_path[HKLM]}\""
}
trap '[ -z "$current" ] || "$session" stop "$current"' EXIT
run() { "$session" run "$current" "$@" | tr -d '\r'; }
# (The path alone: a fresh prefix's first program may print a loader warning first;
# none, and the test stops, rather than hand msiexec anything else.)
windows_path() {
    local path
    path=$(run winepath -w "$1" | grep -E '^[A-Za-z]:[\\]' | tail -n 1)
    [ -n "$path" ] || { echo "msi_test.sh: winepath gave no full path for $1" >&2; return 1; }
    echo "$path"
}
# The test's own files as msiexec reads them, without a Wine process for each: Wine's
# drive Z: is the root of the file system.
z_path() { echo "Z:${1//\//\\}"; }
# msiexec's exit code, whole: "start /wait" sets ERRORLEVEL to it.
printf '@start /wait msiexec %%*\r\n@echo msiexec exit code: %%ERRORLEVEL%%\r\n' >"$state/msiexec.cmd"
code="" calls=0
msi() { # msi /i|/x PACKAGE [PROPERTY=VALUE...]: sets code; succeeds when it is 0
    local action=$1 package=$2
    shift 2
    calls=$((calls + 1))
    code=$(run cmd /c "$(z_path "$state/msiexec.cmd")" "$action" "$(z_path "$package")" \
        "$@" /qn /norestart /l*v "$(z_path "$state/logs/$calls.log")" |
        sed -n 's/^msiexec exit code: //p')
    echo "msiexec $action $(basename "$package") $*: $code (log: $state/logs/$calls.log)"
    [ "$code" = 0 ]
}
refused() { ! msi "$@" && [ "$code" = 1603 ]; } # ERROR_INSTALL_FAILURE, a launch condition's
# The build's own timeprovctl: the installed one goes with an uninstall.
ctl() { run "$bin/timeprovctl.exe" "$@"; }
run_value() { # run_value HKCU|HKLM
    run reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" /v Timeprovider 2>/dev/null |
        sed -n 's/.*REG_SZ *//p'
}
no_key() { ! run reg query "$1" >/dev/null 2>&1; }
entries() { (run uninstaller --list || true) | grep -c Timeprovider || true; }
waits_for() { # waits_for TEXT: timeprovctl status says TEXT within 10 s
    local said
    for _ in $(seq 50); do
        said=$(ctl status 2>/dev/null || true)
        [[ $said == *"$1"* ]] && return 0
        sleep 0.2
    done
    return 1
}
environment_key() { # environment_key HKCU|HKLM
    if [ "$1" = HKCU ]; then echo 'HKCU\Environment'; else
        echo 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment'; fi
}
path_value() { # path_value HKCU|HKLM: that PATH as a string (empty where there is none)
    { run reg query "$(environment_key "$1")" /v PATH 2>/dev/null || true; } | sed -n 's/.*REG_[A-Z_]*SZ *//p'
}
on_path() { # on_path HKCU|HKLM FOLDER: FOLDER is a part of that PATH
    path_value "$1" | tr ';' '\n' | sed 's/\\$//' | grep -qixF "$(windows_path "$2" | sed 's/\\$//')"
}
# The detection rules of docs/deployment.md as the page writes them: its script (the
# products of the package's upgrade code of at least this version) run with cscript,
# and the registry value in the 32-bit view.
detection_script() { # detection_script HKCU|HKLM: the page's script for that package, as Windows reads it
    local code=8E8872EA-6B8F-4075-9807-85955F4B5F25 file=$state/detect-$1.vbs
    [ "$1" = HKLM ] || code=6A3C2E1B-9D4F-4C8A-B2E7-5F1D0C9A8B37
    # shellcheck disable=SC2016 # (the page's Markdown fences)
    sed -n '/^  ```vbscript$/,/^  ```$/p' "$here/docs/deployment.md" | sed -e '1d;$d' -e 's/^  //' \
        -e "s/{8E8872EA-6B8F-4075-9807-85955F4B5F25}/{$code}/" -e "s/\"VERSION\"/\"$version\"/" \
        -e 's/$/\r/' >"$file"
    grep -q "Const UpgradeCode = \"{$code}\"" "$file" || { echo "msi_test.sh: no script on the page" >&2; return 1; }
    z_path "$file"
}
script_finds() { # script_finds HKCU|HKLM: the page's script says Timeprovider $version is there
    run cscript //nologo "$(detection_script "$1")" | grep -qE "^Timeprovider $version \{"
}
registry_finds() { # registry_finds HKCU|HKLM: the page's registry rule holds
    run reg query "$1\\Software\\Timeprovider" /v InstallDir /reg:32 >/dev/null 2>&1
}
detected() { script_finds "$1" && registry_finds "$1"; }
not_detected() { ! script_finds "$1" && ! registry_finds "$1"; }
hive_of() { if [ "$(msi_property "$1" ALLUSERS)" = 1 ]; then echo HKLM; else echo HKCU; fi; }
remembered_folder() { # remembered_folder HKCU|HKLM: the install folder the product remembers
    run reg query "$1\\Software\\Timeprovider" /v InstallDir 2>/dev/null | sed -n 's/.*REG_SZ *//p'
}
older_windows_refused() { # older_windows_refused PACKAGE [PROPERTY=VALUE...]: under Vista
    run reg add 'HKCU\Software\Wine' /v Version /d vista /f >/dev/null
    check "$(basename "$1") is refused on Windows Vista" refused /i "$@"
    # (Wine's Installer logs no launch condition's message: the package's own line does.)
    check "the log says what it needs" logged "^Refused: Timeprovider needs $(windows_floor name) or later\\. "
    check "nothing installed" [ "$(entries)" = 0 ]
    run reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null
}
by_name() { run cmd /c "timeprovctl status" | grep -q answering; }
entry_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(msi_property "$1" ProductCode)"; }
entry_folder() { # entry_folder PACKAGE FOLDER: the uninstall entry names FOLDER as the install folder
    run reg query "$(entry_key "$1")" /v InstallLocation 2>/dev/null | sed -n 's/.*REG_[A-Z_]*SZ *//p' |
        tr -d '\r' | sed 's/\\$//' | grep -qixF "$(windows_path "$2" | sed 's/\\$//')"
}
entry_facts() { # entry_facts PACKAGE: the uninstall entry's link and install folder, and the icon Wine publishes
    local product icon
    product=$(msi_property "$1" ProductCode)
    run reg query "$(entry_key "$1")" /v URLInfoAbout 2>/dev/null | grep -qF "$home" || return 1
    entry_folder "$1" "$folder" || return 1
    icon=$(find "$WINEPREFIX/drive_c" -path "*/Installer/$product/timeprovider.ico" -print -quit)
    [ -n "$icon" ] && cmp -s "$icon" "$here/packaging/timeprovider.ico"
}
# installs PACKAGE HIVE OTHER_HIVE: a first install into $folder, started from HIVE's
# Run value (set in value), on HIVE's PATH, nothing of it in OTHER_HIVE.
installs() {
    local package=$1 hive=$2 other=$3
    check "$(basename "$package") installs" msi /i "$package"
    check "the programs in $folder" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
    check "the licence with them" cmp -s "$folder/LICENSE.txt" "$here/LICENSE"
    value=$(run_value "$hive")
    echo "Run value: $value"
    check "the $hive Run value starts it with /C /I" [ "$value" = "\"$(windows_path "$folder/timeprov.exe")\" /C /I" ]
    check "no $other Run value" [ -z "$(run_value "$other")" ]
    check "the service answers after the install" waits_for answering
    check "the folder on the $hive PATH" on_path "$hive" "$folder"
    check "appended to it, as a string" [ "$(path_value "$hive")" = \
        "${found_path[$hive]}${found_path[$hive]:+;}$(windows_path "$folder")\\" ]
    check "not on the $other one" fails on_path "$other" "$folder"
    check "timeprovctl runs by name" by_name
    check "the entry's link, install folder and icon" entry_facts "$package"
    check "the page's detection rules find it" detected "$hive"
}
# upgrades OLDER.msi NEWER.msi [PROPERTY=VALUE...]: the newer installed over the older
# (installed with the properties, its service locked): a new copy answers, one entry.
upgrades() {
    local older_package=$1 newer_package=$2 older
    shift 2
    check "$(basename "$older_package") $* installs" msi /i "$older_package" "$@"
    check "its service answers" waits_for answering
    check "the page's detection script does not take it for $version" \
        fails script_finds "$(hive_of "$newer_package")"
    older=$(pid)
    ctl lock >/dev/null || true
    check "$(basename "$newer_package") installs over it" msi /i "$newer_package"
    check "the page's detection rules find the upgrade" detected "$(hive_of "$newer_package")"
    check "a new copy answers" waits_for answering
    check "the older copy has ended" [ "$(pid)" != "$older" ]
    check "one entry in the installed programs" [ "$(entries)" = 1 ]
}
logged() { tr -d '\r' <"$state/logs/$calls.log" | grep -E "$1" >/dev/null; } # the last msiexec's log
one_entry_answering() { [ "$(entries)" = 1 ] && waits_for answering; }
# "answering (process N, PATH)": the process.
pid() { (ctl status || true) | sed -n 's/^answering (process \([0-9]*\)[,)].*/\1/p'; }
service_unix_pids() { # the Unix processes of the service in this prefix (Wine's tasklist lists none)
    local process
    for process in $(pgrep -f 'timeprov\.exe' || true); do
        { tr '\0' '\n' <"/proc/$process/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            echo "$process"
    done
    return 0
}
processes() { service_unix_pids | wc -l; } # how many
# The build's timeprov.exe (a copy from the archive, to the packages) as a pattern.
archive() { windows_path "$bin/timeprov.exe" | sed 's/[\\.()]/\\&/g'; }
removed_cleanly() { # removed_cleanly FOLDER HKCU|HKLM: after an uninstall
    check "no service" waits_for "not running"
    check "no process of the service" [ "$(processes)" = 0 ]
    check "no files, no folder" test ! -e "$1"
    check "no Run value" [ -z "$(run_value "$2")" ]
    check "the $2 PATH as the prefix had it, as a string" [ "$(path_value "$2")" = "${found_path[$2]}" ]
    check "the page's detection rules find nothing" not_detected "$2"
    check "no key of its own" no_key 'HKCU\Software\Timeprovider'
    check "no entry in the installed programs" [ "$(entries)" = 0 ]
}

user=$(id -un)
start_prefix per-user
local_programs=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs
folder=$local_programs/Timeprovider
echo "== per user: install"
check "no Programs folder in a fresh prefix" test ! -e "$local_programs"
installs "$state/user.msi" HKCU HKLM
first=$(pid)

echo "== per user: the Run value's command line, as at a log-on"
quoted=${value#\"}
program=$(winepath -u "${quoted%%\"*}")
read -r -a arguments <<<"${value#\"*\" }"
check "the second copy ends with exit code 0" run "$program" "${arguments[@]}"
check "the second copy ended and the first still answers" [ "$(pid)" = "$first" ]

echo "== per user: the same package again, and repairs"
# A re-run with nothing to change (a deployment tool enforcing the install), and a
# repair that replaces only what is missing or older, leave the running copy and its
# locks alone; a repair that replaces every file stops and starts it.
ctl lock >/dev/null || true
check "user.msi again" msi /i "$state/user.msi"
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "the running copy was left alone" [ "$(pid)" = "$first" ]
check "nothing stopped" fails logged 'Action start .*: StopService\.'
check "user.msi REINSTALL=ALL REINSTALLMODE=omus" msi /i "$state/user.msi" REINSTALL=ALL REINSTALLMODE=omus
check "the running copy was left alone by the repair" [ "$(pid)" = "$first" ]
check "user.msi REINSTALL=ALL REINSTALLMODE=amus" msi /i "$state/user.msi" REINSTALL=ALL REINSTALLMODE=amus
check "a repair that replaces every file starts a new copy" waits_for answering
check "the copy before has ended" [ "$(pid)" != "$first" ]

echo "== per user: the package for every user beside it"
check "machine.msi is refused" refused /i "$state/machine.msi"
check "the log names what is installed and what to do" logged \
    "^Refused: Timeprovider is installed for you alone \\(per user\\)\\. Remove it, or upgrade it with "
check "one entry, the service answers" one_entry_answering
check "no HKLM Run value" [ -z "$(run_value HKLM)" ]

echo "== per user: uninstall while running and locked"
ctl lock >/dev/null || true
ctl lock >/dev/null || true
check "user.msi uninstalls" msi /x "$state/user.msi"
removed_cleanly "$folder" HKCU
check "the folder off the user's PATH" fails on_path HKCU "$folder"

echo "== per user: NOSTART=0 and an empty NOSTART start it, as none does"
# A public property means yes only as "1".
for given in NOSTART=0 NOSTART=; do
    check "user.msi $given installs" msi /i "$state/user.msi" "$given"
    check "the service answers" waits_for answering
    check "user.msi uninstalls" msi /x "$state/user.msi"
    removed_cleanly "$folder" HKCU
done

echo "== per user: an install folder that cannot be used"
# Refused before anything is installed, with why, whatever folder msiexec runs in.
bad_folder() { # bad_folder VALUE REASON: INSTALLDIR=VALUE refused, the log giving REASON
    check "INSTALLDIR=$1 is refused" refused /i "$state/user.msi" "INSTALLDIR=$1"
    check "the log says why and what to give" logged \
        "^Refused: The install folder INSTALLDIR=.* cannot be used: $2\\. Give the full path of a folder on a local drive"
    check "nothing installed" [ "$(entries)" = 0 ]
    check "nothing in the folder msiexec ran in" [ -z "$(ls -A "$state/current")" ]
}
bad_folder "Tools\\Timeprovider\\" 'it is not a full path on a drive'
bad_folder "C:Tools\\Timeprovider\\" 'it is not a full path on a drive'
bad_folder '0048:warn:module:load_dll Failed to load module L/timeprov.exe' 'it is not a full path on a drive'
bad_folder "Q:\\Timeprovider\\" "there is no drive Q:\\\\"
bad_folder "C:\\Tools\\con\\" "its name \"con\" is a device's"
bad_folder "C:\\Tools\\..\\Timeprovider\\" 'it holds ".."'

echo "== per user: installed with NOSTART=1, removed beside a copy from the archive"
check "user.msi NOSTART=1 installs" msi /i "$state/user.msi" NOSTART=1
check "nothing started" fails logged 'Action start .*: StartService\.'
check "no service runs" [ "$(processes)" = 0 ]
check "the Run value still starts it at the next log-on" [ -n "$(run_value HKCU)" ]
"$session" run "$current" "$bin/timeprovctl.exe" start >/dev/null 2>&1
check "the archive's copy answers" waits_for answering
before=$(pid)
check "user.msi uninstalls" msi /x "$state/user.msi"
check "the removal left that copy running, and says so" logged \
    "^StopService: left running process $before \\($(archive), not this package's program\\)\$"
check "it still answers" [ "$(pid)" = "$before" ]
ctl stop >/dev/null || true

echo "== per user: uninstall without the installed timeprovctl.exe"
check "user.msi installs" msi /i "$state/user.msi"
check "the service answers" waits_for answering
rm "$folder/timeprovctl.exe"
check "user.msi uninstalls" msi /x "$state/user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: a folder of the installer's choice (winget install --location)"
# chosen_folder PACKAGE HIVE OLDER RELEASE_1_2_0: installed into a folder with a
# space, repaired, upgraded from OLDER installed there too, and removed: every step
# reaches that folder, and nothing is left there, on the PATH or in the registry, nor
# the folder above it that the install made. Upgraded from RELEASE_1_2_0 (which
# remembered no folder) installed in another: the upgrade goes there. And a folder
# above that was there before, or that holds another file, stays.
chosen_folder() {
    local package=$1 hive=$2 older=$3 release=$4 chosen=$WINEPREFIX/drive_c/Tools/Time\ Prov
    local given
    given="INSTALLDIR=$(windows_path "$chosen")\\"
    check "$(basename "$package") installs into it" msi /i "$package" "$given"
    check "the programs there" test -f "$chosen/timeprov.exe" -a -f "$chosen/timeprovctl.exe"
    check "the entry's install folder is it" entry_folder "$package" "$chosen"
    check "$(basename "$package") repairs every file" msi /i "$package" REINSTALL=ALL REINSTALLMODE=amus
    check "the repair replaced them there, nothing in the default folder" \
        test -f "$chosen/timeprov.exe" -a ! -e "$folder"
    check "$(basename "$package") uninstalls" msi /x "$package"
    check "no files, no folder left there" test ! -e "$chosen"
    check "the folder off the $hive PATH" fails on_path "$hive" "$chosen"
    check "no key of its own" no_key "$hive\\Software\\Timeprovider"
    check "none in the 32-bit view either" no_key "$hive\\Software\\Wow6432Node\\Timeprovider"
    check "$(basename "$older") installs into it" msi /i "$older" "$given"
    check "$(basename "$package") upgrades it there" msi /i "$package"
    check "the upgrade's programs there, nothing in the default folder" \
        test -f "$chosen/timeprov.exe" -a ! -e "$folder"
    check "one entry in the installed programs" [ "$(entries)" = 1 ]
    check "$(basename "$package") uninstalls" msi /x "$package"
    check "no files, no folder left there after the upgrade's removal" test ! -e "$chosen"
    check "nor the folder above it, which the install made" test ! -e "$WINEPREFIX/drive_c/Tools"
    check "the folder off the $hive PATH" fails on_path "$hive" "$chosen"
    # 1.2.0 in a folder of its own: the upgrade finds it by where 1.2.0 put its program.
    local earlier=$WINEPREFIX/drive_c/Chosen/TP
    check "$(basename "$release") installs into another folder" msi /i "$release" \
        "INSTALLDIR=$(windows_path "$earlier")\\"
    check "its programs there" test -f "$earlier/timeprov.exe"
    check "$(basename "$package") upgrades it there" msi /i "$package"
    check "the log says where" logged "^UseInstalledFolder: INSTALLDIR = $(windows_path "$earlier" | sed 's/[\\.()]/\\&/g')\\\\\$"
    check "the upgrade's programs there, nothing in the default folder" \
        test -f "$earlier/timeprov.exe" -a -f "$earlier/LICENSE.txt" -a ! -e "$folder"
    check "one entry in the installed programs" [ "$(entries)" = 1 ]
    check "the entry's install folder is it" entry_folder "$package" "$earlier"
    check "the folder on the $hive PATH" on_path "$hive" "$earlier"
    check "$(basename "$package") uninstalls" msi /x "$package"
    check "no files, no folder left there" test ! -e "$earlier"
    # (1.2.0 remembered nothing of the folder above it, so it stays.)
    rm -rf "$WINEPREFIX/drive_c/Chosen"
    # A folder above that was there before the install, and one that the install made
    # but that holds another file by the time of the removal, stay.
    local kept=$WINEPREFIX/drive_c/Kept
    mkdir -p "$kept"
    check "$(basename "$package") installs below a folder that is there" msi /i "$package" \
        "INSTALLDIR=$(windows_path "$kept")\\New\\TP\\"
    check "its programs there" test -f "$kept/New/TP/timeprov.exe"
    echo other >"$kept/New/other.txt"
    check "$(basename "$package") uninstalls" msi /x "$package"
    check "the install folder has gone" test ! -e "$kept/New/TP"
    check "the folder it made that holds another file stays, and the log says so" \
        logged "^RemoveMadeFolders: left .*\\\\Kept\\\\New\\\\ \\(it holds other files\\)\$"
    check "with the file" test -f "$kept/New/other.txt"
    check "the folder that was there before stays" test -d "$kept"
    rm -rf "$kept"
}
chosen_folder "$state/user.msi" HKCU "$state/older-user.msi" "$state/release-1.2.0-user.msi"

echo "== per user: uninstall beside another program's machine Run value of the same name"
check "user.msi installs" msi /i "$state/user.msi"
other='"C:\Other\other.exe" /background'
run reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v Timeprovider /d "$other" /f >/dev/null
check "user.msi uninstalls" msi /x "$state/user.msi"
removed_cleanly "$folder" HKCU
check "the other program's value is left as it was" [ "$(run_value HKLM)" = "$other" ]
run reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v Timeprovider /f >/dev/null

echo "== per user: the package asked for every user"
check "user.msi ALLUSERS=1 is refused" refused /i "$state/user.msi" ALLUSERS=1
check "the log says which package to use" logged \
    "^Refused: This package installs Timeprovider for you alone\\. To install it for every user of the computer, use Timeprovider-$version-machine\\.msi\\.\$"
check "nothing installed" [ "$(entries)" = 0 ]
# Windows Installer 5 installs ALLUSERS=2 MSIINSTALLPERUSER=1 per user and sets
# ALLUSERS to "", which the package's condition takes. Wine ignores MSIINSTALLPERUSER
# and, every process being elevated, makes it per machine (ALLUSERS 1): refused so.
check "user.msi ALLUSERS=2 MSIINSTALLPERUSER=1 is refused under Wine" \
    refused /i "$state/user.msi" ALLUSERS=2 MSIINSTALLPERUSER=1
check "as Wine made it per machine (ALLUSERS 1)" logged '^Property\(S\): ALLUSERS = 1$'
check "nothing installed" [ "$(entries)" = 0 ]

echo "== per user: NOLOGONSTART=1, remembered by an upgrade"
check "user.msi NOLOGONSTART=1 installs" msi /i "$state/user.msi" NOLOGONSTART=1
check "no start-up entry" [ -z "$(run_value HKCU)" ]
check "the service answers, started by the install" waits_for answering
check "the programs there" test -f "$folder/timeprov.exe"
check "the folder on the PATH" on_path HKCU "$folder"
check "rebuilt-user.msi installs over it, not told again" msi /i "$state/rebuilt-user.msi"
check "still no start-up entry" [ -z "$(run_value HKCU)" ]
check "user.msi NOLOGONSTART=0 installs over that" msi /i "$state/user.msi" NOLOGONSTART=0
check "the start-up entry is back" [ -n "$(run_value HKCU)" ]
check "rebuilt-user.msi installs over it again" msi /i "$state/rebuilt-user.msi"
check "the entry stays" [ -n "$(run_value HKCU)" ]
check "rebuilt-user.msi uninstalls" msi /x "$state/rebuilt-user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: a Windows older than the floor"
older_windows_refused "$state/user.msi"

echo "== per user: another package of the same version over it"
check "user.msi installs" msi /i "$state/user.msi"
check "rebuilt-user.msi installs over it" msi /i "$state/rebuilt-user.msi"
check "its files are there" cmp -s "$folder/timeprovctl.exe" "$state/rebuilt/timeprovctl.exe"
check "one entry in the installed programs" [ "$(entries)" = 1 ]
check "the service answers" waits_for answering
check "rebuilt-user.msi uninstalls" msi /x "$state/rebuilt-user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: an older build of the same version"
check "older-build-user.msi installs" msi /i "$state/older-build-user.msi"
check "user.msi, a newer build, installs over it" msi /i "$state/user.msi"
check "older-build-user.msi is refused over the newer build" refused /i "$state/older-build-user.msi"
check "the log names the builds and what to do" logged \
    "^Refused: A newer build of Timeprovider $version is installed \\(built from the sources of $(msi_property "$state/user.msi" PackageBuild); this package from those of $(msi_property "$state/older-build-user.msi" PackageBuild)\\)\\. .*remove the installed one first: msiexec /x \\{"
check "which it found" logged \
    "^Property\\(S\\): NEWERBUILDFOUND = $(msi_property "$state/user.msi" PackageBuild)\$"
check "the newer build stays, one entry" [ "$(entries)" = 1 ]
check "the installed product is still user.msi's" run reg query "$(entry_key "$state/user.msi")"
check "user.msi uninstalls" msi /x "$state/user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: upgrade from 0.9.0"
upgrades "$state/older-user.msi" "$state/user.msi"
check "one Run value" [ "$(run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' | grep -c Timeprovider)" = 1 ]
newer=$(pid)
check "the older package is refused over the newer version" refused /i "$state/older-user.msi"
check "the log names the newer product and what to do" logged \
    "^Refused: A newer version of Timeprovider is installed \\(product $(msi_property "$state/user.msi" ProductCode | sed 's/[{}]/\\&/g')\\)\\. To install this version, remove that one first: msiexec /x "
check "the newer version still answers, one entry" [ "$(pid)" = "$newer" -a "$(entries)" = 1 ]
check "user.msi uninstalls" msi /x "$state/user.msi"
removed_cleanly "$folder" HKCU
check "no Programs folder after the last uninstall" test ! -e "$local_programs"

echo "== per user: upgrade from the first releases' package"
upgrades "$state/first.msi" "$state/user.msi"
check "the files and the Run value in place" test -f "$folder/timeprov.exe" -a -n "$(run_value HKCU)"
check "user.msi uninstalls" msi /x "$state/user.msi"
removed_cleanly "$folder" HKCU

echo "== per user: an uninstall that fails is rolled back"
check "failing.msi installs" msi /i "$state/failing.msi"
check "the service answers" waits_for answering
before=$(pid)
check "failing.msi FAILUNINSTALL=1 fails" fails msi /x "$state/failing.msi" FAILUNINSTALL=1
check "the service answers again" waits_for answering
check "a copy started again by the rollback" [ "$(pid)" != "$before" ]
check "files still there" test -f "$folder/timeprov.exe" -a -f "$folder/timeprovctl.exe"
check "the Run value still there" [ -n "$(run_value HKCU)" ]
check "the folder back on the PATH, as a string" [ "$(path_value HKCU)" = \
    "${found_path[HKCU]}${found_path[HKCU]:+;}$(windows_path "$folder")\\" ]
# Installed again (Wine may have dropped the registration), the service stopped: its
# rolled-back removal starts none.
check "failing.msi installs again" msi /i "$state/failing.msi"
# The copy that install starts (without waiting for it) is there before the stop.
check "the service answers" waits_for answering
check "stopped" ctl stop
check "none running" waits_for "not running"
check "failing.msi FAILUNINSTALL=1 fails, the service stopped" fails msi /x "$state/failing.msi" FAILUNINSTALL=1
check "no copy started by a rollback where none ran" fails waits_for answering
# Wine (8 and 10) rolls an uninstall back only in part: it restores the files and the
# registry values but not the product's registration, so the entry is not checked
# and the prefix is left as it is.

echo "== per user: a newer version whose install fails (on Windows the older one stays)"
check "failing.msi uninstalls" msi /x "$state/failing.msi"
check "older-user.msi installs" msi /i "$state/older-user.msi"
check "the older version answers" waits_for answering
check "failing-newer.msi FAILINSTALL=1 fails" fails msi /i "$state/failing-newer.msi" FAILINSTALL=1
# Windows rolls the older version's removal back with the failed install (the table
# test checks that the removal lies inside the transaction). Wine (8 and 10) runs
# the removal as an uninstall of its own that the failure does not roll back: what
# it leaves is reported here, not checked, and a new install recovers.
echo "under Wine, after the failed upgrade: files $(test -e "$folder/timeprov.exe" && echo kept || echo gone)," \
     "Run value $([ -n "$(run_value HKCU)" ] && echo kept || echo gone), $(entries) entries," \
     "service $(ctl status 2>/dev/null || true)"
check "user.msi installs after it" msi /i "$state/user.msi"
check "the service answers" waits_for answering
check "user.msi uninstalls" msi /x "$state/user.msi"

start_prefix per-machine
local_programs=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs
folder=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Timeprovider
echo "== per machine: install"
installs "$state/machine.msi" HKLM HKCU
check "nothing in the user's programs folder" test ! -e "$local_programs"

echo "== per machine: the user package beside it"
check "user.msi is refused" refused /i "$state/user.msi"
check "one entry, the service answers" one_entry_answering
check "nothing in the user's programs folder" test ! -e "$local_programs"

echo "== per machine: a repair, a re-run and a removal given another folder"
# The machine's product is managed: its maintenance runs elevated whoever starts it,
# and a standard user may pass INSTALLDIR. The install stays where it is.
elsewhere=$WINEPREFIX/drive_c/users/Public/elsewhere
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
    msi /i "$state/machine.msi" REINSTALL=ALL REINSTALLMODE=amus "$moved_to"
stays_put
check "machine.msi again, given $moved_to" msi /i "$state/machine.msi" "$moved_to"
stays_put
check "the service answers" waits_for answering

echo "== per machine: uninstall while running and locked"
ctl lock >/dev/null || true
check "machine.msi uninstalls" msi /x "$state/machine.msi"
removed_cleanly "$folder" HKLM
check "nothing in the user's programs folder" test ! -e "$local_programs"
check "the folder off the machine's PATH" fails on_path HKLM "$folder"

echo "== per machine: uninstall without the installed timeprovctl.exe"
check "machine.msi installs" msi /i "$state/machine.msi"
check "the service answers" waits_for answering
rm "$folder/timeprovctl.exe"
check "machine.msi uninstalls" msi /x "$state/machine.msi"
removed_cleanly "$folder" HKLM

echo "== per machine: a removal given another folder"
check "machine.msi installs" msi /i "$state/machine.msi"
check "machine.msi uninstalls, given $moved_to" msi /x "$state/machine.msi" "$moved_to"
removed_cleanly "$folder" HKLM
check "nothing in the folder given" test ! -e "$elsewhere"

echo "== per machine: the package asked for the user alone"
check "machine.msi ALLUSERS=\"\" is refused" refused /i "$state/machine.msi" 'ALLUSERS=""'
check "nothing installed" [ "$(entries)" = 0 ]

echo "== per machine: a Windows older than the floor"
older_windows_refused "$state/machine.msi" ALLUSERS=1

echo "== per machine: upgrade from the first releases' package installed per machine"
upgrades "$state/first.msi" "$state/machine.msi" ALLUSERS=1
check "the files and the HKLM Run value in place" test -f "$folder/timeprov.exe" -a -n "$(run_value HKLM)"
check "nothing in the user's programs folder" test ! -e "$local_programs"
check "machine.msi uninstalls" msi /x "$state/machine.msi"
removed_cleanly "$folder" HKLM

echo "== per machine: NOLOGONSTART=1"
check "machine.msi NOLOGONSTART=1 installs" msi /i "$state/machine.msi" NOLOGONSTART=1
check "no start-up entry for any user" [ -z "$(run_value HKLM)" ]
check "the choice remembered" run reg query 'HKLM\Software\Timeprovider' /v NoLogonStart
check "machine.msi uninstalls" msi /x "$state/machine.msi"
removed_cleanly "$folder" HKLM
check "no key of its own for every user" no_key 'HKLM\Software\Timeprovider'

echo "== per machine: a folder of the installer's choice"
chosen_folder "$state/machine.msi" HKLM "$state/older-machine.msi" "$state/release-1.2.0-machine.msi"

# The system account's install (a deployment tool) stops and starts the copy in each
# signed-in user's session. Wine has no system account and one session: the packages
# here treat the installing user as that account (make-msi.sh --system-account), so
# that the system account's path runs for the one session there is.
sid=$(tr -d '\r' <"$state/logs/$calls.log" | sed -n 's/^Property(S): UserSID = //p' | head -n 1)
make_msi --system-account "$sid" machine "$version" "$bin" "$state/system.msi"
make_msi --system-account "$sid" machine "$version" "$bin" "$state/system-failing.msi" "$state/failing.wxs.in"
make_msi --system-account "$sid" machine 0.9.0 "$bin" "$state/older-system.msi"
line_of() { tr -d '\r' <"$state/logs/$calls.log" | grep -n -m 1 -E "$1" | cut -d: -f1; }
before_in_log() { [ -n "$(line_of "$1")" ] && [ "$(line_of "$1")" -lt "$(line_of "$2")" ]; }
no_stopper_left() { [ -z "$(find "$WINEPREFIX/drive_c/windows/temp" -name 'timeprovmsi-*' -print -quit)" ]; }
session_of() { # the session of the answering copy, as the actions' log names it
    tr -d '\r' <"$state/logs/$calls.log" | sed -n 's/^StopEverySession: session \([0-9]*\): ended$/\1/p' | head -n 1
}
started_there() { # started_there SESSION [FOLDER]: the installed program (in FOLDER) started there
    logged "^StartEverySession: session $1: started $(windows_path "${2:-$folder}/timeprov.exe" | sed 's/[\\.()]/\\&/g')\$"
}

echo "== per machine by the system account: upgrade from the first releases' package"
check "first.msi ALLUSERS=1 installs" msi /i "$state/first.msi" ALLUSERS=1
check "its service answers" waits_for answering
older=$(pid)
ctl lock >/dev/null || true
check "system.msi installs over it, needing no restart" msi /i "$state/system.msi"
signed_in=$(session_of)
check "the copy ended in its session before the older version's removal" \
    before_in_log '^StopEverySession: session [0-9]+: ended$' 'Action start .*: RemoveExistingProducts\.'
check "the installed program started there again" started_there "$signed_in"
check "nothing started for the installing account itself" fails logged 'Action start .*: StartService\.'
check "a new copy answers" waits_for answering
check "the older copy has ended, one process of the service" [ "$(pid)" != "$older" -a "$(processes)" = 1 ]
check "the stopper alone in a folder of its own under the Windows folder's Temp" logged \
    '^StopEverySession: the stopper, alone in a folder of its own: C:\\[Ww]indows\\Temp\\timeprovmsi-[0-9a-f]{32}\\timeprovmsi\.dll$'
check "no stopper left behind" no_stopper_left
check "system.msi uninstalls" msi /x "$state/system.msi"

echo "== per machine by the system account: a first install beside a copy from elsewhere"
"$session" run "$current" "$bin/timeprovctl.exe" start >/dev/null 2>&1
check "the archive's copy answers" waits_for answering
before=$(pid)
check "system.msi installs" msi /i "$state/system.msi"
check "nothing stopped, nothing started" fails logged '^(Stop|Start)EverySession: session'
check "the archive's copy still answers" [ "$(pid)" = "$before" ]
check "system.msi uninstalls" msi /x "$state/system.msi"
check "the removal says it left that copy, not the package's program" logged \
    "^FindSessionCopies: none of this package's programs runs; left running: session $signed_in's $(archive) \\(not this package's program\\)\$"
check "nothing stopped, nothing started" fails logged '^(Stop|Start)EverySession: session'
check "the archive's copy still answers" [ "$(pid)" = "$before" ]
ctl stop >/dev/null || true
check "no process of the service" [ "$(processes)" = 0 ]

echo "== per machine by the system account: upgrade from 0.9.0"
check "older-system.msi installs" msi /i "$state/older-system.msi"
"$session" run "$current" "$bin/timeprovctl.exe" start --program "$(windows_path "$folder/timeprov.exe")" >/dev/null 2>&1
check "its copy answers" waits_for answering
before=$(pid)
check "system.msi installs over it" msi /i "$state/system.msi"
check "stopped and the installed program started again in the session" started_there "$signed_in"
check "a new copy answers" waits_for answering
check "the older copy has ended, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]

echo "== per machine by the system account: upgrade from 0.9.0 in another folder"
# The older version's program, wherever it was installed, is one the upgrade stops;
# the upgrade goes into that folder, whatever folder it is given, and starts its own
# program there again (the older version's own removal would end it too, but start
# nothing).
check "system.msi uninstalls" msi /x "$state/system.msi"
elsewhere=$WINEPREFIX/drive_c/Tools/Time\ Prov
upgrade_elsewhere() { # upgrade_elsewhere OLDER.msi [PROPERTY=VALUE...]: installed in $elsewhere, upgraded there
    local older_package=$1
    shift
    check "$(basename "$older_package") $* installs into another folder" msi /i "$older_package" "$@" \
        "INSTALLDIR=$(windows_path "$elsewhere")\\"
    "$session" run "$current" "$bin/timeprovctl.exe" start --program "$(windows_path "$elsewhere/timeprov.exe")" >/dev/null 2>&1
    check "its copy answers" waits_for answering
    before=$(pid)
    check "system.msi installs over it, given the default folder" msi /i "$state/system.msi" \
        "INSTALLDIR=$(windows_path "$folder")\\"
    check "that copy stopped and the installed program started again in the session" \
        started_there "$signed_in" "$elsewhere"
    check "a new copy answers" waits_for answering
    check "the older copy has ended, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]
    check "the upgrade's programs in that folder, nothing in the default one" \
        test -f "$elsewhere/timeprov.exe" -a ! -e "$folder"
    check "system.msi uninstalls" msi /x "$state/system.msi"
    check "nothing left in that folder" test ! -e "$elsewhere"
}
upgrade_elsewhere "$state/older-system.msi"
check "nor the folder above it, which 0.9.0 made" test ! -e "$WINEPREFIX/drive_c/Tools"

echo "== per machine by the system account: upgrade from the first releases' package in another folder"
upgrade_elsewhere "$state/first.msi" ALLUSERS=1
# (The first releases' package remembered nothing of the folder above it.)
rm -rf "$WINEPREFIX/drive_c/Tools"
check "system.msi installs" msi /i "$state/system.msi"
"$session" run "$current" "$bin/timeprovctl.exe" start --program "$(windows_path "$folder/timeprov.exe")" >/dev/null 2>&1
check "its copy answers" waits_for answering

echo "== per machine by the system account: a repair"
before=$(pid)
check "system.msi REINSTALL=ALL REINSTALLMODE=vomus" msi /i "$state/system.msi" REINSTALL=ALL REINSTALLMODE=vomus
check "a repair that replaces nothing stops nothing" fails logged '^(Stop|Start)EverySession: session'
check "the copy is left alone" [ "$(pid)" = "$before" ]
check "system.msi REINSTALL=ALL REINSTALLMODE=vamus" msi /i "$state/system.msi" REINSTALL=ALL REINSTALLMODE=vamus
check "stopped and started again in the session" started_there "$signed_in"
check "a new copy answers, one process" waits_for answering
check "the copy before has ended, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]

echo "== per machine by the system account: a copy that its stop does not end"
# Stopped by its Unix process: its window stays, its thread answers nothing; Wine
# calls it hung once it has not looked at its queue for five seconds. The stop in the
# session then fails, which decides nothing (it runs as the session's user): the
# system account lists the processes itself, ends the package's copy, and goes on.
mapfile -t hung < <(service_unix_pids)
echo "the service's Unix processes: ${hung[*]}"
kill -STOP "${hung[@]}"
sleep 6
check "the removal goes on" msi /x "$state/system.msi"
check "the log names what the stop in the session said" \
    logged "^StopEverySession: session $signed_in: a copy is left: "
check "and the copy the system account ended itself" logged \
    "^StopEverySession: session $signed_in: $(windows_path "$folder/timeprov.exe" | sed 's/[\\.()]/\\&/g') was still running: ended by the system account\$"
kill -CONT "${hung[@]}" 2>/dev/null || true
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
# Installed again, its copy running, for the cases below.
check "system.msi installs again" msi /i "$state/system.msi"
"$session" run "$current" "$bin/timeprovctl.exe" start --program "$(windows_path "$folder/timeprov.exe")" >/dev/null 2>&1
check "its copy answers" waits_for answering

echo "== per machine by the system account: an uninstall that fails after the stop is rolled back"
check "system-failing.msi installs over it" msi /i "$state/system-failing.msi"
check "the service answers" waits_for answering
before=$(pid)
check "system-failing.msi FAILUNINSTALL=1 fails" fails msi /x "$state/system-failing.msi" FAILUNINSTALL=1
check "the copy started again in the session by the rollback" started_there "$signed_in"
check "a new copy answers" waits_for answering
check "it is not the one before, one process" [ "$(pid)" != "$before" -a "$(processes)" = 1 ]
# Wine dropped the registration with the rolled-back removal (see the per-user case).
check "system-failing.msi installs again" msi /i "$state/system-failing.msi"

echo "== per machine by the system account: uninstall"
check "the service answers" waits_for answering
check "system-failing.msi uninstalls" msi /x "$state/system-failing.msi"
check "the copy ended in its session" logged "^StopEverySession: session $signed_in: ended\$"
check "nothing started after the removal" fails logged '^StartEverySession: session'
removed_cleanly "$folder" HKLM
check "no stopper left behind" no_stopper_left

echo "== the folder every Wine process ran in"
check "holds nothing" [ -z "$(ls -A "$state/current")" ]

[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all install checks passed"
