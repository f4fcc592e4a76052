#!/usr/bin/env bash
# Static checks: no program committed and nothing beside the top-level entries
# scripts/checks/top-level.txt names, the formatting of every C and C++ file, the
# clients' README's example against the example program, the links of the README and
# docs/, shellcheck on the scripts, py_compile and pyflakes on the Python programs,
# actionlint on the GitHub Actions workflows and their commands against the tree, and
# clang-tidy (.clang-tidy) on every product folder, its portable code from the native
# build and its Win32 code from the clang build for Windows (the files from their
# compile databases: for Windows those that only it builds, or with code of their own
# for it). Configures those two builds when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang-format clang-tidy shellcheck python3-yaml python3-pyflakes

echo "== the tree"
# No program committed by mistake, nothing beside the entries the tree names (the
# check tried on a tree that breaks each rule first).
python3 scripts/checks/tree.py --self-test
git ls-files -z | xargs -0 python3 scripts/checks/tree.py scripts/checks/top-level.txt

echo "== clang-format"
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== documentation"
# The oldest Windows, as packaging/windows-floor.txt gives it: named in the README and
# in docs/building.md, which says how the builds hold it, and the oldest system the
# programs' manifest declares.
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
for page in README.md docs/building.md; do
    grep -qF "$(windows_floor name)" "$page" ||
        { echo "$page does not name the oldest Windows, $(windows_floor name)" >&2; exit 1; }
done
[ "$(grep -o '<supportedOS Id="[^"]*"' packaging/app.manifest | tail -n 1 | cut -d'"' -f2)" = \
    "$(windows_floor supportedos)" ] ||
    { echo "packaging/app.manifest's oldest supportedOS is not the floor's, $(windows_floor supportedos)" >&2; exit 1; }
# The clients' README shows the example program as it is, its opening comment aside.
# shellcheck disable=SC2016 # sed addresses, not expansions
diff <(sed -n '/^```c$/,/^```$/p' client/README.md | sed '1d;$d') \
    <(sed '1,/\*\//d' client/example/timenow.c) ||
    { echo "client/README.md's C example is not client/example/timenow.c" >&2; exit 1; }

# The protocol as the clients give it is protocol/protocol.h's; the README's layout
# table is cmake/layers.txt; every link of the README and docs/ leads to a file, and
# the README links every document.
python3 scripts/checks/protocol.py
python3 scripts/checks/layout.py
python3 scripts/checks/links.py

# The installer's sources, which cannot include protocol/protocol.h, start the
# service with its switches as the header gives them: each line of theirs that names
# timeprov.exe is a Run value, the start after the install or the one on rollback.
switches=$(sed -n 's/^inline constexpr char ServiceSwitches\[\] = "\(.*\)";$/\1/p' protocol/protocol.h)
[ -n "$switches" ] || { echo "protocol/protocol.h gives no ServiceSwitches" >&2; exit 1; }
while read -r line; do # the blanks around it dropped
    case $line in
    *"timeprov.exe&quot; $switches\""* | *"FileKey=\"timeprov.exe\" ExeCommand=\"$switches\""* | \
        *"'timeprov.exe', '$switches')"*) ;;
    *) echo "the installer starts timeprov.exe with other switches than protocol/protocol.h's" \
            "ServiceSwitches (\"$switches\"): write those in $line" >&2
       exit 1 ;;
    esac
done < <(grep -h 'timeprov\.exe' packaging/timeprovider.wxs.in packaging/table-edits.sql)

echo "== the client header in old language modes"
# C89 and C++98, for Windows and elsewhere; and as Visual C++ 2008 (_MSC_VER 1500)
# sees it, with no standard header at all: the header has its own fixed-width types.
probe=$(mktemp -d)
echo '#include "timeservice.h"' >"$probe/probe.c"
cp "$probe/probe.c" "$probe/probe.cpp"
header_check() { # header_check COMPILER FILE FLAGS...
    local compiler=$1 file=$2
    shift 2
    "$compiler" -fsyntax-only -Wall -Wextra -Werror -I client "$@" "$probe/$file" ||
        { echo "client/timeservice.h does not compile with $compiler $*" >&2; exit 1; }
}
for compiler in gcc i686-w64-mingw32-gcc; do
    header_check "$compiler" probe.c -std=c89 -pedantic-errors
