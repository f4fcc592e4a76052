#!/usr/bin/env bash
# Releases a user can check: two unsigned releases of one commit, made from two
# clones at different paths and times, are byte for byte the same; a release signed
# with a key in a PKCS#11 token (SoftHSM2) and time-stamped by a local RFC 3161
# authority verifies, every file with its time stamp, its executables and DLLs
# without their signatures are the unsigned ones, and its SHA256SUMS carries a
# detached signature; a release signed with a PKCS#12 file verifies too; the archive's example
# builds from it as its README says; the winget manifest matches the two MSIs; each
# MSI's components keep their codes only where their contents are the last release's.
#   release_test.sh STATE_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
state=${1:?state folder}
"$here/scripts/setup.sh" osslsigncode openssl python3-yaml msitools llvm lld clang softhsm2 \
    libengine-pkcs11-openssl opensc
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
    # A release says nothing it need not: no warning of the tools it drives.
    if grep -i -A4 'warning' "$clone.log"; then echo "FAILED: the release warned (above)"; exit 1; fi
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

echo "== versions only go forward"
# A clone whose CHANGES.md names changes the version does not, and one whose version
# was released from another commit: each refused before anything is built.
refusing=$state/refusing
rm -rf "$refusing"
git clone -q --no-hardlinks "$here" "$refusing"
git -C "$refusing" checkout -q "$commit"
version=$(sed -n 's/^project(timeprovider VERSION \([0-9.]*\).*/\1/p' "$refusing/CMakeLists.txt")
not_in() { ! grep -qF -- "$1" "$2"; } # not_in TEXT FILE
refused() { # refused WORDS [ARGUMENTS...]: release.sh in the clone exits 2 saying WORDS
    local words=$1 status=0
    shift
    (cd "$refusing" && scripts/release.sh "$@" >"$refusing.log" 2>&1) || status=$?
    [ "$status" = 2 ] && grep -qF -- "$words" "$refusing.log"
}
sed -i "0,/^## /s/^## .*/## Unreleased/" "$refusing/CHANGES.md"
git -C "$refusing" -c user.name=test -c user.email=test@example.invalid commit -qam "changes after the release"
check "a version whose changes CHANGES.md leaves unnamed is refused" \
    refused "the newest section of"
git -C "$refusing" reset -q --hard "$commit"
git -C "$refusing" -c user.name=test -c user.email=test@example.invalid commit -q --allow-empty -m "a later commit of the same version"
git -C "$refusing" tag "v$version" "$commit"
check "a version released from another commit is refused" refused "released from another commit"

echo "== a release signed with a key in a PKCS#11 token, time-stamped"
# A SoftHSM2 token with a key made in it, a certificate for that key, and a local
# time-stamp authority (openssl ts behind tests/release/tsa.py).
keys=$state/keys
mkdir -p "$keys/tokens" "$keys/tsa"
softhsm=/usr/lib/softhsm/libsofthsm2.so
export SOFTHSM2_CONF=$keys/softhsm2.conf
printf 'directories.tokendir = %s\nobjectstore.backend = file\n' "$keys/tokens" >"$SOFTHSM2_CONF"
pin=$RANDOM$RANDOM
softhsm2-util --init-token --free --label release-test --pin "$pin" --so-pin "$RANDOM$RANDOM" >/dev/null
pkcs11-tool --module "$softhsm" --token-label release-test --login --pin "$pin" --keypairgen \
    --key-type rsa:2048 --id 01 --label signing >/dev/null 2>&1
uri="pkcs11:token=release-test;object=signing;type=private"
pkcs11_engine_config "$softhsm" "$keys/engine.cnf"
OPENSSL_CONF=$keys/engine.cnf openssl req -new -x509 -days 2 -sha256 -subj "/CN=Timeprovider test token" \
    -engine pkcs11 -keyform engine -key "$uri;pin-source=file:/dev/fd/3" -out "$keys/token.pem" \
    3< <(printf '%s' "$pin") >/dev/null 2>&1
