#!/usr/bin/env bash
# The winget manifest of a release (manifest version 1.10.0, the multi-file form:
# version, installer, defaultLocale) for its one MSI, offered both ways: per user
# without switches, per machine with ALLUSERS=1. The product code, upgrade code and
# hash are read off the MSI itself.
#   winget-manifest.sh MSI VERSION URL_BASE OUT_FOLDER
set -euo pipefail
msi=${1:?the MSI}
version=${2:?its version}
base=${3:?the address the files are downloaded from}
out=${4:?a folder for the manifest}
id=Timeprovider.Timeprovider
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
product_code=$(msi_property "$msi" ProductCode)
upgrade_code=$(msi_property "$msi" UpgradeCode)
sha256=$(sha256sum "$msi" | cut -d' ' -f1 | tr '[:lower:]' '[:upper:]')
url=${base%/}/$(basename "$msi")
if [ -z "$product_code" ] || [ -z "$upgrade_code" ]; then
    echo "winget-manifest.sh: no product or upgrade code in $msi" >&2
    exit 1
fi
folder=$out/manifests/t/Timeprovider/Timeprovider/$version
mkdir -p "$folder"
header() { # header TYPE
    echo "# yaml-language-server: \$schema=https://aka.ms/winget-manifest.$1.1.10.0.schema.json"
    echo
    echo "PackageIdentifier: $id"
    echo "PackageVersion: \"$version\""
}
{
    header version
    echo "DefaultLocale: en-US"
    echo "ManifestType: version"
    echo "ManifestVersion: 1.10.0"
} >"$folder/$id.yaml"
{
    header installer
    echo "InstallerType: msi"
    echo "Installers:"
    for scope in user machine; do
        echo "  - Architecture: x86"
        echo "    Scope: $scope"
        echo "    InstallerUrl: $url"
        echo "    InstallerSha256: \"$sha256\""
        [ "$scope" = user ] || printf '    InstallerSwitches:\n      Custom: ALLUSERS=1\n'
        echo "    ProductCode: \"$product_code\""
        echo "    AppsAndFeaturesEntries:"
        echo "      - UpgradeCode: \"$upgrade_code\""
    done
    echo "ManifestType: installer"
    echo "ManifestVersion: 1.10.0"
} >"$folder/$id.installer.yaml"
{
    header defaultLocale
    echo "PackageLocale: en-US"
    echo "Publisher: Timeprovider"
    echo "PackageName: Timeprovider"
    echo "License: Proprietary"
    echo "ShortDescription: The local time for other programs, as seconds from 2060-01-01 00:00:00."
    echo "ManifestType: defaultLocale"
    echo "ManifestVersion: 1.10.0"
} >"$folder/$id.locale.en-US.yaml"
echo "$folder"
