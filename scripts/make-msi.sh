#!/usr/bin/env bash
# Builds the per-user MSI from packaging/timeprovider.wxs.in with wixl.
#   make-msi.sh VERSION BIN_FOLDER OUTPUT.msi
set -euo pipefail
version=${1:?version} bin=${2:?folder with timeprov.exe and timeprovctl.exe} out=${3:?output}
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" wixl msitools
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s|@VERSION@|$version|g" "$here/packaging/timeprovider.wxs.in" >"$work/timeprovider.wxs"
# wixl takes the files' sources relative to where it runs.
cd "$bin"
wixl -o "$out" "$work/timeprovider.wxs"
# What wixl leaves out: the older version's features to remove (all of them), without
# which Wine's RemoveExistingProducts removes nothing.
msibuild "$out" -q "UPDATE Upgrade SET Remove = 'ALL' WHERE ActionProperty = 'OLDERVERSIONFOUND'"
