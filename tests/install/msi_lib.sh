# shellcheck shell=bash disable=SC2154 # (the variables of msi_test.sh)
# What the install test's scenarios (tests/install/scenarios) share; sourced by
# msi_test.sh, never run. The packages are made once for every scenario
# (make_packages); each scenario then has a system of its own (a fresh Wine prefix,
# or Windows itself: host.sh), a folder of its own that every program runs in, and
# its own logs. Every msiexec runs silently with /norestart and a verbose log, its
# exit code read whole.
# The variables a scenario reads: bin (the programs), version, here (the tree),
# packages (the packages' folder), dir (the scenario's own folder), work (the folder
# the programs run in), home (the packages' link), folder (the default install
# folder, set by start_context).
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
# shellcheck source=tests/install/host.sh
. "$here/tests/install/host.sh"
home=https://timeprovider.example.org/

make_msi() { "$here/packaging/build/make-msi.sh" "$@" 2>/dev/null; }
failing() { # failing SEQUENCE CONDITION OUTPUT.wxs.in: the package with an action that fails
    sed -e "/<\/InstallExecuteSequence>/i <Custom Action=\"FailForTheTest\" Sequence=\"$1\">$2</Custom>" \
        -e '/<InstallUISequence>/i <CustomAction Id="FailForTheTest" FileKey="timeprovctl.exe" ExeCommand="no-such-command" Execute="deferred" Impersonate="yes" Return="check"/>' \
        "$here/packaging/timeprovider.wxs.in" >"$3"
    grep -q FailForTheTest "$3"
}
make_packages() { # make_packages FOLDER: every package the scenarios install, into FOLDER
    local into=$1 context made=() job
    mkdir -p "$into/rebuilt"
    # Another package of the same version: a timeprovctl.exe with other bytes.
    cp "$bin"/timeprov.exe "$bin"/timeprovctl.exe "$bin"/timeprovmsi.dll "$into/rebuilt/"
    printf 'rebuilt' >>"$into/rebuilt/timeprovctl.exe"
    # A package for the tests only: its uninstall fails, when asked to with
    # FAILUNINSTALL, between the service's stop and the removal of the files; and a
    # newer version whose install fails after its files are in place, when asked to
    # with FAILINSTALL.
    failing 3495 'REMOVE="ALL" AND FAILUNINSTALL' "$into/failing.wxs.in"
    failing 4001 'NOT REMOVE AND FAILINSTALL' "$into/failing-newer.wxs.in"
    # (Each made apart from the others, at the same time.)
    for context in user machine; do
        make_msi --home "$home" "$context" "$version" "$bin" "$into/$context.msi" & made+=($!)
        make_msi "$context" 0.9.0 "$bin" "$into/older-$context.msi" & made+=($!)
        # The packages of release 1.2.0, which remembered no install folder.
        "$here/tests/install/release-1.2.0/make-msi.sh" "$context" 1.2.0 "$bin" \
            "$into/release-1.2.0-$context.msi" 2>/dev/null & made+=($!)
    done
    # The first releases' package, one for both contexts.
    "$here/tests/install/first-package/make-msi.sh" 1.0.0 "$bin" "$into/first.msi" 2>/dev/null & made+=($!)
    make_msi user "$version" "$into/rebuilt" "$into/rebuilt-user.msi" & made+=($!)
    # An older build of this version: its sources' time (the package's build) earlier.
    SOURCE_DATE_EPOCH=1577836800 make_msi user "$version" "$bin" "$into/older-build-user.msi" & made+=($!)
    make_msi user "$version" "$bin" "$into/failing.msi" "$into/failing.wxs.in" & made+=($!)
    make_msi user 99.0.0 "$bin" "$into/failing-newer.msi" "$into/failing-newer.wxs.in" & made+=($!)
    for job in "${made[@]}"; do wait "$job"; done
}

