#!/usr/bin/env bash
# scripts/panel-screenshot.sh makes the pictures in docs/: taken afresh with this
# build's programs, each differs from the committed one in at most 5% of its pixels
# (the panel shows the time it was taken at), and has its size.
#   screenshot_test.sh BIN_FOLDER OUT_FOLDER
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
bin=$(cd "${1:?the programs}" && pwd)
out=${2:?a folder for the pictures}
rm -rf "$out"
"$here/scripts/panel-screenshot.sh" "$out" "$bin" || exit 1
for dpi in 96 144 192; do
    taken=$out/panel-$dpi.png committed=$here/docs/panel-$dpi.png
    size() { identify -format '%wx%h' "$1"; }
    check "panel-$dpi.png has the committed size" [ "$(size "$taken")" = "$(size "$committed")" ]
    pixels=$(identify -format '%[fx:w*h]' "$committed")
    differing=$(compare -metric AE -fuzz 10% "$taken" "$committed" null: 2>&1 || true)
    echo "panel-$dpi.png: $differing of $pixels pixels differ"
    check "panel-$dpi.png is the committed picture" [ "${differing%.*}" -le $((pixels / 20)) ]
done
[ "$failures" -eq 0 ]
