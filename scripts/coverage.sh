#!/usr/bin/env bash
# Line and branch coverage of the portable code by the native unit tests (GCC
# --coverage, gcovr), printed and written to a report in the build folder
# (build/coverage/coverage.md, or the file given). A figure to read, not a gate, and
# never part of the tree: it is as current as the build it was made from.
#   scripts/coverage.sh [REPORT]
set -euo pipefail
report=$(realpath -m "${1:-$(dirname "$0")/../build/coverage/coverage.md}")
cd "$(dirname "$0")/.."
scripts/setup.sh gcovr
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$(nproc)" >/dev/null
find build/coverage -name '*.gcda' -delete
ctest --preset coverage -j "$(nproc)" >/dev/null
# The folders of the layers with code that runs natively (cmake/layers.txt).
portable="($(awk '!/^#/ && NF && $5 != "win32" { print $2 }' cmake/layers.txt | paste -sd '|'))/.*"
# Searching the coverage build only: the Wine lane's prefixes, under build/ at the same
# time, link to the whole file system (dosdevices/z:), /proc included.
options=(build/coverage --root . --object-directory build/coverage --filter "$portable"
         --exclude '.*_test\.cpp' --exclude-unreachable-branches --exclude-throw-branches)
lines=$(gcovr "${options[@]}" --txt)
branches=$(gcovr "${options[@]}" --txt --branches)
# The report itself into a file of the build: gcovr replaces the file it writes, so
# naming /dev/null would put a plain file in its place.
summary=$(gcovr "${options[@]}" --print-summary --txt build/coverage/summary.txt)
# A report that lost the sources (gcov could not find them) is a failure, not a figure.
for source in timecalc/calendar.h convert/batch.cpp timeprovctl/commands.cpp service/core/requesthandler.cpp; do
    grep -q "$source" <<<"$lines" || { echo "coverage: no figures for $source" >&2; exit 1; }
done
echo "$summary"
{
    echo "# Coverage"
    echo
    echo "Written by \`scripts/coverage.sh\` (run by \`scripts/test.sh\`): the native unit"
    echo "tests over the portable code, GCC \`--coverage\` read by gcovr, branches the"
    echo "compiler adds for exceptions and unreachable code left out. A figure to read,"
    echo "not a gate."
    echo
    echo '```'
    echo "$summary"
    echo '```'
    echo
    echo "## Lines"
    echo
    echo '```'
    echo "$lines" | sed '1,4d' | sed 's|^build/coverage/layers/[a-z]*/||'
    echo '```'
    echo
    echo "## Branches"
    echo
    echo '```'
    echo "$branches" | sed '1,4d' | sed 's|^build/coverage/layers/[a-z]*/||'
    echo '```'
} >"$report"
echo "coverage report: $report"
