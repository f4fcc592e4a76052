#!/usr/bin/env bash
# The packages of release 1.2.0, as that release's scripts/make-msi.sh built them: the
# install test upgrades from them (1.2.0 remembered no install folder). Only the
# paths are this folder's, with its own frozen file list and package source.
#   make-msi.sh user|machine VERSION BIN_FOLDER OUTPUT.msi
set -euo pipefail
context=${1:?user or machine}
version=${2:?version} bin=${3:?folder with the programs and timeprovmsi.dll} out=${4:?output}
here=$(cd "$(dirname "$0")/../../.." && pwd)
source=$(realpath "$(dirname "$0")/timeprovider.wxs.in")
case $context in
user | machine) ;;
*) echo "make-msi.sh: the context is user or machine, not $context" >&2; exit 2 ;;
esac
"$here/scripts/setup.sh" wixl msitools faketime python3-pefile
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
bin=$(cd "$bin" && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 1577836800)}
# Fixed for ever, one a package; the user package keeps the code of the versions up to
# 1.1.0, which were one package for both contexts.
user_upgrade_code=6A3C2E1B-9D4F-4C8A-B2E7-5F1D0C9A8B37
machine_upgrade_code=8E8872EA-6B8F-4075-9807-85955F4B5F25
upgrade_code=$user_upgrade_code
[ "$context" = user ] || upgrade_code=$machine_upgrade_code
uuid() { # uuid NAMESPACE NAME: a name-based UUID, upper case
    /usr/bin/python3 "$here/packaging/build/name_uuid.py" "$@"
}

