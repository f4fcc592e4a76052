#!/usr/bin/env bash
# The packages under Wine 10 as Debian 13 ships it (scripts/wine10.sh), in a fresh
# prefix with Wine's defaults: each context's install, the refusal of the other
# beside it, the uninstall without the installed timeprovctl.exe, the upgrade from
# the first releases' package (wine10_install.cmd has the checks).
#   wine10_test.sh BIN_FOLDER VERSION STATE_FOLDER
set -euo pipefail
bin=$(cd "${1:?folder with the programs and timeprovmsi.dll}" && pwd)
version=${2:?version}
state=${3:?state folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$state"
mkdir -p "$state"
state=$(cd "$state" && pwd)
for context in user machine; do
    "$here/packaging/build/make-msi.sh" "$context" "$version" "$bin" "$state/$context.msi" 2>/dev/null
done
"$here/tests/install/first-package/make-msi.sh" 1.0.0 "$bin" "$state/first.msi" 2>/dev/null
cp "$bin/timeprovctl.exe" "$here/tests/install/wine10_install.cmd" "$state/"
# Wine's status is the script's exit code: the number of checks that failed.
"$here/scripts/wine10.sh" run "$state" cmd /c wine10_install.cmd | tr -d '\r'