declare -A found_path # each context's PATH as the fresh system has it
start_context() { # start_context user|machine: the scenario's system started, folder set
    host_start "$dir/host"
    local_programs=$(host_folder local-programs)
    if [ "$1" = user ]; then folder=$local_programs/Timeprovider
    else folder=$(host_folder program-files)/Timeprovider; fi
    found_path[HKCU]=$(path_value HKCU)
    found_path[HKLM]=$(path_value HKLM)
    echo "the system's PATHs: user \"${found_path[HKCU]}\", machine \"${found_path[HKLM]}\""
}
run() { host_run "$@"; }
windows_path() { host_path "$1"; }
code="" calls=0
msi() { # msi /i|/x PACKAGE [PROPERTY=VALUE...]: sets code; succeeds when it is 0
    local action=$1 package=$2
    shift 2
    calls=$((calls + 1))
    code=$(host_msiexec "$dir/logs/$calls.log" "$action" "$(host_file_path "$package")" "$@")
    echo "msiexec $action $(basename "$package") $*: $code (log: $dir/logs/$calls.log)"
    [ "$code" = 0 ]
}
refused() { ! msi "$@" && [ "$code" = 1603 ]; } # ERROR_INSTALL_FAILURE, a launch condition's
# The build's own timeprovctl: the installed one goes with an uninstall.
ctl() { run "$bin/timeprovctl.exe" "$@"; }
run_value() { # run_value HKCU|HKLM
    host_reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" /v Timeprovider 2>/dev/null |
        sed -n 's/.*REG_SZ *//p'
}
no_key() { ! host_reg query "$1" >/dev/null 2>&1; }
entries() { host_entries | grep -c Timeprovider || true; }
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
    { host_reg query "$(environment_key "$1")" /v PATH 2>/dev/null || true; } | sed -n 's/.*REG_[A-Z_]*SZ *//p'
}
on_path() { # on_path HKCU|HKLM FOLDER: FOLDER is a part of that PATH
    path_value "$1" | tr ';' '\n' | sed 's/\\$//' | grep -qixF "$(windows_path "$2" | sed 's/\\$//')"
}
# The detection rules of docs/deployment.md as the page writes them: its script (the
# products of the package's upgrade code of at least this version) run with cscript,
# and the registry value in the 32-bit view.
detection_script() { # detection_script HKCU|HKLM: the page's script for that package, as Windows reads it
    local code=8E8872EA-6B8F-4075-9807-85955F4B5F25 file=$dir/detect-$1.vbs
    [ "$1" = HKLM ] || code=6A3C2E1B-9D4F-4C8A-B2E7-5F1D0C9A8B37
    # shellcheck disable=SC2016 # (the page's Markdown fences)
    sed -n '/^  ```vbscript$/,/^  ```$/p' "$here/docs/deployment.md" | sed -e '1d;$d' -e 's/^  //' \
        -e "s/{8E8872EA-6B8F-4075-9807-85955F4B5F25}/{$code}/" -e "s/\"VERSION\"/\"$version\"/" \
        -e 's/$/\r/' >"$file"
    grep -q "Const UpgradeCode = \"{$code}\"" "$file" || { echo "msi_lib.sh: no script on the page" >&2; return 1; }
    host_file_path "$file"
}
script_finds() { # script_finds HKCU|HKLM: the page's script says Timeprovider $version is there
    run cscript //nologo "$(detection_script "$1")" | grep -qE "^Timeprovider $version \{"
}
registry_finds() { # registry_finds HKCU|HKLM: the page's registry rule holds
    host_reg query "$1\\Software\\Timeprovider" /v InstallDir /reg:32 >/dev/null 2>&1
}
detected() { script_finds "$1" && registry_finds "$1"; }
not_detected() { ! script_finds "$1" && ! registry_finds "$1"; }
hive_of() { if [ "$(msi_property "$1" ALLUSERS)" = 1 ]; then echo HKLM; else echo HKCU; fi; }
remembered_folder() { # remembered_folder HKCU|HKLM: the install folder the product remembers
    host_reg query "$1\\Software\\Timeprovider" /v InstallDir 2>/dev/null | sed -n 's/.*REG_SZ *//p'
}
by_name() { run cmd /c "timeprovctl status" | grep -q answering; }
entry_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(msi_property "$1" ProductCode)"; }
entry_folder() { # entry_folder PACKAGE FOLDER: the uninstall entry names FOLDER as the install folder
    host_reg query "$(entry_key "$1")" /v InstallLocation 2>/dev/null | sed -n 's/.*REG_[A-Z_]*SZ *//p' |
        tr -d '\r' | sed 's/\\$//' | grep -qixF "$(windows_path "$2" | sed 's/\\$//')"
}
entry_facts() { # entry_facts PACKAGE: the uninstall entry's link and install folder, and the icon published
    local product icon
    product=$(msi_property "$1" ProductCode)
    host_reg query "$(entry_key "$1")" /v URLInfoAbout 2>/dev/null | grep -qF "$home" || return 1
    entry_folder "$1" "$folder" || return 1
    icon=$(find "$(host_folder drive)" -path "*/Installer/$product/timeprovider.ico" -print -quit)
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
last_log() { tr -d '\r' <"$dir/logs/$calls.log"; } # the last msiexec's log
logged() { last_log | grep -E "$1" >/dev/null; }
one_entry_answering() { [ "$(entries)" = 1 ] && waits_for answering; }
# "answering (process N, PATH)": the process.
pid() { (ctl status || true) | sed -n 's/^answering (process \([0-9]*\)[,)].*/\1/p'; }
processes() { host_service_pids | wc -l; } # how many of the service's processes run
# The build's timeprov.exe (a copy from the archive, to the packages) as a pattern.
archive() { windows_path "$bin/timeprov.exe" | sed 's/[\\.()]/\\&/g'; }
removed_cleanly() { # removed_cleanly FOLDER HKCU|HKLM: after an uninstall
    check "no service" waits_for "not running"
    check "no process of the service" [ "$(processes)" = 0 ]
    check "no files, no folder" test ! -e "$1"
    check "no Run value" [ -z "$(run_value "$2")" ]
    check "the $2 PATH as the system had it, as a string" [ "$(path_value "$2")" = "${found_path[$2]}" ]
    check "the page's detection rules find nothing" not_detected "$2"
    check "no key of its own" no_key 'HKCU\Software\Timeprovider'
    check "no entry in the installed programs" [ "$(entries)" = 0 ]
}
# chosen_folder PACKAGE HIVE OLDER RELEASE_1_2_0: installed into a folder with a
# space, repaired, upgraded from OLDER installed there too, and removed: every step
# reaches that folder, and nothing is left there, on the PATH or in the registry, nor
# the folder above it that the install made. Upgraded from RELEASE_1_2_0 (which
# remembered no folder) installed in another: the upgrade goes there. And a folder
# above that was there before, or that holds another file, stays.
chosen_folder() {
    local package=$1 hive=$2 older=$3 release=$4 drive chosen given
    drive=$(host_folder drive)
    chosen=$drive/Tools/Time\ Prov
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
    check "nor the folder above it, which the install made" test ! -e "$drive/Tools"
    check "the folder off the $hive PATH" fails on_path "$hive" "$chosen"
    # 1.2.0 in a folder of its own: the upgrade finds it by where 1.2.0 put its program.
    local earlier=$drive/Chosen/TP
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
    rm -rf "$drive/Chosen"
    # A folder above that was there before the install, and one that the install made
    # but that holds another file by the time of the removal, stay.
    local kept=$drive/Kept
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

# The system account's install (a deployment tool) stops and starts the copy in each
# signed-in user's session. Wine has no system account and one session: the packages
# here treat the installing user as that account (make-msi.sh --system-account), so
# that the system account's path runs for the one session there is.
system_account_packages() { # into the scenario's folder, for the user of the last msiexec's log
    local sid
    sid=$(last_log | sed -n 's/^Property(S): UserSID = //p' | head -n 1)
    [ -n "$sid" ] || { echo "msi_lib.sh: no UserSID in $dir/logs/$calls.log" >&2; return 1; }
    make_msi --system-account "$sid" machine "$version" "$bin" "$dir/system.msi"
    make_msi --system-account "$sid" machine "$version" "$bin" "$dir/system-failing.msi" "$packages/failing.wxs.in"
    make_msi --system-account "$sid" machine 0.9.0 "$bin" "$dir/older-system.msi"
}
line_of() { last_log | grep -n -m 1 -E "$1" | cut -d: -f1; }
before_in_log() { [ -n "$(line_of "$1")" ] && [ "$(line_of "$1")" -lt "$(line_of "$2")" ]; }
no_stopper_left() { [ -z "$(find "$(host_folder temp)" -name 'timeprovmsi-*' -print -quit)" ]; }
session_of() { # the session of the answering copy, as the actions' log names it
    last_log | sed -n 's/^StopEverySession: session \([0-9]*\): ended$/\1/p' | head -n 1
}
started_there() { # started_there SESSION [FOLDER]: the installed program (in FOLDER) started there
    logged "^StartEverySession: session $1: started $(windows_path "${2:-$folder}/timeprov.exe" | sed 's/[\\.()]/\\&/g')\$"
}
# The service's copy started from the build's timeprovctl (as the installed program
# when PROGRAM is given).
start_copy() { # start_copy [PROGRAM]
    if [ -n "${1:-}" ]; then host_start_program "$bin/timeprovctl.exe" start --program "$(windows_path "$1")"
    else host_start_program "$bin/timeprovctl.exe" start; fi
}
