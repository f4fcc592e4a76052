#!/usr/bin/env bash
# Installs, on Debian 12, whatever the builds and tests need and is missing.
#   setup.sh [PACKAGE...]   also the packages named
set -euo pipefail

packages=(cmake make g++ clang lld libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
          g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 xvfb
          xauth wixl msitools faketime osslsigncode openssl llvm python3-jsonschema "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
# Lanes that run side by side may install at the same moment: each waits its turn
# for the package manager's lock instead of failing on it.
lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq "${missing[@]}" >/dev/null
