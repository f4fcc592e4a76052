"""The winget manifest against the MSIs it names, each MSI's facts as release_test.sh's
winget_check gathers them.
    winget_check.py MANIFESTS URL_BASE LICENSE [SCOPE MSI PRODUCT UPGRADE SHA256 NAME
                    BUILD]..."""
import glob, os, re, sys, yaml
folder, base, licence = sys.argv[1:4]
msis = {}
for i in range(4, len(sys.argv), 7):
    scope, msi, product, upgrade, sha, name, build = sys.argv[i:i + 7]
    msis[scope] = (msi, product, upgrade, sha, name, build)
files = glob.glob(f"{folder}/manifests/*/*/*/*/*.yaml")
kinds = {}
for path in files:
    text = open(path).read()
    # Versions and hashes quoted: YAML must keep them strings.
    assert re.search(r'^PackageVersion: "[^"]+"$', text, re.M), path
    kinds[yaml.safe_load(text)["ManifestType"]] = yaml.safe_load(text)
assert set(kinds) == {"version", "installer", "defaultLocale"}, kinds.keys()
required = {"version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
            "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
            "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PublisherUrl",
                              "PackageName", "PackageUrl", "License", "LicenseUrl", "Copyright",
                              "ShortDescription", "Description", "Moniker", "Tags", "ReleaseNotesUrl",
                              "InstallationNotes", "ManifestType", "ManifestVersion"]}
for kind, manifest in kinds.items():
    missing = [k for k in required[kind] if k not in manifest]
    assert not missing, (kind, missing)
    assert manifest["ManifestVersion"] == "1.10.0" and isinstance(manifest["PackageVersion"], str)
    assert manifest["PackageIdentifier"] == kinds["version"]["PackageIdentifier"]
    assert manifest["PackageVersion"] == kinds["version"]["PackageVersion"]
assert len({os.path.dirname(p) for p in files}) == 1
installer = kinds["installer"]
assert installer["InstallerType"] == "msi"
floor = dict(line.split(None, 1) for line in open(os.path.join(os.path.dirname(licence), "packaging/windows-floor.txt"))
             if line.strip() and not line.startswith("#"))
assert installer["MinimumOSVersion"] == f"{floor['version'].strip()}.{floor['build'].strip()}.0", installer
scopes = []
for entry in installer["Installers"]:
    msi, product, upgrade, sha, name, build = msis[entry["Scope"]]
    assert entry["Architecture"] == "x86"
    assert entry["InstallerUrl"] == f"{base}/{os.path.basename(msi)}", entry["InstallerUrl"]
    assert isinstance(entry["InstallerSha256"], str) and entry["InstallerSha256"].lower() == sha
    assert entry["ProductCode"] == product and product
    # The name in the installed programs says the scope.
    assert entry["AppsAndFeaturesEntries"] == [{"DisplayName": name, "UpgradeCode": upgrade}] and upgrade
    assert name == {"user": "Timeprovider (per user)", "machine": "Timeprovider (per machine)"}[entry["Scope"]]
    # Each package installs in its one context: only the folder is a switch's.
    assert entry["InstallerSwitches"] == {"InstallLocation": 'INSTALLDIR="<INSTALLPATH>"'}, entry
    assert entry.get("ElevationRequirement") == {"user": None, "machine": "elevatesSelf"}[entry["Scope"]], entry
    scopes.append(entry["Scope"])
assert sorted(scopes) == ["machine", "user"], scopes
# The release's day (its sources'), how it installs and upgrades, and what its codes mean.
assert str(installer["ReleaseDate"]) == msis["machine"][5][:10] == msis["user"][5][:10], installer
assert installer["InstallModes"] == ["silent", "silentWithProgress"], installer
assert installer["UpgradeBehavior"] == "install", installer
assert installer["InstallerSuccessCodes"] == [1707], installer
assert {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]} == {
    1602: "cancelledByUser", 1618: "installInProgress", 1625: "blockedByPolicy",
    1641: "rebootInitiated", 3010: "rebootRequiredToFinish"}, installer
assert installer["Commands"] == ["timeprovctl"], installer.get("Commands")
assert msis["user"][2] != msis["machine"][2], "one upgrade code for both packages"
locale = kinds["defaultLocale"]
assert locale["License"] == "MIT" and locale["LicenseUrl"] == f"{base}/LICENSE", locale
assert locale["Copyright"] in open(licence).read(), locale["Copyright"]
assert locale["ReleaseNotesUrl"] == f"{base}/CHANGES.md", locale
assert "timeprovctl stop" in locale["InstallationNotes"], locale
# What starts it, and what keeps it from starting.
assert "unless NOSTART=1" in locale["InstallationNotes"] and "unless NOLOGONSTART=1" in locale["InstallationNotes"]
