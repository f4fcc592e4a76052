#!/usr/bin/env bash
# Builds everything a Windows user gets into dist/: the installers
# Timeprovider-VERSION-user.msi (for the installing user) and
# Timeprovider-VERSION-machine.msi (for every user), Timeprovider-VERSION-windows.zip (executables, header, 32- and 64-bit
# client libraries and DLLs, the examples, the client README, docs/), SHA256SUMS,
# and the winget manifest in dist/winget/.
#   scripts/release.sh [--sign CERT.pfx] [--url BASE]
#     --sign CERT.pfx   every executable, the DLLs and both MSIs signed (Authenticode,
#                       SHA-256); the certificate's password is read from
#                       TIMEPROV_SIGN_PASSWORD
#     --url BASE        where the release's files will be downloaded from, for the
#                       winget and Scoop manifests (without it:
#                       https://example.invalid/timeprovider, a placeholder, and the
#                       manifests go to dist/drafts/, not for submission)
#     --home URL        the project's page, for the manifests (default: BASE)
# The same commit gives the same bytes, wherever and whenever it is built: every time
# stamp is the commit's (SOURCE_DATE_EPOCH), and nothing of the build folder gets in.
# A signed release differs from the unsigned one only by its signatures.
set -euo pipefail
cd "$(dirname "$0")/.."
certificate=""
url=https://example.invalid/timeprovider
home=""
usage() { echo "usage: scripts/release.sh [--sign CERT.pfx] [--url BASE] [--home URL]" >&2; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
    --sign)
        certificate=$(realpath "${2:?--sign takes a .pfx file}")
        [ -f "$certificate" ] || { echo "release.sh: no such certificate: $2" >&2; exit 2; }
        [ -n "${TIMEPROV_SIGN_PASSWORD+set}" ] ||
            { echo "release.sh: TIMEPROV_SIGN_PASSWORD is not set" >&2; exit 2; }
        shift 2
        ;;
    --url)
        url=${2:?--url takes the address the files are downloaded from}
        [[ $url =~ ^https?://.+ ]] || { echo "release.sh: --url takes an http(s) address" >&2; exit 2; }
        shift 2
        ;;
    --home)
        home=${2:?--home takes the address of the project page}
        [[ $home =~ ^https?://.+ ]] || { echo "release.sh: --home takes an http(s) address" >&2; exit 2; }
        shift 2
        ;;
    *) usage ;;
    esac
done
# A release is the commit's: a work tree with changes would give other bytes.
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
    echo "release.sh: the work tree has changes; commit or stash them (git status), so" >&2
    echo "that the release is the commit's and can be built again from it" >&2
    exit 2
fi
scripts/setup.sh
# Compiled afresh, whatever compiler cache the caller's own builds use: two builds of
# one commit are compared byte for byte, and a cache would hand both the same objects.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC
jobs=$(nproc)

# Release builds of their own, without the tests.
release=build/release
cmake --preset windows64 -B "$release/windows64" -DTP_WINE_TESTS=OFF >/dev/null
cmake --build "$release/windows64" -j "$jobs" >/dev/null
cmake --preset windows -B "$release/windows" -DTP_WINE_TESTS=OFF -DTP_BENCHMARKS=OFF \
    -DTP_CLIENTS64_DIR="$PWD/$release/windows64" >/dev/null
cmake --build "$release/windows" -j "$jobs" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/windows/CMakeCache.txt")
name=Timeprovider-$version-windows

stage=$release/stage
rm -rf "$stage" dist
mkdir -p "$stage" dist
cmake --install "$release/windows" --prefix "$PWD/$stage/$name" >/dev/null

# Signed in place, before anything packs them.
sign() { # sign FILE
    osslsigncode sign -pkcs12 "$certificate" -readpass <(printf '%s' "$TIMEPROV_SIGN_PASSWORD") \
        -h sha256 -n Timeprovider -in "$1" -out "$1.signed" >/dev/null
    mv "$1.signed" "$1"
}
if [ -n "$certificate" ]; then
    echo "signing with $certificate"
    while IFS= read -r -d '' binary; do sign "$binary"; done \
        < <(find "$stage/$name" \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
else
    echo "unsigned: scripts/release.sh --sign CERT.pfx signs the release"
fi

# The archive: its entries sorted, each with the commit's time and plain permissions.
/usr/bin/python3 - "$stage" "$name" "dist/$name.zip" <<'PY'
import os, sys, time, zipfile
stage, name, target = sys.argv[1], sys.argv[2], sys.argv[3]
stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
paths = []
for folder, dirs, files in os.walk(os.path.join(stage, name)):
    paths += [os.path.join(folder, f) for f in files]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sorted(paths, key=lambda p: os.path.relpath(p, stage).replace(os.sep, "/")):
        entry = zipfile.ZipInfo(os.path.relpath(path, stage).replace(os.sep, "/"), stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        with open(path, "rb") as f:
            archive.writestr(entry, f.read())
PY

# The two installers, from the programs as the archive has them and the package's
# actions (signed too: Windows Installer runs them).
package=$stage/package
mkdir -p "$package"
cp "$stage/$name/bin/"*.exe "$release/windows/bin/timeprovmsi.dll" "$package/"
[ -z "$certificate" ] || sign "$package/timeprovmsi.dll"
for context in user machine; do
    scripts/make-msi.sh "$context" "$version" "$package" "dist/Timeprovider-$version-$context.msi"
    [ -z "$certificate" ] || sign "dist/Timeprovider-$version-$context.msi"
done
# The licence and the changes beside the downloads, for the manifests to point to.
cp LICENSE CHANGES.md dist/
(cd dist && sha256sum "Timeprovider-$version-user.msi" "Timeprovider-$version-machine.msi" "$name.zip" >SHA256SUMS)
manifests=dist
if [ "$url" = https://example.invalid/timeprovider ]; then
    manifests=dist/drafts
    echo "winget and Scoop manifests: the download address is a placeholder, so they are" \
        "drafts, not for submission, in $manifests; give --url BASE"
fi
manifest=$(scripts/winget-manifest.sh "dist/Timeprovider-$version-user.msi" \
    "dist/Timeprovider-$version-machine.msi" "$version" "$url" "${home:-$url}" "$manifests/winget")
scripts/scoop-manifest.sh "dist/$name.zip" "$version" "$url" "${home:-$url}" "$manifests/scoop/timeprovider.json"
ls -l dist
echo "winget manifest: $manifest"
echo "Scoop manifest: $manifests/scoop/timeprovider.json"
