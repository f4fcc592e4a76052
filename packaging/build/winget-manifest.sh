#!/usr/bin/env bash
# The winget manifest of a release (manifest version 1.10.0, the multi-file form:
# version, installer, defaultLocale) for its two MSIs: Scope user for the one that
# installs for the installing user, Scope machine for the one that installs for every
# user. The product codes, upgrade codes, names in the installed programs, the
# release date (the packages' build) and hashes are read off the MSIs themselves; the
# licence and the changes are expected beside them at URL_BASE.
#   winget-manifest.sh USER_MSI MACHINE_MSI VERSION URL_BASE HOME_URL OUT_FOLDER
set -euo pipefail
user_msi=${1:?the MSI for the installing user}
machine_msi=${2:?the MSI for every user}
version=${3:?its version}
base=${4:?the address the files are downloaded from}
home=${5:?the address of the project page}
out=${6:?a folder for the manifest}
id=Timeprovider.Timeprovider
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
for msi in "$user_msi" "$machine_msi"; do
    if [ -z "$(msi_property "$msi" ProductCode)" ] || [ -z "$(msi_property "$msi" UpgradeCode)" ]; then
        echo "winget-manifest.sh: no product or upgrade code in $msi" >&2
        exit 1
    fi
done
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
    # The day of the sources the packages were built from (their PackageBuild).
    echo "ReleaseDate: $(msi_property "$machine_msi" PackageBuild | cut -c1-10)"
    # No dialogs of their own: msiexec's progress, or nothing.
    echo "InstallModes:"
    echo "  - silent"
    echo "  - silentWithProgress"
    # A newer version removes the older one itself (the packages' Upgrade table).
    echo "UpgradeBehavior: install"
    # msiexec's codes beyond success (docs/deployment.md); 1603 is every refusal, which
    # the log explains.
    echo "InstallerSuccessCodes:"
    echo "  - 1707"
    echo "ExpectedReturnCodes:"
    for code in "1602 cancelledByUser" "1618 installInProgress" "1625 blockedByPolicy" \
        "1641 rebootInitiated" "3010 rebootRequiredToFinish"; do
        echo "  - InstallerReturnCode: ${code% *}"
        echo "    ReturnResponse: ${code#* }"
    done
    # The oldest Windows the programs run on (packaging/windows-floor.txt).
    echo "MinimumOSVersion: $(windows_floor version).$(windows_floor build).0"
    echo "Installers:"
    for scope in user machine; do
        msi=$user_msi
        [ "$scope" = user ] || msi=$machine_msi
        echo "  - Architecture: x86"
        echo "    Scope: $scope"
        echo "    InstallerUrl: ${base%/}/$(basename "$msi")"
        echo "    InstallerSha256: \"$(sha256sum "$msi" | cut -d' ' -f1 | tr '[:lower:]' '[:upper:]')\""
        echo "    ProductCode: \"$(msi_property "$msi" ProductCode)\""
        # winget install --location: the packages' folder property, not TARGETDIR.
        echo "    InstallerSwitches:"
        echo "      InstallLocation: INSTALLDIR=\"<INSTALLPATH>\""
        # The Windows Installer asks for elevation itself (winget's runas fails for MSIs).
        [ "$scope" = user ] || echo "    ElevationRequirement: elevatesSelf"
        echo "    AppsAndFeaturesEntries:"
        echo "      - DisplayName: \"$(msi_property "$msi" ProductName)\""
        echo "        UpgradeCode: \"$(msi_property "$msi" UpgradeCode)\""
    done
    echo "Commands:"
    echo "  - timeprovctl"
    echo "ManifestType: installer"
    echo "ManifestVersion: 1.10.0"
} >"$folder/$id.installer.yaml"
copyright=$(grep -m1 '^Copyright' "$here/LICENSE")
{
    header defaultLocale
    echo "PackageLocale: en-US"
    echo "Publisher: Timeprovider"
    echo "PublisherUrl: $home"
    echo "PackageName: Timeprovider"
    echo "PackageUrl: $home"
    echo "License: MIT"
    echo "LicenseUrl: ${base%/}/LICENSE"
    echo "Copyright: $copyright"
    echo "ShortDescription: The local time for other programs, as seconds from 2060-01-01 00:00:00."
    echo "Description: |-"
    echo "  A background program for the Windows desktop that hands other programs the local"
    echo "  time as one signed 32-bit number, seconds from 2060-01-01 00:00:00 local time, through"
    echo "  one window message to its invisible window. With a command-line client, timeprovctl."
    echo "Moniker: timeprovider"
    echo "Tags:"
    for tag in time clock local-time service background; do echo "  - $tag"; done
    echo "ReleaseNotesUrl: ${base%/}/CHANGES.md"
    echo "InstallationNotes: |-"
    echo "  Timeprovider starts when the install ends (unless NOSTART=1 was given) and at every"
    echo "  log-on (unless NOLOGONSTART=1), in the background and without a window."
    echo "  \"timeprovctl status\" shows whether it runs; \"timeprovctl stop\" ends it until the next"
    echo "  log-on. Uninstalling it stops it."
    echo "ManifestType: defaultLocale"
    echo "ManifestVersion: 1.10.0"
} >"$folder/$id.locale.en-US.yaml"
echo "$folder"
