#!/usr/bin/env bash
# Static checks: the formatting of every C and C++ file, shellcheck on the scripts,
# and clang-tidy (.clang-tidy) on timecalc/, service/, client/ and platform/, their
# portable code from the native build and their Win32 code from the clang build for
# Windows. Configures those two builds when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang-format clang-tidy shellcheck

echo "== clang-format"
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== shellcheck"
shellcheck -x scripts/*.sh bench/*.sh tests/install/*.sh .ci/run

echo "== clang-tidy"
[ -f build/native/compile_commands.json ] || cmake --preset native >/dev/null
[ -f build/windows-clang/compile_commands.json ] || cmake --preset windows-clang >/dev/null
portable=(timecalc/calendar.cpp service/core/requesthandler.cpp service/core/switches.cpp
          client/timeservice.cpp client/timeprovctl/ctl.cpp client/timeprovctl/main.cpp
          platform/localclock_posix.cpp)
win32=(service/program/timeprov.cpp service/program/servicemain.cpp service/program/main.cpp
       client/timeservice.cpp
       client/timeprovctl/main.cpp client/timeprovctl/win32link.cpp platform/localclock_win32.cpp
       platform/datetimetext_win32.cpp)
# The native commands are GCC's: -Wconversion there leaves sign conversions out.
tidy_options=(--extra-arg=-Wno-sign-conversion)
status=0
printf '%s\n' "${portable[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy --quiet -p build/native "${tidy_options[@]}" || status=1
printf '%s\n' "${win32[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy --quiet -p build/windows-clang "${tidy_options[@]}" ||
    status=1
exit "$status"
