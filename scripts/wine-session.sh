#!/usr/bin/env bash
# A private Wine environment with its own virtual X display.
#   wine-session.sh start DIR        start Xvfb and a wineserver for the prefix DIR/prefix
#   wine-session.sh run DIR CMD...   run CMD (a Windows program and its arguments) in it
#   wine-session.sh stop DIR         end the wineserver and the display
set -euo pipefail
action=${1:?start, run or stop}
dir=$(mkdir -p "${2:?state folder}" && cd "$2" && pwd)
shift 2
env_file=$dir/env

start() {
    stop_quietly
    local display
    for display in $(seq 90 190); do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
    done
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
    cat >"$env_file" <<ENV
export DISPLAY=:$display
export WINEPREFIX=$dir/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
ENV
    # shellcheck disable=SC1090
    . "$env_file"
    if [ ! -f "$WINEPREFIX/user.reg" ]; then
        wineboot -i >"$dir/wineboot.log" 2>&1
        # No window manager runs on the virtual display: without this, Wine waits two
        # seconds for one each time a window is hidden.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$dir/wineboot.log" 2>&1
    fi
    # One server for the whole session, kept up between programs.
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
}

stop_quietly() {
    if [ -f "$env_file" ]; then
        # shellcheck disable=SC1090
        (. "$env_file" && wineserver -k) >/dev/null 2>&1 || true
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
}

case $action in
start) start ;;
run)
    # shellcheck disable=SC1090
    . "$env_file"
    # Wine's helper processes (services, the desktop) start with the first program and
    # outlive it; they would hold our caller's output open, so it goes through a file.
    out=$(mktemp "$dir/run.XXXXXX")
    status=0
    wine "$@" </dev/null >"$out" 2>&1 || status=$?
    cat "$out"
    rm -f "$out"
    exit "$status"
    ;;
stop) stop_quietly ;;
*) echo "unknown action: $action" >&2; exit 2 ;;
esac
