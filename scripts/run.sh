#!/usr/bin/env bash
# Builds the service for 32-bit Windows and starts it under Wine with /C /I on a
# virtual display, then asks it for the time.
#   scripts/run.sh          start it and show that it serves
#   scripts/run.sh time     ask the running service again
#   scripts/run.sh stop     close it and end the Wine session
set -euo pipefail
cd "$(dirname "$0")/.."
state=build/windows/run
bin=build/windows/bin
ctl() { scripts/wine-session.sh run "$state" "$bin/timeprovctl.exe" "$@"; }

case ${1:-start} in
start)
    scripts/setup.sh
    echo "Building the service for Windows (build/windows; the first time takes a minute)..."
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc)" --target timeprov timeprovctl >/dev/null
    scripts/wine-session.sh start "$state"
    # The service keeps running in the background; its output (none) goes to a log.
    nohup scripts/wine-session.sh run "$state" "$bin/timeprov.exe" /C /I >"$state/service.log" 2>&1 &
    ctl wait 30
    echo "The time service is running under Wine (display $(grep -o ':[0-9]*' "$state/env"))."
    echo "Its time value and the local date-time it stands for:"
    ctl time
    echo "Ask again:  scripts/run.sh time"
    echo "Stop it:    scripts/run.sh stop"
    ;;
time)
    # The tool's next steps are a Windows user's; here it runs under this script.
    status=0
    if [ -f "$state/xvfb.pid" ]; then ctl time || status=$?; else status=1; fi
    [ "$status" -ne 1 ] || echo "scripts/run.sh: no service runs here; start it with \`scripts/run.sh\`" >&2
    exit "$status"
    ;;
stop)
    # The session ends either way; a service that did not end is said so.
    status=0
    ctl stop --if-running || status=$?
    scripts/wine-session.sh stop "$state"
    [ "$status" -eq 0 ] && echo "stopped"
    exit "$status"
    ;;
*) echo "usage: scripts/run.sh [start|time|stop]" >&2; exit 2 ;;
esac