done
for compiler in g++ i686-w64-mingw32-g++; do
    header_check "$compiler" probe.cpp -std=c++98 -pedantic-errors
done
for language in "c -std=c89" "c++ -std=c++98"; do
    # shellcheck disable=SC2086 # the language and its mode as two words
    header_check clang probe.c --target=i686-pc-windows-msvc -fms-compatibility-version=15.00 \
        -nostdinc -I tests/release/msvc/include -x $language
done
rm -rf "$probe"

echo "== the icon"
icon=$(mktemp)
python3 packaging/make-icon.py "$icon"
cmp -s "$icon" packaging/timeprovider.ico ||
    { echo "packaging/timeprovider.ico is not packaging/make-icon.py's" >&2; rm -f "$icon"; exit 1; }
rm -f "$icon"

echo "== shellcheck"
shellcheck -x scripts/*.sh packaging/build/*.sh bench/*.sh tests/install/*.sh tests/install/scenarios/*.sh \
    tests/install/*/make-msi.sh tests/release/*.sh tests/wine/*.sh tests/workflows/*.sh .ci/run

echo "== Python"
# Every Python program compiles (its bytecode kept out of the tree) and pyflakes
# (Debian's) finds nothing in it.
mapfile -t programs < <(git ls-files '*.py')
bytecode=$(mktemp -d)
PYTHONPYCACHEPREFIX=$bytecode python3 -m py_compile "${programs[@]}"
rm -rf "$bytecode"
"$(python_with pyflakes)" -m pyflakes "${programs[@]}"

echo "== workflows"
# Each workflow as actionlint reads it, and every command it runs as the tree has it
# (tests/workflows/workflow_commands.py, tried on a drifted workflow first).
scripts/actionlint.sh .github/workflows/*.yml
said=$(tests/workflows/checker_test.sh) || { echo "$said"; exit 1; }
grep -m 1 ' commands of ' <<<"$said"

echo "== clang-tidy"
# Configured again each time: a folder configured before a change of the project (its
# version, say) would hand clang-tidy stale definitions.
cmake --preset native >/dev/null
cmake --preset windows-clang >/dev/null
# Every source of the product folders (cmake/layers.txt) that a build compiles:
# natively the portable code, and in the clang build for Windows the files with Win32
# code.
product="^($(awk '!/^#/ && NF { print $2 }' cmake/layers.txt | paste -sd '|'))/"
sources_of() { python3 scripts/checks/sources.py "$1" "$product" | sort -u; }
mapfile -t portable < <(sources_of build/native/compile_commands.json)
mapfile -t win32 < <(sources_of build/windows-clang/compile_commands.json |
                     while read -r f; do
                         printf '%s\n' "${portable[@]}" | grep -qxF "$f" && ! grep -q _WIN32 "$f" ||
                             echo "$f"
                     done)
# The native commands are GCC's: -Wconversion there leaves sign conversions out. Each
# file's findings are kept under a key of all that decides them (scripts/checks/tidy.py).
tidy_cache=${XDG_CACHE_HOME:-$HOME/.cache}/timeprovider/clang-tidy
tidy() { # BUILD FILE...: only the findings, not the counts of warnings in headers
    python3 scripts/checks/tidy.py "$tidy_cache" "$@" -- --quiet --extra-arg=-Wno-sign-conversion
}
python3 scripts/checks/tidy.py --self-test >/dev/null
findings=$( { tidy build/native "${portable[@]}"; tidy build/windows-clang "${win32[@]}"; } )
if [ -n "$findings" ]; then
    echo "$findings"
    exit 1
fi
echo "clang-tidy: ${#portable[@]} portable and ${#win32[@]} Win32 files, no findings"
