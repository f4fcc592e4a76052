#!/usr/bin/env bash
# The workflow checks fail where they should: actionlint (scripts/actionlint.sh) on a
# workflow that GitHub would refuse, and the commands' check on one whose every kind of
# command has drifted from the tree, each fault named; both pass the tree's workflows.
#   checker_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"
python=$(python_with yaml) || exit 1
checker=$here/tests/workflows/workflow_commands.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
said() { grep -qF -- "$1" "$work/out"; }

check "the tree's workflows pass" "$python" "$checker" "$here" "$here"/.github/workflows/*.yml
printf 'on: push\njobs:\n  a:\n    needs: nosuchjob\n    runs-on: windows-2022\n    steps:\n      - run: "true"\n' \
    >"$work/refused.yml"
check "actionlint fails a workflow GitHub would refuse" fails "$here/scripts/actionlint.sh" \
    "$work/refused.yml" >"$work/out"
cat "$work/out"
check "and names the fault" said 'job "a" needs job "nosuchjob" which does not exist'
# Each line one drift, after one that holds.
cat >"$work/drifted.yml" <<'YML'
on: push
jobs:
  drifted:
    runs-on: windows-2022
    steps:
      - run: |
          cmake --preset msvc && cmake --preset msvc32
          cmake --build --preset msvc -DTP_NO_SUCH_OPTION=ON
          cmake --build --preset nosuchbuild
          ctest --preset native; ctest --preset nosuchtests
          scripts/no-such-script.sh
          scripts/release.sh --url https://example.invalid --no-such-option
          tests/windows/install.ps1 -Dist dist -NoSuchParameter x
          python tests/imports/imports.py nosuchmode packaging/windows-imports.txt
          "$env:GITHUB_WORKSPACE/build/msvc/bin/Release/no_such_tests.exe" --gtest_filter=NoSuchSuite.*:OnWindows.NoSuchTest
          build/msvc/bin/Release/service_wine_tests.exe --gtest_filter=OnWindows.*:*LocalTime*
YML
check "a drifted workflow fails" fails "$python" "$checker" "$here" "$work/drifted.yml" >"$work/out"
cat "$work/out"
for fault in "no configure preset msvc32" "no cache variable TP_NO_SUCH_OPTION" \
    "no build preset nosuchbuild" "no test preset nosuchtests" \
    "no scripts/no-such-script.sh in the tree" "scripts/release.sh takes no option --no-such-option" \
    "tests/windows/install.ps1 has no parameter -NoSuchParameter" \
    "tests/imports/imports.py has no mode nosuchmode" "no target makes no_such_tests.exe" \
    "no test NoSuchSuite.* in tests/wine" "no test OnWindows.NoSuchTest in tests/wine"; do
    check "named: $fault" said "$fault"
done
check "nothing else" test "$(grep -c ': no \|takes no\|has no' "$work/out")" -eq 11
[ "$failures" -eq 0 ]