check "a key in the token and its certificate" test -s "$keys/token.pem"
# The token's detached signature as release.sh makes it, the key named as RFC 7512
# writes it: the PIN given apart, or in the URI's query or path. A key the token
# lacks (OpenSSL's engine crashes on it) fails with OpenSSL's message, and leaves no
# signature.
echo probe >"$keys/probe"
token_signs() { # token_signs URI
    rm -f "$keys/probe.sig"
    pkcs11_sign "$softhsm" "$1" "$keys/probe" "$keys/probe.sig" 3< <(printf '%s' "$pin") &&
        openssl dgst -sha256 -verify <(openssl x509 -in "$keys/token.pem" -pubkey -noout) \
            -signature "$keys/probe.sig" "$keys/probe" >/dev/null
}
absent_key() {
    ! pkcs11_sign "$softhsm" "pkcs11:token=release-test;object=absent;type=private" "$keys/probe" \
        "$keys/probe.sig" 3< <(printf '%s' "$pin") 2>"$keys/absent.err" &&
        [ ! -e "$keys/probe.sig" ] && grep -q "the token did not sign probe" "$keys/absent.err" &&
        grep -q "failed loading private key" "$keys/absent.err"
}
check "the token signs, its PIN given apart" token_signs "$uri"
check "the token signs, its PIN in the URI's query" token_signs "$uri?pin-value=$pin"
check "the token signs, its PIN's source in the URI's query" token_signs "$uri?pin-source=file:/dev/fd/3"
check "the token signs, its PIN in the URI's path" token_signs "$uri;pin-value=$pin"
check "a key the token lacks: no signature, OpenSSL's own message" absent_key
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Timeprovider test time stamps" \
    -addext "basicConstraints=CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=critical,timeStamping" \
    -keyout "$keys/tsa/tsa.key" -out "$keys/tsa/tsa.pem" 2>/dev/null
echo 01 >"$keys/tsa/serial"
printf '%s\n' "[ tsa ]" "default_tsa = tsa_config" "[ tsa_config ]" "serial = $keys/tsa/serial" \
    "crypto_device = builtin" "signer_digest = sha256" "default_policy = 1.2.3.4.1" \
    "digests = sha256, sha384, sha512" "accuracy = secs:1" "ess_cert_id_alg = sha256" \
    >"$keys/tsa/tsa.cnf"
python3 "$here/tests/release/tsa.py" "$keys/tsa" &
authority=$!
trap 'kill $authority 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$keys/tsa/port" ] && break; sleep 0.1; done
# The PIN itself in the URI (pin-value), which would stand on release.sh's own
# command line for the whole run, is refused before anything is built, in the path
# or the query, and the refusal names the two ways that keep it off: pin-source and
# the variable. The message does not repeat the PIN.
echo "$pin" >"$keys/pin.txt" # as echo writes it, with a line end
for part in query path; do
    given="$uri?pin-value=$pin"
    [ "$part" = query ] || given="$uri;pin-value=$pin"
    check "a PIN in --key's $part is refused, naming pin-source" \
        refused "name a file that holds it with pin-source" --sign "$keys/token.pem" --key "$given"
    check "the refusal names TIMEPROV_SIGN_PASSWORD" grep -qF TIMEPROV_SIGN_PASSWORD "$refusing.log"
    check "the refusal does not show the PIN" not_in "$pin" "$refusing.log"
done
# The PIN's file named in the URI, as RFC 7512 allows, and no TIMEPROV_SIGN_PASSWORD:
# every process's arguments are read while the release runs, and none, nor the log,
# may hold the PIN.
watch_arguments() { # watch_arguments SECRET FOUND: until killed, notes in FOUND any
    # process whose command line holds SECRET
    local line arguments
    while :; do
        for line in /proc/[0-9]*/cmdline; do
            arguments=$({ tr '\0' ' ' <"$line"; } 2>/dev/null) || continue
            [[ $arguments == *"$1"* ]] && echo "${line%/cmdline}: $arguments" >>"$2"
        done
        sleep 0.05
    done
}
rm -f "$keys/seen"
watch_arguments "$pin" "$keys/seen" &
watcher=$!
trap 'kill $authority $watcher 2>/dev/null || true' EXIT
(
    unset TIMEPROV_SIGN_PASSWORD
    release "$second" --sign "$keys/token.pem" --key "$uri?pin-source=file:$keys/pin.txt" \
        --pkcs11-module "$softhsm" --timestamp "http://127.0.0.1:$(cat "$keys/tsa/port")/" \
        --url https://downloads.example.org/timeprovider/v1
)
kill $authority $watcher 2>/dev/null || true
trap - EXIT
check "no process's arguments held the PIN while it signed" [ ! -s "$keys/seen" ]
check "the release's log holds no PIN" not_in "$pin" "$second.log"
check "the log names the key without its PIN's file" grep -qF "signing with $uri," "$second.log"
check "a PIN's source written by echo gives the PIN" \
    [ "$(pkcs11_uri_pin "$uri?pin-source=file:$keys/pin.txt")" = "$pin" ]
