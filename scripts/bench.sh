#!/usr/bin/env bash
# Runs every benchmark and writes docs/benchmarks.md: the conversions against
# <chrono> (native), and the service against a bare window under Wine (round trip,
# start-to-ready, peak working set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target conversion_bench >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target roundtrip_bench >/dev/null

echo "== conversions"
conversions=$(build/native/bin/conversion_bench 2>&1)
echo "$conversions"

echo "== service against a bare window, under Wine"
state=build/windows/bench
scripts/wine-session.sh start "$state"
trap 'scripts/wine-session.sh stop "$state"' EXIT
service=$(scripts/wine-session.sh run "$state" build/windows/bin/roundtrip_bench.exe 21 2000 | tr -d '\r')
echo "$service"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
{
    echo "# Benchmarks"
    echo
    echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo
    echo "Machine: $cpu, $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB;"
    echo "$(. /etc/os-release && echo "$PRETTY_NAME"), $(wine --version), g++ $(g++ -dumpversion),"
    echo "MinGW-w64 $(i686-w64-mingw32-g++-posix -dumpversion) (i686), Xvfb display without a window manager."
    echo
    echo "## Conversions against \`<chrono>\` (native, same inputs, medians of 12 repetitions in random order)"
    echo
    echo "Goal: within 1.2 times \`<chrono>\` both ways."
    echo
    echo '```'
    echo "$conversions" | sed -n '/^Per conversion/,$p'
    echo '```'
    echo
    echo "## The service against a bare window (under Wine)"
    echo
    echo "The same client loop sends \`WM_TIMESERVICE\` code 2 with SendMessage to"
    echo "\`timeprov.exe /C /I\` and to \`bare_window.exe\` (one window answering the same"
    echo "message with the time of day, nothing else), batches alternated in one run."
    echo "Start-to-ready runs from CreateProcess until the window is found by class and"
    echo "caption; the peak working set is read after 200 requests. Goals: round trip"
    echo "within 1.05, start-up within 1.25, memory within 1.10 times the bare window."
    echo
    echo '```'
    echo "$service"
    echo '```'
} >docs/benchmarks.md
echo "docs/benchmarks.md written"
