# shellcheck shell=bash
# The install test's one way to the system under test: the Installer, the registry,
# the programs it runs and the service's processes, in two forms that run the same
# scenarios (sourced by msi_lib.sh, never run):
#   INSTALL_HOST=wine     (the default) a fresh prefix of its own through
#                         scripts/wine-session.sh, with Xvfb and its wineserver
#   INSTALL_HOST=windows  Windows itself (a runner's Git Bash): msiexec through
#                         PowerShell's Start-Process -Wait, reg.exe, tasklist.exe
# With HOST_DRY_RUN=FILE each command is written to FILE, one a line, in place of
# being run (its answer the file HOST_DRY_ANSWERS/PROGRAM, or none):
# tests/install/host_test.sh compares both forms' with the commands expected.
host_form=${INSTALL_HOST:-wine}
case $host_form in wine | windows) ;; *) echo "INSTALL_HOST=$host_form: give wine or windows" >&2; exit 2 ;; esac
host_session=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/wine-session.sh
host_dir=""

host_do() { # host_do COMMAND...: run it, or in a dry run write it down
    if [ -n "${HOST_DRY_RUN:-}" ]; then
        local word line="" answer=""
        for word; do
            line+=" $(printf '%q' "$word")"
            # What the program would answer: the file of its name in HOST_DRY_ANSWERS.
            [ -n "$answer" ] || [ ! -f "${HOST_DRY_ANSWERS:-/nonexistent}/${word##*/}" ] ||
                answer=$HOST_DRY_ANSWERS/${word##*/}
        done
        echo "${line# }" >>"$HOST_DRY_RUN"
        [ -z "$answer" ] || cat "$answer"
        return 0
    fi
    "$@"
}

# Windows' own programs take switches that Git Bash would take for Unix paths.
host_native() { host_do env MSYS2_ARG_CONV_EXCL='*' "$@"; }

host_needs() { # host_needs FORM WHY: the scenario runs on that form alone (status 1 elsewhere)
    [ "$host_form" = "$1" ] && return 0
    echo "skipped on $host_form: $2"
    return 1
}

host_start() { # host_start DIR: a fresh system for one scenario, its state in DIR
    # (Windows is the one system there is, never fresh: one scenario at a time.)
    host_dir=$1
    [ "$host_form" = wine ] || return 0
    host_do "$host_session" start "$host_dir" defaults
    [ -z "${HOST_DRY_RUN:-}" ] || return 0
    # shellcheck disable=SC1091
    . "$host_dir/env"
    # msiexec through "start /wait", which sets ERRORLEVEL to its exit code (Wine's own
    # exit status is that code modulo 256), printed whole.
    printf '@start /wait msiexec %%*\r\n@echo msiexec exit code: %%ERRORLEVEL%%\r\n' >"$host_dir/msiexec.cmd"
}

host_stop() {
    [ "$host_form" = wine ] && [ -n "$host_dir" ] || return 0
    host_do "$host_session" stop "$host_dir"
}

host_run() { # host_run PROGRAM ARGUMENT...: a Windows program, its output's line ends Unix's
    if [ "$host_form" = wine ]; then
        host_do "$host_session" run "$host_dir" "$@" | tr -d '\r'
    else
        host_native "$@" | tr -d '\r'
    fi
}

host_reg() { host_run reg "$@"; } # host_reg query|add|delete ...: reg.exe's own arguments

host_path() { # host_path PATH: the full Windows path of a Unix one
    local path
    if [ "$host_form" = wine ]; then
        # (A fresh prefix's first program may print a loader warning first: the path
        # alone, and none stops the caller, rather than hand msiexec anything else.)
        path=$(host_run winepath -w "$1" | grep -E '^[A-Za-z]:[\\]' | tail -n 1)
    else
        path=$(cygpath -w "$1") # (a conversion: nothing of the system changes)
    fi
    [ -n "$path" ] || [ -n "${HOST_DRY_RUN:-}" ] ||
        { echo "host.sh: no full Windows path for $1" >&2; return 1; }
    echo "$path"
}

host_unix_path() { # host_unix_path PATH: the Unix path of a Windows one
    if [ "$host_form" = wine ]; then host_do winepath -u "$1"; else cygpath -u "$1"; fi
}

host_file_path() { # host_file_path PATH: a test's own file as the Installer reads it
    # (Wine's drive Z: is the root of the file system: no Wine process for each.)
    if [ "$host_form" = wine ]; then echo "Z:${1//\//\\}"; else host_path "$1"; fi
}

host_folder() { # host_folder drive|local-programs|program-files|temp: that Windows folder, as a Unix path
    local drive
    if [ "$host_form" = wine ]; then drive=$WINEPREFIX/drive_c; else drive=/c; fi
    case $1 in
    drive) echo "$drive" ;;
    local-programs)
        if [ "$host_form" = wine ]; then echo "$drive/users/$(id -un)/AppData/Local/Programs"
        else echo "$(host_unix_path "$LOCALAPPDATA")/Programs"; fi ;;
    program-files) echo "$drive/Program Files (x86)" ;;
    temp) echo "$drive/windows/temp" ;;
    *) echo "host.sh: no folder $1" >&2; return 1 ;;
    esac
}

