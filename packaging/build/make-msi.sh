#!/usr/bin/env bash
# Builds one of the two installers from packaging/timeprovider.wxs.in with wixl.
#   make-msi.sh [--home URL] [--downloads URL] [--system-account SID] user|machine VERSION FOLDER OUTPUT.msi [SOURCE.wxs.in]
# --home and --downloads: the links of the entry in the installed programs (the
# project's page, where new versions are). --system-account: the account the package
# treats as the system account, S-1-5-18 unless a test (under Wine, which has none)
# names its own user's.
# FOLDER holds the programs of packaging/files.txt and the package's actions,
# timeprovmsi.dll; the source defaults to packaging/timeprovider.wxs.in (tests build
# variants of it).
# The same inputs give the same bytes: every time stamp inside is SOURCE_DATE_EPOCH
# (default: the commit's time, else 2020-01-01), which also names the package's
# build (an older build of the installed version is refused), and the product and
# package codes are derived from the package's tables and files, so that any other
# package has other codes.
set -euo pipefail
home="" downloads="" system_account=S-1-5-18
while [ $# -gt 0 ]; do
    case $1 in
    --home) home=${2:?--home takes an address}; shift 2 ;;
    --downloads) downloads=${2:?--downloads takes an address}; shift 2 ;;
    --system-account) system_account=${2:?--system-account takes a SID}; shift 2 ;;
    *) break ;;
    esac
done
context=${1:?user or machine}
version=${2:?version} bin=${3:?folder with the programs and timeprovmsi.dll} out=${4:?output}
here=$(cd "$(dirname "$0")/../.." && pwd)
source=$(realpath "${5:-$here/packaging/timeprovider.wxs.in}")
[[ $system_account =~ ^S-1(-[0-9]+)+$ ]] ||
    { echo "make-msi.sh: --system-account takes a SID (S-1-5-18), not $system_account" >&2; exit 2; }
case $context in
user | machine) ;;
*) echo "make-msi.sh: the context is user or machine, not $context" >&2; exit 2 ;;
esac
"$here/scripts/setup.sh" wixl msitools faketime python3-pefile
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
python_pefile=$(python_with pefile)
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
    python3 "$here/packaging/build/name_uuid.py" "$@"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The programs, their components and GUIDs: packaging/files.txt, in the forms of
# packaging/build/components.wxs.in.
python3 "$here/packaging/build/wxs.py" "$context" "$here/packaging/files.txt" "$source" \
    "$work/timeprovider.wxs"
mapfile -t files < <(awk '!/^#/ && NF { print $1 }' "$here/packaging/files.txt")
# The files as packed, with the fixed time (the cabinet keeps each file's time).
mkdir "$work/files"
cp "$here/LICENSE" "$work/files/LICENSE"
cp "$here/packaging/timeprovider.ico" "$work/files/"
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
# The entry's links, as the package source's properties (an empty one is left out).
links=(-D "Home=$home" -D "Downloads=$downloads")
# The oldest Windows the programs run on, as the Installer's VersionNT (major * 100 +
# minor) and service pack.
floor_version=$(windows_floor version)
floor=(-D "FloorName=$(windows_floor name)" -D "FloorServicePack=$(windows_floor servicepack)"
       -D "FloorVersionNT=$((${floor_version%%.*} * 100 + ${floor_version#*.}))")
cd "$work/files"
# A placeholder product code first: the real one is derived from what is built.
TZ=UTC faketime -f "$stamp" wixl -o "$out" -D Context="$context" -D Version="$version" \
    -D ProductCode="$(uuid "$upgrade_code" placeholder)" -D UpgradeCode="$upgrade_code" \
    -D UserUpgradeCode="$user_upgrade_code" -D SystemAccount="$system_account" \
    -D FamilyCodes="{$user_upgrade_code};{$machine_upgrade_code}" "${links[@]}" "${floor[@]}" \
    -D ProductName="Timeprovider ($([ "$context" = user ] && echo per user || echo per machine))" \
    -D Build="$(date -u -d "@$epoch" '+%Y-%m-%dT%H:%M:%SZ')" \
    "$work/timeprovider.wxs"
# What wixl cannot write: packaging/table-edits.sql, for this context.
folder_access=$(grep -v '^#' "$here/packaging/folder-access.txt")
while IFS= read -r query; do
    case $query in '' | '#'*) continue ;; user:* | machine:*) [ "${query%%:*}" = "$context" ] || continue ;; esac
    query=${query#"$context":}
    query=${query//@VERSION@/"$version"}
    query=${query//@UPGRADECODE@/"$upgrade_code"}
    query=${query//@USERUPGRADECODE@/"$user_upgrade_code"}
    query=${query//@SYSTEMACCOUNT@/"$system_account"}
    query=${query//@FOLDERACCESS@/"$folder_access"}
    msi_patch -q "$query"
done <"$here/packaging/table-edits.sql"
# Versioned files, as the installer's file rules expect: version and language from
# each program's version resource.
for f in "${files[@]}"; do
    read -r file_version language < <("$python_pefile" "$here/packaging/build/file_version.py" "$f")
    msi_patch -q "UPDATE File SET Version = '$file_version', Language = '$language' WHERE File = '$f'"
    # A versioned file is compared by its version, never by a hash (ICE60).
    msi_patch -q "DELETE FROM MsiFileHash WHERE File_ = '$f'"
done
# Every name that is no 8.3 name carries a short one before it, SHORT~N|long (ICE03),
# unique within its folder: the File table's names, and the install folder's.
while IFS=$'\t' read -r table key column value; do
    msi_patch -q "UPDATE $table SET $column = '$value' WHERE $table = '$key'"
done < <(python3 "$here/packaging/build/short_names.py" "$out")
# The codes, from everything the package holds: every table and every stream (the
# cabinet with the programs, the actions' DLL), but the summary, which holds wixl's
# random package code and is written here from the version and the context.
cd "$work" # a table with binary data is exported with its streams into the folder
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
