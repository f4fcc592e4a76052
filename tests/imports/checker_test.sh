#!/usr/bin/env bash
# The import checks fail where they should, on a program made to fail them
# (missing_import.exe): an import not in the table, one above the floor, one no Wine
# exports, and stubs in Wine, in kernelbase and in kernel32; and on a program whose PE
# header asks for a Windows above the floor (above_floor.exe).
#   checker_test.sh MISSING_IMPORT_EXE ABOVE_FLOOR_EXE FORWARDING_KERNEL32_DLL|- WINE_ROOT...
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
program=${1:?missing_import.exe}
above_floor=${2:?above_floor.exe}
forwarding=${3:?forwarding_kernel32.dll}
shift 3
imports=$here/tests/imports/imports.sh
out=$(mktemp)
table=$(mktemp)
fake=$(mktemp -d)
trap 'rm -rf "$out" "$table" "$fake"' EXIT
said() { grep -q -- "$1" "$out"; }
failed() { ! "$@" >"$out"; } # failed COMMAND...: it fails, its output in $out

check "an import not in the table fails" failed "$imports" table \
    "$here/packaging/windows-imports.txt" "$here/packaging/windows-floor.txt" "$program"
check "and is named" said "kernel32.dll TimeproviderNoSuchFunction is not in"
# The same table with the fixture's imports listed, one of them above the floor.
{
    cat "$here/packaging/windows-imports.txt"
    echo "kernel32.dll TimeproviderNoSuchFunction 5.1 learn"
    echo "kernel32.dll FindNextVolumeMountPointW 5.1 learn"
    echo "kernelbase.dll SystemTimeToTzSpecificLocalTimeEx 6.2 learn"
    echo "msvcrt.dll puts 5.1 crt"
} >"$table"
check "an import above the floor fails" failed "$imports" table "$table" \
    "$here/packaging/windows-floor.txt" "$program"
check "and is named, with the floor" said "SystemTimeToTzSpecificLocalTimeEx needs Windows 6.2, above the floor (Windows 7 SP1)"
check "nothing else is" test "$(grep -c 'needs Windows\|is not in' "$out")" -eq 1
check "a PE header above the floor fails" failed "$imports" table \
    "$here/packaging/windows-imports.txt" "$here/packaging/windows-floor.txt" "$above_floor"
for field in "operating system" subsystem; do
    check "and its $field version is named, with the floor" \
        said "PE header's $field version is 10.0, above the floor (Windows 7 SP1)"
done
check "nothing else of it is" test "$(grep -c 'above_floor.exe: ' "$out")" -eq 2
for root in "$@"; do
    check "Wine in $root: the check fails" failed "$imports" wine "$root" -- "$program"
    check "Wine in $root: an import it lacks" said "kernel32.dll exports no TimeproviderNoSuchFunction"
    check "Wine in $root: a stub" said "kernelbase.dll.SystemTimeToTzSpecificLocalTimeEx is a stub in Wine"
    check "Wine in $root: a stub of kernel32 (KERNEL32.dll)" \
        said "kernel32.dll.FindNextVolumeMountPointW is a stub in Wine"
    check "Wine in $root: nothing else" test "$(grep -c ' under the Wine in ' "$out")" -eq 3
done
# A Wine whose kernel32 forwards the missing function to a stub of the real Wine's
# kernelbase: the forwarder is followed to the stub (where the build made one).
if [ "$forwarding" != - ]; then
    folder=$fake/usr/lib/i386-linux-gnu/wine/i386-windows
    mkdir -p "$folder"
    for dll in kernelbase.dll msvcrt.dll; do
        ln -s "/usr/lib/i386-linux-gnu/wine/i386-windows/$dll" "$folder/$dll"
    done
    cp "$forwarding" "$folder/kernel32.dll"
    check "a forwarder: the check fails" failed "$imports" wine "$fake" -- "$program"
    check "a forwarder is followed to its stub" said \
        "kernel32.dll TimeproviderNoSuchFunction under the Wine in $fake: kernelbase.dll.SystemTimeToTzSpecificLocalTimeEx is a stub"
fi
[ "$failures" -eq 0 ]