host_msiexec() { # host_msiexec LOG ARGUMENT...: msiexec's exit code, whole
    local log=$1
    shift
    if [ "$host_form" = wine ]; then
        host_run cmd /c "$(host_file_path "$host_dir/msiexec.cmd")" "$@" /qn /norestart /l*v "$(host_file_path "$log")" |
            sed -n 's/^msiexec exit code: //p'
    else
        # Start-Process waits for it and gives its code (an exit status would be cut to
        # 8 bits on the way back). Each argument quoted for msiexec, the list for
        # PowerShell.
        local word list=""
        for word in "$@" /qn /norestart /l*v "$(host_file_path "$log")"; do
            case $word in
            *=*' '*) word="${word%%=*}=\"${word#*=}\"" ;;
            *' '*) word="\"$word\"" ;;
            esac
            list+=" $word"
        done
        list=${list# }
        host_native powershell.exe -NoProfile -NonInteractive -Command \
            "(Start-Process -FilePath msiexec.exe -ArgumentList '${list//\'/\'\'}' -Wait -PassThru).ExitCode" |
            tr -d '\r'
    fi
}

host_entries() { # host_entries: the installed programs' entries, a line each that names it
    if [ "$host_form" = wine ]; then
        host_run uninstaller --list || true
    else
        local hive
        for hive in HKLM HKCU; do
            host_reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s /v DisplayName 2>/dev/null || true
        done
    fi
}

host_service_pids() { # host_service_pids: the service's processes on this system
    if [ "$host_form" = wine ]; then
        # (Wine's tasklist lists none: the Unix processes of this prefix.)
        [ -z "${HOST_DRY_RUN:-}" ] || { host_do pgrep -f 'timeprov\.exe'; return 0; }
        local process
        for process in $(pgrep -f 'timeprov\.exe' || true); do
            { tr '\0' '\n' <"/proc/$process/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
                echo "$process"
        done
        return 0
    fi
    host_native tasklist.exe /FI "IMAGENAME eq timeprov.exe" /FO CSV /NH | tr -d '\r' |
        sed -n 's/^"timeprov\.exe","\([0-9]*\)".*/\1/p'
}

host_hold_service() { # host_hold_service stop|go PID...: its threads stopped (a hung program) or going again
    local how=$1
    shift
    if [ "$host_form" = wine ]; then
        if [ "$how" = stop ]; then host_do kill -STOP "$@"; else host_do kill -CONT "$@"; fi
    else
        echo "host.sh: Windows' tasklist and taskkill cannot stop a process's threads" >&2
        return 1
    fi
}

host_start_program() { # host_start_program PROGRAM ARGUMENT...: one that starts a program that outlives it
    # (No pipe: the program it starts would hold it open.)
    if [ "$host_form" = wine ]; then
        host_do "$host_session" run "$host_dir" "$@" >/dev/null 2>&1
    else
        host_native "$@" >/dev/null 2>&1
    fi
}
