#!/usr/bin/env bash
# Releases a user can check: two unsigned releases of one commit, made from two
# clones at different paths and times, are byte for byte the same; a signed release
# verifies against its certificate (a throwaway one made here), and its executables
# and DLLs without their signatures are the unsigned ones; the archive's example
# builds from it as its README says; the winget manifest matches the two MSIs.
#   release_test.sh STATE_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
state=${1:?state folder}
"$here/scripts/setup.sh" osslsigncode openssl python3-yaml msitools
rm -rf "$state"
mkdir -p "$state"
state=$(cd "$state" && pwd)
commit=$(git -C "$here" rev-parse HEAD)

# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"

release() { # release CLONE [ARGUMENTS...]: scripts/release.sh there; dist/ copied to CLONE.dist
    local clone=$1
    shift
    (cd "$clone" && scripts/release.sh "$@" >"$clone.log" 2>&1) || { tail -20 "$clone.log"; exit 1; }
    rm -rf "$clone.dist"
    cp -r "$clone/dist" "$clone.dist"
}

first=$state/one
second=$state/elsewhere/and/deeper/two
for clone in "$first" "$second"; do
    mkdir -p "$(dirname "$clone")"
    git clone -q --no-hardlinks "$here" "$clone"
    git -C "$clone" checkout -q "$commit"
done

echo "== two unsigned releases of $commit"
release "$first"
sleep 2 # another time of day
release "$second"
while IFS= read -r -d '' file; do
    path=${file#"$first.dist/"}
    check "$path is the same from both" cmp "$file" "$second.dist/$path"
done < <(find "$first.dist" -type f -print0 | sort -z)
check "the unsigned release said so" grep -q "^unsigned" "$second.log"

echo "== a signed release"
keys=$state/keys
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Timeprovider test signing" \
    -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
password=throwaway-$RANDOM
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.pfx" \
    -passout "pass:$password" 2>/dev/null
TIMEPROV_SIGN_PASSWORD=$password release "$second" --sign "$keys/cert.pfx" --url https://downloads.example.org/timeprovider/v1
signed=$second.dist
unpack() { # unpack ZIP FOLDER
    /usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"
}
unpack "$first.dist"/*.zip "$state/unsigned"
unpack "$signed"/*.zip "$state/signed"
verified() { osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >/dev/null 2>&1; }
unsigned_again() { # unsigned_again SIGNED UNSIGNED: without its signature, SIGNED is UNSIGNED
    osslsigncode remove-signature -in "$1" -out "$1.bare" >/dev/null 2>&1 && cmp -s "$1.bare" "$2"
}
while IFS= read -r -d '' binary; do
    path=${binary#"$state/signed/"}
    check "$path is signed" verified "$binary"
    check "$path without its signature is the unsigned one" unsigned_again "$binary" "$state/unsigned/$path"
done < <(find "$state/signed" \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
check "two installers" [ "$(find "$signed" -maxdepth 1 -name '*.msi' | wc -l)" = 2 ]
for path in "$signed"/*.msi; do
    msi=$(basename "$path")
    check "$msi is signed" verified "$path"
    mkdir -p "$state/msi/$msi"
    (cd "$state/msi/$msi" && msiextract "$path" >/dev/null)
    while IFS= read -r -d '' binary; do
        name=$(basename "$binary")
        check "$name in $msi is signed" verified "$binary"
        check "$name in $msi is the archive's" cmp -s "$binary" "$(find "$state/signed" -path "*/bin/$name")"
    done < <(find "$state/msi/$msi" -name '*.exe' -print0 | sort -z)
    # The package's actions, carried in its Binary table.
    msiinfo extract "$path" Binary.Actions >"$state/msi/$msi.actions.dll"
    check "the actions' DLL in $msi is signed" verified "$state/msi/$msi.actions.dll"
done
check "the signed release's checksums hold" bash -c "cd '$signed' && sha256sum -c --quiet SHA256SUMS"

echo "== the examples build from the archive as it is laid out, by its README's command"
archive=$(find "$state/unsigned" -mindepth 1 -maxdepth 1 -type d)
command=$(sed -n 's/^    \(i686-w64-mingw32-gcc .*\)$/\1/p' "$archive/README-clients.md")
check "the clients' README gives the command" [ -n "$command" ]
read -r -a words <<<"$command"
in_archive() { (cd "$archive" && "$@"); }
check "timenow.c builds from the archive: $command" in_archive "${words[@]}"
check "and for 64-bit Windows" in_archive x86_64-w64-mingw32-gcc -Iinclude examples/timenow.c \
    lib/x64/libtimeservice.dll.a -o timenow64.exe

echo "== the winget manifest, against the MSI it names"
winget_check() { # winget_check DIST URL_BASE
    local scope msi facts=()
    for scope in user machine; do
        msi=$(ls "$1"/*-"$scope".msi)
        facts+=("$scope" "$msi" "$(msi_property "$msi" ProductCode)" "$(msi_property "$msi" UpgradeCode)"
                "$(sha256sum "$msi" | cut -d' ' -f1)")
    done
    /usr/bin/python3 - "$1/winget" "$2" "${facts[@]}" <<'PY'
import glob, os, re, sys, yaml
folder, base = sys.argv[1:3]
msis = {}
for i in range(3, len(sys.argv), 5):
    scope, msi, product, upgrade, sha = sys.argv[i:i + 5]
    msis[scope] = (msi, product, upgrade, sha)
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
            "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                              "License", "ShortDescription", "ManifestType", "ManifestVersion"]}
for kind, manifest in kinds.items():
    missing = [k for k in required[kind] if k not in manifest]
    assert not missing, (kind, missing)
    assert manifest["ManifestVersion"] == "1.10.0" and isinstance(manifest["PackageVersion"], str)
    assert manifest["PackageIdentifier"] == kinds["version"]["PackageIdentifier"]
    assert manifest["PackageVersion"] == kinds["version"]["PackageVersion"]
assert len({os.path.dirname(p) for p in files}) == 1
installer = kinds["installer"]
assert installer["InstallerType"] == "msi"
scopes = []
for entry in installer["Installers"]:
    msi, product, upgrade, sha = msis[entry["Scope"]]
    assert entry["Architecture"] == "x86"
    assert entry["InstallerUrl"] == f"{base}/{os.path.basename(msi)}", entry["InstallerUrl"]
    assert isinstance(entry["InstallerSha256"], str) and entry["InstallerSha256"].lower() == sha
    assert entry["ProductCode"] == product and product
    assert entry["AppsAndFeaturesEntries"] == [{"UpgradeCode": upgrade}] and upgrade
    # Each package installs in its one context: no switch chooses it.
    assert "InstallerSwitches" not in entry, entry
    scopes.append(entry["Scope"])
assert sorted(scopes) == ["machine", "user"], scopes
assert msis["user"][2] != msis["machine"][2], "one upgrade code for both packages"
PY
}
check "the manifest of the signed release, with a given address" winget_check "$signed" https://downloads.example.org/timeprovider/v1
check "the manifest of an unsigned release, with the placeholder" winget_check "$first.dist" https://example.invalid/timeprovider
check "the placeholder was reported" grep -q "placeholder" "$first.log"

[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
rm -rf "$state"
echo "all release checks passed"