# The programs, their components and GUIDs: packaging/files.txt. A component's key
# path: the file, for every user; for the user alone, a value under HKCU (a file in a
# profile folder cannot tell the installer which user has it), with a GUID of its own
# derived from the file's, since its key path differs.
files=() components="" references=""
while read -r file component guid; do
    if [ -z "$file" ] || [ "${file:0:1}" = "#" ]; then continue; fi
    removal=""
    [ ${#files[@]} -gt 0 ] || removal='<RemoveFolder Id="RemoveInstallDir" On="uninstall"/>'
    files+=("$file")
    if [ "$context" = machine ]; then
        components+="      <Component Id=\"$component\" Guid=\"$guid\"><File Id=\"$file\" Name=\"$file\" Source=\"$file\" KeyPath=\"yes\"/>$removal</Component>\n"
    else
        components+="      <Component Id=\"$component\" Guid=\"$(uuid "$guid" "for the installing user")\"><File Id=\"$file\" Name=\"$file\" Source=\"$file\"/>"
        components+="<RegistryValue Root=\"HKCU\" Key=\"Software\\\\Timeprovider\\\\Components\" Name=\"$file\" Type=\"string\" Value=\"[INSTALLDIR]$file\" KeyPath=\"yes\"/>$removal</Component>\n"
    fi
    references+="      <ComponentRef Id=\"$component\"/>\n"
done <"$(dirname "$source")/files.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s|^@FILECOMPONENTS@\$|${components//|/\\|}|" \
    -e "s|^@FILECOMPONENTREFS@\$|${references//|/\\|}|" "$source" >"$work/timeprovider.wxs"
# The files as packed, with the fixed time (the cabinet keeps each file's time).
mkdir "$work/files"
cp "$here/LICENSE" "$work/files/LICENSE"
for f in "${files[@]}" timeprovmsi.dll; do
    cp "$bin/$f" "$work/files/$f"
done
touch -d "@$epoch" "$work/files"/*
# wixl and msibuild write the time of day into the database and its storage; under
# faketime it is the fixed one. wixl takes the files' sources relative to where it runs.
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
# msibuild reports a query it could not run, but exits with 0 all the same.
msi_patch() {
    local said
    said=$(TZ=UTC faketime -f "$stamp" msibuild "$out" "$@" 2>&1)
    [ -z "$said" ] || { echo "make-msi.sh: msibuild $*: $said" >&2; return 1; }
}
cd "$work/files"
# A placeholder product code first: the real one is derived from what is built.
TZ=UTC faketime -f "$stamp" wixl -o "$out" -D Context="$context" -D Version="$version" \
    -D ProductCode="$(uuid "$upgrade_code" placeholder)" -D UpgradeCode="$upgrade_code" \
    -D UserUpgradeCode="$user_upgrade_code" \
    -D FamilyCodes="{$user_upgrade_code};{$machine_upgrade_code}" "$work/timeprovider.wxs"
# What wixl leaves out: the older versions' features to remove (all of them), without
# which Wine's RemoveExistingProducts removes nothing, and their range's upper end
# included (256 + 512); a rollback action; the
# programs' versions; for the user alone, the folders named by a property to
# remove, with the standard actions for them.
# The attributes are part of the row's key: the row is written anew.
removed=("OLDERVERSIONFOUND $upgrade_code")
[ "$context" = user ] || removed+=("FIRSTPACKAGEFOUND $user_upgrade_code")
for row in "${removed[@]}"; do
    read -r property code <<<"$row"
    msi_patch -q "DELETE FROM Upgrade WHERE ActionProperty = '$property'"
    msi_patch -q "INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, Remove, ActionProperty) VALUES ('{$code}', '0.0.0', '$version', 768, 'ALL', '$property')"
done
# The service started again when the script is rolled back: a rollback action
# (18 an executable of the package, 192 not waited for, 1024 in the script, 256 on
# rollback), which wixl writes as an immediate one.
msi_patch -q "UPDATE CustomAction SET Type = 1490 WHERE Action = 'StartServiceOnRollback'"
# Versioned files, as the installer's file rules expect: version and language from
# each program's version resource.
for f in "${files[@]}"; do
    read -r file_version language < <(/usr/bin/python3 "$here/packaging/build/file_version.py" "$f")
    msi_patch -q "UPDATE File SET Version = '$file_version', Language = '$language' WHERE File = '$f'"
done
if [ "$context" = user ]; then
    # The user's programs folder, which the install may create, is removed with the
    # last program in it: a RemoveFile row on it, and a CreateFolder row, whose folder
    # RemoveFolders removes once it is empty after the files have gone (Wine reads
    # the RemoveFile row before they go). wixl puts neither folder action in the
    # sequence.
    msi_patch -q \
        "INSERT INTO RemoveFile (FileKey, Component_, DirProperty, InstallMode) VALUES ('RemoveLocalPrograms', 'RunForThisUser', 'LOCALPROGRAMS', 2)"
    msi_patch -q \
        "INSERT INTO CreateFolder (Directory_, Component_) VALUES ('LOCALPROGRAMS', 'RunForThisUser')"
    msi_patch -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveFolders', 3600)"
    msi_patch -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('CreateFolders', 3700)"
fi
# The codes, from everything the package holds: every table and every stream (the
# cabinet with the programs, the actions' DLL), but the summary, which holds wixl's
# random package code and is written here from the version and the context.
content=$( (
    for table in $(msiinfo tables "$out" | grep -vx _SummaryInformation | sort); do
        echo "table $table"
        msiinfo export "$out" "$table"
    done
    for stream in $(msiinfo streams "$out" | grep -v "SummaryInformation$" | sort); do
        echo "stream $stream"
        msiinfo extract "$out" "$stream"
    done
) | sha256sum | cut -c1-64)
product_code=$(uuid "$upgrade_code" "product $content")
package_code=$(uuid "$upgrade_code" "package $content")
msi_patch -q "UPDATE Property SET Value = '{$product_code}' WHERE Property = 'ProductCode'"
description="Timeprovider $version for the installing user: the local time for other programs"
[ "$context" = user ] ||
    description="Timeprovider $version for every user: the local time for other programs"
msi_patch -s "$description" "Timeprovider" "Intel;1033" "{$package_code}"
