#!/usr/bin/env bash
# Takes docs/panel-96.png, docs/panel-144.png and docs/panel-192.png: the diagnostic
# panel brought into view under Xvfb with the screen at 96, 144 and 192 DPI.
#   panel-screenshot.sh [FOLDER [BIN_FOLDER]]   into FOLDER (docs/) instead, with the
#                                              programs of BIN_FOLDER (built here)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh imagemagick
out=${1:-docs}
bin=${2:-build/windows/bin}
state=$(dirname "$bin")/screenshot
if [ -z "${2:-}" ]; then
    [ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
    cmake --build --preset windows --target timeprovctl show_panel >/dev/null
fi
mkdir -p "$out"
scripts/wine-session.sh start "$state"
trap 'scripts/wine-session.sh stop "$state"' EXIT
for dpi in 96 144 192; do
    # The DPI as Windows keeps it per user; a program reads it as it starts.
    scripts/wine-session.sh run "$state" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
        /t REG_DWORD /d "$dpi" /f >/dev/null
    # The service form in a program of its own that places it on the screen, at the
    # design's size in the screen's pixels. To timeprovctl that is another program with
    # a window of the service's name (status: exit 11), which it never closes.
    scripts/wine-session.sh run "$state" "$bin/show_panel.exe" /C /I &
    for _ in $(seq 300); do
        status=0
        scripts/wine-session.sh run "$state" "$bin/timeprovctl.exe" status >/dev/null 2>&1 ||
            status=$?
        [ "$status" -eq 11 ] && break
        sleep 0.1
    done
    [ "$status" -eq 11 ] || { echo "show_panel.exe showed no window" >&2; exit 1; }
    sleep 1
    width=$((333 * dpi / 96)) height=$((170 * dpi / 96))
    # shellcheck disable=SC1091
    (. "$state/env" && import -window root -crop "${width}x${height}+0+0" +repage "$out/panel-$dpi.png")
    scripts/wine-session.sh run "$state" taskkill /im show_panel.exe >/dev/null
    wait
done
echo "$out/panel-96.png, $out/panel-144.png and $out/panel-192.png written"
