#!/usr/bin/env bash
# The Windows Installer's component rule across releases: a component keeps its code
# only while what it installs stays the same. For every component code that both
# packages hold, its rows (files, registry values, environment strings, folders
# created and removed, and its key path) must be the same in the new package as in
# the old one; a component whose contents changed needs a new code.
#   component_test.sh OLD NEW.msi
# OLD: the previous release's MSI, or a folder with its tables as msiinfo exports them
# (tests/install/last-release keeps the last release's so).
set -euo pipefail
old=$(realpath "${1:?the MSI of the previous release, or a folder of its tables}")
new=$(realpath "${2:?the new MSI}")
tables=$(mktemp -d)
trap 'rm -rf "$tables"' EXIT
# shellcheck source=tests/install/msi_tables.sh
. "$(dirname "$0")/msi_tables.sh"
for side in old new; do
    if [ -d "${!side}" ]; then
        cp -r "${!side}" "$tables/$side"
        continue
    fi
    mkdir -p "$tables/$side"
    export_tables "${!side}" "$tables/$side" Component File Registry Environment CreateFolder \
        RemoveFile
done
python3 "$(dirname "$0")/component_rows.py" "$tables" "$(basename "$old")" "$(basename "$new")"
