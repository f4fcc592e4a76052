#!/usr/bin/env bash
# The package of versions up to 1.1.0, one for both contexts (per user by default,
# per machine with ALLUSERS=1), as that release's scripts/make-msi.sh built it: the
# install test upgrades from it. Only the paths are this folder's, with its own frozen
# file list.
#   make-msi.sh VERSION BIN_FOLDER OUTPUT.msi
set -euo pipefail
version=${1:?version} bin=${2:?folder with timeprov.exe and timeprovctl.exe} out=${3:?output}
here=$(cd "$(dirname "$0")/../../.." && pwd)
source=$(realpath "$(dirname "$0")/timeprovider.wxs.in")
"$here/scripts/setup.sh" wixl msitools faketime
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
bin=$(cd "$bin" && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 1577836800)}
upgrade_code=6A3C2E1B-9D4F-4C8A-B2E7-5F1D0C9A8B37
# The programs, their components and GUIDs, as that release had them: files.txt here.
files=() components="" references=""
while read -r file component guid; do
    if [ -z "$file" ] || [ "${file:0:1}" = "#" ]; then continue; fi
    removal=""
    [ ${#files[@]} -gt 0 ] || removal='<RemoveFolder Id="RemoveInstallDir" On="uninstall"/>'
    files+=("$file")
    components+="          <Component Id=\"$component\" Guid=\"$guid\"><File Id=\"$file\" Name=\"$file\" Source=\"$file\" KeyPath=\"yes\"/>$removal</Component>\n"
    references+="      <ComponentRef Id=\"$component\"/>\n"
done <"$(dirname "$source")/files.txt"
content=$(cd "$bin" && sha256sum "${files[@]}" | sha256sum | cut -c1-64)
read -r product_code package_code < <(/usr/bin/python3 "$(dirname "$0")/codes.py" "$upgrade_code" "$version" "$content")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s|@VERSION@|$version|g" -e "s|@PRODUCTCODE@|$product_code|g" \
    -e "s|@UPGRADECODE@|$upgrade_code|g" -e "s|^@FILECOMPONENTS@\$|${components//|/\\|}|" \
    -e "s|^@FILECOMPONENTREFS@\$|${references//|/\\|}|" "$source" >"$work/timeprovider.wxs"
# The files as packed, with the fixed time (the cabinet keeps each file's time).
mkdir "$work/files"
for f in "${files[@]}"; do
    cp "$bin/$f" "$work/files/$f"
    touch -d "@$epoch" "$work/files/$f"
done
# wixl and msibuild write the time of day into the database and its storage; under
# faketime it is the fixed one. wixl takes the files' sources relative to where it runs.
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
msi_patch() { TZ=UTC faketime -f "$stamp" msibuild "$out" "$@"; }
cd "$work/files"
TZ=UTC faketime -f "$stamp" wixl -o "$out" "$work/timeprovider.wxs"
# What wixl leaves out: the older version's features to remove (all of them), without
# which Wine's RemoveExistingProducts removes nothing; component conditions; a
# rollback action; a folder named by a property to remove, with the standard actions
# for it; and a package code of our own (msi_patch: msibuild at the fixed time).
msi_patch -q \
    "UPDATE Upgrade SET Remove = 'ALL' WHERE ActionProperty = 'OLDERVERSIONFOUND'"
# Which Run key: the component conditions wixl cannot write.
msi_patch -q \
    "UPDATE Component SET Condition = 'NOT ALLUSERS' WHERE Component = 'RunForThisUser'"
msi_patch -q \
    "UPDATE Component SET Condition = 'ALLUSERS' WHERE Component = 'RunForEveryUser'"
# The service started again when the script is rolled back: a rollback action
# (18 an executable of the package, 192 not waited for, 1024 in the script, 256 on
# rollback), which wixl writes as an immediate one.
msi_patch -q \
    "UPDATE CustomAction SET Type = 1490 WHERE Action = 'StartServiceOnRollback'"
# The user's programs folder, which a per-user install may create, is removed with
# the last program in it: a RemoveFile row on it, and a CreateFolder row, whose
# folder RemoveFolders removes once it is empty after the files have gone (Wine reads
# the RemoveFile row before they go). wixl puts neither folder action in the sequence.
msi_patch -q \
    "INSERT INTO RemoveFile (FileKey, Component_, DirProperty, InstallMode) VALUES ('RemoveLocalPrograms', 'RunForThisUser', 'LOCALPROGRAMS', 2)"
msi_patch -q \
    "INSERT INTO CreateFolder (Directory_, Component_) VALUES ('LOCALPROGRAMS', 'RunForThisUser')"
msi_patch -q \
    "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveFolders', 3600)"
msi_patch -q \
    "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('CreateFolders', 3700)"
msi_patch \
    -s "Timeprovider $version: the local time for other programs" "Timeprovider" "Intel;1033" \
    "{$package_code}"
