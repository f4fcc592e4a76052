#!/usr/bin/env bash
# Builds everything a Windows user gets into dist/: the installers
# Timeprovider-VERSION-user.msi (for the installing user) and
# Timeprovider-VERSION-machine.msi (for every user), Timeprovider-VERSION-windows.zip
# (executables, header, 32- and 64-bit client libraries and DLLs, the examples, the
# READMEs, the licence, docs/), SHA256SUMS, LICENSE and CHANGES.md, and the winget and
# Scoop manifests.
#   scripts/release.sh [SIGNING] [--url BASE] [--home URL]
#     --sign CERT.pfx   every executable, the DLLs and both MSIs signed (Authenticode,
#                       SHA-256) with the key and certificate of a PKCS#12 file, and
#                       SHA256SUMS with a detached signature (SHA256SUMS.sig, and the
#                       certificate as signing-certificate.pem)
#     --sign CERT.pem --key PKCS11_URI [--pkcs11-module LIB]
#                       the same with a key kept in a PKCS#11 token or HSM (LIB: its
#                       module; default: p11-kit's proxy, which reaches every module
#                       registered on the system)
#     --timestamp URL   an RFC 3161 time stamp on every signature, from the time-stamp
#                       authority at URL: signatures that outlive their certificate
#                       The password of the PKCS#12 file, or the token's PIN, is read
#                       from TIMEPROV_SIGN_PASSWORD, or for a token from the file
#                       that the URI's pin-source names; it never goes on a command
#                       line or into a message. A URI with the PIN itself (pin-value)
#                       is refused: this command line is readable by every local user.
#     --url BASE        where the release's files will be downloaded from, for the
#                       winget and Scoop manifests and the installers' entries
#                       (without it: https://example.invalid/timeprovider, a
#                       placeholder, and the manifests go to dist/drafts/, not for
#                       submission)
#     --home URL        the project's page, for the manifests (default: BASE)
#     --rebuild         the version's tag may name another commit (a release made
#                       again from a later commit of the same version)
# The same commit gives the same bytes, wherever and whenever it is built: every time
# stamp is the commit's (SOURCE_DATE_EPOCH), and nothing of the build folder gets in.
# A signed release differs from the unsigned one only by its signatures.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
certificate="" key="" module="" timestamp="" rebuild=""
placeholder=https://example.invalid/timeprovider
url=$placeholder
home=""
usage() {
    echo "usage: scripts/release.sh [--sign CERT.pfx | --sign CERT.pem --key PKCS11_URI" \
        "[--pkcs11-module LIB]] [--timestamp URL] [--url BASE] [--home URL] [--rebuild]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
    --sign)
        certificate=$(realpath "${2:?--sign takes a .pfx file, or a certificate with --key}")
        [ -f "$certificate" ] || { echo "release.sh: no such certificate: $2" >&2; exit 2; }
        shift 2
        ;;
    --key)
        key=${2:?--key takes the PKCS#11 URI of a key}
        [[ $key == pkcs11:* ]] || { echo "release.sh: --key takes a PKCS#11 URI (pkcs11:...)" >&2; exit 2; }
        # Every local user reads this command line in the process list for the whole run.
        if pkcs11_uri_parts "$key" | grep -q '^[a-z]* pin-value='; then
            echo "release.sh: --key holds the token's PIN (pin-value), which every local user can" \
                "read on this command line: name a file that holds it with pin-source" \
                "(pkcs11:...;pin-source=file:PATH), or set TIMEPROV_SIGN_PASSWORD" >&2
            exit 2
        fi
        shift 2
        ;;
    --pkcs11-module)
        module=$(realpath "${2:?--pkcs11-module takes the module of the token}")
        [ -f "$module" ] || { echo "release.sh: no such module: $2" >&2; exit 2; }
        shift 2
        ;;
    --timestamp)
        timestamp=${2:?--timestamp takes the address of a time-stamp authority}
        [[ $timestamp =~ ^https?://.+ ]] ||
            { echo "release.sh: --timestamp takes an http(s) address" >&2; exit 2; }
        shift 2
        ;;
    --url)
        url=${2:?--url takes the address the files are downloaded from}
        [[ $url =~ ^https?://.+ ]] || { echo "release.sh: --url takes an http(s) address" >&2; exit 2; }
        shift 2
        ;;
    --rebuild)
        rebuild=1
        shift
        ;;
    --home)
        home=${2:?--home takes the address of the project page}
        [[ $home =~ ^https?://.+ ]] || { echo "release.sh: --home takes an http(s) address" >&2; exit 2; }
        shift 2
        ;;
    *) usage ;;
    esac
done
if [ -n "$key$module$timestamp" ] && [ -z "$certificate" ]; then
    echo "release.sh: --key, --pkcs11-module and --timestamp sign: they need --sign" >&2
    exit 2
fi
if [ -n "$module" ] && [ -z "$key" ]; then
    echo "release.sh: --pkcs11-module goes with --key" >&2
    exit 2
fi
if [ -n "$key" ]; then
    # A PIN whose file the URI names (pin-source) is read, and the name taken out of
    # it: the URI goes on command lines, where any local user reads it, and into the
    # log; the PIN goes only through a pipe.
    if uri_pin=$(pkcs11_uri_pin "$key"); then
        TIMEPROV_SIGN_PASSWORD=$uri_pin
    else
        [ $? = 1 ] || exit 2
    fi
    key=$(pkcs11_uri_without_pin "$key")
fi
if [ -n "$certificate" ] && [ -z "${TIMEPROV_SIGN_PASSWORD+set}" ]; then
    echo "release.sh: TIMEPROV_SIGN_PASSWORD is not set (the PKCS#12 file's password, or the token's PIN, which the key's URI may also carry)" >&2
    exit 2
fi
if [ -n "$key" ] && [ -z "$module" ]; then
    for candidate in /usr/lib/x86_64-linux-gnu/p11-kit-proxy.so /usr/lib/p11-kit-proxy.so; do
        [ -f "$candidate" ] && module=$candidate && break
    done
    [ -n "$module" ] || { echo "release.sh: no p11-kit proxy here; give --pkcs11-module LIB" >&2; exit 2; }
fi
# Versions only go forward: the version the tree says must be the one CHANGES.md's
# newest section names, and not one released from another commit already.
version=$(sed -n 's/^project(timeprovider VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
newest=$(sed -n 's/^## //p' CHANGES.md | head -n 1)
if [ "${newest%% *}" != "$version" ]; then
    echo "release.sh: CMakeLists.txt says version $version, but the newest section of" >&2
    echo "CHANGES.md is \"$newest\": set the next version in project(VERSION) and name" >&2
    echo "the section after it (## $version is the released one's)" >&2
    exit 2
fi
if tagged=$(git rev-parse -q --verify "refs/tags/v$version^{commit}") &&
    [ "$tagged" != "$(git rev-parse HEAD)" ] && [ -z "$rebuild" ]; then
    echo "release.sh: version $version was released from another commit (tag v$version);" >&2
    echo "set the next version, or give --rebuild to make it again from this commit" >&2
    exit 2
fi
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
# A release that fails on the way (a signing tool that fails or crashes) leaves no
# dist/ of it: none is half signed.
trap 'status=$?; [ "$status" = 0 ] || { rm -rf dist; echo "release.sh: failed, no release made" >&2; }' EXIT
cmake --install "$release/windows" --prefix "$PWD/$stage/$name" >/dev/null

# Signed in place, before anything packs them. The secret goes through a pipe, never
# onto a command line.
signer=(-pkcs12 "$certificate")
[ -z "$key" ] || signer=(-pkcs11module "$module" -certs "$certificate" -key "$key")
[ -z "$timestamp" ] || signer+=(-ts "$timestamp")
sign() { # sign FILE
    osslsigncode sign "${signer[@]}" -readpass <(printf '%s' "$TIMEPROV_SIGN_PASSWORD") \
        -h sha256 -n Timeprovider -in "$1" -out "$1.signed" >/dev/null
    mv "$1.signed" "$1"
}
# A detached signature of FILE by the same key (FILE.sig, SHA-256, verifiable with
# openssl dgst -verify), and the certificate beside it.
sign_detached() { # sign_detached FILE
    local folder
    folder=$(dirname "$1")
    if [ -n "$key" ]; then
        # The token through OpenSSL's PKCS#11 engine, with the module given.
        pkcs11_sign "$module" "$key" "$1" "$1.sig" 3< <(printf '%s' "$TIMEPROV_SIGN_PASSWORD")
        openssl x509 -in "$certificate" -out "$folder/signing-certificate.pem"
    else
        openssl pkcs12 -in "$certificate" -nocerts -nodes -passin fd:3 \
            3< <(printf '%s' "$TIMEPROV_SIGN_PASSWORD") 2>/dev/null |
            openssl dgst -sha256 -sign /dev/stdin -out "$1.sig" "$1"
        openssl pkcs12 -in "$certificate" -clcerts -nokeys -passin fd:3 \
            3< <(printf '%s' "$TIMEPROV_SIGN_PASSWORD") 2>/dev/null |
            openssl x509 -out "$folder/signing-certificate.pem"
    fi
}
if [ -n "$certificate" ]; then
    echo "signing with ${key:-$certificate}${timestamp:+, time-stamped by $timestamp}"
    while IFS= read -r -d '' binary; do sign "$binary"; done \
        < <(find "$stage/$name" \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
else
    echo "unsigned: scripts/release.sh --sign CERT.pfx signs the release"
fi

# The archive: its entries sorted, each with the commit's time and plain permissions.
python3 packaging/build/zip_archive.py "$stage" "$name" "dist/$name.zip"

# The two installers, from the programs as the archive has them and the package's
# actions (signed too: Windows Installer runs them).
package=$stage/package
mkdir -p "$package"
cp "$stage/$name/bin/"*.exe "$release/windows/bin/timeprovmsi.dll" "$package/"
[ -z "$certificate" ] || sign "$package/timeprovmsi.dll"
# The entry in the installed programs links to the project and its downloads, when
# they are given.
links=()
[ "$url" = "$placeholder" ] || links=(--home "${home:-$url}" --downloads "$url")
for context in user machine; do
    packaging/build/make-msi.sh "${links[@]}" "$context" "$version" "$package" "dist/Timeprovider-$version-$context.msi"
    [ -z "$certificate" ] || sign "dist/Timeprovider-$version-$context.msi"
done
# The licence and the changes beside the downloads, for the manifests to point to.
cp LICENSE CHANGES.md dist/
(cd dist && sha256sum "Timeprovider-$version-user.msi" "Timeprovider-$version-machine.msi" "$name.zip" >SHA256SUMS)
[ -z "$certificate" ] || sign_detached dist/SHA256SUMS
manifests=dist
if [ "$url" = "$placeholder" ]; then
    manifests=dist/drafts
    echo "winget and Scoop manifests: the download address is a placeholder, so they are" \
        "drafts, not for submission, in $manifests; give --url BASE"
fi
manifest=$(packaging/build/winget-manifest.sh "dist/Timeprovider-$version-user.msi" \
    "dist/Timeprovider-$version-machine.msi" "$version" "$url" "${home:-$url}" "$manifests/winget")
packaging/build/scoop-manifest.sh "dist/$name.zip" dist/SHA256SUMS "$version" "$url" "${home:-$url}" "$manifests/scoop/timeprovider.json"
ls -l dist
echo "winget manifest: $manifest"
echo "Scoop manifest: $manifests/scoop/timeprovider.json"
