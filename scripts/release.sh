#!/usr/bin/env bash
# Builds everything a Windows user gets into dist/: Timeprovider-VERSION.msi (the
# per-user installer), Timeprovider-VERSION-windows.zip (executables, header, 32- and
# 64-bit client libraries and DLLs, the client README, docs/) and SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
cmake --preset windows64 >/dev/null
cmake --build --preset windows64 -j "$jobs" >/dev/null
# The archive takes the 64-bit clients from their own build.
cmake --preset windows -DTP_CLIENTS64_DIR="$PWD/build/windows64" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
rm -rf dist
mkdir -p dist
(cd build/windows && cpack -G ZIP -B "$PWD/../../dist" >/dev/null)
rm -rf dist/_CPack_Packages
scripts/make-msi.sh "$version" build/windows/bin "dist/Timeprovider-$version.msi" 2>/dev/null
(cd dist && sha256sum "Timeprovider-$version.msi" "Timeprovider-$version-windows.zip" >SHA256SUMS)
ls -l dist