check "a PIN in the URI's path is taken out of it" \
    [ "$(pkcs11_uri_without_pin "$uri;pin-value=$pin?module-name=x")" = "$uri?module-name=x" ]
signed=$state/token.dist
rm -rf "$signed"
cp -r "$second.dist" "$signed"
unpack() { # unpack ZIP FOLDER
    python3 -m zipfile -e "$1" "$2"
}
unpack "$first.dist"/*.zip "$state/unsigned"
unpack "$signed"/*.zip "$state/signed"
verified() { # verified FILE [CERTIFICATE]: signed by the token's key and time-stamped,
    local said # or by CERTIFICATE's
    said=$(osslsigncode verify -CAfile "${2:-$keys/token.pem}" -TSA-CAfile "$keys/tsa/tsa.pem" \
        -in "$1" 2>&1) && { [ -n "${2:-}" ] || [[ $said == *"Timestamp time:"* ]]; }
}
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
    check "the entry in $msi links to the project" [ "$(msi_property "$path" ARPURLINFOABOUT)" = \
        https://downloads.example.org/timeprovider/v1 ]
    # The package's actions, carried in its Binary table.
    msiinfo extract "$path" Binary.Actions >"$state/msi/$msi.actions.dll"
    check "the actions' DLL in $msi is signed" verified "$state/msi/$msi.actions.dll"
done
# Each component keeps its code only while its contents stay, against the last
# release's package (its programs do not matter here: the archive's stand in).
mkdir -p "$state/last-release"
find "$state/signed" -path '*/bin/*.exe' -exec cp {} "$state/last-release/" \;
"$here/tests/install/first-package/make-msi.sh" 1.1.0 "$state/last-release" \
    "$state/last-release.msi" 2>/dev/null
for path in "$signed"/*.msi; do
    check "the components of $(basename "$path") as in the last release, or with new codes" \
        "$here/tests/install/component_test.sh" "$state/last-release.msi" "$path"
done
check "the signed release's checksums hold" bash -c "cd '$signed' && sha256sum -c --quiet SHA256SUMS"
checksums_signed() { # checksums_signed DIST: SHA256SUMS.sig verifies by the certificate beside it
    openssl dgst -sha256 -verify <(openssl x509 -in "$1/signing-certificate.pem" -pubkey -noout) \
        -signature "$1/SHA256SUMS.sig" "$1/SHA256SUMS" >/dev/null
}
same_certificate() { cmp -s <(openssl x509 -in "$1") <(openssl x509 -in "$2"); }
check "SHA256SUMS carries the token key's signature" checksums_signed "$signed"
check "by the token's certificate" same_certificate "$signed/signing-certificate.pem" "$keys/token.pem"
check "the unsigned release has no signature for it" test ! -e "$first.dist/SHA256SUMS.sig"

echo "== a release signed with a PKCS#12 file"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Timeprovider test signing" \
    -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
password=throwaway-$RANDOM
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/cert.pfx" \
    -passout "pass:$password" 2>/dev/null
TIMEPROV_SIGN_PASSWORD=$password release "$second" --sign "$keys/cert.pfx"
while IFS= read -r -d '' file; do
    check "$(basename "$file") is signed by the PKCS#12 file's key" verified "$file" "$keys/cert.pem"
done < <(find "$second.dist" -maxdepth 1 -name '*.msi' -print0 | sort -z)
check "SHA256SUMS carries its signature" checksums_signed "$second.dist"
check "by its certificate" same_certificate "$second.dist/signing-certificate.pem" "$keys/cert.pem"
check "the password is nowhere in what the release printed" fails grep -qF "$password" "$second.log"

echo "== the examples build from the archive as it is laid out, by its README's command"
archive=$(find "$state/unsigned" -mindepth 1 -maxdepth 1 -type d)
command=$(sed -n 's/^    \(i686-w64-mingw32-gcc .*\)$/\1/p' "$archive/README-clients.md")
check "the clients' README gives the command" [ -n "$command" ]
read -r -a words <<<"$command"
in_archive() { (cd "$archive" && "$@"); }
check "timenow.c builds from the archive: $command" in_archive "${words[@]}"
check "and for 64-bit Windows" in_archive x86_64-w64-mingw32-gcc -Iinclude examples/timenow.c \
    lib/x64/libtimeservice.dll.a -o timenow64.exe

echo "== the import libraries, and a client linked as an MSVC project links it"
# The client is built for the MSVC targets by clang with stdcall as its default
# convention (/Gz), without a C runtime, and linked by lld-link against the archive's
# timeservice.lib; it runs under Wine against the archive's service.
msvc=$here/tests/release/msvc
exports=$(grep -E '^    [A-Za-z]' "$archive/lib/timeservice.def" | tr -d ' ' | sort)
check "the archive's .def is the client's" cmp -s "$archive/lib/timeservice.def" "$here/client/timeservice.def"
link_client() { # link_client x86|x64 TARGET MACHINE [CFLAGS...]: $state/msvc-ARCH/client.exe
    local arch=$1 target=$2 machine=$3 folder=$state/msvc-$1
    shift 3
    mkdir -p "$folder"
    clang --target="$target" -ffreestanding -fno-stack-protector -O1 "$@" -I "$msvc/include" \
        -I "$archive/include" -c "$msvc/client.c" -o "$folder/client.obj" &&
        if [ "$arch" = x86 ]; then cp "$msvc/kernel32.def" "$folder/"; else
            sed 's/@[0-9]*$//' "$msvc/kernel32.def" >"$folder/kernel32.def"; fi &&
        llvm-dlltool -m "$machine" -k -d "$folder/kernel32.def" -l "$folder/kernel32.lib" &&
        lld-link /nologo /nodefaultlib /entry:start /subsystem:console "/machine:$arch" \
            "$folder/client.obj" "$archive/lib/$arch/timeservice.lib" "$folder/kernel32.lib" \
            "/out:$folder/client.exe" &&
        cp "$archive/lib/$arch/timeservice.dll" "$folder/"
}
imports() { # imports LIB PREFIX: the functions a .lib imports, without PREFIX
    llvm-nm "$1" 2>/dev/null | sed -n "s/^.* T __imp_$2//p" | sort
}
check "lib/x86/timeservice.lib imports every export of the .def" [ "$(imports "$archive/lib/x86/timeservice.lib" _)" = "$exports" ]
check "lib/x64/timeservice.lib imports every export of the .def" [ "$(imports "$archive/lib/x64/timeservice.lib" "")" = "$exports" ]
check "a 32-bit client links with lld-link" link_client x86 i686-pc-windows-msvc i386 -mrtd
check "a 64-bit client links with lld-link" link_client x64 x86_64-pc-windows-msvc i386:x86-64
session=$here/scripts/wine-session.sh
"$session" start "$state/wine" defaults >/dev/null
trap '"$session" stop "$state/wine"' EXIT
wine_run() { "$session" run "$state/wine" "$@" | tr -d '\r'; }
wine_run "$archive/bin/timeprov.exe" /C /I &
wine_run "$archive/bin/timeprovctl.exe" wait 20 >/dev/null
close_to_the_service() { # close_to_the_service EXE: its value within 2 s of timeprovctl's
    local value expected
    # The numbers alone: Wine's loader may say something on the same stream first.
    value=$(wine_run "$1" | grep -E '^-?[0-9]+$' | tail -n 1) || return 1
    expected=$(wine_run "$archive/bin/timeprovctl.exe" time | grep -E '^-?[0-9]+ ' | tail -n 1 |
        cut -d' ' -f1)
    echo "$(basename "$(dirname "$1")"): $value, timeprovctl: $expected"
    # (A number checked before the arithmetic: bash would drop the whole check on bad
    # text, neither ok nor FAILED.)
    [[ $value =~ ^-?[0-9]+$ && $expected =~ ^-?[0-9]+$ ]] &&
        [ $((expected - value)) -ge 0 ] && [ $((expected - value)) -le 2 ]
}
check "the 32-bit client gets the time" close_to_the_service "$state/msvc-x86/client.exe"
check "the 64-bit client gets the time" close_to_the_service "$state/msvc-x64/client.exe"
wine_run "$archive/bin/timeprovctl.exe" stop >/dev/null || true
"$session" stop "$state/wine"
trap - EXIT

echo "== the winget manifest, against the MSIs it names"
winget_check() { # winget_check DIST MANIFESTS URL_BASE
    local scope msi facts=()
    for scope in user machine; do
        msi=$(ls "$1"/*-"$scope".msi)
        facts+=("$scope" "$msi" "$(msi_property "$msi" ProductCode)" "$(msi_property "$msi" UpgradeCode)"
                "$(sha256sum "$msi" | cut -d' ' -f1)" "$(msi_property "$msi" ProductName)"
                "$(msi_property "$msi" PackageBuild)")
    done
    "$(python_with yaml)" "$here/tests/release/winget_check.py" "$2/winget" "$3" "$here/LICENSE" "${facts[@]}"
}
scoop_check() { # scoop_check DIST MANIFESTS URL_BASE: the Scoop manifest against the archive
    python3 "$here/tests/release/scoop_check.py" "$2/scoop/timeprovider.json" "$(ls "$1"/*-windows.zip)" "$3" "$1/SHA256SUMS"
}
given=https://downloads.example.org/timeprovider/v1
check "the manifest of the signed release, with a given address" winget_check "$signed" "$signed" "$given"
check "the manifest of an unsigned release, with the placeholder" \
    winget_check "$first.dist" "$first.dist/drafts" https://example.invalid/timeprovider
check "the placeholder was reported, the manifests marked as drafts" \
    grep -q "placeholder.*drafts, not for submission" "$first.log"
check "no manifest for submission from an unsigned release without --url" test ! -e "$first.dist/winget"
echo "== the Scoop manifest, against the archive it names"
check "the Scoop manifest of the signed release" scoop_check "$signed" "$signed" "$given"
check "the Scoop manifest of an unsigned release (a draft)" \
    scoop_check "$first.dist" "$first.dist/drafts" https://example.invalid/timeprovider
scoop_refuses() { # scoop_refuses SUMS_LINE MESSAGE: the manifest refused for such a SHA256SUMS
    local zip dir
    zip=$(ls "$first.dist"/*-windows.zip)
    dir=$(mktemp -d)
    printf '%s\n' "$1" >"$dir/SHA256SUMS"
    ! packaging/build/scoop-manifest.sh "$zip" "$dir/SHA256SUMS" 1.0 https://x.invalid https://x.invalid \
        "$dir/out.json" 2>"$dir/err" && grep -q "$2" "$dir/err" && test ! -e "$dir/out.json"
}
check "a SHA256SUMS whose hash is not the archive's is refused" \
    scoop_refuses "$(printf '%064d' 0)  $(basename "$(ls "$first.dist"/*-windows.zip)")" "another hash than the file's"
check "a SHA256SUMS without the archive is refused" \
    scoop_refuses "$(printf '%064d' 0)  other.zip" "has no line for"

echo "== the licence in every artefact"
check "beside the downloads" cmp -s "$first.dist/LICENSE" "$here/LICENSE"
check "in the archive" cmp -s "$archive/LICENSE" "$here/LICENSE"
for msi in "$state/msi"/*.msi; do
    check "in $(basename "$msi")" cmp -s "$(find "$msi" -name LICENSE.txt)" "$here/LICENSE"
done

echo "== the archive's README.txt"
readme=$archive/README.txt
says_how_to_run() {
    grep -qF 'bin\timeprov.exe /C /I' "$readme" && grep -qF 'CurrentVersion\Run' "$readme" &&
        grep -qF 'timeprovctl.exe stop' "$readme" && grep -qF 'README-clients.md' "$readme"
}
check "it says how to start, start at log-on and stop the service, and where clients read on" \
    says_how_to_run
listed_files_exist() { # every file and folder the README lists is in the archive
    local path
    while read -r path; do
        path=${path//\\//}
        [ -e "$archive/$path" ] || { echo "README.txt lists $path, which the archive lacks"; return 1; }
    done < <(sed -n '/^What is in this archive/,/^Running/p' "$readme" |
             sed -n 's/^  \([^ ][^ ]*\).*/\1/p')
}
check "every file and folder it lists is there" listed_files_exist
check "no developer figures in it" test ! -e "$archive/docs/coverage.md"

[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
rm -rf "$state"
echo "all release checks passed"
