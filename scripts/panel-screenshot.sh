#!/usr/bin/env bash
# Takes docs/panel.png: the diagnostic panel brought into view under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh imagemagick
state=build/windows/screenshot
bin=build/windows/bin
[ -f build/windows/CMakeCache.txt ] || cmake --preset windows >/dev/null
cmake --build --preset windows --target timeprovctl show_panel >/dev/null
scripts/wine-session.sh start "$state"
trap 'scripts/wine-session.sh stop "$state"' EXIT
# The service form in a program of its own that places it on the screen.
scripts/wine-session.sh run "$state" "$bin/show_panel.exe" /C /I &
scripts/wine-session.sh run "$state" "$bin/timeprovctl.exe" wait 30
sleep 1
# shellcheck disable=SC1091
. "$state/env"
import -window root -crop 333x170+0+0 +repage docs/panel.png
scripts/wine-session.sh run "$state" "$bin/timeprovctl.exe" close
wait
echo "docs/panel.png written"
